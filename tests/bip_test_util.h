/* Helpers for the tests of the engine's bivariate polynomials: records
 * from coefficient tables, random dense operands, GP texts. */
#ifndef QK_BIP_TEST_UTIL_H
#define QK_BIP_TEST_UTIL_H

#include <random>
#include <string>
#include <vector>

#include "qk3/qk3_bip_mz.h"
#include "qk_test_util.h"

/* Rows by power of X, each ascending in Y; integers as decimal text. */
typedef std::vector<std::vector<std::string>> Biv;

inline void mz_row_set(qk3_up_mz *r, const std::vector<std::string> &c) {
  r->degree = -1;
  for (size_t j = 0; j < c.size(); j++) {
    mpz_set_str(&r->coeffs[j], c[j].c_str(), 10);
    if (mpz_sgn(&r->coeffs[j]) != 0) r->degree = (i32)j;
  }
}

inline qk3_bip_mz bip_mz_of(const Biv &b, qk3_session *s) {
  size_t ny = 1;
  for (const auto &r : b) ny = r.size() > ny ? r.size() : ny;
  qk3_bip_mz P;
  qk3_bip_mz_init2(&P, b.empty() ? 1 : (i32)b.size(), (i32)ny, s);
  for (size_t i = 0; i < b.size(); i++) {
    mz_row_set(&P.coeffs[i], b[i]);
    if (P.coeffs[i].degree >= 0) P.degree = (i32)i;
  }
  return P;
}

/* The polynomial as GP text in x and y. */
inline std::string gp_biv(const Biv &b) {
  std::string t = "0";
  for (size_t i = 0; i < b.size(); i++)
    for (size_t j = 0; j < b[i].size(); j++)
      if (b[i][j] != "0") t += "+(" + b[i][j] + ")*x^" + std::to_string(i) + "*y^" + std::to_string(j);
  return "(" + t + ")";
}

/* Random dense polynomial of total degree n, coefficients of |c| < 2^bits. */
inline Biv random_biv(std::mt19937_64 &rng, int n, int bits) {
  Biv b(n + 1);
  long m = 1L << bits;
  for (int i = 0; i <= n; i++)
    for (int j = 0; i + j <= n; j++) b[i].push_back(std::to_string((long)(rng() % (2 * m - 1)) - (m - 1)));
  if (b[n][0] == "0") b[n][0] = "1";
  return b;
}

/* Ascending coefficients of an integer polynomial record as text. */
inline std::vector<std::string> mz_texts(const qk3_up_mz *p) {
  std::vector<std::string> v;
  for (i32 i = 0; i <= p->degree; i++) v.push_back(qk_str(&p->coeffs[i]));
  return v;
}

#endif

/* Helpers of the modular linear-algebra tests: matrices of integers
 * written by PARI/GP and their images modulo a prime or the mlzp ring. */
#ifndef QK_LINALG_TEST_UTIL_H
#define QK_LINALG_TEST_UTIL_H

#include <gmp.h>

#include <string>
#include <vector>

#include "algebra/qk_mat.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

typedef std::vector<std::string> QkRow;
typedef std::vector<QkRow> QkTable;

/* GP prints one integer vector per line with pr(v). */
inline std::string qk_gp_pr_def() { return "pr(v)=for(i=1,#v,print1(v[i],\" \"));print();\n"; }

/* The whitespace-separated words of each non-empty output line. */
inline QkTable qk_gp_table(const std::string &script) {
  QkTable t;
  /* a stack large enough for the 300 x 300 cases from the start */
  for (const std::string &l : qk_lines(qk_run_script("gp -q -f -s 400000000", qk_gp_pr_def() + script))) {
    QkRow r;
    std::string w;
    for (char c : l + " ") {
      if (c == ' ') {
        if (!w.empty()) r.push_back(w);
        w.clear();
      } else {
        w.push_back(c);
      }
    }
    t.push_back(r);
  }
  return t;
}

/* Decimal text modulo p, non-negative. */
inline u32 qk_mod_text(const std::string &s, u32 p) {
  mpz_t z;
  mpz_init_set_str(z, s.c_str(), 10);
  u32 r = (u32)mpz_fdiv_ui(z, p);
  mpz_clear(z);
  return r;
}

/* The n x n matrix whose entries are the words of a row, row by row. */
inline mat_lzp qk_lzp_matrix(const QkRow &w, u32 n, u32 p) {
  mat_lzp m;
  mat_lzp_init_d(&m, n, n);
  for (u32 i = 0; i < n; i++)
    for (u32 j = 0; j < n; j++) m.rows[i].elts[j] = qk_mod_text(w[(size_t)i * n + j], p);
  return m;
}

inline mat_mlzp qk_mlzp_matrix(const QkRow &w, u32 n) {
  mat_mlzp m;
  mat_mlzp_init_d(&m, n, n);
  for (u32 i = 0; i < n; i++)
    for (u32 j = 0; j < n; j++)
      for (u32 t = 0; t < _mlzpnb; t++)
        m.rows[i].elts[j][t] = qk_mod_text(w[(size_t)i * n + j], _mlzpt[t]);
  return m;
}

inline std::vector<u32> qk_mod_row(const QkRow &w, u32 p) {
  std::vector<u32> v;
  for (const std::string &s : w) v.push_back(qk_mod_text(s, p));
  return v;
}

inline std::vector<u32> qk_lzp_entries(const vect_lzp *v) {
  return std::vector<u32>(v->elts, v->elts + v->dim);
}

/* Residue t of every entry of an mlzp vector. */
inline std::vector<u32> qk_mlzp_entries(const vect_mlzp *v, u32 t) {
  std::vector<u32> r;
  for (u64 i = 0; i < v->dim; i++) r.push_back(v->elts[i][t]);
  return r;
}

#endif

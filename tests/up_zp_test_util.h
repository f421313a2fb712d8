/* Helpers for the tests of the engine's polynomials modulo p: records
 * from coefficient vectors and back, random operands, GP texts, and the
 * protected run that catches an engine failure. */
#ifndef QK_UP_ZP_TEST_UTIL_H
#define QK_UP_ZP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QKExport/qk_run.h"
#include "qk3/qk3_up_zp.h"
#include "qk_test_util.h"

typedef std::vector<u32> Coeffs; /* ascending degree, no zero on top */

/* Each test runs in a scope of the engine's default heap. */
struct UpZpTest : ::testing::Test {
  qk3_session *s = &qk3_default_session;
  zp_session zs;
  std::mt19937_64 rng{12345};
  void SetUp() override {
    zp_session_init(&zs);
    qkgc_mark_heap(0);
  }
  void TearDown() override {
    qkgc_collecte_heap(0);
    qkgc_unmark_heap(0);
  }
  /* A record of capacity cap (at least the size of c) holding c. */
  qk3_up_zp up(const Coeffs &c, i32 cap = 0) {
    qk3_up_zp p;
    i32 n = (i32)c.size() > cap ? (i32)c.size() : cap;
    qk3_up_zp_init2(&p, &zs, n > 0 ? n : 1, s);
    for (size_t i = 0; i < c.size(); i++) qk3_up_zp_set_coeff(&p, (i32)i, c[i]);
    return p;
  }
  qk3_up_zp fresh(i32 cap) { return up({}, cap); }
  /* Random polynomial of degree d (d < 0: zero), nonzero on top. */
  Coeffs rand_poly(i32 d) {
    Coeffs c;
    for (i32 i = 0; i <= d; i++) c.push_back((u32)(rng() % zs.QK3_PRIME));
    if (d >= 0 && c[d] == 0) c[d] = 1;
    return c;
  }
};

inline Coeffs coeffs_of(const qk3_up_zp &p) { return Coeffs(p.coeffs, p.coeffs + (p.degree + 1)); }

inline std::string gp_vec(const Coeffs &c) {
  std::string t = "[";
  for (size_t i = 0; i < c.size(); i++) t += (i ? "," : "") + std::to_string(c[i]);
  return t + "]";
}

/* The polynomial in x over Z/pZ as GP text. */
inline std::string gp_pol(const Coeffs &c, u32 p) {
  return "(Polrev(" + gp_vec(c) + ",x)*Mod(1," + std::to_string(p) + "))";
}

/* GP prelude: v(P) prints the lifted ascending coefficients, [] for 0. */
inline std::string gp_prelude() {
  return "default(parisizemax,2000000000);\n"
         "v(P)=P=lift(P);if(P==0,[],Vecrev(P));\n"
         "mon(P)=if(P==0,P,P/pollead(P));\n";
}

/* Lines printed by a GP script, each parsed as a coefficient vector. */
inline std::vector<Coeffs> gp_vectors(const std::string &script) {
  std::vector<Coeffs> out;
  for (const std::string &l : qk_lines(qk_gp(gp_prelude() + script))) {
    Coeffs c;
    for (const std::string &e : qk_gp_vector(l)) c.push_back((u32)std::stoul(e));
    out.push_back(c);
  }
  return out;
}

#endif

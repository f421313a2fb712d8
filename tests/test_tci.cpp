/* Curve tracing run as a host runs it ("TCI"): every point interval on a
 * line holds one point of the curve (PARI/GP: one root by polsturm, a
 * sign change of the square-free restriction), the intervals of a line
 * are disjoint and as many as polsturm counts on the window, in both
 * directions. */
#include <gtest/gtest.h>
#include <math.h>
#include <mpfi.h>
#include <mpfr.h>

#include <algorithm>

#include "QKExport/qk_host.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "QKExport/tci.h"
#include "algebra/upp.h"
#include "domains/binrat_d.h"
#include "polynomials/sp_conv.h"
#include "curve_test_util.h"

namespace {

struct Tci : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
    curve_ring();
  }
  void TearDown() override { qk_reset_all(); }
};

/* The exact value of binrat_create_d(d) as GP text. */
std::string binrat_gp(f64 d) {
  binrat_t *b = binrat_create_d(d);
  return qk_str(&b->m) + "/2^" + std::to_string(b->k);
}

struct Pass {
  const vect_ibfr *abs;
  const list_vect_ibfr *ord;
  f64 s_min, s_max, r_min, r_max;
  bool swapped; /* lines fix x (second pass) */
};

/* Checks one pass of a run on the curve f against GP. */
void check_pass(const std::string &f, const Pass &p, int nb,
                int prec, const std::string &what) {
  ASSERT_EQ(p.abs->dim, (u64)nb) << what;
  ASSERT_EQ(p.ord->count, (u64)nb) << what;
  mpq_t s, h, v, lo_q, hi_q;
  mpq_inits(s, h, v, lo_q, hi_q, NULL);
  mpq_set_d(s, p.s_min);
  mpq_set_d(h, p.s_max);
  mpq_sub(h, h, s);
  mpq_set_si(v, nb, 1);
  mpq_div(h, h, v);
  /* the search interval the kernel uses, widened by binrat_create_d */
  std::string lo, hi;
  if (p.r_max >= 0) {
    lo = binrat_gp(p.r_min);
    hi = binrat_gp(p.r_max);
  } else {
    lo = "-(" + binrat_gp(-p.r_min) + ")";
    hi = "-(" + binrat_gp(-p.r_max) + ")";
  }
  std::string bounds = qk_gp("print(" + lo + "); print(" + hi + ")\n");
  std::vector<std::string> b = qk_lines(bounds);
  ASSERT_EQ(b.size(), 2u);
  mpq_set_str(lo_q, b[0].c_str(), 10);
  mpq_set_str(hi_q, b[1].c_str(), 10);
  std::vector<std::string> at;
  std::vector<LinePoint> pts;
  const list_vect_ibfr_node *n = p.ord->head;
  for (int i = 0; i < nb; i++, n = n->next) {
    std::string w = what + " line " + std::to_string(i);
    at.push_back(qk_qstr(s));
    const ibfr_t *a = &p.abs->elts[i];
    EXPECT_TRUE(mpfr_cmp_q(&a->left, s) <= 0 && mpfr_cmp_q(&a->right, s) >= 0) << w;
    /* each interval: inside the search, narrow, f changes sign across it */
    const vect_ibfr *line = n->elt;
    std::vector<std::pair<double, u64>> order;
    for (u64 j = 0; j < line->dim; j++) {
      const ibfr_t *I = &line->elts[j];
      mpq_t l, r;
      mpq_inits(l, r, NULL);
      mpfr_get_q(l, &I->left);
      mpfr_get_q(r, &I->right);
      EXPECT_GE(mpq_cmp(l, lo_q), 0) << w;
      EXPECT_LE(mpq_cmp(r, hi_q), 0) << w;
      if (p.r_max < 0) {
        EXPECT_LT(mpq_sgn(r), 1) << w << ": mirrored window";
      }
      pts.push_back({p.swapped ? "x" : "y", at.back(), p.swapped ? "y" : "x", qk_qstr(l), qk_qstr(r)});
      mpq_sub(r, r, l);
      EXPECT_LE(mpq_get_d(r), ldexp(1.0, -prec)) << w;
      order.push_back({mpfr_get_d(&I->left, MPFR_RNDD), j});
      mpq_clears(l, r, NULL);
    }
    std::sort(order.begin(), order.end());
    for (size_t j = 1; j < order.size(); j++)
      EXPECT_LT(mpfr_cmp(&line->elts[order[j - 1].second].right, &line->elts[order[j].second].left), 0)
          << w << ": disjoint";
    mpq_add(s, s, h);
  }
  std::vector<int> one = gp_points_hold_one_root(f, pts);
  ASSERT_EQ(one.size(), pts.size()) << what;
  for (size_t j = 0; j < pts.size(); j++)
    EXPECT_EQ(one[j], 1) << what << " at " << pts[j].at << ": [" << pts[j].l << ", " << pts[j].r << "]";
  std::vector<int> counts = gp_counts(f, p.swapped ? "x" : "y", at, lo, hi);
  ASSERT_EQ(counts.size(), (size_t)nb) << what;
  n = p.ord->head;
  /* a line on the curve (GP: -1) has no isolated point */
  for (int i = 0; i < nb; i++, n = n->next)
    EXPECT_EQ((int)n->elt->dim, counts[i] < 0 ? 0 : counts[i]) << what << " line " << i << " at " << at[i];
  mpq_clears(s, h, v, lo_q, hi_q, NULL);
}

struct TciCase {
  const char *name;
  const char *f;
  f64 x_min, x_max, y_min, y_max;
  int nb;
};

/* Windows put lines through the singular points and the tangencies. */
const TciCase kCurves[] = {
    {"circle", "x^2+y^2-1", -2, 2, -1.75, 1.5, 8},
    {"lemniscate", "(x^2+y^2)^2-2*(x^2-y^2)", -1.5, 1.5, -1.75, 1.75, 12},
    {"cusp", "y^2-x^3", -1, 2, -1.5, 2, 6},
    {"node", "y^2-x^2*(x+1)", -1, 1, -1.25, 1.5, 8},
    {"vertical asymptote", "(x-1)*y-1", -2, 2, -1, 3, 8},
    {"random degree 8",
     "-2*x^8+(10*y+3)*x^7+(y^2+10*y+9)*x^6+(-8*y^3-3*y^2+5*y+7)*x^5+(y^4+7*y^2+10*y-10)*x^4"
     "+(-2*y^5-4*y^4-2*y^3+5*y+10)*x^3+(8*y^6-3*y^5+10*y^4+2*y^3-9*y^2+6*y-4)*x^2"
     "+(8*y^7-6*y^6+7*y^5-y^4-3*y^3+8*y^2+2*y-4)*x"
     "+(6*y^8+5*y^7-6*y^6-10*y^5+y^4-8*y^3+8*y^2-10*y+6)",
     -2, 2, -2, 2, 8},
    {"circle, mirrored window", "x^2+y^2-1", -1.5, -0.25, -1.5, -0.25, 5},
    /* the lines y = 0 and y = 1/3 lie on the curve: exactly zero in
     * interval arithmetic, and only exactly */
    {"lines on the curve", "y*(3*y-1)*(x^2+y^2-1)", -1, 1, -1.25, 1.5, 6},
};

TEST_F(Tci, PointsOnEveryLineAgainstGpBothDirections) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const int prec = 20;
  for (const TciCase &c : kCurves) {
    qk_reset_all();
    set_qk_verbose(0);
    curve_ring();
    curve_read(qk_get_default_tci_pol(), curve_text(curve_terms(c.f)));
    set_tci_params(prec, c.x_min, c.x_max, c.y_min, c.y_max, c.nb, 53);
    qk_run_algo("TCI");
    ASSERT_STREQ(qk_get_error(), "OK") << c.name;
    /* first pass: lines y = s over the x window, x sought in the y window */
    check_pass(c.f,
               {qk_get_default_tci_abs(), qk_get_default_tci_ords(), c.x_min, c.x_max, c.y_min,
                c.y_max, false},
               c.nb, prec, std::string(c.name) + " pass 1");
    check_pass(c.f,
               {qk_get_default_tci_abs_r(), qk_get_default_tci_ords_r(), c.y_min, c.y_max,
                c.x_min, c.x_max, true},
               c.nb, prec, std::string(c.name) + " pass 2");
  }
}

/* d -> m / 2^k: 30 significant bits, one unit farther from zero. */
TEST_F(Tci, BinratCreateD) {
  struct {
    f64 d;
    const char *m;
    u32 k;
  } cases[] = {
      {0.0, "0", 0},
      {1.0, "536870913", 29},
      {-1.0, "-536870913", 29},
      {0.5, "536870913", 30},
      {3.0, "805306369", 28},
      {1099511627776.0, "1099511629824", 0}, /* 2^40: (2^29 + 1) 2^11 */
      {0.1, "214748365", 31}, /* 858993460 / 2^33, halved twice */
  };
  for (auto &c : cases) {
    binrat_t *b = binrat_create_d(c.d);
    EXPECT_EQ(qk_str(&b->m), c.m) << c.d;
    EXPECT_EQ(b->k, c.k) << c.d;
  }
  /* the end lies beyond d, by less than 2^-29 relative */
  for (f64 d : {0.1, -0.3, 1e-5, 12345.678, -7.25}) {
    binrat_t *b = binrat_create_d(d);
    f64 v = ldexp(mpz_get_d(&b->m), -(int)b->k);
    EXPECT_GT(fabs(v), fabs(d)) << d;
    EXPECT_LE(fabs(v - d), fabs(d) * ldexp(1.0, -28)) << d;
  }
}

TEST_F(Tci, SimplifyBinratHalvesEvenMantissas) {
  binrat_t q;
  binrat_init(&q);
  mpz_set_si(&q.m, -24);
  q.k = 5;
  qk_tci_binrat::simplify_binrat(&q);
  EXPECT_EQ(qk_str(&q.m), "-3");
  EXPECT_EQ(q.k, 2u);
  mpz_set_si(&q.m, 0);
  q.k = 7;
  qk_tci_binrat::simplify_binrat(&q);
  EXPECT_EQ(q.k, 0u);
  mpz_set_si(&q.m, 8);
  q.k = 2;
  qk_tci_binrat::simplify_binrat(&q);
  EXPECT_EQ(qk_str(&q.m), "2");
  EXPECT_EQ(q.k, 0u);
}

/* Terms of one monomial add up, in any order. */
TEST_F(Tci, MatrixMergesRepeatedMonomials) {
  smp_bz P;
  curve_read(&P, "2*x*y^2-x+3*x*y^2+5-x*y^2+x");
  mat_bz M;
  smp_bz_2_mat_bz(&M, &P);
  ASSERT_EQ(M.nrows, 2u);
  ASSERT_EQ(M.ncols, 3u);
  const char *want[2][3] = {{"5", "0", "0"}, {"0", "0", "4"}};
  for (u32 a = 0; a < 2; a++)
    for (u32 b = 0; b < 3; b++) EXPECT_EQ(qk_str(&M.rows[a].elts[b]), want[a][b]) << a << " " << b;
}

TEST_F(Tci, RefusesNoLineOpenWindowsAndPrecisionsPastTheLimit) {
  curve_read(qk_get_default_tci_pol(), "x^2+y^2-1");
  struct {
    i32 nb;
    f64 x_max;
    i32 prec, prec_arith;
    const char *error;
  } cases[] = {
      {0, 1, 10, 31, "TCI needs at least one line (0 asked)"},
      {-3, 1, 10, 31, "TCI needs at least one line (-3 asked)"},
      {4, INFINITY, 10, 31, "TCI window ends must be finite"},
      {4, NAN, 10, 31, "TCI window ends must be finite"},
      /* their numbers would outgrow the process */
      {4, 1, QK_PRECISOL_LIMIT + 1, 31, "Precision 4194305 above the limit of 4194304 bits"},
      {4, 1, 10, INT32_MAX, "Precision 2147483647 above the limit of 4194304 bits"},
  };
  for (auto &c : cases) {
    set_tci_params(c.prec, -1, c.x_max, -1, 1, c.nb, c.prec_arith);
    qk_run_algo("TCI");
    EXPECT_STREQ(qk_get_error(), c.error);
    EXPECT_EQ(qk_get_default_tci_abs()->dim, 0u);
    EXPECT_EQ(qk_get_default_tci_ords()->count, 0u);
  }
  /* the next run goes through */
  set_tci_params(10, -1, 1, -2, 2, 4, 31);
  qk_run_algo("TCI");
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_default_tci_abs()->dim, 4u);
  /* a curve needs a second variable */
  qk_reset_all();
  set_qk_verbose(0);
  char *x[] = {(char *)"x"};
  pp_ring_init_set(x, 1, PP_ORDER_DRL);
  curve_read(qk_get_default_tci_pol(), "x^2-1");
  set_tci_params(10, -1, 1, -2, 2, 4, 31);
  qk_run_algo("TCI");
  EXPECT_STREQ(qk_get_error(), "TCI needs a ring of two variables");
  /* the lines fix x or y: a curve in a third variable is refused */
  qk_reset_all();
  set_qk_verbose(0);
  char *xyz[] = {(char *)"x", (char *)"y", (char *)"z"};
  pp_ring_init_set(xyz, 3, PP_ORDER_DRL);
  curve_read(qk_get_default_tci_pol(), "x^2+y^2*z-1");
  set_tci_params(10, -1, 1, -2, 2, 4, 31);
  qk_run_algo("TCI");
  EXPECT_STREQ(qk_get_error(), "A polynomial involves more than the variables x, y");
  EXPECT_EQ(qk_get_default_tci_ords()->count, 0u);
}

/* One pass empties the second results and leaves the curve; two passes
 * leave it exchanged. */
TEST_F(Tci, SecondPassExchangesTheCurve) {
  smp_bz *P = qk_get_default_tci_pol();
  curve_read(P, "x^3-y");
  vect_ibfr *abs_r = qk_get_default_tci_abs_r();
  list_vect_ibfr *ord_r = qk_get_default_tci_ords_r();
  for (int both : {1, 0}) {
    qk_tci(qk_get_default_tci_abs(), qk_get_default_tci_ords(), abs_r, ord_r, P, 40, 10, -1, 1, -1, 1,
           4, both);
    EXPECT_EQ(qk_get_default_tci_ords()->count, 4u);
    EXPECT_EQ(abs_r->dim, both ? 4u : 0u);
    EXPECT_EQ(ord_r->count, both ? 4u : 0u);
    EXPECT_EQ(mpfr_get_default_prec(), 40);
  }
  EXPECT_STREQ(default_upp_ring.names[0], "y");
  /* exchanged once: y^3 - x */
  u32 dx = 0, dy = 0;
  max_degs(P, &dx, &dy);
  EXPECT_EQ(dx, 1u);
  EXPECT_EQ(dy, 3u);
}

}  // namespace

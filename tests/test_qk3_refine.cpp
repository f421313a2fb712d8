/* Certified refinement of real roots and evaluation at them, checked by
 * exact signs at the interval ends and against GP's roots and values at
 * 200 digits. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <gmpxx.h>

#include "Composite/isole_drivers.h"
#include "Composite/signs.h"
#include "domain_test_util.h"
#include "polynomials/conv.h"
#include "qk3/qk3_refine.h"

namespace {

class RefineTest : public QkHeapScopeTest {
 protected:
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    qk3_verbose_level = 0;
  }
  void TearDown() override {
    qk3_verbose_level = 1;
    QkHeapScopeTest::TearDown();
  }
};

typedef std::vector<long> Coeffs; /* ascending degree */

array_mz mz(const Coeffs &c) {
  array_mz a = (array_mz)qk_alloc((c.size() + 1) * sizeof(__mpz_struct), qk_default_heap);
  for (size_t i = 0; i < c.size(); i++) mpz_init_set_si(&a[i], c[i]);
  return a;
}

/* The exact sign of f at the number x = m 2^e. */
int exact_sign(const Coeffs &f, mpfr_srcptr x) {
  mpz_t m, s, t;
  mpz_inits(m, s, t, NULL);
  long e = mpfr_zero_p(x) ? 0 : (long)mpfr_get_z_2exp(m, x);
  i32 d = (i32)f.size() - 1;
  /* s = 2^(max(0,-e) d) f(x), an integer */
  for (i32 i = d; i >= 0; i--) {
    mpz_mul(s, s, m);
    if (e >= 0)
      mpz_mul_2exp(s, s, (mp_bitcnt_t)e);
    mpz_set_si(t, f[i]);
    if (e < 0) mpz_mul_2exp(t, t, (mp_bitcnt_t)(-e * (d - i)));
    mpz_add(s, s, t);
  }
  int r = mpz_sgn(s);
  mpz_clears(m, s, t, NULL);
  return r;
}

std::string gp_pol(const Coeffs &f) {
  std::string s = "Polrev([";
  for (size_t i = 0; i < f.size(); i++) s += (i ? "," : "") + std::to_string(f[i]);
  return s + "])";
}

/* GP's lines without blanks ("1.5 E-12" is a number). */
std::vector<std::string> gp_numbers(const std::string &script) {
  std::vector<std::string> v = qk_lines(qk_gp(script));
  for (auto &l : v) l.erase(std::remove(l.begin(), l.end(), ' '), l.end());
  return v;
}

/* GP's real roots of f at 200 digits. */
std::vector<std::string> gp_roots(const Coeffs &f) {
  return gp_numbers("default(realprecision,200);v=polrootsreal(" + gp_pol(f) +
                        ");for(i=1,#v,print(v[i]));");
}

/* The interval [floor(r 2^k), +1] / 2^k around the decimal number r. */
void dyadic_box(mpfi_ptr I, const std::string &r, int k) {
  mpfr_t x;
  mpfr_init2(x, 800);
  mpfr_set_str(x, r.c_str(), 10, MPFR_RNDN);
  mpfr_mul_2si(x, x, k, MPFR_RNDN);
  mpfr_floor(x, x);
  mpfi_init2(I, 64);
  mpfi_interv_fr(I, x, x);
  mpfr_add_ui(&I->right, &I->right, 1, MPFR_RNDU);
  mpfi_div_2si(I, I, k);
}

/* The decimal number r (error about 10^-195) lies in I, up to that error. */
bool holds(mpfi_srcptr I, const std::string &r) {
  mpfr_t x, eps, t;
  mpfr_inits2(900, x, eps, t, (mpfr_ptr)0);
  mpfr_set_str(x, r.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(eps, "1e-190", 10, MPFR_RNDU);
  mpfr_add(t, x, eps, MPFR_RNDU);
  bool ok = mpfr_cmp(t, &I->left) >= 0;
  mpfr_sub(t, x, eps, MPFR_RNDD);
  ok = ok && mpfr_cmp(t, &I->right) <= 0;
  mpfr_clears(x, eps, t, (mpfr_ptr)0);
  return ok;
}

/* I isolates a root of f: opposite exact signs at its ends, or a point
 * where f vanishes. */
bool isolates(const Coeffs &f, mpfi_srcptr I) {
  int sl = exact_sign(f, &I->left), sr = exact_sign(f, &I->right);
  if (mpfr_equal_p(&I->left, &I->right)) return sl == 0;
  return sl * sr < 0 || sl == 0 || sr == 0;
}

Coeffs mul(const Coeffs &a, const Coeffs &b) {
  Coeffs r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
  return r;
}

TEST_F(RefineTest, RefinedRootsHoldGpRootsWithTheirSignChange) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::vector<Coeffs> pols = {
      {-2, 0, 1},                                      /* sqrt 2 */
      {720, -1764, 1624, -735, 175, -21, 1},           /* (x-1)...(x-6) */
      {-1, 1000000000000L},                            /* a tiny root, degree 1 */
      {-1, 0, 0, 1000000000L},                         /* a root near 0 */
      {1, -3, 0, 1},                                   /* three roots in [-2, 2] */
      {-5, 0, 0, 0, 0, 1},                             /* fifth root */
      {1, 0, -1000000, 0, 1},                          /* roots far apart */
      {-3, 11, -13, 5},                                /* (x-1)^2 (5x-3): skipped, not square-free */
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(-20, 20);
  for (int deg = 2; deg <= 8; deg++) {
    Coeffs f(deg + 1);
    for (auto &c : f) c = coef(rng);
    if (f[deg] == 0) f[deg] = 1;
    pols.push_back(f);
  }
  for (const Coeffs &f : pols) {
    SCOPED_TRACE(gp_pol(f));
    std::string sq = qk_gp("print(poldegree(gcd(" + gp_pol(f) + ",deriv(" + gp_pol(f) + "))))");
    if (sq.substr(0, 1) != "0") continue; /* refinement takes square-free polynomials */
    std::vector<std::string> roots = gp_roots(f);
    i32 d = (i32)f.size() - 1;
    array_mz F = mz(f);
    for (const std::string &r : roots) {
      SCOPED_TRACE(r);
      for (i32 target : {10, 100, 300}) {
        mpfi_t I;
        dyadic_box(I, r, 45);
        ASSERT_TRUE(isolates(f, I));
        _i_qk3_refine_u_root(I, F, d, target, 0, 0);
        EXPECT_GE(true_prec_mpfi(I), target);
        EXPECT_TRUE(holds(I, r));
        EXPECT_TRUE(isolates(f, I));
      }
    }
  }
}

TEST_F(RefineTest, EdgeCasesOfTheRootRefinement) {
  struct Case {
    const char *why;
    Coeffs f;
    const char *left, *right;
    i32 target, force;
    const char *want_left, *want_right; /* null: only containment checked */
  } cases[] = {
      {"accurate enough: unchanged", {-2, 0, 1}, "1.4140625", "1.4150390625", 5, 0, "1.4140625", "1.4150390625"},
      {"degree 1: -f0/f1", {-3, 4}, "0", "1", 60, 0, "0.75", "0.75"},
      {"degree 0: [0,0]", {5}, "1", "2", 60, 0, "0", "0"},
      {"point of degree 2: unchanged", {-2, 0, 1}, "1.5", "1.5", 60, 0, "1.5", "1.5"},
      {"exact root met by bisection", {-1, 0, 4}, "0", "1", 60, 0, "0.5", "0.5"},
      {"sqrt 2 to 100 bits", {-2, 0, 1}, "1", "2", 100, 0, nullptr, nullptr},
      {"forced on an accurate interval", {-2, 0, 1}, "1.4140625", "1.4150390625", 5, 1, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    mpfi_t I;
    mpfi_init2(I, 64);
    mpfr_set_str(&I->left, c.left, 10, MPFR_RNDD);
    mpfr_set_str(&I->right, c.right, 10, MPFR_RNDU);
    _i_qk3_refine_u_root(I, mz(c.f), (i32)c.f.size() - 1, c.target, c.force, c.force);
    if (c.want_left) {
      EXPECT_EQ(mpfr_cmp_d(&I->left, atof(c.want_left)), 0);
      EXPECT_EQ(mpfr_cmp_d(&I->right, atof(c.want_right)), 0);
    } else {
      EXPECT_TRUE(isolates(c.f, I));
      EXPECT_GT(true_prec_mpfi(I), c.target);
    }
  }
}

/* Forced refinements of intervals without a simple root end the command
 * with the engine's failure instead of bisecting for ever: no root
 * (equal signs at the ends), a double root (no sign change), a triple
 * root (a sign change where f' vanishes too). */
struct NoSimpleRoot {
  Coeffs f;
  double left, right;
  const char *why;
};
const NoSimpleRoot no_simple_root[] = {
    {{-2, 0, 1}, 1.5, 2.0, "no sign change"},
    {{4, 0, -4, 0, 1}, 1.25, 1.75, "no sign change"}, /* (x^2 - 2)^2 */
    {{-1, 3, -3, 1}, 0.5, 1.7, "not simple"},         /* (x - 1)^3 */
};
int no_simple_root_case;
void refine_without_simple_root(void) {
  const NoSimpleRoot &c = no_simple_root[no_simple_root_case];
  mpfi_t I;
  mpfi_init2(I, 64);
  mpfi_interv_d(I, c.left, c.right);
  _i_qk3_refine_u_root(I, mz(c.f), (i32)c.f.size() - 1, 60, 1, 1);
}

TEST(RefineFailure, IntervalWithoutSimpleRootStopsTheCommand) {
  for (int k = 0; k < (int)(sizeof no_simple_root / sizeof no_simple_root[0]); k++) {
    SCOPED_TRACE(no_simple_root[k].why);
    no_simple_root_case = k;
    std::string msg;
    EXPECT_EQ(engine_failure_of(refine_without_simple_root, &msg), "Fatal Error in QK");
    EXPECT_NE(msg.find("qk3_refine: "), std::string::npos) << msg;
    EXPECT_NE(msg.find(no_simple_root[k].why), std::string::npos) << msg;
  }
}

/* A target past the engine's precision limit ends the command with the
 * engine's failure before a sum of precisions wraps: for the root of
 * x^2 - 2 in [1, 2] and for the value of x there. The coefficients stay
 * out of the bodies, which the failure leaves by a jump. */
const Coeffs sqrt2_pol = {-2, 0, 1}, x_pol = {0, 1};
void refine_past_limit(void) {
  mpfi_t I;
  mpfi_init2(I, 64);
  mpfi_interv_d(I, 1.0, 2.0);
  _i_qk3_refine_u_root(I, mz(sqrt2_pol), 2, INT32_MAX, 0, 0);
}
void value_past_limit(void) {
  mpfi_t I, V;
  mpfi_init2(I, 64);
  mpfi_init2(V, 64);
  mpfi_interv_d(I, 1.0, 2.0);
  _i_qk3_refine_up_val(V, I, mz(sqrt2_pol), 2, mz(x_pol), 1, INT32_MAX);
}

TEST(RefineFailure, TargetPastThePrecisionLimitStopsTheCommand) {
  for (void (*body)(void) : {refine_past_limit, value_past_limit}) {
    std::string msg;
    EXPECT_EQ(engine_failure_of(body, &msg), "Fatal Error in QK");
    EXPECT_NE(msg.find("passes the engine's limit"), std::string::npos) << msg;
  }
}

/* An interval with an infinite end holds no correct bit: fewer than a
 * bounded one, however wide. */
TEST_F(RefineTest, UnboundedIntervalsHaveNoCorrectBits) {
  mpfi_t wide, I;
  mpfi_init2(wide, 64);
  mpfi_interv_si(wide, -1, 1);
  mpfi_mul_2ui(wide, wide, 1000);
  mpfi_init2(I, 64);
  const double inf = INFINITY;
  const double ends[][2] = {{1.0, inf}, {-inf, inf}, {-inf, -1.0}};
  for (const auto &e : ends) {
    mpfi_interv_d(I, e[0], e[1]);
    EXPECT_LT(true_prec_mpfi(I), true_prec_mpfi(wide)) << e[0] << " " << e[1];
  }
}

/* A Newton iteration whose first Kantorovich test fails has no ball to
 * intersect: the interval stays as it was, whatever r0 held. */
TEST_F(RefineTest, NewtonWithoutCertifiedBallLeavesTheInterval) {
  Coeffs f = {-2, 0, 1};
  array_mz F = mz(f), FP = mz({0, 2});
  mpfi_t I, X;
  mpfi_init2(I, 64);
  mpfi_interv_d(I, 1, 2);
  mpfi_init2(X, 64);
  mpfi_set_ui(X, 1); /* h = 2 K |gamma eta| = 1 at x = 1 */
  mpfr_t r0;
  mpfr_init2(r0, 64); /* NaN */
  EXPECT_EQ(newton_mpfi(I, r0, X, F, 2, FP, 128, 0), 0);
  EXPECT_EQ(mpfr_cmp_ui(&I->left, 1), 0);
  EXPECT_EQ(mpfr_cmp_ui(&I->right, 2), 0);
  /* from a good centre the ball is certified and holds sqrt 2 */
  mpfi_set_d(X, 1.4);
  EXPECT_EQ(newton_mpfi(I, r0, X, F, 2, FP, 256, 0), 1);
  EXPECT_TRUE(isolates(f, I));
  EXPECT_GT(true_prec_mpfi(I), 100);
}

/* The radius of the Kantorovich ball holds the root, and a ball that
 * would leave the interval (where the Lipschitz bound was taken) fails. */
TEST_F(RefineTest, KantorovichBallHoldsTheRoot) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  Coeffs f = {-1, 8, 0, 8}; /* 8x^3 + 8x - 1 */
  std::string r = gp_roots(f)[0];
  array_mz F = mz(f), FP = mz({8, 0, 24});
  mpfi_t I, X;
  mpfi_init2(I, 128);
  mpfi_interv_d(I, -0.5, 0.5);
  mpfi_init2(X, 128);
  mpfi_set_ui(X, 0);
  mpfr_t r0, t;
  mpfr_inits2(128, r0, t, (mpfr_ptr)0);
  ASSERT_EQ(test_kanto(r0, X, I, F, 3, FP, 128, 0), 0);
  mpfi_t B;
  mpfi_init2(B, 128);
  mpfi_interv_fr(B, r0, r0);
  mpfr_neg(&B->left, r0, MPFR_RNDD);
  EXPECT_TRUE(holds(B, r));
  /* the ball around 0.45 would pass the end 0.5 */
  mpfi_set_d(X, 0.45);
  mpfi_interv_d(I, 0.1, 0.5);
  EXPECT_EQ(test_kanto(r0, X, I, F, 3, FP, 128, 0), 2);
}

TEST_F(RefineTest, ValuesAtRootsAgreeWithGpAndVanishingConstraintsAreZero) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  /* f = (x^2 - 2)(x^2 - 3)^2 (x + 5): not square-free */
  Coeffs s = mul(mul(Coeffs{-2, 0, 1}, Coeffs{-3, 0, 1}), Coeffs{5, 1});
  Coeffs f = mul(s, Coeffs{-3, 0, 1});
  Coeffs den = {1, 0, 3};              /* 3x^2 + 1 */
  Coeffs g0 = {7, -1, 2, 1};           /* x^3 + 2x^2 - x + 7: no common root */
  Coeffs g1 = mul({-3, 0, 1}, {1, 1}); /* vanishes at +-sqrt 3 */
  Coeffs one = {1};
  std::vector<Coeffs> gs = {g0, g1, one};
  std::vector<std::string> roots = gp_roots(s);
  i32 nr = (i32)roots.size();
  ASSERT_EQ(nr, 5);
  mpfi_ptr R = (mpfi_ptr)qk_alloc(nr * sizeof(__mpfi_struct), qk_default_heap);
  mpfi_ptr D = (mpfi_ptr)qk_alloc(nr * sizeof(__mpfi_struct), qk_default_heap);
  mpfi_ptr *V = (mpfi_ptr *)qk_alloc(nr * sizeof(mpfi_ptr), qk_default_heap);
  for (i32 j = 0; j < nr; j++) {
    dyadic_box(&R[j], roots[j], 40);
    mpfi_init2(&D[j], 64);
    V[j] = (mpfi_ptr)qk_alloc(3 * sizeof(__mpfi_struct), qk_default_heap);
    for (int k = 0; k < 3; k++) mpfi_init2(&V[j][k], 64);
  }
  __mpz_struct *nums[3] = {mz(g0), mz(g1), mz(one)};
  i32 dn[3] = {3, 3, 0};
  _i_qk3_refine_eval_u(mz(f), (i32)f.size() - 1, mz(den), 2, nums, dn, 3, R, nr, V, D, 200, 0, 1, 0);
  for (i32 j = 0; j < nr; j++) {
    SCOPED_TRACE(roots[j]);
    EXPECT_TRUE(holds(&R[j], roots[j]));
    EXPECT_TRUE(isolates(s, &R[j]));
    std::string vd = gp_numbers("default(realprecision,200);print(subst(" + gp_pol(den) + ",x," + roots[j] + "))")[0];
    EXPECT_TRUE(holds(&D[j], vd));
    EXPECT_GE(true_prec_mpfi(&D[j]), 200);
    for (int k = 0; k < 3; k++) {
      std::string v = gp_numbers("default(realprecision,200);print(subst(" + gp_pol(gs[k]) + ",x," + roots[j] + "))")[0];
      bool zero = k == 1 && (roots[j].find("1.732") != std::string::npos);
      if (zero) {
        EXPECT_TRUE(mpfr_zero_p(&V[j][k].left) && mpfr_zero_p(&V[j][k].right));
      } else {
        EXPECT_TRUE(holds(&V[j][k], v)) << k;
        EXPECT_NE(mpfi_sign(&V[j][k]), 2);
      }
    }
    EXPECT_EQ(mpfr_cmp_ui(&V[j][2].left, 1), 0);
    EXPECT_EQ(mpfr_cmp_ui(&V[j][2].right, 1), 0);
  }
}

/* One root of a RUR: f = (x^2 - 2)^2 (not square-free), den = 2x, the
 * numerator 2x^2: the value divided by den is x = sqrt 2. */
TEST_F(RefineTest, OneRootOfARurWithItsCoordinate) {
  Coeffs f = mul(Coeffs{-2, 0, 1}, Coeffs{-2, 0, 1});
  __mpz_struct *nums[1] = {mz({0, 0, 2})};
  i32 dn[1] = {2};
  mpfi_t I, den, v;
  mpfi_init2(I, 64);
  mpfi_interv_d(I, 1, 2);
  mpfi_init2(den, 64);
  mpfi_init2(v, 64);
  qk3_test_isolate_over_u(mz(f), 4, mz({0, 2}), 1, nums, dn, NULL, 1, I, v, den, 128, 1);
  EXPECT_TRUE(isolates({-2, 0, 1}, I));
  mpfr_t r;
  mpfr_init2(r, 4096);
  mpfr_sqrt_ui(r, 2, MPFR_RNDN);
  /* sqrt 2, to more bits than the value holds, lies in the value and
   * 2 sqrt 2 in the denominator */
  EXPECT_TRUE(mpfr_cmp(&v->left, r) <= 0 && mpfr_cmp(&v->right, r) >= 0);
  EXPECT_GE(true_prec_mpfi(v), 100);
  mpfr_mul_ui(r, r, 2, MPFR_RNDN);
  EXPECT_TRUE(mpfr_cmp(&den->left, r) <= 0 && mpfr_cmp(&den->right, r) >= 0);
  EXPECT_GE(true_prec_mpfi(den), 100);
}

/* The public entries hand back results made with the caller's functions
 * after the engine's scope is gone. */
TEST_F(RefineTest, PublicEntriesHandBackResults) {
  Coeffs f = {-2, 0, 1};
  array_mz F = mz(f), G = mz({-2, 0, 1});
  mpfi_t I, V;
  mpfi_init2(I, 64);
  mpfi_interv_d(I, 1, 2);
  mpfi_init2(V, 64);
  qk3_refine_u_root(I, F, 2, 150, 0, 0);
  qk_heap_garbage();
  EXPECT_TRUE(isolates(f, I));
  EXPECT_GE(true_prec_mpfi(I), 150);
  EXPECT_EQ(qk3_is_root_of_sfp(I, G, 2), 1);
  array_mz H = mz({-3, 0, 1});
  EXPECT_EQ(qk3_is_root_of_sfp(I, H, 2), 0);
  qk3_refine_up_val(V, I, F, 2, mz({0, 0, 1}), 2, 100); /* x^2 = 2 at sqrt 2 */
  qk_heap_garbage();
  mpfr_t t;
  mpfr_init2(t, 64);
  mpfi_diam_abs(t, V);
  EXPECT_LE(mpfr_cmp_d(&V->left, 2.0), 0);
  EXPECT_GE(mpfr_cmp_d(&V->right, 2.0), 0);
  EXPECT_GE(true_prec_mpfi(V), 100);
}

}  // namespace

namespace {

/* The Chebyshev polynomial T_n, by T_(k+1) = 2x T_k - T_(k-1). */
array_mz chebyshev(i32 n) {
  std::vector<mpz_class> a(n + 1), b(n + 1), c(n + 1);
  a[0] = 1;
  b[1] = 1;
  for (i32 k = 1; k < n; k++) {
    for (i32 i = 0; i <= n; i++) c[i] = (i > 0 ? 2 * b[i - 1] : mpz_class(0)) - a[i];
    a = b;
    b = c;
  }
  array_mz f = (array_mz)qk_alloc((n + 1) * sizeof(__mpz_struct), qk_default_heap);
  for (i32 i = 0; i <= n; i++) mpz_init_set(&f[i], b[i].get_mpz_t());
  return f;
}

/* The exact sign of P at x, by the kernel's Horner scheme on binary
 * rationals. */
int exact_sign_dup(const dup_bz *P, mpfr_srcptr x) {
  binrat_t b;
  binrat_init(&b);
  long e = mpfr_zero_p(x) ? 0 : (long)mpfr_get_z_2exp(&b.m, x);
  if (e >= 0)
    mpz_mul_2exp(&b.m, &b.m, (mp_bitcnt_t)e);
  else
    b.k = (u32)-e;
  return sign_eval_horner_binrat_bz2(P, &b, 1);
}

}  // namespace

/* The bridge's refinement of many close roots, T_100's at 1000 bits, and
 * of a cluster, x^60 - 2 (2^20 x - 1)^2 at 8000 bits (two roots 2^-600
 * apart, where f' is far below its terms), from the kernel's coarse
 * isolating intervals: Newton's steps inside the certified bracket, a few
 * exact signs per root, where the bisection took one per bit until Newton
 * was certified. The roots keep their promise: opposite exact signs at
 * the ends, the asked correct bits. */
TEST_F(RefineTest, ManyCloseRootsTakeAFewExactSignsEach) {
  array_mz cluster = (array_mz)qk_alloc(61 * sizeof(__mpz_struct), qk_default_heap);
  for (i32 i = 0; i <= 60; i++) mpz_init(&cluster[i]);
  mpz_set_si(&cluster[0], -2);
  mpz_set_ui(&cluster[1], 1);
  mpz_mul_2exp(&cluster[1], &cluster[1], 22);
  mpz_set_si(&cluster[2], -1);
  mpz_mul_2exp(&cluster[2], &cluster[2], 41);
  mpz_set_ui(&cluster[60], 1);
  /* the cluster's two close roots are bisected to their separation first
   * (the Kantorovich test), about 640 bits each at one exact sign a bit */
  const struct {
    array_mz f;
    i32 n, roots, prec;
    u64 signs;
  } cases[] = {{chebyshev(100), 100, 100, 1000, 40 * 100}, {cluster, 60, 4, 8000, 2 * 640 + 4 * 100}};
  for (const auto &c : cases) {
    SCOPED_TRACE("degree " + std::to_string(c.n));
    const i32 n = c.n, prec = c.prec;
    array_mz f = c.f;
    array_mz fp = (array_mz)qk_alloc(n * sizeof(__mpz_struct), qk_default_heap);
    for (i32 i = 0; i < n; i++) mpz_init(&fp[i]);
    i32 dfp = _i_qk3_up_mz_diff(fp, f, n);
    dup_bz P;
    dup_bz_init_d(&P, n + 1);
    for (i32 i = 0; i <= n; i++) mpz_set(&P.coeffs[i], &f[i]);
    list_rn_bz L;
    dup_bz_isole_u(&L, &P, 2, QK_ROOTS_NO_LIMIT);
    ASSERT_EQ(L.count, (u64)c.roots);
    const i32 r = c.roots;
    mpfi_ptr R = (mpfi_ptr)qk_alloc(r * sizeof(__mpfi_struct), qk_default_heap);
    mpfi_ptr D = (mpfi_ptr)qk_alloc(r * sizeof(__mpfi_struct), qk_default_heap);
    i32 j = 0;
    for (list_rn_bz_node *nd = L.head; nd != nullptr; nd = nd->next, j++) {
      rn_bz_2_ibfr(&R[j], nd->elt);
      mpfi_init2(&D[j], 64);
    }
    const u64 before = qk3_exact_sign_evals;
    _i_qk3_refine_eval_u(f, n, fp, dfp, nullptr, nullptr, 0, R, r, nullptr, D, prec + 1, 1, 1, 0);
    const u64 evals = qk3_exact_sign_evals - before;
    EXPECT_LE(evals, c.signs) << "exact signs for " << r << " roots";
    for (j = 0; j < r; j++) {
      SCOPED_TRACE(j);
      EXPECT_GE(true_prec_mpfi(&R[j]), prec);
      EXPECT_GE(true_prec_mpfi(&D[j]), prec);
      EXPECT_EQ(exact_sign_dup(&P, &R[j].left) * exact_sign_dup(&P, &R[j].right), -1);
    }
  }
}

/* The one refinement moves an end of the bracket only where the exact
 * sign of f says the root lies beyond it: Newton's brackets that just
 * hold the root (a close pair, x^60 - 2 (2^20 x - 1)^2, where the steps
 * converge one bit at a time until the pair separates; Chebyshev's many
 * close roots; roots far from 1), from the kernel's coarse isolating
 * intervals. Every box ends with opposite exact signs at its ends (or is
 * the root itself), as narrow as asked. */
TEST_F(RefineTest, EveryMovedEndKeepsItsExactSign) {
  array_mz pair = (array_mz)qk_alloc(61 * sizeof(__mpz_struct), qk_default_heap);
  for (i32 i = 0; i <= 60; i++) mpz_init(&pair[i]);
  mpz_set_si(&pair[0], -2);
  mpz_set_ui(&pair[1], 1);
  mpz_mul_2exp(&pair[1], &pair[1], 22);
  mpz_set_si(&pair[2], -1);
  mpz_mul_2exp(&pair[2], &pair[2], 41);
  mpz_set_ui(&pair[60], 1);
  const struct {
    array_mz f;
    i32 n, target;
  } cases[] = {{pair, 60, 1300}, {chebyshev(40), 40, 700}, {mz({1, 0, -1000000, 0, 1}), 4, 300}};
  for (const auto &c : cases) {
    SCOPED_TRACE("degree " + std::to_string(c.n));
    dup_bz P;
    dup_bz_init_d(&P, c.n + 1);
    for (i32 i = 0; i <= c.n; i++) mpz_set(&P.coeffs[i], &c.f[i]);
    list_rn_bz L;
    dup_bz_isole_u(&L, &P, 2, QK_ROOTS_NO_LIMIT);
    ASSERT_GT(L.count, 0u);
    i32 j = 0;
    for (list_rn_bz_node *nd = L.head; nd != nullptr; nd = nd->next, j++) {
      SCOPED_TRACE(j);
      mpfi_t I;
      rn_bz_2_ibfr(I, nd->elt);
      const int sL = exact_sign_dup(&P, &I->left), sR = exact_sign_dup(&P, &I->right);
      ASSERT_EQ(sL * sR, -1);
      i32 prec = 64;
      refine_isol(I, c.f, c.n, c.target, &prec, sL, sR);
      EXPECT_GE(true_prec_mpfi(I), c.target);
      if (mpfr_equal_p(&I->left, &I->right)) {
        EXPECT_EQ(exact_sign_dup(&P, &I->left), 0);
      } else {
        EXPECT_EQ(exact_sign_dup(&P, &I->left), sL);
        EXPECT_EQ(exact_sign_dup(&P, &I->right), sR);
      }
    }
  }
}

/* Every root leaves the refinement as narrow as asked, whatever its
 * values asked of it: (2^k x - p)(x^2 - 5), p = 3^e with its last bit
 * set, its root p/2^k far below 1 given as the kernel's box at 1 bit,
 * whose ends' mantissas hold more bits than some targets ask (f' there
 * was known to the target from the first box on). */
TEST_F(RefineTest, EveryRootLeavesAsNarrowAsAsked) {
  const struct {
    u32 k, e;
    i32 target;
  } cases[] = {{1000, 500, 256}, {2000, 1000, 502}, {10000, 5000, 256}, {10000, 5000, 4002}};
  for (const auto &c : cases) {
    SCOPED_TRACE("k " + std::to_string(c.k) + " e " + std::to_string(c.e) + " target " + std::to_string(c.target));
    /* (2^k x - p)(x^2 - 5) = 2^k x^3 - p x^2 - 5 2^k x + 5p */
    array_mz f = mz({0, 0, 0, 0});
    mpz_t p;
    mpz_init(p);
    mpz_ui_pow_ui(p, 3, c.e);
    mpz_setbit(p, 0);
    mpz_setbit(&f[3], c.k);
    mpz_neg(&f[2], p);
    mpz_mul_si(&f[1], &f[3], -5);
    mpz_mul_ui(&f[0], p, 5);
    array_mz fp = mz({0, 0, 0});
    const i32 dfp = _i_qk3_up_mz_diff(fp, f, 3);
    dup_bz P;
    dup_bz_init_d(&P, 4);
    for (i32 i = 0; i <= 3; i++) mpz_set(&P.coeffs[i], &f[i]);
    list_rn_bz L;
    dup_bz_isole_u(&L, &P, 1, QK_ROOTS_NO_LIMIT);
    ASSERT_EQ(L.count, 3u);
    /* increasing: -sqrt 5, p/2^k, sqrt 5 */
    mpfi_t R, D;
    rn_bz_2_ibfr(R, L.head->next->elt);
    mpfi_init2(D, 64);
    _i_qk3_refine_eval_u(f, 3, fp, dfp, nullptr, nullptr, 0, R, 1, nullptr, D, c.target, 1, 1, 0);
    EXPECT_GE(true_prec_mpfi(R), c.target);
    EXPECT_EQ(exact_sign_dup(&P, &R->left) * exact_sign_dup(&P, &R->right), -1);
  }
}

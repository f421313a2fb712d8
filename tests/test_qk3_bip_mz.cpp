/* Integer bivariate polynomials and the multi-modular resultant, checked
 * against GP's polresultant over Z. */
#include <gtest/gtest.h>

#include <gmpxx.h>

#include <algorithm>

#include "bip_test_util.h"
#include "QKExport/qk_host.h"
#include "qk3/qk3_bip_box.h"
#include "domain_test_util.h"

namespace {

struct BipMzTest : QkHeapScopeTest {
  qk3_session *s = &qk3_default_session;
};

std::string seen;
void record(FILE *, const char *t) { seen += t; }

/* The multi-modular resultant and the number of primes it used. */
std::vector<std::string> resultant(const Biv &P, const Biv &Q, u32 sqfree, int *primes = nullptr) {
  qk3_session *s = &qk3_default_session;
  qk3_bip_mz A = bip_mz_of(P, s), B = bip_mz_of(Q, s);
  qk3_set_io_basic(record);
  seen.clear();
  qk3_up_mz *r = qk3_bip_mz_resultant(&A, &B, sqfree, s);
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
  if (primes) *primes = (int)std::count(seen.begin(), seen.end(), '[');
  return mz_texts(r);
}

/* GP: the primitive resultant with positive leading coefficient, or its
 * square-free part, as its ascending coefficients in y. */
std::string gp_prim_res(const Biv &P, const Biv &Q, bool sqfree) {
  std::string r = "r=polresultant(" + gp_biv(P) + "," + gp_biv(Q) + ",x);";
  if (sqfree) r += "r=r/gcd(r,deriv(r,y));";
  return r + "r=r/content(r);if(pollead(r)<0,r=-r);print(Vecrev(r));\n";
}

TEST_F(BipMzTest, FixedResultants) {
  struct Case {
    Biv P, Q;
    u32 sqfree;
    std::vector<std::string> want;
  } cases[] = {
      {{{"0", "-1"}, {"1"}}, {{"-2", "1"}, {"1"}}, 0, {"-1", "1"}}, /* X - Y, X + Y - 2 */
      {{{"0", "1"}, {"1"}}, {{"1"}, {"0", "1"}}, 0, {"-1", "0", "1"}},  /* X + Y, XY + 1 */
      {{{"-1", "0", "1"}, {"0"}, {"1"}}, {{"-1", "1"}}, 0, {"1", "-2", "1"}}, /* tangent */
      {{{"-1", "0", "1"}, {"0"}, {"1"}}, {{"-1", "1"}}, 1, {"-1", "1"}},
  };
  for (const Case &c : cases) EXPECT_EQ(resultant(c.P, c.Q, c.sqfree), c.want) << gp_biv(c.P);
}

TEST_F(BipMzTest, ConstantResultantTakesTwoPrimes) {
  int primes = 0;
  EXPECT_EQ(resultant({{"0"}, {"1"}}, {{"3"}, {"1"}}, 0, &primes), std::vector<std::string>{"1"});
  EXPECT_EQ(primes, 2);
  EXPECT_EQ(seen.substr(0, 15), "[2145338339,0][");
}

TEST_F(BipMzTest, ZeroResultantEndsWithTheZeroPolynomial) {
  /* (X + Y)(X + 1) and (X + Y)(X - 2) */
  Biv P = {{"0", "1"}, {"1", "1"}, {"1"}}, Q = {{"0", "-2"}, {"-2", "1"}, {"1"}};
  EXPECT_EQ(resultant(P, Q, 0), std::vector<std::string>{});
  EXPECT_EQ(resultant(P, Q, 1), std::vector<std::string>{});
}

TEST_F(BipMzTest, UnluckyPrimesArePassedOver) {
  const std::string p1 = "2145338339", p2 = "2145338357", p1p2 = "4602476627399369023";
  struct Case {
    const char *why;
    Biv P, Q;
    std::vector<std::string> want;
  } cases[] = {
      /* the first prime divides the top row of P */
      {"top row", {{"0", "1"}, {"1"}, {p1}}, {{"0", "-1"}, {"1"}}, {"0", "2", p1}},
      /* the first prime divides lc(Res): its image has a lower degree,
       * the next prime restarts the lifting */
      {"lc at first", {{"0", "-" + p1}, {"1"}}, {{"-1"}, {"1"}}, {"-1", p1}},
      {"lc at second", {{"0", "-" + p2}, {"1"}}, {{"-1"}, {"1"}}, {"-1", p2}},
      {"lc at both", {{"0", "-" + p1p2}, {"1"}}, {{"-1"}, {"1"}}, {"-1", p1p2}},
      /* the first prime divides the content: Res is 0 modulo it */
      {"content", {{"0", "-" + p1}, {"1"}}, {{"-" + p1}, {"1"}}, {"-1", "1"}},
  };
  for (const Case &c : cases) EXPECT_EQ(resultant(c.P, c.Q, 0), c.want) << c.why;
}

TEST_F(BipMzTest, RandomResultantsAgreeWithGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 g(2024);
  struct Case {
    Biv P, Q;
    bool sqfree;
  };
  std::vector<Case> cases;
  for (int n : {1, 2, 3, 4, 6}) cases.push_back({random_biv(g, n, 8), random_biv(g, n, 8), false});
  cases.push_back({random_biv(g, 10, 16), random_biv(g, 9, 16), false});
  /* squares of random curves against a line: repeated factors */
  Biv sq = {{"1", "-2", "1"}, {"0", "3"}, {"-1"}};
  cases.push_back({sq, {{"-1", "1"}, {"1"}}, true});
  cases.push_back({random_biv(g, 3, 4), random_biv(g, 2, 4), true});
  std::string script;
  for (const Case &c : cases) script += gp_prim_res(c.P, c.Q, c.sqfree);
  std::vector<std::string> lines = qk_lines(qk_gp(script));
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t k = 0; k < cases.size(); k++)
    EXPECT_EQ(resultant(cases[k].P, cases[k].Q, cases[k].sqfree), qk_gp_vector(lines[k])) << k;
}

TEST_F(BipMzTest, ReductionModuloPDropsTopRowsDivisibleByP) {
  zp_session zs;
  zp_session_init(&zs);
  qk3_bip_mz A = bip_mz_of({{"-1", "2"}, {"2145338339", "4290676678"}}, s);
  qk3_bip_zp R;
  qk3_bip_zp_init2(&R, &zs, 2, 2, s);
  bip_mz_2_bip_zp(&R, &A, &zs, s);
  EXPECT_EQ(R.degree, 0);
  EXPECT_EQ(R.coeffs[0].coeffs[0], 2145338338u);
  EXPECT_EQ(R.coeffs[0].coeffs[1], 2u);
}

TEST_F(BipMzTest, RecordsPrintSumAndDifferentiate) {
  qk3_bip_mz A = bip_mz_of({{"-2", "3"}, {"0"}, {"1", "0", "-3"}}, s);
  qk3_set_io_basic(record);
  seen.clear();
  qk3_up_mz_out(&A.coeffs[0], "y");
  QK3_OUT("|");
  qk3_up_mz_out(&A.coeffs[2], "y");
  QK3_OUT("|");
  qk3_bip_mz_out(&A, "x", "y");
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
  EXPECT_EQ(seen, "-2+3*y|1-3*y^2|(-2+3*y)+(1-3*y^2)*x^2");

  qk3_bip_mz B = bip_mz_of({{"5"}, {"1", "1"}}, s), S, T;
  qk3_bip_mz_init2(&S, 4, 4, s);
  qk3_bip_mz_init2(&T, 4, 4, s);
  qk3_bip_mz_add(&S, &A, &B);
  qk3_bip_mz_sub(&T, &S, &A);
  ASSERT_EQ(T.degree, 1);
  EXPECT_EQ(mz_texts(&T.coeffs[0]), (std::vector<std::string>{"5"}));
  EXPECT_EQ(mz_texts(&T.coeffs[1]), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(qk3_bip_mz_maxdeg_coeffs(&A), 2);

  qk3_bip_mz *dx = qk3_bip_mz_diff_main(&A, s);
  ASSERT_EQ(dx->degree, 1);
  EXPECT_EQ(mz_texts(&dx->coeffs[1]), (std::vector<std::string>{"2", "0", "-6"}));
  qk3_bip_mz *dy = qk3_bip_mz_diff_second(&A, s);
  EXPECT_EQ(mz_texts(&dy->coeffs[0]), (std::vector<std::string>{"3"}));
  EXPECT_EQ(mz_texts(&dy->coeffs[2]), (std::vector<std::string>{"0", "-6"}));
  qk3_bip_mz noX = bip_mz_of({{"1", "2"}}, s), noY = bip_mz_of({{"1"}, {"2"}}, s);
  EXPECT_EQ(qk3_bip_mz_diff_main(&noX, s)->degree, -1);
  EXPECT_EQ(qk3_bip_mz_diff_second(&noY, s)->degree, -1);
}

/* The k-th derivative in X in one pass is GP's derivn, for every k up to
 * past the degree: on a dense polynomial (each row from the one before)
 * and on one with empty rows (rows computed anew after a gap). */
TEST_F(BipMzTest, KthDerivativeInXIsGpsDerivn) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 rng(7);
  Biv dense = random_biv(rng, 9, 40);
  Biv gaps = {{"-1", "0", "1"}, {}, {"3"}, {}, {}, {"5", "-7"}, {}, {}, {}, {}, {}, {"-1"}};
  for (const Biv &b : {dense, gaps}) {
    qk3_bip_mz P = bip_mz_of(b, s);
    std::string script = "P=" + gp_biv(b) + ";ok=1;";
    for (i32 k = 1; k <= P.degree + 1; k++) {
      qk3_bip_mz *D = qk3_bip_mz_diff_main_k(&P, k, s);
      Biv d;
      for (i32 i = 0; i <= D->degree; i++) d.push_back(mz_texts(&D->coeffs[i]));
      EXPECT_EQ(D->degree, P.degree - k) << k;
      script += "if(" + gp_biv(d) + "!=derivn(P," + std::to_string(k) + ",x),ok=0;print(" + std::to_string(k) + "));";
    }
    EXPECT_EQ(qk_gp(script + "print(ok);"), "1\n") << gp_biv(b);
  }
}

TEST_F(BipMzTest, ResultSurvivesTheCallersCollection) {
  qk3_bip_mz A = bip_mz_of({{"0", "-7"}, {"3"}}, s), B = bip_mz_of({{"-2", "1"}, {"1"}}, s);
  mark_heap(qk_default_heap);
  qk3_up_mz *r = qk3_bip_mz_resultant(&A, &B, 0, s);
  qkgc_set_object(0, &r, sizeof(qk3_up_mz), 0);
  qk3_up_mz_set_root(r, 0);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  /* Res_X(3X - 7Y, X + Y - 2) = 10Y - 6, primitive 5Y - 3 */
  EXPECT_EQ(mz_texts(r), (std::vector<std::string>{"-3", "5"}));
}

}  // namespace

namespace {

/* The exact sign of b at the rational point (x, y). */
int exact_sign(const Biv &b, const mpq_class &x, const mpq_class &y) {
  mpq_class v = 0, xi = 1;
  for (const auto &row : b) {
    mpq_class r = 0, yj = 1;
    for (const auto &c : row) {
      r += mpq_class(mpz_class(c)) * yj;
      yj *= y;
    }
    v += r * xi;
    xi *= x;
  }
  return sgn(v);
}

}  // namespace

/* At a point box the sign is the exact one, zero included; a box over a
 * zero of B is undecided. */
TEST_F(BipMzTest, SignAtBoxAgreesWithExactEvaluation) {
  std::mt19937_64 rng(7);
  qk3_set_io_basic(record);
  mpfi_t x, y;
  mpfi_init2(x, 64);
  mpfi_init2(y, 64);
  for (int t = 0; t < 40; t++) {
    Biv b = t % 4 == 0 ? Biv{{"0", "-1"}, {"1"}} : random_biv(rng, 4, 20); /* X - Y, else dense */
    long a = (long)(rng() % 1025) - 512, c = t % 4 == 0 ? a : (long)(rng() % 1025) - 512;
    mpfi_set_si(x, a);
    mpfi_div_2ui(x, x, 8);
    mpfi_set_si(y, c);
    mpfi_div_2ui(y, y, 8);
    qk3_bip_mz B = bip_mz_of(b, s);
    int want = exact_sign(b, mpq_class(a, 256), mpq_class(c, 256));
    EXPECT_EQ(qk3_bip_mz_sign_at_box(&B, y, x, s), want) << gp_biv(b) << " at " << a << "/256, " << c << "/256";
  }
  qk3_bip_mz B = bip_mz_of({{"0", "-1"}, {"1"}}, s);
  mpfi_interv_si(x, 0, 1);
  mpfi_set_d(y, 0.5);
  seen.clear();
  EXPECT_EQ(qk3_bip_mz_sign_at_box(&B, y, x, s), 2);
  EXPECT_NE(seen.find("WARNING"), std::string::npos);
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
  mpfi_clear(x);
  mpfi_clear(y);
}

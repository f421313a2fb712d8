/* Dense polynomials modulo p: products, division, inverses of series,
 * gcds, resultants and square-free factorisation, against PARI/GP and
 * against the identities they must satisfy. Sizes straddle the product,
 * division (149/150, 299/300) and half-gcd (50/51) switch-overs. */
#include <gtest/gtest.h>

#include "up_zp_test_util.h"

namespace {

/* GP questions asked in one run: each answer is one printed vector. */
struct GpBatch {
  // Accumulated GP program; each ask appends one print statement, so answer k of run() belongs to
  // the question that returned index k.
  std::string script;
  size_t n = 0;
  size_t ask(const std::string &expr) {
    script += "print(v(" + expr + "));\n";
    return n++;
  }
  // Scalars are lifted and printed as a one-element vector; the resultant test reads an empty
  // answer as 0.
  size_t ask_scalar(const std::string &expr) {
    script += "print([lift(" + expr + ")]);\n";
    return n++;
  }
  std::vector<Coeffs> run() {
    std::vector<Coeffs> r = gp_vectors(script);
    EXPECT_EQ(r.size(), n) << "GP did not answer every question";
    // The resize keeps later indexing in range when GP printed fewer or more lines than questions;
    // the EXPECT above has already recorded the mismatch.
    r.resize(n);
    return r;
  }
};

struct UpZp : UpZpTest {
  // GP text of the coefficients, taken modulo the session prime.
  std::string pol(const Coeffs &c) { return gp_pol(c, zs.QK3_PRIME); }
  // Mirrors truncation to degree n: it keeps coefficients 0..n, then strips zero top coefficients
  // to match coeffs_of; e.g. {1,2,0,5} at n = 2 gives {1,2}.
  Coeffs trunc(Coeffs c, i32 n) {
    if ((i32)c.size() > n + 1) c.resize(n + 1);
    while (!c.empty() && c.back() == 0) c.pop_back();
    return c;
  }
  /* Random a*g and b*g with deg g = dg: a gcd of degree at least dg. */
  std::pair<Coeffs, Coeffs> with_common_factor(i32 da, i32 db, i32 dg) {
    qk3_up_zp g = up(rand_poly(dg)), a = up(rand_poly(da - dg)), b = up(rand_poly(db - dg));
    // The result records are sized to the expected product degrees da and db; plain Coeffs are
    // returned so callers can both hand them to GP and rebuild records of any allocation.
    qk3_up_zp ra = fresh(da + 1), rb = fresh(db + 1);
    qk3_up_zp_mul(&ra, &a, &g, s);
    qk3_up_zp_mul(&rb, &b, &g, s);
    return {coeffs_of(ra), coeffs_of(rb)};
  }
};

TEST_F(UpZp, ProductsAgreeWithGpAndBetweenBothPaths) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  // Sizes include the zero polynomial (degree -1), constants, and pairs on both sides of the
  // 149/150 and 299/300 switch-overs.
  const std::pair<i32, i32> sizes[] = {{-1, 5}, {0, 0},     {0, 7},     {1, 1},      {10, 3},
                                       {149, 150}, {299, 300}, {1000, 999}, {4000, 3000}};
  GpBatch gp;
  std::vector<std::pair<Coeffs, Coeffs>> ops;
  for (auto [da, db] : sizes) {
    ops.push_back({rand_poly(da), rand_poly(db)});
    gp.ask(pol(ops.back().first) + "*" + pol(ops.back().second));
  }
  std::vector<Coeffs> want = gp.run();
  for (size_t k = 0; k < ops.size(); k++) {
    qk3_up_zp a = up(ops[k].first), b = up(ops[k].second);
    // Two more than the degree sum gives room for the full product; e.g. degrees 10 and 3 need 14
    // coefficients and get 15.
    i32 n = a.degree + b.degree + 2;
    qk3_up_zp r = fresh(n), rq = fresh(n), t = fresh(n);
    qk3_up_zp_mul(&r, &a, &b, s);
    EXPECT_EQ(coeffs_of(r), want[k]) << "degrees " << a.degree << " " << b.degree;
    qk3_up_zp_mul_qk(&rq, &a, &b, a.degree + b.degree, s);
    EXPECT_EQ(coeffs_of(rq), want[k]);
    // Truncation points are 0, 1, the middle of a, the full product degree, and five beyond it,
    // where truncation must leave the product whole.
    for (i32 tn : {0, 1, a.degree / 2, a.degree + b.degree, a.degree + b.degree + 5}) {
      qk3_up_zp_mul_trunc(&t, &a, &b, tn, s);
      EXPECT_EQ(coeffs_of(t), trunc(want[k], tn)) << "truncated at " << tn;
      qk3_up_zp_mul_qk(&t, &a, &b, tn, s);
      EXPECT_EQ(coeffs_of(t), trunc(want[k], tn));
    }
  }
  /* Squaring in place, and operands whose low part is zero. */
  qk3_up_zp a = up(ops[6].first, 700), sq = fresh(700);
  // ops[6].first has degree 299, so its square (degree 598) fits the 700-coefficient records; the
  // next call makes the output the same record as both operands.
  qk3_up_zp_mul(&sq, &a, &a, s);
  qk3_up_zp_mul(&a, &a, &a, s);
  EXPECT_EQ(coeffs_of(a), coeffs_of(sq));
  qk3_up_zp x5 = up({0, 0, 0, 0, 0, 1}), y = fresh(10);
  // x^5 squared is x^10, so truncating at degree 4 leaves the zero polynomial.
  qk3_up_zp_mul_trunc(&y, &x5, &x5, 4, s);
  EXPECT_EQ(y.degree, -1);
}

TEST_F(UpZp, DivisionAgreesWithGpOnBothSidesOfTheSwitchOver) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const std::pair<i32, i32> sizes[] = {{5, 7},     {10, 0},    {50, 49},   {299, 149}, {299, 150},
                                       {300, 149}, {300, 20},  {1000, 500}, {2000, 3}, {0, 0}, {151, 150}};
  GpBatch gp;
  std::vector<std::pair<Coeffs, Coeffs>> ops;
  for (auto [da, db] : sizes) {
    ops.push_back({rand_poly(da), rand_poly(db)});
    gp.ask(pol(ops.back().first) + "\\" + pol(ops.back().second));
    // Quotient and remainder are asked separately, so answers 2k and 2k+1 belong to ops[k]; "\\"
    // is GP's Euclidean quotient.
    gp.ask(pol(ops.back().first) + "%" + pol(ops.back().second));
  }
  std::vector<Coeffs> want = gp.run();
  typedef void (*divrem_fn)(qk3_up_zp *, qk3_up_zp *, const qk3_up_zp *, const qk3_up_zp *, qk3_session *);
  for (size_t k = 0; k < ops.size(); k++) {
    qk3_up_zp a = up(ops[k].first), b = up(ops[k].second);
    i32 n = a.degree + b.degree + 2;
    // All four division entry points must agree with GP, and each is also run with a NULL quotient
    // to check remainder-only use.
    for (divrem_fn f : {qk3_up_zp_divrem, qk3_up_zp_divrem_qk3, qk3_up_zp_divrem_newton, qk3_up_zp_divrem_eucl}) {
      qk3_up_zp q = fresh(n), r = fresh(n);
      f(&q, &r, &a, &b, s);
      EXPECT_EQ(coeffs_of(q), want[2 * k]) << "degrees " << a.degree << " " << b.degree;
      EXPECT_EQ(coeffs_of(r), want[2 * k + 1]) << "degrees " << a.degree << " " << b.degree;
      qk3_up_zp r2 = fresh(n);
      f(NULL, &r2, &a, &b, s);
      EXPECT_EQ(coeffs_of(r2), want[2 * k + 1]);
    }
    // Exact division is only tried where GP's remainder is empty, that is where b divides a.
    if (b.degree <= a.degree && want[2 * k + 1].empty()) {
      qk3_up_zp q = fresh(n);
      qk3_up_zp_divexact(&q, &a, &b, s);
      EXPECT_EQ(coeffs_of(q), want[2 * k]);
    }
  }
  /* Exact division in place, through both division paths. */
  for (auto [da, db] : {std::pair<i32, i32>{40, 12}, {400, 160}}) {
    // With dg = db, q is a constant times the common factor, so it divides p; the in-place
    // quotient times b must rebuild the saved copy c.
    auto [p, q] = with_common_factor(da, db, db);
    qk3_up_zp a = up(p), b = up(q), c = up(p);
    qk3_up_zp_ddivexact(&a, &b, s);
    qk3_up_zp m = fresh(da + 1);
    qk3_up_zp_mul(&m, &a, &b, s);
    EXPECT_EQ(coeffs_of(m), coeffs_of(c));
  }
}

TEST_F(UpZp, SeriesInversesAndPseudoRemainders) {
  for (i32 df : {0, 5, 50, 700}) {
    Coeffs fc = rand_poly(df);
    // A zero constant term has no power-series inverse, so it is forced to 1.
    if (fc[0] == 0) fc[0] = 1;
    qk3_up_zp f = up(fc);
    // Precisions straddle 64/65 and run past deg f, up to 1000.
    for (i32 l : {1, 2, 3, 7, 64, 65, 300, 1000}) {
      qk3_up_zp g = fresh(l + 1), gb = fresh(l + 1), t = fresh(df + l + 2);
      qk3_invert_mod_pow(&g, &f, l, s);
      // g is the inverse of f modulo x^l: the product truncated at degree l-1 must be exactly 1.
      qk3_up_zp_mul_trunc(&t, &f, &g, l - 1, s);
      EXPECT_EQ(coeffs_of(t), Coeffs{1}) << "deg f " << df << " precision " << l;
      EXPECT_LT(g.degree, l);
      // The other variants must give the same coefficients as qk3_invert_mod_pow.
      qk3_invert_mod_pow_qk_bug(&gb, &f, l, s);
      EXPECT_EQ(coeffs_of(gb), coeffs_of(g));
#ifdef QK_WITH_ZNPOLY
      qk3_invert_mod_pow_znp(&gb, &f, l, s);
      EXPECT_EQ(coeffs_of(gb), coeffs_of(g));
#endif
      if (l == 1) {
        // At precision 1 the inverse is just the modular inverse of the constant term.
        EXPECT_EQ((u64)g.coeffs[0] * fc[0] % zs.QK3_PRIME, 1u);
      }
    }
  }
  /* prem(U, V) = lc(V)^(deg U - deg V + 1) * (U mod V). */
  for (auto [du, dv] : {std::pair<i32, i32>{30, 7}, {7, 7}, {3, 5}, {12, 0}}) {
    qk3_up_zp U = up(rand_poly(du)), V = up(rand_poly(dv)), R = fresh(du + 1), r = fresh(du + dv + 1);
    qk3_up_zp_prem(&R, &U, &V, s);
    qk3_up_zp_divrem(NULL, &r, &U, &V, s);
    // Scaling the plain remainder by lc(V)^(du-dv+1) gives the pseudo-remainder; e.g. du = 30 and
    // dv = 7 use the 24th power.
    qk3_up_zp_dscalar_mul(&r, pow_zp(V.coeffs[dv], du - dv + 1, &zs));
    EXPECT_EQ(coeffs_of(R), coeffs_of(r));
  }
}

TEST_F(UpZp, GcdsAgreeWithGpAndSatisfyBezout) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  struct Case {
    i32 da, db, dg;
  } cases[] = {{50, 50, 10}, {51, 51, 10}, {51, 50, 5},  {50, 51, 0},   {52, 51, 20},  {51, 52, 51},
               {120, 80, 0}, {80, 120, 3}, {200, 200, 100}, {300, 250, 1}, {400, 399, 150}, {5, 3, 1}};
  GpBatch gp;
  std::vector<std::pair<Coeffs, Coeffs>> ops;
  for (const Case &c : cases) {
    ops.push_back(with_common_factor(c.da, c.db, c.dg));
    // mon makes GP's gcd monic; the _qk result is normalised before the comparison, while the
    // others are compared directly.
    gp.ask("mon(gcd(" + pol(ops.back().first) + "," + pol(ops.back().second) + "))");
  }
  std::vector<Coeffs> want = gp.run();
  for (size_t k = 0; k < ops.size(); k++) {
    qk3_up_zp P = up(ops[k].first), Q = up(ops[k].second);
    i32 n = (P.degree > Q.degree ? P.degree : Q.degree) + 1;
    qk3_up_zp G = fresh(n), Ge = fresh(n), Gh = fresh(n), Gq = fresh(n);
    qk3_up_zp_gcd(&G, &P, &Q, s);
    EXPECT_EQ(coeffs_of(G), want[k]) << "degrees " << P.degree << " " << Q.degree;
    qk3_up_zp_gcd_eucl(&Ge, &P, &Q, s);
    qk3_up_zp_gcd_half(&Gh, &P, &Q, s);
    EXPECT_EQ(coeffs_of(Ge), want[k]);
    EXPECT_EQ(coeffs_of(Gh), want[k]);
    qk3_up_zp_gcd_qk(&Gq, &P, &Q, s);
    qk3_up_zp_dnormalize(&Gq);
    EXPECT_EQ(coeffs_of(Gq), want[k]);
    /* U*P + V*Q = G */
    qk3_up_zp U = fresh(Q.degree + 1), V = fresh(P.degree + 1), G2 = fresh(n), S = fresh(P.degree + Q.degree + 2);
    qk3_up_zp_gcdext_half(&U, &V, &G2, &P, &Q, s);
    EXPECT_EQ(coeffs_of(G2), want[k]);
    // S = U*P + V*Q must equal the monic gcd, and verif_ext_gcd checks the same triple again.
    qk3_up_zp_mul_add_mul(&S, &U, &P, &V, &Q, s);
    EXPECT_EQ(coeffs_of(S), want[k]);
    verif_ext_gcd(&U, &V, &G2, &P, &Q, s);
  }
}

/* The half-gcd's matrix is the product of the division steps whose
 * divisor has degree at least deg a - k: checked against those steps
 * taken one by one, on both sides of the size where it stops recursing. */
TEST_F(UpZp, HalfGcdMatrixIsTheProductOfTheBudgetedDivisionSteps) {
  struct Case {
    i32 da, db;
  } cases[] = {{30, 29}, {64, 60}, {65, 64}, {100, 99}, {130, 120}, {200, 199}, {300, 290}, {257, 256}};
  for (const Case &c : cases) {
    // Budgets run from the full degree down to 0; with k = 0 only steps whose divisor keeps degree
    // deg a count.
    for (i32 k : {c.da, c.da / 2, c.da / 3 + 1, 12, 1, 0}) {
      qk3_up_zp a = up(rand_poly(c.da)), b = up(rand_poly(c.db));
      i32 n = c.da + 2;
      qk3_up_zp A = fresh(n), B = fresh(n), C = fresh(n), D = fresh(n);
      i32 got = qk3_up_zp_hgcd(&A, &B, &C, &D, &a, &b, k, s);
      /* The reference: (r0, r1) and the matrix, one step at a time. */
      qk3_up_zp r0 = up(coeffs_of(a), n), r1 = up(coeffs_of(b), n), q = fresh(n), r2 = fresh(n);
      // The reference matrix starts as the identity; t and u get twice the room for products of
      // quotients and entries.
      qk3_up_zp M[4] = {up({1}, n), fresh(n), fresh(n), up({1}, n)}, t = fresh(2 * n), u = fresh(2 * n);
      i32 steps = 0;
      // Reference loop: a step runs while the divisor r1 is nonzero with degree at least da - k,
      // and the count must equal hgcd's return value.
      while (r1.degree >= 0 && r1.degree >= c.da - k) {
        qk3_up_zp_divrem(&q, &r2, &r0, &r1, s);
        // Each step maps rows [M0 M1; M2 M3] to [M2 M3; M0 - q M2, M1 - q M3], the matrix form of
        // (r0, r1) -> (r1, r0 - q r1).
        qk3_up_zp_submul(&t, &M[0], &q, &M[2], s);
        qk3_up_zp_submul(&u, &M[1], &q, &M[3], s);
        qk3_up_zp_set(&M[0], &M[2]);
        qk3_up_zp_set(&M[1], &M[3]);
        qk3_up_zp_set(&M[2], &t);
        qk3_up_zp_set(&M[3], &u);
        qk3_up_zp_set(&r0, &r1);
        qk3_up_zp_set(&r1, &r2);
        steps++;
      }
      EXPECT_EQ(got, steps) << c.da << " " << c.db << " k=" << k;
      EXPECT_EQ(coeffs_of(A), coeffs_of(M[0]));
      EXPECT_EQ(coeffs_of(B), coeffs_of(M[1]));
      EXPECT_EQ(coeffs_of(C), coeffs_of(M[2]));
      EXPECT_EQ(coeffs_of(D), coeffs_of(M[3]));
      /* The operands come back as they were given. */
      EXPECT_EQ(a.degree, c.da);
      EXPECT_EQ(b.degree, c.db);
    }
  }
}

TEST_F(UpZp, GcdConventionsAndInverses) {
  qk3_up_zp p = up({6, 0, 4}), c = up({3}), z = fresh(1), r = fresh(4);
  // With a zero operand the other one comes back as it is, here 4x^2 + 6, not divided by its
  // leading coefficient.
  qk3_up_zp_gcd(&r, &p, &z, s);
  EXPECT_EQ(coeffs_of(r), (Coeffs{6, 0, 4})); /* not made monic */
  // With a nonzero constant the gcd is 1.
  qk3_up_zp_gcd(&r, &p, &c, s);
  EXPECT_EQ(coeffs_of(r), Coeffs{1});
  qk3_up_zp_gcd(&r, &z, &p, s);
  EXPECT_EQ(coeffs_of(r), (Coeffs{6, 0, 4}));
  /* Inverse modulo b: a * r = 1 mod b, both orders of degrees. */
  for (auto [da, db] : {std::pair<i32, i32>{10, 30}, {30, 10}, {60, 60}}) {
    qk3_up_zp a = up(rand_poly(da)), b = up(rand_poly(db)), inv = fresh(da + db + 1), t = fresh(da + db + 2);
    // The inverse is reduced below deg b, and a times it, reduced modulo b, is 1; the cases cover
    // deg a below, above and equal to deg b.
    qk3_up_zp_invert_modp(&inv, &a, &b, s);
    EXPECT_LT(inv.degree, db);
    qk3_up_zp_mul_modp(&t, &a, &inv, &b, s);
    EXPECT_EQ(coeffs_of(t), Coeffs{1}) << da << " " << db;
  }
}

TEST_F(UpZp, ResultantsAgreeWithGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const std::pair<i32, i32> sizes[] = {{0, 0},   {3, 0},    {0, 3},     {1, 1},     {5, 7},     {7, 5},
                                       {3, 3},   {20, 20},  {51, 50},   {150, 149}, {300, 300}, {-1, 4}};
  GpBatch gp;
  std::vector<std::pair<Coeffs, Coeffs>> ops;
  for (auto [da, db] : sizes) {
    ops.push_back({rand_poly(da), rand_poly(db)});
    gp.ask_scalar("polresultant(" + pol(ops.back().first) + "," + pol(ops.back().second) + ")");
  }
  std::vector<Coeffs> want = gp.run();
  u32 p = zs.QK3_PRIME;
  for (size_t k = 0; k < ops.size(); k++) {
    qk3_up_zp P = up(ops[k].first), Q = up(ops[k].second);
    i32 n = (P.degree > Q.degree ? P.degree : Q.degree) + 1;
    // At least one coefficient is allocated even if n came out 0.
    qk3_up_zp sres = fresh(n > 0 ? n : 1);
    u32 res = qk3_up_zp_resultant(&sres, &P, &Q, s);
    EXPECT_EQ(res, want[k].empty() ? 0u : want[k][0]) << "degrees " << P.degree << " " << Q.degree;
    EXPECT_EQ(qk3_up_zp_fast_resultant(&P, &Q, s), res);
    /* Res(Q, P) = (-1)^(deg P deg Q) Res(P, Q) */
    u32 rev = qk3_up_zp_fast_resultant(&Q, &P, s);
    // The sign flips only when both degrees are positive and their product is odd; e.g. degrees 5
    // and 7 give 35, so the reversed value is negated, while degrees 3 and 0 keep it.
    bool odd = P.degree > 0 && Q.degree > 0 && (P.degree * Q.degree) % 2 == 1;
    EXPECT_EQ(rev, odd ? zp_neg(res, &zs) : res);
  }
  /* Res(c1, c2) = 1; Res(P, c) = c^deg P. */
  qk3_up_zp c1 = up({5}), c2 = up({9}), P = up(rand_poly(6));
  EXPECT_EQ(qk3_up_zp_fast_resultant(&c1, &c2, s), 1u);
  // Res(P, 9) with deg P = 6 is 9^6.
  EXPECT_EQ(qk3_up_zp_fast_resultant(&P, &c2, s), pow_zp(9, 6, &zs));
  /* A common factor: resultant 0 and sres is that factor up to a unit,
   * whatever sres held before. */
  auto [A, B] = with_common_factor(30, 25, 4);
  qk3_up_zp Pa = up(A), Qb = up(B), G = fresh(31);
  qk3_up_zp_gcd(&G, &Pa, &Qb, s);
  // big first holds an unrelated degree-29 polynomial, to show the call overwrites sres.
  qk3_up_zp big = up(rand_poly(29), 31);
  EXPECT_EQ(qk3_up_zp_resultant(&big, &Pa, &Qb, s), 0u);
  // Made monic, sres must equal the monic gcd G.
  qk3_up_zp_dnormalize(&big);
  EXPECT_EQ(coeffs_of(big), coeffs_of(G));
  (void)p;
}

/* Large operands: the value alone goes through half-gcd jumps; it must
 * agree with the subresultant sequence, also when quotients have degree 2
 * (operands in x^2), when a first quotient is large, and when the
 * operands share a factor. */
TEST_F(UpZp, FastResultantAgreesWithTheSubresultantSequence) {
  auto in_x2 = [&](i32 d) {
    // Each coefficient moves to twice its index; e.g. {c0, c1} becomes {c0, 0, c1}.
    Coeffs c = rand_poly(d), r(2 * d + 1, 0);
    for (i32 i = 0; i <= d; i++) r[2 * i] = c[i];
    return r;
  };
  const i32 H = QK3_RES_HALF_DEGREE;
  // Degrees sit just above, at and below the threshold H, with wide degree gaps and shared
  // factors.
  std::vector<std::pair<Coeffs, Coeffs>> ops = {
      {rand_poly(H + 1), rand_poly(H)},  {rand_poly(H + 300), rand_poly(H + 299)},
      {rand_poly(H), rand_poly(H + 1)},  {rand_poly(H + 400), rand_poly(H - 300)},
      {rand_poly(H - 1), rand_poly(H - 1)}, {in_x2(H / 2 + 100), in_x2(H / 2 + 50)},
      {rand_poly(H + 200), rand_poly(3)}, with_common_factor(H + 20, H, 1),
      with_common_factor(H + 100, H - 50, 200)};
  for (auto &[pc, qc] : ops) {
    qk3_up_zp P = up(pc), Q = up(qc), sres = fresh((i32)std::max(pc.size(), qc.size()));
    // The subresultant value serves as the reference for the fast path.
    u32 want = qk3_up_zp_resultant(&sres, &P, &Q, s);
    EXPECT_EQ(qk3_up_zp_fast_resultant(&P, &Q, s), want) << P.degree << " " << Q.degree;
  }
  // GP re-checks only cases 1 and 5, so the cross-checks above still run without gp.
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  GpBatch gp;
  gp.ask_scalar("polresultant(" + pol(ops[1].first) + "," + pol(ops[1].second) + ")");
  gp.ask_scalar("polresultant(" + pol(ops[5].first) + "," + pol(ops[5].second) + ")");
  std::vector<Coeffs> want = gp.run();
  qk3_up_zp P1 = up(ops[1].first), Q1 = up(ops[1].second), P5 = up(ops[5].first), Q5 = up(ops[5].second);
  EXPECT_EQ(Coeffs{qk3_up_zp_fast_resultant(&P1, &Q1, s)}, want[0]);
  EXPECT_EQ(Coeffs{qk3_up_zp_fast_resultant(&P5, &Q5, s)}, want[1]);
}

/* The square-free factors from GP's factorisation: F[i] = product of the
 * irreducible factors of multiplicity i + 1, monic. */
std::string gp_sff(const std::string &f) {
  // Multiplicities with no factor give the product 1, so one answer is printed for each
  // multiplicity up to the largest.
  return "F=factor(" + f +
         ");m=vecmax(F[,2]);for(i=1,m,print(v(mon(prod(j=1,#F[,1],if(F[j,2]==i,F[j,1],1))))));";
}

TEST_F(UpZp, SquareFreeFactorisationAgreesWithGp) {
  u32 p = zs.QK3_PRIME;
  struct Fixed {
    Coeffs f;
    std::vector<Coeffs> F;
  } fixed[] = {
      {{p - 2, 5, p - 4, 1}, {{p - 2, 1}, {p - 1, 1}}},    /* (x-1)^2 (x-2) */
      {{p - 1, 3, p - 3, 1}, {{1}, {1}, {p - 1, 1}}},      /* (x-1)^3 */
      {{6, 0, 4}, {{(u32)((u64)6 * _i_inv_zp(4, &zs) % p), 0, 1}}}, /* square-free */
  };
  for (const Fixed &c : fixed) {
    // The arrays give more slots than the three factors of the largest fixed case.
    qk3_up_zp f = up(c.f), F[4];
    for (auto &x : F) x = fresh(4);
    // The count runs up to the top multiplicity with 1 in empty slots; e.g. (x-1)^3 gives {1},
    // {1}, {x-1}.
    i32 n = qk3_up_zp_sf_factorization(F, &f, s);
    ASSERT_EQ(n, (i32)c.F.size());
    for (i32 i = 0; i < n; i++) EXPECT_EQ(coeffs_of(F[i]), c.F[i]) << i;
    qk3_up_zp G[5];
    for (auto &x : G) x = fresh(4);
    ASSERT_EQ(qk3_up_zp_sf_factorization_ok(G, &f, s), n);
    for (i32 i = 0; i < n; i++) EXPECT_EQ(coeffs_of(G[i]), c.F[i]) << i;
  }
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  /* a b^2 c^3 d^3 with random factors, degrees up to 81 (half-gcd path). */
  struct Rand {
    i32 da, db, dc;
  } rnd[] = {{3, 5, 2}, {20, 8, 3}, {30, 12, 7}, {0, 15, 1}};
  for (const Rand &c : rnd) {
    qk3_up_zp a = up(rand_poly(c.da)), b = up(rand_poly(c.db)), cc = up(rand_poly(c.dc)), d = up(rand_poly(c.dc));
    // c and d both have degree dc and are cubed together, so deg = da + 2db + 6dc; e.g. {3, 5, 2}
    // gives 3 + 10 + 12 = 25.
    i32 deg = c.da + 2 * c.db + 6 * c.dc;
    qk3_up_zp f = fresh(deg + 1), cd = fresh(deg + 1), t = fresh(deg + 1);
    qk3_up_zp_mul(&f, &a, &b, s);
    // Multiplying by b once more gives a b^2.
    qk3_up_zp_mul(&f, &f, &b, s);
    qk3_up_zp_mul(&cd, &cc, &d, s);
    qk3_up_zp_pow(&t, &cd, 3, s);
    qk3_up_zp_mul(&f, &f, &t, s);
    GpBatch gp;
    gp.script = gp_sff(pol(coeffs_of(f)));
    std::vector<Coeffs> want = gp_vectors(gp.script);
    // One spare slot beyond GP's answer count.
    std::vector<qk3_up_zp> F(want.size() + 1);
    for (auto &x : F) x = fresh(deg + 1);
    i32 n = qk3_up_zp_sf_factorization(F.data(), &f, s);
    ASSERT_EQ(n, (i32)want.size());
    for (i32 i = 0; i < n; i++) EXPECT_EQ(coeffs_of(F[i]), want[i]) << "multiplicity " << i + 1;
    /* the factors of positive degree alone, with their multiplicities */
    qk3_up_zp *P[8];
    i32 mult[8];
    // Only factors of positive degree are listed; j walks GP's answers skipping constant ones, so
    // both lists must match in order and count.
    i32 k = qk3_up_zp_sf_factors(P, mult, &f, s), j = 0;
    for (i32 i = 0; i < n; i++) {
      if (want[i].size() <= 1) continue;
      ASSERT_LT(j, k);
      EXPECT_EQ(mult[j], i + 1);
      EXPECT_EQ(coeffs_of(*P[j]), want[i]) << "multiplicity " << i + 1;
      j++;
    }
    EXPECT_EQ(j, k);
    /* The square-free part: f / gcd(f, f'), the product of the factors. */
    qk3_up_zp sfp = up(coeffs_of(f), deg + 1), prod = fresh(deg + 1);
    // The square-free part, made monic, must equal the product of all F[i].
    qk3_up_zp_dsfp(&sfp, s);
    qk3_up_zp_set_to_one(&prod);
    for (i32 i = 0; i < n; i++) qk3_up_zp_mul(&prod, &prod, &F[i], s);
    qk3_up_zp_dnormalize(&sfp);
    EXPECT_EQ(coeffs_of(sfp), coeffs_of(prod));
  }
  qk3_up_zp lin = up({3, 4}), k = up({5});
  // A linear or a constant polynomial is already square-free and comes back unchanged, not made
  // monic.
  qk3_up_zp_dsfp(&lin, s);
  qk3_up_zp_dsfp(&k, s);
  EXPECT_EQ(coeffs_of(lin), (Coeffs{3, 4}));
  EXPECT_EQ(coeffs_of(k), Coeffs{5});
}

TEST_F(UpZp, PowersAndProductsModuloAPolynomial) {
  qk3_up_zp q = up(rand_poly(3)), r = fresh(40), m = fresh(40);
  // Exponent 0 gives 1, and exponent 1 gives a copy.
  qk3_up_zp_pow(&r, &q, 0, s);
  EXPECT_EQ(coeffs_of(r), Coeffs{1});
  qk3_up_zp_pow(&r, &q, 1, s);
  EXPECT_EQ(coeffs_of(r), coeffs_of(q));
  // Odd, even and power-of-two exponents are checked against repeated multiplication.
  for (i32 e : {5, 7, 8, 11}) {
    qk3_up_zp_pow(&r, &q, e, s);
    qk3_up_zp_set_to_one(&m);
    for (i32 i = 0; i < e; i++) qk3_up_zp_mul(&m, &m, &q, s);
    EXPECT_EQ(coeffs_of(r), coeffs_of(m)) << e;
  }
  qk3_up_zp a = up(rand_poly(12), 20), b = up(rand_poly(9)), mod = up(rand_poly(7)), zero = fresh(1);
  qk3_up_zp prod = fresh(30), want = fresh(30), acc = up(rand_poly(4), 20), acc0 = up(coeffs_of(acc), 20);
  qk3_up_zp_mul(&prod, &a, &b, s);
  qk3_up_zp_divrem(NULL, &want, &prod, &mod, s);
  qk3_up_zp_mul_modp(&r, &a, &b, &mod, s);
  EXPECT_EQ(coeffs_of(r), coeffs_of(want));
  // daddmul_mod adds a*b reduced by mod onto acc, so the expected value is that reduced product
  // plus the saved acc0; adding a zero product leaves it unchanged.
  qk3_up_zp_daddmul_mod(&acc, &a, &b, &mod, s);
  qk3_up_zp_dadd(&want, &acc0);
  EXPECT_EQ(coeffs_of(acc), coeffs_of(want));
  qk3_up_zp_daddmul_mod(&acc, &a, &zero, &mod, s);
  EXPECT_EQ(coeffs_of(acc), coeffs_of(want));
  // Reducing a first and then multiplying in place modulo mod must give the same r as the
  // out-of-place call.
  qk3_up_zp_dmod(&a, &mod, s);
  qk3_up_zp_dmul_modp(&a, &b, &mod, s);
  EXPECT_EQ(coeffs_of(a), coeffs_of(r));
  qk3_up_zp_dmul_modp(&a, &zero, &mod, s);
  EXPECT_EQ(a.degree, -1);
}

TEST_F(UpZp, RecordConventions) {
  u32 p = zs.QK3_PRIME;
  qk3_up_zp a = fresh(6), z = fresh(3), r = fresh(6);
  // Writing zero into an empty record keeps degree -1; writing 3 at index 1 raises it to 1.
  qk3_up_zp_set_coeff(&a, 4, 0);
  EXPECT_EQ(a.degree, -1);
  qk3_up_zp_set_coeff(&a, 1, 3);
  EXPECT_EQ(a.degree, 1);
  OutputCapture out;
  qk3_up_zp_out(&a, "x");
  // Each nonzero term is printed with its sign, here "+3*x".
  EXPECT_EQ(out.text, "+3*x");
  // A fresh record normalises to the zero polynomial, which evaluates to 0.
  qk3_up_zp_dnormalize(&z);
  EXPECT_EQ(z.degree, -1);
  EXPECT_EQ(qk3_up_zp_eval(&z, 5), 0u);
  qk3_up_zp c = up({7});
  // The derivative of a constant is zero.
  qk3_up_zp_diff(&r, &c);
  EXPECT_EQ(r.degree, -1);
  /* Sums that cancel lower the degree; coefficients above an operand's
   * degree count as zero whatever the array holds. */
  qk3_up_zp x = up({1, 2, 3}), y = up({4, 5, p - 3}), w = up({9, 9, 9, 9});
  qk3_up_zp_add(&r, &x, &y);
  // 3 + (p-3) cancels, so the sum {5, 7, 0} drops to degree 1.
  EXPECT_EQ(coeffs_of(r), (Coeffs{5, 7}));
  // w's array still holds 9s above degree 0, which dadd must ignore: 9 plus {1, 2, 3} gives {10,
  // 2, 3}.
  w.degree = 0;
  qk3_up_zp_dadd(&w, &x);
  EXPECT_EQ(coeffs_of(w), (Coeffs{10, 2, 3}));
  qk3_up_zp_sub(&r, &x, &x);
  EXPECT_EQ(r.degree, -1);
  qk3_up_zp_neg(&r, &x);
  qk3_up_zp_dadd(&r, &x);
  EXPECT_EQ(r.degree, -1);
  /* Evaluation and derivative against the direct sums. */
  qk3_up_zp f = up(rand_poly(20)), d = fresh(20);
  qk3_up_zp_diff(&d, &f);
  // Points include p - 1 and values at or above p, which the reference first reduces (tp = t % p).
  for (u32 t : {0u, 1u, 12345u, p - 1, 0xFFFFFFFFu}) {
    u64 v = 0, dv = 0, pw = 1, tp = t % p;
    for (i32 i = 0; i <= 20; i++) {
      v = (v + pw * f.coeffs[i]) % p;
      // In the reference, the derivative's coefficient i is (i+1)·f[i+1].
      if (i < 20) dv = (dv + pw * (u64)(i + 1) % p * f.coeffs[i + 1]) % p;
      pw = pw * tp % p;
    }
    EXPECT_EQ(qk3_up_zp_eval(&f, t), v);
    EXPECT_EQ(qk3_up_zp_eval(&d, t), dv);
  }
  qk3_up_zp sh = fresh(10), rv = fresh(10);
  // The shift multiplies by x^3; revert over degree 4 reverses {1, 2, 3, 0, 0} into {0, 0, 3, 2,
  // 1}.
  qk3_up_zp_left_shift(&sh, &x, 3);
  EXPECT_EQ(coeffs_of(sh), (Coeffs{0, 0, 0, 1, 2, 3}));
  qk3_up_zp_revert(&rv, &x, 4);
  EXPECT_EQ(coeffs_of(rv), (Coeffs{0, 0, 3, 2, 1}));
}

TEST_F(UpZp, TopCoefficientsBeyondTheDegreeAreZeroPadded) {
  qk3_up_zp p = up({1, 2, 3, 4});
  struct Case {
    i32 n;
    Coeffs want;
  } cases[] = {{1, {3, 4}}, {3, {1, 2, 3, 4}}, {5, {0, 0, 1, 2, 3, 4}}, {0, {}}};
  for (const Case &c : cases) {
    qk3_up_zp *r = fleche_haut(&p, c.n, s);
    EXPECT_EQ(coeffs_of(*r), c.want) << c.n;
  }
  qk3_up_zp z = fresh(2);
  // A zero input gives a zero result.
  EXPECT_EQ(fleche_haut(&z, 3, s)->degree, -1);
}

// Modulus session shared by the failure bodies, which run outside the fixture.
zp_session g_zs;
void invert_modulo_a_common_factor(void) {
  zp_session_init(&g_zs);
  qk3_up_zp a, b, r;
  qk3_up_zp_init2(&a, &g_zs, 3, &qk3_default_session);
  qk3_up_zp_init2(&b, &g_zs, 3, &qk3_default_session);
  qk3_up_zp_init2(&r, &g_zs, 3, &qk3_default_session);
  // x and x^2 share x, so a inverts nothing modulo b, and the expected assertion requires a
  // constant last remainder.
  qk3_up_zp_set_coeff(&a, 1, 1); /* x and x^2: share x */
  qk3_up_zp_set_coeff(&b, 2, 1);
  qk3_up_zp_invert_modp(&r, &a, &b, &qk3_default_session);
}
void product_into_a_short_record(void) {
  zp_session_init(&g_zs);
  qk3_up_zp a, r;
  qk3_up_zp_init2(&a, &g_zs, 3, &qk3_default_session);
  qk3_up_zp_init2(&r, &g_zs, 3, &qk3_default_session);
  qk3_up_zp_set_coeff(&a, 2, 1);
  // r has room for 3 coefficients while x^2 squared needs 5.
  qk3_up_zp_mul(&r, &a, &a, &qk3_default_session);
}
void division_by_zero(void) {
  zp_session_init(&g_zs);
  qk3_up_zp a, b;
  qk3_up_zp_init2(&a, &g_zs, 3, &qk3_default_session);
  qk3_up_zp_init2(&b, &g_zs, 3, &qk3_default_session);
  qk3_up_zp_set_coeff(&a, 2, 1);
  // b never receives a coefficient, so it is the zero divisor.
  qk3_up_zp_divrem(NULL, &a, &a, &b, &qk3_default_session);
}

TEST(UpZpFailures, BrokenInvariantsStopTheCommandWithTheirAssertion) {
  struct Case {
    void (*body)(void);
    const char *expr;
  } cases[] = {{invert_modulo_a_common_factor, "r0->degree==0"},
               {product_into_a_short_record, "r->alloc>"},
               {division_by_zero, "b->degree >= 0"}};
  for (const Case &c : cases) {
    std::string msg;
    // engine_failure_of runs the body and returns the failure title, filling msg with the
    // assertion text, which must name the module and the failed expression.
    EXPECT_EQ(engine_failure_of(c.body, &msg), "Fatal Error in QK");
    EXPECT_NE(msg.find("qk3_up_zp:"), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.expr), std::string::npos) << msg;
  }
}

}  // namespace

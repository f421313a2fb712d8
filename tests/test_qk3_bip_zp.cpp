/* Bivariate polynomials modulo p: Newton interpolation, resultants by
 * evaluation against GP's polresultant, subresultants against their
 * defining determinants. */
#include <gtest/gtest.h>

#include "bip_test_util.h"
#include "qk3/qk3_bip_zp.h"
#include "up_zp_test_util.h"

namespace {

struct BipZpTest : UpZpTest {
  /* Rows by power of X, residues ascending in Y; rows of capacity cap. */
  qk3_bip_zp bip(const std::vector<Coeffs> &rows, i32 cap = 8) {
    qk3_bip_zp P;
    qk3_bip_zp_init2(&P, &zs, (i32)rows.size() + 1, cap, s);
    for (size_t i = 0; i < rows.size(); i++) {
      qk3_up_zp r = up(rows[i], cap);
      qk3_bip_zp_set_coeff(&P, (i32)i, &r);
    }
    return P;
  }
  /* The images modulo p of an integer table. */
  qk3_bip_zp bip_of(const Biv &b, i32 cap) {
    qk3_bip_mz M = bip_mz_of(b, s);
    qk3_bip_zp P;
    qk3_bip_zp_init2(&P, &zs, M.degree + 1 > 0 ? M.degree + 1 : 1, cap, s);
    bip_mz_2_bip_zp(&P, &M, &zs, s);
    return P;
  }
  /* Res_X modulo p through the evaluation loop, capacity cap. */
  Coeffs resultant(const qk3_bip_zp &P, const qk3_bip_zp &Q, i32 cap, u32 sqfree = 0) {
    qk3_up_zp r = fresh(cap);
    bip_zp_resultant(&r, &P, &Q, &zs, sqfree, s);
    return coeffs_of(r);
  }
  std::string gp_res(const Biv &P, const Biv &Q) {
    return "r=polresultant(" + gp_biv(P) + "," + gp_biv(Q) + ",x)*Mod(1," + std::to_string(zs.QK3_PRIME) +
           ");print(v(subst(r,y,x)));";
  }
};

TEST_F(BipZpTest, NewtonStepsReproduceAPolynomialFromItsValues) {
  const Coeffs f = {5, 0, 7, 1}; /* 5 + 7y^2 + y^3 */
  qk3_up_zp F = up(f);
  /* capacity deg f + 1: the step that confirms must not write above it */
  qk3_up_zp R = fresh(4);
  interpol_session_zp I;
  interpol_session_zp_init(&I, 5, &zs, s);
  std::vector<i32> steps;
  for (u32 x = 3; x <= 7; x++) {
    i32 more = incremental_interpolate_zp(&R, x, qk3_up_zp_eval(&F, x), &I);
    steps.push_back(more);
    if (!more) break;
    interpol_session_zp_increase_qn(&I, x);
  }
  EXPECT_EQ(steps, (std::vector<i32>{1, 1, 1, 1, 0}));
  EXPECT_EQ(coeffs_of(R), f);
  EXPECT_EQ(I.qn.degree, 4);
  EXPECT_EQ(std::vector<u32>(I.points, I.points + 4), (std::vector<u32>{3, 4, 5, 6}));
  for (u32 x : {3u, 4u, 5u, 6u}) EXPECT_EQ(qk3_up_zp_eval(&I.qn, x), 0u);
}

TEST_F(BipZpTest, CopyGivesEmptyRowsTheRoomOfTheYDegreeBound) {
  /* ydeg 3: every row must take a polynomial of Y-degree 3 */
  qk3_bip_zp P = bip({{1, 2}}, 4), C;
  qk3_bip_zp_init_copy(&C, &P, s);
  qk3_up_zp r = up({1, 2, 3, 4});
  qk3_bip_zp_set_coeff(&C, 1, &r);
  EXPECT_EQ(C.degree, 1);
  EXPECT_EQ(coeffs_of(C.coeffs[1]), (Coeffs{1, 2, 3, 4}));
  EXPECT_EQ(coeffs_of(C.coeffs[0]), (Coeffs{1, 2}));
}

TEST_F(BipZpTest, InterpolationPastTheCapacityIsAnEngineFailure) {
  static BipZpTest *t;
  t = this;
  void (*bodies[])(void) = {
      [] {
        /* three distinct values need degree 2, capacity 2 holds 1 */
        qk3_up_zp R = t->fresh(2);
        interpol_session_zp I;
        interpol_session_zp_init(&I, 3, &t->zs, t->s);
        for (u32 x = 3; x <= 5; x++) {
          incremental_interpolate_zp(&R, x, x * x, &I);
          interpol_session_zp_increase_qn(&I, x);
        }
      },
      [] {
        /* Res_X(X + Y, XY + 1) = 1 - Y^2 in a record of capacity 2 */
        qk3_bip_zp P = t->bip({{0, 1}, {1}}), Q = t->bip({{1}, {0, 1}});
        t->resultant(P, Q, 2);
      },
  };
  for (auto body : bodies) {
    std::string msg;
    EXPECT_EQ(engine_failure_of(body, &msg), "Fatal Error in QK");
    EXPECT_NE(msg.find("qk3_bip_zp"), std::string::npos);
  }
  mark_heap(qk_default_heap); /* the fixture's scope went with the reset */
}

TEST_F(BipZpTest, ResultantOfTheFixedExamples) {
  u32 p = zs.QK3_PRIME;
  /* X - Y and X + Y - 2: Res = (X+Y-2)(Y) ... = 2Y - 2 */
  EXPECT_EQ(resultant(bip({{0, p - 1}, {1}}), bip({{p - 2, 1}, {1}}), 3), (Coeffs{p - 2, 2}));
  /* X + Y and XY + 1: 1 - Y^2, in a record of capacity D + 1 = 3 */
  EXPECT_EQ(resultant(bip({{0, 1}, {1}}), bip({{1}, {0, 1}}), 3), (Coeffs{1, 0, p - 1}));
  /* a nonzero constant: the second point agrees with the first */
  EXPECT_EQ(resultant(bip({{0}, {1}}), bip({{1}, {1}}), 3), (Coeffs{1}));
  /* Q free of X: Res = Q^deg P */
  EXPECT_EQ(resultant(bip({{0, 1}, {0}, {1}}), bip({{1, 1}}), 5), (Coeffs{1, 2, 1}));
}

TEST_F(BipZpTest, IdenticallyZeroResultantEndsTheLoop) {
  /* (X + Y)(X + 1) and (X + Y)(X - 2) share X + Y */
  u32 p = zs.QK3_PRIME;
  qk3_bip_zp P = bip({{0, 1}, {1, 1}, {1}}), Q = bip({{0, p - 2}, {p - 2, 1}, {1}});
  EXPECT_EQ(resultant(P, Q, 5), Coeffs{});
  qk3_up_zp r = fresh(5);
  EXPECT_EQ(bip_zp_resultant_dres1(&r, &P, &Q, &zs, 0, s), 1); /* the common factor */
  EXPECT_EQ(r.degree, -1);
}

TEST_F(BipZpTest, ResultantsAgreeWithGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 g(7);
  std::vector<std::pair<Biv, Biv>> cases = {
      /* leading row Y - 3 vanishes at the first evaluation point */
      {{{"1"}, {"1"}, {"-3", "1"}}, {{"1"}, {"0", "1"}, {"1"}}},
      /* both leading rows vanish at points 3 and 4 */
      {{{"0", "1"}, {"12", "-7", "1"}}, {{"5"}, {"0", "0", "1"}, {"-4", "1"}}},
      /* a resultant vanishing at Y = 0 and Y = 1 */
      {{{"0", "-1", "1"}, {"1"}}, {{"0", "-1", "1"}, {"-1"}}},
  };
  for (int n : {1, 2, 3, 5, 8}) cases.push_back({random_biv(g, n, 4), random_biv(g, n + 1, 4)});
  std::string script;
  for (auto &c : cases) script += gp_res(c.first, c.second);
  std::vector<Coeffs> want = gp_vectors(script);
  ASSERT_EQ(want.size(), cases.size());
  for (size_t k = 0; k < cases.size(); k++) {
    qk3_bip_zp P = bip_of(cases[k].first, 12), Q = bip_of(cases[k].second, 12);
    i32 D = P.degree * 12 + Q.degree * 12;
    EXPECT_EQ(resultant(P, Q, D + 1), want[k]) << k;
    qk3_up_zp r = fresh(D + 1);
    bip_zp_resultant_dres1(&r, &P, &Q, &zs, 0, s);
    EXPECT_EQ(coeffs_of(r), want[k]) << k;
  }
}

TEST_F(BipZpTest, SquareFreeResultantDropsRepeatedFactors) {
  u32 p = zs.QK3_PRIME;
  /* X^2 + Y^2 - 1 and Y - 1 (tangent): Res = (Y - 1)^2 */
  qk3_bip_zp P = bip({{p - 1, 0, 1}, {0}, {1}}), Q = bip({{p - 1, 1}});
  EXPECT_EQ(resultant(P, Q, 5), (Coeffs{1, p - 2, 1}));
  Coeffs sf = resultant(P, Q, 5, 1);
  ASSERT_EQ(sf.size(), 2u);
  EXPECT_EQ(zp_mul(sf[0], _i_inv_zp(sf[1], &zs), &zs), p - 1); /* Y - 1, not made monic */
}

TEST_F(BipZpTest, SpecialisationAndReductionDropDegrees) {
  u32 p = zs.QK3_PRIME;
  /* the top row is a multiple of p: its image has X-degree 1 */
  qk3_bip_zp P = bip_of({{"1", "2"}, {"3"}, {std::to_string(p), std::to_string(2 * (u64)p)}}, 4);
  EXPECT_EQ(P.degree, 1);
  qk3_up_zp r = fresh(3);
  qk3_bip_zp_specialize(&r, &P, 5); /* (1 + 2*5) + 3X */
  EXPECT_EQ(coeffs_of(r), (Coeffs{11, 3}));
  qk3_bip_zp Z = bip({{0, 1}, {p - 1}}); /* Y - X vanishes in X at y = 0 */
  qk3_bip_zp_specialize(&r, &Z, 0);
  EXPECT_EQ(coeffs_of(r), (Coeffs{0, p - 1}));
}

TEST_F(BipZpTest, SumsShiftsAndDerivatives) {
  qk3_bip_zp A = bip({{1, 2}, {0}, {3}}), B = bip({{4}, {5, 6}});
  qk3_bip_zp S, T;
  qk3_bip_zp_init2(&S, &zs, 4, 8, s);
  qk3_bip_zp_init2(&T, &zs, 4, 8, s);
  qk3_bip_zp_add(&S, &A, &B);
  qk3_bip_zp_sub(&T, &S, &B);
  ASSERT_EQ(T.degree, 2);
  for (i32 i = 0; i <= 2; i++) EXPECT_EQ(coeffs_of(T.coeffs[i]), coeffs_of(A.coeffs[i])) << i;
  qk3_bip_zp_sub(&T, &B, &B);
  EXPECT_EQ(T.degree, -1);
  qk3_bip_zp_left_shift(&T, &B, 2);
  EXPECT_EQ(T.degree, 3);
  EXPECT_EQ(T.coeffs[0].degree, -1);
  EXPECT_EQ(coeffs_of(T.coeffs[3]), (Coeffs{5, 6}));
  qk3_bip_zp *dx = qk3_bip_zp_diff_main(&A, s); /* 6X */
  EXPECT_EQ(dx->degree, 1);
  EXPECT_EQ(coeffs_of(dx->coeffs[1]), (Coeffs{6}));
  EXPECT_EQ(dx->coeffs[0].degree, -1);
  qk3_bip_zp noX = bip({{1, 2}}), noY = bip({{1}, {2}});
  EXPECT_EQ(qk3_bip_zp_diff_main(&noX, s)->degree, -1);
  qk3_bip_zp *dy = qk3_bip_zp_diff_second(&B, s);
  EXPECT_EQ(dy->degree, 1);
  EXPECT_EQ(coeffs_of(dy->coeffs[1]), (Coeffs{6}));
  EXPECT_EQ(qk3_bip_zp_diff_second(&noY, s)->degree, -1);
}

std::string seen;
void record(FILE *, const char *t) { seen += t; }

TEST_F(BipZpTest, PrintsRowsInParentheses) {
  qk3_set_io_basic(record);
  seen.clear();
  qk3_bip_zp P = bip({{1, 2}, {}, {3}});
  qk3_bip_zp_out(&P, "x", "y");
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
  EXPECT_EQ(seen, "(1+2*y)+(3)*x^2");
}

/* ------------------------------------------------------- subresultants */

/* GP: the j-th subresultant of P and Q in x from its defining
 * determinants, modulo p, printed row by row (power of x), then "E". */
const char *GP_SUBRES =
    "sres(P,Q,j)={my(m=poldegree(P,x),n=poldegree(Q,x),k=m+n-2*j,N=m+n-j,M=matrix(k,N),S=0);"
    "for(r=1,n-j,my(T=x^(n-j-r)*P);for(c=1,N,M[r,c]=polcoef(T,N-c,x)));"
    "for(r=1,m-j,my(T=x^(m-j-r)*Q);for(c=1,N,M[n-j+r,c]=polcoef(T,N-c,x)));"
    "for(i=0,j,my(A=matrix(k,k,a,b,if(b<k,M[a,b],M[a,N-i])));S+=matdet(A)*x^i);S};\n"
    "rows(S,p)={for(i=0,poldegree(S,x),my(c=polcoef(S,i,x)*Mod(1,p));print(v(subst(c,y,x))));print(\"E\")};\n";

std::vector<std::vector<Coeffs>> gp_subres(const std::string &script) {
  std::vector<std::vector<Coeffs>> out(1);
  for (const std::string &l : qk_lines(qk_gp(gp_prelude() + GP_SUBRES + script))) {
    if (l == "E") {
      out.push_back({});
      continue;
    }
    Coeffs c;
    for (const std::string &e : qk_gp_vector(l)) c.push_back((u32)std::stoul(e));
    out.back().push_back(c);
  }
  out.pop_back();
  return out;
}

std::vector<Coeffs> rows_of(const qk3_bip_zp *P) {
  std::vector<Coeffs> r;
  for (i32 i = 0; i <= P->degree; i++) r.push_back(coeffs_of(P->coeffs[i]));
  return r;
}

std::vector<Coeffs> negated(std::vector<Coeffs> r, u32 p) {
  for (auto &c : r)
    for (auto &e : c) e = e ? p - e : 0;
  return r;
}

/* Degree n in X, rows of Y-degree ydeg with small coefficients; the
 * leading row is not constant. */
Biv tall_biv(std::mt19937_64 &g, int n, int ydeg) {
  Biv b(n + 1);
  for (int i = 0; i <= n; i++)
    for (int j = 0; j <= ydeg; j++) b[i].push_back(std::to_string((long)(g() % 7) - 3));
  b[n][ydeg] = "1";
  return b;
}

TEST_F(BipZpTest, SubresultantsMatchTheirDeterminants) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 g(11);
  u32 p = zs.QK3_PRIME;
  std::vector<std::pair<Biv, Biv>> cases;
  for (int k = 0; k < 3; k++) cases.push_back({random_biv(g, 3, 3), random_biv(g, 2, 3)});
  cases.push_back({random_biv(g, 3, 3), random_biv(g, 3, 3)}); /* equal X-degrees */
  cases.push_back({random_biv(g, 4, 2), random_biv(g, 1, 2)});
  /* gaps of several degrees: pseudo-remainders by lc^(d+1) over rows
   * of growing Y-degree */
  cases.push_back({tall_biv(g, 9, 2), tall_biv(g, 2, 2)});
  cases.push_back({tall_biv(g, 8, 1), tall_biv(g, 1, 2)});
  /* by a member of degree 1 in X, past the degree where the sum is halved */
  cases.push_back({tall_biv(g, 37, 1), tall_biv(g, 1, 2)});
  std::string script;
  for (auto &c : cases) {
    std::string P = gp_biv(c.first), Q = gp_biv(c.second);
    script += "P=" + P + ";Q=" + Q + ";for(j=0,poldegree(Q,x),rows(sres(P,Q,j)," + std::to_string(p) +
              "));rows(P," + std::to_string(p) + ");\n";
  }
  std::vector<std::vector<Coeffs>> want = gp_subres(script);
  size_t w = 0;
  for (auto &c : cases) {
    qk3_bip_zp P = bip_of(c.first, 8), Q = bip_of(c.second, 8);
    i32 D = P.degree * 8 + Q.degree * 8;
    qk3_up_zp R = fresh(D + 1);
    std::vector<qk3_bip_zp *> S(P.degree + 1);
    i32 n = qk3_bip_zp_subresultants(S.data(), &R, &P, &Q, s);
    /* the resultant, sign included, is the determinant of order 0 */
    const std::vector<Coeffs> &res = want[w++];
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(coeffs_of(R), res[0]);
    /* S: P (or Q when the degrees agree), Q, then the members of
     * positive X-degree, lowest first; each up to sign */
    std::vector<std::vector<Coeffs>> sub;
    for (i32 j = 1; j <= Q.degree; j++) sub.push_back(want[w++]);
    std::vector<Coeffs> top = want[w++];
    ASSERT_EQ(n, Q.degree + (P.degree > Q.degree ? 1 : 0));
    for (i32 j = 1; j < Q.degree; j++) {
      std::vector<Coeffs> got = rows_of(S[j - 1]);
      EXPECT_TRUE(got == sub[j - 1] || got == negated(sub[j - 1], p)) << "member " << j;
    }
    EXPECT_EQ(rows_of(S[Q.degree - 1]), rows_of(&Q));
    if (P.degree > Q.degree) {
      EXPECT_EQ(rows_of(S[n - 1]), top);
    }
  }
}

TEST_F(BipZpTest, SubresultantEdgeCases) {
  u32 p = zs.QK3_PRIME;
  qk3_bip_zp P = bip({{0, 1}, {1}, {1}}); /* X^2 + X + Y */
  qk3_up_zp R = fresh(16);
  qk3_bip_zp *S[3];
  /* Q free of X: S holds P alone, R = Q^2 */
  qk3_bip_zp Q0 = bip({{1, 1}});
  EXPECT_EQ(qk3_bip_zp_subresultants(S, &R, &P, &Q0, s), 1);
  EXPECT_EQ(rows_of(S[0]), rows_of(&P));
  EXPECT_EQ(coeffs_of(R), (Coeffs{1, 2, 1}));
  /* both free of X: R = 1 */
  qk3_bip_zp P0 = bip({{3, 4}});
  qk3_up_zp R1 = fresh(4);
  EXPECT_EQ(qk3_bip_zp_subresultants(S, &R1, &P0, &Q0, s), 1);
  EXPECT_EQ(coeffs_of(R1), (Coeffs{1}));
  /* a zero Q */
  qk3_bip_zp Z = bip({});
  EXPECT_EQ(qk3_bip_zp_subresultants(S, &R, &P, &Z, s), 0);
  EXPECT_STREQ(qk3_get_io_err_ptr(), "Second polynomial is NULL");
  /* a common factor involving X: (X + Y)(X + 1) and (X + Y)(X - 1) */
  qk3_bip_zp A = bip({{0, 1}, {1, 1}, {1}}), B = bip({{0, p - 1}, {p - 1, 1}, {1}});
  EXPECT_EQ(qk3_bip_zp_subresultants(S, &R, &A, &B, s), 0);
  EXPECT_NE(std::string(qk3_get_io_err_ptr()).find("FACTORIZATION"), std::string::npos);
}

}  // namespace

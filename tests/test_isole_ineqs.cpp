/* Signs and values of constraints at the roots, checked against PARI/GP:
 * every entry is exactly [0, 0] where, and only where, the constraint
 * vanishes at the root, and otherwise holds the value computed at 200
 * digits with a certain sign; the refinement reaches the requested
 * relative width. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfi_io.h>
#include <mpfr.h>

#include <string>
#include <vector>

#include "Composite/isole_drivers.h"
#include "polynomials/mmgcd.h"
#include "polynomials/sp_conv.h"
#include "constraint_test_util.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

namespace {

class IsoleIneqs : public QkHeapScopeTest {
 protected:
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    alg_verb = 0;
    time_verb = 0;
  }
  void TearDown() override {
    QkHeapScopeTest::TearDown();
    alg_verb = 0;
  }
};

enum Where { WHOLE, UNIT, PLAIN, SIDE2 };

struct Case {
  const char *name;
  std::string P;
  std::vector<std::string> C;
  Where where;
  long lo, hi; /* search interval for PLAIN and SIDE2 */
  size_t nroots;
};

const Case kCases[] = {
    {"sqrt2", "x^2-2", {"x", "x^2-2", "x-1", "3", "0"}, WHOLE, 0, 0, 2},
    /* the record of the second root may start at the first root */
    {"zero at the open end", "(2*x-1)*(2^21*x-2^20-1)", {"2*x-1", "(2*x-1)*(x+5)"}, WHOLE, 0, 0, 2},
    {"zero at the open end, other root",
     "(2*x-1)*(2^21*x-2^20-1)",
     {"2^21*x-2^20-1"},
     WHOLE,
     0,
     0,
     2},
    /* the derivative vanishes at the roots of P: C is not monotone there */
    {"extremum at the roots", "x^2-2", {"256*x^4-1024*x^2+1023"}, WHOLE, 0, 0, 2},
    {"extremum at the roots, odd", "x^3-2*x", {"x^4-4*x^2+3", "x^3-2*x+1"}, WHOLE, 0, 0, 3},
    /* a search interval with a < -1: the search's signs are not P's */
    {"search [-3,0]", "x^2-2", {"10^6*x^2+2866000*x+2053109"}, PLAIN, -3, 0, 1},
    {"search [-3,0] side 2", "x^2-2", {"10^6*x^2+2866000*x+2053109"}, SIDE2, -3, 0, 1},
    {"search [-3,3] side 2", "x^2-2", {"10^6*x^2+2866000*x+2053109", "x"}, SIDE2, -3, 3, 2},
    {"search [-5,-1]", "(x+2)*(x+3)*(2*x+7)", {"2*x+5", "(x+3)*(x+1)"}, PLAIN, -5, -1, 3},
    {"Wilkinson 8",
     "prod(i=1,8,x-i)",
     {"x^3-10*x", "(2*x-5)*(2*x-7)", "1000*(x-3)^2*(x-4)+1", "x-9", "deriv(prod(i=1,8,x-i))"},
     WHOLE,
     0,
     0,
     8},
    {"Mignotte", "x^8-2*(2^10*x-1)^2", {"2^10*x-1", "x", "2^21*x-2^11-1"}, WHOLE, 0, 0, 4},
    {"Chebyshev", "polchebyshev(9)", {"polchebyshev(3)", "polchebyshev(8)", "x^2"}, WHOLE, 0, 0, 9},
    {"unit interval", "x*(2*x-1)*(3*x-1)*(x-2)", {"6*x-2", "x-1", "x", "4*x^2-1"}, UNIT, 0, 0, 3},
    {"random",
     "setrand(5);my(P=Pol(vector(15,i,random(2^20)-2^19)));P/gcd(P,P')",
     {"setrand(6);Pol(vector(6,i,random(2^10)-2^9))",
      "setrand(7);Pol(vector(9,i,random(2^40)-2^39))"},
     WHOLE,
     0,
     0,
     0},
};

void set_end(binrat_t *b, long v) {
  mpz_set_si(&b->m, v);
  b->k = 0;
}

/* The search interval [lo, hi] of the given side. */
rn_bz search_interval(long lo, long hi, i64 side) {
  rn_bz I;
  rn_bz_init(&I);
  set_end(&I.left, lo);
  set_end(&I.right, hi);
  I.side = side;
  return I;
}

void check_matrix(const mat_ibfr *V, const list_rn_bz *R, const std::vector<CtRoot> &roots,
                  size_t nc, const std::string &what, u32 prec) {
  ASSERT_EQ(V->nrows, nc) << what;
  ASSERT_EQ(V->ncols, R->count) << what;
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
    int m = ct_match(roots, n->elt);
    ASSERT_GE(m, 0) << what << ": record " << j << " holds no root of GP: "
                    << written_by([&](FILE *f) { rn_bz_out(n->elt, f); }) << " signs "
                    << n->elt->sign_left << " " << n->elt->sign_right << " side " << n->elt->side;
    for (size_t i = 0; i < nc; i++) {
      std::string w = what + " constraint " + std::to_string(i) + " root " + std::to_string(j);
      ct_check_entry(&V->rows[i].elts[j], roots[m], i, w);
      if (prec > 0) {
        EXPECT_TRUE(ct_rel_diam_le(&V->rows[i].elts[j], prec)) << w << ": wider than 2^-" << prec;
      }
    }
  }
}

TEST_F(IsoleIneqs, ValuesMatchGpAndRefine) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const Case &c : kCases) {
    mark_heap(qk_default_heap);
    sup_bz P;
    ct_sup(&P, c.P);
    list_sup_bz C;
    ct_list(&C, c.C);
    std::vector<CtRoot> roots = ct_oracle(c.P, c.C);
    rn_bz I = search_interval(c.lo, c.hi, c.where == SIDE2 ? 2 : 0);
    mpfr_prec_t p0 = mpfr_get_default_prec();
    list_rn_bz R;
    mat_ibfr V;
    qk_isole_up_noprec(&V, &R, &P, &C, 3, c.where == UNIT,
                       c.where == PLAIN || c.where == SIDE2 ? &I : nullptr, 0x7fffffff);
    qk_heap_garbage();
    EXPECT_EQ(mpfr_get_default_prec(), p0) << c.name;
    if (c.nroots > 0) {
      EXPECT_EQ(R.count, c.nroots) << c.name;
    }
    if (c.where == WHOLE) {
      EXPECT_EQ(R.count, roots.size()) << c.name;
    }
    check_matrix(&V, &R, roots, c.C.size(), c.name, 0);
    EXPECT_EQ(rac_in_interv, isole_sf) << c.name;
    for (u32 prec : {20u, 90u}) {
      qk_rafine_constr_u(&V, &R, &P, &C, prec);
      qk_heap_garbage();
      EXPECT_EQ(mpfr_get_default_prec(), p0) << c.name;
      check_matrix(&V, &R, roots, c.C.size(), std::string(c.name) + " refined", prec);
    }
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
}

/* The zero of the constraint at the first root: marked at that root only. */
TEST_F(IsoleIneqs, ZeroOnlyAtItsOwnRoot) {
  sup_bz P;
  ct_sup(&P, "(2*x-1)*(2^21*x-2^20-1)");
  list_sup_bz C;
  ct_list(&C, {"2*x-1"});
  list_rn_bz R;
  mat_ibfr V;
  qk_isole_up_noprec(&V, &R, &P, &C, 3, 0, nullptr, 0x7fffffff);
  ASSERT_EQ(R.count, 2u);
  const ibfr_t *a = &V.rows[0].elts[0], *b = &V.rows[0].elts[1];
  EXPECT_TRUE(mpfr_zero_p(&a->left) && mpfr_zero_p(&a->right));
  EXPECT_GT(mpfr_sgn(&b->left), 0);
}

/* 256x^4 - 1024x^2 + 1023 is -1 at both roots of x^2 - 2. */
TEST_F(IsoleIneqs, ValueAtAnExtremumIsEnclosed) {
  sup_bz P;
  ct_x2m2(&P);
  list_sup_bz C;
  ct_list(&C, {"256*x^4-1024*x^2+1023"});
  list_rn_bz R;
  mat_ibfr V;
  qk_isole_up_noprec(&V, &R, &P, &C, 3, 0, nullptr, 0x7fffffff);
  ASSERT_EQ(R.count, 2u);
  for (int j = 0; j < 2; j++) {
    const ibfr_t *v = &V.rows[0].elts[j];
    EXPECT_LT(mpfr_sgn(&v->right), 0) << j;
    EXPECT_LE(mpfr_cmp_si(&v->left, -1), 0) << j;
    EXPECT_GE(mpfr_cmp_si(&v->right, -1), 0) << j;
  }
}

TEST_F(IsoleIneqs, GcdRootAtTheOpenLeftEndIsNotCounted) {
  /* P = (2x - 1)(4x - 3), record ]1/2, 1] of the root 3/4, G = 2x - 1 */
  dup_bz Pd, Gd;
  dup_bz_init_d(&Pd, 3);
  mpz_set_si(&Pd.coeffs[0], 3);
  mpz_set_si(&Pd.coeffs[1], -10);
  mpz_set_si(&Pd.coeffs[2], 8);
  dup_bz_init_d(&Gd, 2);
  mpz_set_si(&Gd.coeffs[0], -1);
  mpz_set_si(&Gd.coeffs[1], 2);
  rn_bz r;
  rn_bz_init(&r);
  mpz_set_si(&r.left.m, 2);
  r.left.k = 2;
  mpz_set_si(&r.right.m, 4);
  r.right.k = 2;
  r.sign_left = 0;
  r.sign_right = 1;
  r.side = 1;
  EXPECT_EQ(gcd_vanishes_at_root(&r, &Gd, &Pd), 0);
  /* r moved off 1/2 and still holds 3/4 */
  binrat_t half;
  binrat_init_i(&half, 1);
  half.k = 1;
  EXPECT_GT(binrat_cmp(&r.left, &half), 0);
  EXPECT_LE(
      sign_eval_horner_binrat_bz(&Pd, &r.left, 1) * sign_eval_horner_binrat_bz(&Pd, &r.right, 1),
      0);
  rn_bz p;
  rn_bz_init(&p);
  mpz_set_si(&p.left.m, 1);
  p.left.k = 1;
  mpz_set_si(&p.right.m, 1);
  p.right.k = 1;
  p.sign_left = p.sign_right = 0;
  p.side = 1;
  EXPECT_EQ(gcd_vanishes_at_root(&p, &Gd, &Pd), 1);
}

/* Where the derivative pass leaves no root of C' in a record, C is
 * monotone there and its entry is the hull of its exact values at the
 * record's ends, on the record the two passes leave, even where interval
 * Horner over the record cannot show C' away from 0 (C' has a near
 * double root beside the root of P). */
TEST_F(IsoleIneqs, MonotoneConstraintTakesTheExactHullOnTheRecordThePassesLeave) {
  const struct {
    const char *P, *C;
  } cases[] = {
      /* C' = 3((100x - 142)^2 + 1): no real root, least near 1.42 */
      {"x^2-2", "10000*x^3-42600*x^2+60495*x"},
      /* the same beside -sqrt(2) */
      {"x^2-2", "-10000*x^3-42600*x^2-60495*x"},
      /* a root 1.5509... of C beside the root 1.5320... of P: the
       * constraint pass bisects */
      {"x^3-3*x+1", "10000*x^3-42600*x^2+60495*x-28660"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.P) + ", " + c.C);
    sup_bz P;
    ct_sup(&P, c.P);
    list_sup_bz C, none;
    ct_list(&C, {c.C});
    list_sup_bz_init(&none);
    list_rn_bz R, R0;
    mat_ibfr V, W;
    qk_isole_up_noprec(&V, &R, &P, &C, 3, 0, nullptr, 0x7fffffff);
    /* the passes by hand on the isolation's records */
    qk_isole_up_noprec(&W, &R0, &P, &none, 3, 0, nullptr, 0x7fffffff);
    mat_ibfr_init_d(&W, 1, (u32)R0.count);
    sup_bz D, S;
    diff_sup_bz(&D, C.head->elt);
    list_mon_upp_bz_init(&S);
    sfp_bz_mm(&S, &D);
    compute_sign_at_roots_by(&W.rows[0], &R0, &P, &S, descartes_hybride);
    list_mon_upp_bz_init(&S);
    sfp_bz_mm(&S, C.head->elt);
    compute_sign_at_roots_by(&W.rows[0], &R0, &P, &S, isole_sf);
    dup_bz Pd, Cd;
    sup_bz_2_dup_bz(&Pd, &P);
    sup_bz_2_dup_bz(&Cd, C.head->elt);
    ASSERT_EQ(R.count, R0.count);
    list_rn_bz_node *m = R0.head;
    u64 j = 0;
    for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next, m = m->next, j++) {
      binrat_t a, b;
      binrat_init(&a);
      binrat_init(&b);
      /* a value 0 at an end would take a bisection: none here */
      eval_horner_binrat_bz(&a, &Cd, &m->elt->left, (i32)m->elt->side);
      eval_horner_binrat_bz(&b, &Cd, &m->elt->right, (i32)m->elt->side);
      ASSERT_TRUE(mpz_sgn(&a.m) == mpz_sgn(&b.m) && mpz_sgn(&a.m) != 0) << j;
      EXPECT_EQ(binrat_cmp(&n->elt->left, &m->elt->left), 0) << j;
      EXPECT_EQ(binrat_cmp(&n->elt->right, &m->elt->right), 0) << j;
      if (binrat_cmp(&a, &b) > 0) std::swap(a, b);
      const ibfr_t *v = &V.rows[0].elts[j];
      ibfr_t A, B;
      mpfr_prec_t p0 = mpfr_get_default_prec();
      mpfr_set_default_prec((mpfr_prec_t)(mpz_sizeinbase(&a.m, 2) + mpz_sizeinbase(&b.m, 2) + 64));
      binrat_2_ibfr(&A, &a);
      binrat_2_ibfr(&B, &b);
      mpfr_set_default_prec(p0);
      EXPECT_TRUE(mpfr_equal_p(&v->left, &A.left) && mpfr_equal_p(&v->right, &B.right))
          << j << ": " << written_by([&](FILE *f) { mpfi_out_str(f, 10, 0, v); });
    }
  }
}

TEST_F(IsoleIneqs, ConstantZeroAndEmptyConstraints) {
  sup_bz P;
  ct_x2m2(&P);
  list_sup_bz C;
  ct_list(&C, {"3", "0"});
  list_rn_bz R;
  mat_ibfr V;
  std::string out;
  {
    OutputCapture cap;
    alg_verb = 1;
    qk_isole_up_noprec(&V, &R, &P, &C, 3, 0, nullptr, 0x7fffffff);
    alg_verb = 0;
    out = OutputCapture::text;
  }
  EXPECT_NE(out.find("[Coordinate 0 is always constant]"), std::string::npos);
  EXPECT_NE(out.find("[Coordinate 1 is always null (**)]"), std::string::npos);
  for (int j = 0; j < 2; j++) {
    EXPECT_EQ(mpfr_cmp_ui(&V.rows[0].elts[j].left, 3), 0);
    EXPECT_EQ(mpfr_cmp_ui(&V.rows[0].elts[j].right, 3), 0);
    EXPECT_TRUE(mpfr_zero_p(&V.rows[1].elts[j].left) && mpfr_zero_p(&V.rows[1].elts[j].right));
  }
  list_sup_bz E;
  list_sup_bz_init(&E);
  mat_ibfr W;
  W.nrows = 77;
  W.ncols = 78;
  W.rows = nullptr;
  qk_isole_up_noprec(&W, &R, &P, &E, 3, 0, nullptr, 0x7fffffff);
  EXPECT_EQ(W.nrows, 77u);
  EXPECT_EQ(R.count, 2u);
}

TEST_F(IsoleIneqs, EndSignTest) {
  rn_bz I;
  rn_bz_init(&I);
  mpz_set_si(&I.left.m, 1);
  mpz_set_si(&I.right.m, 2);
  I.side = 1;
  struct {
    long a0, a1;
    u64 count;
    int sl, sr;
    long l, r;
  } cases[] = {{-1, 1, 1, 0, 0, 1, 1}, {-3, 2, 1, -1, 1, 1, 2}, {-5, 1, 0, 0, 0, 0, 0}};
  for (auto &t : cases) {
    dup_bz Q;
    dup_bz_init_d(&Q, 2);
    mpz_set_si(&Q.coeffs[0], t.a0);
    mpz_set_si(&Q.coeffs[1], t.a1);
    list_rn_bz L;
    isole_sf(&Q, &I, &L, 0x7fffffff);
    ASSERT_EQ(L.count, t.count) << t.a0;
    if (t.count == 0) continue;
    rn_bz *r = L.head->elt;
    EXPECT_EQ(r->sign_left, t.sl);
    EXPECT_EQ(r->sign_right, t.sr);
    EXPECT_EQ(mpz_cmp_si(&r->left.m, t.l), 0);
    EXPECT_EQ(mpz_cmp_si(&r->right.m, t.r), 0);
    EXPECT_EQ(r->side, 1);
  }
}

TEST_F(IsoleIneqs, RelativeDiameter) {
  struct {
    long l, r;
    double d; /* -1 for +inf */
  } cases[] = {{1, 3, 0.5}, {-3, -1, 0.5}, {2, 2, 0.0}, {-1, 1, -1}};
  for (auto &t : cases) {
    ibfr_t x;
    mpfi_init(&x);
    mpfi_interv_si(&x, t.l, t.r);
    mpfr_t d;
    mpfi_diam_rel_abs(d, &x);
    if (t.d < 0)
      EXPECT_TRUE(mpfr_inf_p(d) && mpfr_sgn(d) > 0) << t.l;
    else
      EXPECT_EQ(mpfr_get_d(d, MPFR_RNDN), t.d) << t.l;
  }
}

}  // namespace

namespace {

/* The search inside a root interval gives every record the signs of Q
 * itself at its ends, also for an odd Q on ends below -1 and for a
 * mirrored interval. */
TEST_F(IsoleIneqs, SearchInsideARootIntervalKeepsTheSignsOfQ) {
  dup_bz Q;
  dup_bz_init_d(&Q, 2);
  mpz_set_si(&Q.coeffs[0], 1433000);
  mpz_set_si(&Q.coeffs[1], 1000000); /* root -1.433 */
  struct {
    long l, r;
    i64 side;
  } cases[] = {{-12, -11, 0}, {-24, -8, 0}, {11, 12, -1}, {8, 24, -1}};
  for (auto &t : cases) {
    rn_bz I;
    rn_bz_init(&I);
    mpz_set_si(&I.left.m, t.l);
    I.left.k = 3;
    mpz_set_si(&I.right.m, t.r);
    I.right.k = 3;
    I.side = t.side;
    list_rn_bz L;
    list_rn_bz_init(&L);
    descartes_hybride(&Q, &I, &L, 0x7fffffff);
    ASSERT_EQ(L.count, 1u) << t.l;
    rn_bz *r = L.head->elt;
    EXPECT_EQ(r->side, t.side);
    EXPECT_EQ(r->sign_left, sign_eval_horner_binrat_bz(&Q, &r->left, (i32)r->side)) << t.l;
    EXPECT_EQ(r->sign_right, sign_eval_horner_binrat_bz(&Q, &r->right, (i32)r->side)) << t.l;
    EXPECT_NE(r->sign_left, r->sign_right) << t.l;
  }
}

/* A root limit reads the same at every entry of the isolation, as the
 * host's qk_max_nb_roots does: none for a negative one as for 0, every
 * root for QK_ROOTS_NO_LIMIT (the truncating entries keep the first M). */
TEST_F(IsoleIneqs, RootLimitReadsTheSameAtEveryEntry) {
  sup_bz P;
  ct_sup(&P, "(x-1)*(x-2)*(x+3)");
  list_sup_bz C;
  ct_list(&C, {"x"});
  rn_bz I = search_interval(-4, 4, 2);
  const struct {
    const char *entry;
    bool keeps_first; /* truncates to the first maxroots */
    u64 (*count)(sup_bz *, list_sup_bz *, rn_bz *, i32);
  } entries[] = {
      {"qk_isole_up_noprec", false,
       [](sup_bz *P, list_sup_bz *C, rn_bz *, i32 M) {
         list_rn_bz R;
         mat_ibfr V;
         qk_isole_up_noprec(&V, &R, P, C, 3, 0, nullptr, M);
         return R.count;
       }},
      {"qk_isole_up_noprec in I", false,
       [](sup_bz *P, list_sup_bz *C, rn_bz *I, i32 M) {
         list_rn_bz R;
         mat_ibfr V;
         qk_isole_up_noprec(&V, &R, P, C, 3, 0, I, M);
         return R.count;
       }},
      {"qk_isole_up_values", true,
       [](sup_bz *P, list_sup_bz *C, rn_bz *, i32 M) {
         list_rn_bz R;
         mat_ibfr V;
         qk_isole_up_values(&V, &R, P, C, 3, 0, 0, nullptr, M);
         return R.count;
       }},
      {"qk_isole_up_noprec_uni", false,
       [](sup_bz *P, list_sup_bz *, rn_bz *, i32 M) {
         list_rn_bz R;
         qk_isole_up_noprec_uni(&R, P, 3, 0, nullptr, M);
         return R.count;
       }},
      {"dup_internal_isole_u_interv", true,
       [](sup_bz *P, list_sup_bz *, rn_bz *I, i32 M) {
         list_rn_bz R;
         dup_bz Q;
         sup_bz_2_dup_bz(&Q, P);
         dup_internal_isole_u_interv(&R, &Q, I, M);
         return R.count;
       }},
      {"qk_list_rn_bz_truncate", true,
       [](sup_bz *P, list_sup_bz *, rn_bz *, i32 M) {
         list_rn_bz R;
         qk_isole_up_noprec_uni(&R, P, 3, 0, nullptr, QK_ROOTS_NO_LIMIT);
         qk_list_rn_bz_truncate(&R, M);
         return R.count;
       }},
  };
  for (const auto &e : entries) {
    EXPECT_EQ(e.count(&P, &C, &I, QK_ROOTS_NO_LIMIT), 3u) << e.entry;
    for (i32 M : {-1, -2147483647 - 1, 0}) EXPECT_EQ(e.count(&P, &C, &I, M), 0u) << e.entry << " " << M;
    if (e.keeps_first) {
      EXPECT_EQ(e.count(&P, &C, &I, 2), 2u) << e.entry;
    }
  }
}

/* x^n - c, the terms only. */
void binomial_minus(sup_bz *P, u32 n, long c) {
  list_mon_upp_bz_init(P);
  for (const std::pair<long, u32> &t : {std::pair<long, u32>{1, n}, {-c, 0}}) {
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init_set_si(&m->coef, t.first);
    m->deg = t.second;
    list_mon_upp_bz_append(P, m);
  }
}

/* signs[0] := R's count, signs[1 + 2i + j] := the sign of V's entry of
 * constraint i at root j, for the first two roots. */
void matrix_signs(const list_rn_bz *R, const mat_ibfr *V, u64 nc, long *signs) {
  signs[0] = (long)R->count;
  for (u64 i = 0; i < nc; i++)
    for (u64 j = 0; j < R->count && j < 2; j++) signs[1 + 2 * i + j] = ibfr_sign(&V->rows[i].elts[j]);
}

struct Road {
  const char *name;
  /* the precision path works at w + deg P bits, about 10 bytes a
   * degree here, by its design: its signs only */
  bool measured;
  /* the rows' entries, root by root, into signs[] (2: undecided) */
  void (*run)(sup_bz *P, list_sup_bz *C, long *signs);
};

/* Every road that takes constraints. */
const Road roads[] = {
    {"whole line, refined", true,
     [](sup_bz *P, list_sup_bz *C, long *signs) {
       list_rn_bz R;
       mat_ibfr V;
       qk_isole_up_noprec(&V, &R, P, C, 3, 0, nullptr, QK_ROOTS_NO_LIMIT);
       if (C->count != 0) qk_rafine_constr_u(&V, &R, P, C, 20);
       matrix_signs(&R, &V, C->count, signs);
     }},
    {"values at 300 bits", true,
     [](sup_bz *P, list_sup_bz *C, long *signs) {
       list_rn_bz R;
       mat_ibfr V;
       qk_isole_up_values(&V, &R, P, C, 300, 64, 0, nullptr, QK_ROOTS_NO_LIMIT);
       matrix_signs(&R, &V, C->count, signs);
     }},
    {"precision path", false,
     [](sup_bz *P, list_sup_bz *C, long *signs) {
       list_rn_bz R;
       list_vect_ibfr B, VL;
       qk_isole_u_lists(&R, &B, &VL, P, C, 64, 2, 0, QK_ROOTS_NO_LIMIT);
       signs[0] = (long)R.count;
       u64 j = 0;
       for (list_vect_ibfr_node *v = VL.head; v != nullptr && j < 2; v = v->next, j++)
         for (u64 i = 0; i < C->count; i++) signs[1 + 2 * i + j] = ibfr_sign(&v->elt->elts[i]);
     }},
};

/* x^n - c with the constraints cs (coefficients from the constant up)
 * on every road: the signs at the two roots are want (constraint by
 * constraint, 0 the exact [0, 0]), and the peak a run adds, measured in
 * a child, at most twice the same road's without the constraints, plus
 * a few MB. */
void check_roads_on_binomial(u32 n, long c, const std::vector<std::vector<std::string>> &cs,
                             const std::vector<long> &want) {
  const size_t nr = 1 + 2 * cs.size();
  ASSERT_LE(nr, 7u);
  for (const Road &road : roads) {
    long mb[2] = {-1, -1};
    for (int with = 0; with < 2; with++) {
      long got[7] = {-1, 2, 2, 2, 2, 2, 2}, report[8] = {-1, 2, 2, 2, 2, 2, 2, -1};
      int status = 0;
      bool reported = qk_child_report(
          [&]() {
            alg_verb = 0;
            sup_bz P;
            binomial_minus(&P, n, c);
            list_sup_bz C;
            list_sup_bz_init(&C);
            if (with) {
              for (const std::vector<std::string> &k : cs) {
                sup_bz *s = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
                ct_sup_of(s, k);
                list_sup_bz_append(&C, s);
              }
            }
            road.run(&P, &C, got);
          },
          [&](long *out) {
            for (size_t k = 0; k < nr; k++) out[k] = got[k];
          },
          report, nr, &status);
      ASSERT_TRUE(reported) << road.name << " status " << status;
      EXPECT_EQ(report[0], 2) << road.name;
      if (with)
        for (size_t k = 0; k < want.size(); k++) EXPECT_EQ(report[1 + k], want[k]) << road.name << " entry " << k;
      mb[with] = report[nr];
    }
#if !defined(QK_ASAN)
    if (road.measured) {
      EXPECT_LE(mb[1], 2 * mb[0] + 8) << road.name << ": peak MB with the constraints, " << mb[0]
                                    << " without";
    }
#endif
  }
}

/* x^n - 3 with a constraint, on every road that takes constraints: the
 * constraint adds what it costs, not a number per degree of P, whose
 * dense form took about 31 bytes a degree (90 MB here). The peak each run
 * adds is measured in a child, beside the same road without the
 * constraint; the values' signs are those of x and of x - 1 at
 * -3^(1/n) and 3^(1/n). */
TEST_F(IsoleIneqs, ConstraintOnASparsePolynomialCostsItsTerms) {
  /* x, then x - 1, at -3^(1/n) and 3^(1/n) */
  check_roads_on_binomial(3000000, 3, {{"0", "1"}, {"-1", "1"}}, {-1, 1, -1, 1});
}

/* x^n - 1 with constraints that share a root with it (x - 1, and x + 1
 * for an even n) and one that does not: the shared roots' check that the
 * gcd divides P goes by P's terms, not its dense form, and the values
 * there are exactly 0. */
TEST_F(IsoleIneqs, ConstraintSharingARootWithASparsePolynomialCostsItsTerms) {
  /* x - 1, x + 1, x^2 - 2 at -1 and 1 */
  check_roads_on_binomial(3000000, 1, {{"-1", "1"}, {"1", "1"}, {"-2", "0", "1"}}, {-1, 0, 0, 1, -1, -1});
}

}  // namespace

/* Positive-root isolation, root bounds, exact signs and values at binary
 * rationals and refinement by bisection, checked against exact rational
 * arithmetic and PARI/GP (real-root counts, root positions). */
#include <gmp.h>
#include <math.h>

#include <sstream>
#include <string>
#include <vector>

#include "Composite/isole_drivers.h"
#include "domain_test_util.h"
#include "isolation_test_util.h"
#include "qk_test_util.h"
#include "runtime/qkfail.h"

namespace {

/* Coefficients in ascending degree, as decimal text. */
typedef std::vector<std::string> Coeffs;

binrat_t bin(const std::string &m, u32 k) {
  binrat_t b;
  mpz_init_set_str(&b.m, m.c_str(), 10);
  b.k = k;
  return b;
}

/* Sign of P at a record end, as the side reads it. */
int sign_at(const dup_bz *P, const binrat_t *b, i64 side) {
  mpq_t x;
  mpq_init(x);
  iso_q(x, b, side == -1);
  int s = iso_sign_q(P, x);
  mpq_clear(x);
  return s;
}

std::vector<rn_bz *> records(const list_rn_bz *L) {
  std::vector<rn_bz *> v;
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) v.push_back(n->elt);
  return v;
}

/* Every record of L is in real coordinates, narrower than 2^-prec, with
 * exact end signs (of S, P by default), and holds exactly one root of P
 * (PARI's count on the closed interval, whose left end is not a root). */
void expect_isolating(const dup_bz *P, const list_rn_bz *L, u32 prec, const std::string &what,
                      const dup_bz *S = nullptr) {
  if (S == nullptr) S = P;
  std::string script = "P=" + iso_gp_poly(P) + ";\n";
  std::vector<rn_bz *> rs = records(L);
  for (rn_bz *r : rs) {
    bool neg = r->side == -1;
    std::string lo = iso_gp_binrat(neg ? &r->right : &r->left, neg);
    std::string hi = iso_gp_binrat(neg ? &r->left : &r->right, neg);
    script += "print(polsturm(P,[" + lo + "," + hi + "]));\n";
  }
  std::vector<std::string> counts = qk_lines(qk_gp(script));
  ASSERT_EQ(counts.size(), rs.size()) << what;
  for (size_t i = 0; i < rs.size(); i++) {
    rn_bz *r = rs[i];
    int cmp = binrat_cmp(&r->left, &r->right);
    ASSERT_LE(cmp, 0) << what << " record " << i;
    int sl = sign_at(S, &r->left, r->side), sr = sign_at(S, &r->right, r->side);
    if (cmp == 0) {
      EXPECT_EQ(sign_at(P, &r->right, r->side), 0) << what << " point " << i << " is a root";
      EXPECT_EQ(r->sign_right, 0) << what << " point " << i;
    } else {
      EXPECT_EQ(sr, r->sign_right) << what << " record " << i;
      EXPECT_NE(sl, 0) << what << " record " << i;
      EXPECT_TRUE(sr == 0 || sl == -sr) << what << " record " << i;
      EXPECT_EQ(counts[i], "1") << what << " record " << i;
      /* width = (right - left) <= 2^-prec */
      mpq_t a, b;
      mpq_init(a);
      mpq_init(b);
      iso_q(a, &r->right, false);
      iso_q(b, &r->left, false);
      mpq_sub(a, a, b);
      mpq_mul_2exp(a, a, prec);
      EXPECT_LE(mpq_cmp_ui(a, 1, 1), 0) << what << " record " << i << " width";
      mpq_clear(a);
      mpq_clear(b);
    }
  }
}

/* Consecutive records, sorted by real position, do not overlap: ]l, r]
 * may touch the next left end, a point must not. */
void expect_disjoint(list_rn_bz *L, const std::string &what) {
  list_rn_bz_dinvsort(L);
  std::vector<rn_bz *> rs = records(L);
  for (size_t i = 1; i < rs.size(); i++) {
    rn_bz *a = rs[i - 1], *b = rs[i];
    mpq_t ar, bl;
    mpq_init(ar);
    mpq_init(bl);
    iso_q(ar, a->side == -1 ? &a->left : &a->right, false);
    iso_q(bl, b->side == -1 ? &b->right : &b->left, false);
    if (a->side == -1) mpq_neg(ar, ar);
    if (b->side == -1) mpq_neg(bl, bl);
    bool bpoint = binrat_cmp(&b->left, &b->right) == 0;
    int c = mpq_cmp(ar, bl);
    EXPECT_TRUE(bpoint ? c < 0 : c <= 0) << what << " records " << i - 1 << ", " << i;
    mpq_clear(ar);
    mpq_clear(bl);
  }
}

class Usp : public IsoTest {};

/* ------------------------------------------------------------- root bounds */

TEST_F(Usp, BoundExponents) {
  struct Case {
    Coeffs c;
    i32 b1, b2, b3, b4;
    u32 B;
  } cases[] = {
      {{"1", "-3", "2"}, 2, 3, 4, 2, 2},  // 2x^2 - 3x + 1
      {{"-3", "1"}, 3, 3, 3, 3, 3},       // x - 3
      /* the Cauchy bound is 2^1 once a lower coefficient is nonzero:
       * 2^0 would hide the root 1.0613 of 8x^3 - 3x^2 - 3x - 3 */
      {{"-3", "-3", "-3", "8"}, 1, 2, 4, 2, 1},
      /* negative Fujiwara exponents never win the unsigned minimum */
      {{"-1", "1000"}, 1, -7, 2, -7, 1},
      /* no lower coefficient: only the root 0 */
      {{"0", "0", "5"}, 0, 2, 1, 2, 0},
  };
  for (const Case &t : cases) {
    dup_bz P = iso_dup(t.c);
    std::string what = iso_gp_poly(&P);
    EXPECT_EQ(rootBound(&P), t.b1) << what;
    EXPECT_EQ(rootBound_bz(&P), t.b1) << what;
    EXPECT_EQ(rootBound2(&P), t.b2) << what;
    EXPECT_EQ(rootBound3(&P), t.b3) << what;
    EXPECT_EQ(rootBound4(&P), t.b4) << what;
    EXPECT_EQ(find_bound_bz(&P), t.B) << what;
  }
  dup_bz P = iso_dup({"1", "-3", "2"});
  alg_verb = 1;
  std::string trace = stderr_written_by([&] { find_bound_bz(&P); });
  EXPECT_EQ(trace, "Bounds : 2^2,2^3,2^4,2^2, (2^2)\n");
}

/* Against PARI's real roots: 2^rootBound .. 2^rootBound3 hold every real
 * root in absolute value, 2^rootBound4 and 2^B every positive root. */
TEST_F(Usp, BoundsHoldAgainstPari) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::vector<dup_bz> polys = iso_dups_of_gp(
      "setrand(7);"
      "for(i=1,120, d=1+i%12; s=[1,3,8,40,200][1+i%5];"
      " v=vector(d+1,j,random(2*2^s+1)-2^s);"
      " if(v[d+1]==0, v[d+1]=1+random(2^(i%7)));"
      " if(i%3==0, v[d+1]=v[d+1]*2^(i%11));"
      " print(v));"
      "print([-3,-3,-3,8]); print([-15,-15,16]); print([-1,0,0,0,0,0,0,0,2]);");
  ASSERT_GT(polys.size(), 100u);
  std::string script;
  for (const dup_bz &P : polys)
    script += "r=polrootsreal(" + iso_gp_poly(&P) +
              ");p=select(t->t>0,r);"
              "print(if(#r,vecmax(abs(r)),0),\" \",if(#p,vecmax(p),0));\n";
  std::vector<std::string> out = qk_lines(qk_gp(script));
  ASSERT_EQ(out.size(), polys.size());
  for (size_t i = 0; i < polys.size(); i++) {
    double all, pos;
    ASSERT_EQ(sscanf(out[i].c_str(), "%lf %lf", &all, &pos), 2) << out[i];
    const dup_bz *P = &polys[i];
    std::string what = iso_gp_poly(P);
    double slack = 1 + 1e-12;
    EXPECT_LE(all, ldexp(1.0, rootBound(P)) * slack) << what;
    EXPECT_LE(all, ldexp(1.0, rootBound2(P)) * slack) << what;
    EXPECT_LE(all, ldexp(1.0, rootBound3(P)) * slack) << what;
    EXPECT_LE(pos, ldexp(1.0, rootBound4(P)) * slack) << what;
    EXPECT_LE(pos, ldexp(1.0, (i32)find_bound_bz(P)) * slack) << what;
  }
}

TEST_F(Usp, VariationCount) {
  struct Case {
    Coeffs c;
    u32 v;
  } cases[] = {
      {{"1", "-3", "2"}, 2}, {{"0", "0", "-1", "0", "2"}, 2}, {{"5"}, 0},
      {{"0", "0"}, 0},       {{"-1", "0", "0", "-4"}, 0},     {{"1", "-1", "1", "-1"}, 3},
  };
  for (const Case &t : cases) {
    dup_bz P = iso_dup(t.c);
    EXPECT_EQ(VARUSP_bz(&P), t.v) << iso_gp_poly(&P);
  }
}

/* Whether P(x+1) shows a variation, told from P(1) and P's own variations
 * where they decide: the shift's own answer on every polynomial of degree
 * at most 4 with coefficients in -2 .. 2 (zeros at either end, P(1) = 0,
 * no variation, one, and more among them). */
TEST_F(Usp, VariationOfTheShiftByOneIsTheShiftsOwn) {
  for (long code = 0; code < 5 * 5 * 5 * 5 * 5; code++) {
    dup_bz P, T;
    dup_bz_init_d(&P, 5);
    long c = code;
    for (int i = 0; i < 5; i++, c /= 5) mpz_set_si(&P.coeffs[i], c % 5 - 2);
    dup_bz_init_d(&T, 5);
    dup_bz_X2XP1(&T, &P);
    EXPECT_EQ(VARUSP_X2XP1_bz(&P), VARUSP_bz(&T) > 0 ? 1 : 0) << iso_gp_poly(&P);
  }
}

/* ------------------------------------------- evaluation at binary rationals */

TEST_F(Usp, SignsAndValuesMatchExactRationals) {
  gmp_randstate_t rs;
  gmp_randinit_default(rs);
  gmp_randseed_ui(rs, 12345);
  const u32 ks[] = {0, 1, 5, 63, 64, 65, 130, 200, 1000};
  mpq_t x, v, got;
  mpq_init(x);
  mpq_init(v);
  mpq_init(got);
  for (int trial = 0; trial < 300; trial++) {
    u32 dim = 1 + trial % 9;
    dup_bz P;
    dup_bz_init_d(&P, dim);
    for (u32 i = 0; i < dim; i++) {
      mpz_rrandomb(&P.coeffs[i], rs, 1 + (trial * 7 + i) % 150);
      if ((trial + i) % 3 == 0) mpz_neg(&P.coeffs[i], &P.coeffs[i]);
      if ((trial + i) % 7 == 0 && i + 1 < dim) mpz_set_ui(&P.coeffs[i], 0);
    }
    binrat_t b;
    binrat_init(&b);
    b.k = ks[trial % 9];
    mpz_rrandomb(&b.m, rs, 1 + trial % 300);
    if (trial % 4 == 1) mpz_mul_2exp(&b.m, &b.m, 128); /* zero low limbs */
    if (trial % 5 == 2) mpz_neg(&b.m, &b.m);
    binrat_t keep;
    binrat_init_c(&keep, &b);
    for (i32 side : {1, -1, 0}) {
      iso_q(x, &b, false);
      if (side == -1) mpq_neg(x, x);
      iso_eval_q(v, &P, x);
      std::string what = iso_gp_poly(&P) + " at " + iso_gp_binrat(&b, side == -1);
      EXPECT_EQ(sign_eval_horner_binrat_bz(&P, &b, side), mpq_sgn(v)) << what;
      EXPECT_EQ(sign_eval_horner_binrat_bz2(&P, &b, side), mpq_sgn(v)) << what;
      binrat_t r;
      binrat_init(&r);
      eval_horner_binrat_bz(&r, &P, &b, side);
      EXPECT_EQ(r.k, (dim - 1) * b.k) << what;
      iso_q(got, &r, false);
      EXPECT_TRUE(mpq_equal(got, v)) << what;
      EXPECT_EQ(binrat_cmp(&b, &keep), 0) << "x is left as it was";
      EXPECT_EQ(b.k, keep.k);
    }
  }
  mpq_clear(x);
  mpq_clear(v);
  mpq_clear(got);
  gmp_randclear(rs);
}

/* Exact signs and values at a long point: a product of Horner's
 * accumulator into itself copies it, and past GMP's stack scratch the
 * copy is heap memory, one per step. At the root x = (2^199+1)/2^200 of
 * (2^200 x - 2^199 - 1) S(x), dense S = 1 + x + ... + x^3000 and sparse
 * S = 1 + x^16 + ... + x^6400, no interval decides the sign; the
 * evaluations grow the process by a few copies of the numerator
 * (200 d bits), not by one per step. */
TEST_F(Usp, ExactSignsAtALongPointTakeAFewCopiesOfTheNumerator) {
  struct Case {
    u32 terms, stride;
  } cases[] = {{3001, 1}, {401, 16}};
  for (const Case &c : cases) {
    std::string what = std::to_string(c.terms) + " terms, stride " + std::to_string(c.stride);
    long report[2] = {-1, -1};
    int status = 0;
    long zeros = 0;
    bool reported = qk_child_report(
        [&]() {
          u64 d = (u64)(c.terms - 1) * c.stride + 1;
          dup_bz P;
          dup_bz_init_d(&P, (u32)(d + 1));
          binrat_t x, v;
          binrat_init(&x);
          binrat_init(&v);
          mpz_t a;
          mpz_init(a);
          mpz_setbit(a, 200);
          mpz_setbit(&x.m, 199);
          mpz_add_ui(&x.m, &x.m, 1);
          x.k = 200;
          for (u64 i = 0; i < c.terms; i++) {
            mpz_add(&P.coeffs[i * c.stride + 1], &P.coeffs[i * c.stride + 1], a);
            mpz_sub(&P.coeffs[i * c.stride], &P.coeffs[i * c.stride], &x.m);
          }
          zeros = sign_eval_horner_binrat_bz(&P, &x, 1) == 0;
          zeros += sign_eval_horner_binrat_bz2(&P, &x, 1) == 0;
          eval_horner_binrat_bz(&v, &P, &x, 1);
          zeros += mpz_sgn(&v.m) == 0;
        },
        [&](long *out) { out[0] = zeros; }, report, 1, &status);
    ASSERT_TRUE(reported) << what << ": the child ended with status " << status;
    EXPECT_EQ(report[0], 3) << what << ": a root";
#if !defined(QK_ASAN)
    /* the sanitizer's quarantine keeps what the heaps give back */
    EXPECT_LT(report[1], 16) << what << ": megabytes the evaluations added";
#endif
  }
}

TEST_F(Usp, SignIsZeroAtRoots) {
  /* (2x - 1)(x + 3) = 2x^2 + 5x - 3: roots 1/2 and -3 */
  dup_bz P = iso_dup({"-3", "5", "2"});
  struct Case {
    binrat_t x;
    i32 side;
  } cases[] = {
      {bin("1", 1), 1},  {bin("64", 7), 1}, {bin("3", 0), -1},
      {bin("-3", 0), 1}, {bin("3", 0), 0}, /* side 0 reads P(x): not a root */
  };
  for (Case &t : cases) {
    int want = t.side == 0 ? 1 : 0;
    EXPECT_EQ(sign_eval_horner_binrat_bz(&P, &t.x, t.side), want);
    EXPECT_EQ(sign_eval_horner_binrat_bz2(&P, &t.x, t.side), want);
    binrat_t r;
    binrat_init(&r);
    eval_horner_binrat_bz(&r, &P, &t.x, t.side);
    EXPECT_EQ(mpz_sgn(&r.m), want);
  }
}

TEST_F(Usp, SimplifyDropsWholeZeroLimbsOnly) {
  struct Case {
    const char *m;
    u32 k;
    int drop; /* limbs dropped */
  } cases[] = {
      {"5", 200, 0},      /* one limb: kept */
      {"5x128", 200, 2},  /* two zero limbs, exponent absorbs both */
      {"1x128", 100, 1},  /* exponent absorbs one */
      {"5x128", 63, 0},   /* exponent below a limb */
      {"-5x128", 200, 0}, /* negative: left alone */
      {"3x64", 64, 1},
  };
  for (const Case &t : cases) {
    binrat_t b;
    binrat_init(&b);
    std::string m = t.m;
    size_t x = m.find('x');
    if (x == std::string::npos) {
      mpz_set_str(&b.m, m.c_str(), 10);
    } else {
      mpz_set_str(&b.m, m.substr(0, x).c_str(), 10);
      mpz_mul_2exp(&b.m, &b.m, atoi(m.c_str() + x + 1));
    }
    b.k = t.k;
    binrat_t before;
    binrat_init_c(&before, &b);
    simplify_binrat(&b);
    EXPECT_EQ(binrat_cmp(&b, &before), 0) << t.m;
    EXPECT_EQ(b.k, t.k - 64u * t.drop) << t.m;
  }
}

/* Exponents that cannot be held are refused through the heap failure,
 * never wrapped to 32 bits. */
TEST_F(Usp, RefusesExponentsPastThirtyTwoBits) {
  /* d*k = 2^32 does not fit the value's exponent */
  dup_bz P = iso_dup({"1", "0", "1"});
  binrat_t x = bin("3", 1u << 31);
  binrat_t r;
  binrat_init(&r);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(eval_horner_binrat_bz(&r, &P, &x, 1)), QK_GC_TOO_LARGE);
  /* a_0 shifted by 4*(2^32 - 1) bits: past the heap, refused before any work */
  dup_bz Q = iso_dup({"-1", "0", "0", "0", "1"});
  binrat_t y = bin("3", 0xffffffffu);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(sign_eval_horner_binrat_bz(&Q, &y, 1)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(sign_eval_horner_binrat_bz2(&Q, &y, 1)), QK_GC_TOO_LARGE);
  /* prec + B past 32 bits: the refinement cannot reach that exponent */
  dup_bz S = iso_dup({"-2", "0", "1"});
  struct {
    u32 prec, B;
  } big[] = {{0xffffffffu, 3}, {0xfffffff0u, 0x20}, {0xfffffffeu, 1}};
  for (auto t : big) {
    rn_bz rec;
    rn_bz_init(&rec);
    rec.left = bin("1", 1);
    rec.right = bin("2", 1);
    rec.sign_left = -1;
    rec.sign_right = 1;
    rec.side = 1;
    EXPECT_EQ(QK_HEAP_FAILURE_OF(rafine_rn_bz(&rec, t.B, t.prec, &S)), QK_GC_TOO_LARGE) << t.prec;
  }
}

/* ------------------------------------------------------------- refinement */

TEST_F(Usp, RefinementKeepsOneRootAndReachesPrecision) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  struct Case {
    Coeffs c;
    u32 B;
    const char *lm;
    u32 k;
    i32 sl, sr;
    i64 side;
    u32 prec;
  } cases[] = {
      /* sqrt 2 in ]1, 2], scaled by 2^1 */
      {{"-2", "0", "1"}, 1, "1", 1, -1, 1, 1, 1},
      {{"-2", "0", "1"}, 1, "1", 1, -1, 1, 1, 10},
      {{"-2", "0", "1"}, 1, "1", 1, -1, 1, 1, 1000},
      /* -sqrt 2: the record holds magnitudes, P is read at -x */
      {{"-2", "0", "1"}, 1, "1", 1, -1, 1, -1, 64},
      /* a negative root of a polynomial that is not even: -1.0613 of
       * 8x^3 + 3x^2 - 3x + 3, magnitudes in ]1, 2] */
      {{"3", "-3", "3", "8"}, 1, "1", 1, 1, -1, -1, 100},
      /* decreasing sign: 1 - 3x on ]0, 1] is + then - */
      {{"1", "-3"}, 0, "0", 0, 1, -1, 1, 40},
      /* 4/3 of (3x - 1)(3x - 4)(x - 5), scaled by 2^3: ]1/8, 2/8] is ]1, 2] */
      {{"-20", "79", "-60", "9"}, 3, "1", 3, 1, -1, 1, 200},
  };
  for (const Case &t : cases) {
    dup_bz P = iso_dup(t.c);
    rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_bz_init(r);
    r->left = bin(t.lm, t.k);
    mpz_init_set_str(&r->right.m, t.lm, 10);
    mpz_add_ui(&r->right.m, &r->right.m, 1);
    r->right.k = t.k;
    r->sign_left = t.sl;
    r->sign_right = t.sr;
    r->side = t.side;
    list_rn_bz L;
    list_rn_bz_init(&L);
    list_rn_bz_append(&L, r);
    rafine_list_rn_bz(&L, t.B, t.prec, &P);
    qk_heap_garbage();
    std::string what = iso_gp_poly(&P) + " prec " + std::to_string(t.prec);
    if (binrat_cmp(&r->left, &r->right) != 0) {
      EXPECT_EQ(r->left.k, t.prec + 1) << what;
      EXPECT_EQ(r->right.k, t.prec + 1) << what;
    }
    expect_isolating(&P, &L, t.prec, what);
  }
}

TEST_F(Usp, RefinementEndsOnExactRoots) {
  struct Case {
    Coeffs c;
    u32 B;
    const char *lm;
    u32 k;
    i32 sr;
    const char *root;
    u32 rootk;
  } cases[] = {
      /* 4x - 3: the second midpoint of ]1/2, 1] is the root 3/4 */
      {{"-3", "4"}, 0, "1", 1, 1, "3", 2},
      /* x - 1 on ]1/2, 1] has its root at the right end: no bisection */
      {{"-1", "1"}, 0, "1", 1, 0, "1", 0},
      /* x - 3 scaled by 2^2: ]1/2, 1] stands for ]2, 4], the first midpoint is 3 */
      {{"-3", "1"}, 2, "1", 1, 1, "3", 0},
  };
  for (const Case &t : cases) {
    dup_bz P = iso_dup(t.c);
    rn_bz r;
    rn_bz_init(&r);
    r.left = bin(t.lm, t.k);
    mpz_init_set_str(&r.right.m, t.lm, 10);
    mpz_add_ui(&r.right.m, &r.right.m, 1);
    r.right.k = t.k;
    r.sign_left = -1;
    r.sign_right = t.sr;
    r.side = 1;
    rafine_rn_bz(&r, t.B, 30, &P);
    binrat_t want = bin(t.root, t.rootk);
    EXPECT_EQ(binrat_cmp(&r.left, &want), 0) << iso_gp_poly(&P);
    EXPECT_EQ(binrat_cmp(&r.right, &want), 0) << iso_gp_poly(&P);
    EXPECT_EQ(r.sign_left, 0);
    EXPECT_EQ(r.sign_right, 0);
  }
}

TEST_F(Usp, EightBitRefinementIgnoresPrecision) {
  dup_bz P = iso_dup({"-2", "0", "1"});
  rn_bz r;
  rn_bz_init(&r);
  r.left = bin("1", 1);
  r.right = bin("2", 1);
  r.sign_left = -1;
  r.sign_right = 1;
  r.side = 1;
  rafine_rn_bz_2(&r, 1, 500, &P);
  EXPECT_EQ(r.left.k, 9u);
  EXPECT_EQ(mpz_get_ui(&r.left.m), 724u); /* floor(sqrt2 * 512) */
  EXPECT_EQ(mpz_get_ui(&r.right.m), 725u);
}

TEST_F(Usp, SetsSideOfEveryRecord) {
  list_rn_bz L;
  list_rn_bz_init(&L);
  for (int i = 0; i < 3; i++) {
    rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_bz_init(r);
    list_rn_bz_append(&L, r);
  }
  set_prec_list_rn_bz(&L, -1);
  for (rn_bz *r : records(&L)) EXPECT_EQ(r->side, -1);
  set_prec_list_rn_bz(&L, 1);
  for (rn_bz *r : records(&L)) EXPECT_EQ(r->side, 1);
}

/* ------------------------------------------------------------- isolation */

/* Wilkinson-like products, dyadic and rational roots, Mignotte's close
 * pairs, Chebyshev, the Cauchy regression and random square-free
 * polynomials, as ascending coefficient vectors. */
std::vector<dup_bz> isolation_polys() {
  return iso_dups_of_gp(
      "pr(P)=print(Vecrev(P));\n"
      "pr(prod(i=1,20,x-i)); pr(prod(i=-8,8,x-i)); pr(prod(i=0,9,2*x-(2*i+1)));"
      "pr(prod(i=1,12,7*x-i)); pr(prod(i=1,6,x^2-i));"
      "pr(x^12-2*(50*x-1)^2); pr(x^20-2*(100*x-1)^2); pr(x^7-2*(1000*x-1)^2);"
      "pr(polchebyshev(30)); pr(8*x^3-3*x^2-3*x-3); pr(x-3); pr(2*x-1); pr(2*x^2-3*x+1);"
      "pr(x^3-x); pr(1000*x-1); pr(x^5+1);"
      "setrand(11); n=0; while(n<24, d=3+random(38); s=[4,30,120][1+n%3];"
      " P=sum(j=0,d,(random(2*2^s+1)-2^s)*x^j); if(P!=0&&poldegree(P)>0&&issquarefree(P),"
      " pr(P); n++));");
}

/* Real-root counts of P on [0, +oo[, ]-oo, 0] and the whole line. */
std::vector<int> pari_counts(const dup_bz *P) {
  std::string P_ = iso_gp_poly(P);
  std::vector<std::string> l = qk_lines(qk_gp(
      "P=" + P_ + "; print(polsturm(P,[0,+oo])); print(polsturm(P,[-oo,0])); print(polsturm(P));"));
  std::vector<int> v;
  for (const std::string &s : l) v.push_back(atoi(s.c_str()));
  return v;
}

TEST_F(Usp, PositiveAndNegativeIsolationMatchPari) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::vector<dup_bz> polys = isolation_polys();
  ASSERT_GT(polys.size(), 30u);
  for (const dup_bz &P0 : polys) {
    const dup_bz *P = &P0;
    std::string what = iso_gp_poly(P);
    std::vector<int> want = pari_counts(P);
    ASSERT_EQ(want.size(), 3u) << what;

    list_rn_bz pos;
    list_rn_bz_init(&pos);
    u32 B = 0;
    EXPECT_EQ(isole_usp_bz_const_recbound(&pos, P, &B, 0xffffffffu), (u64)want[0]) << what;
    qk_heap_garbage();
    set_prec_list_rn_bz(&pos, 1);
    rafine_list_rn_bz(&pos, B, 30, P);
    expect_isolating(P, &pos, 30, what + " positive");
    expect_disjoint(&pos, what + " positive");

    dup_bz Q;
    dup_bz_init_c(&Q, P);
    dup_bz_doppose(&Q);
    list_rn_bz neg;
    list_rn_bz_init(&neg);
    EXPECT_EQ(isole_usp_bz_const_recbound(&neg, &Q, &B, 0xffffffffu), (u64)want[1]) << what;
    set_prec_list_rn_bz(&neg, -1);
    rafine_list_rn_bz(&neg, B, 30, P);
    expect_isolating(P, &neg, 30, what + " negative");
    expect_disjoint(&neg, what + " negative");

    dup_bz W;
    dup_bz_init_c(&W, P);
    list_rn_bz all;
    list_rn_bz_init(&all);
    EXPECT_EQ(isole_usp_bz_fprec(&all, &W, 20, 0xffffffffu), (u64)want[2]) << what;
    qk_heap_garbage();
    std::vector<rn_bz *> rs = records(&all);
    for (size_t i = 1; i < rs.size(); i++) EXPECT_LE(rn_bz_cmp(rs[i - 1], rs[i]), 0) << what;
    /* the records carry the signs of P with its factor x divided out */
    expect_isolating(P, &all, 20, what + " whole line", &W);
    expect_disjoint(&all, what + " whole line");
  }
}

/* 8x^3 - 3x^2 - 3x - 3 has its one real root at 1.0613: a bound of 2^0
 * left it outside the scaled interval and the result empty. */
TEST_F(Usp, RootAboveOneWithSmallLowerCoefficientsIsFound) {
  dup_bz P = iso_dup({"-3", "-3", "-3", "8"});
  list_rn_bz L;
  list_rn_bz_init(&L);
  u32 B = 0;
  EXPECT_EQ(isole_usp_bz_const_recbound(&L, &P, &B, 0xffffffffu), 1u);
  EXPECT_EQ(B, 1u);
  set_prec_list_rn_bz(&L, 1);
  rafine_list_rn_bz(&L, B, 40, &P);
  ASSERT_EQ(L.count, 1u);
  rn_bz *r = L.head->elt;
  EXPECT_EQ(sign_at(&P, &r->left, 1), -1);
  EXPECT_EQ(sign_at(&P, &r->right, 1), 1);
  mpq_t a;
  mpq_init(a);
  iso_q(a, &r->left, false);
  EXPECT_NEAR(mpq_get_d(a), 1.0612856060609842, 1e-11);
  mpq_clear(a);

  dup_bz W = iso_dup({"-3", "-3", "-3", "8"});
  list_rn_bz all;
  list_rn_bz_init(&all);
  EXPECT_EQ(isole_usp_bz_fprec(&all, &W, 10, 0xffffffffu), 1u);
}

TEST_F(Usp, BoundIsComputedOnlyWhenRootsAboveOneArePossible) {
  struct Case {
    Coeffs c;
    u32 B;
    bool bounds_line;
  } cases[] = {
      {{"-1", "2"}, 0, false},     /* 2x - 1: P(x+1) = 2x + 1 */
      {{"1", "-3", "2"}, 2, true}, /* root at 1: P(x+1) = 2x^2 + x */
      {{"-3", "1"}, 3, true},      /* x - 3 */
      {{"-1", "1000"}, 0, false},
  };
  alg_verb = 1;
  for (const Case &t : cases) {
    dup_bz P = iso_dup(t.c);
    list_rn_bz L;
    list_rn_bz_init(&L);
    u32 B = 99;
    std::string trace = stderr_written_by([&] { isole_usp_bz_const_recbound(&L, &P, &B, 0xffffffffu); });
    EXPECT_EQ(B, t.B) << iso_gp_poly(&P);
    EXPECT_EQ(trace.find("Bounds : ") != std::string::npos, t.bounds_line) << trace;
    EXPECT_NE(trace.find("Bound : " + std::to_string(t.B) + " \n"), std::string::npos) << trace;
  }
}

TEST_F(Usp, RootZeroComesFirstAsAPoint) {
  dup_bz P = iso_dup({"0", "-1", "0", "1"}); /* x^3 - x */
  list_rn_bz L;
  list_rn_bz_init(&L);
  u32 B;
  EXPECT_EQ(isole_usp_bz_const_recbound(&L, &P, &B, 0xffffffffu), 2u);
  rn_bz *z = L.head->elt;
  EXPECT_EQ(mpz_sgn(&z->left.m), 0);
  EXPECT_EQ(mpz_sgn(&z->right.m), 0);
  EXPECT_EQ(z->sign_left, 0);
  EXPECT_EQ(z->sign_right, 0);
  EXPECT_EQ(P.dim, 4u) << "P is not changed";
  EXPECT_EQ(mpz_sgn(&P.coeffs[0]), 0);
}

TEST_F(Usp, MaxrootsStopsEarly) {
  std::vector<dup_bz> w = iso_dups_of_gp("print(Vecrev(prod(i=1,20,x-i)));");
  ASSERT_EQ(w.size(), 1u);
  list_rn_bz L;
  list_rn_bz_init(&L);
  u32 B;
  u64 n = isole_usp_bz_const_recbound(&L, &w[0], &B, 3);
  EXPECT_GE(n, 3u);
  EXPECT_LT(n, 20u);
}

/* The walk of a search interval [lo, hi] costs what the interval holds:
 * its records lie beside [lo, hi] (within twice its width, or 2^-20 for
 * the narrowest), each isolating one root, and hold every root inside; not
 * the quarter of the line the walk's grid of powers of 2 would give.
 * Rows: T_400 on a narrow interval, on a gap between two roots, round
 * one root within 2^-40; roots at both ends of an interval. A negative
 * limit sets none, as on the whole line. */
TEST_F(Usp, SearchIntervalWalksBesideItsInterval) {
  std::vector<dup_bz> P = iso_dups_of_gp("print(Vecrev(polchebyshev(400)));print(Vecrev((8*x-3)*(8*x-5)*(x-7)));");
  ASSERT_EQ(P.size(), 2u);
  const struct {
    size_t p;
    const char *lo, *hi;
    u32 k;
  } rows[] = {
      {0, "4096", "4097", 13},
      {0, "46657", "46749", 16},
      {0, "774413015142", "774413015143", 40},
      {1, "3", "5", 3},
  };
  /* the drivers' limit, and a negative one, which is none */
  for (u32 limit : {(u32)QK_ROOTS_NO_LIMIT, 0xffffffffu}) {
    for (const auto &row : rows) {
      const dup_bz *T = &P[row.p];
      binrat_t lo = bin(row.lo, row.k), hi = bin(row.hi, row.k);
      SCOPED_TRACE(std::string("[") + row.lo + ", " + row.hi + "]/2^" + std::to_string(row.k) + " limit " +
                   std::to_string(limit));
      list_rn_bz L;
      list_rn_bz_init(&L);
      u32 B = 0;
      isole_usp_bz_recbound_in(&L, T, &B, &lo, &hi, limit);
      mpq_t a, b, l, r, margin;
      mpq_inits(a, b, l, r, margin, NULL);
      iso_q(a, &lo, false);
      iso_q(b, &hi, false);
      mpq_sub(margin, b, a);
      mpq_mul_2exp(margin, margin, 1);
      mpq_set_ui(l, 1, 1u << 20);
      if (mpq_cmp(margin, l) < 0) mpq_set(margin, l);
      const std::string count = qk_lines(qk_gp("print(polsturm(" + iso_gp_poly(T) + ",[" + iso_gp_binrat(&lo, false) +
                                               "," + iso_gp_binrat(&hi, false) + "]))"))
                                    .at(0);
      EXPECT_GE(L.count, std::stoul(count));
      EXPECT_LE(L.count, std::stoul(count) + 2);
      for (rn_bz *x : records(&L)) {
        iso_q(l, &x->left, false);
        iso_q(r, &x->right, false);
        mpq_mul_2exp(l, l, B);
        mpq_mul_2exp(r, r, B);
        const int sl = iso_sign_q(T, l), sr = iso_sign_q(T, r);
        EXPECT_TRUE(sr == 0 || sl * sr <= 0) << "a record without one root";
        mpq_add(l, l, margin);
        mpq_sub(r, r, margin);
        EXPECT_GE(mpq_cmp(l, a), 0) << "a record far left of the interval";
        EXPECT_LE(mpq_cmp(r, b), 0) << "a record far right of the interval";
      }
      mpq_clears(a, b, l, r, margin, NULL);
    }
  }
}

}  // namespace

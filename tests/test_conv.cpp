/* Conversions between shapes: numbers to intervals and back exactly,
 * root intervals to boxes, sparse to dense and modular images. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include <string>

#include "domain_test_util.h"
#include "extras/sup_br_conv.h"
#include "polynomials/conv.h"
#include "polynomials/mmprimes.h"
#include "polynomials/sp_conv.h"
#include "qk_test_util.h"

namespace {

// Each conversion test runs inside its own heap scope.
class Conv : public QkHeapScopeTest {};

// Builds the binary rational m/2^k; for example, m = 3 and k = 2 give 3/4.
binrat_t br_of(const char *m, u32 k) {
  binrat_t b;
  binrat_init(&b);
  mpz_set_str(&b.m, m, 10);
  b.k = k;
  return b;
}

/* An end of an interval as an exact rational. */
std::string exact(const mpfr_t x) {
  mpq_t q;
  mpq_init(q);
  mpz_t z;
  mpz_init(z);
  // mpfr_get_z_2exp splits x as z*2^e, so the rational is z shifted right by -e or left by e;
  // mpq_div_2exp leaves it in lowest terms.
  mpfr_exp_t e = mpfr_get_z_2exp(z, x);
  mpq_set_z(q, z);
  if (e < 0)
    mpq_div_2exp(q, q, -e);
  else
    mpq_mul_2exp(q, q, e);
  char *s = mpq_get_str(nullptr, 10, q);
  std::string r(s);
  void (*freefn)(void *, size_t);
  // mpq_get_str allocated the string with GMP's allocator, so it is returned through GMP's free
  // function together with its size.
  mp_get_memory_functions(nullptr, nullptr, &freefn);
  freefn(s, strlen(s) + 1);
  return r;
}

std::string brtext(const br_t *q) {
  return written_by([&](FILE *f) { mpq_out_str(f, 10, q); });
}

TEST_F(Conv, BinaryRationalIsAnExactPoint) {
  struct {
    const char *m;
    u32 k;
    const char *value;
    long prec;
  } cases[] = {
      {"0", 5, "0", 63},
      {"3", 2, "3/4", 63},
      {"-7", 0, "-7", 63},
      /* 200 bits: the precision grows to hold the mantissa */
      {"1606938044258990275541962092341162602522202993782792835301375", 3,
       "1606938044258990275541962092341162602522202993782792835301375/8", 200},
  };
  // Both ends equal the value, so the interval is a point. The precision stays at 63 unless the
  // mantissa needs more bits, as the 200-bit case does.
  for (auto &c : cases) {
    binrat_t b = br_of(c.m, c.k);
    ibfr_t I;
    binrat_2_ibfr(&I, &b);
    EXPECT_EQ(exact(&I.left), c.value);
    EXPECT_EQ(exact(&I.right), c.value);
    EXPECT_EQ((long)mpfi_get_prec(&I), c.prec);
  }
}

TEST_F(Conv, RootIntervalBecomesItsBoxAndKeepsThePrecision) {
  dup_bz P;
  dup_bz_init(&P);
  binrat_t l = br_of("1", 1), r = br_of("3", 2);
  // The ends are 1/2 and 3/4. Side 1 gives [1/2, 3/4], and side -1 gives the mirrored [-3/4,
  // -1/2].
  rn_bz *rec = rn_bz_create(&P, &l, 2, &r, 2);
  for (i64 side : {1, -1}) {
    rec->side = side;
    ibfr_t I;
    rn_bz_2_ibfr(&I, rec);
    EXPECT_EQ(exact(&I.left), side > 0 ? "1/2" : "-3/4");
    EXPECT_EQ(exact(&I.right), side > 0 ? "3/4" : "-1/2");
    // The conversion must leave MPFR's default precision at 63.
    EXPECT_EQ(mpfr_get_default_prec(), 63);
  }
  /* ends finer than the default precision stay exact */
  binrat_t fl = br_of("1", 300), fr = br_of("3", 301);
  // Ends 2^-300 and 3*2^-301 need more than 63 bits of exponent range relative to each other, and
  // are compared exactly with mpfr_cmp_ui_2exp.
  rn_bz *fine = rn_bz_create(&P, &fl, 2, &fr, 2);
  fine->side = 1;
  ibfr_t I;
  rn_bz_2_ibfr(&I, fine);
  EXPECT_EQ(mpfr_cmp_ui_2exp(&I.left, 1, -300), 0);
  EXPECT_EQ(mpfr_cmp_ui_2exp(&I.right, 3, -301), 0);
  EXPECT_EQ(mpfr_get_default_prec(), 63);
  /* an infinite end of a search interval is an infinite bound */
  binrat_t il = br_of("-1", QK_RN_INFINITE_K), ir = br_of("5", 0);
  rn_bz *search = rn_bz_create(&P, &il, 2, &ir, 2);
  // With side 2 and the left end marked by QK_RN_INFINITE_K, the left bound becomes negative
  // infinity, while the finite right end 5 is kept.
  search->side = 2;
  rn_bz_2_ibfr(&I, search);
  EXPECT_TRUE(mpfr_inf_p(&I.left) && mpfr_sgn(&I.left) < 0);
  EXPECT_EQ(mpfr_cmp_ui(&I.right, 5), 0);
}

TEST_F(Conv, MidpointIsExactAndInsideTheInterval) {
  br_t q;
  br_init(&q);
  ibfr_t I;
  mpfi_init(&I);
  mpfi_interv_si(&I, 1, 2);
  // [1,2] gives 3/2 and [-3,3] gives 0.
  ibfr_2_br(&q, &I);
  EXPECT_EQ(brtext(&q), "3/2");
  mpfi_interv_si(&I, -3, 3);
  ibfr_2_br(&q, &I);
  EXPECT_EQ(brtext(&q), "0");
  /* ends of 200 bits 2^-199 apart: the midpoint needs 201 bits, more than
   * the default precision holds, and must still lie strictly inside */
  mpfi_set_prec(&I, 200);
  // Ends 1 and 1 + 2^-199 have the midpoint 1 + 2^-200, which is checked exactly and strictly
  // between the ends.
  mpfr_set_ui(&I.left, 1, MPFR_RNDN);
  mpfr_set_ui_2exp(&I.right, 1, -199, MPFR_RNDN);
  mpfr_add_ui(&I.right, &I.right, 1, MPFR_RNDN);
  ibfr_2_br(&q, &I);
  mpq_t want;
  mpq_init(want);
  mpq_set_ui(want, 1, 1);
  mpq_t h;
  mpq_init(h);
  mpq_set_ui(h, 1, 1);
  mpq_div_2exp(h, h, 200);
  mpq_add(want, want, h);
  EXPECT_TRUE(mpq_equal(&q, want)) << brtext(&q);
  EXPECT_GT(mpfr_cmp_q(&I.right, &q), 0);
  EXPECT_LT(mpfr_cmp_q(&I.left, &q), 0);
  /* no finite midpoint: 0 */
  mpfr_set_inf(&I.right, 1);
  // With an infinite right end the result is 0.
  ibfr_2_br(&q, &I);
  EXPECT_EQ(brtext(&q), "0");

  vect_ibfr W;
  vect_ibfr_init_d(&W, 2);
  mpfi_interv_si(&W.elts[0], 1, 2);
  mpfi_interv_si(&W.elts[1], -5, -4);
  vect_br V;
  vect_br_init_d(&V, 2);
  // Each entry converts on its own, so [-5,-4] gives -9/2.
  vect_ibfr_2_vect_br(&V, &W);
  EXPECT_EQ(brtext(&V.elts[0]), "3/2");
  EXPECT_EQ(brtext(&V.elts[1]), "-9/2");
}

// Reads a decimal string into a fresh bz_t returned by value.
bz_t bz_of(const char *s) {
  bz_t z;
  mpz_init_set_str(&z, s, 10);
  return z;
}

TEST_F(Conv, PrimeChoiceSkipsDivisorsAndStopsAtTheTableEnd) {
  bz_t one = bz_of("1"), p1 = bz_of("2147483629"), p12 = bz_of("0");
  mpz_mul_ui(&p12, &p1, 2147483587u);
  // choose_prime32 returns the first index after j whose prime divides neither coefficient. With 1
  // and 1 this is j + 1. p1 pushes it to 2 and p12 to 3, so table entries 1 and 2 divide those
  // coefficients.
  EXPECT_EQ(choose_prime32(&one, &one, 0), 1u);
  EXPECT_EQ(choose_prime32(&p1, &one, 0), 2u);
  EXPECT_EQ(choose_prime32(&one, &p12, 0), 3u);
  // Starting at the last valid index or beyond returns QK_PRIMES32_NB, meaning no prime is left.
  EXPECT_EQ(choose_prime32(&one, &one, QK_PRIMES32_NB - 2), (u64)QK_PRIMES32_NB - 1);
  EXPECT_EQ(choose_prime32(&one, &one, QK_PRIMES32_NB - 1), (u64)QK_PRIMES32_NB);
  /* the last prime divides the coefficient: no index is left, and the zero
   * words after the table are never divided by */
  bz_t last;
  mpz_init_set_ui(&last, tab_primes32[QK_PRIMES32_NB - 1]);
  EXPECT_EQ(choose_prime32(&last, &one, QK_PRIMES32_NB - 2), (u64)QK_PRIMES32_NB);
  EXPECT_EQ(choose_prime32(&one, &one, (u64)1 << 40), (u64)QK_PRIMES32_NB);
}

TEST_F(Conv, PrimeWalkGoesOnBelowTheTable) {
  bz_t one = bz_of("1");
  qk_mm_primes s;
  qk_mm_primes_init(&s);
  // Starting two entries before the table end, the first step yields the last table prime.
  s.j = QK_PRIMES32_NB - 2;
  ASSERT_TRUE(qk_mm_primes_next(&s, &one, &one));
  EXPECT_EQ(s.p, tab_primes32[QK_PRIMES32_NB - 1]);
  /* the next primes are those PARI/GP finds below the table */
  bz_t skip;
  u32 below[3];
  // Three more steps leave the table: j keeps counting past QK_PRIMES32_NB, and p takes successive
  // primes below, which GP's precprime must reproduce.
  for (int i = 0; i < 3; i++) {
    ASSERT_TRUE(qk_mm_primes_next(&s, &one, &one));
    below[i] = s.p;
  }
  EXPECT_EQ(s.j, (u64)QK_PRIMES32_NB + 2);
  if (qk_have_gp()) {
    std::string want = qk_gp(
        "a=precprime(2147269078);b=precprime(a-1);c=precprime(b-1);print(a\" \"b\" \"c)\nquit\n");
    EXPECT_EQ(want, std::to_string(below[0]) + " " + std::to_string(below[1]) + " " +
                        std::to_string(below[2]) + "\n");
  }
  /* a coefficient divisible by the next one makes the walk pass it */
  qk_mm_primes t = s;
  mpz_init_set_ui(&skip, 0);
  // t and u are copies of s. t's next prime becomes the coefficient for u, which must then pass it
  // and land on a smaller prime.
  ASSERT_TRUE(qk_mm_primes_next(&t, &one, &one));
  mpz_set_ui(&skip, t.p);
  qk_mm_primes u = s;
  ASSERT_TRUE(qk_mm_primes_next(&u, &skip, &one));
  EXPECT_LT(u.p, t.p);
  /* the walk ends at the floor */
  s.p = QK_MM_PRIME_FLOOR + 3;
  s.j = QK_PRIMES32_NB + 100;
  // At the floor the walk returns false and leaves p as it was.
  EXPECT_FALSE(qk_mm_primes_next(&s, &one, &one));
  EXPECT_EQ(s.p, QK_MM_PRIME_FLOOR + 3);
}

/* Sparse polynomials over the upp ring (x) and the pp ring (x0, x1). */
class SpConv : public Conv {
 protected:
  // The ring init calls take char*, so the names live in static writable arrays that outlive
  // SetUp.
  void SetUp() override {
    Conv::SetUp();
    static char x[] = "x", x0[] = "x0", x1[] = "x1";
    char *un[] = {x};
    upp_ring_init_set(un);
    char *names[] = {x0, x1};
    pp_ring_init_set(names, 2, PP_ORDER_LEX);
  }
  void TearDown() override {
    // Resets the current prime after each test.
    set_prime_raw(2147483629u);
    Conv::TearDown();
  }
  /* The terms as read, in the text's order, not merged. */
  sup_bz raw(const std::string &t) {
    sup_bz p;
    QkTextIn in(t);
    EXPECT_EQ(sp_upp_bz_read_buff(&in.buf, &p), 1) << t;
    return p;
  }
  smp_bz mraw(const std::string &t) {
    smp_bz p;
    QkTextIn in(t);
    EXPECT_EQ(sp_pp_bz_read_buff(&in.buf, &p), 1) << t;
    return p;
  }
  // Coefficient i belongs to x^i, so 1+3*x^2 prints as [1,0,3].
  static std::string dense(const dup_bz *P) {
    std::string s;
    for (u64 i = 0; i < P->dim; i++) {
      char *t = mpz_get_str(nullptr, 10, &P->coeffs[i]);
      s += (i ? "," : "") + std::string(t);
    }
    return "[" + s + "]";
  }
};

// Lists (coefficient, degree) pairs from head to tail; for example, 3*x^2+5 gives (3,2)(5,0).
std::string sterms(const sup_bz *p) {
  std::string s;
  for (auto *n = p->head; n != nullptr; n = n->next)
    s += "(" + std::string(mpz_get_str(nullptr, 10, &n->elt->coef)) + "," +
         std::to_string(n->elt->deg) + ")";
  return s;
}
std::string lterms(const sup_lzp *p) {
  std::string s;
  for (auto *n = p->head; n != nullptr; n = n->next)
    s += "(" + std::to_string(n->elt->coef) + "," + std::to_string(n->elt->deg) + ")";
  return s;
}

TEST_F(SpConv, DenseAndSparseIntegerForms) {
  dup_bz P;
  dup_bz_init_d(&P, 3);
  mpz_set_si(&P.coeffs[0], 5);
  mpz_set_si(&P.coeffs[2], 3);
  sup_bz S;
  // Dense to sparse drops zero coefficients and lists terms from the highest degree down; an
  // all-zero dense form gives an empty list.
  dup_bz_2_sup_bz(&S, &P);
  EXPECT_EQ(sterms(&S), "(3,2)(5,0)");
  dup_bz Z;
  dup_bz_init_d(&Z, 4);
  dup_bz_2_sup_bz(&S, &Z);
  EXPECT_EQ(S.count, 0u);
  EXPECT_EQ(S.head, nullptr);

  struct {
    const char *in, *sorted, *dense;
  } cases[] = {
      {"1+3*x^2", "(3,2)(1,0)", "[1,0,3]"},
      /* terms of one degree are summed, not overwritten */
      {"x^2+x+x-1", "(1,2)(1,1)(1,1)(-1,0)", "[-1,2,1]"},
      {"x-x", "(1,1)(-1,1)", "[]"},
      {"x^3+2-x^3", "(1,3)(-1,3)(2,0)", "[2]"},
  };
  // Converting leaves A sorted by decreasing degree, with equal degrees kept apart in read order.
  // The dense form sums those terms and trims high zeros: x-x gives dimension 0, and x^3+2-x^3
  // gives [2].
  for (auto &c : cases) {
    sup_bz A = raw(c.in);
    dup_bz D;
    sup_bz_2_dup_bz(&D, &A);
    EXPECT_EQ(sterms(&A), c.sorted) << c.in;
    EXPECT_EQ(dense(&D), c.dense) << c.in;
  }
  sup_bz A = raw("x+x+4");
  dup_bz D;
  {
    // OutputCapture silences anything sup_bz_2_dup_bz_2 prints; x+x+4 sums to [4,2].
    OutputCapture quiet;
    sup_bz_2_dup_bz_2(&D, &A, 3);
  }
  EXPECT_EQ(dense(&D), "[4,2]");
}

TEST_F(SpConv, RefusesOverLargeDegrees) {
  // Degree 2^32-1 would need 2^32 dense coefficients, and its shift would need degree 2^32, so
  // both are refused. The _2 form is refused as well, with 4 on x^5+1 and with 2^32-1.
  sup_bz A = raw("x^4294967295+1");
  dup_bz D;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(sup_bz_2_dup_bz(&D, &A)), QK_GC_TOO_LARGE);
  sup_bz S;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dshift_sup_bz(&S, &A)), QK_GC_TOO_LARGE);
  sup_bz B = raw("x^5+1");
  EXPECT_EQ(QK_HEAP_FAILURE_OF(sup_bz_2_dup_bz_2(&D, &B, 4)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(sup_bz_2_dup_bz_2(&D, &A, 4294967295u)), QK_GC_TOO_LARGE);
}

TEST_F(SpConv, ModularImages) {
  set_prime_raw(2147483629u);
  // The coefficient 2147483629 equals the prime, so its term vanishes and is dropped. -1 becomes
  // p-1 and maps back to that same nonnegative integer.
  sup_bz A = raw("2147483629*x^2+x+1");
  sup_lzp Ap;
  sup_bz_2_sup_lzp(&Ap, &A);
  EXPECT_EQ(lterms(&Ap), "(1,1)(1,0)");
  sup_bz M = raw("-1");
  sup_bz_2_sup_lzp(&Ap, &M);
  EXPECT_EQ(lterms(&Ap), "(2147483628,0)");
  sup_bz back;
  sup_lzp_2_sup_bz(&back, &Ap);
  EXPECT_EQ(sterms(&back), "(2147483628,0)");

  lmzp_init_ring(2, 0);
  // Over the two-prime ring the zero term is dropped, and -1 becomes p_j - 1 under each prime p_j.
  sup_bz C = raw("-1*x^3+0*x+2");
  sup_mlzp Cm;
  sup_bz_2_sup_mlzp(&Cm, &C);
  ASSERT_EQ(Cm.count, 2u);
  EXPECT_EQ(Cm.head->elt->deg, 3u);
  for (u32 j = 0; j < _mlzpnb; j++) {
    EXPECT_EQ(Cm.head->elt->coef[j], _mlzpt[j] - 1);
    EXPECT_EQ(Cm.tail->elt->coef[j], 2u);
  }
}

TEST_F(SpConv, UnivariateViewsAndShifts) {
  vect_bz v;
  vect_bz_init_d(&v, 3);
  mpz_set_si(&v.elts[0], 3);
  mpz_set_si(&v.elts[2], 5);
  sup_bz S;
  // A vector reads as coefficients from the highest degree down, so [3,0,5] is 3*x^2+5.
  vect_bz_2_sup_bz(&S, &v);
  EXPECT_EQ(sterms(&S), "(3,2)(5,0)");

  smp_bz P = mraw("x0^2*x1+4*x1");
  smp_bz_2_sup_bz(&S, &P, 0, 0);
  EXPECT_EQ(sterms(&S), "(1,2)(4,0)");
  smp_bz_2_sup_bz(&S, &P, 0, 1);
  EXPECT_EQ(sterms(&S), "(4,0)");
  smp_bz Z;
  list_mon_pp_bz_init(&Z);
  // An empty multivariate polynomial gives an empty univariate one.
  smp_bz_2_sup_bz(&S, &Z, 0, 1);
  EXPECT_EQ(S.count, 0u);

  list_smp_bz LP;
  list_smp_bz_init(&LP);
  list_smp_bz_append(&LP, &P);
  list_smp_bz_append(&LP, &Z);
  list_sup_bz LS;
  // The list converts entry by entry, and an empty polynomial stays empty.
  list_smp_bz_2_list_sup_bz(&LS, &LP, 1, 0);
  ASSERT_EQ(LS.count, 2u);
  EXPECT_EQ(sterms(LS.head->elt), "(1,1)(4,1)");
  EXPECT_EQ(LS.tail->elt->count, 0u);

  EXPECT_EQ(get_uni(&P.head->elt->deg), 2u); /* x0^2*x1: two variables */
  EXPECT_EQ(get_uni(&P.tail->elt->deg), 1u);

  sup_bz A = raw("3*x^4+2*x+7"), X;
  // dshift multiplies by x, so every degree rises by one.
  dshift_sup_bz(&X, &A);
  EXPECT_EQ(sterms(&X), "(3,5)(2,2)(7,1)");
}

TEST_F(SpConv, DenominatorsAreCleared) {
  sup_br Q;
  {
    QkTextIn in("1/2*x+1/3");
    ASSERT_EQ(sp_upp_br_read_buff(&in.buf, &Q), 1);
  }
  sup_bz Z;
  list_mon_upp_bz_init(&Z);
  // 1/2*x+1/3 is scaled by 6 to 3*x+2, and the _2 form reports that scale as num 1 and den 6.
  sup_br_2_sup_bz(&Z, &Q);
  EXPECT_EQ(sterms(&Z), "(3,1)(2,0)");
  sup_bz Z2;
  list_mon_upp_bz_init(&Z2);
  bz_t num, den;
  sup_br_2_sup_bz_2(&Z2, &Q, &num, &den);
  EXPECT_EQ(mpz_cmp_ui(&num, 1), 0);
  EXPECT_EQ(mpz_cmp_ui(&den, 6), 0);

  smp_br M;
  {
    QkTextIn in("1/2*x0*x1-3/4*x1+5");
    ASSERT_EQ(sp_pp_br_read_buff(&in.buf, &M), 1);
  }
  list_smp_br LQ;
  list_smp_br_init(&LQ);
  list_smp_br_append(&LQ, &M);
  list_smp_bz LZ;
  // 1/2, 3/4 and 5 share the lcm 4, giving 2*x0*x1-3*x1+20.
  list_smp_br_2_list_smp_bz(&LZ, &LQ);
  ASSERT_EQ(LZ.count, 1u);
  std::string t = written_by([&](FILE *f) { sp_pp_bz_pretty_out(LZ.head->elt, f); });
  EXPECT_EQ(t, "2*x0*x1-3*x1+20");
}

/* Each rational polynomial of a list is cleared by its own lcm and
 * appended; the _2 form also gives num/den per polynomial. */
TEST_F(SpConv, ListsOfRationalPolynomialsAreCleared) {
  const char *texts[] = {"1/2*x+1/3", "1/4*x^2-1", "5"};
  const char *want[] = {"(3,1)(2,0)", "(1,2)(-4,0)", "(5,0)"};
  const unsigned long dens[] = {6, 4, 1};
  sup_br Q[3];
  list_sup_br_node nodes[3];
  for (int i = 0; i < 3; i++) {
    QkTextIn in(texts[i]);
    ASSERT_EQ(sp_upp_br_read_buff(&in.buf, &Q[i]), 1);
    nodes[i].elt = &Q[i];
    nodes[i].next = i < 2 ? &nodes[i + 1] : nullptr;
  }
  list_sup_br LQ{&nodes[0], &nodes[2], 3};
  // Both forms run on a fresh LZ that already holds A. The three cleared polynomials are appended
  // after it, scaled by 6, 4 and 1.
  for (int form = 0; form < 2; form++) {
    sup_bz A = raw("x");
    list_sup_bz LZ;
    list_sup_bz_init(&LZ);
    list_sup_bz_append(&LZ, &A);
    vect_bz N, D;
    vect_bz_init_d(&N, 3);
    vect_bz_init_d(&D, 3);
    if (form == 0)
      list_sup_br_2_list_sup_bz(&LZ, &LQ);
    else
      list_sup_br_2_list_sup_bz_2(&LZ, &LQ, &N, &D);
    ASSERT_EQ(LZ.count, 4u);
    EXPECT_EQ(LZ.head->elt, &A); /* not emptied */
    int i = 0;
    for (list_sup_bz_node *n = LZ.head->next; n != nullptr; n = n->next, i++) {
      EXPECT_EQ(sterms(n->elt), want[i]) << form;
      if (form == 1) {
        EXPECT_EQ(mpz_cmp_ui(&N.elts[i], 1), 0);
        EXPECT_EQ(mpz_cmp_ui(&D.elts[i], dens[i]), 0);
      }
    }
  }
  /* vectors shorter than the list: refused, nothing appended or written */
  list_sup_bz LZ;
  list_sup_bz_init(&LZ);
  vect_bz N, D;
  vect_bz_init_d(&N, 3);
  vect_bz_init_d(&D, 2);
  // D has two entries for three polynomials, so the call reports on stderr, naming itself, and
  // writes neither LZ nor N.
  std::string err = stderr_written_by([&] { list_sup_br_2_list_sup_bz_2(&LZ, &LQ, &N, &D); });
  EXPECT_EQ(LZ.count, 0u);
  EXPECT_EQ(mpz_sgn(&N.elts[0]), 0);
  EXPECT_NE(err.find("list_sup_br_2_list_sup_bz_2"), std::string::npos);
}

TEST_F(SpConv, IntervalImages) {
  sup_bz A = raw("3*x^2-1");
  sup_ibfr I;
  list_mon_upp_ibfr_init(&I);
  // Each integer coefficient becomes a point interval: 3 and -1, each with equal ends.
  sup_bz_2_sup_ibfr(&I, &A);
  ASSERT_EQ(I.count, 2u);
  EXPECT_EQ(mpfi_cmp_si(&I.head->elt->coef, 3), 0);
  EXPECT_TRUE(mpfr_cmp_si(&I.tail->elt->coef.left, -1) == 0 &&
              mpfr_cmp_si(&I.tail->elt->coef.right, -1) == 0);
  list_sup_bz LS;
  list_sup_bz_init(&LS);
  list_sup_bz_append(&LS, &A);
  list_sup_ibfr LI;
  list_sup_bz_2_list_sup_ibfr(&LI, &LS);
  EXPECT_EQ(LI.count, 1u);
  EXPECT_EQ(LI.head->elt->count, 2u);

  list_vect_ibfr LB;
  list_vect_ibfr_init(&LB);
  vect_ibfr W;
  vect_ibfr_init_d(&W, 1);
  mpfi_interv_si(&W.elts[0], 1, 2);
  list_vect_ibfr_append(&LB, &W);
  list_vect_br LR;
  // Each box converts to its midpoints, so [1,2] gives 3/2.
  list_vect_ibfr_2_list_vect_br(&LR, &LB);
  ASSERT_EQ(LR.count, 1u);
  EXPECT_EQ(brtext(&LR.head->elt->elts[0]), "3/2");
}

}  // namespace

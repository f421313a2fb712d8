/* Conversions between shapes: numbers to intervals and back exactly,
 * root intervals to boxes, sparse to dense and modular images. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include <string>

#include "domain_test_util.h"
#include "polynomials/conv.h"
#include "polynomials/mmprimes.h"
#include "qk_test_util.h"

namespace {

class Conv : public QkNumericTest {
 protected:
  void SetUp() override {
    QkNumericTest::SetUp();
    mark_heap(qk_default_heap);
  }
  void TearDown() override {
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    QkNumericTest::TearDown();
  }
};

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
  mpfr_exp_t e = mpfr_get_z_2exp(z, x);
  mpq_set_z(q, z);
  if (e < 0)
    mpq_div_2exp(q, q, -e);
  else
    mpq_mul_2exp(q, q, e);
  char *s = mpq_get_str(nullptr, 10, q);
  std::string r(s);
  void (*freefn)(void *, size_t);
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
  rn_bz *rec = rn_bz_create(&P, &l, 2, &r, 2);
  for (i64 side : {1, -1}) {
    rec->side = side;
    ibfr_t I;
    rn_bz_2_ibfr(&I, rec);
    EXPECT_EQ(exact(&I.left), side > 0 ? "1/2" : "-3/4");
    EXPECT_EQ(exact(&I.right), side > 0 ? "3/4" : "-1/2");
    EXPECT_EQ(mpfr_get_default_prec(), 63);
  }
  /* ends finer than the default precision stay exact */
  binrat_t fl = br_of("1", 300), fr = br_of("3", 301);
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
  ibfr_2_br(&q, &I);
  EXPECT_EQ(brtext(&q), "3/2");
  mpfi_interv_si(&I, -3, 3);
  ibfr_2_br(&q, &I);
  EXPECT_EQ(brtext(&q), "0");
  /* ends of 200 bits 2^-199 apart: the midpoint needs 201 bits, more than
   * the default precision holds, and must still lie strictly inside */
  mpfi_set_prec(&I, 200);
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
  ibfr_2_br(&q, &I);
  EXPECT_EQ(brtext(&q), "0");

  vect_ibfr W;
  vect_ibfr_init_d(&W, 2);
  mpfi_interv_si(&W.elts[0], 1, 2);
  mpfi_interv_si(&W.elts[1], -5, -4);
  vect_br V;
  vect_br_init_d(&V, 2);
  vect_ibfr_2_vect_br(&V, &W);
  EXPECT_EQ(brtext(&V.elts[0]), "3/2");
  EXPECT_EQ(brtext(&V.elts[1]), "-9/2");
}

bz_t bz_of(const char *s) {
  bz_t z;
  mpz_init_set_str(&z, s, 10);
  return z;
}

TEST_F(Conv, PrimeChoiceSkipsDivisorsAndStopsAtTheTableEnd) {
  bz_t one = bz_of("1"), p1 = bz_of("2147483629"), p12 = bz_of("0");
  mpz_mul_ui(&p12, &p1, 2147483587u);
  EXPECT_EQ(choose_prime32(&one, &one, 0), 1u);
  EXPECT_EQ(choose_prime32(&p1, &one, 0), 2u);
  EXPECT_EQ(choose_prime32(&one, &p12, 0), 3u);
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
  s.j = QK_PRIMES32_NB - 2;
  ASSERT_TRUE(qk_mm_primes_next(&s, &one, &one));
  EXPECT_EQ(s.p, tab_primes32[QK_PRIMES32_NB - 1]);
  /* the next primes are those PARI/GP finds below the table */
  bz_t skip;
  u32 below[3];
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
  ASSERT_TRUE(qk_mm_primes_next(&t, &one, &one));
  mpz_set_ui(&skip, t.p);
  qk_mm_primes u = s;
  ASSERT_TRUE(qk_mm_primes_next(&u, &skip, &one));
  EXPECT_LT(u.p, t.p);
  /* the walk ends at the floor */
  s.p = QK_MM_PRIME_FLOOR + 3;
  s.j = QK_PRIMES32_NB + 100;
  EXPECT_FALSE(qk_mm_primes_next(&s, &one, &one));
  EXPECT_EQ(s.p, QK_MM_PRIME_FLOOR + 3);
}

}  // namespace

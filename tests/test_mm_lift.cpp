/* Lifting residue matrices: product-tree Chinese remaindering against
 * direct GMP arithmetic, rational reconstruction, and whole runs in which
 * random big-integer and rational matrices, reduced modulo many table
 * primes pass after pass, come back exactly with every flag final. */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "linalg_test_util.h"
#include "qk3/qk3_chinese.h"
#include "runtime/qk_ratrecon.h"
#include "zerodim/gred.h"
#include "zerodim/mm_lift.h"

namespace {

class MmLiftTest : public QkHeapScopeTest {
 protected:
  void TearDown() override {
    alg_verb = 0;
    QkHeapScopeTest::TearDown();
  }
};

/* A random integer of up to bits bits, negative with probability 1/2
 * when sign is set. */
void random_bz(mpz_t z, gmp_randstate_t st, u32 bits, bool sign) {
  mpz_urandomb(z, st, bits);
  if (sign && (mpz_get_ui(z) & 1)) mpz_neg(z, z);
}

/* The residue of num/den modulo p (den prime to p). */
u32 image(const mpq_t q, u32 p) {
  u32 n = (u32)mpz_fdiv_ui(mpq_numref(q), p), d = (u32)mpz_fdiv_ui(mpq_denref(q), p);
  return lzp_mul_p(n, _i_inv_lzp(d, p), p);
}

TEST_F(MmLiftTest, ProductTreeLiftIsTheCrtValue) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  /* ring sizes that are powers of two, and ring sizes that are not */
  for (u32 nb : {1u, 2u, 5u, 8u, 10u, 64u}) {
    lmzp_init_ring(nb, 100);
    compute_tables_mlzp();
    mpz_t P, x, y;
    mpz_inits(P, x, y, NULL);
    mpz_set_ui(P, 1);
    for (u32 t = 0; t < nb; t++) mpz_mul_ui(P, P, _mlzpt[t]);
    mlzp a;
    mlzp_init(&a);
    for (int k = 0; k < 20; k++) {
      mpz_urandomm(x, st, P);
      if (k == 0) mpz_set_ui(x, 0);
      if (k == 1) mpz_sub_ui(x, P, 1);
      bz_2_mlzp(&a, x);
      lift_mlzp(y, &a);
      EXPECT_EQ(mpz_cmp(x, y), 0) << "nb=" << nb << " k=" << k;
    }
  }
  gmp_randclear(st);
}

TEST_F(MmLiftTest, ReductionsAgreeAndFlagAPrimeDividingTheDenominator) {
  lmzp_init_ring(5, 3);
  mpz_t c, d;
  mpz_init_set_str(c, "-98765432109876543210987654321098765432109876543210", 10);
  mpz_init_set_ui(d, 6);
  mlzp a, b;
  mlzp_init(&a);
  mlzp_init(&b);
  bz_2_mlzp(&a, c);
  bz_2_mlzp_2(&b, c);
  for (u32 t = 0; t < 5; t++) {
    EXPECT_EQ(a[t], (u32)mpz_fdiv_ui(c, _mlzpt[t]));
    EXPECT_EQ(b[t], a[t]);
  }
  /* W / d with d = 6, then d a multiple of prime 2 */
  vect_bz W;
  vect_bz_init_d(&W, 3);
  mpz_set(&W.elts[0], c);
  mpz_set_si(&W.elts[2], -5);
  vect_mlzp V;
  vect_mlzp_init_d(&V, 3);
  vect_bz_2_mlzp(&V, &W, d);
  for (u32 t = 0; t < 5; t++) {
    const u32 p = _mlzpt[t];
    EXPECT_EQ(lzp_mul_p(V.elts[0][t], 6, p), a[t]);
    EXPECT_EQ(V.elts[1][t], 0u);
    EXPECT_EQ(lzp_mul_p(V.elts[2][t], 6, p), p - 5);
    EXPECT_EQ(_mlzpbad[t], 0u);
  }
  mpz_mul_ui(d, d, _mlzpt[2]);
  vect_bz_2_mlzp(&V, &W, d);
  for (u32 t = 0; t < 5; t++) EXPECT_EQ(_mlzpbad[t], t == 2 ? 1u : 0u);
}

TEST_F(MmLiftTest, RationalReconstruction) {
  lmzp_init_ring(2, 0);
  mpz_t M, N, u;
  mpz_inits(M, N, u, NULL);
  mpz_set_ui(M, _mlzpt[0]);
  mpz_mul_ui(M, M, _mlzpt[1]);
  mpz_fdiv_q_2exp(N, M, 1);
  mpz_sqrt(N, N);
  mpq_t q;
  mpq_init(q);
  u32 fail = 7;
  struct Case {
    const char *value; /* a fraction whose image is reconstructed */
  } cases[] = {{"0"}, {"1/3"}, {"-22/7"}, {"123456789/1000003"}};
  for (const Case &c : cases) {
    mpq_t v;
    mpq_init(v);
    mpq_set_str(v, c.value, 10);
    mpq_canonicalize(v);
    mpz_t inv;
    mpz_init(inv);
    mpz_invert(inv, mpq_denref(v), M);
    mpz_mul(u, mpq_numref(v), inv);
    mpz_fdiv_r(u, u, M);
    int r = br_chineese_2(q, u, M, &fail, N);
    EXPECT_EQ(r, 1) << c.value;
    EXPECT_EQ(fail, 0u) << c.value;
    EXPECT_TRUE(mpq_equal(q, v)) << c.value;
  }
  /* u = N: no fraction with both parts below N behind it */
  alg_verb = 2;
  EXPECT_EQ(stderr_written_by([&] { EXPECT_EQ(br_chineese_2(q, N, M, &fail, N), 0); }), "NoLift");
  EXPECT_EQ(fail, 1u);
  EXPECT_EQ(mpq_sgn(q), 0);
  alg_verb = 0;
  /* a residue sharing a large factor with M has no fraction behind it */
  mpz_set_ui(u, _mlzpt[0]);
  EXPECT_EQ(br_chineese_2(q, u, M, &fail, N), 0);
  EXPECT_EQ(fail, 1u);
  /* the one-gcd variant finds 1/3 from its inverse */
  mpz_set_ui(u, 3);
  mpz_invert(u, u, M);
  alg_verb = 2;
  EXPECT_EQ(stderr_written_by([&] { EXPECT_EQ(br_chineese_3(q, u, M, &fail, N), 1); }), "/L/");
  EXPECT_EQ(mpq_cmp_si(q, 1, 3), 0);
}

/* A matrix of rationals (an integer matrix when den_bits = 0) lifted
 * pass after pass from its images modulo 4 new table primes each time,
 * until a pass changes nothing. */
void lift_until_stable(u32 rows, u32 cols, u32 num_bits, u32 den_bits, u64 seed) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, seed);
  std::vector<__mpq_struct> want(rows * cols);
  /* the entries of a column share most of their denominator, as RUR
   * polynomials do */
  for (u32 c = 0; c < cols; c++) {
    mpz_t common;
    mpz_init(common);
    random_bz(common, st, den_bits, false);
    mpz_add_ui(common, common, 1);
    for (u32 r = 0; r < rows; r++) {
      mpq_ptr q = &want[r * cols + c];
      mpq_init(q);
      random_bz(mpq_numref(q), st, num_bits, true);
      if (r % 3 == 2) mpz_set_ui(mpq_numref(q), 0);
      mpz_set(mpq_denref(q), common);
      if (r % 2 == 1) mpz_mul_ui(mpq_denref(q), mpq_denref(q), 3 + r);
      mpq_canonicalize(q);
    }
  }
  mat_bz Z;
  mat_br Q;
  mat_mlzp R;
  mat_bz_init_d(&Z, rows, cols);
  mat_br_init_d(&Q, rows, cols);
  std::vector<u32> flags(rows * cols, 1);
  mpz_t M;
  mpz_init_set_ui(M, 1);
  u32 changed = 1, pass = 0;
  const u32 nb = 4;
  while (changed) {
    ASSERT_LT(pass, 60u) << "no convergence";
    lmzp_init_ring(nb, 1 + nb * pass);
    compute_tables_mlzp();
    mat_mlzp_init_d(&R, rows, cols);
    for (u32 r = 0; r < rows; r++)
      for (u32 c = 0; c < cols; c++)
        for (u32 t = 0; t < nb; t++) R.rows[r].elts[c][t] = image(&want[r * cols + c], _mlzpt[t]);
    if (pass == 0)
      mat_lmzp_chineese_2(&Z, &R, M, flags.data());
    else
      mat_bz_chineese_2(&Z, &R, M, flags.data());
    mat_br_chineese_2(&Q, &Z, M, &changed, flags.data());
    pass++;
  }
  EXPECT_GT(pass, 1u);
  for (u32 r = 0; r < rows; r++)
    for (u32 c = 0; c < cols; c++) {
      EXPECT_TRUE(mpq_equal(&Q.rows[r].elts[c], &want[r * cols + c])) << r << "," << c;
      EXPECT_EQ(flags[r * cols + c], 0u);
    }
  gmp_randclear(st);
}

TEST_F(MmLiftTest, BigIntegerMatricesComeBackOnceStable) {
  lift_until_stable(6, 5, 400, 0, 11);
  lift_until_stable(3, 9, 40, 0, 12);
}

TEST_F(MmLiftTest, RationalMatricesComeBackOnceStable) {
  lift_until_stable(7, 4, 120, 90, 21);
  lift_until_stable(12, 2, 20, 200, 22);
}

/* A zero entry is final after the first pass; a pending entry needs two
 * equal reconstructions; a failure stops the pass and reports a change. */
TEST_F(MmLiftTest, StabilityFlagsAndTraces) {
  lmzp_init_ring(2, 0);
  compute_tables_mlzp();
  mat_mlzp R;
  mat_mlzp_init_d(&R, 2, 1);
  mlzp_set_i(&R.rows[1].elts[0], -4);
  mat_bz Z;
  mat_br Q;
  mat_bz_init_d(&Z, 2, 1);
  mat_br_init_d(&Q, 2, 1);
  u32 flags[2] = {1, 1}, changed = 9;
  mpz_t M;
  mpz_init_set_ui(M, 1);
  mat_lmzp_chineese_2(&Z, &R, M, flags);
  alg_verb = 2;
  EXPECT_EQ(stderr_written_by([&] { mat_br_chineese_2(&Q, &Z, M, &changed, flags); }), "![0]!{1}\n");
  EXPECT_EQ(changed, 1u);
  EXPECT_EQ(flags[0], 0u);
  EXPECT_EQ(flags[1], 1u);
  EXPECT_EQ(mpq_cmp_si(&Q.rows[1].elts[0], -4, 1), 0);
  /* the same lifts again confirm the entry: nothing changed */
  EXPECT_EQ(stderr_written_by([&] { mat_br_chineese_2(&Q, &Z, M, &changed, flags); }), "![1]\n");
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(flags[1], 0u);
  mpz_set_str(&Z.rows[1].elts[0], "1234567890123456789", 10);
  mpq_set_si(&Q.rows[1].elts[0], 0, 1);
  flags[1] = 1;
  EXPECT_EQ(stderr_written_by([&] { mat_br_chineese_2(&Q, &Z, M, &changed, flags); }), "!NoLift%1\n");
  EXPECT_EQ(changed, 1u);
  EXPECT_EQ(flags[1], 1u);
}

TEST_F(MmLiftTest, PrimesPerPass) {
  struct {
    u64 b;
    u32 r;
  } near[] = {{0, 2}, {31, 2}, {32, 2}, {64, 4}, {100, 4}, {2000, 64}, {(u64)1 << 40, 1u << 31}};
  for (auto c : near) EXPECT_EQ(pow2near(c.b), c.r) << c.b;
  struct {
    u32 n, r;
  } near2[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}};
  for (auto c : near2) EXPECT_EQ(pow2near_2(c.n), c.r) << c.n;
  mpz_t a, b;
  mpz_init_set_si(a, -7);
  mpz_init_set_si(b, 7);
  EXPECT_EQ(bz_abs_cmp(a, b), 0);
  mpz_set_si(b, 8);
  EXPECT_EQ(bz_abs_cmp(a, b), -1);
  mpz_set_si(b, -100);
  EXPECT_EQ(bz_abs_cmp(a, b), 1);
  bz_swap(a, b);
  EXPECT_EQ(mpz_get_si(a), -100);
}

smp_bz read_smp(const std::string &text) {
  smp_bz p;
  QkTextIn in(text);
  EXPECT_EQ(sp_pp_bz_read_buff(&in.buf, &p), 1) << text;
  return p;
}

/* Polynomials over the integers to the ring and back: the images lift to
 * the same coefficients, each polynomial sign-normalised. */
TEST_F(MmLiftTest, PolynomialsThroughTheRingAndBack) {
  static char x[] = "x", y[] = "y";
  char *names[] = {x, y};
  pp_ring_init_set(names, 2, PP_ORDER_DRL);
  lmzp_init_ring(4, 40);
  compute_tables_mlzp();
  smp_bz a = read_smp("-2*x+3"), b = read_smp("3*x^2*y-5*y+1099511627776");
  list_smp_bz G;
  list_smp_bz_init(&G);
  list_smp_bz_append(&G, &a);
  list_smp_bz_append(&G, &b);
  EXPECT_EQ(maxcoeff_in_smp_bz(&a), 2u);
  EXPECT_EQ(maxcoeff_in_list_smp_bz(&G), 41u); /* 2^40 */
  smp_mlzp am, bm;
  smp_bz2smp_mlzp(&am, &a);
  smp_bz2smp_mlzp(&bm, &b);
  EXPECT_EQ(am.head->elt->coef[3], _mlzpt[3] - 2);
  list_smp_mlzp L;
  list_smp_mlzp_init(&L);
  list_smp_mlzp_append(&L, &am);
  list_smp_mlzp_append(&L, &bm);
  list_smp_br R;
  u32 fail = 0;
  list_smp_mlzp_lift(&R, &L, &fail);
  EXPECT_EQ(fail, 0u);
  EXPECT_EQ(written_by([&](FILE *f) { list_smp_br_out_2(&R, f); }),
            "[2/1*x-3/1,3/1*x^2*y-5/1*y+1099511627776/1]");
  mon_pp_br m;
  mon_pp_mlzp2mon_pp_br(&m, bm.head->next->elt, &fail);
  EXPECT_EQ(mpq_cmp_si(&m.coef, -5, 1), 0);
  EXPECT_EQ(fail, 0u);
}

/* The shared Euclid steps keep r = s u mod M and stop at the bound; the
 * kernel's reconstruction and the engine's twin find the same fraction. */
TEST_F(MmLiftTest, HalfGcdextKeepsTheCofactorRelationAndTwinsAgree) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 25);
  mpz_t M, N, S, u, r0, r1, s0, s1, t, num, den;
  mpz_inits(M, N, S, u, r0, r1, s0, s1, t, num, den, NULL);
  mpz_set_str(M, "340282366920938463463374607431768211507", 10); /* a prime near 2^128 */
  mpz_fdiv_q_2exp(N, M, 1);
  mpz_sqrt(N, N);
  mpz_sub_ui(S, N, 1);
  mpq_t q, v;
  mpq_inits(q, v, NULL);
  for (int i = 0; i < 200; i++) {
    /* a fraction with both parts below N, or (every fourth) a random residue */
    random_bz(mpq_numref(v), st, 62, true);
    mpz_urandomb(mpq_denref(v), st, 62);
    mpz_add_ui(mpq_denref(v), mpq_denref(v), 1);
    mpq_canonicalize(v);
    mpz_invert(t, mpq_denref(v), M);
    mpz_mul(u, mpq_numref(v), t);
    if (i % 4 == 3) mpz_urandomb(u, st, 127);
    mpz_fdiv_r(u, u, M);
    for (int s_bound = 0; s_bound < 2; s_bound++) {
      mpz_set(r0, M);
      mpz_set(r1, u);
      mpz_set_ui(s0, 0);
      mpz_set_ui(s1, 1);
      qk_half_gcdext(r0, r1, s0, s1, N, s_bound);
      mpz_mul(t, s1, u);
      mpz_sub(t, r1, t);
      EXPECT_TRUE(mpz_divisible_p(t, M)) << i;
      EXPECT_TRUE(mpz_sgn(r1) == 0 || mpz_cmpabs(r1, N) < 0 || (s_bound && mpz_cmpabs(s1, N) >= 0)) << i;
    }
    u32 fail = 0;
    int ok = br_chineese_2(q, u, M, &fail, N);
    i32 fail3 = 0;
    qk3_mq_chinese_new(num, den, u, M, &fail3, S);
    ASSERT_EQ(ok, fail3 == 0) << i;
    if (i % 4 != 3) {
      EXPECT_TRUE(ok && mpq_equal(q, v)) << i;
    }
    if (ok) {
      EXPECT_EQ(mpz_cmp(mpq_numref(q), num), 0) << i;
      EXPECT_EQ(mpz_cmp(mpq_denref(q), den), 0) << i;
    }
  }
  gmp_randclear(st);
}

}  // namespace

/* Engine prime records, scalars, lazy accumulators and residue arrays. */
#include <gtest/gtest.h>

#include "up_zp_test_util.h"

namespace {

// zp_set_prime fills all three constants from the prime alone. For p = 7 the power is 2, because
// 2^3 ≡ 1 mod 7 and 64 = 3*21 + 1.
TEST(Qk3Zp, PrimeRecordsCarryTheirReductionConstants) {
  struct Case {
    u32 p, pow64;
    u64 bound;
  } cases[] = {{2145338339u, 254534965u, 0xC020B7EE6E43EC7Bull}, {7u, 2u, UINT64_MAX - 36}};
  for (const Case &c : cases) {
    zp_session zs;
    zp_set_prime(c.p, &zs);
    EXPECT_EQ(zs.QK3_PRIME, c.p);
    EXPECT_EQ(zs.QK3_2_64_MOD_P, c.pow64);
    EXPECT_EQ(zs.QK3_BOUND, c.bound);
    // Recomputes 2^64 mod p in 128-bit arithmetic, so the expected table cannot drift from the
    // definition.
    EXPECT_EQ(zs.QK3_2_64_MOD_P, (u32)(((unsigned __int128)1 << 64) % c.p));
  }
  zp_session zs;
  zp_session_init(&zs);
  EXPECT_EQ(zs.QK3_PRIME, QK3_FIRST_PRIME);
  EXPECT_EQ(zs.QK3_BOUND, 0xC020B7EE6E43EC7Bull);
}

TEST(Qk3Zp, NextPrimeMovesOnlyThePrimeField) {
  zp_session zs;
  zp_session_init(&zs);
  // zp_get_next_prime only reports the next prime, while zp_next_prime also stores it in
  // QK3_PRIME.
  EXPECT_EQ(zp_get_next_prime(&zs), 2145338357u);
  EXPECT_EQ(zs.QK3_PRIME, QK3_FIRST_PRIME);
  EXPECT_EQ(zp_next_prime(&zs), 2145338357u);
  EXPECT_EQ(zs.QK3_PRIME, 2145338357u);
  EXPECT_EQ(zs.QK3_2_64_MOD_P, 254534965u); /* refreshed by zp_set_prime only */
  /* The next primes agree with GMP's search. */
  mpz_t z;
  // 2147483000 is even, so the search starts from a non-prime value; five steps near 2^31 are
  // compared with GMP, and mpz_get_ui fits in u32 there.
  mpz_init_set_ui(z, 2147483000u);
  zp_set_prime(2147483000u, &zs);
  for (int i = 0; i < 5; i++) {
    mpz_nextprime(z, z);
    EXPECT_EQ(zp_next_prime(&zs), (u32)mpz_get_ui(z));
  }
}

// The failure bodies must be plain function pointers for engine_failure_of, so the session they
// change is global and is inspected afterwards.
zp_session g_zs;
void next_prime_past_the_limit(void) {
  zp_set_prime(2147483647u, &g_zs); /* the last prime below 2^31 */
  zp_next_prime(&g_zs);
}
void next_prime_query_past_the_limit(void) {
  zp_set_prime(2147483647u, &g_zs);
  zp_get_next_prime(&g_zs);
}
void inverse_of_zero(void) {
  zp_session_init(&g_zs);
  _i_inv_zp(0, &g_zs);
}

TEST(Qk3Zp, ExhaustedPrimesAndInverseOfZeroStopTheCommand) {
  std::string msg;
  for (void (*body)(void) : {next_prime_past_the_limit, next_prime_query_past_the_limit}) {
    EXPECT_EQ(engine_failure_of(body, &msg), "Fatal Error in QK");
    EXPECT_EQ(msg, "No more prime greater than 2145338339 and 2147483647 and less than 2147483647");
    // A failed search leaves the prime where zp_set_prime put it.
    EXPECT_EQ(g_zs.QK3_PRIME, 2147483647u);
  }
  EXPECT_EQ(engine_failure_of(inverse_of_zero, &msg), "Fatal Error in QK");
  EXPECT_NE(msg.find("qk3_zp"), std::string::npos);
}

TEST(Qk3Zp, InversesAndPowers) {
  std::mt19937_64 rng(7);
  for (u32 p : {7u, 65537u, 2145338339u}) {
    zp_session zs;
    zp_set_prime(p, &zs);
    EXPECT_EQ(_i_inv_zp(1, &zs), 1u);
    EXPECT_EQ(_i_inv_zp(p - 1, &zs), p - 1);
    EXPECT_EQ(pow_zp(5, 0, &zs), 1u);
    EXPECT_EQ(pow_zp(5, -3, &zs), 1u);
    for (int i = 0; i < 200; i++) {
      // a lies in [1, p-1], never 0, whose inverse stops the command.
      u32 a = 1 + (u32)(rng() % (p - 1));
      EXPECT_EQ((u64)a * _i_inv_zp(a, &zs) % p, 1u) << a;
      i32 n = (i32)(rng() % 40);
      u64 r = 1;
      for (i32 k = 0; k < n; k++) r = r * a % p;
      EXPECT_EQ(pow_zp(a, n, &zs), r);
      // p < 2^31, so p - 1 fits an i32 exponent.
      EXPECT_EQ(pow_zp(a, (i32)(p - 1), &zs), 1u); /* Fermat */
    }
  }
}

TEST(Qk3Zp, LazyAccumulatorsReduceToTheExactSum) {
  zp_session zs;
  zp_session_init(&zs);
  u32 p = zs.QK3_PRIME;
  std::mt19937_64 rng(3);
  ldzp acc = {0, 0};
  unsigned __int128 exact = 0;
  u64 lazy = 0;
  zp b[3] = {p - 1, p - 2, 5};
  u64 dz[3] = {0, 0, 0};
  ldzp lz[3] = {{0, 0}, {0, 0}, {0, 0}};
  // Each product is below p^2 < 2^62, so about every fourth term passes 2^64; acc must count those
  // carries.
  for (int i = 0; i < 100000; i++) {
    u32 x = (u32)(rng() % p), y = (u32)(rng() % p);
    _internal_ldzp_daddmul(&acc, x, y, &zs);
    _internal_ldzp_dadd(&acc, y, &zs);
    exact += (unsigned __int128)x * y + y;
    array_dzp_daddmul_zp(dz, x, b, 0, 2, &zs);
    array_ldzp_daddmul_zp(lz, x, b, 0, 2, &zs);
    // Only slot 0, with b[0] = p - 1, is checked against this reduced reference.
    lazy = (lazy + (u64)x * (p - 1)) % p;
  }
  EXPECT_GT(acc.carries, 0u);
  EXPECT_EQ(ldzp_reduce(&acc, &zs), (u32)(exact % p));
  // dz is not reduced by the array call, so it is compared only modulo p.
  EXPECT_EQ(dz[0] % p, lazy);
  EXPECT_EQ(ldzp_reduce(&lz[0], &zs), (u32)lazy);
}

TEST(Qk3Zp, ResidueArrayOperations) {
  zp_session zs;
  zp_set_prime(7, &zs);
  zp a[4] = {1, 2, 3, 6}, b[4] = {6, 5, 0, 6}, r[4];
  // r = a - b mod 7: 1-6 = -5 gives 2, 2-5 = -3 gives 4, 3-0 = 3, 6-6 = 0.
  array_zp_sub(r, a, b, 0, 3, &zs);
  EXPECT_EQ(Coeffs(r, r + 4), (Coeffs{2, 4, 3, 0}));
  // r = a + 3*b: 1+18 = 19 gives 5, 2+15 = 17 gives 3, 3+0 = 3, 6+18 = 24 gives 3.
  array_zp_addmul(r, a, 3, b, 0, 3, &zs);
  EXPECT_EQ(Coeffs(r, r + 4), (Coeffs{5, 3, 3, 3}));
  // Adds 1*a only over the inclusive range 1..2: r[1] = 3+2 = 5 and r[2] = 3+3 = 6.
  array_zp_daddmul(r, 1, a, 1, 2, &zs);
  EXPECT_EQ(Coeffs(r, r + 4), (Coeffs{5, 5, 6, 3}));
  array_zp_dscalarmul(r, 2, 0, 3, &zs);
  EXPECT_EQ(Coeffs(r, r + 4), (Coeffs{3, 3, 5, 6}));
  // Multiplies every entry by the inverse of r[3] = 6, so the last entry becomes 1.
  array_zp_normalize_last(r, 3, &zs); /* 1/6 = 6 mod 7 */
  EXPECT_EQ(Coeffs(r, r + 4), (Coeffs{4, 4, 2, 1}));
  zp z[4] = {0, 3, 0, 0};
  EXPECT_EQ(array_zp_max_index_not_zero(z, 0, 3), 1);
  // Index 1 is still returned when the second argument is 2.
  EXPECT_EQ(array_zp_max_index_not_zero(z, 2, 3), 1);
}

TEST(Qk3Zp, IntegerArraysContentAndResidues) {
  __mpz_struct a[3];
  mpz_t g;
  mpz_init_set_si(&a[0], 6);
  mpz_init_set_si(&a[1], -10);
  mpz_init_set_si(&a[2], 15);
  // g starts at 0 and is reset before the second call. The result is 1 over indices 0..2 and
  // gcd(6,10) = 2 over 0..1.
  mpz_init_set_ui(g, 0);
  array_mz_cont(g, a, 2);
  EXPECT_EQ(mpz_get_ui(g), 1u);
  mpz_set_ui(g, 0);
  array_mz_cont(g, a, 1);
  EXPECT_EQ(mpz_get_ui(g), 2u);
  zp_session zs;
  zp_set_prime(7, &zs);
  zp r[3];
  // Negative values map to nonnegative residues: -10 + 14 = 4, and 15 mod 7 = 1.
  array_mz_2_array_zp(r, a, 2, &zs);
  EXPECT_EQ(Coeffs(r, r + 3), (Coeffs{6, 4, 1}));
}

struct Qk3ZpArrays : UpZpTest {};

TEST_F(Qk3ZpArrays, EuclideanDivisionAndGcd) {
  u32 p = zs.QK3_PRIME;
  /* x^2 - 1 = (x + 1)(x - 1) */
  zp a[3] = {p - 1, 0, 1}, b[2] = {p - 1, 1}, q[2] = {0, 0}, r[2];
  // The exact divisions return -1, and the in-place one returns 0 with the constant remainder 3,
  // so the return value follows the remainder's degree.
  EXPECT_EQ(array_zp_euclidean_div(q, r, a, 2, b, 1, &zs), -1);
  EXPECT_EQ(Coeffs(q, q + 2), (Coeffs{1, 1}));
  zp c[1] = {3}, q2[3] = {0, 0, 0};
  EXPECT_EQ(array_zp_euclidean_div(q2, NULL, a, 2, c, 0, &zs), -1);
  // Dividing x^2 - 1 by the constant 3 gives the leading quotient coefficient 1/3.
  EXPECT_EQ((u64)q2[2] * 3 % p, 1u);
  /* In place: the remainder of x^2 + 2 by x - 1 is 3. */
  zp d[3] = {2, 0, 1};
  // The remainder overwrites the dividend when both are d and q is NULL.
  EXPECT_EQ(array_zp_euclidean_div(NULL, d, d, 2, b, 1, &zs), 0);
  EXPECT_EQ(d[0], 3u);
  /* Coprime arrays: gcd 1; (x-1)(x-2) with (x-1)(x+5): x - 1 up to a unit. */
  zp e[3] = {2, p - 3, 1}, f[3] = {p - 5, 4, 1}, u[2] = {p - 1, 1}, w[3] = {5, 0, 1};
  zp *pa = e, *pb = f;
  // The pointers are passed by address because pa is read afterwards as the gcd's coefficients.
  i32 dg = array_zp_dgcd(&pa, 2, &pb, 2, &zs);
  ASSERT_EQ(dg, 1);
  EXPECT_EQ((u64)pa[0] * _i_inv_zp(pa[1], &zs) % p, p - 1);
  pa = u;
  pb = w;
  // w(1) = 6 is nonzero mod p, so the gcd is the constant, which comes out as 1.
  EXPECT_EQ(array_zp_dgcd(&pa, 1, &pb, 2, &zs), 0);
  EXPECT_EQ(pa[0], 1u);
}

TEST_F(Qk3ZpArrays, GcdOfIntegerArraysSkipsPrimesDividingALeadingCoefficient) {
  /* A = p x^2 + x - 2: the first prime p divides lc(A) and is passed
   * over; modulo the next one A(1) = p - 1 != 0, so the gcd with x - 1
   * is the constant lcg = 3. */
  u32 p = zs.QK3_PRIME;
  __mpz_struct A[3], B[2];
  mpz_t lcg;
  mpz_init_set_si(&A[0], -2);
  mpz_init_set_si(&A[1], 1);
  mpz_init_set_ui(&A[2], p);
  mpz_init_set_si(&B[0], -1);
  mpz_init_set_si(&B[1], 1);
  mpz_init_set_ui(lcg, 3);
  zp g[3];
  EXPECT_EQ(qk3_gcd_zp_array_mz(g, A, 2, B, 1, lcg, &zs), 0);
  EXPECT_EQ(g[0], 3u);
  // Unlike zp_next_prime alone, skipping a prime here also refreshes 2^64 mod p.
  EXPECT_EQ(zs.QK3_PRIME, 2145338357u);
  EXPECT_EQ(zs.QK3_2_64_MOD_P, (u32)(((unsigned __int128)1 << 64) % 2145338357u));
  /* A true common factor: 2(x-1)(x+2) and 4(x-1), scaled to lcg = 2. */
  mpz_set_si(&A[0], -4);
  mpz_set_si(&A[1], 2);
  mpz_set_si(&A[2], 2);
  mpz_set_si(&B[0], -4);
  mpz_set_si(&B[1], 4);
  mpz_set_ui(lcg, 2);
  // Returns to the first prime, which divides no leading coefficient of the second pair.
  zp_session_init(&zs);
  // The gcd x - 1 scaled to lcg = 2 is 2x - 2, so g[0] is -2 mod p.
  ASSERT_EQ(qk3_gcd_zp_array_mz(g, A, 2, B, 1, lcg, &zs), 1);
  EXPECT_EQ(g[1], 2u);
  EXPECT_EQ(g[0], zs.QK3_PRIME - 2);
}

}  // namespace

namespace {

std::string engine_text_of(void (*f)(void)) {
  // Output of f goes into out while out lives, and its text is returned before the capture ends.
  OutputCapture out;
  f();
  return out.text;
}

TEST(Qk3Zp, PrintersWriteThroughTheEngineChannel) {
  struct Case {
    void (*print)(void);
    const char *text;
  } cases[] = {
      {[] {
         zp a[3] = {4, 0, 2};
         // Zero terms are printed, highest degree first, each with its sign.
         array_zp_out_pol_style(a, 2, "y");
       },
       "\n+2*y^2+0*y^1+4*y^0\n"},
      {[] {
         // The first field counts multiples of 2^64, and the second is split at 2^32 as 5 +
         // 7*2^32.
         ldzp a[1] = {{3, ((u64)7 << 32) | 5}};
         array_ldzp_out_pol_style(a, 0, "x");
       },
       "\n+(5+7*2^32+3*2^64)*x^0\n"},
      {[] {
         __mpz_struct a[3];
         mpz_init_set_si(&a[0], -3);
         mpz_init_set_si(&a[1], 0);
         mpz_init_set_si(&a[2], 12);
         array_mz_out_pol_style(a, 2, "x");
         // A degree of -1 prints 0, while the degree-2 call skips its zero term.
         array_mz_out_pol_style(a, -1, "x");
       },
       "\n12*x^2-3*x^0\n\n0\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(engine_text_of(c.print), c.text);
}

TEST(Qk3Zp, IntegerArraysSurviveACollectionAsRoots) {
  /* The array lies before the mark; its limbs are made inside the scope. */
  __mpz_struct *a = (__mpz_struct *)qkgc_alloc(2 * sizeof(__mpz_struct), 0);
  qkgc_mark_heap(0);
  mpz_init_set_str(&a[0], "123456789012345678901234567890", 10);
  mpz_init_set_si(&a[1], -77);
  qkgc_alloc(4096, 0); /* garbage between the limbs and the collection */
  // Only this root registration keeps the limbs made after the mark alive through the collection.
  array_mz_set_root(a, 2, 0);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  EXPECT_EQ(qk_str(&a[0]), "123456789012345678901234567890");
  EXPECT_EQ(qk_str(&a[1]), "-77");
  mpfr_t f[2];
  mpfi_t iv[2];
  for (int i = 0; i < 2; i++) {
    mpfr_init2(f[i], 200);
    mpfi_init2(iv[i], 200);
  }
  // 200 bits hold the 30-digit integer (about 97 bits) exactly, so f[1] compares equal to -77.
  array_mz_2_array_mf(f[0], a, 2, MPFR_RNDN);
  array_mz_2_array_mif(iv[0], a, 2, 0);
  EXPECT_EQ(mpfr_cmp_si(f[1], -77), 0);
  EXPECT_TRUE(mpfi_is_inside_z(&a[0], iv[0]) > 0);
}

}  // namespace

/* The seeded generator against the published splitmix64 sequence; the
 * word primes and the primes a walk draws, against GMP. */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/qkprime.h"
#include "runtime/qkrand.h"

TEST(Rand, SplitmixMatchesReferenceSequence) {
  const u64 expect[] = {6457827717110365317ull, 3203168211198807973ull, 9817491932198370423ull,
                        4593380528125082431ull, 16408922859458223821ull};
  u64 s = 1234567;
  for (u64 e : expect) EXPECT_EQ(qk_splitmix64(&s), e);
}

TEST(Rand, SolverDrawsStayInRangeAndRepeatAfterSeed) {
  for (u32 n : {2u, 3u, 2147483629u}) {
    qk_zd_rand_seed(QK_ZD_RAND_SEED);
    u32 first[64];
    for (u32 &x : first) {
      x = qk_zd_rand_nonzero(n);
      EXPECT_GE(x, 1u);
      EXPECT_LE(x, n - 1);
    }
    qk_zd_rand_seed(QK_ZD_RAND_SEED);
    for (u32 x : first) EXPECT_EQ(qk_zd_rand_nonzero(n), x);
  }
}

/* Word primality against GMP around 2^30, 2^31 and 2^32, on squares of
 * primes and on Carmichael numbers. */
TEST(Rand, WordPrimalityAgreesWithGmp) {
  std::vector<u32> n = {0, 1, 2, 3, 4, 561, 1105, 1729, 41041, 65521u * 65521u, 46337u * 46337u, 3215031751u};
  for (u64 base : {0ull, 1ull << 30, 1ull << 31, (1ull << 32) - 2000})
    for (u64 k = 0; k < 2000; k++) n.push_back((u32)(base + k));
  mpz_t z;
  mpz_init(z);
  for (u32 x : n) {
    mpz_set_ui(z, x);
    EXPECT_EQ(qk_u32_is_prime(x), mpz_probab_prime_p(z, 30) != 0) << x;
  }
  mpz_clear(z);
}

/* The walk's draws are primes of [2^30, 2^31), the same for one seed,
 * others for another. */
TEST(Rand, DrawnPrimesLieInTheRangeAndRepeatForASeed) {
  u64 a = 42, b = 42, c = 43;
  mpz_t z;
  mpz_init(z);
  int same = 0;
  for (int i = 0; i < 200; i++) {
    const u32 p = qk_draw_prime31(&a);
    EXPECT_GE(p, 1u << 30);
    EXPECT_LT(p, 1u << 31);
    mpz_set_ui(z, p);
    EXPECT_NE(mpz_probab_prime_p(z, 30), 0) << p;
    EXPECT_EQ(qk_draw_prime31(&b), p);
    same += qk_draw_prime31(&c) == p;
  }
  EXPECT_EQ(same, 0);
  mpz_clear(z);
}

/* A prime the input cannot aim at: the walk's own sequence with the primes
 * at or above the bound, or taken, passed over. */
TEST(Rand, UnaimedPrimesAreTheWalksOwnPassedOverAsExcluded) {
  const u32 bound = 1610612736u; /* 1.5 * 2^30: about half the draws pass */
  u64 walk = 7, ref = 7;
  std::vector<u32> taken;
  for (int i = 0; i < 100; i++) {
    const u32 p = qk_draw_prime31_unaimed(&walk, bound, taken.data(), (u32)taken.size());
    u32 q;
    do q = qk_draw_prime31(&ref);
    while (q >= bound || std::find(taken.begin(), taken.end(), q) != taken.end());
    EXPECT_EQ(p, q);
    EXPECT_LT(p, bound);
    if (i % 3 == 0) taken.push_back(p);
  }
  /* no exclusion: the walk itself */
  walk = ref = 11;
  for (int i = 0; i < 20; i++) EXPECT_EQ(qk_draw_prime31_unaimed(&walk, QK_DRAWN_PRIMES_END, nullptr, 0),
                                         qk_draw_prime31(&ref));
}

/* The seeded generator against the published splitmix64 sequence. */
#include <gtest/gtest.h>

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

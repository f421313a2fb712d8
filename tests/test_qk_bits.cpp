/* The bit sizes shared by the kernel and the engine, against GMP's own
 * bit lengths. */
#include <gmp.h>
#include <gtest/gtest.h>

#include <vector>

#include "qk3/qk3_up_mz.h"
#include "qk3/qk3_up_zp.h"
#include "runtime/qk_bits.h"

/* ceil(log2 n) is the bit length of n - 1 for n >= 2. */
static u32 gmp_log2_up(u64 n) {
  if (n <= 1) return 0;
  mpz_t m;
  mpz_init_set_ui(m, n - 1);
  u32 r = (u32)mpz_sizeinbase(m, 2);
  mpz_clear(m);
  return r;
}

TEST(Bits, CeilingLog2IsTheBitLengthOfThePredecessor) {
  std::vector<u64> ns = {0, 1, 2, 3, 5, ((u64)1 << 63) + 1, UINT64_MAX};
  for (u32 k = 0; k < 64; k++)
    for (u64 n : {((u64)1 << k) - 1, (u64)1 << k, ((u64)1 << k) + 1}) ns.push_back(n);
  for (u64 n : ns) {
    EXPECT_EQ(qk_log2_up(n), gmp_log2_up(n)) << n;
    EXPECT_EQ(qk3_log2_up(n), gmp_log2_up(n)) << n;
    /* the engine's count of halvings is one at least */
    if (n <= (u64)INT32_MAX) {
      EXPECT_EQ(log_binaire_up((i32)n), n <= 2 ? 1 : (i32)gmp_log2_up(n)) << n;
    }
  }
}

TEST(Bits, LargestCoefficientSizeCountsZeroAsOneBit) {
  __mpz_struct a[3];
  const long v[3] = {0, -255, 16};
  for (int i = 0; i < 3; i++) mpz_init_set_si(&a[i], v[i]);
  EXPECT_EQ(qk_mpz_max_bits(a, 0), 0u);
  EXPECT_EQ(qk_mpz_max_bits(a, 1), 1u);
  EXPECT_EQ(qk_mpz_max_bits(a, 3), 8u);
  EXPECT_EQ(array_mz_max_bits(a, 2), 8u);
  EXPECT_EQ(array_mz_max_bits(a, -1), 0u);
  for (__mpz_struct &x : a) mpz_clear(&x);
}

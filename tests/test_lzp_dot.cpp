/* Sums of products modulo a word prime: every road (vector unit and
 * plain loops) against 128-bit sums, at the lengths where the vector
 * loops change step and with residues at p - 1, where the sums are
 * largest. */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/qk_lzp_dot.h"
#include "runtime/qktuning.h"

namespace {

// u128 keeps the reference sums exact: each product of two residues below 2^31 is below 2^62, so
// even 1001 such products stay far below 2^128.
typedef unsigned __int128 u128;

// With residues at p - 1 under the larger primes each product comes near 2^62, so a plain 64-bit
// running sum would wrap after a few terms unless the code under test reduces along the way.
const u32 kPrimes[] = {3, 65537, 2147483629u, 2147483647u};
// 0 checks the empty sum, which must give 0; the pairs around 8, 16, 32 and 256 sit on both sides
// of a step, and 1001 leaves a remainder after steps of 8 or 16.
const u64 kLengths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 255, 256, 1001};

// Top sets every entry to p - 1, Zero to 0, and Random draws from the shared generator.
enum class Fill { Random, Top, Zero };

// The generator advances only for Random fills, so the stream of draws depends on the fills the
// caller asks for, in order.
std::vector<u32> residues(u64 n, u32 p, Fill f, std::mt19937_64 *g) {
  std::vector<u32> v(n + 1); /* one past the end, never read */
  for (u64 i = 0; i < n; i++) v[i] = f == Fill::Top ? p - 1 : f == Fill::Zero ? 0 : (u32)((*g)() % p);
  // The marker is above every prime in kPrimes, so a routine that read past n would fold a value
  // that is no residue into its sum.
  v[n] = 0xdeadbeef;
  return v;
}

// Reduces once at the end; for example p = 3 and x = y = [2, 2] give 8, and 8 % 3 = 2.
u32 dot_ref(const u32 *x, const u32 *y, u64 n, u32 p) {
  u128 s = 0;
  for (u64 i = 0; i < n; i++) s += (u128)x[i] * y[i];
  return (u32)(s % p);
}

/* Runs body once per road; the switch is put back. */
template <class F>
void each_road(F body) {
  // qk_tune is process-wide state read by the routines under test.
  const i32 saved = qk_tune.lzp_vector_loops;
  for (i32 road : {0, 1}) {
    SCOPED_TRACE(road ? "vector road" : "plain road");
    // The trace labels name 0 the plain road and 1 the vector road.
    qk_tune.lzp_vector_loops = road;
    body();
  }
  qk_tune.lzp_vector_loops = saved;
}

TEST(LzpDot, DotProductMatchesWideSums) {
  std::mt19937_64 g(7);
  each_road([&] {
    for (u32 p : kPrimes)
      for (u64 n : kLengths)
        for (Fill f : {Fill::Random, Fill::Top, Fill::Zero}) {
          SCOPED_TRACE(testing::Message() << "p=" << p << " n=" << n << " fill=" << (int)f);
          const qk_lzp_red m = qk_lzp_red_make(p);
          // x takes the requested fill while y is always random, so the Top and Zero cases are
          // each checked against random partners.
          std::vector<u32> x = residues(n, p, f, &g), y = residues(n, p, Fill::Random, &g);
          EXPECT_EQ(qk_lzp_dot(x.data(), y.data(), n, &m), dot_ref(x.data(), y.data(), n, p));
          // The self product with a Top fill gives n(p - 1)^2, the largest sum possible at that
          // length.
          EXPECT_EQ(qk_lzp_dot(x.data(), x.data(), n, &m), dot_ref(x.data(), x.data(), n, p));
        }
  });
}

// qk_lzp_red64 must reduce any 64-bit word, not only sums of products.
TEST(LzpDot, ReductionOfAnyWord) {
  std::mt19937_64 g(11);
  for (u32 p : kPrimes) {
    const qk_lzp_red m = qk_lzp_red_make(p);
    // 0, p - 1 and p bracket the prime; the top two words and both sides of 2^63 probe the high
    // bit.
    for (u64 x : {(u64)0, (u64)p - 1, (u64)p, ~(u64)0, ~(u64)0 - 1, (u64)1 << 63, ((u64)1 << 63) - 1})
      EXPECT_EQ(qk_lzp_red64(x, &m), x % p) << p << " " << x;
    for (int k = 0; k < 1000; k++) {
      const u64 x = g();
      EXPECT_EQ(qk_lzp_red64(x, &m), x % p) << p << " " << x;
    }
  }
}

TEST(LzpDot, MatrixVectorProductAddsToTheTarget) {
  std::mt19937_64 g(13);
  each_road([&] {
    for (u32 p : kPrimes)
      for (u64 n : {(u64)0, (u64)5, (u64)16, (u64)86, (u64)257}) {
        SCOPED_TRACE(testing::Message() << "p=" << p << " n=" << n);
        const qk_lzp_red m = qk_lzp_red_make(p);
        // Row i starts at i * lda, so the three extra columns per row sit between the rows and
        // must be skipped.
        const u64 rows = 9, lda = n + 3; /* rows apart: columns past n are never read */
        // x is all p - 1, the largest entries, against random rows.
        std::vector<u32> A = residues(rows * lda, p, Fill::Random, &g), x = residues(n, p, Fill::Top, &g);
        std::vector<u32> y = residues(rows, p, Fill::Random, &g), want(rows);
        // y[i] and the reduced dot product are both below p, so their sum fits in u64; for p = 3,
        // y = 2 and dot = 2 give 4 % 3 = 1.
        for (u64 i = 0; i < rows; i++) want[i] = (u32)(((u64)y[i] + dot_ref(&A[i * lda], x.data(), n, p)) % p);
        // y is updated in place, so want is computed first from its old values.
        qk_lzp_matvec_add(y.data(), A.data(), lda, rows, x.data(), n, &m);
        for (u64 i = 0; i < rows; i++) EXPECT_EQ(y[i], want[i]) << i;
      }
  });
}

/* Many combinations into one row: the sums stay below 2^63 and keep the
 * residues of the exact ones. */
TEST(LzpDot, LazyRowCombinationKeepsResidues) {
  std::mt19937_64 g(17);
  each_road([&] {
    for (u32 p : kPrimes)
      for (u64 n : {(u64)1, (u64)3, (u64)4, (u64)13, (u64)64}) {
        SCOPED_TRACE(testing::Message() << "p=" << p << " n=" << n);
        const qk_lzp_red m = qk_lzp_red_make(p);
        // acc is a 64-bit accumulator that the routine may leave unreduced; want holds the exact
        // sums.
        std::vector<u64> acc(n, 0);
        std::vector<u128> want(n, 0);
        for (int step = 0; step < 300; step++) {
          // Every third step has b = 0 and passes a null second row, the one-term form.
          const bool single = step % 3 == 0;
          // On odd steps a is p - 1, the largest coefficient.
          const u32 a = step % 2 ? p - 1 : (u32)(g() % p), b = single ? 0 : p - 1;
          std::vector<u32> u = residues(n, p, step % 5 ? Fill::Top : Fill::Random, &g),
                           v = residues(n, p, Fill::Top, &g);
          qk_lzp_axpy2_lazy(acc.data(), a, u.data(), b, single ? nullptr : v.data(), n, &m);
          // After 300 steps near p = 2^31 the exact sums pass 2^70, so acc can only stay within 64
          // bits if the routine reduces it on the way.
          for (u64 j = 0; j < n; j++) want[j] += (u128)a * u[j] + (single ? 0 : (u128)b * v[j]);
        }
        for (u64 j = 0; j < n; j++) {
          // The bound is the stated property of the lazy form; the next check requires that acc
          // still agrees with the exact sum modulo p.
          EXPECT_LT(acc[j], (u64)1 << 63) << j;
          EXPECT_EQ(acc[j] % p, (u64)(want[j] % p)) << j;
        }
      }
  });
}

}  // namespace

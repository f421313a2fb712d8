/* The bit sizes shared by the kernel and the engine, against GMP's own
 * bit lengths. */
#include <gmp.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qk3/qk3_up_mz.h"
#include "qk3/qk3_up_zp.h"
#include "qk_test_util.h"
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

/* The bounds against the roots PARI/GP finds: -log2 of the least distance
 * between distinct roots of f, and of the least |g(a)| over its roots a,
 * stay below them. Mignotte's x^d - 2(a x - 1)^2 has two roots about
 * a^-(d+2)/2 apart, where a x - 1 is as small; then a repeated root,
 * integers, complex roots. */
TEST(Bits, SeparationAndValueBoundsHoldAtGpsRoots) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  /* f, then g */
  const std::pair<const char *, const char *> cases[] = {
      {"x^2-2", "x-1"},
      {"x^3-2", "x^2+x-3"},
      {"x^6-2*(64*x-1)^2", "64*x-1"},
      {"x^20-2*(2^10*x-1)^2", "2^10*x-1"},
      {"(x-1)^3*(x^2-3)", "x^2-2"},
      {"prod(i=1,10,x-i)", "2*x-11"},
      {"x^2+x+1", "3*x"},
  };
  std::string script = "default(realprecision, 100);\n";
  for (const auto &[f, g] : cases)
    script += std::string("f=") + f + "; g=" + g +
              "; r=polroots(f/gcd(f,f')); s=oo; v=oo;"
              " for(i=1,#r, v=min(v,abs(subst(g,x,r[i]))); for(j=i+1,#r, s=min(s,abs(r[i]-r[j]))));"
              " print(Vecrev(f)); print(Vecrev(g)); print(-log(s)/log(2)); print(-log(v)/log(2))\n";
  const std::vector<std::string> lines = qk_lines(qk_gp(script));
  ASSERT_EQ(lines.size(), 4 * (sizeof cases / sizeof cases[0]));
  for (size_t k = 0; k < lines.size(); k += 4) {
    SCOPED_TRACE(cases[k / 4].first);
    u64 deg[2], tau[2];
    for (int p = 0; p < 2; p++) {
      const std::vector<std::string> a = qk_gp_vector(lines[k + p]);
      std::vector<__mpz_struct> z(a.size());
      for (size_t i = 0; i < a.size(); i++) mpz_init_set_str(&z[i], a[i].c_str(), 10);
      deg[p] = a.size() - 1;
      tau[p] = qk_mpz_max_bits(z.data(), z.size());
      for (__mpz_struct &x : z) mpz_clear(&x);
    }
    const double sep = atof(lines[k + 2].c_str()), val = atof(lines[k + 3].c_str());
    EXPECT_GE((double)qk_root_sep_bits(deg[0], tau[0]), sep);
    EXPECT_GE((double)qk_root_value_bits(deg[0], tau[0], deg[1], tau[1]), val);
  }
}

/* The bounds hold at the ends of their ranges: no wrap. */
TEST(Bits, SeparationBoundsSaturate) {
  EXPECT_EQ(qk_root_sep_bits(0, 100), 0);
  EXPECT_EQ(qk_root_sep_bits(1, 100), 0);
  EXPECT_EQ(qk_root_sep_bits(2, 5), 5 + 3 * 2);
  EXPECT_EQ(qk_root_sep_bits(UINT64_MAX, 2), INT64_MAX);
  EXPECT_EQ(qk_root_sep_bits(1u << 20, UINT64_MAX), INT64_MAX);
  EXPECT_EQ(qk_root_value_bits(UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX), INT64_MAX);
}

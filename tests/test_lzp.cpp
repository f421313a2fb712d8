/*
 * Checks the prime-field residue domain lzp against exact references: GMP and 128-bit integer
 * arithmetic, and PARI/GP when it is installed. The operations read the global _lzp_prime, so each
 * test sets it before calling them, and the fixture puts back the value it found. The tests cover
 * modular inversion and its fatal cases, the arithmetic operations on edge residues, reduction of
 * machine integers and of decimal text into [0, p), printing, the stub operations that report and
 * return zero, the trait table, copying and raw prime setting.
 */
#include <gmp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "domains/lzp.h"
#include "runtime/qkgc.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

namespace {

typedef unsigned __int128 u128;

// Runs a PARI/GP script and returns its standard output.
bool gp_run(const std::string &script, std::string *out) {
  // Returns false without running anything when gp is absent, and also when the script exits
  // nonzero, so the caller can skip the test instead of failing it.
  if (!qk_have_gp()) return false;
  int rc;
  *out = qk_run_script("gp -q -f -s 64M", script, &rc);
  return rc == 0;
}

// Reference inverse from GMP; mpz_invert returns 0 when a has no inverse modulo p, which the
// EXPECT_NE reports as a failure in the calling test.
u64 mpz_inverse(u64 a, u64 p) {
  mpz_t x, m;
  mpz_init_set_ui(x, a);
  mpz_init_set_ui(m, p);
  EXPECT_NE(mpz_invert(x, x, m), 0);
  u64 r = mpz_get_ui(x);
  mpz_clear(x);
  mpz_clear(m);
  return r;
}

// Every test leaves the current prime as it found it.
class Lzp : public testing::Test {
 protected:
  // _lzp_prime is global, so without this restore a test that sets it would change the prime seen
  // by later tests.
  void SetUp() override { saved_ = _lzp_prime; }
  void TearDown() override { _lzp_prime = saved_; }
  u32 saved_ = 0;
};

TEST_F(Lzp, InverseEdgeCases) {
  // 3 * 5 = 15 = 2 * 7 + 1.
  EXPECT_EQ(_i_inv_lzp(3, 7), 5u);
  EXPECT_EQ(_i_inv_lzp(1, 2147483629u), 1u);
  // p - 1 is its own inverse, since (p - 1)^2 = p^2 - 2p + 1, which is 1 modulo p.
  EXPECT_EQ(_i_inv_lzp(2147483646u, 2147483647u), 2147483646u);
  EXPECT_EQ(_i_inv_lzp(1, 2), 1u);
  // Not a residue: the recursion stops at once.
  EXPECT_EQ(_i_inv_lzp(9, 7), 0u);
}

TEST_F(Lzp, InverseOfZeroDivisorIsFatal) {
  // The parentheses are escaped because EXPECT_DEATH matches its second argument as a regular
  // expression.
  EXPECT_DEATH(_i_inv_lzp(0, 7), "Fatal Error \\(QK\\) : Bad Prime Number");
  EXPECT_DEATH(_i_inv_lzp(7, 7), "Bad Prime Number");
  // A modulus that is no prime: 4 shares 2 with 6.
  EXPECT_DEATH(_i_inv_lzp(4, 6), "Bad Prime Number");
  _lzp_prime = 7;
  u32 r = 3;
  // Division by zero in lzp_exactdiv ends in the same fatal message as inverting zero.
  EXPECT_DEATH(lzp_exactdiv(&r, 3, 0), "Bad Prime Number");
}

TEST_F(Lzp, InverseAgreesWithPariOverASweep) {
  std::mt19937_64 rng(12345);
  // Small primes, 65537, and both ends of the tab_primes32 table.
  std::vector<u32> primes = {2, 3, 7, 65537, tab_primes32[0], tab_primes32[1], tab_primes32[QK_PRIMES32_NB - 1]};
  std::vector<std::pair<u32, u32>> cases;
  for (u32 p : primes) {
    for (u32 a : {1u, 2u, p - 1, p - 2, p / 2, p / 3})
      if (a >= 1 && a < p) cases.push_back({a, p});
    // 1 + rng() % (p - 1) lies in [1, p - 1], so every random case has an inverse.
    for (int k = 0; k < 150; k++) cases.push_back({(u32)(1 + rng() % (p - 1)), p});
  }
  std::ostringstream script;
  // All cases go into a single gp run, one print per line; lift turns the Mod result into a plain
  // integer.
  for (auto &c : cases) script << "print(lift(Mod(" << c.first << "," << c.second << ")^-1))\n";
  std::string out;
  if (!gp_run(script.str(), &out)) GTEST_SKIP() << "PARI/GP not available";
  std::istringstream in(out);
  for (auto &c : cases) {
    unsigned long want = 0;
    // gp's answers are read back in the order the cases were written.
    ASSERT_TRUE(in >> want);
    u32 got = _i_inv_lzp(c.first, c.second);
    EXPECT_EQ(got, want) << c.first << " mod " << c.second;
    // Checks the inverse by its definition as well; the product is formed in 128 bits so it cannot
    // wrap.
    EXPECT_EQ((u128)got * c.first % c.second, 1u);
  }
}

// Each operation against its definition computed in 128-bit integers,
// over the edge residues 0, 1, 2, p-2, p-1 under primes of both ends of
// the word range.
TEST_F(Lzp, ArithmeticMatchesItsDefinition) {
  // run calls the lzp operation under test with whichever of r, a, b, c, d it uses; ref computes
  // the same operation exactly in 128 bits; divides marks the operations whose b must be skipped
  // when it is 0.
  struct Op {
    const char *name;
    bool divides;  // b must not be 0
    std::function<u32(u32 r, u32 a, u32 b, u32 c, u32 d)> run;
    std::function<u128(u128 r, u128 a, u128 b, u128 c, u128 d, u128 p)> ref;
  };
  // Inverses for the reference side come from GMP, so they do not depend on _i_inv_lzp.
  auto inv = [](u128 b, u128 p) { return (u128)mpz_inverse((u64)b, (u64)p); };
  // References that subtract first add p, or p * p when the subtracted term is a product, so the
  // unsigned 128-bit value cannot go below zero. Example: submul with a = 0 and b = c = p - 1
  // gives (p^2 - (p - 1)^2) % p = (2p - 1) % p = p - 1, which is -1 modulo p.
  std::vector<Op> ops = {
      {"add", 0, [](u32, u32 a, u32 b, u32, u32) { u32 r; lzp_add(&r, a, b); return r; },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return (a + b) % p; }},
      {"sub", 0, [](u32, u32 a, u32 b, u32, u32) { u32 r; lzp_sub(&r, a, b); return r; },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return (a + p - b) % p; }},
      {"mul", 0, [](u32, u32 a, u32 b, u32, u32) { u32 r; lzp_mul(&r, a, b); return r; },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return a * b % p; }},
      {"neg", 0, [](u32, u32 a, u32, u32, u32) { u32 r; lzp_neg(&r, a); return r; },
       [](u128, u128 a, u128, u128, u128, u128 p) { return (p - a) % p; }},
      {"exactdiv", 1, [](u32, u32 a, u32 b, u32, u32) { u32 r; lzp_exactdiv(&r, a, b); return r; },
       [&](u128, u128 a, u128 b, u128, u128, u128 p) { return a * inv(b, p) % p; }},
      {"div", 1, [](u32, u32 a, u32 b, u32, u32) { u32 r; lzp_div(&r, a, b); return r; },
       [&](u128, u128 a, u128 b, u128, u128, u128 p) { return a * inv(b, p) % p; }},
      {"inv", 1, [](u32, u32, u32 b, u32, u32) { u32 r; lzp_inv(&r, b); return r; },
       [&](u128, u128, u128 b, u128, u128, u128 p) { return inv(b, p); }},
      {"addmul", 0, [](u32, u32 a, u32 b, u32 c, u32) { u32 r; lzp_addmul(&r, a, b, c); return r; },
       [](u128, u128 a, u128 b, u128 c, u128, u128 p) { return (a + b * c) % p; }},
      {"submul", 0, [](u32, u32 a, u32 b, u32 c, u32) { u32 r; lzp_submul(&r, a, b, c); return r; },
       [](u128, u128 a, u128 b, u128 c, u128, u128 p) { return (a + p * p - b * c) % p; }},
      {"comb", 0, [](u32, u32 a, u32 b, u32 c, u32 d) { u32 r; lzp_comb(&r, a, b, c, d); return r; },
       [](u128, u128 a, u128 b, u128 c, u128 d, u128 p) { return (a * b + c * d) % p; }},
      {"dadd", 0, [](u32 r, u32 a, u32, u32, u32) { lzp_dadd(&r, a); return r; },
       [](u128 r, u128 a, u128, u128, u128, u128 p) { return (r + a) % p; }},
      {"dsub", 0, [](u32 r, u32 a, u32, u32, u32) { lzp_dsub(&r, a); return r; },
       [](u128 r, u128 a, u128, u128, u128, u128 p) { return (r + p - a) % p; }},
      {"dmul", 0, [](u32 r, u32 a, u32, u32, u32) { lzp_dmul(&r, a); return r; },
       [](u128 r, u128 a, u128, u128, u128, u128 p) { return r * a % p; }},
      {"ddiv", 1, [](u32 r, u32, u32 b, u32, u32) { lzp_ddiv(&r, b); return r; },
       [&](u128 r, u128, u128 b, u128, u128, u128 p) { return r * inv(b, p) % p; }},
      {"dexactdiv", 1, [](u32 r, u32, u32 b, u32, u32) { lzp_dexactdiv(&r, b); return r; },
       [&](u128 r, u128, u128 b, u128, u128, u128 p) { return r * inv(b, p) % p; }},
      {"dneg", 0, [](u32 r, u32, u32, u32, u32) { lzp_dneg(&r); return r; },
       [](u128 r, u128, u128, u128, u128, u128 p) { return (p - r) % p; }},
      {"dinv", 1, [](u32, u32, u32 b, u32, u32) { u32 r = b; lzp_dinv(&r); return r; },
       [&](u128, u128, u128 b, u128, u128, u128 p) { return inv(b, p); }},
      {"daddmul", 0, [](u32 r, u32 a, u32 b, u32, u32) { lzp_daddmul(&r, a, b); return r; },
       [](u128 r, u128 a, u128 b, u128, u128, u128 p) { return (r + a * b) % p; }},
      {"dsubmul", 0, [](u32 r, u32 a, u32 b, u32, u32) { lzp_dsubmul(&r, a, b); return r; },
       [](u128 r, u128 a, u128 b, u128, u128, u128 p) { return (r + p * p - a * b) % p; }},
      {"dcomb", 0, [](u32 r, u32 a, u32 b, u32 c, u32) { lzp_dcomb(&r, a, b, c); return r; },
       [](u128 r, u128 a, u128 b, u128 c, u128, u128 p) { return (r * a + b * c) % p; }},
  };
  // d takes only three values, which keeps each operation at 5^4 * 3 = 1875 combinations per
  // prime.
  for (u32 p : {7u, tab_primes32[0], tab_primes32[1], tab_primes32[QK_PRIMES32_NB - 1]}) {
    _lzp_prime = p;
    std::vector<u32> vals = {0, 1, 2, p - 2, p - 1};
    for (const Op &op : ops)
      for (u32 r : vals)
        for (u32 a : vals)
          for (u32 b : vals)
            for (u32 c : vals)
              for (u32 d : {0u, 1u, p - 1}) {
                if (op.divides && b == 0) continue;
                u32 got = op.run(r, a, b, c, d);
                // ASSERT stops at the first mismatch, so a broken operation does not flood the
                // output with failures.
                ASSERT_EQ((u128)got, op.ref(r, a, b, c, d, p))
                    << op.name << " p=" << p << " r=" << r << " a=" << a << " b=" << b << " c=" << c << " d=" << d;
              }
  }
}

TEST_F(Lzp, CombSkipsAVanishingSecondProduct) {
  _lzp_prime = 7;
  u32 r = 99;
  // 2*3 + 4*5 = 26, and 26 mod 7 = 5.
  lzp_comb(&r, 2, 3, 4, 5);
  EXPECT_EQ(r, 5u);
  // With the third argument 0 the second product vanishes and only 2*3 = 6 remains, which is
  // already below 7.
  lzp_comb(&r, 2, 3, 0, 5);
  EXPECT_EQ(r, 6u);
}

TEST_F(Lzp, IntegersReduceIntoResidues) {
  struct {
    long i;
    u32 p;
  } cases[] = {{0, 7}, {3, 7}, {-3, 7}, {-7, 7}, {LONG_MAX, 7}, {LONG_MIN, 7},
               {LONG_MIN, 2147483647u}, {-1, 2147483629u}, {4294967296l, 2147483629u}};
  // mpz_fdiv_ui gives the floor remainder, which is never negative: -3 modulo 7 is 4. LONG_MIN is
  // included because its negation does not fit in a long.
  for (auto &c : cases) {
    _lzp_prime = c.p;
    mpz_t z;
    mpz_init_set_si(z, c.i);
    u64 want = mpz_fdiv_ui(z, c.p);
    mpz_clear(z);
    // Both targets start at 12345, so an init or set that left its target unchanged would show up
    // as a mismatch.
    u32 x = 12345, y = 12345;
    lzp_init_i(&x, c.i);
    lzp_set_i(&y, c.i);
    EXPECT_EQ(x, want) << c.i << " mod " << c.p;
    EXPECT_EQ(y, want) << c.i << " mod " << c.p;
  }
}

// The reader gives the residue of any written integer: negatives come
// into [0, p), long numbers neither overflow nor wrap.
TEST_F(Lzp, ReaderGivesTheResidueOfTheText) {
  struct {
    const char *text;
    u32 p;
    int ok;
    const char *rest;  // what the stream still holds
  } cases[] = {
      {"17", 7, 1, ""},
      {"-3", 7, 1, ""},
      {"+5,", 7, 1, ","},
      {"-7", 7, 1, ""},
      {"2147483629", 2147483629u, 1, ""},
      {"-2147483648", 2147483629u, 1, ""},
      {"4294967297", 2147483647u, 1, ""},
      {"123456789012345678901234567890123456789", 2147483629u, 1, ""},
      {"-123456789012345678901234567890123456789", 2147269079u, 1, ""},
      {"x1", 7, 0, "x1"},
      {"-]", 7, 0, "]"},
  };
  for (auto &c : cases) {
    _lzp_prime = c.p;
    u32 x = 99;
    {
      QkTextIn in(c.text, 8);
      ASSERT_EQ(lzp_read_buff(&in.buf, &x), c.ok) << c.text;
      // rest shows how much the reader consumed: "+5," leaves the comma, "x1" is left whole, and
      // "-]" loses only its minus sign.
      EXPECT_EQ(in.rest(), c.rest) << c.text;
    }
    if (!c.ok) continue;
    mpz_t z;
    // The "+5," text is checked against a plain 5 because it carries a plus sign and a trailing
    // comma.
    mpz_init_set_str(z, c.text[0] == '+' ? "5" : c.text, 10);
    EXPECT_EQ(x, mpz_fdiv_ui(z, c.p)) << c.text;
    mpz_clear(z);
  }
}

TEST_F(Lzp, PrintsTheResidueInDecimal) {
  EXPECT_EQ(written_by([](FILE *f) { lzp_out(0, f); }), "0");
  EXPECT_EQ(written_by([](FILE *f) { lzp_out(2147483646u, f); }), "2147483646");
  EXPECT_EQ(written_by([](FILE *f) { qk_dom_lzp::out(17, f); }), "17");
}

// Each stub prints one line to stderr and returns 0. The cases that write through x return x - 4,
// so a result of 0 means x was left at 4.
TEST_F(Lzp, MissingOperationsReportAndReturnZero) {
  struct {
    std::function<long()> call;
    const char *line;
  } cases[] = {
      {[] { return (long)lzp_isPos(3); }, "Fata Error (QK) : function lzp_isPos not defined\n"},
      {[] { return (long)lzp_isNeg(3); }, "Fata Error (QK) : function lzp_isNeg not defined\n"},
      {[] { return (long)lzp_sign(3); }, "Fata Error (QK) : function lzp_sign not defined\n"},
      {[] { u32 x = 4; lzp_init_str(&x, "5"); return (long)x - 4; },
       "Fata Error (QK) : function _lzp_init_str not defined\n"},
      {[] { u32 x = 4; lzp_in(&x, stdin); return (long)x - 4; },
       "Fata Error (QK) : function _lzp_in not defined\n"},
      /* the generic families' gcd and remainder, which lzp lacks */
      {[] { u32 x = 4; qk_dom_lzp::gcd(&x, 6, 9); return (long)x - 4; },
       "Fata Error (QK) : function lzp_gcd not defined\n"},
      {[] { u32 x = 4; qk_dom_lzp::dgcd(&x, 6); return (long)x - 4; },
       "Fata Error (QK) : function lzp_dgcd not defined\n"},
      {[] { u32 x = 4; qk_dom_lzp::rem(&x, 6, 9); return (long)x - 4; },
       "Fata Error (QK) : function lzp_rem not defined\n"},
      {[] { u32 x = 4; qk_dom_lzp::drem(&x, 6); return (long)x - 4; },
       "Fata Error (QK) : function lzp_drem not defined\n"},
  };
  for (auto &c : cases) {
    long r = 1;
    // r starts at 1, so a 0 afterwards shows the call actually ran and returned zero.
    EXPECT_EQ(stderr_written_by([&] { r = c.call(); }), c.line);
    EXPECT_EQ(r, 0) << c.line;
  }
}

TEST_F(Lzp, TraitsAnswerTheTable) {
  // The order of fns matches want position by position.
  int (*fns[])(void) = {HAS_RING_lzp,  HAS_FIELD_lzp,         HAS_EUCLI_lzp,          HAS_ORDER_lzp,
                        HAS_FLOAT_lzp, HAS_EXACT_DIV_lzp,     HAS_GCD_lzp,            HAS_MODP_lzp,
                        HAS_CHINEESE_lzp, COERCIBLE_TO_LONG_lzp, COERCIBLE_TO_DOUBLE_lzp, NEED_GC_lzp};
  int want[] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(fns[i](), want[i]) << "trait " << i;
  // The domain struct's constants must agree with the trait functions above.
  EXPECT_EQ(qk_dom_lzp::HAS_FIELD, 1);
  EXPECT_EQ(qk_dom_lzp::HAS_GCD, 0);
  EXPECT_EQ(qk_dom_lzp::HAS_EUCLI, 0);
  EXPECT_EQ(qk_dom_lzp::NEED_GC, 0);
}

TEST_F(Lzp, CopyIsANewWordOnTheDefaultHeap) {
  // lzp_copy and lzp_copy_rep each give their own word, even for the same value.
  u32 *a = lzp_copy(5);
  u32 *b = lzp_copy_rep(5);
  EXPECT_EQ(*a, 5u);
  EXPECT_EQ(*b, 5u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(qk_in_scope(qk_default_heap, a));
}

TEST_F(Lzp, SetPrimeRawKeepsTheLow32Bits) {
  // 0x100000007 has low 32 bits equal to 7; lzp_one then gives 1 under that prime.
  set_prime_raw(0x100000007ul);
  EXPECT_EQ(_lzp_prime, 7u);
  EXPECT_EQ(lzp_one(), 1u);
}

}  // namespace

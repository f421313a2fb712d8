/*
 * Tests the multi-modular value mlzp, an array of 32-bit residues with one per prime of a window
 * in the prime table, against exact references. lmzp_init_ring(count, first) sets the window and
 * mlzp_set_firstprime moves it; the globals _mlzpnb, _mlzpt and _mlzpbad describe the current
 * window, and each new mlzp takes _mlzpnb residues, so every test sets the ring before it makes
 * any values. Arithmetic is checked residue by residue against 128-bit formulas and GMP inverses.
 * Other tests cover aliasing, comparison, reduction of integers, printing, copies, registration
 * with the collector, unimplemented operations and the trait table.
 */
#include <gmp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "domains/mlzp.h"
#include "runtime/qkgc.h"
#include "qk_test_util.h"

namespace {

typedef unsigned __int128 u128;

std::string repeat(const std::string &s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// b and p fit in 64 bits; the expectation fails when b has no inverse modulo p.
u128 inverse(u128 b, u128 p) {
  mpz_t x, m;
  mpz_init_set_ui(x, (u64)b);
  mpz_init_set_ui(m, (u64)p);
  EXPECT_NE(mpz_invert(x, x, m), 0);
  u128 r = mpz_get_ui(x);
  mpz_clear(x);
  mpz_clear(m);
  return r;
}

// A value whose residues are given, under the current ring.
mlzp make(const std::vector<u32> &v) {
  mlzp x;
  mlzp_init(&x);
  // Residues are stored as given, so every v[i] must already be below _mlzpt[i], and v needs at
  // least _mlzpnb entries.
  for (u32 i = 0; i < _mlzpnb; i++) x[i] = v[i];
  return x;
}

// Copies the residues, so a comparison still holds after the array moves or changes.
std::vector<u32> residues(const mlzp &x) { return std::vector<u32>(x, x + _mlzpnb); }

TEST(MlzpRing, WindowOfTheTable) {
  // Four primes starting at table index 10: _mlzpt points into tab_primes32 itself.
  lmzp_init_ring(4, 10);
  ASSERT_EQ(_mlzpnb, 4u);
  EXPECT_EQ(_mlzppos, 10u);
  EXPECT_EQ(_mlzpt, &tab_primes32[10]);
  EXPECT_EQ(_mlzpt[0], tab_primes32[10]);
  for (u32 i = 0; i < 4; i++) EXPECT_EQ(_mlzpbad[i], 0u);
  mlzp x;
  mlzp_init(&x);
  EXPECT_EQ(residues(x), std::vector<u32>(4, 0));
  _mlzpbad[2] = 1;
  // Moving the window to index 20 makes the fourth prime tab_primes32[23] and clears the flag set
  // above.
  mlzp_set_firstprime(20);
  EXPECT_EQ(_mlzpt[3], tab_primes32[23]);
  EXPECT_EQ(_mlzpbad[2], 0u);
}

// The flags live outside the heaps: after the scope that set the ring up
// is collected, and after a reset, a new window must neither fail nor
// write into whatever the heap has since put where they were.
TEST(MlzpRing, FlagsOutliveCollectionAndReset) {
  // Fifty blocks of 4000 bytes hold one pattern byte, so any stray write into them shows up.
  auto fill = [] {
    std::vector<unsigned char *> blocks;
    for (int k = 0; k < 50; k++) {
      blocks.push_back((unsigned char *)qk_alloc(4000, qk_default_heap));
      memset(blocks.back(), 0x5a, 4000);
    }
    return blocks;
  };
  auto intact = [](const std::vector<unsigned char *> &blocks) {
    for (unsigned char *b : blocks)
      for (int i = 0; i < 4000; i++)
        if (b[i] != 0x5a) return false;
    return true;
  };
  // The ring is set up inside a marked scope that is then collected, and whatever the heap held
  // there is reused by fill.
  mark_heap(qk_default_heap);
  lmzp_init_ring(6, 0);
  for (u32 i = 0; i < 6; i++) _mlzpbad[i] = 7;
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  std::vector<unsigned char *> blocks = fill();
  // A new window must clear the flags it owns without touching the refilled blocks.
  mlzp_set_firstprime(3);
  EXPECT_TRUE(intact(blocks));
  for (u32 i = 0; i < 6; i++) EXPECT_EQ(_mlzpbad[i], 0u);
  EXPECT_EQ(_mlzpt[0], tab_primes32[3]);

  for (u32 i = 0; i < 6; i++) _mlzpbad[i] = 7;
  // The same check after a full reset.
  qk_reset_all();
  blocks = fill();
  mlzp_set_firstprime(4);
  EXPECT_TRUE(intact(blocks));
  for (u32 i = 0; i < 6; i++) EXPECT_EQ(_mlzpbad[i], 0u);
}

TEST(MlzpRing, RefusesARingNoHeapCanHold) {
  // A ring of 500 million primes is too large for any heap, so the call must abort with code 9.
  EXPECT_DEATH(mlzp_set_nbprimes(500000000u), "QKGC abort \\(9\\)");
}

// Every operation, residue by residue, against its definition in 128-bit
// integers, with zeros placed so that the accumulating forms take both
// of their paths.
TEST(Mlzp, ArithmeticMatchesItsDefinitionUnderEachPrime) {
  struct Op {
    const char *name;
    std::function<void(mlzp *r, mlzp *a, mlzp *b, mlzp *c, mlzp *d)> run;
    std::function<u128(u128 r, u128 a, u128 b, u128 c, u128 d, u128 p)> ref;
  };
  constexpr u32 U = 4294967291u;  // above every prime: mul_ui must reduce it
  std::vector<Op> ops = {
      {"add", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_add(r, a, b); },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return (a + b) % p; }},
      {"sub", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_sub(r, a, b); },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return (a + p - b) % p; }},
      {"mul", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_mul(r, a, b); },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return a * b % p; }},
      {"div", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_div(r, a, b); },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return a * inverse(b, p) % p; }},
      {"exactdiv", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_exactdiv(r, a, b); },
       [](u128, u128 a, u128 b, u128, u128, u128 p) { return a * inverse(b, p) % p; }},
      {"submul", [](mlzp *r, mlzp *a, mlzp *b, mlzp *c, mlzp *) { mlzp_submul(r, a, b, c); },
       [](u128, u128 a, u128 b, u128 c, u128, u128 p) { return (a + p * p - b * c) % p; }},
      {"comb", [](mlzp *r, mlzp *a, mlzp *b, mlzp *c, mlzp *d) { mlzp_comb(r, a, b, c, d); },
       [](u128, u128 a, u128 b, u128 c, u128 d, u128 p) { return (a * b + c * d) % p; }},
      {"neg", [](mlzp *r, mlzp *a, mlzp *, mlzp *, mlzp *) { mlzp_neg(r, a); },
       [](u128, u128 a, u128, u128, u128, u128 p) { return (p - a) % p; }},
      {"inv", [](mlzp *r, mlzp *, mlzp *b, mlzp *, mlzp *) { mlzp_inv(r, b); },
       [](u128, u128, u128 b, u128, u128, u128 p) { return inverse(b, p); }},
      {"dadd", [](mlzp *r, mlzp *a, mlzp *, mlzp *, mlzp *) { mlzp_dadd(r, a); },
       [](u128 r, u128 a, u128, u128, u128, u128 p) { return (r + a) % p; }},
      {"dsub", [](mlzp *r, mlzp *a, mlzp *, mlzp *, mlzp *) { mlzp_dsub(r, a); },
       [](u128 r, u128 a, u128, u128, u128, u128 p) { return (r + p - a) % p; }},
      {"dmul", [](mlzp *r, mlzp *a, mlzp *, mlzp *, mlzp *) { mlzp_dmul(r, a); },
       [](u128 r, u128 a, u128, u128, u128, u128 p) { return r * a % p; }},
      {"ddiv", [](mlzp *r, mlzp *, mlzp *b, mlzp *, mlzp *) { mlzp_ddiv(r, b); },
       [](u128 r, u128, u128 b, u128, u128, u128 p) { return r * inverse(b, p) % p; }},
      {"dexactdiv", [](mlzp *r, mlzp *, mlzp *b, mlzp *, mlzp *) { mlzp_dexactdiv(r, b); },
       [](u128 r, u128, u128 b, u128, u128, u128 p) { return r * inverse(b, p) % p; }},
      {"dsubmul", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_dsubmul(r, a, b); },
       [](u128 r, u128 a, u128 b, u128, u128, u128 p) { return (r + p * p - a * b) % p; }},
      {"dcomb", [](mlzp *r, mlzp *a, mlzp *b, mlzp *c, mlzp *) { mlzp_dcomb(r, a, b, c); },
       [](u128 r, u128 a, u128 b, u128 c, u128, u128 p) { return (r * a + b * c) % p; }},
      {"dneg", [](mlzp *r, mlzp *, mlzp *, mlzp *, mlzp *) { mlzp_dneg(r); },
       [](u128 r, u128, u128, u128, u128, u128 p) { return (p - r) % p; }},
      {"dinv", [](mlzp *r, mlzp *, mlzp *b, mlzp *, mlzp *) { mlzp_set_c(r, b); mlzp_dinv(r); },
       [](u128, u128, u128 b, u128, u128, u128 p) { return inverse(b, p); }},
      {"mul_ui", [](mlzp *r, mlzp *a, mlzp *, mlzp *, mlzp *) { mlzp_mul_ui(r, a, U); },
       [](u128, u128 a, u128, u128, u128, u128 p) { return a * U % p; }},
      {"addmul", [](mlzp *r, mlzp *a, mlzp *b, mlzp *c, mlzp *) { mlzp_addmul(r, a, b, c); },
       [](u128, u128 a, u128 b, u128 c, u128, u128 p) { return (a + b * c) % p; }},
      {"daddmul", [](mlzp *r, mlzp *a, mlzp *b, mlzp *, mlzp *) { mlzp_daddmul(r, a, b); },
       [](u128 r, u128 a, u128 b, u128, u128, u128 p) { return (r + a * b) % p; }},
  };
  // A fixed seed keeps each failing round reproducible.
  std::mt19937_64 rng(2024);
  // Window 0 holds 2^31 - 1, the largest prime, where sums come closest
  // to 2^32; the other window ends the table.
  for (u32 first : {0u, (u32)QK_PRIMES32_NB - 8}) {
    // Eight primes from window 0, then eight ending the table.
    lmzp_init_ring(8, first);
    for (int round = 0; round < 40; round++) {
      std::vector<u32> v[5];
      for (int k = 0; k < 5; k++)
        for (u32 i = 0; i < 8; i++) {
          u32 p = _mlzpt[i];
          u64 x = rng();
          // b (k = 2) is a divisor: never 0; the others are 0, 1 or p-1 now and then.
          u32 e = (u32)(x % 8);
          // e = 0 gives 0 except for b, e = 1 gives 1, e = 2 gives p - 1, and any other e gives a
          // residue in [1, p - 1].
          v[k].push_back(k != 2 && e == 0 ? 0 : e == 1 ? 1 : e == 2 ? p - 1 : (u32)(1 + (x >> 8) % (p - 1)));
        }
      for (const Op &op : ops) {
        // Every operation starts from fresh values, so the in-place forms all begin from v[0].
        mlzp r = make(v[0]), a = make(v[1]), b = make(v[2]), c = make(v[3]), d = make(v[4]);
        op.run(&r, &a, &b, &c, &d);
        // sub adds p before subtracting, and the submul forms add p * p, which keeps the
        // references nonnegative because b*c is at most (p - 1)^2.
        for (u32 i = 0; i < 8; i++)
          ASSERT_EQ((u128)r[i], op.ref(v[0][i], v[1][i], v[2][i], v[3][i], v[4][i], _mlzpt[i]))
              << op.name << " prime " << i << " of window " << first;
        // The operands are left alone.
        EXPECT_EQ(residues(a), v[1]) << op.name;
        // Only a and b are checked, because they are the operands read by every form.
        EXPECT_EQ(residues(b), v[2]) << op.name;
      }
    }
  }
}

TEST(Mlzp, DestinationMayBeEveryOperand) {
  lmzp_init_ring(3, 0);
  std::vector<u32> v = {5, 0, _mlzpt[2] - 1};
  mlzp a = make(v);
  // a*a + a*a; a residue of 5 gives 50 before reduction.
  mlzp_comb(&a, &a, &a, &a, &a);  // 2a^2
  mlzp_dcomb(&a, &a, &a, &a);     // 2(2a^2)^2
  for (u32 i = 0; i < 3; i++) {
    // The second call squares x and doubles it again, all while reading and writing the one array.
    u128 p = _mlzpt[i], x = 2 * (u128)v[i] * v[i] % p;
    EXPECT_EQ(a[i], (u32)(2 * x * x % p)) << i;
  }
  // a - a is zero even when a is also the destination.
  mlzp_sub(&a, &a, &a);
  EXPECT_TRUE(mlzp_isNull(&a));
  // Negating zero must give 0, not p.
  mlzp_dneg(&a);
  EXPECT_TRUE(mlzp_isNull(&a));
}

TEST(Mlzp, EqualityAndUnitScans) {
  lmzp_init_ring(3, 5);
  mlzp a = make({3, 0, 17}), b = make({3, 0, 17}), one, zero;
  mlzp_init_i(&one, 1);
  mlzp_init(&zero);
  EXPECT_EQ(mlzp_cmp(&a, &b), 0);
  EXPECT_EQ(mlzp_isEq(&a, &b), 1);
  b[2] = 18;
  // cmp returns 1 for a mismatch in either order, so it reports inequality only.
  EXPECT_EQ(mlzp_cmp(&a, &b), 1);
  EXPECT_EQ(mlzp_cmp(&b, &a), 1);
  EXPECT_EQ(mlzp_isEq(&a, &b), 0);
  EXPECT_TRUE(mlzp_isUnit(&one));
  EXPECT_FALSE(mlzp_isUnit(&a));
  EXPECT_TRUE(mlzp_isNull(&zero));
  EXPECT_FALSE(mlzp_isNull(&a));
  EXPECT_EQ(mlzp_cmp_i(&one, 1), 0);
  EXPECT_EQ(mlzp_cmp_i(&zero, 0), 0);
  EXPECT_EQ(mlzp_cmp_i(&a, 3), 1);
  EXPECT_EQ(mlzp_cmp_i(&one, 1ull << 32 | 1), 1);
}

TEST(Mlzp, IntegersReduceUnderEachPrime) {
  lmzp_init_ring(4, 100);
  // The list includes the extremes of long; negative values such as -1 must come out as p - 1.
  for (long i : {0l, 1l, 2147483647l, -1l, -3l, 9223372036854775807l, -9223372036854775807l - 1}) {
    mlzp x, y;
    mlzp_init_i(&x, i);
    mlzp_init(&y);
    mlzp_set_i(&y, i);
    mpz_t z;
    mpz_init_set_si(z, i);
    for (u32 k = 0; k < 4; k++) {
      // mpz_fdiv_ui gives the nonnegative remainder, the one mlzp stores.
      EXPECT_EQ(x[k], mpz_fdiv_ui(z, _mlzpt[k])) << i;
      EXPECT_EQ(y[k], x[k]) << i;
    }
    mpz_clear(z);
  }
}

TEST(Mlzp, PrintsBracketedResidues) {
  struct {
    u32 nb;
    std::vector<u32> v;
    const char *text;
  } cases[] = {
      {3, {3, 0, 17}, "[3,0,17]"},
      {2, {3, 0}, "[3,0]"},
      {1, {3}, "[3]"},
      {2, {2147483646u, 1}, "[2147483646,1]"},
      {0, {}, "[]"},
  };
  for (auto &c : cases) {
    // With no primes the value prints as "[]".
    lmzp_init_ring(c.nb, 0);
    mlzp x = make(c.v);
    EXPECT_EQ(written_by([&](FILE *f) { mlzp_out(&x, f); }), c.text);
  }
}

TEST(Mlzp, CopiesAreIndependent) {
  lmzp_init_ring(3, 0);
  mlzp a = make({4, 5, 6});
  // mlzp_copy, mlzp_copy_rep and mlzp_init_c each give a new array, so the later write to a
  // reaches none of them.
  mlzp *c1 = mlzp_copy(&a), *c2 = mlzp_copy_rep(&a);
  mlzp d;
  mlzp_init_c(&d, &a);
  a[1] = 9;
  EXPECT_EQ(residues(*c1), (std::vector<u32>{4, 5, 6}));
  EXPECT_EQ(residues(*c2), (std::vector<u32>{4, 5, 6}));
  EXPECT_EQ(residues(d), (std::vector<u32>{4, 5, 6}));
  // set_c copies the contents into d's own array and does not share a's.
  mlzp_set_c(&d, &a);
  EXPECT_EQ(residues(d), (std::vector<u32>{4, 9, 6}));
  EXPECT_NE(d, a);
}

// A registered residue array survives a collection that moves it; the
// value is rebuilt from nothing but the registration.
TEST(Mlzp, RegisteredValueSurvivesCollection) {
  lmzp_init_ring(5, 7);
  mark_heap(qk_default_heap);
  mlzp junk;
  // 200 values are made before x, so the collection has reason to move x's array.
  for (int k = 0; k < 200; k++) mlzp_init_i(&junk, k);
  mlzp x, y;
  mlzp_init_i(&x, 123456789);
  mlzp_init_i(&y, 987654321);
  mlzp_dmul(&x, &y);
  u32 *before = x;
  mlzp_set_root(&x);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  // The array has moved, yet the registration still finds it with the product reduced under each
  // of the five primes.
  EXPECT_NE(x, before);
  for (u32 i = 0; i < 5; i++) EXPECT_EQ(x[i], (u32)((u128)123456789 * 987654321 % _mlzpt[i])) << i;
}

TEST(Mlzp, MissingOperationsReportAndLeaveTheDestination) {
  lmzp_init_ring(3, 0);
  // Unimplemented operations print this prefix, return 0 and leave the destination as it was.
  const std::string nd = "Fata Error (QK) : function ";
  mlzp r = make({1, 2, 3}), a = make({4, 5, 6});
  struct {
    std::function<long()> call;
    std::string text;
  } cases[] = {
      {[&] { return (long)mlzp_sign(&a); }, nd + "mlzp_sign not defined\n"},
      {[&] { return (long)mlzp_isPos(&a); }, nd + "mlzp_isPos not defined\n"},
      {[&] { return (long)mlzp_isNeg(&a); }, nd + "mlzp_isNeg not defined\n"},
      {[&] { mlzp_gcd(&r, &a, &a); return 0l; }, nd + "mlzp_gcd not defined\n"},
      {[&] { mlzp_rem(&r, &a, &a); return 0l; }, nd + "mlzp_rem not defined\n"},
      {[&] { mlzp_lcm(&r, &a, &a); return 0l; }, nd + "mlzp_lcm not defined\n"},
      {[&] { mlzp_dgcd(&r, &a); return 0l; }, nd + "mlzp_dgcd not defined\n"},
      {[&] { mlzp_drem(&r, &a); return 0l; }, nd + "mlzp_drem not defined\n"},
      {[&] { mlzp_dlcm(&r, &a); return 0l; }, nd + "mlzp_dlcm not defined\n"},
      {[&] { return (long)mlzp_mod(&a, 7); }, nd + "mlzp_mod not implemented\n"},
      {[&] { mlzp_in(&r, stdin); return 0l; }, repeat(nd + "_lzp_in not defined\n", 3)},
      {[&] { mlzp x; mlzp_init_str(&x, "12"); return 0l; }, repeat(nd + "_lzp_init_str not defined\n", 3)},
      {[&] { return (long)mlzp_read_buff(nullptr, &r); }, nd + "mlzp_read_buff not defined\n"},
  };
  // mlzp_in and mlzp_init_str report once per prime, three times here.
  for (auto &c : cases) {
    long ret = 1;
    EXPECT_EQ(stderr_written_by([&] { ret = c.call(); }), c.text);
    EXPECT_EQ(ret, 0) << c.text;
    EXPECT_EQ(residues(r), (std::vector<u32>{1, 2, 3})) << c.text;
  }
}

TEST(Mlzp, ZeroResidueDivisorIsFatal) {
  lmzp_init_ring(2, 0);
  mlzp a = make({1, 0});
  // A residue of zero has no inverse, so dinv aborts with the message "Bad Prime Number".
  EXPECT_DEATH(mlzp_dinv(&a), "Bad Prime Number");
}

TEST(Mlzp, TraitsAnswerTheTable) {
  int (*fns[])(void) = {HAS_RING_mlzp,     HAS_FIELD_mlzp,         HAS_EUCLI_mlzp,          HAS_ORDER_mlzp,
                        HAS_FLOAT_mlzp,    HAS_EXACT_DIV_mlzp,     HAS_GCD_mlzp,            HAS_MODP_mlzp,
                        HAS_CHINEESE_mlzp, COERCIBLE_TO_LONG_mlzp, COERCIBLE_TO_DOUBLE_mlzp, NEED_GC_mlzp};
  // Only ring, field and exact division are answered 1.
  int want[] = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(fns[i](), want[i]) << "trait " << i;
  // The static members of qk_dom_mlzp must agree with the function answers.
  EXPECT_EQ(qk_dom_mlzp::HAS_FIELD, 1);
  EXPECT_EQ(qk_dom_mlzp::NEED_GC, 0);
}

}  // namespace

/*
 * Tests the bz big-integer domain, whose bz_t values are passed straight to GMP's mpz functions,
 * so plain mpz arithmetic serves as the reference. Small cases pin exact results and operand
 * order. Seeded random operands from random_bz check addmul, submul, comb and lcm against mpz sums
 * and products. Further tests cover comparison of huge values, reading and printing decimal text,
 * copies, the warnings of the non-field inverse, and the Chinese remainder step, checked against
 * GP when it is installed. The last tests cover how bz_set_root registers limbs with the collector
 * of the default heap.
 */
#include <gmp.h>

#include <random>
#include <sstream>
#include <vector>

#include "domain_test_util.h"
#include "domains/bz.h"

namespace {

// Captures bz_out's text through written_by, so values are compared as decimal strings.
std::string bz_text(const bz_t *z) {
  return written_by([&](FILE *f) { bz_out(z, f); });
}

/* A big integer on the test's stack, limbs on the default heap. */
struct Z {
  bz_t v;
  Z(int i) { bz_init_i(&v, i); }
  Z(const char *s) { bz_init_str(&v, s); }
  // Overloading unary & makes &z yield the inner bz_t*, so a Z can be handed to any bz_ or mpz_
  // call as it stands; the Z's own address is then reachable only through std::addressof.
  bz_t *operator&() { return &v; }
  std::string str() const { return bz_text(&v); }
};

// Appends ceil(bits/64) random 64-bit words, most significant first, then flips the sign on a coin
// toss. For example, bits = 128 runs two rounds, giving a magnitude below 2^128, and zero stays
// possible.
void random_bz(bz_t *z, std::mt19937_64 &g, int bits) {
  mpz_set_ui(z, 0);
  for (int i = 0; i < bits; i += 64) {
    mpz_mul_2exp(z, z, 64);
    mpz_add_ui(z, z, g());
  }
  if (g() & 1) mpz_neg(z, z);
}

class Bz : public QkNumericTest {};

TEST_F(Bz, CompositesEvaluateInTheirOrder) {
  Z r(2), one(1), two(2), three(3), four(4), five(5), six(6), m4(-4);
  // r = 2 is overwritten, not read: addmul computes 1 + 2*3 = 7 from its three sources, and submul
  // computes 1 - 2*3 = -5.
  bz_addmul(&r, &one, &two, &three);
  EXPECT_EQ(r.str(), "7");
  bz_submul(&r, &one, &two, &three);
  EXPECT_EQ(r.str(), "-5");
  bz_set_i(&r, 2);
  // The d-form reads r = 2 as its first factor: 2*3 + 4*5 = 26, the same as comb with the factor 2
  // given explicitly.
  bz_dcomb(&r, &three, &four, &five);
  EXPECT_EQ(r.str(), "26");
  bz_comb(&r, &two, &three, &four, &five);
  EXPECT_EQ(r.str(), "26");
  bz_lcm(&r, &four, &six);
  EXPECT_EQ(r.str(), "12");
  // The lcm takes the sign of the product: lcm(-4,6) = -12, so lcm*gcd = a*b holds with signs, as
  // the random test checks.
  bz_lcm(&r, &m4, &six);
  EXPECT_EQ(r.str(), "-12");
  bz_dlcm(&four, &six);
  EXPECT_EQ(four.str(), "12");
}

TEST_F(Bz, CompositesAgreeWithRingArithmetic) {
  std::mt19937_64 g(7);
  for (int it = 0; it < 50; it++) {
    Z a(0), b(0), c(0), d(0), r(0), e(0), t(0);
    random_bz(&a, g, 64 + 64 * (it % 5));
    random_bz(&b, g, 128);
    random_bz(&c, g, 64);
    random_bz(&d, g, 192);
    if (mpz_sgn(&b) == 0) bz_set_i(&b, 3);
    mpz_mul(&e, &b, &c);
    mpz_add(&e, &e, &a);
    bz_addmul(&r, &a, &b, &c);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
    bz_set_c(&r, &a);
    bz_daddmul(&r, &b, &c);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
    mpz_mul(&e, &b, &c);
    mpz_sub(&e, &a, &e);
    bz_submul(&r, &a, &b, &c);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
    bz_set_c(&r, &a);
    bz_dsubmul(&r, &b, &c);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
    // comb: any operand may be the destination.
    mpz_mul(&e, &a, &b);
    mpz_mul(&t, &c, &d);
    mpz_add(&e, &e, &t);
    bz_set_c(&r, &a);
    bz_comb(&r, &r, &b, &c, &d);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
    bz_set_c(&r, &d);
    bz_comb(&r, &a, &b, &c, &r);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
    // lcm * gcd = a*b, sign included.
    bz_lcm(&r, &a, &b);
    bz_gcd(&t, &a, &b);
    mpz_mul(&r, &r, &t);
    mpz_mul(&e, &a, &b);
    EXPECT_EQ(bz_cmp(&r, &e), 0);
  }
}

TEST_F(Bz, ComparisonsKeepTheSignOfHugeDifferences) {
  Z x(1), one(1);
  // 1 shifted left by 64*32768 bits is 2^2097152, which fills 32769 limbs when limbs are 64 bits;
  // negated, its difference from 1 is far wider than any machine word, and every comparison must
  // still keep the sign.
  mpz_mul_2exp(&x, &x, 64 * 32768);
  mpz_neg(&x, &x);
  EXPECT_LT(bz_cmp(&x, &one), 0);
  EXPECT_GT(bz_cmp(&one, &x), 0);
  // The domain's cmp entry and the small-integer form bz_cmp_i must report the same sign as
  // bz_cmp.
  EXPECT_LT(qk_dom_bz::cmp(&x, &one), 0);
  EXPECT_LT(bz_cmp_i(&x, 1), 0);
  Z y(0);
  mpz_neg(&y, &x);
  EXPECT_GT(bz_cmp(&y, &x), 0);
  EXPECT_EQ(bz_cmp(&y, &y), 0);
}

TEST_F(Bz, ReadsSignedDecimalTokens) {
  struct Case {
    const char *text;
    int ok;
    const char *value;
    const char *rest;
  } cases[] = {
      {"+17", 1, "17", ""},       {"-17", 1, "-17", ""},     {"x12", 0, "5", "x12"},
      {"- 1 2,3", 1, "-12", ",3"}, {"(42)]", 1, "42", "]"},  {"", 0, "5", ""},
  };
  // Each case starts from 5, so a failed read (ok 0) shows the target untouched. "- 1 2,3" shows
  // that blanks after the sign and between digits are skipped and that the comma is left unread.
  // "(42)]" shows that the parentheses around the number are consumed.
  for (const Case &c : cases) {
    QkTextIn in(c.text);
    Z z(5);
    EXPECT_EQ(bz_read_buff(&in.buf, &z), c.ok) << c.text;
    EXPECT_EQ(z.str(), c.value) << c.text;
    EXPECT_EQ(in.rest(), c.rest) << c.text;
  }
}

TEST_F(Bz, PrintedValuesReadBack) {
  Z m(-12), zero(0);
  EXPECT_EQ(m.str(), "-12");
  EXPECT_EQ(zero.str(), "0");
  std::mt19937_64 g(11);
  std::string text;
  std::vector<Z> xs;
  // Thirty values of 64 to 448 bits are printed and joined with commas; they must read back in the
  // same order, each followed by its separator.
  for (int i = 0; i < 30; i++) {
    xs.emplace_back(0);
    random_bz(&xs.back(), g, 64 * (1 + i % 7));
    text += xs.back().str() + ",";
  }
  QkTextIn in(text);
  for (Z &x : xs) {
    Z y(0);
    ASSERT_EQ(bz_read_buff(&in.buf, &y), 1);
    EXPECT_EQ(bz_cmp(&y, &x), 0);
    EXPECT_EQ(read_sep_in_buff(&in.buf, ','), 1);
  }
}

TEST_F(Bz, CopyIsIndependent) {
  Z x("123456789012345678901234567890");
  // Both copies are taken before x changes. Incrementing x afterwards must leave them at the old
  // value, so neither shares limbs with x.
  bz_t *c = bz_copy(&x);
  bz_t *d = bz_copy_rep(&x);
  mpz_add_ui(&x, &x, 1);
  EXPECT_EQ(bz_text(c), "123456789012345678901234567890");
  EXPECT_EQ(bz_text(d), "123456789012345678901234567890");
}

TEST_F(Bz, InverseOnlyWarns) {
  Z r(9), a(2);
  // With warnings off, the inverse writes nothing. Once qk_warning_on is set, inv and dinv each
  // print their own message, and neither changes its operands.
  EXPECT_EQ(stderr_written_by([&] { bz_inv(&r, &a); }), "");
  qk_warning_on = 1;
  std::string w = stderr_written_by([&] { bz_inv(&r, &a); });
  EXPECT_NE(w.find(" bz ring is not a FIELD (inv) !!! "), std::string::npos) << w;
  w = stderr_written_by([&] { bz_dinv(&a); });
  EXPECT_NE(w.find(" bz ring is not a FIELD (dinv) !!! "), std::string::npos) << w;
  EXPECT_EQ(r.str(), "9");
  EXPECT_EQ(a.str(), "2");
}

TEST_F(Bz, ChineseStepLandsIn1ToM) {
  Z a(2), u(6), v(10), M(15), r(1);
  // Here 6 is 0 mod 3 and 1 mod 5, 10 is 1 mod 3 and 0 mod 5, and M = 15. The step yields the x in
  // 1..15 with x = 2 mod 3 and x = 1 mod 5, which is 11.
  bz_chineese_ui(&a, &u, 1, &v, &M);
  EXPECT_EQ(a.str(), "11");
  bz_set_i(&a, 2);
  bz_chineese(&a, &u, &r, &v, &M);
  EXPECT_EQ(a.str(), "11");
  bz_set_i(&a, 0);
  // Both residues 0 give x = 0 mod 15, which is reported as 15, not 0.
  bz_chineese_ui(&a, &u, 0, &v, &M);
  EXPECT_EQ(a.str(), "15");
  // r may be a.
  bz_set_i(&a, 1);
  bz_chineese(&a, &u, &a, &v, &M);
  EXPECT_EQ(a.str(), "1");
}

/* Lifts residues modulo word primes one prime at a time, as the
 * multi-modular gcd does, and checks every step against GP's chinese().
 * The chains include residues 0, which come out as M. */
TEST_F(Bz, ChineseChainsMatchGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const u32 primes[] = {2147483647u, 2147483629u, 2147483587u, 2147483579u,
                        2147483563u, 2147483549u, 2147483543u, 2147483497u};
  const int np = 8;
  std::mt19937 g(5);
  std::vector<std::vector<u32>> chains;
  // Six chains of eight residues: chain 0 is all zeros, chains 1 and 2 are random, and in chains 3
  // to 5 each residue is zeroed with probability one third.
  for (int c = 0; c < 6; c++) {
    std::vector<u32> res;
    for (int i = 0; i < np; i++) {
      u32 r = g() % primes[i];
      if (c == 0 || (c >= 3 && (g() % 3) == 0)) r = 0;
      res.push_back(r);
    }
    chains.push_back(res);
  }
  std::ostringstream gp;
  std::vector<std::string> ours;
  for (const auto &res : chains) {
    // GP starts from Mod(0,1) and prints the lift after each chinese(); ours starts from a = 0
    // modulo m = 1.
    gp << "x=Mod(0,1);";
    Z a(0), m(1), M(0), s(0), t(0), gg(0), u(0), v(0), p(0);
    for (int i = 0; i < np; i++) {
      gp << "x=chinese(x,Mod(" << res[i] << "," << primes[i] << "));print(lift(x));";
      mpz_set_ui(&p, primes[i]);
      // Bezout gives s*m + t*p = 1, so u = s*m is 0 mod m and 1 mod p, and v = t*p is the reverse.
      // M = m*p becomes the next m once the step is done.
      mpz_gcdext(&gg, &s, &t, &m, &p);
      mpz_mul(&u, &s, &m);
      mpz_mul(&v, &t, &p);
      mpz_mul(&M, &m, &p);
      bz_chineese_ui(&a, &u, res[i], &v, &M);
      ours.push_back(a.str() + " " + M.str());
      bz_set_c(&m, &M);
    }
    gp << "\n";
  }
  std::istringstream lines(qk_gp(gp.str()));
  int zeros = 0;
  for (const std::string &o : ours) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want)) << "gp gave too few lines";
    // Each entry of ours holds the value and its modulus separated by a space. Where GP prints 0,
    // ours must print M; otherwise both agree.
    std::string got = o.substr(0, o.find(' ')), M = o.substr(o.find(' ') + 1);
    if (want == "0") {
      zeros++;
      EXPECT_EQ(got, M);
    } else {
      EXPECT_EQ(got, want);
    }
  }
  EXPECT_GE(zeros, np);  // the all-zero chain stays at M
}

TEST_F(Bz, GrownIntegerSurvivesCollection) {
  Z x(1);  // made before the scope, grown inside it
  bz_t y;
  // Order matters here: growth and the creation of y happen after mark_heap, the roots are set
  // only after the first qk_heap_garbage, and the values are checked after collection, unmark and
  // a second qk_heap_garbage.
  mark_heap(qk_default_heap);
  mpz_mul_2exp(&x, &x, 20000);
  mpz_sub_ui(&x, &x, 1);
  bz_init_i(&y, -3);
  mpz_pow_ui(&y, &y, 4001);
  qk_heap_garbage();
  bz_set_root(&x);
  bz_set_root(&y);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  // 2^20000 - 1: 20000 bits, all set.
  EXPECT_EQ(mpz_sizeinbase(&x, 2), 20000u);
  EXPECT_EQ(mpz_popcount(&x), 20000u);
  // (-3)^4001: negative, and 3^4001 divides it exactly.
  Z three(3);
  mpz_pow_ui(&three, &three, 4001);
  EXPECT_LT(mpz_sgn(&y), 0);
  mpz_neg(&y, &y);
  EXPECT_EQ(mpz_cmp(&y, &three), 0);
}

TEST_F(Bz, SetRootSkipsIntegersThatOwnNothing) {
  mark_heap(qk_default_heap);
  bz_t lazy, grown;
  bz_init(&lazy);  // GMP's static limb
  bz_init_i(&grown, 7);
  // Rooting an integer that holds no heap block of its own adds no root, while one with allocated
  // limbs adds exactly one. Both keep their values through the collection.
  u32 before = qk_default_heap->nroots;
  bz_set_root(&lazy);
  EXPECT_EQ(qk_default_heap->nroots, before);
  bz_set_root(&grown);
  EXPECT_EQ(qk_default_heap->nroots, before + 1);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  EXPECT_EQ(bz_text(&grown), "7");
  EXPECT_EQ(bz_text(&lazy), "0");
}

/* 2^29 limbs are 2^32 bytes: a size that wraps to 0 in 32 bits. */
TEST(BzDeathTest, RefusesABlockLargerThanTheHeapCanHold) {
  // The threadsafe style re-executes the binary for the death check, and the expected message is a
  // regular expression, hence the escaped parentheses. The fake claims 2^29 limbs over a 64-byte
  // block, and rooting it must abort.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        mark_heap(qk_default_heap);
        bz_t fake;
        fake._mp_d = (mp_limb_t *)qk_alloc(64, qk_default_heap);
        fake._mp_size = 1;
        fake._mp_alloc = 1 << 29;
        bz_set_root(&fake);
      },
      "QKGC abort \\(9\\)");
}

}  // namespace

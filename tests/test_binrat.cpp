/*
 * Tests binrat, the number m/2^k with a GMP integer m and a u32 exponent k. It covers comparison
 * by value, midpoints and shifts, and the refusal of any exponent past the u32 range. It also
 * checks the printers, the reader's forms, round trips, creators and copies, and a mantissa that
 * must survive a heap collection. B builds such a value on the test's stack, and its & yields the
 * inner binrat_t.
 */
#include <gmp.h>
#include <mpfr.h>

#include <random>
#include <vector>

#include "domain_test_util.h"
#include "domains/binrat.h"

namespace {

// Prints in binrat_out's m/2^k form, unreduced.
std::string text_of(const binrat_t *x) {
  return written_by([&](FILE *f) { binrat_out(x, f); });
}

/* m/2^k on the test's stack. */
struct B {
  binrat_t v;
  B(long m, u32 k) {
    mpz_init_set_si(&v.m, m);
    v.k = k;
  }
  // Lets &b be passed wherever a binrat_t pointer is expected.
  binrat_t *operator&() { return &v; }
  std::string str() const { return text_of(&v); }
};

class Binrat : public QkNumericTest {};

TEST_F(Binrat, ComparesValuesNotRepresentations) {
  struct Case {
    long am;
    u32 ak;
    long bm;
    u32 bk;
    int sign;
  } cases[] = {{1, 1, 2, 2, 0},   {-1, 0, 1, 5, -1}, {3, 2, 1, 0, -1},
               {6, 3, 3, 2, 0},   {5, 0, 9, 1, 1},   {0, 7, 0, 0, 0}, {-3, 40, -1, 39, -1}, {-1, 39, -1, 40, -1}};
  // Each case is checked both ways. For example, 1/2^1 and 2/2^2 compare 0, and -3/2^40 against
  // -1/2^39 = -2/2^40 gives -1.
  for (const Case &c : cases) {
    B a(c.am, c.ak), b(c.bm, c.bk);
    EXPECT_EQ(binrat_cmp(&a, &b), c.sign) << a.str() << " vs " << b.str();
    EXPECT_EQ(binrat_cmp(&b, &a), -c.sign) << b.str() << " vs " << a.str();
  }
  // huge is -(2^(64*32768)) and one is 1/8; the sign must stay right at that size.
  B huge(-1, 0), one(1, 3);
  mpz_mul_2exp(&huge.v.m, &huge.v.m, 64 * 32768);
  EXPECT_LT(binrat_cmp(&huge, &one), 0);
  EXPECT_GT(binrat_cmp(&one, &huge), 0);
}

TEST_F(Binrat, MidpointsAndShifts) {
  B r(0, 0);
  B a(3, 2), b(4, 2), same(6, 3);
  // (3/4 + 1)/2 = 7/8, written 7/2^3. Two equal values give their own form back, 3/2^2, with no
  // added exponent.
  binrat_midpoint(&r, &a, &b);
  EXPECT_EQ(r.str(), "7/2^3");
  binrat_midpoint(&r, &a, &same);
  EXPECT_EQ(r.str(), "3/2^2");
  B one(1, 2), three(3, 2);
  // The result is left unreduced: 4/2^3, not 1/2^1.
  binrat_midpoint2(&r, &one, &three);
  EXPECT_EQ(r.str(), "4/2^3");

  binrat_t m;
  B u(1, 0), t(3, 2), mu(-1, 0);
  // midle of 1 and 3/4 is 7/8. Of -1 and 1 it is 0, written with k = 1.
  binrat_midle(&m, &u, &t);
  EXPECT_EQ(text_of(&m), "7/2^3");
  binrat_midle(&m, &mu, &u);
  EXPECT_EQ(text_of(&m), "0/2^1");
  binrat_midle(&t, &t, &u);  // r may be an operand: (3/4 + 1)/2 = 7/8
  B want(7, 3);
  EXPECT_EQ(binrat_cmp(&t, &want), 0);

  B s(3, 5);
  // A shift of 2 lowers k from 5 to 3. A shift of 7 is past k, so the excess goes into m: 3*2^2 =
  // 12 with k = 0.
  binrat_shift(&r, &s, 2);
  EXPECT_EQ(r.str(), "3/2^3");
  binrat_shift(&r, &s, 7);
  EXPECT_EQ(r.str(), "12/2^0");
  B d(3, 1);
  // -2 raises k from 1 to 3. Then 5 multiplies 3/8 by 32 to give 12/2^0, and 0 changes nothing.
  dshift_binrat(&d, -2);
  EXPECT_EQ(d.str(), "3/2^3");
  dshift_binrat(&d, 5);
  EXPECT_EQ(d.str(), "12/2^0");
  dshift_binrat(&d, 0);
  EXPECT_EQ(d.str(), "12/2^0");
}

/* 5/2^4294967295 is representable, but one more bit of exponent is not:
 * every operation that adds one is refused instead of wrapping to 2^0. */
TEST_F(Binrat, ExponentPastU32IsRefused) {
  const u32 K = 4294967295u;
  QkTextIn in("5/2^4294967295");
  binrat_t a;
  ASSERT_EQ(binrat_read_buff(&in.buf, &a), 1);
  EXPECT_EQ(a.k, K);
  B r(0, 0), b(1, K), c(1, 0), d(7, K - 1);
  // Each call needs k = K+1. QK_HEAP_FAILURE_OF catches the heap failure hook and returns its
  // code, and a's exponent must be unchanged after the refused shift.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(binrat_midle(&r.v, &a, &a)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(binrat_midle(&r.v, &c, &a)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(binrat_copy_shift(a)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(binrat_midpoint(&r.v, &a, &b)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(binrat_midpoint2(&r.v, &a, &b)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dshift_binrat(&a, -1)), QK_GC_TOO_LARGE);
  EXPECT_EQ(a.k, K);
  /* the last exponent that fits is still reached */
  EXPECT_EQ(QK_HEAP_FAILURE_OF(binrat_midle(&r.v, &d, &d)), 0);
  EXPECT_EQ(r.str(), "14/2^4294967295");
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dshift_binrat(&d, -1)), 0);
  EXPECT_EQ(d.str(), "7/2^4294967295");
}

TEST_F(Binrat, PrintersWriteTheirForms) {
  B five(5, 0), m5(-5, 3), four(4, 3), three(3, 0);
  // out always writes m/2^k. out2 evaluates the denominator (8, or 1 for k = 0), and out_rat also
  // reduces, so 4/2^3 becomes 1/2.
  EXPECT_EQ(five.str(), "5/2^0");
  EXPECT_EQ(m5.str(), "-5/2^3");
  EXPECT_EQ(written_by([&](FILE *f) { binrat_out2(&m5, f); }), "-5/8");
  EXPECT_EQ(written_by([&](FILE *f) { binrat_out2(&three, f); }), "3/1");
  EXPECT_EQ(written_by([&](FILE *f) { binrat_out_rat(&four, f); }), "1/2");
  EXPECT_EQ(written_by([&](FILE *f) { binrat_out_rat(&m5, f); }), "-5/8");
  EXPECT_EQ(written_by([&](FILE *f) { binrat_out_rat(&three, f); }), "3/1");
  // The float text is MPFR's: it reads back as the value.
  std::string s = written_by([&](FILE *f) { binrat_out_float(&m5, f); });
  mpfr_t x;
  mpfr_init(x);
  ASSERT_EQ(mpfr_set_str(x, s.c_str(), 10, MPFR_RNDN), 0) << s;
  EXPECT_EQ(mpfr_cmp_d(x, -0.625), 0) << s;
  // The value is 1; even when rounding upward, the float text must read back as exactly 1.
  B third(1, 0);
  s = written_by([&](FILE *f) { binrat_out_float_rnd(&third, f, MPFR_RNDU); });
  EXPECT_EQ(mpfr_set_str(x, s.c_str(), 10, MPFR_RNDN), 0) << s;
  EXPECT_EQ(mpfr_cmp_ui(x, 1), 0) << s;
}

TEST_F(Binrat, ReadsMAndMOver2PowK) {
  struct Case {
    const char *text;
    int ok;
    const char *value;
    const char *rest;
  } cases[] = {
      {"5", 1, "5/2^0", ""},
      {"5/2^3,", 1, "5/2^3", ","},
      {"-7 / 2 ^ 10]", 1, "-7/2^10", "]"},
      {"5/3", 0, nullptr, "3"},
      {"5/2", 1, "5/2^1", ""},  // the form out2 writes for k = 1
      {"5/2^-3", 0, nullptr, ""},
      {"5/2^4294967296", 0, nullptr, ""},
      {"5/2^4294967295", 1, "5/2^4294967295", ""},
      {"x", 0, nullptr, "x"},
  };
  // Each case checks the return, the printed value and the leftover text. "5/3" is refused with
  // "3" unread, while a negative exponent or one of 2^32 is refused with its text consumed.
  for (const Case &c : cases) {
    QkTextIn in(c.text);
    binrat_t x;
    EXPECT_EQ(binrat_read_buff(&in.buf, &x), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(text_of(&x), c.value) << c.text;
    }
    EXPECT_EQ(in.rest(), c.rest) << c.text;
  }
}

TEST_F(Binrat, PrintedValuesReadBack) {
  // Makes 30 values with 63-bit mantissas shifted by up to 149 bits and k below 200. Each must
  // read back with the identical m and k, not just an equal value.
  std::mt19937_64 g(17);
  std::vector<B> xs;
  std::string text, text2;
  for (int i = 0; i < 30; i++) {
    xs.emplace_back((long)(g() >> 1) * ((g() & 1) ? -1 : 1), (u32)(g() % 200));
    mpz_mul_2exp(&xs.back().v.m, &xs.back().v.m, g() % 150);
    text += xs.back().str() + ",";
  }
  QkTextIn in(text);
  for (B &x : xs) {
    binrat_t y;
    ASSERT_EQ(binrat_read_buff(&in.buf, &y), 1);
    EXPECT_EQ(mpz_cmp(&y.m, &x.v.m), 0);
    EXPECT_EQ(y.k, x.v.k);
    EXPECT_EQ(read_sep_in_buff(&in.buf, ','), 1);
  }
  // out2's m/2 reads back as the same value.
  B half(-9, 1);
  // out2 writes k = 1 as "-9/2", which the reader takes as 2^1; only equality of value is checked.
  QkTextIn in2(written_by([&](FILE *f) { binrat_out2(&half, f); }));
  binrat_t y;
  ASSERT_EQ(binrat_read_buff(&in2.buf, &y), 1);
  EXPECT_EQ(binrat_cmp(&y, &half), 0);
}

TEST_F(Binrat, CreatorsAndCopies) {
  // -3/2^4, and copy_shift doubles both parts to -6/2^5.
  binrat_t *c = binrat_create_i(-3, 4);
  EXPECT_EQ(text_of(c), "-3/2^4");
  binrat_t *s = binrat_copy_shift(*c);
  EXPECT_EQ(text_of(s), "-6/2^5");
  binrat_t *d = binrat_copy(c), *e = binrat_copy_rep(c);
  // d and e stay -3/2^4 after c is shifted, so both copies hold their own mantissa.
  dshift_binrat(c, 10);
  EXPECT_EQ(text_of(d), "-3/2^4");
  EXPECT_EQ(text_of(e), "-3/2^4");
  binrat_t x;
  binrat_init_i(&x, 8);
  // k is already 0, so simplify leaves 8/2^0.
  binrat_simplify(&x);
  EXPECT_EQ(text_of(&x), "8/2^0");
  // The stub reports with its full signature.
  EXPECT_EQ(stderr_written_by([&] { binrat_in(&x, stdin); }),
            "Fata Error (QK) : function binrat_in(binrat_ref a,FILE * f) not implemented\n");
}

TEST_F(Binrat, MantissaSurvivesCollection) {
  binrat_t x;
  mark_heap(qk_default_heap);
  binrat_init_i(&x, 5);
  // -100 makes 5/2^100. The shift by 3000 then leaves 5*2^2900 with k = 0, and the subtraction
  // sets all its low bits.
  dshift_binrat(&x, -100);        // 5/2^100
  binrat_shift(&x, &x, 3000);     // 5*2^2900/2^0
  mpz_sub_ui(&x.m, &x.m, 1);
  // The mantissa is rooted and the heap collected and unmarked, after which it must equal the same
  // number built apart with GMP.
  qk_heap_garbage();
  binrat_set_root(&x);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  mpz_t e;
  mpz_init_set_ui(e, 5);
  mpz_mul_2exp(e, e, 2900);
  mpz_sub_ui(e, e, 1);
  EXPECT_EQ(mpz_cmp(&x.m, e), 0);
  EXPECT_EQ(x.k, 0u);
}

}  // namespace

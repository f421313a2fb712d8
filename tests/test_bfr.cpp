/*
 * Tests the bfr domain, whose values MPFR functions also take directly. It covers sign predicates
 * and comparisons, the reader on signed exponents and on values outside the exponent range, and a
 * print-then-read round trip. It also checks the verbose second reader, the rounding-mode switches
 * and the stubs that report missing operations. The composite operations are checked against plain
 * MPFR steps, with no allocation left on the default heap. Finally, a limb block must keep its
 * length word through a heap collection.
 */
#include <gmp.h>
#include <mpfr.h>

#include <functional>
#include <random>
#include <vector>

#include "domain_test_util.h"
#include "domains/bfr.h"

namespace {

// Prints x through bfr_out into a memory stream, so that a failure shows the value as the domain
// writes it.
std::string bfr_text(const bfr_t *x) {
  return written_by([&](FILE *f) { bfr_out(x, f); });
}

class Bfr : public QkNumericTest {};

TEST_F(Bfr, ZeroIsNeitherPositiveNorNegative) {
  // z comes straight from bfr_init and must read as null, with no sign.
  bfr_t z, m;
  bfr_init(&z);
  EXPECT_EQ(bfr_isNull(&z), 1);
  EXPECT_EQ(bfr_isPos(&z), 0);
  EXPECT_EQ(bfr_isNeg(&z), 0);
  EXPECT_EQ(bfr_sign(&z), 0);
  bfr_init_i(&m, -3);
  EXPECT_EQ(bfr_isNeg(&m), 1);
  EXPECT_EQ(bfr_sign(&m), -1);
  EXPECT_LT(bfr_cmp(&m, &z), 0);
  // Against a machine integer: -3 compares 0 with -3 and positive with -4.
  EXPECT_EQ(bfr_cmp_i(&m, -3), 0);
  EXPECT_GT(bfr_cmp_i(&m, -4), 0);
}

TEST_F(Bfr, ReadsFloatTokensWithSignedExponents) {
  struct Case {
    const char *text;
    int ok;
    const char *value; /* exact decimal of what is read, via MPFR */
    const char *rest;
  } cases[] = {
      {"1.5e-3,", 1, "1.5e-3", ","},  {"-2.5E+2]", 1, "-250", "]"}, {"+0.125", 1, "0.125", ""},
      {"7e2", 1, "700", ""},          {"e5", 0, nullptr, ""},      {"-", 0, nullptr, ""},
      {"1.2.3", 0, nullptr, ""},      {"1e-", 0, nullptr, ""},     {"x", 0, nullptr, "x"},
      /* beyond the exponent range: an infinity no reader takes back */
      {"1e999999999999,", 0, nullptr, ","}, {"-1e999999999999", 0, nullptr, ""},
  };
  // Each case checks the return code, the exact value, and what is left unread: a refused "x"
  // stays in place, while the other refused texts are consumed up to their separator.
  for (const Case &c : cases) {
    QkTextIn in(c.text);
    bfr_t x;
    EXPECT_EQ(bfr_read_buff(&in.buf, &x), c.ok) << c.text;
    if (c.ok) {
      mpfr_t e;
      mpfr_init(e);
      // MPFR parses the expected decimal at the default precision and round-to-nearest, so the
      // reader must produce the identical float, not a close one.
      mpfr_set_str(e, c.value, 10, MPFR_RNDN);
      EXPECT_TRUE(mpfr_equal_p(&x, e)) << c.text << " read as " << bfr_text(&x);
    }
    EXPECT_EQ(in.rest(), c.rest) << c.text;
  }
}

TEST_F(Bfr, PrintedValuesReadBack) {
  // Uses 200 bits. Each value is a random difference of 62-bit numbers, scaled by a power of two
  // from 2^-600 to 2^599 and divided by 3. Unless it is zero, its binary expansion then never
  // ends, so the printed text must carry enough digits to read back exactly.
  bfr_set_precision(200);
  std::mt19937_64 g(23);
  std::vector<bfr_t> xs(40);
  std::string text;
  for (bfr_t &x : xs) {
    bfr_init_i(&x, (long)(g() >> 2) - (long)(g() >> 2));
    mpfr_mul_2si(&x, &x, (long)(g() % 1200) - 600, MPFR_RNDN);  // tiny and huge
    mpfr_div_ui(&x, &x, 3, MPFR_RNDN);
    // The values are joined with commas, so the reader below must also stop at the separator.
    text += bfr_text(&x) + ",";
  }
  QkTextIn in(text);
  for (bfr_t &x : xs) {
    bfr_t y;
    ASSERT_EQ(bfr_read_buff(&in.buf, &y), 1);
    EXPECT_TRUE(mpfr_equal_p(&y, &x)) << bfr_text(&x) << " read as " << bfr_text(&y);
    // The comma must still be there after each value, which shows that the reader did not swallow
    // it.
    EXPECT_EQ(read_sep_in_buff(&in.buf, ','), 1);
  }
}

TEST_F(Bfr, SecondReaderAnnouncesItselfWhenVerbose) {
  // alg_verb is global, so it is saved here and restored at the end for later tests.
  i32 saved = alg_verb;
  bfr_t x;
  alg_verb = 0;
  {
    QkTextIn in("2.5");
    // At verbosity 0 the second reader writes nothing to QK_STDERR; at 1 it writes exactly the
    // announcement below.
    EXPECT_EQ(stderr_written_by([&] { EXPECT_EQ(bfr_read_buff2(&in.buf, &x), 1); }), "");
  }
  alg_verb = 1;
  {
    QkTextIn in("2.5");
    EXPECT_EQ(stderr_written_by([&] { EXPECT_EQ(bfr_read_buff2(&in.buf, &x), 1); }), "\n read bfr \n");
  }
  alg_verb = saved;
  // x holds the last value read, 2.5, which is exact in binary.
  EXPECT_EQ(mpfr_cmp_d(&x, 2.5), 0);
}

TEST_F(Bfr, RoundingModesAreMpfrDefaults) {
  bfr_t one, three, q;
  bfr_init_i(&one, 1);
  bfr_init_i(&three, 3);
  bfr_init(&q);
  // Upward rounding puts the quotient 1/3 above the exact rational third, and downward rounding
  // puts it below; the mpq comparison checks each direction.
  bfr_round_u();
  EXPECT_EQ(mpfr_get_default_rounding_mode(), MPFR_RNDU);
  bfr_div(&q, &one, &three);
  EXPECT_GT(mpfr_cmp_d(&q, 0), 0);
  mpq_t third;
  mpq_init(third);
  mpq_set_ui(third, 1, 3);
  EXPECT_GT(mpfr_cmp_q(&q, third), 0);
  bfr_round_d();
  bfr_div(&q, &one, &three);
  EXPECT_LT(mpfr_cmp_q(&q, third), 0);
  // After these two calls the test expects downward rounding as MPFR's default mode.
  bfr_default_round();
  bfr_round();
  EXPECT_EQ(mpfr_get_default_rounding_mode(), MPFR_RNDD);
}

TEST_F(Bfr, MissingOperationsPrintTheirLines) {
  bfr_t r, a;
  bfr_init_i(&r, 5);
  bfr_init_i(&a, 2);
  // Each unsupported operation must print exactly its one fatal line and then return, since the
  // loop goes on to the next.
  std::vector<std::pair<std::string, std::function<void()>>> stubs = {
      {"bfr_pow", [&] { bfr_pow(&r, &a, 2); }},  {"bfr_gcd", [&] { bfr_gcd(&r, &a, &a); }},
      {"bfr_rem", [&] { bfr_rem(&r, &a, &a); }}, {"bfr_lcm", [&] { bfr_lcm(&r, &a, &a); }},
      {"bfr_dpow", [&] { bfr_dpow(&r, 2); }},    {"bfr_dgcd", [&] { bfr_dgcd(&r, &a); }},
      {"bfr_drem", [&] { bfr_drem(&r, &a); }},   {"bfr_dlcm", [&] { bfr_dlcm(&r, &a); }},
      {"bfr_in", [&] { bfr_in(&r, stdin); }},
  };
  for (auto &s : stubs)
    EXPECT_EQ(stderr_written_by(s.second), "Fata Error (QK) : function " + s.first + " not defined\n");
  // m starts at 9, so seeing 0 afterwards proves that bfr_mod returned 0. r still holding 5 shows
  // that no stub wrote its destination.
  u32 m = 9;
  EXPECT_EQ(stderr_written_by([&] { m = bfr_mod(&a, 7); }),
            "Fata Error (QK) : function bfr_mod not implemented\n");
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(mpfr_cmp_ui(&r, 5), 0);
}

/* The composites round like the plain operations in their order, and
 * leave nothing on the heap. */
TEST_F(Bfr, CompositesComputeInTheirOrderAndLeaveNoGarbage) {
  // Works at 1000 bits with round-to-nearest. Each expected value is built step by step in the
  // same order, so a composite that rounded at other steps would differ in the last bit.
  bfr_set_precision(1000);
  std::mt19937_64 g(31);
  auto rnd = MPFR_RNDN;
  // Compares the allocation pointer of the default heap's current page before and after f, so a
  // composite that leaves a temporary on the heap fails even when its result is right.
  auto no_garbage = [](auto f) {
    char *before = qk_default_heap->current->current;
    f();
    EXPECT_EQ(qk_default_heap->current->current, before);
  };
  for (int it = 0; it < 20; it++) {
    bfr_t a, b, c, d, r, e, t;
    for (bfr_t *x : {&a, &b, &c, &d}) {
      // Operands are random differences divided by 7+it, so most are inexact in binary and
      // rounding matters.
      bfr_init_i(x, (long)(g() >> 3) - (long)(g() >> 3));
      mpfr_div_ui(x, x, 7 + it, rnd);
    }
    bfr_init(&r);
    bfr_init(&e);
    bfr_init(&t);
    // t = b*c is shared by the four forms, which expect a + t and then a - t.
    mpfr_mul(&t, &b, &c, rnd);
    mpfr_add(&e, &t, &a, rnd);
    no_garbage([&] { bfr_addmul(&r, &a, &b, &c); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    // e is now a - t; the in-place form starts from r = a.
    mpfr_sub(&e, &a, &t, rnd);
    no_garbage([&] { bfr_submul(&r, &a, &b, &c); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    bfr_set_c(&r, &a);
    no_garbage([&] { bfr_dsubmul(&r, &b, &c); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    mpfr_add(&e, &a, &t, rnd);
    bfr_set_c(&r, &a);
    no_garbage([&] { bfr_daddmul(&r, &b, &c); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    // comb is expected to round both products first and the sum last, with t now holding c*d.
    mpfr_mul(&t, &c, &d, rnd);
    mpfr_mul(&e, &a, &b, rnd);
    mpfr_add(&e, &t, &e, rnd);
    no_garbage([&] { bfr_comb(&r, &a, &b, &c, &d); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    bfr_set_c(&r, &a);
    no_garbage([&] { bfr_dcomb(&r, &b, &c, &d); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    // The reciprocal is checked both from a and in place on r = a.
    mpfr_ui_div(&e, 1, &a, rnd);
    no_garbage([&] { bfr_inv(&r, &a); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
    bfr_set_c(&r, &a);
    no_garbage([&] { bfr_dinv(&r); });
    EXPECT_TRUE(mpfr_equal_p(&r, &e));
  }
}

TEST_F(Bfr, LimbBlockKeepsItsLengthWordAcrossCollection) {
  bfr_set_precision(1000);
  bfr_t x;
  mark_heap(qk_default_heap);
  // This 100-byte block is allocated before x and is not rooted, so the collection should slide
  // x's limbs down over it; the EXPECT_NE below checks that.
  qk_alloc(100, qk_default_heap);  // so that the collection moves x
  bfr_init_i(&x, 2);
  mpfr_sqrt(&x, &x, MPFR_RNDN);
  // 1000 bits in whole limbs: with 64-bit limbs, (1000+63)/64 = 16.
  const mp_size_t nlimbs = (1000 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  // MPFR keeps the block's length in limbs in the word before the limbs.
  EXPECT_EQ(((mp_size_t *)x._mpfr_d)[-1], nlimbs);
  // The length word, 8 bytes before the limbs, must also lie in the heap's scope.
  EXPECT_TRUE(qk_in_scope(qk_default_heap, (char *)x._mpfr_d - 8));
  mp_limb_t *old = x._mpfr_d;
  qk_heap_garbage();
  u32 before = qk_default_heap->nroots;
  // Registers exactly one root, with offset 8 and a size of nlimbs*8 bytes (128 for 16 limbs).
  bfr_set_root(&x);
  EXPECT_EQ(qk_default_heap->nroots, before + 1);
  EXPECT_EQ(qk_default_heap->roots[before].offset, 8);
  EXPECT_EQ(qk_default_heap->roots[before].size, (u32)(nlimbs * 8));
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  // After the move, the pointer, the length word, the precision and the value sqrt(2) must all
  // match.
  EXPECT_NE(x._mpfr_d, old);  // moved down over the garbage
  EXPECT_EQ(((mp_size_t *)x._mpfr_d)[-1], nlimbs);
  EXPECT_EQ(mpfr_get_prec(&x), 1000);
  mpfr_t e;
  mpfr_init2(e, 1000);
  mpfr_sqrt_ui(e, 2, MPFR_RNDN);
  EXPECT_TRUE(mpfr_equal_p(&x, e));
  // A value that is still in use: the block can grow again.
  mpfr_set_prec(&x, 3000);
  mpfr_sqrt_ui(&x, 3, MPFR_RNDN);
  EXPECT_EQ(mpfr_get_prec(&x), 3000);
}

TEST_F(Bfr, CopiesTakeTheDefaultPrecision) {
  // Copies must take the precision in force when they are made, 100, not x's 300.
  bfr_set_precision(300);
  bfr_t x;
  bfr_init_str(&x, "0.1");
  bfr_set_precision(100);
  bfr_t *c = bfr_copy(&x), *d = bfr_copy_rep(&x);
  EXPECT_EQ(mpfr_get_prec(c), 100);
  EXPECT_EQ(mpfr_get_prec(d), 100);
  // c stays positive after x is negated, so the copy does not share x's limbs.
  bfr_dneg(&x);
  EXPECT_GT(bfr_sign(c), 0);
  bfr_t y;
  // Text that does not parse gives NaN.
  bfr_init_str(&y, "not a number");
  EXPECT_TRUE(mpfr_nan_p(&y));
  bz_t z;
  // 10^40+1 needs about 133 bits, so at 100 bits the conversion rounds and differs, while at 200
  // bits it is exact.
  bz_init_str(&z, "10000000000000000000000000000000000000001");
  bfr_init_bz(&y, &z);
  EXPECT_EQ(mpfr_cmp_z(&y, &z) != 0, 1);  // rounded to 100 bits
  bfr_set_precision(200);
  bfr_init_bz(&y, &z);
  EXPECT_EQ(mpfr_cmp_z(&y, &z), 0);
}

}  // namespace

/*
 * Tests br, a GMP rational. Zero counts as both positive and negative, and comparisons are made
 * with integers and with huge values. It also covers the reader's forms and refusals, round trips,
 * initialisers that store without reducing, powers, composites checked against mpq arithmetic,
 * stubs, the stream reader, copies, and a sum that must survive a heap collection. Q reads a
 * rational from text onto the stack; random_br fills in random values in lowest terms.
 */
#include <gmp.h>

#include <functional>
#include <random>
#include <vector>

#include "domain_test_util.h"
#include "domains/br.h"

namespace {

// br_out always writes the denominator, e.g. "3/1".
std::string br_text(const br_t *q) {
  return written_by([&](FILE *f) { br_out(q, f); });
}

/* A rational on the test's stack, read from its text n or n/d. */
struct Q {
  br_t v;
  // The text must be in a form the reader takes; a refused text fails the test at construction.
  explicit Q(const char *s) {
    QkTextIn in(s);
    EXPECT_EQ(br_read_buff(&in.buf, &v), 1) << s;
  }
  br_t *operator&() { return &v; }
  std::string str() const { return br_text(&v); }
};

// The numerator is one random 64-bit word shifted by 0, 64 or 128 bits, plus another word, with a
// random sign. The denominator is 1 to 1000003, and the result is canonicalised.
void random_br(br_t *q, std::mt19937_64 &g) {
  mpz_set_ui(mpq_numref(q), g());
  mpz_mul_2exp(mpq_numref(q), mpq_numref(q), 64 * (g() % 3));
  mpz_add_ui(mpq_numref(q), mpq_numref(q), g());
  if (g() & 1) mpz_neg(mpq_numref(q), mpq_numref(q));
  mpz_set_ui(mpq_denref(q), 1 + g() % 1000003);
  mpq_canonicalize(q);
}

class Br : public QkNumericTest {};

// isPos and isNeg are both 1 for zero, while sign is 0.
TEST_F(Br, ZeroCountsAsPositiveAndNegative) {
  Q z("0");
  EXPECT_EQ(br_isNull(&z), 1);
  EXPECT_EQ(br_isPos(&z), 1);
  EXPECT_EQ(br_isNeg(&z), 1);
  EXPECT_EQ(br_sign(&z), 0);
  Q h("-1/2");
  EXPECT_EQ(br_isPos(&h), 0);
  EXPECT_EQ(br_isNeg(&h), 1);
  EXPECT_EQ(br_sign(&h), -1);
  Q one("3/3");
  EXPECT_EQ(br_isUnit(&one), 1);
}

TEST_F(Br, ComparesWithSignedIntegers) {
  struct Case {
    const char *q;
    long i;
    int sign;
  } cases[] = {{"-3", -2, -1}, {"5/2", -7, 1}, {"0", 0, 0},     {"-7/2", -4, 1},
               {"-7/2", -3, -1}, {"1/3", 0, 1}, {"-8/2", -4, 0}, {"9", 10, -1}};
  // Examples: -7/2 against -4 gives 1 and against -3 gives -1, and -8/2 equals -4 without being
  // reduced.
  for (const Case &c : cases) {
    Q q(c.q);
    EXPECT_EQ(br_cmp_i(&q, c.i), c.sign) << c.q << " vs " << c.i;
  }
}

TEST_F(Br, ComparisonsKeepTheSignOfHugeDifferences) {
  // x = -(2^(64*32768)); every comparison must keep the sign of so large a difference.
  Q x("1"), one("1");
  mpz_mul_2exp(mpq_numref(&x), mpq_numref(&x), 64 * 32768);
  mpz_neg(mpq_numref(&x), mpq_numref(&x));
  EXPECT_LT(br_cmp(&x, &one), 0);
  EXPECT_GT(br_cmp(&one, &x), 0);
  EXPECT_LT(br_cmp_i(&x, 1), 0);
  EXPECT_EQ(br_isEq(&x, &one), 0);
}

TEST_F(Br, ReadsIntegersAndFractions) {
  struct Case {
    const char *text;
    int ok;
    const char *value; /* printed when read */
    const char *rest;
  } cases[] = {
      {"3", 1, "3/1", ""},
      {"-6/4", 1, "-6/4", ""},  // not canonicalised
      {"1 / 2]", 1, "1/2", "]"},
      {"(2)/(4),", 1, "2/4", ","},
      {"/2", 0, nullptr, "/2"},
      {"1/0", 0, nullptr, ""},     // a zero denominator is refused
      {"0/0", 0, nullptr, ""},
      {"6/-4", 1, "-6/4", ""},     // the sign moves to the numerator
      {"-6/-4", 1, "6/4", ""},
      {"5/x", 0, nullptr, "x"},
  };
  // The fraction is kept as written, except that a negative denominator's sign moves up, so 6/-4
  // becomes -6/4. A zero denominator is refused, and parentheses around each part are accepted.
  for (const Case &c : cases) {
    QkTextIn in(c.text);
    br_t q;
    EXPECT_EQ(br_read_buff(&in.buf, &q), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(br_text(&q), c.value) << c.text;
    }
    EXPECT_EQ(in.rest(), c.rest) << c.text;
  }
  Q neg("6/-4");
  // The moved sign shows in sign and isPos, and in comparison: -6/4 < -1.
  EXPECT_EQ(br_sign(&neg), -1);
  EXPECT_EQ(br_isPos(&neg), 0);
  EXPECT_LT(br_cmp_i(&neg, -1), 0);
}

TEST_F(Br, PrintedValuesReadBack) {
  // Each random rational is printed, the texts are joined with commas, and every value must read
  // back exactly.
  std::mt19937_64 g(3);
  std::vector<br_t> qs(40);
  std::string text;
  for (br_t &q : qs) {
    br_init(&q);
    random_br(&q, g);
    text += br_text(&q) + ",";
  }
  QkTextIn in(text);
  for (br_t &q : qs) {
    br_t r;
    ASSERT_EQ(br_read_buff(&in.buf, &r), 1);
    EXPECT_TRUE(mpq_equal(&r, &q));
    EXPECT_EQ(read_sep_in_buff(&in.buf, ','), 1);
  }
}

TEST_F(Br, InitialisersStoreWhatTheyAreGiven) {
  br_t q;
  br_init_str(&q, "42");
  EXPECT_EQ(br_text(&q), "42/1");
  // Setting each part apart leaves 2/4 unreduced. A denominator of -9 from deninit_bz is kept too,
  // giving -9/-9.
  br_numinit_str(&q, "2");
  br_deninit_str(&q, "4");
  EXPECT_EQ(br_text(&q), "2/4");
  bz_t z;
  bz_init_i(&z, -9);
  br_init_bz(&q, &z);
  EXPECT_EQ(br_text(&q), "-9/1");
  br_deninit_bz(&q, &z);
  EXPECT_EQ(br_text(&q), "-9/-9");
  Q a("3/4");
  // The results are scaled in the numerator only and not reduced: 3/4 gives 6/4, then 18/4.
  br_mul_2exp(&q, &a, 1);
  EXPECT_EQ(br_text(&q), "6/4");
  br_mul_ui(&q, &a, 6);
  EXPECT_EQ(br_text(&q), "18/4");
  br_mul_2exp(&a, &a, 2);  // the destination may be the operand
  EXPECT_EQ(a.str(), "12/4");
  br_dmul_2exp(&a, 1);
  EXPECT_EQ(a.str(), "24/4");
}

TEST_F(Br, PowersRaiseNumeratorAndDenominator) {
  Q a("-2/3"), r("0");
  // Both parts are raised: (-2/3)^3 = -8/27, and exponent 0 gives 1/1.
  br_pow(&r, &a, 3);
  EXPECT_EQ(r.str(), "-8/27");
  br_pow(&r, &a, 0);
  EXPECT_EQ(r.str(), "1/1");
  br_dpow(&a, 2);
  EXPECT_EQ(a.str(), "4/9");
}

TEST_F(Br, CompositesAgreeWithFieldArithmetic) {
  std::mt19937_64 g(9);
  for (int it = 0; it < 40; it++) {
    br_t a, b, c, d, r, e, t;
    // Every value, r included, gets random contents, so each composite must overwrite whatever r
    // held.
    for (br_t *x : {&a, &b, &c, &d, &r, &e, &t}) {
      br_init(x);
      random_br(x, g);
    }
    mpq_mul(&e, &b, &c);
    mpq_add(&e, &a, &e);
    br_addmul(&r, &a, &b, &c);
    EXPECT_TRUE(mpq_equal(&r, &e));
    br_set_c(&r, &a);
    br_daddmul(&r, &b, &c);
    EXPECT_TRUE(mpq_equal(&r, &e));
    mpq_mul(&e, &b, &c);
    mpq_sub(&e, &a, &e);
    br_submul(&r, &a, &b, &c);
    EXPECT_TRUE(mpq_equal(&r, &e));
    br_set_c(&r, &a);
    br_dsubmul(&r, &b, &c);
    EXPECT_TRUE(mpq_equal(&r, &e));
    mpq_mul(&e, &a, &b);
    mpq_mul(&t, &c, &d);
    mpq_add(&e, &e, &t);
    br_set_c(&r, &d);
    // With d passed as r, comb must still give a*b + c*d.
    br_comb(&r, &a, &b, &c, &r);  // any operand may be r
    EXPECT_TRUE(mpq_equal(&r, &e));
    br_set_c(&r, &a);
    br_dcomb(&r, &b, &c, &d);  // r*a + b*c with r = a
    EXPECT_TRUE(mpq_equal(&r, &e));
    // The inverse of a zero b is skipped; otherwise b times 1/b must be exactly 1.
    if (!br_isNull(&b)) {
      br_inv(&r, &b);
      br_dmul(&r, &b);
      EXPECT_EQ(br_isUnit(&r), 1);
    }
  }
}

TEST_F(Br, MissingOperationsPrintTheirLines) {
  Q r("5/7"), a("1/2"), b("1/3");
  // The last entry reaches the same stub through qk_dom_br::gcd and must print the same line.
  std::vector<std::pair<std::string, std::function<void()>>> stubs = {
      {"br_gcd", [&] { br_gcd(&r, &a, &b); }},   {"br_rem", [&] { br_rem(&r, &a, &b); }},
      {"br_lcm", [&] { br_lcm(&r, &a, &b); }},   {"br_dgcd", [&] { br_dgcd(&r, &a); }},
      {"br_drem", [&] { br_drem(&r, &a); }},     {"br_dlcm", [&] { br_dlcm(&r, &a); }},
      {"br_gcd", [&] { qk_dom_br::gcd(&r, &a, &b); }},
  };
  for (auto &s : stubs)
    EXPECT_EQ(stderr_written_by(s.second), "Fata Error (QK) : function " + s.first + " not defined\n");
  // m starts at 9, so seeing 0 proves that br_mod returned 0. r still reading 5/7 shows that no
  // stub wrote it.
  u32 m = 9;
  EXPECT_EQ(stderr_written_by([&] { m = br_mod(&a, 7); }),
            "Fata Error (QK) : function br_mod not implemented\n");
  EXPECT_EQ(m, 0u);
  EXPECT_EQ(r.str(), "5/7");
}

TEST_F(Br, StreamReaderKeepsTheValueRead) {
  struct Case {
    const char *text;
    const char *value;
    const char *rest;
  } cases[] = {
      {"6/-4 7", "-6/4", " 7"},
      {"5 x", "5/3", " x"},   // no "/": the denominator stays
      {"8/0;", "2/3", ";"},   // refused: q stays as it was
  };
  // With no "/", only the numerator is replaced, giving 5/3. A zero denominator leaves 2/3
  // untouched, though its text is consumed up to ";".
  for (const Case &c : cases) {
    std::string text = c.text;
    FILE *f = fmemopen(&text[0], text.size(), "r");
    Q q("2/3");
    br_in(&q, f);
    EXPECT_EQ(q.str(), c.value) << c.text;
    std::string rest;
    int ch;
    while ((ch = fgetc(f)) != EOF) rest.push_back((char)ch);
    EXPECT_EQ(rest, c.rest) << c.text;
    fclose(f);
  }
}

TEST_F(Br, CopyIsIndependent) {
  Q x("-22/7");
  // Both copies keep -22/7 after x is negated, so neither shares x's limbs.
  br_t *c = br_copy(&x), *d = br_copy_rep(&x);
  br_dneg(&x);
  EXPECT_EQ(br_text(c), "-22/7");
  EXPECT_EQ(br_text(d), "-22/7");
}

TEST_F(Br, RationalSurvivesCollection) {
  br_t q;
  mark_heap(qk_default_heap);
  br_init_i(&q, 1);
  // q starts at 1 and then adds 1/i^2 for i from 1 to 300, so both parts grow; the denominator
  // must pass 800 bits.
  for (int i = 1; i <= 300; i++) {  // sum of 1/i^2, big on both sides
    br_t t;
    br_init_i(&t, i);
    br_dmul(&t, &t);
    br_dinv(&t);
    br_dadd(&q, &t);
  }
  // q is rooted and the heap collected; the same sum, recomputed afterwards with plain mpq, must
  // be equal.
  qk_heap_garbage();
  br_set_root(&q);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  // The same sum again, after the collection.
  mpq_t e;
  mpq_init(e);
  mpq_set_ui(e, 1, 1);
  for (unsigned long i = 1; i <= 300; i++) {
    mpq_t t;
    mpq_init(t);
    mpq_set_ui(t, 1, i * i);
    mpq_add(e, e, t);
  }
  EXPECT_TRUE(mpq_equal(&q, e));
  EXPECT_GT(mpz_sizeinbase(mpq_denref(&q), 2), 800u);
}

}  // namespace

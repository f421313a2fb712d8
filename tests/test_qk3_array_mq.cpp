/* Clearing the denominators of rational coefficient arrays. */
#include <gtest/gtest.h>

#include "domain_test_util.h"
#include "extras/qk3_array_mq.h"

namespace {

using ArrayMqTest = QkHeapScopeTest;

// Each case gives rationals, their expected common denominator and integer numerators; for example
// 3/4, -5/6, 7/10 have denominator 60, giving 45, -50, 42.
TEST_F(ArrayMqTest, CommonDenominatorAndIntegerCoefficients) {
  struct Case {
    std::vector<const char *> q;
    const char *den;
    std::vector<const char *> z;
  } cases[] = {
      {{"1/2", "1/3", "1"}, "6", {"3", "2", "6"}},
      {{"5", "-7", "0"}, "1", {"5", "-7", "0"}},
      {{"-1/4"}, "4", {"-1"}},
      {{"3/4", "-5/6", "7/10"}, "60", {"45", "-50", "42"}},
  };
  for (const Case &c : cases) {
    // d is the top index, one less than the number of entries.
    i32 d = (i32)c.q.size() - 1;
    array_mq a = (array_mq)qk_alloc(c.q.size() * sizeof(__mpq_struct), qk_default_heap);
    array_mz z = (array_mz)qk_alloc(c.q.size() * sizeof(__mpz_struct), qk_default_heap);
    for (size_t i = 0; i < c.q.size(); i++) {
      mpq_init(&a[i]);
      mpq_set_str(&a[i], c.q[i], 10);
      // mpq_set_str does not reduce its input, so canonical form is set here before mpq_equal
      // compares against it below.
      mpq_canonicalize(&a[i]);
      mpz_init(&z[i]);
    }
    mpz_t den;
    array_mq_get_den(den, a, d);
    EXPECT_EQ(qk_str(den), c.den);
    // The numerators are scaled by the denominator found just above; the z entries were
    // initialised in the loop.
    array_mz_from_mq(z, a, den, d);
    for (size_t i = 0; i < c.q.size(); i++) {
      EXPECT_EQ(qk_str(&z[i]), c.z[i]);
      /* z[i] / den == a[i] */
      mpq_t back;
      mpq_init(back);
      mpq_set_num(back, &z[i]);
      mpq_set_den(back, den);
      // Reducing z[i]/den makes it comparable with the canonical a[i].
      mpq_canonicalize(back);
      EXPECT_TRUE(mpq_equal(back, &a[i]));
    }
  }
}

/* Values built inside a scope survive its collection once registered. */
TEST_F(ArrayMqTest, RegisteredRationalsSurviveCollection) {
  array_mq a = (array_mq)qk_alloc(2 * sizeof(__mpq_struct), qk_default_heap);
  mpq_init(&a[0]);
  mpq_init(&a[1]);
  // Storage allocated after the mark is collected unless it is registered as a root, as
  // array_mq_set_root does here.
  mark_heap(qk_default_heap);
  mpq_set_str(&a[0], "123456789012345678901234567890/7", 10);
  mpq_set_str(&a[1], "-98765432109876543210987654321/11", 10);
  array_mq_set_root(a, 2, 0);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  // Reading both values after garbage collection checks that their large numerators were kept.
  qk_heap_garbage();
  char *t = mpq_get_str(NULL, 10, &a[0]);
  EXPECT_STREQ(t, "123456789012345678901234567890/7");
  t = mpq_get_str(NULL, 10, &a[1]);
  EXPECT_STREQ(t, "-98765432109876543210987654321/11");
}

}  // namespace

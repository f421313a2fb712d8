/*
 * Tests the ibfr interval domain, intervals of MPFR ends built on MPFI, against exact GMP
 * rationals. The tests cover sign decisions and the arithmetic error flag, the text reader and
 * printer, log2, copies and their stderr reports, the Euclidean operations that only warn, and
 * composites and powers that must enclose the exact result. They also cover precision,
 * conversions, an interval kept across a heap collection, and the word-level Taylor shift, which
 * must match mpfi_add bit for bit. Checks test whether an exact rational lies inside an interval,
 * or whether two ends are bit-identical.
 */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include <functional>
#include <random>
#include <vector>

#include "domain_test_util.h"
#include "domains/ibfr.h"
#include "domains/ibfr_fast.h"

namespace {

// Collects what ibfr_out writes to a stream as a string, so a printout can be compared or fed back
// to the reader.
std::string ibfr_text(const ibfr_t *x) {
  return written_by([&](FILE *f) { ibfr_out(x, f); });
}

/* [l, r] from decimal ends, rounded outward. */
void interval(ibfr_t *x, const char *l, const char *r) {
  mpfi_init(x);
  // Rounding the left end down and the right end up makes [l, r] contain the exact decimal, e.g.
  // "0.1", which has no exact binary value; the ends are not swapped, so callers pass l <= r.
  mpfr_set_str(&x->left, l, 10, MPFR_RNDD);
  mpfr_set_str(&x->right, r, 10, MPFR_RNDU);
}

class Ibfr : public QkNumericTest {};

TEST_F(Ibfr, SignIsDecidedOnlyWhenBothEndsAgree) {
  struct Case {
    const char *l, *r;
    int sign, flag;
  } cases[] = {{"1", "2", 1, 0},  {"-2", "-1", -1, 0}, {"0", "0", 0, 0},
               {"-1", "1", 2, 1}, {"0", "1", 2, 1},    {"-1", "0", 2, 1}};
  // A sign of 2 with the error flag set marks an undecided sign: [-1,1], [0,1] and [-1,0] each
  // hold zero and a nonzero point, while [0,0] is exactly 0 with no flag.
  for (const Case &c : cases) {
    ibfr_t x;
    interval(&x, c.l, c.r);
    ibfr_reset_erreurArith();
    EXPECT_EQ(ibfr_sign(&x), c.sign) << c.l << "," << c.r;
    EXPECT_EQ(ibfr_erreurArith() != 0, c.flag) << c.l << "," << c.r;
    EXPECT_EQ(qk_dom_ibfr::sign(&x), c.sign);
  }
  // An interval taken straight from ibfr_init and never set: its sign reads 0 and raises no flag.
  ibfr_t nan;
  ibfr_init(&nan);
  ibfr_reset_erreurArith();
  EXPECT_EQ(ibfr_sign(&nan), 0);
  EXPECT_EQ(ibfr_erreurArith(), 0);
}

TEST_F(Ibfr, ReaderRoundsOutwardAndLeavesRoundingUpward) {
  struct Case {
    const char *text;
    int ok;
    const char *l, *r; /* exact rationals the ends enclose */
    const char *rest;
  } cases[] = {
      {"[2.5,1]", 1, "1", "5/2", ""},
      /* swapped before rounding: both values stay inside */
      {"[0.3,0.1]", 1, "1/10", "3/10", ""},
      {"[-0.1,-0.3]", 1, "-3/10", "-1/10", ""},
      {"[0.1,0.1],", 1, "1/10", "1/10", ","},
      {"[1.5e-3, 2E+1]", 1, "3/2000", "20", ""},
      {"[-3.25e-2,-1e-5]]", 1, "-13/400", "-1/100000", "]"},
      {"[1,2", 0, nullptr, nullptr, ""},
      {"1,2]", 0, nullptr, nullptr, "1,2]"},
      {"[1;2]", 0, nullptr, nullptr, ";2]"},
      {"[e,2]", 0, nullptr, nullptr, ",2]"},
      {"[0,1e999999999999]", 0, nullptr, nullptr, "]"},
      {"[-1e999999999999,0]", 0, nullptr, nullptr, ",0]"},
  };
  for (const Case &c : cases) {
    mpfr_set_default_rounding_mode(MPFR_RNDN);
    QkTextIn in(c.text);
    ibfr_t x;
    // Rounding is set to nearest before each read, so the later check shows that the reader itself
    // left MPFR's default rounding upward; "[2.5,1]" reads as [1, 5/2], swapped.
    EXPECT_EQ(ibfr_read_buff(&in.buf, &x), c.ok) << c.text;
    EXPECT_EQ(in.rest(), c.rest) << c.text;
    // A failed read checks only how far it consumed the text, e.g. "[1;2]" stops at ';' and leaves
    // ";2]".
    if (!c.ok) continue;
    EXPECT_EQ(mpfr_get_default_rounding_mode(), MPFR_RNDU) << c.text;
    mpq_t l, r;
    mpq_init(l);
    mpq_init(r);
    mpq_set_str(l, c.l, 10);
    mpq_set_str(r, c.r, 10);
    // mpq_set_str does not reduce fractions, so each exact bound is canonicalised before
    // comparing.
    mpq_canonicalize(l);
    mpq_canonicalize(r);
    EXPECT_LE(mpfr_cmp_q(&x.left, l), 0) << c.text;
    EXPECT_GE(mpfr_cmp_q(&x.right, r), 0) << c.text;
    // Outward by at most one unit in the last place.
    mpfr_nextabove(&x.left);
    // Moving each end one float inward must pass the exact value, so the ends lie at most one unit
    // in the last place outside it; for "0.1" the left end is the float just below 1/10.
    mpfr_nextbelow(&x.right);
    EXPECT_GT(mpfr_cmp_q(&x.left, l), 0) << c.text;
    EXPECT_LT(mpfr_cmp_q(&x.right, r), 0) << c.text;
  }
}

/* The printout holds the interval: reading it back gives an interval that
 * contains the one printed, small and large exponents alike. */
TEST_F(Ibfr, PrintedIntervalsReadBack) {
  ibfr_t one_two;
  interval(&one_two, "1", "2");
  EXPECT_EQ(ibfr_text(&one_two), "[1.0000000000000000000e0,2.0000000000000000000e0]");
  // For each precision, 30 random intervals are built: a difference of two 62-bit integers,
  // divided by 7 so the ends are inexact, then scaled by 2^k with k in [-400, 399]. They are
  // printed into one comma-separated text.
  for (mpfr_prec_t prec : {63, 1000}) {
    mpfi_set_default_prec((u32)prec);
    std::mt19937_64 g(41 + prec);
    std::vector<ibfr_t> xs(30);
    std::string text;
    for (ibfr_t &x : xs) {
      ibfr_init_i(&x, (long)(g() >> 2) - (long)(g() >> 2));
      mpfi_div_ui(&x, &x, 7);
      mpfi_mul_2si(&x, &x, (long)(g() % 800) - 400);
      text += ibfr_text(&x) + ",";
    }
    QkTextIn in(text);
    for (ibfr_t &x : xs) {
      ibfr_t y;
      ASSERT_EQ(ibfr_read_buff(&in.buf, &y), 1) << text;
      // The interval read back must contain the one printed, so printing has to round outward.
      EXPECT_TRUE(mpfi_is_inside(&x, &y)) << ibfr_text(&x) << " read as " << ibfr_text(&y);
      EXPECT_EQ(read_sep_in_buff(&in.buf, ','), 1);
    }
  }
}

TEST_F(Ibfr, Log2IsTheBitSizeOfTheLargerEnd) {
  struct Case {
    const char *l, *r;
    i32 e;
  } cases[] = {{"0.75", "5", 3}, {"-0.25", "0.25", 0}, {"0", "0", 0},
               {"-9", "1", 4},   {"1024", "1024", 11}, {"0.5", "0.5", 0}};
  // [-9,1] gives 4 because 9 takes 4 bits, 1024 = 2^10 takes 11, and ends no larger than 1 in
  // size, such as 0.25 or 0.5, give 0.
  for (const Case &c : cases) {
    ibfr_t x;
    interval(&x, c.l, c.r);
    EXPECT_EQ(ibfr_log2(&x), c.e) << c.l << "," << c.r;
  }
}

TEST_F(Ibfr, CopyOfAStraddlingIntervalReportsOnce) {
  ibfr_t x, y;
  interval(&x, "-1", "1");
  interval(&y, "1", "2");
  // Three copies of [-1,1] write a single report: once the first has set the error flag, the later
  // ones stay quiet, and resetting the flag lets ibfr_copy_rep report again.
  std::string s = stderr_written_by([&] {
    ibfr_copy(&x);
    ibfr_copy(&x);
    ibfr_copy_rep(&x);
  });
  EXPECT_EQ(s, "(ibfr_copy)");
  EXPECT_NE(ibfr_erreurArith(), 0);
  ibfr_reset_erreurArith();
  EXPECT_EQ(stderr_written_by([&] { ibfr_copy_rep(&x); }), "(ibfr_copy_rep)");
  ibfr_reset_erreurArith();
  ibfr_t *c = nullptr;
  EXPECT_EQ(stderr_written_by([&] { c = ibfr_copy(&y); }), "");
  EXPECT_EQ(ibfr_erreurArith(), 0);
  // After y is negated its copy stays positive, so the copy does not share y's ends.
  ibfr_dneg(&y);
  EXPECT_EQ(ibfr_sign(c), 1);
}

TEST_F(Ibfr, EuclideanOperationsOnlyWarn) {
  ibfr_t r, a;
  interval(&r, "3", "4");
  interval(&a, "1", "2");
  // While qk_warning_on is still unset, gcd writes nothing to stderr.
  EXPECT_EQ(stderr_written_by([&] { ibfr_gcd(&r, &a, &a); }), "");
  qk_warning_on = 1;
  std::vector<std::pair<std::string, std::function<void()>>> ops = {
      {"gcd", [&] { ibfr_gcd(&r, &a, &a); }},
      {"rem", [&] { ibfr_rem(&r, &a, &a); }},
      {"lcm", [&] { ibfr_lcm(&r, &a, &a); }},
      {"mod", [&] { EXPECT_EQ(ibfr_mod(&a, 7), 0u); }},
  };
  for (auto &op : ops) {
    std::string w = stderr_written_by(op.second);
    EXPECT_NE(w.find(" ibfr field is not an Euclidean domain (" + op.first + ") !!! "),
              std::string::npos)
        << w;
  }
  // The warnings leave r at [3,4], and ibfr_in writes nothing to stderr.
  EXPECT_EQ(mpfr_cmp_ui(&r.left, 3), 0);
  EXPECT_EQ(mpfr_cmp_ui(&r.right, 4), 0);
  EXPECT_EQ(stderr_written_by([&] { ibfr_in(&r, stdin); }), "");
}

/* Each composite encloses the exact rational result of exact operands. */
TEST_F(Ibfr, CompositesEncloseTheExactResult) {
  std::mt19937_64 g(43);
  for (int it = 0; it < 30; it++) {
    mpq_t q[4];
    ibfr_t x[4];
    for (int i = 0; i < 4; i++) {
      mpq_init(q[i]);
      // Numerators lie in [-1000000, 1000000] and denominators in [1, 999]; each interval must
      // contain its exact operand before any operation.
      mpq_set_si(q[i], (long)(g() % 2000001) - 1000000, 1 + g() % 999);
      mpq_canonicalize(q[i]);
      ibfr_init_br(&x[i], q[i]);
      ASSERT_TRUE(mpfi_is_inside_q(q[i], &x[i]));
    }
    mpq_t e, t;
    mpq_init(e);
    mpq_init(t);
    ibfr_t r;
    ibfr_init(&r);
    // The scoped composites leave nothing behind.
    auto no_garbage = [](auto f) {
      // The default heap's allocation pointer must be the same before and after, so a composite
      // that leaves temporaries on the heap fails.
      char *before = qk_default_heap->current->current;
      f();
      EXPECT_EQ(qk_default_heap->current->current, before);
    };
    // a*b + c*d
    mpq_mul(e, q[0], q[1]);
    mpq_mul(t, q[2], q[3]);
    mpq_add(e, e, t);
    no_garbage([&] { ibfr_comb(&r, &x[0], &x[1], &x[2], &x[3]); });
    EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    ibfr_set_c(&r, &x[0]);
    // dcomb works in place on r preset to a, and must give the same a*b + c*d as comb.
    no_garbage([&] { ibfr_dcomb(&r, &x[1], &x[2], &x[3]); });
    EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    // a + b*c, a - b*c
    mpq_mul(t, q[1], q[2]);
    mpq_add(e, q[0], t);
    ibfr_set_c(&r, &x[0]);
    no_garbage([&] { ibfr_daddmul(&r, &x[1], &x[2]); });
    EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    no_garbage([&] { ibfr_addmul(&r, &x[0], &x[1], &x[2]); });
    EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    mpq_sub(e, q[0], t);
    ibfr_set_c(&r, &x[0]);
    no_garbage([&] { ibfr_dsubmul(&r, &x[1], &x[2]); });
    EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    no_garbage([&] { ibfr_submul(&r, &x[0], &x[1], &x[2]); });
    EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    if (mpq_sgn(q[0]) != 0) {
      mpq_inv(e, q[0]);
      no_garbage([&] { ibfr_inv(&r, &x[0]); });
      EXPECT_TRUE(mpfi_is_inside_q(e, &r));
      ibfr_set_c(&r, &x[0]);
      no_garbage([&] { ibfr_dinv(&r); });
      EXPECT_TRUE(mpfi_is_inside_q(e, &r));
    }
  }
}

TEST_F(Ibfr, PowerEnclosesEveryPointPower) {
  struct Case {
    const char *l, *r;
    unsigned long n;
    const char *want_l, *want_r; /* exact, for small integer ends */
  } cases[] = {
      {"2", "3", 3, "8", "27"},    {"-2", "3", 2, "0", "9"},  {"-3", "-2", 2, "4", "9"},
      {"-2", "3", 3, "-8", "27"},  {"-3", "2", 4, "0", "81"}, {"-5", "5", 0, "1", "1"},
      {"0", "0", 5, "0", "0"},     {"-1", "-1", 7, "-1", "-1"},
  };
  for (const Case &c : cases) {
    ibfr_t x, r;
    interval(&x, c.l, c.r);
    ibfr_init(&r);
    mpfi_pow_ui(&r, &x, c.n);
    EXPECT_EQ(mpfr_cmp_si(&r.left, atol(c.want_l)), 0) << c.l << "," << c.r << "^" << c.n;
    EXPECT_EQ(mpfr_cmp_si(&r.right, atol(c.want_r)), 0) << c.l << "," << c.r << "^" << c.n;
    // Raising x into itself must give the same interval as raising it into r, so the output may
    // alias the operand.
    mpfi_pow_ui(&x, &x, c.n);  // r may be a
    EXPECT_TRUE(mpfi_is_inside(&r, &x) && mpfi_is_inside(&x, &r));
  }
  // Inexact ends: the powers of points of the interval lie inside, and for
  // a non-negative interval the ends are the ends' powers rounded outward.
  for (const char *lr : {"1/3 2/3", "-2/3 1/3", "-7/5 -1/7"}) {
    mpq_t lq, rq, p;
    mpq_init(lq);
    mpq_init(rq);
    mpq_init(p);
    std::string s = lr;
    mpq_set_str(lq, s.substr(0, s.find(' ')).c_str(), 10);
    mpq_set_str(rq, s.substr(s.find(' ') + 1).c_str(), 10);
    ibfr_t x, r;
    mpfi_init(&x);
    mpfi_interv_q(&x, lq, rq);
    ibfr_init(&r);
    for (unsigned long n = 1; n <= 9; n++) {
      mpfi_pow_ui(&r, &x, n);
      // For a non-negative interval each end is the matching end's power, the left rounded down
      // and the right up, e.g. [1/3, 2/3]^2.
      if (mpfr_sgn(&x.left) >= 0) {
        mpfr_t e;
        mpfr_init(e);
        mpfr_pow_ui(e, &x.left, n, MPFR_RNDD);
        EXPECT_TRUE(mpfr_equal_p(e, &r.left));
        mpfr_pow_ui(e, &x.right, n, MPFR_RNDU);
        EXPECT_TRUE(mpfr_equal_p(e, &r.right));
      }
      // The nine points l + k(r-l)/8 are exact rationals; since each is canonical, powering its
      // numerator and denominator separately gives its canonical n-th power, which must lie inside
      // r.
      for (int k = 0; k <= 8; k++) {  // points l + k(r-l)/8, exactly
        mpq_t pt;
        mpq_init(pt);
        mpq_sub(pt, rq, lq);
        mpq_set_ui(p, k, 8);
        mpq_canonicalize(p);
        mpq_mul(pt, pt, p);
        mpq_add(pt, pt, lq);
        mpz_pow_ui(mpq_numref(p), mpq_numref(pt), n);
        mpz_pow_ui(mpq_denref(p), mpq_denref(pt), n);
        EXPECT_TRUE(mpfi_is_inside_q(p, &r)) << lr << " ^" << n << " point " << k;
      }
    }
  }
}

TEST_F(Ibfr, DefaultPrecisionIsMpfrs) {
  mpfi_set_default_prec(200);
  EXPECT_EQ(mpfr_get_default_prec(), 200);
  ibfr_set_precision(300);
  EXPECT_EQ(mpfr_get_default_prec(), 300);
  ibfr_t x;
  ibfr_init(&x);
  EXPECT_EQ(mpfi_get_prec(&x), 300);
}

TEST_F(Ibfr, ConversionsEncloseTightly) {
  bz_t z;
  // 2^100 + 1 needs 101 bits, and the test expects it to be inexact at the precision in force,
  // with the ends strictly around it.
  bz_init_str(&z, "1267650600228229401496703205377");  // 2^100 + 1
  ibfr_t x;
  ibfr_init_bz(&x, &z);
  EXPECT_LT(mpfr_cmp_z(&x.left, &z), 0);
  EXPECT_GT(mpfr_cmp_z(&x.right, &z), 0);
  mpfr_nextabove(&x.left);
  EXPECT_TRUE(mpfr_equal_p(&x.left, &x.right));  // adjacent floats
  br_t q;
  br_init_i(&q, -1);
  // The denominator is set to 3 on the integer -1, giving the rational -1/3.
  mpz_set_ui(mpq_denref(&q), 3);
  ibfr_init_br(&x, &q);
  EXPECT_TRUE(mpfi_is_inside_q(&q, &x));
  EXPECT_EQ(ibfr_sign(&x), -1);
  EXPECT_EQ(ibfr_isNull(&x), 0);
  ibfr_t u;
  ibfr_init_i(&u, 1);
  EXPECT_EQ(ibfr_isUnit(&u), 1);
  EXPECT_LT(ibfr_cmp(&x, &u), 0);
  EXPECT_GT(ibfr_cmp(&u, &x), 0);
}

TEST_F(Ibfr, IntervalSurvivesCollectionAt1000Bits) {
  mpfi_set_default_prec(1000);
  ibfr_t x;
  mark_heap(qk_default_heap);
  // Only x is registered as a root before collecting, so the 100-byte block is not; afterwards x
  // must keep 1000 bits and both ends of a fresh sqrt(2).
  qk_alloc(100, qk_default_heap);
  ibfr_init_i(&x, 2);
  mpfi_sqrt(&x, &x);
  qk_heap_garbage();
  ibfr_set_root(&x);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  ibfr_t e;
  mpfi_init_set_ui(&e, 2);
  mpfi_sqrt(&e, &e);
  EXPECT_EQ(mpfi_get_prec(&x), 1000);
  EXPECT_TRUE(mpfr_equal_p(&x.left, &e.left));
  EXPECT_TRUE(mpfr_equal_p(&x.right, &e.right));
}

}  // namespace

/* The word intervals give mpfi_add's ends bit for bit, Taylor shift
 * included, at the precisions they take; other operands are declined. */
TEST_F(Ibfr, WordIntervalsAddAsMpfi) {
  std::mt19937_64 g(7);
  // The precisions sit on both sides of 64-bit limb boundaries, since the word intervals take a
  // limited number of limbs.
  for (mpfr_prec_t p : {63, 64, 53, 20, 2, 127, 128, 100, 255, 300, 511, 512}) {
    mpfi_set_default_prec(p);
    const int n = 40;
    std::vector<__mpfi_struct> a(n), b(n);
    // One end in eight is zero and one in eight is 1, before scaling; the others are odd values
    // built 64 bits at a time. Each is scaled by 2^(base + j), with j in [-p-70, p+69], and given
    // a random sign.
    auto random_end = [&](mpfr_ptr x, long base) {
      int kind = (int)(g() % 8);
      if (kind == 0) {
        mpfr_set_zero(x, 1);
        return;
      }
      mpfr_set_ui(x, (unsigned long)(g() | 1), MPFR_RNDN);
      for (long k = 64; k < p; k += 64) {
        mpfr_mul_2ui(x, x, 64, MPFR_RNDN);
        mpfr_add_ui(x, x, (unsigned long)g(), MPFR_RNDN);
      }
      if (kind == 1) mpfr_set_ui(x, 1, MPFR_RNDN);
      mpfr_mul_2si(x, x, base + (long)(g() % (2 * p + 140)) - p - 70, MPFR_RNDN);
      if (g() & 1) mpfr_neg(x, x, MPFR_RNDN);
    };
    for (int round = 0; round < 400; round++) {
      long base = (long)(g() % 400) - 200;
      for (int i = 0; i < n; i++) {
        mpfi_init(&a[i]);
        mpfi_init(&b[i]);
        random_end(&a[i].left, base);
        /* near-equal neighbours cancel */
        if (i > 0 && g() % 4 == 0) mpfr_neg(&a[i].left, &a[i - 1].right, MPFR_RNDN);
        random_end(&a[i].right, base);
        if (mpfr_cmp(&a[i].left, &a[i].right) > 0) mpfr_swap(&a[i].left, &a[i].right);
        mpfi_set(&b[i], &a[i]);
      }
      // Each round the fast routine must accept all 40 intervals; the reference then applies the
      // same Taylor shift with mpfi_add, adding each coefficient into the one below, from the top
      // down, n-1 times.
      ASSERT_EQ(qk_ibfr_taylor1_fast(a.data(), n), 1);
      for (int i = 0; i + 1 < n; i++)
        for (int j = n - 1; j > i; j--) mpfi_add(&b[j - 1], &b[j - 1], &b[j]);
      for (int i = 0; i < n; i++) {
        ASSERT_EQ(mpfr_cmp(&a[i].left, &b[i].left), 0) << "p " << p << " round " << round;
        ASSERT_EQ(mpfr_cmp(&a[i].right, &b[i].right), 0) << "p " << p << " round " << round;
        ASSERT_EQ(mpfi_bounded_p(&a[i]), 1);
        mpfi_clear(&a[i]);
        mpfi_clear(&b[i]);
      }
    }
  }
  mpfi_t w[2];
  mpfi_init2(w[0], 1000);
  mpfi_init2(w[1], 1000);
  mpfi_set_ui(w[0], 1);
  mpfi_set_ui(w[1], 1);
  // Intervals at 1000 bits, or with an infinite end, are declined with 0.
  EXPECT_EQ(qk_ibfr_taylor1_fast(&w[0][0], 2), 0) << "beyond the limbs taken";
  mpfi_set_prec(w[0], 63);
  mpfi_set_prec(w[1], 63);
  mpfi_set_ui(w[0], 1);
  mpfr_set_inf(&w[1]->right, 1);
  EXPECT_EQ(qk_ibfr_taylor1_fast(&w[0][0], 2), 0) << "infinite end";
  mpfi_clear(w[0]);
  mpfi_clear(w[1]);
  // Restores the default precision to 63.
  mpfi_set_default_prec(63);
}

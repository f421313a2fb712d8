/* Dense univariate polynomials over bz, ibfr and br: the transforms
 * against PARI/GP's substitutions, the printers, the window of hidden
 * coefficients, and survival of everything across collections. */
#include <gmp.h>
#include <mpfi.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "domain_test_util.h"
#include "polynomials/dup_br.h"
#include "polynomials/dup_bz.h"
#include "polynomials/dup_ibfr.h"
#include "runtime/qktuning.h"
#include "qk_test_util.h"

namespace {

/* The operations the tests drive, by instance. */
#define DUP_INST(W)                                                                   \
  struct inst_##W {                                                                   \
    typedef dup_##W P;                                                                \
    typedef W##_t T;                                                                  \
    static const char *word() { return #W; }                                          \
    static void init_d(P *p, u32 n) { dup_##W##_init_d(p, n); }                       \
    static void set_root(P *p) { dup_##W##_set_root(p); }                             \
    static void out(const P *p, FILE *f) { dup_##W##_out(p, f); }                     \
    static void dshift(P *p, u32 k) { dup_##W##_dshift(p, k); }                       \
    static void drevshift(P *p, i32 k) { dup_##W##_drevshift(p, k); }                 \
    static void set_c(P *p, const P *q) { dup_##W##_set_c(p, q); }                    \
    static void X2XP1(P *p, const P *q) { dup_##W##_X2XP1(p, q); }                    \
    static void X2XD2(P *p, const P *q) { dup_##W##_X2XD2(p, q); }                    \
    static void X2XD2EXPK(P *p, const P *q, i32 k) { dup_##W##_X2XD2EXPK(p, q, k); }  \
    static void X2XM2EXPK(P *p, const P *q, i32 k) { dup_##W##_X2XM2EXPK(p, q, k); }  \
    static void DX2XM2EXPK(P *p, i32 k) { dup_##W##_DX2XM2EXPK(p, k); }               \
    static void DX2XD2EXPK(P *p, i32 k) { dup_##W##_DX2XD2EXPK(p, k); }               \
    static void DX2XM1(P *p) { dup_##W##_DX2XM1(p); }                                 \
    static void DX2MX(P *p) { dup_##W##_DX2MX(p); }                                   \
    static void revert(P *p, const P *q) { dup_##W##_revert(p, q); }                  \
    static void dT_c(P *p, const bz_t *c) { dT_c_##W(p, c); }                         \
    static void dH_c_mul(P *p, const bz_t *c) { dH_c_mul_##W(p, c); }                 \
    static void dH_c_div(P *p, const bz_t *c) { dH_c_div_##W(p, c); }                 \
    static void dH_2expk_Tc(P *p, i64 k, const bz_t *c) { dH_2expk_Tc_##W(p, k, c); } \
  };
// Each instance forwards to the dup_W_* functions of one coefficient type, so check_window,
// check_survival and apply can be written once as templates.
DUP_INST(bz)
DUP_INST(ibfr)
DUP_INST(br)

/* Coefficients from integers given as decimal text. */
void set_coeff(bz_t *a, const std::string &s) { mpz_set_str(a, s.c_str(), 10); }
// mpq_set_str keeps a fraction as written, so it is brought to lowest terms before use.
void set_coeff(br_t *a, const std::string &s) {
  mpq_set_str(a, s.c_str(), 10);
  mpq_canonicalize(a);
}
// The decimal text goes through an integer so that long values enter the interval whole, rounded
// outward only if the current precision cannot hold them.
void set_coeff(ibfr_t *a, const std::string &s) {
  mpz_t z;
  mpz_init_set_str(z, s.c_str(), 10);
  mpfi_set_z(a, z);
}

// Builds a polynomial with one coefficient per string, in ascending degree: {3,-2,1} is 3-2x+x^2.
template <class I>
typename I::P make_s(const std::vector<std::string> &cs) {
  typename I::P p;
  I::init_d(&p, (u32)cs.size());
  for (size_t i = 0; i < cs.size(); i++) set_coeff(&p.coeffs[i], cs[i]);
  return p;
}

// The longs are turned into decimal text, so every instance reads its coefficients through the
// same set_coeff path.
template <class I>
typename I::P make(const std::vector<long> &cs) {
  std::vector<std::string> s;
  for (long c : cs) s.push_back(std::to_string(c));
  return make_s<I>(s);
}

template <class I>
std::string text(const typename I::P &p) {
  return written_by([&](FILE *f) { I::out(&p, f); });
}

/* Each test works in a scope of its own on the default heap; a test that
 * provokes a heap failure inside a transform leaves its inner scopes open,
 * and TearDown closes them. */
class Dup : public QkNumericTest {
 protected:
  // The heap depth recorded just after SetUp's own mark_heap; TearDown unwinds back to it.
  i32 depth = 0;
  void SetUp() override {
    QkNumericTest::SetUp();
    mark_heap(qk_default_heap);
    depth = qk_default_heap->depth;
  }
  void TearDown() override {
    while (qk_default_heap->depth > depth) unmark_heap(qk_default_heap);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    QkNumericTest::TearDown();
  }
};

TEST_F(Dup, TransformsOnSmallCases) {
  typedef inst_bz I;
  bz_t c;
  // with_c re-initialises c and returns its address. It is called inside the op lambdas, so c
  // holds the right value when the transform runs.
  auto with_c = [&](long v) {
    mpz_init_set_si(&c, v);
    return &c;
  };
  struct Case {
    std::vector<long> in;
    std::function<void(dup_bz *)> op;
    std::string want;
  };
  std::vector<Case> cases = {
      /* Taylor shift; 2x^2 + 4 loses its power-of-two content */
      {{1, -3, 0, 1}, [](dup_bz *p) { dup_bz_DX2XP1(p); }, "[-1,0,3,1]"},
      {{4, 0, 2}, [](dup_bz *p) { dup_bz_DX2XP1(p); }, "[3,2,1]"},
      {{0, 0, 1}, [](dup_bz *p) { dup_bz_DX2XP1(p); }, "[1,2,1]"},
      /* k = 0: coefficients kept, content still removed, except by dH_2expk */
      {{4, 8}, [](dup_bz *p) { dup_bz_DX2XM2EXPK(p, 0); }, "[1,2]"},
      {{4, 8}, [](dup_bz *p) { dH_2expk_bz(p, 0); }, "[4,8]"},
      {{4, 8}, [](dup_bz *p) { dup_bz_DX2XD2EXPK(p, -3); }, "[1,2]"},
      {{1, 1, 1}, [](dup_bz *p) { dup_bz_DX2XM2EXPK(p, 1); }, "[1,2,4]"},
      {{1, 1, 1}, [](dup_bz *p) { dup_bz_DX2XM2EXPK(p, -1); }, "[4,2,1]"},
      {{1, 1, 1}, [](dup_bz *p) { dup_bz_DX2XD2EXPK(p, 2); }, "[16,4,1]"},
      {{1, 1, 1}, [](dup_bz *p) { dup_bz_DX2XD2(p); }, "[4,2,1]"},
      {{1, 1, 1}, [](dup_bz *p) { dup_bz_DX2XM2(p); }, "[1,2,4]"},
      {{1, 1, 1},
       [](dup_bz *p) { dH_2expk_bz(p, 40); },
       "[1,1099511627776,1208925819614629174706176]"},
      /* dT_c: c^d P(x+c) reduced; c = 0 leaves the content, c = 1 removes it */
      {{-1, 1}, [&](dup_bz *p) { dT_c_bz(p, with_c(2)); }, "[1,1]"},
      {{-1, 1}, [&](dup_bz *p) { dT_c_bz(p, with_c(-2)); }, "[3,-1]"},
      {{4, 8}, [&](dup_bz *p) { dT_c_bz(p, with_c(0)); }, "[4,8]"},
      {{4, 8}, [&](dup_bz *p) { dT_c_bz(p, with_c(1)); }, "[3,2]"},
      {{4, 8}, [&](dup_bz *p) { dH_c_mul_bz(p, with_c(1)); }, "[4,8]"},
      {{4, 8}, [&](dup_bz *p) { dH_c_div_bz(p, with_c(1)); }, "[4,8]"},
      {{1, 1, 1}, [&](dup_bz *p) { dH_c_mul_bz(p, with_c(3)); }, "[1,3,9]"},
      {{1, 1, 1}, [&](dup_bz *p) { dH_c_div_bz(p, with_c(3)); }, "[9,3,1]"},
      {{1, 1, 1}, [&](dup_bz *p) { dH_2expk_Tc_bz(p, 1, with_c(-1)); }, "[3,-6,4]"},
      /* constants: shifts and reflections keep them; those that end with
       * the content removal reduce them to their odd part */
      {{8}, [](dup_bz *p) { dup_bz_DX2XP1(p); }, "[1]"},
      {{-6}, [](dup_bz *p) { dup_bz_DX2XM1(p); }, "[-3]"},
      {{12}, [](dup_bz *p) { dup_bz_dsimpcontent(p); }, "[3]"},
      {{8}, [](dup_bz *p) { dup_bz_DX2MX(p); }, "[8]"},
      {{8}, [](dup_bz *p) { dup_bz_doppose(p); }, "[8]"},
      {{8}, [&](dup_bz *p) { dT_c_bz(p, with_c(5)); }, "[1]"},
      {{0, 0}, [](dup_bz *p) { dup_bz_dsimpcontent(p); }, "[0,0]"},
      {{0, -12, 0, 24}, [](dup_bz *p) { dup_bz_dsimpcontent(p); }, "[0,-3,0,6]"},
      {{1, 2, 3, 4}, [](dup_bz *p) { dup_bz_doppose(p); }, "[1,-2,3,-4]"},
  };
  // Each case builds its own polynomial, so no case sees another's result.
  for (size_t i = 0; i < cases.size(); i++) {
    dup_bz p = make<I>(cases[i].in);
    cases[i].op(&p);
    EXPECT_EQ(text<I>(p), cases[i].want) << "case " << i;
  }
}

TEST_F(Dup, TwoRecordFormsWriteTheDestinationOnly) {
  typedef inst_bz I;
  dup_bz q = make<I>({1, 1, 1}), p = make<I>({4, 8, 12});
  /* k <= 0: the destination is not written, its content is removed */
  dup_bz_X2XD2EXPK(&p, &q, 0);
  EXPECT_EQ(text<I>(p), "[1,2,3]");
  p = make<I>({4, 8, 12});
  dup_bz_X2XD2EXPK(&p, &q, -2);
  EXPECT_EQ(text<I>(p), "[1,2,3]");
  p = make<I>({4, 8, 12});
  // With k=0 X2XM2EXPK also only takes the content out of p. The k=-1 call then writes 4*q(x/2) =
  // 4+2x+x^2.
  dup_bz_X2XM2EXPK(&p, &q, 0);
  EXPECT_EQ(text<I>(p), "[1,2,3]");
  dup_bz_X2XM2EXPK(&p, &q, -1);
  EXPECT_EQ(text<I>(p), "[4,2,1]");
  dup_bz_X2XD2(&p, &q);
  EXPECT_EQ(text<I>(p), "[4,2,1]");
  dup_bz_X2MX(&p, &q);
  EXPECT_EQ(text<I>(p), "[1,-1,1]");
  dup_bz r = make<I>({1, 2, 3});
  dup_bz_revert(&p, &r);
  EXPECT_EQ(text<I>(p), "[3,2,1]");
  EXPECT_EQ(text<I>(q), "[1,1,1]");
  EXPECT_EQ(text<I>(r), "[1,2,3]");
  // Trace: 1+2(x+1)+3(x+1)^2 = 6+8x+3x^2, which has content 1, so nothing is removed.
  dup_bz_X2XP1(&p, &r);
  EXPECT_EQ(text<I>(p), "[6,8,3]");
  // The in-place form on a copy must match the two-record form, and it must leave r alone.
  dup_bz c;
  dup_bz_init_c(&c, &r);
  dup_bz_DX2XP1(&c);
  EXPECT_EQ(text<I>(c), "[6,8,3]");
  EXPECT_EQ(text<I>(r), "[1,2,3]");
  dup_bz *d = dup_bz_copy(&r);
  EXPECT_TRUE(d->coeffs != r.coeffs);
  EXPECT_EQ(text<I>(*d), "[1,2,3]");
}

TEST_F(Dup, RationalsKeepTheFactorsTheyGain) {
  typedef inst_br I;
  dup_br p = make<I>({0, 1});
  bz_t two;
  mpz_init_set_ui(&two, 2);
  // c^d P(x+c) with P=x, c=2 gives 2(x+2) = 4+2x; br keeps the factor 2 that bz would remove.
  dT_c_br(&p, &two);
  EXPECT_EQ(text<I>(p), "[4/1,2/1]");
  p = make<I>({1, 1, 1});
  dup_br_DX2XM2EXPK(&p, 1);
  EXPECT_EQ(text<I>(p), "[1/1,2/1,4/1]");
  dup_br_DX2XM2EXPK(&p, 0);
  EXPECT_EQ(text<I>(p), "[1/1,2/1,4/1]");
  // Trace: 1+2(x+1)+4(x+1)^2 = 7+10x+4x^2.
  dup_br_DX2XP1(&p);
  EXPECT_EQ(text<I>(p), "[7/1,10/1,4/1]");
  /* scaled fractions stay in lowest terms */
  dup_br h = make<I>({0, 0});
  mpq_set_str(&h.coeffs[0], "1/2", 10);
  mpq_set_str(&h.coeffs[1], "3/8", 10);
  // P(4x) = 1/2 + (12/8)x, which must be stored in lowest terms as 3/2.
  dup_br_DX2XM2EXPK(&h, 2);
  EXPECT_EQ(text<I>(h), "[1/2,3/2]");
  EXPECT_EQ(mpq_cmp_ui(&h.coeffs[1], 3, 2), 0);
}

TEST_F(Dup, Printers) {
  dup_bz e;
  dup_bz_init(&e);
  EXPECT_EQ(text<inst_bz>(e), "[]");
  // An empty polynomial prints as "[]", and pretty_out writes nothing for it.
  EXPECT_EQ(written_by([&](FILE *f) { dup_bz_pretty_out(&e, f, nullptr); }), "");
  struct Case {
    std::vector<long> in;
    std::string pretty;
  } cases[] = {
      {{3, -2, 1}, "3-2*x^1+1*x^2"},   {{0, 0, 5}, "+5*x^2"}, {{0, 0}, ""}, {{-7}, "-7"},
      {{0, -1, 0, 2}, "-1*x^1+2*x^3"},
  };
  for (auto &c : cases) {
    dup_bz p = make<inst_bz>(c.in);
    EXPECT_EQ(written_by([&](FILE *f) { dup_bz_pretty_out(&p, f, nullptr); }), c.pretty);
  }
  dup_bz p = make<inst_bz>({3, -2, 0, 10});
  EXPECT_EQ(text<inst_bz>(p), "[3,-2,0,10]");

  /* intervals: "+" before every written one of degree >= 1; those that
   * hold 0 are skipped */
  dup_ibfr q = make<inst_ibfr>({3, -2, 0, 1});
  // The expected text is built from each coefficient's own printout, so the checks do not depend
  // on the interval format.
  std::string a[4];
  for (int i = 0; i < 4; i++) a[i] = written_by([&](FILE *f) { ibfr_out(&q.coeffs[i], f); });
  EXPECT_EQ(written_by([&](FILE *f) { dup_ibfr_pretty_out(&q, f, nullptr); }),
            a[0] + "+" + a[1] + "*x^1+" + a[3] + "*x^3");
  EXPECT_EQ(text<inst_ibfr>(q), "[" + a[0] + "," + a[1] + "," + a[2] + "," + a[3] + "]");

  dup_br r = make<inst_br>({0, -1});
  mpq_set_str(&r.coeffs[0], "1/2", 10);
  // Rational coefficients always print their denominator, even 1.
  EXPECT_EQ(written_by([&](FILE *f) { dup_br_pretty_out(&r, f, nullptr); }), "1/2-1/1*x^1");

  /* the reader is a warning only, silent while warnings are off */
  EXPECT_EQ(stderr_written_by([&] { dup_bz_in(&p, stdin); }), "");
  // With warnings on, the same unimplemented reader reports itself on stderr and leaves q as it
  // was.
  qk_warning_on = 1;
  EXPECT_NE(stderr_written_by([&] { dup_ibfr_in(&q, stdin); }).find(" dup_ibfr_in not yet implemented "),
            std::string::npos);
  EXPECT_EQ(text<inst_ibfr>(q), "[" + a[0] + "," + a[1] + "," + a[2] + "," + a[3] + "]");
}

/* dshift hides low coefficients without moving them, drevshift shows
 * them again, and no further than what was hidden. */
template <class I>
void check_window() {
  // The struct copy full shares p's coefficient array. That lets the test see that dshift advances
  // the coefficient pointer by 2 instead of moving any data.
  typename I::P p = make<I>({0, 0, 5, 7}), full = p;
  std::string before = text<I>(p);
  I::dshift(&p, 2);
  EXPECT_EQ(p.dim, 2u);
  EXPECT_EQ(p.shift, 2u);
  EXPECT_TRUE(p.coeffs == full.coeffs + 2);
  // Two reveals of 1 add up to the 2 that were hidden.
  I::drevshift(&p, 1);
  I::drevshift(&p, 1);
  EXPECT_EQ(text<I>(p), before);
  EXPECT_EQ(p.shift, 0u);
  I::dshift(&p, 2);
  I::drevshift(&p, 2);
  // EXPECT_DEATH takes a regular expression, hence the escaped parentheses. After the full reveal
  // the shift is 0, so revealing 3 or even 1 is fatal.
  std::string msg = std::string("Fatal Error \\(QK\\) : \ndup_") + I::word() + "_drevshift\n";
  EXPECT_DEATH(I::drevshift(&p, 3), msg);
  EXPECT_DEATH(I::drevshift(&p, 1), msg);
  typename I::P q = make<I>({1, 2, 3});
  // p still has dim 4 and q has dim 3, so each two-record form fails its equal-dimension
  // assertion.
  EXPECT_DEATH(I::set_c(&q, &p), "Assertion `a->dim==b->dim' failed");
  EXPECT_DEATH(I::revert(&q, &p), "a->dim==b->dim");
  EXPECT_DEATH(I::X2XP1(&q, &p), "a->dim==b->dim");
}

TEST_F(Dup, HiddenWindowAndItsLimits) {
  // The threadsafe style runs each death test in a fresh run of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  check_window<inst_bz>();
  check_window<inst_ibfr>();
  check_window<inst_br>();
}

/* A polynomial built in a scope, its low coefficients hidden (nonzero, so
 * that their survival shows), registered, collected, then shifted back. */
template <class I>
void check_survival() {
  mark_heap(qk_default_heap);
  std::vector<std::string> cs;
  // Twelve 38-digit coefficients with alternating signs, large enough to need heap limbs.
  for (int i = 0; i < 12; i++)
    cs.push_back((i % 2 ? "-" : "") + std::string("1234567890123456789012345678901234567") +
                 std::to_string(i));
  typename I::P p = make_s<I>(cs);
  std::string before = text<I>(p);
  I::dshift(&p, 3);
  // p is registered while three coefficients are hidden. Seeing them intact after drevshift shows
  // that the collection kept the whole array.
  I::set_root(&p);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  I::drevshift(&p, 3);
  EXPECT_EQ(text<I>(p), before) << I::word();

  /* the heap-scoped transforms keep what they make: against the same
   * transform done without a scope, and against itself after garbage */
  typename I::P q = make_s<I>(cs), q2 = make_s<I>(cs), r = make_s<I>(cs);
  bz_t m1, c;
  mpz_init_set_si(&m1, -1);
  mpz_init_set_str(&c, "-123456789012345678901234567890", 10);
  // dT_c by -1 is checked against DX2XM1; both must print the same.
  I::dT_c(&q, &m1);
  I::DX2XM1(&q2);
  I::dH_c_mul(&r, &c);
  std::string tr = text<I>(r);
  // r's text, taken before the garbage, must not change afterwards.
  qk_heap_garbage();
  EXPECT_EQ(text<I>(q), text<I>(q2)) << I::word();
  EXPECT_EQ(text<I>(r), tr) << I::word();
}

TEST_F(Dup, SurvivesCollection) {
  check_survival<inst_bz>();
  check_survival<inst_ibfr>();
  check_survival<inst_br>();
}

/* Sizes and shift counts are 64-bit: what cannot fit on the heap is
 * refused through the heap-failure path, never wrapped. */
TEST_F(Dup, RefusesOverLargeSizesAndShifts) {
  dup_bz p;
  dup_bz_init(&p);
  // A refused allocation is reported as QK_GC_TOO_LARGE, and p keeps dim 0.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dup_bz_init_d(&p, 1u << 28)), QK_GC_TOO_LARGE);
  EXPECT_EQ(p.dim, 0u);
  dup_ibfr q;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dup_ibfr_init_d(&q, 1u << 26)), QK_GC_TOO_LARGE);
  dup_br r;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dup_br_init_d(&r, 1u << 27)), QK_GC_TOO_LARGE);

  /* 20 * 2^30 bits for the top coefficient */
  std::vector<long> top(21, 0), bottom(21, 0);
  // top is x^20 and bottom is 1. The shift by 2^30 up, or down with the multiplier 2^(k*d), both
  // need a coefficient 2^(20*2^30).
  top[20] = bottom[0] = 1;
  p = make<inst_bz>(top);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dup_bz_DX2XM2EXPK(&p, 1 << 30)), QK_GC_TOO_LARGE);
  p = make<inst_bz>(bottom);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dup_bz_DX2XM2EXPK(&p, -(1 << 30))), QK_GC_TOO_LARGE);

  /* k of dH_2expk is used whole: 2^32 + 1 is not 1 */
  p = make<inst_bz>({1, 0, 0, 0, 1});
  // x^4+1 is used because a k cut to 32 bits would turn 2^32+1 into a harmless 1.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dH_2expk_bz(&p, (1ll << 32) + 1)), QK_GC_TOO_LARGE);
  p = make<inst_bz>({1, 0, 0, 0, 1});
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dH_2expk_bz(&p, -(1ll << 32) - 1)), QK_GC_TOO_LARGE);
  p = make<inst_bz>({1, 0, 0, 0, 1});
  // INT64_MIN cannot be negated within i64; the test expects a refusal here too.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dH_2expk_bz(&p, INT64_MIN)), QK_GC_TOO_LARGE);
  /* zero coefficients and constants need no room, whatever k */
  p = make<inst_bz>({6});
  // A constant needs no room: only its content goes, so 6 leaves its odd part 3.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dH_2expk_bz(&p, 1ll << 40)), 0);
  EXPECT_EQ(text<inst_bz>(p), "[3]");
  dup_ibfr s = make<inst_ibfr>({1, 1});
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dH_2expk_ibfr(&s, 1ll << 40)), 0);
  // For ibfr the same shift is not refused: the upper end of the scaled coefficient is infinite.
  EXPECT_TRUE(mpfr_inf_p(&s.coeffs[1].right));
}

/* The Taylor shift by 1 of long integer polynomials takes a faster road
 * than the triangle of additions; it must give the very same integers.
 * Shapes that stress it: lengths around its tiles, values at word edges,
 * runs of ones, sign runs that cancel, one huge coefficient among small
 * ones, zeros at either end. */
TEST_F(Dup, LongTaylorShiftsMatchTheTriangle) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  // A fixed seed makes every failure reproducible.
  gmp_randseed_ui(st, 42);
  mpz_t z;
  mpz_init(z);
  const u32 lengths[] = {63, 64, 65, 71, 72, 73, 80, 129, 203, 333};
  const u32 bits[] = {1, 3, 47, 48, 49, 64, 500, 3000};
  enum { RANDOM, POSITIVE, NEGATIVE, ALTERNATING, ONES, ONE_HUGE, ZERO_ENDS, ZERO };
  int shape = 0;
  for (u32 n : lengths)
    for (u32 b : bits) {
      // The shape advances before use, so 10 lengths times 8 bit sizes go through all eight shapes
      // ten times, starting at POSITIVE.
      shape = (shape + 1) % 8;
      mark_heap(qk_default_heap);
      dup_bz p, want;
      dup_bz_init_d(&p, n);
      for (u32 i = 0; i < n; i++) {
        // mpz_rrandomb gives long runs of ones and zeros, up to b bits here.
        mpz_rrandomb(z, st, 1 + gmp_urandomm_ui(st, b));
        if (shape == ONES || (shape == ONE_HUGE && i == n / 3)) {
          mpz_set_ui(z, 0);
          // ONES sets 2^b-1. ONE_HUGE sets 2^(20b)-1 at index n/3 and i%3 everywhere else.
          mpz_setbit(z, shape == ONES ? b : 20 * b);
          mpz_sub_ui(z, z, 1);
        } else if (shape == ONE_HUGE) {
          mpz_set_ui(z, i % 3);
        }
        int neg = shape == NEGATIVE || (shape == ALTERNATING && i % 2) ||
                  ((shape == RANDOM || shape == ONES) && gmp_urandomm_ui(st, 2));
        if (neg) mpz_neg(z, z);
        // Zeros are applied after the sign, so they override it.
        if (shape == ZERO || (shape == ZERO_ENDS && (i < 3 || i + 2 >= n))) mpz_set_ui(z, 0);
        mpz_set(&p.coeffs[i], z);
      }
      dup_bz_init_c(&want, &p);
      // Reference result: for [a,b,c] the passes give [a+b+c, b+2c, c], which is P(x+1). The
      // content is then removed, as DX2XP1 does.
      for (u32 i = 0; i + 1 < n; i++)
        for (u32 j = n - 1; j > i; j--)
          mpz_add(&want.coeffs[j - 1], &want.coeffs[j - 1], &want.coeffs[j]);
      dup_bz_dsimpcontent(&want);
      dup_bz_DX2XP1(&p);
      // Both are registered so the collection keeps them, and the comparison after the garbage
      // shows the result survived.
      dup_bz_set_root(&p);
      dup_bz_set_root(&want);
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
      qk_heap_garbage();
      for (u32 i = 0; i < n; i++)
        ASSERT_EQ(mpz_cmp(&p.coeffs[i], &want.coeffs[i]), 0)
            << "length " << n << " bits " << b << " shape " << shape << " coefficient " << i;
    }
  mpz_clear(z);
  gmp_randclear(st);
}

/* The triangle of additions, the road of shifts whose word tiles would not
 * fit, gives each coefficient its room once: the heap it takes stays about
 * its result, where a coefficient grown sum by sum left the heap a dead
 * copy per new limb. Values: (x+1)^n - 1 against the binomials, and a
 * long random polynomial against the tiles. */
TEST_F(Dup, TaylorShiftByTheTriangleTakesTheHeapOfItsResult) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 7);
  struct Case {
    u32 n, bits;
  };
  for (Case k : {Case{500, 0}, Case{2000, 0}, Case{1000, 300}}) {
    std::string what = "n " + std::to_string(k.n) + " bits " + std::to_string(k.bits);
    dup_bz p, want;
    dup_bz_init_d(&p, k.n + 1);
    if (k.bits == 0) {
      mpz_set_si(&p.coeffs[0], -1);
      mpz_set_si(&p.coeffs[k.n], 1);
    } else {
      for (u32 i = 0; i <= k.n; i++) {
        mpz_urandomb(&p.coeffs[i], st, k.bits);
        if (gmp_urandomm_ui(st, 2)) mpz_neg(&p.coeffs[i], &p.coeffs[i]);
      }
    }
    dup_bz_init_c(&want, &p);
    if (k.bits == 0) {
      // (x^n-1) at x+1 is (x+1)^n-1: the binomials above with a zero constant. C(n,n)=1 makes the
      // content 1, so nothing is removed.
      for (u32 i = 1; i <= k.n; i++) mpz_bin_uiui(&want.coeffs[i], k.n, i);
      mpz_set_ui(&want.coeffs[0], 0);
    } else {
      // The random case takes its reference from DX2XP1 under the default tuning, before the
      // change below.
      dup_bz_DX2XP1(&want);
    }
    // With bz_taylor_words at 0, this is the shift whose GMP allocations are counted.
    // qk_tuning_reset restores the defaults right after.
    qk_tune.bz_taylor_words = 0;
    size_t bytes;
    {
      GmpBytesCounter counted;
      dup_bz_DX2XP1(&p);
      bytes = counted.bytes;
    }
    qk_tuning_reset();
    size_t size = 0;
    for (u32 i = 0; i <= k.n; i++) {
      size += mpz_size(&p.coeffs[i]) * sizeof(mp_limb_t);
      ASSERT_EQ(mpz_cmp(&p.coeffs[i], &want.coeffs[i]), 0) << what << " coefficient " << i;
    }
    // The bytes GMP allocated must stay below twice the limb bytes of the result.
    EXPECT_LT(bytes, 2 * size) << what;
  }
  gmp_randclear(st);
}

/* ------------------------------------------------------------ the oracle */

struct OracleCase {
  // twos is the power of two that multiplies every coefficient, so the reduced forms have content
  // to remove.
  int degree, bits, twos;
  unsigned seed;
  std::vector<std::string> coeffs;
};

template <class I>
void apply(const char *name, typename I::P *dst, const typename I::P *src) {
  std::string n = name;
  bz_t c;
  mpz_init(&c);
  typename I::P *p = dst;
  if (n.rfind("X2", 0) == 0) {
    if (n == "X2XP1") I::X2XP1(dst, src);
    if (n == "X2XD2") I::X2XD2(dst, src);
    if (n == "X2XD2EXPK 2") I::X2XD2EXPK(dst, src, 2);
    if (n == "X2XM2EXPK 4") I::X2XM2EXPK(dst, src, 4);
    if (n == "X2XM2EXPK -3") I::X2XM2EXPK(dst, src, -3);
    return;
  }
  I::set_c(p, src);
  if (n == "DX2XM1") I::DX2XM1(p);
  if (n == "DX2MX") I::DX2MX(p);
  if (n == "DX2XM2EXPK 3") I::DX2XM2EXPK(p, 3);
  if (n == "DX2XM2EXPK -5") I::DX2XM2EXPK(p, -5);
  if (n == "DX2XD2EXPK 6") I::DX2XD2EXPK(p, 6);
  if (n == "revert") I::revert(p, src);
  // The comma expressions set c first and then pass its address.
  if (n == "dT_c 3") I::dT_c(p, (mpz_set_si(&c, 3), &c));
  if (n == "dT_c -5") I::dT_c(p, (mpz_set_si(&c, -5), &c));
  if (n == "dT_c 2^70+1") I::dT_c(p, (mpz_ui_pow_ui(&c, 2, 70), mpz_add_ui(&c, &c, 1), &c));
  if (n == "dH_c_mul 6") I::dH_c_mul(p, (mpz_set_si(&c, 6), &c));
  if (n == "dH_c_div -3") I::dH_c_div(p, (mpz_set_si(&c, -3), &c));
  if (n == "dH_2expk_Tc -2 7") I::dH_2expk_Tc(p, -2, (mpz_set_si(&c, 7), &c));
  if (n == "dH_2expk_Tc 3 -1") I::dH_2expk_Tc(p, 3, (mpz_set_si(&c, -1), &c));
}

/* In the GP script: T(P,c) = P(x+c) by halves (subst alone is quadratic
 * in polynomial products), S(P,c) = P(cx), D(P,c) = c^d P(x/c). */
const char *kGpHelpers =
    "T(P,c)=my(d=poldegree(P),m);if(d<32,return(subst(P,'x,'x+c)));"
    "m=d\\2+1;T(P%'x^m,c)+('x+c)^m*T(P\\'x^m,c);\n"
    "S(P,c)=Polrev(vector(poldegree(P)+1,i,polcoef(P,i-1)*c^(i-1)));\n"
    "D(P,c)=my(d=poldegree(P));Polrev(vector(d+1,i,polcoef(P,i-1)*c^(d+1-i)));\n";

// reduces selects the expected text: the odd part from rm2, or the exact result. big also runs a
// transform on the degree-2000 case. For example X2XD2 pairs with D(P,2) = 2^d P(x/2).
const struct {
  const char *name, *gp;
  bool reduces, big;
} kTransforms[] = {
    {"X2XP1", "T(P,1)", true, true},
    {"DX2XM1", "T(P,-1)", true, false},
    {"DX2MX", "S(P,-1)", false, false},
    {"revert", "polrecip(P)", false, false},
    {"X2XD2", "D(P,2)", true, false},
    {"X2XD2EXPK 2", "D(P,4)", true, false},
    {"X2XM2EXPK 4", "S(P,16)", true, false},
    {"X2XM2EXPK -3", "D(P,8)", true, false},
    {"DX2XM2EXPK 3", "S(P,8)", true, false},
    {"DX2XM2EXPK -5", "D(P,32)", true, true},
    {"DX2XD2EXPK 6", "D(P,64)", true, false},
    {"dT_c 3", "3^d*T(P,3)", true, false},
    {"dT_c -5", "(-5)^d*T(P,-5)", true, true},
    {"dT_c 2^70+1", "(2^70+1)^d*T(P,2^70+1)", true, false},
    {"dH_c_mul 6", "S(P,6)", true, false},
    {"dH_c_div -3", "D(P,-3)", true, false},
    {"dH_2expk_Tc -2 7", "7^d*T(D(P,4),7)", true, false},
    {"dH_2expk_Tc 3 -1", "T(S(P,8),-1)", true, false},
};

class DupOracle : public Dup {
 protected:
  // Filled once for the whole suite, so gp runs a single script. exact and reduced are indexed
  // [case][transform], and "-" marks a skipped pair.
  static std::vector<OracleCase> cases;
  /* per case, per transform: the exact result and its odd part */
  static std::vector<std::vector<std::string>> exact, reduced;
  static bool have_gp;

  static void SetUpTestSuite() {
    have_gp = qk_have_gp();
    if (!have_gp) return;
    // Each shape is {degree, bits, twos, seed}; for example {9,130,4,4} is degree 9 with
    // coefficients of up to 130 bits, times 16.
    int shapes[][4] = {{0, 40, 3, 1},  {1, 8, 0, 2},     {2, 70, 1, 3},   {9, 130, 4, 4},
                       {64, 64, 0, 5}, {150, 300, 2, 6}, {2000, 64, 1, 7}};
    gmp_randstate_t st;
    gmp_randinit_default(st);
    mpz_t z;
    mpz_init(z);
    // rm2 divides out the power of two in the content. pr prints n coefficients in ascending
    // degree, in the same "[a,b]" form as dup_bz_out.
    std::string script =
        std::string("default(debugmem,0);default(parisizemax,2^31);\n") + kGpHelpers +
        "rm2(Q)=if(Q==0,Q,Q/2^valuation(content(Q),2));\n"
        "pr(Q,n)=print(\"[\",strjoin(apply(c->Str(c),Vecrev(Q,n)),\",\"),\"]\");\n";
    for (auto &s : shapes) {
      OracleCase c{s[0], s[1], s[2], (unsigned)s[3], {}};
      gmp_randseed_ui(st, c.seed);
      for (int i = 0; i <= c.degree; i++) {
        // The leading coefficient is redrawn until it is nonzero, which keeps the degree exact.
        // About one lower coefficient in five is zeroed.
        do {
          mpz_rrandomb(z, st, 1 + gmp_urandomm_ui(st, c.bits));
        } while (i == c.degree && mpz_sgn(z) == 0);
        if (i < c.degree && gmp_urandomm_ui(st, 5) == 0) mpz_set_ui(z, 0);
        if (gmp_urandomm_ui(st, 2)) mpz_neg(z, z);
        mpz_mul_2exp(z, z, c.twos);
        std::vector<char> t(mpz_sizeinbase(z, 10) + 2);
        c.coeffs.push_back(mpz_get_str(t.data(), 10, z));
      }
      script += "P=Polrev([";
      for (size_t i = 0; i < c.coeffs.size(); i++) script += (i ? "," : "") + c.coeffs[i];
      script += "]);d=poldegree(P);n=d+1;\n";
      for (auto &t : kTransforms) {
        if (c.degree > 200 && !t.big) continue;
        script += std::string("Q=") + t.gp + ";pr(Q,n);pr(rm2(Q),n);\n";
      }
      cases.push_back(c);
    }
    mpz_clear(z);
    gmp_randclear(st);
    // The script prints two lines per computed pair, exact then reduced. The output is read back
    // in that same order.
    std::string out = qk_gp(script + "quit\n");
    std::stringstream ss(out);
    std::string line;
    for (auto &c : cases) {
      exact.emplace_back();
      reduced.emplace_back();
      for (auto &t : kTransforms) {
        // Skipped pairs are filled with "-" so the indices stay aligned with kTransforms.
        if (c.degree > 200 && !t.big) {
          exact.back().push_back("-");
          reduced.back().push_back("-");
          continue;
        }
        std::getline(ss, line);
        exact.back().push_back(line);
        std::getline(ss, line);
        reduced.back().push_back(line);
      }
    }
  }
  void SetUp() override {
    // have_gp comes from SetUpTestSuite, which runs first; without gp every oracle test is
    // skipped.
    if (!have_gp) GTEST_SKIP() << "gp not found";
    Dup::SetUp();
  }
};
std::vector<OracleCase> DupOracle::cases;
std::vector<std::vector<std::string>> DupOracle::exact, DupOracle::reduced;
bool DupOracle::have_gp;

TEST_F(DupOracle, IntegerTransformsAgreeWithSubst) {
  for (size_t ci = 0; ci < cases.size(); ci++) {
    const OracleCase &c = cases[ci];
    for (size_t ti = 0; ti < sizeof kTransforms / sizeof kTransforms[0]; ti++) {
      if (exact[ci][ti] == "-") continue;
      ASSERT_FALSE(exact[ci][ti].empty()) << "gp gave no result for " << kTransforms[ti].name;
      mark_heap(qk_default_heap);
      dup_bz p = make_s<inst_bz>(c.coeffs), r;
      // r is sized like p so the two-record forms have a destination of the same dimension.
      dup_bz_init_d(&r, (u32)p.dim);
      apply<inst_bz>(kTransforms[ti].name, &r, &p);
      const std::string &want = kTransforms[ti].reduces ? reduced[ci][ti] : exact[ci][ti];
      EXPECT_TRUE(text<inst_bz>(r) == want)
          << kTransforms[ti].name << " degree " << c.degree << " seed " << c.seed;
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
    }
  }
}

TEST_F(DupOracle, RationalTransformsAreExact) {
  for (size_t ci = 0; ci < cases.size(); ci++) {
    const OracleCase &c = cases[ci];
    // Cases of degree above 200 are skipped, since most of their exact results were never
    // computed.
    if (c.degree > 200) continue;
    for (size_t ti = 0; ti < sizeof kTransforms / sizeof kTransforms[0]; ti++) {
      mark_heap(qk_default_heap);
      dup_br p = make_s<inst_br>(c.coeffs), r;
      dup_br_init_d(&r, (u32)p.dim);
      apply<inst_br>(kTransforms[ti].name, &r, &p);
      std::vector<std::string> want = qk_gp_vector(exact[ci][ti]);
      ASSERT_EQ(want.size(), r.dim);
      for (size_t i = 0; i < want.size(); i++) {
        mpq_t w;
        mpq_init(w);
        mpq_set_str(w, want[i].c_str(), 10);
        EXPECT_TRUE(mpq_equal(w, &r.coeffs[i])) << kTransforms[ti].name << " degree " << c.degree;
      }
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
    }
  }
}

/* At a precision that holds every exact value the intervals are the exact
 * points; at the default 63 bits they enclose them. */
TEST_F(DupOracle, IntervalTransformsEncloseTheExactOnes) {
  // 32768 bits holds every exact value of these cases, and 63 bits must still enclose them. The
  // precision is set before the coefficients are made.
  for (long prec : {32768L, 63L}) {
    mpfr_set_default_prec(prec);
    for (size_t ci = 0; ci < cases.size(); ci++) {
      const OracleCase &c = cases[ci];
      if (c.degree > 200) continue;
      for (size_t ti = 0; ti < sizeof kTransforms / sizeof kTransforms[0]; ti++) {
        mark_heap(qk_default_heap);
        dup_ibfr p = make_s<inst_ibfr>(c.coeffs), r;
        dup_ibfr_init_d(&r, (u32)p.dim);
        apply<inst_ibfr>(kTransforms[ti].name, &r, &p);
        std::vector<std::string> want = qk_gp_vector(exact[ci][ti]);
        ASSERT_EQ(want.size(), r.dim);
        for (size_t i = 0; i < want.size(); i++) {
          mpz_t w;
          mpz_init_set_str(w, want[i].c_str(), 10);
          const ibfr_t *a = &r.coeffs[i];
          // In the 32768-bit pass both ends must equal the exact integer.
          if (prec > 63)
            EXPECT_TRUE(mpfr_cmp_z(&a->left, w) == 0 && mpfr_cmp_z(&a->right, w) == 0)
                << kTransforms[ti].name << " degree " << c.degree << " coefficient " << i;
          else
            EXPECT_TRUE(mpfi_is_inside_z(w, a))
                << kTransforms[ti].name << " degree " << c.degree << " coefficient " << i;
        }
        collecte_heap(qk_default_heap);
        unmark_heap(qk_default_heap);
      }
    }
  }
}

}  // namespace

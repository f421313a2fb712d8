/* The domain policies as the generic families see them: one set of
 * checks, instantiated for every domain passed by address. */
#include <string>

#include "domain_test_util.h"
#include "domains/bfr.h"
#include "domains/br.h"
#include "domains/bz.h"
#include "domains/ibfr.h"

namespace {

// Each trait is checked for the four domains against a fixed table. The ROW macro pastes the trait
// name onto each domain suffix, so one row holds four function pointers and four expected answers,
// both in bz, br, bfr, ibfr order.
TEST(DomainTraits, AnswerTheTable) {
  typedef int (*trait)(void);
  struct Row {
    const char *name;
    trait f[4]; /* bz, br, bfr, ibfr */
    int want[4];
  } rows[] = {
#define ROW(t, a, b, c, d) {#t, {t##_bz, t##_br, t##_bfr, t##_ibfr}, {a, b, c, d}}
      ROW(HAS_RING, 1, 1, 1, 1),
      ROW(HAS_FIELD, 0, 1, 1, 1),
      ROW(HAS_EUCLI, 1, 0, 0, 0),
      ROW(HAS_ORDER, 1, 1, 1, 1),
      ROW(HAS_FLOAT, 0, 0, 1, 1),
      ROW(HAS_EXACT_DIV, 1, 1, 1, 1),
      ROW(HAS_GCD, 1, 0, 0, 0),
      ROW(HAS_MODP, 1, 1, 0, 0),
      ROW(HAS_CHINEESE, 1, 1, 0, 0),
      ROW(COERCIBLE_TO_LONG, 0, 0, 0, 0),
      ROW(COERCIBLE_TO_DOUBLE, 0, 0, 1, 1),
      ROW(NEED_GC, 1, 1, 1, 1),
#undef ROW
  };
  // These suffixes follow the same order as f and want, so a failure message names the function
  // that actually answered.
  const char *words[4] = {"bz", "br", "bfr", "ibfr"};
  for (const Row &r : rows)
    for (int d = 0; d < 4; d++) EXPECT_EQ(r.f[d](), r.want[d]) << r.name << "_" << words[d];
  // The domain policy structs expose the same traits as constants. These two checks tie the
  // constant form to the function form for one trait each.
  EXPECT_EQ(qk_dom_br::HAS_FIELD, HAS_FIELD_br());
  EXPECT_EQ(qk_dom_ibfr::NEED_GC, NEED_GC_ibfr());
}

// Typed fixture: every TYPED_TEST below runs once for each of the four policies listed in Domains.
template <class D>
class DomainPolicy : public QkNumericTest {};

using Domains = ::testing::Types<qk_dom_bz, qk_dom_br, qk_dom_bfr, qk_dom_ibfr>;
TYPED_TEST_SUITE(DomainPolicy, Domains);

// Prints through the domain's own out, applied to D::val(x), and captures the text. Values of any
// domain can then be compared or reported as strings.
template <class D>
std::string text_of(const typename D::T *x) {
  return written_by([&](FILE *f) { D::out(D::val(x), f); });
}

// Maps a long to -1, 0 or 1, so it can be compared with D::sign, for example sgn(-44) = -1.
long sgn(long v) { return (v > 0) - (v < 0); }

/* Small integers are exact in every domain, so the ring identities hold
 * exactly (for intervals: the results are points). */
TYPED_TEST(DomainPolicy, RingIdentitiesHoldOnSmallIntegers) {
  typedef TypeParam D;
  typedef typename D::T T;
  const long vals[] = {-7, -2, -1, 0, 1, 3, 8};
  for (long ia : vals)
    for (long ib : vals) {
      // ic and id are derived from ia and ib so that all four operands vary together. For example
      // ia=3 and ib=-2 give ic=7 and id=3, so e = 3*(-2)+7*3 = 15.
      long ic = ia - 2 * ib, id = ib + 5;
      T a, b, c, d, r, s, t;
      D::init_i(&a, ia);
      D::init_i(&b, ib);
      D::init_i(&c, ic);
      D::init_i(&d, id);
      // r is only initialised; s starts at 0 and t is a copy of s. That way t holds a value before
      // mul overwrites it.
      D::init(&r);
      D::init_i(&s, 0);
      D::init_c(&t, &s);
      long e = ia * ib + ic * id;
      D::comb(&r, &a, &b, &c, &d);
      EXPECT_EQ(D::cmp_i(&r, e), 0) << D::name() << " comb " << text_of<D>(&r);
      D::mul(&s, &a, &b);
      D::mul(&t, &c, &d);
      D::dadd(&s, &t);
      EXPECT_EQ(D::cmp(&r, &s), 0);
      EXPECT_EQ(D::isEq(&r, &s), 1);
      EXPECT_EQ(D::sign(&r), sgn(e)) << D::name();
      // r is reset to a first because dcomb forms r*b + c*d from r itself, which must give the
      // same e as comb.
      D::set_c(&r, &a);
      D::dcomb(&r, &b, &c, &d);
      EXPECT_EQ(D::cmp_i(&r, e), 0) << D::name() << " dcomb";
      // addmul overwrites r with a + b*c and submul overwrites it with a - b*c; neither reads the
      // old r.
      D::addmul(&r, &a, &b, &c);
      EXPECT_EQ(D::cmp_i(&r, ia + ib * ic), 0) << D::name() << " addmul";
      D::submul(&r, &a, &b, &c);
      EXPECT_EQ(D::cmp_i(&r, ia - ib * ic), 0) << D::name() << " submul";
      // From r = a: daddmul adds b*c and dsubmul takes away c*d. With ia=3, ib=-2 (ic=7, id=3)
      // this gives 3 - 14 - 21 = -32.
      D::set_c(&r, &a);
      D::daddmul(&r, &b, &c);
      D::dsubmul(&r, &c, &d);
      EXPECT_EQ(D::cmp_i(&r, ia + ib * ic - ic * id), 0) << D::name() << " d forms";
      // Trace for ia=3, ib=-2: r=5, s=-5, r=-5, then r+s=-10. Subtracting and adding t (c*d from
      // above) must leave -10 = 2*(ib-ia).
      D::sub(&r, &a, &b);
      D::neg(&s, &r);
      D::dneg(&r);
      D::dadd(&r, &s);
      D::dsub(&r, &t);
      D::dadd(&r, &t);
      EXPECT_EQ(D::cmp_i(&r, 2 * (ib - ia)), 0) << D::name() << " sub, neg";
      EXPECT_EQ(D::isNull(&r), ia == ib);
      D::set_i(&r, 1);
      EXPECT_EQ(D::isUnit(&r), 1);
      // The check divides 1*a by a, so it is skipped when a is 0.
      if (ia != 0) {
        D::dmul(&r, &a);
        D::dexactdiv(&r, &a);
        EXPECT_EQ(D::isUnit(&r), 1) << D::name() << " exactdiv";
        D::exactdiv(&s, &a, &a);
        EXPECT_EQ(D::isUnit(&s), 1) << D::name() << " exactdiv";
      }
      if constexpr (D::HAS_FIELD) {
        // 1/8, -1/2 and 1 are dyadic, so bfr and ibfr also hold these inverses without rounding.
        if (ia == 8 || ia == -2 || ia == 1) {  // inverses exact in every field here
          D::inv(&r, &a);
          D::dmul(&r, &a);
          EXPECT_EQ(D::isUnit(&r), 1) << D::name() << " inv";
          D::set_c(&r, &a);
          // r becomes b*(1/a) through dinv and dmul, and it must equal the quotient that div gives
          // directly.
          D::dinv(&r);
          D::div(&s, &b, &a);
          D::dmul(&r, &b);
          EXPECT_EQ(D::cmp(&r, &s), 0) << D::name() << " div";
        }
      }
      if constexpr (D::HAS_GCD) {
        // gcd*lcm must equal a*b exactly, sign included; for example a=-2, b=3 needs -6. Both zero
        // is skipped.
        if (ia != 0 || ib != 0) {
          D::gcd(&r, &a, &b);
          D::lcm(&s, &a, &b);
          D::dmul(&r, &s);
          D::mul(&t, &a, &b);
          EXPECT_EQ(D::cmp(&r, &t), 0);
        }
      }
    }
}

TYPED_TEST(DomainPolicy, PrintedValuesReadBack) {
  typedef TypeParam D;
  typedef typename D::T T;
  mpfr_set_default_prec(200);
  T x, y, three;
  D::init_i(&x, -1234567);
  D::init_i(&three, 3);
  if constexpr (D::HAS_FIELD) D::ddiv(&x, &three);  // -1234567/3
  // Each dmul squares x in place, so five rounds give x^32. In bz that is (-1234567)^32; in the
  // fields it is (-1234567/3)^32.
  for (int i = 0; i < 5; i++) D::dmul(&x, &x);
  std::string s = text_of<D>(&x);
  // The trailing ";" shows that read_buff stops at the end of the value and leaves the rest of the
  // buffer unread.
  QkTextIn in(s + ";");
  ASSERT_EQ(D::read_buff(&in.buf, &y), 1) << s;
  EXPECT_EQ(D::cmp(&y, &x), 0) << s << " read as " << text_of<D>(&y);
  EXPECT_EQ(in.rest(), ";");
  T *c = D::copy(&x);
  T *r = D::copy_rep(&x);
  // x is negated after both copies are taken, so their text shows they kept the old value.
  D::dneg(&x);
  EXPECT_EQ(text_of<D>(c), s);
  EXPECT_EQ(text_of<D>(r), s);
}

/* A value made inside a scope and registered with set_root is intact
 * after the collection and after fresh garbage, floats at 1000 bits. */
TYPED_TEST(DomainPolicy, RegisteredValueSurvivesCollection) {
  typedef TypeParam D;
  typedef typename D::T T;
  mpfr_set_default_prec(1000);
  // make builds 3^512+7 in bz and (3/7)^512+7 in the fields. Both x and e come from it, so they
  // should match even where floats round.
  auto make = [](T *x) {
    T seven;
    D::init_i(x, 3);
    D::init_i(&seven, 7);
    if constexpr (D::HAS_FIELD) D::ddiv(x, &seven);  // 3/7
    for (int i = 0; i < 9; i++) D::dmul(x, x);        // (3/7)^512
    D::dadd(x, &seven);
  };
  T x;
  mark_heap(qk_default_heap);
  // An allocation before x places garbage ahead of it in the scope. set_root has to come before
  // collecte_heap for x to be kept.
  qk_alloc(100, qk_default_heap);
  make(&x);
  qk_heap_garbage();
  D::set_root(&x);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  T e;
  make(&e);
  EXPECT_EQ(text_of<D>(&x), text_of<D>(&e)) << D::name();
  EXPECT_EQ(D::cmp(&x, &e), 0);
}

}  // namespace

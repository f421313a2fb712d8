/* Root-interval records and their lists: order by real position, the
 * printers and the reader, common exponents, survival of the records, of
 * their polynomials and of their ends across collections. */
#include <gmp.h>
#include <mpfr.h>

#include <string>
#include <vector>

#include "domain_test_util.h"
#include "isolation_test_util.h"
#include "polynomials/rn_bz.h"
#include "polynomials/rn_ibfr.h"
#include "qk_test_util.h"

namespace {

/* A record with ends lm/2^lk and rm/2^rk, read as side says. */
rn_bz rec(i64 side, long lm, u32 lk, long rm, u32 rk) {
  // For example, rec(-1, 1, 1, 3, 2) holds the magnitudes 1/2 and 3/4 and prints as [-3/4,-1/2].
  // With side 1 the same ends print as [1/2,3/4].
  return iso_interval(side, lm, lk, rm, rk, 1, 1);
}

// Captures what any printer taking a FILE * writes, as a string.
template <class F>
std::string text(F f) {
  return written_by(f);
}
// Returns the exact "m/2^k" form of one record.
std::string out(const rn_bz &r) {
  return written_by([&](FILE *f) { rn_bz_out(&r, f); });
}

class Rn : public QkHeapScopeTest {};

TEST_F(Rn, OrderIsRealPosition) {
  struct Case {
    rn_bz a, b;
    int want;
  } cases[] = {
      /* mirrored [-3/4, -1/2] lies left of [0, 1] */
      {rec(-1, 1, 1, 3, 2), rec(1, 0, 0, 1, 0), -1},
      /* mirrored: larger magnitudes lie further left */
      {rec(-1, 1, 1, 3, 2), rec(-1, 1, 2, 1, 1), -1},
      /* equal left ends: the right ends decide */
      {rec(1, 1, 2, 1, 1), rec(1, 1, 2, 3, 2), -1},
      {rec(1, 1, 2, 1, 1), rec(1, 1, 2, 1, 1), 0},
      /* one value, two representations */
      {rec(1, 1, 1, 3, 2), rec(1, 2, 2, 6, 3), 0},
      /* unset records compare in reversed end order, like mirrored ones */
      {rec(0, 1, 2, 1, 1), rec(0, 1, 1, 3, 2), 1},
      /* sides first: mirrored < unset < positive < search interval */
      {rec(-1, 0, 0, 9, 0), rec(0, 0, 0, 1, 0), -1},
      {rec(0, 5, 0, 9, 0), rec(1, 0, 0, 1, 0), -1},
      {rec(1, 5, 0, 9, 0), rec(2, -7, 0, 1, 0), -1},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    EXPECT_EQ(rn_bz_cmp(&cases[i].a, &cases[i].b), cases[i].want) << "case " << i;
    // Checking each pair in both orders requires the comparison to be antisymmetric.
    EXPECT_EQ(rn_bz_cmp(&cases[i].b, &cases[i].a), -cases[i].want) << "case " << i;
  }
}

TEST_F(Rn, SortedListIsIncreasingOnTheLine) {
  list_rn_bz l;
  list_rn_bz_init(&l);
  rn_bz rs[] = {rec(1, 1, 1, 3, 2), rec(-1, 1, 2, 1, 1), rec(1, 0, 0, 1, 2), rec(-1, 3, 0, 4, 0),
                rec(1, 3, 0, 7, 1)};
  for (rn_bz &r : rs) list_rn_bz_append(&l, &r);
  // After this sort the records run left to right on the line, with the mirrored ones first. After
  // dsort the largest record, [3,7/2], comes first.
  list_rn_bz_dinvsort(&l);
  EXPECT_EQ(written_by([&](FILE *f) { list_rn_bz_out(&l, f); }),
            "[[-4/2^0,-3/2^0],[-1/2^1,-1/2^2],[0/2^0,1/2^2],[1/2^1,3/2^2],[3/2^0,7/2^1]]");
  list_rn_bz_dsort(&l);
  EXPECT_EQ(out(*l.head->elt), "[3/2^0,7/2^1]");
}

TEST_F(Rn, ExactPrinters) {
  // The three records show a positive side, a mirrored side whose negated magnitudes are printed
  // in swapped order, and side 2, whose signed ends are printed as given.
  rn_bz p = rec(1, 1, 1, 3, 2), m = rec(-1, 1, 1, 3, 2), s = rec(2, -3, 1, 5, 0);
  EXPECT_EQ(out(p), "[1/2^1,3/2^2]");
  EXPECT_EQ(out(m), "[-3/2^2,-1/2^1]");
  EXPECT_EQ(out(s), "[-3/2^1,5/2^0]");
  EXPECT_EQ(text([&](FILE *f) { rn_bz_out_rat(&p, f); }), "[1/2,3/4]");
  EXPECT_EQ(text([&](FILE *f) { rn_bz_out_rat(&m, f); }), "[-3/4,-1/2]");
  EXPECT_EQ(text([&](FILE *f) { rn_bz_out2(&p, f); }), "[1/2,3/4]");
  EXPECT_EQ(text([&](FILE *f) { rn_bz_out2(&m, f); }), "[-3/4,-1/2]");
  std::string fp = text([&](FILE *f) { rn_bz_out_float(&p, f); });
  // The float text of the mirrored record must be the positive record's text with a leading minus.
  EXPECT_EQ(text([&](FILE *f) { rn_bz_out_float(&m, f); }), "-" + fp);
}

/* The ends printed by out_interv, as exact values of the printed floats. */
void interv_ends(const std::string &t, mpq_t lo, mpq_t hi) {
  // Expects text of the form "[a,b]" split at its first comma. Each end is read into a 63-bit
  // float and turned into an exact rational.
  ASSERT_EQ(t.front(), '[');
  ASSERT_EQ(t.back(), ']');
  size_t comma = t.find(',');
  std::string a = t.substr(1, comma - 1), b = t.substr(comma + 1, t.size() - comma - 2);
  mpfr_t f;
  mpfr_init2(f, 63);
  mpfr_set_str(f, a.c_str(), 10, MPFR_RNDN);
  mpfr_get_q(lo, f);
  mpfr_set_str(f, b.c_str(), 10, MPFR_RNDN);
  mpfr_get_q(hi, f);
  mpfr_clear(f);
}

TEST_F(Rn, FloatIntervalEnclosesTheExactOne) {
  mpq_t lo, hi, x;
  mpq_init(lo);
  mpq_init(hi);
  mpq_init(x);
  /* dyadic ends within the precision are written exactly */
  rn_bz p = rec(1, 1, 1, 3, 2);
  interv_ends(text([&](FILE *f) { rn_bz_out_interv(&p, f); }), lo, hi);
  EXPECT_EQ(mpq_cmp_ui(lo, 1, 2), 0);
  EXPECT_EQ(mpq_cmp_ui(hi, 3, 4), 0);
  /* ends of 1 + 2^-100 and 3 - 2^-100 need outward rounding, on both
   * axes */
  for (i64 side : {1, -1}) {
    rn_bz r;
    // The ends are left.m = 2^100 + 1 and right.m = 3*2^100 - 1, both over 2^100. Neither fits the
    // printed precision, so the lower printed end must lie strictly below the true one and the
    // upper strictly above.
    rn_bz_init(&r);
    r.side = side;
    mpz_ui_pow_ui(&r.left.m, 2, 100);
    mpz_set(&r.right.m, &r.left.m);
    mpz_add_ui(&r.left.m, &r.left.m, 1);
    mpz_mul_ui(&r.right.m, &r.right.m, 3);
    mpz_sub_ui(&r.right.m, &r.right.m, 1);
    r.left.k = r.right.k = 100;
    interv_ends(text([&](FILE *f) { rn_bz_out_interv(&r, f); }), lo, hi);
    // For side -1 the real interval is [-(3 - 2^-100), -(1 + 2^-100)]. Its lower end therefore
    // comes from the negated right magnitude, and its upper end from the negated left one.
    const binrat_t &a = side > 0 ? r.left : r.right, &b = side > 0 ? r.right : r.left;
    mpz_set(mpq_numref(x), &a.m);
    mpz_set_ui(mpq_denref(x), 1);
    mpz_mul_2exp(mpq_denref(x), mpq_denref(x), a.k);
    if (side < 0) mpq_neg(x, x);
    EXPECT_LT(mpq_cmp(lo, x), 0) << side;
    mpz_set(mpq_numref(x), &b.m);
    mpz_set_ui(mpq_denref(x), 1);
    mpz_mul_2exp(mpq_denref(x), mpq_denref(x), b.k);
    if (side < 0) mpq_neg(x, x);
    EXPECT_GT(mpq_cmp(hi, x), 0) << side;
  }
}

TEST_F(Rn, ReaderInvertsThePrinter) {
  struct Case {
    const char *in;
    i32 ok;
    i64 side;
    const char *back;
  } cases[] = {
      {"[0/2^0,3/2^1]", 1, 1, "[0/2^0,3/2^1]"},
      {"[0,0]", 1, 0, "[0/2^0,0/2^0]"},
      {"[-3/2^2,-1/2^1]", 1, -1, "[-3/2^2,-1/2^1]"},
      {"[ 1/2 , 3/2^2 ]", 1, 1, "[1/2^1,3/2^2]"},
      {"[1/2^1,3/2^2", 0, 1, nullptr},
      {"1/2^1,3/2^2]", 0, 0, nullptr},
  };
  for (auto &c : cases) {
    QkTextIn in(c.in);
    rn_bz r;
    EXPECT_EQ(rn_bz_read_buff(&in.buf, &r), c.ok) << c.in;
    EXPECT_EQ(r.side, c.side) << c.in;
    if (c.back) {
      EXPECT_EQ(out(r), c.back);
    }
  }
  /* the mirrored text gives the magnitudes, each keeping its exponent */
  QkTextIn in("[-3/2^2,-1/2^1]");
  rn_bz r;
  rn_bz_read_buff(&in.buf, &r);
  // The smaller magnitude, 1/2, is stored as the left end.
  EXPECT_EQ(mpz_get_si(&r.left.m), 1);
  EXPECT_EQ(r.left.k, 1u);
  EXPECT_EQ(mpz_get_si(&r.right.m), 3);
  EXPECT_EQ(r.right.k, 2u);

  // The list reader builds interval records, and printing them must give back the input text.
  QkTextIn li("[[1/2^1,3/2^2],[-3/2^2,-1/2^1]]");
  list_rn_ibfr l;
  EXPECT_EQ(list_rn_ibfr_read_buff(&li.buf, &l), 1);
  EXPECT_EQ(l.count, 2u);
  EXPECT_EQ(written_by([&](FILE *f) { list_rn_ibfr_out(&l, f); }),
            "[[1/2^1,3/2^2],[-3/2^2,-1/2^1]]");
}

TEST_F(Rn, NormalizeBringsEndsToOneExponent) {
  struct Case {
    rn_bz r;
    const char *want;
  } cases[] = {
      {rec(1, 1, 1, 3, 3), "[4/2^3,3/2^3]"},
      {rec(1, 5, 4, 1, 1), "[5/2^4,8/2^4]"},
      {rec(-1, 1, 2, 3, 2), "[-3/2^2,-1/2^2]"},
  };
  for (auto &c : cases) {
    rn_bz_normalize(&c.r);
    EXPECT_EQ(out(c.r), c.want);
  }
}

/* A point is a value test: ends of different exponents may be equal. */
TEST_F(Rn, PointIsComparedByValue) {
  struct Case {
    rn_bz r;
    int point;
  } cases[] = {
      {rec(1, 3, 2, 3, 2), 1},  {rec(1, 6, 3, 3, 2), 1}, {rec(-1, 0, 0, 0, 7), 1},
      {rec(1, 3, 2, 4, 2), 0},  {rec(1, 3, 2, 3, 3), 0}, {rec(1, -1, 0, 1, 0), 0},
  };
  for (auto &c : cases) EXPECT_EQ(rn_bz_is_point(&c.r), c.point) << out(c.r);
  // The zero record is the point 0 with an empty polynomial and both signs and side set to 0.
  rn_bz *z = rn_bz_create_zero();
  EXPECT_EQ(rn_bz_is_point(z), 1);
  EXPECT_EQ(out(*z), "[0/2^0,0/2^0]");
  EXPECT_EQ(z->pol.dim, 0u);
  EXPECT_EQ(z->sign_left, 0);
  EXPECT_EQ(z->sign_right, 0);
  EXPECT_EQ(z->side, 0);
  rn_ibfr *zi = rn_ibfr_create_zero();
  EXPECT_EQ(rn_ibfr_is_point(zi), 1);
  EXPECT_EQ(zi->side, 0);
}

TEST_F(Rn, CreateSharesCopiesDoNot) {
  binrat_t a = iso_binrat(1, 3), b = iso_binrat(-5, 0);
  // Shifting by 200 gives a several-limb value, so sharing can be seen through the _mp_d pointers.
  mpz_mul_2exp(&a.m, &a.m, 200); /* real limbs to share */
  rn_bz *r = rn_bz_create(nullptr, &a, -1, &b, 2);
  EXPECT_EQ(r->pol.dim, 0u);
  EXPECT_TRUE(r->pol.coeffs == nullptr);
  EXPECT_EQ(r->side, 0);
  EXPECT_EQ(r->sign_left, -1);
  EXPECT_EQ(r->sign_right, 2);
  // The record keeps a's limbs rather than a copy, and comes out with side 0.
  EXPECT_TRUE(r->left.m._mp_d == a.m._mp_d);

  dup_bz p;
  dup_bz_init_d(&p, 3);
  mpz_set_ui(&p.coeffs[2], 7);
  r = rn_bz_create(&p, &a, 1, &b, 0);
  EXPECT_TRUE(r->pol.coeffs == p.coeffs);
  rn_bz s;
  rn_bz_setall(&s, &p, &b, &a);
  // setall takes its ends in the order given, so here b becomes the left end.
  EXPECT_TRUE(s.pol.coeffs == p.coeffs && s.left.m._mp_d == b.m._mp_d);
  EXPECT_EQ(s.side, 0);

  r->side = -1;
  rn_bz *c = rn_bz_copy(r);
  // The copy owns new coefficients and limbs but has the same value and the same text.
  EXPECT_TRUE(c->pol.coeffs != p.coeffs && c->left.m._mp_d != a.m._mp_d);
  EXPECT_EQ(rn_bz_cmp(c, r), 0);
  EXPECT_EQ(c->sign_right, 0);
  EXPECT_EQ(out(*c), out(*r));
  mpz_set_ui(&c->pol.coeffs[2], 9);
  EXPECT_EQ(mpz_get_ui(&p.coeffs[2]), 7u);
  rn_bz_set_c(r, c);
  // set_c writes c's values into r's existing storage. That storage is p's coefficient array, so p
  // now holds 9.
  EXPECT_EQ(mpz_get_ui(&p.coeffs[2]), 9u);
}

/* A list built in a scope, its records carrying polynomials with hidden
 * coefficients and big ends, kept through a collection by the list's
 * set_root alone. */
template <class R, class L>
void check_list_survival(void (*init_d)(decltype(R::pol) *, u32),
                         void (*set_i)(decltype(R::pol) *, u32, long), void (*append)(L *, R *),
                         void (*set_root)(L *), void (*lout)(L *, FILE *),
                         void (*pout)(const decltype(R::pol) *, FILE *), void (*rinit)(R *)) {
  // Each of the four records gets five coefficients, (j + 1) * 1000003 * (i + 1), ends 3^(100 + i)
  // and 3^(101 + i) over 2^150, and sides alternating -1 and 1.
  mark_heap(qk_default_heap);
  L l;
  l.head = l.tail = nullptr;
  l.count = 0;
  std::vector<std::string> pols;
  for (int i = 0; i < 4; i++) {
    R *r = (R *)qk_alloc(sizeof(R), qk_default_heap);
    rinit(r);
    init_d(&r->pol, 5);
    for (u32 j = 0; j < 5; j++) set_i(&r->pol, j, (long)(j + 1) * 1000003 * (i + 1));
    pols.push_back(written_by([&](FILE *f) { pout(&r->pol, f); }));
    // The two hidden coefficients lie before coeffs, so the collection has to keep the whole
    // block. The loop after the collection moves the pointer back and compares all five
    // coefficients.
    r->pol.coeffs += 2; /* hide two */
    r->pol.dim -= 2;
    r->pol.shift += 2;
    mpz_ui_pow_ui(&r->left.m, 3, 100 + i);
    mpz_ui_pow_ui(&r->right.m, 3, 101 + i);
    r->left.k = r->right.k = 150;
    r->side = i % 2 ? 1 : -1;
    append(&l, r);
  }
  std::string before = written_by([&](FILE *f) { lout(&l, f); });
  set_root(&l);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  // Both the list's printed form and every unhidden polynomial must match what they were before
  // the collection.
  EXPECT_EQ(written_by([&](FILE *f) { lout(&l, f); }), before);
  size_t i = 0;
  for (auto *n = l.head; n; n = n->next, i++) {
    n->elt->pol.coeffs -= 2;
    n->elt->pol.dim += 2;
    n->elt->pol.shift -= 2;
    EXPECT_EQ(written_by([&](FILE *f) { pout(&n->elt->pol, f); }), pols[i]);
  }
}

TEST_F(Rn, ListsSurviveCollection) {
  check_list_survival<rn_bz, list_rn_bz>(
      dup_bz_init_d,
      [](dup_bz *p, u32 j, long v) {
        // Raising each value to the 7th power makes every integer coefficient span several limbs.
        mpz_set_si(&p->coeffs[j], v);
        mpz_pow_ui(&p->coeffs[j], &p->coeffs[j], 7);
      },
      list_rn_bz_append, list_rn_bz_set_root, list_rn_bz_out, dup_bz_out, rn_bz_init);
  // The same check is repeated for interval coefficients set from the same integers, without the
  // power.
  check_list_survival<rn_ibfr, list_rn_ibfr>(
      dup_ibfr_init_d, [](dup_ibfr *p, u32 j, long v) { mpfi_set_si(&p->coeffs[j], v); },
      list_rn_ibfr_append, list_rn_ibfr_set_root, list_rn_ibfr_out, dup_ibfr_out, rn_ibfr_init);
}

}  // namespace

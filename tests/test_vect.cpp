/* Dense vectors over every domain: text forms, reading with a dimension,
 * the ranged arithmetic of each instance checked against exact integer
 * arithmetic, survival of collections whole and by range, and the
 * refusal of entry arrays no heap can hold. */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "algebra_test_util.h"
#include "qk_test_util.h"

namespace {

vect_bz bz_of(std::vector<long> xs) {
  vect_bz v;
  vect_bz_init_d(&v, (u32)xs.size());
  for (size_t i = 0; i < xs.size(); i++) mpz_set_si(&v.elts[i], xs[i]);
  return v;
}

class VectTest : public QkNumericTest {
 protected:
  void SetUp() override {
    QkNumericTest::SetUp();
    lmzp_init_ring(3, 0);
  }
  void TearDown() override {
    set_prime_raw(2147483629u);
    QkNumericTest::TearDown();
  }
};

TEST_F(VectTest, PrintsBracketsAndCommasOnly) {
  vect_bz v = bz_of({1, -2, 3});
  EXPECT_EQ(text<vapi_bz>(&v), "[1,-2,3]");
  vect_bz e;
  vect_bz_init_d(&e, 0);
  EXPECT_NE((void *)e.elts, nullptr);
  EXPECT_EQ(text<vapi_bz>(&e), "[]");
  vect_bz_init(&e);
  EXPECT_EQ(text<vapi_bz>(&e), "[]");

  vect_br q;
  vect_br_init_d(&q, 2);
  br_set_i(&q.elts[1], 3);
  EXPECT_EQ(text<vapi_br>(&q), "[0/1,3/1]");

  set_prime_raw(7);
  vect_lzp l;
  vect_lzp_init_d(&l, 3);
  vect_lzp_setelts_i(&l, -1);  // a negative integer reduces into [0, p)
  EXPECT_EQ(text<vapi_lzp>(&l), "[6,6,6]");

  vect_mlzp m;
  vect_mlzp_init_d(&m, 2);
  mlzp_set_i(&m.elts[1], 5);
  EXPECT_EQ(text<vapi_mlzp>(&m), "[[0,0,0],[5,5,5]]");
}

/* Reading with the dimension: n, text, result, printed vector, rest. */
TEST_F(VectTest, ReadsWithTheGivenDimension) {
  struct {
    u32 n;
    const char *in;
    int ok;
    const char *out;
    const char *rest;
  } cases[] = {
      {3, "[1,2,3]", 1, "[1,2,3]", ""},
      {3, "[1,2]", 1, "[1,2,0]", ""},
      {3, "[1,2,3,4]", 0, "[1,2,3]", "4]"},
      {3, "1,2,3", 0, "[0,0,0]", "1,2,3"},
      {0, "[]", 0, "[]", "]"},
      {3, "[ (1) , -22 ,\n 3 ]", 1, "[1,-22,3]", ""},
      {2, "[1;2]", 0, "[1,0]", ";2]"},
  };
  for (auto &c : cases) {
    QkTextIn in(c.in);
    vect_bz v;
    EXPECT_EQ(vect_bz_read_buff_d(&v, c.n, &in.buf), c.ok) << c.in;
    EXPECT_EQ(text<vapi_bz>(&v), c.out) << c.in;
    EXPECT_EQ(in.rest(), c.rest) << c.in;
  }

  /* The plain reader reads nothing and leaves v alone. */
  vect_bz v = bz_of({4});
  QkTextIn in("[1]");
  EXPECT_EQ(vect_bz_read_buff(&in.buf, &v), 0);
  EXPECT_EQ(text<vapi_bz>(&v), "[4]");
  EXPECT_EQ(in.rest(), "[1]");

  set_prime_raw(7);
  QkTextIn l("[9,-1]");
  vect_lzp w;
  EXPECT_EQ(vect_lzp_read_buff_d(&w, 2, &l.buf), 1);
  EXPECT_EQ(text<vapi_lzp>(&w), "[2,6]");

  /* Residue vectors cannot be read: one line per entry tried. */
  QkTextIn m("[1,2]");
  vect_mlzp x;
  std::string err = stderr_written_by([&] { EXPECT_EQ(vect_mlzp_read_buff_d(&x, 2, &m.buf), 0); });
  EXPECT_EQ(err,
            "Fata Error (QK) : function mlzp_read_buff not defined\n"
            "Fata Error (QK) : function mlzp_read_buff not defined\n");
}

TEST_F(VectTest, ComparisonIsDecidedByTheFirstDifferentEntry) {
  struct {
    std::vector<long> v, w;
    int sign;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 4}, -1}, {{1, 5, 3}, {1, 2, 3}, 1},
      {{1, 2, 3}, {1, 2, 3}, 0},  {{}, {7}, 0},
      {{0, 9}, {0, -9}, 1},
  };
  for (auto &c : cases) {
    vect_bz v = bz_of(c.v), w = bz_of(c.w);
    i16 r = vect_bz_cmp(&v, &w);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  /* Overlapping intervals compare equal. */
  vect_ibfr a, b;
  vect_ibfr_init_d(&a, 1);
  vect_ibfr_init_d(&b, 1);
  mpfi_interv_si(&a.elts[0], 0, 2);
  mpfi_interv_si(&b.elts[0], 1, 3);
  EXPECT_EQ(vect_ibfr_cmp(&a, &b), 0);
  mpfi_interv_si(&b.elts[0], 3, 4);
  EXPECT_LT(vect_ibfr_cmp(&a, &b), 0);
}

/* ---- every instance against exact integer arithmetic */

enum { DIM = 40 };

/* Random integers of up to 100 bits, a quarter of them 0; divisors are
 * nonzero and below 2^30, so no table prime (nor 7) divides them. */
struct Data {
  vect_bz x, y, r, xd, yd, xc;
  bz_t a, b, c, zero;
  explicit Data(u64 seed) {
    std::mt19937_64 g(seed);
    auto rnd = [&](bz_t *z, bool zeros) {
      if (zeros && g() % 4 == 0) return mpz_set_ui(z, 0);
      mpz_set_ui(z, g());
      mpz_mul_2exp(z, z, 36);
      mpz_add_ui(z, z, g() % (1ull << 36));
      mpz_fdiv_q_2exp(z, z, g() % 100);
      if (g() & 1) mpz_neg(z, z);
    };
    auto divisor = [&](bz_t *z) {
      u64 d;
      do d = g() % (1ull << 30);
      while (d == 0 || d % 7 == 0);
      mpz_set_ui(z, d);
      if (g() & 1) mpz_neg(z, z);
    };
    for (vect_bz *v : {&x, &y, &r, &xd, &yd, &xc}) vect_bz_init_d(v, DIM);
    mpz_init(&a);
    mpz_init(&b);
    mpz_init(&c);
    mpz_init(&zero);
    rnd(&a, false);
    rnd(&b, false);
    divisor(&c);
    for (u32 i = 0; i < DIM; i++) {
      rnd(&x.elts[i], true);
      rnd(&y.elts[i], true);
      rnd(&r.elts[i], true);
      divisor(&yd.elts[i]);
      rnd(&xd.elts[i], false);
      mpz_mul(&xd.elts[i], &xd.elts[i], &yd.elts[i]);
      rnd(&xc.elts[i], false);
      mpz_mul(&xc.elts[i], &xc.elts[i], &c);
    }
    /* Entries that cancel: r = -x, y = x. */
    mpz_neg(&r.elts[7], &x.elts[7]);
    mpz_set(&y.elts[8], &x.elts[8]);
  }
};

const char *const OP_NAMES[] = {"add",           "sub",         "mul",       "exactdiv",
                                "mul_c",         "exactdiv_c",  "comb",      "dadd",
                                "dsub",          "dmul",        "dexactdiv", "daddmul",
                                "dmul_c",        "dexactdiv_c", "dcomb",     "dscalarmuladd",
                                "dscalarmulsub", "set_c",       "setelts_i", "init_c"};
enum { NOPS = 20 };

/* Runs operation op of instance A on images of the data; the result is
 * a new vector, or the scalar product in *s. */
template <class A>
void run(int op, typename A::V *res, const typename A::V *x, const typename A::V *y,
         const typename A::V *r, const typename A::V *xd, const typename A::V *yd,
         const typename A::V *xc, typename A::D::ref a, typename A::D::ref b, typename A::D::ref c,
         u32 f, u32 t) {
  switch (op) {
    case 3:
    case 10:
      A::init_c(res, xd);
      break;
    case 13:
      A::init_c(res, xc);
      break;
    default:
      A::init_c(res, r);
  }
  switch (op) {
    case 0:
      A::add(res, x, y, f, t);
      break;
    case 1:
      A::sub(res, x, y, f, t);
      break;
    case 2:
      A::mul(res, x, y, f, t);
      break;
    case 3:
      A::exactdiv(res, xd, yd, f, t);
      break;
    case 4:
      A::mul_c(res, x, a, f, t);
      break;
    case 5:
      A::exactdiv_c(res, xc, c, f, t);
      break;
    case 6:
      A::comb(res, a, x, b, y, f, t);
      break;
    case 7:
      A::dadd(res, x, f, t);
      break;
    case 8:
      A::dsub(res, x, f, t);
      break;
    case 9:
      A::dmul(res, x, f, t);
      break;
    case 10:
      A::dexactdiv(res, yd, f, t);
      break;
    case 11:
      A::daddmul(res, x, y, f, t);
      break;
    case 12:
      A::dmul_c(res, a, f, t);
      break;
    case 13:
      A::dexactdiv_c(res, c, f, t);
      break;
    case 14:
      A::dcomb(res, a, b, x, f, t);
      break;
    case 15:
      A::dscalarmuladd(res, a, x, f, t);
      break;
    case 16:
      A::dscalarmulsub(res, a, x, f, t);
      break;
    case 17:
      A::set_c(res, x);
      break;
    case 18:
      A::setelts_i(res, -5);
      break;
    case 19:
      A::init_c(res, res);
      break;  // a copy of itself
  }
}

template <class A>
void check_against_integers(u64 seed, u32 f, u32 t) {
  typedef typename A::D D;
  typedef typename D::T T;
  Data d(seed);
  auto image = [](typename A::V *v, const vect_bz *z) {
    A::init_d(v, (u32)z->dim);
    for (u32 i = 0; i < z->dim; i++) Image<D>::make(&v->elts[i], &z->elts[i]);
  };
  typename A::V x, y, r, xd, yd, xc;
  image(&x, &d.x);
  image(&y, &d.y);
  image(&r, &d.r);
  image(&xd, &d.xd);
  image(&yd, &d.yd);
  image(&xc, &d.xc);
  T a, b, c, zero;
  Image<D>::make(&a, &d.a);
  Image<D>::make(&b, &d.b);
  Image<D>::make(&c, &d.c);
  Image<D>::make(&zero, &d.zero);
  /* Scalar pairs: both nonzero, a zero, b zero. */
  struct {
    const T *a, *b;
    const bz_t *za, *zb;
  } pairs[] = {{&a, &b, &d.a, &d.b}, {&zero, &b, &d.zero, &d.b}, {&a, &zero, &d.a, &d.zero}};
  for (auto &pr : pairs)
    for (int op = 0; op < NOPS; op++) {
      vect_bz want;
      typename A::V got;
      run<vapi_bz>(op, &want, &d.x, &d.y, &d.r, &d.xd, &d.yd, &d.xc, pr.za, pr.zb, &d.c, f, t);
      run<A>(op, &got, &x, &y, &r, &xd, &yd, &xc, D::val(pr.a), D::val(pr.b), D::val(&c), f, t);
      ASSERT_EQ(got.dim, (u64)DIM);
      for (u32 i = 0; i < DIM; i++)
        ASSERT_TRUE(Image<D>::is(&got.elts[i], &want.elts[i]))
            << D::name() << " " << OP_NAMES[op] << " entry " << i << " range [" << f << "," << t
            << ") a zero " << (pr.a == &zero) << " b zero " << (pr.b == &zero);
    }
  /* The scalar product starts from 0, also over an empty range. */
  bz_t zs;
  T s;
  vect_bz_scalarprod(&zs, &d.x, &d.y, f, t);
  A::scalarprod(&s, &x, &y, f, t);
  EXPECT_TRUE(Image<D>::is(&s, &zs)) << D::name() << " scalarprod";
}

/* The reference itself: outside the range nothing moves, inside it the
 * integers obey their definitions. */
TEST_F(VectTest, IntegerOperationsKeepToTheirRange) {
  Data d(1);
  vect_bz v;
  vect_bz_init_c(&v, &d.r);
  vect_bz_dcomb(&v, &d.a, &d.b, &d.x, 5, 33);
  bz_t e;
  mpz_init(&e);
  for (u32 i = 0; i < DIM; i++) {
    if (i < 5 || i >= 33) {
      EXPECT_EQ(mpz_cmp(&v.elts[i], &d.r.elts[i]), 0);
      continue;
    }
    mpz_mul(&e, &d.a, &d.r.elts[i]);
    mpz_addmul(&e, &d.b, &d.x.elts[i]);
    EXPECT_EQ(mpz_cmp(&v.elts[i], &e), 0);
  }
  vect_bz_init_c(&v, &d.r);
  vect_bz_dscalarmulsub(&v, &d.a, &d.x, 0, DIM);
  for (u32 i = 0; i < DIM; i++) {
    mpz_set(&e, &d.r.elts[i]);
    mpz_submul(&e, &d.a, &d.x.elts[i]);
    EXPECT_EQ(mpz_cmp(&v.elts[i], &e), 0);
  }
}

TEST_F(VectTest, EveryInstanceAgreesWithIntegerArithmetic) {
  const u32 ranges[][2] = {{5, 33}, {0, DIM}, {12, 12}};
  for (auto &rg : ranges) {
    check_against_integers<vapi_br>(2, rg[0], rg[1]);
    check_against_integers<vapi_ibfr>(3, rg[0], rg[1]);
    check_against_integers<vapi_mlzp>(4, rg[0], rg[1]);
    for (u32 p : {7u, tab_primes32[0], tab_primes32[1], tab_primes32[10000]}) {
      set_prime_raw(p);
      check_against_integers<vapi_lzp>(5 + p, rg[0], rg[1]);
    }
  }
}

/* The scalar forms at the edges of the residue range, against one
 * 64-bit product and remainder per entry. */
TEST_F(VectTest, LzpScalarFormsAtTheEdgesOfTheResidues) {
  for (u32 p : {3u, 7u, 65521u, tab_primes32[0], tab_primes32[10000]}) {
    set_prime_raw(p);
    std::vector<u32> xs = {0, 1, 2, p - 1, p - 2, p / 2, (p + 1) / 2};
    vect_lzp x, r;
    vect_lzp_init_d(&x, (u32)xs.size());
    for (size_t i = 0; i < xs.size(); i++) x.elts[i] = xs[i];
    for (u32 a : xs) {
      vect_lzp_init_d(&r, (u32)xs.size());
      vect_lzp_mul_lzp(&r, &x, a, 0, (u32)xs.size());
      for (size_t i = 0; i < xs.size(); i++)
        ASSERT_EQ(r.elts[i], (u32)((u64)a * xs[i] % p)) << p << " " << a << " " << xs[i];
      vect_lzp_init_c(&r, &x);
      vect_lzp_dscalarmulsub(&r, a, &x, 0, (u32)xs.size());
      for (size_t i = 0; i < xs.size(); i++) {
        u64 prod = (u64)a * xs[i] % p;
        ASSERT_EQ(r.elts[i], (u32)((xs[i] + p - prod) % p)) << p << " " << a << " " << xs[i];
      }
    }
  }
}

TEST_F(VectTest, TheWorkedExamples) {
  /* comb with a = 2, x = [1,1], b = 3, y = [1,2]. */
  vect_bz x = bz_of({1, 1}), y = bz_of({1, 2}), r = bz_of({0, 0});
  bz_t a, b;
  mpz_init_set_si(&a, 2);
  mpz_init_set_si(&b, 3);
  vect_bz_comb(&r, &a, &x, &b, &y, 0, 2);
  EXPECT_EQ(text<vapi_bz>(&r), "[5,8]");
  set_prime_raw(7);
  vect_lzp lx, ly, lr;
  vect_lzp_init_d_lzp(&lx, 2, 1);
  vect_lzp_init_d(&ly, 2);
  ly.elts[0] = 1;
  ly.elts[1] = 0;
  vect_lzp_init_d(&lr, 2);
  vect_lzp_comb(&lr, 2, &lx, 3, &ly, 0, 2);
  EXPECT_EQ(text<vapi_lzp>(&lr), "[5,2]");  // b*y[1] = 0 leaves a*x[1]

  /* dscalarmulsub on r = 0 gives p - a*x, and 0 where the product is 0. */
  vect_lzp_init_d(&lr, 2);
  ly.elts[1] = 4;
  vect_lzp_dscalarmulsub(&lr, 0, &ly, 0, 2);
  EXPECT_EQ(text<vapi_lzp>(&lr), "[0,0]");
  vect_lzp_dscalarmulsub(&lr, 3, &ly, 0, 2);
  EXPECT_EQ(text<vapi_lzp>(&lr), "[4,2]");

  /* dscalarmuladd: zero x entries skipped, zero r entries take a*x. */
  vect_bz rr = bz_of({5, 0, 7}), xx = bz_of({0, 4, 1});
  vect_bz_dscalarmuladd(&rr, &b, &xx, 0, 3);
  EXPECT_EQ(text<vapi_bz>(&rr), "[5,12,10]");

  bz_t s;
  vect_bz_scalarprod(&s, &x, &y, 1, 1);
  EXPECT_EQ(mpz_sgn(&s), 0);
}

/* For intervals the zero test is containment of 0: such an x entry drops
 * its term, such an r entry is replaced by the product. */
TEST_F(VectTest, IntervalZeroTestIsContainment) {
  vect_ibfr r, x;
  vect_ibfr_init_d(&r, 2);
  vect_ibfr_init_d(&x, 2);
  mpfi_interv_si(&r.elts[0], 10, 11);
  mpfi_interv_si(&x.elts[0], -1, 1);
  mpfi_interv_si(&r.elts[1], -1, 2);
  mpfi_interv_si(&x.elts[1], 3, 3);
  ibfr_t a;
  mpfi_init_set_si(&a, 2);
  vect_ibfr_dscalarmuladd(&r, &a, &x, 0, 2);
  EXPECT_EQ(mpfr_cmp_si(&r.elts[0].left, 10), 0);
  EXPECT_EQ(mpfr_cmp_si(&r.elts[0].right, 11), 0);
  EXPECT_EQ(mpfr_cmp_si(&r.elts[1].left, 6), 0);
  EXPECT_EQ(mpfr_cmp_si(&r.elts[1].right, 6), 0);
}

TEST_F(VectTest, ChangedimKeepsTheEntriesThatRemain) {
  vect_bz v = bz_of({1, 2, 3, 4});
  bz_t *old = v.elts;
  vect_bz_changedim(&v, 2);
  EXPECT_EQ((void *)v.elts, (void *)old);
  EXPECT_EQ(text<vapi_bz>(&v), "[1,2]");
  vect_bz_changedim(&v, 5);
  EXPECT_EQ(v.dim, 5u);
  for (u32 i = 2; i < 5; i++) mpz_init_set_ui(&v.elts[i], 9);
  EXPECT_EQ(text<vapi_bz>(&v), "[1,2,9,9,9]");

  vect_lzp e;
  vect_lzp_init(&e);
  vect_lzp_changedim(&e, 3);
  vect_lzp_setelts_i(&e, 1);
  EXPECT_EQ(text<vapi_lzp>(&e), "[1,1,1]");
}

TEST_F(VectTest, CopiesShareNothing) {
  vect_br v;
  vect_br_init_d(&v, 2);
  br_set_i(&v.elts[0], 7);
  vect_br *c = vect_br_copy(&v);
  vect_br *d = vect_br_copy_rep(&v);
  vect_br e;
  vect_br_init_c(&e, &v);
  br_dadd(&c->elts[0], &c->elts[0]);
  br_set_i(&d->elts[1], 5);
  vect_br_setelts_i(&e, 1);
  EXPECT_EQ(text<vapi_br>(&v), "[7/1,0/1]");

  vect_mlzp m;
  vect_mlzp_init_d(&m, 1);
  vect_mlzp *mc = vect_mlzp_copy(&m);
  mc->elts[0][2] = 4;
  EXPECT_EQ(m.elts[0][2], 0u);
}

/* ---- survival of collections, whole and by range */

template <class A>
void fill_big(typename A::V *v, u32 from, u32 to, long seed) {
  typedef typename A::D D;
  bz_t z;
  mpz_init(&z);
  for (u32 i = from; i < to; i++) {
    mpz_ui_pow_ui(&z, 3, 70 + i);
    mpz_add_ui(&z, &z, (unsigned long)(seed + i));
    D::init(&v->elts[i]);
    Image<D>::make(&v->elts[i], &z);
  }
}

template <class A>
void check_survival() {
  typedef typename A::D D;
  /* Whole: a vector made inside the scope. */
  typename A::V v;
  mark_heap(qk_default_heap);
  qk_heap_garbage();
  A::init_d(&v, 12);
  fill_big<A>(&v, 0, 12, 1);
  std::string before = text<A>(&v);
  A::set_root(&v);
  if constexpr (std::is_same<D, qk_dom_mlzp>::value)
    for (u32 i = 0; i < 12; i++) mlzp_set_root(&v.elts[i]);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(text<A>(&v), before) << D::name();

  /* By range: a vector of the outer scope whose entries [3, 8) change
   * inside the scope; only they are registered. */
  typename A::V w;
  A::init_d(&w, 12);
  fill_big<A>(&w, 0, 12, 2);
  mark_heap(qk_default_heap);
  qk_heap_garbage();
  fill_big<A>(&w, 3, 8, 3);
  before = text<A>(&w);
  A::set_root_p(&w, 3, 8);
  if constexpr (std::is_same<D, qk_dom_mlzp>::value)
    for (u32 i = 3; i < 8; i++) mlzp_set_root(&w.elts[i]);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(text<A>(&w), before) << D::name();
}

TEST_F(VectTest, RegisteredVectorsSurviveCollection) {
  mpfr_set_default_prec(300);
  check_survival<vapi_bz>();
  check_survival<vapi_br>();
  check_survival<vapi_ibfr>();
  check_survival<vapi_lzp>();
  check_survival<vapi_mlzp>();

  /* An empty vector and a vector of dimension 0 register nothing. */
  vect_bz e, z;
  mark_heap(qk_default_heap);
  u32 roots = qk_default_heap->nroots;
  vect_bz_init(&e);
  vect_bz_init_d(&z, 0);
  vect_bz_set_root(&e);
  vect_bz_set_root(&z);
  EXPECT_EQ(qk_default_heap->nroots, roots);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  EXPECT_EQ((void *)e.elts, nullptr);
}

/* Entry arrays whose byte length overflows 32 bits are refused by the
 * heap's abort path before anything is written. */
TEST_F(VectTest, RefusesEntryArraysNoHeapCanHold) {
  vect_bz v;
  vect_bz_init(&v);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(vect_bz_init_d(&v, 1u << 28)), QK_GC_TOO_LARGE);  // 2^28 * 16 bytes = 2^32
  EXPECT_EQ((void *)v.elts, nullptr);
  vect_lzp l;
  vect_lzp_init(&l);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(vect_lzp_init_d(&l, 0xffffffffu)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(vect_lzp_changedim(&l, 1u << 30)), QK_GC_TOO_LARGE);
  vect_mlzp m;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(vect_mlzp_read_buff_d(&m, 1u << 29, nullptr)), QK_GC_TOO_LARGE);
  ibfr_t c;
  mpfi_init_set_si(&c, 1);
  vect_ibfr iv;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(vect_ibfr_init_d_ibfr(&iv, 1u << 27, &c)), QK_GC_TOO_LARGE);
}

}  // namespace

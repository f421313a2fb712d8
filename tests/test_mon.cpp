/* Monomials of both families over every domain: reading, printing,
 * sharing and copying, comparison, survival of a collection, and their
 * use as elements of the list family. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "algebra/qk_mon.h"
#include "domain_test_util.h"
#include "extras/mon_upp_br.h"
#include "polynomials/qk_list_impl.h"
#include "qk_test_util.h"

namespace {

/* The fixed names of one instance, for the typed tests. */
#define MON_API(F, W)                                                                \
  QK_LIST_REGULAR_ELT(mon_##F##_##W)                                                 \
  struct api_##F##_##W {                                                             \
    typedef mon_##F##_##W M;                                                         \
    typedef qk_list_ops<qk_elt_mon_##F##_##W> L;                                     \
    static constexpr const char *name = "mon_" #F "_" #W;                            \
    static void init(M *m) { mon_##F##_##W##_init(m); }                              \
    static void out(M *m, FILE *f) { mon_##F##_##W##_out(m, f); }                    \
    static void set_root(M *m) { mon_##F##_##W##_set_root(m); }                      \
    static int read(qk_buff_in *b, M *m) { return mon_##F##_##W##_read_buff(b, m); } \
    static M *copy(M *m) { return mon_##F##_##W##_copy(m); }                         \
    static i16 cmp(M *m, M *n) { return mon_##F##_##W##_cmp(m, n); }                 \
  };

MON_API(pp, bz)
MON_API(pp, br)
MON_API(pp, ibfr)
MON_API(pp, lzp)
MON_API(pp, mlzp)
MON_API(upp, bz)
MON_API(upp, br)
MON_API(upp, ibfr)
MON_API(upp, lzp)
MON_API(upp, mlzp)

/* Rings (x, y) and (T), p = 7 and a three-prime mlzp ring, made in the
 * outer scope so that the tests' collections leave them alone. */
class MonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static char x[] = "x", y[] = "y", t[] = "T";
    char *names[] = {x, y};
    pp_ring_init_set(names, 2, PP_ORDER_DRL);
    char *un[] = {t};
    upp_ring_init_set(un);
    set_prime_raw(7);
    lmzp_init_ring(3, 0);
  }
  void TearDown() override { set_prime_raw(2147483629u); }
};

template <class A>
std::string text(typename A::M *m) {
  return written_by([&](FILE *f) { A::out(m, f); });
}

template <class A>
int read_text(const std::string &s, typename A::M *m, std::string *rest = nullptr) {
  QkTextIn in(s);
  A::init(m);
  int ok = A::read(&in.buf, m);
  if (rest) *rest = in.rest();
  return ok;
}

/* What each reader makes of a few terms: input, printed result ("" for a
 * failed read), left unread. */
struct ReadCase {
  const char *api;
  const char *in;
  const char *out;
  const char *rest;
};

template <class A>
void check_reads(const std::vector<ReadCase> &cases) {
  for (const ReadCase &c : cases) {
    if (std::string(c.api) != A::name) continue;
    typename A::M m;
    std::string rest;
    int ok;
    {
      OutputCapture quiet;
      ok = read_text<A>(c.in, &m, &rest);
    }
    EXPECT_EQ(ok, c.out[0] != '\0') << A::name << " " << c.in;
    if (ok) {
      EXPECT_EQ(text<A>(&m), c.out) << A::name << " " << c.in;
    }
    EXPECT_EQ(rest, c.rest) << A::name << " " << c.in;
  }
}

TEST_F(MonTest, ReadsProductsOfFactorsAndPrintsTheFixedForm) {
  std::vector<ReadCase> cases = {
      {"mon_pp_bz", "3*x^2*y", "3*x^2y", ""},
      {"mon_pp_bz", "2*x*3", "6*x", ""},
      {"mon_pp_bz", "x", "1*x", ""},
      {"mon_pp_bz", "x*y*5,", "5*xy", ","},
      {"mon_pp_bz", "3 * (x^2)", "3*x^2", ""},
      {"mon_pp_bz", "x^2*x", "1*x^3", ""},
      {"mon_pp_bz", "x*y*x*y^2*x", "1*x^3y^3", ""},
      {"mon_pp_bz", "x^4294967295*x+1", "", "+1"},
      {"mon_pp_bz", "-1", "-1*", ""},
      {"mon_pp_bz", "-x", "", "x"}, /* a sign is a number's, which needs digits */
      {"mon_pp_bz", "]", "", "]"},
      {"mon_pp_bz", "z*2", "", "*2"},
      {"mon_pp_br", "1/2*x", "1/2*x", ""},
      {"mon_pp_br", "2*x*1/3*y^4", "2/3*xy^4", ""},
      {"mon_pp_lzp", "3*x", "3*x", ""},
      {"mon_pp_lzp", "9*x", "2*x", ""},
      {"mon_pp_lzp", "4*y*5", "6*y", ""},
      {"mon_pp_mlzp", "x^2*y", "[1,1,1]*x^2y", ""},
      {"mon_pp_mlzp", "3*x", "", "3*x"},
      {"mon_upp_bz", "3*T^2", "3*T^2", ""},
      {"mon_upp_bz", "T^2*T^3", "1*T^5", ""},
      {"mon_upp_bz", "T^4294967295*T+1", "", "+1"},
      {"mon_upp_bz", "4", "4*", ""},
      {"mon_upp_bz", "5*T", "5*T", ""},
      {"mon_upp_bz", "x", "", ""},
      {"mon_upp_bz", "T^4294967296+1", "", "+1"},
      {"mon_pp_bz", "z+1", "", "+1"},
      {"mon_upp_br", "2*T^3*1/3", "2/3*T^3", ""},
      {"mon_upp_br", "T", "1/1*T", ""},
      {"mon_upp_br", "5", "5/1*", ""},
      {"mon_upp_lzp", "10*T^4", "3*T^4", ""},
      {"mon_upp_mlzp", "T^2", "[1,1,1]*T^2", ""},
  };
  check_reads<api_pp_bz>(cases);
  check_reads<api_pp_br>(cases);
  check_reads<api_pp_lzp>(cases);
  check_reads<api_pp_mlzp>(cases);
  check_reads<api_upp_bz>(cases);
  check_reads<api_upp_br>(cases);
  check_reads<api_upp_lzp>(cases);
  check_reads<api_upp_mlzp>(cases);
}

TEST_F(MonTest, IntervalCoefficientsMultiplyOutward) {
  mon_pp_ibfr m;
  ASSERT_EQ(read_text<api_pp_ibfr>("[1,2]*x*[3,4]", &m), 1);
  EXPECT_EQ(mpfr_cmp_ui(&m.coef.left, 3), 0);
  EXPECT_EQ(mpfr_cmp_ui(&m.coef.right, 8), 0);
  EXPECT_EQ(pp_getdeg(&m.deg, 0), 1u);
  std::string s = text<api_pp_ibfr>(&m);
  EXPECT_EQ(s.substr(0, 1), "[");
  EXPECT_EQ(s.substr(s.size() - 3), "]*x");

  mon_upp_ibfr u;
  ASSERT_EQ(read_text<api_upp_ibfr>("T^5*[-1,1]", &u), 1);
  EXPECT_EQ(u.deg, 5u);
  EXPECT_EQ(mpfr_cmp_si(&u.coef.left, -1), 0);
}

/* The message names the family and domain; the token text is printed as
 * a terminated string, whatever the buffer held before the read. */
TEST_F(MonTest, FailedReadReportsTheTokenAndReturnsZero) {
  struct Case {
    std::function<int(qk_buff_in *)> read;
    const char *in;
    const char *message;
  };
  mon_pp_bz a;
  mon_pp_lzp b;
  mon_upp_mlzp c;
  mon_upp_br d;
  std::vector<Case> cases = {
      {[&](qk_buff_in *q) {
         mon_pp_bz_init(&a);
         return mon_pp_bz_read_buff(q, &a);
       },
       "]", "\n parser error while reading a monomial pp_bz() \n"},
      {[&](qk_buff_in *q) {
         mon_pp_lzp_init(&b);
         return mon_pp_lzp_read_buff(q, &b);
       },
       "-x", "\n parser error while reading a monomial pp_lzp(-) \n"},
      {[&](qk_buff_in *q) {
         mon_upp_mlzp_init(&c);
         return mon_upp_mlzp_read_buff(q, &c);
       },
       "T*2", "\n parser error while reading a monomial upp_mlzp() \n"},
      {[&](qk_buff_in *q) {
         mon_upp_br_init(&d);
         return mon_upp_br_read_buff(q, &d);
       },
       "3*,", "\n parser error while reading a monomial upp_br() \n"},
  };
  for (const Case &k : cases) {
    QkTextIn in(k.in);
    memset(in.buf.text, 'Z', in.buf.capacity);
    in.buf.length = 3;
    OutputCapture cap;
    EXPECT_EQ(k.read(&in.buf), 0) << k.in;
    EXPECT_NE(OutputCapture::text.find(k.message), std::string::npos) << OutputCapture::text;
    EXPECT_EQ(OutputCapture::text.find("ZZ"), std::string::npos) << OutputCapture::text;
  }
  /* The failed mlzp read keeps what it had: the degree read so far. */
  EXPECT_EQ(c.deg, 1u);
}

TEST_F(MonTest, ComparisonIgnoresCoefficients) {
  mon_pp_bz a, b;
  read_text<api_pp_bz>("2*x", &a);
  read_text<api_pp_bz>("5*x", &b);
  EXPECT_EQ(mon_pp_bz_cmp(&a, &b), 0);
  read_text<api_pp_bz>("5*y^3", &b);
  EXPECT_LT(mon_pp_bz_cmp(&a, &b), 0);  // DRL: y^3 of degree 3 is above x
  EXPECT_GT(mon_pp_bz_cmp(&b, &a), 0);

  struct {
    u32 m, n;
    i16 want;
  } ucases[] = {{3, 1, 1}, {1, 3, -1}, {2, 2, 0}, {0, 4000000000u, -1}};
  for (auto &c : ucases) {
    mon_upp_br x, y;
    mon_upp_br_init(&x);
    mon_upp_br_init(&y);
    mon_upp_br_setdeg_c(&x, c.m);
    mon_upp_br_setdeg(&y, &c.n);
    EXPECT_EQ(mon_upp_br_cmp(&x, &y), c.want) << c.m << " " << c.n;
  }
}

TEST_F(MonTest, SetcoefSharesSetcoefCopies) {
  /* bz: setcoef shares the limbs, setcoef_c does not; c has room, so
   * the addition keeps its limbs. */
  bz_t c;
  mpz_init2(&c, 256);
  mpz_set_ui(&c, 5);
  mon_pp_bz shared, copied;
  mon_pp_bz_init(&shared);
  mon_pp_bz_init(&copied);
  mon_pp_bz_setcoef(&shared, &c);
  mon_pp_bz_setcoef_c(&copied, &c);
  mpz_add_ui(&c, &c, 1);
  EXPECT_EQ(mpz_cmp_ui(&shared.coef, 6), 0);
  EXPECT_EQ(mpz_cmp_ui(&copied.coef, 5), 0);

  /* mlzp: a shared handle sees every change of the residues. */
  mlzp h;
  mlzp_init_i(&h, 4);
  mon_upp_mlzp ms, mc;
  mon_upp_mlzp_init(&ms);
  mon_upp_mlzp_init(&mc);
  mon_upp_mlzp_setcoef(&ms, &h);
  mon_upp_mlzp_setcoef_c(&mc, &h);
  h[1] = 9;
  EXPECT_EQ(ms.coef[1], 9u);
  EXPECT_EQ(mc.coef[1], 4u);

  /* lzp: by value. */
  mon_pp_lzp ml;
  mon_pp_lzp_init(&ml);
  mon_pp_lzp_setcoef_c(&ml, 6);
  EXPECT_EQ(ml.coef, 6u);

  /* setdeg shares the exponent vector, setdeg_c copies it. */
  pp e;
  pp_init(&e);
  pp_setdeg(&e, 1, 2);
  mon_pp_bz_setdeg(&shared, &e);
  mon_pp_bz_setdeg_c(&copied, &e);
  pp_setdeg(&e, 0, 7);
  EXPECT_EQ(pp_getdeg(&shared.deg, 0), 7u);
  EXPECT_EQ(pp_getdeg(&copied.deg, 0), 0u);
  EXPECT_EQ(pp_getdeg(&copied.deg, 1), 2u);
}

TEST_F(MonTest, CopiesShareNothing) {
  mon_pp_br m;
  read_text<api_pp_br>("-7/3*x*y^2", &m);
  mon_pp_br *c = mon_pp_br_copy(&m);
  mon_pp_br *r = mon_pp_br_copy_rep(&m);
  mon_pp_br i, s;
  mon_pp_br_init_c(&i, &m);
  mon_pp_br_init(&s);
  mon_pp_br_set_c(&s, &m);
  pp_setdeg(&m.deg, 0, 5);
  br_dadd(&m.coef, &m.coef);
  EXPECT_EQ(text<api_pp_br>(&m), "-14/3*x^5y^2");
  for (mon_pp_br *k : {c, r, &i, &s}) EXPECT_EQ(text<api_pp_br>(k), "-7/3*xy^2");

  mon_upp_lzp u, v;
  read_text<api_upp_lzp>("3*T^2", &u);
  mon_upp_lzp_init_c(&v, &u);
  u.deg = 9;
  u.coef = 1;
  EXPECT_EQ(text<api_upp_lzp>(&v), "3*T^2");
}

/* A monomial read inside a scope and registered with set_root prints the
 * same after the collection and fresh garbage. */
template <class A>
void check_survival(const char *term) {
  typename A::M m;
  mark_heap(qk_default_heap);
  qk_heap_garbage();
  ASSERT_EQ(read_text<A>(term, &m), 1) << A::name;
  std::string before = text<A>(&m);
  A::set_root(&m);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(text<A>(&m), before) << A::name;
}

TEST_F(MonTest, RegisteredMonomialSurvivesCollection) {
  check_survival<api_pp_bz>("123456789012345678901234567890123*x^3*y");
  check_survival<api_pp_br>("-98765432109876543210/7*x*y^2");
  check_survival<api_pp_ibfr>("[1.5,2.25]*y");
  check_survival<api_pp_lzp>("5*y^4");
  check_survival<api_pp_mlzp>("x^2*y");
  check_survival<api_upp_bz>("-123456789012345678901234567890*T^7");
  check_survival<api_upp_br>("1/123456789012345678901*T");
  check_survival<api_upp_ibfr>("[-3,4]*T^2");
  check_survival<api_upp_lzp>("6*T");
  check_survival<api_upp_mlzp>("T^3");
}

/* The monomials are regular elements of the list family: a list of terms
 * reads, prints, copies and survives a collection through their names. */
template <class A>
void check_list(const char *in, const char *out) {
  typedef qk_list<typename A::M> L;
  L l;
  mark_heap(qk_default_heap);
  {
    QkTextIn t(in);
    ASSERT_EQ(A::L::read_buff(&t.buf, &l), 1) << A::name;
  }
  L *c = A::L::copy_rep(&l);
  EXPECT_EQ(written_by([&](FILE *f) { A::L::out(c, f); }), out) << A::name;
  A::L::set_root(&l);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(written_by([&](FILE *f) { A::L::out(&l, f); }), out) << A::name;
}

TEST_F(MonTest, MonomialsAreRegularListElements) {
  check_list<api_pp_bz>("[3*x^2*y, -1*x, 2*3]", "[3*x^2y,-1*x,6*]");
  check_list<api_pp_bz>("[x, y^2, 4*x*y]", "[1*x,1*y^2,4*xy]");
  check_list<api_upp_br>("[1/2*T^2, 3]", "[1/2*T^2,3/1*]");
  check_list<api_upp_lzp>("[8*T, T^3]", "[1*T,1*T^3]");
  check_list<api_pp_mlzp>("[x*y]", "[[1,1,1]*xy]");
}

}  // namespace

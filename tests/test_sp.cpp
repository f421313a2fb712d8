/* Sparse polynomials of both families over every domain: reading and
 * printing, normal form (sort and merge), the arithmetic by hand cases,
 * random products, remainders and gcds checked by PARI/GP, degree limits,
 * aliasing of operands, survival of a collection, and the lists of
 * polynomials, t_pp records and vectors. */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "domain_test_util.h"
#include "extras/sp_upp_br.h"
#include "extras/sp_upp_mlzp.h"
#include "polynomials/list_t_pp.h"
#include "polynomials/list_vect.h"
#include "polynomials/qk_sp.h"
#include "qk_test_util.h"

namespace {

/* api_F_W::mul(...) calls sp_F_W_mul(...), made from the family's own
 * operation list. */
#define SP_X(F, W, R, name, params, args) \
  static R name params { return sp_##F##_##W##_##name args; }
#define SP_API(F, W)                                                      \
  struct api_##F##_##W {                                                  \
    typedef list_mon_##F##_##W P;                                         \
    typedef qk_dom_##W D;                                                 \
    static constexpr const char *name = #F "_" #W;                        \
    QK_SP_OPS(SP_X, F, W)                                                 \
    static void init(P *p) { list_mon_##F##_##W##_init(p); }              \
    static void set_root(P *p) { list_mon_##F##_##W##_set_root(p); }      \
    static void dsort(P *p) { list_mon_##F##_##W##_dsort(p); }            \
    static void init_c(P *p, P *q) { list_mon_##F##_##W##_init_c(p, q); } \
  };
SP_API(pp, br)
SP_API(pp, bz)
SP_API(pp, ibfr)
SP_API(pp, lzp)
SP_API(pp, mlzp)
SP_API(upp, br)
SP_API(upp, bz)
SP_API(upp, ibfr)
SP_API(upp, lzp)
SP_API(upp, mlzp)

/* Rings (x, y) under lex with x > y and (T); p = 7; a three-prime mlzp
 * ring. */
class SpTest : public QkNumericTest {
 protected:
  void SetUp() override {
    QkNumericTest::SetUp();
    static char x[] = "x", y[] = "y", t[] = "T";
    char *names[] = {x, y};
    pp_ring_init_set(names, 2, PP_ORDER_LEX);
    char *un[] = {t};
    upp_ring_init_set(un);
    set_prime_raw(7);
    lmzp_init_ring(3, 0);
  }
  void TearDown() override {
    set_prime_raw(2147483629u);
    QkNumericTest::TearDown();
  }
};

template <class A>
std::string str(typename A::P *p) {
  return written_by([&](FILE *f) { A::pretty_out(p, f); });
}

/* Reads a polynomial; merge brings it to normal form. */
template <class A>
typename A::P rd(const std::string &s, bool merge = true) {
  typename A::P p;
  QkTextIn in(s);
  int ok;
  {
    OutputCapture quiet;
    ok = A::read_buff(&in.buf, &p);
  }
  EXPECT_EQ(ok, 1) << A::name << " " << s;
  if (merge) A::dmerge(&p);
  return p;
}

template <class A>
std::string mstr(const std::string &s) {
  typename A::P p = rd<A>(s);
  return str<A>(&p);
}

template <class L>
bool chain_ok(const L *p) {
  u64 n = 0;
  auto *x = p->head;
  decltype(x) l = nullptr;
  for (; x; x = x->next) {
    n++;
    l = x;
  }
  return n == p->count && l == p->tail;
}

struct ReadCase {
  const char *api, *in, *out, *rest;
};

template <class A>
void check_reads(const std::vector<ReadCase> &cases) {
  for (const ReadCase &c : cases) {
    if (std::string(c.api) != A::name) continue;
    typename A::P p;
    QkTextIn in(c.in);
    int ok;
    {
      OutputCapture quiet;
      ok = A::read_buff(&in.buf, &p);
    }
    EXPECT_EQ(ok, c.out[0] != '\0') << A::name << " " << c.in;
    if (ok)
      EXPECT_EQ(str<A>(&p), c.out) << A::name << " " << c.in;
    else
      EXPECT_EQ(p.head, nullptr) << A::name << " " << c.in;
    EXPECT_TRUE(chain_ok(&p));
    EXPECT_EQ(in.rest(), c.rest) << A::name << " " << c.in;
  }
}

TEST_F(SpTest, ReadsInTextOrderAndPrintsTheFixedForm) {
  std::vector<ReadCase> cases = {
      {"upp_bz", "0", "0", ""},
      {"upp_bz", "T-T", "1*T-1*T", ""},
      {"upp_bz", "2*T+3*T", "2*T+3*T", ""},
      {"upp_bz", "1+T", "1+1*T", ""},
      {"upp_bz", "-(T+1)", "-1*T+1", ""},
      {"upp_bz", "T--3", "1*T+3", ""},
      {"upp_bz", "T+-3", "1*T-3", ""},
      {"upp_bz", "+3*T", "3*T", ""},
      {"upp_bz", "+T", "", "T"},
      {"upp_bz", "3T", "3", "T"},
      {"upp_bz", "-", "", ""},
      {"upp_bz", "T+", "", ""},
      {"upp_bz", "3*T^2-T+5", "3*T^2-1*T+5", ""},
      {"upp_bz", "T^2+1,", "1*T^2+1", ","},
      /* a degree past u32 is refused, the largest u32 is read */
      {"upp_bz", "T^4294967296+1", "", "+1"},
      {"upp_bz", "1+Y^2+3", "", "^2+3"},
      {"pp_bz", "x^4294967296*y+1", "", "*y+1"},
      {"pp_bz", "x+z+1", "", "+1"},
      {"upp_bz", "T^4294967295+1", "1*T^4294967295+1", ""},
      {"upp_lzp", "3*T^2-T+5", "3*T^2+6*T+5", ""},
      {"upp_br", "2*T^2-T+1/3", "2/1*T^2-1/1*T+1/3", ""},
      {"upp_br", "1+", "", ""},
      {"upp_mlzp", "3*T", "", "3*T"},
      {"upp_mlzp", "T^2", "[1,1,1]*T^2", ""},
      {"pp_br", "1/2*x*y^2-3", "1/2*x*y^2-3/1", ""},
      {"pp_bz", "x^2*y-4", "1*x^2*y-4", ""},
      {"pp_lzp", "5*x^2+7*y", "5*x^2", ""},
      {"pp_lzp", "5*x^2+8*y", "5*x^2+1*y", ""},
      {"pp_mlzp", "x*y", "[1,1,1]*x*y", ""},
  };
  check_reads<api_upp_bz>(cases);
  check_reads<api_upp_lzp>(cases);
  check_reads<api_upp_br>(cases);
  check_reads<api_pp_br>(cases);
  check_reads<api_pp_bz>(cases);
  check_reads<api_pp_lzp>(cases);
  check_reads<api_pp_mlzp>(cases);
  check_reads<api_upp_mlzp>(cases);
}


/* A coefficient of each domain from a machine integer or a fraction. */
struct BzC {
  bz_t v;
  explicit BzC(long i) { mpz_init_set_si(&v, i); }
  const bz_t *operator()() const { return &v; }
};
struct BrC {
  br_t v;
  BrC(long n, long d = 1) {
    mpq_init(&v);
    mpq_set_si(&v, n, (unsigned long)d);
    mpq_canonicalize(&v);
  }
  const br_t *operator()() const { return &v; }
};

TEST_F(SpTest, IntervalAndResidueTexts) {
  api_upp_ibfr::P p = rd<api_upp_ibfr>("[-1,1]*T+[2,3]", false);
  EXPECT_EQ(p.count, 1u);
  EXPECT_EQ(p.head->elt->deg, 0u);
  api_upp_ibfr::P q = rd<api_upp_ibfr>("[1,2]*T-[1,2]", false);
  EXPECT_NE(str<api_upp_ibfr>(&q).find("+[-2"), std::string::npos);
  /* residues have no sign: no "+", and the test is reported */
  api_upp_mlzp::P m = rd<api_upp_mlzp>("T^2-T", false);
  std::string text;
  std::string err = qk_stderr_of([&] { text = str<api_upp_mlzp>(&m); });
  std::ostringstream want;
  want << "[1,1,1]*T^2[" << _mlzpt[0] - 1 << "," << _mlzpt[1] - 1 << "," << _mlzpt[2] - 1 << "]*T";
  EXPECT_EQ(text, want.str());
  EXPECT_NE(err.find("mlzp_isPos"), std::string::npos);
  api_pp_mlzp::P mm = rd<api_pp_mlzp>("x^2-y", false);
  EXPECT_EQ(str<api_pp_mlzp>(&mm).find("*x^2+["), 7u);
  set_prime_raw(11);
  EXPECT_EQ(mstr<api_pp_lzp>("5*x^2+7*y"), "5*x^2+7*y");
}

/* Each operation of a table on instance A: op(p) in place, p read
 * from the text. */
template <class A>
void check_unary(void (*op)(typename A::P *), const std::vector<std::pair<const char *, const char *>> &t) {
  for (auto &c : t) {
    typename A::P p = rd<A>(c.first);
    op(&p);
    EXPECT_EQ(str<A>(&p), c.second) << A::name << " " << c.first;
    EXPECT_TRUE(chain_ok(&p));
  }
}

TEST_F(SpTest, NormalizeAndContent) {
  check_unary<api_upp_bz>(api_upp_bz::normalize,
                          {{"0", "0"}, {"-2*T+4", "2*T-4"}, {"2*T-4", "2*T-4"}});
  check_unary<api_upp_br>(api_upp_br::normalize,
                          {{"2*T+1", "1/1*T+1/2"}, {"2*T^2+4", "1/1*T^2+2/1"}, {"0", "0"}});
  check_unary<api_pp_br>(api_pp_br::normalize, {{"2*x+1", "1/1*x+1/2"}});
  check_unary<api_upp_lzp>(api_upp_lzp::normalize, {{"3*T+1", "1*T+5"}});
  check_unary<api_pp_lzp>(api_pp_lzp::normalize, {{"3*x+1", "1*x+5"}});
  check_unary<api_upp_bz>(api_upp_bz::remove_content, {{"6*T^2+4", "3*T^2+2"},
                                                       {"-6*T+9", "-2*T+3"},
                                                       {"6*T-1", "6*T-1"},
                                                       {"0", "0"}});
  check_unary<api_pp_bz>(api_pp_bz::remove_content, {{"4*x*y-6*y^2", "2*x*y-3*y^2"}});
  check_unary<api_upp_br>(api_upp_br::remove_content, {{"2*T+4", "2/1*T+4/1"}});
}

/* Terms sorted and equal monomials merged; zero sums dropped. The
 * Part's own sort keeps equal monomials apart. */
TEST_F(SpTest, MergeBringsAnyTermListToNormalForm) {
  check_unary<api_upp_bz>(api_upp_bz::dmerge, {{"T^2+T+T-1", "1*T^2+2*T-1"},
                                               {"T-T", "0"},
                                               {"1+T", "1*T+1"},
                                               {"3-T+T^3-3+T", "1*T^3"},
                                               {"0", "0"}});
  check_unary<api_pp_bz>(api_pp_bz::dmerge,
                         {{"y+x*y-y+x*y", "2*x*y"}, {"y^2+x+1+x", "2*x+1*y^2+1"}});
  check_unary<api_upp_br>(api_upp_br::dmerge, {{"1/2*T+1/2*T+1/3", "1/1*T+1/3"}});
  check_unary<api_upp_lzp>(api_upp_lzp::dmerge, {{"3*T+4*T+1", "1"}});
  check_unary<api_pp_ibfr>(api_pp_ibfr::dmerge, {{"[1,1]*x-[1,1]*x", "0"}});
  api_upp_bz::P p = rd<api_upp_bz>("T-T", false);
  api_upp_bz::dsort(&p);
  EXPECT_EQ(p.count, 2u);
}

TEST_F(SpTest, HandCasesOfTheArithmetic) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("2*T^2+3*T+1"), b = rd<Z>("2*T+1"), r, q;
  Z::drem(&a, &b);
  EXPECT_EQ(str<Z>(&a), "0");
  a = rd<Z>("T^2+1");
  Z::rem(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "1");
  EXPECT_EQ(str<Z>(&a), "1*T^2+1");
  a = rd<Z>("T^2-1");
  b = rd<Z>("T^2+2*T+1");
  Z::gcd(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "-1*T-1");
  a = rd<Z>("T^3+T^2+1");
  b = rd<Z>("T+1");
  Z::mul(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "1*T^4+2*T^3+1*T^2+1*T+1");
  EXPECT_EQ(r.count, 5u);
  EXPECT_EQ(r.tail->elt->deg, 0u);
  a = rd<Z>("T^2+T");
  b = rd<Z>("-T+1");
  Z::dadd(&a, &b);
  EXPECT_EQ(str<Z>(&a), "1*T^2+1");
  EXPECT_TRUE(chain_ok(&a));
  EXPECT_EQ(a.tail->elt->deg, 0u);
  a = rd<Z>("T");
  b = rd<Z>("-T");
  Z::dadd(&a, &b);
  EXPECT_EQ(a.head, nullptr);
  EXPECT_EQ(a.tail, nullptr);
  EXPECT_EQ(a.count, 0u);
  /* bz quotients: exact steps only, so that quo*b + rem = a */
  a = rd<Z>("2*T^3+4*T+3");
  b = rd<Z>("T^2+1");
  Z::remquo(&q, &r, &a, &b);
  EXPECT_EQ(str<Z>(&q), "2*T");
  EXPECT_EQ(str<Z>(&r), "2*T+3");
  b = rd<Z>("2*T+1");
  a = rd<Z>("4*T^2-1");
  Z::divexact(&q, &a, &b);
  EXPECT_EQ(str<Z>(&q), "2*T-1");

  typedef api_upp_br Q;
  Q::P qa = rd<Q>("T^2+1"), qb = rd<Q>("2*T+1"), qq, qr;
  Q::remquo(&qq, &qr, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/2*T-1/4");
  EXPECT_EQ(str<Q>(&qr), "5/4");
  qa = rd<Q>("T^2+1");
  qb = rd<Q>("T");
  Q::divexact(&qq, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/1*T");
  qa = rd<Q>("T^3");
  qb = rd<Q>("T-1");
  Q::dremquo(&qq, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/1*T^2+1/1*T+1/1");
  EXPECT_EQ(str<Q>(&qa), "1/1");
  qa = rd<Q>("T+1");
  qb = rd<Q>("-1");
  Q::dadd(&qa, &qb);
  EXPECT_EQ(str<Q>(&qa), "1/1*T");
  EXPECT_TRUE(chain_ok(&qa));
  qa = rd<Q>("T^2-1/2");
  EXPECT_EQ(str<Q>(&qa), "1/1*T^2-1/2");
  Q::dmul(&qa, &qr);
  EXPECT_EQ(str<Q>(&qa), "5/4*T^2-5/8");
  Q::P zero = rd<Q>("0");
  Q::dmul(&qa, &zero);
  EXPECT_EQ(str<Q>(&qa), "0");
  qa = rd<Q>("T^2-1");
  qb = rd<Q>("T^2+2*T+1");
  Q::gcd(&qq, &qa, &qb);
  Q::normalize(&qq);
  EXPECT_EQ(str<Q>(&qq), "1/1*T+1/1");

  typedef api_upp_lzp P7;
  P7::P la = rd<P7>("T^2+1"), lb = rd<P7>("T+3"), lq, lr;
  P7::remquo(&lq, &lr, &la, &lb);
  EXPECT_EQ(str<P7>(&lq), "1*T+4");
  EXPECT_EQ(str<P7>(&lr), "3");
  la = rd<P7>("T");
  lb = rd<P7>("T");
  P7::lincomb(&lr, &la, 2, &lb, 3);
  EXPECT_EQ(str<P7>(&lr), "5*T");
  la = rd<P7>("T^2+3*T+2");
  lb = rd<P7>("T^2+5*T+6");
  P7::gcd(&lr, &la, &lb);
  P7::normalize(&lr);
  EXPECT_EQ(str<P7>(&lr), "1*T+2");

  /* multivariate reduction works on the leading term only */
  typedef api_pp_bz M;
  M::P ma = rd<M>("x^2+y"), mb = rd<M>("x*y"), mq;
  M::dremquo(&mq, &ma, &mb);
  EXPECT_EQ(str<M>(&ma), "1*x^2+1*y");
  ma = rd<M>("x*y+y^2");
  mb = rd<M>("x");
  M::drem(&ma, &mb);
  EXPECT_EQ(str<M>(&ma), "1*y^2");
  typedef api_pp_br MQ;
  MQ::P qa2 = rd<MQ>("x^2+y"), qb2 = rd<MQ>("x*y"), qq2;
  MQ::dremquo(&qq2, &qa2, &qb2);
  EXPECT_EQ(str<MQ>(&qq2), "0");
  EXPECT_EQ(str<MQ>(&qa2), "1/1*x^2+1/1*y");
  qa2 = rd<MQ>("x^2*y-y^3");
  qb2 = rd<MQ>("x-y");
  MQ::P rr2;
  MQ::remquo(&qq2, &rr2, &qa2, &qb2);
  EXPECT_EQ(str<MQ>(&qq2), "1/1*x*y+1/1*y^2");
  EXPECT_EQ(str<MQ>(&rr2), "0");

  /* over intervals a merged coefficient that holds 0 is removed */
  typedef api_upp_ibfr I;
  I::P ia = rd<I>("[1,1]*T+[1,1]"), ib = rd<I>("[-1.5,-0.5]");
  I::dadd(&ia, &ib);
  EXPECT_EQ(ia.count, 1u);
  EXPECT_EQ(ia.head->elt->deg, 1u);
}

/* Combinations whose second operand leads give the true sum; zero
 * operands give the arithmetic result. */
TEST_F(SpTest, SumsAreTrueWhicheverOperandLeads) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("T"), b = rd<Z>("T^2"), r, z = rd<Z>("0");
  Z::add(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "1*T^2+1*T");
  Z::sub(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "-1*T^2+1*T");
  Z::lincomb(&r, &a, BzC(2)(), &b, BzC(3)());
  EXPECT_EQ(str<Z>(&r), "3*T^2+2*T");
  Z::daddmul_co(&a, &b, BzC(5)());
  EXPECT_EQ(str<Z>(&a), "5*T^2+1*T");
  EXPECT_TRUE(chain_ok(&a));
  a = rd<Z>("T+1");
  b = rd<Z>("T^3-1");
  Z::dsub(&a, &b);
  EXPECT_EQ(str<Z>(&a), "-1*T^3+1*T+2");
  a = rd<Z>("T+1");
  Z::daddmul_co_shift(&a, &b, BzC(2)(), 1);
  EXPECT_EQ(str<Z>(&a), "2*T^4-1*T+1");
  Z::add(&r, &z, &b);
  EXPECT_EQ(str<Z>(&r), "1*T^3-1");
  Z::add(&r, &b, &z);
  EXPECT_EQ(str<Z>(&r), "1*T^3-1");
  Z::dlincomb(&z, BzC(2)(), &b, BzC(3)());
  EXPECT_EQ(str<Z>(&z), "3*T^3-3");
  Z::dlincomb(&z, BzC(2)(), &b, BzC(0)());
  EXPECT_EQ(str<Z>(&z), "6*T^3-6");
  Z::mul(&r, &b, &z);
  z = rd<Z>("0");
  Z::mul(&r, &b, &z);
  EXPECT_EQ(str<Z>(&r), "0");
  Z::mul(&r, &z, &b);
  EXPECT_EQ(str<Z>(&r), "0");

  typedef api_pp_bz M;
  M::P ma = rd<M>("y"), mb = rd<M>("x"), mr;
  M::add(&mr, &ma, &mb);
  EXPECT_EQ(str<M>(&mr), "1*x+1*y");
  M::sub(&mr, &ma, &mb);
  EXPECT_EQ(str<M>(&mr), "-1*x+1*y");
  typedef api_upp_lzp L;
  L::P la = rd<L>("T"), lb = rd<L>("T^2"), lr;
  L::lincomb(&lr, &la, 2, &lb, 3);
  EXPECT_EQ(str<L>(&lr), "3*T^2+2*T");
}

TEST_F(SpTest, GcdWithAZeroOperand) {
  typedef api_upp_bz Z;
  Z::P z = rd<Z>("0"), b = rd<Z>("6*T+4"), g;
  Z::gcd(&g, &z, &b);
  EXPECT_EQ(str<Z>(&g), "3*T+2");
  Z::gcd(&g, &b, &z);
  EXPECT_EQ(str<Z>(&g), "3*T+2");
  Z::gcd(&g, &z, &z);
  EXPECT_EQ(str<Z>(&g), "0");
  EXPECT_EQ(str<Z>(&b), "6*T+4");
  typedef api_upp_lzp L;
  L::P lz = rd<L>("0"), lb = rd<L>("2*T+1"), lg;
  L::gcd(&lg, &lz, &lb);
  EXPECT_EQ(str<L>(&lg), "2*T+1");
  typedef api_pp_br Q;
  Q::P qz = rd<Q>("0"), qb = rd<Q>("2*x+y"), qg;
  Q::gcd(&qg, &qz, &qb);
  EXPECT_EQ(str<Q>(&qg), "2/1*x+1/1*y");
}

/* Destination and operand the same list. */
TEST_F(SpTest, AliasedOperands) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("T+1"), b = rd<Z>("T-1");
  Z::mul(&a, &a, &b);
  EXPECT_EQ(str<Z>(&a), "1*T^2-1");
  a = rd<Z>("T+1");
  Z::mul(&b, &a, &b);
  EXPECT_EQ(str<Z>(&b), "1*T^2-1");
  a = rd<Z>("T+1");
  Z::dmul(&a, &a);
  EXPECT_EQ(str<Z>(&a), "1*T^2+2*T+1");
  EXPECT_TRUE(chain_ok(&a));
  a = rd<Z>("T+1");
  Z::mul(&a, &a, &a);
  EXPECT_EQ(str<Z>(&a), "1*T^2+2*T+1");
  a = rd<Z>("T+1");
  b = rd<Z>("T^2");
  Z::add(&b, &a, &b);
  EXPECT_EQ(str<Z>(&b), "1*T^2+1*T+1");
  Z::sub(&b, &a, &b);
  EXPECT_EQ(str<Z>(&b), "-1*T^2");
  Z::dadd(&a, &a);
  EXPECT_EQ(str<Z>(&a), "2*T+2");
  Z::daddmul_co(&a, &a, BzC(-1)());
  EXPECT_EQ(str<Z>(&a), "0");
  a = rd<Z>("T^2+1");
  b = rd<Z>("T+1");
  Z::rem(&b, &a, &b);
  EXPECT_EQ(str<Z>(&b), "1");
  a = rd<Z>("T^2+1");
  Z::drem(&a, &a);
  EXPECT_EQ(str<Z>(&a), "0");
  /* coefficient and shift taken from p itself */
  a = rd<Z>("2*T+3");
  Z::dmul_co_shift(&a, &a.head->elt->coef, a.head->elt->deg);
  EXPECT_EQ(str<Z>(&a), "4*T^2+6*T");
  a = rd<Z>("2*T+3");
  Z::dlincomb(&a, &a.head->elt->coef, &a, &a.tail->elt->coef);
  EXPECT_EQ(str<Z>(&a), "10*T+15");
  typedef api_pp_bz M;
  M::P m = rd<M>("x+y");
  M::dmul_co_shift(&m, &m.head->elt->coef, &m.head->elt->deg);
  EXPECT_EQ(str<M>(&m), "1*x^2+1*x*y");
  m = rd<M>("x+y");
  M::dmul(&m, &m);
  EXPECT_EQ(str<M>(&m), "1*x^2+2*x*y+1*y^2");
  typedef api_upp_br Q;
  Q::P qa = rd<Q>("T^2+1"), qb = rd<Q>("2*T+1"), qq;
  Q::remquo(&qq, &qb, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/2*T-1/4");
  EXPECT_EQ(str<Q>(&qb), "5/4");
}

/* Degrees are u32: sums past it are refused, never wrapped. */
TEST_F(SpTest, DegreeSumsPastU32AreRefused) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("T^4294967295+1"), b = rd<Z>("T+1"), r;
  EXPECT_EQ(str<Z>(&a), "1*T^4294967295+1");
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::mul(&r, &a, &b)), 9);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::dshift(&a, 1)), 9);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::daddmul_co_shift(&b, &a, BzC(1)(), 2)), 9);
  Z::P c = rd<Z>("T^4294967294"), d = rd<Z>("T");
  Z::mul(&r, &c, &d);
  EXPECT_EQ(str<Z>(&r), "1*T^4294967295");
  /* a shifted term past u32 still compares above every u32 degree */
  Z::P e = rd<Z>("T^4294967295");
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::daddmul_co_shift(&e, &d, BzC(1)(), 4294967295u)), 9);
}

}  // namespace

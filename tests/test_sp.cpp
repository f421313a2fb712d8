/* Sparse polynomials of both families over every domain: reading and
 * printing, normal form (sort and merge), the arithmetic by hand cases,
 * random products, remainders and gcds checked by PARI/GP, degree limits,
 * aliasing of operands, survival of a collection, and the lists of
 * polynomials, t_pp records and vectors. */
#include <gtest/gtest.h>

#include <algorithm>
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
// Each instance bundles one family and domain: P is its term list, D its coefficient domain, and
// every operation of QK_SP_OPS forwarded through SP_X, plus the list helpers. The templates below
// can then run one check on every instance. The name string, such as "upp_bz", selects table rows
// in check_reads, and its first letter 'u' marks the univariate family in in_ring.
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
// Ten instances, the two families over the five domains. Every test names its list type and
// operations only through these structs.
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
  // The base SetUp runs first, then the rings are set before any test reads text. The multivariate
  // ring has x > y under lex, and the univariate ring has the single variable T.
  void SetUp() override {
    QkNumericTest::SetUp();
    static char x[] = "x", y[] = "y", t[] = "T";
    char *names[] = {x, y};
    // The order given here decides which monomial leads. For example, "y+x" reads and prints as
    // "1*x+1*y".
    pp_ring_init_set(names, 2, PP_ORDER_LEX);
    char *un[] = {t};
    upp_ring_init_set(un);
    // With p = 7, lzp text reduces as it is read: "-T" prints as "6*T", and the term "7*y"
    // vanishes.
    set_prime_raw(7);
    // Three residues per mlzp coefficient, so a coefficient 1 prints as "[1,1,1]".
    lmzp_init_ring(3, 0);
  }
  void TearDown() override {
    // Puts back the large prime so that a later test does not inherit p = 7, or the 11 or other
    // primes set inside some tests.
    set_prime_raw(2147483629u);
    QkNumericTest::TearDown();
  }
};

template <class A>
std::string str(typename A::P *p) {
  // Captures the domain's pretty printer, the fixed form that every expected string in this file
  // is written in.
  return written_by([&](FILE *f) { A::pretty_out(p, f); });
}

/* read_buff without its messages. */
template <class A>
int read_quietly(QkTextIn &in, typename A::P *p) {
  // Lives exactly as long as the read, so messages the reader prints on a parse error are
  // swallowed rather than shown.
  OutputCapture quiet;
  return A::read_buff(&in.buf, p);
}

/* Reads a polynomial; merge brings it to normal form. */
template <class A>
typename A::P rd(const std::string &s, bool merge = true) {
  typename A::P p;
  QkTextIn in(s);
  // The check is non-fatal: a failed read is reported, but the list is still returned, merged or
  // not.
  int ok = read_quietly<A>(in, &p);
  EXPECT_EQ(ok, 1) << A::name << " " << s;
  // Without the merge, terms stay in text order with equal monomials apart. Tests that look at the
  // raw read pass false.
  if (merge) A::dmerge(&p);
  return p;
}

template <class A>
std::string mstr(const std::string &s) {
  typename A::P p = rd<A>(s);
  return str<A>(&p);
}

// True when the head-to-tail chain has exactly count nodes and ends at tail. An empty list passes
// only with count 0 and a null tail.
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

// An empty out means the read must fail. rest is the text the reader must leave unread, success or
// not.
struct ReadCase {
  const char *api, *in, *out, *rest;
};

// One table serves every instance: rows whose api differs from A::name are skipped. A failed read
// must leave an empty list whose chain still checks.
template <class A>
void check_reads(const std::vector<ReadCase> &cases) {
  for (const ReadCase &c : cases) {
    if (std::string(c.api) != A::name) continue;
    typename A::P p;
    QkTextIn in(c.in);
    int ok = read_quietly<A>(in, &p);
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
  // These rows fix the reader's limits. A leading "+" needs a number after it, so "+T" fails with
  // "T" left. "3T" stops after the 3. The exponent 4294967296 is consumed and refused with "+1"
  // left, while 4294967295 reads. An unknown variable stops the read at its name. mlzp refuses a
  // plain number and consumes nothing. Over Z_7, "-T" becomes "6*T".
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
  // ibfr has no rows in the table, so only eight instances are run.
  check_reads<api_upp_bz>(cases);
  check_reads<api_upp_lzp>(cases);
  check_reads<api_upp_br>(cases);
  check_reads<api_pp_br>(cases);
  check_reads<api_pp_bz>(cases);
  check_reads<api_pp_lzp>(cases);
  check_reads<api_pp_mlzp>(cases);
  check_reads<api_upp_mlzp>(cases);
}

/* The text in the ring of A: x stands for T in the univariate family. */
template <class A>
std::string in_ring(std::string s) {
  // Only x is swapped, so shared texts must use x alone. A y would stay and be unknown in the
  // univariate ring.
  if (A::name[0] == 'u') std::replace(s.begin(), s.end(), 'x', 'T');
  return s;
}

struct SignCase {
  const char *in;
  char sign;
  // Compared with the reader's sign_next, which holds EOF when the sign ends the text.
  int next; /* the character after the sign, EOF at the end */
};

template <class A>
void check_dangling(const std::vector<SignCase> &cases) {
  for (const SignCase &c : cases) {
    std::string text = in_ring<A>(c.in);
    typename A::P p;
    QkTextIn in(text);
    EXPECT_EQ(read_quietly<A>(in, &p), 0) << A::name << " " << text;
    EXPECT_EQ(p.head, nullptr) << A::name << " " << text;
    EXPECT_EQ(in.buf.sign_dangling, c.sign) << A::name << " " << text;
    EXPECT_EQ(in.buf.sign_next, c.next) << A::name << " " << text;
  }
}

/* A sign that nothing readable follows fails the polynomial, never reads
 * as a term 0 (x^2+-+2 as x^2+2), and the reader keeps it with the
 * character after it. */
TEST_F(SpTest, SignWithNothingReadableAfterItFailsThePolynomial) {
  // Signs where a term should start. These are shared by all ten instances, since no number
  // follows them in any domain.
  const std::vector<SignCase> term_signs = {
      {"x^2-", '-', EOF}, {"-", '-', EOF},      {"x^2+]", '+', ']'},
      {"x-,x", '-', ','}, {"x^2+*x", '+', '*'}, {"-^2", '-', '^'},
  };
  // Signs where a number should follow another sign or a '*'. These run only on bz, br and lzp,
  // whose numbers may carry a sign.
  const std::vector<SignCase> number_signs = {
      {"x^2+-+2", '-', '+'}, {"x^2-2+-*x", '-', '*'}, {"x^2--", '-', EOF},    {"x^2-2*-", '-', EOF},
      {"x^2-2*+]", '+', ']'}, {"x^2+--2", '-', '-'},  {"2*x-(-)", '-', EOF},
  };
  // Signs inside an interval bound, for the ibfr instances only.
  const std::vector<SignCase> interval_signs = {{"[1,1]*x^2-[-,2]", '-', ','}, {"[1,1]*x+[1,+]", '+', ']'}};
  check_dangling<api_pp_bz>(term_signs);
  check_dangling<api_pp_br>(term_signs);
  check_dangling<api_pp_ibfr>(term_signs);
  check_dangling<api_pp_lzp>(term_signs);
  check_dangling<api_pp_mlzp>(term_signs);
  check_dangling<api_upp_bz>(term_signs);
  check_dangling<api_upp_br>(term_signs);
  check_dangling<api_upp_ibfr>(term_signs);
  check_dangling<api_upp_lzp>(term_signs);
  check_dangling<api_upp_mlzp>(term_signs);
  check_dangling<api_pp_bz>(number_signs);
  check_dangling<api_pp_br>(number_signs);
  check_dangling<api_pp_lzp>(number_signs);
  check_dangling<api_upp_bz>(number_signs);
  check_dangling<api_upp_br>(number_signs);
  check_dangling<api_upp_lzp>(number_signs);
  // A sign after the fraction bar of a br number.
  check_dangling<api_pp_br>({{"x^2+1/-", '-', EOF}});
  check_dangling<api_pp_ibfr>(interval_signs);
  check_dangling<api_upp_ibfr>(interval_signs);
}

/* Signs before a term: the term's, then its number's. */
template <class A>
std::string signs_read_as_gp(const std::vector<const char *> &texts) {
  std::string gp;
  for (const char *t : texts) {
    std::string text = in_ring<A>(t);
    typename A::P p;
    QkTextIn in(text);
    EXPECT_EQ(read_quietly<A>(in, &p), 1) << A::name << " " << text;
    EXPECT_EQ(in.buf.sign_dangling, 0) << A::name << " " << text;
    gp += "print((" + str<A>(&p) + ")-(" + text + ")==0);\n";
  }
  return gp;
}

TEST_F(SpTest, SignRunsBeforeATermReadAsPariReadsThem) {
  /* GP reads "--" as its decrement: the texts say it with parentheses,
   * which this reader skips */
  const std::vector<const char *> texts = {"-x^2+2", "x^2+-2", "x^2-+2", "(-3)*x",   "x-(-3)",
                                           "+3*x",   "2*-3*x", "-+2*x",  "x^2+-(2)", "-x-(-2)*x^2"};
  // Only these four instances go to GP. Over Z_7 the printed residues would not equal the integer
  // text.
  std::string gp = signs_read_as_gp<api_pp_bz>(texts) + signs_read_as_gp<api_upp_bz>(texts) +
                   signs_read_as_gp<api_pp_br>(texts) + signs_read_as_gp<api_upp_br>(texts);
  // The lzp reads are still made, so their success and sign checks hold even though GP does not
  // see them.
  signs_read_as_gp<api_pp_lzp>(texts);
  signs_read_as_gp<api_upp_lzp>(texts);
  // The skip comes after every read, so the reading checks run without GP installed.
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  // One "1" per text for each of the four instances whose lines are in the script.
  EXPECT_EQ(qk_lines(qk_gp(gp)), std::vector<std::string>(4 * texts.size(), "1"));
}

/* A coefficient of each domain from a machine integer or a fraction. */
struct BzC {
  bz_t v;
  // operator() hands the operations the const pointer they take, so a temporary such as BzC(2)()
  // can be passed inline.
  explicit BzC(long i) { mpz_init_set_si(&v, i); }
  const bz_t *operator()() const { return &v; }
};
struct BrC {
  br_t v;
  BrC(long n, long d = 1) {
    mpq_init(&v);
    // GMP takes the denominator as unsigned. The canonicalize step is needed because mpq_set_si
    // stores n/d as given, so (2,4) would otherwise stay 2/4.
    mpq_set_si(&v, n, (unsigned long)d);
    mpq_canonicalize(&v);
  }
  const br_t *operator()() const { return &v; }
};

TEST_F(SpTest, IntervalAndResidueTexts) {
  // Read unmerged, yet only one term remains, the constant: the interval [-1,1] holds 0, so its T
  // term is not kept.
  api_upp_ibfr::P p = rd<api_upp_ibfr>("[-1,1]*T+[2,3]", false);
  EXPECT_EQ(p.count, 1u);
  EXPECT_EQ(p.head->elt->deg, 0u);
  api_upp_ibfr::P q = rd<api_upp_ibfr>("[1,2]*T-[1,2]", false);
  // Subtracting [1,2] prints as adding its negation, starting "+[-2".
  EXPECT_NE(str<api_upp_ibfr>(&q).find("+[-2"), std::string::npos);
  /* residues have no sign: no "+", and the test is reported */
  api_upp_mlzp::P m = rd<api_upp_mlzp>("T^2-T", false);
  std::string text;
  std::string err = stderr_written_by([&] { text = str<api_upp_mlzp>(&m); });
  std::ostringstream want;
  // Each residue of -1 prints as its prime minus one. With no sign to print, the term follows
  // "*T^2" directly, with no "+".
  want << "[1,1,1]*T^2[" << _mlzpt[0] - 1 << "," << _mlzpt[1] - 1 << "," << _mlzpt[2] - 1 << "]*T";
  EXPECT_EQ(text, want.str());
  EXPECT_NE(err.find("mlzp_isPos"), std::string::npos);
  api_pp_mlzp::P mm = rd<api_pp_mlzp>("x^2-y", false);
  // Offset 7 is just past "[1,1,1]", the leading coefficient, and the negated y coefficient then
  // follows with a "+".
  EXPECT_EQ(str<api_pp_mlzp>(&mm).find("*x^2+["), 7u);
  // Modulo 11, 7*y no longer vanishes.
  set_prime_raw(11);
  EXPECT_EQ(mstr<api_pp_lzp>("5*x^2+7*y"), "5*x^2+7*y");
}

/* Each operation of a table on instance A: op(p) in place, p read
 * from the text. */
template <class A>
void check_unary(void (*op)(typename A::P *),
                 const std::vector<std::pair<const char *, const char *>> &t) {
  // Each text is read and merged, the operation is applied in place, and the result must print as
  // expected with a sound chain.
  for (auto &c : t) {
    typename A::P p = rd<A>(c.first);
    op(&p);
    EXPECT_EQ(str<A>(&p), c.second) << A::name << " " << c.first;
    EXPECT_TRUE(chain_ok(&p));
  }
}

TEST_F(SpTest, NormalizeAndContent) {
  // Over Z, normalize makes the leading coefficient positive. Over Q and Z_p it makes the
  // polynomial monic. For example, mod 7 the inverse of 3 is 5, so 3*T+1 becomes T+5.
  check_unary<api_upp_bz>(api_upp_bz::normalize,
                          {{"0", "0"}, {"-2*T+4", "2*T-4"}, {"2*T-4", "2*T-4"}});
  check_unary<api_upp_br>(api_upp_br::normalize,
                          {{"2*T+1", "1/1*T+1/2"}, {"2*T^2+4", "1/1*T^2+2/1"}, {"0", "0"}});
  check_unary<api_pp_br>(api_pp_br::normalize, {{"2*x+1", "1/1*x+1/2"}});
  check_unary<api_upp_lzp>(api_upp_lzp::normalize, {{"3*T+1", "1*T+5"}});
  check_unary<api_pp_lzp>(api_pp_lzp::normalize, {{"3*x+1", "1*x+5"}});
  // remove_content divides by the gcd of the coefficients and keeps the sign: -6*T+9 has content 3
  // and becomes -2*T+3. Over Q it leaves the coefficients as they are.
  check_unary<api_upp_bz>(
      api_upp_bz::remove_content,
      {{"6*T^2+4", "3*T^2+2"}, {"-6*T+9", "-2*T+3"}, {"6*T-1", "6*T-1"}, {"0", "0"}});
  check_unary<api_pp_bz>(api_pp_bz::remove_content, {{"4*x*y-6*y^2", "2*x*y-3*y^2"}});
  check_unary<api_upp_br>(api_upp_br::remove_content, {{"2*T+4", "2/1*T+4/1"}});
}

/* Terms sorted and equal monomials merged; zero sums dropped. The plain
 * sort keeps equal monomials apart. */
TEST_F(SpTest, MergeBringsAnyTermListToNormalForm) {
  // "3-T+T^3-3+T" cancels both the constants and the T terms, leaving 1*T^3. The zero sums are
  // dropped, not kept as 0 terms.
  check_unary<api_upp_bz>(api_upp_bz::dmerge, {{"T^2+T+T-1", "1*T^2+2*T-1"},
                                               {"T-T", "0"},
                                               {"1+T", "1*T+1"},
                                               {"3-T+T^3-3+T", "1*T^3"},
                                               {"0", "0"}});
  check_unary<api_pp_bz>(api_pp_bz::dmerge,
                         {{"y+x*y-y+x*y", "2*x*y"}, {"y^2+x+1+x", "2*x+1*y^2+1"}});
  check_unary<api_upp_br>(api_upp_br::dmerge, {{"1/2*T+1/2*T+1/3", "1/1*T+1/3"}});
  // 3*T+4*T is 7*T, which is zero mod 7, so only the constant remains.
  check_unary<api_upp_lzp>(api_upp_lzp::dmerge, {{"3*T+4*T+1", "1"}});
  check_unary<api_pp_ibfr>(api_pp_ibfr::dmerge, {{"[1,1]*x-[1,1]*x", "0"}});
  api_upp_bz::P p = rd<api_upp_bz>("T-T", false);
  // The plain sort keeps both T terms, so count stays 2 where a merge would give the empty list.
  api_upp_bz::dsort(&p);
  EXPECT_EQ(p.count, 2u);
}

TEST_F(SpTest, HandCasesOfTheArithmetic) {
  typedef api_upp_bz Z;
  // 2*T^2+3*T+1 is (2*T+1)*(T+1), so the in-place remainder is empty.
  Z::P a = rd<Z>("2*T^2+3*T+1"), b = rd<Z>("2*T+1"), r, q;
  Z::drem(&a, &b);
  EXPECT_EQ(str<Z>(&a), "0");
  a = rd<Z>("T^2+1");
  // Over Z the remainder of T^2+1 by 2*T+1 is not the rational 5/4 but the primitive 1. The
  // operand a is left untouched.
  Z::rem(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "1");
  EXPECT_EQ(str<Z>(&a), "1*T^2+1");
  a = rd<Z>("T^2-1");
  b = rd<Z>("T^2+2*T+1");
  // The gcd of (T-1)(T+1) and (T+1)^2 comes back as -T-1: gcd does not fix the sign.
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
  // T cancels against -T. The tail must then move to the constant, which the chain and degree
  // checks confirm.
  Z::dadd(&a, &b);
  EXPECT_EQ(str<Z>(&a), "1*T^2+1");
  EXPECT_TRUE(chain_ok(&a));
  EXPECT_EQ(a.tail->elt->deg, 0u);
  a = rd<Z>("T");
  b = rd<Z>("-T");
  // A sum that cancels fully must leave head, tail and count all empty.
  Z::dadd(&a, &b);
  EXPECT_EQ(a.head, nullptr);
  EXPECT_EQ(a.tail, nullptr);
  EXPECT_EQ(a.count, 0u);
  /* bz quotients: exact steps only, so that quo*b + rem = a */
  a = rd<Z>("2*T^3+4*T+3");
  b = rd<Z>("T^2+1");
  // 2*T*(T^2+1) is 2*T^3+2*T, which leaves 2*T+3. Its degree 1 is below 2, so the division stops
  // there.
  Z::remquo(&q, &r, &a, &b);
  EXPECT_EQ(str<Z>(&q), "2*T");
  EXPECT_EQ(str<Z>(&r), "2*T+3");
  b = rd<Z>("2*T+1");
  a = rd<Z>("4*T^2-1");
  Z::divexact(&q, &a, &b);
  EXPECT_EQ(str<Z>(&q), "2*T-1");

  typedef api_upp_br Q;
  Q::P qa = rd<Q>("T^2+1"), qb = rd<Q>("2*T+1"), qq, qr;
  // Over Q: (2*T+1)(T/2-1/4) is T^2-1/4, and adding 5/4 gives back T^2+1.
  Q::remquo(&qq, &qr, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/2*T-1/4");
  EXPECT_EQ(str<Q>(&qr), "5/4");
  qa = rd<Q>("T^2+1");
  qb = rd<Q>("T");
  Q::divexact(&qq, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/1*T");
  qa = rd<Q>("T^3");
  qb = rd<Q>("T-1");
  // The quotient goes to qq, and the remainder 1 replaces the dividend in qa.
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
  // Multiplying in place by the constant 5/4 scales each term: 5/4*T^2 and -1/2*5/4 = -5/8.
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
  // Modulo 7 the quotient is T-3, printed as T+4. The remainder is (-3)^2+1 = 10, which is 3.
  P7::remquo(&lq, &lr, &la, &lb);
  EXPECT_EQ(str<P7>(&lq), "1*T+4");
  EXPECT_EQ(str<P7>(&lr), "3");
  la = rd<P7>("T");
  lb = rd<P7>("T");
  P7::lincomb(&lr, &la, 2, &lb, 3);
  EXPECT_EQ(str<P7>(&lr), "5*T");
  la = rd<P7>("T^2+3*T+2");
  lb = rd<P7>("T^2+5*T+6");
  // (T+1)(T+2) and (T+2)(T+3) share T+2, made monic by normalize.
  P7::gcd(&lr, &la, &lb);
  P7::normalize(&lr);
  EXPECT_EQ(str<P7>(&lr), "1*T+2");

  /* multivariate reduction works on the leading term only */
  typedef api_pp_bz M;
  M::P ma = rd<M>("x^2+y"), mb = rd<M>("x*y"), mq;
  // x*y does not divide the leading x^2, so nothing changes, even though y could be reduced.
  M::dremquo(&mq, &ma, &mb);
  EXPECT_EQ(str<M>(&ma), "1*x^2+1*y");
  ma = rd<M>("x*y+y^2");
  mb = rd<M>("x");
  // x divides x*y, so one step leaves y^2, which x does not divide.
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
  // (x-y)(x*y+y^2) is exactly x^2*y-y^3, so the remainder is empty.
  MQ::remquo(&qq2, &rr2, &qa2, &qb2);
  EXPECT_EQ(str<MQ>(&qq2), "1/1*x*y+1/1*y^2");
  EXPECT_EQ(str<MQ>(&rr2), "0");

  /* over intervals a merged coefficient that holds 0 is removed */
  typedef api_upp_ibfr I;
  I::P ia = rd<I>("[1,1]*T+[1,1]"), ib = rd<I>("[-1.5,-0.5]");
  // The constant becomes [1,1]+[-1.5,-0.5] = [-0.5,0.5], which holds 0, so only the degree 1 term
  // is left.
  I::dadd(&ia, &ib);
  EXPECT_EQ(ia.count, 1u);
  EXPECT_EQ(ia.head->elt->deg, 1u);
}

/* Combinations whose second operand leads give the true sum; zero
 * operands give the arithmetic result. */
TEST_F(SpTest, SumsAreTrueWhicheverOperandLeads) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("T"), b = rd<Z>("T^2"), r, z = rd<Z>("0");
  // The second operand has the higher degree, so the result must begin with its terms, not the
  // first operand's.
  Z::add(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "1*T^2+1*T");
  Z::sub(&r, &a, &b);
  EXPECT_EQ(str<Z>(&r), "-1*T^2+1*T");
  Z::lincomb(&r, &a, BzC(2)(), &b, BzC(3)());
  EXPECT_EQ(str<Z>(&r), "3*T^2+2*T");
  // a += 5*b puts the new leading term T^2 in front of the old head.
  Z::daddmul_co(&a, &b, BzC(5)());
  EXPECT_EQ(str<Z>(&a), "5*T^2+1*T");
  EXPECT_TRUE(chain_ok(&a));
  a = rd<Z>("T+1");
  b = rd<Z>("T^3-1");
  Z::dsub(&a, &b);
  EXPECT_EQ(str<Z>(&a), "-1*T^3+1*T+2");
  a = rd<Z>("T+1");
  // a += 2*T*b: 2*T^4-2*T plus T+1 gives 2*T^4-T+1.
  Z::daddmul_co_shift(&a, &b, BzC(2)(), 1);
  EXPECT_EQ(str<Z>(&a), "2*T^4-1*T+1");
  Z::add(&r, &z, &b);
  EXPECT_EQ(str<Z>(&r), "1*T^3-1");
  Z::add(&r, &b, &z);
  EXPECT_EQ(str<Z>(&r), "1*T^3-1");
  // z is zero, so 2*z+3*b is 3*b.
  Z::dlincomb(&z, BzC(2)(), &b, BzC(3)());
  EXPECT_EQ(str<Z>(&z), "3*T^3-3");
  // A zero second coefficient leaves only 2*z, which doubles the previous result.
  Z::dlincomb(&z, BzC(2)(), &b, BzC(0)());
  EXPECT_EQ(str<Z>(&z), "6*T^3-6");
  Z::mul(&r, &b, &z);
  // z becomes zero again, and products with a zero operand on either side must be zero.
  z = rd<Z>("0");
  Z::mul(&r, &b, &z);
  EXPECT_EQ(str<Z>(&r), "0");
  Z::mul(&r, &z, &b);
  EXPECT_EQ(str<Z>(&r), "0");

  typedef api_pp_bz M;
  M::P ma = rd<M>("y"), mb = rd<M>("x"), mr;
  // Under lex x > y, so x leads although it is the second operand.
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
  // The gcd with zero is the other operand made primitive: 6*T+4 becomes 3*T+2. The operand itself
  // is left as read.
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
  // Over Z_7 the result is not made monic. It stays 2*T+1.
  EXPECT_EQ(str<L>(&lg), "2*T+1");
  typedef api_pp_br Q;
  Q::P qz = rd<Q>("0"), qb = rd<Q>("2*x+y"), qg;
  Q::gcd(&qg, &qz, &qb);
  EXPECT_EQ(str<Q>(&qg), "2/1*x+1/1*y");
}

/* With several variables Euclid can get stuck: neither leading monomial
 * divides the other. It must fail, not loop. */
TEST_F(SpTest, GcdWithNoEuclideanStepFailsInsteadOfLooping) {
  typedef api_pp_lzp L;
  L::P a = rd<L>("x+1"), b = rd<L>("y+1"), g;
  // The lead monomials x and y divide neither each other, so no step is possible. The process must
  // die with this message; EXPECT_DEATH runs it in a child.
  EXPECT_DEATH(L::gcd(&g, &a, &b), "no Euclidean step");
}

/* Destination and operand the same list. */
TEST_F(SpTest, AliasedOperands) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("T+1"), b = rd<Z>("T-1");
  // The destination is also the first operand, so the product must be formed before a is
  // overwritten.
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
  // a += -1*a must cancel every term, including the coefficient being read from a itself.
  Z::daddmul_co(&a, &a, BzC(-1)());
  EXPECT_EQ(str<Z>(&a), "0");
  a = rd<Z>("T^2+1");
  b = rd<Z>("T+1");
  // T^2+1 by T+1 leaves 2 over Q, and the primitive 1 over Z. The divisor b is overwritten with
  // that result.
  Z::rem(&b, &a, &b);
  EXPECT_EQ(str<Z>(&b), "1");
  a = rd<Z>("T^2+1");
  Z::drem(&a, &a);
  EXPECT_EQ(str<Z>(&a), "0");
  /* coefficient and shift taken from p itself */
  a = rd<Z>("2*T+3");
  // The factor is a's own head, 2*T. That coefficient and degree must be read before the head is
  // replaced, or the second term would be scaled by the new head.
  Z::dmul_co_shift(&a, &a.head->elt->coef, a.head->elt->deg);
  EXPECT_EQ(str<Z>(&a), "4*T^2+6*T");
  a = rd<Z>("2*T+3");
  // 2*a+3*a = 5*a. Both coefficients point into a's head and tail.
  Z::dlincomb(&a, &a.head->elt->coef, &a, &a.tail->elt->coef);
  EXPECT_EQ(str<Z>(&a), "10*T+15");
  typedef api_pp_bz M;
  M::P m = rd<M>("x+y");
  // In the multivariate family the shift is a monomial pointer, here x from the head of x+y.
  M::dmul_co_shift(&m, &m.head->elt->coef, &m.head->elt->deg);
  EXPECT_EQ(str<M>(&m), "1*x^2+1*x*y");
  m = rd<M>("x+y");
  M::dmul(&m, &m);
  EXPECT_EQ(str<M>(&m), "1*x^2+2*x*y+1*y^2");
  typedef api_upp_br Q;
  Q::P qa = rd<Q>("T^2+1"), qb = rd<Q>("2*T+1"), qq;
  // The remainder goes into the divisor qb, which must be fully used before it is overwritten.
  Q::remquo(&qq, &qb, &qa, &qb);
  EXPECT_EQ(str<Q>(&qq), "1/2*T-1/4");
  EXPECT_EQ(str<Q>(&qb), "5/4");
}

/* Degrees are u32: sums past it are refused, never wrapped. */
TEST_F(SpTest, DegreeSumsPastU32AreRefused) {
  typedef api_upp_bz Z;
  Z::P a = rd<Z>("T^4294967295+1"), b = rd<Z>("T+1"), r;
  EXPECT_EQ(str<Z>(&a), "1*T^4294967295+1");
  // QK_HEAP_FAILURE_OF yields the failure code of the call. The product's leading degree would be
  // 4294967296, one past u32.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::mul(&r, &a, &b)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::dshift(&a, 1)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::daddmul_co_shift(&b, &a, BzC(1)(), 2)), QK_GC_TOO_LARGE);
  Z::P c = rd<Z>("T^4294967294"), d = rd<Z>("T");
  Z::mul(&r, &c, &d);
  // 4294967294+1 is exactly the largest u32, so this product succeeds.
  EXPECT_EQ(str<Z>(&r), "1*T^4294967295");
  /* a shifted term past u32 still compares above every u32 degree */
  Z::P e = rd<Z>("T^4294967295");
  // 1+4294967295 would wrap to 0. The sum must be refused even though e's own term has the largest
  // degree.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(Z::daddmul_co_shift(&e, &d, BzC(1)(), 4294967295u)), QK_GC_TOO_LARGE);
}

/* Random operands as text, terms in any order with repeated degrees, so
 * that the reader and the merge are checked along with the arithmetic. */
struct RandText {
  // A fixed seed, so each run builds the same operands and a failing GP line can be reproduced.
  std::mt19937 g{20261212};
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }
  std::string uni(int nterms, int dmax, int cmax, bool rational) {
    std::ostringstream o;
    for (int i = 0; i < nterms; i++) {
      int c = pick(1, cmax);
      // Each term gets a sign at random. The first term omits "+", so the text always begins with
      // a number or "-".
      o << (pick(0, 1) ? "-" : (i ? "+" : "")) << c;
      if (rational) o << "/" << pick(1, 9);
      // Degrees are drawn independently, so repeated and unordered degrees come up and exercise
      // the merge.
      o << "*T^" << pick(0, dmax);
    }
    return o.str();
  }
  std::string bi(int nterms, int dmax, int cmax) {
    std::ostringstream o;
    for (int i = 0; i < nterms; i++) {
      // The exponent may be 0, giving factors such as "x^0", which the reader must accept.
      o << (pick(0, 1) ? "-" : (i ? "+" : "")) << pick(1, cmax) << "*x^" << pick(0, dmax) << "*y^"
        << pick(0, dmax);
    }
    return o.str();
  }
};

/* Runs the GP script of one check per line, each printing 1 when it
 * holds, and reports the lines that did not. */
void expect_gp_all_true(const std::vector<std::string> &lines) {
  std::string script;
  for (const std::string &l : lines) script += l + "\n";
  // The quit ends GP after the last check. Each line prints exactly one result, so output lines
  // match checks in order.
  std::istringstream out(qk_gp(script + "quit\n"));
  std::string got;
  for (const std::string &l : lines) {
    // If output runs short, the remaining checks cannot be paired, so the test stops here.
    ASSERT_TRUE(std::getline(out, got)) << "gp gave too few lines";
    EXPECT_EQ(got, "1") << l;
  }
}

/* Read and merged; never the zero polynomial. */
template <class A>
typename A::P rand_uni(RandText &r, int n, int dmax, int cmax, bool rational) {
  // Random terms may cancel after the merge. A zero result is redrawn, since these operands also
  // serve as divisors.
  for (;;) {
    typename A::P p = rd<A>(r.uni(n, dmax, cmax, rational));
    if (p.head) return p;
  }
}

TEST_F(SpTest, RandomIntegerPolynomialsAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  typedef api_upp_bz Z;
  RandText R;
  std::vector<std::string> lines;
  for (int i = 0; i < 40; i++) {
    Z::P a = rand_uni<Z>(R, R.pick(1, 9), 10, 60, false);
    Z::P b = rand_uni<Z>(R, R.pick(1, 6), 6, 60, false);
    Z::P c = rand_uni<Z>(R, R.pick(1, 4), 3, 9, false);
    Z::P ab, ac, bc, rem, g, s;
    Z::mul(&ab, &a, &b);
    Z::mul(&ac, &a, &c);
    Z::mul(&bc, &b, &c);
    // The rem line checks only what bz can give: the same degree as a%b over Q and proportional to
    // it, primitive unless no step was taken. For example, when a's degree is below b's, r equals
    // a.
    Z::rem(&rem, &a, &b);
    // Both products share the factor c, so the gcd has positive degree and is compared with GP's
    // primitive gcd up to sign.
    Z::gcd(&g, &ac, &bc);
    Z::sub(&s, &b, &a);
    EXPECT_TRUE(chain_ok(&ab) && chain_ok(&rem) && chain_ok(&g) && chain_ok(&s));
    std::string A = str<Z>(&a), B = str<Z>(&b), C = str<Z>(&c);
    std::string pre = "a=" + A + ";b=" + B + ";c=" + C + ";";
    lines.push_back(pre + "print((" + str<Z>(&ab) + ")==a*b)");
    lines.push_back(pre + "print((" + str<Z>(&s) + ")==b-a)");
    /* a multiple of a % b over Q, zero with it; primitive after a step */
    lines.push_back(pre + "R=a%b;r=" + str<Z>(&rem) +
                    ";print(if(R==0,r==0,poldegree(r)==poldegree(R)&&r*pollead(R)==pollead(r)*R&&"
                    "(content(r)==1||r==a)))");
    /* the primitive gcd, up to sign */
    lines.push_back(pre + "G=gcd(" + str<Z>(&ac) + "," + str<Z>(&bc) +
                    ");G=G/content(G);g=" + str<Z>(&g) + ";print(g==G||g==-G)");
  }
  expect_gp_all_true(lines);
}

TEST_F(SpTest, RandomRationalPolynomialsAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  typedef api_upp_br Q;
  RandText R;
  std::vector<std::string> lines;
  for (int i = 0; i < 30; i++) {
    Q::P a = rand_uni<Q>(R, R.pick(1, 8), 9, 30, true);
    Q::P b = rand_uni<Q>(R, R.pick(1, 5), 5, 30, true);
    Q::P c = rand_uni<Q>(R, R.pick(1, 3), 3, 9, true);
    Q::P ab, q, r, ac, bc, g;
    Q::mul(&ab, &a, &b);
    // Over Q remquo must match GP's divrem exactly, the quotient and the remainder.
    Q::remquo(&q, &r, &a, &b);
    Q::mul(&ac, &a, &c);
    Q::mul(&bc, &b, &c);
    Q::gcd(&g, &ac, &bc);
    std::string pre = "a=" + str<Q>(&a) + ";b=" + str<Q>(&b) + ";";
    lines.push_back(pre + "print((" + str<Q>(&ab) + ")==a*b)");
    lines.push_back(pre + "v=divrem(a,b);print((" + str<Q>(&q) + ")==v[1]&&(" + str<Q>(&r) +
                    ")==v[2])");
    // The gcd is compared only up to a constant factor: same degree, and the leading coefficients
    // cross-multiply to equal polynomials.
    lines.push_back("G=gcd(" + str<Q>(&ac) + "," + str<Q>(&bc) + ");g=" + str<Q>(&g) +
                    ";print(poldegree(g)==poldegree(G)&&g*pollead(G)==pollead(g)*G)");
  }
  expect_gp_all_true(lines);
}

TEST_F(SpTest, RandomResiduePolynomialsAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  typedef api_upp_lzp L;
  RandText R;
  std::vector<std::string> lines;
  for (u32 prime : {7u, 10007u, 2147483629u}) {
    // The prime is set before reading, because the reader reduces each coefficient, here up to
    // 10^6, modulo the current prime.
    set_prime_raw(prime);
    // Multiplying by Mod(1,p) moves GP's integer polynomials into Z_p, so that a*b and divrem are
    // taken there.
    std::string M = "Mod(1," + std::to_string(prime) + ")";
    for (int i = 0; i < 20; i++) {
      L::P a = rand_uni<L>(R, R.pick(1, 9), 10, 1000000, false);
      L::P b = rand_uni<L>(R, R.pick(1, 6), 6, 1000000, false);
      L::P c = rand_uni<L>(R, R.pick(1, 4), 3, 1000000, false);
      L::P ab, q, r, ac, bc, g;
      L::mul(&ab, &a, &b);
      L::remquo(&q, &r, &a, &b);
      L::mul(&ac, &a, &c);
      L::mul(&bc, &b, &c);
      L::gcd(&g, &ac, &bc);
      // Made monic so it can be compared exactly with G/pollead(G).
      L::normalize(&g);
      std::string pre = "a=" + M + "*(" + str<L>(&a) + ");b=" + M + "*(" + str<L>(&b) + ");";
      lines.push_back(pre + "print(" + M + "*(" + str<L>(&ab) + ")==a*b)");
      lines.push_back(pre + "v=divrem(a,b);print(" + M + "*(" + str<L>(&q) + ")==v[1]&&" + M +
                      "*(" + str<L>(&r) + ")==v[2])");
      lines.push_back("G=gcd(" + M + "*(" + str<L>(&ac) + ")," + M + "*(" + str<L>(&bc) +
                      "));print(" + M + "*(" + str<L>(&g) + ")==G/pollead(G))");
    }
  }
  expect_gp_all_true(lines);
}

TEST_F(SpTest, RandomBivariateProductsAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  RandText R;
  std::vector<std::string> lines;
  // Each order resets the ring before reading, so that operands, products and the term order all
  // use that order.
  for (int order : {PP_ORDER_LEX, PP_ORDER_DRL}) {
    static char x[] = "x", y[] = "y";
    char *names[] = {x, y};
    pp_ring_init_set(names, 2, order);
    typedef api_pp_bz M;
    for (int i = 0; i < 20; i++) {
      M::P a = rd<M>(R.bi(R.pick(1, 7), 5, 50)), b = rd<M>(R.bi(R.pick(1, 5), 4, 50)), ab, s, aa;
      M::mul(&ab, &a, &b);
      M::add(&s, &a, &b);
      // A copy of a multiplied in place must print the same as the three-operand product.
      M::init_c(&aa, &a);
      M::dmul(&aa, &b);
      EXPECT_EQ(str<M>(&aa), str<M>(&ab));
      /* normal form: strictly decreasing terms */
      for (auto *n = ab.head; n && n->next; n = n->next)
        EXPECT_GT(pp_cmp(&n->elt->deg, &n->next->elt->deg), 0);
      std::string pre = "a=" + str<M>(&a) + ";b=" + str<M>(&b) + ";";
      lines.push_back(pre + "print((" + str<M>(&ab) + ")==a*b)");
      lines.push_back(pre + "print((" + str<M>(&s) + ")==a+b)");
    }
  }
  expect_gp_all_true(lines);
}

/* Results registered with their list's set_root survive the collection
 * of the scope that made them; the poisoning build overwrites whatever
 * was released. */
TEST_F(SpTest, PolynomialsSurviveCollection) {
  typedef api_upp_bz Z;
  typedef api_upp_br Q;
  typedef api_pp_lzp M;
  typedef api_upp_mlzp ML;
  Z::P prod, g, q;
  Q::P qr;
  M::P mp;
  ML::P mm;
  list_smp_bz sys;
  // Marked before any allocation of the scope, so that the collection below has these objects to
  // judge.
  mark_heap(qk_default_heap);
  {
    Z::P a = rd<Z>("T^3+T^2+1"), b = rd<Z>("T+1"), c = rd<Z>("6*T^2-6"), d = rd<Z>("4*T^2+8*T+4");
    Z::mul(&prod, &a, &b);
    Z::gcd(&g, &c, &d);
    Z::P r;
    Z::remquo(&q, &r, &c, &b);
    Q::P qa = rd<Q>("T^2+1"), qb = rd<Q>("2*T+1"), qq;
    Q::remquo(&qq, &qr, &qa, &qb);
    M::P ma = rd<M>("x+2*y"), mb = rd<M>("3*x-y");
    M::mul(&mp, &ma, &mb);
    ML::P la = rd<ML>("T^2+T"), lb = rd<ML>("T");
    ML::mul(&mm, &la, &lb);
    QkTextIn in("[x*y+y^2, x^2-1, 3]");
    ASSERT_EQ(list_smp_bz_read_buff(&in.buf, &sys), 1);
    // The first polynomial is multiplied in place by the last, the constant 3, while it sits
    // inside the list.
    sp_pp_bz_dmul(sys.head->elt, sys.tail->elt);
  }
  // Only results are registered. The scope's operands are registered nowhere, so those values must
  // survive only through these roots.
  Z::set_root(&prod);
  Z::set_root(&g);
  Z::set_root(&q);
  Q::set_root(&qr);
  M::set_root(&mp);
  ML::set_root(&mm);
  list_smp_bz_set_root(&sys);
  // Collection, then unmarking, then the poisoning of released memory. The prints after it would
  // show any root whose data was released.
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(str<Z>(&prod), "1*T^4+2*T^3+1*T^2+1*T+1");
  EXPECT_EQ(str<Z>(&g), "-1*T-1");
  EXPECT_EQ(str<Z>(&q), "6*T-6");
  EXPECT_EQ(str<Q>(&qr), "5/4");
  EXPECT_EQ(str<M>(&mp), "3*x^2+5*x*y+5*y^2");
  EXPECT_EQ(mm.count, 2u);
  EXPECT_EQ(mm.head->elt->deg, 3u);
  // T^2+T times T is T^3+T^2, so the head has degree 3 and its third residue is 1.
  EXPECT_EQ(mm.head->elt->coef[2], 1u);
  std::string text =
      written_by([&](FILE *f) { list_smp_bz_pretty_out(&sys, f, sp_pp_bz_pretty_out); });
  EXPECT_EQ(text, "[3*x*y+3*y^2,1*x^2-1,3]");
  EXPECT_TRUE(chain_ok(&sys));
}

TEST_F(SpTest, ListsOfPolynomialsRecordsAndVectors) {
  list_sup_bz l;
  std::string err;
  {
    QkTextIn in("[T+1, 2*T^2-3 ,, T]");
    OutputCapture cap;
    // The empty entry between the two commas is reported as a parse error and skipped. The read
    // still succeeds with the three polynomials.
    EXPECT_EQ(list_sup_bz_read_buff(&in.buf, &l), 1);
    err = OutputCapture::text;
  }
  EXPECT_NE(err.find("\n parse error while reading a list_sup_bz \n"), std::string::npos);
  EXPECT_EQ(l.count, 3u);
  // Sorting the list orders its polynomials by leading term, highest first.
  list_sup_bz_dsort(&l);
  auto pretty = [&](list_sup_bz *x) {
    return written_by([&](FILE *f) { list_sup_bz_pretty_out(x, f, sp_upp_bz_pretty_out); });
  };
  EXPECT_EQ(pretty(&l), "[2*T^2-3,1*T+1,1*T]");
  // The raw form prints each polynomial as its term list. A constant term shows as the coefficient
  // followed by "*".
  EXPECT_EQ(written_by([&](FILE *f) { list_sup_bz_out(&l, f); }), "[[2*T^2,-3*],[1*T,1*],[1*T]]");
  list_sup_bz *c = list_sup_bz_copy(&l);
  // The copy is deep: writing its first coefficient must leave l unchanged.
  mpz_set_si(&c->head->elt->head->elt->coef, 7);
  EXPECT_EQ(pretty(&l), "[2*T^2-3,1*T+1,1*T]");
  EXPECT_EQ(pretty(c), "[7*T^2-3,1*T+1,1*T]");

  list_sup_ibfr li;
  {
    QkTextIn in("[[1,2]*T+[3,3]]");
    // The bracket inside the list opens an interval, so the polynomial has two terms.
    EXPECT_EQ(list_sup_ibfr_read_buff(&in.buf, &li), 1);
  }
  EXPECT_EQ(li.head->elt->count, 2u);

  list_smp_br lb;
  {
    QkTextIn in("[1/2*y, x]");
    EXPECT_EQ(list_smp_br_read_buff(&in.buf, &lb), 1);
  }
  list_smp_br_dsort(&lb);
  // x leads y under lex, so x sorts first.
  EXPECT_EQ(written_by([&](FILE *f) { list_smp_br_pretty_out(&lb, f, sp_pp_br_pretty_out); }),
            "[1/1*x,1/2*y]");

  list_t_pp lt;
  {
    QkTextIn in("[y, x^2, x]");
    EXPECT_EQ(list_t_pp_read_buff(&in.buf, &lt), 1);
  }
  list_t_pp_dsort(&lt);
  EXPECT_EQ(written_by([&](FILE *f) { list_t_pp_out(&lt, f); }),
            "[[0,0,0,x^2],[0,0,0,x],[0,0,0,y]]");

  list_vect_br lv;
  list_vect_ibfr lvi;
  {
    QkTextIn in("[] [[1]]");
    // Both reads use one buffer: "[]" gives an empty list, then the vector list read from "[[1]]"
    // fails and leaves its list empty.
    EXPECT_EQ(list_vect_br_read_buff(&in.buf, &lv), 1);
    EXPECT_EQ(list_vect_ibfr_read_buff(&in.buf, &lvi), 0);
  }
  EXPECT_EQ(written_by([&](FILE *f) { list_vect_br_out(&lv, f); }), "[]");
  EXPECT_EQ(lvi.count, 0u);
}

/* The extras over mlzp follow the same template: a product and a
 * division, residue by residue. */
TEST_F(SpTest, MultiModularInstance) {
  typedef api_upp_mlzp ML;
  ML::P a = rd<ML>("T^3-T^2"), b = rd<ML>("T^2"), q, r, p;
  // T^3-T^2 is T^2*(T-1), so the quotient has two terms led by degree 1, and the remainder is
  // empty.
  ML::remquo(&q, &r, &a, &b);
  EXPECT_EQ(q.count, 2u);
  EXPECT_EQ(q.head->elt->deg, 1u);
  EXPECT_EQ(r.count, 0u);
  ML::mul(&p, &q, &b);
  // q*b-a must cancel to the empty list, residue by residue.
  ML::dsub(&p, &a);
  EXPECT_EQ(p.count, 0u);
  typedef api_pp_mlzp MP;
  MP::P x = rd<MP>("x-y"), y = rd<MP>("x+y"), z;
  // (x-y)(x+y) is x^2-y^2, since the x*y terms cancel in every residue.
  MP::mul(&z, &x, &y);
  EXPECT_EQ(z.count, 2u);
  MP::normalize(&z);
  // After normalize the y^2 coefficient is -1 in each residue, printed as its prime minus one.
  for (u32 j = 0; j < _mlzpnb; j++) EXPECT_EQ(z.tail->elt->coef[j], _mlzpt[j] - 1);
}

}  // namespace

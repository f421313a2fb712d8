/* Multi-modular gcd, exact quotient and square-free part: the small
 * cases, unlucky primes, results past the prime table, and random
 * polynomials against PARI/GP. Every result is also checked to divide. */
#include <gmp.h>

#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_run.h"
#include "domain_test_util.h"
#include "polynomials/mmgcd.h"
#include "polynomials/sp_conv.h"
#include "polynomials/sp_size.h"
#include "qk_test_util.h"

namespace {

// Each test runs in a univariate ring in x, with the working prime at 2147483629 and traces off.
// The heap is marked on entry. TearDown collects and unmarks it, puts the same prime back and sets
// alg_verb to 1, so every test starts from the same global state.
class MmGcd : public QkNumericTest {
 protected:
  void SetUp() override {
    QkNumericTest::SetUp();
    static char x[] = "x";
    char *un[] = {x};
    upp_ring_init_set(un);
    set_prime_raw(2147483629u);
    alg_verb = 0;
    mark_heap(qk_default_heap);
  }
  void TearDown() override {
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    set_prime_raw(2147483629u);
    alg_verb = 1;
    QkNumericTest::TearDown();
  }
};

/* A polynomial in normal form from text. */
sup_bz rd(const std::string &t) {
  sup_bz p;
  QkTextIn in(t);
  EXPECT_EQ(sp_upp_bz_read_buff(&in.buf, &p), 1) << t;
  // Merges the parsed terms, so printed output and the per-degree walk in vecrev see at most one
  // term per degree.
  sp_upp_bz_dmerge(&p);
  return p;
}

std::string str(sup_bz *p) {
  return written_by([&](FILE *f) { sp_upp_bz_pretty_out(p, f); });
}

/* PARI's Vecrev text of a polynomial: "[c0, c1, ...]". */
std::string vecrev(const sup_bz *p) {
  // A polynomial with no terms is zero and prints as an empty vector.
  if (p->head == nullptr) return "[]";
  // The head term is taken as the one of highest degree, and degrees with no term stay "0". For
  // example, x^2-1 gives "[-1, 0, 1]".
  u32 d = p->head->elt->deg;
  std::vector<std::string> c(d + 1, "0");
  for (auto *n = p->head; n != nullptr; n = n->next) {
    char *s = mpz_get_str(nullptr, 10, &n->elt->coef);
    c[n->elt->deg] = s;
  }
  std::string r = "[";
  for (u32 i = 0; i <= d; i++) r += (i ? ", " : "") + c[i];
  return r + "]";
}

sup_bz from_vecrev(const std::string &line) {
  std::vector<std::string> cs = qk_gp_vector(line);
  sup_bz p;
  list_mon_upp_bz_init(&p);
  // Walks the GP vector from its last entry down, so terms are appended in decreasing degree and
  // the head holds the top degree, as vecrev expects. Zero entries get no term, so "[3, 0, -2]"
  // gives -2*x^2+3.
  for (size_t i = cs.size(); i-- > 0;) {
    // Nodes come from qk_default_heap, which the fixture and AgreesWithPari mark and collect
    // around each use.
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init_set_str(&m->coef, cs[i].c_str(), 10);
    m->deg = (u32)i;
    if (mpz_sgn(&m->coef) != 0) list_mon_upp_bz_append(&p, m);
  }
  return p;
}

/* The run's results with _lzp_prime checked around it. */
sup_bz gcd(const std::string &a, const std::string &b) {
  sup_bz A = rd(a), B = rd(b), G;
  // A sentinel prime of 7 is set before the call. The check after it shows that the multi-modular
  // run leaves _lzp_prime exactly as it found it.
  set_prime_raw(7);
  gcdu_bz_mm(&G, &A, &B);
  EXPECT_EQ(_lzp_prime, 7u) << "gcd of " << a << " and " << b;
  // Divisibility is checked only when the gcd and A both have terms, so the cases with a zero A
  // skip it.
  if (G.head != nullptr && A.head != nullptr) {
    EXPECT_TRUE(sup_bz_divides(&G, &A));
    EXPECT_TRUE(sup_bz_divides(&G, &B));
  }
  // Puts back the fixture's prime so later helpers and tests start from 2147483629.
  set_prime_raw(2147483629u);
  return G;
}

sup_bz quo(const std::string &a, const std::string &b) {
  sup_bz A = rd(a), B = rd(b), Q;
  set_prime_raw(7);
  exactquo_bz_mm(&Q, &A, &B);
  EXPECT_EQ(_lzp_prime, 7u) << a << " / " << b;
  // Checks that A equals Q times B exactly, over the integers.
  EXPECT_TRUE(sup_bz_is_product(&A, &Q, &B)) << a << " / " << b;
  set_prime_raw(2147483629u);
  return Q;
}

sup_bz sfp(const std::string &a) {
  sup_bz A = rd(a), S;
  list_mon_upp_bz_init(&S);
  set_prime_raw(7);
  // Only the restored prime is checked here; divisibility of a square-free part is asserted in
  // AgreesWithPari.
  sfp_bz_mm(&S, &A);
  EXPECT_EQ(_lzp_prime, 7u) << a;
  set_prime_raw(2147483629u);
  return S;
}

// The expected gcds are primitive: 2x^2-2 and 4x-4 give x-1, not 2x-2. The leading sign is
// positive except against zero, where -6x-4 keeps its sign as -3x-2.
TEST_F(MmGcd, SmallCases) {
  struct {
    const char *a, *b, *g;
  } gcds[] = {
      {"x^2-1", "x-1", "1*x-1"},
      {"2*x^2-2", "4*x-4", "1*x-1"},
      {"-x+1", "x^2-1", "1*x-1"},
      {"x^2+1", "x+1", "1"},
      {"6*x+4", "0", "3*x+2"},
      {"-6*x-4", "0", "-3*x-2"},
      {"0", "6*x+4", "3*x+2"},
      /* a leading coefficient divisible by the first prime */
      {"2147483629*x^2-2147483629", "x-1", "1*x-1"},
      {"x^2-1", "2147483629*x+2147483629", "1*x+1"},
      /* unlucky prime 2147483629: both images share x there */
      {"x^2+x", "x^2-2147483628*x-2147483629", "1*x+1"},
      /* a gcd coefficient divisible by the first prime */
      {"x^2+2147483632*x+6442450887", "x^2+2147483629*x", "1*x+2147483629"},
  };
  // In the unlucky case, x^2-2147483628x-2147483629 = (x-2147483629)(x+1) is x^2+x modulo
  // 2147483629, so both images have x as a common factor that the integer gcd x+1 lacks. In the
  // last case, (x+2147483629)(x+3) and x(x+2147483629) share x+2147483629, which is just x modulo
  // that prime.
  for (auto &c : gcds) {
    sup_bz G = gcd(c.a, c.b);
    EXPECT_EQ(str(&G), c.g) << c.a << " , " << c.b;
  }
  struct {
    const char *a, *b, *q;
  } quos[] = {
      {"x^2-1", "x-1", "1*x+1"},
      {"6*x^2-6", "2*x-2", "3*x+3"},
      {"x^3+2*x+5", "1", "1*x^3+2*x+5"},
      {"0", "x+1", "0"},
  };
  for (auto &c : quos) {
    sup_bz Q = quo(c.a, c.b);
    EXPECT_EQ(str(&Q), c.q) << c.a << " / " << c.b;
  }
  struct {
    const char *a, *s;
  } sfps[] = {
      {"x^3-3*x+2", "1*x^2+1*x-2"}, {"2*x^2-4*x+2", "2*x-2"},       {"5", "5"},
      {"x^3+x+1", "1*x^3+1*x+1"},   {"-3*x^4+6*x^2-3", "-3*x^2+3"},
  };
  // The square-free part keeps content and sign: 2(x-1)^2 gives 2x-2, and -3(x^2-1)^2 gives
  // -3x^2+3.
  for (auto &c : sfps) {
    sup_bz S = sfp(c.a);
    EXPECT_EQ(str(&S), c.s) << c.a;
  }
  sup_bz S = sfp("0");
  // A zero input gives a square-free part with no terms.
  EXPECT_EQ(S.count, 0u);
  /* the quotient may overwrite its dividend */
  sup_bz A = rd("x^2-1"), B = rd("x+1");
  // Passes the dividend as the output too; the quotient must still come out right.
  exactquo_bz_mm(&A, &A, &B);
  EXPECT_EQ(str(&A), "1*x-1");
}

TEST_F(MmGcd, DerivativeOfTheTerms) {
  sup_bz A = rd("3*x^4+2*x+7"), D;
  diff_sup_bz(&D, &A);
  EXPECT_EQ(str(&D), "12*x^3+2");
  sup_bz C = rd("7");
  diff_sup_bz(&D, &C);
  // The derivative of a constant has no terms at all.
  EXPECT_EQ(D.count, 0u);
}

/* A lift that the first primes leave unchanged is checked, not trusted:
 * N = 2147483629*2147483587 + 1 is 1 modulo both first primes. */
TEST_F(MmGcd, StableButWrongLiftIsNotReturned) {
  mpz_t n;
  mpz_init_set_ui(n, 2147483629u);
  mpz_mul_ui(n, n, 2147483587u);
  mpz_add_ui(n, n, 1);
  std::string N = mpz_get_str(nullptr, 10, n);
  // Modulo both of the first primes, x+N looks like x+1. A lift that stops as soon as the residues
  // stop changing would settle on the wrong answer.
  EXPECT_EQ(mpz_fdiv_ui(n, 2147483629u), 1u);
  EXPECT_EQ(mpz_fdiv_ui(n, 2147483587u), 1u);
  /* (x+N)^2*(x+2), expanded: the reader takes no parentheses */
  mpz_t n2;
  mpz_init(n2);
  mpz_mul(n2, n, n);
  auto s = [](mpz_t z) { return std::string(mpz_get_str(nullptr, 10, z)); };
  mpz_t c1, c0;
  mpz_init(c1);
  mpz_init(c0);
  mpz_mul_ui(c1, n, 4);
  mpz_add(c1, c1, n2);  // 2N*2 + N^2
  mpz_mul_ui(c0, n2, 2);
  // This is x^3+(2N+2)x^2+(N^2+4N)x+2N^2. The coefficient 2N+2 is written as the sum N*2 plus 2,
  // since the text holds only numbers and products.
  std::string a = "x^3+" + s(n) + "*2*x^2+2*x^2+" + s(c1) + "*x+" + s(c0);
  sup_bz S = sfp(a);
  // The square-free part of (x+N)^2(x+2) is (x+N)(x+2) = x^2+(N+2)x+2N.
  EXPECT_EQ(str(&S), "1*x^2+" + s([&] {
                       static mpz_t t;
                       mpz_init(t);
                       mpz_add_ui(t, n, 2);
                       return t;
                     }()) +
                         "*x+" + s([&] {
                           static mpz_t t;
                           mpz_init(t);
                           mpz_mul_ui(t, n, 2);
                           return t;
                         }()));
  // The second argument is the derivative of a, so the gcd is the repeated factor x+N.
  sup_bz G = gcd(a, "3*x^2+" + s(n) + "*4*x+4*x+" + s(c1));
  EXPECT_EQ(str(&G), "1*x+" + N);
  sup_bz Q = quo(a, "x^2+" + s(n) + "*2*x+" + s(n2));
  EXPECT_EQ(str(&Q), "1*x+2");
}

/* Coefficients of 320,000 bits need more primes than the table holds. */
TEST_F(MmGcd, ResultsPastThePrimeTable) {
  mpz_t n;
  mpz_init(n);
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 11);
  mpz_urandomb(n, st, 320000);
  // Setting the top bit makes N exactly 320,000 bits long.
  mpz_setbit(n, 319999);
  std::string N = mpz_get_str(nullptr, 10, n);
  mpz_t a1, b1;
  mpz_init(a1);
  mpz_init(b1);
  mpz_add_ui(a1, n, 1);
  mpz_add_ui(b1, n, 2);
  // A = (x+1)(x+N) and B = (x+2)(x+N), so their gcd is x+N, whose coefficient is larger than the
  // prime table can cover.
  std::string A = "x^2+" + std::string(mpz_get_str(nullptr, 10, a1)) + "*x+" + N;
  std::string B = "x^2+" + std::string(mpz_get_str(nullptr, 10, b1)) + "*x+" + N + "*2";
  alg_verb = 2;
  sup_bz G;
  std::string trace = stderr_written_by([&] { G = gcd(A, B); });
  alg_verb = 0;
  EXPECT_EQ(str(&G), "1*x+" + N);
  /* one "[1]" per prime after the first: the run went below the table */
  size_t primes = 1;
  // Each search restarts one character after the last match, so every "[1]" in the trace is
  // counted once.
  for (size_t at = trace.find("[1]"); at != std::string::npos; at = trace.find("[1]", at + 1))
    primes++;
  EXPECT_GT(primes, (size_t)QK_PRIMES32_NB);
  // The exact quotient of (x+1)(x+N) by x+N must come back as x+1, even with this coefficient
  // size.
  sup_bz Q = quo(A, "x+" + N);
  EXPECT_EQ(str(&Q), "1*x+1");
  gmp_randclear(st);
}

void x_ring() {
  static char x[] = "x";
  char *un[] = {x};
  upp_ring_init_set(un);
}
// At x = -2, x^2+1 is 5, so x+2 does not divide it and the exact quotient has to fail.
void quotient_by_a_non_divisor(void) {
  x_ring();
  set_prime_raw(7);
  sup_bz A = rd("x^2+1"), B = rd("x+2"), Q;
  exactquo_bz_mm(&Q, &A, &B);
}
// The coefficients 3 and 1 are odd, so dividing 3x^2+1 by 2 is not exact.
void constant_non_divisor(void) {
  x_ring();
  set_prime_raw(7);
  sup_bz A = rd("3*x^2+1"), B = rd("2"), Q;
  exactquo_bz_mm(&Q, &A, &B);
}

// Each body runs as a command through qk_run_row and must end with the error text "Fatal Error in
// QK". Even after that failure, _lzp_prime must still be the 7 the body set, and qk_reset_all
// clears the error state before the next body runs.
TEST_F(MmGcd, NonDivisorFailsTheCommand) {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  for (void (*body)(void) : {quotient_by_a_non_divisor, constant_non_divisor}) {
    static const qk_fnct_row *row;
    static qk_fnct_row r;
    // The row has no reader and no writer; only the body runs.
    r = {"TEST", qk_read_none, qk_read_none, body, qk_write_none};
    row = &r;
    set_qk_verbose(0);
    qk_run_row("TEST", row, 0);
    EXPECT_STREQ(qk_error, "Fatal Error in QK");
    EXPECT_EQ(_lzp_prime, 7u);
    qk_reset_all();
  }
  set_prime_raw(2147483629u);
  mark_heap(qk_default_heap);
}

TEST_F(MmGcd, VerboseTraces) {
  alg_verb = 2;
  std::string t = stderr_written_by([&] { gcd("x^2-1", "x-1"); });
  // A gcd whose answer holds at the first prime traces only "[1]". The quotient trace below names
  // the first two primes before "Exit[2]".
  EXPECT_EQ(t, "[1]");
  t = stderr_written_by([&] { quo("x^2-1", "x-1"); });
  EXPECT_EQ(t, "[1] 2147483629  2147483587 Exit[2]");
}

/* Results survive their caller's collection. */
TEST_F(MmGcd, ResultsSurviveCollection) {
  sup_bz A = rd("x^3-3*x+2"), S, G, B = rd("x^2-1");
  list_mon_upp_bz_init(&S);
  sfp_bz_mm(&S, &A);
  gcdu_bz_mm(&G, &A, &B);
  // Registers S and G as roots, so the collection and qk_heap_garbage that follow must keep them
  // readable.
  list_mon_upp_bz_set_root(&S);
  list_mon_upp_bz_set_root(&G);
  collecte_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(str(&S), "1*x^2+1*x-2");
  EXPECT_EQ(str(&G), "1*x-1");
}

TEST_F(MmGcd, RationalRepresentationLists) {
  static char x0[] = "x0", t[] = "T";
  char *names[] = {x0, t};
  pp_ring_init_set(names, 2, PP_ORDER_LEX);
  list_smp_bz G;
  {
    QkTextIn in("[2*x0+3*T^2+1,T^3-T]");
    ASSERT_EQ(list_smp_bz_read_buff(&in.buf, &G), 1);
  }
  list_sup_bz L;
  vect_bz N, D;
  dup_bz P;
  // From the lex basis [2*x0+3*T^2+1, T^3-T], the asserts fix the four univariate polynomials in L
  // and the numerator and denominator vectors. They also fix P as the dense T^3-T, with
  // coefficient -1 at degree 1 and 1 at degree 3, and they show that the call leaves the
  // univariate ring set to T.
  rr_bz_2_lsup_bz(&L, &G, &N, &D, &P);
  std::string got;
  for (auto *n = L.head; n != nullptr; n = n->next) got += str(n->elt) + ";";
  EXPECT_EQ(got, "1*T^3-1*T;3*T^2-1;3*T^2+1;3*T^3-1*T;");
  auto v = [](vect_bz *w) { return written_by([&](FILE *f) { vect_bz_out(w, f); }); };
  EXPECT_EQ(v(&N), "[1,1,1,1]");
  EXPECT_EQ(v(&D), "[1,3,-2,3]");
  ASSERT_EQ(P.dim, 4u);
  EXPECT_EQ(mpz_cmp_si(&P.coeffs[1], -1), 0);
  EXPECT_EQ(mpz_cmp_si(&P.coeffs[3], 1), 0);
  EXPECT_EQ(std::string(default_upp_ring.names[0]), "T");
}

/* Random A0*G, B0*G, F^2*H with 100 to 5,000-bit coefficients against
 * PARI's gcd and A/gcd(A, A'). */
TEST_F(MmGcd, AgreesWithPari) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not found";
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 2026);
  mpz_t z;
  mpz_init(z);
  // Builds a random GP polynomial of exactly degree deg. Each coefficient has a random length from
  // 1 to bits bits and a random sign, and the top one is drawn again until it is nonzero.
  auto rnd = [&](int deg, int bits) {
    std::string s = "Polrev([";
    for (int i = 0; i <= deg; i++) {
      do {
        mpz_urandomb(z, st, 1 + gmp_urandomm_ui(st, bits));
      } while (i == deg && mpz_sgn(z) == 0);
      if (gmp_urandomm_ui(st, 2)) mpz_neg(z, z);
      s += (i ? "," : "") + std::string(mpz_get_str(nullptr, 10, z));
    }
    return s + "])";
  };
  const int bits[] = {100, 400, 1500, 5000, 2000, 300};
  std::string script = "pr(P)=print(Vecrev(P));\n";
  int ncases = 0;
  for (int bi : bits) {
    for (int dg : {3, 12}) {
      // Each case is G of degree dg/2+1, with A = G*A0 and B = G*B0, plus C = F^2*H, whose square
      // factor F has coefficients of half the size.
      script += "G=" + rnd(dg / 2 + 1, bi) + ";A=G*" + rnd(dg, bi) + ";B=G*" + rnd(dg - 1, bi) +
                ";F=" + rnd(2, bi / 2) + ";C=F^2*" + rnd(dg / 3 + 1, bi) + ";";
      // GP makes each gcd primitive with a positive leading coefficient, matching the form
      // gcdu_bz_mm returns. Each case prints six lines, in this order: A, B, g, A/g, C and then
      // C/h.
      script += "g=gcd(A,B);g/=content(g);g*=sign(pollead(g));pr(A);pr(B);pr(g);pr(A/g);pr(C);";
      script += "h=gcd(C,deriv(C));h/=content(h);h*=sign(pollead(h));pr(C/h);\n";
      ncases++;
    }
  }
  std::string out = qk_gp(script + "quit\n");
  std::stringstream ss(out);
  for (int c = 0; c < ncases; c++) {
    std::string la, lb, lg, lq, lc, ls;
    // Reads the six lines of each case in the same order as the script printed them.
    ASSERT_TRUE(std::getline(ss, la) && std::getline(ss, lb) && std::getline(ss, lg) &&
                std::getline(ss, lq) && std::getline(ss, lc) && std::getline(ss, ls));
    // Each case gets its own mark and collection, so the inputs for 5,000-bit coefficients do not
    // pile up across cases.
    mark_heap(qk_default_heap);
    sup_bz A = from_vecrev(la), B = from_vecrev(lb), G, Q, C = from_vecrev(lc), S;
    u32 saved = _lzp_prime;
    gcdu_bz_mm(&G, &A, &B);
    EXPECT_EQ(vecrev(&G), lg) << "case " << c;
    EXPECT_TRUE(sup_bz_divides(&G, &A) && sup_bz_divides(&G, &B));
    exactquo_bz_mm(&Q, &A, &G);
    EXPECT_EQ(vecrev(&Q), lq) << "case " << c;
    list_mon_upp_bz_init(&S);
    sfp_bz_mm(&S, &C);
    EXPECT_EQ(vecrev(&S), ls) << "case " << c;
    EXPECT_TRUE(sup_bz_divides(&S, &C));
    // The three runs must together leave the working prime exactly as it was before the case.
    EXPECT_EQ(_lzp_prime, saved);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  gmp_randclear(st);
}

/* A of few terms and high degree with a small B: the images of A are
 * reduced modulo B's before Euclid, which would take a step per degree.
 * Either order; the gcds are GP's. */
TEST_F(MmGcd, FewTermsOfHighDegreeAgainstASmallPolynomial) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not found";
  const std::pair<const char *, const char *> cases[] = {
      {"x^100000-1", "x^2-1"},
      {"x^100000-3", "x-1"},
      {"x^100001+x+1", "x^2+x+1"},
      {"x^100001+x+1", "x^3-1"},
      {"5*x^99999-7*x^500+3", "2*x^3-x+1"},
      {"x^65538-2*x^65536-2*x^2+4", "x^3-2*x"},
      {"x^65536-4", "12*x^4-48"},
      {"x^131072+1", "x^2+1"},
  };
  std::string script;
  for (const auto &c : cases)
    script += std::string("g=gcd(") + c.first + "," + c.second +
              ");g/=content(g);g*=sign(pollead(g));print(Vecrev(g));\n";
  // GP's stack limit is raised for degrees up to 131072. Its gcd lines come out in case order, and
  // both argument orders are compared with the same line.
  std::vector<std::string> want = qk_lines(qk_gp("default(parisizemax, 2^30);\n" + script + "quit\n"));
  ASSERT_EQ(want.size(), std::size(cases));
  size_t i = 0;
  for (const auto &c : cases) {
    for (bool swap : {false, true}) {
      sup_bz G = swap ? gcd(c.second, c.first) : gcd(c.first, c.second);
      EXPECT_EQ(vecrev(&G), want[i]) << c.first << ", " << c.second << (swap ? " swapped" : "");
    }
    i++;
  }
}

/* D | A over the integers for A of few terms and a high degree, monic and
 * not, primitive and not, dividing and not, against GP's quotient; the
 * remainders too large for the terms' road take the dense one. The roots
 * of 2x^2 -+ 2x + 1 have 8th powers 1/16: powers of x modulo them keep
 * lower terms over powers of 2, and the terms' road answers them without
 * the dense road's packing of A (GMP allocates under a quarter of A's
 * packed size, (deg A + 1) slots of A's bits). */
TEST_F(MmGcd, DividesAFewTermsPolynomialOfHighDegree) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not found";
  auto pow_str = [](unsigned long b, unsigned long e) {
    bz_t z;
    mpz_init(&z);
    mpz_ui_pow_ui(&z, b, e);
    char *c = mpz_get_str(nullptr, 10, &z);
    std::string r = c;
    mpz_clear(&z);
    return r;
  };
  const std::string p2 = pow_str(2, 2048), p3 = pow_str(3, 1200), q2 = pow_str(2, 1200);
  const std::string r2 = pow_str(2, 2500), s2 = pow_str(2, 2502), t2 = pow_str(2, 1500);
  struct Case {
    std::string A, D;
    bool terms; /* the terms' road answers */
  };
  const std::vector<Case> cases = {
      {"x^5000-1", "x-1", false},
      {"x^5000-1", "x+1", false},
      {"x^5001-1", "x+1", false},
      {"x^5001+1", "x+1", false},
      {"x^5000-1", "x^2+x+1", false},
      {"x^5001-1", "x^2+x+1", false},
      {"x^5000-1", "x^2-2", false},
      {"x^5000-" + pow_str(2, 2500), "x^2-2", false},
      {"x^5000-1", "2*x-2", false},
      {"2*x^5000-2", "2*x-2", false},
      {"-x^5000+x^3000-x^2+1", "-x^2+1", false},
      {p2 + "*x^4096-1", "2*x^2-1", false},
      {p2 + "*x^4096-3", "2*x^2-1", false},
      {p3 + "*x^1200-" + q2, "3*x-2", false},
      {p3 + "*x^1200-" + q2 + "-1", "3*x-2", false},
      {r2 + "*x^5000-1", "4*x^2-2*x+1", false},
      {r2 + "*x^5000-1", "2*x^2-2*x+1", true},
      {r2 + "*x^5000+1", "2*x^2-2*x+1", true},
      {r2 + "*x^5000-1", "2*x^2+2*x+1", true},
      {s2 + "*x^5004+1", "2*x^2-2*x+1", true},
      {s2 + "*x^5004-1", "2*x^2-2*x+1", true},
      {r2 + "*x^5000+" + t2 + "*x^3000-2", "2*x^2-2*x+1", true},
      {r2 + "*x^5000+" + t2 + "*x^3001-2", "2*x^2-2*x+1", true},
  };
  std::string script;
  for (const auto &c : cases)
    script += "q=divrem(" + c.A + "," + c.D + ");print(if(q[2]==0&&denominator(content(q[1]))==1,1,0));\n";
  std::vector<std::string> want = qk_lines(qk_gp("default(parisizemax, 2^30);\n" + script + "quit\n"));
  ASSERT_EQ(want.size(), cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    const std::string what = cases[i].A.substr(0, 40) + "... by " + cases[i].D;
    sup_bz A = rd(cases[i].A), D = rd(cases[i].D);
    size_t bytes;
    int got;
    {
      // Counts the bytes GMP allocates while sup_bz_divides runs and nothing else.
      GmpBytesCounter counted;
      got = sup_bz_divides(&D, &A);
      bytes = counted.bytes;
    }
    EXPECT_EQ(std::to_string(got), want[i]) << what;
    if (cases[i].terms) {
      // The packed size is (deg A + 1) times the largest coefficient size in bytes. For example,
      // with degree 5000 and 2501-bit coefficients it is 5001*2501/8 = 1,563,437 bytes, which puts
      // the bound at 390,859 bytes.
      const size_t packed = (A.head->elt->deg + 1) * sup_bz_max_bits(&A) / 8;
      EXPECT_LT(bytes, packed / 4) << what;
    }
  }
}

}  // namespace

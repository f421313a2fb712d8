/* The quotient algebra of a zero-dimensional ideal: the hand-made
 * figures, then mathematics (the multiplication matrices commute, traces
 * and Hermite entries are traces of products of those matrices) and
 * Singular (vdim, reduce, the radical) on generated bases. */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_run.h"
#include "domain_test_util.h"
#include "polynomials/qk_sp.h"
#include "qk_test_util.h"
#include "zerodim/hermite_lzp.h"
#include "zerodim/mm_lift.h"
#include "zerodim/modp_record.h"
#include "zerodim/qk_st.h"
#include "zerodim_test_util.h"

namespace {

// Shorthand for the nodes of the t_pp lists that the record keeps for its basis and border; every
// walk below goes head to next until null.
typedef list_t_pp_node Node;

/* Reference prime of the checks done modulo p. */
const u64 P_CHECK = 2305843009213693951ull; /* 2^61 - 1 */

// The product of two residues below 2^61 can reach 2^122, so it is formed in 128 bits before the
// reduction.
u64 mulmod(u64 a, u64 b, u64 p) { return (u64)((unsigned __int128)a * b % p); }
// Both operands are already reduced below p, so their sum stays under 2^62 and cannot wrap a u64.
u64 addmod(u64 a, u64 b, u64 p) { return (a + b) % p; }
// Square-and-multiply: each bit of e, from the lowest, squares a and multiplies it into r when the
// bit is set. For example, e = 5 (binary 101) gives r = a · a^4.
u64 powmod(u64 a, u64 e, u64 p) {
  u64 r = 1;
  for (; e; e >>= 1, a = mulmod(a, a, p))
    if (e & 1) r = mulmod(r, a, p);
  return r;
}
// Fermat inverse, valid because 2^61 - 1 is prime. A value that is zero modulo p comes back as 0,
// so any denominator passed to qmod must not be a multiple of p.
u64 invmod(u64 a, u64 p) { return powmod(a, p - 2, p); }
// mpz_fdiv_r_ui rounds toward minus infinity, so the remainder lies in [0, p) even for a negative
// z. For example, -1 becomes p - 1.
u64 zmod(const bz_t *z, u64 p) {
  mpz_t t;
  mpz_init(t);
  mpz_fdiv_r_ui(t, z, p);
  u64 r = mpz_get_ui(t);
  mpz_clear(t);
  return r;
}
/* n/d mod p */
u64 qmod(const bz_t *n, const bz_t *d, u64 p) { return mulmod(zmod(n, p), invmod(zmod(d, p), p), p); }

// Dense square matrix of residues, indexed [row][column].
typedef std::vector<std::vector<u64>> Mat;
Mat matmul(const Mat &a, const Mat &b, u64 p) {
  size_t n = a.size();
  Mat c(n, std::vector<u64>(n, 0));
  // i-k-j order with zero entries of a skipped, which cheapens the many sparse multiplication
  // matrices. Both arguments must be n×n.
  for (size_t i = 0; i < n; i++)
    for (size_t k = 0; k < n; k++)
      if (a[i][k])
        for (size_t j = 0; j < n; j++) c[i][j] = addmod(c[i][j], mulmod(a[i][k], b[k][j], p), p);
  return c;
}

// Writes a power product in the syntax of the ring's variable names, such as "x*y^2", with "1" for
// the empty product. The same text feeds the expected strings and the Singular scripts.
std::string mono(pp *m) {
  std::string s;
  for (u32 i = 0; i < default_pp_ring.nvars; i++) {
    u32 e = (*m)[i];
    if (e == 0) continue;
    if (!s.empty()) s += "*";
    s += default_pp_ring.vars[i];
    if (e > 1) s += "^" + std::to_string(e);
  }
  return s.empty() ? "1" : s;
}

// Places each element at slot index - base. The indices must be exactly base .. base + count - 1,
// or v.at throws.
std::vector<t_pp *> by_index(list_t_pp *l, u64 base) {
  std::vector<t_pp *> v(l->count);
  for (Node *n = l->head; n; n = n->next) v.at(n->elt->index - base) = n->elt;
  return v;
}

std::vector<std::string> vec_str(const vect_bz *v) {
  std::vector<std::string> s;
  // One decimal string per entry, via qk_str, so vectors compare as text.
  for (u64 i = 0; i < v->dim; i++) s.push_back(qk_str(&v->elts[i]));
  return s;
}

std::string mat_text(const mat_bz *m) {
  // Captures what mat_bz_out prints and drops every newline, so a matrix compares with a one-line
  // literal such as "[[0,1],[2,0]]".
  std::string s = written_by([&](FILE *f) { mat_bz_out(m, f); }), t;
  for (char c : s)
    if (c != '\n') t.push_back(c);
  return t;
}

/* The matrix of x_k modulo P_CHECK, from the record's own matrix M/d. */
Mat mxi_mod(st_bz *st, u32 k) {
  // st_pp_bz_compute_mxi returns an integer matrix M and one denominator d. Column j is x_k times
  // w_j in basis coordinates. For 2x^2-1, M = [[0,1],[2,0]] and d = 2, giving [[0,1/2],[1,0]]: x·1
  // = x and x·x = 1/2.
  mat_bz M;
  bz_t d;
  st_pp_bz_compute_mxi(&M, &d, st, k);
  Mat r(st->dim, std::vector<u64>(st->dim));
  for (u32 i = 0; i < st->dim; i++)
    for (u32 j = 0; j < st->dim; j++) r[i][j] = qmod(&M.rows[i].elts[j], &d, P_CHECK);
  return r;
}

/* Checks that hold for every complete record, against linear algebra
 * modulo a large prime: the matrices of the variables commute; the
 * matrix of w_i is the product along its predecessor chain; traces and
 * Hermite entries are traces of those products; the matrix of a linear
 * form is the combination of the matrices of the variables. */
void check_algebra(st_bz *st) {
  const u64 p = P_CHECK;
  const u32 D = st->dim, n = default_pp_ring.nvars;
  // Every later check reads the border's normal forms, so a record whose border was never computed
  // stops here.
  ASSERT_EQ(st->border_done, 1);
  std::vector<Mat> X;
  for (u32 k = 0; k < n; k++) X.push_back(mxi_mod(st, k));
  // Multiplication in the quotient is commutative, so each pair of variable matrices must commute.
  for (u32 a = 0; a < n; a++)
    for (u32 b = a + 1; b < n; b++) EXPECT_EQ(matmul(X[a], X[b], p), matmul(X[b], X[a], p));
  /* normal forms of the border: reduced fractions, positive denominators */
  for (Node *nd = st->border.head; nd; nd = nd->next) {
    // A border index addresses both computed[] and nf[]; border indices follow the D basis
    // indices.
    u64 i = nd->elt->index;
    ASSERT_EQ(st->computed[i], 1);
    EXPECT_GT(mpz_sgn(&st->nf_dens.elts[i]), 0);
    // The gcd test only covers border indices at or above D + groebner.count. In example A, the
    // skipped ones are 4 and 5, that is, y^2 and x^2, the leading monomials of G.
    if (i < D + st->groebner.count) continue;
    mpz_t g;
    mpz_init_set(g, &st->nf_dens.elts[i]);
    // The gcd of the denominator with every numerator must be 1 for the fraction to be in lowest
    // terms.
    for (u32 j = 0; j < D; j++) mpz_gcd(g, g, &st->nf[i].elts[j]);
    EXPECT_EQ(mpz_cmp_ui(g, 1), 0) << "normal form " << i << " not reduced";
    mpz_clear(g);
  }
  /* matrices of the basis monomials along the predecessor chain */
  std::vector<t_pp *> basis = by_index(&st->basis, 0);
  // W[i] will be the matrix of w_i. Slot 0 is the identity because the basis head, index 0, is the
  // monomial 1.
  std::vector<Mat> W(D);
  W[0] = Mat(D, std::vector<u64>(D, 0));
  for (u32 i = 0; i < D; i++) W[0][i][i] = 1;
  // List order guarantees that each predecessor is filled before it is used. Since w_t =
  // x_variable · w_predecessor, its matrix is X[variable] times W[predecessor]. In example A, y =
  // y·1 and x = x·1 come before x*y.
  for (Node *nd = st->basis.head->next; nd; nd = nd->next) {
    t_pp *t = nd->elt;
    W[t->index] = matmul(X[t->variable], W[t->predecessor], p);
  }
  st_pp_bz_compute_traces(st);
  ASSERT_EQ(st->traces_done, 1);
  EXPECT_GT(mpz_sgn(&st->traces_den), 0);
  std::vector<u64> tr(D);
  for (u32 i = 0; i < D; i++) {
    u64 t = 0;
    // The trace of multiplication by w_i is the sum of W_i's diagonal, reduced modulo p.
    for (u32 r = 0; r < D; r++) t = addmod(t, W[i][r][r], p);
    tr[i] = t;
    EXPECT_EQ(qmod(&st->traces.elts[i], &st->traces_den, p), t) << "Tr(w_" << i << ")";
  }
  // Multiplication by 1 is the identity, whose trace is the dimension.
  EXPECT_EQ(tr[0], D);
  mat_bz H;
  bz_t hd;
  // The Hermite matrix is sized D×D before the call. hd receives one denominator shared by all
  // entries.
  mat_bz_init_d(&H, D, D);
  st_pp_bz_compute_hermite(&hd, &H, st);
  for (u32 i = 0; i < D; i++)
    for (u32 j = 0; j < D; j++) {
      /* Tr(w_i w_j): column j of W_i holds the coordinates of w_i w_j */
      u64 t = 0;
      // Trace is linear: Tr(w_i w_j) is the sum, over r, of coordinate r of w_i w_j times Tr(w_r).
      for (u32 r = 0; r < D; r++) t = addmod(t, mulmod(W[i][r][j], tr[r], p), p);
      ASSERT_EQ(qmod(&H.rows[i].elts[j], &hd, p), t) << "H[" << i << "][" << j << "]";
    }
  /* the linear form 1*x_0 + 2*x_1 + ... */
  vect_bz v;
  // The coefficients are v = (1, 2, ..., n). Their matrix must equal 1·X[0] + 2·X[1] + ... +
  // n·X[n-1].
  vect_bz_init_d(&v, n);
  for (u32 k = 0; k < n; k++) mpz_set_ui(&v.elts[k], k + 1);
  mat_bz Mv;
  bz_t vd;
  mat_bz_init_d(&Mv, D, D);
  st_pp_bz_compute_mv(&Mv, &vd, st, &v);
  for (u32 r = 0; r < D; r++)
    for (u32 c = 0; c < D; c++) {
      u64 s = 0;
      for (u32 k = 0; k < n; k++) s = addmod(s, mulmod(k + 1, X[k][r][c], p), p);
      ASSERT_EQ(qmod(&Mv.rows[r].elts[c], &vd, p), s);
    }
}

struct QuotientTest : ::testing::Test {
  void SetUp() override {
    // Global state is reset before and after each test, so rings, heaps and errors from one test
    // cannot leak into the next.
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
};

TEST_F(QuotientTest, ExampleAFiguresAndSignature) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  list_smp_bz *G = read_gb("[x^2-y-1, y^2-x-3]");
  st_bz st;
  // Status 1 marks a zero-dimensional basis with a finite monomial basis. The cases in
  // RecordsWithoutFiniteBasis show 0 and -1 otherwise.
  st_pp_bz_init_gr(&st, G);
  ASSERT_EQ(st.status, 1);
  ASSERT_EQ(st.dim, 4u);
  std::vector<std::string> basis;
  std::vector<u64> idx;
  // The list order (1, y, x, x*y) differs from the index order (0, 2, 1, 3). pp_posInBasis must
  // map each monomial back to its own index.
  for (Node *n = st.basis.head; n; n = n->next) {
    basis.push_back(mono(n->elt->power));
    idx.push_back(n->elt->index);
    EXPECT_EQ(pp_posInBasis(&st.basis, n->elt->power, st.basis.head), n->elt->index);
  }
  EXPECT_EQ(basis, (std::vector<std::string>{"1", "y", "x", "x*y"}));
  EXPECT_EQ(idx, (std::vector<u64>{0, 2, 1, 3}));
  std::map<u64, std::string> border;
  for (Node *n = st.border.head; n; n = n->next) border[n->elt->index] = mono(n->elt->power);
  EXPECT_EQ(border, (std::map<u64, std::string>{{4, "y^2"}, {5, "x^2"}, {6, "x^2*y"}, {7, "x*y^2"}}));
  // Entry k·dim + i is the index of x_k times w_i. For example, x·x = x^2 gives 5 (entry 1), and
  // y·(x*y) = x*y^2 gives 7 (entry 7).
  EXPECT_EQ(std::vector<u32>(st.mult_table, st.mult_table + 8), (std::vector<u32>{1, 5, 3, 6, 2, 3, 4, 7}));
  // Coordinates follow basis indices (1, x, y, x*y). For example, y^2 = x + 3 gives {3,1,0,0}, and
  // x*y^2 = x·x + 3x = y + 1 + 3x gives {1,3,1,0}.
  const std::vector<std::string> nf[4] = {{"3", "1", "0", "0"}, {"1", "0", "1", "0"}, {"3", "1", "1", "0"}, {"1", "3", "1", "0"}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(vec_str(&st.nf[4 + i]), nf[i]) << "nf[" << 4 + i << "]";
    EXPECT_EQ(qk_str(&st.nf_dens.elts[4 + i]), "1");
  }
  st_pp_bz_compute_traces(&st);
  EXPECT_EQ(vec_str(&st.traces), (std::vector<std::string>{"4", "0", "0", "3"}));
  EXPECT_EQ(qk_str(&st.traces_den), "1");
  mat_bz H;
  bz_t d;
  mat_bz_init_d(&H, 4, 4);
  st_pp_bz_compute_hermite(&d, &H, &st);
  EXPECT_EQ(qk_str(&d), "1");
  std::string h = mat_text(&H);
  // H[i][j] = Tr(w_i w_j), so row 0, which is Tr(1·w_j), repeats the traces 4, 0, 0, 3.
  EXPECT_EQ(h, "[[4,0,0,3],[0,4,3,12],[0,3,12,4],[3,12,4,15]]");
  mat_bz H2;
  mat_bz_init_d(&H2, 4, 4);
  // The second Hermite routine must give the identical matrix text.
  st_pp_bz_compute_hermite_ori(&d, &H2, &st);
  EXPECT_EQ(mat_text(&H2), h);
  if (qk_have_gp()) {
    // qfsign returns the signature (positive, negative). By Hermite's theorem, the real solutions
    // number 3 - 1 = 2 and the distinct solutions number the rank, 4.
    std::string s = qk_gp("print(qfsign([4,0,0,3;0,4,3,12;0,3,12,4;3,12,4,15]))");
    EXPECT_EQ(s, "[3, 1]\n");
  }
  check_algebra(&st);
}

/* Univariate bases: traces are the power sums of the roots (PARI/GP's
 * polsym). The degree-1100 case walks a chain of about 1100 table
 * monomials, each the predecessor of the next. */
TEST_F(QuotientTest, UnivariateTracesArePowerSums) {
  struct Case {
    std::string poly;
    std::vector<std::string> traces;
  };
  // The traces of 1, x, x^2 are the power sums of the roots. For x^3-2x-5, these are p0 = 3, p1 =
  // 0, and p2 = p1^2 - 2·(-2) = 4. For 2x^2-1, with roots ±1/√2, they are 2 and 0.
  const Case cases[] = {
      {"x^3-2*x-5", {"3", "0", "4"}},
      {"x^3-x-x-5", {"3", "0", "4"}},          /* equal monomials merged first */
      {"x^3+x^3-4*x-10", {"3", "0", "4"}},     /* and in the leading term */
      {"2*x^2-1", {"2", "0"}},
      {"-3*x^2+1", {"2", "0"}},
      {"x-7", {"1"}},
  };
  set_ring({"x"}, PP_ORDER_DRL);
  for (const Case &c : cases) {
    st_bz st;
    st_pp_bz_init_gr(&st, read_gb("[" + c.poly + "]", false));
    ASSERT_EQ(st.border_done, 1) << c.poly;
    st_pp_bz_compute_traces(&st);
    EXPECT_EQ(vec_str(&st.traces), c.traces) << c.poly;
    EXPECT_EQ(qk_str(&st.traces_den), "1") << c.poly;
    check_algebra(&st);
  }
  // The small cases above have run by now; only the degree-1100 case needs gp.
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const u32 n = 1100;
  std::string f = "x^" + std::to_string(n) + "-3*x^2-x-1";
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb("[" + f + "]"));
  st_pp_bz_compute_traces(&st);
  // polsym(f, n-1) lists the power sums p_0 .. p_{n-1}, n entries, one per basis monomial 1 ..
  // x^{n-1}.
  std::vector<std::string> want =
      qk_gp_vector(qk_lines(qk_gp("print(Vec(polsym(" + f + "," + std::to_string(n - 1) + ")))")).at(0));
  /* basis index i is x^i */
  EXPECT_EQ(vec_str(&st.traces), want);
  EXPECT_EQ(qk_str(&st.traces_den), "1");
}

TEST_F(QuotientTest, RecordsWithoutFiniteBasis) {
  struct Case {
    Names vars;
    std::string gb;
    i32 status;
    u32 dim;
  };
  // [1] is the whole ring, an empty quotient. x^2-1 in two variables leaves y free, so it is not
  // zero-dimensional.
  const Case cases[] = {
      {{"x", "y"}, "[1]", 0, 0},
      {{"x", "y"}, "[x^2-1]", -1, 1},
      {{"x", "y"}, "[x*y-1, y^3]", -1, 1},
  };
  for (const Case &c : cases) {
    set_ring(c.vars, PP_ORDER_DRL);
    st_bz st;
    // Only the linking step is run. The later steps must leave their done flags at 0 on such
    // records instead of building tables.
    st_pp_bz_linkborder(&st, read_gb(c.gb));
    EXPECT_EQ(st.status, c.status) << c.gb;
    EXPECT_EQ(st.dim, c.dim) << c.gb;
    EXPECT_EQ(st.linked, 0);
    st_pp_bz_computeborder(&st);
    EXPECT_EQ(st.border_done, 0);
    st_pp_bz_compute_traces(&st);
    EXPECT_EQ(st.traces_done, 0);
  }
}

TEST_F(QuotientTest, SmallRecordsOfTheEdgeCases) {
  /* one point */
  set_ring({"x", "y", "z"}, PP_ORDER_DRL);
  st_bz st;
  // The single point (1, 2, -5) has dimension 1. The table lists the border indices of x, y and z
  // times 1.
  st_pp_bz_init_gr(&st, read_gb("[z+5, y-2, x-1]"));
  ASSERT_EQ(st.dim, 1u);
  EXPECT_EQ(std::vector<u32>(st.mult_table, st.mult_table + 3), (std::vector<u32>{3, 2, 1}));
  check_algebra(&st);
  /* 2x^2 - 1: NF(x^2) = 1/2, matrix of x ((0,1),(2,0)) over 2 */
  set_ring({"x"}, PP_ORDER_DRL);
  // The same record is rebuilt in place after the ring changes.
  st_pp_bz_init_gr(&st, read_gb("[2*x^2-1]"));
  mat_bz M;
  bz_t d;
  st_pp_bz_compute_mxi(&M, &d, &st, 0);
  EXPECT_EQ(mat_text(&M), "[[0,1],[2,0]]");
  EXPECT_EQ(qk_str(&d), "2");
  /* a leading coefficient -3 keeps the tail as it is */
  st_pp_bz_init_gr(&st, read_gb("[-3*x^2+x+1]"));
  EXPECT_EQ(vec_str(&st.nf[2]), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(qk_str(&st.nf_dens.elts[2]), "3");
  /* x_1^2 - 2, x_0 - x_1 in lex: the variables share one matrix */
  set_ring({"a", "b"}, PP_ORDER_LEX);
  // In lex with a > b, a-b has leading term a, so the basis is 1, b. Here a·b has index 4 and
  // reduces to b^2 = 2.
  st_pp_bz_init_gr(&st, read_gb("[b^2-2, a-b]"));
  ASSERT_EQ(st.dim, 2u);
  EXPECT_EQ(std::vector<u32>(st.mult_table, st.mult_table + 4), (std::vector<u32>{3, 4, 1, 2}));
  EXPECT_EQ(vec_str(&st.nf[4]), (std::vector<std::string>{"2", "0"}));
  check_algebra(&st);
  /* x^2, y^2: the only table monomial is x^2 y^2 */
  set_ring({"x", "y"}, PP_ORDER_DRL);
  st_pp_bz_init_gr(&st, read_gb("[x^2, y^2]"));
  st_pp_bz_compute_traces(&st);
  EXPECT_EQ(vec_str(&st.traces), (std::vector<std::string>{"4", "0", "0", "0"}));
  check_algebra(&st);
}

TEST_F(QuotientTest, TracesLeaveTheRecordAsItWasAndRepeat) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb("[x^2-y-1, y^2-x-3]"));
  // The border is printed before and after, through a heap collection, to show that compute_traces
  // changes neither the listed monomials nor their count.
  std::string before = written_by([&](FILE *f) { list_t_pp_out(&st.border, f); });
  u64 count = st.border.count;
  st_pp_bz_compute_traces(&st);
  std::vector<std::string> first = vec_str(&st.traces);
  qk_heap_garbage();
  EXPECT_EQ(written_by([&](FILE *f) { list_t_pp_out(&st.border, f); }), before);
  EXPECT_EQ(st.border.count, count);
  st_pp_bz_compute_traces(&st);
  EXPECT_EQ(vec_str(&st.traces), first);
  /* in place: the table monomials stay in the border, flagged missing */
  st_pp_bz_compute_traces_ori(&st);
  EXPECT_EQ(vec_str(&st.traces), first);
  EXPECT_GT(st.border.count, count);
  for (u64 i = st.dim + st.nb_border; i < st.dim + st.border.count; i++) EXPECT_EQ(st.computed[i], 0);
  st_bz copy;
  st_bz_copy2(&copy, &st);
  EXPECT_EQ(vec_str(&copy.traces), first);
  EXPECT_EQ(vec_str(&copy.nf[7]), vec_str(&st.nf[7]));
}

/* A record whose border is only prepared: the normal forms come on
 * demand, each with what it needs first. */
TEST_F(QuotientTest, NormalFormsOnDemandMatchTheFullBorder) {
  set_ring({"x", "y", "z"}, PP_ORDER_DRL);
  const std::string gb = "[z^3-x*y-2, y^2-x-z, x^2-y*z-1]";
  if (!qk_have("Singular")) GTEST_SKIP();
  st_bz full;
  st_pp_bz_init_gr(&full, read_gb(gb));
  ASSERT_EQ(full.status, 1);
  // Each road computes some normal forms of a prepared record by a different entry point. Their
  // results must match the fully built record.
  struct Road {
    const char *name;
    void (*run)(st_bz *);
  };
  const Road roads[] = {
      {"mxi_wob", [](st_bz *s) {
         mat_bz M;
         bz_t d;
         mat_bz_init_d(&M, s->dim, s->dim);
         // One M is reused for all three variables. The point is the normal forms that the calls
         // leave in the record.
         for (u32 k = 0; k < 3; k++) st_pp_bz_compute_mxi_wob(&M, &d, s, k);
       }},
      {"compute_elem", [](st_bz *s) {
         // The loop visits border indices from dim + nb_border - 1 down to dim. Each call computes
         // whatever that element needs first.
         for (u32 i = s->dim + s->nb_border; i-- > s->dim;) st_pp_bz_compute_elem(s, i);
       }},
      {"computeborder_2", [](st_bz *s) {
         // One flag per record index, set only on the last prepared border element.
         std::vector<i32> w(s->dim + s->border.count, 0);
         w[s->dim + s->nb_border - 1] = 1;
         st_pp_bz_computeborder_2(s, w.data());
         st_pp_bz_computexiborder(s);
         st_pp_bz_compute_preparedborder(s);
       }},
  };
  for (const Road &r : roads) {
    st_bz st;
    st_pp_bz_linkborder(&st, read_gb(gb));
    st_pp_bz_prepare_border(&st);
    r.run(&st);
    // Only entries the road marked computed are compared, numerators and denominators alike. So
    // on-demand results must come out in the same reduced form as the full border.
    for (u64 i = st.dim; i < st.dim + st.nb_border; i++) {
      if (!st.computed[i]) continue;
      EXPECT_EQ(vec_str(&st.nf[i]), vec_str(&full.nf[i])) << r.name << " " << i;
      EXPECT_EQ(qk_str(&st.nf_dens.elts[i]), qk_str(&full.nf_dens.elts[i])) << r.name;
    }
  }
}

/* ---------------------------------------------------- Singular oracle */

/* Every border normal form against Singular's reduce: one line "1" per
 * monomial whose normal form agrees. */
int singular_agreements(const Names &vars, const std::string &gb, st_bz *st) {
  std::string v;
  // The variables are comma-joined for Singular's ring declaration.
  for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
  // The ring is over the rationals with dp, the degree reverse lex matching PP_ORDER_DRL. The
  // brackets of gb are stripped, and isSB tells Singular the ideal is already a standard basis, so
  // reduce uses it as it stands.
  std::string s = "ring r = 0, (" + v + "), dp; ideal g = " + gb.substr(1, gb.size() - 2) +
                  "; attrib(g, \"isSB\", 1);\n";
  // Coordinate j of a normal form belongs to basis index j, so the monomials are looked up by
  // index.
  std::vector<t_pp *> basis = by_index(&st->basis, 0);
  for (Node *n = st->border.head; n; n = n->next) {
    u64 i = n->elt->index;
    // Starting from "0" keeps the expression valid when every coordinate is zero.
    std::string e = "0";
    for (u32 j = 0; j < st->dim; j++)
      if (mpz_sgn(&st->nf[i].elts[j]))
        e += "+(" + qk_str(&st->nf[i].elts[j]) + ")*" + mono(basis[j]->power);
    // The normal form is numerators over a denominator, so Singular compares den·reduce(m) with
    // the integer combination and prints 1 when they are equal.
    s += qk_str(&st->nf_dens.elts[i]) + "*reduce(" + mono(n->elt->power) + ", g) == " + e + ";\n";
  }
  s += "quit;\n";
  int ok = 0;
  std::vector<std::string> out = qk_lines(qk_run_script("Singular -q", s));
  for (const std::string &l : out) ok += l == "1";
  // On any disagreement, the whole script and Singular's output are reported.
  if (ok != (int)st->border.count) ADD_FAILURE() << s << "\n" << ::testing::PrintToString(out);
  return ok;
}

/* G modulo the current prime, monic. */
list_smp_lzp *gb_lzp(list_smp_bz *G) {
  // Allocations go to qk_default_heap, which the calling test marks and unmarks around each case.
  list_smp_lzp *g = (list_smp_lzp *)qk_alloc(sizeof(list_smp_lzp), qk_default_heap);
  list_smp_lzp_init(g);
  for (list_smp_bz_node *n = G->head; n; n = n->next) {
    smp_lzp *p = (smp_lzp *)qk_alloc(sizeof(smp_lzp), qk_default_heap);
    list_mon_pp_lzp_init(p);
    for (list_mon_pp_bz_node *t = n->elt->head; t; t = t->next) {
      mon_pp_lzp *m = (mon_pp_lzp *)qk_alloc(sizeof(mon_pp_lzp), qk_default_heap);
      // Terms whose coefficient vanishes modulo the prime are dropped before normalizing.
      m->coef = (u32)zmod(&t->elt->coef, _lzp_prime);
      pp_init_c(&m->deg, &t->elt->deg);
      if (m->coef) list_mon_pp_lzp_append(p, m);
    }
    sp_pp_lzp_normalize(p);
    list_smp_lzp_append(g, p);
  }
  return g;
}

/* G modulo every prime of the mlzp ring, monic. */
list_smp_mlzp *gb_mlzp(list_smp_bz *G) {
  list_smp_mlzp *g = (list_smp_mlzp *)qk_alloc(sizeof(list_smp_mlzp), qk_default_heap);
  list_smp_mlzp_init(g);
  for (list_smp_bz_node *n = G->head; n; n = n->next) {
    smp_mlzp *p = (smp_mlzp *)qk_alloc(sizeof(smp_mlzp), qk_default_heap);
    list_mon_pp_mlzp_init(p);
    for (list_mon_pp_bz_node *t = n->elt->head; t; t = t->next) {
      // One monomial holds a residue for every prime, so a term is kept even where some residues
      // are zero.
      mon_pp_mlzp *m = (mon_pp_mlzp *)qk_alloc(sizeof(mon_pp_mlzp), qk_default_heap);
      mlzp_init(&m->coef);
      for (u32 i = 0; i < _mlzpnb; i++) m->coef[i] = (u32)zmod(&t->elt->coef, _mlzpt[i]);
      pp_init_c(&m->deg, &t->elt->deg);
      list_mon_pp_mlzp_append(p, m);
    }
    sp_pp_mlzp_normalize(p);
    list_smp_mlzp_append(g, p);
  }
  return g;
}

/* Residue images of the bz record: the lzp and mlzp records of G
 * reduced modulo primes give the bz traces, matrices and Hermite matrix
 * reduced modulo those primes; the Hermite rank modulo p is the number
 * of distinct solutions. */
void check_modular(list_smp_bz *G, st_bz *st, int radical) {
  const u32 D = st->dim;
  st_lzp sl;
  // G reduced modulo the prime must give a record of the same dimension before residues are
  // compared.
  st_pp_lzp_init_gr(&sl, gb_lzp(G));
  ASSERT_EQ(sl.dim, D);
  st_pp_lzp_compute_traces(&sl);
  ASSERT_EQ(sl.traces_done, 1);
  EXPECT_EQ(sl.traces_den, 1u);
  const u32 p = _lzp_prime;
  // Each residue trace equals the integer trace over its denominator, taken modulo p.
  for (u32 i = 0; i < D; i++) EXPECT_EQ(sl.traces.elts[i], qmod(&st->traces.elts[i], &st->traces_den, p));
  mat_lzp M;
  u32 d;
  st_pp_lzp_compute_mxi(&M, &d, &sl, 0);
  mat_bz Mz;
  bz_t dz;
  st_pp_bz_compute_mxi(&Mz, &dz, st, 0);
  EXPECT_EQ(d, 1u);
  for (u32 r = 0; r < D; r++)
    for (u32 c = 0; c < D; c++) ASSERT_EQ(M.rows[r].elts[c], qmod(&Mz.rows[r].elts[c], &dz, p));
  /* the probe's road: a prepared record, normal forms on demand */
  st_lzp probe;
  st_pp_lzp_linkborder(&probe, gb_lzp(G));
  st_pp_lzp_prepare_border(&probe);
  mat_lzp Mw;
  mat_lzp_init_d(&Mw, D, D);
  // Computed on demand from a record whose border is only prepared, the matrix of x_0 must equal
  // the one from the full residue record.
  EXPECT_EQ(st_pp_lzp_compute_mxi_wob(&Mw, &d, &probe, 0), D);
  for (u32 r = 0; r < D; r++)
    for (u32 c = 0; c < D; c++) ASSERT_EQ(Mw.rows[r].elts[c], M.rows[r].elts[c]);
  mat_lzp H;
  mat_lzp_init_d(&H, D, D);
  st_pp_lzp_compute_hermite(&d, &H, &sl);
  mat_bz Hz;
  mat_bz_init_d(&Hz, D, D);
  st_pp_bz_compute_hermite(&dz, &Hz, st);
  for (u32 r = 0; r < D; r++)
    for (u32 c = 0; c < D; c++) ASSERT_EQ(H.rows[r].elts[c], qmod(&Hz.rows[r].elts[c], &dz, p));
  vect_lzp diag;
  // Diagonalizing the residue Hermite matrix and counting with ncr_lzp must give Singular's count
  // of distinct solutions.
  reduced_hermite_lzp(&diag, &sl);
  EXPECT_EQ(ncr_lzp(&diag), (u32)radical);

  // The mlzp ring is set before gb_mlzp reads _mlzpnb and _mlzpt.
  lmzp_init_ring(3, 10);
  st_mlzp sm;
  st_pp_mlzp_init_gr(&sm, gb_mlzp(G));
  st_pp_mlzp_compute_traces(&sm);
  ASSERT_EQ(sm.traces_done, 1);
  for (u32 k = 0; k < _mlzpnb; k++) {
    EXPECT_EQ(sm.traces_den[k], 1u);
    for (u32 i = 0; i < D; i++)
      ASSERT_EQ(sm.traces.elts[i][k], qmod(&st->traces.elts[i], &st->traces_den, _mlzpt[k]));
  }
  /* the record made from the integer basis, border prepared only */
  st_mlzp sp;
  // This record is built straight from the integer basis. After its prepared border is computed,
  // its traces must equal those of sm for every prime.
  modp_st_initcompute_gr_mlzp(G, &sp);
  st_pp_mlzp_compute_preparedborder(&sp);
  st_pp_mlzp_compute_traces(&sp);
  ASSERT_EQ(sp.dim, D);
  for (u32 k = 0; k < _mlzpnb; k++)
    for (u32 i = 0; i < D; i++) ASSERT_EQ(sp.traces.elts[i][k], sm.traces.elts[i][k]);
  vect_mlzp v;
  vect_mlzp_init_d(&v, default_pp_ring.nvars);
  for (u32 i = 0; i < default_pp_ring.nvars; i++) mlzp_set_i(&v.elts[i], i + 1);
  mat_mlzp Mm;
  mlzp dm;
  mat_mlzp_init_d(&Mm, D, D);
  // The same linear form (1, ..., n) is used on both sides, compared prime by prime against the
  // integer matrix over its denominator.
  st_pp_mlzp_compute_mv(&Mm, &dm, &sm, &v);
  vect_bz vz;
  vect_bz_init_d(&vz, default_pp_ring.nvars);
  for (u32 i = 0; i < default_pp_ring.nvars; i++) mpz_set_ui(&vz.elts[i], i + 1);
  mat_bz_init_d(&Mz, D, D);
  st_pp_bz_compute_mv(&Mz, &dz, st, &vz);
  for (u32 k = 0; k < _mlzpnb; k++)
    for (u32 r = 0; r < D; r++)
      for (u32 c = 0; c < D; c++) ASSERT_EQ(Mm.rows[r].elts[c][k], qmod(&Mz.rows[r].elts[c], &dz, _mlzpt[k]));
}

TEST_F(QuotientTest, GeneratedBasesAgreeWithSingular) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular not installed";
  struct Case {
    const char *name;
    Names vars;
    std::string ideal;
  };
  const Case cases[] = {
      {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3"},
      {"pure powers", {"x", "y", "z"}, "x^3-2*y*z+x-1, y^2+3*x*z-2, z^4-x*y+5*y-7*z"},
      {"double roots", {"x", "y"}, "(x-1)^2*(x+2), y^2-x"},
      {"dense rationals", {"x", "y", "z"}, "x^2+y^2+z^2-1, x*y-z, y^3-2*x+1"},
      {"katsura 4", {"a", "b", "c", "d", "e"},
       "a+2*b+2*c+2*d+2*e-1, a^2+2*b^2+2*c^2+2*d^2+2*e^2-a, 2*a*b+2*b*c+2*c*d+2*d*e-b, "
       "b^2+2*a*c+2*b*d+2*c*e-c, 2*b*c+2*a*d+2*b*e-d"},
      {"cyclic 5", {"a", "b", "c", "d", "e"},
       "a+b+c+d+e, a*b+b*c+c*d+d*e+e*a, a*b*c+b*c*d+c*d*e+d*e*a+e*a*b, "
       "a*b*c*d+b*c*d*e+c*d*e*a+d*e*a*b+e*a*b*c, a*b*c*d*e-1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Singular supplies the reduced basis text, vdim and the radical's count for each ideal.
    SingularBasis sb = singular_basis(c.vars, c.ideal);
    ASSERT_GT(sb.vdim, 0);
    set_ring(c.vars, PP_ORDER_DRL);
    // Everything the case allocates on the default heap lies between mark and unmark.
    mark_heap(qk_default_heap);
    list_smp_bz *G = read_gb(sb.gb);
    st_bz st;
    st_pp_bz_init_gr(&st, G);
    ASSERT_EQ(st.status, 1);
    EXPECT_EQ((int)st.dim, sb.vdim);
    EXPECT_EQ(singular_agreements(c.vars, sb.gb, &st), (int)st.border.count);
    check_algebra(&st);
    check_modular(G, &st, sb.radical);
    unmark_heap(qk_default_heap);
  }
}

/* ------------------------------------------------ refused inputs */

std::string run_protected(void (*f)(void)) {
  // Runs f under the test harness's guarded compute and returns the error text it left in
  // qk_error.
  qk_test_run_compute(f);
  return qk_error;
}

TEST_F(QuotientTest, RefusesBasesThatAreNotReducedOrNotSorted) {
  const char *bad[] = {
      "[y^2-x-3, x^2-y^2]",  /* tail term y^2 outside the quotient basis */
      "[x^2-y-1, y^2-x-3]",  /* leading monomials decreasing */
      "[y^2-1, y^2-x, x^2]", /* the same leading monomial twice */
      "[y^2-x-3, x*y-y*x]",  /* a polynomial that merges to zero */
  };
  // run_protected takes a plain function pointer, so the lambda cannot capture. The current case
  // reaches it through this static.
  static std::string text;
  for (const char *b : bad) {
    text = b;
    std::string err = stderr_written_by([&] {
      run_protected([] {
        set_ring({"x", "y"}, PP_ORDER_DRL);
        list_smp_bz g;
        QkTextIn in(text, 4096);
        list_smp_bz_read_buff(&in.buf, &g);
        st_bz st;
        st_pp_bz_init_gr(&st, &g);
      });
    });
    // Each bad basis must be refused with this message, and stderr must name st_pp_bz_linkborder.
    EXPECT_STREQ(qk_error, "Groebner basis not reduced") << b;
    EXPECT_NE(err.find("st_pp_bz_linkborder"), std::string::npos) << err;
    // Error state is cleared before the next bad input.
    qk_reset_all();
  }
}

TEST_F(QuotientTest, TableSizesBeyondAnyHeapAreRefused) {
  // 2^62 elements of 8 bytes is 2^65 bytes, beyond 64 bits. 70000^2 elements of 4 bytes is about
  // 1.96·10^10 bytes. Both must be refused with QK_GC_TOO_LARGE, while 40 bytes gives failure code
  // 0.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(qk_st_alloc_array((u64)1 << 62, 8)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(qk_st_alloc_array((u64)70000 * 70000, 4)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(qk_st_alloc_array(10, 4)), 0);
}

/* ------------------------------------------- Hermite rank modulo p */

TEST_F(QuotientTest, HermiteDiagonalisationKeepsTheRank) {
  struct Case {
    std::vector<std::vector<u32>> h;
    u32 rank;
  };
  const u32 p = _lzp_prime;
  // Ranks of symmetric matrices modulo p. [[1,2,3],[2,4,6],[3,6,9]] is (1,2,3) times its
  // transpose, so its rank is 1. The zero-diagonal cases need a pivot off the diagonal.
  const Case cases[] = {
      {{{5}}, 1},
      {{{0}}, 0},
      {{{0, 0}, {0, 0}}, 0},
      {{{0, 1}, {1, 0}}, 2},
      {{{0, 0, 0}, {0, 0, 1}, {0, 1, 4}}, 2},
      {{{0, 2, 3}, {2, 0, 5}, {3, 5, 0}}, 3},
      {{{1, 2, 3}, {2, 4, 6}, {3, 6, 9}}, 1},
      {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}, 4},
  };
  for (const Case &c : cases) {
    // Both reductions, reduceQFF and reduceQFR, are run on every case, and each must give the same
    // rank.
    for (int ff = 0; ff < 2; ff++) {
      u32 n = (u32)c.h.size();
      mat_lzp H;
      mat_lzp_init_d(&H, n, n);
      for (u32 i = 0; i < n; i++)
        for (u32 j = 0; j < n; j++) H.rows[i].elts[j] = c.h[i][j];
      vect_lzp d;
      vect_lzp_init_d(&d, n);
      if (ff)
        reduceQFR(&d, &H);
      else
        reduceQFF(&d, &H);
      EXPECT_EQ(rankRQF(&d), c.rank) << "case of size " << n << (ff ? " fraction-free" : "");
    }
  }
  /* the off-diagonal pivot: d = (2, -1/2) */
  mat_lzp H;
  mat_lzp_init_d(&H, 2, 2);
  H.rows[0].elts[1] = H.rows[1].elts[0] = 1;
  vect_lzp d;
  vect_lzp_init_d(&d, 2);
  reduceQFF(&d, &H);
  EXPECT_EQ(d.elts[0], 2u);
  // (p + 1)/2 is the inverse of 2 for odd p, since 2·(p + 1)/2 = p + 1 ≡ 1, so p minus it is -1/2.
  EXPECT_EQ(d.elts[1], p - (p + 1) / 2);
  if (!qk_have_gp()) return;
  /* random symmetric matrices of low rank, against GP's matrank mod p */
  srand(7);
  for (int t = 0; t < 6; t++) {
    // n runs from 6 to 11 and r from 1 to 4. M is a sum of r terms ±A_k A_k^T, with the sign
    // negative for odd k, so its rank is at most r. About one entry of A in five is nonzero.
    u32 n = 6 + t, r = 1 + t % 4;
    std::vector<std::vector<u64>> A(r, std::vector<u64>(n));
    for (auto &row : A)
      for (auto &x : row) x = rand() % 5 == 0 ? rand() % p : 0;
    mat_lzp M;
    mat_lzp_init_d(&M, n, n);
    std::string gp = "print(matrank(Mod([";
    for (u32 i = 0; i < n; i++)
      for (u32 j = 0; j < n; j++) {
        u64 s = 0;
        // Each product is reduced before the next multiplication, so every intermediate value
        // stays below 2^64.
        for (u32 k = 0; k < r; k++) s = (s + A[k][i] * A[k][j] % p * (k % 2 ? p - 1 : 1)) % p;
        M.rows[i].elts[j] = (u32)s;
        // The entries are written as a GP matrix literal: commas inside a row, semicolons between
        // rows.
        gp += std::to_string(s) + (j + 1 < n ? "," : (i + 1 < n ? ";" : ""));
      }
    gp += "]," + std::to_string(p) + ")))";
    vect_lzp dd;
    vect_lzp_init_d(&dd, n);
    reduceQFF(&dd, &M);
    // GP prints the rank followed by a newline.
    EXPECT_EQ(std::to_string(rankRQF(&dd)) + "\n", qk_gp(gp));
  }
}

}  // namespace

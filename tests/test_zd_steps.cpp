/* The older roads of the zero-dimensional solver: the prediction by the
 * rank of the Hermite form, the trace RUR taken step by step, the
 * characteristic polynomial by baby and giant steps, the verification of a
 * characteristic polynomial and the powers of a form from its matrix.
 * Checked against Singular (radical dimension) and PARI/GP (resultants,
 * f' x mod f), and the fast paths against the step-by-step ones. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "zerodim/mm_lift.h"
#include "runtime/qkrand.h"
#include "zerodim/modp_record.h"
#include "zerodim/predict.h"
#include "zerodim/predict_hermite.h"
#include "zerodim/rur.h"
#include "zerodim/rur_mm.h"
#include "zerodim/zd_driver.h"
#include "zerodim_test_util.h"

namespace {

struct StepsTest : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
    qk_zd_rand_seed(1);
  }
  void TearDown() override { qk_reset_all(); }
};

/* A vector of coefficients, highest degree first, as a GP polynomial in T. */
std::string gp_vect(const vect_bz *v) {
  std::string s = "(0";
  const u64 D = v->dim - 1;
  for (u64 k = 0; k < v->dim; k++) s += "+(" + qk_str(&v->elts[k]) + ")*T^" + std::to_string(D - k);
  return s + ")";
}

std::string gp_last(const std::string &script) { return qk_lines(qk_gp(script)).back(); }

struct HermiteCase {
  const char *name;
  Names vars;
  const char *ideal;
  i32 sepvar, sepvect;
};

/* The radical dimension is Singular's; the separating element found is
 * checked to separate (its minimal polynomial has rad distinct roots). A
 * variable of minimal polynomial degree rad with fewer roots is not taken
 * (x in {x^2-2, y^2}, y in {x^2, y^2-1} on [y, x]). */
TEST_F(StepsTest, HermitePredictionFindsTheRadicalAndASeparatingElement) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular missing";
  const HermiteCase cases[] = {
      {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3", 1, -1},
      {"example B", {"x", "y"}, "x^2-2, y^2", 0, -1},
      {"example C", {"x", "y"}, "x^2-1, y^2-1", -1, 2},
      {"degree equal to the radical", {"y", "x"}, "x^2, y^2-1", 0, -1},
      {"double point", {"x", "y"}, "(x-1)^2*(x+2), (y-x)^2", 1, -1},
      {"katsura 3", {"a", "b", "c", "d"},
       "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c", 3, -1},
  };
  for (const HermiteCase &c : cases) {
    SCOPED_TRACE(c.name);
    SingularBasis sb = singular_basis(c.vars, c.ideal);
    set_ring(c.vars, PP_ORDER_DRL);
    st_lzp st;
    ASSERT_EQ(modp_st_initcompute_gr_bz(read_gb(sb.gb), &st), 1);
    i32 sepvar = -7, sepvect = -7, rad = -7;
    modp_stinfos_bz(&st, &sepvar, &sepvect, &rad);
    EXPECT_EQ(rad, sb.radical);
    EXPECT_EQ(sepvar, c.sepvar);
    EXPECT_EQ(sepvect, c.sepvect);
  }
}

TEST_F(StepsTest, HermitePredictionOfDegenerateSystems) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  const struct {
    const char *gb;
    i32 rad;
  } cases[] = {{"[1]", 0}, {"[x^2-1]", -7}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.gb);
    st_lzp st;
    ASSERT_EQ(modp_st_initcompute_gr_bz(read_gb(c.gb), &st), 1);
    i32 sepvar = -7, sepvect = -7, rad = -7;
    modp_stinfos_bz(&st, &sepvar, &sepvect, &rad);
    EXPECT_EQ(rad, c.rad);
    EXPECT_EQ(sepvar, -1);
    EXPECT_EQ(sepvect, -1);
  }
}

/* The record with the border only prepared has the same quotient as the
 * full one; a prime dividing a leading coefficient builds nothing. */
TEST_F(StepsTest, RecordWithBorderPreparedOnly) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  list_smp_bz *G = read_gb("[x^2-y-1, y^2-x-3]");
  st_lzp a, b;
  ASSERT_EQ(modp_st_initcompute_gr_bz(G, &a), 1);
  ASSERT_EQ(modp_st_init_gr_bz(G, &b), 1);
  EXPECT_EQ(a.dim, b.dim);
  EXPECT_EQ(a.nb_border, b.nb_border);
  EXPECT_EQ(b.border_done, 0);
  _lzp_prime = 7;
  EXPECT_EQ(modp_st_init_gr_bz(read_gb("[7*x^2-y-1, y^2-x-3]"), &b), 0);
  _lzp_prime = 2147483629u;
}

/* Example A with t = y: f is the resultant y^4-6y^2-y+8 up to its scale,
 * and the trace sums of x give f' (T^2-3) mod f, since x = y^2-3. */
TEST_F(StepsTest, TraceRurStepByStep) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb("[x^2-y-1, y^2-x-3]"));
  st_pp_bz_compute_traces(&st);
  const u32 D = st.dim;
  ASSERT_EQ(D, 4u);
  vect_bz *W = (vect_bz *)qk_alloc((D + 1) * sizeof(vect_bz), qk_default_heap);
  vect_bz nW, dW, f;
  calcule_vtr_ti_bz(W, &nW, &dW, &st, 1, -1, nullptr);
  bz_t E;
  bz_init(&E);
  vect_bz_init(&f);
  calcule_first_pol_bz(&f, &E, W, &dW, &nW);
  for (u32 o = 0; o <= D; o++) EXPECT_TRUE(mpz_divisible_p(&E, &dW.elts[o])) << o;
  /* x = x * 1: a basis monomial or a border one with its normal form */
  const u32 ix = st.mult_table[0];
  vect_bz x, R;
  bz_t xd, num, den;
  bz_init_i(&xd, 1);
  bz_init(&num);
  bz_init(&den);
  if (ix < D) {
    vect_bz_init_d(&x, D);
    bz_set_i(&x.elts[ix], 1);
  } else {
    x = st.nf[ix];
    bz_set_c(&xd, &st.nf_dens.elts[ix]);
  }
  calcule_trHi_bz(&R, &num, &den, W, &nW, &dW, &f, &x, &xd);
  if (!qk_have_gp()) GTEST_SKIP();
  std::string g = "(0";
  for (u32 i = 0; i < D; i++) g += "+(" + qk_str(&R.elts[i]) + ")*T^" + std::to_string(D - 1 - i);
  g += ")*(" + qk_str(&num) + ")/(" + qk_str(&den) + ")";
  std::string F = gp_vect(&f);
  EXPECT_EQ(gp_last("F=" + F + "; print([F/pollead(F), " + g + " - lift(Mod(F'*(T^2-3), F))])"),
            "[T^4 - 6*T^2 - T + 8, 0]");
}

/* Baby and giant steps give the characteristic polynomial: against the
 * hand-made ones (multiplicities kept) and, on Katsura 3, against the
 * trace road's f. */
TEST_F(StepsTest, BabyStepGiantStepCharacteristicPolynomial) {
  const struct {
    Names vars;
    const char *gb;
    i32 var, k;
    const char *want;
  } cases[] = {
      {{"x", "y"}, "[x^2-y-1, y^2-x-3]", 1, -1, "T^4 - 6*T^2 - T + 8"},
      {{"x", "y"}, "[x^2-1, y^2-1]", -1, 2, "T^4 - 10*T^2 + 9"},
      {{"x", "y"}, "[x^2-2, y^2]", -1, 3, "T^4 - 4*T^2 + 4"},
      {{"x"}, "[x-5]", 0, -1, "T - 5"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.gb);
    set_ring(c.vars, PP_ORDER_DRL);
    st_bz st;
    st_pp_bz_init_gr(&st, read_gb(c.gb));
    vect_bz f;
    stderr_written_by([&] { int_rur_bz_compute(&f, &st, c.var, c.k, nullptr); });
    if (!qk_have_gp()) continue;
    EXPECT_EQ(gp_last("F=" + gp_vect(&f) + "; print(F/pollead(F))"), c.want);
  }
  if (!qk_have("Singular")) return;
  Names vars = {"a", "b", "c", "d"};
  SingularBasis sb = singular_basis(
      vars, "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c");
  set_ring(vars, PP_ORDER_DRL);
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb(sb.gb));
  st_pp_bz_compute_traces(&st);
  vect_bz f;
  stderr_written_by([&] { int_rur_bz_compute(&f, &st, 3, -1, nullptr); });
  rur_bz U;
  rur_bz_compute(&U, &st, 3, -1, nullptr);
  EXPECT_EQ(gp_last("F=" + gp_vect(&f) + "; G=" + gp_vect(&U.polys[0]) + "; print(F/pollead(F) - G/pollead(G))"),
            "0");
}

TEST_F(StepsTest, NewRurPrintsTheCharacteristicPolynomial) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  qk_zd_state s;
  qk_zd_state_init(&s);
  list_smp_bz *G = read_gb("[x^2-y-1, y^2-x-3]");
  list_smp_bz C;
  list_smp_bz_init(&C);
  vect_bz dens;
  vect_bz_init(&dens);
  testing::internal::CaptureStdout();
  stderr_written_by([&] { qk_newrur(&s, G, &C, &dens); });
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.sepvar, 1);
  if (!qk_have_gp()) return;
  /* proportional to [1, 0, -6, -1, 8] */
  EXPECT_EQ(gp_last("v=" + out + "; print(v/v[1])"), "[1, 0, -6, -1, 8]");
}

/* x_k (V/Vden) by the multiplication table: x * (2x / 2) = y + 1 in the
 * quotient of example A. */
TEST_F(StepsTest, ProductByAVariable) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb("[x^2-y-1, y^2-x-3]"));
  const u32 D = st.dim;
  /* the basis monomial x_v * 1 */
  auto index_of = [&](u64 v) {
    for (list_t_pp_node *n = st.basis.head; n; n = n->next)
      if (n->elt->index != 0 && n->elt->predecessor == 0 && n->elt->variable == v) return (u32)n->elt->index;
    return D;
  };
  vect_bz V, R;
  vect_bz_init_d(&V, D);
  bz_t Vd, Rd;
  bz_init_i(&Vd, 2);
  bz_init(&Rd);
  bz_set_i(&V.elts[index_of(0)], 2); /* V/Vd = x */
  int_mult_bz_xk(&st, &R, &Rd, &V, &Vd, 0);
  EXPECT_EQ(qk_str(&Rd), "1");
  for (u32 i = 0; i < D; i++) {
    const char *want = i == index_of(1) || i == 0 ? "1" : "0";
    EXPECT_EQ(qk_str(&R.elts[i]), want) << i;
  }
  EXPECT_EQ(compute_k1(1), 1u);
  EXPECT_EQ(compute_k1(4), 2u);
  EXPECT_EQ(compute_k1(5), 3u);
}

TEST_F(StepsTest, SimplifiedVectorsKeepTheirValue) {
  const struct {
    long d;
    std::vector<long> v;
    long want_d;
    std::vector<long> want_v;
  } cases[] = {
      {6, {4, 8, -2}, 3, {2, 4, -1}},
      {5, {3, 7}, 5, {3, 7}},
      {0, {0, 0}, 1, {0, 0}},
      {0, {4, 6}, 0, {2, 3}},
  };
  for (auto &c : cases) {
    bz_t d;
    bz_init_i(&d, c.d);
    vect_bz v;
    vect_bz_init_d(&v, (u32)c.v.size());
    for (size_t i = 0; i < c.v.size(); i++) bz_set_i(&v.elts[i], c.v[i]);
    vect_simp(&v, &d);
    EXPECT_EQ(mpz_get_si(&d), c.want_d);
    for (size_t i = 0; i < c.v.size(); i++) EXPECT_EQ(mpz_get_si(&v.elts[i]), c.want_v[i]);
  }
  /* lcm of the denominators, each row brought to it */
  vect_bz dens, nums, V;
  vect_bz_init_d(&dens, 3);
  vect_bz_init_d(&nums, 3);
  vect_bz_init_d(&V, 3);
  const long dd[] = {4, 6, 10}, nn[] = {1, 5, 3};
  for (int i = 0; i < 3; i++) {
    bz_set_i(&dens.elts[i], dd[i]);
    bz_set_i(&nums.elts[i], nn[i]);
    bz_set_i(&V.elts[i], 1);
  }
  bz_t L;
  bz_init(&L);
  cal_vect_lcm2(&L, &dens, &nums, &V);
  EXPECT_EQ(mpz_get_si(&L), 60);
  for (int i = 0; i < 3; i++) EXPECT_EQ(mpz_get_si(&V.elts[i]), 60 / dd[i] * nn[i]);
}

/* The characteristic polynomial of the multi-modular road passes the
 * verification; a changed coefficient fails it. */
TEST_F(StepsTest, CharacteristicPolynomialVerification) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  list_smp_bz *G = read_gb("[x^2-y-1, 2*y^2-x-3]");
  st_bz st;
  dup_bz P;
  main_test_charpol3(G, &st, 2, 1, &P);
  mat_bz Mx;
  bz_t d;
  bz_init(&d);
  st_pp_bz_compute_mxi(&Mx, &d, &st, 1);
  EXPECT_EQ(check_pol(&P, &Mx, &d), 1);
  bz_dadd(&P.coeffs[0], &d);
  EXPECT_EQ(check_pol(&P, &Mx, &d), 0);
}

/* Powers of t from its matrix equal the powers by the multiplication
 * table, residue by residue. */
TEST_F(StepsTest, PowersFromTheMatrixOfAVariable) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb("[x^2-y-1, 3*y^2-x-3]"));
  lmzp_init_ring(4, 0);
  st_mlzp stm;
  border_st_bz_2_mlzp(&stm, &st);
  const u32 D = stm.dim;
  vect_mlzp last1, last2;
  mat_mlzp P1, P2, Mt;
  cons_mat_puiss_mlzp_2(&last1, &P1, &stm, 1);
  mat_mlzp_init_d(&Mt, D, D);
  mlzp dm;
  mlzp_init(&dm);
  st_pp_mlzp_compute_mxi(&Mt, &dm, &stm, 1);
  cons_mat_puiss_mlzp(&last2, &P2, &Mt);
  for (u32 r = 0; r < D; r++)
    for (u32 c = 0; c < D; c++)
      for (u32 t = 0; t < _mlzpnb; t++) {
        EXPECT_EQ(P1.rows[r].elts[c][t], P2.rows[r].elts[c][t]) << r << " " << c;
        if (r == 0) {
          EXPECT_EQ(last1.elts[c][t], last2.elts[c][t]) << c;
        }
      }
}

/* At time_verb > 2 the multi-modular road marks its steps, in order. */
TEST_F(StepsTest, MultiModularTimeMarks) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  alg_verb = 1;
  time_verb = 3;
  std::string text;
  {
    OutputCapture cap;
    st_bz st;
    rur_bz U;
    rur_bz_compute_mm(&U, 2, read_gb("[x-y, y^2-2]"), &st, 1, -1, nullptr);
    text = OutputCapture::text;
  }
  alg_verb = 0;
  time_verb = 0;
  size_t at = 0;
  for (const char *label : {"Depart", "Table Xi", "Init Mat", "Tables", "Image  border", "Mxi", "MATPUISS",
                            "VARIOUS", "SOLVE", "F'Xi", "MM PASS", "LIFT BZ1", "LIFT BR1", "LOOP", "TABLES",
                            "CALCUL MM", "LIFT BZ", "LIFT BR", "GC", "CONVERT"}) {
    size_t next = text.find(std::string("Infos : ") + label + "\n", at);
    EXPECT_NE(next, std::string::npos) << label;
    if (next != std::string::npos) at = next;
  }
}

}  // namespace

namespace {

/* (a * b) mod f over Z/p, f monic of degree D given by t^D = sum c_j t^j;
 * polynomials as D ascending coefficients. */
std::vector<u64> mulmod(const std::vector<u64> &a, const std::vector<u64> &b, const std::vector<u64> &c, u64 p) {
  const size_t D = c.size();
  std::vector<u64> r(2 * D, 0);
  for (size_t i = 0; i < D; i++)
    for (size_t j = 0; j < D; j++) r[i + j] = (r[i + j] + a[i] * b[j]) % p;
  for (size_t k = 2 * D - 1; k >= D; k--)
    for (size_t j = 0; j < D; j++) r[k - D + j] = (r[k - D + j] + r[k] * c[j]) % p;
  r.resize(D);
  return r;
}

/* The pass on word matrices against the residue-vector road (powers by
 * the table, the mlzp reducer): the same c_j, and column 1+i is f' h_i mod
 * f for the h_i the mlzp system gives. */
TEST_F(StepsTest, WordPassAgreesWithTheResidueVectorRoad) {
  const struct {
    const char *gb;
    i32 var, k;
  } cases[] = {{"[x^2-y-1, y^2-x-3]", 1, -1}, {"[x^2-1, y^2-1]", -1, 2}, {"[x^2-y-1, 3*y^2-x-3]", 1, -1}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.gb);
    set_ring({"x", "y"}, PP_ORDER_DRL);
    st_bz st;
    st_pp_bz_init_gr(&st, read_gb(c.gb));
    lmzp_init_ring(4, 3);
    const u32 D = st.dim, C = default_pp_ring.nvars + 1;
    mat_mlzp Out;
    mat_mlzp_init_d(&Out, D, C);
    ASSERT_EQ(c.var >= 0 ? compute_1(&Out, &st, c.var, nullptr) : compute_2(&Out, &st, c.k, nullptr), 1);
    st_mlzp stm;
    border_st_bz_2_mlzp(&stm, &st);
    vect_mlzp last, form;
    mat_mlzp P, A, B, X;
    if (c.var >= 0) {
      cons_mat_puiss_mlzp_2(&last, &P, &stm, c.var);
    } else {
      set_vsep_mlzp(&form, c.k);
      mat_mlzp Mt;
      mat_mlzp_init_d(&Mt, D, D);
      mlzp dm;
      mlzp_init(&dm);
      st_pp_mlzp_compute_mv(&Mt, &dm, &stm, &form);
      cons_mat_puiss_mlzp(&last, &P, &Mt);
    }
    _transpose_mat_mlzp(&A, &P);
    cons_sec_membre_mlzp(&B, &last, &stm);
    solve_mlzp(&X, &A, &B);
    for (u32 t = 0; t < _mlzpnb; t++) {
      const u64 p = _mlzpt[t];
      std::vector<u64> cj(D), fd(D, 0);
      for (u32 j = 0; j < D; j++) cj[j] = X.rows[j].elts[0][t];
      /* f' = D t^(D-1) - sum (j c_j) t^(j-1) */
      fd[D - 1] = D % p;
      for (u32 j = 1; j < D; j++) fd[j - 1] = (p - (u64)j * cj[j] % p) % p;
      for (u32 j = 0; j < D; j++) EXPECT_EQ(Out.rows[j].elts[0][t], cj[j]) << t;
      for (u32 i = 1; i < C; i++) {
        std::vector<u64> h(D);
        for (u32 j = 0; j < D; j++) h[j] = X.rows[j].elts[i][t];
        std::vector<u64> g = mulmod(fd, h, cj, p);
        for (u32 j = 0; j < D; j++) EXPECT_EQ(Out.rows[j].elts[i][t], g[j]) << t << " " << i;
      }
    }
  }
}

}  // namespace

/* Prediction and RUR of zero-dimensional systems: the hand-made figures,
 * then mathematics checked by PARI/GP (the RUR satisfies every generator
 * modulo its extension, the real roots are the real solutions) on bases
 * and dimensions made by Singular. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "runtime/qkrand.h"
#include "zerodim/predict.h"
#include "zerodim/rur.h"
#include "zerodim/rur_mm.h"
#include "zerodim_test_util.h"

namespace {

struct ZdTest : ::testing::Test {
  qk_zd_state s;
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
    qk_zd_state_init(&s);
    qk_zd_rand_seed(1);
  }
  void TearDown() override { qk_reset_all(); }
};

/* A polynomial in T from a RUR vector (highest degree first) and its
 * scale, as GP text. */
std::string gp_poly(const vect_bz *v, const bz_t *num, const bz_t *den) {
  std::string s = "(" + qk_str(num) + ")/(" + qk_str(den) + ")*(0";
  const u64 D = v->dim - 1;
  for (u64 k = 0; k < v->dim; k++)
    if (mpz_sgn(&v->elts[k]) != 0) s += "+(" + qk_str(&v->elts[k]) + ")*T^" + std::to_string(D - k);
  return s + ")";
}

RurText rur_text(rur_bz *U) {
  RurText r;
  r.f = gp_poly(&U->polys[0], &U->nums.elts[0], &U->dens.elts[0]);
  r.den = gp_poly(&U->polys[1], &U->nums.elts[1], &U->dens.elts[1]);
  for (u32 h = 0; h < default_pp_ring.nvars; h++)
    r.nums.push_back(gp_poly(&U->polys[2 + h], &U->nums.elts[2 + h], &U->dens.elts[2 + h]));
  return r;
}

struct PredictCase {
  const char *name;
  Names vars;
  const char *gb;
  i32 iszdim, dimquo, deg_rad, sepvar, sepvect, shape;
  const char *error;
};

TEST_F(ZdTest, PredictionFigures) {
  const PredictCase cases[] = {
      {"example A", {"x", "y"}, "[x^2-y-1, y^2-x-3]", 1, 4, 4, 1, -1, 1, "OK"},
      {"example B", {"x", "y"}, "[x^2-2, y^2]", 1, 4, 2, 0, -1, 0, "OK"},
      {"example C", {"x", "y"}, "[x^2-1, y^2-1]", 1, 4, 4, -1, 2, 1, "OK"},
      {"line", {"x", "y"}, "[x-y, y^2-1]", 1, 2, 2, 1, -1, 1, "OK"},
      {"double point", {"x", "y"}, "[x^2, y]", 1, 2, 1, 1, -1, 0, "OK"},
      {"no solution", {"x", "y"}, "[1]", 0, 0, -1, -1, -1, 0, "No complex solution"},
      {"a curve", {"x", "y"}, "[x^2-1]", 0, 1, -1, -1, -1, 0, "Infinite number of complex solutions"},
  };
  for (const PredictCase &c : cases) {
    SCOPED_TRACE(c.name);
    qk_zd_state_init(&s);
    set_ring(c.vars, PP_ORDER_DRL);
    qk_internal_predict_g(&s, read_gb(c.gb), 0);
    EXPECT_EQ(s.iszdim, c.iszdim);
    EXPECT_EQ(s.dimquo, c.dimquo);
    EXPECT_EQ(s.deg_rad, c.deg_rad);
    EXPECT_EQ(s.sepvar, c.sepvar);
    EXPECT_EQ(s.sepvect, c.sepvect);
    EXPECT_EQ(s.shape_lemma, c.shape);
    EXPECT_STREQ(s.error, c.error);
  }
}

/* Whether a list is a Groebner basis for DRL, by Singular: the leading
 * monomials of its standard basis lie in the ideal of its own. */
bool singular_is_gb(const Names &vars, const std::string &list) {
  std::string v;
  for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
  std::string script = "ring r = 0, (" + v + "), dp;\nideal i = " + list.substr(1, list.size() - 2) +
                       ";\nprint(size(reduce(lead(std(i)), std(lead(i)))) == 0);\nquit;\n";
  return qk_lines(qk_run_script("Singular -q", script)).back() == "1";
}

/* The prediction takes no input that is not a Groebner basis, whatever
 * its staircase says (finite, infinite, empty ideal), and refuses no
 * true basis; the forced prediction alike. Singular tells which is which. */
TEST_F(ZdTest, PredictionRefusesWhatIsNotAGroebnerBasis) {
  const char *kNot = "Not a Groebner basis", *kInf = "Infinite number of complex solutions";
  struct Case {
    Names vars;
    std::string gb;
    bool is_gb;
    const char *error;
  };
  std::vector<Case> cases = {
      {{"x", "y"}, "[x^2-1, x*y-y, y^2-1]", false, kNot}, /* 2 points, staircase of 3 */
      {{"x", "y"}, "[x-y, x*y-2]", false, kNot},          /* 2 points, no pure power of y */
      {{"x", "y"}, "[x^2-1, x*y-2, y^2-1]", false, kNot}, /* no point */
      {{"x", "y"}, "[x^2-2, x*y-1, 2*y^2-1]", false, kNot},
      {{"x", "y"}, "[x^2-y, x*y-1]", false, kNot}, /* 3 points, reduced, looks like a curve */
      {{"x", "y", "z"}, "[x*y-z, x^2-1, y^2-1, z^2-1]", false, kNot},
      {{"x", "y"}, "[x^2-y-1, y^2-x-3]", true, "OK"},
      {{"x", "y"}, "[x^2-2, y^2]", true, "OK"},
      {{"x", "y"}, "[x^2-1, y^2-1]", true, "OK"},
      {{"x", "y"}, "[x-y, y^2-1]", true, "OK"},
      {{"x", "y"}, "[x^2, y]", true, "OK"},
      {{"x", "y"}, "[x^2-y, x*y-1, y^2-x]", true, "OK"},
      {{"x", "y", "z"}, "[x-z-1, y-z, z^2-2]", true, "OK"},
      {{"x", "y"}, "[1]", true, "No complex solution"},
      {{"x", "y"}, "[x^2-1]", true, kInf},
      {{"x", "y"}, "[x^2*y-x, x*y^2-y]", true, kInf},
  };
  const bool singular = qk_have("Singular");
  if (singular) {
    /* Katsura 3, and the same with one constant changed: the staircase
     * stays, the ideal is no longer the one the basis describes */
    Names k = {"a", "b", "c", "d"};
    std::string gb = singular_basis(k, "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, "
                                      "b^2+2*a*c+2*b*d-c", false).gb;
    cases.push_back({k, gb, true, "OK"});
    cases.push_back({k, gb.substr(0, gb.size() - 1) + "+1]", false, kNot});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.gb);
    if (singular) {
      EXPECT_EQ(singular_is_gb(c.vars, c.gb), c.is_gb);
    }
    for (int forced = 0; forced < 2; forced++) {
      qk_zd_state_init(&s);
      set_ring(c.vars, PP_ORDER_DRL);
      if (forced)
        qk_internal_predict_g_forced(&s, read_gb(c.gb), 0);
      else
        qk_internal_predict_g(&s, read_gb(c.gb), 0);
      EXPECT_STREQ(s.error, c.error) << forced;
      if (!c.is_gb) {
        EXPECT_EQ(s.iszdim, 0);
        EXPECT_EQ(s.dimquo, -1);
      }
    }
  }
}

TEST_F(ZdTest, PredictionSepVectors) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  qk_internal_predict_g(&s, read_gb("[x-y, y^2-1]"), 0);
  ASSERT_EQ(s.sep_vector.dim, 2u);
  EXPECT_EQ(qk_str(&s.sep_vector.elts[0]), "0");
  EXPECT_EQ(qk_str(&s.sep_vector.elts[1]), "1");
  qk_zd_state_init(&s);
  qk_internal_predict_g(&s, read_gb("[x^2-1, y^2-1]"), 0);
  EXPECT_EQ(qk_str(&s.sep_vector.elts[0]), "1");
  EXPECT_EQ(qk_str(&s.sep_vector.elts[1]), "2");
}

/* A prime dividing a leading coefficient makes an inverse of 0: the
 * prediction runs modulo another prime and leaves the current one. */
TEST_F(ZdTest, PredictionChangesABadPrime) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  const u32 p = _lzp_prime;
  std::string gb = "[y^2-2, " + std::to_string(p) + "*x-y]";
  qk_internal_predict_g(&s, read_gb(gb), 0);
  EXPECT_EQ(_lzp_prime, p);
  EXPECT_EQ(s.iszdim, 1);
  EXPECT_EQ(s.dimquo, 2);
  EXPECT_EQ(s.deg_rad, 2);
  EXPECT_EQ(s.sepvar, 1);
}

TEST_F(ZdTest, NewtonIdentitiesGiveTheMonicPolynomial) {
  /* roots 1, 2, 3: power sums 3, 6, 14, 36; T^3 - 6T^2 + 11T - 6 */
  vect_bz S, P;
  vect_bz_init_d(&S, 4);
  vect_bz_init_d(&P, 4);
  const long ps[] = {3, 6, 14, 36};
  bz_t E;
  bz_init_i(&E, 5);
  for (int i = 0; i < 4; i++) bz_set_i(&S.elts[i], 5 * ps[i]);
  newton_to_coefs(&P, &S, &E);
  const long want[] = {1, -6, 11, -6};
  ASSERT_GT(mpz_sgn(&P.elts[0]), 0);
  for (int i = 0; i < 4; i++) {
    bz_t w;
    bz_init_i(&w, want[i]);
    bz_dmul(&w, &P.elts[0]);
    EXPECT_EQ(qk_str(&P.elts[i]), qk_str(&w)) << i;
  }
}

TEST_F(ZdTest, TracesRurOfX2Minus2) {
  set_ring({"x"}, PP_ORDER_DRL);
  st_bz st;
  st_pp_bz_init_gr(&st, read_gb("[x^2-2]"));
  st_pp_bz_compute_traces(&st);
  rur_bz U;
  rur_bz_compute(&U, &st, 0, -1, nullptr);
  RurText r = rur_text(&U);
  if (!qk_have_gp()) GTEST_SKIP();
  std::string sc = "print([" + r.f + "," + r.den + "," + r.nums[0] + "])";
  EXPECT_EQ(qk_lines(qk_gp(sc)).back(), "[T^2 - 2, 2*T, 2*T^2]");
}

struct RurCase {
  const char *name;
  Names vars;
  const char *ideal;
  int real;
};

/* Singular's basis of the case, predicted into s; the dimensions are
 * checked against Singular's. */
list_smp_bz *predicted_basis(const RurCase &c, qk_zd_state *s) {
  SingularBasis sb = singular_basis(c.vars, c.ideal);
  set_ring(c.vars, PP_ORDER_DRL);
  qk_zd_state_init(s);
  list_smp_bz *G = read_gb(sb.gb);
  qk_internal_predict_g(s, G, 0);
  EXPECT_EQ(s->dimquo, sb.vdim);
  EXPECT_EQ(s->deg_rad, sb.radical);
  return G;
}

/* The traces road on every separating element the prediction picks. */
TEST_F(ZdTest, TracesRurSatisfiesTheSystem) {
  if (!qk_have("Singular") || !qk_have_gp()) GTEST_SKIP() << "Singular or gp missing";
  const RurCase cases[] = {
      {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3", 2},
      {"example B", {"x", "y"}, "x^2-2, y^2", 2},
      {"example C", {"x", "y"}, "x^2-1, y^2-1", 4},
      {"double point", {"x", "y"}, "(x-1)^2*(x+2), y^2-x", 2},
      {"katsura 3", {"a", "b", "c", "d"},
       "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c", 6},
  };
  for (const RurCase &c : cases) {
    SCOPED_TRACE(c.name);
    list_smp_bz *G = predicted_basis(c, &s);
    ASSERT_FALSE(HasFailure());
    st_bz st;
    st_pp_bz_init_gr(&st, G);
    st_pp_bz_compute_traces(&st);
    rur_bz U;
    rur_bz_compute(&U, &st, s.sepvar, -1, &s.sep_vector);
    EXPECT_EQ(gp_check(c.vars, c.ideal, rur_text(&U)), "ok " + std::to_string(c.real));
  }
}

/* Two RURs term by term: polynomials, numerators, denominators. */
void expect_same_rur(const rur_bz &A, const rur_bz &B) {
  for (u32 j = 0; j < default_pp_ring.nvars + 2; j++) {
    SCOPED_TRACE(j);
    ASSERT_EQ(A.polys[j].dim, B.polys[j].dim);
    for (u64 k = 0; k < A.polys[j].dim; k++)
      EXPECT_EQ(qk_str(&A.polys[j].elts[k]), qk_str(&B.polys[j].elts[k]));
    EXPECT_EQ(qk_str(&A.nums.elts[j]), qk_str(&B.nums.elts[j]));
    EXPECT_EQ(qk_str(&A.dens.elts[j]), qk_str(&B.dens.elts[j]));
  }
}

/* The trace rows through the multiplication table against the dense
 * matrix of t: the very same RUR, on the prediction's separating element
 * and on a form, shape lemma or not (points of multiplicity 2 and 3 where
 * lines of both products meet). */
TEST_F(ZdTest, TracesRurTableStepsMatchTheMatrix) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular missing";
  const RurCase cases[] = {
      {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3", 2},
      {"example B", {"x", "y"}, "x^2-2, y^2", 2},
      {"double point", {"x", "y"}, "(x-1)^2*(x+2), y^2-x", 2},
      {"katsura 3", {"a", "b", "c", "d"},
       "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c", 6},
      {"line grid", {"x", "y"},
       "(x-y)*(x+y-2)*(2*x-3*y+1)*(x+5*y-7)*(3*x+y+4), (y-1)*(x-2*y+1)*(4*x+y-3)*(x-7*y+2)*(5*x-y+9)", -1},
      {"dense", {"x", "y", "z"}, "3*x^2-5*y*z+7*x-2, 2*y^2+x*z-11*y+4, 5*z^2-3*x*y+z-9", -1},
  };
  const i32 saved = qk_tune.rur_table_steps;
  for (const RurCase &c : cases) {
    SCOPED_TRACE(c.name);
    list_smp_bz *G = predicted_basis(c, &s);
    ASSERT_FALSE(HasFailure());
    vect_bz form;
    vect_bz_init_d(&form, c.vars.size());
    for (u64 i = 0; i < form.dim; i++) bz_set_i(&form.elts[i], (long)(2 * i + 1) * (i % 2 ? -1 : 1));
    const struct {
      i32 var;
      vect_bz *v;
    } seps[] = {{s.sepvar, &s.sep_vector}, {-1, &form}, {0, nullptr}};
    for (const auto &sep : seps) {
      SCOPED_TRACE(sep.var);
      rur_bz U[2];
      for (i32 steps = 0; steps < 2; steps++) {
        qk_tune.rur_table_steps = steps;
        st_bz st;
        st_pp_bz_init_gr(&st, G);
        st_pp_bz_compute_traces(&st);
        rur_bz_compute(&U[steps], &st, sep.var, -1, sep.v);
      }
      qk_tune.rur_table_steps = saved;
      expect_same_rur(U[0], U[1]);
    }
  }
}

/* The multi-modular road where the shape lemma holds, on the prediction's
 * separating variable or form, against the same checks. */
TEST_F(ZdTest, MultiModularRurSatisfiesTheSystem) {
  if (!qk_have("Singular") || !qk_have_gp()) GTEST_SKIP() << "Singular or gp missing";
  const RurCase cases[] = {
      {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3", 2},
      {"example C", {"x", "y"}, "x^2-1, y^2-1", 4},
      {"katsura 3", {"a", "b", "c", "d"},
       "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c", 6},
      {"dense", {"x", "y", "z"}, "3*x^2-5*y*z+7*x-2, 2*y^2+x*z-11*y+4, 5*z^2-3*x*y+z-9", -1},
  };
  for (const RurCase &c : cases) {
    SCOPED_TRACE(c.name);
    list_smp_bz *G = predicted_basis(c, &s);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(s.shape_lemma, 1);
    st_bz st;
    rur_bz U;
    rur_bz_compute_mm(&U, 0, G, &st, s.sepvar, -1, &s.sep_vector);
    std::string got = gp_check(c.vars, c.ideal, rur_text(&U));
    if (c.real >= 0)
      EXPECT_EQ(got, "ok " + std::to_string(c.real));
    else
      EXPECT_EQ(got.substr(0, 3), "ok ");
  }
}

/* Power steps through t's matrix modulo p against the table alone: the
 * very same RUR, on forms over three and four variables. */
TEST_F(ZdTest, MultiModularStepMatrixMatchesTheTable) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular missing";
  const RurCase cases[] = {
      {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3", 2},
      {"katsura 3", {"a", "b", "c", "d"},
       "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c", 6},
      {"dense", {"x", "y", "z"}, "3*x^2-5*y*z+7*x-2, 2*y^2+x*z-11*y+4, 5*z^2-3*x*y+z-9", -1},
      {"noon 3", {"x", "y", "z"},
       "10*x*(y^2+z^2)-11*x+10, 10*y*(x^2+z^2)-11*y+10, 10*z*(x^2+y^2)-11*z+10", -1},
  };
  const i32 saved = qk_tune.rur_mm_step_matrix;
  for (const RurCase &c : cases) {
    SCOPED_TRACE(c.name);
    list_smp_bz *G = predicted_basis(c, &s);
    ASSERT_FALSE(HasFailure());
    vect_bz form;
    vect_bz_init_d(&form, c.vars.size());
    for (u64 i = 0; i < form.dim; i++) bz_set_i(&form.elts[i], (long)(3 * i + 1) * (i % 2 ? -1 : 1));
    const struct {
      i32 var;
      vect_bz *v;
    } seps[] = {{s.sepvar, &s.sep_vector}, {-1, &form}};
    for (const auto &sep : seps) {
      SCOPED_TRACE(sep.var);
      rur_bz U[2];
      for (i32 m = 0; m < 2; m++) {
        qk_tune.rur_mm_step_matrix = m;
        st_bz st;
        rur_bz_compute_mm(&U[m], 0, G, &st, sep.var, -1, sep.v);
      }
      qk_tune.rur_mm_step_matrix = saved;
      expect_same_rur(U[0], U[1]);
    }
  }
}

TEST_F(ZdTest, MultiModularRurOfALine) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  st_bz st;
  rur_bz U;
  rur_bz_compute_mm(&U, 5, read_gb("[x-y, y^2-2]"), &st, 1, -1, nullptr);
  EXPECT_EQ(_mlzpnb, 2u); /* the last passes run on two primes */
  if (!qk_have_gp()) GTEST_SKIP();
  RurText r = rur_text(&U);
  std::string sc = "print([" + r.f + "," + r.den + "/(" + r.nums[0] + ")," + r.nums[0] + "/(" + r.nums[1] + ")])";
  EXPECT_EQ(qk_lines(qk_gp(sc)).back(), "[T^2 - 2, 1/2*T, 1]");
}

/* A pass whose every reconstruction succeeded is checked by a pass of two
 * primes, not by another block: the RUR of a line is exact after the
 * first block of 32, stable after two more primes, and the three counting
 * passes compute nothing. */
TEST_F(ZdTest, MultiModularRurChecksAReconstructedBlockWithTwoPrimes) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  std::string text;
  {
    OutputCapture cap;
    alg_verb = 2;
    st_bz st;
    rur_bz U;
    rur_bz_compute_mm(&U, 32, read_gb("[x-y, y^2-2]"), &st, 1, -1, nullptr);
    alg_verb = 0;
    text = OutputCapture::text;
  }
  std::string seen;
  for (size_t at = 0; (at = text.find("PosPrime : ", at)) != std::string::npos; at++)
    seen += std::to_string(std::stoul(text.substr(at + 11))) + " ";
  EXPECT_EQ(seen, "32 34 36 38 40 ");
}

/* The characteristic polynomial of the last variable, against the
 * hand-made figures (multiplicities kept). */
TEST_F(ZdTest, CharacteristicPolynomialOfTheLastVariable) {
  const struct {
    const char *gb, *want;
  } cases[] = {
      {"[x-y, y^2-3]", "[y^2 - 3]"},
      {"[x^2-y-1, y^2-x-3]", "[y^4 - 6*y^2 - y + 8]"},
      {"[x^2-2, y^2]", "[y^4]"},
      {"[x^2-1, 2*y^2-y]", "[y^4 - y^3 + 1/4*y^2]"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.gb);
    set_ring({"x", "y"}, PP_ORDER_DRL);
    sup_bz S;
    qk_charpol_var(&S, read_gb(c.gb));
    EXPECT_STREQ(default_upp_ring.names[0], "y");
    if (!qk_have_gp()) continue;
    std::string p = "(0";
    for (list_mon_upp_bz_node *t = S.head; t; t = t->next)
      p += "+(" + qk_str(&t->elt->coef) + ")*y^" + std::to_string(t->elt->deg);
    EXPECT_EQ(qk_lines(qk_gp("print([" + p + ")/pollead(" + p + "))])")).back(), c.want);
  }
}

}  // namespace

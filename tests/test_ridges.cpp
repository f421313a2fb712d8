/* Ridge plots run as a host runs them ("RIDGESPLOT", "GTEST"): every box
 * holds one point of the curve on its line (PARI/GP's polsturm and the
 * sign of the square-free restriction), the boxes
 * of a line are as many as PARI/GP's polsturm counts in ]0, 1], and each
 * constraint value has the sign GP finds at the point. */
#include <gtest/gtest.h>
#include <mpfi.h>
#include <mpfr.h>
#include <string.h>

#include "QKExport/qk_host.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "QKExport/ridges.h"
#include "curve_test_util.h"

namespace {

struct Ridges : ::testing::Test {
  void SetUp() override { fresh(); }
  void TearDown() override { qk_reset_all(); }
  static void fresh() {
    qk_reset_all();
    set_qk_verbose(0);
    curve_ring();
  }
};

smp_bz *new_smp(const std::string &gp_expr) {
  smp_bz *p = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
  curve_read(p, curve_text(curve_terms(gp_expr)));
  return p;
}

/* The system's curve and constraints, as a host imports them. */
void load(const std::string &f, const std::vector<std::string> &C) {
  list_smp_bz_append(qk_get_default_grob(), new_smp(f));
  for (const std::string &c : C) list_smp_bz_append(qk_get_default_ineqs_m(), new_smp(c));
}

struct RidgeCase {
  const char *name;
  const char *f;
  std::vector<std::string> C;
  int k;
};

/* The boxes, line by line: for each direction (x fixed, then y fixed) and
 * each line i = 0 .. 2^k, GP's count of boxes; each box checked. */
void check_plot(const RidgeCase &c) {
  const std::string w0 = c.name;
  const list_vect_ibfr *out = qk_get_default_tci_ords();
  const int N = 1 << c.k;
  std::vector<std::string> at;
  mpq_t x;
  mpq_init(x);
  for (int i = 0; i <= N; i++) {
    mpq_set_ui(x, i, N);
    mpq_canonicalize(x);
    at.push_back(qk_qstr(x));
  }
  const char *names[2] = {"x", "y"};
  /* the boxes, with GP's script for the constraint signs */
  std::string script = "default(realprecision,100); f=if(1," + std::string(c.f) + "); C=[";
  for (size_t t = 0; t < c.C.size(); t++) script += (t ? "," : "") + std::string("if(1,") + c.C[t] + ")";
  script += "];\n";
  std::vector<const vect_ibfr *> boxes;
  std::vector<LinePoint> pts;
  const list_vect_ibfr_node *n = out->head;
  for (int vs = 0; vs < 2; vs++) {
    const int vf = 1 - vs;
    std::vector<int> counts;
    /* polsturm on [0, 1], the root 0 left out */
    std::string s = "f=if(1," + std::string(c.f) + ");";
    for (const std::string &a : at)
      s += "g=subst(f," + std::string(names[vs]) + "," + a + "); print(if(g==0,-1,polsturm(g,[0,1])-(subst(g," +
           names[vf] + ",0)==0)));";
    for (const std::string &l : qk_lines(qk_gp(s + "\n"))) counts.push_back(atoi(l.c_str()));
    ASSERT_EQ(counts.size(), at.size()) << w0;
    for (int i = 0; i <= N; i++) {
      std::string w = w0 + " v" + std::to_string(vs) + " line " + at[i];
      mpq_set_ui(x, i, N);
      mpq_canonicalize(x);
      for (int m = 0; m < counts[i]; m++, n = n->next) {
        ASSERT_NE(n, nullptr) << w << ": missing boxes";
        const vect_ibfr *b = n->elt;
        ASSERT_EQ(b->dim, 2 + c.C.size()) << w;
        const ibfr_t *X = &b->elts[vs], *Y = &b->elts[vf];
        EXPECT_TRUE(mpfr_cmp_q(&X->left, x) == 0 && mpfr_cmp_q(&X->right, x) == 0) << w;
        mpq_t l, r;
        mpq_inits(l, r, NULL);
        mpfr_get_q(l, &Y->left);
        mpfr_get_q(r, &Y->right);
        EXPECT_TRUE(mpq_sgn(r) > 0 && mpq_sgn(l) >= 0 && mpq_cmp_ui(r, 1, 1) <= 0) << w;
        pts.push_back({names[vs], at[i], names[vf], qk_qstr(l), qk_qstr(r)});
        /* GP's point in the box, the constraints there scaled as the
         * kernel scales them */
        script += "g=subst(f," + std::string(names[vs]) + "," + at[i] + "); R=polrootsreal(g); l=" +
                  qk_qstr(l) + "; r=" + qk_qstr(r) + "; z=0; for(j=1,#R, if(R[j]>=l-10^-90 && R[j]<=r+10^-90, z=R[j])); " +
                  "for(t=1,#C, d=poldegree(C[t]," + names[vs] + "); v=subst(subst(C[t]," + names[vs] + "," + at[i] +
                  ")," + names[vf] + ",z)*2^(" + std::to_string(c.k) + "*d); print(if(abs(v)<10^-60,0,sign(v))); printf(\"%.60e\\n\", v));\n";
        boxes.push_back(b);
        mpq_clears(l, r, NULL);
      }
    }
  }
  EXPECT_EQ(n, nullptr) << w0 << ": boxes beyond the counted ones";
  std::vector<int> one = gp_points_hold_one_root(c.f, pts);
  ASSERT_EQ(one.size(), pts.size()) << w0;
  for (size_t j = 0; j < pts.size(); j++)
    EXPECT_EQ(one[j], 1) << w0 << " " << pts[j].var << " = " << pts[j].at << ": [" << pts[j].l << ", "
                         << pts[j].r << "]";
  if (c.C.empty()) return;
  std::vector<std::string> v = qk_lines(qk_gp(script));
  ASSERT_EQ(v.size(), 2 * boxes.size() * c.C.size()) << w0;
  size_t q = 0;
  for (const vect_ibfr *b : boxes)
    for (size_t t = 0; t < c.C.size(); t++, q += 2) {
      const ibfr_t *I = &b->elts[2 + t];
      int sg = atoi(v[q].c_str());
      if (sg == 0) {
        EXPECT_TRUE(mpfr_zero_p(&I->left) && mpfr_zero_p(&I->right)) << w0 << " constraint " << t;
        continue;
      }
      EXPECT_EQ(mpfi_is_strictly_pos(I) ? 1 : mpfi_is_strictly_neg(I) ? -1 : 0, sg)
          << w0 << " constraint " << t;
      mpfr_t val, eps, t2;
      mpfr_inits2(250, val, eps, t2, (mpfr_ptr)0);
      std::string text;
      for (char ch : v[q + 1])
        if (ch != ' ') text.push_back(ch); /* GP writes "1.5 e-1" */
      mpfr_set_str(val, text.c_str(), 10, MPFR_RNDN);
      /* GP's value is good to about 60 digits */
      mpfr_abs(eps, val, MPFR_RNDU);
      mpfr_mul_2si(eps, eps, -150, MPFR_RNDU);
      mpfr_add(t2, val, eps, MPFR_RNDU);
      EXPECT_LE(mpfr_cmp(&I->left, t2), 0) << w0 << " constraint " << t;
      mpfr_sub(t2, val, eps, MPFR_RNDD);
      EXPECT_GE(mpfr_cmp(&I->right, t2), 0) << w0 << " constraint " << t;
    }
}

const RidgeCase kCases[] = {
    /* a circle through the sides of the square; constraints vanishing
     * on lines, and a constant one */
    {"circle", "(8*x-4)^2+(8*y-4)^2-36", {"2*x-1", "x-y", "3"}, 3},
    /* the node (1/2, 1/2) lies on a line of each family, and the line
     * y = 1/2 meets the curve at x = 0 too, which is not listed */
    {"node", "(2*y-1)^2-(2*x-1)^2*(2*x)", {"2*y-1"}, 3},
    {"cubic", "4*y-4*x^3-4*x*y^2+1", {}, 4},
    {"no point in the square", "x^2+y^2+1", {}, 2},
    {"two lines only", "4*x^2+4*y^2-3", {"x"}, 0},
    /* the line y = 1/2 lies on the curve: skipped */
    {"line on the curve", "(2*y-1)*(x-y)", {}, 2},
};

TEST_F(Ridges, BoxesOnEveryLineAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const RidgeCase &c : kCases) {
    fresh();
    load(c.f, c.C);
    set_tci_params(2, 0, 0, 0, 0, c.k, 31);
    qk_run_algo("RIDGESPLOT");
    ASSERT_STREQ(qk_get_error(), "OK") << c.name;
    check_plot(c);
  }
}

/* GTEST: the plot with k = 10, 1025 lines each way, after the system
 * is prepared as a Groebner basis; it leaves the kernel silent. */
TEST_F(Ridges, GtestPlotsTenLevels) {
  load("2*x-2*y-1", {"y"});
  set_qk_verbose(1);
  qk_run_algo("GTEST");
  ASSERT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(alg_verb, 0);
  EXPECT_EQ(time_verb, 0);
  /* y = x - 1/2: the vertical lines x = i/1024 > 1/2 and the horizontal
   * lines y = i/1024 <= 1/2 each meet it once */
  const list_vect_ibfr *out = qk_get_default_tci_ords();
  EXPECT_EQ(out->count, 512u + 513u);
  for (const list_vect_ibfr_node *n = out->head; n != nullptr; n = n->next) {
    const vect_ibfr *b = n->elt;
    mpfr_t d;
    mpfr_init2(d, 200);
    mpfr_sub(d, &b->elts[0].left, &b->elts[1].right, MPFR_RNDD);
    EXPECT_LE(mpfr_cmp_d(d, 0.5), 0);
    mpfr_sub(d, &b->elts[0].right, &b->elts[1].left, MPFR_RNDU);
    EXPECT_GE(mpfr_cmp_d(d, 0.5), 0);
    /* the constraint y: 0 exactly on the line y = 0 */
    EXPECT_GE(mpfr_sgn(&b->elts[2].left), 0);
  }
}

TEST_F(Ridges, RefusesEmptySystemsAndLevelsOutOfRange) {
  for (const char *cmd : {"GTEST", "RIDGESPLOT"}) {
    fresh();
    set_tci_params(2, 0, 0, 0, 0, 2, 31);
    qk_run_algo(cmd);
    EXPECT_STREQ(qk_get_error(), "Empty system: no curve to plot") << cmd;
  }
  for (i32 k : {31, 40, -1}) {
    fresh();
    load("x-y", {});
    set_tci_params(2, 0, 0, 0, 0, k, 31);
    qk_run_algo("RIDGESPLOT");
    EXPECT_STREQ(qk_get_error(), ("Ridge plot needs 0 <= k <= 30 (k = " + std::to_string(k) + ")").c_str());
    EXPECT_EQ(qk_get_default_tci_ords()->count, 0u);
    /* nothing is broken: the next plot runs */
    set_tci_params(2, 0, 0, 0, 0, 1, 31);
    qk_run_algo("RIDGESPLOT");
    EXPECT_STREQ(qk_get_error(), "OK");
    EXPECT_EQ(qk_get_default_tci_ords()->count, 4u); /* (1/2,1/2) twice, (1,1) twice */
  }
  qk_reset_all();
  set_qk_verbose(0);
  char *x[] = {(char *)"x"};
  pp_ring_init_set(x, 1, PP_ORDER_DRL);
  smp_bz *p = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
  curve_read(p, "2*x-1");
  list_smp_bz_append(qk_get_default_grob(), p);
  set_tci_params(2, 0, 0, 0, 0, 2, 31);
  qk_run_algo("RIDGESPLOT");
  EXPECT_STREQ(qk_get_error(), "Ridge plot needs a ring of two variables");
}

/* Every box of a plot, its ends as exact rationals. */
std::string plot_text(const list_vect_ibfr *L) {
  std::string t;
  mpq_t q;
  mpq_init(q);
  for (const list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next) {
    t += "[";
    for (u32 i = 0; i < n->elt->dim; i++)
      for (mpfr_srcptr e : {&n->elt->elts[i].left, &n->elt->elts[i].right}) {
        mpfr_get_q(q, e);
        t += qk_qstr(q) + " ";
      }
    t += "]";
  }
  mpq_clear(q);
  return t;
}

/* The plot of a system is that of its first polynomial, the others left
 * out and counted on the error stream when the verbosity allows; a third
 * variable in the plotted curve or a constraint is refused, since its
 * exponents would be left out. */
TEST_F(Ridges, PlotsTheFirstPolynomialAndRefusesAThirdVariable) {
  const RidgeCase line = {"line", "2*x-2*y-1", {"y"}, 2};
  for (const char *cmd : {"GTEST", "RIDGESPLOT"}) {
    fresh();
    load(line.f, line.C);
    set_tci_params(2, 0, 0, 0, 0, line.k, 31);
    qk_run_algo(cmd);
    ASSERT_STREQ(qk_get_error(), "OK") << cmd;
    const std::string alone = plot_text(qk_get_default_tci_ords());
    for (i32 verbose : {0, 1}) {
      fresh();
      load(line.f, line.C);
      /* of a higher degree: "GTEST" sorts the system, the line stays first */
      load("x^2+y^2-1", {});
      load("x*y-3", {});
      set_tci_params(2, 0, 0, 0, 0, line.k, 31);
      set_qk_verbose(verbose);
      std::string err = stderr_written_by([&] { qk_run_algo(cmd); });
      ASSERT_STREQ(qk_get_error(), "OK") << cmd;
      EXPECT_EQ(plot_text(qk_get_default_tci_ords()), alone) << cmd;
      EXPECT_EQ(err.find("Ridge plot studies the first polynomial of the system: 2 more left out") != std::string::npos,
                verbose > 0)
          << cmd << err;
      if (strcmp(cmd, "RIDGESPLOT") == 0 && qk_have_gp()) check_plot(line);
    }
    for (int in_constraint = 0; in_constraint < 2; in_constraint++) {
      qk_reset_all();
      set_qk_verbose(0);
      char *xyz[] = {(char *)"x", (char *)"y", (char *)"z"};
      pp_ring_init_set(xyz, 3, PP_ORDER_DRL);
      smp_bz *f = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap), *c = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
      curve_read(f, in_constraint ? "x-y" : "x-y*z");
      curve_read(c, in_constraint ? "y*z" : "x");
      list_smp_bz_append(qk_get_default_grob(), f);
      list_smp_bz_append(qk_get_default_ineqs_m(), c);
      set_tci_params(2, 0, 0, 0, 0, 1, 31);
      qk_run_algo(cmd);
      EXPECT_STREQ(qk_get_error(), "A polynomial involves more than the variables x, y") << cmd << in_constraint;
      EXPECT_EQ(qk_get_default_tci_ords()->count, 0u) << cmd;
    }
    /* a polynomial left out may hold any variable */
    qk_reset_all();
    set_qk_verbose(0);
    char *xyz[] = {(char *)"x", (char *)"y", (char *)"z"};
    pp_ring_init_set(xyz, 3, PP_ORDER_DRL);
    for (const char *t : {line.f, "z^2-2", "y"}) {
      smp_bz *p = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
      curve_read(p, t);
      list_smp_bz_append(strcmp(t, "y") == 0 ? qk_get_default_ineqs_m() : qk_get_default_grob(), p);
    }
    set_tci_params(2, 0, 0, 0, 0, line.k, 31);
    qk_run_algo(cmd);
    ASSERT_STREQ(qk_get_error(), "OK") << cmd;
    EXPECT_EQ(plot_text(qk_get_default_tci_ords()), alone) << cmd;
  }
}

}  // namespace

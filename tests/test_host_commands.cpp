/* The command table and the univariate commands run as a host runs them:
 * inputs in the solver state, qk_run_algo, results in the default lists,
 * checked against PARI/GP's roots and constraint values. */
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>

#include <array>
#include <utility>
#include <limits.h>
#include <mpfr.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QKExport/qk_commands.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "polynomials/sp_size.h"
#include "runtime/qk_asan.h"
#include "runtime/qkerror.h"
#include "runtime/qkfail.h"
#include "constraint_test_util.h"
#include "zerodim_test_util.h"

namespace {

struct HostCommands : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override {
    set_qk_groebner(nullptr);
    qk3_disable();
    qk_reset_all();
  }
};

bool same_interval(const ibfr_t *a, const ibfr_t *b) {
  return mpfr_equal_p(&a->left, &b->left) && mpfr_equal_p(&a->right, &b->right);
}

/* The oracle roots inside a box (one-entry vector); -1 unless exactly one. */
int box_match(const std::vector<CtRoot> &roots, const vect_ibfr *box) {
  int found = -1;
  for (size_t j = 0; j < roots.size(); j++)
    if (mpfr_cmp(roots[j].x, &box->elts[0].left) >= 0 && mpfr_cmp(roots[j].x, &box->elts[0].right) <= 0) {
      if (found >= 0) return -1;
      found = (int)j;
    }
  return found;
}

std::vector<vect_ibfr *> boxes(const list_vect_ibfr *L) {
  std::vector<vect_ibfr *> v;
  for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next) v.push_back(n->elt);
  return v;
}

struct UCase {
  const char *command;
  const char *P;
  std::vector<std::string> C;
  i32 precisol;
  long lo, hi; /* search interval lo/2^4 .. hi/2^4 for the I commands */
};

const UCase kCases[] = {
    {"UISOLE", "x^2-2", {"x", "x-1", "3", "x^2-2+x*(x^2-2)"}, 30, 0, 0},
    {"UISOLE", "prod(i=1,6,x-i)*(x^2-3)", {"x-3", "(x-3)*(x-5)", "x^2-10"}, 80, 0, 0},
    {"UISOLES", "(2*x-1)*(2^21*x-2^20-1)*(x^2-5)", {"2*x-1", "x"}, 10, 0, 0},
    {"UISOLE01", "(3*x-1)*(5*x-4)*(x-7)*(x+1)", {"3*x-1", "2*x-1"}, 40, 0, 0},
    {"UISOLE01S", "(3*x-1)*(5*x-4)*(x-7)*(x+1)", {"15*x-8"}, 40, 0, 0},
    {"UISOLEI", "x^5-5*x^3+4*x", {"x+1"}, 20, -24, 17},
    {"UREFINEI", "x^5-5*x^3+4*x", {}, 300, 20, 40},
    {"UISOLE", "x^4+1", {"x"}, 20, 0, 0},
    /* a constraint of degree above the polynomial's, and a zero one */
    {"UISOLE", "x^2-x-1", {"x^9-3", "0"}, 12, 0, 0},
};

/* Every box holds one root of the range, in increasing order, and every
 * value has the oracle's sign and holds its value. */
TEST_F(HostCommands, UnivariateCommandsAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const UCase &c : kCases) {
    std::string what = std::string(c.command) + " " + c.P;
    qk_reset_all();
    set_qk_verbose(0);
    set_qk_precisol(c.precisol);
    ct_sup(qk_get_default_up(), c.P);
    ct_list(qk_get_default_ineqs_u(), c.C);
    std::string range;
    if (strstr(c.command, "01")) range = "[0,1]";
    if (c.lo != c.hi) range = ct_search_interval(c.lo, c.hi);
    std::vector<CtRoot> all = ct_oracle(c.P, c.C);
    std::string count = qk_gp(std::string("print(polsturm(") + c.P + (range.empty() ? "" : "," + range) + "))\n");
    mpfr_prec_t p0 = mpfr_get_default_prec();
    qk_run_algo(c.command);
    EXPECT_EQ(mpfr_get_default_prec(), p0) << what;
    ASSERT_STREQ(qk_get_error(), "OK") << what;
    std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
    std::vector<vect_ibfr *> Bu = boxes(qk_get_default_sols_eqs_u());
    std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
    EXPECT_EQ(std::to_string(B.size()), qk_lines(count)[0]) << what;
    ASSERT_EQ(Bu.size(), B.size()) << what;
    ASSERT_EQ(V.size(), c.C.empty() ? 0u : B.size()) << what;
    int last = -1;
    for (size_t j = 0; j < B.size(); j++) {
      EXPECT_TRUE(same_interval(&B[j]->elts[0], &Bu[j]->elts[0])) << what;
      EXPECT_NE(B[j], Bu[j]) << what << ": the two lists share a vector";
      int m = box_match(all, B[j]);
      ASSERT_GE(m, 0) << what << " box " << j;
      /* whole line and search intervals increasing; [0, 1] either way */
      if (!strstr(c.command, "01")) {
        EXPECT_GT(m, last) << what;
      }
      last = m;
      EXPECT_TRUE(ct_rel_diam_le(&B[j]->elts[0], (u32)c.precisol + 1)) << what;
      if (c.C.empty()) continue;
      ASSERT_EQ(V[j]->dim, c.C.size());
      bool refined = c.command[strlen(c.command) - 1] != 'S';
      for (size_t i = 0; i < c.C.size(); i++) {
        std::string w = what + " constraint " + std::to_string(i) + " root " + std::to_string(j);
        ct_check_entry(&V[j]->elts[i], all[m], i, w);
        if (refined) {
          EXPECT_TRUE(ct_rel_diam_le(&V[j]->elts[i], (u32)c.precisol + 2)) << w;
        }
      }
    }
  }
}

/* The root limit keeps the first roots of the isolation order in all
 * three lists; 0 or a negative limit keeps none; on every road (the
 * kernel's, the engine's from 256 bits, the kernel's with the values
 * from 2^13 bits). */
TEST_F(HostCommands, RootLimit) {
  for (i32 precisol : {10, 300, 9000})
    for (i32 M : {-1, 0, 1, 2}) {
      SCOPED_TRACE(precisol);
      const u64 kept = M < 0 ? 0 : (u64)M;
      qk_reset_all();
      set_qk_verbose(0);
      qk3_enable();
      set_qk_precisol(precisol);
      ct_sup(qk_get_default_up(), "(x-1)*(x-2)*(x+3)");
      ct_list(qk_get_default_ineqs_u(), {"x"});
      set_qk_max_nb_roots(M);
      EXPECT_EQ(get_qk_max_nb_roots(), M);
      qk_run_algo("UISOLE");
      qk3_disable();
      ASSERT_STREQ(qk_get_error(), "OK");
      std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
      ASSERT_EQ(B.size(), kept);
      EXPECT_EQ(qk_get_default_sols_eqs_u()->count, kept);
      EXPECT_EQ(qk_get_default_sols_ineqs()->count, kept);
      if (kept == 0) {
        EXPECT_EQ(qk_get_default_sols_eqs()->head, nullptr);
      }
      /* each kept box holds a root, the same in both box lists */
      std::vector<vect_ibfr *> Bu = boxes(qk_get_default_sols_eqs_u());
      for (size_t j = 0; j < B.size(); j++) {
        EXPECT_TRUE(same_interval(&B[j]->elts[0], &Bu[j]->elts[0]));
        int holds = 0;
        for (long r : {-3L, 1L, 2L})
          holds += mpfr_cmp_si(&B[j]->elts[0].left, r) <= 0 && mpfr_cmp_si(&B[j]->elts[0].right, r) >= 0;
        EXPECT_EQ(holds, 1) << M;
      }
    }
}

/* The engine switch and the refine flag leave the kernel's boxes at
 * every precision, in the engine's window (256 bits to 2^13) too: a
 * search ("UISOLE", "UISOLEI") and the refinement of a given interval
 * ("UREFINEI") alike, each box as narrow as asked. */
TEST_F(HostCommands, UnivariateCommandsKeepTheKernelsRoadInTheEngineWindow) {
  auto run = [](const char *cmd, i32 precisol, bool engine) {
    qk_reset_all();
    set_qk_verbose(0);
    if (engine) qk3_enable();
    set_qk_precisol(precisol);
    ct_sup(qk_get_default_up(), "x^3-2");
    ct_list(qk_get_default_ineqs_u(), {"x^2-x", "x^5"});
    mpz_t a, b;
    mpz_init_set_si(a, 1);
    mpz_init_set_si(b, 2);
    qk_import_todo_interv_u_rn_bz(a, 0, b, 0);
    qk_run_algo(cmd);
    EXPECT_STREQ(qk_get_error(), "OK");
    std::string s = written_by([](FILE *f) { list_vect_ibfr_out(qk_get_default_sols_eqs(), f); });
    qk3_disable();
    return s;
  };
  /* -precisol n isolates with n + 2 bits: the engine's window is 254 to
   * 8189 asked bits */
  std::string plain = run("UISOLEI", 253, false);
  EXPECT_EQ(run("UISOLEI", 253, true), plain);
  EXPECT_EQ(run("UREFINEI", 253, true), plain);
  EXPECT_EQ(run("UISOLEI", 8189, true), run("UISOLEI", 8189, false));
  EXPECT_EQ(run("UREFINEI", 8189, true), run("UREFINEI", 8189, false));
  EXPECT_EQ(run("UREFINEI", 8190, true), run("UREFINEI", 8190, false));
  if (!qk_have_gp()) return;
  for (const char *cmd : {"UISOLEI", "UREFINEI", "UISOLE"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(run(cmd, 254, true), run(cmd, 254, false));
    run(cmd, 254, true);
    /* the oracle's numbers live on the kernel's heap: after the run */
    std::vector<CtRoot> all = ct_oracle("x^3-2", {"x^2-x", "x^5"});
    std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
    std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
    ASSERT_EQ(B.size(), 1u);
    ASSERT_EQ(V.size(), 1u);
    ASSERT_EQ(box_match(all, B[0]), 0);
    EXPECT_TRUE(ct_rel_diam_le(&B[0]->elts[0], 256));
    /* the constraint values are not divided by anything */
    for (size_t i = 0; i < 2; i++) {
      ct_check_entry(&V[0]->elts[i], all[0], i, "constraint " + std::to_string(i));
      EXPECT_TRUE(ct_rel_diam_le(&V[0]->elts[i], 256));
    }
  }
}

/* A search in the engine's window takes the kernel's road: with the
 * engine on, with or without constraints, the boxes and values are the
 * kernel's, power shapes x^z S(x^k) (roots read off S), clusters and
 * Chebyshev's many close roots alike: as many disjoint boxes as GP
 * counts roots, each with a sign change, as narrow as asked. */
TEST_F(HostCommands, SearchesTakeTheKernelsRoadInTheEngineWindow) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *t20 =
      "524288*x^20-2621440*x^18+5570560*x^16-6553600*x^14+4659200*x^12-2050048*x^10+549120*x^8-84480*x^6+6600*x^4-"
      "200*x^2+1";
  const struct {
    const char *P;
    std::vector<std::string> C;
    i32 precisol;
    bool kernel; /* the kernel's road taken with the engine on */
  } cases[] = {
      {"x^3000-3*x^1500+1", {}, 1000, true},
      {"x^1200-3*x^600+1", {"x-1", "x^2-2"}, 4000, true},
      {"x^1005-3*x^335-1", {"x"}, 300, true},
      {"x^6-3*x^3+1", {}, 1000, true},
      {t20, {}, 254, true},
      {t20, {"3*x^3-x+1"}, 8189, true},
      {"x^30-2*(2^20*x-1)^2", {}, 4000, true},
      {"x^30-2*(2^20*x-1)^2", {"x"}, 300, true},
  };
  auto gp_end = [](const __mpfr_struct *x) {
    mpz_t m;
    mpz_init(m);
    long e = (long)mpfr_get_z_2exp(m, x);
    std::string t = qk_str(m) + "," + std::to_string(-e);
    mpz_clear(m);
    return t;
  };
  auto run = [](const char *P, const std::vector<std::string> &C, i32 precisol, bool engine) {
    qk_reset_all();
    set_qk_verbose(0);
    if (engine) qk3_enable();
    set_qk_precisol(precisol);
    ct_sup(qk_get_default_up(), P);
    ct_list(qk_get_default_ineqs_u(), C);
    qk_run_algo("UISOLE");
    qk3_disable();
    EXPECT_STREQ(qk_get_error(), "OK");
    return written_by([](FILE *f) {
      list_vect_ibfr_out(qk_get_default_sols_eqs(), f);
      list_vect_ibfr_out(qk_get_default_sols_ineqs(), f);
    });
  };
  /* what each road promises: as many disjoint boxes as roots, each with
   * a sign change, as narrow as asked */
  auto expect_roots = [&gp_end](const auto &c) {
    std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
    /* the sign at m/2^E term by term on integers: few terms, exact */
    std::string script =
        "default(parisizemax, 2^30);\nsg(P,m,E)=my(d=poldegree(P));"
        "sign(sum(i=0,d,my(c=polcoeff(P,i));if(c,c*m^i*2^(E*(d-i)),0)));\n";
    EXPECT_EQ(std::to_string(B.size()), qk_lines(qk_gp(script + "print(polsturm(" + c.P + "))\n"))[0]);
    /* as many disjoint boxes as roots, each with a sign change */
    for (size_t j = 0; j < B.size(); j++) {
      const ibfr_t *b = &B[j]->elts[0];
      EXPECT_TRUE(ct_rel_diam_le(b, (u32)c.precisol + 1));
      if (j > 0) {
        EXPECT_TRUE(mpfr_less_p(&B[j - 1]->elts[0].right, &b->left)) << "boxes " << j - 1 << ", " << j;
      }
      script += "print(sg(" + std::string(c.P) + "," + gp_end(&b->left) + ")*sg(" + c.P + "," + gp_end(&b->right) +
                "));\n";
    }
    std::vector<std::string> counts = qk_lines(qk_gp(script));
    ASSERT_EQ(counts.size(), B.size());
    for (const std::string &l : counts) EXPECT_EQ(l, "-1");
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.P) + " at " + std::to_string(c.precisol));
    std::string kernel = run(c.P, c.C, c.precisol, false);
    expect_roots(c);
    std::string program = run(c.P, c.C, c.precisol, true);
    expect_roots(c);
    /* on the kernel's road with the engine on, the kernel's records */
    if (c.kernel) {
      EXPECT_EQ(program, kernel);
    }
  }
}

/* "UREFINEI" answers the roots inside the interval it is given, one,
 * several or none, at every precision: inside the engine's window and
 * past it the boxes hold the same roots. */
TEST_F(HostCommands, RefinementOfAnIntervalAnswersTheRootsInsideIt) {
  const struct {
    long lo, hi;
    u64 count;
  } cases[] = {{-32, 32, 3}, {4, 8, 0}, {8, 32, 1}};
  for (const auto &c : cases) {
    std::vector<double> engine_roots;
    /* -precisol n isolates with n + 2 bits: 8189 inside the engine's
     * window, 8190 past it */
    for (i32 precisol : {300, 8189, 8190}) {
      SCOPED_TRACE(precisol);
      qk_reset_all();
      set_qk_verbose(0);
      qk3_enable();
      set_qk_precisol(precisol);
      ct_sup(qk_get_default_up(), "x^3-2*x");
      ct_search_interval(c.lo, c.hi);
      qk_run_algo("UREFINEI");
      qk3_disable();
      EXPECT_STREQ(qk_get_error(), "OK");
      ASSERT_EQ(qk_get_default_sols_eqs()->count, c.count) << c.lo << " " << c.hi;
      std::vector<double> roots;
      for (vect_ibfr *b : boxes(qk_get_default_sols_eqs())) roots.push_back(mpfr_get_d(&b->elts[0].left, MPFR_RNDN));
      if (precisol == 8189) {
        engine_roots = roots;
      } else if (precisol == 8190) {
        EXPECT_EQ(roots, engine_roots);
      }
    }
  }
}

/* From 2^13 bits the univariate commands take the kernel's road with
 * constraints too, the values computed on the refined roots: on both
 * roads every box holds one root, as narrow as asked, and every value
 * holds GP's value (at more digits than the boxes), as narrow as the
 * engine gave them, with an exact sign: [0, 0] exactly where the
 * constraint vanishes (a factor shared with P, at an irrational or a
 * dyadic root), and a value that needs more bits than the roots (2^9000
 * (x^2-2) + 1 is 1 at the roots of x^2-2). */
TEST_F(HostCommands, HighPrecisionConstraintValuesHoldGpsValuesWithExactSigns) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *deg8 = "x^8-17*x^6+3*x^5+70*x^4-22*x^3-50*x^2+9*x+1";
  const struct {
    const char *command, *P;
    std::vector<std::string> C;
    i32 precisol;
    long lo, hi; /* search interval lo/2^4 .. hi/2^4 for the I commands */
    i32 M;       /* root limit, or -1 */
  } cases[] = {
      {"UISOLE", "x^2-2", {"3*x-1", "x^2-2", "x^3-2*x", "5", "0", "2^9000*(x^2-2)+1"}, 8191, 0, 0, -1},
      {"UISOLE", "(x^2-2)*(x-3)*(2*x-1)", {"(x-3)*(x+5)", "2*x-1", "x^2-2", "3*x-1"}, 12000, 0, 0, -1},
      {"UISOLES", "x^2-2", {"3*x-1", "x^3-2*x", "2^9000*(x^2-2)+1"}, 8191, 0, 0, -1},
      {"UISOLE", deg8, {"3*x-1", "x^2-2", "3*x^3-x+1"}, 8191, 0, 0, -1},
      {"UISOLE", deg8, {"3*x-1", "x^2-2", "3*x^3-x+1"}, 8191, 0, 0, 2},
      {"UISOLE01", "(3*x-1)*(5*x-4)*(x-7)*(x+1)", {"3*x-1", "2*x-1", "15*x-8"}, 12000, 0, 0, -1},
      {"UISOLE01S", "(3*x-1)*(5*x-4)*(x-7)*(x+1)", {"3*x-1", "15*x-8"}, 8191, 0, 0, -1},
      {"UISOLEI", "x^5-5*x^3+4*x", {"x+1", "x^2-1"}, 8191, -24, 17, -1},
      {"UREFINEI", "x^5-5*x^3+4*x", {"x-1", "x^2-4"}, 8191, 20, 40, -1},
  };
  for (const auto &c : cases)
    for (bool engine : {false, true}) {
      std::string what = std::string(c.command) + " " + c.P + " at " + std::to_string(c.precisol) +
                         (c.M >= 0 ? " M " + std::to_string(c.M) : "") + (engine ? " engine" : " kernel");
      SCOPED_TRACE(what);
      qk_reset_all();
      set_qk_verbose(0);
      if (engine) qk3_enable();
      set_qk_precisol(c.precisol);
      if (c.M >= 0) set_qk_max_nb_roots(c.M);
      ct_sup(qk_get_default_up(), c.P);
      ct_list(qk_get_default_ineqs_u(), c.C);
      std::string range;
      if (strstr(c.command, "01")) range = "[0,1]";
      if (c.lo != c.hi) range = ct_search_interval(c.lo, c.hi);
      std::vector<CtRoot> all = ct_oracle(c.P, c.C, -1, 9000);
      long count = std::stol(qk_gp(std::string("print(polsturm(") + c.P + (range.empty() ? "" : "," + range) + "))\n"));
      if (c.M >= 0 && count > c.M) count = c.M;
      qk_run_algo(c.command);
      qk3_disable();
      ASSERT_STREQ(qk_get_error(), "OK");
      std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
      std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
      ASSERT_EQ((long)B.size(), count);
      ASSERT_EQ(V.size(), B.size());
      bool refined = c.command[strlen(c.command) - 1] != 'S';
      for (size_t j = 0; j < B.size(); j++) {
        int m = box_match(all, B[j]);
        ASSERT_GE(m, 0) << "box " << j;
        EXPECT_TRUE(ct_rel_diam_le(&B[j]->elts[0], (u32)c.precisol + 1)) << "box " << j;
        ASSERT_EQ(V[j]->dim, c.C.size());
        for (size_t i = 0; i < c.C.size(); i++) {
          std::string w = "constraint " + std::to_string(i) + " root " + std::to_string(j);
          ct_check_entry(&V[j]->elts[i], all[m], i, w);
          if (refined) {
            EXPECT_TRUE(ct_rel_diam_le(&V[j]->elts[i], (u32)c.precisol + 2)) << w;
          }
        }
      }
    }
}

/* RISOLEU isolates the square-free part of the RUR's f. */
TEST_F(HostCommands, RisoleuIsolatesTheRurExtension) {
  ct_sup(qk_get_default_rur_ext(), "(x^2-2)^2*(x-5)");
  qk_run_algo("RISOLEU");
  ASSERT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 3u);
  EXPECT_EQ(qk_get_default_sols_ineqs()->count, 0u);
}

TEST_F(HostCommands, TableRowsInOrder) {
  const char *names[] = {"UISOLE",   "UISOLEI",   "UREFINEI", "UISOLE01",  "UISOLE01S", "UISOLES",
                         "RISOLEU",  "RISOLE01",  "RISOLE01S", "RISOLES",  "RISOLE",    "RISOLEI",
                         "RREFINEI", "SISOLE",    "GISOLE",   "GISOLE01",  "GISOLE01S", "RRISOLE",
                         "RRISOLE01", "RRISOLE01S", "GPREDICT", "SPREDICT", "GRUR",     "SRUR",
                         "GCHARPOL", "GTEST",     "TCI",      "RIDGESPLOT", "RURBIV"};
  ASSERT_EQ(QK_FNCTS_NB, 29);
  for (int i = 0; i < 29; i++) {
    EXPECT_STREQ(QK_FNCTS_TAB[i].name, names[i]);
    EXPECT_EQ(qk_find_fnct(names[i]), i);
    EXPECT_EQ(QK_FNCTS_TAB[i].read, qk_read_none);
    EXPECT_EQ(QK_FNCTS_TAB[i].write, qk_write_none);
  }
  EXPECT_EQ(qk_find_fnct("uisole"), -1);
  EXPECT_EQ(qk_find_fnct("UISOLE "), -1);
  EXPECT_EQ(QK_FNCTS_TAB[6].compute, QK_FNCTS_TAB[0].compute);
}

/* x^2 - y, y^2 - 2 in DRL on [x, y], through the host's imports. */
void load_ring() {
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
}

void load_system(bool ring = true) {
  if (ring) load_ring();
  const u32 e[2][2][2] = {{{2, 0}, {0, 1}}, {{0, 2}, {0, 0}}};
  const long c[2][2] = {{1, -1}, {1, -2}};
  for (int p = 0; p < 2; p++) {
    smp_bz *P = qk_export_new_list_mon_pp_bz();
    for (int t = 0; t < 2; t++) {
      pp *cell = qk_export_new_pp();
      for (int v = 0; v < 2; v++)
        if (e[p][t][v]) qk_set_pp_deg(cell, v, e[p][t][v]);
      bz_t *z = qk_export_new_gmp();
      qk_import_bz_i(z, c[p][t]);
      mon_pp_bz *m = qk_export_new_mon_pp_bz();
      qk_dset_mon_pp_bz(m, z, cell);
      qk_dappend_list_mon_pp_bz(P, m);
    }
    qk_dappend_list_smp_bz(qk_get_default_grob(), P);
  }
}

/* A polynomial of (coefficient, exponent of x, exponent of y) terms in
 * the given order, through the host's imports. */
smp_bz *import_smp(const std::vector<std::array<long, 3>> &terms) {
  smp_bz *P = qk_export_new_list_mon_pp_bz();
  for (const auto &t : terms) {
    pp *cell = qk_export_new_pp();
    for (int v = 0; v < 2; v++)
      if (t[v + 1]) qk_set_pp_deg(cell, v, (u32)t[v + 1]);
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_i(z, t[0]);
    mon_pp_bz *m = qk_export_new_mon_pp_bz();
    qk_dset_mon_pp_bz(m, z, cell);
    qk_dappend_list_mon_pp_bz(P, m);
  }
  return P;
}

/* (coefficient, degree) terms appended to S in the given order. */
void import_sup(sup_bz *S, const std::vector<std::array<long, 2>> &terms) {
  for (const auto &t : terms) {
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_i(z, t[0]);
    mon_upp_bz *m = qk_export_new_mon_upp_bz();
    qk_dset_mon_upp_bz(m, z, (u32)t[1]);
    qk_dappend_list_mon_upp_bz(S, m);
  }
}

/* Terms of one monomial imported apart are added, and a sum that cancels
 * is dropped, before any command works on them. */
TEST_F(HostCommands, ImportedLikeTermsAreAdded) {
  /* x^3 + x^2 - x^3 - 2, with the constraint x + x: the roots +-sqrt 2,
   * where the constraint is +-2 sqrt 2 */
  import_sup(qk_get_default_up(), {{1, 3}, {1, 2}, {-1, 3}, {-2, 0}});
  sup_bz *C = qk_export_new_list_mon_upp_bz();
  import_sup(C, {{1, 1}, {1, 1}});
  qk_dappend_list_sup_bz(qk_get_default_ineqs_u(), C);
  qk_run_algo("UISOLE");
  ASSERT_STREQ(qk_get_error(), "OK");
  std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
  std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
  ASSERT_EQ(B.size(), 2u);
  ASSERT_EQ(V.size(), 2u);
  for (size_t j = 0; j < 2; j++) {
    const double r = j == 0 ? -M_SQRT2 : M_SQRT2;
    EXPECT_LE(mpfr_get_d(&B[j]->elts[0].left, MPFR_RNDD), r);
    EXPECT_GE(mpfr_get_d(&B[j]->elts[0].right, MPFR_RNDU), r);
    EXPECT_LE(mpfr_get_d(&V[j]->elts[0].left, MPFR_RNDD), 2 * r + 1e-9);
    EXPECT_GE(mpfr_get_d(&V[j]->elts[0].right, MPFR_RNDU), 2 * r - 1e-9);
  }

  /* x - x is the zero polynomial */
  qk_reset_all();
  set_qk_verbose(0);
  import_sup(qk_get_default_up(), {{1, 1}, {-1, 1}});
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "Infinite number of complex solutions");

  /* x^2 - y + x*y - x*y and y^2 - 2 + y^2 - y^2 in DRL on [x, y]: x^2 = y,
   * y^2 = 2, two real solutions x = +-2^(1/4) */
  qk_reset_all();
  set_qk_verbose(0);
  load_ring();
  qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp({{1, 2, 0}, {-1, 0, 1}, {1, 1, 1}, {-1, 1, 1}}));
  qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp({{1, 0, 2}, {-2, 0, 0}, {1, 0, 2}, {-1, 0, 2}}));
  qk_run_algo("GISOLE");
  ASSERT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u);
}

/* Without an engine the S rows say that none is installed. */
TEST_F(HostCommands, SRowsWithoutAnEngine) {
  for (const char *name : {"SISOLE", "SPREDICT", "SRUR"}) {
    qk_reset_all();
    set_qk_verbose(0);
    load_system();
    ct_x2m2(qk_get_default_rur_ext());
    std::string err = stderr_written_by([&] { qk_run_algo(name); });
    EXPECT_EQ(std::string(qk_get_error()), "Zmt as not been activated");
    /* SISOLE shows the system it hands to the engine */
    EXPECT_EQ(!err.empty(), strcmp(name, "SISOLE") == 0) << name;
  }
}

int engine_calls;
qk3_alloc_fn engine_saw_alloc;
void test_engine() {
  engine_calls++;
  mp_get_memory_functions(&engine_saw_alloc, nullptr, nullptr);
}
void *host_alloc(size_t n) { return QK_gmpalloc(n); }
void *host_realloc(void *p, size_t a, size_t b) { return QK_gmprealloc(p, a, b); }
void host_free(void *p, size_t n) { QK_gmpfree(p, n); }

/* The engine runs inside the command's bracket: after the nested
 * brackets the host's own memory functions are back. */
TEST_F(HostCommands, GroebnerEngineInsideARun) {
  set_qk_verbose(1);
  {
    OutputCapture out;
    set_qk_groebner(test_engine);
    char expected[64];
    snprintf(expected, sizeof expected, "\nSet Zmt as Gr\xf6" "bner engine %p\n", (void *)test_engine);
    EXPECT_NE(out.text.find(expected), std::string::npos);
  }
  set_qk_verbose(0);
  load_system();
  engine_calls = 0;
  mp_set_memory_functions(host_alloc, host_realloc, host_free);
  stderr_written_by([] { qk_run_algo("SISOLE"); });
  qk3_alloc_fn after;
  mp_get_memory_functions(&after, nullptr, nullptr);
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  EXPECT_EQ(after, host_alloc);
  EXPECT_EQ(engine_saw_alloc, QK_gmpalloc);
  EXPECT_EQ(engine_calls, 1);
  /* the engine left the system, already a basis: x = +-2^(1/4) */
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_default_grob()->count, 2u);
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u);
}

/* Memory that runs out in an import of the Groebner engine ends the
 * command with "Unable to allocate memory", and every bracket opened
 * until then is closed: the command's and the engine's entry's. */
TEST_F(HostCommands, FailureInTheEnginesImportClosesEveryBracket) {
  load_system();
  BracketDepth::install();
  set_qk_groebner([] {
    NextHeapOperationFails::arm();
    qk_export_new_vect_bz(1000);
  });
  qk_run_algo("SRUR");
  const bool balanced = BracketDepth::balanced();
  set_push_gmp_alloc_fnct(nullptr);
  set_pop_gmp_alloc_fnct(nullptr);
  set_push_error_fnct(nullptr);
  set_pop_error_fnct(nullptr);
  set_qk_check_interrupt(nullptr);
  EXPECT_STREQ(qk_get_error(), "Unable to allocate memory");
  EXPECT_TRUE(balanced) << BracketDepth::gmp << " GMP and " << BracketDepth::error << " error hooks open";
}

/* What the engine below leaves in place of the system. */
list_smp_bz engine_basis;
void replacing_engine() { *qk_get_default_grob() = engine_basis; }
void idle_engine() {}

/* The engine's basis must be a reduced Groebner basis of an ideal that
 * holds the system, or the S commands refuse it; a true one, minimal or
 * not, is solved. */
TEST_F(HostCommands, EngineBasisMustHoldTheSystem) {
  const char *kOther = "The Groebner engine returned a basis of another ideal";
  const char *kNotGb = "The Groebner engine returned no reduced Groebner basis";
  const std::string kCircle = "[x^2+y^2-3, x*y-1]";
  const struct {
    std::string system, basis; /* basis empty: the engine leaves the system */
    const char *error;
    u64 points;
  } cases[] = {
      /* x^2 - y + 1 for x^2 - y: other points, none of the system's */
      {"[x^2-y, y^2-2]", "[x^2-y+1, y^2-2]", kOther, 0},
      {"[x^2-y, y^2-2]", "[]", kOther, 0},
      {"[x^2-y, y^2-2]", "[y^2-2]", kOther, 0},
      {kCircle, "", kNotGb, 0},
      {"[x^2-y, y^2-2]", "[x^2-y, y^2-2, x^2*y-2]", "OK", 2},
      /* right modulo the first prime only: the defect of the first, the
       * remainder of y^2 - 2 - p by the second are multiples of it */
      {"[y^2-y, x*y-2147483629, x^2-x]", "", kNotGb, 0},
      {"[x^2-y, y^2-2147483631]", "[x^2-y, y^2-2]", kOther, 0},
      {"[x^2+y^2-1]", "[x^2+y^2-1]", "Infinite number of complex solutions", 0},
      /* x + y = +-sqrt 5, x - y = +-1 */
      {kCircle, "singular", "OK", 4},
  };
  for (const auto &c : cases) {
    std::string basis = c.basis;
    if (basis == "singular") {
      if (!qk_have("Singular")) continue;
      basis = singular_basis({"x", "y"}, kCircle.substr(1, kCircle.size() - 2), false).gb;
    }
    for (const char *name : {"SISOLE", "SRUR", "SPREDICT"}) {
      SCOPED_TRACE(std::string(name) + " " + c.system + " -> " + basis);
      qk_reset_all();
      set_qk_verbose(0);
      load_ring();
      *qk_get_default_grob() = *read_gb(c.system);
      if (!basis.empty()) engine_basis = *read_gb(basis);
      set_qk_groebner(basis.empty() ? idle_engine : replacing_engine);
      stderr_written_by([&] { qk_run_algo(name); });
      EXPECT_STREQ(qk_get_error(), c.error);
      if (strcmp(name, "SISOLE") == 0) {
        EXPECT_EQ(qk_get_default_sols_eqs()->count, c.points);
      }
    }
  }
}

/* A refused basis leaves the system in place: it reads as before the
 * run, and the next S command, with an engine that leaves the system (a
 * basis already), solves it: x = +-2^(1/4), y = 2^(1/2). */
TEST_F(HostCommands, RefusedBasisLeavesTheSystem) {
  /* the engine's basis, the refusal */
  const std::pair<const char *, const char *> cases[] = {
      {"[x^2-y+1, y^2-2]", "The Groebner engine returned a basis of another ideal"},
      {"[]", "The Groebner engine returned a basis of another ideal"},
      {"[x^2-y, x^2-y, y^2-2]", "The Groebner engine returned no reduced Groebner basis"},
  };
  auto grob_text = [] { return written_by([](FILE *f) { list_smp_bz_out(qk_get_default_grob(), f); }); };
  for (const auto &[basis, error] : cases)
    for (const char *name : {"SISOLE", "SRUR", "SPREDICT"}) {
      SCOPED_TRACE(std::string(name) + " " + basis);
      qk_reset_all();
      set_qk_verbose(0);
      load_ring();
      *qk_get_default_grob() = *read_gb("[x^2-y, y^2-2]");
      const std::string before = grob_text();
      engine_basis = *read_gb(basis);
      set_qk_groebner(replacing_engine);
      stderr_written_by([&] { qk_run_algo(name); });
      EXPECT_STREQ(qk_get_error(), error);
      EXPECT_EQ(grob_text(), before);
      set_qk_groebner(idle_engine);
      stderr_written_by([] { qk_run_algo("SISOLE"); });
      EXPECT_STREQ(qk_get_error(), "OK");
      EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u);
    }
}

TEST_F(HostCommands, NoEngineLeavesTheSystem) {
  load_system();
  std::string before = written_by([](FILE *f) { list_smp_bz_out(qk_get_default_grob(), f); });
  EXPECT_EQ(compute_groebner_drl_int(), 0);
  EXPECT_STREQ(qk_get_error(), "Zmt as not been activated");
  EXPECT_EQ(written_by([](FILE *f) { list_smp_bz_out(qk_get_default_grob(), f); }), before);
}

/* Brackets nest: each pop reinstalls what its own push replaced. */
TEST_F(HostCommands, NestedGmpBrackets) {
  mp_set_memory_functions(host_alloc, host_realloc, host_free);
  qk_set_gmp_alloc();
  qk_set_gmp_alloc();
  qk3_alloc_fn f;
  mp_get_memory_functions(&f, nullptr, nullptr);
  EXPECT_EQ(f, QK_gmpalloc);
  qk_restore_gmp_alloc();
  mp_get_memory_functions(&f, nullptr, nullptr);
  EXPECT_EQ(f, QK_gmpalloc);
  qk_restore_gmp_alloc();
  mp_get_memory_functions(&f, nullptr, nullptr);
  EXPECT_EQ(f, host_alloc);
  qk_restore_gmp_alloc(); /* a pop without a push changes nothing */
  mp_get_memory_functions(&f, nullptr, nullptr);
  EXPECT_EQ(f, host_alloc);
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
}

/* The system with the constraint x^3, which x^2 - y does not leave
 * reduced. */
void load_system_with_constraint_x3() {
  load_system();
  smp_bz *C = qk_export_new_list_mon_pp_bz();
  pp *cell = qk_export_new_pp();
  qk_set_pp_deg(cell, 0, 3);
  bz_t *z = qk_export_new_gmp();
  qk_import_bz_i(z, 1);
  mon_pp_bz *m = qk_export_new_mon_pp_bz();
  qk_dset_mon_pp_bz(m, z, cell);
  qk_dappend_list_mon_pp_bz(C, m);
  qk_dappend_list_smp_bz(qk_get_default_ineqs_m(), C);
}

/* A constraint whose leading monomial a leading monomial of the basis
 * divides ends the run with code 10. */
TEST_F(HostCommands, UnreducedConstraintStopsTheRun) {
  load_system_with_constraint_x3();
  qk_run_algo("GISOLE");
  EXPECT_STREQ(qk_get_error(), "Constraints not reduced");
}

/* Given one denominator per constraint, no constraint is tested. */
TEST_F(HostCommands, GivenDenominatorsSkipTheTest) {
  load_system_with_constraint_x3();
  qk_set_dim_constraints_dens(1);
  mpz_set_ui(qk_get_constraints_dens_elt(0), 7);
  qk_run_algo("GISOLE");
  /* folded untested, the constraint leaves the basis unreduced: a
   * failure of the quotient algebra, not of the constraint test (the
   * state is gone after it) */
  EXPECT_STREQ(qk_get_error(), "Groebner basis not reduced");
}

/* A ring of the given order on the names, the basis and the
 * constraints read in it and handed to the solver state. */
void load_ordered(const Names &vars, const char *order, const std::string &basis, const std::string &constraints) {
  qk_init_ppring_nb((i32)vars.size(), order);
  for (size_t i = 0; i < vars.size(); i++) qk_import_ppring_var((i32)i, vars[i].c_str());
  for (list_smp_bz_node *n = read_gb(basis)->head; n != nullptr; n = n->next)
    qk_dappend_list_smp_bz(qk_get_default_grob(), n->elt);
  for (list_smp_bz_node *n = read_gb(constraints)->head; n != nullptr; n = n->next)
    qk_dappend_list_smp_bz(qk_get_default_ineqs_m(), n->elt);
}

/* Reduced lex bases with constraints: every command that folds them
 * refuses them with a text that says why, before the basis is checked or
 * an engine computes one, and the state stays for the next command;
 * without the constraints the same basis is solved, one box per real
 * solution Singular finds, each holding one. */
TEST_F(HostCommands, ConstraintsOnALexBasisAreRefusedBeforeTheCheck) {
  for (const LexWithConstraints &c : lex_bases_with_constraints()) {
    SCOPED_TRACE(c.basis);
    for (const char *cmd : {"GISOLE", "GISOLE01", "GISOLE01S", "GPREDICT", "GRUR", "SISOLE", "SPREDICT", "SRUR"}) {
      qk_reset_all();
      set_qk_verbose(0);
      set_qk_groebner(test_engine);
      engine_calls = 0;
      load_ordered(c.vars, "LEX", c.basis, c.constraints);
      stderr_written_by([&] { qk_run_algo(cmd); });
      EXPECT_STREQ(qk_get_error(), "Constraints need a DRL Groebner basis") << cmd;
      EXPECT_EQ(engine_calls, 0) << cmd;
      EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u) << cmd;
      EXPECT_EQ(qk_get_default_grob()->count, c.vars.size()) << cmd;
      /* no recovery: the next command runs on the same state */
      list_smp_bz_init(qk_get_default_ineqs_m());
      qk_run_algo("GPREDICT");
      EXPECT_STREQ(qk_get_error(), "OK") << cmd;
    }
    set_qk_groebner(nullptr);
    qk_reset_all();
    set_qk_verbose(0);
    load_ordered(c.vars, "LEX", c.basis, "[]");
    qk_run_algo("GISOLE");
    ASSERT_STREQ(qk_get_error(), "OK");
    if (!qk_have("Singular")) continue;
    std::vector<Point> pts = singular_points(c.vars, ideal_of(c.basis), "", true);
    ASSERT_FALSE(pts.empty());
    std::vector<vect_ibfr *> found = boxes(qk_get_default_sols_eqs());
    ASSERT_EQ(found.size(), pts.size());
    mpfr_t t;
    mpfr_init2(t, 700);
    for (const vect_ibfr *b : found) {
      int held = 0;
      for (const Point &p : pts) {
        bool in = true;
        for (size_t v = 0; v < c.vars.size(); v++) {
          mpfr_set_str(t, p[v].c_str(), 10, MPFR_RNDN);
          in = in && mpfr_cmp(&b->elts[v].left, t) <= 0 && mpfr_cmp(t, &b->elts[v].right) <= 0;
        }
        held += in;
      }
      EXPECT_EQ(held, 1);
    }
    mpfr_clear(t);
  }
}

/* Polynomials imported under lex are never read under DRL, whose cells
 * hold one more word: the order change waits for a reset. Imported again
 * under DRL, as a data file declared DRL is read, y^3 - 2, x - y^2 is no
 * basis (x*y - 2 is in the ideal, under no DRL leading monomial) and
 * y^2 - 2, x - y is one, with the program's texts. */
TEST_F(HostCommands, BasisImportedUnderLexIsNotRunUnderDrl) {
  const struct {
    std::vector<std::array<long, 3>> p, q;
    const char *error;
    u32 points;
  } cases[] = {
      {{{1, 0, 3}, {-2, 0, 0}}, {{1, 1, 0}, {-1, 0, 2}}, "Not a Groebner basis", 0},
      {{{1, 0, 2}, {-2, 0, 0}}, {{1, 1, 0}, {-1, 0, 1}}, "OK", 2},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.error);
    qk_reset_all();
    set_qk_verbose(0);
    qk_init_ppring_nb(2, "LEX");
    qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp(c.p));
    qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp(c.q));
    EXPECT_EQ(qk_init_ppring_nb(2, "DRL"), 0);
    EXPECT_NE(std::string(qk_get_error()).find("qk_reset_all"), std::string::npos) << qk_get_error();
    qk_reset_all();
    set_qk_verbose(0);
    load_ring();
    qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp(c.p));
    qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp(c.q));
    qk_run_algo("GISOLE");
    EXPECT_STREQ(qk_get_error(), c.error);
    EXPECT_EQ(qk_get_default_sols_eqs()->count, c.points);
  }
}

/* A form given by the host: one that takes one value at two solutions
 * (x + y at (r, -r) and (-r, r) on x^2 = y^2 = 2; y on x^2 = 2, y^2 = 3)
 * is refused before any RUR is lifted, one of the wrong length alike on
 * both commands; neither goes through the recovery, so the same state
 * runs again with a form that separates. */
TEST_F(HostCommands, ForcedSeparatingFormIsChecked) {
  const long p = 2147483629;
  const struct {
    const char *command;
    long c;
    std::vector<long> form;
    const char *error;
    long a = 2; /* the basis is [x^2 - a, y^2 - c] */
  } cases[] = {
      {"GRUR", 2, {1, 1}, "Separating vector does not separate the solutions"},
      {"GISOLE", 2, {1, 1}, "Separating vector does not separate the solutions"},
      {"GISOLE", 3, {0, 1}, "Separating vector does not separate the solutions"},
      {"GRUR", 3, {0, 1}, "Separating vector does not separate the solutions"},
      {"GISOLE01", 3, {0, 1}, "Separating vector does not separate the solutions"},
      {"GRUR", 3, {1}, "Separating vector of wrong length"},
      {"GISOLE", 3, {1}, "Separating vector of wrong length"},
      {"GISOLE", 3, {1, 2, 3}, "Separating vector of wrong length"},
      {"GISOLE01S", 3, {1, 2, 3}, "Separating vector of wrong length"},
      /* x + y takes three values modulo p, four over the rationals; on
       * [x^2 - p, y^2 - p] three, and any form one modulo p */
      {"GISOLE", p + 2, {1, 1}, "OK"},
      {"GRUR", p + 2, {1, 1}, "OK"},
      {"GISOLE", p, {1, 1}, "Separating vector does not separate the solutions", p},
      {"GRUR", p, {1, 1}, "Separating vector does not separate the solutions", p},
  };
  auto set_form = [](const std::vector<long> &v) {
    qk_set_dim_sep_vector((i32)v.size());
    for (size_t i = 0; i < v.size(); i++) mpz_set_si(qk_get_sep_vector_elt((i32)i), v[i]);
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.c) + " " + std::to_string(c.form.size()));
    qk_reset_all();
    set_qk_verbose(0);
    load_ring();
    qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp({{1, 2, 0}, {-c.a, 0, 0}}));
    qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp({{1, 0, 2}, {-c.c, 0, 0}}));
    set_form(c.form);
    std::string err = stderr_written_by([&] { qk_run_algo(c.command); });
    EXPECT_STREQ(qk_get_error(), c.error);
    EXPECT_EQ(err.find("QK RESET MEMORY"), std::string::npos) << err;
    if (strcmp(c.error, "OK") == 0 && strcmp(c.command, "GISOLE") == 0) {
      EXPECT_EQ(qk_get_default_sols_eqs()->count, 4u);
    }
    /* x + 2y separates the four points */
    set_form({1, 2});
    qk_run_algo(c.command);
    ASSERT_STREQ(qk_get_error(), "OK");
    if (strcmp(c.command, "GISOLE") == 0) {
      EXPECT_EQ(qk_get_default_sols_eqs()->count, 4u);
    }
    if (strcmp(c.command, "GRUR") == 0) {
      EXPECT_EQ(sup_bz_degree(qk_get_default_rur_ext()), 4);
    }
  }
}

/* After a failure the default objects are gone: a second command does
 * not run over them; qk_reset_all brings the kernel back. */
TEST_F(HostCommands, NothingRunsAfterARecoveryUntilReset) {
  ct_x2m2(qk_get_default_up());
  set_qk_check_interrupt([] { qk_interrupt(1000, nullptr); });
  qk_run_algo("UISOLE");
  set_qk_check_interrupt(default_qkgc_check_interrupt);
  EXPECT_STREQ(qk_get_error(), "USER STOP by Maple");
  static int ran;
  ran = 0;
  static const qk_fnct_row row = {"T", qk_read_none, [] { ran = 1; }, qk_read_none, qk_write_none};
  qk_run_row("T", &row, 0);
  qk_run_algo("RISOLEU");
  EXPECT_EQ(ran, 0);
  EXPECT_STREQ(qk_get_error(), "USER STOP by Maple");
  expect_next_command_runs();
}

/* An interrupt with a code of 0 or less inside a run cannot return into
 * the computation: the heaps are gone. */
TEST_F(HostCommands, InterruptWithoutACodeInsideARun) {
  static int data;
  for (auto body : {+[] { qk_interrupt(0, &data); }, +[] { qk_interrupt(-1, &data); },
                    +[] { qk_interrupt(-1, nullptr); }}) {
    qk_reset_all();
    set_qk_verbose(0);
    static void (*b)(void);
    b = body;
    static const qk_fnct_row row = {"T", qk_read_none, qk_read_none, [] { b(); }, qk_write_none};
    qk_run_row("T", &row, 0);
    EXPECT_STREQ(qk_get_error(), "Fatal Error in QK");
  }
}

int gmp_pops;
void counting_pop() {
  gmp_pops++;
  default_pop_gmp_alloc_fnct();
}

/* Outside a run the interrupt entry resets and returns; with a negative
 * code and data it also pops the GMP hook. */
TEST_F(HostCommands, InterruptEntryPopsOnlyForNegativeCodesWithData) {
  static int data;
  const struct {
    i32 code;
    void *data;
    int pops;
  } cases[] = {{0, &data, 0}, {-1, nullptr, 0}, {-1, &data, 1}, {-7, &data, 1}};
  for (const auto &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    qk_set_gmp_alloc(); /* the push the host's interrupt pops */
    set_pop_gmp_alloc_fnct(counting_pop);
    gmp_pops = 0;
    std::string out;
    {
      OutputCapture cap;
      qk_interrupt(c.code, c.data);
      out = cap.text;
    }
    set_pop_gmp_alloc_fnct(default_pop_gmp_alloc_fnct);
    if (c.pops == 0) qk_restore_gmp_alloc();
    EXPECT_EQ(gmp_pops, c.pops) << c.code;
    EXPECT_EQ(out.rfind("\nInterrupt with data = ", 0), 0u);
    EXPECT_EQ(_qk_global_heaps[0].depth, 0) << "the heaps were reset";
  }
}

/* A system built in the host's own scope survives its collection once
 * preserved. */
TEST_F(HostCommands, PreservedSystemSurvivesTheHostsCollection) {
  load_ring(); /* the ring is not the system: it stays outside the scope */
  qk_export_mark();
  load_system(false);
  std::string before = written_by([](FILE *f) { list_smp_bz_out(qk_get_default_grob(), f); });
  qk_export_preserve_grob();
  qk_export_collect();
  qk_export_unmark();
  mark_heap(qk_default_heap);
  for (int i = 0; i < 1000; i++) memset(qk_alloc(64, qk_default_heap), 0x5a, 64);
  unmark_heap(qk_default_heap);
  EXPECT_EQ(written_by([](FILE *f) { list_smp_bz_out(qk_get_default_grob(), f); }), before);
}

TEST_F(HostCommands, EmptyUnivariateInputIsRefused) {
  for (const char *cmd : {"UISOLE", "UISOLE01S", "RISOLEU"}) {
    qk_reset_all();
    set_qk_verbose(0);
    qk_last_time = 3.5f;
    qk_run_algo(cmd);
    EXPECT_STREQ(qk_get_error(), "Infinite number of complex solutions") << cmd;
    EXPECT_EQ(qk_get_time(), 3.5f) << "the compute step did not run";
  }
}

/* ------------------------------------------------------------ state */

TEST_F(HostCommands, PrecisionIsClamped) {
  const struct {
    i32 n, stored;
  } cases[] = {{INT_MIN, 2}, {-5, 2}, {0, 2}, {1, 2}, {2, 3}, {100, 101},
               {QK_PRECISOL_MAX - 1, QK_PRECISOL_MAX}, {QK_PRECISOL_MAX, QK_PRECISOL_MAX},
               {INT_MAX, QK_PRECISOL_MAX}};
  for (const auto &c : cases) {
    set_qk_precisol(c.n);
    EXPECT_EQ(qk_precisol, c.stored) << c.n;
    EXPECT_EQ(get_qk_precisol(), c.n < 2 ? 1 : c.n) << "the host's own number";
    EXPECT_GT(qk_precisol + 2, 0) << "the engine's precision must not wrap";
  }
}

TEST_F(HostCommands, ResetRestoresTheSolverState) {
  set_qk_precision_level(7);
  set_qk_precisol(50);
  set_qk_max_nb_roots(3);
  set_qk_nbprimes(9);
  qk_set_sepvar(2);
  qk_set_dim_sep_vector(4);
  set_tci_params(0, -1.5, 2, -3, 4, 17, 5);
  EXPECT_EQ(tci_prec, 2);
  EXPECT_EQ(tci_prec_arith, 31);
  EXPECT_EQ(tci_x_min, -1.5);
  EXPECT_EQ(tci_nb_pts, 17);
  EXPECT_EQ(qk_get_sep_vector()->dim, 4u);
  ct_sup(qk_get_default_up(), "x-1");
  qk_run_algo("UISOLE");
  qk_reset_all();
  EXPECT_EQ(qk_get_dimquo(), -1);
  EXPECT_EQ(qk_get_degrad(), -1);
  EXPECT_EQ(qk_get_iszdim(), 0);
  EXPECT_EQ(qk_get_shape_lemma(), 0);
  EXPECT_EQ(qk_get_time(), 0.0f);
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(get_qk_max_nb_roots(), 2147483647);
  EXPECT_EQ(get_qk_precisol(), 1);
  EXPECT_EQ(get_qk_precision_level(), 7);
  EXPECT_EQ(qk_nb_primes, 0);
  EXPECT_EQ(qk_get_sepvar(), -1);
  EXPECT_EQ(qk_get_sepvect(), -1);
  EXPECT_EQ(qk_get_sep_vector()->dim, 0u);
  EXPECT_EQ(qk_get_constraints_dens()->dim, 0u);
  EXPECT_EQ(tci_prec, 0);
  EXPECT_EQ(tci_prec_arith, 31) << "a switch no reset touches";
  EXPECT_STREQ(qk_export_uppring_var(), "T");
  EXPECT_EQ(qk_get_default_up()->count, 0u);
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u);
  EXPECT_EQ(qk_get_default_sols_eqs_u()->count, 0u);
  set_qk_precision_level(4);
}

/* ------------------------------------------------- zero-dimensional rows */

/* A term c * x^ex * y^ey; a polynomial is a list of terms. */
struct Term {
  long c;
  u32 ex, ey;
};
typedef std::vector<Term> Poly;

void import_polys(list_smp_bz *L, const std::vector<Poly> &polys) {
  for (const Poly &p : polys) {
    smp_bz *P = qk_export_new_list_mon_pp_bz();
    for (const Term &t : p) {
      pp *cell = qk_export_new_pp();
      if (t.ex) qk_set_pp_deg(cell, 0, t.ex);
      if (t.ey) qk_set_pp_deg(cell, 1, t.ey);
      bz_t *z = qk_export_new_gmp();
      qk_import_bz_i(z, t.c);
      mon_pp_bz *m = qk_export_new_mon_pp_bz();
      qk_dset_mon_pp_bz(m, z, cell);
      qk_dappend_list_mon_pp_bz(P, m);
    }
    qk_dappend_list_smp_bz(L, P);
  }
}

/* x - y, y^2 - 1 */
const std::vector<Poly> kLine = {{{1, 1, 0}, {-1, 0, 1}}, {{1, 0, 2}, {-1, 0, 0}}};
/* x^2 - y - 1, y^2 - x - 3 */
const std::vector<Poly> kExampleA = {{{1, 2, 0}, {-1, 0, 1}, {-1, 0, 0}}, {{1, 0, 2}, {-1, 1, 0}, {-3, 0, 0}}};

std::string sup_str(const sup_bz *p) {
  return written_by([p](FILE *f) { sp_upp_bz_pretty_out(const_cast<sup_bz *>(p), f); });
}

struct ZdCase {
  const char *what;
  const char *command;
  std::vector<Poly> grob, ineqs;
  const char *error;
  i32 iszdim, dimquo, deg_rad, sepvar, sepvect, shape;
};

/* The prediction figures and the error texts reach the host's getters;
 * a failed prediction leaves the RUR lists empty. */
TEST_F(HostCommands, PredictionThroughTheCommandTable) {
  const ZdCase cases[] = {
      {"line", "GPREDICT", kLine, {}, "OK", 1, 2, 2, 1, -1, 1},
      {"example A", "GPREDICT", kExampleA, {}, "OK", 1, 4, 4, 1, -1, 1},
      /* the constraint y becomes the first variable of [QKI0, x, y] */
      {"line, constraint y", "GPREDICT", kLine, {{{1, 0, 1}}}, "OK", 1, 2, 2, 2, -1, 1},
      {"no solution", "GPREDICT", {{{1, 0, 0}}}, {}, "No complex solution", 0, 0, -1, -1, -1, 0},
      {"a curve", "GPREDICT", {{{1, 2, 0}, {-1, 0, 0}}}, {}, "Infinite number of complex solutions", 0, 1, -1, -1,
       -1, 0},
      {"no solution", "GRUR", {{{1, 0, 0}}}, {}, "No complex solution", 0, 0, -1, -1, -1, 0},
      {"a curve", "GRUR", {{{1, 2, 0}, {-1, 0, 0}}}, {}, "Infinite number of complex solutions", 0, 1, -1, -1, -1, 0},
  };
  for (const ZdCase &c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.what);
    qk_reset_all();
    set_qk_verbose(0);
    load_ring();
    import_polys(qk_get_default_grob(), c.grob);
    import_polys(qk_get_default_ineqs_m(), c.ineqs);
    qk_run_algo(c.command);
    EXPECT_STREQ(qk_get_error(), c.error);
    EXPECT_EQ(qk_get_iszdim(), c.iszdim);
    EXPECT_EQ(qk_get_dimquo(), c.dimquo);
    EXPECT_EQ(qk_get_degrad(), c.deg_rad);
    EXPECT_EQ(qk_get_sepvar(), c.sepvar);
    EXPECT_EQ(qk_get_sepvect(), c.sepvect);
    EXPECT_EQ(qk_get_shape_lemma(), c.shape);
    if (strcmp(c.error, "OK") != 0) {
      EXPECT_EQ(qk_get_default_rur_ext()->count, 0u);
      EXPECT_EQ(qk_get_default_rur_num_vars()->count, 0u);
    }
  }
}

/* The RUR lists satisfy the system (and give the constraint values)
 * at every root, checked by GP; f is the exact one. */
TEST_F(HostCommands, RurThroughTheCommandTable) {
  struct RCase {
    const char *what;
    std::vector<Poly> grob, ineqs;
    const char *gens, *f;
  } cases[] = {
      {"example A", kExampleA, {}, "x^2-y-1, y^2-x-3", "1*y^4-6*y^2-1*y+8"},
      {"line", kLine, {}, "x-y, y^2-1", "1*y^2-1"},
      {"line, constraint y", kLine, {{{1, 0, 1}}}, "x-y, y^2-1, QKI0-y", "1*y^2-1"},
  };
  for (const RCase &c : cases) {
    SCOPED_TRACE(c.what);
    qk_reset_all();
    set_qk_verbose(0);
    load_ring();
    import_polys(qk_get_default_grob(), c.grob);
    import_polys(qk_get_default_ineqs_m(), c.ineqs);
    qk_run_algo("GRUR");
    ASSERT_STREQ(qk_get_error(), "OK");
    EXPECT_EQ(sup_str(qk_get_default_rur_ext()), c.f);
    EXPECT_EQ(qk_get_default_rur_num_vars()->count, 2u);
    EXPECT_EQ(qk_get_default_rur_num_ineqs()->count, c.ineqs.size());
    if (!qk_have_gp()) continue;
    RurText r{gp_sup(qk_get_default_rur_ext()), gp_sup(qk_get_default_rur_den()), {}};
    Names vars;
    for (u32 i = 0; i < c.ineqs.size(); i++) vars.push_back("QKI" + std::to_string(i));
    vars.push_back("x");
    vars.push_back("y");
    for (const list_sup_bz *L : {qk_get_default_rur_num_ineqs(), qk_get_default_rur_num_vars()})
      for (list_sup_bz_node *n = L->head; n; n = n->next) r.nums.push_back(gp_sup(n->elt));
    EXPECT_EQ(gp_check(vars, c.gens, r).rfind("ok ", 0), 0u);
  }
}

/* The host's interrupt check, failing the command as memory exhausted at
 * the (skip+1)-th check inside a quiet stretch (the trace silenced while
 * the host asked for it). */
struct QuietStretchFailure {
  inline static int skip = -1;
  inline static bool fired = false;
  static void check() {
    if (alg_verb != 0 || skip < 0) return;
    if (skip-- > 0) return;
    fired = true;
    qkgc_fail(QK_GC_PAGE_ALLOC);
  }
};

/* Quiet stretches inside a command (the prediction's walk of primes, the
 * RUR's check prime, the bound of the sparse road) silence the trace; a
 * failure that leaves one ends the command with its text and leaves the
 * host's verbosity as it was, at failure points spread over the command,
 * and the command answers once no failure comes. */
TEST_F(HostCommands, FailureInAQuietStretchLeavesTheVerbosity) {
  const struct {
    const char *command;
    void (*load)();
  } cases[] = {
      {"GPREDICT", [] {
         load_ring();
         import_polys(qk_get_default_grob(), kExampleA);
       }},
      {"GRUR", [] {
         load_ring();
         import_polys(qk_get_default_grob(), kExampleA);
       }},
      {"UISOLE", [] { ct_sup(qk_get_default_up(), "x^100-3"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    int failures = 0;
    for (int skip = 0;; skip = 2 * skip + 1) {
      qk_reset_all();
      set_qk_verbose(0);
      c.load();
      set_qk_verbose(2);
      /* the check at every other allocation */
      for (qk_heap *h : {qk_default_heap, qk_temp_heap}) h->period = 0;
      set_qk_check_interrupt(QuietStretchFailure::check);
      QuietStretchFailure::skip = skip;
      QuietStretchFailure::fired = false;
      stderr_written_by([&] { qk_run_algo(c.command); });
      QuietStretchFailure::skip = -1;
      set_qk_check_interrupt(nullptr);
      for (qk_heap *h : {qk_default_heap, qk_temp_heap}) h->period = QK_CHECK_PERIOD;
      EXPECT_EQ(alg_verb, 2) << "failure " << skip;
      EXPECT_EQ(time_verb, 2) << "failure " << skip;
      if (!QuietStretchFailure::fired) {
        EXPECT_STREQ(qk_get_error(), "OK");
        break;
      }
      EXPECT_STREQ(qk_get_error(), "Unable to allocate memory");
      failures++;
    }
    EXPECT_GT(failures, 0) << "no check inside a quiet stretch";
  }
  set_qk_verbose(0);
}

/* Bases built on a prime (zerodim_test_util.h), which degenerate modulo
 * it, through the command table: the radical's dimension is Singular's,
 * as many boxes as Singular finds real solutions, a RUR that satisfies
 * the system with as many real roots (GP); a list whose standard basis
 * is 1 fails every row. */
TEST_F(HostCommands, BasesBuiltOnAPrimeAreSolvedOverTheRationals) {
  if (!qk_have("Singular") || !qk_have_gp()) GTEST_SKIP() << "Singular or gp not installed";
  for (const PrimeBuilt &c : prime_built_bases()) {
    SingularBasis sb = singular_basis(c.vars, ideal_of(c.gb));
    const size_t real = sb.vdim == 0 ? 0 : singular_points(c.vars, ideal_of(c.gb), "").size();
    for (const char *name : {"GPREDICT", "GRUR", "GISOLE"}) {
      SCOPED_TRACE(std::string(name) + " " + c.gb);
      qk_reset_all();
      set_qk_verbose(0);
      qk_init_ppring_nb((i32)c.vars.size(), "DRL");
      for (size_t i = 0; i < c.vars.size(); i++) qk_import_ppring_var((i32)i, c.vars[i].c_str());
      *qk_get_default_grob() = *read_gb(c.gb);
      qk_run_algo(name);
      if (sb.vdim == 0) {
        EXPECT_STREQ(qk_get_error(), "Not a Groebner basis");
        continue;
      }
      ASSERT_STREQ(qk_get_error(), "OK");
      EXPECT_EQ(qk_get_degrad(), sb.radical);
      if (strcmp(name, "GISOLE") == 0) {
        EXPECT_EQ(qk_get_default_sols_eqs()->count, real);
      }
      if (strcmp(name, "GRUR") == 0) {
        RurText r{gp_sup(qk_get_default_rur_ext()), gp_sup(qk_get_default_rur_den()), {}};
        for (list_sup_bz_node *n = qk_get_default_rur_num_vars()->head; n; n = n->next) r.nums.push_back(gp_sup(n->elt));
        EXPECT_EQ(gp_check(c.vars, ideal_of(c.gb), r), "ok " + std::to_string(real));
      }
    }
  }
}

/* The characteristic polynomial of the last variable lands in the
 * univariate input, named after that variable. */
TEST_F(HostCommands, CharacteristicPolynomialThroughTheCommandTable) {
  const struct {
    std::vector<Poly> grob;
    const char *want;
  } cases[] = {
      {kExampleA, "1*y^4-6*y^2-1*y+8"},
      {kLine, "1*y^2-1"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.want);
    qk_reset_all();
    set_qk_verbose(0);
    load_ring();
    import_polys(qk_get_default_grob(), c.grob);
    qk_run_algo("GCHARPOL");
    ASSERT_STREQ(qk_get_error(), "OK");
    EXPECT_STREQ(qk_export_uppring_var(), "y");
    EXPECT_EQ(sup_str(qk_get_default_up()), c.want);
  }
}

}  // namespace

namespace {

/* Every code that reaches the recovery point leaves its text; after a
 * reset the next command runs. */
TEST_F(HostCommands, RecoveryCodesAndTheirTexts) {
  static void (*send)(void);
  const struct {
    void (*send)(void);
    const char *error;
  } cases[] = {
      {[] { raise(SIGINT), qkgc_interrupt_point(); }, "QK RECIEVED a KILL SIGNAL"},
      {[] { qk_abort(10); }, "Constraints not reduced"},
      {[] { qkgc_fail(QK_GC_TOO_LARGE); }, "Unable to allocate memory"},
      {[] { qk_abort(999); }, "Unable to allocate memory"},
      {[] { qk_abort(1000); }, "USER STOP by Maple"},
      {[] { qk_abort(123456); }, "USER STOP by Maple"},
      {[] { qk_abort(2); }, "Fatal Error in QK"},
      {[] { qk_abort(100); }, "Fatal Error in QK"},
  };
  for (const auto &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    send = c.send;
    static const qk_fnct_row row = {"T", qk_read_none, qk_read_none, [] { send(); }, qk_write_none};
    qk_run_row("T", &row, 0);
    EXPECT_STREQ(qk_get_error(), c.error);
    qk_reset_all();
    set_qk_verbose(0);
    ct_x2m2(qk_get_default_up());
    qk_run_algo("UISOLE");
    EXPECT_STREQ(qk_get_error(), "OK") << c.error;
  }
  /* an unknown name, cut to fit the text */
  std::string name(120, 'A');
  qk_run_algo(name.c_str());
  EXPECT_EQ(std::string(qk_get_error()), ("Unknown function : " + name).substr(0, 99));
}

}  // namespace

namespace {

/* Every command of the table on empty input ends on the direct path with
 * a text saying what is missing, without a ring and with one; after it
 * the next command runs. */
TEST_F(HostCommands, EveryCommandRefusesEmptyInput) {
  for (i32 nvars : {0, 2})
    for (int i = 0; i < QK_FNCTS_NB; i++) {
      const char *name = QK_FNCTS_TAB[i].name;
      qk_reset_all();
      set_qk_verbose(0);
      ASSERT_EQ(qk_init_ppring_nb(nvars, "DRL"), 1);
      qk_run_algo(name);
      EXPECT_STRNE(qk_get_error(), "OK") << name << " in " << nvars << " variables";
      EXPECT_EQ(qk_needs_reset, 0u) << name << ": " << qk_get_error();
    }
  qk_reset_all();
  set_qk_verbose(0);
  ct_x2m2(qk_get_default_up());
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "OK");
}

/* A search interval whose left end lies above its right one holds no
 * root: its import refuses it, the interval kept, and the I commands
 * refuse one reversed behind the imports' back instead of answering with
 * no box. */
TEST_F(HostCommands, ReversedSearchIntervalIsRefused) {
  for (const char *cmd : {"UISOLEI", "UREFINEI", "RISOLEI", "RREFINEI"}) {
    qk_reset_all();
    set_qk_verbose(0);
    ct_x2m2(cmd[0] == 'U' ? qk_get_default_up() : qk_get_default_rur_ext());
    if (cmd[0] == 'R') {
      ct_sup(qk_get_default_rur_den(), "2*x");
      ct_list(qk_get_default_rur_num_vars(), {"4"});
    }
    ct_search_interval(-32, 32);
    ct_search_interval(32, -32);
    EXPECT_STREQ(qk_get_error(), "Empty interval : left end above right end") << cmd;
    qk_run_algo(cmd);
    EXPECT_STREQ(qk_get_error(), "OK") << cmd;
    EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u) << cmd << ": the interval kept";
    rn_bz *r = qk_get_todo_interv_u_rn_bz();
    std::swap(r->left, r->right);
    qk_run_algo(cmd);
    EXPECT_STREQ(qk_get_error(), "Reversed search interval") << cmd;
  }
}

/* Search intervals from doubles through the I commands, on both roads:
 * an infinite end reaches as far as the roots go (a root past DBL_MAX
 * included), next to finite, huge and denormal ends, and the number of
 * boxes is GP's (polsturm, the infinities as GP's), each box holding one
 * root; a NaN end, +inf on the left or -inf on the right is refused at
 * the door with its reason and the interval kept. */
TEST_F(HostCommands, SearchIntervalEndsFromDoublesAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const double inf = INFINITY, nan = NAN, big = DBL_MAX, tiny = 4.9406564584124654e-324;
  /* two roots past DBL_MAX, about 2^1024 */
  const char *cubic = "x^3-2*x", *far = "(x^2-2^2201)*(x+3)*(x^2-2)";
  const char *no_number = "Not a number : NaN";
  const struct {
    const char *command, *P;
    double lo, hi;
    i32 precisol; /* 300 with the engine */
    const char *refused;
  } cases[] = {
      {"UISOLEI", cubic, -inf, inf, 20, nullptr},
      {"UISOLEI", cubic, -inf, 1, 20, nullptr},
      {"UISOLEI", cubic, -1, inf, 20, nullptr},
      {"UISOLEI", cubic, -inf, -tiny, 20, nullptr},
      {"UISOLEI", cubic, tiny, inf, 20, nullptr},
      {"UISOLEI", far, -big, inf, 20, nullptr},
      {"UISOLEI", far, 1e308, inf, 20, nullptr},
      {"UISOLEI", far, -inf, big, 20, nullptr},
      {"UISOLEI", far, -inf, inf, 20, nullptr},
      {"UREFINEI", cubic, 1, inf, 20, nullptr},
      {"UREFINEI", far, -inf, inf, 20, nullptr},
      {"UISOLEI", far, -inf, inf, 300, nullptr},
      {"UREFINEI", cubic, 1, inf, 300, nullptr},
      {"RISOLEI", cubic, -inf, inf, 20, nullptr},
      {"RREFINEI", cubic, -inf, 1, 20, nullptr},
      {"RISOLEI", cubic, -1, inf, 300, nullptr},
      {"UISOLEI", cubic, nan, 2, 20, no_number},
      {"UISOLEI", cubic, -1, nan, 20, no_number},
      {"RISOLEI", cubic, -nan, -nan, 20, no_number},
      {"UISOLEI", cubic, inf, inf, 20, "Search interval from +inf: it holds no real number"},
      {"UISOLEI", cubic, inf, 2, 20, "Search interval from +inf: it holds no real number"},
      {"UISOLEI", cubic, -inf, -inf, 20, "Search interval to -inf: it holds no real number"},
      {"UREFINEI", cubic, -2, -inf, 20, "Search interval to -inf: it holds no real number"},
  };
  /* the double as GP reads it: -oo, +oo or the exact rational */
  auto gp_end = [](double d) -> std::string {
    if (isnan(d)) return "NaN";
    if (isinf(d)) return d < 0 ? "-oo" : "+oo";
    mpq_t q;
    mpq_init(q);
    mpq_set_d(q, d);
    std::string s(mpz_sizeinbase(mpq_numref(q), 10) + mpz_sizeinbase(mpq_denref(q), 10) + 3, '\0');
    mpq_get_str(&s[0], 10, q);
    s.resize(strlen(s.c_str()));
    mpq_clear(q);
    return s;
  };
  for (const auto &c : cases) {
    std::string what = std::string(c.command) + " " + c.P + " on [" + gp_end(c.lo) + ", " + gp_end(c.hi) + "] at " +
                       std::to_string(c.precisol);
    SCOPED_TRACE(what);
    qk_reset_all();
    set_qk_verbose(0);
    if (c.precisol > 256) qk3_enable();
    set_qk_precisol(c.precisol);
    const bool rur = c.command[0] == 'R';
    ct_sup(rur ? qk_get_default_rur_ext() : qk_get_default_up(), c.P);
    if (rur) {
      /* the coordinate 4x/(3x^2-2) is the root itself */
      ct_sup(qk_get_default_rur_den(), "3*x^2-2");
      ct_list(qk_get_default_rur_num_vars(), {"4*x"});
    }
    if (c.refused != nullptr) {
      qk_import_todo_interv_u_doubles(-1, 0.5);
      rn_bz kept = *qk_get_todo_interv_u_rn_bz();
      qk_import_todo_interv_u_doubles(c.lo, c.hi);
      EXPECT_STREQ(qk_get_error(), c.refused);
      const rn_bz *r = qk_get_todo_interv_u_rn_bz();
      EXPECT_TRUE(r->side == kept.side && binrat_cmp(&r->left, &kept.left) == 0 &&
                  binrat_cmp(&r->right, &kept.right) == 0)
          << "the interval kept";
      qk3_disable();
      continue;
    }
    qk_import_todo_interv_u_doubles(c.lo, c.hi);
    qk_run_algo(c.command);
    qk3_disable();
    EXPECT_STREQ(qk_get_error(), "OK");
    if (strcmp(qk_get_error(), "OK") != 0) continue;
    const std::string range = "[" + gp_end(c.lo) + "," + gp_end(c.hi) + "]";
    const std::string count = qk_gp(std::string("print(polsturm(") + c.P + "," + range + "))\n");
    std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
    EXPECT_EQ(std::to_string(B.size()), qk_lines(count)[0]);
    /* the engine's boxes of the roots far from 1 are narrower than 2^-1100 */
    std::vector<CtRoot> all = ct_oracle(c.P, {}, -1, 1000);
    for (size_t j = 0; j < B.size(); j++) EXPECT_GE(box_match(all, B[j]), 0) << "box " << j;
  }
}

/* ------------------------------------------------------ high precision */

/* Above the limit every isolation command refuses before any work; at
 * the limit it runs. The inputs have no real root, so the runs at the
 * limit end at once. */
TEST_F(HostCommands, PrecisionAboveTheLimitIsRefused) {
  const char *cmds[] = {"UISOLE",   "UISOLEI",  "UREFINEI",  "UISOLE01", "UISOLE01S", "UISOLES",
                        "RISOLEU",  "RISOLE",   "RISOLEI",   "RREFINEI", "RISOLES",   "RISOLE01",
                        "RISOLE01S", "GISOLE",  "GISOLE01",  "GISOLE01S"};
  for (const char *cmd : cmds)
    for (i32 n : {QK_PRECISOL_LIMIT, QK_PRECISOL_LIMIT + 1, QK_PRECISOL_MAX, INT_MAX}) {
      char refused[128];
      snprintf(refused, sizeof refused, "Precision %d above the limit of %d bits", (int)n, (int)QK_PRECISOL_LIMIT);
      qk_reset_all();
      set_qk_verbose(0);
      if (cmd[0] == 'G') {
        load_ring();
        qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp({{1, 2, 0}, {-1, 0, 1}}));
        qk_dappend_list_smp_bz(qk_get_default_grob(), import_smp({{1, 0, 2}, {2, 0, 0}}));
      } else {
        ct_sup(cmd[0] == 'U' ? qk_get_default_up() : qk_get_default_rur_ext(), "x^2+1");
        ct_sup(qk_get_default_rur_den(), "2*x");
        ct_list(qk_get_default_rur_num_vars(), {"4"});
      }
      ct_search_interval(-32, 32);
      set_qk_precisol(n);
      qk_run_algo(cmd);
      EXPECT_STREQ(qk_get_error(), n > QK_PRECISOL_LIMIT ? refused : "OK") << cmd << " " << n;
      EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u) << cmd;
    }
}

/* sign(P(x)) for the number x, exactly: x = m 2^e, and with e = -k,
 * 2^(kd) P(x) = sum a_i m^i 2^(k(d-i)). a: P's coefficients, ascending. */
int exact_sign_by_integers(const std::vector<std::string> &a, mpfr_srcptr x) {
  mpz_t m, acc, t;
  mpz_init(m);
  mpz_init_set_str(acc, a.back().c_str(), 10);
  mpz_init(t);
  long e = mpfr_get_z_2exp(m, x);
  unsigned long k = e < 0 ? (unsigned long)-e : 0;
  if (e > 0) mpz_mul_2exp(m, m, (unsigned long)e);
  for (size_t i = a.size() - 1; i-- > 0;) {
    mpz_mul(acc, acc, m);
    mpz_set_str(t, a[i].c_str(), 10);
    mpz_mul_2exp(t, t, k * (a.size() - 1 - i));
    mpz_add(acc, acc, t);
  }
  int s = mpz_sgn(acc);
  mpz_clear(m);
  mpz_clear(acc);
  mpz_clear(t);
  return s;
}

/* sign(P(x)), exactly: Horner's rule in MPFR rounded to nearest a little
 * above x's precision p is within 2d 2^-p / (1 - 2d 2^-p) times
 * sum |a_i| |x|^i of P(x) (2d correctly rounded operations on x and
 * integers); a value beyond 4d 2^-p times that sum, which is more, has
 * P(x)'s sign. The exact integers above decide only where it does not
 * (they grow to d times x's bits). */
int exact_sign_at(const std::vector<std::string> &a, mpfr_srcptr x) {
  const size_t d = a.size() - 1;
  const mpfr_prec_t p = mpfr_get_prec(x) + 64;
  mpfr_t y, s, ax;
  mpfr_init2(y, p);
  mpfr_init2(s, 64);
  mpfr_init2(ax, 64);
  mpfr_abs(ax, x, MPFR_RNDU);
  mpz_t c;
  mpz_init_set_str(c, a[d].c_str(), 10);
  mpfr_set_z(y, c, MPFR_RNDN);
  mpz_abs(c, c);
  mpfr_set_z(s, c, MPFR_RNDU);
  for (size_t i = d; i-- > 0;) {
    mpz_set_str(c, a[i].c_str(), 10);
    mpfr_mul(y, y, x, MPFR_RNDN);
    mpfr_add_z(y, y, c, MPFR_RNDN);
    mpz_abs(c, c);
    mpfr_mul(s, s, ax, MPFR_RNDU); /* s bounds sum |a_i| |x|^i */
    mpfr_add_z(s, s, c, MPFR_RNDU);
  }
  mpfr_mul_ui(s, s, 4 * (unsigned long)d, MPFR_RNDU);
  mpfr_mul_2si(s, s, -(long)p, MPFR_RNDU);
  const int sign = mpfr_cmpabs(y, s) > 0 ? mpfr_sgn(y) : 2;
  mpz_clear(c);
  mpfr_clears(y, s, ax, (mpfr_ptr)0);
  return sign != 2 ? sign : exact_sign_by_integers(a, x);
}

/* UISOLE at a million bits, on the program's road (the engine enabled)
 * and on the kernel's: each box holds a sign change of P, is as narrow as
 * asked, each constraint value holds GP's value, is as narrow as asked
 * and has an exact sign (exactly [0, 0] where the constraint vanishes),
 * and the run grows the process by a few copies of the result (the cap
 * on the address space makes a run that would pile its products up fail
 * instead). Each run in a child process, whose peak memory is its own. */
struct MillionBitCase {
  const char *P;
  bool engine;
  std::vector<std::string> C;
  long mb; /* megabytes the run may add */
};

void expect_million_bits_in_a_few_copies(const MillionBitCase &c) {
  const i32 bits = 1000000;
  auto coeffs = [](const std::string &P) {
    return qk_lines(qk_gp("V=Vecrev(if(1," + P + ")); for(i=1,#V,print(V[i]))"));
  };
  SCOPED_TRACE(std::string(c.P) + (c.engine ? " engine" : " kernel") + " " + std::to_string(c.C.size()));
  std::vector<std::string> a = coeffs(c.P);
  std::vector<std::vector<std::string>> ca;
  for (const std::string &C : c.C) ca.push_back(coeffs(C));
  long roots = std::stol(qk_gp("print(#polrootsreal(if(1," + std::string(c.P) + ")))"));
  /* GP's values (their strings, off the kernel's heaps) at more digits */
  std::vector<CtRoot> all;
  if (!c.C.empty()) all = ct_oracle(c.P, c.C, -1, bits / 3 + 200);
  long report[5] = {0, -1, -1, -1, -1};
  int status = 0;
  bool reported = qk_child_report(
      [&]() {
        set_qk_verbose(0);
        if (c.engine) qk3_enable();
        set_qk_precisol(bits);
        qk_import_up_str(a, ca);
        qk_run_algo("UISOLE");
      },
      [&](long *out) {
        out[0] = strcmp(qk_get_error(), "OK") == 0;
        out[1] = (long)qk_get_default_sols_eqs()->count;
        for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next) {
          const ibfr_t *b = &n->elt->elts[0];
          mpfr_t w;
          mpfr_init2(w, 64);
          mpfr_sub(w, &b->right, &b->left, MPFR_RNDU);
          mpfr_div(w, w, mpfr_cmpabs(&b->left, &b->right) < 0 ? &b->left : &b->right, MPFR_RNDU);
          bool narrow = mpfr_zero_p(w) || mpfr_get_exp(w) <= -(mpfr_exp_t)bits;
          out[2] += narrow && exact_sign_at(a, &b->left) * exact_sign_at(a, &b->right) < 0;
          mpfr_clear(w);
        }
        size_t j = 0;
        for (list_vect_ibfr_node *n = qk_get_default_sols_ineqs()->head; n != nullptr && j < all.size();
             n = n->next, j++)
          for (size_t i = 0; i < c.C.size() && i < n->elt->dim; i++)
            out[3] += ct_entry_fault(&n->elt->elts[i], all[j], i).empty() &&
                      ct_rel_diam_le(&n->elt->elts[i], (u32)bits + 2);
      },
      report, 4, &status);
  ASSERT_TRUE(reported) << "the child ended with status " << status;
  EXPECT_EQ(report[0], 1) << "the run failed";
  EXPECT_EQ(report[1], roots);
  EXPECT_EQ(report[2], roots) << "boxes with a sign change, as narrow as asked";
  EXPECT_EQ(report[3], roots * (long)c.C.size()) << "values with GP's, as narrow as asked, exact signs";
#if !defined(QK_ASAN)
  /* the sanitizer's quarantine keeps what the heaps give back */
  EXPECT_LT(report[4], c.mb) << "megabytes the run added";
#endif
}

/* the cases run as tests of their own, in parallel under ctest */
TEST_F(HostCommands, MillionBitsInAFewCopiesOfTheResult) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  expect_million_bits_in_a_few_copies({"x^2-2", true, {}, 100});
  expect_million_bits_in_a_few_copies({"x^2-2", false, {}, 100});
}

TEST_F(HostCommands, MillionBitsInAFewCopiesOfTheResultOfDegreeTwenty) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  expect_million_bits_in_a_few_copies({"setrand(1); Pol(vector(21,i,random(2^64)-2^63))", false, {}, 100});
}

TEST_F(HostCommands, MillionBitsInAFewCopiesOfTheResultWithConstraints) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  expect_million_bits_in_a_few_copies({"x^2-2", true, {"3*x-1", "x^3-2*x"}, 100});
}

TEST_F(HostCommands, MillionBitsInAFewCopiesOfTheResultOfDegreeEightWithThreeConstraints) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  /* a result of 8 MB: the products' scratch goes at each step */
  expect_million_bits_in_a_few_copies(
      {"x^8-17*x^6+3*x^5+70*x^4-22*x^3-50*x^2+9*x+1", false, {"3*x-1", "x^2-2", "3*x^3-x+1"}, 50});
}

}  // namespace

/* Isolation of RURs into solution boxes, run as a host runs it: the
 * boxes of a Groebner basis against Singular's real solutions at 200
 * digits (one solution per box, disjoint boxes, as many as real
 * solutions, constraint values of certain sign holding Singular's
 * value), on the kernel's road and on the engine's; RURs given by the
 * host against PARI/GP's roots and values; the separation loop's edge
 * cases; roots beside a dyadic root, one per closed box on every road. */
#include <gtest/gtest.h>
#include <mpfr.h>
#include <string.h>

#include "QKExport/qk_import.h"
#include "QKExport/qk_isole.h"
#include "Composite/constr_values.h"
#include "Composite/isole_drivers.h"
#include "Composite/refine.h"
#include "QKExport/qk_run.h"
#include "polynomials/sp_conv.h"
#include "zerodim/zd_driver.h"
#include "constraint_test_util.h"
#include "zerodim_test_util.h"

namespace {

struct IsoleRur : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override {
    qk3_disable();
    qk_reset_all();
  }
};

std::vector<vect_ibfr *> boxes(const list_vect_ibfr *L) {
  std::vector<vect_ibfr *> v;
  for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next) v.push_back(n->elt);
  return v;
}

/* Every box of the three solution lists, its ends exactly, in
 * hexadecimal: two runs gave the same boxes when their texts are equal. */
std::string sols_text() {
  std::string text;
  for (const list_vect_ibfr *L : {qk_get_default_sols_eqs(), qk_get_default_sols_eqs_u(), qk_get_default_sols_ineqs()})
    for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next)
      for (u64 i = 0; i < n->elt->dim; i++) {
        char *t = nullptr;
        if (mpfr_asprintf(&t, "\n[%Ra, %Ra]", &n->elt->elts[i].left, &n->elt->elts[i].right) < 0) return "no text";
        text += t;
        mpfr_free_str(t);
      }
  return text;
}

/* x in [left - eps, right + eps], eps = 2^-600 (1 + |x|): the oracle's
 * points are good to about 200 digits. */
bool holds(const ibfr_t *I, mpfr_srcptr x) {
  mpfr_t eps, lo, hi;
  mpfr_inits2(kOracleBits, eps, lo, hi, (mpfr_ptr)0);
  mpfr_abs(eps, x, MPFR_RNDU);
  mpfr_add_ui(eps, eps, 1, MPFR_RNDU);
  mpfr_mul_2si(eps, eps, -600, MPFR_RNDU);
  mpfr_sub(lo, &I->left, eps, MPFR_RNDD);
  mpfr_add(hi, &I->right, eps, MPFR_RNDU);
  bool in = mpfr_cmp(lo, x) <= 0 && mpfr_cmp(x, hi) <= 0;
  mpfr_clears(eps, lo, hi, (mpfr_ptr)0);
  return in;
}

bool apart(const vect_ibfr *a, const vect_ibfr *b) {
  for (u64 i = 0; i < a->dim && i < b->dim; i++)
    if (mpfr_less_p(&a->elts[i].right, &b->elts[i].left) || mpfr_less_p(&b->elts[i].right, &a->elts[i].left))
      return true;
  return false;
}

bool exact_zero(const ibfr_t *v) { return mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right); }

/* "[p1, p2]" into L, in the given order. */
void read_list(list_smp_bz *L, const std::string &text) {
  QkTextIn in(text, 4096);
  ASSERT_EQ(list_smp_bz_read_buff(&in.buf, L), 1) << text;
}

struct GCase {
  const char *name;
  Names vars;
  const char *ideal;
  const char *ineqs; /* reduced constraints, "" for none */
  bool radical;
};

const GCase kSystems[] = {
    {"example A", {"x", "y"}, "x^2-y-1, y^2-x-3", "x+y, x*y-2", true},
    {"katsura 3", {"a", "b", "c", "d"},
     "a+2*b+2*c+2*d-1, a^2+2*b^2+2*c^2+2*d^2-a, 2*a*b+2*b*c+2*c*d-b, b^2+2*a*c+2*b*d-c", "", true},
    {"katsura 4", {"a", "b", "c", "d", "e"},
     "a+2*b+2*c+2*d+2*e-1, a^2+2*b^2+2*c^2+2*d^2+2*e^2-a, 2*a*b+2*b*c+2*c*d+2*d*e-b, "
     "b^2+2*a*c+2*b*d+2*c*e-c, 2*b*c+2*a*d+2*b*e-d", "e", true},
    {"cyclic 5", {"a", "b", "c", "d", "e"},
     "a+b+c+d+e, a*b+b*c+c*d+d*e+e*a, a*b*c+b*c*d+c*d*e+d*e*a+e*a*b, "
     "a*b*c*d+b*c*d*e+c*d*e*a+d*e*a*b+e*a*b*c, a*b*c*d*e-1", "", true},
    {"dense 2", {"x", "y"}, "3*x^3-2*x*y+5*y^2-7, 2*x^2*y-y^3+4*x-1", "x+y", true},
    {"dense 3", {"x", "y", "z"}, "2*x^2-3*y*z+z-5, y^2+4*x*z-2*x+1, 3*z^2-x*y+y-2", "x-y+2*z, x-1", true},
    {"double point", {"x", "y"}, "(x-1)^2*(x+2), (y-x)^2", "", false},
    /* y = 1/(4x^3 - 24x), whose denominator is extremal at +-sqrt 2 */
    {"critical denominator", {"x", "y"}, "(x^2-2)*(x^2-10), y*(4*x^3-24*x)-1", "", true},
};

/* The G road on Singular's bases, with the kernel's isolation and with
 * the engine's (both at 300 bits, then the kernel at 40): the same
 * solutions, one per box. */
TEST_F(IsoleRur, GroebnerBasesAgainstSingular) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular missing";
  for (const GCase &c : kSystems) {
    SingularBasis sb = singular_basis(c.vars, c.ideal, false);
    std::vector<Point> pts = singular_points(c.vars, c.ideal, c.ineqs, c.radical);
    ASSERT_FALSE(pts.empty()) << c.name;
    const size_t n = c.vars.size(), m = pts[0].size() - n;
    for (int mode = 0; mode < 3; mode++) {
      const bool engine = mode == 1;
      const i32 precisol = mode == 2 ? 40 : 300;
      std::string what = std::string(c.name) + (engine ? " engine" : " kernel") + " " + std::to_string(precisol);
      SCOPED_TRACE(what);
      qk_reset_all();
      set_qk_verbose(0);
      if (engine) qk3_enable();
      set_qk_precisol(precisol);
      set_ring(c.vars, PP_ORDER_DRL);
      read_list(qk_get_default_grob(), sb.gb);
      read_list(qk_get_default_ineqs_m(), std::string("[") + c.ineqs + "]");
      qk_run_algo("GISOLE");
      qk3_disable();
      ASSERT_STREQ(qk_get_error(), "OK");
      std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
      std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
      ASSERT_EQ(B.size(), pts.size());
      EXPECT_EQ(qk_get_default_sols_eqs_u()->count, B.size());
      ASSERT_EQ(V.size(), m ? B.size() : 0u);
      std::vector<int> used(pts.size(), 0);
      for (size_t j = 0; j < B.size(); j++) {
        ASSERT_EQ(B[j]->dim, n);
        for (size_t k = 0; k < j; k++) EXPECT_TRUE(apart(B[j], B[k])) << "boxes " << k << " and " << j;
        int found = -1, inside = 0;
        for (size_t s = 0; s < pts.size(); s++) {
          bool in = true;
          for (size_t i = 0; i < n && in; i++) {
            mpfr_t x;
            ct_parse(x, pts[s][i]);
            in = holds(&B[j]->elts[i], x);
            mpfr_clear(x);
          }
          if (in) {
            inside++;
            found = (int)s;
          }
        }
        ASSERT_EQ(inside, 1) << "box " << j;
        used[found]++;
        for (size_t i = 0; i < n; i++) EXPECT_TRUE(ct_rel_diam_le(&B[j]->elts[i], (u32)precisol)) << j;
        for (size_t l = 0; l < m; l++) {
          ASSERT_EQ(V[j]->dim, m);
          const ibfr_t *v = &V[j]->elts[l];
          mpfr_t val;
          ct_parse(val, pts[found][n + l]);
          if (mpfr_cmpabs_ui(val, 0) == 0 || mpfr_get_exp(val) < -300) {
            EXPECT_TRUE(exact_zero(v)) << "constraint " << l << " vanishes at box " << j;
          } else {
            EXPECT_FALSE(mpfi_has_zero(v)) << "constraint " << l << " at box " << j;
            EXPECT_TRUE(holds(v, val)) << "constraint " << l << " at box " << j << ": " << pts[found][n + l];
            EXPECT_TRUE(ct_rel_diam_le(v, (u32)precisol)) << "constraint " << l << " at box " << j;
          }
          mpfr_clear(val);
        }
      }
      for (size_t s = 0; s < pts.size(); s++) EXPECT_EQ(used[s], 1) << "solution " << s;
    }
  }
}

/* A RUR given by the host: polynomials in x as GP text. */
struct RCase {
  const char *command;
  const char *f, *den;
  std::vector<std::string> nums, ineqs;
  i32 precisol;
  long lo, hi; /* search interval lo/16 .. hi/16 for the I rows */
};

const RCase kRurs[] = {
    {"RISOLE", "x^3-3*x+1", "3*x^2-3", {"x^2", "x+1"}, {"x-1", "2*x^2-3"}, 30, 0, 0},
    {"RISOLES", "x^3-3*x+1", "3*x^2-3", {"x^2", "x+1"}, {"x-1", "2*x^2-3"}, 30, 0, 0},
    {"RISOLE01", "x^3-3*x+1", "3*x^2-3", {"x^2"}, {"x-1"}, 30, 0, 0},
    {"RISOLE01S", "x^3-3*x+1", "3*x^2-3", {"x^2"}, {"x-1"}, 30, 0, 0},
    {"RISOLEI", "x^3-3*x+1", "3*x^2-3", {"x^2"}, {}, 30, -8, 24},
    {"RREFINEI", "x^3-3*x+1", "3*x^2-3", {"x^2"}, {}, 30, 20, 30},
    {"RREFINEI", "x^3-3*x+1", "3*x^2-3", {"x^2"}, {"x"}, 300, 20, 30},
    /* f with multiple roots: its square-free part is isolated; the
     * numerators reach deg f, above the square-free part's degree */
    {"RISOLE", "(x^2-2)^2*(x+3)", "x^4+1", {"x^4-x", "7"}, {"x^4"}, 40, 0, 0},
    {"RISOLE", "(x^2-2)^2*(x+3)", "x^4+1", {"x^4-x", "7"}, {"x^4"}, 300, 0, 0},
    /* x^3 - 6x is extremal at both roots */
    {"RISOLE", "x^2-2", "1", {"x^3-6*x"}, {}, 60, 0, 0},
    /* two coordinates equal to 30 digits: separated by the other one */
    {"RISOLE", "x^2-2", "10^30", {"10^30*x^2+x", "0"}, {}, 10, 0, 0},
    /* D has a root 2^-134 from sqrt 2: its enclosure must clear 0 */
    {"RISOLE", "x^2-2", "10^40*x-14142135623730950488016887242096980785697", {"x", "1"}, {}, 30, 0, 0},
    /* a coordinate 2^-80 of its slope at sqrt 2 */
    {"RISOLE", "x^2-2", "1", {"2^80*x-1709679290002018430137083"}, {"x"}, 30, 0, 0},
    {"RISOLE", "x^3-3*x+1", "3*x^2-3", {"x^2", "x+1"}, {"x-1"}, 3000, 0, 0},
    /* N' or D' vanishing at the roots: the values at a root's ends do not
     * enclose the value at the root */
    {"RISOLE", "x^2-2", "1", {"x^3-6*x", "x"}, {"x^3-6*x"}, 1, 0, 0},
    {"RISOLE", "x^2-2", "x^3-6*x+10", {"1", "x^2+x"}, {"x"}, 5, 0, 0},
    {"RISOLES", "x^2-2", "x^3-6*x+10", {"1"}, {"x^3-6*x"}, 1, 0, 0},
    {"RISOLE", "x^2-2", "x^3-6*x+10", {"x^3-6*x"}, {"x^3-6*x"}, 300, 0, 0},
    /* coordinates that vanish at irrational roots, told by gcd(f, N) on
     * the road without sign passes */
    {"RISOLE", "(x^2-2)*(x^2-3)", "1", {"x^2-2", "x", "x^3-3*x"}, {}, 30, 0, 0},
    {"RISOLE", "(x^2-2)*(x^2-3)", "1", {"x^2-2", "x", "x^3-3*x"}, {}, 300, 0, 0},
    /* power shapes whose factor has several close sign changes, over
     * their derivative: the derivative passes search power shapes too */
    {"RISOLE", "x^768-10*x^512+31*x^256-29", "768*x^767-5120*x^511+7936*x^255", {"x", "x^2"}, {}, 1, 0, 0},
    {"RISOLE", "x^768-10*x^512+31*x^256-29", "768*x^767-5120*x^511+7936*x^255", {"x", "x^2"}, {}, 300, 0, 0},
    {"RISOLE",
     "1237940039285380274899124224*x^768-14855280474883327812610031616*x^640+71800522313139701085575839744*x^512-"
     "178263365790833654145637941249*x^384+238922427831109438124698107910*x^256-163408085408184046766000177163*x^128+"
     "44565841490366509239075078150",
     "950737950171172051122527404032*x^767-9507379503925329800070420234240*x^639+36761867424327526955814829948928*"
     "x^511-68453132463680123191924969439616*x^383+61164141524764016159922715624960*x^255-"
     "20916234932247557986048022676864*x^127",
     {"x", "x^2"}, {}, 254, 0, 0},
};

/* Each box holds the coordinates N/D at one real root of f in the range
 * (GP at 200 digits), the inequation values M/D are certain in sign and
 * hold GP's, and the root list holds the roots. */
TEST_F(IsoleRur, RursGivenByTheHostAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  for (int engine = 0; engine < 2; engine++)
    for (const RCase &c : kRurs) {
      std::string what = std::string(c.command) + " " + c.f + " " + std::to_string(c.precisol) +
                         (engine ? " engine" : "");
      SCOPED_TRACE(what);
      qk_reset_all();
      set_qk_verbose(0);
      if (engine) qk3_enable();
      set_qk_precisol(c.precisol);
      ct_sup(qk_get_default_rur_ext(), c.f);
      ct_sup(qk_get_default_rur_den(), c.den);
      ct_list(qk_get_default_rur_num_vars(), c.nums);
      ct_list(qk_get_default_rur_num_ineqs(), c.ineqs);
      std::string range = strstr(c.command, "01") ? "[0,1]" : "";
      if (c.lo != c.hi) range = ct_search_interval(c.lo, c.hi);
      /* C = [D, inequations, coordinates], values over D */
      std::vector<std::string> C = {c.den};
      for (const std::string &s : c.ineqs) C.push_back(s);
      for (const std::string &s : c.nums) C.push_back(s);
      std::string sf = std::string("(") + c.f + ")/gcd(" + c.f + ",deriv(" + c.f + "))";
      std::vector<CtRoot> all = ct_oracle(sf, C, 0);
      std::string count = qk_gp_once(std::string("P=") + c.f + "; print(polsturm(P/gcd(P,P')" +
                                (range.empty() ? "" : "," + range) + "))\n");
      qk_run_algo(c.command);
      qk3_disable();
      ASSERT_STREQ(qk_get_error(), "OK");
      std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
      std::vector<vect_ibfr *> T = boxes(qk_get_default_sols_eqs_u());
      std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
      ASSERT_EQ(std::to_string(B.size()), qk_lines(count)[0]);
      ASSERT_EQ(T.size(), B.size());
      ASSERT_EQ(V.size(), c.ineqs.empty() ? 0u : B.size());
      const size_t m = c.ineqs.size();
      for (size_t j = 0; j < B.size(); j++) {
        ASSERT_EQ(B[j]->dim, c.nums.size());
        for (size_t k = 0; k < j; k++) EXPECT_TRUE(apart(B[j], B[k])) << "boxes " << k << " and " << j;
        int r = -1;
        for (size_t s = 0; s < all.size(); s++)
          if (holds(&T[j]->elts[0], all[s].x)) r = r == -1 ? (int)s : -2;
        ASSERT_GE(r, 0) << "root box " << j;
        for (size_t i = 0; i < c.nums.size(); i++) {
          std::string w = "coordinate " + std::to_string(i) + " box " + std::to_string(j);
          const ibfr_t *v = &B[j]->elts[i];
          if (all[r].zero[1 + m + i] || all[r].value[1 + m + i].find_first_not_of("0.e+-") == std::string::npos) {
            EXPECT_TRUE(exact_zero(v)) << w;
            continue;
          }
          mpfr_t x;
          ct_parse(x, all[r].value[1 + m + i]);
          EXPECT_TRUE(holds(v, x)) << w << " " << all[r].value[1 + m + i];
          EXPECT_TRUE(ct_rel_diam_le(v, (u32)c.precisol)) << w;
          mpfr_clear(x);
        }
        bool refined = c.command[strlen(c.command) - 1] != 'S';
        for (size_t l = 0; l < m; l++) {
          std::string w = "inequation " + std::to_string(l) + " box " + std::to_string(j);
          ASSERT_EQ(V[j]->dim, m);
          ct_check_entry(&V[j]->elts[l], all[r], 1 + l, w);
          if (refined) {
            EXPECT_TRUE(ct_rel_diam_le(&V[j]->elts[l], (u32)c.precisol)) << w;
          }
        }
      }
    }
}

/* f = (x^1024-2)(2^60 x^1024-2^61-1), whose positive roots 2^-71 apart
 * share a cell below 70 bits, under "UISOLE" and as the RUR
 * [f(T), 1, [T], []] under "RISOLE", the engine enabled or not: the
 * power shape's road parts the pair itself (the dense form of degree
 * 2048 took 130 MB), and each root box holds one root, as narrow as
 * asked: S(y) = f(y^(1/1024)) has one root in [lo^1024, hi^1024] by
 * PARI's count, and the boxes of a side hold distinct ones. */
TEST_F(IsoleRur, PowerShapeWithAClosePairOnTheUnivariateAndRurRoads) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  const std::string f = "(x^1024-2)*(2^60*x^1024-2^61-1)", S = "(y-2)*(2^60*y-2^61-1)";
  struct Road {
    const char *command;
    i32 precisol;
    bool engine;
  };
  const Road roads[] = {{"UISOLE", 1, false}, {"UISOLE", 64, false}, {"RISOLE", 1, false},
                        {"RISOLE", 64, false}, {"RISOLE", 300, true}};
  for (const Road &r : roads) {
    const std::string what = std::string(r.command) + " at " + std::to_string(r.precisol) + (r.engine ? " engine" : "");
    long report[4] = {0, -1, -1, -1};
    int status = 0;
    bool reported = qk_child_report(
        [&]() {
          set_qk_verbose(0);
          if (r.engine) qk3_enable();
          set_qk_precisol(r.precisol);
          if (strcmp(r.command, "UISOLE") == 0) {
            ct_sup(qk_get_default_up(), f);
          } else {
            ct_sup(qk_get_default_rur_ext(), f);
            ct_sup(qk_get_default_rur_den(), "1");
            ct_list(qk_get_default_rur_num_vars(), {"x"});
            ct_list(qk_get_default_rur_num_ineqs(), {});
          }
          qk_run_algo(r.command);
        },
        [&](long *out) {
          out[0] = strcmp(qk_get_error(), "OK") == 0;
          std::vector<vect_ibfr *> T = boxes(qk_get_default_sols_eqs_u());
          out[1] = (long)T.size();
          /* per box: S's roots in [lo^1024, hi^1024], and whether 2 is one */
          std::string script = "default(parisizemax,2^30);\nS=" + S + ";\n";
          out[2] = 0;
          for (const vect_ibfr *b : T) {
            const ibfr_t *x = &b->elts[0];
            std::string e[2];
            for (int i = 0; i < 2; i++) {
              mpz_t m;
              mpz_init(m);
              const long t = (long)mpfr_get_z_2exp(m, i == 0 ? &x->left : &x->right);
              mpz_abs(m, m);
              e[i] = "(" + std::string(mpz_get_str(nullptr, 10, m)) + "*2^(" + std::to_string(t) + "))^1024";
              mpz_clear(m);
            }
            if (mpfr_sgn(&x->right) < 0) std::swap(e[0], e[1]);
            script += "a=" + e[0] + "; b=" + e[1] + "; print(polsturm(S,[a,b]), \" \", a<=2 && 2<=b);\n";
            out[2] += mpfr_sgn(&x->left) * mpfr_sgn(&x->right) > 0 && ct_rel_diam_le(x, (u32)r.precisol);
          }
          long lines = 0, ones = 0, twos[2] = {0, 0};
          size_t j = 0;
          for (const std::string &l : qk_lines(qk_gp(script))) {
            lines++;
            ones += l[0] == '1' && l[1] == ' ';
            if (j < T.size() && l == "1 1") twos[mpfr_sgn(&T[j]->elts[0].left) > 0]++;
            j++;
          }
          /* one root each, and 2^(1/1024) in one box a side */
          out[2] = out[2] == (long)T.size() && lines == (long)T.size() && ones == lines && twos[0] == 1 && twos[1] == 1;
        },
        report, 3, &status);
    ASSERT_TRUE(reported) << what << ": the child ended with status " << status;
    EXPECT_EQ(report[0], 1) << what << ": the run failed";
    EXPECT_EQ(report[1], 4) << what;
    EXPECT_EQ(report[2], 1) << what << ": boxes of one root each, narrow, apart";
#if !defined(QK_ASAN)
    EXPECT_LT(report[3], 32) << what << ": megabytes the command added";
#endif
  }
}

/* "RISOLE" at a million bits on the program's road (the engine enabled):
 * every coordinate and inequation value holds GP's and is as narrow as
 * asked, and the run grows the process by a few copies of the result. */
TEST_F(IsoleRur, MillionBitsInAFewCopiesOfTheResult) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  const i32 bits = 1000000;
  const char *f = "x^3-3*x+1", *den = "3*x^2-3";
  const std::vector<std::string> nums = {"x^2", "x+1"}, ineqs = {"x-1"};
  std::vector<std::string> C = {den};
  C.insert(C.end(), ineqs.begin(), ineqs.end());
  C.insert(C.end(), nums.begin(), nums.end());
  /* GP's values (their strings, off the kernel's heaps) at more digits */
  std::vector<CtRoot> all = ct_oracle(f, C, 0, bits / 3 + 200);
  long report[4] = {0, -1, -1, -1};
  int status = 0;
  bool reported = qk_child_report(
      [&]() {
        set_qk_verbose(0);
        qk3_enable();
        set_qk_precisol(bits);
        ct_sup(qk_get_default_rur_ext(), f);
        ct_sup(qk_get_default_rur_den(), den);
        ct_list(qk_get_default_rur_num_vars(), nums);
        ct_list(qk_get_default_rur_num_ineqs(), ineqs);
        qk_run_algo("RISOLE");
      },
      [&](long *out) {
        out[0] = strcmp(qk_get_error(), "OK") == 0;
        std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
        std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
        out[1] = (long)B.size();
        /* the roots in increasing order, as GP's */
        for (size_t j = 0; j < B.size() && j < V.size() && j < all.size(); j++) {
          for (size_t i = 0; i < nums.size() && i < B[j]->dim; i++)
            out[2] += ct_entry_fault(&B[j]->elts[i], all[j], 1 + ineqs.size() + i).empty() &&
                      ct_rel_diam_le(&B[j]->elts[i], (u32)bits);
          for (size_t l = 0; l < ineqs.size() && l < V[j]->dim; l++)
            out[2] += ct_entry_fault(&V[j]->elts[l], all[j], 1 + l).empty() &&
                      ct_rel_diam_le(&V[j]->elts[l], (u32)bits);
        }
      },
      report, 3, &status);
  ASSERT_TRUE(reported) << "the child ended with status " << status;
  EXPECT_EQ(report[0], 1) << "the run failed";
  EXPECT_EQ(report[1], (long)all.size());
  EXPECT_EQ(report[2], (long)(all.size() * (nums.size() + ineqs.size())))
      << "values with GP's, as narrow as asked";
#if !defined(QK_ASAN)
  /* the sanitizer's quarantine keeps what the heaps give back */
  EXPECT_LT(report[3], 100) << "megabytes the run added";
#endif
}

/* s sqrt(2) + e 2^-400 in I, decided exactly. */
bool holds_root2(const ibfr_t *I, int s, int e) {
  mpq_t t, sq, off;
  mpq_inits(t, sq, off, (mpq_ptr)0);
  mpq_set_si(off, e, 1);
  mpz_mul_2exp(mpq_denref(off), mpq_denref(off), 400);
  auto sqrt2_vs = [&](mpfr_srcptr end) {
    /* the sign of s sqrt(2) - (end - off) */
    mpfr_get_q(t, end);
    mpq_sub(t, t, off);
    mpq_mul(sq, t, t);
    const int c = mpq_cmp_si(sq, 2, 1);
    if (mpq_sgn(t) * s <= 0) return s;
    return c == 0 ? 0 : c < 0 ? s : -s;
  };
  const bool in = sqrt2_vs(&I->left) >= 0 && sqrt2_vs(&I->right) <= 0;
  mpq_clears(t, sq, off, (mpq_ptr)0);
  return in;
}

/* Four points in pairs 2^-400 apart, (s sqrt(2), s sqrt(2) + e 2^-400)
 * with s = +-1, e = 0, 1: the roots of the RUR 2^-400 from their
 * neighbours were refined bisection by bisection and the coordinates
 * evaluated exactly at the roots' ends (318 MB at 50,000 bits). Each box
 * holds one point, checked exactly, as narrow as asked; the memory a few
 * copies of the result. */
TEST_F(IsoleRur, ClosePairsAtHighPrecisionInAFewCopiesOfTheResult) {
  const i32 bits = 50000;
  mpz_t b;
  mpz_init(b);
  mpz_ui_pow_ui(b, 2, 400);
  char two400[160];
  mpz_get_str(two400, 10, b);
  const std::string c = two400;
  mpz_clear(b);
  SingularBasis sb = singular_basis({"x", "y"}, "x^2-2, (y-x)*(" + c + "*y-" + c + "*x-1)", false);
  ASSERT_EQ(sb.vdim, 4) << sb.gb;
  long report[4] = {0, -1, -1, -1};
  int status = 0;
  bool reported = qk_child_report(
      [&]() {
        set_qk_verbose(0);
        set_qk_precisol(bits);
        set_ring({"x", "y"}, PP_ORDER_DRL);
        read_list(qk_get_default_grob(), sb.gb);
        qk_run_algo("GISOLE");
      },
      [&](long *out) {
        out[0] = strcmp(qk_get_error(), "OK") == 0;
        std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
        out[1] = (long)B.size();
        /* each point held by one box alone, each box as narrow as asked */
        out[2] = 0;
        for (int s : {-1, 1})
          for (int e : {0, 1}) {
            int held = 0;
            for (vect_ibfr *v : B)
              held += v->dim == 2 && holds_root2(&v->elts[0], s, 0) && holds_root2(&v->elts[1], s, e) &&
                      ct_rel_diam_le(&v->elts[0], (u32)bits) && ct_rel_diam_le(&v->elts[1], (u32)bits);
            out[2] += held == 1;
          }
      },
      report, 3, &status);
  ASSERT_TRUE(reported) << "the child ended with status " << status;
  EXPECT_EQ(report[0], 1) << "the run failed";
  EXPECT_EQ(report[1], 4);
  EXPECT_EQ(report[2], 4) << "points held by one box each, as narrow as asked";
#if !defined(QK_ASAN)
  /* the sanitizer's quarantine keeps what the heaps give back */
  EXPECT_LT(report[3], 40) << "megabytes the run added";
#endif
}

/* The roots of a RUR whose coordinates coincide cannot be told apart:
 * the run ends with an error text instead of refining for ever. */
TEST_F(IsoleRur, NonSeparatingRurIsRefused) {
  for (int engine = 0; engine < 2; engine++) {
    qk_reset_all();
    set_qk_verbose(0);
    if (engine) qk3_enable();
    set_qk_precisol(engine ? 300 : 10);
    ct_x2m2(qk_get_default_rur_ext());
    ct_sup(qk_get_default_rur_den(), "1");
    ct_list(qk_get_default_rur_num_vars(), {"x^2", "3"});
    qk_run_algo("RISOLE");
    qk3_disable();
    EXPECT_STREQ(qk_get_error(), "The RUR does not separate the roots") << engine;
    EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u);
  }
}

/* A coordinate N/1 at the positive root t of x^2 - 2, refined from the
 * enclosure [lo, hi]: to a relative width of at most 2^-prec around N(t)
 * when its bits are within reach; when a cap stops the refinement first
 * (N(t) = 0 with an enclosure that is no point, a width past the 2^26
 * bits of a root's record), the run ends with the text and no box. */
struct CoordCase {
  const char *N, *lo, *hi;
  i32 prec;
  const char *error;
};
const CoordCase *coord_case;

void refine_one_coord() {
  const CoordCase &k = *coord_case;
  sup_bz F, D, N;
  for (auto [S, text] : {std::pair{&F, "x^2-2"}, {&D, "1"}, {&N, k.N}}) ct_sup(S, text);
  dup_bz Fd, Dd, Nd;
  sup_bz_2_dup_bz(&Fd, &F);
  sup_bz_2_dup_bz(&Dd, &D);
  sup_bz_2_dup_bz(&Nd, &N);
  list_rn_bz R;
  list_rn_bz_init(&R);
  qk_isole_up_noprec_uni(&R, &F, 2, 0, nullptr, 0x7fffffff);
  ASSERT_EQ(R.count, 2u);
  rn_bz *r = R.tail->elt;
  ibfr_t c, d;
  mpfi_init(&c);
  mpfi_init(&d);
  mpfr_set_str(&c.left, k.lo, 10, MPFR_RNDD);
  mpfr_set_str(&c.right, k.hi, 10, MPFR_RNDU);
  mpfi_set_ui(&d, 1);
  refine_coord(&c, &d, r, &Fd, &Dd, &Nd, k.prec);
  if (k.error != nullptr) return;
  mpfr_t w, lo2, hi2;
  mpfi_diam_rel_abs(w, &c);
  EXPECT_LE(mpfr_cmp_ui_2exp(w, 1, -k.prec), 0) << k.N << " at " << k.prec;
  /* N = x: c holds sqrt(2), told exactly by the squares of its ends */
  mpfr_inits2(2 * mpfr_get_prec(&c.left) + 2, lo2, hi2, (mpfr_ptr)0);
  mpfr_sqr(lo2, &c.left, MPFR_RNDN);
  mpfr_sqr(hi2, &c.right, MPFR_RNDN);
  EXPECT_TRUE(mpfr_cmp_ui(lo2, 2) <= 0 && mpfr_cmp_ui(hi2, 2) >= 0) << k.prec;
}

TEST_F(IsoleRur, CoordinateShortOfItsWidthEndsWithItsText) {
  const char *short_of = "A coordinate did not reach the asked width";
  const CoordCase cases[] = {
      {"x", "1", "2", 1, nullptr},
      {"x", "1", "2", 300, nullptr},
      {"x", "1", "2", 20000, nullptr},
      {"x^2-2", "-1", "1", 10, short_of},
      {"x", "1", "2", (1 << 26) + 64, short_of},
  };
  for (const CoordCase &k : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    ct_x2m2(qk_get_default_up());
    qk_run_algo("UISOLE");
    ASSERT_EQ(qk_get_default_sols_eqs()->count, 2u);
    coord_case = &k;
    qk_test_run_compute(refine_one_coord);
    EXPECT_STREQ(qk_get_error(), k.error != nullptr ? k.error : "OK") << k.N << " at " << k.prec;
    EXPECT_EQ(qk_get_default_sols_eqs()->count, k.error != nullptr ? 0u : 2u) << "no box when short";
  }
}

/* quotient_at_ends gives the exact values' rounding, whichever way it
 * got there: c equal to mpfi_div of the exact hulls at both ends, at each
 * root of F refined to each width. Rows where the intervals cannot tell
 * (a quotient constant on the roots, a numerator vanishing at one, a
 * dyadic root, roots 2^-149 apart) included. */
void quotient_table() {
  const struct {
    const char *F, *N, *D;
  } rows[] = {
      {"x^3-3*x+1", "x^2", "3*x^2-3"},
      {"x^3-3*x+1", "x+1", "3*x^2-3"},
      {"x^3-3*x+1", "3*x^2-3", "3*x^2-3"},
      {"x^3-3*x+1", "x^3-3*x+1", "3*x^2-3"},
      {"x^3-3*x+1", "7", "x"},
      {"x^2-2", "x", "1"},
      {"2*x^3-x^2-4*x+2", "x^2-x", "6*x^2-2*x-4"},
      {"x^4-6*x^2+4", "x^3-5*x", "4*x^3-12*x"},
      {"2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397376*x^2-"
       "4074071952668972172536891376818756322102936787331872501272280898708762599526673412366794752*x+"
       "2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397375",
       "x", "x^2+1"},
  };
  for (const auto &row : rows) {
    sup_bz F, N, D;
    ct_sup(&F, row.F);
    ct_sup(&N, row.N);
    ct_sup(&D, row.D);
    dup_bz Fd, Nd, Dd;
    sup_bz_2_dup_bz(&Fd, &F);
    sup_bz_2_dup_bz(&Nd, &N);
    sup_bz_2_dup_bz(&Dd, &D);
    for (u32 prec : {60u, 2000u, 40000u}) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      qk_isole_up_noprec_uni(&R, &F, 2, 0, nullptr, 0x7fffffff);
      EXPECT_GE(R.count, 1u) << row.F;
      for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
        refine_root_exact(n->elt, prec, &Fd);
        mpfr_set_default_prec((mpfr_prec_t)prec + 11);
        ibfr_t c, d, t, e, x;
        quotient_at_ends(&c, &d, n->elt, &Nd, &Dd);
        evaluate_pol_rn_bz(&e, n->elt, &Dd);
        evaluate_pol_rn_bz(&t, n->elt, &Nd);
        mpfi_init(&x);
        mpfi_div(&x, &t, &e);
        EXPECT_TRUE(mpfi_get_prec(&c) == mpfi_get_prec(&x) && mpfr_equal_p(&c.left, &x.left) &&
                    mpfr_equal_p(&c.right, &x.right))
            << row.F << " " << row.N << "/" << row.D << " at " << prec;
        /* d holds D's exact hull */
        EXPECT_TRUE(mpfr_lessequal_p(&d.left, &e.left) && mpfr_lessequal_p(&e.right, &d.right));
      }
    }
  }
}

TEST_F(IsoleRur, QuotientAtEndsIsTheExactValuesRounding) {
  qk_test_run_compute(quotient_table);
  EXPECT_STREQ(qk_get_error(), "OK");
}

/* From 8192 bits on a coordinate is one quotient at a point of its root's
 * record: N and D evaluated once at its midpoint, each widened by its
 * slope over the record, whether or not it is monotone there. At every
 * root of F, from the isolation's record: c holds GP's N/D, as narrow as
 * asked, and d holds D's value. Rows: a plain cubic; N' or D' vanishing
 * at the roots (no record makes them monotone); a close pair whose D
 * (= F') is near 0 at its roots and cancels 150 bits; a dyadic root (a
 * point record); coefficients of 300 bits; roots of 10^20. */
struct PointCase {
  const char *F, *N, *D;
};
const PointCase kPointCases[] = {
    {"x^3-3*x+1", "x^2", "3*x^2-3"},
    {"x^2-2", "x^4-4*x^2+7", "1"},
    {"x^2-2", "x", "x^3-6*x+10"},
    {"x^30-2097152*x^2+4096*x-2", "x", "30*x^29-4194304*x+4096"},
    {"2*x^3-x^2-4*x+2", "x^2-x", "6*x^2-2*x-4"},
    {"2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397376*x^2-"
     "4074071952668972172536891376818756322102936787331872501272280898708762599526673412366794752*x+"
     "2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397375",
     "x", "x^2+1"},
    {"x^2-100000000000000000000000000000000000000000", "x^3+1", "x-7"},
};
const PointCase *point_case;

void quotient_at_point_table() {
  const PointCase &k = *point_case;
  sup_bz F, N, D;
  ct_sup(&F, k.F);
  ct_sup(&N, k.N);
  ct_sup(&D, k.D);
  dup_bz Fd, Nd, Dd;
  sup_bz_2_dup_bz(&Fd, &F);
  sup_bz_2_dup_bz(&Nd, &N);
  sup_bz_2_dup_bz(&Dd, &D);
  for (u32 prec : {8192u, 30000u}) {
    const std::vector<CtRoot> all = ct_oracle(k.F, {k.D, k.N}, 0, prec / 3 + 300);
    list_rn_bz R;
    list_rn_bz_init(&R);
    qk_isole_up_noprec_uni(&R, &F, 2, 0, nullptr, 0x7fffffff);
    ASSERT_EQ(R.count, all.size()) << k.F;
    for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
      const int j = ct_match(all, n->elt);
      ASSERT_GE(j, 0) << k.F;
      mpfr_set_default_prec((mpfr_prec_t)prec + 11);
      ibfr_t c, d;
      mpfi_init2(&c, 64);
      mpfi_init2(&d, 64);
      mpfi_interv_si(&c, -1, 1);
      mpfi_interv_si(&d, -1, 1);
      refine_coord(&c, &d, n->elt, &Fd, &Dd, &Nd, (i32)prec);
      EXPECT_STREQ(qk_get_error(), "OK") << k.F;
      SCOPED_TRACE(std::string(k.N) + "/" + k.D + " at a root of " + k.F + ", " + std::to_string(prec) + " bits");
      ct_check_entry(&c, all[(size_t)j], 1, "N/D");
      EXPECT_TRUE(ct_rel_diam_le(&c, prec)) << "as narrow as asked";
      ct_check_entry(&d, all[(size_t)j], 0, "D");
    }
  }
}

TEST_F(IsoleRur, QuotientAtAPointHoldsTheValueAtTheAskedWidth) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  for (const PointCase &k : kPointCases) {
    qk_reset_all();
    set_qk_verbose(0);
    point_case = &k;
    qk_test_run_compute(quotient_at_point_table);
    EXPECT_STREQ(qk_get_error(), "OK") << k.F;
  }
}

/* The value at a point and the quotient of two values, on their own: a
 * numerator whose value at the record's midpoint cancels most of its
 * terms (x^2 - 2 at a record of sqrt(2) holds 0 and is no point: the
 * slope term); a quotient whose denominator holds 0 is refused; a zero
 * numerator gives the point 0. */
void point_values_edges() {
  sup_bz F, Q;
  ct_x2m2(&F);
  ct_x2m2(&Q);
  dup_bz Fd, Qd;
  sup_bz_2_dup_bz(&Fd, &F);
  sup_bz_2_dup_bz(&Qd, &Q);
  list_rn_bz R;
  list_rn_bz_init(&R);
  qk_isole_up_noprec_uni(&R, &F, 2, 0, nullptr, 0x7fffffff);
  ASSERT_EQ(R.count, 2u);
  for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
    refine_root_exact(n->elt, 9000, &Fd);
    ibfr_t v, one, zero, c;
    value_at_point(&v, n->elt, &Qd, 9000);
    EXPECT_TRUE(mpfi_has_zero(&v)) << "F's own value at its root: 0, enclosed";
    mpfr_t w;
    mpfr_init2(w, 64);
    mpfi_diam_abs(w, &v);
    EXPECT_LT(mpfr_get_exp(w), -8900) << "as wide as the slope over the record";
    mpfi_init2(&one, 64);
    mpfi_set_ui(&one, 1);
    EXPECT_FALSE(quotient_of_values(&c, &one, &v, 9000)) << "a denominator holding 0";
    mpfi_init2(&zero, 64);
    mpfi_set_ui(&zero, 0);
    ASSERT_TRUE(quotient_of_values(&c, &zero, &one, 9000));
    EXPECT_TRUE(mpfr_zero_p(&c.left) && mpfr_zero_p(&c.right));
    EXPECT_EQ(mpfi_get_prec(&c), 9000);
  }
}

TEST_F(IsoleRur, PointValuesAtTheirEdges) {
  qk_test_run_compute(point_values_edges);
  EXPECT_STREQ(qk_get_error(), "OK");
}

/* Without coordinates the distinct roots of f are the solutions; no
 * root (or a limit of none) leaves empty lists; an empty RUR is
 * refused. */
TEST_F(IsoleRur, DegenerateRurs) {
  const struct {
    const char *f;
    std::vector<std::string> nums;
    i32 maxroots;
    const char *error;
    u64 count;
  } cases[] = {
      {"x^3-2*x", {}, -1, "OK", 3},
      {"x^2+1", {"x"}, -1, "OK", 0},
      {"x^3-2*x", {"x"}, 0, "OK", 0},
      {"x^3-2*x", {"x"}, 2, "OK", 2},
      {"0", {"x"}, -1, "Infinite number of complex solutions", 0},
  };
  for (int engine = 0; engine < 2; engine++)
    for (auto &c : cases) {
      SCOPED_TRACE(std::string(c.f) + (engine ? " engine" : ""));
      qk_reset_all();
      set_qk_verbose(0);
      if (engine) qk3_enable();
      set_qk_precisol(engine ? 300 : 20);
      if (c.maxroots >= 0) set_qk_max_nb_roots(c.maxroots);
      ct_sup(qk_get_default_rur_ext(), c.f);
      ct_sup(qk_get_default_rur_den(), "1");
      ct_list(qk_get_default_rur_num_vars(), c.nums);
      qk_run_algo("RISOLE");
      qk3_disable();
      EXPECT_STREQ(qk_get_error(), c.error);
      EXPECT_EQ(qk_get_default_sols_eqs()->count, c.count);
      EXPECT_EQ(qk_get_default_sols_eqs_u()->count, c.count);
    }
}

/* An RR input [X - T^2, T^2 - 2] in lex order on [X, T] is converted
 * and isolated: X = 2 at T = +-sqrt 2. */
TEST_F(IsoleRur, RrInput) {
  for (const char *cmd : {"RRISOLE", "RRISOLE01", "RRISOLE01S"}) {
    SCOPED_TRACE(cmd);
    qk_reset_all();
    set_qk_verbose(0);
    set_qk_precisol(30);
    set_ring({"X", "T"}, PP_ORDER_LEX);
    read_list(qk_get_default_rr(), "[X-T^2, T^2-2]");
    qk_run_algo(cmd);
    ASSERT_STREQ(qk_get_error(), "OK");
    std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
    ASSERT_EQ(B.size(), strstr(cmd, "01") ? 0u : 2u);
    /* the RR convention: X = T^2 over f'(T)/2, that is X = T */
    for (vect_ibfr *b : B) {
      ASSERT_EQ(b->dim, 2u);
      for (int i = 0; i < 2; i++) {
        mpfr_t t;
        mpfr_init2(t, 200);
        mpfr_mul(t, &b->elts[i].left, &b->elts[i].right, MPFR_RNDN);
        EXPECT_NEAR(mpfr_get_d(t, MPFR_RNDN), 2.0, 1e-6);
        mpfr_clear(t);
      }
      EXPECT_EQ(mpfr_sgn(&b->elts[0].left), mpfr_sgn(&b->elts[1].left));
    }
  }
}

/* v in [left, right], both ends finite. */
bool holds_exactly(const ibfr_t *I, long v) {
  return mpfr_number_p(&I->left) && mpfr_number_p(&I->right) && mpfr_cmp_si(&I->left, v) <= 0 &&
         mpfr_cmp_si(&I->right, v) >= 0;
}

/* An RR whose f is square-free: c X - g(T) reads X = d lc(f) g / (c f'),
 * that is d X - g_X for the numerator g_X = sum_a x_a prod_{b != a}
 * (T - t_b) of the points (x_a, t_a), built by GP; each kept root of f
 * gives one box holding its point. */
TEST_F(IsoleRur, RrAgainstGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  const struct {
    std::vector<long> t, x, y;
  } cases[] = {
      {{-1, 2}, {4, 0}, {-2, 6}},
      {{0, 1, -1}, {2, -3, 7}, {1, 1, -4}},
  };
  auto vec = [](const std::vector<long> &v) {
    std::string s = "[";
    for (size_t i = 0; i < v.size(); i++) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
  };
  for (const auto &c : cases) {
    std::string script = "t=" + vec(c.t) + "; x=" + vec(c.x) + "; y=" + vec(c.y) +
                         "; f=prod(a=1,#t,T-t[a]); d=poldegree(f);"
                         "\ng=(v)->sum(a=1,#t,v[a]*prod(b=1,#t,if(b==a,1,T-t[b])));\n"
                         "print(\"[\",d*X-g(x),\",\",d*Y-g(y),\",\",f,\"]\")\n";
    const std::string rr = qk_lines(qk_gp(script))[0];
    for (int engine = 0; engine < 2; engine++)
      for (const char *cmd : {"RRISOLE", "RRISOLE01", "RRISOLE01S"}) {
        SCOPED_TRACE(std::string(cmd) + " " + rr + (engine ? " engine" : ""));
        qk_reset_all();
        set_qk_verbose(0);
        if (engine) qk3_enable();
        set_qk_precisol(engine ? 300 : 30);
        set_ring({"X", "Y", "T"}, PP_ORDER_LEX);
        read_list(qk_get_default_rr(), rr);
        qk_run_algo(cmd);
        qk3_disable();
        ASSERT_STREQ(qk_get_error(), "OK");
        std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
        size_t kept = 0;
        for (size_t a = 0; a < c.t.size(); a++) {
          if (strstr(cmd, "01") && (c.t[a] < 0 || c.t[a] > 1)) continue;
          kept++;
          int inside = 0;
          for (vect_ibfr *b : B) {
            ASSERT_EQ(b->dim, 3u);
            inside += holds_exactly(&b->elts[0], c.x[a]) && holds_exactly(&b->elts[1], c.y[a]) &&
                      holds_exactly(&b->elts[2], c.t[a]);
          }
          EXPECT_EQ(inside, 1) << "point at T = " << c.t[a];
        }
        EXPECT_EQ(B.size(), kept);
      }
  }
}

/* An RR whose f has a repeated root has no coordinates there: f' is
 * their denominator. Refused on every RR command, on both roads, wherever
 * the repeated root lies (real in [0, 1] or not, complex) and whatever
 * the commands keep; GP's discriminant confirms each f. */
TEST_F(IsoleRur, RrWhoseFHasARepeatedRootIsRefused) {
  const char *const rrs[] = {
      "[X-T, Y-2*T, T^4-4*T^2+4]",          /* (T^2-2)^2 */
      "[X-T, Y-T-1, T^2-2*T+1]",            /* (T-1)^2 */
      "[X-T, Y-1, T^3-3*T+2]",              /* (T-1)^2 (T+2) */
      "[X-T, Y-1, 2*T^3-13*T^2+24*T-9]",    /* (T-3)^2 (2T-1): the kept root is simple */
      "[X-T, Y-1, T^5-T^4+2*T^3-2*T^2+T-1]", /* (T^2+1)^2 (T-1): the real root is simple */
      "[X-T, Y-1, T^4+2*T^2+1]",            /* (T^2+1)^2: no real root */
  };
  for (const char *rr : rrs) {
    if (qk_have_gp()) {
      std::string f = std::string(rr).substr(std::string(rr).rfind(',') + 1);
      f.pop_back();
      EXPECT_EQ(qk_gp("print(poldisc(" + f + "))\n"), "0\n") << f;
    }
    for (int engine = 0; engine < 2; engine++)
      for (const char *cmd : {"RRISOLE", "RRISOLE01", "RRISOLE01S"}) {
        SCOPED_TRACE(std::string(cmd) + " " + rr + (engine ? " engine" : ""));
        qk_reset_all();
        set_qk_verbose(0);
        if (engine) qk3_enable();
        set_qk_precisol(engine ? 300 : 30);
        set_ring({"X", "Y", "T"}, PP_ORDER_LEX);
        read_list(qk_get_default_rr(), rr);
        qk_run_algo(cmd);
        qk3_disable();
        EXPECT_STREQ(qk_get_error(), QK_RR_REPEATED_ROOT);
        EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u);
      }
  }
}

/* A denominator that vanishes at a root the run keeps leaves no box;
 * at a root it does not keep it is no matter. */
TEST_F(IsoleRur, DenominatorVanishingAtAKeptRoot) {
  const char *kRefused = "The RUR denominator vanishes at a root";
  const struct {
    const char *command, *den, *error;
    std::vector<std::vector<long>> points; /* (2x+4)/D, 2x/D */
  } cases[] = {
      {"RISOLE01", "x-1", kRefused, {}},
      {"RISOLE01S", "x-1", kRefused, {}},
      {"RISOLE", "x-1", kRefused, {}},
      {"RISOLES", "x-1", kRefused, {}},
      /* x = -1 is not in [0, 1] */
      {"RISOLE01", "x+1", "OK", {{3, 1}}},
      {"RISOLE01S", "x+1", "OK", {{3, 1}}},
  };
  for (int engine = 0; engine < 2; engine++)
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.command) + " D = " + c.den + (engine ? " engine" : ""));
      qk_reset_all();
      set_qk_verbose(0);
      if (engine) qk3_enable();
      set_qk_precisol(engine ? 300 : 30);
      ct_sup(qk_get_default_rur_ext(), "x^2-1");
      ct_sup(qk_get_default_rur_den(), c.den);
      ct_list(qk_get_default_rur_num_vars(), {"2*x+4", "2*x"});
      ct_list(qk_get_default_rur_num_ineqs(), {"x"});
      qk_run_algo(c.command);
      qk3_disable();
      EXPECT_STREQ(qk_get_error(), c.error);
      std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
      ASSERT_EQ(B.size(), c.points.size());
      EXPECT_EQ(qk_get_default_sols_eqs_u()->count, B.size());
      for (size_t j = 0; j < B.size(); j++) {
        for (int i = 0; i < 2; i++) EXPECT_TRUE(holds_exactly(&B[j]->elts[i], c.points[j][i])) << i;
      }
    }
}

/* Whatever the command computed, a box with an infinite or NaN end is
 * not handed over with "OK". */
TEST_F(IsoleRur, NoBoxWithAnInfiniteEndEndsOk) {
  static const int kinds[] = {0, 1, 2};
  for (int kind : kinds) {
    SCOPED_TRACE(kind);
    qk_reset_all();
    set_qk_verbose(0);
    qk_run_step(
        "BOXES",
        [](void *ctx) {
          int k = *(const int *)ctx;
          vect_ibfr v;
          vect_ibfr_init_d(&v, 2);
          mpfi_set_ui(&v.elts[0], 1);
          mpfi_set_ui(&v.elts[1], 2);
          if (k == 1) mpfr_set_inf(&v.elts[1].right, 1);
          if (k == 2) mpfr_set_nan(&v.elts[0].left);
          list_vect_ibfr_init(&qk_sols_eqs);
          list_vect_ibfr_append(&qk_sols_eqs, vect_ibfr_copy_p(&v));
        },
        (void *)&kind);
    EXPECT_STREQ(qk_get_error(), kind == 0 ? "OK" : "A solution box has an infinite or NaN end");
    EXPECT_EQ(qk_get_default_sols_eqs()->count, kind == 0 ? 1u : 0u);
  }
}

/* The coordinates' root refinement gives the exact bisection's records
 * (ends and signs), at every precision, on simple, dyadic, clustered and
 * tiny roots of either sign. The reference bisects one bit at a time:
 * the table runs in four tests, the longest bisections apart. */
const std::vector<std::vector<const char *>> kLinearRefinementPolys = {
    {"-2", "0", "1"},
    {"1", "-3", "0", "1"},
    {"-3", "8"},
    {"2", "-1", "-4", "2"},                      /* (2x - 1)(x^2 - 2) */
    {"-1", "0", "100000000000000000000"},        /* 10^20 x^2 - 1 */
    {"-2", "400", "-20000", "0", "0", "0", "1"}, /* x^6 - 2 (100x - 1)^2 */
    {"15", "-47", "1", "3"},                     /* (x + 3)(x - 5)(3x - 1) */
    {"-7", "3", "0", "-12", "5", "0", "9", "-1", "4", "0", "2"},
};

void expect_linear_refinement_gives_the_bisections(const std::vector<u32> &precs, size_t from, size_t to) {
  for (size_t i = from; i < to; i++) {
    const std::vector<const char *> &c = kLinearRefinementPolys[i];
    dup_bz Q;
    dup_bz_init_d(&Q, (u32)c.size());
    for (size_t j = 0; j < c.size(); j++) mpz_set_str(&Q.coeffs[j], c[j], 10);
    sup_bz P;
    list_mon_upp_bz_init(&P);
    dup_bz_2_sup_bz(&P, &Q);
    list_rn_bz R;
    list_rn_bz_init(&R);
    qk_isole_up_noprec_uni(&R, &P, 2, 0, nullptr, QK_ROOTS_NO_LIMIT);
    EXPECT_GT(R.count, 0u) << c[0];
    for (u32 prec : precs)
      for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
        rn_bz *a = rn_bz_copy_rep(n->elt), *b = rn_bz_copy_rep(n->elt);
        while (test_prec_root_exact(a, prec)) dichot_rn_bz(a, &Q);
        refine_root_exact(b, prec, &Q);
        EXPECT_EQ(binrat_cmp(&a->left, &b->left), 0) << c[0] << " at " << prec;
        EXPECT_EQ(binrat_cmp(&a->right, &b->right), 0) << c[0] << " at " << prec;
        EXPECT_EQ(a->left.k, b->left.k) << c[0] << " at " << prec;
        EXPECT_EQ(a->sign_left, b->sign_left) << c[0] << " at " << prec;
        EXPECT_EQ(a->sign_right, b->sign_right) << c[0] << " at " << prec;
      }
  }
}

TEST_F(IsoleRur, LinearRootRefinementGivesTheBisectionRecords) {
  qk_test_run_compute([] {
    expect_linear_refinement_gives_the_bisections({0u, 1u, 5u, 40u, 200u, 1000u, 4000u}, 0,
                                                  kLinearRefinementPolys.size());
  });
}

TEST_F(IsoleRur, LinearRootRefinementGivesTheBisectionRecordsAtTwentyThousandBits) {
  qk_test_run_compute([] { expect_linear_refinement_gives_the_bisections({20000u}, 0, 4); });
}

TEST_F(IsoleRur, LinearRootRefinementGivesTheBisectionRecordsAtTwentyThousandBitsOnTinyAndClusteredRoots) {
  qk_test_run_compute([] { expect_linear_refinement_gives_the_bisections({20000u}, 4, 6); });
}

TEST_F(IsoleRur, LinearRootRefinementGivesTheBisectionRecordsAtTwentyThousandBitsOnHigherDegrees) {
  qk_test_run_compute(
      [] { expect_linear_refinement_gives_the_bisections({20000u}, 6, kLinearRefinementPolys.size()); });
}

/* A system without complex solutions isolates nothing and is no error;
 * a curve is. */
TEST_F(IsoleRur, GroebnerBasisWithoutIsolatedSolutions) {
  const struct {
    const char *gb, *error;
  } cases[] = {{"[1]", "OK"}, {"[x^2-1]", "Infinite number of complex solutions"}};
  for (const char *cmd : {"GISOLE", "GISOLE01", "GISOLE01S"})
    for (auto &c : cases) {
      SCOPED_TRACE(std::string(cmd) + " " + c.gb);
      qk_reset_all();
      set_qk_verbose(0);
      set_ring({"x", "y"}, PP_ORDER_DRL);
      read_list(qk_get_default_grob(), c.gb);
      qk_run_algo(cmd);
      EXPECT_STREQ(qk_get_error(), c.error);
      EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u);
    }
}

/* The [0, 1] variants keep the solutions whose separating element lies
 * in [0, 1]: on x - y, y^2 - 1 the RUR is in y, so only (1, 1). */
TEST_F(IsoleRur, UnitIntervalVariantsOfTheBasisRoad) {
  for (const char *cmd : {"GISOLE", "GISOLE01", "GISOLE01S"}) {
    SCOPED_TRACE(cmd);
    qk_reset_all();
    set_qk_verbose(0);
    set_qk_precisol(20);
    set_ring({"x", "y"}, PP_ORDER_DRL);
    read_list(qk_get_default_grob(), "[x-y, y^2-1]");
    read_list(qk_get_default_ineqs_m(), "[y]");
    qk_run_algo(cmd);
    ASSERT_STREQ(qk_get_error(), "OK");
    std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
    std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
    /* on the kernel's heap, as the boxes: made after the reset */
    mpfr_t one;
    mpfr_init2(one, 64);
    mpfr_set_ui(one, 1, MPFR_RNDN);
    ASSERT_EQ(B.size(), strcmp(cmd, "GISOLE") == 0 ? 2u : 1u);
    ASSERT_EQ(V.size(), B.size());
    EXPECT_TRUE(holds(&B.back()->elts[0], one));
    EXPECT_TRUE(holds(&B.back()->elts[1], one));
    EXPECT_TRUE(holds(&V.back()->elts[0], one));
    EXPECT_FALSE(mpfi_has_zero(&V.back()->elts[0]));
  }
}


/* An end as GP reads it, exactly. */
std::string gp_end(mpfr_srcptr x) {
  if (mpfr_zero_p(x)) return "0";
  mpz_t m;
  mpz_init(m);
  long e = (long)mpfr_get_z_2exp(m, x);
  std::string t = "(" + qk_str(m) + ")*2^(" + std::to_string(e) + ")";
  mpz_clear(m);
  return t;
}

/* Roots 2^-k apart beside a dyadic root (k = 64, 200, 1000): 1 and
 * 1 + 2^-k, 1 between 1 -+ sqrt(2) 2^-k, -1 - 2^-k and -1. Isolated as a polynomial, as
 * a RUR and as the basis [y - x, f] in DRL, with the engine as the program
 * runs it, with and without a constraint: every closed box, in every
 * coordinate, holds exactly one root (PARI/GP's polsturm), and the boxes
 * are disjoint, the univariate ones in increasing order. */
TEST_F(IsoleRur, RootsBesideADyadicRootGetABoxEach) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  std::vector<std::pair<std::string, size_t>> polys;
  for (const char *k : {"64", "200", "1000"}) {
    std::string t = std::string("2^") + k;
    polys.push_back({"(" + t + "*x-" + t + ")*(" + t + "*x-" + t + "-1)", 2});
    polys.push_back({"(x-1)*((" + t + ")^2*(x-1)^2-2)", 3});
    /* sparse, the close pair on the negative side */
    polys.push_back({"(x^16-1)*(" + t + "*x+" + t + "+1)", 3});
  }
  const char *cmds[] = {"UISOLE", "RISOLE", "GISOLE"};
  for (const auto &pc : polys) {
    const std::string &f = pc.first;
    /* f, f', x f', (x - 3) f' by their coefficients, and f as text */
    std::vector<std::string> gp = qk_lines(qk_gp("f=" + f + "; d=deriv(f); print(Vecrev(f)); print(Vecrev(d)); " +
                                                 "print(Vecrev(x*d)); print(Vecrev((x-3)*d)); print(f)\n"));
    ASSERT_EQ(gp.size(), 5u) << f;
    std::vector<std::vector<std::string>> c;
    for (size_t i = 0; i < 4; i++) c.push_back(qk_gp_vector(gp[i]));
    auto one = [](list_sup_bz *L, const std::vector<std::string> &coeffs) {
      list_sup_bz_init(L);
      sup_bz *p = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
      ct_sup_of(p, coeffs);
      list_sup_bz_append(L, p);
    };
    std::string script = "f=" + f + ";\n";
    std::vector<std::string> where;
    for (i32 prec : {64, 256, 1000, 8000, 9000})
      for (const char *cmd : cmds)
        for (int constrained = 0; constrained < 2; constrained++) {
          std::string what = f + " " + cmd + " " + std::to_string(prec) + (constrained ? " constrained" : "");
          SCOPED_TRACE(what);
          qk_reset_all();
          set_qk_verbose(0);
          qk3_enable();
          set_qk_precisol(prec);
          if (cmd[0] == 'U') {
            ct_sup_of(qk_get_default_up(), c[0]);
            if (constrained) ct_list(qk_get_default_ineqs_u(), {"x-3"});
          } else if (cmd[0] == 'R') {
            ct_sup_of(qk_get_default_rur_ext(), c[0]);
            ct_sup_of(qk_get_default_rur_den(), c[1]);
            one(qk_get_default_rur_num_vars(), c[2]);
            if (constrained) one(qk_get_default_rur_num_ineqs(), c[3]);
          } else {
            set_ring({"y", "x"}, PP_ORDER_DRL);
            read_list(qk_get_default_grob(), "[y-x, " + gp[4] + "]");
            if (constrained) read_list(qk_get_default_ineqs_m(), "[x-3]");
          }
          qk_run_algo(cmd);
          qk3_disable();
          ASSERT_STREQ(qk_get_error(), "OK");
          std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
          std::vector<vect_ibfr *> T = boxes(qk_get_default_sols_eqs_u());
          std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
          ASSERT_EQ(B.size(), pc.second);
          ASSERT_EQ(T.size(), pc.second);
          ASSERT_EQ(V.size(), constrained ? pc.second : 0u);
          for (size_t j = 0; j < B.size(); j++) {
            /* every coordinate is x: disjoint in each */
            for (size_t l = 0; l < j; l++)
              for (const std::vector<vect_ibfr *> *L : {&B, &T})
                for (size_t i = 0; i < (*L)[j]->dim; i++) {
                  const ibfr_t *a = &(*L)[l]->elts[i], *b = &(*L)[j]->elts[i];
                  EXPECT_TRUE(mpfr_less_p(&a->right, &b->left) || (cmd[0] != 'U' && mpfr_less_p(&b->right, &a->left)))
                      << "boxes " << l << " and " << j;
                }
            if (constrained) {
              ASSERT_EQ(V[j]->dim, 1u);
              EXPECT_LT(mpfr_sgn(&V[j]->elts[0].right), 0) << "x - 3 at box " << j;
            }
            for (const vect_ibfr *b : {B[j], T[j]})
              for (size_t i = 0; i < b->dim; i++) {
                script += "print(polsturm(f,[" + gp_end(&b->elts[i].left) + "," + gp_end(&b->elts[i].right) + "]));\n";
                where.push_back(what + " box " + std::to_string(j) + " coordinate " + std::to_string(i));
              }
          }
        }
    std::vector<std::string> counts = qk_lines(qk_gp(script));
    ASSERT_EQ(counts.size(), where.size()) << f;
    for (size_t i = 0; i < where.size(); i++) EXPECT_EQ(counts[i], "1") << where[i];
  }
}

/* The older bridge, one engine call per root: the roots of x^2 - 2 and
 * the values of [D, x^2 + 1] over D at them; its final separation test
 * fails the run, not the host, when verbose. */
TEST_F(IsoleRur, OlderEngineBridge) {
  qk_test_run_compute([] {
    set_qk_verbose(0);
    ct_x2m2(qk_get_default_rur_ext());
    ct_sup(qk_get_default_rur_den(), "2*x");
    list_sup_bz C;
    ct_list(&C, {"2*x", "x^2+1"});
    qk3_isole_internal(&qk_sols_u, qk_get_default_rur_ext(), qk_get_default_rur_den(), &C, 128, 0, 0, nullptr, 1,
                       0, 0);
  });
  ASSERT_STREQ(qk_get_error(), "OK");
  std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
  std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
  ASSERT_EQ(B.size(), 2u);
  ASSERT_EQ(V.size(), 2u);
  for (size_t j = 0; j < 2; j++) {
    /* t = -+sqrt 2, and (t^2 + 1) / 2t = +-3/(2 sqrt 2) */
    double t = mpfr_get_d(&B[j]->elts[0].left, MPFR_RNDN);
    EXPECT_NEAR(t * t, 2.0, 1e-12);
    EXPECT_NEAR(mpfr_get_d(&V[j]->elts[1].left, MPFR_RNDN), 3.0 / (2 * t), 1e-12);
    EXPECT_TRUE(ct_rel_diam_le(&B[j]->elts[0], 100));
  }
  qk_reset_all();
  /* a door called by the command itself would be a hook's call */
  set_qk_verbose(3);
  qk_test_run_compute([] {
    ibfr_t v[2][1];
    ibfr_t *rows[2] = {v[0], v[1]};
    mpfi_init_set_ui(&v[0][0], 1);
    mpfi_init_set_ui(&v[1][0], 1);
    EXPECT_EQ(test_sep_multi_final(rows, 0, 1, 1), 1);
    test_sep_multi_final(rows, 0, 1, 2);
  });
  set_qk_verbose(0);
  EXPECT_STREQ(qk_get_error(), "Fatal Error in QK");
}

/* The live bridge to the engine, which no command calls: the roots of
 * x^2 - 2 with the values of [x, x^2 - 3] at them; and the RUR of the
 * roots 1/3 and 1/3 + 2^-200 (coordinate 2x over D = 2), asked at 16 bits,
 * whose boxes part only past 200 bits, which the separation test sees.
 * Each box holds its root, each value the constraint's there. */
TEST_F(IsoleRur, EngineBridgeIsolatesAndSeparates) {
  qk_test_run_compute([] {
    set_qk_verbose(0);
    sup_bz F;
    ct_x2m2(&F);
    list_sup_bz C;
    ct_list(&C, {"x", "x^2-3"});
    _i_qk3_isole_internal(&qk_sols_u, &F, nullptr, &C, 300, 0, 0, nullptr, 0, 1, 1, 0, 0, 2, 0, 0x7fffffff);
  });
  expect_sqrt2_boxes("bridge");
  std::vector<vect_ibfr *> B = boxes(qk_get_default_sols_eqs());
  std::vector<vect_ibfr *> V = boxes(qk_get_default_sols_ineqs());
  ASSERT_EQ(V.size(), B.size());
  auto holds = [](const ibfr_t *v, mpfr_srcptr x) {
    return mpfr_lessequal_p(&v->left, x) && mpfr_lessequal_p(x, &v->right);
  };
  mpfr_t x;
  mpfr_init2(x, 64);
  for (size_t j = 0; j < V.size(); j++) {
    ASSERT_EQ(V[j]->dim, 2u);
    /* x at the root: the root's sign, narrow; x^2 - 3 = -1 */
    EXPECT_EQ(mpfr_sgn(&V[j]->elts[0].left), mpfr_sgn(&B[j]->elts[0].left)) << j;
    EXPECT_TRUE(ct_rel_diam_le(&V[j]->elts[0], 250)) << j;
    mpfr_set_si(x, -1, MPFR_RNDN);
    EXPECT_TRUE(holds(&V[j]->elts[1], x)) << j;
    EXPECT_TRUE(ct_rel_diam_le(&B[j]->elts[0], 250)) << j;
  }
  qk_reset_all();
  qk_test_run_compute([] {
    set_qk_verbose(0);
    sup_bz F, D;
    /* (3x - 1)(3 2^200 x - 2^200 - 3) */
    ct_sup_of(&F, {"1606938044258990275541962092341162602522202993782792835301379",
                   "-9641628265553941653251772554046975615133217962696757011808265",
                   "14462442398330912479877658831070463422699826944045135517712384"});
    ct_sup_of(&D, {"2"});
    list_sup_bz C;
    ct_list(&C, {"2", "2*x"});
    _i_qk3_isole_internal(&qk_sols_u, &F, &D, &C, 16, 0, 0, nullptr, 1, 1, 1, 1, 1, 2, 0, 0x7fffffff);
  });
  ASSERT_STREQ(qk_get_error(), "OK");
  B = boxes(qk_get_default_sols_eqs());
  V = boxes(qk_get_default_sols_ineqs());
  ASSERT_EQ(B.size(), 2u);
  ASSERT_EQ(V.size(), 2u);
  auto holds_q = [](const ibfr_t *v, const mpq_t q) {
    return mpfr_cmp_q(&v->left, q) <= 0 && mpfr_cmp_q(&v->right, q) >= 0;
  };
  for (size_t j = 0; j < 2; j++) {
    /* 1/3, then 1/3 + 2^-200 */
    mpq_t q;
    mpq_init(q);
    mpq_set_ui(q, j, 1);
    mpq_div_2exp(q, q, 200);
    mpq_t t;
    mpq_init(t);
    mpq_set_ui(t, 1, 3);
    mpq_add(q, q, t);
    EXPECT_TRUE(holds_q(&B[j]->elts[0], q)) << j;
    ASSERT_EQ(V[j]->dim, 2u);
    EXPECT_TRUE(holds_q(&V[j]->elts[1], q)) << j;
    mpq_clears(q, t, NULL);
  }
  EXPECT_TRUE(mpfr_less_p(&V[0]->elts[1].right, &V[1]->elts[1].left)) << "coordinates not parted";
  mpfr_clear(x);
}

}  // namespace

/* The coordinates' root is bisected in runs, the quotient evaluated after
 * each run: the same records and boxes as a bisection at a time, where
 * D's enclosure starts near 0 (D with a root 2^-134 from the root, or
 * 2^-20 from it, or extremal there) and where N is extremal there. */
TEST_F(IsoleRur, CoordinateBisectionRunsGiveTheSingleBisectionsRecords) {
  using Coeffs = std::vector<std::string>; /* ascending */
  const Coeffs sqrt2 = {"-2", "0", "1"}, x = {"0", "1"}, one = {"1"}, crit = {"0", "-6", "0", "1"};
  const struct {
    Coeffs f, den;
    std::vector<Coeffs> nums, ineqs;
  } cases[] = {
      {sqrt2, {"-14142135623730950488016887242096980785697", "10000000000000000000000000000000000000000"}, {x, one}, {x}},
      {sqrt2, {"-1482910", "1048576"}, {{"1", "0", "1"}}, {}},
      {sqrt2, {"10", "-6", "0", "1"}, {one, {"0", "1", "1"}}, {x}},
      {sqrt2, one, {crit}, {crit}},
      {{"1", "-3", "0", "1"}, {"-3", "0", "3"}, {{"0", "0", "1"}, {"1", "1"}}, {{"-1", "1"}}},
      {{"-1", "1000", "0", "0", "-3000", "1000"}, one, {{"-1", "0", "0", "0", "1000"}}, {}},
  };
  auto list_of = [](list_sup_bz *L, const std::vector<Coeffs> &C) {
    list_sup_bz_init(L);
    for (const Coeffs &c : C) {
      sup_bz *s = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
      ct_sup_of(s, c);
      list_sup_bz_append(L, s);
    }
  };
  auto run = [&](const auto &c, i32 precisol, i32 runs) {
    qk_reset_all();
    set_qk_verbose(0);
    set_qk_precisol(precisol);
    ct_sup_of(qk_get_default_rur_ext(), c.f);
    ct_sup_of(qk_get_default_rur_den(), c.den);
    list_of(qk_get_default_rur_num_vars(), c.nums);
    list_of(qk_get_default_rur_num_ineqs(), c.ineqs);
    qk_tune.coord_bisection_runs = runs;
    qk_run_algo("RISOLE");
    qk_tuning_reset();
    return qk_get_error() + sols_text();
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++)
    for (i32 precisol : {1, 10, 40, 200}) {
      SCOPED_TRACE("case " + std::to_string(k) + " at " + std::to_string(precisol));
      const std::string single = run(cases[k], precisol, 0), runs = run(cases[k], precisol, 1);
      EXPECT_EQ(single.rfind("OK\n", 0), 0u) << single;
      EXPECT_EQ(runs, single);
    }
}

namespace {

/* The RUR commands answer on the kernel's road at every precision, the
 * engine enabled or not: the same boxes either way, at the precisions
 * that the engine took (254 to 8189 asked bits) and beside them, on a
 * RUR with two coordinates and an inequation. */
TEST_F(IsoleRur, EngineSwitchLeavesTheRurBoxes) {
  const char *f = "x^4-10*x^2+1", *den = "4*x^3-20*x";
  const std::vector<std::string> nums = {"4*x^4-20*x^2", "x^2-3"}, ineqs = {"x-1"};
  for (const char *command : {"RISOLE", "RISOLEI", "RREFINEI"})
    for (i32 bits : {64, 254, 1000, 8189, 8190}) {
      std::string text[2];
      for (int engine = 0; engine < 2; engine++) {
        qk_reset_all();
        set_qk_verbose(0);
        if (engine) qk3_enable();
        set_qk_precisol(bits);
        ct_sup(qk_get_default_rur_ext(), f);
        ct_sup(qk_get_default_rur_den(), den);
        ct_list(qk_get_default_rur_num_vars(), nums);
        ct_list(qk_get_default_rur_num_ineqs(), ineqs);
        /* [-3, 25/8]: two roots of f, the other two just beyond its ends */
        if (strcmp(command, "RISOLE") != 0) ct_search_interval(-48, 50);
        qk_run_algo(command);
        EXPECT_STREQ(qk_get_error(), "OK") << command << " " << bits;
        text[engine] = sols_text();
        qk3_disable();
      }
      EXPECT_EQ(text[0], text[1]) << command << " at " << bits << " bits";
    }
}

}  // namespace

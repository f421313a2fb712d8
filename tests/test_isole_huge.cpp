/* Low degrees with huge coefficients (10^3 to 10^4 digits): roots 2^10^4
 * from 1, integers among them or beside integers, roots of every size in
 * one polynomial. Each box "UISOLE" gives holds one root by PARI's count,
 * at the asked width; the work grows with the coefficients' size as the
 * arithmetic on them does, not with its square. */
#include <gmp.h>
#include <mpfr.h>

#include <string>
#include <vector>

#include "Composite/fast_refine.h"
#include "Composite/isole_drivers.h"
#include "Composite/sparse_isole.h"
#include "QKExport/qk_run.h"
#include "constraint_test_util.h"
#include "isolation_test_util.h"
#include "qk_test_util.h"

namespace {

class HugeCoefficients : public QkHeapScopeTest {
 protected:
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    alg_verb = 0;
    time_verb = 0;
  }
  void TearDown() override {
    qk_tuning_reset();
    QkHeapScopeTest::TearDown();
  }
};

/* An end of a box as GP's m*2^e. */
std::string gp_end(mpfr_srcptr x) {
  mpz_t m;
  mpz_init(m);
  long e = (long)mpfr_get_z_2exp(m, x);
  std::string t = "(" + qk_str(m) + ")*2^(" + std::to_string(e) + ")";
  mpz_clear(m);
  return t;
}

/* Width and relative width of [l, r] both at most 2^-bits, exactly. */
bool narrow(mpfr_srcptr l, mpfr_srcptr r, u32 bits) {
  mpq_t a, b, w, s;
  mpq_inits(a, b, w, s, (mpq_ptr)0);
  mpfr_get_q(a, l);
  mpfr_get_q(b, r);
  mpq_sub(w, b, a);
  mpq_add(s, b, a);
  mpq_abs(s, s);
  mpq_mul_2exp(w, w, bits);
  bool ok = mpq_cmp_ui(w, 1, 1) <= 0 && mpq_cmp(w, s) <= 0;
  mpq_clears(a, b, w, s, (mpq_ptr)0);
  return ok;
}

/* "UISOLE" on P at precisol on the kernel's road; the boxes of the roots. */
std::vector<const ibfr_t *> uisole(const std::string &P, i32 precisol) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(precisol);
  ct_sup(qk_get_default_up(), P);
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "OK") << P;
  std::vector<const ibfr_t *> B;
  for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next)
    B.push_back(&n->elt->elts[0]);
  return B;
}

/* The checks of one polynomial's boxes that ask PARI: a script whose
 * every printed line must be "1". */
struct GpChecks {
  std::string script = "default(parisizemax, 2^31);\n";
  std::vector<std::string> what;
};

/* As many boxes as PARI counts real roots, in increasing order and
 * disjoint, each narrow as asked (the width 2^-(p+1) and the relative
 * width 2^-(p+1), p = precisol + 1), a point box a root of P, any other
 * holding one root of P in its closed interval. The exact checks are
 * made here; PARI's are added to G. */
void expect_boxes(const std::string &P, i32 precisol, const std::vector<const ibfr_t *> &B, GpChecks *G) {
  const std::string what = P.substr(0, 60) + " at " + std::to_string(precisol);
  const u32 bits = (u32)(precisol < 2 ? 2 : precisol + 1) + 2;
  G->script += "P=if(1," + P + ");\nprint(polsturm(P)==" + std::to_string(B.size()) + ");\n";
  G->what.push_back(what + ": the count");
  for (size_t j = 0; j < B.size(); j++) {
    const ibfr_t *b = B[j];
    EXPECT_TRUE(narrow(&b->left, &b->right, bits)) << what << ": box " << j;
    if (j > 0) {
      EXPECT_TRUE(mpfr_less_p(&B[j - 1]->right, &b->left)) << what << ": boxes " << j - 1 << ", " << j;
    }
    if (mpfr_equal_p(&b->left, &b->right))
      G->script += "print(if(subst(P,x," + gp_end(&b->left) + ")==0,1,0));\n";
    else
      G->script += "print(polsturm(P,[" + gp_end(&b->left) + "," + gp_end(&b->right) + "]));\n";
    G->what.push_back(what + ": box " + std::to_string(j));
  }
}

void expect_gp_agrees(const GpChecks &G) {
  std::vector<std::string> gp = qk_lines(qk_gp(G.script));
  ASSERT_EQ(gp.size(), G.what.size());
  for (size_t j = 0; j < gp.size(); j++) EXPECT_EQ(gp[j], "1") << G.what[j];
}

const char *const kHuge[] = {
    "x^2-2*x-(10^4000-1)",                                           /* the roots 1 +- 10^2000 */
    "x^2-(10^4000-1)",                                               /* beside +-10^2000 */
    "(x-1)*(x-10^3000-3)",                                           /* 1 and 10^3000 */
    "setrand(5);(x-random(10^1500))*(x-random(10^1500))*(x+random(10^1400))+1", /* beside integers */
    "setrand(7);prod(i=1,6,x-random(10^800)+10^800\\2)-1",
    "setrand(6);x^5+Pol(vector(5,i,random(10^1500)-10^1500\\2))",    /* 10^1500 and roots near 1 */
    "setrand(3);(10^2999+random(9*10^2999))*x^2-1",                  /* roots 10^-1500 */
    "x^3+(10^3000+7)*x^2-5",                                         /* -10^3000 and +-10^-1500 */
    "(2^9000*x-1)*(x-3)",                                            /* a dyadic root 2^-9000 */
    "(x^2-2*x-(10^4000-1))*(x^2-(10^4000+1))",                       /* pairs 1 apart at +-10^2000 */
    /* pairs 10^-1500 apart at +-10^1500, the integer one cut at by the
     * walk: its neighbour's record starts at a root */
    "(x^2-10^3000)*(x^2-10^3000-2)*(x-1)*(3*x+5)",
};

TEST_F(HugeCoefficients, BoxesHoldOneRootAtTheAskedWidth) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  GpChecks G;
  for (const char *P : kHuge)
    for (i32 precisol : {1, 60, 1000}) {
      std::vector<const ibfr_t *> B = uisole(P, precisol);
      expect_boxes(P, precisol, B, &G);
    }
  expect_gp_agrees(G);
}

/* Roots far from 1 beside integers, or integers themselves: the refinement
 * reaches them in a few steps whose cost is the arithmetic on the
 * coefficients, not a bisection a bit per step over the root's size. The
 * heap the isolation takes grows about as the coefficients do: 4x the
 * digits, some 4-5x the bytes (16x when the steps are a bit each). */
TEST_F(HugeCoefficients, HeapGrowsWithTheCoefficientsNotTheirSquare) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *const shapes[] = {
      "x^2-(10^%d-1)",
      "x^2-2*x-(10^%d-1)",
      "(x-1)*(x-10^%d-3)",
      "setrand(7);prod(i=1,4,x-random(10^(%d/4))+10^(%d/4)\\2)-1",
      "x^3+(10^%d+7)*x^2-5",
      "(x^2-2*x-(10^%d-1))*(x^2-(10^%d+1))",
  };
  for (const char *fmt : shapes) {
    size_t bytes[2];
    const int digits[2] = {1000, 4000};
    for (int t = 0; t < 2; t++) {
      char e[200];
      snprintf(e, sizeof e, fmt, digits[t], digits[t]);
      std::vector<dup_bz> v = iso_dups_of_exprs({e});
      list_rn_bz R;
      list_rn_bz_init(&R);
      GmpBytesCounter counted;
      dup_bz_isole_u(&R, &v[0], 3, 0x7fffffff);
      bytes[t] = counted.bytes;
    }
    EXPECT_LT(bytes[1], 8 * bytes[0]) << fmt << ": " << bytes[0] << " then " << bytes[1];
  }
}

}  // namespace

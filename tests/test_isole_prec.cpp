/* Precision-driven isolation into the solver state and the numeric
 * entry: boxes and constraint values checked against PARI/GP at 200
 * digits, exact zeros where a constraint vanishes at a root, relative
 * diameters as requested, and the temporary heap used only inside its own
 * scope. */
#include <float.h>
#include <gmp.h>
#include <math.h>
#include <mpfi.h>
#include <mpfr.h>
#include <string.h>

#include <string>
#include <vector>

#include "Composite/isole_drivers.h"
#include "polynomials/conv.h"
#include "polynomials/sp_conv.h"
#include "polynomials/sup_eval.h"
#include "QKExport/qk_isole.h"
#include "QKExport/qk_state.h"
#include "constraint_test_util.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

namespace {

class IsolePrec : public QkHeapScopeTest {
 protected:
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    alg_verb = 0;
    time_verb = 0;
    qk_init_solver_state();
  }
  void TearDown() override {
    qk_init_solver_state();
    QkHeapScopeTest::TearDown();
  }
};

// Each case fills roots with the value 12345.0 and count with 77 before the call. A refused input
// must report count -1 and leave roots[0] untouched. Among the inputs, the zero polynomial, the
// empty array and any NaN or infinite coefficient are refused, while a nonzero constant gives 0
// roots.
TEST_F(IsolePrec, NumericEntry) {
  const double nan = NAN, inf = INFINITY;
  struct {
    std::vector<double> a;
    std::vector<double> roots; /* expected, increasing */
    i32 count;
  } cases[] = {
      {{-2, 0, 1}, {-M_SQRT2, M_SQRT2}, 2},
      {{0.5, 1}, {-0.5}, 1},
      {{0, 0, 1}, {0}, 1},
      /* the zero polynomial: every number a root, refused */
      {{0, 0}, {}, -1},
      {{}, {}, -1},
      {{7}, {}, 0},
      /* multiple roots: only the square-free part is isolated */
      {{1, -2, 1}, {1}, 1},
      {{8, -4, -10, 1, 4, 1}, {-2, 1}, 2},
      {{0, 0, -2, 0, 1}, {-M_SQRT2, 0, M_SQRT2}, 3},
      {{0.25, -1, 1}, {0.5}, 1},
      /* the largest and the least denormal double, exactly */
      {{-DBL_MAX, 1}, {DBL_MAX}, 1},
      {{-4.9406564584124654e-324, 1}, {4.9406564584124654e-324}, 1},
      {{DBL_MAX, 0, -DBL_MAX}, {-1, 1}, 2},
      /* not a number: refused */
      {{nan, 1}, {}, -1},
      {{1, inf}, {}, -1},
      {{-inf, 0, 1}, {}, -1},
  };
  for (auto &t : cases) {
    double roots[8];
    for (double &r : roots) r = 12345.0;
    i32 count = 77;
    mpfr_prec_t p0 = mpfr_get_default_prec();
    qk_numsolve_u(t.a.data(), (i32)t.a.size(), roots, &count);
    qk_heap_garbage();
    EXPECT_EQ(mpfr_get_default_prec(), p0);
    // count is -1 for a refused input and 0 for {7}, so the loop below checks no root in either
    // case.
    ASSERT_EQ(count, t.count) << t.a.size();
    for (i32 j = 0; j < count; j++) EXPECT_DOUBLE_EQ(roots[j], t.roots[j]) << j;
    if (count < 0) {
      EXPECT_EQ(roots[0], 12345.0);
    }
  }
}

// With an empty constraint list, qk_sols_ineqs stays empty while qk_sols_u and qk_sols_eqs each
// get one entry per root. Here that means the nine roots 1..6, ±sqrt(2) and 2^-30, at each of the
// precisions 10, 63 and 300.
TEST_F(IsolePrec, BoxesWithoutConstraints) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *P_expr = "prod(i=1,6,x-i)*(x^2-2)*(2^30*x-1)";
  sup_bz P;
  ct_sup(&P, P_expr);
  list_sup_bz C;
  list_sup_bz_init(&C);
  std::vector<CtRoot> roots = ct_oracle(P_expr, {});
  for (u32 p : {10u, 63u, 300u}) {
    mpfr_prec_t p0 = mpfr_get_default_prec();
    qk_isole_u(&P, &C, p, 0, 0, 0x7fffffff);
    qk_heap_garbage();
    EXPECT_EQ(mpfr_get_default_prec(), p0);
    EXPECT_EQ(qk_sols_ineqs.count, 0u);
    ASSERT_EQ(qk_sols_u.count, roots.size());
    ASSERT_EQ(qk_sols_eqs.count, roots.size());
    // b walks the boxes in qk_sols_eqs in step with the records in qk_sols_u, so box j belongs to
    // record j.
    list_vect_ibfr_node *b = qk_sols_eqs.head;
    size_t j = 0;
    for (list_rn_bz_node *n = qk_sols_u.head; n != nullptr; n = n->next, b = b->next, j++) {
      // ct_match gives the index of GP's root in the record; requiring it to be j shows the
      // records come in increasing order.
      EXPECT_EQ(ct_match(roots, n->elt), (int)j) << "increasing order";
      ASSERT_EQ(b->elt->dim, 1u);
      const ibfr_t *x = &b->elt->elts[0];
      EXPECT_GE(mpfr_get_prec(&x->left), (mpfr_prec_t)p);
      // The box must enclose the 200-digit value GP computed, and its left end must carry at least
      // p bits.
      EXPECT_GE(mpfr_cmp(roots[j].x, &x->left), 0) << j;
      EXPECT_LE(mpfr_cmp(roots[j].x, &x->right), 0) << j;
    }
  }
}

// divide is passed to qk_isole_u as its fifth argument. When it is set, the oracle gets 0 instead
// of -1 and constraint 0 escapes the width check.
struct PrecCase {
  const char *name;
  std::string P;
  std::vector<std::string> C;
  i32 divide;
};

const PrecCase kPrec[] = {
    {"sqrt2", "x^2-2", {"x", "x^2-2", "x-1", "3", "0", "256*x^4-1024*x^2+1023"}, 0},
    /* constraints that vanish at a root: found before the refinement */
    {"vanishing", "(2*x-1)*(2^21*x-2^20-1)", {"2*x-1", "x", "2^21*x-2^20-1"}, 0},
    {"Wilkinson 6", "prod(i=1,6,x-i)", {"x-3", "(x-3)*(x-5)", "x^2-10", "1000*(x-3)^2+1"}, 0},
    {"denominator", "x^3-2*x+1/2", {"3*x^2-2", "x^2", "x+1", "2*x-1"}, 1},
    {"denominator, numerator zero", "x^3-2*x", {"3*x^2-2", "x", "x^2-2", "x+5"}, 1},
};

TEST_F(IsolePrec, ConstraintValuesMatchGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const PrecCase &c : kPrec) {
    sup_bz P;
    // GP divides P by its content, so the coefficients are integers. For example, x^3-2*x+1/2 has
    // content 1/2 and becomes 2*x^3-4*x+1.
    std::string Pint = "my(Q=" + c.P + ");Q/content(Q)";
    ct_sup(&P, Pint);
    list_sup_bz C;
    ct_list(&C, c.C);
    std::vector<CtRoot> roots = ct_oracle(Pint, c.C, c.divide ? 0 : -1);
    // Every case runs at modes 0, 1 and 2 and at precisions of 20 and 100 bits.
    for (i32 mode : {0, 1, 2}) {
      for (u32 p : {20u, 100u}) {
        std::string what =
            std::string(c.name) + " mode " + std::to_string(mode) + " p " + std::to_string(p);
        // The mark, collect and unmark around each run release what the run left on the default
        // heap before the next one starts.
        mark_heap(qk_default_heap);
        /* something on each heap from before the call */
        char *mark_t = (char *)qk_alloc(64, qk_temp_heap);
        memset(mark_t, 0x3c, 64);
        bz_t before;
        mpz_init_set_str(&before, "123456789012345678901234567890", 10);
        qk_page *tpage = qk_temp_heap->current;
        char *tpos = tpage->current;
        mpfr_prec_t p0 = mpfr_get_default_prec();
        qk_isole_u(&P, &C, p, mode, c.divide, 0x7fffffff);
        qk_heap_garbage();
        EXPECT_EQ(mpfr_get_default_prec(), p0) << what;
        // The call must leave qk_default_heap pointing back at the first global heap.
        EXPECT_EQ(qk_default_heap, &_qk_global_heaps[0]) << what;
        EXPECT_EQ(qk_temp_heap->current, tpage) << what;
        EXPECT_EQ(tpage->current, tpos) << what << ": the temporary heap kept something";
        for (int i = 0; i < 64; i++) ASSERT_EQ(mark_t[i], 0x3c) << what;
        EXPECT_EQ(qk_str(&before), "123456789012345678901234567890") << what;
        ASSERT_EQ(qk_sols_u.count, roots.size()) << what;
        ASSERT_EQ(qk_sols_ineqs.count, roots.size()) << what;
        list_vect_ibfr_node *v = qk_sols_ineqs.head;
        size_t j = 0;
        for (list_rn_bz_node *n = qk_sols_u.head; n != nullptr; n = n->next, v = v->next, j++) {
          int m = ct_match(roots, n->elt);
          ASSERT_GE(m, 0) << what;
          ASSERT_EQ(v->elt->dim, c.C.size()) << what;
          for (size_t i = 0; i < c.C.size(); i++) {
            std::string w =
                what + " constraint " + std::to_string(i) + " root " + std::to_string(j);
            ct_check_entry(&v->elt->elts[i], roots[m], i, w);
            // Constraint 0 of a divide case is held to no width bound.
            if (!(c.divide && i == 0)) {
              EXPECT_TRUE(ct_rel_diam_le(&v->elt->elts[i], p)) << w << ": too wide";
            }
          }
        }
        // The solver lists are reset before the heap is collected, so they hold nothing from this
        // run when the next one starts.
        qk_init_solver_state();
        collecte_heap(qk_default_heap);
        unmark_heap(qk_default_heap);
      }
    }
  }
}

// Evaluation at a point interval is exact here. At x = 1, 2x^2+3 gives [5, 5]; at x = -2,
// x^5-x^2+1 gives -32-4+1 = -35. A polynomial with no terms gives [0, 0].
TEST_F(IsolePrec, IntervalHorner) {
  sup_bz S;
  ct_sup(&S, "2*x^2+3");
  sup_ibfr SI;
  list_mon_upp_ibfr_init(&SI);
  sup_bz_2_sup_ibfr(&SI, &S);
  ibfr_t x, v;
  mpfi_init_set_ui(&x, 1);
  eval_sup_ibfr(&v, &SI, &x);
  EXPECT_EQ(mpfr_cmp_ui(&v.left, 5), 0);
  EXPECT_EQ(mpfr_cmp_ui(&v.right, 5), 0);
  sup_bz T;
  ct_sup(&T, "x^5-x^2+1");
  sup_ibfr TI;
  list_mon_upp_ibfr_init(&TI);
  sup_bz_2_sup_ibfr(&TI, &T);
  mpfi_set_si(&x, -2);
  eval_sup_ibfr(&v, &TI, &x);
  EXPECT_EQ(mpfr_cmp_si(&v.left, -35), 0);
  EXPECT_EQ(mpfr_cmp_si(&v.right, -35), 0);
  sup_ibfr Z;
  list_mon_upp_ibfr_init(&Z);
  eval_sup_ibfr(&v, &Z, &x);
  EXPECT_TRUE(mpfr_zero_p(&v.left) && mpfr_zero_p(&v.right));
}

// The record is [1, 2] with the signs -1 and +1 of x^2-2 at its ends. At the midpoint 3/2 the
// value is 9/4-2 = 1/4 > 0, so the root lies in the left half, and refine_int returns 0 with
// [2/2^1, 3/2^1].
TEST_F(IsolePrec, OneIntervalBisection) {
  sup_bz S;
  ct_x2m2(&S);
  sup_ibfr PI;
  list_mon_upp_ibfr_init(&PI);
  sup_bz_2_sup_ibfr(&PI, &S);
  rn_bz r;
  rn_bz_init(&r);
  mpz_set_si(&r.left.m, 1);
  mpz_set_si(&r.right.m, 2);
  r.sign_left = -1;
  r.sign_right = 1;
  r.side = 1;
  EXPECT_EQ(refine_int(&r, &PI), 0);
  EXPECT_EQ(mpz_cmp_si(&r.left.m, 2), 0);
  EXPECT_EQ(r.left.k, 1u);
  EXPECT_EQ(mpz_cmp_si(&r.right.m, 3), 0);
  EXPECT_EQ(r.right.k, 1u);
}

}  // namespace

namespace {

// eval_sup_binrat evaluates at 3/2 over T's terms only. diff_sup_ibfr turns 2x^2+3 into the single
// term 4x. The interval cases show mpfi_diam_rel_abs_2 giving the plain width (3 and 5) when an
// end is 0 and 0.5 for [1, 3], while mpfi_diam_rel_abs_ok gives r - l in every case.
TEST_F(IsolePrec, HelpersOutsideThePath) {
  sup_bz T;
  ct_sup(&T, "x^5-x^2+1");
  binrat_t b;
  binrat_init_i(&b, 3);
  b.k = 1; /* 3/2: 243/32 - 9/4 + 1 = 203/32, degrees 4, 3 and 1 missing */
  ibfr_t v;
  eval_sup_binrat(&v, &T, &b);
  EXPECT_EQ(mpfr_cmp_d(&v.left, 203.0 / 32), 0);
  EXPECT_EQ(mpfr_cmp_d(&v.right, 203.0 / 32), 0);
  sup_bz S;
  ct_sup(&S, "2*x^2+3");
  sup_ibfr SI, D;
  list_mon_upp_ibfr_init(&SI);
  sup_bz_2_sup_ibfr(&SI, &S);
  diff_sup_ibfr(&D, &SI);
  ASSERT_EQ(D.count, 1u);
  EXPECT_EQ(D.head->elt->deg, 1u);
  EXPECT_EQ(mpfr_cmp_ui(&D.head->elt->coef.left, 4), 0);
  bz_t z;
  mpz_init_set_ui(&z, 0);
  EXPECT_EQ(bz_even(&z), 1);
  mpz_set_ui(&z, 3);
  EXPECT_EQ(bz_even(&z), 0);
  struct {
    long l, r;
    double d;
  } cases[] = {{0, 3, 3}, {-5, 0, 5}, {2, 2, 0}, {1, 3, 0.5}};
  for (auto &t : cases) {
    ibfr_t x;
    mpfi_init(&x);
    mpfi_interv_si(&x, t.l, t.r);
    mpfr_t d;
    mpfi_diam_rel_abs_2(d, &x);
    EXPECT_EQ(mpfr_get_d(d, MPFR_RNDN), t.d) << t.l << " " << t.r;
    mpfi_diam_rel_abs_ok(d, &x);
    EXPECT_EQ(mpfr_get_d(d, MPFR_RNDN), (double)(t.r - t.l));
  }
}

}  // namespace

namespace {

/* A denominator that vanishes at a root leaves no quotient there: the
 * path gives the whole line at once instead of refining for ever. */
TEST_F(IsolePrec, DenominatorVanishingAtARoot) {
  // P has the roots -sqrt(2), sqrt(2) and 3, and constraint 0, x^2-2, vanishes at the first two.
  // With divide set, those roots must show entry 0 as exactly [0, 0], entry 1 with infinite ends
  // and entry 2 as exactly [0, 0]. At 3, entry 0 is 7, and entries 1 and 2 must enclose 3/7 and 1.
  sup_bz P;
  ct_sup(&P, "(x^2-2)*(x-3)");
  list_sup_bz C;
  ct_list(&C, {"x^2-2", "x", "x^2-2"});
  qk_isole_u(&P, &C, 40, 2, 1, 0x7fffffff);
  ASSERT_EQ(qk_sols_ineqs.count, 3u);
  int j = 0;
  for (list_vect_ibfr_node *v = qk_sols_ineqs.head; v != nullptr; v = v->next, j++) {
    const ibfr_t *e = v->elt->elts;
    // Records come in increasing order, so the third one holds the root 3.
    bool at3 = j == 2;
    EXPECT_EQ(mpfr_zero_p(&e[0].left) && mpfr_zero_p(&e[0].right), !at3) << j;
    if (at3) {
      /* 3/7 and 7/7 */
      mpq_t q;
      mpq_init(q);
      mpq_set_ui(q, 3, 7);
      EXPECT_LE(mpfr_cmp_q(&e[1].left, q), 0);
      EXPECT_GE(mpfr_cmp_q(&e[1].right, q), 0);
      EXPECT_LE(mpfr_cmp_ui(&e[2].left, 1), 0);
      EXPECT_GE(mpfr_cmp_ui(&e[2].right, 1), 0);
    } else {
      EXPECT_TRUE(mpfr_inf_p(&e[1].left) && mpfr_inf_p(&e[1].right)) << j;
      EXPECT_TRUE(mpfr_zero_p(&e[2].left) && mpfr_zero_p(&e[2].right)) << j;
    }
  }
}

}  // namespace

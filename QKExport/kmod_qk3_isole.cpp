/* The isolation handed to the engine: the kernel isolates at a low
 * precision, the engine refines every root and evaluates the
 * denominator and the other polynomials there, the precision doubling
 * until the boxes of a RUR separate. */
#include <mpfr.h>
#include <stdio.h>
#include <string.h>

#include <mpfi_io.h>

#include "../Composite/isole_drivers.h"
#include "../polynomials/conv.h"
#include "../polynomials/sp_size.h"
#include "../qk3/qk3_refine.h"
#include "../runtime/qkscope.h"
#include "qk_host.h"
#include "qk_isole.h"
#include "qk_run.h"
#include "qk_state.h"

namespace {

/* n zero integers on the default heap (the engine's heap 0). */
__mpz_struct *mz_zeros(i32 n) {
  // A request for zero or fewer entries still allocates and initialises one integer, so callers
  // always get a usable array; mz_zeros(0) and mz_zeros(-1) both give one zero.
  if (n < 1) n = 1;
  __mpz_struct *a = (__mpz_struct *)qk_alloc((u64)n * sizeof(__mpz_struct), qk_default_heap);
  for (i32 i = 0; i < n; i++) mpz_init(&a[i]);
  return a;
}

// Two intervals are apart only when one lies strictly above the other. Touching or overlapping
// ones, such as [1,2] and [2,3], count as not separate.
bool separate(const ibfr_t *x, const ibfr_t *y) {
  return mpfr_greater_p(&x->left, &y->right) || mpfr_less_p(&x->right, &y->left);
}

}  // namespace

extern "C" {

/* ----------------------------------------------------------- conversions */

ibfr_t *qk3_mif_array(i32 n) {
  // As with mz_zeros, n below one still gives one initialised interval, so an empty root list or k
  // = 0 leaves a valid pointer.
  if (n < 1) n = 1;
  ibfr_t *a = (ibfr_t *)qk_alloc((u64)n * sizeof(ibfr_t), qk_default_heap);
  for (i32 i = 0; i < n; i++) mpfi_init(&a[i]);
  return a;
}

// Adds P's terms into a, which the caller must have zeroed and sized past P's degree. It returns
// the head's degree after the sort, or -1 for a polynomial with no terms, leaving a untouched.
i32 _i_sup_bz_2_qk_up(__mpz_struct *a, sup_bz *P) {
  if (P->head == nullptr) return -1;
  list_mon_upp_bz_dsort(P);
  /* added, as the kernel's dense form does, should a degree repeat */
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next)
    mpz_add(&a[t->elt->deg], &a[t->elt->deg], &t->elt->coef);
  return (i32)P->head->elt->deg;
}

// The array has at least n entries and at least one past P's degree, all zero. Degree 5 with n = 3
// gives 6 entries; degree 1 with n = 3 gives 3.
__mpz_struct *qk3_up_for_sup(sup_bz *P, i32 n) {
  i32 d = (i32)sup_bz_degree(P);
  return mz_zeros(d + 1 > n ? d + 1 : n);
}

// The i-th polynomial of L, in list order, goes to arrays[i] and degrees[i]. Both need L's count
// entries, and each arrays[i] must already be zeroed and sized by qk3_up_for_sup.
void _i_list_sup_bz_2_qk_list_up(__mpz_struct **arrays, i32 *degrees, list_sup_bz *L) {
  i32 i = 0;
  for (list_sup_bz_node *n = L->head; n != nullptr; n = n->next, i++)
    degrees[i] = _i_sup_bz_2_qk_up(arrays[i], n->elt);
}

// Each rational record of L replaces the j-th interval of a, which is cleared before rn_bz_2_ibfr
// rebuilds it. a must hold L's count entries, and that count is returned.
i32 _i_qk_sols_u_2_qk3_rn_bz(ibfr_t *a, list_rn_bz *L) {
  i32 j = 0;
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next, j++) {
    mpfi_clear(&a[j]);
    rn_bz_2_ibfr(&a[j], n->elt);
  }
  return j;
}

// Copies the first coordinate of each solution of L into a and returns how many it copied. The
// progress lines are printed whatever the verbosity.
i32 _i_qk_sols_u_2_qk3(ibfr_t *a, list_vect_ibfr *L) {
  i32 j = 0;
  fprintf(QK_STDERR, "\n Sols");
  for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next, j++) {
    fprintf(QK_STDERR, "\n Sol %d ", (int)j);
    // a[j] is first given the source's precision, so the copy is not rounded to a's own precision.
    mpfi_set_prec(&a[j], mpfi_get_prec(&n->elt->elts[0]));
    mpfi_set(&a[j], &n->elt->elts[0]);
  }
  return j;
}

// L is reset first, then each of a's first n intervals becomes a one-entry vector appended in
// order.
void qk3_vect_ibfr_2_list_vect_ibfr_p(list_vect_ibfr *L, ibfr_t *a, i32 n) {
  list_vect_ibfr_init(L);
  for (i32 j = 0; j < n; j++) {
    vect_ibfr v;
    vect_ibfr_init_d(&v, 1);
    ibfr_set_c_p(&v.elts[0], &a[j]);
    list_vect_ibfr_append(L, vect_ibfr_copy_p(&v));
  }
}

// One vector of m values per root. A negative n gives no rows, and the first callback tells
// qk_sols_append_values which rows are present (non-null).
void qk3_mat_ibfr_2_list_vect_ibfr_p(list_vect_ibfr *L, ibfr_t **rows, i32 n, i32 m) {
  list_vect_ibfr_init(L);
  qk_sols_append_values(
      L, n < 0 ? 0 : (u64)n, (u32)m, [&](u64 i) { return rows[i] != nullptr; },
      [&](u64 i, u32 k) { return &rows[i][k]; });
}

// Copies at most n entries and stops at v's dimension. Entries of a past v->dim keep their values,
// which are zero when a comes from mz_zeros.
void _i_qk_vect_bz_2_qk3(__mpz_struct *a, const vect_bz *v, i32 n) {
  for (i32 i = 0; i < n && (u64)i < v->dim; i++) mpz_set(&a[i], &v->elts[i]);
}

/* ------------------------------------------------------ separation tests */

i32 test_sep_multi(ibfr_t **values, i32 from, i32 to, i32 r, ibfr_t *gvals) {
  // An empty coordinate range has nothing to compare, so it counts as separated.
  if (from >= to) return 1;
  // Every pair a < b of the r roots must differ on some coordinate in [from, to) once each value
  // is divided by its root's denominator value in gvals. Three roots test the pairs (0,1), (0,2)
  // and (1,2).
  for (i32 a = 0; a < r; a++)
    for (i32 b = a + 1; b < r; b++) {
      bool apart = false;
      // The first coordinate whose quotients are apart settles the pair. Each temporary takes its
      // numerator's precision.
      for (i32 i = from; i < to && !apart; i++) {
        ibfr_t x, y;
        mpfi_init2(&x, mpfi_get_prec(&values[b][i]));
        mpfi_init2(&y, mpfi_get_prec(&values[a][i]));
        mpfi_div(&x, &values[b][i], &gvals[b]);
        mpfi_div(&y, &values[a][i], &gvals[a]);
        apart = separate(&x, &y);
        mpfi_clear(&x);
        mpfi_clear(&y);
      }
      if (apart) continue;
      // At verbosity 3 or more, the overlapping pair's denominators and values are printed before
      // the test fails.
      if (alg_verb >= 3) {
        QK_OUTFILE(QK_STDERR, "\nRoots %d and %d overlap (%d,%d): ", a, b, from, to);
        for (i32 i = from; i < to; i++) {
          QK_OUTFILE(QK_STDERR, "\n");
          mpfi_out_str(QK_STDERR, 10, 0, &gvals[a]);
          QK_OUTFILE(QK_STDERR, ",");
          mpfi_out_str(QK_STDERR, 10, 0, &gvals[b]);
          QK_OUTFILE(QK_STDERR, "\n");
          mpfi_out_str(QK_STDERR, 10, 0, &values[b][i]);
          QK_OUTFILE(QK_STDERR, ",");
          mpfi_out_str(QK_STDERR, 10, 0, &values[a][i]);
        }
        QK_OUTFILE(QK_STDERR, "\nDone");
      }
      // A single pair with no separating coordinate fails the whole test.
      return 0;
    }
  return 1;
}

// Same pairwise test as test_sep_multi, but on values already divided by the denominator, so no
// quotients are formed.
i32 test_sep_multi_final(ibfr_t **values, i32 from, i32 to, i32 r) {
  if (from >= to) return 1;
  for (i32 a = 0; a < r; a++)
    for (i32 b = a + 1; b < r; b++) {
      bool apart = false;
      for (i32 i = from; i < to && !apart; i++) apart = separate(&values[b][i], &values[a][i]);
      if (apart) continue;
      /* a failed run, not the end of the host */
      if (alg_verb > 2) qk3_assert_fail("QKExport/isolate_uni", __LINE__, "1==0");
      return 0;
    }
  return 1;
}

/* --------------------------------------------------------------- bridge */
}

namespace {

/* The polynomials in the engine's dense form: f, g (G in RUR mode,
 * else f'), and one array per polynomial of C. Every array is sized from
 * its polynomial's own degree: a RUR polynomial or a constraint may reach
 * or pass deg F. */
struct engine_pols {
  // f and g in dense form; nums holds one dense array per constraint of C, and numdegs holds their
  // degrees.
  __mpz_struct *f, *g, **nums;
  i32 *numdegs;
  // d and dg are the degrees of f and g, -1 for zero. k is the number of constraints.
  i32 d, dg, k;
  /* the enclosures of R's r roots, and their values */
  ibfr_t *roots, **values, *gvals;
  // The number of roots actually converted, which sizes values and gvals.
  i32 r;
};

void engine_pols_make(engine_pols *E, sup_bz *F, sup_bz *G, list_sup_bz *C, i32 rur) {
  // f has at least one entry, so a zero F still gets an array, and d becomes -1.
  E->f = qk3_up_for_sup(F, 1);
  E->d = _i_sup_bz_2_qk_up(E->f, F);
  // In RUR mode with a G, g is G itself, its array at least d entries long.
  if (rur && G != nullptr) {
    E->g = qk3_up_for_sup(G, E->d);
    E->dg = _i_sup_bz_2_qk_up(E->g, G);
  } else {
    // Otherwise g is f', which fits in d entries since its degree is d - 1. A constant or zero f
    // gives dg = -1 with no derivative taken.
    E->g = mz_zeros(E->d);
    E->dg = E->d >= 1 ? _i_qk3_up_mz_diff(E->g, E->f, E->d) : -1;
  }
  E->k = (i32)C->count;
  // k + 1 slots keep the allocation non-empty when C has no polynomials.
  E->nums = (__mpz_struct **)qk_alloc((u64)(E->k + 1) * sizeof(__mpz_struct *), qk_default_heap);
  E->numdegs = (i32 *)qk_alloc((u64)(E->k + 1) * sizeof(i32), qk_default_heap);
  i32 i = 0;
  // Each array is zeroed and sized before the conversion below adds into it.
  for (list_sup_bz_node *n = C->head; n != nullptr; n = n->next, i++) E->nums[i] = qk3_up_for_sup(n->elt, E->d);
  _i_list_sup_bz_2_qk_list_up(E->nums, E->numdegs, C);
}

/* The roots of R as intervals, with room for k values per root. */
void engine_roots_make(engine_pols *E, list_rn_bz *R) {
  const i32 nr = (i32)R->count;
  // The interval array holds at least d entries even when R has fewer roots.
  E->roots = qk3_mif_array(nr > E->d ? nr : E->d);
  E->r = _i_qk_sols_u_2_qk3_rn_bz(E->roots, R);
  QK3_OUT_INFO(2, "\n Nb sols : %d \n", E->r);
  // r + 1 row pointers keep the allocation non-empty with no roots. Each row holds k values, and
  // gvals holds one denominator value per root.
  E->values = (ibfr_t **)qk_alloc((u64)(E->r + 1) * sizeof(ibfr_t *), qk_default_heap);
  for (i32 j = 0; j < E->r; j++) E->values[j] = qk3_mif_array(E->k);
  E->gvals = qk3_mif_array(E->r);
}

}  // namespace

extern "C" {


// The kernel isolates at most M roots of F, then the engine refines and evaluates them at
// precision p. In RUR mode p doubles until the roots separate on coordinates [sep_from, sep_to) or
// the next doubling would pass the cap; prec 64 with cap 300 tries 64, 128 and 256, then fails.
void _i_qk3_isole_internal(list_rn_bz *R, sup_bz *F, sup_bz *G, list_sup_bz *C, i32 prec,
                           i32 cprec, i32 in01, rn_bz *I, i32 rur, i32 sfp_given, i32 check,
                           i32 force_kanto, i32 sep_from, i32 sep_to, i32 refine, i32 M) {
  (void)cprec;
  i64 p = prec;
  // The three solution lists are rooted before qk_scope_close so that they outlive the scope.
  qk_scope_open();
  list_rn_bz_init(R);
  QK3_OUT_INFO(2, "\n Let QK working \n");
  /* refine too searches I: its one record is exact and isolating, with
   * ends of its own bits where I's may carry long mantissas, which the
   * engine would carry through every pass */
  qk_isole_up_noprec_uni(R, F, 2, in01, I, M);
  qk_list_rn_bz_truncate(R, M);
  // A RUR whose denominator G vanishes at a root of F is reported as a failure, and no engine pass
  // runs.
  if (rur && G != nullptr && qk_rur_den_vanishes(R, F, G)) {
    qk_isole_den_failed();
  } else {
    QK3_OUT_INFO(2, "\n Let QK3 working \n");
    engine_pols E;
    engine_pols_make(&E, F, G, C, rur);
    const i32 d = E.d, k = E.k;
    QK3_OUT_INFO(2, "\n Get the univariate isolating intervals in QK3 %d \n", d);
    QK3_OUT_INFO(2, "\n Convert the solutions to QK3 format\n");
    engine_roots_make(&E, R);
    const i32 r = E.r;
    ibfr_t *roots = E.roots, **values = E.values, *gvals = E.gvals;
    // Only RUR mode computes a cap. Otherwise the loop below breaks after its first pass.
    const i64 cap = rur ? qk_isole_sep_prec_cap(F, C, prec) : p;
    bool separated = true;
    for (;;) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK3 _i_qk3_refine_eval is call\n");
      _i_qk3_refine_eval_u(E.f, d, E.g, E.dg, E.nums, E.numdegs, k, roots, r, values, gvals, (i32)p, sfp_given,
                           check, force_kanto);
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nSepratating test\n");
      // Refinement or a plain isolation needs a single pass; only a RUR's points must separate.
      if (refine || !rur) break;
      if (test_sep_multi(values, sep_from, sep_to, r, gvals)) break;
      if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n Need to be refined for RUR (separating test failed)");
      // Doubling past the cap gives up, and the run is marked unseparated.
      if (2 * p > cap) {
        separated = false;
        break;
      }
      p = 2 * p;
    }
    // Each numerator value is divided by the denominator's value at the same root, so in RUR mode
    // the values become the coordinates.
    if (rur)
      for (i32 j = 0; j < r; j++)
        for (i32 i = 0; i < k; i++) mpfi_div(&values[j][i], &values[j][i], &gvals[j]);
    QK3_OUT_INFO(2, "\n QK3 to QK \n");
    // The lists are reset before filling, so nothing from an earlier run remains in them.
    list_vect_ibfr_init(&qk_sols_eqs_u);
    list_vect_ibfr_init(&qk_sols_eqs);
    list_vect_ibfr_init(&qk_sols_ineqs);
    // An unseparated run reports failure and leaves all three lists empty.
    if (!separated) {
      qk_isole_sep_failed();
    } else {
      // Both root lists receive the same enclosures of F's roots.
      qk3_vect_ibfr_2_list_vect_ibfr_p(&qk_sols_eqs_u, roots, r);
      qk3_vect_ibfr_2_list_vect_ibfr_p(&qk_sols_eqs, roots, r);
      if (k > 0) qk3_mat_ibfr_2_list_vect_ibfr_p(&qk_sols_ineqs, values, r, k);
    }
  }
  list_vect_ibfr_set_root(&qk_sols_eqs_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  qk_scope_close();
}

// Checks each root on its own. The kernel isolates all of F's roots, qk3_test_isolate_over_u then
// tests each one with sep, and at verbosity 2 the signs of its k values are reported.
void qk3_isole_internal(list_rn_bz *R, sup_bz *F, sup_bz *G, list_sup_bz *C, i32 prec, i32 cprec,
                        i32 in01, rn_bz *I, i32 rur, i32 flag, i32 M) {
  (void)cprec;
  (void)flag;
  (void)M;
  qk_scope_open();
  list_rn_bz_init(R);
  QK3_OUT_INFO(2, "\n Let QK working \n");
  qk_isole_up_noprec_uni(R, F, 2, in01, I, QK_ROOTS_NO_LIMIT);
  engine_pols E;
  engine_pols_make(&E, F, G, C, rur);
  const i32 d = E.d, k = E.k;
  // sep has k entries and stays zero unless in RUR mode.
  __mpz_struct *sep = mz_zeros(k);
  if (rur) _i_qk_vect_bz_2_qk3(sep, &qk_sep_vector, k);
  engine_roots_make(&E, R);
  const i32 r = E.r;
  ibfr_t *roots = E.roots, **values = E.values, *gvals = E.gvals;
  for (i32 j = 0; j < r; j++) {
    qk3_test_isolate_over_u(E.f, d, E.g, E.dg, E.nums, E.numdegs, sep, k, &roots[j], values[j], &gvals[j], prec,
                            rur);
    for (i32 l = 0; l < k; l++) {
      // Going by the messages below, sign 2 marks a value whose interval may contain zero, and 0
      // marks a value that is zero.
      i32 s = mpfi_sign(&values[j][l]);
      if (s == 2) QK3_OUT_INFO(2, "\n XXXXXXXXXXXXXXXXXXXXXX coordinate %d at root %d may be null ", l, j);
      if (s == 0) QK3_OUT_INFO(2, "\n YYYYYYYYYYYYYYYYYYYY coordinate %d at root %d is null ", l, j);
    }
  }
  QK3_OUT_INFO(2, "\n QK3 to QK \n");
  qk3_vect_ibfr_2_list_vect_ibfr_p(&qk_sols_eqs_u, roots, r);
  qk3_vect_ibfr_2_list_vect_ibfr_p(&qk_sols_eqs, roots, r);
  list_vect_ibfr_init(&qk_sols_ineqs);
  if (k > 0) qk3_mat_ibfr_2_list_vect_ibfr_p(&qk_sols_ineqs, values, r, k);
  list_vect_ibfr_set_root(&qk_sols_eqs_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  qk_scope_close();
}

// Copies f's d + 1 coefficients into a dense polynomial and isolates at most maxroots real roots.
// A negative d gives a one-entry zero polynomial, and the loop copies nothing.
i32 qk3_internal_isole_u_noprec(list_rn_bz *R, const __mpz_struct *f, i32 d, u32 maxroots) {
  dup_bz Q;
  dup_bz_init_d(&Q, d < 0 ? 0 : (u32)d + 1);
  for (i32 i = 0; i <= d; i++) mpz_set(&Q.coeffs[i], &f[i]);
  return (i32)dup_bz_isole_u(R, &Q, 0, maxroots);
}

// Builds the default RUR with its denominator as g and its numerators as constraints. The
// separating form is the stored vector, else a unit vector on the separating variable when it is
// in range, else zero; it then runs RISOLEU and tests each root.
void qk3_test_default_rur(i32 prec) {
  engine_pols E;
  engine_pols_make(&E, qk_get_default_rur_ext(), qk_get_default_rur_den(), qk_get_default_rur_num_vars(), 1);
  const i32 k = E.k;
  __mpz_struct *sep = mz_zeros(k + 1);
  if (qk_get_sepvect())
    _i_qk_vect_bz_2_qk3(sep, qk_get_sep_vector(), k);
  else if (qk_get_sepvar() >= 0 && qk_get_sepvar() < k)
    mpz_set_ui(&sep[qk_get_sepvar()], 1);
  qk_run_algo("RISOLEU");
  // A failed isolation leaves no roots to test.
  if (strcmp(qk_error, "OK") != 0) return;
  list_vect_ibfr *sols = qk_get_default_sols_eqs_u();
  ibfr_t *roots = qk3_mif_array((i32)sols->count);
  const i32 r = _i_qk_sols_u_2_qk3(roots, sols);
  ibfr_t *vals = qk3_mif_array(k), *denval = qk3_mif_array(1);
  for (i32 j = 0; j < r; j++) {
    // A point interval is an exact root, so it is printed and skipped.
    if (mpfr_equal_p(&roots[j].left, &roots[j].right)) {
      QK3_OUT("\n*********************** Exact Root : **********************");
      mpfi_out_str(QK_STDERR, 10, 0, &roots[j]);
      continue;
    }
    qk3_test_isolate_over_u(E.f, E.d, E.g, E.dg, E.nums, E.numdegs, sep, k, &roots[j], vals, denval, prec, 1);
  }
}
}

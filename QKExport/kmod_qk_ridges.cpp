/* Ridge plots on the unit square. */
#include "ridges.h"

#include <stdio.h>
#include <string.h>

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../Composite/isole_drivers.h"
#include "../algebra/pp.h"
#include "../algebra/upp.h"
#include "../polynomials/conv.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkscope.h"
#include "../zerodim/zd_driver.h"
#include "curve_rur.h"
#include "qk_commands.h"
#include "qk_state.h"

// Set from alg_verb - 1 by ridges_internal_plot, so the progress stars print only from alg_verb 2
// on.
i32 ridges_verb = 0;

// V = 1, i, i^2, ..., i^D, built by repeated multiplication; i = 3, D = 2 gives 1, 3, 9, and i = 0
// gives 1, 0, 0.
void compute_puiss(vect_bz *V, i32 i, u32 D) {
  vect_bz_init_d(V, D + 1);
  mpz_set_ui(&V->elts[0], 1);
  for (u32 a = 1; a <= D; a++) mpz_mul_si(&V->elts[a], &V->elts[a - 1], i);
}

// The largest exponent of variable v over P's monomials, 0 for an empty P.
u32 compute_maxdeg(smp_bz *P, u32 v) {
  u32 d = 0;
  for (list_mon_pp_bz_node *t = P->head; t != nullptr; t = t->next) {
    u32 e = pp_getdeg(&t->elt->deg, v);
    if (e > d) d = e;
  }
  return d;
}

u32 compute_maxdeg_list(list_smp_bz *L, u32 v, u32 start) {
  u32 d = start;
  for (list_smp_bz_node *n = L->head; n != nullptr; n = n->next) {
    u32 e = compute_maxdeg(n->elt, v);
    if (e > d) d = e;
  }
  return d;
}

// Substitutes vs = i/2^k and multiplies by 2^(dk), d being P's own degree in vs, which leaves
// integer coefficients of a polynomial in vf. For P = x*y + 1 with vs = x, i = 1, k = 1, d = 1:
// x*y adds 1 to the y coefficient, 1 adds 2^1 to the constant, giving y + 2, twice P at x = 1/2.
// powers needs at least d + 1 entries.
void specialize_pol(sup_bz *S, smp_bz *P, vect_bz *powers, i32 k, u32 vs, u32 vf) {
  const u32 d = compute_maxdeg(P, vs);
  const u32 dvf = compute_maxdeg(P, vf);
  dup_bz g;
  dup_bz_init_d(&g, dvf + 1);
  bz_t t;
  mpz_init(&t);
  for (list_mon_pp_bz_node *m = P->head; m != nullptr; m = m->next) {
    u32 a = pp_getdeg(&m->elt->deg, vs), b = pp_getdeg(&m->elt->deg, vf);
    /* c i^a 2^((d-a)k): the point i/2^k without a denominator */
    mpz_mul(&t, &m->elt->coef, &powers->elts[a]);
    mpz_mul_2exp(&t, &t, (mp_bitcnt_t)(d - a) * (mp_bitcnt_t)k);
    mpz_add(&g.coeffs[b], &g.coeffs[b], &t);
  }
  dup_bz_2_sup_bz(S, &g);
}

// Each result is allocated on qk_default_heap and appended in order, so position n of L matches
// position n of Ps.
void specialize_list_pol(list_sup_bz *L, list_smp_bz *Ps, vect_bz *powers, i32 k, u32 vs,
                         u32 vf) {
  list_sup_bz_init(L);
  for (list_smp_bz_node *n = Ps->head; n != nullptr; n = n->next) {
    sup_bz *S = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    specialize_pol(S, n->elt, powers, k, vs, vf);
    list_sup_bz_append(L, S);
  }
}

// Each kept root becomes a box: entry vs holds the line's abscissa, entry vf the root's interval,
// and entries 2 onward the inequalities' values at that root. The default precision is saved first
// and restored after the boxes are copied.
void solve_up_01_s(list_vect_ibfr *out, sup_bz *g, list_sup_bz *gineqs, i32 k, ibfr_t *xval,
                   u32 vs, u32 vf) {
  const mpfr_prec_t prec0 = bfr_prec_save();
  qk_scope_open();
  qk_zd_state st;
  qk_zd_state_init(&st);
  sup_bz s;
  list_mon_upp_bz_init(&s);
  qk_internal_prepare_pol_u(&st, &s, g);
  list_rn_bz roots;
  mat_ibfr values;
  qk_isole_up_noprec(&values, &roots, &s, gineqs, k, 1, nullptr, QK_ROOTS_NO_LIMIT);
  /* MPFR has no precision below MPFR_PREC_MIN (k = 0 plots 2 lines) */
  mpfr_set_default_prec(k >= MPFR_PREC_MIN ? k : MPFR_PREC_MIN);
  const u32 c = (u32)gineqs->count;
  vect_ibfr box;
  vect_ibfr_init_d(&box, 2 + c);
  u64 j = 0;
  // j counts the skipped roots too, so column j of values stays the column of root j.
  for (list_rn_bz_node *n = roots.head; n != nullptr; n = n->next, j++) {
    /* the unit isolation lists a root at 0; the lines look in ]0, 1] */
    if (mpz_sgn(&n->elt->left.m) == 0 && mpz_sgn(&n->elt->right.m) == 0) continue;
    ibfr_set_c_p(&box.elts[vs], xval);
    ibfr_t y;
    rn_bz_2_ibfr(&y, n->elt);
    ibfr_set_c_p(&box.elts[vf], &y);
    for (u32 t = 0; t < c; t++) ibfr_set_c_p(&box.elts[2 + t], &values.rows[t].elts[j]);
    list_vect_ibfr_append(out, vect_ibfr_copy_p(&box));
  }
  bfr_prec_restore(prec0);
  list_vect_ibfr_set_root(out);
  qk_scope_close();
}

// Runs N + 1 = 2^k + 1 lines, vs = i/2^k for i = 0..N; k = 2 gives 0, 1/4, 1/2, 3/4, 1. D is the
// largest vs degree over f and every inequality, so one powers vector serves them all. After each
// line out is rooted and the scope collected, so only the boxes outlive the line.
void ridges_internal_compute(list_vect_ibfr *out, smp_bz *f, list_smp_bz *ineqs, i32 k, u32 vs,
                             u32 vf) {
  i32 N = 1;
  for (i32 j = 0; j < k; j++) N *= 2;
  upp_ring_init_set(&default_pp_ring.vars[vf]);
  const u32 D = compute_maxdeg_list(ineqs, vs, compute_maxdeg(f, vs));
  qk_scope_open();
  for (i32 i = 0; i <= N; i++) {
    vect_bz powers;
    compute_puiss(&powers, i, D);
    sup_bz g;
    specialize_pol(&g, f, &powers, k, vs, vf);
    list_sup_bz gineqs;
    specialize_list_pol(&gineqs, ineqs, &powers, k, vs, vf);
    ibfr_t xval;
    /* i / 2^k is exact at the precision of i */
    mpfi_init2(&xval, 32);
    mpfi_set_si(&xval, i);
    mpfi_div_2ui(&xval, &xval, (unsigned long)k);
    /* a line on which f vanishes identically has no isolated point */
    if (g.head != nullptr) {
      if (ridges_verb > 0) QK_OUTFILE(QK_STDERR, "*");
      solve_up_01_s(out, &g, &gineqs, k, &xval, vs, vf);
    }
    list_vect_ibfr_set_root(out);
    upp_ring_set_root(&default_upp_ring);
    qk_scope_collect();
  }
  qk_scope_leave();
}

// Checks k's range, a two-variable ring and plane inputs before anything runs. It then appends to
// out the boxes of the lines with x fixed (vs 0) and then with y fixed (vs 1). alg_verb and
// time_verb are set to 0 here and are not restored in this function.
void ridges_internal_plot(list_vect_ibfr *out, smp_bz *f, list_smp_bz *ineqs, i32 k) {
  if (k < 0 || k > RIDGES_MAX_K) {
    snprintf(qk_error, QK_ERROR_SIZE, "Ridge plot needs 0 <= k <= %d (k = %d)", RIDGES_MAX_K, (int)k);
    return;
  }
  if (default_pp_ring.nvars < 2) {
    snprintf(qk_error, QK_ERROR_SIZE, "Ridge plot needs a ring of two variables");
    return;
  }
  /* the lines fix x or y: a third variable's exponents would be read as 0 */
  if (!qk_curve_check_plane_pol(f) || !qk_curve_check_plane(ineqs, -1)) return;
  ridges_verb = alg_verb - 1;
  alg_verb = 0;
  time_verb = 0;
  list_vect_ibfr_init(out);
  qk_scope_open();
  ridges_internal_compute(out, f, ineqs, k, 0, 1);
  // Rooting out before the collection keeps the first pass's boxes through the second pass's work.
  list_vect_ibfr_set_root(out);
  upp_ring_set_root(&default_upp_ring);
  qk_scope_collect();
  ridges_internal_compute(out, f, ineqs, k, 1, 0);
  list_vect_ibfr_set_root(out);
  upp_ring_set_root(&default_upp_ring);
  qk_scope_close();
}

/* The plot of the curve, the first polynomial of the system: an empty
 * system has none. */
static void ridge_plot_grob(i32 k) {
  if (qk_grob.head == nullptr) {
    strcpy(qk_error, "Empty system: no curve to plot");
    return;
  }
  qk_curve_note_left_out("Ridge plot", qk_grob.count - 1);
  ridges_internal_plot(&tci_ord, qk_grob.head->elt, &qk_ineqs_m, k);
}

void qk_test_g(void) { ridge_plot_grob(10); }
void qk_ridge_plot(void) { ridge_plot_grob(tci_nb_pts); }

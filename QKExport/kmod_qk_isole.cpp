/* Univariate isolation into the solver state, and the numeric entry. */
#include <mpfr.h>

#include "../Composite/isole_drivers.h"
#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "qk_door.h"
#include "qk_host.h"
#include "qk_isole.h"
#include "qk_state.h"

void qk_isole_u(sup_bz *P, list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots) {
  qk_isole_u_lists(&qk_sols_u, &qk_sols_eqs, &qk_sols_ineqs, P, C, p, mode, divide, maxroots);
}

/* The kernel's own road of the univariate driver. */
static void isole_u_kernel(list_rn_bz *R, sup_bz *F, list_sup_bz *C, i32 P, i32 Pc, i32 in01, rn_bz *I,
                           i32 M) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nFirst isolation %d \n", P);
  mat_ibfr V;
  V.ncols = V.nrows = 0;
  V.rows = NULL;
  if (P >= QK_VALUES_AT_POINT_BITS && C->count != 0) {
    /* The sign passes and the refinement below bisect one exact bit at a
     * time: from the window on each value is computed once on its root
     * refined at once, of relative width 2^-(Pc+1) as the engine gives
     * them. */
    qk_isole_up_values(&V, R, F, C, P, Pc != 0 ? (u32)Pc + 1 : 0, in01, I, M);
  } else {
    qk_isole_up_noprec(&V, R, F, C, P, in01, I, M);
    qk_list_rn_bz_truncate(R, M);
    if (C->count != 0 && Pc != 0) qk_rafine_constr_u(&V, R, F, C, (u32)Pc);
  }
  bfr_prec_at_least((mpfr_prec_t)P + 1);
  list_vect_ibfr_init(&qk_sols_eqs);
  list_vect_ibfr_init(&qk_sols_eqs_u);
  list_rn_bz_2_list_vect_ibfr_p(&qk_sols_eqs_u, R);
  list_rn_bz_2_list_vect_ibfr_p(&qk_sols_eqs, R);
  list_vect_ibfr_init(&qk_sols_ineqs);
  if (C->count != 0) {
    if (alg_verb > 0)
      QK_OUTFILE(QK_STDERR, "\nTranslate coords %d %d \n", (int)C->count, (int)R->count);
    qk_sols_append_values(
        &qk_sols_ineqs, R->count, (u32)C->count, [](u64) { return true; },
        [&](u64 j, u32 i) { return &V.rows[i].elts[j]; });
  }
}

void test_qk_isole_u_new(list_rn_bz *R, sup_bz *F, list_sup_bz *C, i32 P, i32 Pc, i32 in01,
                         rn_bz *I, i32 level, i32 refine, i32 M) {
  (void)level;
  mpfr_prec_t saved_prec = bfr_prec_save();
  mark_heap(qk_default_heap);
  list_rn_bz_init(R);
  /* The kernel's road at every precision, the refinement of a given
   * interval ("UREFINEI") as every search: its isolation and refinement
   * cost 10 to 40 times less than the engine's in the engine's window
   * (Chebyshev, clusters x^n - 2 (2^k x - 1)^2; bench_window), and the
   * cost no longer jumps where the window ends. The search of an
   * interval that isolates one root ends on a box of that root. */
  (void)refine;
  isole_u_kernel(R, F, C, P, Pc, in01, I, M);
  list_vect_ibfr_set_root(&qk_sols_eqs_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  bfr_prec_restore(saved_prec);
}

void qk_numsolve_u(const double *a, i32 n, double *roots, i32 *count) {
  mark_heap(qk_default_heap);
  sup_bz P;
  const char *bad = NULL;
  if (!array_double_2_sup_bz(&P, a, n))
    bad = "Coefficients must be finite numbers";
  else if (P.count == 0)
    /* every number is a root: no list of them */
    bad = "Infinite number of complex solutions";
  if (bad != NULL) {
    *count = -1;
    qk_door_refuse("%s", bad);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    return;
  }
  /* The isolation needs a square-free polynomial: a double root would
   * keep its bisection going for ever. */
  sup_bz S;
  list_mon_upp_bz_init(&S);
  sfp_bz_mm(&S, &P);
  list_sup_bz C;
  list_sup_bz_init(&C);
  qk_isole_u(&S, &C, 63, 0, 0, QK_ROOTS_NO_LIMIT);
  list_vect_ibfr_2_array_double(roots, &qk_sols_eqs, count);
  list_rn_bz_set_root(&qk_sols_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

void qk_num_solve_u(const double *a, i32 n, double *roots, i32 *count) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, a, roots, count)) {
    if (count != NULL) *count = -1;
    return;
  }
  /* each coefficient becomes a rational on the heap */
  if (!qk_door_fits(n, sizeof(br_t))) {
    *count = -1;
    qk_door_refuse("Invalid number of coefficients : %d", (int)n);
    return;
  }
  if (!qk_door_protect(QK_BRACKET_ALLOC, [&] { qk_numsolve_u(a, n, roots, count); })) *count = -1;
}

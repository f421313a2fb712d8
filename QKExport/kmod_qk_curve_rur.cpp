/* The "RURBIV" bridge: a plane system through the engine's multi-modular
 * decomposition, its components back as the compacted RUR list. */
#include "../qk3/qk3_bitri_mz.h"
#include "curve_rur.h"
#include "qk_commands.h"
#include "qk_state.h"

// Solves a pair of plane polynomials with their constraint lists through the engine's bivariate
// decomposition and gives the components back as representation pairs. qk_curve_rurs checks that
// the system holds exactly two polynomials and that every list is plane. test_curve_rur then
// converts everything to dense form inside a marked heap scope, decomposes, checks generic
// position, and rewrites the system list with two polynomials per component. Failures leave their
// reason in qk_error, and the heap scope is unmarked on each exit.
i32 qk_curve_decompose(qk_curve_comps *c, const qk3_bip_mz *P, const qk3_bip_mz *Q, const qk3_bip_mz *split,
                       i32 n_split, const qk3_bip_mz *null, i32 n_null, const qk3_bip_mz *nonnull,
                       i32 n_nonnull, qk3_session *s) {
  // Set before any check, so an early return leaves the caller with no components.
  c->n = 0;
  if (!qk3_bitri_dec_mz_fits(P, Q, qk_error, QK_ERROR_SIZE)) return 0;
  // A common factor means the two curves share a component, hence a non-finite solution set.
  if (qk3_bip_mz_common_factor(P, Q, s)) {
    snprintf(qk_error, QK_ERROR_SIZE, "Infinite number of complex solutions");
    return 0;
  }
  // The arrays are sized by the room bound, and each slot starts defined (denominator 1, null
  // pointers) before the engine fills some of them.
  i32 room = qk3_bitri_dec_mz_room(P, Q);
  i32 h = (i32)s->heap;
  c->dens = (__mpz_struct *)qkgc_alloc((u64)room * sizeof(__mpz_struct), h);
  c->fs = (qk3_up_mz **)qkgc_alloc((u64)room * sizeof(qk3_up_mz *), h);
  c->rurs = (qk3_bip_mz **)qkgc_alloc((u64)room * sizeof(qk3_bip_mz *), h);
  for (i32 i = 0; i < room; i++) {
    mpz_init_set_ui(&c->dens[i], 1);
    c->fs[i] = NULL;
    c->rurs[i] = NULL;
  }
  // The engine returns how many slots it filled.
  c->n = qk3_bitri_dec_mz(c->dens, c->fs, c->rurs, P, Q, 2, split, n_split, null, n_null, nonnull, n_nonnull, 0, s);
  return 1;
}

i32 qk_curve_pair_no_lost_points(const qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s) {
  // The check is passed when there is no common zero at the roots of the leading coefficients in
  // X.
  if (!qk3_bip_mz_common_zero_at_lc_roots(P, Q, s)) return 1;
  snprintf(qk_error, QK_ERROR_SIZE,
           "The system is not in generic position: some common zeros lie where both leading coefficients in X "
           "vanish");
  return 0;
}

/* The constraints of one kind as the engine's records (null, 0 when the
 * list is empty). */
static qk3_bip_mz *curve_conv_list(list_smp_bz *L, i32 *n, const char *line) {
  *n = (i32)L->count;
  if (L->count == 0) return NULL;
  QK3_OUT_INFO(3, "%s", line);
  return list_smp_2_biv_mz(L, &qk3_default_session);
}

i32 test_curve_rur(list_smp_bz *grob, list_smp_bz *ineqs, list_smp_bz *restricts, list_smp_bz *saturates) {
  // Every allocation below stays in this scope until one of the unmark calls.
  qkgc_mark_heap(0);
  QK3_OUT_INFO(3, "\n Convert from Grob (1)");
  // Takes the first two polynomials unchecked; qk_curve_rurs ensures there are exactly two.
  qk3_bip_mz *P = grob_2_biv_mz(grob->head->elt);
  QK3_OUT_INFO(3, "\n Convert from Grob (2)");
  qk3_bip_mz *Q = grob_2_biv_mz(grob->head->next->elt);
  if (P->degree < 0 || Q->degree < 0) {
    /* a zero polynomial leaves a curve of solutions, not points */
    snprintf(qk_error, QK_ERROR_SIZE, "RURBIV needs two nonzero polynomials");
    qkgc_unmark_heap(0);
    return 0;
  }
  QK3_OUT_INFO(3, "\n ******* Constraints number : %d ***********", (int)ineqs->count);
  i32 nc, nr, ns;
  qk3_bip_mz *C = curve_conv_list(ineqs, &nc, "\n Convert from Constr ");
  qk3_bip_mz *R = curve_conv_list(restricts, &nr, "\n Convert from Rerstrict ");
  qk3_bip_mz *S = curve_conv_list(saturates, &ns, "\n Convert from Saturate ");
  QK3_OUT_INFO(3, "\n Prepare sys for QK3 ");
  qk_curve_comps comps;
  QK3_OUT_INFO(3, "\n Call bitri_dec_mz");
  if (!qk_curve_decompose(&comps, P, Q, C, nc, R, nr, S, ns, &qk3_default_session) ||
      !qk_curve_pair_no_lost_points(P, Q, &qk3_default_session)) {
    qkgc_unmark_heap(0);
    return 0;
  }
  QK3_OUT_INFO(3, "\n back to Maple");
  // P and Q are already dense, so the system list can be cleared and reused for the output.
  list_smp_bz_init(grob);
  for (i32 c = 0; c < comps.n; c++) {
    QK3_OUT_INFO(3, "\n Simplification");
    qk3_append_rur_2_l_smp(grob, &comps.dens[c], comps.fs[c], comps.rurs[c]);
  }
  list_smp_bz_set_root(grob);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  // Returns 0 on every path; the outcome shows in qk_error and in the contents of grob.
  return 0;
}

void qk_curve_rurs(void) {
  if (qk_grob.count < 2) {
    snprintf(qk_error, QK_ERROR_SIZE, "RURBIV needs a system of two polynomials");
    return;
  }
  /* the decomposition solves a pair: a third polynomial would be dropped */
  if (qk_grob.count > 2) {
    snprintf(qk_error, QK_ERROR_SIZE, "RURBIV needs a system of two polynomials, not %llu",
             (unsigned long long)qk_grob.count);
    return;
  }
  // The system is checked for its first two polynomials, and each constraint list in full (-1).
  if (!qk_curve_check_plane(&qk_grob, 2) || !qk_curve_check_plane(&qk_ineqs_m, -1) ||
      !qk_curve_check_plane(&qk_restrict_m, -1) || !qk_curve_check_plane(&qk_saturate_m, -1))
    return;
  test_curve_rur(&qk_grob, &qk_ineqs_m, &qk_restrict_m, &qk_saturate_m);
}

/* Signs and values of constraint polynomials at the real roots of a
 * square-free integer polynomial P.
 *
 * qk_isole_up_noprec isolates the roots of P and fills V (one row per
 * constraint, one column per root): an entry is exactly [0, 0] when the
 * constraint vanishes at the root, otherwise an interval holding its
 * value with 0 at neither end nor inside, so that its sign is certain.
 * Two bisection passes per non-constant constraint get there: the first
 * makes the constraint monotone on every root interval, the second
 * pushes its roots out of them; the entry is then the hull of the exact
 * values at the two ends. At a root that P shares with the derivative of
 * the constraint the constraint is not monotone: the value is enclosed by
 * interval evaluation over the root interval instead.
 *
 * The precision path (qk_internal_eval_ineqs) narrows the values at the
 * roots in interval arithmetic to a relative diameter of 2^-p instead,
 * the working precision growing by 32 bits per failed round.
 *
 * The header of the constraint jobs for the layers above: the sign
 * passes, the separating bisection, the values and the precision path
 * come with it. */
#ifndef QK_CONSTRAINTS_H
#define QK_CONSTRAINTS_H

#include "../algebra/qk_mat.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"
#include "constr_bisect.h"
#include "constr_prec.h"
#include "constr_signs.h"
#include "constr_values.h"

extern "C" {

/* R := the roots of P (in [0, 1] when in01 != 0, else inside I, or on the
 * whole line when I is null); V := the constraint values when C is not
 * empty (V untouched otherwise). */
void qk_isole_up_noprec(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                        rn_bz *I, i32 maxroots);
/* Every entry of a non-constant constraint narrowed to relative diameter
 * at most 2^-prec by bisecting the root intervals, R and V as
 * qk_isole_up_noprec left them for C: its derivative passes made each
 * constraint monotone on every record but where its derivative vanishes
 * at the root. */
void qk_rafine_constr_u(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u32 prec);
/* The high-precision form of the two above: R := the roots of P as
 * qk_isole_up_noprec finds them, the first maxroots kept (none for
 * maxroots <= 0), refined to relative width 2^-(prec+1) or narrower;
 * V := the values of C there, each computed once on its refined root
 * (constr_value_at_root): exact signs, relative diameter at most 2^-vprec
 * (vprec 0: signs only). Time and memory grow about linearly with prec. */
void qk_isole_up_values(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, u32 vprec,
                        i32 in01, rn_bz *I, i32 maxroots);
}

/* Where each constraint is monotone on each root's record as the
 * derivative pass leaves it: at[i * roots + j] is 1 where C_i' has no
 * root in record j, which every narrower record of that root keeps, and
 * 0 where C_i' vanishes at the root or no pass looked. roots counts the
 * records isolated (a truncation of R keeps the indices); at is null
 * without constraints. */
struct constr_monotone {
  const uint8_t *at;
  u64 roots;
  /* rows from this one on had no sign passes */
  u64 signed_rows;
};

/* qk_isole_up_noprec, and *mono := where each constraint is monotone on
 * each record: an array on the default heap in the caller's scope, valid
 * until that scope is collected. */
void qk_isole_up_noprec_monotone(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                                 rn_bz *I, i32 maxroots, constr_monotone *mono);

/* qk_isole_up_noprec_monotone with the sign passes on the first
 * signed_rows constraints only: a later row holds [0, 0] where its
 * constraint vanishes at the root and elsewhere an enclosure of its value
 * whose sign may stay open, and is not known monotone on any record (at
 * 0). For values that a caller narrows anyway, which tells their signs. */
void qk_isole_up_noprec_signed(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u64 signed_rows, i32 prec,
                               i32 in01, rn_bz *I, i32 maxroots, constr_monotone *mono);

#endif

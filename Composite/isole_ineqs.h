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
 * interval evaluation over the root interval instead. */
#ifndef QK_ISOLE_INEQS_H
#define QK_ISOLE_INEQS_H

#include "../algebra/qk_mat.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

/* (Q, I, L, maxroots): L := the roots of Q inside the root interval I, as
 * records with I's side. */
typedef void (*rac_in_interv_fn)(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots);

extern "C" {

/* descartes_hybride until the first constraint is processed; the
 * derivative pass sets it to descartes_hybride, the constraint pass to
 * isole_sf. */
extern rac_in_interv_fn rac_in_interv;

/* R := the roots of P (in [0, 1] when in01 != 0, else inside I, or on the
 * whole line when I is null); V := the constraint values when C is not
 * empty (V untouched otherwise). */
void qk_isole_up_noprec(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                        rn_bz *I, i32 maxroots);
/* Every entry of a non-constant constraint narrowed to relative diameter
 * at most 2^-prec by bisecting the root intervals. */
void qk_rafine_constr_u(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u32 prec);

/* One sign pass for the square-free S: the row's entries become [2, 2],
 * or [0, 0] where S vanishes at the root, and R's records are bisected
 * until no other root of S lies in them. */
void compute_sign_at_roots(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S);
/* Bisects R's records until no root of Sd (no root in common with P)
 * lies in any of them. */
void internal_list_bi_refine(list_rn_bz *R, const dup_bz *Pd, dup_bz *Sd);
/* End-sign test of Q on I: a point record at an end where Q vanishes, or
 * I itself when Q changes sign between the ends. */
void isole_sf(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots);
/* Clips J to I; 1 when the root of Sd isolated by J lies in I. */
i32 iso_cut(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
/* Shrinks I until it no longer holds the root of Sd isolated by J, J in
 * I. */
void iso_dscriminate(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
/* Bisects I until the root of P and the root of Sd (signs sl and sr on
 * its two sides) are apart. */
void iso_bi_rafine(rn_bz *I, const dup_bz *Pd, const dup_bz *Sd, i32 sl, i32 sr);
/* Earlier variants, not called. */
i32 iso_cut_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
void iso_dscriminate_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);

/* v (uninitialised) := the hull of the exact values of Q at r's two real
 * ends; the default precision is the same afterwards. */
void evaluate_pol_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q);
/* evaluate_pol_rn_bz for every entry of the row that does not hold 0. */
void evaluate_pol_list_rn_bz(vect_ibfr *row, list_rn_bz *R, const dup_bz *Q);
/* Bisects r and re-evaluates v until its relative diameter is at most
 * 2^-prec. */
void refine_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec);
/* d (uninitialised) := (right - left)/|right + left|, rounded up; 0 for a
 * point, +inf for an interval symmetric about 0. */
void mpfi_diam_rel_abs(mpfr_ptr d, const ibfr_t *x);

/* 1 when G (a divisor of P) vanishes at the root of P isolated by r, in
 * ]left, right] or at the point r; a left end where G vanishes is a root
 * of the previous record, and r is bisected away from it. */
i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const dup_bz *Pd);
}

#endif

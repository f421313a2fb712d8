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
 * the working precision growing by 32 bits per failed round. */
#ifndef QK_CONSTRAINTS_H
#define QK_CONSTRAINTS_H

#include "../algebra/qk_mat.h"
#include "../polynomials/list_vect.h"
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

/* 1 when G (a divisor of P) vanishes at the root of P isolated by r, in
 * ]left, right] or at the point r; a left end where G vanishes is a root
 * of the previous record, and r is bisected away from it. */
i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const dup_bz *Pd);

/* ------------------------------------------------ the precision-driven entry */

/* R := the root intervals of P (increasing), B := one one-entry box per
 * root at a precision of at least p, VL := the constraint values, one
 * vector per root (empty without constraints). mode: how the roots are
 * refined against the constraints first (0 none, 1 the first, else all);
 * divide != 0: constraint 0 is a common denominator of the others. The
 * result lists are the caller's (the host keeps them in its solver
 * state). */
void qk_isole_u_lists(list_rn_bz *R, list_vect_ibfr *B, list_vect_ibfr *VL, sup_bz *P,
                      list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots);

/* ------------------------------------------------ the precision path */

/* VL := one value vector per record of R. A constraint that vanishes at
 * a root (found through its gcd with P before any refinement) gets the
 * exact value [0, 0] there. mode: how the roots are refined against the
 * constraints first (0 none, 1 the first, else all); divide != 0:
 * constraint 0 is a common denominator of the others. */
void qk_internal_eval_ineqs(list_vect_ibfr *VL, sup_bz *P, list_sup_bz *C, list_rn_bz *R, u32 p,
                            i32 mode, i32 divide);
/* Re-makes PI and CI on the temporary heap at precision w + deg P when
 * the default precision is below it; returns w + deg P. */
u32 qk_internal_convert_pols_ibfr(sup_ibfr *PI, list_sup_ibfr *CI, sup_bz *P, list_sup_bz *C,
                                  u32 w);
/* Refinement of r against the constraints: the working precision, or
 * minus it when every constraint refined gave up. */
i32 qk_internal_refine_ibfr(sup_ibfr *PI, list_sup_ibfr *CI, rn_bz *r, u32 w, const dup_bz *Pd,
                            i32 mode);
/* Refines r until Ci has a decided sign on its enclosure: w, or -w when
 * it gives up. */
i32 qk_internal_refine_p_ibfr(sup_ibfr *PI, sup_ibfr *Ci, rn_bz *r, u32 w, const dup_bz *Pd);
void qk_internal_eval_list_sup_ibfr(vect_ibfr *V, list_sup_ibfr *CI, const ibfr_t *x);
}

#endif

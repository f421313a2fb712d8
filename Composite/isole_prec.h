/* Precision-driven isolation: the roots of a square-free integer
 * polynomial on the whole line, their one-entry boxes, and the values of
 * constraints at each root narrowed in interval arithmetic to a relative
 * diameter of 2^-p, the working precision growing by 32 bits per failed
 * round. The result lists are the caller's (the host keeps them in its
 * solver state). */
#ifndef QK_ISOLE_PREC_H
#define QK_ISOLE_PREC_H

#include "../algebra/qk_vect.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

extern "C" {

/* R := the root intervals of P (increasing), B := one one-entry box per
 * root at a precision of at least p, VL := the constraint values, one
 * vector per root (empty without constraints). mode: how the roots are
 * refined against the constraints first (0 none, 1 the first, else all);
 * divide != 0: constraint 0 is a common denominator of the others. */
void qk_isole_u_lists(list_rn_bz *R, list_vect_ibfr *B, list_vect_ibfr *VL, sup_bz *P,
                      list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots);

/* B := one one-entry box per record of R, at the default precision. */
void list_rn_bz_2_list_vect_ibfr(list_vect_ibfr *B, list_rn_bz *R);
/* out[j] := the midpoint of entry 0 of B's j-th vector; *count := the
 * number of vectors. */
void list_vect_ibfr_2_array_double(double *out, list_vect_ibfr *B, i32 *count);

/* The precision path: VL := one value vector per record of R. A
 * constraint that vanishes at a root (found through its gcd with P
 * before any refinement) gets the exact value [0, 0] there. */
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
/* v (uninitialised) := S(x) by Horner's rule; [0, 0] for S = 0. */
void eval_sup_ibfr(ibfr_t *v, const sup_ibfr *S, const ibfr_t *x);
/* One bisection of r decided by the interval sign of PI at the midpoint:
 * 0 when an end moved, 1 otherwise. */
i32 refine_int(rn_bz *r, sup_ibfr *PI);

/* P := the integer polynomial sum a[i] x^i cleared of denominators
 * (every finite double is a rational). 0, with P empty, when a value is
 * not finite. */
i32 array_double_2_sup_bz(sup_bz *P, const double *a, i32 n);

/* Not used by the isolation. */
/* D := S'. */
void diff_sup_ibfr(sup_ibfr *D, sup_ibfr *S);
/* S made monic. */
void normalize_sup_ibfr(sup_ibfr *S);
/* v (uninitialised) := the exact value of S at b as an interval, missing
 * degrees included. */
void eval_sup_binrat(ibfr_t *v, const sup_bz *S, const binrat_t *b);
/* Writes S at r's two ends on the standard error stream. */
void eval_exact(void *unused1, void *unused2, const sup_bz *S, const rn_bz *r);
/* 1 when z is even (0 included). */
i32 bz_even(const bz_t *z);
/* d (uninitialised) := right - left rounded down. */
void mpfi_diam_rel_abs_ok(mpfr_ptr d, const ibfr_t *x);
/* d (uninitialised) := |right| when left is 0, |left| when right is 0, 0
 * for a point, else the absolute diameter of x scaled down by 2^e, e the
 * larger exponent of the ends when one is positive, else the smaller
 * (scaled only when e > 0). */
void mpfi_diam_rel_abs_2(mpfr_ptr d, const ibfr_t *x);
}

#endif

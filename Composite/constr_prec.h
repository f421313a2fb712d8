/* The precision-driven entry: the root intervals of P refined to a
 * precision, and the constraint values at the roots narrowed in interval
 * arithmetic to a relative diameter, the working precision growing by 32
 * bits per failed round. */
#ifndef QK_CONSTR_PREC_H
#define QK_CONSTR_PREC_H

#include "../algebra/qk_vect.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

extern "C" {

/* R := the root intervals of P (increasing), B := one one-entry box per
 * root at a precision of at least p, VL := the constraint values, one
 * vector per root (empty without constraints). mode: how the roots are
 * refined against the constraints first (0 none, 1 the first, else all);
 * divide != 0: constraint 0 is a common denominator of the others. The
 * result lists are the caller's (the host keeps them in its solver
 * state). */
void qk_isole_u_lists(list_rn_bz *R, list_vect_ibfr *B, list_vect_ibfr *VL, sup_bz *P,
                      list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots);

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

/* A square-free integer polynomial P as the constraint passes read it:
 * its exact signs at binary rationals, the bisection and the refinement
 * of its root records. Through its dense form, or, for few terms of a
 * high degree, through its terms alone: the dense form of x^n - 3 costs
 * a number per degree, its terms two. */
#ifndef QK_ROOT_POL_H
#define QK_ROOT_POL_H

#include "../polynomials/dup_bz.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

struct qk_root_pol {
  const dup_bz *dense; /* null: P is read off its terms */
  const sup_bz *terms; /* null where only the dense form was given */
};

/* *V := P. D: room for P's dense form, made in the caller's scope where
 * P is read through it, else left empty; the caller registers D as it
 * would a dense P. */
void qk_root_pol_init(qk_root_pol *V, dup_bz *D, const sup_bz *P);
/* V over the dense P alone. */
qk_root_pol qk_root_pol_of_dense(const dup_bz *Pd);

/* The sign of P(x), P(-x) when side = -1: -1, 0 or 1. */
i32 qk_root_pol_sign(const qk_root_pol *V, const binrat_t *x, i32 side);
/* dichot_rn_bz of r for P. */
void qk_root_pol_dichot(rn_bz *r, const qk_root_pol *V);
/* refine_root_exact of r to prec for P. */
void qk_root_pol_refine(rn_bz *r, u32 prec, const qk_root_pol *V);
/* rafine_rn_bz of r, a record of real coordinates, to 2^-w for P; a
 * point is left alone (its signs may be those of the interval it came
 * from). */
void qk_root_pol_narrow(rn_bz *r, u32 w, const qk_root_pol *V);

#endif

/* Univariate isolation into the solver state, and the numeric entry. */
#ifndef QK_ISOLE_H
#define QK_ISOLE_H

#include "../polynomials/qk_sp.h"

extern "C" {

/* qk_sols_u := the root intervals of P, qk_sols_eqs := their one-entry
 * boxes, qk_sols_ineqs := the constraint values at each root (empty
 * without constraints). */
void qk_isole_u(sup_bz *P, list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots);
/* roots[0 .. *count - 1] := the real roots of sum a[i] x^i, increasing
 * (the midpoints of boxes refined to 63 bits); roots needs room for n - 1
 * values. *count := -1, and nothing else is done, when a coefficient is
 * not a finite number. */
void qk_numsolve_u(const double *a, i32 n, double *roots, i32 *count);
}

#endif

/* Univariate isolation into the solver state, and the numeric entry. */
#ifndef QK_ISOLE_H
#define QK_ISOLE_H

#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

extern "C" {

/* The univariate driver: R := the roots of the square-free F (in [0, 1]
 * when in01, else inside I when I is not null), at most M kept, each of
 * relative width at most 2^-(P+1); qk_sols_eqs_u and qk_sols_eqs := one
 * one-entry box per root, qk_sols_ineqs := the values of C at each root
 * (refined to 2^-Pc unless Pc is 0; empty without constraints). R is
 * working state: it goes with the driver's scope. level is not read;
 * refine only matters to the engine path. */
void test_qk_isole_u_new(list_rn_bz *R, sup_bz *F, list_sup_bz *C, i32 P, i32 Pc, i32 in01,
                         rn_bz *I, i32 level, i32 refine, i32 M);
/* Keeps the first M records of R (none for M <= 0). */
void qk_list_rn_bz_truncate(list_rn_bz *R, i32 M);
/* The bracketed numeric entry of the host. */
void qk_num_solve_u(const double *a, i32 n, double *roots, i32 *count);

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

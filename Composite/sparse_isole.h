/* Positive roots read off the coefficients. When the coefficients of
 * f(x) = Q(side*x) change sign at most once, Descartes' rule counts the
 * positive roots of f exactly (0 or 1) without transforming Q. The one
 * root is then bisected from ]0, 2^B] straight down to the requested
 * width, and a disc around the last interval that holds no other root
 * shows that the Descartes walk would have stopped at that interval or
 * above it: the refined record is the one the walk and the refinement
 * give, found without either. A polynomial in x^k, k >= 3, has its roots
 * read off S(y), Q(x) = S(x^k), as certified cells; with two sign changes
 * on a side they are coarsened to the walk's stop cells at any precision,
 * and two roots that share a cell of the asked width get the walk's finer
 * cells that part them. */
#ifndef QK_SPARSE_ISOLE_H
#define QK_SPARSE_ISOLE_H

#include "../polynomials/dup_bz.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

extern "C" {

/* Appends to the empty L the records of the positive roots of
 * f(x) = Q(side*x) (side 1 or -1) that isole_usp_bz_const_recbound with
 * maxroots, the side and rafine_rn_bz to prec would give, and returns 1;
 * returns 0 with L empty when it cannot tell them at low cost. Q(0) != 0;
 * Q is restored. */
i32 isole_usp_bz_sparse(list_rn_bz *L, dup_bz *Q, i32 side, u32 prec, u32 maxroots);

/* 1 when the open disc of radius 2^-e around the binary rational m holds
 * exactly one root of f(x) = Q(side*x), m > 0, by Rouche's theorem
 * against f's linear part at m. */
i32 dup_bz_one_root_in_disc(const dup_bz *Q, i32 side, const binrat_t *m, u32 e);

/* 1 when P = x^z S(x^k) with k >= 3 and deg P >= min_degree: the shape
 * whose roots the direct path reads off S at any precision. */
i32 sup_bz_power_shape(const sup_bz *P, u64 min_degree);

/* R := the records of all real roots of P = x^z S(x^k), k >= 3, that the
 * dense road (dup_bz_isole_u to prec, maxroots) gives, read off S
 * without P's dense form, and 1; 0 with R empty when it cannot tell
 * them so. */
i32 sup_bz_isole_power(list_rn_bz *R, const sup_bz *P, u32 prec, u32 maxroots);
}

#endif

/* Characteristic polynomials by reduction to upper Hessenberg form and
 * minimal polynomials of e_0 by Krylov iteration on the incremental
 * reducer, modulo the current word prime (lzp) or the primes of the mlzp
 * ring. A polynomial result is monic, coefficients by increasing degree.
 *
 * Over mlzp the characteristic polynomial is computed prime by prime on
 * one word-residue copy of the matrix at a time, so that a pivot zero
 * modulo one prime picks another pivot there instead of failing. The
 * minimal polynomial runs the mlzp reducer: a prime for which a pivot
 * vanishes is flagged in _mlzpbad (see gred.h). */
#ifndef QK_CHARPOLY_H
#define QK_CHARPOLY_H

#include "gred.h"

#define QK_CHARPOLY_OPS(X, W)                                              \
  X(W, void, mat_##W##_swapCol, (mat_##W * A, u32 i, u32 j), (A, i, j))    \
  X(W, void, charpoly_##W, (vect_##W * r, const mat_##W *A), (r, A))       \
  X(W, void, dcharpoly_##W, (vect_##W * r, mat_##W * A), (r, A))           \
  X(W, void, minpoly_##W, (vect_##W * r, const mat_##W *A), (r, A))

#define QK_CHARPOLY_X_DECL(W, R, name, params, args) R name params;
extern "C" {
QK_CHARPOLY_OPS(QK_CHARPOLY_X_DECL, lzp)
QK_CHARPOLY_OPS(QK_CHARPOLY_X_DECL, mlzp)
}

#endif

/* Rank of the Hermite quadratic form modulo the current prime: the
 * Hermite matrix of an lzp quotient algebra diagonalised by congruence.
 * Its rank is the number of distinct complex solutions when the prime
 * is generic. */
#ifndef QK_HERMITE_LZP_H
#define QK_HERMITE_LZP_H

#include "qk_st.h"

extern "C" {

/* d := a new vector of D entries, the diagonal of a form congruent to the
 * Hermite matrix of st (whose traces are computed). */
void reduced_hermite_lzp(vect_lzp *d, st_lzp *st);
u32 ncr_lzp(vect_lzp *d);
u32 rankRQF(vect_lzp *d);
void reduceQFF(vect_lzp *d, mat_lzp *H);
void reduceQFR(vect_lzp *d, mat_lzp *H);
i32 setFEDNN(u32 i, mat_lzp *H);
void setSwap(u32 k, u32 i, mat_lzp *H);
i32 setFEMNN(u32 i, mat_lzp *H);
void setDoubleSwap(u32 j, u32 l, u32 i, mat_lzp *H);
void quadratic_simplify(mat_lzp *H);
}

#endif

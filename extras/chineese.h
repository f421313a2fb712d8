/* The older lifting of multi-modular vectors and matrices: residues lifted
 * prime after prime for all open entries at once, combined with residues
 * known modulo another modulus, and reconstructed entry by entry as
 * rationals; an entry whose reconstruction repeats is closed in its flag
 * (nonzero = open; matrix flags indexed ncols * row + col). Nothing in
 * the kernel calls them. */
#ifndef QK_EXTRAS_CHINEESE_H
#define QK_EXTRAS_CHINEESE_H

#include "../algebra/qk_mat.h"

extern "C" {
void br_chineese(br_t *q, const bz_t *u, const bz_t *m, i32 *out, const bz_t *N, const bz_t *H);
i32 vect_br_chineese(vect_br *V, const vect_bz *U, const bz_t *m, i32 *out, i32 *flags);
i32 mat_br_chineese(mat_br *V, const mat_bz *U, const bz_t *m, i32 *out, i32 *flags);

void vect_mlzp2vect_bz(vect_bz *V, const vect_mlzp *U, u32 col);
void vect_lmzp_chineese(vect_bz *V, const vect_mlzp *U, bz_t *M, const i32 *flags);
void vect_bz_chineese(vect_bz *V, const vect_mlzp *U, bz_t *A, const i32 *flags);
void mat_lmzp_chineese(mat_bz *V, const mat_mlzp *U, bz_t *M, const i32 *flags);
void mat_bz_chineese(mat_bz *V, const mat_mlzp *U, bz_t *A, const i32 *flags);
}

#endif

/* Conversions between the number, interval, vector and dense polynomial
 * shapes of one value. The sparse conversions are in sp_conv.h. */
#ifndef QK_CONV_H
#define QK_CONV_H

#include "../algebra/qk_mat.h"
#include "../algebra/qk_vect.h"
#include "../domains/binrat.h"
#include "../domains/br.h"
#include "../domains/ibfr.h"
#include "list_vect.h"
#include "dup_bz.h"
#include "rn_bz.h"
#include "rn_ibfr.h"

QK_BEGIN_DECLS

/* I (uninitialised) := the point [b, b], exactly: at the default
 * precision, or at the mantissa's bit size when that is larger. */
void binrat_2_ibfr(ibfr_t *I, const binrat_t *b);
/* I (uninitialised) := the real interval r stands for, exactly; [-right,
 * -left] for a mirrored record. An infinite end (exponent
 * QK_RN_INFINITE_K) gives an infinite bound of its mantissa's sign. The
 * default precision is the same afterwards. */
void rn_bz_2_ibfr(ibfr_t *I, const rn_bz *r);
/* q (initialised) := the exact midpoint (left + right)/2 of I, in lowest
 * terms; 0 when an end is not a finite number. */
void ibfr_2_br(br_t *q, const ibfr_t *I);
/* V (initialised, of W's dim) := the exact midpoints of W's entries. */
void vect_ibfr_2_vect_br(vect_br *V, const vect_ibfr *W);
/* LB := one vect_br of exact midpoints per box of LI. */
void list_vect_ibfr_2_list_vect_br(list_vect_br *LB, const list_vect_ibfr *LI);

/* D (uninitialised) := P as intervals at the default precision, a zero
 * leading coefficient left out. */
void dup_bz_to_dup_ibfr(dup_ibfr *D, const dup_bz *P);
/* Record conversions: the ends, signs and side copied; the polynomial
 * converted one way, left empty the other. */
void rn_bz_2_rn_ibfr(rn_ibfr *R, const rn_bz *r);
void rn_ibfr_2_rn_bz(rn_bz *r, const rn_ibfr *R);
void list_rn_bz_2_list_rn_ibfr(list_rn_ibfr *L2, list_rn_bz *L);
void list_rn_ibfr_2_list_rn_bz(list_rn_bz *L, list_rn_ibfr *L2);

/* B := one one-entry box per record of R, in R's order, at the default
 * precision; the _p form keeps each end exact at its own precision. */
void list_rn_bz_2_list_vect_ibfr(list_vect_ibfr *B, list_rn_bz *R);
void list_rn_bz_2_list_vect_ibfr_p(list_vect_ibfr *B, list_rn_bz *R);
/* v (uninitialised) := one interval per record of R, in R's order, on
 * the heap in force. */
void list_rn_bz_2_vect_ibfr(vect_ibfr *v, list_rn_bz *R);
/* out[j] := the midpoint of entry 0 of B's j-th vector; *count := the
 * number of vectors. */
void list_vect_ibfr_2_array_double(double *out, list_vect_ibfr *B, i32 *count);

/* Mi (uninitialised) := M entry by entry, at the default precision. */
void mat_bz_2_ibfr(mat_ibfr *Mi, mat_bz *M);

QK_END_DECLS

#endif

/* Conversions between the number, interval, vector and dense polynomial
 * shapes of one value. The sparse conversions are in sp_conv.h. */
#ifndef QK_CONV_H
#define QK_CONV_H

#include "../algebra/qk_vect.h"
#include "../domains/binrat.h"
#include "../domains/br.h"
#include "../domains/ibfr.h"
#include "list_vect.h"
#include "rn_bz.h"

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

QK_END_DECLS

#endif

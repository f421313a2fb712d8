/* Sizes of a sparse integer polynomial: its degree and the bit size of
 * its largest coefficient. */
#ifndef QK_SP_SIZE_H
#define QK_SP_SIZE_H

#include "qk_sp.h"

QK_BEGIN_DECLS

/* The degree of S, -1 when S is zero. */
i64 sup_bz_degree(const sup_bz *S);
/* Bits of the largest coefficient in absolute value, 0 when zero. */
u64 sup_bz_max_bits(const sup_bz *S);
u64 maxcoeff_in_smp_bz(const smp_bz *P);
/* 1 when S, in normal form, is read off its terms rather than its dense
 * form: degree 1024 or more, at most one coefficient in four nonzero. */
int sup_bz_sparse_high(const sup_bz *S);

QK_END_DECLS

#endif

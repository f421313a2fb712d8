/* Square-free part of a dense integer polynomial. */
#ifndef QK_DUP_SFP_H
#define QK_DUP_SFP_H

#include "dup_bz.h"

QK_BEGIN_DECLS

/* P := its square-free part. The univariate ring is the caller's to
 * name (qk_tci names it after variable 1 before the lines). */
void dup_bz_dsfp(dup_bz *P);

QK_END_DECLS

#endif

/* Dense univariate polynomials over intervals: the enclosing twin of
 * dup_bz used by the interval isolation. */
#ifndef QK_DUP_IBFR_H
#define QK_DUP_IBFR_H

#include "../domains/ibfr.h"
#include "qk_dup.h"

QK_DUP_DECLARE(ibfr)

extern "C" {
/* D2[i-1] := i*D[i]; D2 prepared with dim-1 coefficients. */
void dup_ibfr_diff(dup_ibfr *D2, const dup_ibfr *D);
}

#endif

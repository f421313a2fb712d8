/* Dense univariate polynomials over intervals: the enclosing twin of
 * dup_bz used by the interval isolation. An instance of the dense family,
 * declared by qk_dup.h, with its own derivative. */
#ifndef QK_DUP_IBFR_H
#define QK_DUP_IBFR_H

#include "qk_dup.h"

extern "C" {
/* D2[i-1] := i*D[i]; D2 prepared with dim-1 coefficients. */
void dup_ibfr_diff(dup_ibfr *D2, const dup_ibfr *D);
}

#endif

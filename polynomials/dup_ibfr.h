/* Dense univariate polynomials over intervals: the enclosing twin of
 * dup_bz used by the interval isolation. */
#ifndef QK_DUP_IBFR_H
#define QK_DUP_IBFR_H

#include "../domains/ibfr.h"
#include "qk_dup.h"

QK_DUP_DECLARE(ibfr)

#endif

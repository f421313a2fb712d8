/* Binary rationals from doubles, for the search intervals of curve
 * tracing. */
#ifndef QK_BINRAT_D_H
#define QK_BINRAT_D_H

#include "binrat.h"

QK_BEGIN_DECLS

/* A new binary rational with 30 significant bits of d, one unit of the
 * 30th bit farther from zero than d truncated (0 for 0). */
binrat_t *binrat_create_d(f64 d);

QK_END_DECLS

namespace qk_tci_binrat {
/* While the mantissa is even (or zero) and k > 0: halve it, k - 1. Unlike
 * the limb-wise simplify_binrat of binrat.h it takes every factor 2, of
 * any sign, and brings 0 to 0/2^0. */
void simplify_binrat(binrat_t *q);
}

#endif

/* Dense univariate polynomials over big integers: the working
 * polynomial of the real-root isolation. */
#ifndef QK_DUP_BZ_H
#define QK_DUP_BZ_H

#include "../domains/bz.h"
#include "qk_dup.h"

QK_DUP_DECLARE(bz)

#endif

/* Dense univariate polynomials over big integers: the working
 * polynomial of the real-root isolation. An instance of the dense
 * family, declared by qk_dup.h. */
#ifndef QK_DUP_BZ_H
#define QK_DUP_BZ_H

#include "qk_dup.h"

#endif

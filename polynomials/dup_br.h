/* Dense univariate polynomials over rationals. An instance of the dense
 * family, declared by qk_dup.h. */
#ifndef QK_DUP_BR_H
#define QK_DUP_BR_H

#include "qk_dup.h"

#endif

/* Dense univariate polynomials over rationals. */
#ifndef QK_DUP_BR_H
#define QK_DUP_BR_H

#include "../domains/br.h"
#include "qk_dup.h"

QK_DUP_DECLARE(br)

#endif

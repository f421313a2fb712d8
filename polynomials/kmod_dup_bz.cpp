/* Dense univariate polynomials over bz. */
#include "dup_bz.h"
#include "qk_dup_impl.h"

QK_DUP_DEFINE(bz)

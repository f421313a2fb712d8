/* Dense univariate polynomials over ibfr. */
#include "dup_ibfr.h"
#include "qk_dup_impl.h"

QK_DUP_DEFINE(ibfr)

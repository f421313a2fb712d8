/* Dense univariate polynomials over br. */
#include "dup_br.h"
#include "qk_dup_impl.h"

QK_DUP_DEFINE(br)

/* Sparse univariate polynomials sup_ibfr over intervals. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(upp, ibfr, qk_sp_plus_always)

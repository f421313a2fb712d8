/* Sparse multivariate polynomials smp_ibfr over intervals. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(pp, ibfr, qk_sp_plus_always)

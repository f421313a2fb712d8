/* Sparse multivariate polynomials smp_bz over big integers. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(pp, bz, qk_sp_plus_if_pos)

/* Sparse multivariate polynomials smp_br over rationals. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(pp, br, qk_sp_plus_if_pos)

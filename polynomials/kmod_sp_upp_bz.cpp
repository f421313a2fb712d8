/* Sparse univariate polynomials sup_bz over big integers. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(upp, bz, qk_sp_plus_if_pos)

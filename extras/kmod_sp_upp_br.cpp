/* Sparse univariate polynomials sup_br over the rationals. */
#include "sp_upp_br.h"

#include "../polynomials/qk_sp_impl.h"

QK_SP_DEFINE(upp, br, qk_sp_plus_if_pos)

/* Sparse univariate polynomials sup_br over the rationals. */
#include "../polynomials/qk_sp_impl.h"
#include "sp_upp_br.h"

QK_SP_DEFINE(upp, br, qk_sp_plus_if_pos)

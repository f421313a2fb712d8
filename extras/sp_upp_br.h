/* Sparse univariate polynomials over the rationals, sup_br: one more
 * instance of the sparse polynomial family, with its term lists. */
#ifndef SP_UPP_BR_H
#define SP_UPP_BR_H

#include "../polynomials/qk_sp.h"
#include "mon_upp_br.h"

QK_SP_DECLARE(upp, br)

#endif

/* Univariate monomials over the rationals, one more instance of the
 * monomial family. */
#ifndef MON_UPP_BR_H
#define MON_UPP_BR_H

#include "../algebra/qk_mon.h"

QK_MON_DECLARE(upp, br)

#endif

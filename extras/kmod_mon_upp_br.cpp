/* Monomials mon_upp_br. */
#include "../algebra/qk_mon_impl.h"
#include "mon_upp_br.h"

QK_MON_DEFINE(upp, br)

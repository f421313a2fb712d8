/* Monomials mon_upp_br. */
#include "mon_upp_br.h"

QK_MON_DEFINE(upp, br)

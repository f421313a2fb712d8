/* Lists of monomials mon_upp_br: the terms of sup_br. */
#include "../polynomials/qk_list_impl.h"
#include "sp_upp_br.h"

QK_LIST_DEFINE(mon_upp_br, mon_upp_br)

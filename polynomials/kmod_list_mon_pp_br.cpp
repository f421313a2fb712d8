/* Lists of monomials mon_pp_br: the terms of smp_br. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_pp_br, mon_pp_br)

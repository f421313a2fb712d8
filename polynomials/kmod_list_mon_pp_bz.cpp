/* Lists of monomials mon_pp_bz: the terms of smp_bz. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_pp_bz, mon_pp_bz)

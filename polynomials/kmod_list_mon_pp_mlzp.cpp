/* Lists of monomials mon_pp_mlzp: the terms of smp_mlzp. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_pp_mlzp, mon_pp_mlzp)

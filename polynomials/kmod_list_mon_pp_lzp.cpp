/* Lists of monomials mon_pp_lzp: the terms of smp_lzp. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_pp_lzp, mon_pp_lzp)

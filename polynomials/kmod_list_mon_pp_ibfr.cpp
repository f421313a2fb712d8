/* Lists of monomials mon_pp_ibfr: the terms of smp_ibfr. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_pp_ibfr, mon_pp_ibfr)

/* Lists of monomials mon_upp_mlzp: the terms of sup_mlzp. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_upp_mlzp, mon_upp_mlzp)

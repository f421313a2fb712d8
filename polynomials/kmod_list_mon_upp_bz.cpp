/* Lists of monomials mon_upp_bz: the terms of sup_bz. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_upp_bz, mon_upp_bz)

/* Lists of monomials mon_upp_lzp: the terms of sup_lzp. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_upp_lzp, mon_upp_lzp)

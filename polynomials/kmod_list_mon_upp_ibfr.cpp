/* Lists of monomials mon_upp_ibfr: the terms of sup_ibfr. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(mon_upp_ibfr, mon_upp_ibfr)

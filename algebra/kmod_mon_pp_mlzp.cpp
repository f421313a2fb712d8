/* Monomials mon_pp_mlzp. */
#include "qk_mon.h"

QK_MON_DEFINE(pp, mlzp)

/* Monomials mon_pp_bz. */
#include "qk_mon.h"

QK_MON_DEFINE(pp, bz)

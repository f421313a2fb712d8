/* Monomials mon_pp_bz. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(pp, bz)

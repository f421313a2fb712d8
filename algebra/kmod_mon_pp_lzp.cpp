/* Monomials mon_pp_lzp. */
#include "qk_mon.h"

QK_MON_DEFINE(pp, lzp)

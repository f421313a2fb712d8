/* Monomials mon_pp_lzp. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(pp, lzp)

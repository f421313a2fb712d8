/* Monomials mon_pp_mlzp. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(pp, mlzp)

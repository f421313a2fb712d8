/* Monomials mon_pp_br. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(pp, br)

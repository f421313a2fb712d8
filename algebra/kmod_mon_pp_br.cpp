/* Monomials mon_pp_br. */
#include "qk_mon.h"

QK_MON_DEFINE(pp, br)

/* Monomials mon_pp_ibfr. */
#include "qk_mon.h"

QK_MON_DEFINE(pp, ibfr)

/* Monomials mon_pp_ibfr. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(pp, ibfr)

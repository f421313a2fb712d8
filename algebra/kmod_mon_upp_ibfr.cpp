/* Monomials mon_upp_ibfr. */
#include "qk_mon.h"

QK_MON_DEFINE(upp, ibfr)

/* Monomials mon_upp_bz. */
#include "qk_mon.h"

QK_MON_DEFINE(upp, bz)

/* Monomials mon_upp_mlzp. */
#include "qk_mon.h"

QK_MON_DEFINE(upp, mlzp)

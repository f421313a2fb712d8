/* Monomials mon_upp_bz. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(upp, bz)

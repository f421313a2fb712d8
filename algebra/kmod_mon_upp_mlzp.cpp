/* Monomials mon_upp_mlzp. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(upp, mlzp)

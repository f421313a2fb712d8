/* Monomials mon_upp_ibfr. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(upp, ibfr)

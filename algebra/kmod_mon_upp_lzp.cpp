/* Monomials mon_upp_lzp. */
#include "qk_mon.h"

QK_MON_DEFINE(upp, lzp)

/* Monomials mon_upp_lzp. */
#include "qk_mon_impl.h"

QK_MON_DEFINE(upp, lzp)

/* The quotient algebra over residues modulo the current prime. */
#include "qk_st_impl.h"

QK_ST_DEFINE(lzp)

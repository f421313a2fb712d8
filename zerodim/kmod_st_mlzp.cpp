/* The quotient algebra over residues modulo the current prime set. */
#include "qk_st_impl.h"

QK_ST_DEFINE(mlzp)

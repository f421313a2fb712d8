/* Incremental Gaussian reducer over residues modulo the current word prime. */
#include "gred_impl.h"

QK_GRED_DEFINE(lzp)

/* Incremental Gaussian reducer over the residues of the mlzp ring. */
#include "gred_impl.h"

QK_GRED_DEFINE(mlzp)

/* Sparse multivariate polynomials smp_lzp over residues modulo the current prime. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(pp, lzp, qk_sp_plus_always)

/* Sparse multivariate polynomials smp_mlzp over multi-modular residues. */
#include "qk_sp_impl.h"

QK_SP_DEFINE(pp, mlzp, qk_sp_plus_always)

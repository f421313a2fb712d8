/* Sparse univariate polynomials over multi-modular residues, sup_mlzp:
 * one more instance of the sparse polynomial family. */
#ifndef SP_UPP_MLZP_H
#define SP_UPP_MLZP_H

#include "../polynomials/qk_sp.h"

QK_SP_DECLARE_OPS(upp, mlzp)

#endif

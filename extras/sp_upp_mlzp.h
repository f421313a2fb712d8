/* Sparse univariate polynomials over multi-modular residues, sup_mlzp:
 * one more instance of the sparse polynomial family. */
#ifndef SP_UPP_MLZP_H
#define SP_UPP_MLZP_H

#include "../polynomials/qk_sp.h"

extern "C" {
QK_SP_OPS(QK_SP_X_DECL, upp, mlzp)
}

#endif

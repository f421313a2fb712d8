/* Rational univariate polynomials cleared of their denominators. */
#ifndef QK_SUP_BR_CONV_H
#define QK_SUP_BR_CONV_H

#include "../algebra/qk_vect.h"
#include "sp_upp_br.h"

QK_BEGIN_DECLS

/* Appends to Z (initialised) the terms of L*Q, L the lcm of Q's
 * denominators, in Q's order. */
void sup_br_2_sup_bz(sup_bz *Z, const sup_br *Q);
/* As sup_br_2_sup_bz; num := 1 and den := L (both uninitialised before),
 * so that Q = (num/den)*Z. */
void sup_br_2_sup_bz_2(sup_bz *Z, const sup_br *Q, bz_t *num, bz_t *den);

QK_END_DECLS

#endif

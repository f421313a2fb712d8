/* Rational univariate polynomials cleared of their denominators. */
#ifndef QK_SUP_BR_CONV_H
#define QK_SUP_BR_CONV_H

#include "../algebra/qk_vect.h"
#include "sp_upp_br.h"

/* A list of rational polynomials, in the list layout: nothing in the
 * kernel builds one, a caller links its own nodes. */
typedef qk_list<sup_br> list_sup_br;
typedef qk_list_node<sup_br> list_sup_br_node;

QK_BEGIN_DECLS

/* Appends to Z (initialised) the terms of L*Q, L the lcm of Q's
 * denominators, in Q's order. */
void sup_br_2_sup_bz(sup_bz *Z, const sup_br *Q);
/* As sup_br_2_sup_bz; num := 1 and den := L (both uninitialised before),
 * so that Q = (num/den)*Z. */
void sup_br_2_sup_bz_2(sup_bz *Z, const sup_br *Q, bz_t *num, bz_t *den);
/* Appends to LZ (not emptied) a new sup_bz per polynomial of LQ, in
 * order, each cleared by its own lcm. */
void list_sup_br_2_list_sup_bz(list_sup_bz *LZ, const list_sup_br *LQ);
/* As list_sup_br_2_list_sup_bz; the i-th polynomial's num and den go to
 * the i-th entries of N and D, which are initialised afresh. Vectors
 * shorter than LQ are refused with a message: nothing is written. */
void list_sup_br_2_list_sup_bz_2(list_sup_bz *LZ, const list_sup_br *LQ, vect_bz *N, vect_bz *D);

QK_END_DECLS

#endif

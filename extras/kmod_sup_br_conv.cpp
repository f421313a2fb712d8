/* Rational univariate polynomials to integer ones. */
#include <gmp.h>

#include "../runtime/qkgc.h"
#include "sup_br_conv.h"

void sup_br_2_sup_bz_2(sup_bz *Z, const sup_br *Q, bz_t *num, bz_t *den) {
  mpz_init_set_ui(num, 1);
  mpz_init_set_ui(den, 1);
  for (list_mon_upp_br_node *t = Q->head; t != nullptr; t = t->next)
    bz_dlcm(den, mpq_denref(&t->elt->coef));
  for (list_mon_upp_br_node *t = Q->head; t != nullptr; t = t->next) {
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init(&m->coef);
    /* (L/d)*n: the rational need not be in lowest terms */
    mpz_divexact(&m->coef, den, mpq_denref(&t->elt->coef));
    mpz_mul(&m->coef, &m->coef, mpq_numref(&t->elt->coef));
    m->deg = t->elt->deg;
    list_mon_upp_bz_append(Z, m);
  }
}

void sup_br_2_sup_bz(sup_bz *Z, const sup_br *Q) {
  bz_t num, den;
  sup_br_2_sup_bz_2(Z, Q, &num, &den);
}

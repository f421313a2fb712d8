/* Rational univariate polynomials to integer ones. */
#include <gmp.h>

#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"
#include "sup_br_conv.h"

void sup_br_2_sup_bz_2(sup_bz *Z, const sup_br *Q, bz_t *num, bz_t *den) {
  // num stays 1; den starts at 1, so an empty Q leaves den at 1 and Z gets no terms.
  mpz_init_set_ui(num, 1);
  mpz_init_set_ui(den, 1);
  // The first pass makes den the lcm of all denominators before any term is scaled: 1/2 x^2 + 2/3
  // gives 6.
  for (list_mon_upp_br_node *t = Q->head; t != nullptr; t = t->next)
    bz_dlcm(den, mpq_denref(&t->elt->coef));
  for (list_mon_upp_br_node *t = Q->head; t != nullptr; t = t->next) {
    // Each term gets a new monomial on the default heap at the same degree; with den 6 the term
    // 2/3 becomes 6/3*2 = 4.
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init(&m->coef);
    /* (L/d)*n: the rational need not be in lowest terms */
    mpz_divexact(&m->coef, den, mpq_denref(&t->elt->coef));
    mpz_mul(&m->coef, &m->coef, mpq_numref(&t->elt->coef));
    m->deg = t->elt->deg;
    list_mon_upp_bz_append(Z, m);
  }
}

// num and den are local and dropped; only Z is kept.
void sup_br_2_sup_bz(sup_bz *Z, const sup_br *Q) {
  bz_t num, den;
  sup_br_2_sup_bz_2(Z, Q, &num, &den);
}

static sup_bz *sup_bz_new(void) {
  sup_bz *Z = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
  list_mon_upp_bz_init(Z);
  return Z;
}

void list_sup_br_2_list_sup_bz(list_sup_bz *LZ, const list_sup_br *LQ) {
  for (list_sup_br_node *n = LQ->head; n != nullptr; n = n->next) {
    sup_bz *Z = sup_bz_new();
    sup_br_2_sup_bz(Z, n->elt);
    list_sup_bz_append(LZ, Z);
  }
}

void list_sup_br_2_list_sup_bz_2(list_sup_bz *LZ, const list_sup_br *LQ, vect_bz *N, vect_bz *D) {
  u64 count = 0;
  for (list_sup_br_node *n = LQ->head; n != nullptr; n = n->next) count++;
  // Counting first lets a short vector be refused before any polynomial is appended to LZ.
  if (count > N->dim || count > D->dim) {
    QK_OUTFILE(QK_STDERR, "\n list_sup_br_2_list_sup_bz_2 : %lu polynomials, vectors of dimension %lu and %lu \n",
               (unsigned long)count, (unsigned long)N->dim, (unsigned long)D->dim);
    return;
  }
  u64 i = 0;
  for (list_sup_br_node *n = LQ->head; n != nullptr; n = n->next, i++) {
    sup_bz *Z = sup_bz_new();
    sup_br_2_sup_bz_2(Z, n->elt, &N->elts[i], &D->elts[i]);
    list_sup_bz_append(LZ, Z);
  }
}

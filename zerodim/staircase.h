/* The staircase of a zero-dimensional ideal: the quotient basis under the
 * leading monomials, its border, and the products of basis monomials.
 * Nothing here depends on the coefficient type.
 *
 * Lists of t_pp are kept strictly increasing in the ring order. A new
 * record's index is assigned by the caller from the list count. */
#ifndef QK_STAIRCASE_H
#define QK_STAIRCASE_H

#include "../polynomials/list_t_pp.h"
#include "../polynomials/qk_sp.h"
#include "../runtime/qkfail.h"

extern "C" {

/* 1 when every ring variable is the only variable of some leading
 * monomial, else -1; 1 for a ring without variables. */
i32 pp_isZeroDim(list_t_pp *leads);
/* 1 when no leading monomial divides t. */
i32 pp_downStair(list_t_pp *leads, t_pp *t);
void pp_quotientBasis(list_t_pp *basis, list_t_pp *leads);
void pp_borderBasis(list_t_pp *border, list_t_pp *basis, list_t_pp *leads, u32 *mult_table);
void pp_tableBasis(list_t_pp *border, list_t_pp *basis, u32 *mult_table, u32 *prod_table);

i32 pp_isInBasis(list_t_pp *l, t_pp *t, list_t_pp_node *node);
i32 pp_isInBasis2(list_t_pp *l, t_pp *t, list_t_pp_node **start);
/* The index of the node equal to m from node on; the list count when
 * absent. */
u64 pp_posInBasis(list_t_pp *l, pp *m, list_t_pp_node *node);
i32 pp_insertInBasis2(list_t_pp *l, t_pp *t, list_t_pp_node *node);
i32 pp_insertInBasis3(list_t_pp *l, t_pp *t, list_t_pp_node **start);
i32 pp_insertInBasis(list_t_pp *l, t_pp *t, list_t_pp_node *start);

/* A zeroed array of count units of unit bytes on the default heap; a
 * size no heap block can hold is refused as an oversized request. */
void *qk_st_alloc_array(u64 count, u64 unit);
/* Ends the command: msg on QK_STDERR, then the recovery point with code. */
void qk_st_fail(i32 code, const char *msg) QK_NORETURN;
}

/* The leading monomials of G in list order, each a new record with
 * index, variable and predecessor 0. */
template <class G>
void consLeadGroebner(list_t_pp *leads, G *g) {
  for (auto *n = g->head; n != nullptr; n = n->next) {
    t_pp *t = (t_pp *)qk_alloc(sizeof(t_pp), qk_default_heap);
    t_pp_init_pp(t, &n->elt->head->elt->deg);
    list_t_pp_append(leads, t);
  }
}

#endif

/* Preparation of the solver state's inputs before a command computes:
 * square-free part of the univariate input, sorted constraints and RUR
 * parts, the sorted system and the reducedness check of its constraints. */
#ifndef QK_PREPARE_H
#define QK_PREPARE_H

#include "../polynomials/qk_sp.h"

QK_BEGIN_DECLS

/* S := the square-free part of P (P made primitive and sorted in place);
 * the zero polynomial leaves S alone and sets the error text. */
void qk_internal_prepare_pol_u(sup_bz *S, sup_bz *P);
/* The terms of every constraint by decreasing degree. */
void qk_internal_prepare_ineqs_u(list_sup_bz *C);
void qk_internal_prepare_r(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI);
/* Each polynomial sorted with a positive leading coefficient; the list
 * by increasing leading monomial. */
void qk_internal_prepare_sys(list_smp_bz *G);
/* Sorts the constraints; unless one denominator per constraint was
 * given, the denominators become 1 and a constraint whose leading
 * monomial a leading monomial of G divides ends the run (code 10). */
void qk_internal_prepare_ineqs(list_smp_bz *C, list_smp_bz *G);
i32 qk_top_reduce_1(bz_t *den, smp_bz *Q, list_smp_bz *G);

QK_END_DECLS

#endif

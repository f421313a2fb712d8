/* Preparation of the solver state's inputs. */
#include "qk_prepare.h"

#include <string.h>

#include "../polynomials/mmgcd.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "qk_state.h"

// Leaves in S the square-free part of P. P loses its content and is sorted in place, G = gcd(P,
// P') is freed of its content, and S = P / G exactly. For P = x^3 - x^2: P' = 3x^2 - 2x, G = x and
// S = x^2 - x, so each root appears once. S is made a root before the collection so it survives
// while D and G go.
void qk_internal_prepare_pol_u(sup_bz *S, sup_bz *P) {
  // An empty monomial list is the zero polynomial; only the error text is set and S is left
  // untouched.
  if (P->count == 0) {
    strcpy(qk_error, "Infinite number of complex solutions");
    return;
  }
  mark_heap(qk_default_heap);
  sp_upp_bz_remove_content(P);
  list_mon_upp_bz_dsort(P);
  sup_bz D, G;
  list_mon_upp_bz_init(&D);
  list_mon_upp_bz_init(&G);
  diff_sup_bz(&D, P);
  gcdu_bz_mm(&G, P, &D);
  sp_upp_bz_remove_content(&G);
  list_mon_upp_bz_init(S);
  exactquo_bz_mm(S, P, &G);
  list_mon_upp_bz_set_root(S);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

// Sorts each inequality's monomials in place; an empty list does nothing.
void qk_internal_prepare_ineqs_u(list_sup_bz *C) {
  for (list_sup_bz_node *n = C->head; n != NULL; n = n->next) list_mon_upp_bz_dsort(n->elt);
}

void qk_internal_prepare_r(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI) {
  list_mon_upp_bz_dsort(E);
  list_mon_upp_bz_dsort(D);
  qk_internal_prepare_ineqs_u(NV);
  qk_internal_prepare_ineqs_u(NI);
}

void qk_internal_prepare_sys(list_smp_bz *G) {
  for (list_smp_bz_node *n = G->head; n != NULL; n = n->next) {
    list_mon_pp_bz_dsort(n->elt);
    sp_pp_bz_normalize(n->elt);
  }
  list_smp_bz_dinvsort(G);
}

// Checks, without changing Q, that Q's leading power product is divisible by no leading power
// product of G's nonzero elements; a divisible one aborts the run with QK_FAIL_CONSTRAINTS. den is
// not read, and a zero Q returns 0 at once.
i32 qk_top_reduce_1(bz_t *den, smp_bz *Q, list_smp_bz *G) {
  (void)den;
  for (list_smp_bz_node *n = G->head; n != NULL && Q->count != 0; n = n->next) {
    if (n->elt->count == 0) continue;
    if (pp_isdiv(&Q->head->elt->deg, &n->elt->head->elt->deg)) {
      if (alg_verb > 0)
        QK_OUTFILE(QK_STDERR,
                   "\nSHOULD NEVER ENTER HERE (qk_top_reduce_1) : constraint not reduced\n");
      qk_abort(QK_FAIL_CONSTRAINTS);
    }
  }
  return 0;
}

// An empty C leaves qk_ineqs_dens as it is. The vector is rebuilt, with each entry set to 1 and
// each constraint checked against G, only when its dimension differs from the count; with a
// matching dimension the entries stay and only the sorting runs.
void qk_internal_prepare_ineqs(list_smp_bz *C, list_smp_bz *G) {
  u64 m = C->count;
  if (m == 0) return;
  int rebuilt = qk_ineqs_dens.dim != m;
  if (rebuilt) vect_bz_init_d(&qk_ineqs_dens, (u32)m);
  u64 i = 0;
  for (list_smp_bz_node *n = C->head; n != NULL; n = n->next, i++) {
    list_mon_pp_bz_dsort(n->elt);
    if (rebuilt) {
      mpz_set_ui(&qk_ineqs_dens.elts[i], 1);
      qk_top_reduce_1(&qk_ineqs_dens.elts[i], n->elt, G);
    }
  }
}

/* The sign passes of a constraint at the roots of P: its roots shared
 * with P through the gcd, the others pushed out of P's root intervals by
 * bisection, the search of those roots in an interval given by the
 * caller. */
#include "constr_signs.h"

#include <mpfi.h>

#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkscope.h"
#include "constr_bisect.h"
#include "isole_drivers.h"

rac_in_interv_fn rac_in_interv = descartes_hybride;

namespace {

/* D := the dense form of the square-free part of S. */
void dense_sqfree(dup_bz *D, sup_bz *S) {
  sup_bz T;
  list_mon_upp_bz_init(&T);
  sfp_bz_mm(&T, S);
  sup_bz_2_dup_bz(D, &T);
}

}  // namespace

void compute_sign_at_roots_by(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S,
                              rac_in_interv_fn search) {
  qk_scope_open();
  for (u64 j = 0; j < R->count && j < row->dim; j++) mpfi_set_si(&row->elts[j], 2);
  dup_bz Pd, Sd;
  qk_root_pol V;
  qk_root_pol_init(&V, &Pd, P);
  sup_bz G;
  gcdu_bz_mm(&G, P, S);
  sp_upp_bz_remove_content(&G);
  if (G.head != nullptr && G.head->elt->deg >= 1) {
    QK_TRACE(0, " [gcd not trivial] ");
    dup_bz Gd;
    dense_sqfree(&Gd, &G);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
      QK_TRACE(0, "[isolate gcd's roots]");
      if (gcd_vanishes_at_root(n->elt, &Gd, &V)) {
        mpfi_set_ui(&row->elts[j], 0);
        QK_TRACE(0, "[0:](%d)", (int)j);
      }
    }
    sup_bz Q;
    exactquo_bz_mm(&Q, S, &G);
    dense_sqfree(&Sd, &Q);
  } else {
    QK_TRACE(0, "[trivial gcd]");
    dense_sqfree(&Sd, S);
  }
  /* A constant Sd has no root to push out. */
  if (Sd.dim > 1) {
    QK_TRACE(0, "[Refine Roots]");
    internal_list_bi_refine_by(R, &V, &Sd, search);
  }
  list_rn_bz_set_root(R);
  vect_ibfr_set_root(row);
  qk_scope_close();
}

void internal_list_bi_refine_by(list_rn_bz *R, const qk_root_pol *V, dup_bz *Sd,
                                rac_in_interv_fn search) {
  qk_scope_open();
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
    rn_bz *I = n->elt;
    qk_scope_open();
    /* The search is made again until it finds nothing: a record found
     * while a point J was being pushed off stands for one root only. */
    for (;;) {
      list_rn_bz L;
      list_rn_bz_init(&L);
      search(Sd, I, &L, QK_ROOTS_NO_LIMIT);
      if (L.count == 0) break;
      for (list_rn_bz_node *m = L.head; m != nullptr; m = m->next) {
        qk_scope_open();
        rn_bz J;
        rn_bz_init_c(&J, m->elt);
        bool go = true;
        while (go && (J.sign_left == 0 || J.sign_right == 0)) {
          qk_root_pol_dichot(I, V);
          list_rn_bz L2;
          list_rn_bz_init(&L2);
          search(Sd, I, &L2, QK_ROOTS_NO_LIMIT);
          if (L2.count == 0)
            go = false;
          else
            rn_bz_set_c(&J, L2.head->elt);
        }
        if (go) {
          QK_TRACE(0, "*");
          if (iso_cut(V->dense, I, Sd, &J) == 1) iso_dscriminate_by(V, I, Sd, &J);
        }
        rn_bz_set_root(I);
        rn_bz_set_root(&J);
        qk_scope_close();
      }
      rn_bz_set_root(I);
      qk_scope_collect();
    }
    rn_bz_set_root(I);
    qk_scope_close();
  }
  list_rn_bz_set_root(R);
  qk_scope_close();
}

i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const qk_root_pol *V) {
  qk_scope_open();
  /* A root of G at the open left end belongs to the previous record. */
  while (!rn_bz_is_point(r) && sign_eval_horner_binrat_bz(Gd, &r->left, (i32)r->side) == 0) qk_root_pol_dichot(r, V);
  i32 found;
  if (rn_bz_is_point(r)) {
    found = sign_eval_horner_binrat_bz(Gd, &r->left, (i32)r->side) == 0;
  } else {
    list_rn_bz L;
    list_rn_bz_init(&L);
    isole_sf((dup_bz *)Gd, r, &L, QK_ROOTS_NO_LIMIT);
    found = L.count > 0;
  }
  rn_bz_set_root(r);
  qk_scope_close();
  return found;
}

extern "C" {

i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const dup_bz *Pd) {
  const qk_root_pol V = qk_root_pol_of_dense(Pd);
  return gcd_vanishes_at_root(r, Gd, &V);
}

void compute_sign_at_roots(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S) {
  compute_sign_at_roots_by(row, R, P, S, rac_in_interv);
}

void internal_list_bi_refine(list_rn_bz *R, const dup_bz *Pd, dup_bz *Sd) {
  const qk_root_pol V = qk_root_pol_of_dense(Pd);
  internal_list_bi_refine_by(R, &V, Sd, rac_in_interv);
}

void isole_sf(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots) {
  (void)maxroots;
  list_rn_bz_init(L);
  i32 a = sign_eval_horner_binrat_bz(Q, &I->left, (i32)I->side);
  i32 b = sign_eval_horner_binrat_bz(Q, &I->right, (i32)I->side);
  auto add = [&](const binrat_t *l, i32 sl, const binrat_t *r, i32 sr) {
    binrat_t x, y;
    binrat_init_c(&x, l);
    binrat_init_c(&y, r);
    rn_bz *c = rn_bz_create(nullptr, &x, sl, &y, sr);
    c->side = I->side;
    list_rn_bz_append(L, c);
  };
  if (a == 0) add(&I->left, 0, &I->left, 0);
  if (b == 0) add(&I->right, 0, &I->right, 0);
  if (a != b && a != 0 && b != 0) add(&I->left, a, &I->right, b);
}
}

/* P's signs and the bisections of its root records, through its dense
 * form or its terms. */
#include "root_pol.h"

#include <gmp.h>

#include "../polynomials/sp_conv.h"
#include "../polynomials/sp_size.h"
#include "../runtime/qkscope.h"
#include "refine.h"
#include "signs.h"

namespace {

/* r wider than 2^-w (or as wide): its width, in units of its ends'
 * common exponent k, reaches 2^(k-w). */
bool wider_than(const rn_bz *r, u32 w) {
  if (rn_bz_is_point(r)) return false;
  if ((u64)r->left.k <= w) return true;
  bz_t d;
  mpz_init(&d);
  mpz_sub(&d, &r->right.m, &r->left.m);
  const bool wide = mpz_sizeinbase(&d, 2) > (u64)r->left.k - w;
  mpz_clear(&d);
  return wide;
}

}  // namespace

void qk_root_pol_init(qk_root_pol *V, dup_bz *D, const sup_bz *P) {
  V->terms = P;
  V->dense = nullptr;
  dup_bz_init(D);
  if (sup_bz_sparse_high(P)) return;
  sup_bz_2_dup_bz(D, (sup_bz *)P);
  V->dense = D;
}

qk_root_pol qk_root_pol_of_dense(const dup_bz *Pd) { return qk_root_pol{Pd, nullptr}; }

i32 qk_root_pol_sign(const qk_root_pol *V, const binrat_t *x, i32 side) {
  return V->dense != nullptr ? sign_eval_horner_binrat_bz(V->dense, x, side) : sup_bz_sign_binrat(V->terms, x, side);
}

void qk_root_pol_dichot(rn_bz *r, const qk_root_pol *V) {
  if (V->dense != nullptr)
    dichot_rn_bz(r, V->dense);
  else
    dichot_rn_sup_bz(r, V->terms);
}

void qk_root_pol_refine(rn_bz *r, u32 prec, const qk_root_pol *V) {
  if (V->dense != nullptr) {
    refine_root_exact(r, prec, V->dense);
    return;
  }
  /* refine_root_exact's bisection, one bit per step */
  if (r->sign_left == 2 && !rn_bz_is_point(r)) r->sign_left = qk_root_pol_sign(V, &r->left, (i32)r->side);
  qk_scope_open();
  while (test_prec_root_exact(r, prec) || (r->sign_left == 0 && !rn_bz_is_point(r))) {
    dichot_rn_sup_bz(r, V->terms);
    rn_bz_set_root(r);
    qk_scope_collect();
  }
  rn_bz_set_root(r);
  qk_scope_close();
}

void qk_root_pol_narrow(rn_bz *r, u32 w, const qk_root_pol *V) {
  if (rn_bz_is_point(r)) return;
  if (V->dense != nullptr) {
    rafine_rn_bz(r, 0, w, V->dense);
    return;
  }
  qk_scope_open();
  while (r->sign_right != 0 && wider_than(r, w)) {
    dichot_rn_sup_bz(r, V->terms);
    rn_bz_set_root(r);
    qk_scope_collect();
  }
  rn_bz_set_root(r);
  qk_scope_close();
}

/* P's signs and the bisections of its root records, through its dense
 * form or its terms. */
#include "root_pol.h"

#include <gmp.h>

#include "../polynomials/sp_conv.h"
#include "../polynomials/sp_size.h"
#include "refine.h"
#include "signs.h"

// Holds a polynomial by its terms and, unless sup_bz_sparse_high holds for them, a dense copy in
// storage the caller gives. Each sign, bisection, refinement and narrowing then uses the dense
// routine when that copy exists, and the term routine otherwise. D must outlive V, since V keeps a
// pointer to it.
void qk_root_pol_init(qk_root_pol *V, dup_bz *D, const sup_bz *P) {
  V->terms = P;
  V->dense = nullptr;
  dup_bz_init(D);
  // D is initialized before this return, so it is set up on both paths even when no dense copy is
  // made.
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
  if (V->dense != nullptr)
    refine_root_exact(r, prec, V->dense);
  else
    refine_root_exact_sup(r, prec, V->terms);
}

void qk_root_pol_narrow(rn_bz *r, u32 w, const qk_root_pol *V) {
  // A point record has no width left to narrow.
  if (rn_bz_is_point(r)) return;
  if (V->dense != nullptr)
    rafine_rn_bz(r, 0, w, V->dense);
  else
    rafine_rn_sup_bz(r, 0, w, V->terms);
}

/* The precision-driven entry and its path: the roots of P to a
 * precision, and the constraint values at them narrowed in interval
 * arithmetic, the exact zeros found first through the gcd. */
#include "constr_prec.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../polynomials/sup_eval.h"
#include "../runtime/qkscope.h"
#include "constr_signs.h"
#include "isole_drivers.h"

void qk_isole_u_lists(list_rn_bz *R, list_vect_ibfr *B, list_vect_ibfr *VL, sup_bz *P,
                      list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots) {
  mpfr_prec_t p0 = bfr_prec_save();
  list_rn_bz_init(R);
  QK_TRACE(0, "\nIsole Uni %d\n", (int)p);
  // Isolates the real roots of P into R, stopping after maxroots of them.
  qk_internal_isole_u(R, P, p, (u32)maxroots);
  // The conversion to intervals is done at no less than p bits. The caller's precision is restored
  // right after.
  bfr_prec_at_least((mpfr_prec_t)p);
  list_rn_bz_2_list_vect_ibfr(B, R);
  bfr_prec_restore(p0);
  // With no constraints, VL is left as an empty list.
  if (C->count == 0) {
    list_vect_ibfr_init(VL);
  } else {
    QK_TRACE(0, "\nIsoleIneqs %d %d %d\n", (int)p, (int)mode, (int)divide);
    qk_internal_eval_ineqs(VL, P, C, R, p, mode, divide);
    QK_TRACE(0, "\ntest SIGNS COORDS\n");
    qk_scope_open();
    list_sup_bz_node *c = C->head;
    u64 k = 0;
    // With divide set, the first constraint is the denominator. Starting k at 1 keeps k equal to
    // the constraint's index in C, and so to the coordinate index in each vector of VL.
    if (divide != 0 && c != nullptr) {
      c = c->next;
      k = 1;
    }
    for (; c != nullptr; c = c->next, k++) {
      sup_bz G;
      gcdu_bz_mm(&G, P, c->elt);
      // A gcd of positive degree means P and this constraint share roots. A constant gcd means
      // they share none, so the coordinate is not tested.
      if (G.head != nullptr && G.head->elt->deg > 0) {
        dup_bz Gd;
        sup_bz_2_dup_bz(&Gd, &G);
        list_rn_bz_node *n = R->head;
        list_vect_ibfr_node *v = VL->head;
        for (u64 j = 0; n != nullptr && v != nullptr; n = n->next, v = v->next, j++) {
          ibfr_t *e = &v->elt->elts[k];
          // Only coordinates whose ibfr_sign is 2 are tested. The others keep the value the
          // evaluation gave them.
          if (ibfr_sign(e) != 2) continue;
          rn_bz *r = n->elt;
          i32 sl = sign_eval_horner_binrat_bz(&Gd, &r->left, (i32)r->side);
          i32 sr = sign_eval_horner_binrat_bz(&Gd, &r->right, (i32)r->side);
          // Opposite signs of G at r's two ends put a root of G inside r. Because G divides P,
          // that root is also a root of P, so the constraint's value there is exactly 0.
          if (sl * sr < 0) {
            QK_TRACE(0, "\nCOORD %d vanishes at root %d\n", (int)k, (int)j);
            mpfi_set_ui(e, 0);
          } else {
            // When G has the same sign at both ends, or vanishes at an end, nothing is decided.
            // The coordinate keeps its interval and a message is printed.
            QK_OUTFILE(QK_STDERR, "\nCOORD %d should be refined at root %d\n", (int)k, (int)j);
          }
        }
      } else if (alg_verb > 0) {
        QK_OUTFILE(QK_STDERR, "\nCOORD %d never vanishes\n", (int)k);
      }
    }
    list_rn_bz_set_root(R);
    list_vect_ibfr_set_root(VL);
    qk_scope_close();
  }
  if (alg_verb > 0) comment_infos("Univariate Isolation");
}

/* ------------------------------------------------ the precision path */

namespace {

inline u32 degree(const sup_bz *P) { return P->head != nullptr ? P->head->elt->deg : 0; }

/* qk_internal_refine_p_ibfr with P read through V. */
i32 refine_p(sup_ibfr *PI, sup_ibfr *Ci, rn_bz *r, u32 w, const qk_root_pol *P) {
  // v holds the root's interval from the first pass. Each later pass compares its interval with
  // that first one.
  ibfr_t v;
  bool first = true;
  qk_root_pol_narrow(r, w, P);
  for (;;) {
    ibfr_t x;
    rn_bz_2_ibfr(&x, r);
    if (first) {
      first = false;
      mpfi_init_set(&v, &x);
    } else if (mpfi_cmp(&x, &v) == 0) {
      QK_TRACE(1, "P(%d)", (int)mpfr_get_default_prec());
      return -(i32)w;
    }
    ibfr_t e;
    eval_sup_ibfr(&e, Ci, &x);
    // Any ibfr_sign other than 2 ends the loop, returning the width that reached it.
    if (ibfr_sign(&e) != 2) return (i32)w;
    // When refine_int returns 0 the width grows by 1. Otherwise the width doubles and the root is
    // narrowed again to the new width.
    if (refine_int(r, PI) == 0) {
      w = w + 1;
      QK_TRACE(1, "/");
    } else {
      w = 2 * w;
      qk_root_pol_narrow(r, w, P);
    }
  }
}

/* The refinement against the constraints, those that vanish at the root
 * (zero[i] != 0) left out: they would never get a decided sign. */
i32 refine_against(sup_ibfr *PI, list_sup_ibfr *CI, rn_bz *r, u32 w, const qk_root_pol *P, i32 mode,
                   const uint8_t *zero, u64 stride) {
  // Mode 0 does no refinement. Mode 1 looks only at the first constraint, even when that
  // constraint is marked zero and so skipped.
  if (mode == 0) return (i32)w;
  i64 res = -(i64)w;
  bool any = false;
  u64 i = 0;
  for (list_sup_ibfr_node *n = CI->head; n != nullptr; n = n->next, i++) {
    if (zero == nullptr || zero[i * stride] == 0) {
      i64 c = refine_p(PI, n->elt, r, w, P);
      any = true;
      // Keeps the largest result, so one decided constraint outweighs the failures. For example,
      // results -64 and 128 give 128.
      if (c > res) res = c;
    }
    if (mode == 1) break;
  }
  // If every constraint was skipped, w comes back unchanged.
  return any ? (i32)res : (i32)w;
}

/* d := the largest relative diameter of V's entries [from, dim), those
 * marked in skip left out. */
void largest_diam(mpfr_t dmax, const vect_ibfr *V, u64 from, const bool *skip) {
  mpfr_init(dmax);
  mpfr_set_ui(dmax, 0, MPFR_RNDN);
  for (u64 i = from; i < V->dim; i++) {
    if (skip[i]) continue;
    mpfr_t d;
    mpfi_diam_rel_abs(d, &V->elts[i]);
    // Once dmax becomes NaN, the comparison no longer replaces it, so the NaN stays. The caller
    // then refuses to accept the vector.
    if (mpfr_nan_p(d) || mpfr_cmp(d, dmax) > 0) mpfr_set(dmax, d, MPFR_RNDU);
  }
}

}  // namespace

void qk_internal_eval_ineqs(list_vect_ibfr *VL, sup_bz *P, list_sup_bz *C, list_rn_bz *R, u32 p,
                            i32 mode, i32 divide) {
  qk_scope_open();
  /* The interval polynomials re-made at a higher precision live in this
   * scope of the temporary heap, dropped as a whole at the end. */
  mark_heap(qk_temp_heap);
  dup_bz Pd;
  qk_root_pol PV;
  qk_root_pol_init(&PV, &Pd, P);
  const u64 nc = C->count, nr = R->count;
  /* Where a constraint vanishes at a root its value can never be
   * narrowed: found first, through the gcd, and set to [0, 0]. */
  uint8_t *zero = (uint8_t *)qk_alloc(nc * nr + 1, qk_default_heap);
  for (u64 i = 0; i < nc * nr; i++) zero[i] = 0;
  {
    u64 i = 0;
    for (list_sup_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
      sup_bz G;
      gcdu_bz_mm(&G, P, c->elt);
      sp_upp_bz_remove_content(&G);
      // A constant gcd leaves the constraint's whole row at 0.
      if (G.head == nullptr || G.head->elt->deg == 0) continue;
      dup_bz Gd;
      sup_bz_2_dup_bz(&Gd, &G);
      u64 j = 0;
      for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
        zero[i * nr + j] = (uint8_t)gcd_vanishes_at_root(n->elt, &Gd, &PV);
    }
  }
  list_sup_ibfr CI;
  sup_ibfr PI;
  list_sup_bz_2_list_sup_ibfr(&CI, C);
  list_mon_upp_ibfr_init(&PI);
  sup_bz_2_sup_ibfr(&PI, P);
  mpfr_prec_t p0 = bfr_prec_save();
  u32 w = p;
  vect_ibfr V;
  vect_ibfr_init_d(&V, (u32)nc);
  bool *skip = (bool *)qk_alloc(nc + 1, qk_default_heap);
  list_vect_ibfr_init(VL);
  qk_scope_open();
  int refine = 1;
  list_rn_bz_node *node = R->head;
  // j moves forward only when a root's vector is accepted. Otherwise the same root is retried at a
  // larger width.
  for (u64 j = 0; node != nullptr;) {
    rn_bz *r = node->elt;
    // Re-converts PI and CI only when the default precision is below w plus P's degree.
    qk_internal_convert_pols_ibfr(&PI, &CI, P, C, w);
    QK_TRACE(0, "-(%d)", (int)w);
    bool ok = true, accepted = false;
    if (refine == 1) {
      // Passing zero + j with stride nr lets refine_against read zero[i*nr + j] for constraint i
      // at root j.
      i32 res = refine_against(&PI, &CI, r, w, &PV, mode, zero + j, nr);
      if (res < 0) {
        w = (u32)(-(i64)res);
        ok = false;
      } else {
        w = (u32)res;
      }
    }
    if (ok) {
      ibfr_t x;
      rn_bz_2_ibfr(&x, r);
      qk_internal_eval_list_sup_ibfr(&V, &CI, &x);
      // zero[j] is entry (0, j), the denominator's own zero flag at this root.
      bool den_zero = divide != 0 && nc > 0 && zero[j] != 0;
      for (u64 i = 0; i < nc; i++) {
        skip[i] = zero[i * nr + j] != 0;
        if (skip[i]) mpfi_set_ui(&V.elts[i], 0);
      }
      if (divide != 0) {
        for (u64 i = 1; i < nc; i++) {
          if (skip[i]) continue;
          // An exact-zero denominator turns each undecided quotient into (-inf, +inf), and that
          // entry is left out of the width test.
          if (den_zero) {
            /* no quotient where the denominator vanishes */
            mpfr_set_inf(&V.elts[i].left, -1);
            mpfr_set_inf(&V.elts[i].right, 1);
            skip[i] = true;
          } else {
            mpfi_div(&V.elts[i], &V.elts[i], &V.elts[0]);
          }
        }
      }
      mpfr_t dmax;
      largest_diam(dmax, &V, divide != 0 ? 1 : 0, skip);
      // The vector is accepted when its widest relative diameter is at most 2^-p. With p = 53,
      // every entry must have dmax <= 2^-53.
      accepted = !mpfr_nan_p(dmax) && mpfr_cmp_ui_2exp(dmax, 1, -(mpfr_exp_t)p) <= 0;
    }
    if (accepted) {
      QK_TRACE(0, "/");
      QK_TRACE(1, "r");
      list_vect_ibfr_append(VL, vect_ibfr_copy(&V));
      node = node->next;
      j++;
      // The next root starts again from width p at the caller's precision.
      w = p;
      bfr_prec_restore(p0);
      refine = 1;
    } else {
      if (ok) {
        QK_TRACE(1, "x");
        // The values could be evaluated but were too wide. The next turn skips refine_against and
        // evaluates again after the root is narrowed by 32 more bits.
        refine = 0;
      } else {
        QK_TRACE(1, "y");
        refine = 1;
      }
      w += 32;
      QK_TRACE(1, "[%d]", (int)w);
      qk_root_pol_narrow(r, w, &PV);
    }
    list_rn_bz_set_root(R);
    list_vect_ibfr_set_root(VL);
    // Marks R and VL as roots before collecting, so only this turn's scratch is freed.
    qk_scope_collect();
  }
  QK_TRACE(0, "\n");
  bfr_prec_restore(p0);
  qk_scope_leave();
  list_rn_bz_set_root(R);
  list_vect_ibfr_set_root(VL);
  qk_scope_close();
  // Frees the interval polynomials re-made on the temporary heap, as a whole.
  collecte_heap(qk_temp_heap);
  unmark_heap(qk_temp_heap);
  if (alg_verb > 0) comment_infos("Inequations evaluation");
}

u32 qk_internal_convert_pols_ibfr(sup_ibfr *PI, list_sup_ibfr *CI, sup_bz *P, list_sup_bz *C,
                                  u32 w) {
  // The working precision is the width plus P's degree, clamped to 32 bits. For example, w = 64
  // and degree 10 give 74.
  u64 a = (u64)w + degree(P);
  if (a > 0xffffffffu) a = 0xffffffffu;
  // The default precision is raised here and not put back. Callers restore it themselves.
  if ((u64)mpfr_get_default_prec() >= a) return (u32)a;
  QK_TRACE(1, "i");
  qk_heap *saved = qk_default_heap;
  qk_default_heap = qk_temp_heap;
  // Collecting the temporary heap first drops the previous conversion before the new one is built
  // there.
  collecte_heap(qk_temp_heap);
  mpfr_set_default_prec((mpfr_prec_t)a);
  list_sup_bz_2_list_sup_ibfr(CI, C);
  list_mon_upp_ibfr_init(PI);
  sup_bz_2_sup_ibfr(PI, P);
  qk_default_heap = saved;
  return (u32)a;
}

i32 qk_internal_refine_ibfr(sup_ibfr *PI, list_sup_ibfr *CI, rn_bz *r, u32 w, const dup_bz *Pd,
                            i32 mode) {
  const qk_root_pol P = qk_root_pol_of_dense(Pd);
  // Passes no zero table, so every constraint allowed by the mode is refined.
  return refine_against(PI, CI, r, w, &P, mode, nullptr, 0);
}

i32 qk_internal_refine_p_ibfr(sup_ibfr *PI, sup_ibfr *Ci, rn_bz *r, u32 w, const dup_bz *Pd) {
  const qk_root_pol P = qk_root_pol_of_dense(Pd);
  return refine_p(PI, Ci, r, w, &P);
}

void qk_internal_eval_list_sup_ibfr(vect_ibfr *V, list_sup_ibfr *CI, const ibfr_t *x) {
  u64 i = 0;
  // Stops at whichever is shorter, the list or the vector.
  for (list_sup_ibfr_node *n = CI->head; n != nullptr && i < V->dim; n = n->next, i++)
    eval_sup_ibfr(&V->elts[i], n->elt, x);
}

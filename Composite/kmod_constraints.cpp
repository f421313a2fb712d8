/* The constraint entry: the roots of P, then per constraint a
 * derivative pass and a constraint pass of signs, and the values at the
 * roots enclosed and narrowed to a relative width. */
#include "constraints.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkscope.h"
#include "isole_drivers.h"

namespace {

/* Leading degree >= 1. */
inline bool non_constant(const sup_bz *S) { return S->head != nullptr && S->head->elt->deg >= 1; }

inline bool exact_zero(const ibfr_t *v) { return mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right); }

/* flags[j] := 1 when the derivative of C vanishes at root j: there C is
 * not monotone on the root interval. */
uint8_t *derivative_flags(list_rn_bz *R, sup_bz *P, const qk_root_pol *V, sup_bz *C) {
  uint8_t *flags = (uint8_t *)qk_alloc(R->count + 1, qk_default_heap);
  for (u64 j = 0; j <= R->count; j++) flags[j] = 0;
  sup_bz D, S, G;
  diff_sup_bz(&D, C);
  list_mon_upp_bz_init(&S);
  sfp_bz_mm(&S, &D);
  gcdu_bz_mm(&G, P, &S);
  sp_upp_bz_remove_content(&G);
  if (!non_constant(&G)) return flags;
  dup_bz Gd;
  sup_bz_2_dup_bz(&Gd, &G);
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
    flags[j] = (uint8_t)gcd_vanishes_at_root(n->elt, &Gd, V);
  return flags;
}

void set_row_z(vect_ibfr *row, u64 count, const bz_t *c) {
  for (u64 j = 0; j < count && j < row->dim; j++) mpfi_set_z(&row->elts[j], c);
}

/* What a walk over the constraints writes (each text with the index):
 * before each constraint, for a constant one, for the zero one. */
struct row_texts {
  const char *head, *constant, *zero;
};

/* For each constraint C_i with its row of V: fill(i, C_i, row, P) when
 * it is not constant (P read as root_pol.h says), else the constant or 0
 * everywhere;
 * the walk's scope is collected down to R and V after each. */
template <class Fill>
void constraint_rows(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, const row_texts &t, Fill fill) {
  qk_scope_open();
  dup_bz Pd;
  qk_root_pol PV;
  qk_root_pol_init(&PV, &Pd, P);
  u32 i = 0;
  for (list_sup_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
    sup_bz *Ci = c->elt;
    vect_ibfr *row = &V->rows[i];
    QK_TRACE(0, t.head, (int)i);
    if (non_constant(Ci)) {
      fill(i, Ci, row, &PV);
    } else if (Ci->head != nullptr) {
      QK_TRACE(0, t.constant, (int)i);
      set_row_z(row, R->count, &Ci->head->elt->coef);
    } else {
      QK_TRACE(0, t.zero, (int)i);
      for (u64 j = 0; j < row->dim; j++) mpfi_set_ui(&row->elts[j], 0);
    }
    list_rn_bz_set_root(R);
    mat_ibfr_set_root(V);
    dup_bz_set_root(&Pd);
    qk_scope_collect();
  }
  list_rn_bz_set_root(R);
  mat_ibfr_set_root(V);
  qk_scope_close();
}

/* Whether P and C share a factor, and then Gd := gcd(P, C), dense:
 * where C vanishes at a root of P, Gd does. */
bool common_factor(dup_bz *Gd, sup_bz *P, sup_bz *C) {
  sup_bz G;
  gcdu_bz_mm(&G, P, C);
  sp_upp_bz_remove_content(&G);
  const bool shared = non_constant(&G);
  if (shared) sup_bz_2_dup_bz(Gd, &G);
  return shared;
}

/* A row without the sign passes: [0, 0] where C vanishes at the root,
 * else C's range over the record, whose sign may stay open; not known
 * monotone anywhere. */
void unsigned_row(vect_ibfr *row, uint8_t *row_mono, list_rn_bz *R, sup_bz *P, const qk_root_pol *PV, sup_bz *C) {
  QK_TRACE(1, "[gcd]");
  dup_bz Cd, Gd;
  sup_bz_2_dup_bz(&Cd, C);
  const bool shared = common_factor(&Gd, P, C);
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim; n = n->next, j++) {
    row_mono[j] = 0;
    if (shared && gcd_vanishes_at_root(n->elt, &Gd, PV))
      mpfi_set_ui(&row->elts[j], 0);
    else
      evaluate_range_rn_bz(&row->elts[j], n->elt, &Cd);
  }
}

/* Bits the roots are refined past the precision asked before the values
 * are computed: a value is as wide as its root times a factor
 * |x C'(x) / C(x)| that is seldom large, so that most values need no
 * second refinement of their root. */
const u32 VALUE_ROOT_MARGIN = 32;

}  // namespace

extern "C" {

void qk_isole_up_noprec(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                        rn_bz *I, i32 maxroots) {
  constr_monotone mono;
  qk_isole_up_noprec_monotone(V, R, P, C, prec, in01, I, maxroots, &mono);
}

void qk_isole_up_values(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, u32 vprec,
                        i32 in01, rn_bz *I, i32 maxroots) {
  list_rn_bz_init(R);
  QK_TRACE(0, "\nIsole Uni values %d\n", prec);
  const u32 rprec = (u32)prec + VALUE_ROOT_MARGIN;
  qk_isole_u_pick(R, P, (i32)rprec, in01, I, maxroots);
  qk_list_rn_bz_truncate(R, maxroots);
  if (C->count == 0) return;
  mat_ibfr_init_d(V, (u32)C->count, (u32)R->count);
  const row_texts t = {"\nValues of constraint %d at roots ", "\nCoordinate %d is always constant",
                       "\nCoordinate %d is always null"};
  constraint_rows(V, R, P, C, t, [&](u32, sup_bz *Ci, vect_ibfr *row, const qk_root_pol *PV) {
    dup_bz Cd, Gd;
    sup_bz_2_dup_bz(&Cd, Ci);
    /* the exact test of a value whose sign stays undecided */
    const bool shared = common_factor(&Gd, P, Ci);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
      QK_TRACE(1, "(%d)", (int)j);
      constr_value_at_root(&row->elts[j], n->elt, PV, &Cd, shared ? &Gd : nullptr, rprec, vprec);
    }
  });
}

void qk_rafine_constr_u(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u32 prec) {
  mpfr_prec_t p0 = bfr_prec_save();
  bfr_prec_at_least((mpfr_prec_t)prec + 11);
  const row_texts t = {"\nRefine constraint %d at roots ", "\nCoordinate %d is always constant",
                       "\nCoordinate %d is always null"};
  constraint_rows(V, R, P, C, t, [&](u32 i, sup_bz *Ci, vect_ibfr *row, const qk_root_pol *PV) {
    dup_bz Cd;
    sup_bz_2_dup_bz(&Cd, Ci);
    uint8_t *flags = derivative_flags(R, P, PV, Ci);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
      QK_TRACE(0, "\nRefine constraint %d at root %d up to prec %d ", (int)i, (int)j, (int)prec);
      /* the derivative pass of the isolation left C monotone on every
       * record where C' does not vanish at the root */
      refine_constr_by(&row->elts[j], n->elt, PV, &Cd, prec, flags[j] != 0);
    }
  });
  bfr_prec_restore(p0);
}
}

void qk_isole_up_noprec_monotone(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                                 rn_bz *I, i32 maxroots, constr_monotone *mono) {
  qk_isole_up_noprec_signed(V, R, P, C, C->count, prec, in01, I, maxroots, mono);
}

void qk_isole_up_noprec_signed(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u64 signed_rows, i32 prec,
                               i32 in01, rn_bz *I, i32 maxroots, constr_monotone *mono) {
  list_rn_bz_init(R);
  QK_TRACE(0, "\nIsole Uni noprec %d\n", prec);
  qk_isole_u_pick(R, P, prec, in01, I, maxroots);
  mono->roots = R->count;
  mono->at = nullptr;
  mono->signed_rows = signed_rows;
  if (C->count == 0) return;
  /* in the caller's scope: the walk below collects only its own */
  uint8_t *at = (uint8_t *)qk_alloc(C->count * R->count + 1, qk_default_heap);
  for (u64 k = 0; k < C->count * R->count; k++) at[k] = 1;
  mono->at = at;
  mat_ibfr_init_d(V, (u32)C->count, (u32)R->count);
  const row_texts t = {"\nRefine diff constraint %d for signs ", "[Coordinate %d is always constant]",
                       "[Coordinate %d is always null (**)]"};
  constraint_rows(V, R, P, C, t, [&](u32 i, sup_bz *Ci, vect_ibfr *row, const qk_root_pol *PV) {
    uint8_t *row_mono = at + (u64)i * R->count;
    if (i >= signed_rows) {
      unsigned_row(row, row_mono, R, P, PV, Ci);
      return;
    }
    QK_TRACE(1, "[diff sf]");
    sup_bz D, S;
    diff_sup_bz(&D, Ci);
    list_mon_upp_bz_init(&S);
    sfp_bz_mm(&S, &D);
    QK_TRACE(1, "[Compute sign at roots (diff)]");
    /* The hook only records the search of the last pass; each pass is
     * handed its own. */
    rac_in_interv = descartes_hybride;
    compute_sign_at_roots_by(row, R, P, &S, descartes_hybride);
    /* The derivative pass leaves no root of C' in a record but the root
     * itself, where the entry is [0, 0]: there C is not monotone and its
     * value is enclosed over the interval; elsewhere C is monotone on the
     * record and on every narrower one, and the hull at its ends holds the
     * value. */
    for (u64 j = 0; j < R->count; j++) row_mono[j] = exact_zero(&row->elts[j]) ? 0 : 1;
    rac_in_interv = isole_sf;
    QK_TRACE(0, "[Refine constraint %d for signs]", (int)i);
    sup_bz S2;
    list_mon_upp_bz_init(&S2);
    sfp_bz_mm(&S2, Ci);
    compute_sign_at_roots_by(row, R, P, &S2, isole_sf);
    dup_bz Cd;
    sup_bz_2_dup_bz(&Cd, Ci);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
      if (!exact_zero(&row->elts[j])) enclose_constr(&row->elts[j], n->elt, PV, &Cd, row_mono[j] == 0);
  });
}

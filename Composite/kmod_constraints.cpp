/* Signs and values of constraints at the roots: two bisection passes per
 * constraint, exact zeros through the gcd, exact hulls at the ends of the
 * root intervals, and their refinement to a relative width; the values
 * narrowed in interval arithmetic at a growing precision. */
#include "constraints.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../polynomials/sup_eval.h"
#include "../runtime/qkscope.h"
#include "isole_drivers.h"

rac_in_interv_fn rac_in_interv = descartes_hybride;

namespace {

inline i32 sign_at(const dup_bz *Q, const binrat_t *x, i64 side) {
  return sign_eval_horner_binrat_bz(Q, x, (i32)side);
}

/* Leading degree >= 1. */
inline bool non_constant(const sup_bz *S) { return S->head != nullptr && S->head->elt->deg >= 1; }

/* D := the dense form of the square-free part of S. */
void dense_sqfree(dup_bz *D, sup_bz *S) {
  sup_bz T;
  list_mon_upp_bz_init(&T);
  sfp_bz_mm(&T, S);
  sup_bz_2_dup_bz(D, &T);
}

inline bool exact_zero(const ibfr_t *v) { return mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right); }

/* v (uninitialised) := Q over the whole of r by interval Horner at the
 * default precision: an enclosure of the range of Q on r. */
void evaluate_range_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  qk_scope_open();
  ibfr_t x;
  rn_bz_2_ibfr(&x, r);
  mpfi_init(v);
  if (Q->dim == 0) {
    mpfi_set_ui(v, 0);
  } else {
    mpfi_set_z(v, &Q->coeffs[Q->dim - 1]);
    for (u64 i = Q->dim - 1; i-- > 0;) {
      mpfi_mul(v, v, &x);
      mpfi_add_z(v, v, &Q->coeffs[i]);
    }
  }
  ibfr_set_root(v);
  qk_scope_close();
}

/* The value of Q at the root of r, with the precision p. */
void evaluate_value(ibfr_t *v, const rn_bz *r, const dup_bz *Q, bool range) {
  if (range)
    evaluate_range_rn_bz(v, r, Q);
  else
    evaluate_pol_rn_bz(v, r, Q);
}

/* The entry v of a constraint Qd that does not vanish at the root of r:
 * evaluated over r (range) or at its ends, and r bisected until 0 is
 * neither inside v nor an end of it. */
void enclose_value(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, bool range) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  qk_scope_open();
  if (range) evaluate_range_rn_bz(v, r, Qd);
  for (u32 n = 1; mpfi_has_zero(v); n++) {
    mpfr_set_default_prec(p0 + n);
    dichot_rn_bz(r, Pd);
    evaluate_value(v, r, Qd, range);
    rn_bz_set_root(r);
    ibfr_set_root(v);
    qk_scope_collect();
  }
  mpfr_set_default_prec(p0);
  rn_bz_set_root(r);
  ibfr_set_root(v);
  qk_scope_close();
}

/* refine_constr with the evaluation of range (over r) or not (ends). */
void refine_value(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec, bool range) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  qk_scope_open();
  mpfr_t d;
  mpfi_diam_rel_abs(d, v);
  /* d > 2^-prec; a NaN compares false and stops */
  for (u32 n = 1; mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)prec) > 0; n++) {
    mpfr_set_default_prec(p0 + 1 + n);
    dichot_rn_bz(r, Pd);
    evaluate_value(v, r, Qd, range);
    mpfi_diam_rel_abs(d, v);
    rn_bz_set_root(r);
    ibfr_set_root(v);
    bfr_set_root(d);
    qk_scope_collect();
  }
  mpfr_set_default_prec(p0);
  rn_bz_set_root(r);
  ibfr_set_root(v);
  qk_scope_close();
}

/* flags[j] := 1 when the derivative of C vanishes at root j: there C is
 * not monotone on the root interval. */
uint8_t *derivative_flags(list_rn_bz *R, sup_bz *P, const dup_bz *Pd, sup_bz *C) {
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
    flags[j] = (uint8_t)gcd_vanishes_at_root(n->elt, &Gd, Pd);
  return flags;
}

void set_row_z(vect_ibfr *row, u64 count, const bz_t *c) {
  for (u64 j = 0; j < count && j < row->dim; j++) mpfi_set_z(&row->elts[j], c);
}

}  // namespace

extern "C" {

/* ------------------------------------------------------------ the entry */

void qk_isole_up_noprec(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                        rn_bz *I, i32 maxroots) {
  list_rn_bz_init(R);
  QK_TRACE(0, "\nIsole Uni noprec %d\n", prec);
  qk_isole_u_pick(R, P, prec, in01, I, maxroots);
  if (C->count == 0) return;
  mat_ibfr_init_d(V, (u32)C->count, (u32)R->count);
  qk_scope_open();
  dup_bz Pd;
  sup_bz_2_dup_bz(&Pd, P);
  u32 i = 0;
  for (list_sup_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
    sup_bz *Ci = c->elt;
    vect_ibfr *row = &V->rows[i];
    QK_TRACE(0, "\nRefine diff constraint %d for signs ", (int)i);
    if (non_constant(Ci)) {
      QK_TRACE(1, "[diff sf]");
      sup_bz D, S;
      diff_sup_bz(&D, Ci);
      list_mon_upp_bz_init(&S);
      sfp_bz_mm(&S, &D);
      QK_TRACE(1, "[Compute sign at roots (diff)]");
      rac_in_interv = descartes_hybride;
      compute_sign_at_roots(row, R, P, &S);
      /* The derivative pass leaves [0, 0] where C' vanishes at the root:
       * C is not monotone there, and its value is enclosed over the
       * interval. */
      uint8_t *flags = (uint8_t *)qk_alloc(R->count + 1, qk_default_heap);
      for (u64 j = 0; j < R->count; j++) flags[j] = exact_zero(&row->elts[j]) ? 1 : 0;
      rac_in_interv = isole_sf;
      QK_TRACE(0, "[Refine constraint %d for signs]", (int)i);
      sup_bz S2;
      list_mon_upp_bz_init(&S2);
      sfp_bz_mm(&S2, Ci);
      compute_sign_at_roots(row, R, P, &S2);
      dup_bz Cd;
      sup_bz_2_dup_bz(&Cd, Ci);
      evaluate_pol_list_rn_bz(row, R, &Cd);
      u64 j = 0;
      for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
        if (!exact_zero(&row->elts[j]))
          enclose_value(&row->elts[j], n->elt, &Pd, &Cd, flags[j] != 0);
    } else if (Ci->head != nullptr) {
      QK_TRACE(0, "[Coordinate %d is always constant]", (int)i);
      set_row_z(row, R->count, &Ci->head->elt->coef);
    } else {
      QK_TRACE(0, "[Coordinate %d is always null (**)]", (int)i);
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

void qk_rafine_constr_u(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u32 prec) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  qk_scope_open();
  dup_bz Pd;
  sup_bz_2_dup_bz(&Pd, P);
  bfr_prec_at_least((mpfr_prec_t)prec + 11);
  u32 i = 0;
  for (list_sup_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
    sup_bz *Ci = c->elt;
    vect_ibfr *row = &V->rows[i];
    QK_TRACE(0, "\nRefine constraint %d at roots ", (int)i);
    if (non_constant(Ci)) {
      dup_bz Cd;
      sup_bz_2_dup_bz(&Cd, Ci);
      uint8_t *flags = derivative_flags(R, P, &Pd, Ci);
      u64 j = 0;
      for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
        QK_TRACE(0, "\nRefine constraint %d at root %d up to prec %d ", (int)i, (int)j, (int)prec);
        if (flags[j] != 0)
          refine_value(&row->elts[j], n->elt, &Pd, &Cd, prec, true);
        else
          refine_constr(&row->elts[j], n->elt, &Pd, &Cd, prec);
      }
    } else if (Ci->head != nullptr) {
      QK_TRACE(0, "\nCoordinate %d is always constant", (int)i);
      set_row_z(row, R->count, &Ci->head->elt->coef);
    } else {
      QK_TRACE(0, "\nCoordinate %d is always null", (int)i);
      for (u64 j = 0; j < row->dim; j++) mpfi_set_ui(&row->elts[j], 0);
    }
    list_rn_bz_set_root(R);
    mat_ibfr_set_root(V);
    dup_bz_set_root(&Pd);
    qk_scope_collect();
  }
  mpfr_set_default_prec(p0);
  list_rn_bz_set_root(R);
  mat_ibfr_set_root(V);
  qk_scope_close();
}

/* ------------------------------------------------------------ sign passes */

i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const dup_bz *Pd) {
  qk_scope_open();
  /* A root of G at the open left end belongs to the previous record. */
  while (!rn_bz_is_point(r) && sign_at(Gd, &r->left, r->side) == 0) dichot_rn_bz(r, Pd);
  i32 found;
  if (rn_bz_is_point(r)) {
    found = sign_at(Gd, &r->left, r->side) == 0;
  } else {
    list_rn_bz L;
    list_rn_bz_init(&L);
    isole_sf((dup_bz *)Gd, r, &L, 0x7fffffff);
    found = L.count > 0;
  }
  rn_bz_set_root(r);
  qk_scope_close();
  return found;
}

void compute_sign_at_roots(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S) {
  qk_scope_open();
  for (u64 j = 0; j < R->count && j < row->dim; j++) mpfi_set_si(&row->elts[j], 2);
  dup_bz Pd, Sd;
  sup_bz_2_dup_bz(&Pd, P);
  sup_bz G;
  gcdu_bz_mm(&G, P, S);
  sp_upp_bz_remove_content(&G);
  if (non_constant(&G)) {
    QK_TRACE(0, " [gcd not trivial] ");
    dup_bz Gd;
    dense_sqfree(&Gd, &G);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
      QK_TRACE(0, "[isolate gcd's roots]");
      if (gcd_vanishes_at_root(n->elt, &Gd, &Pd)) {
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
    internal_list_bi_refine(R, &Pd, &Sd);
  }
  list_rn_bz_set_root(R);
  vect_ibfr_set_root(row);
  qk_scope_close();
}

void internal_list_bi_refine(list_rn_bz *R, const dup_bz *Pd, dup_bz *Sd) {
  qk_scope_open();
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
    rn_bz *I = n->elt;
    qk_scope_open();
    /* The search is made again until it finds nothing: a record found
     * while a point J was being pushed off stands for one root only. */
    for (;;) {
      list_rn_bz L;
      list_rn_bz_init(&L);
      rac_in_interv(Sd, I, &L, 0x7fffffff);
      if (L.count == 0) break;
      for (list_rn_bz_node *m = L.head; m != nullptr; m = m->next) {
        qk_scope_open();
        rn_bz J;
        rn_bz_init_c(&J, m->elt);
        bool go = true;
        while (go && (J.sign_left == 0 || J.sign_right == 0)) {
          dichot_rn_bz(I, Pd);
          list_rn_bz L2;
          list_rn_bz_init(&L2);
          rac_in_interv(Sd, I, &L2, 0x7fffffff);
          if (L2.count == 0)
            go = false;
          else
            rn_bz_set_c(&J, L2.head->elt);
        }
        if (go) {
          QK_TRACE(0, "*");
          if (iso_cut(Pd, I, Sd, &J) == 1) iso_dscriminate(Pd, I, Sd, &J);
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

void isole_sf(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots) {
  (void)maxroots;
  list_rn_bz_init(L);
  i32 a = sign_at(Q, &I->left, I->side), b = sign_at(Q, &I->right, I->side);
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

i32 iso_cut(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  (void)Pd;
  if (I->side != J->side) return 0;
  if (binrat_cmp(&J->left, &I->right) >= 0 || binrat_cmp(&J->right, &I->left) <= 0) return 0;
  if (binrat_cmp(&J->left, &I->left) < 0) {
    i32 a = sign_at(Sd, &I->left, I->side);
    if (a != J->sign_left) {
      /* the root of Sd lies left of I */
      binrat_set_c(&J->right, &I->left);
      J->sign_right = a;
      rn_bz_normalize(J);
      return 0;
    }
    binrat_set_c(&J->left, &I->left);
    rn_bz_normalize(J);
  }
  if (binrat_cmp(&J->right, &I->right) <= 0) return 1;
  i32 a = sign_at(Sd, &I->right, I->side);
  if (a != J->sign_right) {
    /* the root lies right of I */
    binrat_set_c(&J->left, &I->right);
    J->sign_left = a;
    rn_bz_normalize(J);
    return 0;
  }
  binrat_set_c(&J->right, &I->right);
  rn_bz_normalize(J);
  return 1;
}

void iso_dscriminate(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  QK_TRACE(0, "x");
  qk_scope_open();
  i32 a = sign_at(Pd, &J->right, J->side);
  if (a == 0) {
    binrat_set_c(&I->left, &J->right);
    binrat_set_c(&I->right, &J->right);
    I->sign_left = I->sign_right = 0;
  } else if (a != I->sign_right) {
    /* the root of P lies right of J */
    binrat_set_c(&I->left, &J->right);
    I->sign_left = a;
  } else {
    binrat_set_c(&I->right, &J->right);
    i32 b = sign_at(Pd, &J->left, J->side);
    bool separated = false;
    if (b != 0 && b == I->sign_right) {
      /* the root of P lies left of J */
      binrat_set_c(&I->right, &J->left);
      separated = true;
    } else if (b != 0) {
      /* both roots in J */
      binrat_set_c(&I->left, &J->left);
      I->sign_left = b;
    }
    if (!separated) {
      rn_bz_normalize(I);
      iso_bi_rafine(I, Pd, Sd, J->sign_left, J->sign_right);
    }
  }
  rn_bz_normalize(I);
  rn_bz_set_root(I);
  qk_scope_close();
}

void iso_bi_rafine(rn_bz *I, const dup_bz *Pd, const dup_bz *Sd, i32 sl, i32 sr) {
  QK_TRACE(0, "/");
  qk_scope_open();
  for (bool again = true; again;) {
    binrat_t m;
    binrat_midle(&m, &I->left, &I->right);
    i32 e = sign_at(Pd, &m, I->side);
    if (e == 0) {
      binrat_set_c(&I->left, &m);
      binrat_set_c(&I->right, &m);
      I->sign_left = I->sign_right = 0;
      again = false;
    } else {
      i32 f = sign_at(Sd, &m, I->side);
      if (e != I->sign_right) {
        binrat_set_c(&I->left, &m);
        I->sign_left = e;
        again = f == sl && f != 0;
      } else {
        binrat_set_c(&I->right, &m);
        again = f == sr && f != 0;
      }
      rn_bz_normalize(I);
    }
    rn_bz_set_root(I);
    qk_scope_collect();
  }
  rn_bz_set_root(I);
  qk_scope_close();
}

i32 iso_cut_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  (void)Pd;
  if (I->side != J->side) return 0;
  if (binrat_cmp(&J->left, &I->right) >= 0 || binrat_cmp(&J->right, &I->left) <= 0) return 0;
  if (binrat_cmp(&J->left, &I->left) < 0) {
    if (sign_at(Sd, &I->left, I->side) != J->sign_left) return 0;
    binrat_set_c(&J->left, &I->left);
    rn_bz_normalize(J);
  }
  if (binrat_cmp(&J->right, &I->right) <= 0) return 1;
  if (sign_at(Sd, &I->right, I->side) != J->sign_right) return 0;
  binrat_set_c(&J->right, &I->right);
  rn_bz_normalize(J);
  return 1;
}

void iso_dscriminate_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  qk_scope_open();
  bool separated = false;
  i32 a = sign_at(Pd, &J->left, J->side);
  if (a == 0) {
    binrat_set_c(&I->left, &J->left);
    binrat_set_c(&I->right, &J->left);
    separated = true;
  } else if (a == I->sign_left) {
    binrat_set_c(&I->left, &J->left);
  } else if (a == I->sign_right) {
    binrat_set_c(&I->right, &J->left);
    separated = true;
  }
  if (!separated) {
    i32 b = sign_at(Pd, &J->right, J->side);
    if (b == 0) {
      binrat_set_c(&I->left, &J->right);
      binrat_set_c(&I->right, &J->right);
      separated = true;
    } else if (b == I->sign_left) {
      binrat_set_c(&I->left, &J->right);
      separated = true;
    } else if (b == I->sign_right) {
      binrat_set_c(&I->right, &J->right);
    }
  }
  rn_bz_normalize(I);
  if (!separated) iso_bi_rafine(I, Pd, Sd, J->sign_left, J->sign_right);
  rn_bz_set_root(I);
  qk_scope_close();
}

/* ------------------------------------------------------------ the values */

void evaluate_pol_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  qk_scope_open();
  binrat_t q, s;
  binrat_init(&q);
  binrat_init(&s);
  eval_horner_binrat_bz(&q, Q, &r->left, (i32)r->side);
  eval_horner_binrat_bz(&s, Q, &r->right, (i32)r->side);
  size_t bq = mpz_sizeinbase(&q.m, 2), bs = mpz_sizeinbase(&s.m, 2);
  size_t bits = bq > bs ? bq : bs;
  bfr_prec_at_least((mpfr_prec_t)bits);
  ibfr_t A, B;
  binrat_2_ibfr(&A, &q);
  binrat_2_ibfr(&B, &s);
  i16 c = binrat_cmp(&q, &s);
  mpfi_init(v);
  if (c < 0) {
    mpfr_set(&v->left, &A.left, MPFR_RNDD);
    mpfr_set(&v->right, &B.right, MPFR_RNDU);
  } else if (c == 0) {
    mpfi_set(v, &A);
  } else {
    mpfr_set(&v->left, &B.left, MPFR_RNDD);
    mpfr_set(&v->right, &A.right, MPFR_RNDU);
  }
  ibfr_set_root(v);
  qk_scope_close();
  mpfr_set_default_prec(p0);
}

void evaluate_pol_list_rn_bz(vect_ibfr *row, list_rn_bz *R, const dup_bz *Q) {
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim; n = n->next, j++)
    if (mpfi_cmp_ui(&row->elts[j], 0) != 0) evaluate_pol_rn_bz(&row->elts[j], n->elt, Q);
}

void refine_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec) {
  refine_value(v, r, Pd, Qd, prec, false);
}
}

/* ------------------------------------------------ the precision-driven entry */

void qk_isole_u_lists(list_rn_bz *R, list_vect_ibfr *B, list_vect_ibfr *VL, sup_bz *P,
                      list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  list_rn_bz_init(R);
  QK_TRACE(0, "\nIsole Uni %d\n", (int)p);
  qk_internal_isole_u(R, P, p, (u32)maxroots);
  if ((u64)p0 < (u64)p) mpfr_set_default_prec((mpfr_prec_t)p);
  list_rn_bz_2_list_vect_ibfr(B, R);
  mpfr_set_default_prec(p0);
  if (C->count == 0) {
    list_vect_ibfr_init(VL);
  } else {
    QK_TRACE(0, "\nIsoleIneqs %d %d %d\n", (int)p, (int)mode, (int)divide);
    qk_internal_eval_ineqs(VL, P, C, R, p, mode, divide);
    QK_TRACE(0, "\ntest SIGNS COORDS\n");
    qk_scope_open();
    dup_bz Pd;
    sup_bz_2_dup_bz(&Pd, P);
    list_sup_bz_node *c = C->head;
    u64 k = 0;
    if (divide != 0 && c != nullptr) {
      c = c->next;
      k = 1;
    }
    for (; c != nullptr; c = c->next, k++) {
      sup_bz G;
      gcdu_bz_mm(&G, P, c->elt);
      if (G.head != nullptr && G.head->elt->deg > 0) {
        dup_bz Gd;
        sup_bz_2_dup_bz(&Gd, &G);
        list_rn_bz_node *n = R->head;
        list_vect_ibfr_node *v = VL->head;
        for (u64 j = 0; n != nullptr && v != nullptr; n = n->next, v = v->next, j++) {
          ibfr_t *e = &v->elt->elts[k];
          if (ibfr_sign(e) != 2) continue;
          rn_bz *r = n->elt;
          i32 sl = sign_eval_horner_binrat_bz(&Gd, &r->left, (i32)r->side);
          i32 sr = sign_eval_horner_binrat_bz(&Gd, &r->right, (i32)r->side);
          if (sl * sr < 0) {
            QK_TRACE(0, "\nCOORD %d vanishes at root %d\n", (int)k, (int)j);
            mpfi_set_ui(e, 0);
          } else {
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

/* rafine_rn_bz on a record of real coordinates: a point is left alone
 * (its signs may be the ones of the interval it came from). */
void narrow(rn_bz *r, u32 w, const dup_bz *Pd) {
  if (!rn_bz_is_point(r)) rafine_rn_bz(r, 0, w, Pd);
}

/* The refinement against the constraints, those that vanish at the root
 * (zero[i] != 0) left out: they would never get a decided sign. */
i32 refine_against(sup_ibfr *PI, list_sup_ibfr *CI, rn_bz *r, u32 w, const dup_bz *Pd, i32 mode,
                   const uint8_t *zero, u64 stride) {
  if (mode == 0) return (i32)w;
  i64 res = -(i64)w;
  bool any = false;
  u64 i = 0;
  for (list_sup_ibfr_node *n = CI->head; n != nullptr; n = n->next, i++) {
    if (zero == nullptr || zero[i * stride] == 0) {
      i64 c = qk_internal_refine_p_ibfr(PI, n->elt, r, w, Pd);
      any = true;
      if (c > res) res = c;
    }
    if (mode == 1) break;
  }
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
  sup_bz_2_dup_bz(&Pd, P);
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
      if (G.head == nullptr || G.head->elt->deg == 0) continue;
      dup_bz Gd;
      sup_bz_2_dup_bz(&Gd, &G);
      u64 j = 0;
      for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
        zero[i * nr + j] = (uint8_t)gcd_vanishes_at_root(n->elt, &Gd, &Pd);
    }
  }
  list_sup_ibfr CI;
  sup_ibfr PI;
  list_sup_bz_2_list_sup_ibfr(&CI, C);
  list_mon_upp_ibfr_init(&PI);
  sup_bz_2_sup_ibfr(&PI, P);
  mpfr_prec_t p0 = mpfr_get_default_prec();
  u32 w = p;
  vect_ibfr V;
  vect_ibfr_init_d(&V, (u32)nc);
  bool *skip = (bool *)qk_alloc(nc + 1, qk_default_heap);
  list_vect_ibfr_init(VL);
  qk_scope_open();
  int refine = 1;
  list_rn_bz_node *node = R->head;
  for (u64 j = 0; node != nullptr;) {
    rn_bz *r = node->elt;
    qk_internal_convert_pols_ibfr(&PI, &CI, P, C, w);
    QK_TRACE(0, "-(%d)", (int)w);
    bool ok = true, accepted = false;
    if (refine == 1) {
      i32 res = refine_against(&PI, &CI, r, w, &Pd, mode, zero + j, nr);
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
      bool den_zero = divide != 0 && nc > 0 && zero[j] != 0;
      for (u64 i = 0; i < nc; i++) {
        skip[i] = zero[i * nr + j] != 0;
        if (skip[i]) mpfi_set_ui(&V.elts[i], 0);
      }
      if (divide != 0) {
        for (u64 i = 1; i < nc; i++) {
          if (skip[i]) continue;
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
      accepted = !mpfr_nan_p(dmax) && mpfr_cmp_ui_2exp(dmax, 1, -(mpfr_exp_t)p) <= 0;
    }
    if (accepted) {
      QK_TRACE(0, "/");
      QK_TRACE(1, "r");
      list_vect_ibfr_append(VL, vect_ibfr_copy(&V));
      node = node->next;
      j++;
      w = p;
      mpfr_set_default_prec(p0);
      refine = 1;
    } else {
      if (ok) {
        QK_TRACE(1, "x");
        refine = 0;
      } else {
        QK_TRACE(1, "y");
        refine = 1;
      }
      w += 32;
      QK_TRACE(1, "[%d]", (int)w);
      narrow(r, w, &Pd);
    }
    list_rn_bz_set_root(R);
    list_vect_ibfr_set_root(VL);
    qk_scope_collect();
  }
  QK_TRACE(0, "\n");
  mpfr_set_default_prec(p0);
  qk_scope_leave();
  list_rn_bz_set_root(R);
  list_vect_ibfr_set_root(VL);
  qk_scope_close();
  collecte_heap(qk_temp_heap);
  unmark_heap(qk_temp_heap);
  if (alg_verb > 0) comment_infos("Inequations evaluation");
}

u32 qk_internal_convert_pols_ibfr(sup_ibfr *PI, list_sup_ibfr *CI, sup_bz *P, list_sup_bz *C,
                                  u32 w) {
  u64 a = (u64)w + degree(P);
  if (a > 0xffffffffu) a = 0xffffffffu;
  if ((u64)mpfr_get_default_prec() >= a) return (u32)a;
  QK_TRACE(1, "i");
  qk_heap *saved = qk_default_heap;
  qk_default_heap = qk_temp_heap;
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
  return refine_against(PI, CI, r, w, Pd, mode, nullptr, 0);
}

i32 qk_internal_refine_p_ibfr(sup_ibfr *PI, sup_ibfr *Ci, rn_bz *r, u32 w, const dup_bz *Pd) {
  ibfr_t v;
  bool first = true;
  narrow(r, w, Pd);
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
    if (ibfr_sign(&e) != 2) return (i32)w;
    if (refine_int(r, PI) == 0) {
      w = w + 1;
      QK_TRACE(1, "/");
    } else {
      w = 2 * w;
      narrow(r, w, Pd);
    }
  }
}

void qk_internal_eval_list_sup_ibfr(vect_ibfr *V, list_sup_ibfr *CI, const ibfr_t *x) {
  u64 i = 0;
  for (list_sup_ibfr_node *n = CI->head; n != nullptr && i < V->dim; n = n->next, i++)
    eval_sup_ibfr(&V->elts[i], n->elt, x);
}

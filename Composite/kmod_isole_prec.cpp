/* Precision-driven isolation: boxes of the roots and constraint values in
 * interval arithmetic at a growing working precision. */
#include <gmp.h>
#include <math.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkout.h"
#include "isole_drivers.h"
#include "isole_ineqs.h"
#include "isole_prec.h"
#include "usp.h"

namespace {

inline bool is_point(const rn_bz *r) { return binrat_cmp(&r->left, &r->right) == 0; }

inline u32 degree(const sup_bz *P) { return P->head != nullptr ? P->head->elt->deg : 0; }

/* rafine_rn_bz on a record of real coordinates: a point is left alone
 * (its signs may be the ones of the interval it came from). */
void narrow(rn_bz *r, u32 w, const dup_bz *Pd) {
  if (!is_point(r)) rafine_rn_bz(r, 0, w, Pd);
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
    // Once a constraint is skipped as vanishing, mode 1 refines nothing and w comes back
    // unchanged; the counter i still moves in step with the list.
    if (mode == 1) break;
  }
  // The result is the largest of the per-constraint results, so it is negative only when every
  // refined constraint stalled at -w; when no constraint was refined, w is returned as is.
  return any ? (i32)res : (i32)w;
}

/* d := the largest relative diameter of V's entries [from, dim), those
 * marked in skip left out. */
void largest_diam(mpfr_t dmax, const vect_ibfr *V, u64 from, const bool *skip) {
  // dmax starts at 0, so an empty range or a fully skipped range gives a diameter of 0 and passes
  // any width test.
  mpfr_init(dmax);
  mpfr_set_ui(dmax, 0, MPFR_RNDN);
  for (u64 i = from; i < V->dim; i++) {
    if (skip[i]) continue;
    mpfr_t d;
    mpfi_diam_rel_abs(d, &V->elts[i]);
    // A NaN diameter is copied into dmax, and later comparisons against a NaN dmax return 0, so it
    // stays NaN and the caller rejects the vector; rounding up keeps dmax an upper bound.
    if (mpfr_nan_p(d) || mpfr_cmp(d, dmax) > 0) mpfr_set(dmax, d, MPFR_RNDU);
  }
}

}  // namespace

extern "C" {

/* ------------------------------------------------------------- the entry */

void qk_isole_u_lists(list_rn_bz *R, list_vect_ibfr *B, list_vect_ibfr *VL, sup_bz *P,
                      list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  list_rn_bz_init(R);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nIsole Uni %d\n", (int)p);
  qk_internal_isole_u(R, P, p, (u32)maxroots);
  // This only ever raises the precision: with p below the current default, the boxes keep the
  // wider default.
  if ((u64)p0 < (u64)p) mpfr_set_default_prec((mpfr_prec_t)p);
  list_rn_bz_2_list_vect_ibfr(B, R);
  mpfr_set_default_prec(p0);
  // With no constraints, VL is an empty list and each root only gets its box in B.
  if (C->count == 0) {
    list_vect_ibfr_init(VL);
  } else {
    if (alg_verb > 0)
      QK_OUTFILE(QK_STDERR, "\nIsoleIneqs %d %d %d\n", (int)p, (int)mode, (int)divide);
    qk_internal_eval_ineqs(VL, P, C, R, p, mode, divide);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\ntest SIGNS COORDS\n");
    mark_heap(qk_default_heap);
    dup_bz Pd;
    sup_bz_2_dup_bz(&Pd, P);
    list_sup_bz_node *c = C->head;
    u64 k = 0;
    // With divide set, constraint 0 is the denominator and is not tested here; starting k at 1
    // keeps k equal to the entry index inside each value vector.
    if (divide != 0 && c != nullptr) {
      c = c->next;
      k = 1;
    }
    for (; c != nullptr; c = c->next, k++) {
      sup_bz G;
      gcdu_bz_mm(&G, P, c->elt);
      // The gcd divides P, so any root it has is a root of P; a constant gcd means this constraint
      // is nonzero at every root, and its entries are left as they are.
      if (G.head != nullptr && G.head->elt->deg > 0) {
        dup_bz Gd;
        sup_bz_2_dup_bz(&Gd, &G);
        list_rn_bz_node *n = R->head;
        list_vect_ibfr_node *v = VL->head;
        for (u64 j = 0; n != nullptr && v != nullptr; n = n->next, v = v->next, j++) {
          ibfr_t *e = &v->elt->elts[k];
          // Only entries whose sign is still undecided (ibfr_sign gives 2) are examined.
          if (ibfr_sign(e) != 2) continue;
          rn_bz *r = n->elt;
          i32 sl = sign_eval_horner_binrat_bz(&Gd, &r->left, (i32)r->side);
          i32 sr = sign_eval_horner_binrat_bz(&Gd, &r->right, (i32)r->side);
          // Each isolating interval holds one root of P, and every root of G is a root of P, so a
          // strict sign change of G across the ends means G vanishes at that very root; for
          // example sl = -1 and sr = 1 give a product of -1, and the entry becomes [0, 0].
          if (sl * sr < 0) {
            if (alg_verb > 0)
              QK_OUTFILE(QK_STDERR, "\nCOORD %d vanishes at root %d\n", (int)k, (int)j);
            mpfi_set_ui(e, 0);
          } else {
            QK_OUTFILE(QK_STDERR, "\nCOORD %d should be refined at root %d\n", (int)k, (int)j);
          }
        }
      } else if (alg_verb > 0) {
        QK_OUTFILE(QK_STDERR, "\nCOORD %d never vanishes\n", (int)k);
      }
    }
    // R and VL are made roots so the collection below keeps them.
    list_rn_bz_set_root(R);
    list_vect_ibfr_set_root(VL);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  if (alg_verb > 0) comment_infos("Univariate Isolation");
}

void list_rn_bz_2_list_vect_ibfr(list_vect_ibfr *B, list_rn_bz *R) {
  list_vect_ibfr_init(B);
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
    vect_ibfr v;
    // Each root becomes a one-entry vector that holds its interval box at the current default
    // precision.
    vect_ibfr_init_d(&v, 1);
    rn_bz_2_ibfr(&v.elts[0], n->elt);
    list_vect_ibfr_append(B, vect_ibfr_copy(&v));
  }
}

void list_vect_ibfr_2_array_double(double *out, list_vect_ibfr *B, i32 *count) {
  i32 j = 0;
  // out must have room for one double per entry of B, and count receives how many were written.
  for (list_vect_ibfr_node *n = B->head; n != nullptr; n = n->next, j++)
    out[j] = mpfi_get_d(&n->elt->elts[0]);
  *count = j;
}

/* ----------------------------------------------------- the precision path */

void qk_internal_eval_ineqs(list_vect_ibfr *VL, sup_bz *P, list_sup_bz *C, list_rn_bz *R, u32 p,
                            i32 mode, i32 divide) {
  mark_heap(qk_default_heap);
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
      // The content is removed before the degree test, so only a gcd of positive degree marks its
      // row; other rows stay 0.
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
  // w is the working precision of the current root; it starts at p and is reset to p after each
  // accepted root.
  u32 w = p;
  vect_ibfr V;
  vect_ibfr_init_d(&V, (u32)nc);
  bool *skip = (bool *)qk_alloc(nc + 1, qk_default_heap);
  list_vect_ibfr_init(VL);
  // This inner mark lets each pass of the loop collect its temporaries while keeping R and VL.
  mark_heap(qk_default_heap);
  int refine = 1;
  list_rn_bz_node *node = R->head;
  // j and node move forward only when a root is accepted, so the same root is retried at a growing
  // w until its values are narrow enough.
  for (u64 j = 0; node != nullptr;) {
    rn_bz *r = node->elt;
    qk_internal_convert_pols_ibfr(&PI, &CI, P, C, w);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "-(%d)", (int)w);
    bool ok = true, accepted = false;
    if (refine == 1) {
      // zero + j with stride nr walks column j of the table, so constraints that vanish at this
      // root are not refined; a negative result means a stall, and its magnitude becomes the new
      // w.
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
      // Row 0 holds the denominator when divide is set, so zero[j] tells whether it vanishes at
      // this root.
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
            // V.elts[0] is the divisor and stays undivided, which is why this loop starts at 1.
            mpfi_div(&V.elts[i], &V.elts[i], &V.elts[0]);
          }
        }
      }
      mpfr_t dmax;
      largest_diam(dmax, &V, divide != 0 ? 1 : 0, skip);
      // A root is accepted when every tested entry is at most 2^-p wide; for example, with p = 53
      // every width must be at most 2^-53. A NaN width is always rejected.
      accepted = !mpfr_nan_p(dmax) && mpfr_cmp_ui_2exp(dmax, 1, -(mpfr_exp_t)p) <= 0;
    }
    if (accepted) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "/");
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "r");
      list_vect_ibfr_append(VL, vect_ibfr_copy(&V));
      node = node->next;
      j++;
      w = p;
      mpfr_set_default_prec(p0);
      refine = 1;
    } else {
      if (ok) {
        if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "x");
        // The signs were decided but the values are too wide, so the next pass skips the
        // refinement against the constraints and only narrows the root.
        refine = 0;
      } else {
        if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "y");
        refine = 1;
      }
      // Each failed pass adds 32 bits, and the root is narrowed at the new w before the next try.
      w += 32;
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[%d]", (int)w);
      narrow(r, w, &Pd);
    }
    list_rn_bz_set_root(R);
    list_vect_ibfr_set_root(VL);
    collecte_heap(qk_default_heap);
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n");
  // The two unmarks close the inner and the outer mark of the default heap, and the interval
  // polynomials rebuilt by the conversion are dropped with the temporary heap.
  mpfr_set_default_prec(p0);
  unmark_heap(qk_default_heap);
  list_rn_bz_set_root(R);
  list_vect_ibfr_set_root(VL);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  collecte_heap(qk_temp_heap);
  unmark_heap(qk_temp_heap);
  if (alg_verb > 0) comment_infos("Inequations evaluation");
}

u32 qk_internal_convert_pols_ibfr(sup_ibfr *PI, list_sup_ibfr *CI, sup_bz *P, list_sup_bz *C,
                                  u32 w) {
  // The target precision is w plus the degree of P, clamped to 32 bits; for example, w = 64 and
  // degree 10 give 74.
  u64 a = (u64)w + degree(P);
  if (a > 0xffffffffu) a = 0xffffffffu;
  // Nothing is rebuilt when the default precision already reaches the target, so repeated calls at
  // the same w cost nothing.
  if ((u64)mpfr_get_default_prec() >= a) return (u32)a;
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "i");
  qk_heap *saved = qk_default_heap;
  // New allocations go to the temporary heap while PI and CI are rebuilt; the default precision
  // stays at a, and the caller restores it.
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
  // The box taken on entry is kept in v; seeing it again means refining at this precision no
  // longer changes the box, and -w reports the stall.
  narrow(r, w, Pd);
  for (;;) {
    ibfr_t x;
    rn_bz_2_ibfr(&x, r);
    if (first) {
      first = false;
      mpfi_init_set(&v, &x);
    } else if (mpfi_cmp(&x, &v) == 0) {
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "P(%d)", (int)mpfr_get_default_prec());
      return -(i32)w;
    }
    ibfr_t e;
    eval_sup_ibfr(&e, Ci, &x);
    if (ibfr_sign(&e) != 2) return (i32)w;
    // refine_int returns 0 after a bisection, which costs one more bit of w; when the sign is
    // undecided or the root is a point, w is doubled and the exact narrowing runs.
    if (refine_int(r, PI) == 0) {
      w = w + 1;
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "/");
    } else {
      w = 2 * w;
      narrow(r, w, Pd);
    }
  }
}

void qk_internal_eval_list_sup_ibfr(vect_ibfr *V, list_sup_ibfr *CI, const ibfr_t *x) {
  u64 i = 0;
  // At most V->dim constraints are evaluated; any further constraints are ignored.
  for (list_sup_ibfr_node *n = CI->head; n != nullptr && i < V->dim; n = n->next, i++)
    eval_sup_ibfr(&V->elts[i], n->elt, x);
}

// This is Horner's rule over sparse terms that are stored from the highest degree down, and each
// missing degree costs one multiplication by x. For S = 2x^3 + 5: v = 2x, then 2x^2, then 2x^3,
// then 2x^3 + 5 is added with no last multiplication.
void eval_sup_ibfr(ibfr_t *v, const sup_ibfr *S, const ibfr_t *x) {
  mpfi_init(v);
  const list_mon_upp_ibfr_node *t = S->head;
  if (t == nullptr) {
    mpfi_set_ui(v, 0);
    return;
  }
  u32 d = t->elt->deg;
  mpfi_set(v, &t->elt->coef);
  if (d > 0) mpfi_mul(v, v, x);
  t = t->next;
  for (u32 k = d; k >= 1; k--) {
    if (t != nullptr && t->elt->deg == k - 1) {
      mpfi_add(v, v, &t->elt->coef);
      t = t->next;
    }
    if (k != 1) mpfi_mul(v, v, x);
  }
}

i32 refine_int(rn_bz *r, sup_ibfr *PI) {
  // A point record cannot be bisected, and the result 1 reports that no progress was made.
  if (is_point(r)) return 1;
  binrat_t m;
  binrat_midle(&m, &r->left, &r->right);
  ibfr_t x, e;
  mpfi_init(&x);
  mpfi_set_z(&x, &m.m);
  mpfi_div_2ui(&x, &x, m.k);
  // The interval ends are stored as magnitudes, and side gives their sign, so the midpoint is
  // negated on the negative side.
  if (r->side < 0) mpfi_neg(&x, &x);
  eval_sup_ibfr(&e, PI, &x);
  i32 s = ibfr_sign(&e);
  // A midpoint sign equal to the left end's sign puts the root to its right, and the left end
  // moves there; an undecided sign (2) matches neither end, and 1 is returned.
  if (s == r->sign_left) {
    binrat_set_c(&r->left, &m);
    rn_bz_normalize(r);
    return 0;
  }
  if (s == r->sign_right) {
    binrat_set_c(&r->right, &m);
    rn_bz_normalize(r);
    return 0;
  }
  return 1;
}

/* ------------------------------------------------------ the numeric entry */

i32 array_double_2_sup_bz(sup_bz *P, const double *a, i32 n) {
  list_mon_upp_bz_init(P);
  // The polynomial stays empty and the result is 0 as soon as any entry is not finite.
  for (i32 i = 0; i < n; i++)
    if (!isfinite(a[i])) return 0;
  if (n <= 0) return 1;
  br_t *A = (br_t *)qk_alloc((u64)n * sizeof(br_t), qk_default_heap);
  bz_t L;
  mpz_init_set_ui(&L, 1);
  for (i32 i = 0; i < n; i++) {
    mpq_init(&A[i]);
    mpq_set_d(&A[i], a[i]);
    bz_dlcm(&L, mpq_denref(&A[i]));
  }
  dup_bz Q;
  dup_bz_init_d(&Q, (u32)n);
  for (i32 i = 0; i < n; i++) {
    mpz_divexact(&Q.coeffs[i], &L, mpq_denref(&A[i]));
    mpz_mul(&Q.coeffs[i], &Q.coeffs[i], mpq_numref(&A[i]));
  }
  dup_bz_2_sup_bz(P, &Q);
  return 1;
}

/* ------------------------------------------------------- not used here */

void diff_sup_ibfr(sup_ibfr *D, sup_ibfr *S) {
  list_mon_upp_ibfr_init(D);
  for (list_mon_upp_ibfr_node *t = S->head; t != nullptr; t = t->next) {
    // Constant terms drop out, and each other term c x^d becomes d c x^(d-1) in the same order.
    if (t->elt->deg == 0) continue;
    mon_upp_ibfr *m = (mon_upp_ibfr *)qk_alloc(sizeof(mon_upp_ibfr), qk_default_heap);
    mon_upp_ibfr_init(m);
    mpfi_mul_ui(&m->coef, &t->elt->coef, t->elt->deg);
    m->deg = t->elt->deg - 1;
    list_mon_upp_ibfr_append(D, m);
  }
}

void normalize_sup_ibfr(sup_ibfr *S) { sp_upp_ibfr_normalize(S); }

void eval_sup_binrat(ibfr_t *v, const sup_bz *S, const binrat_t *b) {
  binrat_t r;
  binrat_init(&r);
  const list_mon_upp_bz_node *t = S->head;
  if (t != nullptr) {
    /* 2^(k d) S(m/2^k) = sum c_i m^i 2^(k (d - i)), by Horner over the
     * terms; a gap of g degrees multiplies by m^g */
    const u64 d = t->elt->deg, k = b->k;
    // For S = 3x^2 + 1 at 1/2 (m = 1, k = 1): r.m = 3, then 3·1 + 1·2^2 = 7, and r.k = 2, which
    // gives 7/4.
    if (k * d > 0xffffffffu) qkgc_fail(9);
    bz_t mg, c;
    mpz_init(&mg);
    mpz_init(&c);
    mpz_set(&r.m, &t->elt->coef);
    u64 g = d;
    for (t = t->next; t != nullptr; t = t->next) {
      u64 e = t->elt->deg;
      mpz_pow_ui(&mg, &b->m, g - e);
      mpz_mul(&r.m, &r.m, &mg);
      mpz_mul_2exp(&c, &t->elt->coef, k * (d - e));
      mpz_add(&r.m, &r.m, &c);
      g = e;
    }
    mpz_pow_ui(&mg, &b->m, g);
    mpz_mul(&r.m, &r.m, &mg);
    r.k = (u32)(k * d);
  }
  binrat_2_ibfr(v, &r);
}

void eval_exact(void *unused1, void *unused2, const sup_bz *S, const rn_bz *r) {
  (void)unused1;
  (void)unused2;
  ibfr_t v;
  fprintf(stderr, "\n eval left \n");
  eval_sup_binrat(&v, S, &r->left);
  ibfr_out(&v, stderr);
  fprintf(stderr, "\n eval right \n");
  eval_sup_binrat(&v, S, &r->right);
  ibfr_out(&v, stderr);
}

i32 bz_even(const bz_t *z) { return mpz_even_p(z) ? 1 : 0; }

void mpfi_diam_rel_abs_ok(mpfr_ptr d, const ibfr_t *x) {
  mpfr_init(d);
  // Right end minus left end, rounded down.
  mpfr_sub(d, &x->right, &x->left, MPFR_RNDD);
}

void mpfi_diam_rel_abs_2(mpfr_ptr d, const ibfr_t *x) {
  mpfr_init(d);
  // With an end at zero, the result is the other end's magnitude.
  if (mpfr_zero_p(&x->left)) {
    mpfr_abs(d, &x->right, MPFR_RNDU);
  } else if (mpfr_zero_p(&x->right)) {
    mpfr_abs(d, &x->left, MPFR_RNDU);
  } else if (mpfr_equal_p(&x->left, &x->right)) {
    mpfr_set_ui(d, 0, MPFR_RNDN);
  } else {
    ibfr_t y;
    mpfi_init2(&y, mpfi_get_prec(x));
    mpfi_set(&y, x);
    mpfr_exp_t el = mpfr_regular_p(&x->left) ? mpfr_get_exp(&x->left) : 0;
    mpfr_exp_t er = mpfr_regular_p(&x->right) ? mpfr_get_exp(&x->right) : 0;
    // When the larger end exponent is positive, the box is scaled down by 2^e before the absolute
    // width is taken; for example, [3, 5] has exponents 2 and 3, so e = 3, y = [3/8, 5/8] and d =
    // 1/4.
    mpfr_exp_t e = (el > 0 || er > 0) ? (el > er ? el : er) : (el < er ? el : er);
    if (e > 0) mpfi_div_2ui(&y, &y, (unsigned long)e);
    mpfi_diam_abs(d, &y);
  }
}
}

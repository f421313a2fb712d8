/* Signs and values of constraints at the roots: two bisection passes per
 * constraint, exact zeros through the gcd, exact hulls at the ends of the
 * root intervals, and their refinement to a relative width. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkout.h"
#include "isole_drivers.h"
#include "isole_ineqs.h"
#include "usp.h"

// Global search routine that internal_list_bi_refine calls through. qk_isole_up_noprec sets it to
// descartes_hybride for the derivative pass and to isole_sf for the constraint pass, so its
// current value decides which root search compute_sign_at_roots uses.
rac_in_interv_fn rac_in_interv = descartes_hybride;

namespace {

// scope_open and scope_close bracket each routine. Before scope_close collects the heap, the
// routine passes every value it hands back to a *_set_root call.
void scope_open() { mark_heap(qk_default_heap); }

void scope_close() {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

// A root record whose two ends are equal is an exact rational root.
inline bool is_point(const rn_bz *r) { return binrat_cmp(&r->left, &r->right) == 0; }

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

// True only for the interval [0, 0]. compute_sign_at_roots writes that value at roots where the
// gcd vanishes.
inline bool exact_zero(const ibfr_t *v) { return mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right); }

/* v (uninitialised) := Q over the whole of r by interval Horner at the
 * default precision: an enclosure of the range of Q on r. */
void evaluate_range_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  scope_open();
  ibfr_t x;
  // x spans the whole root interval, so the result encloses Q on all of r, not only at the root.
  rn_bz_2_ibfr(&x, r);
  mpfi_init(v);
  // A zero-length coefficient vector is the zero polynomial.
  if (Q->dim == 0) {
    mpfi_set_ui(v, 0);
  } else {
    // Horner from the top coefficient. For Q = c0 + c1 x + c2 x^2 (dim 3), v goes c2, then c2 x +
    // c1, then (c2 x + c1) x + c0.
    mpfi_set_z(v, &Q->coeffs[Q->dim - 1]);
    for (u64 i = Q->dim - 1; i-- > 0;) {
      mpfi_mul(v, v, &x);
      mpfi_add_z(v, v, &Q->coeffs[i]);
    }
  }
  ibfr_set_root(v);
  scope_close();
}

/* The value of Q at the root of r, with the precision p. */
void evaluate_value(ibfr_t *v, const rn_bz *r, const dup_bz *Q, bool range) {
  // The endpoint hull from evaluate_pol_rn_bz encloses the value at the root only where Q is
  // monotone on r. range asks for the enclosure over the whole interval instead.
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
  scope_open();
  // In range mode, v is first rebuilt over r, replacing the endpoint hull it may hold. Otherwise v
  // is kept as given.
  if (range) evaluate_range_rn_bz(v, r, Qd);
  // Each pass bisects r against Pd and adds one bit of default precision (p0 + n). The loop ends
  // only once v excludes 0, which needs Qd nonzero at the root.
  for (u32 n = 1; mpfi_has_zero(v); n++) {
    mpfr_set_default_prec(p0 + n);
    dichot_rn_bz(r, Pd);
    evaluate_value(v, r, Qd, range);
    rn_bz_set_root(r);
    ibfr_set_root(v);
    collecte_heap(qk_default_heap);
  }
  // Restore the caller's precision before v and r leave the scope.
  mpfr_set_default_prec(p0);
  rn_bz_set_root(r);
  ibfr_set_root(v);
  scope_close();
}

/* refine_constr with the evaluation of range (over r) or not (ends). */
void refine_value(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec, bool range) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  scope_open();
  mpfr_t d;
  // d is the relative diameter of v. The loop below bisects r until d <= 2^-prec; for prec = 10
  // that means d <= 1/1024.
  mpfi_diam_rel_abs(d, v);
  /* d > 2^-prec; a NaN compares false and stops */
  for (u32 n = 1; mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)prec) > 0; n++) {
    mpfr_set_default_prec(p0 + 1 + n);
    dichot_rn_bz(r, Pd);
    evaluate_value(v, r, Qd, range);
    mpfi_diam_rel_abs(d, v);
    rn_bz_set_root(r);
    ibfr_set_root(v);
    // d is kept across the per-pass collection, since the loop test reads it.
    bfr_set_root(d);
    collecte_heap(qk_default_heap);
  }
  mpfr_set_default_prec(p0);
  rn_bz_set_root(r);
  ibfr_set_root(v);
  scope_close();
}

/* flags[j] := 1 when the derivative of C vanishes at root j: there C is
 * not monotone on the root interval. */
uint8_t *derivative_flags(list_rn_bz *R, sup_bz *P, const dup_bz *Pd, sup_bz *C) {
  // One byte per root plus one, all cleared. Roots stay 0 unless the test below marks them.
  uint8_t *flags = (uint8_t *)qk_alloc(R->count + 1, qk_default_heap);
  for (u64 j = 0; j <= R->count; j++) flags[j] = 0;
  sup_bz D, S, G;
  diff_sup_bz(&D, C);
  list_mon_upp_bz_init(&S);
  sfp_bz_mm(&S, &D);
  // G = gcd(P, square-free part of C'), with its content removed. If G is constant, no root of P
  // is a root of C', and every flag stays 0.
  gcdu_bz_mm(&G, P, &S);
  sp_upp_bz_remove_content(&G);
  if (!non_constant(&G)) return flags;
  dup_bz Gd;
  sup_bz_2_dup_bz(&Gd, &G);
  u64 j = 0;
  // gcd_vanishes_at_root may bisect each record of R as a side effect.
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
    flags[j] = (uint8_t)gcd_vanishes_at_root(n->elt, &Gd, Pd);
  return flags;
}

void set_row_z(vect_ibfr *row, u64 count, const bz_t *c) {
  // Fills at most count entries and never past the row's dimension.
  for (u64 j = 0; j < count && j < row->dim; j++) mpfi_set_z(&row->elts[j], c);
}

}  // namespace

extern "C" {

/* ------------------------------------------------------------ the entry */

void qk_isole_up_noprec(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, i32 prec, i32 in01,
                        rn_bz *I, i32 maxroots) {
  list_rn_bz_init(R);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nIsole Uni noprec %d\n", prec);
  // Isolate the roots of P into R. V gets one column per root.
  qk_isole_u_pick(R, P, prec, in01, I, maxroots);
  // With no constraints, V is neither initialised nor written.
  if (C->count == 0) return;
  mat_ibfr_init_d(V, (u32)C->count, (u32)R->count);
  scope_open();
  dup_bz Pd;
  sup_bz_2_dup_bz(&Pd, P);
  u32 i = 0;
  for (list_sup_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
    sup_bz *Ci = c->elt;
    vect_ibfr *row = &V->rows[i];
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nRefine diff constraint %d for signs ", (int)i);
    if (non_constant(Ci)) {
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[diff sf]");
      sup_bz D, S;
      diff_sup_bz(&D, Ci);
      list_mon_upp_bz_init(&S);
      sfp_bz_mm(&S, &D);
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[Compute sign at roots (diff)]");
      // First pass: where the square-free part of C' vanishes at a root, the row entry becomes [0,
      // 0].
      rac_in_interv = descartes_hybride;
      compute_sign_at_roots(row, R, P, &S);
      /* The derivative pass leaves [0, 0] where C' vanishes at the root:
       * C is not monotone there, and its value is enclosed over the
       * interval. */
      uint8_t *flags = (uint8_t *)qk_alloc(R->count + 1, qk_default_heap);
      // Read the flags now. The second compute_sign_at_roots call resets every entry to 2 and
      // would erase these zeros.
      for (u64 j = 0; j < R->count; j++) flags[j] = exact_zero(&row->elts[j]) ? 1 : 0;
      // Second pass: isole_sf only looks at the signs at the two ends of each interval, which is
      // enough once the first pass has separated the roots of C'.
      rac_in_interv = isole_sf;
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[Refine constraint %d for signs]", (int)i);
      sup_bz S2;
      list_mon_upp_bz_init(&S2);
      sfp_bz_mm(&S2, Ci);
      // Entries become [0, 0] where C vanishes at the root, and 2 elsewhere.
      compute_sign_at_roots(row, R, P, &S2);
      dup_bz Cd;
      sup_bz_2_dup_bz(&Cd, Ci);
      // Replaces each entry holding 2 with the hull of C at the two interval ends. Entries at [0,
      // 0] are skipped.
      evaluate_pol_list_rn_bz(row, R, &Cd);
      u64 j = 0;
      // Nonzero entries are narrowed until they exclude 0. The enclosure is taken over the
      // interval wherever C' vanished at that root.
      for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++)
        if (!exact_zero(&row->elts[j]))
          enclose_value(&row->elts[j], n->elt, &Pd, &Cd, flags[j] != 0);
    } else if (Ci->head != nullptr) {
      // A constant constraint has the same value at every root.
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[Coordinate %d is always constant]", (int)i);
      set_row_z(row, R->count, &Ci->head->elt->coef);
    } else {
      // An empty monomial list is the zero polynomial.
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[Coordinate %d is always null (**)]", (int)i);
      for (u64 j = 0; j < row->dim; j++) mpfi_set_ui(&row->elts[j], 0);
    }
    // Mark the kept values as roots, then collect the garbage made by this constraint.
    list_rn_bz_set_root(R);
    mat_ibfr_set_root(V);
    dup_bz_set_root(&Pd);
    collecte_heap(qk_default_heap);
  }
  list_rn_bz_set_root(R);
  mat_ibfr_set_root(V);
  scope_close();
}

// Writes into V->rows[i] for each constraint, so V must already have one row per constraint and
// one entry per root, as built by qk_isole_up_noprec.
void qk_rafine_constr_u(mat_ibfr *V, list_rn_bz *R, sup_bz *P, list_sup_bz *C, u32 prec) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  scope_open();
  dup_bz Pd;
  sup_bz_2_dup_bz(&Pd, P);
  // Work with 11 guard bits above the requested precision when the default is lower. For example,
  // prec 53 with a default of 53 raises the precision to 64.
  if ((u64)prec + 11 > (u64)p0) mpfr_set_default_prec((mpfr_prec_t)prec + 11);
  u32 i = 0;
  for (list_sup_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
    sup_bz *Ci = c->elt;
    vect_ibfr *row = &V->rows[i];
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nRefine constraint %d at roots ", (int)i);
    if (non_constant(Ci)) {
      dup_bz Cd;
      sup_bz_2_dup_bz(&Cd, Ci);
      // Recomputes, through the gcd, which roots are also roots of C'. Those roots need the range
      // enclosure.
      uint8_t *flags = derivative_flags(R, P, &Pd, Ci);
      u64 j = 0;
      for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
        if (alg_verb > 0)
          QK_OUTFILE(QK_STDERR, "\nRefine constraint %d at root %d up to prec %d ", (int)i, (int)j,
                     (int)prec);
        // Where C' vanishes, C may not be monotone on the interval, so the value is refined over
        // r. Elsewhere the endpoint hull suffices.
        if (flags[j] != 0)
          refine_value(&row->elts[j], n->elt, &Pd, &Cd, prec, true);
        else
          refine_constr(&row->elts[j], n->elt, &Pd, &Cd, prec);
      }
    } else if (Ci->head != nullptr) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nCoordinate %d is always constant", (int)i);
      set_row_z(row, R->count, &Ci->head->elt->coef);
    } else {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nCoordinate %d is always null", (int)i);
      for (u64 j = 0; j < row->dim; j++) mpfi_set_ui(&row->elts[j], 0);
    }
    list_rn_bz_set_root(R);
    mat_ibfr_set_root(V);
    dup_bz_set_root(&Pd);
    collecte_heap(qk_default_heap);
  }
  mpfr_set_default_prec(p0);
  list_rn_bz_set_root(R);
  mat_ibfr_set_root(V);
  scope_close();
}

/* ------------------------------------------------------------ sign passes */

i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const dup_bz *Pd) {
  scope_open();
  /* A root of G at the open left end belongs to the previous record. */
  while (!is_point(r) && sign_at(Gd, &r->left, r->side) == 0) dichot_rn_bz(r, Pd);
  i32 found;
  if (is_point(r)) {
    // For a point record, test G at the point directly.
    found = sign_at(Gd, &r->left, r->side) == 0;
  } else {
    list_rn_bz L;
    list_rn_bz_init(&L);
    // isole_sf reports a zero of G at the right end or a sign change across r. A record found
    // means G vanishes in r.
    isole_sf((dup_bz *)Gd, r, &L, 0x7fffffff);
    found = L.count > 0;
  }
  rn_bz_set_root(r);
  scope_close();
  return found;
}

void compute_sign_at_roots(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S) {
  scope_open();
  // 2 is a nonzero marker. Only roots found below are overwritten with [0, 0].
  for (u64 j = 0; j < R->count && j < row->dim; j++) mpfi_set_si(&row->elts[j], 2);
  dup_bz Pd, Sd;
  sup_bz_2_dup_bz(&Pd, P);
  sup_bz G;
  // Roots shared by P and S are exactly the roots of G. This function reports them as exact zeros
  // rather than separating them from the roots of P.
  gcdu_bz_mm(&G, P, S);
  sp_upp_bz_remove_content(&G);
  if (non_constant(&G)) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, " [gcd not trivial] ");
    dup_bz Gd;
    dense_sqfree(&Gd, &G);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[isolate gcd's roots]");
      if (gcd_vanishes_at_root(n->elt, &Gd, &Pd)) {
        mpfi_set_ui(&row->elts[j], 0);
        if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[0:](%d)", (int)j);
      }
    }
    sup_bz Q;
    // S is divided exactly by G before taking the square-free part. The push-out below then works
    // on this quotient rather than on S.
    exactquo_bz_mm(&Q, S, &G);
    dense_sqfree(&Sd, &Q);
  } else {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[trivial gcd]");
    dense_sqfree(&Sd, S);
  }
  /* A constant Sd has no root to push out. */
  if (Sd.dim > 1) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[Refine Roots]");
    // Narrow each root record of P until its interval holds no root of Sd.
    internal_list_bi_refine(R, &Pd, &Sd);
  }
  list_rn_bz_set_root(R);
  vect_ibfr_set_root(row);
  scope_close();
}

void internal_list_bi_refine(list_rn_bz *R, const dup_bz *Pd, dup_bz *Sd) {
  scope_open();
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
    rn_bz *I = n->elt;
    scope_open();
    /* The search is made again until it finds nothing: a record found
     * while a point J was being pushed off stands for one root only. */
    for (;;) {
      list_rn_bz L;
      list_rn_bz_init(&L);
      rac_in_interv(Sd, I, &L, 0x7fffffff);
      if (L.count == 0) break;
      for (list_rn_bz_node *m = L.head; m != nullptr; m = m->next) {
        scope_open();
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
          if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "*");
          if (iso_cut(Pd, I, Sd, &J) == 1) iso_dscriminate(Pd, I, Sd, &J);
        }
        rn_bz_set_root(I);
        rn_bz_set_root(&J);
        scope_close();
      }
      rn_bz_set_root(I);
      collecte_heap(qk_default_heap);
    }
    rn_bz_set_root(I);
    scope_close();
  }
  list_rn_bz_set_root(R);
  scope_close();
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
  // A zero at an end becomes a point record. If both ends are zero, two point records are made.
  // Signs -1 and +1 at the ends give one record covering I.
  if (a == 0) add(&I->left, 0, &I->left, 0);
  if (b == 0) add(&I->right, 0, &I->right, 0);
  if (a != b && a != 0 && b != 0) add(&I->left, a, &I->right, b);
}

i32 iso_cut(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J) {
  (void)Pd;
  // Records on different sides are not compared.
  if (I->side != J->side) return 0;
  // J lies wholly outside I, or only touches one of its ends.
  if (binrat_cmp(&J->left, &I->right) >= 0 || binrat_cmp(&J->right, &I->left) <= 0) return 0;
  if (binrat_cmp(&J->left, &I->left) < 0) {
    i32 a = sign_at(Sd, &I->left, I->side);
    // If Sd's sign at I->left differs from J's left sign, Sd changes sign between J->left and
    // I->left.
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
  // J's right end is already inside I.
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
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "x");
  scope_open();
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
  scope_close();
}

void iso_bi_rafine(rn_bz *I, const dup_bz *Pd, const dup_bz *Sd, i32 sl, i32 sr) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "/");
  scope_open();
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
        // A zero of Sd at m also stops the loop, since m is now an end of I.
        again = f == sl && f != 0;
      } else {
        binrat_set_c(&I->right, &m);
        again = f == sr && f != 0;
      }
      rn_bz_normalize(I);
    }
    rn_bz_set_root(I);
    collecte_heap(qk_default_heap);
  }
  rn_bz_set_root(I);
  scope_close();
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
  scope_open();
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
  scope_close();
}

/* ------------------------------------------------------------ the values */

void evaluate_pol_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  scope_open();
  binrat_t q, s;
  binrat_init(&q);
  binrat_init(&s);
  // The exact values of Q at the two ends, as binary rationals.
  eval_horner_binrat_bz(&q, Q, &r->left, (i32)r->side);
  eval_horner_binrat_bz(&s, Q, &r->right, (i32)r->side);
  size_t bq = mpz_sizeinbase(&q.m, 2), bs = mpz_sizeinbase(&s.m, 2);
  size_t bits = bq > bs ? bq : bs;
  // Raise the precision to the bit length of the larger numerator before converting. For example,
  // a default of 53 with numerators of 70 and 40 bits gives 70 bits.
  if ((size_t)p0 < bits) mpfr_set_default_prec((mpfr_prec_t)bits);
  ibfr_t A, B;
  binrat_2_ibfr(&A, &q);
  binrat_2_ibfr(&B, &s);
  // The lower of the two end values gives the left bound and the higher gives the right bound.
  // This is a hull of the endpoint values only.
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
  scope_close();
  // The precision is restored after scope_close, since the conversions above used the raised
  // value.
  mpfr_set_default_prec(p0);
}

void evaluate_pol_list_rn_bz(vect_ibfr *row, list_rn_bz *R, const dup_bz *Q) {
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim; n = n->next, j++)
    if (mpfi_cmp_ui(&row->elts[j], 0) != 0) evaluate_pol_rn_bz(&row->elts[j], n->elt, Q);
}

void refine_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec) {
  // Endpoint-hull refinement, meant for roots where Qd is monotone on the interval.
  refine_value(v, r, Pd, Qd, prec, false);
}

void mpfi_diam_rel_abs(mpfr_ptr d, const ibfr_t *x) {
  // d is initialised here, so callers pass an uninitialised mpfr_t. A zero width returns 0, and
  // NaN is passed through.
  mpfr_init(d);
  mpfr_sub(d, &x->right, &x->left, MPFR_RNDU);
  if (mpfr_zero_p(d) || mpfr_nan_p(d)) return;
  mpfr_t s;
  mpfr_init(s);
  /* |right + left| rounded toward 0 and the quotient away from it, so
   * that d bounds the relative diameter from above for either sign */
  mpfr_add(s, &x->right, &x->left, MPFR_RNDZ);
  // For [1, 3], d = 2 / 4 = 0.5, that is, the width over twice the midpoint's magnitude.
  mpfr_div(d, d, s, mpfr_sgn(s) < 0 ? MPFR_RNDD : MPFR_RNDU);
  if (mpfr_sgn(d) < 0) mpfr_neg(d, d, MPFR_RNDU);
}
}

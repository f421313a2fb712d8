/* Isolation of a RUR: the roots of f, the coordinates N/D and the
 * inequation values M/D at each root, refined until the boxes of
 * distinct roots are disjoint; and the drivers that first compute the
 * RUR of a Groebner basis. */
#include <mpfr.h>
#include <stdio.h>
#include <string.h>

#include <mpfi_io.h>

#include <initializer_list>

#include "../Composite/isole_drivers.h"
#include "../Composite/refine.h"
#include "../Composite/signs.h"
#include "../algebra/upp.h"
#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../polynomials/sp_size.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qkscope.h"
#include "../runtime/qktuning.h"
#include "../zerodim/zd_driver.h"
#include "qk_host.h"
#include "qk_isole.h"
#include "qk_state.h"
#include "qk_zd_host.h"

namespace {

/* The solver driver's step on the solver state of the host. */
void prepare_pol_u(sup_bz *S, sup_bz *P) {
  qk_zd_state zd;
  qk_zd_from_host(&zd);
  qk_internal_prepare_pol_u(&zd, S, P);
  qk_zd_to_host(&zd);
}

bool error_is_ok() { return strcmp(qk_error, "OK") == 0; }

bool box_finite(const vect_ibfr *v) {
  for (u64 i = 0; i < v->dim; i++)
    if (!mpfr_number_p(&v->elts[i].left) || !mpfr_number_p(&v->elts[i].right)) return false;
  return true;
}

/* The bits a root's record still needs for a quotient of relative width
 * w (known: w tells it) to reach 2^-prec, the width following the
 * root's; unknown, as many as the record has. At least 8. */
i64 bits_missing(bool known, mpfr_srcptr w, i32 prec, i64 have) {
  const i64 miss = known ? (i64)mpfr_get_exp(w) + prec + 8 : have + 8;
  return miss < 8 ? 8 : miss;
}

/* About the prec that test_prec_root_exact(r, prec) just passes; for a
 * point, which no refinement narrows, the jump's limit. */
i64 record_bits(const rn_bz *r) {
  bz_t a, b, w, s;
  mpz_inits(&a, &b, &w, &s, (mpz_ptr)0);
  const u32 k = r->left.k > r->right.k ? r->left.k : r->right.k;
  mpz_mul_2exp(&a, &r->left.m, k - r->left.k);
  mpz_mul_2exp(&b, &r->right.m, k - r->right.k);
  mpz_sub(&w, &b, &a);
  if (mpz_sgn(&w) == 0) return QK_REFINE_JUMP_BITS;
  mpz_add(&s, &a, &b);
  i64 top = mpz_sgn(&a) * mpz_sgn(&b) > 0 ? (i64)mpz_sizeinbase(&s, 2) : (i64)k + 2;
  i64 bits = top - (i64)mpz_sizeinbase(&w, 2) - 1;
  return bits > 0 ? bits : 0;
}

/* Bisections of a coordinate's root before it jumps: the coordinates
 * met in practice need fewer. */
const u32 kCoordSingleSteps = 32;

/* Bisections refine_coord makes before it evaluates the quotient again,
 * at step (bisections made) of kCoordSingleSteps: one at first, where w
 * comes from an evaluation before the root's last refinement, and while w
 * is no number (D's enclosure holds 0); then half those that the width w
 * still asks at one bit a bisection. Once the quotient follows its root
 * the width falls by about 1 bit a bisection (2 where the slope is small
 * against the width), so a run stops at or before the depth where single
 * bisections first find the width: the same record and quotient, which
 * the tests pin against single bisections where D's enclosure starts
 * near 0. A run that fell faster would end deeper: narrower, still
 * isolating. */
u32 coord_bisections(mpfr_srcptr w, i32 prec, u32 step) {
  if (!qk_tune.coord_bisection_runs || step == 0 || !mpfr_number_p(w)) return 1;
  const i64 half = ((i64)mpfr_get_exp(w) + prec) / 2;
  if (half <= 1) return 1;
  return half < (i64)(kCoordSingleSteps - step) ? (u32)half : kCoordSingleSteps - step;
}

/* Bits past which refine_coord stops: far beyond what any nonzero value
 * of N/D at a root of F needs. N(t) and D(t) both: 16 times the bound on
 * a value's distance from 0, with 4096 bits for the smallest; never past
 * the jump's limit, which the coordinate's refinement does not pass. */
i64 coord_bits_cap(const dup_bz *F, const dup_bz *D, const dup_bz *N, i32 prec) {
  u64 bits = 0;
  for (const dup_bz *P : {F, D, N}) {
    const u64 b = qk_mpz_max_bits(P->coeffs, P->dim);
    if (b > bits) bits = b;
  }
  const u64 dv = D->dim > N->dim ? D->dim : N->dim;
  const i64 v = qk_root_value_bits(F->dim > 0 ? F->dim - 1 : 0, bits, dv > 0 ? dv - 1 : 0, bits);
  const i64 cap = qk_i64_sat_add(qk_i64_sat_add(prec, qk_i64_sat_mul(16, v)), 4096);
  return cap > (i64)QK_REFINE_JUMP_BITS ? (i64)QK_REFINE_JUMP_BITS : cap;
}

/* From this coordinate precision on, a coordinate is one quotient at a
 * point of its root's record: N and D evaluated once each at the
 * record's midpoint, widened by their slopes over the record, and
 * divided once; the root refined at once by the bits the quotient still
 * misses. Below it, the bisections and the hulls at the record's ends,
 * whose boxes are those of the exact values, for the rows that the sign
 * passes made monotone (the inequations): their cost grows with the bits
 * bisected, 5 to 10 times the point's at 4000 bits. The coordinates,
 * which skip those passes, take the point at every precision. */
const i32 kCoordPointBits = QK_VALUES_AT_POINT_BITS;

/* An upper bound of c's relative diameter at 64 bits, as
 * mpfi_diam_rel_abs gives it (w uninitialised): no division at c's
 * precision. */
void rel_diam_up(mpfr_ptr w, const ibfr_t *c) {
  mpfr_init2(w, 64);
  mpfr_sub(w, &c->right, &c->left, MPFR_RNDU);
  if (mpfr_zero_p(w) || mpfr_nan_p(w)) return;
  mpfr_t s;
  mpfr_init2(s, 64);
  mpfr_add(s, &c->right, &c->left, MPFR_RNDZ);
  mpfr_abs(s, s, MPFR_RNDZ);
  mpfr_div(w, w, s, MPFR_RNDU);
}

}  // namespace

extern "C" {

i64 qk_isole_sep_prec_cap(sup_bz *F, list_sup_bz *C, i32 P) {
  u64 bits = sup_bz_max_bits(F);
  for (list_sup_bz_node *n = C->head; n != nullptr; n = n->next) {
    u64 b = sup_bz_max_bits(n->elt);
    if (b > bits) bits = b;
  }
  const i64 deg = sup_bz_degree(F);
  /* the coordinates part as the roots do: 6 times the separation bound
   * of F with the sizes of C, and 2048 bits for the smallest F */
  const i64 sep = qk_root_sep_bits(deg < 0 ? 0 : (u64)deg, bits);
  const i64 cap = qk_i64_sat_add(qk_i64_sat_add(P, qk_i64_sat_mul(6, sep)), 2048);
  return cap > 0x3fffffff ? 0x3fffffff : cap;
}

void qk_isole_sep_failed(void) {
  snprintf(qk_error, QK_ERROR_SIZE, "%s", "The RUR does not separate the roots");
}

i32 qk_rur_den_vanishes(list_rn_bz *R, sup_bz *F, sup_bz *D) {
  if (R->head == nullptr || D->head == nullptr) return R->head != nullptr;
  i32 hit = 0;
  qk_scope_open();
  sup_bz G;
  list_mon_upp_bz_init(&G);
  gcdu_bz_mm(&G, F, D);
  if (G.head != nullptr && G.head->elt->deg > 0) {
    dup_bz Gd;
    sup_bz_2_dup_bz(&Gd, &G);
    /* G divides the square-free F: in a record isolating one root of F it
     * has that root or none, told by its exact signs at the two ends */
    for (list_rn_bz_node *n = R->head; n != nullptr && !hit; n = n->next) {
      const rn_bz *r = n->elt;
      i32 a = sign_eval_horner_binrat_bz(&Gd, &r->left, (i32)r->side);
      i32 b = sign_eval_horner_binrat_bz(&Gd, &r->right, (i32)r->side);
      hit = a == 0 || b == 0 || a != b;
    }
  }
  qk_scope_close();
  return hit;
}

/* No solution delivered, and why. */
static void sols_refused(const char *text) {
  list_vect_ibfr_init(&qk_sols_eqs_u);
  list_vect_ibfr_init(&qk_sols_eqs);
  list_vect_ibfr_init(&qk_sols_ineqs);
  snprintf(qk_error, QK_ERROR_SIZE, "%s", text);
}

void qk_isole_den_failed(void) { sols_refused("The RUR denominator vanishes at a root"); }

void qk_sols_check_finite(void) {
  if (strcmp(qk_error, "OK") != 0) return;
  for (list_vect_ibfr *L : {&qk_sols_eqs_u, &qk_sols_eqs, &qk_sols_ineqs})
    for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next)
      if (!box_finite(n->elt)) {
        sols_refused("A solution box has an infinite or NaN end");
        return;
      }
}

}  // extern "C"

/* A coordinate's record, value and D's value kept across its loop's
 * collections. */
static void coord_keep(rn_bz *r, ibfr_t *c, ibfr_t *d) {
  rn_bz_set_root(r);
  ibfr_set_root(c);
  ibfr_set_root(d);
}

/* A coordinate's refinement ends: refused where still wider than asked. */
static void coord_close(rn_bz *r, ibfr_t *c, ibfr_t *d, bool wide) {
  if (wide) sols_refused("A coordinate did not reach the asked width");
  coord_keep(r, c, d);
  qk_scope_close();
}

/* refine_coord_known from kCoordPointBits on: c := N(m)/D(m) at the
 * midpoint m of r, each value widened by its slope over r (the mean
 * value form, monotone or not), one division; while c is wider than
 * 2^-prec the root is refined at once by the bits missing (doubled while
 * c or D's value holds 0). d holds D's value on r when *d_fresh, which
 * the caller keeps per root so that D is evaluated once for all the
 * numerators at a record. */
void refine_coord_at_point(ibfr_t *c, ibfr_t *d, rn_bz *r, const dup_bz *F, const dup_bz *D, const dup_bz *N,
                           i32 prec, bool *d_fresh) {
  const mpfr_prec_t p0 = bfr_prec_save();
  /* c's precision: the asked bits and the guard the callers keep */
  const mpfr_prec_t pc = p0 > (mpfr_prec_t)prec + 10 ? p0 : (mpfr_prec_t)prec + 10;
  /* the values' rounding far below the width their slopes give */
  const mpfr_prec_t pv = pc + 32;
  qk_scope_open();
  const i64 cap = coord_bits_cap(F, D, N, prec);
  mpfr_t w;
  rel_diam_up(w, c);
  auto wide = [&] { return !mpfr_number_p(w) || mpfr_cmp_ui_2exp(w, 1, -(mpfr_exp_t)prec) > 0; };
  i64 added = 0;
  while (wide()) {
    if (!*d_fresh) {
      ibfr_t dv;
      value_at_point(&dv, r, D, pv);
      mpfi_set_prec(d, mpfi_get_prec(&dv));
      mpfi_set(d, &dv);
      *d_fresh = true;
    }
    ibfr_t nv, q;
    value_at_point(&nv, r, N, pv);
    const bool ok = quotient_of_values(&q, &nv, d, pc);
    if (ok) {
      mpfi_set_prec(c, pc);
      mpfi_set(c, &q);
      rel_diam_up(w, c);
      if (!wide()) break;
    }
    /* the quotient's width follows the root's: c < 2^e wide, 2^-prec
     * asked; where it or D's value holds 0, as many bits as r has */
    const i64 have = record_bits(r);
    const i64 miss = bits_missing(ok && mpfr_number_p(w) && !mpfi_has_zero(c), w, prec, have);
    /* past the caps, or a point: no refinement adds the bits */
    if (added + miss > cap || have + miss > (i64)QK_REFINE_JUMP_BITS || rn_bz_is_point(r)) break;
    refine_root_exact(r, (u32)(have + miss), F);
    added += miss;
    *d_fresh = false;
    coord_keep(r, c, d);
    bfr_set_root(w);
    qk_scope_collect();
  }
  coord_close(r, c, d, wide());
}

void refine_coord_known(ibfr_t *c, ibfr_t *d, rn_bz *r, const dup_bz *F, const dup_bz *D, const dup_bz *N,
                        i32 prec, bool nm, bool dm) {
  mpfr_prec_t p0 = bfr_prec_save();
  mpfr_prec_t q = p0;
  qk_scope_open();
  const i64 cap = coord_bits_cap(F, D, N, prec);
  mpfr_t w;
  mpfi_diam_rel_abs(w, c);
  auto wide = [&] { return !mpfr_number_p(w) || mpfr_cmp_ui_2exp(w, 1, -(mpfr_exp_t)prec) > 0; };
  /* w > 2^-prec, or no number while D's enclosure holds 0: bisections of
   * the root at first, the quotient evaluated after each run of them,
   * then the root refined at once by the bits still missing (the
   * quotient's width follows the root's) */
  for (u32 step = 0; wide() && q - p0 <= cap;) {
    if (step < kCoordSingleSteps) {
      const u32 n = coord_bisections(w, prec, step);
      for (u32 i = 0; i < n; i++) dichot_rn_bz(r, F);
      q += (mpfr_prec_t)n;
      step += n;
    } else {
      step++;
      const i64 have = record_bits(r);
      const i64 miss = bits_missing(mpfr_number_p(w), w, prec, have);
      /* past the jump's limit, or a point: no refinement adds the bits */
      if (have + miss > (i64)QK_REFINE_JUMP_BITS) break;
      refine_root_exact(r, (u32)(have + miss), F);
      q += (mpfr_prec_t)miss;
    }
    mpfr_set_default_prec(q + 1);
    quotient_at_ends(c, d, r, N, D, nm, dm);
    mpfi_diam_rel_abs(w, c);
    coord_keep(r, c, d);
    bfr_set_root(w);
    qk_scope_collect();
  }
  /* stopped by a cap (a value 0 whose enclosure is no point, a width no
   * precision of the engine reaches): the box would be wider than asked */
  bfr_prec_restore(p0);
  coord_close(r, c, d, wide());
}

void qk_rafine_constr_rur_known(mat_ibfr *V, i32 from, i32 to, list_rn_bz *R, sup_bz *F, sup_bz *D,
                                list_sup_bz *L, i32 prec, i32 divided, const constr_monotone *mono) {
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  dup_bz Fd, Dd;
  sup_bz_2_dup_bz(&Fd, F);
  sup_bz_2_dup_bz(&Dd, D);
  refine_list_root_exact(R, (u32)prec + 11, &Fd);
  bfr_prec_at_least((mpfr_prec_t)prec + 11);
  /* on the point road, D's value at each root's record, once for the
   * rows: fresh until the record is refined. Rows without the sign
   * passes take it at every precision: their records were never made
   * monotone, and a range over the record costs the interval Horner's
   * scheme at each turn. */
  const bool known = mono != nullptr && mono->at != nullptr;
  bool *d_fresh = (bool *)qk_alloc(R->count + 1, qk_default_heap);
  for (u64 j = 0; j <= R->count; j++) d_fresh[j] = false;
  i32 i = from;
  for (list_sup_bz_node *l = L->head; l != nullptr && i < to && error_is_ok(); l = l->next, i++) {
    vect_ibfr *row = &V->rows[i];
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nRefine coord %d at roots ", i);
    if (l->elt->head == nullptr) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "/%d=0/", i);
      for (u64 j = 0; j < row->dim; j++) mpfi_set_ui(&row->elts[j], 0);
      continue;
    }
    dup_bz Nd;
    sup_bz_2_dup_bz(&Nd, l->elt);
    const bool at_point = prec + 1 >= kCoordPointBits || (known && (u64)i >= mono->signed_rows);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim && error_is_ok(); n = n->next, j++) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "(%d/%d %d)", (int)j, (int)R->count, prec);
      ibfr_t *c = &row->elts[j], *d = &V->rows[0].elts[j];
      /* 0 / D(t) is 0, D(t) != 0, whatever D's enclosure holds */
      if (divided == 0 && !(mpfr_zero_p(&c->left) && mpfr_zero_p(&c->right))) mpfi_div(c, c, d);
      if (at_point) {
        refine_coord_at_point(c, d, n->elt, &Fd, &Dd, &Nd, prec + 1, &d_fresh[j]);
        continue;
      }
      /* N and D monotone on the record or not: the isolation's proof,
       * which the record's bisections keep, else one here */
      const bool nm = known ? mono->at[(u64)i * mono->roots + j] != 0 : qk_monotone_on_root(n->elt, &Nd);
      const bool dm = known ? mono->at[j] != 0 : qk_monotone_on_root(n->elt, &Dd);
      refine_coord_known(c, d, n->elt, &Fd, &Dd, &Nd, prec + 1, nm, dm);
    }
  }
  list_rn_bz_set_root(R);
  mat_ibfr_set_root(V);
  qk_scope_close();
  bfr_prec_restore(p0);
}

extern "C" {

void refine_coord(ibfr_t *c, ibfr_t *d, rn_bz *r, const dup_bz *F, const dup_bz *D, const dup_bz *N,
                  i32 prec) {
  if (prec >= kCoordPointBits) {
    bool d_fresh = false;
    refine_coord_at_point(c, d, r, F, D, N, prec, &d_fresh);
    return;
  }
  refine_coord_known(c, d, r, F, D, N, prec, qk_monotone_on_root(r, N), qk_monotone_on_root(r, D));
}

void qk_rafine_constr_rur(mat_ibfr *V, i32 from, i32 to, list_rn_bz *R, sup_bz *F, sup_bz *D,
                          list_sup_bz *L, i32 prec, i32 divided) {
  qk_rafine_constr_rur_known(V, from, to, R, F, D, L, prec, divided, nullptr);
}

i32 test_separation_rur_nosep(list_rn_bz *R, mat_ibfr *V, vect_bz *S, i32 from, i32 to, i32 prec) {
  (void)S;
  (void)prec;
  if (from >= to) return 1;
  i32 r = (i32)R->count;
  for (i32 j = 0; j < r; j++)
    for (i32 k = j + 1; k < r; k++) {
      bool apart = false;
      for (i32 i = from; i < to && !apart; i++) {
        const ibfr_t *a = &V->rows[i].elts[j], *b = &V->rows[i].elts[k];
        apart = mpfr_greater_p(&b->left, &a->right) || mpfr_less_p(&b->right, &a->left);
      }
      if (!apart) {
        if (alg_verb >= 3) QK_OUTFILE(QK_STDERR, "\nRoots %d and %d overlap", j, k);
        return 0;
      }
    }
  return 1;
}

i32 test_separation_rur(list_rn_bz *R, mat_ibfr *V, vect_bz *S, i32 from, i32 to, i32 prec) {
  /* S[i-1] weighs row i: the form must cover the rows */
  if (from < 1 || (i64)S->dim < (i64)to - 1) return 0;
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  i32 res = 1;
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr && res == 1; n = n->next, j++) {
    mpfr_set_default_prec(prec > 2 ? prec : 2);
    ibfr_t t, s, x;
    rn_bz_2_ibfr(&t, n->elt);
    mpfi_init(&s);
    mpfi_init(&x);
    mpfi_set_ui(&s, 0);
    for (i32 i = from; i < to; i++) {
      mpfi_mul_z(&x, &V->rows[i].elts[j], &S->elts[i - 1]);
      mpfi_add(&s, &s, &x);
    }
    bfr_prec_restore(p0);
    if (mpfr_equal_p(&t.left, &t.right)) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Evaluation at exact root in separating test \n");
    } else if (mpfr_less_p(&s.left, &t.left) || mpfr_greater_p(&s.right, &t.right)) {
      res = 0;
      if (alg_verb > 2) {
        mpfi_out_str(QK_STDERR, 10, 0, &t);
        mpfi_out_str(QK_STDERR, 10, 0, &s);
      }
    }
  }
  qk_scope_close();
  bfr_prec_restore(p0);
  return res;
}

void test_qk_isole_r_new(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, i32 Pc,
                         i32 in01, rn_bz *I, i32 level, i32 refine, i32 M) {
  (void)level;
  (void)refine;
  mpfr_prec_t saved = bfr_prec_save();
  qk_scope_open();
  list_sup_bz C;
  list_sup_bz_init(&C);
  list_sup_bz_append(&C, D);
  for (list_sup_bz_node *n = NI->head; n != nullptr; n = n->next) list_sup_bz_append(&C, n->elt);
  for (list_sup_bz_node *n = NV->head; n != nullptr; n = n->next) list_sup_bz_append(&C, n->elt);
  const i32 m = (i32)NI->count, nv = (i32)NV->count;
  list_rn_bz *R = &qk_sols_u;
  list_rn_bz_init(R);
  list_vect_ibfr_init(&qk_sols_eqs_u);
  list_vect_ibfr_init(&qk_sols_eqs);
  list_vect_ibfr_init(&qk_sols_ineqs);
  /* An empty RUR has every T for a root: the error text of the solver
   * driver, and nothing to isolate. */
  prepare_pol_u(&qk_pol_sf_u, E);
  if (!error_is_ok()) {
    /* nothing else */
  } else {
    /* The kernel's road at every precision, the engine enabled or not:
     * the engine refines at the full precision from its first steps and
     * costs 2 to 20 times the kernel's from 1000 bits on (bench_rur_window),
     * no less below. */
    mat_ibfr V;
    V.ncols = V.nrows = 0;
    V.rows = nullptr;
    constr_monotone mono;
    /* The coordinates are narrowed below to a relative width, which
     * tells their signs: the sign passes serve D and the inequations,
     * which keep their signs unrefined, and only where there are any. */
    qk_isole_up_noprec_signed(&V, R, &qk_pol_sf_u, &C, m > 0 ? (u64)m + 1 : 0, 2, in01, I, M, &mono);
    qk_list_rn_bz_truncate(R, M);
    /* a quotient over D = 0 has no finite box */
    const bool den_zero = qk_rur_den_vanishes(R, &qk_pol_sf_u, D) != 0;
    i32 p = P, s = 0;
    if (!den_zero) {
      qk_rafine_constr_rur_known(&V, m + 1, m + nv + 1, R, &qk_pol_sf_u, D, NV, p, 0, &mono);
      s = test_separation_rur_nosep(R, &V, &qk_sep_vector, m + 1, m + nv + 1, p);
      const i64 cap = qk_isole_sep_prec_cap(&qk_pol_sf_u, &C, P);
      while (s == 0 && (i64)p + 32 <= cap && error_is_ok()) {
        p += 32;
        qk_rafine_constr_rur_known(&V, m + 1, m + nv + 1, R, &qk_pol_sf_u, D, NV, p, 1, &mono);
        s = test_separation_rur_nosep(R, &V, &qk_sep_vector, m + 1, m + nv + 1, p);
      }
    }
    if (den_zero) {
      qk_isole_den_failed();
    } else if (!error_is_ok()) {
      /* a coordinate short of its width: the text says so */
    } else if (s == 0) {
      qk_isole_sep_failed();
    } else {
      if (m > 0 && Pc >= 1) {
        qk_rafine_constr_rur_known(&V, 1, m + 1, R, &qk_pol_sf_u, D, NI, Pc, 0, &mono);
      } else {
        /* Unrefined, the values still are M/D: M alone has the wrong
         * sign wherever D is negative. */
        for (i32 i = 1; i <= m; i++)
          for (u64 j = 0; j < R->count; j++) mpfi_div(&V.rows[i].elts[j], &V.rows[i].elts[j], &V.rows[0].elts[j]);
      }
    }
    /* every failure above left its text, and no box */
    if (error_is_ok()) {
      bfr_prec_at_least((mpfr_prec_t)p + 1);
      list_rn_bz_2_list_vect_ibfr_p(&qk_sols_eqs_u, R);
      list_rn_bz_2_list_vect_ibfr_p(&qk_sols_eqs, R);
      if (alg_verb > 0)
        QK_OUTFILE(QK_STDERR, "\nTranslate coords and constraints %d %d \n", (int)C.count, (int)R->count);
      qk_sols_append_values(
          &qk_sols_ineqs, R->count, (u32)C.count, [](u64) { return true; },
          [&](u64 j, u32 i) { return &V.rows[i].elts[j]; });
    }
  }
  bfr_prec_restore(saved);
  list_vect_ibfr_set_root(&qk_sols_eqs_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  qk_scope_close();
}

/* ------------------------------------------------------------ wrappers */

static void split_results(list_sup_bz *NV, list_sup_bz *NI) {
  isole_u_2_isole_g(&qk_sols_eqs, &qk_sols_ineqs, &qk_sols_eqs_u, qk_precisol, (u32)NV->count,
                    (u32)NI->count);
}

void test_qk_isole_r(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, rn_bz *I,
                     i32 level, i32 refine, i32 M) {
  test_qk_isole_r_new(E, D, NV, NI, P, P, 0, I, level, refine, M);
  split_results(NV, NI);
}

void test_qk_isole_r_s(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, rn_bz *I,
                       i32 level, i32 M) {
  test_qk_isole_r_new(E, D, NV, NI, P, 0, 0, I, level, 0, M);
  split_results(NV, NI);
}

void test_qk_isole_r_01(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, i32 level,
                        i32 M) {
  test_qk_isole_r_new(E, D, NV, NI, P, P, 1, nullptr, level, 0, M);
  split_results(NV, NI);
}

void test_qk_isole_r_01_s(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P,
                          i32 level, i32 M) {
  test_qk_isole_r_new(E, D, NV, NI, P, 0, 1, nullptr, level, 0, M);
  split_results(NV, NI);
}

/* ---------------------------------------------------------- G drivers */

enum g_variant { G_ALL, G_01, G_01_S };

static void isole_g(g_variant which, list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level,
                    i32 M) {
  qk_zd_state zd;
  qk_zd_from_host(&zd);
  qk_rur_g(&zd, G, C, dens);
  qk_zd_to_host(&zd);
  qk_scope_open();
  /* a RUR step that failed (a caller's form refused) left no RUR */
  if (qk_iszdim && error_is_ok()) {
    if (which == G_ALL)
      test_qk_isole_r(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, P, nullptr, level, 0, M);
    else if (which == G_01)
      test_qk_isole_r_01(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, P, level, M);
    else
      test_qk_isole_r_01_s(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, P, level, M);
  } else if (qk_dimquo == 0) {
    strcpy(qk_error, "OK");
  }
  if (alg_verb > 0) comment_infos("ISOLATE from Gb");
  if (which == G_ALL) {
    upp_ring_set_root(&default_upp_ring);
    list_mon_upp_bz_set_root(&qk_rur_ext);
    list_mon_upp_bz_set_root(&qk_rur_den);
    list_sup_bz_set_root(&qk_rur_num_ineqs);
    list_sup_bz_set_root(&qk_rur_num_vars);
    vect_bz_set_root(&qk_sep_vector);
  }
  list_vect_ibfr_set_root(&qk_sols_eqs_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  qk_scope_close();
}

void test_qk_isole_g(list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level, i32 M) {
  isole_g(G_ALL, G, C, P, dens, level, M);
}

void test_qk_isole_g_01(list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level, i32 M) {
  isole_g(G_01, G, C, P, dens, level, M);
}

void test_qk_isole_g_01_s(list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level, i32 M) {
  isole_g(G_01_S, G, C, P, dens, level, M);
}
}

/* Isolation of a RUR: the roots of f, the coordinates N/D and the
 * inequation values M/D at each root, refined until the boxes of
 * distinct roots are disjoint; and the drivers that first compute the
 * RUR of a Groebner basis. */
#include <mpfr.h>
#include <stdio.h>
#include <string.h>

#include <mpfi_io.h>

#include <initializer_list>

#include "../Composite/fast_refine.h"
#include "../Composite/isole_drivers.h"
#include "../Composite/refine.h"
#include "../Composite/signs.h"
#include "../algebra/upp.h"
#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../polynomials/sp_size.h"
#include "../runtime/qkscope.h"
#include "../zerodim/zd_driver.h"
#include "qk_host.h"
#include "qk_isole.h"
#include "qk_state.h"
#include "qk_zd_host.h"

namespace {

/* c := N/D at the root of r from the hulls of the values at r's ends,
 * d := D there, at the default precision. */
void quotient_on(ibfr_t *c, ibfr_t *d, const rn_bz *r, const dup_bz *D, const dup_bz *N) {
  ibfr_t t;
  evaluate_pol_rn_bz(d, r, D);
  evaluate_pol_rn_bz(&t, r, N);
  mpfi_init(c);
  mpfi_div(c, &t, d);
}

/* The solver driver's step on the solver state of the host. */
void prepare_pol_u(sup_bz *S, sup_bz *P) {
  qk_zd_state zd;
  qk_zd_from_host(&zd);
  qk_internal_prepare_pol_u(&zd, S, P);
  qk_zd_to_host(&zd);
}

bool error_is_ok() { return strcmp(qk_error, "OK") == 0; }

/* test_prec_root_exact on the cell j of the record [l, l + w]/2^k bisected
 * s times, whose ends have one sign: w 2^shift > |2 (l 2^s + j w) + w|. */
bool cell_wide(const bz_t *l, const bz_t *w, u64 s, const bz_t *j, u64 shift, bz_t *t) {
  mpz_mul_2exp(t, l, s);
  mpz_addmul(t, j, w);
  mpz_mul_2exp(t, t, 1);
  mpz_add(t, t, w);
  u64 bw = mpz_sizeinbase(w, 2), bt = mpz_sizeinbase(t, 2);
  if (bw + shift > bt + 1) return true;
  if (bw + shift < bt) return false;
  bz_t u;
  mpz_init(&u);
  mpz_mul_2exp(&u, w, shift);
  bool wide = mpz_cmpabs(&u, t) > 0;
  mpz_clear(&u);
  return wide;
}

/* x := the root of Q (read at side) inside the record r, to about bits
 * relative bits, |x - root| <= 2^err as far as Newton's iteration tells:
 * a start of a few hundred bits, then one Newton step per doubling of the
 * precision. It only steers; what is read off x is confirmed exactly. */
bool approx_root(mpfr_t x, long *err, const dup_bz *Q, i32 side, const rn_bz *r, u32 bits, int sign_lo) {
  qk_root_approx A;
  qk_root_approx_init(&A, Q, side);
  const long start = bits < 256 ? (long)bits : 256;
  if (!qk_root_approx_run(&A, x, err, &r->left, &r->right, (i64)1 << 30, start, 32, false, sign_lo) ||
      !mpfr_regular_p(x))
    return false;
  long n = 1;
  while (((u64)1 << n) < Q->dim) n++;
  const long cond = (A.cond_bits > 0 ? A.cond_bits : 0) + 2 * n + 16;
  long acc = (long)mpfr_get_exp(x) - *err;
  mpfr_t f, d, s;
  mpfr_inits2(64, f, d, s, (mpfr_ptr)0);
  bz_t c;
  mpz_init(&c);
  while (acc < (long)bits) {
    long next = 2 * acc - cond;
    if (next <= acc + 8) return false;
    if (next > (long)bits + 32) next = (long)bits + 32;
    const mpfr_prec_t p = (mpfr_prec_t)(next + cond + 64);
    mpfr_prec_round(x, p, MPFR_RNDN);
    for (mpfr_ptr v : {f, d, s}) mpfr_set_prec(v, p);
    /* Horner on Q(side x), with its derivative */
    const u64 top = Q->dim - 1;
    mpz_set(&c, &Q->coeffs[top]);
    if (side == -1 && (top & 1)) mpz_neg(&c, &c);
    mpfr_set_z(f, &c, MPFR_RNDN);
    mpfr_set_ui(d, 0, MPFR_RNDN);
    for (u64 i = top; i-- > 0;) {
      mpfr_mul(d, d, x, MPFR_RNDN);
      mpfr_add(d, d, f, MPFR_RNDN);
      mpfr_mul(f, f, x, MPFR_RNDN);
      mpz_set(&c, &Q->coeffs[i]);
      if (side == -1 && (i & 1)) mpz_neg(&c, &c);
      mpfr_add_z(f, f, &c, MPFR_RNDN);
    }
    if (mpfr_zero_p(d)) return false;
    mpfr_div(s, f, d, MPFR_RNDN);
    mpfr_sub(x, x, s, MPFR_RNDN);
    if (!mpfr_regular_p(x)) return false;
    acc = next;
  }
  *err = (long)mpfr_get_exp(x) - acc;
  return true;
}

/* refine_root_exact's record at once: the exact bisection keeps halving r
 * until test_prec_root_exact(r, prec) fails; its cell at that depth is
 * read off a Newton approximation of the root (at about prec bits,
 * doubling) and confirmed by the exact signs at its ends. The width test
 * only falls once the ends share a sign, so the first failing depth is
 * found by bisection on the depth. False, r untouched, when the
 * approximation cannot tell the cell (a root on a cut point). */
bool jump_root(rn_bz *r, u32 prec, const dup_bz *Q) {
  if (!(r->sign_right == 1 || r->sign_right == -1) || r->left.k != r->right.k) return false;
  if (mpz_sgn(&r->left.m) * mpz_sgn(&r->right.m) <= 0 || binrat_cmp(&r->left, &r->right) >= 0) return false;
  if (prec > (1u << 26)) return false;
  const i32 side = (i32)r->side;
  const u64 k0 = r->left.k, shift = prec != 0 ? (u64)prec + 1 : 0;
  bool done = false;
  qk_scope_open();
  mpfr_t x, t, y, e;
  mpfr_inits2(64, x, t, y, (mpfr_ptr)0);
  mpfr_init2(e, 8);
  long err = 0;
  const int sign_lo = r->sign_left == -r->sign_right ? r->sign_left : 0;
  bz_t w, J, j, a, b;
  mpz_inits(&w, &J, &j, &a, &b, (mpz_ptr)0);
  mpz_sub(&w, &r->right.m, &r->left.m);
  const bz_t *l = &r->left.m;
  if (approx_root(x, &err, Q, side, r, prec + 24, sign_lo)) {
    /* |2 l_s + w| is about |x| 2^(k0+s+1): the test falls near depth D */
    i64 D = (i64)prec + 3 + (i64)mpz_sizeinbase(&w, 2) - (i64)k0 - (i64)mpfr_get_exp(x);
    if (D < 1) D = 1;
    bool known = false;
    for (int tries = 0; tries < 4 && k0 + (u64)D < ((u64)1 << 30); tries++, D += 8) {
      /* J := the cell of x at depth D, when x's error stays inside it */
      const long E = err + (long)k0 + (long)D;
      mpfr_prec_t pt = (mpfr_prec_t)(mpfr_get_exp(x) - err + 8);
      if (pt < mpfr_get_prec(x)) pt = mpfr_get_prec(x);
      mpfr_set_prec(t, pt);
      mpfr_set_prec(y, pt);
      mpfr_mul_2ui(t, x, k0 + (u64)D, MPFR_RNDN);
      mpfr_set_ui_2exp(e, 1, E, MPFR_RNDN);
      mpfr_sub(y, t, e, MPFR_RNDD);
      mpfr_get_z(&a, y, MPFR_RNDD);
      mpfr_add(y, t, e, MPFR_RNDU);
      mpfr_get_z(&b, y, MPFR_RNDD);
      mpz_mul_2exp(&j, l, (u64)D);
      mpz_sub(&a, &a, &j);
      mpz_sub(&b, &b, &j);
      mpz_fdiv_q(&a, &a, &w);
      mpz_fdiv_q(&b, &b, &w);
      if (mpz_cmp(&a, &b) != 0 || mpz_sgn(&a) < 0 || mpz_sizeinbase(&a, 2) > (size_t)D) break;
      mpz_set(&J, &a);
      if (cell_wide(l, &w, (u64)D, &J, shift, &b)) continue;
      known = true;
      break;
    }
    if (known) {
      /* the first depth S in [1, D] where the test fails */
      u64 lo = 1, hi = (u64)D;
      while (lo < hi) {
        u64 mid = lo + (hi - lo) / 2;
        mpz_fdiv_q_2exp(&j, &J, (u64)D - mid);
        if (cell_wide(l, &w, mid, &j, shift, &b))
          lo = mid + 1;
        else
          hi = mid;
      }
      const u64 S = lo;
      /* wide at S - 1 on the chain of the confirmed cell: S comes first */
      mpz_fdiv_q_2exp(&j, &J, (u64)D - S + 1);
      const bool first = S == 1 || cell_wide(l, &w, S - 1, &j, shift, &b);
      mpz_fdiv_q_2exp(&j, &J, (u64)D - S);
      binrat_t L, R;
      binrat_init(&L);
      binrat_init(&R);
      mpz_mul_2exp(&L.m, l, S);
      mpz_addmul(&L.m, &j, &w);
      mpz_add(&R.m, &L.m, &w);
      L.k = R.k = (u32)(k0 + S);
      /* a root strictly inside: no midpoint above it was the root */
      if (first && !cell_wide(l, &w, S, &j, shift, &b) &&
          sign_eval_horner_binrat_bz(Q, &R, side) == r->sign_right &&
          sign_eval_horner_binrat_bz(Q, &L, side) == -r->sign_right) {
        if (mpz_sgn(&j) > 0) r->sign_left = -r->sign_right;
        binrat_set_c(&r->left, &L);
        binrat_set_c(&r->right, &R);
        done = true;
      }
    }
  }
  rn_bz_set_root(r);
  qk_scope_close();
  return done;
}

bool box_finite(const vect_ibfr *v) {
  for (u64 i = 0; i < v->dim; i++)
    if (!mpfr_number_p(&v->elts[i].left) || !mpfr_number_p(&v->elts[i].right)) return false;
  return true;
}

/* About the prec that test_prec_root_exact(r, prec) just passes. */
i64 record_bits(const rn_bz *r) {
  bz_t a, b, w, s;
  mpz_inits(&a, &b, &w, &s, (mpz_ptr)0);
  const u32 k = r->left.k > r->right.k ? r->left.k : r->right.k;
  mpz_mul_2exp(&a, &r->left.m, k - r->left.k);
  mpz_mul_2exp(&b, &r->right.m, k - r->right.k);
  mpz_sub(&w, &b, &a);
  if (mpz_sgn(&w) == 0) return (i64)1 << 26;
  mpz_add(&s, &a, &b);
  i64 top = mpz_sgn(&a) * mpz_sgn(&b) > 0 ? (i64)mpz_sizeinbase(&s, 2) : (i64)k + 2;
  i64 bits = top - (i64)mpz_sizeinbase(&w, 2) - 1;
  return bits > 0 ? bits : 0;
}

/* Bisections of a coordinate's root one by one before it jumps: the
 * coordinates met in practice need fewer. */
const u32 kCoordSingleSteps = 32;

/* Bits past which refine_coord stops: far beyond what any nonzero value
 * of N/D at a root of F needs (a root separation bound of F with the
 * sizes of D and N). */
i64 coord_bits_cap(const dup_bz *F, const dup_bz *D, const dup_bz *N, i32 prec) {
  u64 bits = 0;
  for (const dup_bz *P : {F, D, N})
    for (u64 i = 0; i < P->dim; i++) {
      u64 b = mpz_sizeinbase(&P->coeffs[i], 2);
      if (b > bits) bits = b;
    }
  u64 d = F->dim + D->dim + N->dim, lg = 1;
  while ((1ull << lg) <= d && lg < 63) lg++;
  i64 cap = (i64)prec + 4 * (i64)(d + 1) * (i64)(bits + lg + 2) + 4096;
  return cap > ((i64)1 << 26) ? (i64)1 << 26 : cap;
}

}  // namespace

extern "C" {

void qk_refine_root_linear(rn_bz *r, u32 prec, const dup_bz *Q) {
  /* exact steps while the ends have opposite signs, then the jump; the
   * steps again should the jump not tell */
  while (test_prec_root_exact(r, prec) && !rn_bz_is_point(r) &&
         mpz_sgn(&r->left.m) * mpz_sgn(&r->right.m) <= 0)
    dichot_rn_bz(r, Q);
  if (test_prec_root_exact(r, prec) && !jump_root(r, prec, Q)) refine_root_exact(r, prec, Q);
}

i64 qk_isole_sep_prec_cap(sup_bz *F, list_sup_bz *C, i32 P) {
  u64 bits = sup_bz_max_bits(F);
  for (list_sup_bz_node *n = C->head; n != nullptr; n = n->next) {
    u64 b = sup_bz_max_bits(n->elt);
    if (b > bits) bits = b;
  }
  i64 deg = sup_bz_degree(F);
  u64 d = deg < 0 ? 0 : (u64)deg, lg = 1;
  while ((1ull << lg) <= d + 1 && lg < 63) lg++;
  /* -log2 of the root separation of F is about d (bits + log d) */
  i64 cap = (i64)P + 2 * (i64)(d + 1) * (i64)(bits + lg + 2) + 2048;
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

void qk_isole_den_failed(void) {
  list_vect_ibfr_init(&qk_sols_eqs_u);
  list_vect_ibfr_init(&qk_sols_eqs);
  list_vect_ibfr_init(&qk_sols_ineqs);
  snprintf(qk_error, QK_ERROR_SIZE, "%s", "The RUR denominator vanishes at a root");
}

void qk_sols_check_finite(void) {
  if (strcmp(qk_error, "OK") != 0) return;
  for (list_vect_ibfr *L : {&qk_sols_eqs_u, &qk_sols_eqs, &qk_sols_ineqs})
    for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next)
      if (!box_finite(n->elt)) {
        list_vect_ibfr_init(&qk_sols_eqs_u);
        list_vect_ibfr_init(&qk_sols_eqs);
        list_vect_ibfr_init(&qk_sols_ineqs);
        snprintf(qk_error, QK_ERROR_SIZE, "%s", "A solution box has an infinite or NaN end");
        return;
      }
}

void refine_coord(ibfr_t *c, ibfr_t *d, rn_bz *r, const dup_bz *F, const dup_bz *D, const dup_bz *N,
                  i32 prec) {
  mpfr_prec_t p0 = bfr_prec_save();
  mpfr_prec_t q = p0;
  qk_scope_open();
  const i64 cap = coord_bits_cap(F, D, N, prec);
  mpfr_t w;
  mpfi_diam_rel_abs(w, c);
  /* w > 2^-prec, or no number while D's enclosure holds 0: one bisection
   * per step at first, then the root refined at once by the bits still
   * missing (the quotient's width follows the root's) */
  for (u32 step = 0; (!mpfr_number_p(w) || mpfr_cmp_ui_2exp(w, 1, -(mpfr_exp_t)prec) > 0) && q - p0 <= cap;
       step++) {
    if (step < kCoordSingleSteps) {
      q++;
      dichot_rn_bz(r, F);
    } else {
      const i64 have = record_bits(r);
      i64 miss = mpfr_number_p(w) ? (i64)mpfr_get_exp(w) + prec + 8 : have + 8;
      if (miss < 8) miss = 8;
      if (have + miss > (i64)1 << 26) break;
      qk_refine_root_linear(r, (u32)(have + miss), F);
      q += (mpfr_prec_t)miss;
    }
    mpfr_set_default_prec(q + 1);
    quotient_on(c, d, r, D, N);
    mpfi_diam_rel_abs(w, c);
    rn_bz_set_root(r);
    ibfr_set_root(c);
    ibfr_set_root(d);
    bfr_set_root(w);
    qk_scope_collect();
  }
  bfr_prec_restore(p0);
  rn_bz_set_root(r);
  ibfr_set_root(c);
  ibfr_set_root(d);
  qk_scope_close();
}

void qk_rafine_constr_rur(mat_ibfr *V, i32 from, i32 to, list_rn_bz *R, sup_bz *F, sup_bz *D,
                          list_sup_bz *L, i32 prec, i32 divided) {
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  dup_bz Fd, Dd;
  sup_bz_2_dup_bz(&Fd, F);
  sup_bz_2_dup_bz(&Dd, D);
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next)
    qk_refine_root_linear(n->elt, (u32)prec + 11, &Fd);
  bfr_prec_at_least((mpfr_prec_t)prec + 11);
  i32 i = from;
  for (list_sup_bz_node *l = L->head; l != nullptr && i < to; l = l->next, i++) {
    vect_ibfr *row = &V->rows[i];
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nRefine coord %d at roots ", i);
    if (l->elt->head == nullptr) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "/%d=0/", i);
      for (u64 j = 0; j < row->dim; j++) mpfi_set_ui(&row->elts[j], 0);
      continue;
    }
    dup_bz Nd;
    sup_bz_2_dup_bz(&Nd, l->elt);
    u64 j = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim; n = n->next, j++) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "(%d/%d %d)", (int)j, (int)R->count, prec);
      ibfr_t *c = &row->elts[j], *d = &V->rows[0].elts[j];
      if (divided == 0) mpfi_div(c, c, d);
      refine_coord(c, d, n->elt, &Fd, &Dd, &Nd, prec + 1);
    }
  }
  list_rn_bz_set_root(R);
  mat_ibfr_set_root(V);
  qk_scope_close();
  bfr_prec_restore(p0);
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
  } else if (qk3_enable_imp && P >= 256) {
    _i_qk3_isole_internal(R, &qk_pol_sf_u, D, &C, P + 1, Pc + 1, in01, I, 1, 1, 1, 1, m + 1, m + nv + 1,
                          refine, M);
  } else {
    mat_ibfr V;
    V.ncols = V.nrows = 0;
    V.rows = nullptr;
    qk_isole_up_noprec(&V, R, &qk_pol_sf_u, &C, 2, in01, I, M < 0 ? 0 : M);
    qk_list_rn_bz_truncate(R, M);
    /* a quotient over D = 0 has no finite box */
    const bool den_zero = qk_rur_den_vanishes(R, &qk_pol_sf_u, D) != 0;
    i32 p = P, s = 0;
    if (!den_zero) {
      qk_rafine_constr_rur(&V, m + 1, m + nv + 1, R, &qk_pol_sf_u, D, NV, p, 0);
      s = test_separation_rur_nosep(R, &V, &qk_sep_vector, m + 1, m + nv + 1, p);
      const i64 cap = qk_isole_sep_prec_cap(&qk_pol_sf_u, &C, P);
      while (s == 0 && (i64)p + 32 <= cap) {
        p += 32;
        qk_rafine_constr_rur(&V, m + 1, m + nv + 1, R, &qk_pol_sf_u, D, NV, p, 1);
        s = test_separation_rur_nosep(R, &V, &qk_sep_vector, m + 1, m + nv + 1, p);
      }
    }
    if (den_zero) {
      qk_isole_den_failed();
    } else if (s == 0) {
      qk_isole_sep_failed();
    } else {
      if (m > 0 && Pc >= 1) {
        qk_rafine_constr_rur(&V, 1, m + 1, R, &qk_pol_sf_u, D, NI, Pc, 0);
      } else {
        /* Unrefined, the values still are M/D: M alone has the wrong
         * sign wherever D is negative. */
        for (i32 i = 1; i <= m; i++)
          for (u64 j = 0; j < R->count; j++) mpfi_div(&V.rows[i].elts[j], &V.rows[i].elts[j], &V.rows[0].elts[j]);
      }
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

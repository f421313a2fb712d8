/* Conversions between numbers, intervals and vectors of them. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../runtime/qkfail.h"
#include "../runtime/qkgc.h"
#include "conv.h"

/* Bits of precision that hold m exactly, never below MPFR's minimum. */
static mpfr_prec_t conv_bits(const bz_t *m) {
  // A zero mantissa takes MPFR's minimum at once; otherwise the bit length of |m| is the precision
  // that holds m exactly, raised to the minimum when below it.
  if (mpz_sgn(m) == 0) return MPFR_PREC_MIN;
  size_t n = mpz_sizeinbase(m, 2);
  // A mantissa longer than MPFR allows fails through the collector's too-large path instead of
  // being rounded.
  if (n > (size_t)MPFR_PREC_MAX) qkgc_fail(QK_GC_TOO_LARGE);
  return n < (size_t)MPFR_PREC_MIN ? MPFR_PREC_MIN : (mpfr_prec_t)n;
}

void binrat_2_ibfr(ibfr_t *I, const binrat_t *b) {
  mpfr_prec_t p = mpfr_get_default_prec();
  // Zero is exact at any precision, so it skips the mantissa sizing.
  if (mpz_sgn(&b->m) == 0) {
    mpfi_init2(I, p);
    mpfi_set_ui(I, 0);
    return;
  }
  mpfr_prec_t n = conv_bits(&b->m);
  // The larger of the default and the mantissa's bits lets mpfi_set_z store m exactly, and
  // dividing by 2^k only moves the exponent, so both ends stay equal: m = 3, k = 2 gives [0.75,
  // 0.75].
  mpfi_init2(I, n > p ? n : p);
  mpfi_set_z(I, &b->m);
  if (b->k != 0) mpfi_div_2exp(I, I, b->k);
}

/* One end m/2^k rounded in direction rnd; exact at a precision that holds
 * m, since only the exponent changes. */
static void conv_end(mpfr_t x, const binrat_t *b, mpfr_rnd_t rnd) {
  if (b->k == QK_RN_INFINITE_K) {
    mpfr_set_inf(x, mpz_sgn(&b->m) < 0 ? -1 : 1);
    return;
  }
  // The left end is rounded down and the right end up, so the pair still encloses the value at any
  // precision.
  mpfr_set_z(x, &b->m, rnd);
  if (b->k != 0) mpfr_div_2ui(x, x, b->k, rnd);
}

/* Precision for an end: its exponent when that exceeds the mantissa's
 * size, else the size; an infinite end needs none. */
static mpfr_prec_t conv_end_prec(const binrat_t *b) {
  if (b->k == QK_RN_INFINITE_K) return MPFR_PREC_MIN;
  mpfr_prec_t n = conv_bits(&b->m);
  // An exponent above the mantissa's size sets the precision: m = 3 (2 bits) with k = 10 gives 10.
  if ((u64)b->k > (u64)n) {
    if ((u64)b->k > (u64)MPFR_PREC_MAX) qkgc_fail(QK_GC_TOO_LARGE);
    return (mpfr_prec_t)b->k;
  }
  return n;
}

void rn_bz_2_ibfr(ibfr_t *I, const rn_bz *r) {
  // mpfi_init takes the default precision, so it is raised to one that holds both ends, and p0 is
  // put back afterwards for the caller.
  mpfr_prec_t p0 = bfr_prec_save();
  mpfr_prec_t ql = conv_end_prec(&r->left), qr = conv_end_prec(&r->right);
  mpfr_prec_t p = ql > qr ? ql : qr;
  if (p < p0) p = p0;
  mpfr_set_default_prec(p);
  mpfi_init(I);
  conv_end(&I->left, &r->left, MPFR_RNDD);
  conv_end(&I->right, &r->right, MPFR_RNDU);
  // For a mirrored record mpfi_neg negates and swaps the ends, giving [-right, -left].
  if (r->side < 0) mpfi_neg(I, I);
  bfr_prec_restore(p0);
}

/* x = z*2^e exactly, as a rational. */
static void conv_mpfr_2_br(br_t *q, const mpfr_t x) {
  if (mpfr_zero_p(x)) {
    mpq_set_ui(q, 0, 1);
    return;
  }
  mpz_t z;
  mpz_init(z);
  // The exponent is negated as -(e + 1) + 1 so that the most negative exponent cannot overflow.
  mpfr_exp_t e = mpfr_get_z_2exp(z, x);
  mpq_set_z(q, z);
  if (e < 0)
    mpq_div_2exp(q, q, (mp_bitcnt_t)(-(e + 1)) + 1);
  else
    mpq_mul_2exp(q, q, (mp_bitcnt_t)e);
}

/* The two ends are exact rationals, so their halved sum is the midpoint
 * itself, not a rounding of it that could fall outside a thin interval. */
void ibfr_2_br(br_t *q, const ibfr_t *I) {
  // q starts at zero so that an infinite or NaN end, both rejected by mpfr_number_p, leaves 0.
  mpq_set_ui(q, 0, 1);
  if (!mpfr_number_p(&I->left) || !mpfr_number_p(&I->right)) return;
  mpq_t b;
  mpq_init(b);
  conv_mpfr_2_br(q, &I->left);
  conv_mpfr_2_br(b, &I->right);
  mpq_add(q, q, b);
  // The halving keeps lowest terms: [1, 2] gives (1 + 2)/2 = 3/2.
  mpq_div_2exp(q, q, 1);
}

void vect_ibfr_2_vect_br(vect_br *V, const vect_ibfr *W) {
  // V's entries must already be initialised; each one is overwritten.
  for (u64 i = 0; i < W->dim; i++) ibfr_2_br(&V->elts[i], &W->elts[i]);
}

void list_vect_ibfr_2_list_vect_br(list_vect_br *LB, const list_vect_ibfr *LI) {
  list_vect_br_init(LB);
  for (list_vect_ibfr_node *n = LI->head; n != nullptr; n = n->next) {
    vect_br *V = (vect_br *)qk_alloc(sizeof(vect_br), qk_default_heap);
    vect_br_init_d(V, (u32)n->elt->dim);
    vect_ibfr_2_vect_br(V, n->elt);
    list_vect_br_append(LB, V);
  }
}

/* ------------------------------------------------------ root records */

void dup_bz_to_dup_ibfr(dup_ibfr *D, const dup_bz *P) {
  u64 n = P->dim;
  // At most one zero leading coefficient is dropped: coefficients 1, 2, 0 give dim 2.
  if (n > 0 && mpz_sgn(&P->coeffs[n - 1]) == 0) n--;
  D->dim = 0;
  D->coeffs = NULL;
  D->shift = 0;
  // An empty polynomial, or one made only of a zero, leaves D empty with null coefficients.
  if (n == 0) return;
  // The size is checked before n * sizeof(ibfr_t) can overflow.
  if (n > QK_MAX_ALLOC / sizeof(ibfr_t)) qkgc_fail(QK_GC_TOO_LARGE);
  ibfr_t *a = (ibfr_t *)qk_alloc(n * sizeof(ibfr_t), qk_default_heap);
  for (u64 i = 0; i < n; i++) ibfr_init_bz(&a[i], &P->coeffs[i]);
  D->dim = n;
  D->coeffs = a;
}

void rn_bz_2_rn_ibfr(rn_ibfr *R, const rn_bz *r) {
  rn_ibfr_init(R);
  dup_bz_to_dup_ibfr(&R->pol, &r->pol);
  binrat_init_c(&R->left, &r->left);
  binrat_init_c(&R->right, &r->right);
  R->sign_left = r->sign_left;
  R->sign_right = r->sign_right;
  R->side = r->side;
}

void rn_ibfr_2_rn_bz(rn_bz *r, const rn_ibfr *R) {
  // r's polynomial stays as rn_bz_init made it; the interval polynomial is not carried back.
  rn_bz_init(r);
  binrat_init_c(&r->left, &R->left);
  binrat_init_c(&r->right, &R->right);
  r->sign_left = R->sign_left;
  r->sign_right = R->sign_right;
  r->side = R->side;
}

void list_rn_bz_2_list_rn_ibfr(list_rn_ibfr *L2, list_rn_bz *L) {
  list_rn_bz_node *n = L->head;
  list_rn_ibfr_init(L2);
  for (; n != NULL; n = n->next) {
    // Each new record is appended, so L2 keeps L's order.
    rn_ibfr *R = (rn_ibfr *)qk_alloc(sizeof(rn_ibfr), qk_default_heap);
    rn_bz_2_rn_ibfr(R, n->elt);
    list_rn_ibfr_append(L2, R);
  }
}

void list_rn_ibfr_2_list_rn_bz(list_rn_bz *L, list_rn_ibfr *L2) {
  list_rn_ibfr_node *n = L2->head;
  list_rn_bz_init(L);
  for (; n != NULL; n = n->next) {
    rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_ibfr_2_rn_bz(r, n->elt);
    list_rn_bz_append(L, r);
  }
}

/* ------------------------------------------------------------- boxes */

/* One box per record, each a copy of the scratch box v made by copy. */
static void boxes_of(list_vect_ibfr *B, list_rn_bz *R, vect_ibfr *(*copy)(const vect_ibfr *)) {
  list_vect_ibfr_init(B);
  vect_ibfr v;
  // One scratch vector with a single entry is refilled for each record, and the list holds what
  // copy returns from it.
  vect_ibfr_init_d(&v, 1);
  for (list_rn_bz_node *n = R->head; n != NULL; n = n->next) {
    rn_bz_2_ibfr(&v.elts[0], n->elt);
    list_vect_ibfr_append(B, copy(&v));
  }
}

void list_rn_bz_2_list_vect_ibfr(list_vect_ibfr *B, list_rn_bz *R) {
  boxes_of(B, R, vect_ibfr_copy);
}

void list_rn_bz_2_list_vect_ibfr_p(list_vect_ibfr *B, list_rn_bz *R) {
  boxes_of(B, R, vect_ibfr_copy_p);
}

void list_rn_bz_2_vect_ibfr(vect_ibfr *v, list_rn_bz *R) {
  // The size comes from R->count; no records give a null elts.
  v->dim = R->count;
  v->elts = R->count > 0 ? (ibfr_t *)qk_alloc(R->count * sizeof(ibfr_t), qk_default_heap) : nullptr;
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next, j++) rn_bz_2_ibfr(&v->elts[j], n->elt);
}

void list_vect_ibfr_2_array_double(double *out, list_vect_ibfr *B, i32 *count) {
  i32 j = 0;
  // mpfi_get_d gives the interval's midpoint; out needs one slot per vector, and an empty list
  // sets *count to 0.
  for (list_vect_ibfr_node *n = B->head; n != NULL; n = n->next, j++)
    out[j] = mpfi_get_d(&n->elt->elts[0]);
  *count = j;
}

void mat_bz_2_ibfr(mat_ibfr *Mi, mat_bz *M) {
  mat_ibfr_init_d(Mi, M->nrows, M->ncols);
  for (u32 a = 0; a < M->nrows; a++)
    for (u32 b = 0; b < M->ncols; b++) mpfi_set_z(&Mi->rows[a].elts[b], &M->rows[a].elts[b]);
}

/* Conversions between sparse polynomials and their other shapes. */
#include <gmp.h>
#include <math.h>
#include <mpfi.h>
#include <stdint.h>

#include "../algebra/pp.h"
#include "../domains/lzp.h"
#include "../domains/mlzp.h"
#include "../runtime/qkgc.h"
#include "sp_conv.h"

namespace {

template <class M>
M *conv_new_mon() {
  return (M *)qk_alloc(sizeof(M), qk_default_heap);
}

// The coefficient is initialised as a copy of c through mpz_init_set, so the monomial does not
// share c's limbs.
mon_upp_bz *conv_mon_bz(const bz_t *c, u32 e) {
  mon_upp_bz *m = conv_new_mon<mon_upp_bz>();
  mpz_init_set(&m->coef, c);
  m->deg = e;
  return m;
}

mon_upp_lzp *conv_mon_lzp(u32 c, u32 e) {
  mon_upp_lzp *m = conv_new_mon<mon_upp_lzp>();
  mon_upp_lzp_init(m);
  m->coef = c;
  m->deg = e;
  return m;
}

/* Dense arrays are indexed by degree: deg + 1 coefficients, counted in
 * 64 bits, must fit the u32 dimension and one heap block. */
u32 conv_dense_size(u64 deg) {
  u64 n = deg + 1;
  if (n > UINT32_MAX || n > QK_MAX_ALLOC / sizeof(bz_t)) qkgc_fail(QK_GC_TOO_LARGE);
  return (u32)n;
}

/* Terms of one degree are summed; dim ends at the highest nonzero
 * coefficient. */
void conv_fill_dense(dup_bz *P, sup_bz *S, u32 n) {
  dup_bz_init_d(P, n);
  for (list_mon_upp_bz_node *t = S->head; t != nullptr; t = t->next) {
    // Coefficients are addressed by degree, so a term of degree n or more has no slot and stops
    // with QK_GC_TOO_LARGE.
    if (t->elt->deg >= n) qkgc_fail(QK_GC_TOO_LARGE);
    mpz_add(&P->coeffs[t->elt->deg], &P->coeffs[t->elt->deg], &t->elt->coef);
  }
  // Trailing zero coefficients are trimmed, including those of terms that cancel: 3x^2 - 3x^2 + 1
  // with n = 3 ends with dim 1.
  u64 d = P->dim;
  while (d > 0 && mpz_sgn(&P->coeffs[d - 1]) == 0) d--;
  P->dim = d;
}

/* L := lcm of the denominators of a list of rational terms. */
template <class N>
void conv_lcm_den(bz_t *L, N *head) {
  mpz_set_ui(L, 1);
  for (N *t = head; t != nullptr; t = t->next) bz_dlcm(L, mpq_denref(&t->elt->coef));
}

/* c := (L/d)*n for the rational n/d. */
void conv_scale(bz_t *c, const bz_t *L, const br_t *q) {
  // The division is exact because L is a multiple of every denominator: with L = 6 and q = 2/3, c
  // = 2·2 = 4.
  mpz_divexact(c, L, mpq_denref(q));
  mpz_mul(c, c, mpq_numref(q));
}

}  // namespace

// Walks degrees upward and pushes only nonzero coefficients, each copied into a new monomial.
void dup_bz_2_sup_bz(sup_bz *S, const dup_bz *P) {
  list_mon_upp_bz_init(S);
  for (u64 i = 0; i < P->dim; i++)
    if (mpz_sgn(&P->coeffs[i]) != 0) list_mon_upp_bz_push(S, conv_mon_bz(&P->coeffs[i], (u32)i));
}

void sup_bz_2_dup_bz(dup_bz *P, sup_bz *S) {
  if (S->head == nullptr) {
    dup_bz_init(P);
    return;
  }
  // Sorts S in place, so the caller's list order changes; the head's degree then sets the array
  // size, and any term above it makes conv_fill_dense fail.
  list_mon_upp_bz_dsort(S);
  conv_fill_dense(P, S, conv_dense_size(S->head->elt->deg));
}

// Like sup_bz_2_dup_bz, but the array is sized by the bound n, giving n + 1 slots.
void sup_bz_2_dup_bz_2(dup_bz *P, sup_bz *S, u32 n) {
  list_mon_upp_bz_dsort(S);
  u32 size = conv_dense_size(n);
  if (alg_verb > 0)
    for (list_mon_upp_bz_node *t = S->head; t != nullptr; t = t->next)
      QK_OUTFILE(QK_STDERR, "\n Monome de degre %d %d\n", (int)t->elt->deg, (int)n);
  conv_fill_dense(P, S, size);
}

void sup_bz_2_sup_lzp(sup_lzp *Sp, const sup_bz *S) {
  u32 p = _lzp_prime;
  list_mon_upp_lzp_init(Sp);
  for (list_mon_upp_bz_node *t = S->head; t != nullptr; t = t->next) {
    // mpz_fdiv_ui gives a residue in [0, p) even for negative coefficients, e.g. -1 modulo 7 is 6;
    // zero residues are dropped and term order is kept.
    u32 r = (u32)mpz_fdiv_ui(&t->elt->coef, p);
    if (r == 0) continue;
    mon_upp_lzp *m = conv_new_mon<mon_upp_lzp>();
    m->coef = r;
    m->deg = t->elt->deg;
    list_mon_upp_lzp_append(Sp, m);
  }
}

void mon_pp_bz2mon_pp_lzp(mon_pp_lzp *d, const mon_pp_bz *s) {
  d->coef = bz_mod(&s->coef, _lzp_prime);
  pp_init_c(&d->deg, (pp *)&s->deg);
}

void smp_bz2smp_lzp(smp_lzp *d, const smp_bz *s) {
  list_mon_pp_lzp_init(d);
  for (list_mon_pp_bz_node *t = s->head; t != nullptr; t = t->next) {
    if (bz_mod(&t->elt->coef, _lzp_prime) == 0) continue; /* no zero term in a polynomial */
    mon_pp_lzp *m = conv_new_mon<mon_pp_lzp>();
    mon_pp_bz2mon_pp_lzp(m, t->elt);
    list_mon_pp_lzp_append(d, m);
  }
}

// The vector is indexed by degree and walked from its top index down, so terms are appended in
// decreasing degree.
void vect_lzp_2_sup_lzp(sup_lzp *S, const vect_lzp *v) {
  list_mon_upp_lzp_init(S);
  for (u64 i = v->dim; i-- > 0;)
    if (v->elts[i] != 0) list_mon_upp_lzp_append(S, conv_mon_lzp(v->elts[i], (u32)i));
}

void vect_lzp_2_diffsup_lzp(sup_lzp *S, const vect_lzp *v) {
  const u32 p = _lzp_prime;
  list_mon_upp_lzp_init(S);
  for (u64 i = v->dim; i-- > 1;)
    if (v->elts[i] != 0) {
      // This builds the derivative: index i becomes degree i - 1 with coefficient i·v[i] mod p,
      // and index 0 is skipped; with p = 5 the term at i = 5 vanishes and is left out.
      u32 c = lzp_mul_p((u32)(i % p), v->elts[i], p);
      if (c != 0) list_mon_upp_lzp_append(S, conv_mon_lzp(c, (u32)(i - 1)));
    }
}

void sup_lzp_2_sup_bz(sup_bz *S, const sup_lzp *Sp) {
  list_mon_upp_bz_init(S);
  for (list_mon_upp_lzp_node *t = Sp->head; t != nullptr; t = t->next) {
    mon_upp_bz *m = conv_new_mon<mon_upp_bz>();
    mpz_init_set_ui(&m->coef, t->elt->coef);
    m->deg = t->elt->deg;
    list_mon_upp_bz_append(S, m);
  }
}

mon_upp_mlzp *mon_upp_bz2mon_upp_mlzp(mon_upp_bz *m) {
  mon_upp_mlzp *r = conv_new_mon<mon_upp_mlzp>();
  mlzp_init(&r->coef);
  // One coefficient holds an image modulo each of the _mlzpnb primes in _mlzpt; a term is kept
  // even when every image is zero.
  for (u32 j = 0; j < _mlzpnb; j++) r->coef[j] = (u32)mpz_fdiv_ui(&m->coef, _mlzpt[j]);
  r->deg = m->deg;
  return r;
}

void sup_bz_2_sup_mlzp(sup_mlzp *Sm, const sup_bz *S) {
  list_mon_upp_mlzp_init(Sm);
  for (list_mon_upp_bz_node *t = S->head; t != nullptr; t = t->next)
    list_mon_upp_mlzp_append(Sm, mon_upp_bz2mon_upp_mlzp(t->elt));
}

// Z is appended to, not initialised: the caller prepares it, as list_smp_br_2_list_smp_bz does.
void smp_br_2_smp_bz(smp_bz *Z, const smp_br *Q) {
  bz_t L;
  mpz_init(&L);
  conv_lcm_den(&L, Q->head);
  // Every coefficient is scaled by the same L, so the result is an integer multiple of Q: 1/2 x +
  // 2/3 y gives L = 6 and 3x + 4y.
  for (list_mon_pp_br_node *t = Q->head; t != nullptr; t = t->next) {
    mon_pp_bz *m = conv_new_mon<mon_pp_bz>();
    mon_pp_bz_init(m);
    conv_scale(&m->coef, &L, &t->elt->coef);
    pp_set_c(&m->deg, &t->elt->deg);
    list_mon_pp_bz_append(Z, m);
  }
}

void list_smp_br_2_list_smp_bz(list_smp_bz *LZ, const list_smp_br *LQ) {
  list_smp_bz_init(LZ);
  for (list_smp_br_node *n = LQ->head; n != nullptr; n = n->next) {
    smp_bz *Z = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
    list_mon_pp_bz_init(Z);
    smp_br_2_smp_bz(Z, n->elt);
    list_smp_bz_append(LZ, Z);
  }
}

void vect_bz_2_sup_bz(sup_bz *S, const vect_bz *v) {
  list_mon_upp_bz_init(S);
  // Element j gets degree dim - 1 - j, so elts[0] leads: [2, 0, 5] gives 2x^2 + 5, and a dim up to
  // 2^32 keeps every degree within u32.
  if (v->dim > (u64)UINT32_MAX + 1) qkgc_fail(QK_GC_TOO_LARGE);
  for (u64 j = 0; j < v->dim; j++)
    if (mpz_sgn(&v->elts[j]) != 0)
      list_mon_upp_bz_append(S, conv_mon_bz(&v->elts[j], (u32)(v->dim - 1 - j)));
}

void smp_bz_2_sup_bz(sup_bz *S, const smp_bz *P, u32 v, i32 skip) {
  list_mon_upp_bz_init(S);
  list_mon_pp_bz_node *t = P->head;
  // A nonzero skip drops the head term; degrees in other variables are discarded, so terms of
  // equal degree in v are not merged.
  if (skip != 0 && t != nullptr) t = t->next;
  for (; t != nullptr; t = t->next)
    list_mon_upp_bz_append(S, conv_mon_bz(&t->elt->coef, pp_getdeg(&t->elt->deg, v)));
}

void list_smp_bz_2_list_sup_bz(list_sup_bz *LS, const list_smp_bz *LP, u32 v, i32 skip) {
  list_sup_bz_init(LS);
  for (list_smp_bz_node *n = LP->head; n != nullptr; n = n->next) {
    sup_bz *S = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    smp_bz_2_sup_bz(S, n->elt, v, skip);
    list_sup_bz_append(LS, S);
  }
}

u32 get_uni(pp *m) { return pp_isunivariate(m); }

void dshift_sup_bz(sup_bz *S, const sup_bz *A) {
  list_mon_upp_bz_init(S);
  for (list_mon_upp_bz_node *t = A->head; t != nullptr; t = t->next) {
    // Shifting multiplies by x; a degree of UINT32_MAX would wrap to 0, so it is refused.
    if (t->elt->deg == UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
    list_mon_upp_bz_append(S, conv_mon_bz(&t->elt->coef, t->elt->deg + 1));
  }
}

void sup_bz_2_sup_ibfr(sup_ibfr *I, const sup_bz *S) {
  for (list_mon_upp_bz_node *t = S->head; t != nullptr; t = t->next) {
    mon_upp_ibfr *m = conv_new_mon<mon_upp_ibfr>();
    mon_upp_ibfr_init(m);
    mpfi_set_z(&m->coef, &t->elt->coef);
    m->deg = t->elt->deg;
    list_mon_upp_ibfr_append(I, m);
  }
}

void list_sup_bz_2_list_sup_ibfr(list_sup_ibfr *LI, const list_sup_bz *LS) {
  list_sup_ibfr_init(LI);
  for (list_sup_bz_node *n = LS->head; n != nullptr; n = n->next) {
    sup_ibfr *I = (sup_ibfr *)qk_alloc(sizeof(sup_ibfr), qk_default_heap);
    list_mon_upp_ibfr_init(I);
    sup_bz_2_sup_ibfr(I, n->elt);
    list_sup_ibfr_append(LI, I);
  }
}

i32 array_double_2_sup_bz(sup_bz *P, const double *a, i32 n) {
  list_mon_upp_bz_init(P);
  for (i32 i = 0; i < n; i++)
    if (!isfinite(a[i])) return 0;
  if (n <= 0) return 1;
  br_t *A = (br_t *)qk_alloc((u64)n * sizeof(br_t), qk_default_heap);
  bz_t L;
  mpz_init_set_ui(&L, 1);
  for (i32 i = 0; i < n; i++) {
    mpq_init(&A[i]);
    // A finite double is a dyadic rational, so each denominator is a power of 2: {0.5, 0.25} gives
    // L = 4 and 2 + x.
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

// dx and dy are only ever raised, so the caller sets their starting values; only variables 0 and 1
// are read.
void max_degs(const smp_bz *P, u32 *dx, u32 *dy) {
  for (list_mon_pp_bz_node *t = P->head; t != nullptr; t = t->next) {
    u32 a = pp_getdeg((pp *)&t->elt->deg, 0), b = pp_getdeg((pp *)&t->elt->deg, 1);
    if (a > *dx) *dx = a;
    if (b > *dy) *dy = b;
  }
}

void smp_bz_2_mat_bz(mat_bz *M, smp_bz *P) {
  u32 dx = 0, dy = 0;
  max_degs(P, &dx, &dy);
  /* the matrix is dense: refuse what the 32-bit counts cannot hold */
  if (dx >= 0xffffffffu || dy >= 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
  // Row a is the degree in variable 0 and column b the degree in variable 1: 3x^2y + 1 gives a 3
  // by 2 matrix with M[2][1] = 3 and M[0][0] = 1.
  mat_bz_init_d(M, dx + 1, dy + 1);
  /* an unsorted or unmerged polynomial may repeat a monomial: its terms
   * add up */
  for (list_mon_pp_bz_node *t = P->head; t != nullptr; t = t->next) {
    u32 a = pp_getdeg(&t->elt->deg, 0), b = pp_getdeg(&t->elt->deg, 1);
    mpz_add(&M->rows[a].elts[b], &M->rows[a].elts[b], &t->elt->coef);
  }
}

void smp_bz_swap_vars(smp_bz *P) {
  // With fewer than two variables there is nothing to swap; terms are not reordered after the
  // swap.
  if (default_pp_ring.nvars < 2) return;
  for (list_mon_pp_bz_node *t = P->head; t != nullptr; t = t->next) {
    /* a fresh vector: a power product may be shared between terms */
    pp q;
    pp_init_c(&q, &t->elt->deg);
    u32 a = pp_getdeg(&q, 0), b = pp_getdeg(&q, 1);
    pp_setdeg(&q, 0, b);
    pp_setdeg(&q, 1, a);
    pp_recomp_degs(&q);
    t->elt->deg = q;
  }
}

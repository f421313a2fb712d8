/* Lifting of mlzp vectors and matrices prime after prime, and its
 * combination with residues known modulo another modulus. */
#include <gmp.h>

#include "chineese.h"

namespace {

/* Entry k of a vector, or of a matrix visited column by column and row
 * by row, with the index of its flag. */
template <class D>
struct vect_walk {
  qk_vect<D> *v;
  u64 size() const { return v->dim; }
  typename D::T *at(u64 k) const { return &v->elts[k]; }
  u64 flag(u64 k) const { return k; }
};
template <class D>
struct mat_walk {
  qk_mat<D> *m;
  u64 size() const { return (u64)m->nrows * m->ncols; }
  typename D::T *at(u64 k) const { return &m->rows[k % m->nrows].elts[k / m->nrows]; }
  u64 flag(u64 k) const { return (u64)m->ncols * (k % m->nrows) + k / m->nrows; }
};

/* V := U lifted modulo M, the product of the ring's primes: residue 0 of
 * every entry, then each further prime folded into the open entries with
 * the Bezout cofactors of (M, p) computed once. */
template <class WZ, class WM>
void lmzp_chineese(WZ V, WM U, bz_t *M, const i32 *flags) {
  const u64 n = U.size();
  for (u64 k = 0; k < n; k++) mpz_set_ui(V.at(k), (*U.at(k))[0]);
  mpz_init_set_ui(M, _mlzpt[0]);
  mpz_t g, s, t, a, b, Mp;
  mpz_inits(g, s, t, a, b, Mp, NULL);
  for (u32 i = 1; i < _mlzpnb; i++) {
    mpz_set_ui(Mp, _mlzpt[i]);
    mpz_gcdext(g, s, t, M, Mp);
    mpz_mul(a, s, M);
    mpz_mul(b, t, Mp);
    mpz_mul(Mp, M, Mp);
    for (u64 k = 0; k < n; k++)
      if (flags[U.flag(k)]) bz_chineese_ui(V.at(k), a, (*U.at(k))[i], b, Mp);
    mpz_set(M, Mp);
  }
}

/* V (modulo A) := the value modulo A P agreeing with V modulo A and with
 * W = U lifted modulo P; W is a new zero container of U's shape. */
template <class WZ, class WM>
void bz_chineese_walk(WZ V, WZ W, WM U, bz_t *A, const i32 *flags) {
  mpz_t P, g, s, t, a, b, AP;
  lmzp_chineese(W, U, P, flags);
  mpz_inits(g, s, t, a, b, AP, NULL);
  mpz_gcdext(g, s, t, A, P);
  mpz_mul(a, s, A);
  mpz_mul(b, t, P);
  mpz_mul(AP, A, P);
  for (u64 k = 0; k < U.size(); k++)
    if (flags[U.flag(k)]) bz_chineese(V.at(k), a, W.at(k), b, AP);
  mpz_set(A, AP);
}

}  // namespace

void vect_mlzp2vect_bz(vect_bz *V, const vect_mlzp *U, u32 col) {
  for (u64 i = 0; i < U->dim; i++) mpz_set_ui(&V->elts[i], U->elts[i][col]);
}

void vect_lmzp_chineese(vect_bz *V, const vect_mlzp *U, bz_t *M, const i32 *flags) {
  lmzp_chineese(vect_walk<qk_dom_bz>{V}, vect_walk<qk_dom_mlzp>{(vect_mlzp *)U}, M, flags);
}

void mat_lmzp_chineese(mat_bz *V, const mat_mlzp *U, bz_t *M, const i32 *flags) {
  lmzp_chineese(mat_walk<qk_dom_bz>{V}, mat_walk<qk_dom_mlzp>{(mat_mlzp *)U}, M, flags);
}

void vect_bz_chineese(vect_bz *V, const vect_mlzp *U, bz_t *A, const i32 *flags) {
  vect_bz W;
  vect_bz_init_d(&W, (u32)U->dim);
  bz_chineese_walk(vect_walk<qk_dom_bz>{V}, vect_walk<qk_dom_bz>{&W},
                   vect_walk<qk_dom_mlzp>{(vect_mlzp *)U}, A, flags);
}

void mat_bz_chineese(mat_bz *V, const mat_mlzp *U, bz_t *A, const i32 *flags) {
  mat_bz W;
  mat_bz_init_d(&W, U->nrows, U->ncols);
  bz_chineese_walk(mat_walk<qk_dom_bz>{V}, mat_walk<qk_dom_bz>{&W},
                   mat_walk<qk_dom_mlzp>{(mat_mlzp *)U}, A, flags);
}

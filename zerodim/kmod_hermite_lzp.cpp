/* Diagonalisation of the Hermite quadratic form modulo the current prime,
 * by symmetric Gaussian elimination with diagonal and off-diagonal
 * pivots. Only the trailing block (rows and columns from the current
 * step on) stays symmetric and is read. */
#include "../algebra/qk_mat_impl.h"
#include "hermite_lzp.h"

typedef qk_vect_ops<qk_dom_lzp> VL;

static inline u32 &H_(mat_lzp *H, u32 r, u32 c) { return H->rows[r].elts[c]; }

static inline void swap_u32(u32 &a, u32 &b) {
  u32 t = a;
  a = b;
  b = t;
}

void setSwap(u32 k, u32 i, mat_lzp *H) {
  u32 n = H->nrows;
  for (u32 c = i; c < n; c++) swap_u32(H_(H, i, c), H_(H, k, c));
  for (u32 r = i; r < n; r++) swap_u32(H_(H, r, i), H_(H, r, k));
}

i32 setFEDNN(u32 i, mat_lzp *H) {
  for (u32 k = i; k < H->nrows; k++)
    if (H_(H, k, k) != 0) {
      if (k != i) setSwap(k, i, H);
      return 1;
    }
  return 0;
}

void setDoubleSwap(u32 j, u32 l, u32 i, mat_lzp *H) {
  u32 n = H->nrows;
  for (u32 c = i; c < n; c++) {
    swap_u32(H_(H, i, c), H_(H, j, c));
    swap_u32(H_(H, i + 1, c), H_(H, l, c));
  }
  for (u32 r = i; r < n; r++) {
    swap_u32(H_(H, r, i), H_(H, r, j));
    swap_u32(H_(H, r, i + 1), H_(H, r, l));
  }
}

i32 setFEMNN(u32 i, mat_lzp *H) {
  u32 n = H->nrows;
  if (i + 1 >= n) return 0;
  for (u32 j = i; j < n; j++)
    for (u32 l = j + 1; l < n; l++)
      if (H_(H, j, l) != 0) {
        setDoubleSwap(j, l, i, H);
        return 1;
      }
  return 0;
}

/* x_i := x_i + x_{i+1} when both diagonal entries are 0: the new
 * diagonal entry 2*H[i][i+1] is a pivot since p is odd. */
static void qf_offdiag_step(u32 i, mat_lzp *H) {
  const u32 p = _lzp_prime, n = H->nrows;
  H_(H, i, i) = lzp_add_p(H_(H, i, i + 1), H_(H, i, i + 1), p);
  for (u32 j = i + 1; j < n; j++) {
    H_(H, i, j) = lzp_add_p(H_(H, i, j), H_(H, i + 1, j), p);
    H_(H, j, i) = H_(H, i, j);
  }
}

/* Row k mirrored into column k over the trailing block. */
static void qf_mirror(u32 k, mat_lzp *H) {
  for (u32 l = k; l < H->nrows; l++) H_(H, l, k) = H_(H, k, l);
}

static void qf_reduce(vect_lzp *d, mat_lzp *H, int fraction_free) {
  const u32 p = _lzp_prime, n = H->nrows;
  if (n == 0) return;
  u32 i = 0, a = 1;
  int go = 1;
  while (i + 1 < n && go) {
    if (setFEDNN(i, H)) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "%lu ", (unsigned long)i);
      const u32 piv = H_(H, i, i);
      if (fraction_free) {
        for (u32 k = i + 1; k < n; k++) {
          VL::dcomb(&H->rows[k], piv, lzp_neg_p(H_(H, i, k), p), &H->rows[i], k, n);
          VL::dexactdiv_c(&H->rows[k], a, k, n);
          qf_mirror(k, H);
        }
        a = piv;
      } else {
        const u32 c = _i_inv_lzp(piv, p);
        for (u32 k = i + 1; k < n; k++) {
          u32 e = lzp_neg_p(lzp_mul_p(H_(H, i, k), c, p), p);
          if (e != 0) VL::dscalarmuladd(&H->rows[k], e, &H->rows[i], k, n);
          qf_mirror(k, H);
        }
      }
      d->elts[i] = piv;
      i++;
    } else if (setFEMNN(i, H)) {
      qf_offdiag_step(i, H);
    } else {
      go = 0;
    }
  }
  if (i == n - 1) d->elts[n - 1] = H_(H, n - 1, n - 1);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n");
}

void reduceQFF(vect_lzp *d, mat_lzp *H) { qf_reduce(d, H, 0); }
void reduceQFR(vect_lzp *d, mat_lzp *H) { qf_reduce(d, H, 1); }

/* Residues have no gcd: each entry reports it and nothing changes. */
void quadratic_simplify(mat_lzp *H) {
  for (u32 i = 0; i < H->nrows; i++)
    for (u32 j = 0; j < H->ncols; j++) qk_not_defined("lzp_gcd");
}

u32 rankRQF(vect_lzp *d) {
  u32 r = 0;
  for (u64 i = 0; i < d->dim; i++) r += d->elts[i] != 0;
  return r;
}

u32 ncr_lzp(vect_lzp *d) { return rankRQF(d); }

void reduced_hermite_lzp(vect_lzp *d, st_lzp *st) {
  const u32 D = st->dim;
  mat_lzp H;
  u32 e;
  qk_mat_ops<qk_dom_lzp>::init_d(&H, D, D);
  st_pp_lzp_compute_hermite(&e, &H, st);
  if (time_verb > 1) print_infos("Table (Hermite)");
  if (HAS_GCD_lzp()) quadratic_simplify(&H);
  VL::init_d(d, D);
  if (HAS_GCD_lzp())
    reduceQFR(d, &H);
  else
    reduceQFF(d, &H);
  if (time_verb > 1) print_infos("Hermite (Reduction)");
}

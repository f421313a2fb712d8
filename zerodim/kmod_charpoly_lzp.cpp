/* Characteristic and minimal polynomials modulo the current word prime,
 * and the word-residue kernels that the mlzp module runs prime by prime. */
#include "charpoly_impl.h"

typedef qk_charpoly_ops<qk_dom_lzp> qk_cp_lzp;

/* Rows and columns j and i+1 exchanged bring the first nonzero entry of
 * column i below the diagonal to the subdiagonal; every row k below it is
 * then cleared by row k -= m_k row i+1, and the similarity is completed by
 * column i+1 += sum m_k column k. Those eliminations commute, so all row
 * steps go first and the column step runs as one dot product per row,
 * read along the rows. Column i of the cleared rows keeps its old entry:
 * it lies below the subdiagonal and is never read again. */
void qk_dhessenberg_p(mat_lzp *A, u32 p) {
  constexpr u32 BLK = 256;
  const u32 n = A->nrows;
  const u64 K = qk_lzp_lazy_k(p);
  u32 w[BLK];
  for (u32 i = 0; i + 2 <= n; i++) {
    if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[%u]", i);
    u32 j = i + 1;
    while (j < n && A->rows[j].elts[i] == 0) j++;
    if (j == n) continue;
    if (j > i + 1) {
      mat_lzp_swapRow(A, j, i + 1);
      qk_cp_lzp::swapCol(A, j, i + 1);
    }
    const u32 a = A->rows[i + 1].elts[i], ainv = _i_inv_lzp(a, p);
    const u32 *P1 = A->rows[i + 1].elts;
    /* the multipliers stand in column i meanwhile */
    for (u32 k = i + 2; k < n; k++) {
      qk_check_interrupt();
      u32 *Rk = A->rows[k].elts;
      if (Rk[i] == 0) continue;
      const u32 m = lzp_mul_p(Rk[i], ainv, p);
      const qk_lzp_mulc c = qk_lzp_mulc_make(p - m, p);
      for (u32 col = i + 1; col < n; col++) Rk[col] = lzp_add_p(Rk[col], qk_lzp_mulc_apply(c, P1[col]), p);
      Rk[i] = m;
    }
    for (u32 k0 = i + 2; k0 < n; k0 += BLK) {
      const u32 nb = n - k0 < BLK ? n - k0 : BLK;
      u32 any = 0;
      for (u32 k = 0; k < nb; k++) any |= (w[k] = A->rows[k0 + k].elts[i]);
      if (any == 0) continue;
      for (u32 l = 0; l < n; l++) {
        u32 *Rl = A->rows[l].elts;
        const u32 *x = Rl + k0;
        u64 acc = 0;
        u32 k = 0;
        for (; k + 2 <= nb; k += 2) acc = qk_lzp_lazy_add(acc, (u64)x[k] * w[k] + (u64)x[k + 1] * w[k + 1], K);
        if (k < nb) acc = qk_lzp_lazy_add(acc, (u64)x[k] * w[k], K);
        Rl[i + 1] = lzp_add_p(Rl[i + 1], (u32)(acc % p), p);
      }
    }
    for (u32 k = i + 2; k < n; k++) {
      u32 *Rk = A->rows[k].elts;
      if (Rk[i] != 0) Rk[i] = lzp_mul_p(Rk[i], a, p);
    }
  }
}

/* p_m = (T - h_mm) p_{m-1} - sum_j (h_{m-j+1,m-j} ... h_{m,m-1}) h_{m-j,m} p_{m-j-1}
 * (1-based). p_m has m + 1 coefficients, so the table is a triangle, row m
 * at offset m(m+1)/2; the result is its last row. The sum over j is held
 * unreduced per coefficient; once a subdiagonal entry is 0 every later
 * term vanishes. */
void qk_hesspoly_p(vect_lzp *r, const mat_lzp *H, u32 p) {
  const u64 n = H->nrows;
  const u64 K = qk_lzp_lazy_k(p);
  /* the last row is a block of its own: it is the result, which callers
   * register as a whole block */
  u32 *tri = (u32 *)qk_alloc(n * (n + 1) / 2 * sizeof(u32) + sizeof(u32), qk_default_heap);
  u32 *last = (u32 *)qk_alloc((n + 1) * sizeof(u32), qk_default_heap);
  u64 *acc = (u64 *)qk_alloc((n + 1) * sizeof(u64), qk_default_heap);
  auto row = [&](u64 m) { return m == n ? last : tri + m * (m + 1) / 2; };
  row(0)[0] = 1;
  for (u64 m = 1; m <= n; m++) {
    qk_check_interrupt();
    u32 *Pm = row(m);
    const u32 *Q = row(m - 1);
    const u32 h = H->rows[m - 1].elts[m - 1];
    if (h != 0) {
      const qk_lzp_mulc c = qk_lzp_mulc_make(p - h, p);
      Pm[0] = qk_lzp_mulc_apply(c, Q[0]);
      for (u64 i = 1; i < m; i++) Pm[i] = lzp_add_p(Q[i - 1], qk_lzp_mulc_apply(c, Q[i]), p);
    } else {
      Pm[0] = 0;
      for (u64 i = 1; i < m; i++) Pm[i] = Q[i - 1];
    }
    Pm[m] = Q[m - 1];
    if (m < 2) continue;
    for (u64 c = 0; c + 1 < m; c++) acc[c] = 0;
    u32 t = 1;
    for (u64 j = 1; j < m; j++) {
      t = lzp_mul_p(t, H->rows[m - j].elts[m - j - 1], p);
      if (t == 0) break;
      const u64 d = lzp_mul_p(t, H->rows[m - j - 1].elts[m - 1], p);
      if (d == 0) continue;
      const u32 *S = row(m - j - 1);
      for (u64 c = 0; c < m - j; c++) acc[c] = qk_lzp_lazy_add(acc[c], d * S[c], K);
    }
    for (u64 c = 0; c + 1 < m; c++) Pm[c] = lzp_sub_p(Pm[c], (u32)(acc[c] % p), p);
  }
  r->dim = n + 1;
  r->elts = row(n);
}

/* The copy and the work space go with the scope; only r is kept. */
static void charpoly_in_scope(vect_lzp *r, mat_lzp *A, int in_place) {
  mark_heap(qk_default_heap);
  mat_lzp C;
  if (!in_place) mat_lzp_init_c(&C, A);
  mat_lzp *H = in_place ? A : &C;
  const u32 p = _lzp_prime;
  qk_dhessenberg_p(H, p);
  qk_hesspoly_p(r, H, p);
  vect_lzp_set_root(r);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

QK_CHARPOLY_DEFINE(lzp, charpoly_in_scope)

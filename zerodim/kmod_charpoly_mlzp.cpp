/* Characteristic and minimal polynomials modulo the primes of the mlzp
 * ring. */
#include "../runtime/qkfail.h"
#include "charpoly_impl.h"

typedef qk_charpoly_ops<qk_dom_mlzp> qk_cp_mlzp;

/* One word-residue copy of A alive at a time: prime t's residues are
 * reduced to Hessenberg form there and its polynomial written into
 * residue t of r (and, for back, the Hessenberg form into A). */
static void charpoly_by_prime(vect_mlzp *r, mat_mlzp *A, int back) {
  const u32 n = A->nrows, nb = _mlzpnb;
  if (n == 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE); /* n + 1 entries */
  vect_mlzp_init_d(r, n + 1);
  mark_heap(qk_default_heap);
  mat_lzp W;
  mat_lzp_init_d(&W, n, n);
  for (u32 t = 0; t < nb; t++) {
    const u32 p = _mlzpt[t];
    for (u32 i = 0; i < n; i++)
      for (u32 j = 0; j < n; j++) W.rows[i].elts[j] = A->rows[i].elts[j][t];
    mark_heap(qk_default_heap);
    qk_dhessenberg_p(&W, p);
    if (back)
      for (u32 i = 0; i < n; i++)
        for (u32 j = 0; j < n; j++) A->rows[i].elts[j][t] = W.rows[i].elts[j];
    vect_lzp c;
    qk_hesspoly_p(&c, &W, p);
    for (u32 k = 0; k <= n; k++) r->elts[k][t] = c.elts[k];
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

extern "C" {

void mat_mlzp_swapCol(mat_mlzp *A, u32 i, u32 j) { qk_cp_mlzp::swapCol(A, i, j); }

void charpoly_mlzp(vect_mlzp *r, const mat_mlzp *A) { charpoly_by_prime(r, (mat_mlzp *)A, 0); }

void dcharpoly_mlzp(vect_mlzp *r, mat_mlzp *A) { charpoly_by_prime(r, A, 1); }

void minpoly_mlzp(vect_mlzp *r, const mat_mlzp *A) { qk_cp_mlzp::minpoly_kept(r, A); }
}

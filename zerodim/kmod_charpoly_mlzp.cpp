/* Characteristic and minimal polynomials modulo the primes of the mlzp
 * ring. */
#include "../runtime/qkfail.h"
#include "charpoly_impl.h"

/* One word-residue copy of A alive at a time: prime t's residues are
 * reduced to Hessenberg form there and its polynomial written into
 * residue t of r (and, in place, the Hessenberg form into A). */
static void charpoly_by_prime(vect_mlzp *r, mat_mlzp *A, int in_place) {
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
    if (in_place)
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

QK_CHARPOLY_DEFINE(mlzp, charpoly_by_prime)

/* What the lzp and mlzp modules of charpoly.h share: the word-residue
 * kernels modulo an explicit prime (so that the mlzp module runs them
 * prime by prime without touching _lzp_prime), the column exchange and
 * the Krylov minimal polynomial written once over the domain. */
#ifndef QK_CHARPOLY_IMPL_H
#define QK_CHARPOLY_IMPL_H

#include <type_traits>

#include "charpoly.h"
#include "gred_impl.h"

/* A := an upper Hessenberg matrix similar to A modulo p, in place. */
void qk_dhessenberg_p(mat_lzp *A, u32 p);
/* r := det(T I - H) of the upper Hessenberg H modulo p: n + 1 entries
 * on the default heap. */
void qk_hesspoly_p(vect_lzp *r, const mat_lzp *H, u32 p);

template <class D>
struct qk_charpoly_ops {
  QK_MAT_TYPES(D)
  typedef qk_gred_ops<D> GO;
  static constexpr bool MLZP = std::is_same<D, qk_dom_mlzp>::value;

  static void swapCol(M *A, u32 i, u32 j) {
    if (i == j) return;
    T t;
    if constexpr (MLZP) mlzp_init(&t);
    for (u32 r = 0; r < A->nrows; r++) {
      T *e = A->rows[r].elts;
      if constexpr (MLZP) {
        /* the residue arrays stay where they are; their contents move */
        mlzp_set_c(&t, &e[i]);
        mlzp_set_c(&e[i], &e[j]);
        mlzp_set_c(&e[j], &t);
      } else {
        t = e[i];
        e[i] = e[j];
        e[j] = t;
      }
    }
  }

  /* w := A v, into w's own entries; acc holds nb sums, then the nb
   * lazy-reduction constants. */
  static void matvec(V *w, const M *A, const V *v, u64 *acc) {
    const u32 n = A->nrows;
    if constexpr (MLZP) {
      const u32 nb = _mlzpnb;
      const u64 *K = acc + nb;
      for (u32 i = 0; i < n; i++) {
        for (u32 t = 0; t < nb; t++) acc[t] = 0;
        const mlzp *Ai = A->rows[i].elts;
        for (u32 c = 0; c < A->ncols; c++) {
          const u32 *a = Ai[c], *x = v->elts[c];
          for (u32 t = 0; t < nb; t++) acc[t] = qk_lzp_lazy_add(acc[t], (u64)a[t] * x[t], K[t]);
        }
        u32 *o = w->elts[i];
        for (u32 t = 0; t < nb; t++) o[t] = (u32)(acc[t] % _mlzpt[t]);
      }
    } else {
      mat_lzp_mul_vect(w, A, v, 0, n, 0, A->ncols);
    }
  }

  /* minpoly in a scope of its own: only r survives (and, over mlzp, the
   * residue arrays of its entries, which r's type does not register). */
  static void minpoly_kept(V *r, const M *A) {
    mark_heap(qk_default_heap);
    minpoly(r, A);
    qk_vect_ops<D>::set_root(r);
    if constexpr (MLZP)
      for (u64 i = 0; i < r->dim; i++) mlzp_set_root(&r->elts[i]);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }

  static void minpoly(V *r, const M *A) {
    const u32 n = A->nrows;
    if (n == 0) { /* the empty matrix: det of the 0 x 0 block is 1 */
      VO::init_d(r, 1);
      D::set_i(&r->elts[0], 1);
      return;
    }
    M m, b, x;
    V v, w;
    MO::init_d(&m, n, n);
    MO::init_d(&b, n, 1);
    MO::init_d(&x, n, 1);
    VO::init_d(&v, n);
    VO::init_d(&w, n);
    D::set_i(&v.elts[0], 1);
    u64 *acc = nullptr;
    if constexpr (MLZP) {
      acc = (u64 *)qk_alloc((u64)_mlzpnb * 2 * sizeof(u64), qk_default_heap);
      for (u32 t = 0; t < _mlzpnb; t++) acc[_mlzpnb + t] = qk_lzp_lazy_k(_mlzpt[t]);
    }

    qk_gred<D> g;
    GO::init_dmb(&g, &m, &b);
    GO::fullReduction(&g);
    GO::set_NbElemM(&g, 0);
    GO::set_NbElemB(&g, 0);
    GO::fullReduction(&g);
    GO::addColToM(&g, &v);

    u32 k = 0;
    while (g.rank == g.nbElemM && g.rank < n) {
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[%u]", k);
      k++;
      qk_check_interrupt();
      matvec(&w, A, &v, acc);
      GO::addColToM(&g, &w);
      V t = v; /* v := w; the old v becomes the next product's space */
      v = w;
      w = t;
    }
    if (g.rank == n) {
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n Matrix Full \n");
      matvec(&w, A, &v, acc);
      GO::addColToB(&g, &w);
    } else {
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n Linear Combination %u \n", g.rank);
      GO::putLastColMToB(&g);
    }
    GO::triangSolve(&x, &g);

    const u32 d = g.rank;
    VO::init_d(r, d + 1);
    for (u32 i = 0; i < d; i++) D::neg(&r->elts[i], D::val(&x.rows[i].elts[0]));
    D::set_i(&r->elts[d], 1);
  }
};

/* The names of instance W; charpoly_in(r, A, in_place) is the module's
 * characteristic polynomial, A left in Hessenberg form when in_place. */
#define QK_CHARPOLY_DEFINE(W, charpoly_in)                                                          \
  extern "C" {                                                                                      \
  void mat_##W##_swapCol(mat_##W *A, u32 i, u32 j) { qk_charpoly_ops<qk_dom_##W>::swapCol(A, i, j); } \
  void charpoly_##W(vect_##W *r, const mat_##W *A) { charpoly_in(r, (mat_##W *)A, 0); }            \
  void dcharpoly_##W(vect_##W *r, mat_##W *A) { charpoly_in(r, A, 1); }                              \
  void minpoly_##W(vect_##W *r, const mat_##W *A) { qk_charpoly_ops<qk_dom_##W>::minpoly_kept(r, A); } \
  }

#endif

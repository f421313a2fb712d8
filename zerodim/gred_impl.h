/* The reducer family: the template behind every gred_W instance. Included
 * only by the instances' kmod_gred_W.cpp.
 *
 * Coefficient work goes through the domain policy and the vector family;
 * residues modulo _lzp_prime take paths that give the same values (dot
 * products and row combinations of runtime/qk_lzp_dot.h). */
#ifndef QK_GRED_IMPL_H
#define QK_GRED_IMPL_H

#include <type_traits>

#include "../algebra/qk_mat_impl.h"
#include "../runtime/qkfail.h"
#include "gred.h"

template <class D>
struct qk_gred_ops {
  QK_MAT_TYPES(D)
  typedef qk_gred<D> G;
  static constexpr bool LZP = std::is_same<D, qk_dom_lzp>::value;
  static constexpr bool MLZP = std::is_same<D, qk_dom_mlzp>::value;

  /* A scratch value of the domain holding 0. */
  static void scratch(T *x) { D::init_i(x, 0); }

  /* a := -(pivot)^-1. bz has no inverse: bz_inv leaves a at 0 and warns. */
  static void neg_inv(T *a, ref pivot) {
    if constexpr (MLZP) {
      mlzp_inv_flagbad(a, pivot);
    } else {
      D::inv(a, pivot);
    }
    D::dneg(a);
  }
  /* a := (pivot)^-1, as above without the sign. */
  static void inv(T *a, ref pivot) {
    if constexpr (MLZP) {
      mlzp_inv_flagbad(a, pivot);
    } else {
      D::inv(a, pivot);
    }
  }

  static ref at(const M *m, u32 i, u32 j) { return D::val(&m->rows[i].elts[j]); }
  static int null_at(const M *m, u32 i, u32 j) { return D::isNull(at(m, i, j)); }

  static void trace_step(u32 i) {
    if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "%u ", i);
  }
  static void trace_end() {
    if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n ");
  }

  /* ---- set-up and state */

  static void infos(G *g) {
    if (alg_verb >= 3)
      QK_OUTFILE(QK_STDERR, "\n rank: %u , nbElemM: %u, nbElemB: %u\n", g->rank, g->nbElemM,
                 g->nbElemB);
  }

  static void init(G *g) {
    g->nbElemM = g->rank = g->nbElemB = 0;
    g->M = g->B = nullptr;
    g->perm = nullptr;
    g->readyToGo = 0;
  }

  static void identity(G *g) {
    for (u32 i = 0; i < g->M->nrows; i++) g->perm[i] = i;
  }

  static void init_dmb(G *g, M *m, M *b) {
    if (m->nrows != b->nrows) qk_zd_fatal("Incompatible Matrix Dimensions");
    g->readyToGo = 0;
    g->rank = 0;
    g->nbElemM = m->ncols;
    g->nbElemB = b->ncols;
    g->M = m;
    g->B = b;
    /* lzp: the negated pivot inverses follow the permutation in its block
     * (pivot rows never move again, so an entry stays valid while its
     * pivot stands) */
    const u64 words = LZP ? 2 * (u64)m->nrows : m->nrows;
    g->perm = (u32 *)qk_alloc(words * sizeof(u32), qk_default_heap);
    identity(g);
  }

  static u32 *neg_inv_cache(const G *g) { return g->perm + g->M->nrows; }

  /* The permutation array is reused: it was sized by the first M. */
  static void set_dM(G *g, M *m) {
    g->readyToGo = 0;
    g->rank = 0;
    g->nbElemM = m->ncols;
    g->M = m;
    identity(g);
  }

  static void set_dB(G *g, M *b) {
    g->readyToGo = 0;
    g->B = b;
  }

  static void set_NbElemM(G *g, u32 k) {
    if (k > g->M->ncols) qk_zd_fatal("Number of elements too large");
    g->readyToGo = 0;
    g->nbElemM = k;
  }

  static void set_NbElemB(G *g, u32 k) {
    if (k > g->B->ncols) qk_zd_fatal("Number of elements too large");
    g->nbElemB = k;
  }

  static void getM(M *dst, const G *g) { *dst = *g->M; }
  /* Hands out B's header, as the name says. */
  static void getB(M *dst, const G *g) { *dst = *g->B; }

  static u32 allNullB(const G *g) {
    const M *b = g->B;
    for (u32 i = g->rank; i < b->nrows; i++)
      for (u32 j = 0; j < b->ncols; j++)
        if (!null_at(b, i, j)) return 0;
    return 1;
  }

  static u32 isSolvable(const G *g) { return g->rank == g->nbElemM && allNullB(g); }
  static u32 isFullM(const G *g) { return g->nbElemM == g->M->ncols; }
  static u32 isFullB(const G *g) { return g->nbElemB == g->B->ncols; }
  static u32 hasFullRank(const G *g) { return g->rank == g->M->ncols; }
  static u32 isReadyToGo(const G *g) { return g->readyToGo; }
  static u32 actualRank(const G *g) { return g->rank; }
  static u32 nbElemM(const G *g) { return g->nbElemM; }
  static u32 nbElemB(const G *g) { return g->nbElemB; }

  /* ---- elimination */

  /* The first nonzero entry from row k down wins. A column past M's last
   * has no pivot (a matrix with more rows than columns). */
  static u32 nonNullPivot(G *g, u32 k) {
    M *m = g->M;
    if (k >= m->ncols || k >= m->nrows) return 0;
    u32 i = k;
    while (i < m->nrows && null_at(m, i, k)) i++;
    if (i != k && i < m->nrows) {
      MO::swapRow(m, k, i);
      MO::swapRow(g->B, k, i);
      u32 t = g->perm[k];
      g->perm[k] = g->perm[i];
      g->perm[i] = t;
    }
    return !null_at(m, k, k);
  }

  static u32 dgaussElim(G *g) {
    if constexpr (LZP) return dgauss_lzp(g);
    M *m = g->M, *b = g->B;
    const u32 r = m->nrows, c = m->ncols;
    if (r == 0) return 0;
    T a, mul;
    scratch(&a);
    scratch(&mul);
    u32 i = 0;
    while (nonNullPivot(g, i) && i < r - 1) {
      trace_step(i);
      qk_check_interrupt();
      neg_inv(&a, at(m, i, i));
      for (u32 j = i + 1; j < r; j++) {
        if (null_at(m, j, i)) continue;
        D::mul(&mul, D::val(&a), at(m, j, i));
        VO::dscalarmuladd(&m->rows[j], D::val(&mul), &m->rows[i], i + 1, c);
        if (g->nbElemB != 0) VO::dscalarmuladd(&b->rows[j], D::val(&mul), &b->rows[i], 0, b->ncols);
      }
      i++;
    }
    /* a matrix with more rows than columns runs out of columns first */
    if (i < r - 1 || i >= c) return i;
    return finish(m, r);
  }

  static u32 finish(const M *m, u32 r) {
    if (!null_at(m, r - 1, r - 1)) return r;
    if (alg_verb > 1) {
      QK_OUTFILE(QK_STDERR, "\n !!!!!!!!!! SYSTEME NON INVERSIBLE !!!!!!!!!! ");
      QK_OUTFILE(QK_STDERR, "\n");
    }
    return r - 1;
  }

  /* The same elimination, pivots and final entries as above, ordered so
   * that sums run unreduced: column i of the rows from i on is brought up
   * to date (by the earlier pivots) just before its pivot search, and a
   * row's other entries when it becomes the pivot row, or at the end for
   * the rows below the last pivot. Each row is reduced once per entry
   * instead of once per pivot. With a[l] = -(M[l][l])^-1, pivot l adds
   * a[l] M[k][l] times row l to row k. */
  static u32 dgauss_lzp(G *g) {
    M *m = g->M, *b = g->B;
    const u32 r = m->nrows, c = m->ncols, bc = b->ncols, p = _lzp_prime;
    if (r == 0) return 0;
    const qk_lzp_red mod = qk_lzp_red_make(p);
    const bool withB = g->nbElemB != 0;
    u32 *a = neg_inv_cache(g);
    u32 *w = (u32 *)qk_alloc((u64)r * sizeof(u32), qk_default_heap);
    u64 *acc = (u64 *)qk_alloc((u64)(c > bc ? c : bc) * sizeof(u64), qk_default_heap);
    /* row k += sum over l < t of a[l] M[k][l] row l, columns [s, e) of x */
    auto row_update = [&](M *x, u32 k, u32 t, u32 s, u32 e) {
      if (s >= e) return;
      for (u32 col = s; col < e; col++) acc[col] = 0;
      const u32 *Mk = m->rows[k].elts;
      /* rows go two at a time: one check covers both products */
      u32 f0 = 0;
      const u32 *U0 = nullptr;
      for (u32 l = 0; l < t; l++) {
        if (Mk[l] == 0) continue;
        const u32 f = qk_lzp_red64((u64)a[l] * Mk[l], &mod);
        const u32 *U = x->rows[l].elts;
        if (U0 == nullptr) {
          f0 = f;
          U0 = U;
          continue;
        }
        qk_lzp_axpy2_lazy(acc + s, f0, U0 + s, f, U + s, e - s, &mod);
        U0 = nullptr;
      }
      if (U0 != nullptr) qk_lzp_axpy2_lazy(acc + s, f0, U0 + s, 0, nullptr, e - s, &mod);
      u32 *X = x->rows[k].elts;
      for (u32 col = s; col < e; col++) X[col] = lzp_add_p(X[col], qk_lzp_red64(acc[col], &mod), p);
    };
    u32 i = 0;
    for (;;) {
      if (i < c && i > 0) {
        for (u32 l = 0; l < i; l++) w[l] = qk_lzp_red64((u64)a[l] * m->rows[l].elts[i], &mod);
        for (u32 k = i; k < r; k++) {
          u32 *Mk = m->rows[k].elts;
          Mk[i] = lzp_add_p(Mk[i], qk_lzp_dot(Mk, w, i, &mod), p);
        }
      }
      if (!nonNullPivot(g, i) || i >= r - 1) break;
      trace_step(i);
      qk_check_interrupt();
      a[i] = p - _i_inv_lzp(m->rows[i].elts[i], p);
      row_update(m, i, i, i + 1, c);
      if (withB) row_update(b, i, i, 0, bc);
      i++;
    }
    for (u32 k = i; k < r; k++) {
      row_update(m, k, i, i + 1, c);
      if (withB) row_update(b, k, i, 0, bc);
    }
    /* the last row's pivot ends the loop without eliminating: the replays
     * still need its inverse */
    if (i == r - 1 && i < c && m->rows[i].elts[i] != 0) a[i] = p - _i_inv_lzp(m->rows[i].elts[i], p);
    /* a matrix with more rows than columns runs out of columns first */
    if (i < r - 1 || i >= c) return i;
    return finish(m, r);
  }

  /* Replays pivots [p0, p1) on column L of c (M or B, rows in M's order):
   * for each pivot i, row j > i gets (-(M[i][i])^-1 M[j][i]) c[i][L]. */
  static void replay(G *g, M *c, u32 L, u32 p0, u32 p1) {
    if constexpr (LZP) {
      replay_lzp(g->M, neg_inv_cache(g), c, L, p0, p1);
    } else {
      const M *m = g->M;
      const u32 r = m->nrows;
      T a, mul;
      scratch(&a);
      scratch(&mul);
      for (u32 i = p0; i < p1; i++) {
        trace_step(i);
        neg_inv(&a, at(m, i, i));
        for (u32 j = i + 1; j < r; j++) {
          if (null_at(m, j, i)) continue;
          D::mul(&mul, D::val(&a), at(m, j, i));
          D::daddmul(&c->rows[j].elts[L], D::val(&mul), at(c, i, L));
        }
      }
    }
    trace_end();
  }

  /* The same values row by row: c[j] += sum over pivots i < j of
   * M[j][i] * w[i], w[i] = -(M[i][i])^-1 c[i] once c[i] is final. Pivots
   * go in blocks whose w sit in a stack buffer, so that M is read along
   * its rows and each c[j] is reduced once per block. */
  static void replay_lzp(const M *m, const u32 *a, M *c, u32 L, u32 p0, u32 p1) {
    constexpr u32 BLK = 256;
    const u32 p = _lzp_prime, r = m->nrows;
    const qk_lzp_red mod = qk_lzp_red_make(p);
    u32 w[BLK];
    for (u32 b0 = p0; b0 < p1; b0 += BLK) {
      const u32 b1 = p1 - b0 < BLK ? p1 : b0 + BLK;
      for (u32 i = b0; i < b1; i++) {
        trace_step(i);
        u32 *ci = &c->rows[i].elts[L];
        *ci = lzp_add_p(*ci, qk_lzp_dot(m->rows[i].elts + b0, w, i - b0, &mod), p);
        w[i - b0] = qk_lzp_red64((u64)a[i] * *ci, &mod);
      }
      const u32 nb = b1 - b0;
      for (u32 j = b1; j < r; j++) {
        u32 *cj = &c->rows[j].elts[L];
        *cj = lzp_add_p(*cj, qk_lzp_dot(m->rows[j].elts + b0, w, nb, &mod), p);
      }
    }
  }

  static void recoverGaussElimB(G *g) {
    if (g->nbElemB == 0) return;
    replay(g, g->B, g->nbElemB - 1, 0, g->rank);
  }

  static void recoverGaussElimB2(G *g) {
    if (g->nbElemB == 0 || g->rank == 0) return;
    replay(g, g->B, g->nbElemB - 1, g->rank - 1, g->rank);
  }

  static u32 recoverGaussElimM(G *g) {
    M *m = g->M;
    if (g->nbElemM == 0) return g->rank;
    replay(g, m, g->nbElemM - 1, 0, g->rank);
    if (g->rank < m->nrows && nonNullPivot(g, g->rank)) {
      if constexpr (LZP)
        neg_inv_cache(g)[g->rank] = _lzp_prime - _i_inv_lzp(at(m, g->rank, g->rank), _lzp_prime);
      g->rank++;
      if (g->rank > 1 && g->nbElemB != 0) recoverGaussElimB2(g);
    }
    return g->rank;
  }

  static void fullReduction(G *g) {
    g->rank = dgaussElim(g);
    g->readyToGo = 1;
  }

  /* ---- columns */

  static void set_col(M *c, u32 L, const V *v, const u32 *perm) {
    for (u32 i = 0; i < c->nrows; i++) D::set_c(&c->rows[i].elts[L], D::val(&v->elts[perm[i]]));
  }

  static void setLastColM(G *g, const V *v) {
    set_col(g->M, g->nbElemM, v, g->perm);
    g->nbElemM++;
  }

  static void setLastColB(G *g, const V *v) {
    set_col(g->B, g->nbElemB, v, g->perm);
    g->nbElemB++;
  }

  static u32 addColToM(G *g, const V *v) {
    if (!g->readyToGo) qk_zd_fatal("gred_%s_addColToM : Reductor Not Ready", D::name());
    if (g->nbElemM == g->M->ncols)
      qk_zd_fatal("gred_%s_addColToM : Matrix is already full", D::name());
    u32 before = g->rank;
    setLastColM(g, v);
    g->rank = recoverGaussElimM(g);
    return g->rank > before ? 1 : 0;
  }

  static void addColToB(G *g, const V *v) {
    if (!g->readyToGo) qk_zd_fatal("gred_%s_addColToB : Reductor Not Ready", D::name());
    if (g->nbElemB == g->B->ncols)
      qk_zd_fatal("gred_%s_addColToB : Matrix is already full", D::name());
    setLastColB(g, v);
    recoverGaussElimB(g);
  }

  static void putLastColMToB(G *g) {
    M *m = g->M, *b = g->B;
    if (g->nbElemB == b->ncols || g->nbElemM == 0)
      qk_zd_fatal("gred_%s_putLastColMToB : Matrix is already full", D::name());
    const u32 L = g->nbElemM - 1, K = g->nbElemB;
    for (u32 i = 0; i < m->nrows; i++) D::set_c(&b->rows[i].elts[K], at(m, i, L));
    g->nbElemB++;
    g->nbElemM--;
  }

  /* Rows of X are indexed by the columns of M, which never move. */
  static void triangSolve(M *x, G *g) {
    if (!isSolvable(g)) qk_zd_fatal("gred_%s_triangSolve : System is not Solvable", D::name());
    if constexpr (LZP) {
      triang_lzp(x, g);
      return;
    }
    const M *m = g->M, *b = g->B;
    const u32 nc = x->ncols;
    T d;
    scratch(&d);
    for (u32 i = g->rank; i-- > 0;) {
      qk_check_interrupt();
      V *xi = &x->rows[i];
      VO::set_c(xi, &b->rows[i]);
      for (u32 k = i + 1; k < g->rank; k++)
        VO::dscalarmulsub(xi, at(m, i, k), &x->rows[k], 0, nc);
      inv(&d, at(m, i, i));
      VO::dmul_c(xi, D::val(&d), 0, nc);
    }
  }

  /* The same back substitution one column of X at a time, gathered so
   * that each x[i] is one dot product with row i of M summed unreduced;
   * the pivot inverses come from the cache. */
  static void triang_lzp(M *x, G *g) {
    const M *m = g->M, *b = g->B;
    const u32 rank = g->rank, p = _lzp_prime;
    const qk_lzp_red mod = qk_lzp_red_make(p);
    const u32 *a = neg_inv_cache(g);
    u32 *col = (u32 *)qk_alloc((u64)(rank ? rank : 1) * sizeof(u32), qk_default_heap);
    for (u32 j = 0; j < x->ncols; j++) {
      for (u32 i = rank; i-- > 0;) {
        if (j == 0) qk_check_interrupt();
        const u32 s = qk_lzp_dot(m->rows[i].elts + i + 1, col + i + 1, rank - i - 1, &mod);
        const u32 v = lzp_sub_p(b->rows[i].elts[j], s, p);
        col[i] = qk_lzp_red64((u64)v * (p - a[i]), &mod);
      }
      for (u32 i = 0; i < rank; i++) x->rows[i].elts[j] = col[i];
    }
  }
};

#define QK_GRED_X_DEF(W, R, name, params, args) \
  R gred_##W##_##name params { return qk_gred_ops<qk_dom_##W>::name args; }

/* In kmod_gred_W.cpp. */
#define QK_GRED_DEFINE(W)       \
  extern "C" {                  \
  QK_GRED_OPS(QK_GRED_X_DEF, W) \
  }

#endif

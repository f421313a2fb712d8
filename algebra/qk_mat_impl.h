/* Dense matrices: the template bodies of the family declared in
 * qk_mat.h. Included only by kmod_mat_W.cpp. */
#ifndef QK_MAT_IMPL_H
#define QK_MAT_IMPL_H

#include "qk_mat.h"
#include "qk_vect_impl.h"

/* The names a family built on the matrices of domain D uses. */
#define QK_MAT_TYPES(D)                                                                            \
  typedef typename D::T T;                                                                         \
  typedef typename D::ref ref;                                                                     \
  typedef qk_vect<D> V;                                                                            \
  typedef qk_vect_ops<D> VO;                                                                       \
  typedef qk_mat<D> M;                                                                             \
  typedef qk_mat_ops<D> MO;

template <class D>
struct qk_mat_ops {
  QK_MAT_TYPES(D)

  static V *new_rows(u32 n) { return (V *)qk_alloc((u64)n * sizeof(V), qk_default_heap); }

  static void init(M *m) {
    m->ncols = 0;
    m->nrows = 0;
    m->rows = nullptr;
  }

  static void init_d(M *m, u32 nrows, u32 ncols) {
    V *rows = new_rows(nrows);
    for (u32 i = 0; i < nrows; i++) VO::init_d(&rows[i], ncols);
    m->ncols = ncols;
    m->nrows = nrows;
    m->rows = rows;
  }

  static void init_d_c(M *m, u32 nrows, u32 ncols, ref c) {
    V *rows = new_rows(nrows);
    for (u32 i = 0; i < nrows; i++) VO::init_d_c(&rows[i], ncols, c);
    m->ncols = ncols;
    m->nrows = nrows;
    m->rows = rows;
  }

  /* a's fields are taken first, so that init_c(m, m) copies m. */
  static void init_c(M *m, const M *a) {
    u32 nrows = a->nrows, ncols = a->ncols;
    const V *src = a->rows;
    V *rows = new_rows(nrows);
    for (u32 i = 0; i < nrows; i++) VO::init_c(&rows[i], &src[i]);
    m->ncols = ncols;
    m->nrows = nrows;
    m->rows = rows;
  }

  static void setelts_i(M *m, i64 k) {
    for (u32 i = 0; i < m->nrows; i++) VO::setelts_i(&m->rows[i], k);
  }

  static void out(const M *m, FILE *stream) {
    QK_OUTFILE(stream, "[");
    for (u32 i = 0; i < m->nrows; i++) {
      if (i > 0) QK_OUTFILE(stream, ",");
      QK_OUTFILE(stream, "\n");
      VO::out(&m->rows[i], stream);
    }
    QK_OUTFILE(stream, "]");
  }

  static void in(M *m, FILE *stream) {}

  static i16 cmp(const M *m, const M *a) {
    for (u32 i = 0; i < m->nrows; i++) {
      i16 c = VO::cmp(&m->rows[i], &a->rows[i]);
      if (c != 0) return c;
    }
    return 0;
  }

#define QK_MAT_ROWS for (u32 i = r0; i < r1; i++)

  static void add(M *r, const M *x, const M *y, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::add(&r->rows[i], &x->rows[i], &y->rows[i], c0, c1);
  }
  static void sub(M *r, const M *x, const M *y, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::sub(&r->rows[i], &x->rows[i], &y->rows[i], c0, c1);
  }
  static void exactdiv(M *r, const M *x, const M *y, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::exactdiv(&r->rows[i], &x->rows[i], &y->rows[i], c0, c1);
  }
  static void mul_c(M *r, const M *x, ref c, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::mul_c(&r->rows[i], &x->rows[i], c, c0, c1);
  }
  static void exactdiv_c(M *r, const M *x, ref c, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::exactdiv_c(&r->rows[i], &x->rows[i], c, c0, c1);
  }
  static void comb(M *r, ref a, const M *x, ref b, const M *y, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::comb(&r->rows[i], a, &x->rows[i], b, &y->rows[i], c0, c1);
  }
  static void dadd(M *v, const M *w, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dadd(&v->rows[i], &w->rows[i], c0, c1);
  }
  static void dsub(M *v, const M *w, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dsub(&v->rows[i], &w->rows[i], c0, c1);
  }
  static void dmul(M *v, const M *w, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dmul(&v->rows[i], &w->rows[i], c0, c1);
  }
  static void dexactdiv(M *v, const M *w, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dexactdiv(&v->rows[i], &w->rows[i], c0, c1);
  }
  static void dmul_c(M *v, ref c, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dmul_c(&v->rows[i], c, c0, c1);
  }
  static void dexactdiv_c(M *v, ref c, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dexactdiv_c(&v->rows[i], c, c0, c1);
  }
  static void dcomb(M *v, ref a, ref b, const M *w, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::dcomb(&v->rows[i], a, b, &w->rows[i], c0, c1);
  }

  /* x[i] := row i of m times y over [c0, c1), each x[i] made anew. */
  static void mul_vect(V *x, const M *m, const V *y, u32 r0, u32 r1, u32 c0, u32 c1) {
    QK_MAT_ROWS VO::scalarprod(&x->elts[i], &m->rows[i], y, c0, c1);
  }

#undef QK_MAT_ROWS

  /* x[j] := sum over rows i of y[i]*m[i][j], into x's entries; the sum
   * over no row is 0. */
  static void tmul_vect(V *x, const M *m, const V *y, u32 r0, u32 r1, u32 c0, u32 c1) {
    if (r0 >= r1) {
      for (u32 j = c0; j < c1; j++) D::set_i(&x->elts[j], 0);
      return;
    }
    VO::mul_c(x, &m->rows[r0], D::val(&y->elts[r0]), c0, c1);
    for (u32 i = r0 + 1; i < r1; i++)
      VO::dscalarmuladd(x, D::val(&y->elts[i]), &m->rows[i], c0, c1);
  }

  /* r[i][j] := sum over k in [c0, c1) of a[i][k]*b[k][j], for i and j in
   * [r0, r1). r is a third matrix: it is written while a and b are read. */
  static void mul(M *r, const M *a, const M *b, u32 r0, u32 r1, u32 c0, u32 c1) {
    if constexpr (VO::LZP) {
      mul_lzp(r, a, b, r0, r1, c0, c1);
    } else {
      T t;
      D::init(&t);
      for (u32 i = r0; i < r1; i++) {
        const T *A = a->rows[i].elts;
        T *R = r->rows[i].elts;
        for (u32 j = r0; j < r1; j++) {
          D::set_i(&t, 0);
          for (u32 k = c0; k < c1; k++) D::daddmul(&t, D::val(&A[k]), D::val(&b->rows[k].elts[j]));
          D::set_c(&R[j], D::val(&t));
        }
      }
    }
  }

  /* Row by row (i, k, j), so that b is read along its rows: a tile of
   * row i of r is summed unreduced in 64 bits and reduced once. */
  static void mul_lzp(M *r, const M *a, const M *b, u32 r0, u32 r1, u32 c0, u32 c1) {
    constexpr u32 TILE = 256;
    const qk_lzp_red mod = qk_lzp_red_make(_lzp_prime);
    u64 acc[TILE];
    for (u32 i = r0; i < r1; i++) {
      const u32 *A = a->rows[i].elts;
      u32 *R = r->rows[i].elts;
      for (u64 j0 = r0; j0 < r1; j0 += TILE) {
        const u32 w = (u32)(r1 - j0 < TILE ? r1 - j0 : TILE);
        for (u32 j = 0; j < w; j++) acc[j] = 0;
        /* Two rows of b per pass, two products per lazy step. */
        u32 k = c0;
        for (; k + 2 <= c1; k += 2) {
          const u64 x0 = A[k], x1 = A[k + 1];
          if ((x0 | x1) == 0) continue;
          qk_lzp_axpy2_lazy(acc, (u32)x0, b->rows[k].elts + j0, (u32)x1, b->rows[k + 1].elts + j0, w, &mod);
        }
        if (k < c1 && A[k] != 0) qk_lzp_axpy2_lazy(acc, A[k], b->rows[k].elts + j0, 0, nullptr, w, &mod);
        for (u32 j = 0; j < w; j++) R[j0 + j] = qk_lzp_red64(acc[j], &mod);
      }
    }
  }

  static void swapRow(M *m, u32 i, u32 j) {
    V t = m->rows[i];
    m->rows[i] = m->rows[j];
    m->rows[j] = t;
  }

  /* The whole row array, then in the rows [r0, r1) the entry arrays and
   * the entries [c0, c1) that own heap blocks. */
  static void set_root_p(M *m, u32 r0, u32 r1, u32 c0, u32 c1) {
    if (m->rows == nullptr) return;
    qk_dom_register(&m->rows, m->nrows, sizeof(V), 0);
    for (u32 i = r0; i < r1; i++) VO::set_root_p(&m->rows[i], c0, c1);
  }
  static void set_root(M *m) { set_root_p(m, 0, m->nrows, 0, m->ncols); }

  /* A row that cannot be read leaves the next row to be tried at the
   * same place of the text. */
  static int read_buff_d(M *m, u32 nrows, u32 ncols, qk_buff_in *buf) {
    init_d(m, nrows, ncols);
    return qk_read_list_d(buf, nrows,
                          [m, ncols, buf](u32 i) { return VO::read_buff_d(&m->rows[i], ncols, buf); });
  }
};

#define QK_MAT_X_DEF(W, R, name, member, params, args) \
  R mat_##W##_##name params { return qk_mat_ops<qk_dom_##W>::member args; }

/* In kmod_mat_W.cpp. */
#define QK_MAT_DEFINE(W)      \
  extern "C" {                \
  QK_MAT_OPS(QK_MAT_X_DEF, W) \
  }

#endif

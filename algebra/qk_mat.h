/* Dense matrices, written once over a domain policy D: an array of row
 * vectors, each row its own entry array, so rows swap in constant time.
 *
 * The fixed names mat_W_<op> come from QK_MAT_OPS, declared below for
 * every instance and defined with QK_MAT_DEFINE(W) in kmod_mat_W.cpp.
 * Block operations act on rows [r0, r1) and columns [c0, c1), applying
 * the vector operation of the same name row by row; nothing is checked
 * against the dimensions. */
#ifndef QK_MAT_H
#define QK_MAT_H

#include "qk_vect.h"

/* The column count comes first, although the operations take the row
 * count first. */
template <class D>
struct qk_mat {
  u32 ncols;
  u32 nrows;
  qk_vect<D> *rows;
};

template <class D>
struct qk_mat_ops {
  typedef typename D::T T;
  typedef typename D::ref ref;
  typedef qk_vect<D> V;
  typedef qk_vect_ops<D> VO;
  typedef qk_mat<D> M;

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
    const u32 p = _lzp_prime;
    const u64 k63 = qk_lzp_lazy_k(p);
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
          const u32 *B0 = b->rows[k].elts + j0, *B1 = b->rows[k + 1].elts + j0;
          for (u32 j = 0; j < w; j++)
            acc[j] = qk_lzp_lazy_add(acc[j], (u64)(u32)x0 * B0[j] + (u64)(u32)x1 * B1[j], k63);
        }
        if (k < c1 && A[k] != 0) {
          const u64 x0 = A[k];
          const u32 *B0 = b->rows[k].elts + j0;
          for (u32 j = 0; j < w; j++) acc[j] = qk_lzp_lazy_add(acc[j], (u64)(u32)x0 * B0[j], k63);
        }
        for (u32 j = 0; j < w; j++) R[j0 + j] = (u32)(acc[j] % p);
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
    if (!read_sep_in_buff(buf, '[')) return 0;
    int more = 1, closed = 0;
    for (u32 i = 0; i < nrows && more; i++) {
      if (!VO::read_buff_d(&m->rows[i], ncols, buf)) continue;
      more = read_sep_in_buff(buf, ',');
      if (!more) closed = read_sep_in_buff(buf, ']');
    }
    return closed;
  }
};

/* The 28 operations of every instance, in the family's order:
 * X(W, result, name, member, parameters, arguments). */
#define QK_MAT_BLOCK u32 r0, u32 r1, u32 c0, u32 c1
#define QK_MAT_OPS(X, W)                                                                          \
  X(W, void, init, init, (mat_##W * m), (m))                                                      \
  X(W, void, init_d, init_d, (mat_##W * m, u32 nrows, u32 ncols), (m, nrows, ncols))              \
  X(W, void, init_d_##W, init_d_c, (mat_##W * m, u32 nrows, u32 ncols, qk_dom_##W::ref c),        \
    (m, nrows, ncols, c))                                                                         \
  X(W, void, init_c, init_c, (mat_##W * m, const mat_##W *a), (m, a))                             \
  X(W, void, setelts_i, setelts_i, (mat_##W * m, i64 i), (m, i))                                  \
  X(W, void, out, out, (const mat_##W *m, FILE *stream), (m, stream))                             \
  X(W, void, in, in, (mat_##W * m, FILE * stream), (m, stream))                                   \
  X(W, i16, cmp, cmp, (const mat_##W *m, const mat_##W *a), (m, a))                               \
  X(W, void, add, add, (mat_##W * r, const mat_##W *x, const mat_##W *y, QK_MAT_BLOCK),           \
    (r, x, y, r0, r1, c0, c1))                                                                    \
  X(W, void, sub, sub, (mat_##W * r, const mat_##W *x, const mat_##W *y, QK_MAT_BLOCK),           \
    (r, x, y, r0, r1, c0, c1))                                                                    \
  X(W, void, mul, mul, (mat_##W * r, const mat_##W *a, const mat_##W *b, QK_MAT_BLOCK),           \
    (r, a, b, r0, r1, c0, c1))                                                                    \
  X(W, void, exactdiv, exactdiv, (mat_##W * r, const mat_##W *x, const mat_##W *y, QK_MAT_BLOCK), \
    (r, x, y, r0, r1, c0, c1))                                                                    \
  X(W, void, mul_##W, mul_c, (mat_##W * r, const mat_##W *x, qk_dom_##W::ref c, QK_MAT_BLOCK),    \
    (r, x, c, r0, r1, c0, c1))                                                                    \
  X(W, void, exactdiv_##W, exactdiv_c,                                                            \
    (mat_##W * r, const mat_##W *x, qk_dom_##W::ref c, QK_MAT_BLOCK), (r, x, c, r0, r1, c0, c1))  \
  X(W, void, comb, comb,                                                                          \
    (mat_##W * r, qk_dom_##W::ref ca, const mat_##W *x, qk_dom_##W::ref cb, const mat_##W *y,     \
     QK_MAT_BLOCK),                                                                               \
    (r, ca, x, cb, y, r0, r1, c0, c1))                                                            \
  X(W, void, dadd, dadd, (mat_##W * v, const mat_##W *w, QK_MAT_BLOCK), (v, w, r0, r1, c0, c1))   \
  X(W, void, dsub, dsub, (mat_##W * v, const mat_##W *w, QK_MAT_BLOCK), (v, w, r0, r1, c0, c1))   \
  X(W, void, dmul, dmul, (mat_##W * v, const mat_##W *w, QK_MAT_BLOCK), (v, w, r0, r1, c0, c1))   \
  X(W, void, dexactdiv, dexactdiv, (mat_##W * v, const mat_##W *w, QK_MAT_BLOCK),                 \
    (v, w, r0, r1, c0, c1))                                                                       \
  X(W, void, dmul_##W, dmul_c, (mat_##W * v, qk_dom_##W::ref c, QK_MAT_BLOCK),                    \
    (v, c, r0, r1, c0, c1))                                                                       \
  X(W, void, dexactdiv_##W, dexactdiv_c, (mat_##W * v, qk_dom_##W::ref c, QK_MAT_BLOCK),          \
    (v, c, r0, r1, c0, c1))                                                                       \
  X(W, void, dcomb, dcomb,                                                                        \
    (mat_##W * v, qk_dom_##W::ref ca, qk_dom_##W::ref cb, const mat_##W *w, QK_MAT_BLOCK),        \
    (v, ca, cb, w, r0, r1, c0, c1))                                                               \
  X(W, void, swapRow, swapRow, (mat_##W * m, u32 i, u32 j), (m, i, j))                            \
  X(W, void, mul_vect, mul_vect,                                                                  \
    (vect_##W * x, const mat_##W *m, const vect_##W *y, QK_MAT_BLOCK), (x, m, y, r0, r1, c0, c1)) \
  X(W, void, set_root_p, set_root_p, (mat_##W * m, QK_MAT_BLOCK), (m, r0, r1, c0, c1))            \
  X(W, void, set_root, set_root, (mat_##W * m), (m))                                              \
  X(W, void, tmul_vect, tmul_vect,                                                                \
    (vect_##W * x, const mat_##W *m, const vect_##W *y, QK_MAT_BLOCK), (x, m, y, r0, r1, c0, c1)) \
  X(W, int, read_buff_d, read_buff_d, (mat_##W * m, u32 nrows, u32 ncols, qk_buff_in * buf),      \
    (m, nrows, ncols, buf))

#define QK_MAT_X_DECL(W, R, name, member, params, args) R mat_##W##_##name params;
#define QK_MAT_X_DEF(W, R, name, member, params, args) \
  R mat_##W##_##name params { return qk_mat_ops<qk_dom_##W>::member args; }

#define QK_MAT_DECLARE(W)             \
  typedef qk_mat<qk_dom_##W> mat_##W; \
  extern "C" {                        \
  QK_MAT_OPS(QK_MAT_X_DECL, W)        \
  }

/* In kmod_mat_W.cpp. */
#define QK_MAT_DEFINE(W)      \
  extern "C" {                \
  QK_MAT_OPS(QK_MAT_X_DEF, W) \
  }

QK_MAT_DECLARE(bz)
QK_MAT_DECLARE(br)
QK_MAT_DECLARE(ibfr)
QK_MAT_DECLARE(lzp)
QK_MAT_DECLARE(mlzp)

#endif

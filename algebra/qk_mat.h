/* Dense matrices, written once over a domain policy D: an array of row
 * vectors, each row its own entry array, so rows swap in constant time.
 *
 * The fixed names mat_W_<op> come from QK_MAT_OPS, declared below for
 * every instance of QK_MAT_INSTANCES and defined with QK_MAT_DEFINE(W)
 * (qk_mat_impl.h, the template bodies) in kmod_mat_W.cpp.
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

#define QK_MAT_DECLARE(W)             \
  typedef qk_mat<qk_dom_##W> mat_##W; \
  extern "C" {                        \
  QK_MAT_OPS(QK_MAT_X_DECL, W)        \
  }

/* The instances, each one translation unit kmod_mat_W.cpp. */
#define QK_MAT_INSTANCES(X) X(bz) X(br) X(ibfr) X(lzp) X(mlzp)

QK_MAT_INSTANCES(QK_MAT_DECLARE)

#endif

/* Dense univariate polynomials, written once over a coefficient domain.
 *
 * A record holds dim visible coefficients in ascending degree; dshift
 * hides low coefficients in front of the pointer without moving them, so
 * the heap block starts shift coefficients before coeffs.
 *
 * The fixed names dup_W_<op> (and the heap-scoped dH_..._W, dT_c_W) come
 * from QK_DUP_OPS, declared below for every instance of QK_DUP_INSTANCES
 * and defined with QK_DUP_DEFINE(W) in kmod_dup_W.cpp (see
 * qk_dup_impl.h). */
#ifndef QK_DUP_H
#define QK_DUP_H

#include <stdio.h>

#include "../domains/qk_domain_list.h"

template <class T>
struct qk_dup {
  u64 dim;    /* visible coefficients: degree + 1, 0 when empty */
  T *coeffs;  /* coefficient of x^i at index i */
  u64 shift;  /* coefficients hidden in front of coeffs */
};

/* The 33 operations of every instance, in the family's order:
 * X(W, result, name, member, parameters, arguments). k is a power-of-two
 * exponent, c an integer. */
#define QK_DUP_OPS(X, W)                                                                         \
  X(W, void, dup_##W##_init, init, (dup_##W * P), (P))                                           \
  X(W, void, dup_##W##_init_d, init_d, (dup_##W * P, u32 n), (P, n))                             \
  X(W, void, dup_##W##_init_c, init_c, (dup_##W * P, const dup_##W *Q), (P, Q))                  \
  X(W, void, dup_##W##_set_c, set_c, (dup_##W * P, const dup_##W *Q), (P, Q))                    \
  X(W, void, dup_##W##_revert, revert, (dup_##W * P, const dup_##W *Q), (P, Q))                  \
  X(W, void, dup_##W##_doppose, doppose, (dup_##W * P), (P))                                     \
  X(W, void, dup_##W##_X2MX, X2MX, (dup_##W * P, const dup_##W *Q), (P, Q))                      \
  X(W, void, dup_##W##_dshift, dshift, (dup_##W * P, u32 k), (P, k))                             \
  X(W, void, dup_##W##_drevshift, drevshift, (dup_##W * P, i32 k), (P, k))                       \
  X(W, void, dup_##W##_dsimpcontent, dsimpcontent, (dup_##W * P), (P))                           \
  X(W, void, dup_##W##_in, in, (dup_##W * P, FILE * stream), (P, stream))                        \
  X(W, void, dup_##W##_out, out, (const dup_##W *P, FILE *stream), (P, stream))                  \
  X(W, void, dup_##W##_pretty_out, pretty_out, (const dup_##W *P, FILE *stream, void *unused),   \
    (P, stream, unused))                                                                         \
  X(W, void, dup_##W##_X2XP1, X2XP1, (dup_##W * P, const dup_##W *Q), (P, Q))                    \
  X(W, void, dup_##W##_X2XD2, X2XD2, (dup_##W * P, const dup_##W *Q), (P, Q))                    \
  X(W, void, dup_##W##_DX2XD2, DX2XD2, (dup_##W * P), (P))                                       \
  X(W, void, dup_##W##_DX2XM2, DX2XM2, (dup_##W * P), (P))                                       \
  X(W, void, dup_##W##_X2XD2EXPK, X2XD2EXPK, (dup_##W * P, const dup_##W *Q, i32 k), (P, Q, k))  \
  X(W, void, dup_##W##_DX2XD2EXPK, DX2XD2EXPK, (dup_##W * P, i32 k), (P, k))                     \
  X(W, void, dup_##W##_DX2XM2EXPK, DX2XM2EXPK, (dup_##W * P, i32 k), (P, k))                     \
  X(W, void, dup_##W##_X2XM2EXPK, X2XM2EXPK, (dup_##W * P, const dup_##W *Q, i32 k), (P, Q, k))  \
  X(W, void, dup_##W##_DX2XP1, DX2XP1, (dup_##W * P), (P))                                       \
  X(W, void, dup_##W##_DX2MX, doppose, (dup_##W * P), (P))                                       \
  X(W, void, dup_##W##_DX2XM1, DX2XM1, (dup_##W * P), (P))                                       \
  X(W, void, dH_2expk_##W, dH_2expk, (dup_##W * P, i64 k), (P, k))                               \
  X(W, void, dH_c_div_##W, dH_c_div, (dup_##W * P, const bz_t *c), (P, c))                       \
  X(W, void, dH_c_mul_##W, dH_c_mul, (dup_##W * P, const bz_t *c), (P, c))                       \
  X(W, void, dT_c_##W, dT_c, (dup_##W * P, const bz_t *c), (P, c))                               \
  X(W, void, dH_2expk_Tc_##W, dH_2expk_Tc, (dup_##W * P, i64 k, const bz_t *c), (P, k, c))       \
  X(W, dup_##W *, dup_##W##_copy_rep, copy_rep, (const dup_##W *P), (P))                         \
  X(W, dup_##W *, dup_##W##_copy, copy_rep, (const dup_##W *P), (P))                             \
  X(W, void, dup_##W##_set_root, set_root, (dup_##W * P), (P))                                   \
  X(W, void, dup_##W##_clear, clear, (dup_##W * P), (P))

#define QK_DUP_X_DECL(W, R, name, member, params, args) R name params;

/* The record type and the declarations of instance W. */
#define QK_DUP_DECLARE(W)                 \
  typedef qk_dup<W##_t> dup_##W;          \
  extern "C" {                            \
  QK_DUP_OPS(QK_DUP_X_DECL, W)            \
  }

/* The instances, each one translation unit kmod_dup_W.cpp. */
#define QK_DUP_INSTANCES(X) X(bz) X(br) X(ibfr)

QK_DUP_INSTANCES(QK_DUP_DECLARE)

#endif

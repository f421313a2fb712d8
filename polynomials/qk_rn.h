/* Root-interval records, written once over the dense polynomial they
 * carry: the two ends of an interval as binary rationals, the signs of the
 * polynomial there, and how the ends are read.
 *
 * The fixed names rn_W_<op> come from QK_RN_OPS, declared below for every
 * instance of QK_RN_INSTANCES and defined with QK_RN_DEFINE(W) in
 * kmod_rn_W.cpp (see qk_rn_impl.h); the lists of records list_rn_W are
 * instances of the list family, defined in kmod_list_rn_W.cpp. */
#ifndef QK_RN_H
#define QK_RN_H

#include <stdio.h>

#include "../domains/binrat.h"
#include "qk_dup.h"
#include "qk_list.h"

/* Exponent of an infinite end of a search interval (side 2). */
#define QK_RN_INFINITE_K 0xc0000000u

/* An end of a search interval as it came in: m*2^e, e of either sign and
 * of any size, or infinite (-inf on the left, +inf on the right). Ends
 * stay in this form until the interval is cut to its polynomial's roots,
 * so that a huge exponent is never written out as a mantissa. */
struct qk_search_end {
  const bz_t *m;
  i64 e;
  bool infinite;
};

/* x as such an end: m/2^k, infinite for the marker exponent. */
static inline qk_search_end qk_search_end_of(const binrat_t *x) {
  const bool inf = x->k == QK_RN_INFINITE_K;
  return qk_search_end{&x->m, inf ? 0 : -(i64)x->k, inf};
}

template <class T>
struct qk_rn {
  qk_dup<T> pol;  /* empty when the record carries no polynomial */
  binrat_t left;
  binrat_t right;
  i32 sign_left;  /* -1, 0, 1; 2 when undecided */
  i32 sign_right; /* 0: the right end is a root */
  i64 side;       /* 1 positive axis, -1 mirrored [-right, -left], 2 search interval, 0 unset */
};

/* The 18 operations of every instance, in the family's order:
 * X(W, result, name, member, parameters, arguments). */
#define QK_RN_OPS(X, W)                                                                          \
  X(W, void, rn_##W##_init, init, (rn_##W * r), (r))                                             \
  X(W, void, rn_##W##_init_c, init_c, (rn_##W * r, const rn_##W *s), (r, s))                    \
  X(W, void, rn_##W##_set_c, set_c, (rn_##W * r, const rn_##W *s), (r, s))                      \
  X(W, i16, rn_##W##_cmp, cmp, (const rn_##W *r, const rn_##W *s), (r, s))                       \
  X(W, void, rn_##W##_setall, setall,                                                            \
    (rn_##W * r, const dup_##W *P, const binrat_t *a, const binrat_t *b), (r, P, a, b))          \
  X(W, rn_##W *, rn_##W##_copy_rep, copy_rep, (const rn_##W *r), (r))                            \
  X(W, rn_##W *, rn_##W##_copy, copy_rep, (const rn_##W *r), (r))                                \
  X(W, void, rn_##W##_set_root, set_root, (rn_##W * r), (r))                                     \
  X(W, void, rn_##W##_out, out, (const rn_##W *r, FILE *stream), (r, stream))                    \
  X(W, void, rn_##W##_out2, out2, (const rn_##W *r, FILE *stream), (r, stream))                  \
  X(W, void, rn_##W##_out_float, out_float, (const rn_##W *r, FILE *stream), (r, stream))        \
  X(W, void, rn_##W##_out_interv, out_interv, (const rn_##W *r, FILE *stream), (r, stream))      \
  X(W, void, rn_##W##_out_rat, out_rat, (const rn_##W *r, FILE *stream), (r, stream))            \
  X(W, rn_##W *, rn_##W##_create, create,                                                        \
    (const dup_##W *P, const binrat_t *a, i32 sa, const binrat_t *b, i32 sb), (P, a, sa, b, sb)) \
  X(W, i32, rn_##W##_read_buff, read_buff, (qk_buff_in * buf, rn_##W * r), (buf, r))            \
  X(W, void, rn_##W##_normalize, normalize, (rn_##W * r), (r))                                  \
  X(W, i32, rn_##W##_is_point, is_point, (const rn_##W *r), (r))                                 \
  X(W, rn_##W *, rn_##W##_create_zero, create_zero, (void), ())

#define QK_RN_X_DECL(W, R, name, member, params, args) R name params;

/* The record type, the declarations and the record lists of instance W. */
#define QK_RN_DECLARE(W)       \
  typedef qk_rn<W##_t> rn_##W; \
  extern "C" {                 \
  QK_RN_OPS(QK_RN_X_DECL, W)   \
  }                            \
  QK_LIST_REGULAR_ELT(rn_##W)  \
  QK_LIST_DECLARE(rn_##W, rn_##W)

/* The instances, each one translation unit kmod_rn_W.cpp. */
#define QK_RN_INSTANCES(X) X(bz) X(ibfr)

QK_RN_INSTANCES(QK_RN_DECLARE)

#endif

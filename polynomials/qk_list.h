/* Generic singly linked lists of element pointers, written once.
 *
 * An instance list_W over element records E is made from an element
 * policy P with:
 *   typedef ... E;
 *   static const char *word();                 "rn_bz", for the messages
 *   static void out(E *e, FILE *stream);
 *   static i16 cmp(E *a, E *b);
 *   static E *copy_rep(E *e);
 *   static void set_root(E *e);
 *   static void init(E *e);
 *   static int read_buff(qk_buff_in *buf, E *e);
 * The fixed names list_W_<op> come from QK_LIST_OPS, declared with
 * QK_LIST_DECLARE(W, E) in the element's list header and defined with
 * QK_LIST_DEFINE(W, P) (qk_list_impl.h, the template bodies) in the
 * instance's own kmod_list_W.cpp. */
#ifndef QK_LIST_H
#define QK_LIST_H

#include <stdio.h>
#include <string.h>

#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"
#include "../runtime/qkutils.h"

template <class E>
struct qk_list_node {
  E *elt;
  qk_list_node *next;
};

template <class E>
struct qk_list {
  qk_list_node<E> *head;
  qk_list_node<E> *tail;
  u64 count;
};

/* Whether an element comparison is a strict weak order, so that pairwise
 * strictly ordered neighbours are ordered throughout. Lexicographic
 * comparisons of intervals are not: overlap is not transitive. */
template <class P>
struct qk_list_cmp_is_order {
  static const bool value = true;
};

/* The 19 operations of every instance, in the family's order:
 * X(W, result, name, member, parameters, arguments). */
#define QK_LIST_OPS(X, W, E)                                                           \
  X(W, void, init, init, (list_##W * l), (l))                                          \
  X(W, void, init_##W, init_elt, (list_##W * l, E * e), (l, e))                        \
  X(W, void, node_init_elt, node_init_elt, (list_##W##_node * n, E * e), (n, e))       \
  X(W, void, push, push, (list_##W * l, E * e), (l, e))                                \
  X(W, void, append, append, (list_##W * l, E * e), (l, e))                            \
  X(W, void, dappend_list, dappend_list, (list_##W * l, list_##W * m), (l, m))         \
  X(W, void, out, out, (list_##W * l, FILE * stream), (l, stream))                     \
  X(W, void, pretty_out, pretty_out, (list_##W * l, FILE * stream, void (*printer)(E *, FILE *)), \
    (l, stream, printer))                                                              \
  X(W, void, pop, pop, (E * dest, list_##W * l), (dest, l))                            \
  X(W, void, dsort, dsort, (list_##W * l), (l))                                        \
  X(W, void, dinvsort, dinvsort, (list_##W * l), (l))                                  \
  X(W, i16, cmp, cmp, (list_##W * l, list_##W * m), (l, m))                            \
  X(W, list_##W *, copy_rep, copy_rep, (list_##W * l), (l))                            \
  X(W, void, init_c, init_c, (list_##W * l, list_##W * m), (l, m))                     \
  X(W, list_##W *, copy, copy_rep, (list_##W * l), (l))                                \
  X(W, void, node_set_root, node_set_root, (list_##W##_node * n), (n))                 \
  X(W, void, node_set_root_1, node_set_root_1, (list_##W##_node * n), (n))             \
  X(W, void, set_root, set_root, (list_##W * l), (l))                                  \
  X(W, int, read_buff, read_buff, (qk_buff_in * buf, list_##W * l), (buf, l))

#define QK_LIST_X_DECL(W, R, name, member, params, args) R list_##W##_##name params;

/* In the element's list header: the types and the declarations. */
#define QK_LIST_DECLARE(W, E)                    \
  typedef qk_list<E> list_##W;                   \
  typedef qk_list_node<E> list_##W##_node;       \
  extern "C" {                                   \
  QK_LIST_OPS(QK_LIST_X_DECL, W, E)              \
  }

/* The element policy of a type whose own operations are W_out, W_cmp,
 * W_copy_rep, W_set_root, W_init and W_read_buff. */
#define QK_LIST_REGULAR_ELT(W)                                                  \
  struct qk_elt_##W {                                                           \
    typedef W E;                                                                \
    static const char *word() { return #W; }                                    \
    static void out(E *e, FILE *s) { W##_out(e, s); }                           \
    static i16 cmp(E *a, E *b) { return W##_cmp(a, b); }                        \
    static E *copy_rep(E *e) { return W##_copy_rep(e); }                        \
    static void set_root(E *e) { W##_set_root(e); }                             \
    static void init(E *e) { W##_init(e); }                                     \
    static int read_buff(qk_buff_in *b, E *e) { return W##_read_buff(b, e); }   \
  };

#endif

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
 * QK_LIST_DEFINE(W, P) in the instance's own kmod_list_W.cpp. */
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

template <class P>
struct qk_list_ops {
  typedef typename P::E E;
  typedef qk_list<E> L;
  typedef qk_list_node<E> N;

  static N *new_node(E *e) {
    N *n = (N *)qk_alloc(sizeof(N), qk_default_heap);
    n->elt = e;
    n->next = nullptr;
    return n;
  }

  static void init(L *l) {
    l->head = l->tail = nullptr;
    l->count = 0;
  }

  static void init_elt(L *l, E *e) {
    l->head = l->tail = new_node(e);
    l->count = 1;
  }

  static void node_init_elt(N *n, E *e) {
    n->elt = e;
    n->next = nullptr;
  }

  static void push(L *l, E *e) {
    N *n = new_node(e);
    n->next = l->head;
    l->head = n;
    if (l->tail == nullptr) {
      l->tail = l->head;
      l->count = 1;
    } else {
      l->count++;
    }
  }

  static void append(L *l, E *e) {
    N *n = new_node(e);
    if (l->tail == nullptr) {
      l->head = l->tail = n;
      l->count = 1;
    } else {
      l->tail->next = n;
      l->tail = n;
      l->count++;
    }
  }

  static void dappend_list(L *l, L *m) {
    if (m->head == nullptr) return;
    if (l->head == nullptr) {
      *l = *m;
      return;
    }
    l->tail->next = m->head;
    l->tail = m->tail;
    l->count += m->count;
  }

  static void out(L *l, FILE *stream) {
    QK_OUTFILE(stream, "[");
    for (N *n = l->head; n != nullptr; n = n->next) {
      P::out(n->elt, stream);
      if (n->next != nullptr) QK_OUTFILE(stream, ",");
    }
    QK_OUTFILE(stream, "]");
  }

  static void pretty_out(L *l, FILE *stream, void (*printer)(E *, FILE *)) {
    QK_OUTFILE(stream, "[");
    for (N *n = l->head; n != nullptr; n = n->next) {
      printer(n->elt, stream);
      if (n->next != nullptr) QK_OUTFILE(stream, ",");
    }
    QK_OUTFILE(stream, "]");
  }

  static void pop(E *dest, L *l) {
    if (l->head == nullptr) return;
    *dest = *l->head->elt;
    l->count--;
    if (l->count == 0) l->tail = nullptr;
    l->head = l->head->next;
  }

  /* Exchange sort over the element pointers: n(n-1)/2 comparisons. */
  template <int SIGN>
  static void exchange_sort(L *l) {
    for (N *p = l->head; p != nullptr; p = p->next)
      for (N *q = p->next; q != nullptr; q = q->next)
        if (SIGN * (int)P::cmp(q->elt, p->elt) > 0) {
          E *t = p->elt;
          p->elt = q->elt;
          q->elt = t;
        }
  }
  static void dsort(L *l) { exchange_sort<1>(l); }
  static void dinvsort(L *l) { exchange_sort<-1>(l); }

  static i16 cmp(L *l, L *m) {
    if (l->head == nullptr) return m->head == nullptr ? 1 : 0;
    if (m->head == nullptr) return 0;
    return P::cmp(l->head->elt, m->head->elt);
  }

  /* The source's first node is taken before l is emptied, so that
   * init_c(l, l) copies l. */
  static void init_c(L *l, L *m) {
    N *n = m->head;
    init(l);
    for (; n != nullptr; n = n->next) append(l, P::copy_rep(n->elt));
  }

  static L *copy_rep(L *l) {
    L *c = (L *)qk_alloc(sizeof(L), qk_default_heap);
    init_c(c, l);
    return c;
  }

  static void node_set_root_1(N *n) {
    set_object(qk_default_heap, &n->elt, sizeof(E), 0);
    P::set_root(n->elt);
  }

  /* A loop, not a recursion: lists can be millions of nodes long. */
  static void node_set_root(N *n) {
    for (; n != nullptr; n = n->next) {
      node_set_root_1(n);
      if (n->next != nullptr) set_object(qk_default_heap, &n->next, sizeof(N), 0);
    }
  }

  static void set_root(L *l) {
    if (l->count == 0) {
      l->head = l->tail = nullptr;
      return;
    }
    set_object(qk_default_heap, &l->head, sizeof(N), 0);
    if (l->head != l->tail) {
      node_set_root(l->head);
      set_object(qk_default_heap, &l->tail, sizeof(N), 0);
    } else {
      set_object(qk_default_heap, &l->tail, sizeof(N), 0);
      node_set_root_1(l->head);
    }
  }

  static E *read_elt(qk_buff_in *buf) {
    E *e = (E *)qk_alloc(sizeof(E), qk_default_heap);
    P::init(e);
    return P::read_buff(buf, e) ? e : nullptr;
  }

  static int read_buff(qk_buff_in *buf, L *l) {
    init(l);
    if (!read_sep_in_buff(buf, '[')) return 0;
    for (;;) {
      if (read_sep_in_buff(buf, ']')) return 1;
      E *e = read_elt(buf);
      if (e == nullptr) return 0;
      append(l, e);
      while (read_sep_in_buff(buf, ',')) {
        e = read_elt(buf);
        if (e != nullptr)
          append(l, e);
        else
          QK_OUTFILE(QK_STDERR, "\n parse error while reading a list_%s \n", P::word());
      }
    }
  }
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
#define QK_LIST_X_DEF(W, R, name, member, params, args) \
  R list_##W##_##name params { return qk_list_ops<qk_elt_##W>::member args; }

/* In the element's list header: the types and the declarations. */
#define QK_LIST_DECLARE(W, E)                    \
  typedef qk_list<E> list_##W;                   \
  typedef qk_list_node<E> list_##W##_node;       \
  extern "C" {                                   \
  QK_LIST_OPS(QK_LIST_X_DECL, W, E)              \
  }

/* In kmod_list_W.cpp, with the element policy qk_elt_W in scope. */
#define QK_LIST_DEFINE(W, E)         \
  extern "C" {                       \
  QK_LIST_OPS(QK_LIST_X_DEF, W, E)   \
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

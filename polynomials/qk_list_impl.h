/* Generic lists: the template bodies of the family declared in
 * qk_list.h. Included by kmod_list_W.cpp and the bodies of the families
 * that walk lists. */
#ifndef QK_LIST_IMPL_H
#define QK_LIST_IMPL_H

#include "qk_list.h"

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

#define QK_LIST_X_DEF(W, R, name, member, params, args) \
  R list_##W##_##name params { return qk_list_ops<qk_elt_##W>::member args; }

/* In kmod_list_W.cpp, with the element policy qk_elt_W in scope. */
#define QK_LIST_DEFINE(W, E)         \
  extern "C" {                       \
  QK_LIST_OPS(QK_LIST_X_DEF, W, E)   \
  }

#endif

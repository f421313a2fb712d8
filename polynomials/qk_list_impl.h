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

  /* The reference order: an exchange sort over the element pointers,
   * n(n-1)/2 comparisons. Equal and incomparable elements end where its
   * steps leave them, so the fast path below must give its result. */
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

  /* Stable bottom-up merge sort of v[0..n) by before; w is scratch of n
   * entries. Returns the array holding the result. */
  template <int SIGN>
  static E **merge_sort(E **v, E **w, u64 n) {
    for (u64 width = 1; width < n; width *= 2) {
      for (u64 lo = 0; lo < n; lo += 2 * width) {
        u64 mid = lo + width < n ? lo + width : n;
        u64 hi = mid + width < n ? mid + width : n;
        u64 i = lo, j = mid, k = lo;
        while (i < mid && j < hi) w[k++] = SIGN * (int)P::cmp(v[j], v[i]) > 0 ? v[j++] : v[i++];
        while (i < mid) w[k++] = v[i++];
        while (j < hi) w[k++] = v[j++];
      }
      E **t = v;
      v = w;
      w = t;
    }
    return v;
  }

  /* O(n log n) when the elements are pairwise strictly ordered: then the
   * exchange sort's result is the one sorted order, and a merge sort
   * gives it. Elements are moved, nodes stay. When two neighbours of the
   * merged order do not compare strictly both ways (equal keys, or a
   * comparison that is not an order), the exchange sort decides. */
  template <int SIGN>
  static void sort(L *l) {
    u64 n = 0;
    for (N *p = l->head; p != nullptr; p = p->next) n++;
    if (n < 16 || !qk_list_cmp_is_order<P>::value || n > QK_MAX_ALLOC / (2 * sizeof(E *))) {
      exchange_sort<SIGN>(l);
      return;
    }
    mark_heap(qk_default_heap);
    E **v = (E **)qk_alloc(n * sizeof(E *), qk_default_heap);
    E **w = (E **)qk_alloc(n * sizeof(E *), qk_default_heap);
    u64 i = 0;
    for (N *p = l->head; p != nullptr; p = p->next) v[i++] = p->elt;
    E **s = merge_sort<SIGN>(v, w, n);
    bool strict = true;
    for (i = 0; strict && i + 1 < n; i++)
      strict = SIGN * (int)P::cmp(s[i], s[i + 1]) > 0 && SIGN * (int)P::cmp(s[i + 1], s[i]) < 0;
    if (strict) {
      i = 0;
      for (N *p = l->head; p != nullptr; p = p->next) p->elt = s[i++];
    }
    /* only scratch lives in the scope: the elements and nodes are older */
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    if (!strict) exchange_sort<SIGN>(l);
  }
  static void dsort(L *l) { sort<1>(l); }
  static void dinvsort(L *l) { sort<-1>(l); }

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

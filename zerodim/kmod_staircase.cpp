/* Staircase, border and product table of the quotient algebra. */
#include "staircase.h"

#include <stdlib.h>

#include "../runtime/qkerror.h"
#include "../runtime/qkout.h"

typedef list_t_pp_node node_t;

void *qk_st_alloc_array(u64 count, u64 unit) {
  if (unit != 0 && count > QK_MAX_ALLOC / unit) qkgc_fail(QK_GC_TOO_LARGE);
  u64 n = count * unit;
  void *p = qk_alloc(n ? n : 8, qk_default_heap);
  memset(p, 0, n);
  return p;
}

void qk_st_fail(i32 code, const char *msg) {
  QK_OUTFILE(QK_STDERR, "\n%s\n", msg);
  qk_abort(code);
  /* Outside a command run there is no frame to go back to. */
  abort();
}

/* The variable j with t = x_j * e, or nvars when t/e is not one variable. */
static u32 pp_quo_var(pp *t, pp *e) {
  const u32 *x = *t, *y = *e;
  u32 n = default_pp_ring.nvars, v = n;
  for (u32 i = 0; i < n; i++) {
    if (x[i] == y[i]) continue;
    if (x[i] != y[i] + 1 || v != n) return n;
    v = i;
  }
  return v;
}

i32 pp_isZeroDim(list_t_pp *leads) {
  u32 n = default_pp_ring.nvars;
  for (u32 k = 0; k < n; k++) {
    int found = 0;
    for (node_t *m = leads->head; m != nullptr && !found; m = m->next)
      found = pp_isunivariate(m->elt->power) == k;
    if (!found) return -1;
  }
  return 1;
}

i32 pp_downStair(list_t_pp *leads, t_pp *t) {
  for (node_t *m = leads->head; m != nullptr; m = m->next)
    if (pp_isdiv(t->power, m->elt->power)) return 0;
  return 1;
}

/* The last node smaller than t, searching from `from` (null: the head),
 * and the first node not smaller than t. */
static node_t *st_locate(list_t_pp *l, t_pp *t, node_t *from, node_t **next) {
  node_t *prev = nullptr, *n = from ? from : l->head;
  if (from != nullptr && pp_cmp(from->elt->power, t->power) >= 0) n = l->head;
  for (; n != nullptr && pp_cmp(n->elt->power, t->power) < 0; n = n->next) prev = n;
  *next = n;
  return prev;
}

static void st_link_after(list_t_pp *l, node_t *prev, t_pp *t) {
  if (prev == nullptr) {
    list_t_pp_push(l, t);
  } else if (prev == l->tail) {
    list_t_pp_append(l, t);
  } else {
    node_t *n = (node_t *)qk_alloc(sizeof(node_t), qk_default_heap);
    n->elt = t;
    n->next = prev->next;
    prev->next = n;
    l->count++;
  }
}

static int st_equal(node_t *n, t_pp *t) { return n != nullptr && pp_cmp(n->elt->power, t->power) == 0; }

i32 pp_isInBasis(list_t_pp *l, t_pp *t, node_t *node) {
  node_t *next;
  st_locate(l, t, node, &next);
  if (!st_equal(next, t)) return 0;
  t->index = next->elt->index;
  return 1;
}

i32 pp_isInBasis2(list_t_pp *l, t_pp *t, node_t **start) {
  node_t *next;
  node_t *prev = st_locate(l, t, *start, &next);
  if (prev != nullptr) *start = prev;
  if (!st_equal(next, t)) return 0;
  t->index = next->elt->index;
  return 1;
}

u64 pp_posInBasis(list_t_pp *l, pp *m, node_t *node) {
  for (node_t *n = node; n != nullptr; n = n->next)
    if (pp_cmp(n->elt->power, m) == 0) return n->elt->index;
  return l->count;
}

i32 pp_insertInBasis2(list_t_pp *l, t_pp *t, node_t *node) {
  node_t *next;
  node_t *prev = st_locate(l, t, node, &next);
  if (st_equal(next, t)) {
    t->index = next->elt->index;
    return 0;
  }
  st_link_after(l, prev, t);
  return 1;
}

i32 pp_insertInBasis3(list_t_pp *l, t_pp *t, node_t **start) {
  node_t *next;
  node_t *prev = st_locate(l, t, *start, &next);
  if (prev != nullptr) *start = prev;
  if (st_equal(next, t)) {
    t->index = next->elt->index;
    return 0;
  }
  st_link_after(l, prev, t);
  return 1;
}

/* The smallest listed e with t = x_j * e, met on the way to the insertion
 * point, gives t its variable and predecessor. */
i32 pp_insertInBasis(list_t_pp *l, t_pp *t, node_t *start) {
  u32 nv = default_pp_ring.nvars;
  int found_pred = 0;
  node_t *prev = nullptr, *n = start ? start : l->head;
  for (; n != nullptr; n = n->next) {
    i16 c = pp_cmp(n->elt->power, t->power);
    if (c == 0) {
      t->index = n->elt->index;
      t->variable = n->elt->variable;
      t->predecessor = n->elt->predecessor;
      return 0;
    }
    if (c > 0) break;
    if (!found_pred) {
      u32 j = pp_quo_var(t->power, n->elt->power);
      if (j < nv) {
        t->variable = j;
        t->predecessor = n->elt->index;
        found_pred = 1;
      }
    }
    prev = n;
  }
  /* Every border monomial that is not a leading monomial is x_j times a
   * smaller one, when the leading monomials generate the staircase. */
  if (!found_pred)
    qk_st_fail(QK_FAIL_NOT_REDUCED, "border monomial without predecessor: not a reduced Groebner basis");
  st_link_after(l, prev, t);
  return 1;
}

/* A candidate that joins a list survives by closing and reopening the
 * scope; a dropped one is released by collecting it. */
static void st_keep_candidate(void) {
  unmark_heap(qk_default_heap);
  mark_heap(qk_default_heap);
}
static void st_drop_candidate(void) { collecte_heap(qk_default_heap); }

/* The index of a candidate: new_index when it was added to a list, else
 * the one its search found, read before the candidate is released. */
static u64 st_settle(t_pp *t, int added, u64 new_index) {
  if (added) {
    t->index = new_index;
    st_keep_candidate();
    return new_index;
  }
  u64 idx = t->index;
  st_drop_candidate();
  return idx;
}

void pp_quotientBasis(list_t_pp *basis, list_t_pp *leads) {
  u32 nv = default_pp_ring.nvars;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Compute monomials in the quotient basis\n");
  list_t_pp_init(basis);
  t_pp *one = (t_pp *)qk_alloc(sizeof(t_pp), qk_default_heap);
  t_pp_init(one);
  list_t_pp_append(basis, one);
  mark_heap(qk_default_heap);
  for (node_t *m = basis->head; m != nullptr; m = m->next) {
    for (u32 k = 0; k < nv; k++) {
      t_pp *t = t_pp_copy_rep(m->elt);
      pp_mulvar(t->power, k, 1);
      t->variable = k;
      t->predecessor = m->elt->index;
      int added = pp_downStair(leads, t) && pp_insertInBasis2(basis, t, m);
      st_settle(t, added, basis->count - 1);
    }
  }
  unmark_heap(qk_default_heap);
}

void pp_borderBasis(list_t_pp *border, list_t_pp *basis, list_t_pp *leads, u32 *mult_table) {
  u32 nv = default_pp_ring.nvars;
  u64 D = basis->count;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Compute the monomials in the border of the quotient basis\n");
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n Avant borderBasis : %d \n", (int)border->count);
  u64 i = 0;
  for (node_t *m = leads->head; m != nullptr; m = m->next, i++) {
    m->elt->index = D + i;
    m->elt->variable = 0;
    m->elt->predecessor = D + i;
    list_t_pp_append(border, m->elt);
  }
  mark_heap(qk_default_heap);
  for (u32 k = 0; k < nv; k++) {
    for (node_t *w = basis->head; w != nullptr; w = w->next) {
      t_pp *t = t_pp_copy_rep(w->elt);
      pp_mulvar(t->power, k, 1);
      t->variable = k;
      t->predecessor = w->elt->index;
      int added = !pp_isInBasis(basis, t, w) && pp_insertInBasis(border, t, nullptr);
      u64 idx = st_settle(t, added, D + border->count - 1);
      mult_table[(u64)k * D + w->elt->index] = (u32)idx;
    }
  }
  unmark_heap(qk_default_heap);
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n Apres borderBasis : %d \n", (int)border->count);
}

void pp_tableBasis(list_t_pp *border, list_t_pp *basis, u32 *mult_table, u32 *prod_table) {
  u64 D = basis->count;
  mark_heap(qk_default_heap);
  for (node_t *a = basis->head; a != nullptr; a = a->next) {
    node_t *bstart = basis->head, *rstart = border->head;
    u64 ia = a->elt->index;
    for (node_t *b = a; b != nullptr; b = b->next) {
      u64 ib = b->elt->index;
      t_pp *t = t_pp_copy_rep(a->elt);
      pp_mul(t->power, a->elt->power, b->elt->power);
      t->variable = a->elt->variable;
      t->predecessor = prod_table[a->elt->predecessor * D + ib];
      int added = !pp_isInBasis2(basis, t, &bstart) && pp_insertInBasis3(border, t, &rstart);
      u64 idx = st_settle(t, added, D + border->count - 1);
      prod_table[ib * D + ia] = (u32)idx;
      prod_table[ia * D + ib] = (u32)idx;
    }
  }
  unmark_heap(qk_default_heap);
}

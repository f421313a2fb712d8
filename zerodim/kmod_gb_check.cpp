/* Whether a basis is a Groebner basis, tested modulo a prime (gb_check.h). */
#include "gb_check.h"

#include <string.h>

#include "../polynomials/sp_conv.h"
#include "../polynomials/sp_digest.h"
#include "../runtime/qkrand.h"
#include "modp_record.h"


/* out := M_k v, M_k the matrix of x_k read from the table and the border
 * normal forms; acc: D scratch words. */
static void gb_apply(st_lzp *st, u32 k, const u32 *v, u32 *out, u64 *acc) {
  const u32 D = st->dim, p = _lzp_prime;
  const u64 high = (u64)1 << 63; /* acc + p^2 stays below 2^64 */
  const u32 *row = st->mult_table + (u64)k * D;
  memset(acc, 0, (u64)D * sizeof(u64));
  for (u32 j = 0; j < D; j++) {
    const u64 a = v[j];
    if (a == 0) continue;
    const u32 b = row[j];
    if (b < D) {
      acc[b] += a;
      continue;
    }
    const u32 *nf = st->nf[b].elts;
    for (u32 r = 0; r < D; r++) {
      acc[r] += a * nf[r];
      if (acc[r] >= high) acc[r] %= p;
    }
  }
  for (u32 r = 0; r < D; r++) out[r] = (u32)(acc[r] % p);
}

/* Whether the multiplication matrices commute on a random vector r:
 * M_i M_j r = M_j M_i r for every pair. They commute exactly when the
 * border normal forms are those of a Groebner basis with this staircase;
 * a non-commuting pair is missed with probability at most 1/p. */
static int gb_commute(st_lzp *st) {
  const u32 D = st->dim, n = default_pp_ring.nvars, p = _lzp_prime;
  if (D == 0 || n < 2) return 1;
  mark_heap(qk_default_heap);
  u32 *r = (u32 *)qk_st_alloc_array((u64)(n + 3) * D, sizeof(u32));
  u32 *y = r + D, *a = y + (u64)n * D, *b = a + D;
  u64 *acc = (u64 *)qk_st_alloc_array(D, sizeof(u64));
  /* a sequence of its own: the solver's, and so the prediction's random
   * form, stays as it was */
  u64 seed = QK_ZD_RAND_SEED ^ 0x67622d636865636bull;
  for (u32 i = 0; i < D; i++) r[i] = (u32)(qk_splitmix64(&seed) % p);
  for (u32 j = 0; j < n; j++) gb_apply(st, j, r, y + (u64)j * D, acc);
  int ok = 1;
  for (u32 i = 0; i < n && ok; i++)
    for (u32 j = i + 1; j < n && ok; j++) {
      qk_check_interrupt();
      gb_apply(st, i, y + (u64)j * D, a, acc);
      gb_apply(st, j, y + (u64)i * D, b, acc);
      ok = memcmp(a, b, (u64)D * sizeof(u32)) == 0;
    }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return ok;
}

/* Whether every polynomial of G whose leading monomial is not a border
 * monomial (a proper multiple of another leading monomial) lies in the
 * ideal of the border: those never enter the table, so the commuting test
 * does not see them. With commuting matrices NF(x^a) = M^a e_0 (e_0 the
 * coordinates of 1), and g = LM + tail lies in the ideal exactly when
 * M^a e_0 is the negated tail, nf[D+i]. */
static int gb_off_border_reduce(st_lzp *st) {
  const u32 D = st->dim, n = default_pp_ring.nvars;
  const u64 NG = st->groebner.count;
  if (D == 0) return 1;
  mark_heap(qk_default_heap);
  u32 *in_table = (u32 *)qk_st_alloc_array(NG, sizeof(u32));
  for (u64 c = 0; c < (u64)n * D; c++) {
    const u32 b = st->mult_table[c];
    if (b >= D && b - D < NG) in_table[b - D] = 1;
  }
  u32 *v = (u32 *)qk_st_alloc_array(2 * (u64)D, sizeof(u32));
  u32 *w = v + D;
  u64 *acc = (u64 *)qk_st_alloc_array(D, sizeof(u64));
  int ok = 1;
  u64 i = 0;
  for (list_smp_lzp_node *g = st->groebner.head; g != nullptr && ok; g = g->next, i++) {
    if (in_table[i]) continue;
    pp *lm = &g->elt->head->elt->deg;
    memset(v, 0, (u64)D * sizeof(u32));
    v[0] = 1;
    for (u32 k = 0; k < n; k++)
      for (u32 e = pp_getdeg(lm, k); e > 0; e--) {
        qk_check_interrupt();
        gb_apply(st, k, v, w, acc);
        memcpy(v, w, (u64)D * sizeof(u32));
      }
    ok = memcmp(v, st->nf[D + i].elts, (u64)D * sizeof(u32)) == 0;
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return ok;
}

/* Top-reduces h by the monic g until it vanishes (1) or its leading
 * monomial is divisible by none of g's (0). */
static int gb_top_reduces(smp_lzp *h, list_smp_lzp *g) {
  const u32 p = _lzp_prime;
  pp s;
  pp_init(&s);
  while (h->head != nullptr) {
    qk_check_interrupt();
    pp *lh = &h->head->elt->deg;
    list_smp_lzp_node *q = g->head;
    while (q != nullptr && !pp_isdiv(lh, &q->elt->head->elt->deg)) q = q->next;
    if (q == nullptr) return 0;
    pp_div(&s, lh, &q->elt->head->elt->deg);
    sp_pp_lzp_drem_1(h, q->elt, 1, p - h->head->elt->coef, &s, 1);
  }
  return 1;
}

/* Buchberger's criterion on the monic images: every S-polynomial of two
 * polynomials whose leading monomials share a variable top-reduces to 0.
 * Exact: for a prime dividing no leading coefficient the images of a
 * Groebner basis form a Groebner basis. */
static int gb_spolys(list_smp_lzp *g) {
  const u32 p = _lzp_prime;
  int ok = 1;
  for (list_smp_lzp_node *a = g->head; a != nullptr && ok; a = a->next)
    for (list_smp_lzp_node *b = a->next; b != nullptr && ok; b = b->next) {
      pp *la = &a->elt->head->elt->deg, *lb = &b->elt->head->elt->deg;
      if (pp_etrangers(la, lb)) continue;
      mark_heap(qk_default_heap);
      pp l, sa, sb;
      pp_init(&l);
      pp_init(&sa);
      pp_init(&sb);
      pp_lcm(&l, la, lb);
      pp_div(&sa, &l, la);
      pp_div(&sb, &l, lb);
      smp_lzp h;
      sp_pp_lzp_mul_co_shift(&h, a->elt, 1, &sa);
      sp_pp_lzp_drem_1(&h, b->elt, 1, p - 1, &sb, 1);
      ok = gb_top_reduces(&h, g);
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
    }
  return ok;
}

i32 modp_st_is_groebner(st_lzp *st) {
  if (st->status == 1) return gb_commute(st) && gb_off_border_reduce(st);
  if (st->status == -1) return gb_spolys(&st->groebner);
  return 1; /* {1} */
}

/* st := quotient record of G modulo the first prime of G's walk. */
static void gb_walk_record(list_smp_bz *G, st_lzp *st) {
  modp_walk w;
  modp_walk_init(&w, list_smp_bz_digest(G));
  modp_walk_record_bz(&w, G, st);
}

i32 modp_is_groebner_bz(list_smp_bz *G) {
  const u32 saved_prime = _lzp_prime;
  mark_heap(qk_default_heap);
  st_lzp st;
  gb_walk_record(G, &st);
  i32 ok = modp_st_is_groebner(&st);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
  return ok;
}

/* No zero polynomial, leading monomials strictly increasing, and no term
 * after a leading one divisible by a leading monomial: the shape the
 * staircase is built from. */
static int gb_reduced_shape(list_smp_bz *G) {
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next) {
    if (n->elt->head == nullptr) return 0;
    if (n->next != nullptr && n->next->elt->head != nullptr &&
        pp_cmp(&n->elt->head->elt->deg, &n->next->elt->head->elt->deg) >= 0)
      return 0;
    for (list_mon_pp_bz_node *t = n->elt->head->next; t != nullptr; t = t->next)
      for (list_smp_bz_node *m = G->head; m != nullptr; m = m->next)
        if (m->elt->head != nullptr && pp_isdiv(&t->elt->deg, &m->elt->head->elt->deg)) return 0;
  }
  return 1;
}

i32 modp_basis_of_bz(list_smp_bz *G, list_smp_bz *F) {
  if (G->head == nullptr) {
    for (list_smp_bz_node *f = F->head; f != nullptr; f = f->next)
      if (f->elt->head != nullptr) return QK_BASIS_OTHER_IDEAL;
    return QK_BASIS_OF;
  }
  if (!gb_reduced_shape(G)) return QK_BASIS_NOT_GROEBNER;
  const u32 saved_prime = _lzp_prime;
  mark_heap(qk_default_heap);
  st_lzp st;
  gb_walk_record(G, &st);
  i32 r = modp_st_is_groebner(&st) ? QK_BASIS_OF : QK_BASIS_NOT_GROEBNER;
  for (list_smp_bz_node *f = F->head; f != nullptr && r == QK_BASIS_OF; f = f->next) {
    /* primitive first: a content the prime divides would hide f */
    smp_bz *q = list_mon_pp_bz_copy_rep(f->elt);
    sp_pp_bz_remove_content(q);
    smp_lzp h;
    smp_bz2smp_lzp(&h, q);
    if (!gb_top_reduces(&h, &st.groebner)) r = QK_BASIS_OTHER_IDEAL;
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
  return r;
}

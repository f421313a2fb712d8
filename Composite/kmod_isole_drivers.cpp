/* Isolation drivers: whole line, [0, 1] and search intervals, with exact
 * refinement to a relative width; the precision-driven entry. */
#include "isole_drivers.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include <initializer_list>
#include <numeric>

#include "../polynomials/conv.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "bounds.h"
#include "sparse_isole.h"

namespace {

/* Registers L and closes the scope: the drivers' one survivor. */
void scope_close_list(list_rn_bz *L) {
  list_rn_bz_set_root(L);
  qk_scope_close();
}

/* The largest count an exponent may reach: a binrat exponent is a u32. */
void check_exponent(u64 k) {
  if (k > 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
}

/* Mapping an interval of exponent K onto [0, 1] scales the coefficients
 * by up to 2^(K*d): refuse, before any shift, what no heap block can
 * hold. K comes from outside; the product is taken in 64 bits. */
void check_map_bits(u64 K, u64 dim) {
  const u64 max_bits = QK_MAX_ALLOC * 8u;
  u64 d = dim > 1 ? dim - 1 : 1;
  if (K != 0 && d > max_bits / K) qkgc_fail(QK_GC_TOO_LARGE);
}

/* a brought to exponent K >= a.k, value unchanged. */
void binrat_to_exponent(binrat_t *a, u32 K) {
  if (a->k < K) mpz_mul_2exp(&a->m, &a->m, K - a->k);
  a->k = K;
}

/* Zero coefficients of P counted from degree 0 up. */
u64 low_zeros(const dup_bz *P) {
  u64 z = 0;
  while (z < P->dim && mpz_sgn(&P->coeffs[z]) == 0) z++;
  return z;
}

/* Where the roots of Q can lie: every root in [-2^neg, 2^pos], every
 * nonzero one with |x| > 2^-low. pos and neg are the bounds the search
 * of an infinite end has always used. */
struct search_bounds {
  u32 pos, neg;
  i64 low;
};

search_bounds search_bounds_of(dup_bz *Q) {
  search_bounds b;
  u32 B = find_bound_bz(Q);
  b.pos = (i32)B > 0 ? B : 0;
  dup_bz_doppose(Q);
  B = find_bound_bz(Q);
  dup_bz_doppose(Q);
  b.neg = (i32)B > 0 ? B : 0;
  /* the nonzero roots are those of Q/x^z */
  const u64 z = low_zeros(Q);
  i64 L = -1;
  if (z < Q->dim) {
    dup_bz nz = *Q;
    dup_bz_dshift(&nz, (u32)z);
    L = root_lower_bound_bz(&nz);
  }
  /* no nonzero root: any neighbourhood of 0 is free of them */
  b.low = L > 0 ? L : 1;
  return b;
}

/* What an end of a search interval becomes once cut to the roots. */
enum search_clip {
  CLIP_KEEP,
  CLIP_NEG_BOUND,  /* -2^neg */
  CLIP_POS_BOUND,  /* 2^pos */
  CLIP_NEG_BEYOND, /* -2^(neg+1), left of every root */
  CLIP_POS_BEYOND, /* 2^(pos+1), right of every root */
  CLIP_NEG_NEAR,   /* -2^-low, between 0 and the negative roots */
  CLIP_POS_NEAR    /* 2^-low, between 0 and the positive roots */
};

/* The sign of x - s*2^t, s = 1 or -1. */
i16 search_end_cmp(const qk_search_end &x, long s, i64 t) {
  bz_t one;
  mpz_init_set_si(&one, s);
  return bz_cmp_2exp(x.m, x.e, &one, t);
}

/* An end that is not beyond the roots on the far side of the other end. */
search_clip search_end_clip(const qk_search_end &x, bool left, const search_bounds &b) {
  if (x.infinite) return left ? CLIP_NEG_BOUND : CLIP_POS_BOUND;
  if (search_end_cmp(x, -1, b.neg) < 0) return CLIP_NEG_BOUND;
  if (search_end_cmp(x, 1, b.pos) > 0) return CLIP_POS_BOUND;
  const int s = mpz_sgn(x.m);
  if (s > 0 && search_end_cmp(x, 1, -b.low) < 0) return CLIP_POS_NEAR;
  if (s < 0 && search_end_cmp(x, -1, -b.low) > 0) return CLIP_NEG_NEAR;
  return CLIP_KEEP;
}

/* y (initialised) := s*2^t. */
void binrat_set_pow2(binrat_t *y, long s, i64 t) {
  mpz_set_si(&y->m, s);
  if (t >= 0) {
    mpz_mul_2exp(&y->m, &y->m, (mp_bitcnt_t)t);
    y->k = 0;
  } else {
    check_exponent((u64)-t);
    y->k = (u32)-t;
  }
}

/* y (initialised) := the end x as clip says. A kept end lies between
 * 2^-low and 2^pos (or 2^neg) in size: what it costs to write it out
 * follows the polynomial, not the exponent it came with. */
void search_end_set(binrat_t *y, const qk_search_end &x, search_clip clip, const search_bounds &b) {
  switch (clip) {
    case CLIP_NEG_BOUND: return binrat_set_pow2(y, -1, b.neg);
    case CLIP_POS_BOUND: return binrat_set_pow2(y, 1, b.pos);
    case CLIP_NEG_BEYOND: return binrat_set_pow2(y, -1, (i64)b.neg + 1);
    case CLIP_POS_BEYOND: return binrat_set_pow2(y, 1, (i64)b.pos + 1);
    case CLIP_NEG_NEAR: return binrat_set_pow2(y, -1, -b.low);
    case CLIP_POS_NEAR: return binrat_set_pow2(y, 1, -b.low);
    case CLIP_KEEP: break;
  }
  mpz_set(&y->m, x.m);
  y->k = 0;
  if (mpz_sgn(x.m) == 0) return;
  if (x.e >= 0) {
    mpz_mul_2exp(&y->m, &y->m, (mp_bitcnt_t)x.e);
  } else {
    check_exponent((u64)-x.e);
    y->k = (u32)-x.e;
  }
}

/* ------------------------------------------------- a search interval */

/* What a search interval asks of one side of 0: the roots whose
 * magnitude lies in [lo, hi] (closed). all: every root of that side
 * does. */
struct side_range {
  bool on, all;
  binrat_t lo, hi;
};

/* A search interval [a, b], a < b, read as the whole line's search
 * asks it: the positive roots in pos, the negative ones in neg (by
 * their magnitudes), 0 when zero. side: the interval's (0 or 2), which
 * fixes the order of the answer and which roots a limit keeps. */
struct search_ranges {
  side_range pos, neg;
  bool zero;
  i64 side;
  /* records cut at the ends themselves, for a caller that compares them
   * with the interval (a search inside a root's record); else at the
   * ends rounded outward to the records' bits */
  bool exact;
};

/* x >= 2^t. */
bool at_least_pow2(const binrat_t *x, u32 t) {
  bz_t one;
  mpz_init_set_ui(&one, 1);
  return bz_cmp_2exp(&x->m, -(i64)x->k, &one, (i64)t) >= 0;
}

/* x > 2^-low. */
bool beyond_low(const binrat_t *x, i64 low) {
  bz_t one;
  mpz_init_set_ui(&one, 1);
  return bz_cmp_2exp(&x->m, -(i64)x->k, &one, -low) > 0;
}

/* S := the ranges of J = [a, b], a < b, on the default heap. */
void search_ranges_of(search_ranges *S, const rn_bz *J, const search_bounds &b) {
  const int sa = mpz_sgn(&J->left.m), sb = mpz_sgn(&J->right.m);
  S->side = J->side == 2 ? 2 : 0;
  S->zero = sa <= 0 && sb >= 0;
  S->exact = false;
  side_range *p = &S->pos, *n = &S->neg;
  binrat_init(&p->lo);
  binrat_init(&p->hi);
  binrat_init(&n->lo);
  binrat_init(&n->hi);
  p->on = sb > 0;
  if (sa > 0) binrat_set_c(&p->lo, &J->left);
  binrat_set_c(&p->hi, &J->right);
  /* every nonzero root lies beyond 2^-low: a side whose range ends
   * there holds none, and is not walked */
  p->on = p->on && beyond_low(&p->hi, b.low);
  p->all = p->on && sa <= 0 && at_least_pow2(&p->hi, b.pos);
  n->on = sa < 0;
  if (sb < 0) {
    binrat_set_c(&n->lo, &J->right);
    mpz_neg(&n->lo.m, &n->lo.m);
  }
  binrat_set_c(&n->hi, &J->left);
  mpz_neg(&n->hi.m, &n->hi.m);
  n->on = n->on && beyond_low(&n->hi, b.low);
  n->all = n->on && sb >= 0 && at_least_pow2(&n->hi, b.neg);
}

/* [lo, hi] := the magnitudes of s and t (either may be off or null):
 * the part of the walk's line a side's search serves. */
void range_hull(binrat_t *lo, binrat_t *hi, const side_range *s, const side_range *t) {
  bool first = true;
  for (const side_range *r : {s, t}) {
    if (r == nullptr || !r->on) continue;
    if (first || binrat_cmp(&r->lo, lo) < 0) binrat_set_c(lo, &r->lo);
    if (first || binrat_cmp(&r->hi, hi) > 0) binrat_set_c(hi, &r->hi);
    first = false;
  }
}

/* The walk of f(x) = Q(side x) from its bound, or, with s or t, from
 * the cell that holds what they ask of it; B receives its scale. */
void walk_side(list_rn_bz *L, dup_bz *Q, i32 side, u32 *B, const side_range *s, const side_range *t, u32 limit) {
  binrat_t lo, hi;
  binrat_init(&lo);
  binrat_init(&hi);
  const bool cell = (s != nullptr && s->on) || (t != nullptr && t->on);
  if (cell) range_hull(&lo, &hi, s, t);
  if (side == -1) dup_bz_doppose(Q);
  isole_usp_bz_recbound_in(L, Q, B, cell ? &lo : nullptr, cell ? &hi : nullptr, limit);
  if (side == -1) dup_bz_doppose(Q);
}

/* The sign of x 2^B - y. */
i16 cmp_scaled(const binrat_t *x, u32 B, const binrat_t *y) {
  return bz_cmp_2exp(&x->m, (i64)B - (i64)x->k, &y->m, -(i64)y->k);
}

/* Whether the record r, scaled by 2^B, meets the range s. */
bool meets(const rn_bz *r, u32 B, const side_range *s) {
  return s != nullptr && s->on && cmp_scaled(&r->right, B, &s->lo) >= 0 && cmp_scaled(&r->left, B, &s->hi) <= 0;
}

/* The signs of f(x) = Q(side x) at the ends of a search's ranges, each
 * taken once for the whole search (x is the range's own end): a long end
 * costs one evaluation, however often it is tested. */
struct end_signs {
  const dup_bz *Q;
  struct seen_sign {
    const binrat_t *x;
    i32 side, v;
  } seen[8];
  u32 n = 0;
  explicit end_signs(const dup_bz *P) : Q(P) {}
  i32 at(const binrat_t *x, i32 side) {
    for (u32 i = 0; i < n; i++)
      if (seen[i].x == x && seen[i].side == side) return seen[i].v;
    const i32 v = sign_eval_horner_binrat_bz(Q, x, side);
    if (n < 8) seen[n++] = {x, side, v};
    return v;
  }
};

/* Where the one root of a record in ]left, right] lies against a point x
 * of ]left, right], from f's signs v at right (0: the root is right) and
 * w at x: -1 below x, 0 at x, +1 above it. */
int root_side_of(i32 v, i32 w) {
  if (w == 0) return 0;
  if (v == 0) return 1;
  /* no sign change between x and right */
  return w == v ? -1 : 1;
}

/* Whether the root of the record r, scaled by 2^B (f's one root in
 * ]left, right], or the point), lies in the range s: a record that
 * crosses an end tells by f's sign there against its sign at right, so
 * that a neighbour's root just beyond an end is never refined. */
bool holds_root_in(const rn_bz *r, u32 B, const side_range *s, end_signs *e, i32 side) {
  if (!meets(r, B, s)) return false;
  const bool below = cmp_scaled(&r->left, B, &s->lo) < 0, above = cmp_scaled(&r->right, B, &s->hi) > 0;
  if (rn_bz_is_point(r) || (!below && !above)) return true;
  binrat_t x;
  binrat_init(&x);
  binrat_shift(&x, &r->right, B);
  const i32 v = sign_eval_horner_binrat_bz(e->Q, &x, side);
  /* the root is right itself */
  if (v == 0) return !above;
  if (below && root_side_of(v, e->at(&s->lo, side)) < 0) return false;
  return !above || root_side_of(v, e->at(&s->hi, side)) <= 0;
}

/* Keeps the records of L, scaled by 2^B, whose roots lie in s or t
 * (roots of Q(side x)): a search leaves the others unrefined. */
void keep_meeting(list_rn_bz *L, u32 B, const side_range *s, const side_range *t, end_signs *e, i32 side) {
  list_rn_bz K;
  list_rn_bz_init(&K);
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
    if (holds_root_in(n->elt, B, s, e, side) || holds_root_in(n->elt, B, t, e, side)) list_rn_bz_append(&K, n->elt);
  *L = K;
}

/* r := the point [x, x], a root. */
void record_to_point(rn_bz *r, const binrat_t *x) {
  binrat_set_c(&r->left, x);
  binrat_set_c(&r->right, x);
  r->sign_left = r->sign_right = 0;
}

/* The end *e of a record of exponent k, with its sign *sign, moved to
 * x rounded outward (up: a right end) to k bits: a cut at a long end
 * keeps the record's bits. v: the sign there, x's own, as no root lies
 * between x and its rounding. */
void cut_end(binrat_t *e, i32 *sign, const binrat_t *x, u32 k, bool up, i32 v) {
  binrat_t y;
  binrat_init_c(&y, x);
  if (y.k > k) {
    if (up)
      mpz_cdiv_q_2exp(&y.m, &y.m, y.k - k);
    else
      mpz_fdiv_q_2exp(&y.m, &y.m, y.k - k);
    y.k = k;
  }
  /* the end itself: its sign stays, 0 at a neighbour's root */
  if (binrat_cmp(&y, e) == 0) return;
  binrat_set_c(e, &y);
  *sign = v;
}

/* The refined record r (magnitudes read at its side, exact end signs,
 * its root in ]left, right]) against its side's range: false when the
 * root lies outside; else true, r cut at the range's ends it crossed,
 * unless exact rounded outward to r's bits (the point of an end that is
 * the root). The box of a record so cut may reach past the range by less
 * than r's width: the commands clip their boxes to the interval.
 * sign_at(x) is the sign of the polynomial of r's signs at x, read at
 * r's side. */
template <class Sign>
bool settle_record(rn_bz *r, const side_range *s, bool exact, Sign sign_at) {
  if (!s->on) return false;
  if (rn_bz_is_point(r)) return binrat_cmp(&r->left, &s->lo) >= 0 && binrat_cmp(&r->right, &s->hi) <= 0;
  const u32 k = exact ? UINT32_MAX : r->left.k > r->right.k ? r->left.k : r->right.k;
  if (binrat_cmp(&r->left, &s->lo) < 0) {
    const i16 c = binrat_cmp(&r->right, &s->lo);
    if (c < 0) return false;
    const i32 v = c == 0 ? r->sign_right : sign_at(&s->lo);
    const int at = root_side_of(r->sign_right, v);
    if (at == 0) {
      record_to_point(r, &s->lo);
      return true;
    }
    if (at < 0) return false;
    cut_end(&r->left, &r->sign_left, &s->lo, k, false, v);
  }
  if (binrat_cmp(&r->right, &s->hi) > 0) {
    if (binrat_cmp(&r->left, &s->hi) >= 0) return false;
    const i32 v = sign_at(&s->hi);
    const int at = root_side_of(r->sign_right, v);
    if (at == 0) {
      record_to_point(r, &s->hi);
      return true;
    }
    /* read at right, never at left: sign_left may be a neighbour's 0 */
    if (at > 0) return false;
    cut_end(&r->right, &r->sign_right, &s->hi, k, true, v);
  }
  rn_bz_normalize(r);
  return true;
}

/* Keeps the records of L whose roots lie in S, each cut to its range:
 * sides 1 and -1, and the point 0 of side 0. */
template <class Sign>
void settle_list(list_rn_bz *L, const search_ranges *S, Sign sign_at) {
  list_rn_bz K;
  list_rn_bz_init(&K);
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) {
    rn_bz *r = n->elt;
    const side_range *s = r->side < 0 ? &S->neg : &S->pos;
    const bool inside = r->side == 0 ? S->zero && mpz_sgn(&r->left.m) == 0 && rn_bz_is_point(r)
                                     : settle_record(r, s, S->exact, [&](const binrat_t *x) { return sign_at(x, (i32)r->side); });
    if (inside) list_rn_bz_append(&K, r);
  }
  *L = K;
}

/* The records of L from index `from` on, n of them. */
void list_keep_run(list_rn_bz *L, u64 from, u64 n) {
  list_rn_bz_node *p = L->head;
  for (u64 i = 0; i < from && p != nullptr; i++) p = p->next;
  list_rn_bz K;
  list_rn_bz_init(&K);
  for (u64 i = 0; i < n && p != nullptr; i++, p = p->next) list_rn_bz_append(&K, p->elt);
  *L = K;
}

/* The answer of a search interval from the roots inside it, in
 * increasing real order (sides -1, 0, 1): at most maxroots kept, as its
 * searches have always kept them (with plain ends the leftmost; with
 * side 2, 0 and the positive roots first, increasing, then the negative
 * ones nearest to 0), in the order of its side: plain ends give
 * records of side 0, decreasing. */
void search_answer(list_rn_bz *R, const search_ranges *S, i32 maxroots) {
  const u64 M = maxroots > 0 ? (u64)maxroots : 0;
  if (S->side == 2) {
    u64 neg = 0;
    for (list_rn_bz_node *n = R->head; n != nullptr && n->elt->side < 0; n = n->next) neg++;
    const u64 rest = R->count - neg, keep = rest < M ? rest : M, below = neg < M - keep ? neg : M - keep;
    list_keep_run(R, neg - below, below + keep);
    /* 0 as the searches of each half list it: the negative half's
     * mirrored point when there is one, else the positive half's */
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next)
      if (n->elt->side == 0) n->elt->side = S->neg.on ? -1 : 1;
    return;
  }
  list_keep_run(R, 0, M);
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
    rn_bz *r = n->elt;
    if (r->side >= 0) {
      r->side = 0;
      continue;
    }
    /* [-right, -left]: the root at its right end, -right, is the point */
    binrat_t l = r->left;
    r->left = r->right;
    r->right = l;
    mpz_neg(&r->left.m, &r->left.m);
    mpz_neg(&r->right.m, &r->right.m);
    const i32 sl = r->sign_left;
    r->sign_left = r->sign_right;
    r->sign_right = sl;
    r->side = 0;
    if (r->sign_left == 0) record_to_point(r, &r->left);
  }
  list_rn_bz_dinvsort(R);
}

/* From this degree on a polynomial x^z S(x^k), k >= 3, is searched in an
 * interval by the whole line's driver, which reads it off S. */
const u64 POWER_SEARCH_DEGREE_MIN = 256;

/* Whether Q is x^z S(x^k) with k >= 3, of degree POWER_SEARCH_DEGREE_MIN
 * at least. */
bool power_stride(const dup_bz *Q) {
  if (Q->dim <= POWER_SEARCH_DEGREE_MIN) return false;
  const u64 z = low_zeros(Q);
  u64 g = 0;
  for (u64 i = z + 1; i < Q->dim && g != 1; i++)
    if (mpz_sgn(&Q->coeffs[i]) != 0) g = std::gcd(g, i - z);
  return g >= 3;
}

void isole_u_interv(list_rn_bz *R, dup_bz *Q, const rn_bz *I, u32 prec, i32 maxroots, bool exact);

void isole_u_point(list_rn_bz *R, const dup_bz *Q, const rn_bz *I);

}  // namespace

extern "C" {

void qk_list_rn_bz_truncate(list_rn_bz *R, i32 M) {
  const u64 n = M < 0 ? 0 : (u64)M;
  if (R->count <= n) return;
  if (n == 0) {
    list_rn_bz_init(R);
    return;
  }
  list_rn_bz_node *p = R->head;
  for (u64 i = 1; i < n; i++) p = p->next;
  p->next = nullptr;
  R->tail = p;
  R->count = n;
}

/* --------------------------------------------------------------- pieces */

void dup_bz_dmoinsx(dup_bz *Q) {
  for (u64 i = 1; i < Q->dim; i += 2) mpz_neg(&Q->coeffs[i], &Q->coeffs[i]);
}

void rectifie_interval_binrat(rn_bz *r, const bz_t *w, const bz_t *c, u32 K) {
  binrat_t *ends[2] = {&r->left, &r->right};
  for (binrat_t *e : ends) {
    u64 k = (u64)e->k + K;
    check_exponent(k);
    bz_t t;
    mpz_init(&t);
    mpz_mul_2exp(&t, c, e->k);
    mpz_mul(&e->m, &e->m, w);
    mpz_add(&e->m, &e->m, &t);
    e->k = (u32)k;
  }
}

void rectifie_list_interval_binrat(list_rn_bz *L, const bz_t *w, const bz_t *c, u32 K) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
    rectifie_interval_binrat(n->elt, w, c, K);
}

uint8_t un_sur_deux(const dup_bz *Q) {
  if (Q->dim == 0) return 4;
  if (Q->dim == 1) return 3;
  bool a0 = mpz_sgn(&Q->coeffs[0]) != 0, a1 = mpz_sgn(&Q->coeffs[1]) != 0;
  if (a1 && !a0) {
    bool odd = true;
    for (u64 i = 2; i < Q->dim && odd; i += 2) odd = mpz_sgn(&Q->coeffs[i]) == 0;
    if (odd) return 2;
  }
  if (!a1) {
    bool even = true;
    for (u64 i = 3; i < Q->dim && even; i += 2) even = mpz_sgn(&Q->coeffs[i]) == 0;
    if (even) return 3;
  }
  return 0;
}

void set_prec_list_rn_bz_2(list_rn_bz *N, list_rn_bz *L, i32 parity) {
  list_rn_bz_init(N);
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) {
    rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_bz_init(r);
    binrat_init_c(&r->left, &n->elt->left);
    binrat_init_c(&r->right, &n->elt->right);
    r->sign_left = parity == 2 ? -n->elt->sign_left : n->elt->sign_left;
    r->sign_right = parity == 2 ? -n->elt->sign_right : n->elt->sign_right;
    r->side = -1;
    list_rn_bz_push(N, r);
  }
}

void revert_sign_bounds_list_rn_bz(list_rn_bz *L) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
    if (n->elt->side < 0) {
      n->elt->sign_left = -n->elt->sign_left;
      n->elt->sign_right = -n->elt->sign_right;
    }
}

void set_prec_list_rn_bz(list_rn_bz *L, i32 s) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) n->elt->side = s;
}

/* ---------------------------------------------------------- the searches */

void dup_internal_isole_u_01(list_rn_bz *R, const dup_bz *Q, i32 maxroots) {
  qk_scope_open();
  rn_bz root;
  rn_bz_init(&root);
  root.pol = *Q;
  binrat_init_i(&root.left, 0);
  binrat_init_i(&root.right, 1);
  u64 z = low_zeros(Q);
  if (z > 0) {
    dup_bz_dshift(&root.pol, (u32)z);
    QK_TRACE(0, "[0]");
  }
  if (root.pol.dim > 0) genericDescartes_01(&root, R, maxroots);
  if (z > 0 && z < Q->dim) list_rn_bz_push(R, rn_bz_create_zero());
  scope_close_list(R);
}

u64 dup_internal_isole_u_interv_pos(list_rn_bz *R, const dup_bz *Q, const rn_bz *I, i32 maxroots) {
  qk_scope_open();
  list_rn_bz_init(R);
  i16 order = binrat_cmp(&I->left, &I->right);
  if (Q->dim == 0) {
    /* the zero polynomial: outside the contract, nothing listed */
  } else if (order < 0 && power_stride(Q)) {
    /* read off the factor in x^k by the whole line's driver, where the
     * map onto [0, 1] would make every degree a number */
    rn_bz J = *I;
    J.side = 0;
    dup_bz Qc;
    dup_bz_init_c(&Qc, Q);
    isole_u_interv(R, &Qc, &J, 0, maxroots, true);
    /* the driver answers plain ends decreasing; this piece, increasing */
    list_rn_bz_dsort(R);
  } else if (order < 0) {
    u32 K = I->left.k >= I->right.k ? I->left.k : I->right.k;
    check_map_bits(K, Q->dim);
    binrat_t l, r;
    binrat_init_c(&l, &I->left);
    binrat_init_c(&r, &I->right);
    binrat_to_exponent(&l, K);
    binrat_to_exponent(&r, K);
    bz_t w;
    mpz_init(&w);
    mpz_sub(&w, &r.m, &l.m);
    /* Q' := Q((a + w x)/2^K) up to a nonzero factor: its roots in [0, 1]
     * are those of Q in [I.left, I.right]. */
    dup_bz Qp;
    dup_bz_init_c(&Qp, Q);
    dH_2expk_bz(&Qp, -(i64)K);
    dT_c_bz(&Qp, &l.m);
    dH_c_mul_bz(&Qp, &w);
    dup_internal_isole_u_01(R, &Qp, maxroots);
    rectifie_list_interval_binrat(R, &w, &l.m, K);
    /* Q' is a negative multiple of Q when a < -1 and the degree is odd:
     * the signs the search recorded are Q''s, so take Q's own. */
    put_signs_intervs_bz(R, Q);
    list_rn_bz_dsort(R);
  } else if (order == 0) {
    isole_u_point(R, Q, I);
  }
  /* left > right: an empty interval holds no root. */
  scope_close_list(R);
  return R->count;
}

void dup_bz_search_clip(rn_bz *J, dup_bz *Q, qk_search_end l, qk_search_end r, i64 side) {
  const search_bounds b = search_bounds_of(Q);
  search_clip cl, cr;
  if (!l.infinite && search_end_cmp(l, 1, b.pos) > 0) {
    /* right of every root: a point that is none */
    cl = cr = CLIP_POS_BEYOND;
  } else if (!r.infinite && search_end_cmp(r, -1, b.neg) < 0) {
    cl = cr = CLIP_NEG_BEYOND;
  } else {
    cl = search_end_clip(l, true, b);
    cr = search_end_clip(r, false, b);
  }
  rn_bz_init(J);
  search_end_set(&J->left, l, cl, b);
  search_end_set(&J->right, r, cr, b);
  J->sign_left = J->sign_right = 0;
  J->side = side;
}

void sup_bz_search_clip(rn_bz *J, sup_bz *P, qk_search_end l, qk_search_end r, i64 side) {
  qk_scope_open();
  dup_bz Q;
  if (P->head != nullptr)
    sup_bz_2_dup_bz(&Q, P);
  else
    dup_bz_init(&Q);
  dup_bz_search_clip(J, &Q, l, r, side);
  rn_bz_set_root(J);
  qk_scope_close();
}

void descartes_hybride(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots) {
  /* The search reads I's magnitudes on Q(-x) for a mirrored I: its own
   * point test must not negate them a second time. */
  rn_bz J = *I;
  J.side = 1;
  if (I->side < 0) dup_bz_dmoinsx(Q);
  dup_internal_isole_u_interv_pos(L, Q, &J, maxroots);
  if (I->side < 0) dup_bz_dmoinsx(Q);
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) n->elt->side = I->side;
}

/* ------------------------------------------------------------- drivers */

}  // extern "C"

namespace {

/* The whole line's driver: R := the real roots of P, increasing, or
 * with S those inside the search interval S reads (search_answer): the
 * same searches of each side (the direct paths, the walk from the
 * bound, the mirror of an even or odd Q), the same refinement; a side
 * the interval leaves out is not searched, and the records outside its
 * ranges are dropped before their refinement. */
u32 isole_u_line(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots, const search_ranges *S) {
  qk_scope_open();
  list_rn_bz_init(R);
  if (P->dim == 0) {
    qk_scope_leave();
    return 0;
  }
  dup_bz Q;
  dup_bz_init_c(&Q, P);
  list_rn_bz Lpos, Lneg;
  list_rn_bz_init(&Lpos);
  list_rn_bz_init(&Lneg);
  u32 zero = 0;
  /* lists whose records carry Q's exact end signs already */
  const bool keep = qk_tune.isole_confirmed_signs != 0;
  bool pos_signed = false, neg_signed = false;
  while (Q.dim > 0 && mpz_sgn(&Q.coeffs[0]) == 0) {
    dup_bz_dshift(&Q, 1);
    QK_TRACE(0, "[0]");
    zero = 1;
  }
  u64 z = Q.shift;
  end_signs ends(&Q);
  /* An interval's limit keeps roots inside it: its searches keep all
   * unless every root of both sides lies inside, in the order the limit
   * reads (0, the positive roots, then the negative ones). */
  const bool whole = S == nullptr;
  const u32 limit =
      whole || (S->side == 2 && S->pos.all && S->neg.all) ? maxroots : (u32)QK_ROOTS_NO_LIMIT;
  if (maxroots > (whole ? zero : 0) && Q.dim > 1) {
    const uint8_t parity = un_sur_deux(&Q);
    u32 B = 0;
    if (whole || S->pos.on || (parity != 0 && S->neg.on)) {
      bool direct = isole_usp_bz_sparse(&Lpos, &Q, 1, prec, limit) != 0;
      if (!direct)
        walk_side(&Lpos, &Q, 1, &B, whole ? nullptr : &S->pos, whole || parity == 0 ? nullptr : &S->neg, limit);
      if (alg_verb > 1) comment_infos("RRIP");
      set_prec_list_rn_bz(&Lpos, 1);
      if (!whole) keep_meeting(&Lpos, direct ? 0 : B, &S->pos, parity != 0 ? &S->neg : nullptr, &ends, 1);
      /* Also for prec 0: the records must come back to real coordinates.
       * The direct records' end signs are Q's already: from Q(0) and Q at
       * 2^B on, each came from an exact or a certified evaluation. */
      pos_signed = direct && keep;
      if (!direct && keep) {
        rafine_list_rn_bz_signs(&Lpos, B, prec, &Q, 1);
        pos_signed = true;
      } else if (!direct) {
        rafine_list_rn_bz(&Lpos, B, prec, &Q);
      }
      if (alg_verb > 1) comment_infos("RafineP");
    }
    if ((limit == (u32)QK_ROOTS_NO_LIMIT || (u64)maxroots > zero + Lpos.count) && (whole || S->neg.on)) {
      if (parity != 0) {
        /* Q(-x) = +-Q(x): the mirrored signs are as exact */
        set_prec_list_rn_bz_2(&Lneg, &Lpos, parity);
        neg_signed = pos_signed;
        if (!whole) keep_meeting(&Lneg, 0, &S->neg, nullptr, &ends, -1);
      } else {
        bool direct = isole_usp_bz_sparse(&Lneg, &Q, -1, prec, limit) != 0;
        if (!direct) walk_side(&Lneg, &Q, -1, &B, whole ? nullptr : &S->neg, nullptr, limit);
        if (alg_verb > 1) comment_infos("RRIN");
        set_prec_list_rn_bz(&Lneg, -1);
        if (!whole) keep_meeting(&Lneg, direct ? 0 : B, &S->neg, nullptr, &ends, -1);
        neg_signed = direct && keep;
        if (!direct && keep) {
          rafine_list_rn_bz_signs(&Lneg, B, prec, &Q, 1);
          neg_signed = true;
        } else if (!direct) {
          rafine_list_rn_bz(&Lneg, B, prec, &Q);
        }
        if (alg_verb > 1) comment_infos("RafineN");
      }
    }
    if (!whole) keep_meeting(&Lpos, 0, &S->pos, nullptr, &ends, 1);
  }
  /* The searches leave at a left end that is a root the sign just right
   * of it: the exact signs of Q at the ends, before the bisections. */
  if (!pos_signed) put_signs_intervs_bz(&Lpos, &Q);
  if (!neg_signed) put_signs_intervs_bz(&Lneg, &Q);
  *R = Lpos;
  list_rn_bz_dappend_list(R, &Lneg);
  refine_list_root_exact(R, prec, &Q);
  /* the roots inside, cut to the interval: Q's signs still */
  if (!whole) settle_list(R, S, [&](const binrat_t *x, i32 side) { return ends.at(x, side); });
  /* So far the signs are Q's, Q = P/x^z; at a negative point P and Q
   * differ by (-1)^z. */
  if (z & 1) revert_sign_bounds_list_rn_bz(R);
  /* and at 0 itself P vanishes while Q does not */
  if (z > 0)
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
      if (mpz_sgn(&n->elt->left.m) == 0) n->elt->sign_left = 0;
      if (mpz_sgn(&n->elt->right.m) == 0) n->elt->sign_right = 0;
    }
  if (zero && (whole || S->zero)) list_rn_bz_append(R, rn_bz_create_zero());
  list_rn_bz_dinvsort(R);
  if (!whole) search_answer(R, S, (i32)maxroots);
  scope_close_list(R);
  return (u32)R->count;
}

/* R := the roots of Q in the point interval I: I itself, its signs 0,
 * when Q vanishes there (read at I's side), else none. */
void isole_u_point(list_rn_bz *R, const dup_bz *Q, const rn_bz *I) {
  QK_TRACE(2, "[INTERVAL OF NULL LENGTH]");
  QK_TRACE(2, "[eval Horner]");
  const i32 v = sign_eval_horner_binrat_bz(Q, &I->right, (i32)I->side);
  QK_TRACE(2, "[done]");
  if (v == 0) {
    QK_TRACE(2, "[EXACT ROOT]");
    rn_bz *c = rn_bz_copy_rep(I);
    c->sign_left = c->sign_right = 0;
    list_rn_bz_append(R, c);
  } else {
    QK_TRACE(2, "[NO ROOT]");
  }
}

/* J := I cut to Q's roots (an interval of plain ends as one of side 0),
 * and *S the ranges it asks when it is no point; false when J is a
 * point or empty (left above right). */
bool search_of(rn_bz *J, search_ranges *S, dup_bz *Q, const rn_bz *I) {
  const i64 side = I->side == 2 ? 2 : 0;
  dup_bz_search_clip(J, Q, qk_search_end_of(&I->left), qk_search_end_of(&I->right), side);
  if (binrat_cmp(&J->left, &J->right) >= 0) return false;
  search_ranges_of(S, J, search_bounds_of(Q));
  return true;
}

/* R := the roots of Q inside I, as the whole line's driver finds them,
 * to prec; a point interval evaluated. exact: records cut at I's ends
 * themselves (search_ranges). */
void isole_u_interv(list_rn_bz *R, dup_bz *Q, const rn_bz *I, u32 prec, i32 maxroots, bool exact) {
  if (maxroots < 0) maxroots = 0;
  qk_scope_open();
  list_rn_bz_init(R);
  rn_bz J;
  search_ranges S;
  const bool range = search_of(&J, &S, Q, I);
  S.exact = exact;
  if (range)
    isole_u_line(R, Q, prec, (u32)maxroots, &S);
  else if (binrat_cmp(&J.left, &J.right) == 0 && Q->dim > 0 && maxroots > 0)
    isole_u_point(R, Q, &J);
  scope_close_list(R);
}

}  // namespace

extern "C" {

u32 dup_bz_isole_u(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots) {
  return isole_u_line(R, P, prec, maxroots, nullptr);
}

void dup_internal_isole_u_interv(list_rn_bz *R, dup_bz *Q, const rn_bz *I, i32 maxroots) {
  isole_u_interv(R, Q, I, 0, maxroots, true);
}

void dup_bz_isole_u_01(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots) {
  qk_scope_open();
  dup_internal_isole_u_01(R, P, (i32)maxroots);
  put_signs_intervs_bz(R, P);
  refine_list_root_exact(R, prec, P);
  list_rn_bz_dsort(R);
  scope_close_list(R);
}

u32 dup_bz_isole_u_interv(list_rn_bz *R, const dup_bz *P, rn_bz *I, u32 prec, u32 maxroots) {
  qk_scope_open();
  dup_bz Q;
  dup_bz_init_c(&Q, P);
  isole_u_interv(R, &Q, I, prec, (i32)maxroots, false);
  scope_close_list(R);
  return (u32)R->count;
}

/* ------------------------------------------------------- sparse entries */

/* Each entry keeps its dense copy in its own scope. */
/* From this degree on a power shape x^z S(x^k) is read off S, not
 * off its dense form, of which each degree costs a number. */
static const u64 POWER_SPARSE_DEGREE_MIN = 1024;

u32 qk_internal_isole_u(list_rn_bz *R, sup_bz *P, u32 prec, u32 maxroots) {
  if (sup_bz_power_shape(P, POWER_SPARSE_DEGREE_MIN) && sup_bz_isole_power(R, P, prec, maxroots)) return (u32)R->count;
  qk_scope_open();
  dup_bz Q;
  sup_bz_2_dup_bz(&Q, P);
  dup_bz_isole_u(R, &Q, prec, maxroots);
  scope_close_list(R);
  return (u32)R->count;
}

void qk_internal_isole_u_01(list_rn_bz *R, sup_bz *P, u32 prec, u32 maxroots) {
  qk_scope_open();
  dup_bz Q;
  sup_bz_2_dup_bz(&Q, P);
  dup_bz_isole_u_01(R, &Q, prec, maxroots);
  scope_close_list(R);
}

u32 qk_internal_isole_u_interv(list_rn_bz *R, sup_bz *P, rn_bz *I, u32 prec, u32 maxroots) {
  qk_scope_open();
  dup_bz Q;
  sup_bz_2_dup_bz(&Q, P);
  rn_bz J;
  search_ranges S;
  /* a power shape as the whole line reads it, then the roots inside */
  if (sup_bz_power_shape(P, POWER_SPARSE_DEGREE_MIN) && maxroots > 0 && search_of(&J, &S, &Q, I) &&
      sup_bz_isole_power(R, P, prec, S.side == 2 && S.pos.all && S.neg.all ? maxroots : (u32)QK_ROOTS_NO_LIMIT)) {
    settle_list(R, &S, [&](const binrat_t *x, i32 side) { return sup_bz_sign_binrat(P, x, side); });
    search_answer(R, &S, (i32)maxroots);
  } else {
    dup_bz_isole_u_interv(R, &Q, I, prec, maxroots);
  }
  scope_close_list(R);
  return (u32)R->count;
}

void qk_isole_u_pick(list_rn_bz *R, sup_bz *P, i32 prec, i32 in01, rn_bz *I, i32 maxroots) {
  if (maxroots < 0) maxroots = 0;
  if (in01 != 0)
    qk_internal_isole_u_01(R, P, (u32)prec, (u32)maxroots);
  else if (I == nullptr)
    qk_internal_isole_u(R, P, (u32)prec, (u32)maxroots);
  else
    qk_internal_isole_u_interv(R, P, I, (u32)prec, (u32)maxroots);
}

void qk_isole_up_noprec_uni(list_rn_bz *R, sup_bz *P, i32 prec, i32 in01, rn_bz *I, i32 maxroots) {
  list_rn_bz_init(R);
  QK_TRACE(0, "\nIsole Uni noprec uni %d\n", prec);
  qk_isole_u_pick(R, P, prec, in01, I, maxroots);
}

u64 isole_usp_bz_fprec(list_rn_bz *L, dup_bz *P, u32 prec, u32 maxroots) {
  list_rn_bz pos, neg;
  list_rn_bz_init(&pos);
  list_rn_bz_init(&neg);
  bool first = true;
  while (P->dim > 0 && mpz_sgn(&P->coeffs[0]) == 0) {
    dup_bz_dshift(P, 1);
    QK_TRACE(0, "[0]");
    if (first) list_rn_bz_append(&pos, rn_bz_create_zero());
    first = false;
  }
  u32 B;
  QK_TRACE(0, "\n Positive Roots : \n");
  isole_usp_bz_const_recbound(&pos, P, &B, maxroots);
  set_prec_list_rn_bz(&pos, 1);
  if (prec != 0) rafine_list_rn_bz(&pos, B, prec, P);

  dup_bz_doppose(P);
  QK_TRACE(0, "\n Negative Roots : \n");
  isole_usp_bz_const_recbound(&neg, P, &B, maxroots);
  dup_bz_doppose(P);
  set_prec_list_rn_bz(&neg, -1);
  if (prec != 0) rafine_list_rn_bz(&neg, B, prec, P);

  list_rn_bz_dappend_list(&pos, &neg);
  *L = pos;
  list_rn_bz_dinvsort(L);
  return L->count;
}

}

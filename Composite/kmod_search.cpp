/* Isolation inside search intervals, written once over the exact (dup_bz)
 * and the interval (dup_ibfr) instance, and the record helpers of the
 * search. */
#include "search.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "descartes.h"
#include "refine.h"
#include "signs.h"

#define QK_INTERV_ASSERT(c) QK_REFINE_ASSERT(c, #c, __FILE__)

namespace {

/* What the search needs of one instance. */
template <class D>
struct qk_interv;

template <>
struct qk_interv<qk_dom_bz> {
  typedef dup_bz Pol;
  typedef rn_bz Root;
  static constexpr bool EXACT = true;
  static bool zero(const bz_t *a) { return mpz_sgn(a) == 0; }
  static void map(Pol *Q, u32 K, const bz_t *a, u32 e) {
    dH_2expk_Tc_bz(Q, -(i64)K, a);
    dH_2expk_bz(Q, (i64)e);
  }
  static void init_root(Root *r, const Pol *Q) {
    rn_bz_init(r);
    dup_bz_init_c(&r->pol, Q);
  }
  static void walk(Root *r, list_rn_bz *R, list_rn_bz *E, i32 maxroots) {
    genericDescartes_01_bz(r, R, E, maxroots);
  }
  static void init_c(Pol *Q, const Pol *P) { dup_bz_init_c(Q, P); }
  static void doppose(Pol *P) { dup_bz_doppose(P); }
  static void dshift(Pol *P, u32 z) { dup_bz_dshift(P, z); }
  static void drevshift(Pol *P, u32 z) { dup_bz_drevshift(P, (i32)z); }
  static i32 sign_at(const Pol *P, const binrat_t *x, i32 side) {
    return sign_eval_horner_binrat_bz(P, x, side);
  }
  static i32 sign_at_refine(const Pol *P, const binrat_t *x, i32 side) {
    return sign_eval_horner_binrat_bz2(P, x, side);
  }
  static void put_signs(list_rn_bz *L, const Pol *P) { put_signs_intervs_bz(L, P); }
};

template <>
struct qk_interv<qk_dom_ibfr> {
  typedef dup_ibfr Pol;
  typedef rn_ibfr Root;
  static constexpr bool EXACT = false;
  /* Only an exact [0, 0] is a zero coefficient: one that merely holds 0
   * is left to the walk, which makes its interval an error interval. */
  static bool zero(const ibfr_t *a) { return mpfr_zero_p(&a->left) && mpfr_zero_p(&a->right); }
  static void map(Pol *Q, u32 K, const bz_t *a, u32 e) {
    dH_2expk_Tc_ibfr(Q, -(i64)K, a);
    dH_2expk_ibfr(Q, (i64)e);
  }
  static void init_root(Root *r, const Pol *Q) {
    rn_ibfr_init(r);
    dup_ibfr_init_c(&r->pol, Q);
  }
  static void walk(Root *r, list_rn_bz *R, list_rn_bz *E, i32 maxroots) {
    genericDescartes_01_ibfr(r, R, E, maxroots);
  }
  static void init_c(Pol *Q, const Pol *P) { dup_ibfr_init_c(Q, P); }
  static void doppose(Pol *P) { dup_ibfr_doppose(P); }
  static void dshift(Pol *P, u32 z) { dup_ibfr_dshift(P, z); }
  static void drevshift(Pol *P, u32 z) { dup_ibfr_drevshift(P, (i32)z); }
  static i32 sign_at(const Pol *P, const binrat_t *x, i32 side) {
    return sign_eval_horner_binrat_ibfr(P, x, side);
  }
  static i32 sign_at_refine(const Pol *P, const binrat_t *x, i32 side) {
    return sign_eval_horner_binrat_ibfr(P, x, side);
  }
  static void put_signs(list_rn_bz *L, const Pol *P) { put_signs_intervs_ibfr(L, P); }
};

/* Bits a heap block can hold. */
const u64 MAX_BITS = QK_MAX_ALLOC * 8u;

/* Mapping [a, a + 2^e]/2^K onto [0, 1] scales the coefficients of P by up
 * to 2^(K*d): refuse, before any shift, what no heap block can hold. K
 * comes from outside; the product is taken in 64 bits. */
void check_map_bits(u64 K, u64 dim) {
  u64 d = dim > 1 ? dim - 1 : 1;
  if (K != 0 && d > MAX_BITS / K) qkgc_fail(QK_GC_TOO_LARGE);
}

/* r's right end := x, the ends brought to one exponent. */
void clip_right(rn_bz *r, const binrat_t *x) {
  binrat_set_c(&r->right, x);
  rn_bz_normalize(r);
}

template <class D>
struct qk_interv_ops {
  typedef qk_interv<D> I;
  typedef typename I::Pol Pol;
  typedef typename I::Root Root;

  /* 1 keep, 0 drop, by the ends alone. An interval holds its root in
   * ]left, right], so one whose left end is s.right or beyond lies outside
   * s; one that straddles s.right is kept here and decided by the list. */
  static i32 nettoyage_interv_1(const rn_bz *r, const rn_bz *s) {
    bool point = rn_bz_is_point(r);
    i16 c = binrat_cmp(&r->left, &s->right);
    if (c > 0) return 0;
    if (c == 0) return point ? 1 : 0;
    c = binrat_cmp(&r->right, &s->left);
    if (c > 0) return 1;
    if (c < 0) return 0;
    return point ? 1 : 0;
  }

  /* Where the root of r (kept by the ends, r.right > s.right) lies: 1 in
   * ]left, s.right] (r clipped there), 0 beyond s.right, 2 undecided. */
  static i32 decide_straddle(rn_bz *r, const rn_bz *s, const Pol *P) {
    i32 sr = I::sign_at(P, &s->right, 1);
    i32 sR = I::sign_at(P, &r->right, 1);
    if (sr == 2 || sR == 2) return 2;
    /* one sign change in ]left, right]: beyond s.right when it falls
     * between s.right and right, or at right itself */
    if (sR == 0 || (sr != 0 && sr != sR)) return 0;
    clip_right(r, &s->right);
    r->sign_right = sr;
    return 1;
  }

  /* Rebuilds L from the records inside s. Straddling records are decided
   * by the sign at s.right; with E given, the undecided ones go there,
   * clipped, and without E an error record is only clipped. */
  static void clean(list_rn_bz *L, const rn_bz *s, const Pol *P, list_rn_bz *E, bool errors) {
    list_rn_bz N;
    list_rn_bz_init(&N);
    for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) {
      rn_bz *r = n->elt;
      i32 keep = nettoyage_interv_1(r, s);
      if (keep && !rn_bz_is_point(r) && binrat_cmp(&r->right, &s->right) > 0) {
        if (errors) {
          clip_right(r, &s->right);
        } else {
          i32 d = decide_straddle(r, s, P);
          if (d == 2) {
            clip_right(r, &s->right);
            if (E != nullptr) {
              list_rn_bz_append(E, r);
              keep = 0;
            }
          } else {
            keep = d;
          }
        }
      }
      QK_TRACE(2, keep ? "\n add interval" : "\n remove interval");
      if (keep) list_rn_bz_append(&N, r);
    }
    *L = N;
  }

  static void nettoyage_liste_interv_1(list_rn_bz *L, const rn_bz *s, const Pol *P) {
    clean(L, s, P, nullptr, false);
  }

  /* The exact search reads an error interval as closed, while the walk
   * gave its left end, when a root, to the interval before it: touching
   * error intervals are merged, and a root reported at the left end of an
   * error interval is left to the exact search, so that no root comes
   * twice. E is in increasing order, as the walk appends it. */
  static void hand_over_shared_ends(list_rn_bz *R, list_rn_bz *E) {
    list_rn_bz M;
    list_rn_bz_init(&M);
    for (list_rn_bz_node *n = E->head; n != nullptr; n = n->next) {
      if (M.tail != nullptr && binrat_cmp(&M.tail->elt->right, &n->elt->left) == 0) {
        binrat_set_c(&M.tail->elt->right, &n->elt->right);
        rn_bz_normalize(M.tail->elt);
      } else {
        list_rn_bz_append(&M, n->elt);
      }
    }
    *E = M;
    if (E->count == 0) return;
    list_rn_bz N;
    list_rn_bz_init(&N);
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
      bool shared = false;
      if (n->elt->sign_right == 0)
        for (list_rn_bz_node *m = E->head; m != nullptr && !shared; m = m->next)
          shared = binrat_cmp(&n->elt->right, &m->elt->left) == 0;
      if (!shared) list_rn_bz_append(&N, n->elt);
    }
    *R = N;
  }

  static i32 exact_interv_pos(Pol *P, rn_bz *s, list_rn_bz *R, list_rn_bz *E, i32 maxroots) {
    u32 K = s->left.k >= s->right.k ? s->left.k : s->right.k;
    check_map_bits(K, P->dim);
    bz_t a, w;
    mpz_init(&a);
    mpz_init(&w);
    mpz_mul_2exp(&a, &s->left.m, K - s->left.k);
    mpz_mul_2exp(&w, &s->right.m, K - s->right.k);
    mpz_sub(&w, &w, &a);
    /* 2^e >= w: the searched interval [a, a + 2^e]/2^K holds s. */
    u32 e = mpz_cmp_ui(&w, 1) == 0 ? 0 : (u32)mpz_sizeinbase(&w, 2);
    Pol Q;
    I::init_c(&Q, P);
    I::map(&Q, K, &a, e);
    Root root;
    I::init_root(&root, &Q);
    binrat_init_i(&root.left, 0);
    binrat_init_i(&root.right, 1);
    u64 z = 0;
    while (z < root.pol.dim && I::zero(&root.pol.coeffs[z])) z++;
    if (z > 0) {
      I::dshift(&root.pol, (u32)z);
      QK_TRACE(0, "[0]");
    }
    if (root.pol.dim > 0) I::walk(&root, R, E, maxroots);
    if (z > 0) {
      list_rn_bz_push(R, rn_bz_create_zero());
      I::drevshift(&root.pol, (u32)z);
    }
    rectifie_intervals(R, e, &a, K);
    rectifie_intervals(E, e, &a, K);
    if (!I::EXACT) hand_over_shared_ends(R, E);
    clean(E, s, P, nullptr, true);
    clean(R, s, P, E, false);
    return 0;
  }

  static i32 exact_interv_neg(Pol *P, rn_bz *s, list_rn_bz *R, list_rn_bz *E, i32 maxroots) {
    I::doppose(P);
    s->side = -s->side;
    exact_interv_pos(P, s, R, E, maxroots);
    s->side = -s->side;
    I::doppose(P);
    change_signe_intervals(R);
    change_signe_intervals(E);
    return 0;
  }

  /* Bisects r until its width in coordinates scaled by 2^-B is below
   * 2^-(prec+B+1); false when a sign stayed undecided (r then isolates its
   * root still, at the width reached). Counts in 64 bits: prec + B and the
   * exponents come from outside. */
  static bool refine(rn_bz *r, u32 B, u32 prec, const Pol *P) {
    const i64 goal = (i64)prec + (i64)B;
    /* the last exponent, goal + 1, must fit the ends' 32 bits */
    if (goal >= (i64)0xffffffff && r->sign_right != 0) qkgc_fail(QK_GC_TOO_LARGE);
    if (r->sign_left == 2 || r->sign_right == 2) return false;
    auto comden = [](const rn_bz *x) {
      bz_t d;
      mpz_init(&d);
      mpz_sub(&d, &x->right.m, &x->left.m);
      i64 c = (i64)x->left.k - (i64)mpz_sizeinbase(&d, 2);
      mpz_clear(&d);
      return c;
    };
    rn_bz_normalize(r);
    i64 c = comden(r);
    binrat_t m, x;
    binrat_init(&m);
    binrat_init(&x);
    while (goal >= c && r->sign_right != 0) {
      u32 k = r->left.k;
      binrat_midpoint2(&m, &r->left, &r->right);
      m.k = k + 1;
      binrat_shift(&x, &m, B);
      i32 s = I::sign_at_refine(P, &x, r->side == -1 ? -1 : 1);
      if (s == 2) return false;
      if (s != 0 && s == r->sign_right) {
        QK_INTERV_ASSERT(s != (r->sign_left));
        binrat_set_c(&r->right, &m);
        mpz_mul_2exp(&r->left.m, &r->left.m, 1);
        r->left.k = k + 1;
      } else if (s != 0) {
        QK_INTERV_ASSERT(s != (r->sign_right));
        binrat_set_c(&r->left, &m);
        mpz_mul_2exp(&r->right.m, &r->right.m, 1);
        r->right.k = k + 1;
        r->sign_left = s; /* a left end that was a root had sign 0 */
      } else {
        binrat_set_c(&r->left, &m);
        binrat_set_c(&r->right, &m);
        r->sign_left = r->sign_right = 0;
      }
      c = comden(r);
    }
    if (goal >= c) {
      QK_INTERV_ASSERT(r->sign_right == 0);
      binrat_shift(&x, &r->right, B);
      binrat_set_c(&r->left, &x);
      binrat_set_c(&r->right, &x);
      r->sign_left = r->sign_right = 0;
    } else {
      binrat_shift(&x, &r->left, B);
      binrat_set_c(&r->left, &x);
      binrat_shift(&x, &r->right, B);
      binrat_set_c(&r->right, &x);
    }
    return true;
  }

  static void refine_rn(rn_bz *r, u32 B, u32 prec, const Pol *P) { refine(r, B, prec, P); }

  /* With E given, the records whose refinement met an undecided sign move
   * there. */
  static void refine_list(list_rn_bz *L, u32 prec, const Pol *P, list_rn_bz *E) {
    qk_scope_open();
    list_rn_bz N;
    list_rn_bz_init(&N);
    for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) {
      bool ok = refine(n->elt, 0, prec, P);
      if (!ok && E != nullptr)
        list_rn_bz_append(E, n->elt);
      else
        list_rn_bz_append(&N, n->elt);
    }
    if (E != nullptr) *L = N;
    list_rn_bz_set_root(L);
    if (E != nullptr) list_rn_bz_set_root(E);
    qk_scope_close();
  }

  static void refine_list_rn(list_rn_bz *L, u32 prec, const Pol *P) {
    refine_list(L, prec, P, nullptr);
  }

  static i32 descartes(Pol *P, list_rn_bz *S, list_rn_bz *R, list_rn_bz *E, u32 prec,
                       i32 maxroots) {
    list_rn_bz_init(E);
    for (list_rn_bz_node *n = S->head; n != nullptr; n = n->next) {
      list_rn_bz Rl, El;
      list_rn_bz_init(&Rl);
      list_rn_bz_init(&El);
      if (n->elt->side <= 0)
        exact_interv_neg(P, n->elt, &Rl, &El, maxroots);
      else
        exact_interv_pos(P, n->elt, &Rl, &El, maxroots);
      I::put_signs(&Rl, P);
      refine_list(&Rl, prec, P, I::EXACT ? nullptr : &El);
      dappend_list_rn_bz(R, &Rl);
      dappend_list_rn_bz(E, &El);
    }
    return 0;
  }

  static i32 intersection(rn_bz *r, const rn_bz *s, const Pol *P) {
    rn_bz t;
    rn_bz_init(&t);
    if (!intersecte_rn_bz(&t, r, s)) return 0;
    t.sign_left = I::sign_at(P, &t.left, (i32)t.side);
    t.sign_right = I::sign_at(P, &t.right, (i32)t.side);
    if (t.sign_left == 0) {
      binrat_set_c(&t.right, &t.left);
    } else if (t.sign_right == 0) {
      binrat_set_c(&t.left, &t.right);
    } else if (t.sign_left == t.sign_right) {
      return 0;
    }
    rn_bz_set_c(r, &t);
    return 1;
  }

  static void intersections(list_rn_bz *L, const rn_bz *s, const Pol *P) {
    list_rn_bz N;
    list_rn_bz_init(&N);
    for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
      if (intersection(n->elt, s, P)) list_rn_bz_append(&N, n->elt);
    list_rn_bz_init_c(L, &N);
  }
};

}  // namespace

#define QK_USP_INTERV_X_DEF(W, R, name, member, params, args) \
  R name params { return qk_interv_ops<qk_dom_##W>::member args; }

extern "C" {
QK_USP_INTERV_OPS(QK_USP_INTERV_X_DEF, bz)
QK_USP_INTERV_OPS(QK_USP_INTERV_X_DEF, ibfr)
}

/* --------------------------------------------------------- record helpers */

namespace {

/* x := x*2^e in 64-bit shift counts; the exponent stays >= 0. */
void binrat_mul_2exp64(binrat_t *x, u64 e) {
  if (e <= x->k) {
    x->k -= (u32)e;
  } else {
    mpz_mul_2exp(&x->m, &x->m, e - x->k);
    x->k = 0;
  }
}

/* x := x/2^k; an exponent past 32 bits cannot be stored. */
void binrat_div_2exp(binrat_t *x, u32 k) {
  u64 nk = (u64)x->k + k;
  if (nk > 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
  x->k = (u32)nk;
}

void rectifie_end(binrat_t *x, u32 e, const bz_t *c, u32 k) {
  binrat_mul_2exp64(x, e);
  mpz_t t;
  mpz_init(t);
  mpz_mul_2exp(t, c, x->k);
  mpz_add(&x->m, &x->m, t);
  binrat_div_2exp(x, k);
}

/* A copy of x at exponent K >= x.k. */
void binrat_init_at(binrat_t *r, const binrat_t *x, u32 K) {
  mpz_init(&r->m);
  mpz_mul_2exp(&r->m, &x->m, (u64)K - x->k);
  r->k = K;
}

}  // namespace

void rectifie_interval(rn_bz *r, u32 e, const bz_t *c, u32 k) {
  rectifie_end(&r->left, e, c, k);
  rectifie_end(&r->right, e, c, k);
  r->side = 1;
}

void rectifie_intervals(list_rn_bz *L, u32 e, const bz_t *c, u32 k) {
  for (list_rn_bz_node *n = L->head; n != NULL; n = n->next) rectifie_interval(n->elt, e, c, k);
}

/* Unsigned arithmetic: the callers read the result as a signed number,
 * so an interval of exponent 0 gives -1. */
u32 calcul_comden(const rn_bz *r) {
  mpz_t w;
  mpz_init(w);
  mpz_sub(w, &r->right.m, &r->left.m);
  u32 bits = (u32)mpz_sizeinbase(w, 2);
  return r->left.k - bits;
}

void change_signe_interval(rn_bz *r) { r->side = -r->side; }

void change_signe_intervals(list_rn_bz *L) {
  for (list_rn_bz_node *n = L->head; n != NULL; n = n->next) change_signe_interval(n->elt);
}

void dappend_list_rn_bz(list_rn_bz *L1, list_rn_bz *L2) { list_rn_bz_dappend_list(L1, L2); }

i32 intersecte_rn_bz(rn_bz *res, const rn_bz *a, const rn_bz *b) {
  if (a->side != b->side) return 0;
  if (binrat_cmp(&a->right, &b->left) <= 0 || binrat_cmp(&b->right, &a->left) <= 0) return 0;
  u32 K = a->left.k;
  if (a->right.k > K) K = a->right.k;
  if (b->left.k > K) K = b->left.k;
  if (b->right.k > K) K = b->right.k;
  const binrat_t *l = binrat_cmp(&a->left, &b->left) >= 0 ? &a->left : &b->left;
  const binrat_t *r = binrat_cmp(&a->right, &b->right) <= 0 ? &a->right : &b->right;
  binrat_t nl, nr;
  binrat_init_at(&nl, l, K);
  binrat_init_at(&nr, r, K);
  res->left = nl;
  res->right = nr;
  res->side = a->side;
  return 1;
}

/* Isolation drivers: whole line, [0, 1] and search intervals, with exact
 * refinement to a relative width; the precision-driven entry. */
#include "isole_drivers.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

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

/* Whether count roots leave room under the limit maxroots (none for a
 * negative one). */
inline bool below_limit(u64 count, i32 maxroots) { return maxroots > 0 && count < (u64)maxroots; }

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

/* Unlinks L's first record. */
void list_drop_head(list_rn_bz *L) {
  if (L->head == nullptr) return;
  L->head = L->head->next;
  if (--L->count == 0) L->tail = nullptr;
}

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
    QK_TRACE(2, "[INTERVAL OF NULL LENGTH]");
    QK_TRACE(2, "[eval Horner]");
    binrat_t v;
    binrat_init(&v);
    eval_horner_binrat_bz(&v, Q, &I->right, (i32)I->side);
    QK_TRACE(2, "[done]");
    if (mpz_sgn(&v.m) == 0) {
      QK_TRACE(2, "[EXACT ROOT]");
      rn_bz *c = rn_bz_copy_rep(I);
      c->sign_left = c->sign_right = 0;
      list_rn_bz_append(R, c);
    } else if (alg_verb > 2) {
      QK_OUTFILE(QK_STDERR, "[NO ROOT]");
    }
  }
  /* left > right: an empty interval holds no root. */
  scope_close_list(R);
  return R->count;
}

void dup_internal_isole_u_interv(list_rn_bz *R, dup_bz *Q, const rn_bz *I, i32 maxroots) {
  if (maxroots < 0) maxroots = 0;
  qk_scope_open();
  list_rn_bz_init(R);
  /* Ends read as they stand, infinite ones among them, are cut to the
   * roots first: past the bounds an interval only costs. */
  rn_bz p;
  if (I->side >= 0)
    dup_bz_search_clip(&p, Q, qk_search_end_of(&I->left), qk_search_end_of(&I->right), I->side);
  else
    rn_bz_init_c(&p, I);
  if (p.side != 2) {
    dup_internal_isole_u_interv_pos(R, Q, &p, maxroots);
  } else {
    int sl = mpz_sgn(&p.left.m), sr = mpz_sgn(&p.right.m);
    if (sl < 0 && sr > 0) {
      QK_TRACE(2, "\n ----------- Positive roots -------------\n");
      binrat_t s;
      binrat_init_c(&s, &p.left);
      mpz_set_ui(&p.left.m, 0);
      p.left.k = 0;
      p.side = 1;
      list_rn_bz Lpos;
      list_rn_bz_init(&Lpos);
      dup_internal_isole_u_interv_pos(&Lpos, Q, &p, maxroots);
      set_prec_list_rn_bz(&Lpos, 1);
      QK_TRACE(2, "\n ----------- Negative roots -------------\n");
      mpz_neg(&s.m, &s.m);
      binrat_set_c(&p.right, &s);
      p.side = 1;
      dup_bz_doppose(Q);
      bool searched = below_limit(Lpos.count, maxroots);
      if (searched) {
        i32 left = (i32)(maxroots - (i32)Lpos.count);
        dup_internal_isole_u_interv_pos(R, Q, &p, left);
      }
      dup_bz_doppose(Q);
      set_prec_list_rn_bz(R, -1);
      QK_TRACE(2, "\n ----------- Put all together -------------\n");
      /* Both halves hold the root 0: keep the negative half's point. When
       * that half was not searched the positive one keeps its own. */
      if (Q->dim > 0 && mpz_sgn(&Q->coeffs[0]) == 0 && searched) list_drop_head(&Lpos);
      list_rn_bz_dappend_list(R, &Lpos);
      QK_TRACE(2, "\n ----------- Finished -------------\n");
    } else if (sl <= 0 && sr <= 0) {
      binrat_t l = p.left;
      p.left = p.right;
      p.right = l;
      mpz_neg(&p.left.m, &p.left.m);
      mpz_neg(&p.right.m, &p.right.m);
      p.side = 1;
      dup_bz_doppose(Q);
      dup_internal_isole_u_interv_pos(R, Q, &p, maxroots);
      dup_bz_doppose(Q);
      set_prec_list_rn_bz(R, -1);
    } else if (sl >= 0 && sr > 0) {
      p.side = 1;
      dup_internal_isole_u_interv_pos(R, Q, &p, maxroots);
      set_prec_list_rn_bz(R, 1);
    }
  }
  qk_list_rn_bz_truncate(R, maxroots);
  list_rn_bz_dinvsort(R);
  scope_close_list(R);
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

u32 dup_bz_isole_u(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots) {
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
  if (maxroots > zero && Q.dim > 1) {
    u32 B = 0;
    bool direct = isole_usp_bz_sparse(&Lpos, &Q, 1, prec, maxroots) != 0;
    if (!direct) isole_usp_bz_const_recbound(&Lpos, &Q, &B, maxroots);
    if (alg_verb > 1) comment_infos("RRIP");
    set_prec_list_rn_bz(&Lpos, 1);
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
    if ((u64)maxroots > zero + Lpos.count) {
      uint8_t parity = un_sur_deux(&Q);
      if (parity != 0) {
        /* Q(-x) = +-Q(x): the mirrored signs are as exact */
        set_prec_list_rn_bz_2(&Lneg, &Lpos, parity);
        neg_signed = pos_signed;
      } else {
        direct = isole_usp_bz_sparse(&Lneg, &Q, -1, prec, maxroots) != 0;
        if (!direct) {
          dup_bz_doppose(&Q);
          isole_usp_bz_const_recbound(&Lneg, &Q, &B, maxroots);
        }
        if (alg_verb > 1) comment_infos("RRIN");
        if (!direct) dup_bz_doppose(&Q);
        set_prec_list_rn_bz(&Lneg, -1);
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
  }
  /* The searches leave at a left end that is a root the sign just right
   * of it: the exact signs of Q at the ends, before the bisections. */
  if (!pos_signed) put_signs_intervs_bz(&Lpos, &Q);
  if (!neg_signed) put_signs_intervs_bz(&Lneg, &Q);
  *R = Lpos;
  list_rn_bz_dappend_list(R, &Lneg);
  refine_list_root_exact(R, prec, &Q);
  /* So far the signs are Q's, Q = P/x^z; at a negative point P and Q
   * differ by (-1)^z. */
  if (z & 1) revert_sign_bounds_list_rn_bz(R);
  /* and at 0 itself P vanishes while Q does not */
  if (z > 0)
    for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
      if (mpz_sgn(&n->elt->left.m) == 0) n->elt->sign_left = 0;
      if (mpz_sgn(&n->elt->right.m) == 0) n->elt->sign_right = 0;
    }
  if (zero) list_rn_bz_append(R, rn_bz_create_zero());
  list_rn_bz_dinvsort(R);
  scope_close_list(R);
  return (u32)R->count;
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
  dup_internal_isole_u_interv(R, &Q, I, (i32)maxroots);
  put_signs_intervs_bz(R, &Q);
  refine_list_root_exact(R, prec, &Q);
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
  dup_bz_isole_u_interv(R, &Q, I, prec, maxroots);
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

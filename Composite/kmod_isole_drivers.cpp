/* Isolation drivers: whole line, [0, 1] and search intervals, with exact
 * refinement to a relative width, and the interval boxes of the results. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/conv.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkout.h"
#include "fast_refine.h"
#include "isole_drivers.h"
#include "isoleuni.h"
#include "usp.h"

namespace {

/* ------------------------------------------------------------ heap scopes */

void scope_open() { mark_heap(qk_default_heap); }

void scope_close_rn(rn_bz *r) {
  rn_bz_set_root(r);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

void scope_close_list(list_rn_bz *L) {
  list_rn_bz_set_root(L);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* The largest count an exponent may reach: a binrat exponent is a u32. */
void check_exponent(u64 k) {
  if (k > 0xffffffffu) qkgc_fail(9);
}

/* Mapping an interval of exponent K onto [0, 1] scales the coefficients
 * by up to 2^(K*d): refuse, before any shift, what no heap block can
 * hold. K comes from outside; the product is taken in 64 bits. */
void check_map_bits(u64 K, u64 dim) {
  const u64 max_bits = QK_MAX_ALLOC * 8u;
  u64 d = dim > 1 ? dim - 1 : 1;
  if (K != 0 && d > max_bits / K) qkgc_fail(9);
}

/* a brought to exponent K >= a.k, value unchanged. */
void binrat_to_exponent(binrat_t *a, u32 K) {
  if (a->k < K) mpz_mul_2exp(&a->m, &a->m, K - a->k);
  a->k = K;
}

/* The point [0, 0] with both signs 0 and side 0, on the default heap. */
rn_bz *zero_record() {
  binrat_t z0, z1;
  binrat_init_i(&z0, 0);
  binrat_init_i(&z1, 0);
  return rn_bz_create(nullptr, &z0, 0, &z1, 0);
}

/* Zero coefficients of P counted from degree 0 up. */
u64 low_zeros(const dup_bz *P) {
  u64 z = 0;
  while (z < P->dim && mpz_sgn(&P->coeffs[z]) == 0) z++;
  return z;
}

/* maxroots sign-extended and compared unsigned: a negative count sets no
 * limit. */
inline bool below_limit(u64 count, i32 maxroots) { return count < (u64)(i64)maxroots; }

/* Cuts L after its first n records. */
void list_cut(list_rn_bz *L, u64 n) {
  if (L->count <= n) return;
  if (n == 0) {
    list_rn_bz_init(L);
    return;
  }
  list_rn_bz_node *p = L->head;
  for (u64 i = 1; i < n; i++) p = p->next;
  p->next = nullptr;
  L->tail = p;
  L->count = n;
}

/* Unlinks L's first record. */
void list_drop_head(list_rn_bz *L) {
  if (L->head == nullptr) return;
  L->head = L->head->next;
  if (--L->count == 0) L->tail = nullptr;
}

}  // namespace

extern "C" {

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

i32 put_signs_interv_bz(rn_bz *r, const dup_bz *Q) {
  r->sign_left = sign_eval_horner_binrat_bz(Q, &r->left, (i32)r->side);
  r->sign_right = sign_eval_horner_binrat_bz(Q, &r->right, (i32)r->side);
  return 0;
}

i32 put_signs_intervs_bz(list_rn_bz *L, const dup_bz *Q) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) put_signs_interv_bz(n->elt, Q);
  return 0;
}

/* |d|*2^shift > |s| without building a number of shift bits. */
static bool scaled_exceeds(const bz_t *d, u64 shift, const bz_t *s) {
  if (mpz_sgn(d) == 0) return false;
  if (mpz_sgn(s) == 0) return true;
  u64 bd = mpz_sizeinbase(d, 2), bs = mpz_sizeinbase(s, 2);
  if (bd + shift > bs + 1) return true;
  if (bd + shift < bs) return false;
  bz_t t;
  mpz_init(&t);
  mpz_mul_2exp(&t, d, shift);
  bool r = mpz_cmpabs(&t, s) > 0;
  mpz_clear(&t);
  return r;
}

i32 test_prec_root_exact(const rn_bz *r, u32 prec) {
  const bz_t *lm = &r->left.m, *rm = &r->right.m;
  /* The bound 2^-(prec+1) scales q by 2^(prec+1); prec 0 leaves q. */
  u64 shift = prec != 0 ? (u64)prec + 1 : 0;
  bz_t d, s;
  mpz_init(&d);
  mpz_init(&s);
  mpz_sub(&d, rm, lm);
  mpz_add(&s, rm, lm);
  bool wide;
  if (mpz_sgn(&d) == 0) {
    wide = false;
  } else if (mpz_sgn(lm) * mpz_sgn(rm) < 0 || mpz_sgn(&s) == 0) {
    /* Ends on both sides of 0: no relative width tends to 0, so the half
     * width d/2^(k+1) is measured, as for an interval symmetric about 0. */
    bz_t h;
    mpz_init_set_ui(&h, 1);
    mpz_mul_2exp(&h, &h, (u64)r->left.k + 1);
    wide = scaled_exceeds(&d, shift, &h);
    mpz_clear(&h);
  } else {
    wide = scaled_exceeds(&d, shift, &s);
  }
  mpz_clear(&d);
  mpz_clear(&s);
  return wide ? 1 : 0;
}

}

namespace {

/* One step of dichot_rn_bz, the sign at the midpoint m given by sign(m). */
template <class Sign>
void dichot_with(rn_bz *r, Sign sign) {
  scope_open();
  binrat_t m;
  binrat_midle(&m, &r->left, &r->right);
  i32 s = sign(&m);
  if (s != 0) {
    /* The moved end takes s: a left end that was a root (the previous
     * interval's) had sign 0, which would go stale. */
    if (s == r->sign_right) {
      binrat_set_c(&r->right, &m);
    } else {
      binrat_set_c(&r->left, &m);
      r->sign_left = s;
    }
    rn_bz_normalize(r);
  } else {
    binrat_set_c(&r->left, &m);
    binrat_set_c(&r->right, &m);
  }
  rn_bz_set_root(r);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* The bisections of refine_root_exact steered by a Newton approximation
 * of the root, exact signs taken only near it; false, r unchanged, when
 * the last interval is not confirmed by the exact signs at its ends. */
bool refine_predicted(rn_bz *r, u32 prec, const dup_bz *Q) {
  if (!(r->sign_right == 1 || r->sign_right == -1) || r->left.k != r->right.k) return false;
  int sl = mpz_sgn(&r->left.m), sr = mpz_sgn(&r->right.m);
  if (sl * sr <= 0 || binrat_cmp(&r->left, &r->right) >= 0) return false;
  if (prec > (1u << 26)) return false;
  i32 side = (i32)r->side;
  scope_open();
  rn_bz save;
  rn_bz_init(&save);
  binrat_init_c(&save.left, &r->left);
  binrat_init_c(&save.right, &r->right);
  save.sign_left = r->sign_left;
  qk_root_approx A;
  qk_root_approx_init(&A, Q, side);
  bool done = false;
  for (long guard = 32; guard <= 160 && !done; guard *= 5) {
    mpfr_t x;
    mpfr_init2(x, 64);
    long err = 0;
    if (!qk_root_approx_run(&A, x, &err, &save.left, &save.right, (i64)1 << 30, (i64)prec + 10,
                            guard))
      break;
    auto sign = [&](const binrat_t *m) -> i32 {
      int c = qk_binrat_locate_fr(m, x, 0, err);
      if (c == 0) return sign_eval_horner_binrat_bz(Q, m, side);
      return c < 0 ? -r->sign_right : r->sign_right;
    };
    u64 steps = 0;
    while (test_prec_root_exact(r, prec) && steps++ < ((u64)1 << 28)) dichot_with(r, sign);
    if (binrat_cmp(&r->left, &r->right) == 0) {
      done = true; /* only an exact sign gives a point */
    } else {
      done = sign_eval_horner_binrat_bz(Q, &r->right, side) == r->sign_right &&
             sign_eval_horner_binrat_bz(Q, &r->left, side) == -r->sign_right;
    }
    if (!done) {
      binrat_set_c(&r->left, &save.left);
      binrat_set_c(&r->right, &save.right);
      r->sign_left = save.sign_left;
    }
  }
  scope_close_rn(r);
  return done;
}

}  // namespace

extern "C" {

void dichot_rn_bz(rn_bz *r, const dup_bz *Q) {
  dichot_with(r, [&](const binrat_t *m) { return sign_eval_horner_binrat_bz(Q, m, (i32)r->side); });
}

i32 refine_root_exact(rn_bz *r, u32 prec, const dup_bz *Q) {
  if (qk_isole_fast_refine && test_prec_root_exact(r, prec) && refine_predicted(r, prec, Q))
    return 0;
  while (test_prec_root_exact(r, prec)) dichot_rn_bz(r, Q);
  return 0;
}

void refine_list_root_exact(list_rn_bz *L, u32 prec, const dup_bz *Q) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) refine_root_exact(n->elt, prec, Q);
}

void refine_list_root_exact_ori(list_rn_bz *L, u32 prec, const dup_bz *Q) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
    while (test_prec_root_exact(n->elt, prec)) dichot_rn_bz(n->elt, Q);
}

/* ---------------------------------------------------------- the searches */

void dup_internal_isole_u_01(list_rn_bz *R, const dup_bz *Q, i32 maxroots) {
  scope_open();
  rn_bz root;
  rn_bz_init(&root);
  root.pol = *Q;
  binrat_init_i(&root.left, 0);
  binrat_init_i(&root.right, 1);
  u64 z = low_zeros(Q);
  if (z > 0) {
    dup_bz_dshift(&root.pol, (u32)z);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[0]");
  }
  if (root.pol.dim > 0) genericDescartes_01(&root, R, maxroots);
  if (z > 0 && z < Q->dim) list_rn_bz_push(R, zero_record());
  scope_close_list(R);
}

u64 dup_internal_isole_u_interv_pos(list_rn_bz *R, const dup_bz *Q, const rn_bz *I, i32 maxroots) {
  scope_open();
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
    if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "[INTERVAL OF NULL LENGTH]");
    if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "[eval Horner]");
    binrat_t v;
    binrat_init(&v);
    eval_horner_binrat_bz(&v, Q, &I->right, (i32)I->side);
    if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "[done]");
    if (mpz_sgn(&v.m) == 0) {
      if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "[EXACT ROOT]");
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
  scope_open();
  list_rn_bz_init(R);
  if (I->side != 2) {
    dup_internal_isole_u_interv_pos(R, Q, I, maxroots);
  } else {
    rn_bz p;
    rn_bz_init_c(&p, I);
    if (p.right.k == QK_RN_INFINITE_K) {
      u32 B = find_bound_bz(Q);
      mpz_set_ui(&p.right.m, 1);
      if ((i32)B > 0) mpz_mul_2exp(&p.right.m, &p.right.m, B);
      p.right.k = 0;
    }
    if (p.left.k == QK_RN_INFINITE_K) {
      dup_bz_doppose(Q);
      u32 B = find_bound_bz(Q);
      dup_bz_doppose(Q);
      mpz_set_si(&p.left.m, -1);
      if ((i32)B > 0) mpz_mul_2exp(&p.left.m, &p.left.m, B);
      p.left.k = 0;
    }
    int sl = mpz_sgn(&p.left.m), sr = mpz_sgn(&p.right.m);
    if (sl < 0 && sr > 0) {
      if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n ----------- Positive roots -------------\n");
      binrat_t s;
      binrat_init_c(&s, &p.left);
      mpz_set_ui(&p.left.m, 0);
      p.left.k = 0;
      p.side = 1;
      list_rn_bz Lpos;
      list_rn_bz_init(&Lpos);
      dup_internal_isole_u_interv_pos(&Lpos, Q, &p, maxroots);
      set_prec_list_rn_bz(&Lpos, 1);
      if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n ----------- Negative roots -------------\n");
      mpz_neg(&s.m, &s.m);
      binrat_set_c(&p.right, &s);
      p.side = 1;
      dup_bz_doppose(Q);
      bool searched = below_limit(Lpos.count, maxroots);
      if (searched) {
        i32 left = maxroots < 0 ? maxroots : (i32)(maxroots - (i32)Lpos.count);
        dup_internal_isole_u_interv_pos(R, Q, &p, left);
      }
      dup_bz_doppose(Q);
      set_prec_list_rn_bz(R, -1);
      if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n ----------- Put all together -------------\n");
      /* Both halves hold the root 0: keep the negative half's point. When
       * that half was not searched the positive one keeps its own. */
      if (Q->dim > 0 && mpz_sgn(&Q->coeffs[0]) == 0 && searched) list_drop_head(&Lpos);
      list_rn_bz_dappend_list(R, &Lpos);
      if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n ----------- Finished -------------\n");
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
  if (maxroots >= 0) list_cut(R, (u64)maxroots);
  list_rn_bz_dinvsort(R);
  scope_close_list(R);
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
  scope_open();
  list_rn_bz_init(R);
  if (P->dim == 0) {
    unmark_heap(qk_default_heap);
    return 0;
  }
  dup_bz Q;
  dup_bz_init_c(&Q, P);
  list_rn_bz Lpos, Lneg;
  list_rn_bz_init(&Lpos);
  list_rn_bz_init(&Lneg);
  u32 zero = 0;
  while (Q.dim > 0 && mpz_sgn(&Q.coeffs[0]) == 0) {
    dup_bz_dshift(&Q, 1);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[0]");
    zero = 1;
  }
  u64 z = Q.shift;
  if (maxroots > zero && Q.dim > 1) {
    u32 B = 0;
    isole_usp_bz_const_recbound(&Lpos, &Q, &B, maxroots);
    if (alg_verb > 1) comment_infos("RRIP");
    set_prec_list_rn_bz(&Lpos, 1);
    /* Also for prec 0: the records must come back to real coordinates. */
    rafine_list_rn_bz(&Lpos, B, prec, &Q);
    if (alg_verb > 1) comment_infos("RafineP");
    if ((u64)(i64)(i32)maxroots > zero + Lpos.count) {
      uint8_t parity = un_sur_deux(&Q);
      if (parity != 0) {
        set_prec_list_rn_bz_2(&Lneg, &Lpos, parity);
      } else {
        dup_bz_doppose(&Q);
        isole_usp_bz_const_recbound(&Lneg, &Q, &B, maxroots);
        if (alg_verb > 1) comment_infos("RRIN");
        dup_bz_doppose(&Q);
        set_prec_list_rn_bz(&Lneg, -1);
        rafine_list_rn_bz(&Lneg, B, prec, &Q);
        if (alg_verb > 1) comment_infos("RafineN");
      }
    }
  }
  *R = Lpos;
  list_rn_bz_dappend_list(R, &Lneg);
  /* The searches leave at a left end that is a root the sign just right
   * of it: the exact signs of Q at the ends, before the bisections. */
  put_signs_intervs_bz(R, &Q);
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
  if (zero) list_rn_bz_append(R, zero_record());
  list_rn_bz_dinvsort(R);
  scope_close_list(R);
  return (u32)R->count;
}

void dup_bz_isole_u_01(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots) {
  scope_open();
  dup_internal_isole_u_01(R, P, (i32)maxroots);
  put_signs_intervs_bz(R, P);
  refine_list_root_exact(R, prec, P);
  list_rn_bz_dsort(R);
  scope_close_list(R);
}

u32 dup_bz_isole_u_interv(list_rn_bz *R, const dup_bz *P, rn_bz *I, u32 prec, u32 maxroots) {
  scope_open();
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
u32 qk_internal_isole_u(list_rn_bz *R, sup_bz *P, u32 prec, u32 maxroots) {
  scope_open();
  dup_bz Q;
  sup_bz_2_dup_bz(&Q, P);
  dup_bz_isole_u(R, &Q, prec, maxroots);
  scope_close_list(R);
  return (u32)R->count;
}

void qk_internal_isole_u_01(list_rn_bz *R, sup_bz *P, u32 prec, u32 maxroots) {
  scope_open();
  dup_bz Q;
  sup_bz_2_dup_bz(&Q, P);
  dup_bz_isole_u_01(R, &Q, prec, maxroots);
  scope_close_list(R);
}

u32 qk_internal_isole_u_interv(list_rn_bz *R, sup_bz *P, rn_bz *I, u32 prec, u32 maxroots) {
  scope_open();
  dup_bz Q;
  sup_bz_2_dup_bz(&Q, P);
  dup_bz_isole_u_interv(R, &Q, I, prec, maxroots);
  scope_close_list(R);
  return (u32)R->count;
}

void qk_isole_u_pick(list_rn_bz *R, sup_bz *P, i32 prec, i32 in01, rn_bz *I, i32 maxroots) {
  if (in01 != 0)
    qk_internal_isole_u_01(R, P, (u32)prec, (u32)maxroots);
  else if (I == nullptr)
    qk_internal_isole_u(R, P, (u32)prec, (u32)maxroots);
  else
    qk_internal_isole_u_interv(R, P, I, (u32)prec, (u32)maxroots);
}

void qk_isole_up_noprec_uni(list_rn_bz *R, sup_bz *P, i32 prec, i32 in01, rn_bz *I, i32 maxroots) {
  list_rn_bz_init(R);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nIsole Uni noprec uni %d\n", prec);
  qk_isole_u_pick(R, P, prec, in01, I, maxroots);
}

/* ------------------------------------------------------------------ boxes */

void ibfr_init_c_p(ibfr_t *a, const ibfr_t *b) {
  mpfi_init(a);
  ibfr_set_c_p(a, b);
}

void ibfr_set_c_p(ibfr_t *a, const ibfr_t *b) {
  mpfr_set_prec(&a->left, mpfr_get_prec(&b->left));
  mpfr_set_prec(&a->right, mpfr_get_prec(&b->right));
  mpfi_set(a, b);
}

void vect_ibfr_init_c_p(vect_ibfr *v, const vect_ibfr *w) {
  u64 n = w->dim;
  ibfr_t *e = n > 0 ? (ibfr_t *)qk_alloc(n * sizeof(ibfr_t), qk_default_heap) : nullptr;
  for (u64 i = 0; i < n; i++) ibfr_init_c_p(&e[i], &w->elts[i]);
  v->dim = n;
  v->elts = e;
}

vect_ibfr *vect_ibfr_copy_p(const vect_ibfr *w) {
  vect_ibfr *v = (vect_ibfr *)qk_alloc(sizeof(vect_ibfr), qk_default_heap);
  vect_ibfr_init_c_p(v, w);
  return v;
}

void list_rn_bz_2_list_vect_ibfr_p(list_vect_ibfr *B, list_rn_bz *R) {
  list_vect_ibfr_init(B);
  vect_ibfr v;
  vect_ibfr_init_d(&v, 1);
  for (list_rn_bz_node *n = R->head; n != nullptr; n = n->next) {
    rn_bz_2_ibfr(&v.elts[0], n->elt);
    list_vect_ibfr_append(B, vect_ibfr_copy_p(&v));
  }
}
}

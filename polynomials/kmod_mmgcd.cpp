/* Multi-modular gcd, exact quotient and square-free part over Z[x].
 *
 * A run takes word primes that divide neither leading coefficient, maps
 * the inputs to each, and lifts the modular results by Chinese
 * remaindering until the symmetric lift stops changing. A stable lift is
 * only a candidate: it is returned once exact division over Z has shown
 * it right, else more primes follow. Past a bound on the true result's
 * coefficients a candidate that fails cannot be mended by more primes of
 * the same image degree: for the gcd that degree is unlucky and only
 * lower ones are taken from then on; for the quotient B does not divide
 * A, which fails the run. */
#include <gmp.h>
#include <stdlib.h>
#include <string.h>

#include "../domains/lzp.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"
#include "../runtime/qkscope.h"
#include "mmgcd.h"
#include "sp_conv.h"
#include "sp_size.h"

namespace {

typedef list_mon_upp_bz_node bz_node;
typedef list_mon_upp_lzp_node lzp_node;

mon_upp_bz *mm_new_mon(u32 e) {
  mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
  mpz_init(&m->coef);
  m->deg = e;
  return m;
}

/* No prime left, or B does not divide A: _lzp_prime back, then the
 * recovery jump (outside a command run there is nothing to go back to). */
void mm_fail(u32 saved_prime) QK_NORETURN;
void mm_fail(u32 saved_prime) {
  _lzp_prime = saved_prime;
  qk_fail_run(QK_FAIL_FATAL);
}

/* Bits of ||A||_2, from above: the largest coefficient times the square
 * root of the term count. */
u64 mm_norm_bits(const sup_bz *A) { return sup_bz_max_bits(A) + (qk_log2_up(A->count) + 1) / 2 + 1; }

/* ---- Kronecker substitution: P(2^(64*kl)) as one integer. A slot of kl
 * limbs per degree; the values of the positive and of the negative
 * coefficients are laid out separately and subtracted. */
void mm_pack(bz_t *E, const sup_bz *P, u64 kl) {
  u64 top = P->head == nullptr ? 0 : P->head->elt->deg;
  for (bz_node *t = P->head; t != nullptr; t = t->next)
    if (t->elt->deg > top) top = t->elt->deg;
  u64 n = (top + 1) * kl;
  if (n > QK_MAX_ALLOC / sizeof(mp_limb_t)) qkgc_fail(QK_GC_TOO_LARGE);
  bz_t pos, neg;
  mpz_init(&pos);
  mpz_init(&neg);
  mp_limb_t *lp = mpz_limbs_write(&pos, (mp_size_t)n);
  mp_limb_t *ln = mpz_limbs_write(&neg, (mp_size_t)n);
  memset(lp, 0, n * sizeof(mp_limb_t));
  memset(ln, 0, n * sizeof(mp_limb_t));
  for (bz_node *t = P->head; t != nullptr; t = t->next) {
    const bz_t *c = &t->elt->coef;
    mp_limb_t *dst = (mpz_sgn(c) > 0 ? lp : ln) + (u64)t->elt->deg * kl;
    /* mpz_add, not a copy: unmerged input may repeat a degree */
    u64 sz = mpz_size(c);
    if (sz == 0) continue;
    mp_limb_t cy = mpn_add(dst, dst, n - (u64)t->elt->deg * kl, mpz_limbs_read(c), (mp_size_t)sz);
    (void)cy;
  }
  mpz_limbs_finish(&pos, (mp_size_t)n);
  mpz_limbs_finish(&neg, (mp_size_t)n);
  mpz_sub(E, &pos, &neg);
}

u64 mm_limbs_for(u64 bits) { return (bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS; }

/* Balanced digits of E in base 2^(64*kl): the highest nonzero digit's
 * index and the largest digit size in bits. */
void mm_digits(const bz_t *E, u64 kl, u64 *top, u64 *bits, int *zero) {
  bz_t a, d, base;
  mpz_init(&a);
  mpz_init(&d);
  mpz_abs(&a, E);
  u64 n = mpz_size(&a), k = kl * GMP_NUMB_BITS;
  mpz_init(&base);
  mpz_setbit(&base, k);
  const mp_limb_t *la = mpz_limbs_read(&a);
  int carry = 0;
  *top = 0;
  *bits = 0;
  *zero = 1;
  for (u64 i = 0; i * kl < n || carry; i++) {
    u64 lo = i * kl, m = lo < n ? (n - lo < kl ? n - lo : kl) : 0;
    mpz_set_ui(&d, 0);
    if (m > 0) {
      mp_limb_t *ld = mpz_limbs_write(&d, (mp_size_t)m);
      memcpy(ld, la + lo, m * sizeof(mp_limb_t));
      mpz_limbs_finish(&d, (mp_size_t)m);
    }
    if (carry) mpz_add_ui(&d, &d, 1);
    carry = 0;
    if (mpz_sizeinbase(&d, 2) >= k && mpz_sgn(&d) != 0) {
      /* d >= 2^(k-1): the digit is d - 2^k, borrowed from the next */
      mpz_sub(&d, &d, &base);
      carry = 1;
    }
    if (mpz_sgn(&d) != 0) {
      *top = i;
      *zero = 0;
      u64 b = mpz_sizeinbase(&d, 2);
      if (b > *bits) *bits = b;
    }
  }
}

/* Z[x] modulo a primitive D of degree s: an element is N / lc^k, N of s
 * integer coefficients, lc D's leading coefficient. */
struct mm_zres {
  bz_t *d;  /* D's coefficients, d[s] = lc */
  u64 s;
  bz_t *w;  /* room for a product, 2s - 1 */
  u64 cap;  /* bits a numerator may take before the run gives up */
};

/* N / lc^k := the same over lc^k2, k2 >= k; 0 when lc^(k2-k) passes the
 * cap. */
int mm_zres_scale(bz_t *N, u64 *k, u64 k2, const mm_zres *Z) {
  if ((k2 - *k) * mpz_sizeinbase(&Z->d[Z->s], 2) > Z->cap) return 0;
  for (; *k < k2; (*k)++)
    for (u64 i = 0; i < Z->s; i++) mpz_mul(&N[i], &N[i], &Z->d[Z->s]);
  return 1;
}

/* r/lc^kr := (u/lc^ku)(v/lc^kv) mod D, by pseudo-division, then lc
 * taken out of the numerator while it divides every coefficient (the
 * true denominator is far below the pseudo-division's). 0 when a
 * numerator passes the cap. r may be u or v. */
int mm_zres_mul(bz_t *r, u64 *kr, const bz_t *u, u64 ku, const bz_t *v, u64 kv, const mm_zres *Z) {
  const u64 s = Z->s;
  bz_t *w = Z->w;
  const bz_t *lc = &Z->d[s];
  const bool unit = mpz_cmpabs_ui(lc, 1) == 0;
  for (u64 i = 0; i < 2 * s - 1; i++) mpz_set_ui(&w[i], 0);
  for (u64 i = 0; i < s; i++)
    if (mpz_sgn(&u[i]) != 0)
      for (u64 j = 0; j < s; j++) mpz_addmul(&w[i + j], &u[i], &v[j]);
  u64 k = ku + kv;
  bz_t t;
  mpz_init(&t);
  for (u64 i = 2 * s - 1; i-- > s;) {
    if (mpz_sgn(&w[i]) == 0) continue;
    mpz_swap(&t, &w[i]);
    if (!unit) {
      for (u64 j = 0; j < i; j++) mpz_mul(&w[j], &w[j], lc);
      k++;
    } else if (mpz_sgn(lc) < 0) {
      mpz_neg(&t, &t);
    }
    /* lc t x^i = t x^(i-s) (D - lower terms) */
    for (u64 j = 0; j < s; j++) mpz_submul(&w[i - s + j], &t, &Z->d[j]);
  }
  u64 bits = 0;
  for (u64 i = 0; i < s; i++) bits += mpz_sizeinbase(&w[i], 2);
  if (!unit) {
    bool divides = true;
    while (k > 0 && divides) {
      for (u64 i = 0; i < s && divides; i++) divides = mpz_divisible_p(&w[i], lc) != 0;
      if (divides) {
        for (u64 i = 0; i < s; i++) mpz_divexact(&w[i], &w[i], lc);
        k--;
      }
    }
    bits = 0;
    for (u64 i = 0; i < s; i++) bits += mpz_sizeinbase(&w[i], 2);
  }
  for (u64 i = 0; i < s; i++) mpz_set(&r[i], &w[i]);
  *kr = k;
  return bits <= Z->cap;
}

/* Whether the primitive D divides A (few terms, high degree, normal
 * form) over Q, hence over Z: A mod D made term by term from x^e mod D
 * by squarings, as mm_reduce_sparse does modulo a prime, here exactly.
 * -1 when the remainders' numbers would outgrow the dense road's. */
int mm_divides_sparse(const sup_bz *D, const sup_bz *A, u64 s) {
  const u64 dA = A->head->elt->deg;
  mm_zres Z;
  Z.s = s;
  Z.d = (bz_t *)qk_alloc((s + 1) * sizeof(bz_t), qk_default_heap);
  Z.w = (bz_t *)qk_alloc((2 * s - 1) * sizeof(bz_t), qk_default_heap);
  bz_t *pw = (bz_t *)qk_alloc(3 * s * sizeof(bz_t), qk_default_heap), *t = pw + s, *acc = t + s;
  for (u64 i = 0; i <= s; i++) mpz_init(&Z.d[i]);
  for (u64 i = 0; i < 2 * s - 1; i++) mpz_init(&Z.w[i]);
  for (u64 i = 0; i < 3 * s; i++) mpz_init(&pw[i]);
  for (bz_node *n = D->head; n != nullptr; n = n->next) mpz_add(&Z.d[n->elt->deg], &Z.d[n->elt->deg], &n->elt->coef);
  /* over Q, the answer over Z only for a primitive D */
  bz_t c;
  mpz_init(&c);
  for (u64 i = 0; i <= s; i++) mpz_gcd(&c, &c, &Z.d[i]);
  if (mpz_sgn(&Z.d[s]) == 0 || mpz_cmp_ui(&c, 1) != 0) return -1;
  const bool unit = mpz_cmpabs_ui(&Z.d[s], 1) == 0;
  /* a bit per degree of A: the dense road's slot takes 64 */
  Z.cap = dA;
  u64 kacc = 0;
  for (const bz_node *n = A->head; n != nullptr; n = n->next) {
    u64 kt = 0, kp = 0;
    for (u64 i = 0; i < s; i++) {
      mpz_set_ui(&t[i], 0);
      mpz_set_ui(&pw[i], 0);
    }
    mpz_set_ui(&t[0], 1);
    /* x mod D */
    if (s > 1) {
      mpz_set_ui(&pw[1], 1);
    } else {
      /* -d0 / lc, which is -d0 lc for a unit lc */
      mpz_neg(&pw[0], &Z.d[0]);
      if (unit)
        mpz_mul(&pw[0], &pw[0], &Z.d[1]);
      else
        kp = 1;
    }
    for (u64 e = n->elt->deg; e > 0; e >>= 1) {
      if ((e & 1) && !mm_zres_mul(t, &kt, t, kt, pw, kp, &Z)) return -1;
      if (e > 1 && !mm_zres_mul(pw, &kp, pw, kp, pw, kp, &Z)) return -1;
    }
    /* acc / lc^kacc += c t / lc^kt, over the larger denominator */
    if (kt > kacc && !mm_zres_scale(acc, &kacc, kt, &Z)) return -1;
    if (!mm_zres_scale(t, &kt, kacc, &Z)) return -1;
    for (u64 i = 0; i < s; i++) mpz_addmul(&acc[i], &n->elt->coef, &t[i]);
  }
  for (u64 i = 0; i < s; i++)
    if (mpz_sgn(&acc[i]) != 0) return 0;
  return 1;
}

}  // namespace

/* The exact quotient of the evaluations at 2^k always exists when D
 * divides A; its balanced digits are then the quotient's coefficients as
 * soon as 2^k exceeds twice them. A remainder proves D does not divide
 * A; digits small enough that Q*D cannot carry between slots prove it
 * does. The slot grows until one of the two holds, at most to the bound
 * that the true quotient's coefficients cannot pass. */
int sup_bz_divides(sup_bz *D, sup_bz *A) {
  if (A->head == nullptr) return 1;
  u64 dA = 0, dD = 0;
  for (bz_node *t = A->head; t != nullptr; t = t->next) dA = t->elt->deg > dA ? t->elt->deg : dA;
  for (bz_node *t = D->head; t != nullptr; t = t->next) dD = t->elt->deg > dD ? t->elt->deg : dD;
  if (dD > dA) return 0;
  u64 bA = sup_bz_max_bits(A), bD = sup_bz_max_bits(D), lg = qk_log2_up(dA + 2);
  /* Landau-Mignotte: a factor of A has coefficients below 2^deg*||A||_2 */
  u64 qmax = (dA - dD) + mm_norm_bits(A) + 1;
  u64 limit = qmax + bD + lg + 3;
  if (bA + 2 > limit) limit = bA + 2;
  u64 k = (bA > bD ? bA : bD) + lg + 2;
  int result = -1;
  qk_scope_open();
  /* A of few terms and a degree far above D's: its remainder, term by
   * term; the dense road costs A's degree */
  if (dD >= 1 && sup_bz_sparse_high(A) && dA == A->head->elt->deg &&
      (u64)A->count * 2 * (qk_log2_up(dA + 1) + 1) * dD * dD < dA)
    result = mm_divides_sparse(D, A, dD);
  bz_t EA, ED, EQ, R;
  mpz_init(&EA);
  mpz_init(&ED);
  mpz_init(&EQ);
  mpz_init(&R);
  while (result < 0) {
    u64 kl = mm_limbs_for(k), kb = kl * GMP_NUMB_BITS;
    mm_pack(&EA, A, kl);
    mm_pack(&ED, D, kl);
    mpz_tdiv_qr(&EQ, &R, &EA, &ED);
    if (mpz_sgn(&R) != 0) {
      result = 0;
      break;
    }
    u64 top, qb;
    int zero;
    mm_digits(&EQ, kl, &top, &qb, &zero);
    if (!zero && top == dA - dD && qb + bD + lg + 2 <= kb && bA + 2 <= kb)
      result = 1;
    else if (kb >= limit)
      result = 0;
    else
      k = 2 * kb < limit ? 2 * kb : limit;
  }
  qk_scope_close();
  return result;
}

int sup_bz_is_product(sup_bz *A, sup_bz *Q, sup_bz *B) {
  if (Q->head == nullptr || B->head == nullptr) return A->head == nullptr;
  u64 lg = qk_log2_up((Q->count < B->count ? Q->count : B->count) + 1);
  u64 k = sup_bz_max_bits(Q) + sup_bz_max_bits(B) + lg + 2, bA = sup_bz_max_bits(A) + 2;
  if (bA > k) k = bA;
  qk_scope_open();
  u64 kl = mm_limbs_for(k);
  bz_t EA, EQ, EB;
  mpz_init(&EA);
  mpz_init(&EQ);
  mpz_init(&EB);
  mm_pack(&EA, A, kl);
  mm_pack(&EQ, Q, kl);
  mm_pack(&EB, B, kl);
  mpz_mul(&EQ, &EQ, &EB);
  int r = mpz_cmp(&EQ, &EA) == 0;
  qk_scope_close();
  return r;
}

void diff_sup_bz(sup_bz *D, sup_bz *A) {
  list_mon_upp_bz_init(D);
  for (bz_node *t = A->head; t != nullptr; t = t->next) {
    if (t->elt->deg == 0) continue;
    mon_upp_bz *m = mm_new_mon(t->elt->deg - 1);
    mpz_mul_ui(&m->coef, &t->elt->coef, t->elt->deg);
    list_mon_upp_bz_append(D, m);
  }
}

void sup_bz_renorm(sup_lzp *Gp, bz_t *g) {
  u32 p = _lzp_prime;
  u32 gm = (u32)mpz_fdiv_ui(g, p);
  u32 f = lzp_mul_p(gm, _i_inv_lzp(Gp->head->elt->coef, p), p);
  for (lzp_node *t = Gp->head; t != nullptr; t = t->next)
    t->elt->coef = lzp_mul_p(t->elt->coef, f, p);
}

/* Garner's form of the Chinese step: h + M*((r - h)/M mod p) is h modulo
 * M and r modulo p, in 1..M*p when h is in 1..M (a missing degree is
 * h = 0, i.e. M). One product of M by a word per coefficient. */
void lift_pol(sup_bz *H, sup_lzp *Gp, bz_t *M, u32 p) {
  u32 minv = _i_inv_lzp((u32)mpz_fdiv_ui(M, p), p);
  bz_node *prev = nullptr, *h = H->head;
  lzp_node *g = Gp->head;
  while (h != nullptr || g != nullptr) {
    u32 eh = h != nullptr ? h->elt->deg : 0, eg = g != nullptr ? g->elt->deg : 0;
    if (h != nullptr && (g == nullptr || eh > eg)) {
      u32 t = lzp_mul_p(lzp_neg_p((u32)mpz_fdiv_ui(&h->elt->coef, p), p), minv, p);
      mpz_addmul_ui(&h->elt->coef, M, t);
      prev = h;
      h = h->next;
    } else if (h != nullptr && eh == eg) {
      u32 t = lzp_mul_p(lzp_sub_p(g->elt->coef, (u32)mpz_fdiv_ui(&h->elt->coef, p), p), minv, p);
      mpz_addmul_ui(&h->elt->coef, M, t);
      prev = h;
      h = h->next;
      g = g->next;
    } else {
      /* a degree only the image has: 0 modulo M */
      mon_upp_bz *m = mm_new_mon(eg);
      mpz_mul_ui(&m->coef, M, lzp_mul_p(g->elt->coef, minv, p));
      if (prev == nullptr) {
        list_mon_upp_bz_push(H, m);
        prev = H->head;
      } else if (h == nullptr) {
        list_mon_upp_bz_append(H, m);
        prev = H->tail;
      } else {
        bz_node *n = (bz_node *)qk_alloc(sizeof(bz_node), qk_default_heap);
        n->elt = m;
        n->next = h;
        prev->next = n;
        H->count++;
        prev = n;
      }
      g = g->next;
    }
  }
}

void set_sign_pol(sup_bz *L, sup_bz *H, bz_t *M) {
  bz_t half;
  mpz_init(&half);
  mpz_fdiv_q_2exp(&half, M, 1);
  list_mon_upp_bz_init(L);
  for (bz_node *t = H->head; t != nullptr; t = t->next) {
    mon_upp_bz *m = mm_new_mon(t->elt->deg);
    if (mpz_cmp(&t->elt->coef, &half) > 0)
      mpz_sub(&m->coef, &t->elt->coef, M);
    else
      mpz_set(&m->coef, &t->elt->coef);
    if (mpz_sgn(&m->coef) != 0) list_mon_upp_bz_append(L, m);
  }
}

i32 cmp_lift_sup_bz(sup_bz *L, sup_bz *G) {
  if (L->count != G->count) return 0;
  bz_node *a = L->head, *b = G->head;
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
    if (a->elt->deg != b->elt->deg || mpz_cmp(&a->elt->coef, &b->elt->coef) != 0) return 0;
  return a == nullptr && b == nullptr;
}

namespace {

/* State of one run, registered before every collection of its scope. */
struct mm_run {
  sup_bz H, L, C; /* lift in 1..M, its symmetric reading, previous one */
  bz_t M, g;
  u32 d; /* degree of the images being lifted */
  int lifting;
  void init() {
    list_mon_upp_bz_init(&H);
    list_mon_upp_bz_init(&L);
    list_mon_upp_bz_init(&C);
    mpz_init_set_ui(&M, 1);
    mpz_init_set_ui(&g, 1);
    d = 0;
    lifting = 0;
  }
  void set_root() {
    list_mon_upp_bz_set_root(&H);
    list_mon_upp_bz_set_root(&L);
    list_mon_upp_bz_set_root(&C);
    bz_set_root(&M);
    bz_set_root(&g);
  }
  /* the lift starts again from the image Gp */
  void restart(sup_lzp *Gp, u32 p, u32 e) {
    sup_lzp_2_sup_bz(&H, Gp);
    mpz_set_ui(&M, p);
    set_sign_pol(&L, &H, &M);
    list_mon_upp_bz_init(&C);
    d = e;
    lifting = 1;
  }
  /* one more image of degree d; 1 when the lift did not change */
  int extend(sup_lzp *Gp, u32 p) {
    C = L;
    lift_pol(&H, Gp, &M, p);
    mpz_mul_ui(&M, &M, p);
    set_sign_pol(&L, &H, &M);
    return cmp_lift_sup_bz(&L, &C);
  }
  /* M exceeds twice a coefficient bound of the given bits */
  int past(u64 bits) { return mpz_sizeinbase(&M, 2) > bits + 1; }
};

/* r := u v mod B, residues of s coefficients, B monic of degree s with
 * low coefficients b; w: room for 2s - 1. r may be u or v. */
void mm_mulmod(u32 *r, const u32 *u, const u32 *v, const u32 *b, u64 s, u32 *w, u32 p) {
  for (u64 i = 0; i < 2 * s - 1; i++) w[i] = 0;
  for (u64 i = 0; i < s; i++)
    if (u[i] != 0)
      for (u64 j = 0; j < s; j++) w[i + j] = lzp_add_p(w[i + j], lzp_mul_p(u[i], v[j], p), p);
  /* x^s = -(b_0 + ... + b_(s-1) x^(s-1)) */
  for (u64 i = 2 * s - 1; i-- > s;)
    if (w[i] != 0)
      for (u64 j = 0; j < s; j++) w[i - s + j] = lzp_sub_p(w[i - s + j], lzp_mul_p(w[i], b[j], p), p);
  memcpy(r, w, s * sizeof(u32));
}

/* A := A mod B where A has few terms of a degree far above B's: Euclid's
 * first steps would take one step per degree of A, each leaving terms on
 * the heap. Each term c x^e mod B is made from the squarings of x mod B,
 * at a cost of A's terms and the bits of its degree. */
void mm_reduce_sparse(sup_lzp *A, const sup_lzp *B) {
  if (A->head == nullptr || B->head == nullptr) return;
  const u64 dA = A->head->elt->deg, s = B->head->elt->deg;
  if (s == 0 || dA < 2 * s) return;
  if ((u64)A->count * 2 * (qk_log2_up(dA + 1) + 1) * s >= dA - s) return;
  const u32 p = _lzp_prime;
  u32 *b = (u32 *)qk_alloc(6 * s * sizeof(u32), qk_default_heap);
  u32 *pw = b + s, *t = pw + s, *acc = t + s, *w = acc + s;
  for (u64 i = 0; i < 3 * s; i++) b[i] = 0;
  const u32 inv = _i_inv_lzp(B->head->elt->coef, p);
  for (const lzp_node *n = B->head->next; n != nullptr; n = n->next)
    b[n->elt->deg] = lzp_mul_p(n->elt->coef, inv, p);
  for (u64 i = 0; i < s; i++) acc[i] = 0;
  for (const lzp_node *n = A->head; n != nullptr; n = n->next) {
    for (u64 i = 0; i < s; i++) t[i] = pw[i] = 0;
    t[0] = 1;
    /* x mod B */
    if (s > 1)
      pw[1] = 1;
    else
      pw[0] = lzp_neg_p(b[0], p);
    for (u64 e = n->elt->deg; e > 0; e >>= 1) {
      if (e & 1) mm_mulmod(t, t, pw, b, s, w, p);
      if (e > 1) mm_mulmod(pw, pw, pw, b, s, w, p);
    }
    for (u64 i = 0; i < s; i++) acc[i] = lzp_add_p(acc[i], lzp_mul_p(n->elt->coef, t[i], p), p);
  }
  vect_lzp v;
  v.dim = s;
  v.elts = acc;
  vect_lzp_2_sup_lzp(A, &v);
}

void mm_images(sup_lzp *Ap, sup_lzp *Bp, sup_bz *A, sup_bz *B) {
  sup_bz_2_sup_lzp(Ap, A);
  sup_bz_2_sup_lzp(Bp, B);
}

void mm_collect(mm_run *r, sup_bz *keep) {
  r->set_root();
  if (keep != nullptr) list_mon_upp_bz_set_root(keep);
  qk_scope_collect();
}

sup_bz mm_one() {
  sup_bz one;
  list_mon_upp_bz_init(&one);
  mon_upp_bz *m = mm_new_mon(0);
  mpz_set_ui(&m->coef, 1);
  list_mon_upp_bz_append(&one, m);
  return one;
}

}  // namespace

void gcdu_bz_mm(sup_bz *G, sup_bz *A, sup_bz *B) {
  if (A->head == nullptr) {
    sup_bz *t = A;
    A = B;
    B = t;
  }
  if (B->head == nullptr) {
    list_mon_upp_bz_init_c(G, A);
    sp_upp_bz_remove_content(G);
    return;
  }
  const u32 saved = _lzp_prime;
  const bz_t *lcA = &A->head->elt->coef, *lcB = &B->head->elt->coef;
  qk_scope_open();
  mm_run r;
  r.init();
  mpz_gcd(&r.g, lcA, lcB);
  /* bits of the scaled gcd's coefficients for a true degree e: below
   * g*2^e*min(||A||_2, ||B||_2) */
  u64 nA = mm_norm_bits(A), nB = mm_norm_bits(B);
  u64 base = mpz_sizeinbase(&r.g, 2) + (nA < nB ? nA : nB) + 1;
  u64 cap = (u64)UINT32_MAX + 1; /* images of this degree or more are dropped */
  sup_bz result;
  list_mon_upp_bz_init(&result);
  qk_mm_primes ps;
  qk_mm_primes_init(&ps);
  int first = 1, done = 0;
  while (!done) {
    if (!qk_mm_primes_next(&ps, lcA, lcB)) mm_fail(saved);
    u32 p = ps.p;
    _lzp_prime = p;
    sup_lzp Ap, Bp, Gp;
    mm_images(&Ap, &Bp, A, B);
    /* the one of few terms and high degree reduced modulo the other: the
     * same gcd */
    mm_reduce_sparse(&Ap, &Bp);
    mm_reduce_sparse(&Bp, &Ap);
    sp_upp_lzp_gcd(&Gp, &Ap, &Bp);
    u32 e = Gp.head->elt->deg;
    if (!first && alg_verb > 1) QK_OUTFILE(QK_STDERR, "[%d]", (int)e);
    first = 0;
    sup_bz_renorm(&Gp, &r.g);
    if (e == 0) {
      /* the true degree is at most any image's: coprime */
      result = mm_one();
      done = 1;
    } else if ((u64)e >= cap) {
      /* unlucky: dropped */
    } else if (!r.lifting || e < r.d) {
      r.restart(&Gp, p, e);
    } else if (e == r.d) {
      int stable = r.extend(&Gp, p);
      int complete = r.past(base + e);
      if (stable || complete) {
        sup_bz D;
        list_mon_upp_bz_init_c(&D, &r.L);
        sp_upp_bz_remove_content(&D);
        if (sup_bz_divides(&D, A) && sup_bz_divides(&D, B)) {
          /* a common divisor of the image degree is the gcd up to sign */
          if (mpz_sgn(&D.head->elt->coef) < 0)
            for (bz_node *t = D.head; t != nullptr; t = t->next)
              mpz_neg(&t->elt->coef, &t->elt->coef);
          result = D;
          done = 1;
        } else if (complete) {
          /* every prime since the restart shares this wrong degree */
          cap = e;
          r.lifting = 0;
        }
      }
    }
    mm_collect(&r, &result);
  }
  *G = result;
  list_mon_upp_bz_set_root(G);
  qk_scope_close();
  _lzp_prime = saved;
}

void exactquo_bz_mm(sup_bz *Q, sup_bz *A, sup_bz *B) {
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[%d]", B->head != nullptr ? (int)B->head->elt->deg : -1);
  if (B->head == nullptr) mm_fail(_lzp_prime);
  if (B->head->elt->deg == 0) {
    if (mpz_cmpabs_ui(&B->head->elt->coef, 1) != 0 || B->count != 1) {
      /* a constant other than 1 has to divide exactly */
      list_mon_upp_bz_init_c(Q, A);
      for (bz_node *t = Q->head; t != nullptr; t = t->next) {
        if (!mpz_divisible_p(&t->elt->coef, &B->head->elt->coef)) mm_fail(_lzp_prime);
        mpz_divexact(&t->elt->coef, &t->elt->coef, &B->head->elt->coef);
      }
      return;
    }
    list_mon_upp_bz_init_c(Q, A);
    if (mpz_sgn(&B->head->elt->coef) < 0)
      for (bz_node *t = Q->head; t != nullptr; t = t->next) mpz_neg(&t->elt->coef, &t->elt->coef);
    return;
  }
  /* Q may be A: written only once A is no longer read */
  if (A->head == nullptr) {
    list_mon_upp_bz_init(Q);
    return;
  }
  const u32 saved = _lzp_prime;
  const bz_t *lcA = &A->head->elt->coef, *lcB = &B->head->elt->coef;
  if (A->head->elt->deg < B->head->elt->deg) mm_fail(saved);
  /* Q divides A: its coefficients stay below 2^deg Q * ||A||_2 */
  u64 bound = (u64)(A->head->elt->deg - B->head->elt->deg) + mm_norm_bits(A) + 1;
  qk_scope_open();
  mm_run r;
  r.init();
  sup_bz result;
  list_mon_upp_bz_init(&result);
  qk_mm_primes ps;
  qk_mm_primes_init(&ps);
  int done = 0;
  while (!done) {
    if (!qk_mm_primes_next(&ps, lcA, lcB)) mm_fail(saved);
    u32 p = ps.p;
    _lzp_prime = p;
    if (alg_verb > 1) QK_OUTFILE(QK_STDERR, " %lu ", (unsigned long)p);
    sup_lzp Ap, Bp, Qp, Rp;
    mm_images(&Ap, &Bp, A, B);
    sp_upp_lzp_remquo(&Qp, &Rp, &Ap, &Bp);
    u32 e = Qp.head != nullptr ? Qp.head->elt->deg : 0;
    if (!r.lifting || e > r.d) {
      r.restart(&Qp, p, e);
    } else if (e == r.d) {
      int stable = r.extend(&Qp, p);
      int complete = r.past(bound);
      if (stable || complete) {
        if (sup_bz_is_product(A, &r.L, B)) {
          if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "Exit[2]");
          list_mon_upp_bz_init_c(&result, &r.L);
          done = 1;
        } else if (complete) {
          mm_fail(saved);
        }
      }
    }
    mm_collect(&r, &result);
  }
  *Q = result;
  list_mon_upp_bz_set_root(Q);
  qk_scope_close();
  _lzp_prime = saved;
}

void sfp_bz_mm(sup_bz *S, sup_bz *A) {
  if (A->head == nullptr) return;
  sup_bz D, g;
  diff_sup_bz(&D, A);
  sp_upp_bz_remove_content(&D);
  gcdu_bz_mm(&g, A, &D);
  sp_upp_bz_remove_content(&g);
  if (g.head == nullptr) return;
  if (g.head->elt->deg > 0)
    exactquo_bz_mm(S, A, &g);
  else
    list_mon_upp_bz_init_c(S, A);
}

void rr_bz_2_lsup_bz(list_sup_bz *L, list_smp_bz *G, vect_bz *N, vect_bz *D, dup_bz *P) {
  list_sup_bz_init(L);
  if (G->head == nullptr) return;
  smp_bz *f = G->tail->elt;
  u32 nv = default_pp_ring.nvars;
  u32 T = f->head != nullptr ? get_uni(&f->head->elt->deg) : nv;
  if (T < nv) upp_ring_init_set(&default_pp_ring.vars[T]);
  vect_bz_init_d(N, nv + 2);
  vect_bz_init_d(D, nv + 2);
  u32 i = 2;
  sup_bz *F = nullptr, *Fd = nullptr;
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next, i++) {
    sup_bz *S = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    if (n->next != nullptr) {
      smp_bz_2_sup_bz(S, n->elt, T, 1);
      list_sup_bz_append(L, S);
      if (i < N->dim) {
        mpz_set_ui(&N->elts[i], 1);
        if (n->elt->head != nullptr) mpz_neg(&D->elts[i], &n->elt->head->elt->coef);
      }
    } else {
      F = S;
      smp_bz_2_sup_bz(F, n->elt, T, 0);
      Fd = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
      diff_sup_bz(Fd, F);
      list_sup_bz_push(L, Fd);
      list_sup_bz_push(L, F);
      sup_bz *TFd = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
      dshift_sup_bz(TFd, Fd);
      list_sup_bz_append(L, TFd);
      mpz_set_ui(&N->elts[0], 1);
      mpz_set_ui(&N->elts[1], 1);
      mpz_set_ui(&D->elts[0], 1);
      if (Fd->head != nullptr) {
        mpz_set(&D->elts[1], &Fd->head->elt->coef);
        mpz_set(&D->elts[nv + 1], &Fd->head->elt->coef);
      }
      mpz_set_ui(&N->elts[nv + 1], 1);
    }
  }
  list_mon_upp_bz_dsort(F);
  sp_upp_bz_remove_content(F);
  sup_bz F2, g, Q;
  diff_sup_bz(&F2, F);
  gcdu_bz_mm(&g, F, &F2);
  sp_upp_bz_remove_content(&g);
  exactquo_bz_mm(&Q, F, &g);
  if (Q.head == nullptr) {
    dup_bz_init(P);
    return;
  }
  sup_bz_2_dup_bz(P, &Q);
}

/* Dense univariate polynomials modulo p: gcds, half-gcd, inverses,
 * resultants, square-free factorisation, modular products and powers. */
#include <string.h>

#include "qk3_up_zp_impl.h"

#define SRC "qk3_up_zp"

using namespace qk3_up_zp_impl;

namespace {

u32 lc_or_one(const qk3_up_zp *p) { return p->degree >= 0 ? p->coeffs[p->degree] : 1; }

/* Degree and leading coefficient of each quotient of a half-gcd, in the
 * order of the steps: with the two operands they give the degree and
 * leading coefficient of every remainder the steps pass through. */
struct quo_log {
  i32 *deg;
  u32 *lc;
  i32 n;
};

void quo_log_add(quo_log *log, const qk3_up_zp *q) {
  if (log == NULL) return;
  log->deg[log->n] = q->degree;
  log->lc[log->n] = q->coeffs[q->degree];
  log->n++;
}

}  // namespace

/* ----------------------------------------------------------------- gcd */

void qk3_up_zp_gcd(qk3_up_zp *r, const qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s) {
  if (q->degree < 0) {
    qk3_up_zp_set(r, p);
  } else if (q->degree == 0) {
    qk3_up_zp_set_to_one(r);
  } else if (p->degree > QK3_GCD_HALF_THRESHOLD && q->degree > QK3_GCD_HALF_THRESHOLD) {
    qk3_up_zp_gcd_half(r, p, q, s);
  } else {
    qk3_up_zp_gcd_eucl(r, p, q, s);
  }
}

void qk3_up_zp_gcd_eucl(qk3_up_zp *r, const qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s) {
  if (p->degree < q->degree) {
    qk3_up_zp_gcd(r, q, p, s);
    return;
  }
  scope_open(s);
  i32 n = p->degree + 1;
  qk3_up_zp *a = new_up(&p->zp_s, n, s), *b = new_up(&p->zp_s, n, s), *t = new_up(&p->zp_s, n, s);
  qk3_up_zp_set(a, p);
  qk3_up_zp_set(b, q);
  while (b->degree >= 0) {
    qk3_up_zp_divrem(NULL, t, a, b, s);
    qk3_up_zp *x = a;
    a = b;
    b = t;
    t = x;
  }
  qk3_up_zp_dnormalize(a);
  qk3_up_zp_set(r, a);
  scope_close(s);
}

qk3_up_zp *fleche_haut(const qk3_up_zp *p, i32 n, qk3_session *s) {
  if (p->degree < 0 || n < 1) return new_up(&p->zp_s, 1, s);
  qk3_up_zp *r = new_up(&p->zp_s, n + 1, s);
  /* n may exceed deg p: the missing low coefficients are zeros, never
   * the words before the array. */
  i32 shift = p->degree - n;
  for (i32 i = shift < 0 ? -shift : 0; i <= n; i++) r->coeffs[i] = p->coeffs[shift + i];
  r->degree = n;
  return r;
}

/* t = a - q*c by the schoolbook product (q and c are small here). */
static void up_zp_submul_school(qk3_up_zp *t, const qk3_up_zp *a, const qk3_up_zp *q, const qk3_up_zp *c) {
  const zp_session *zs = &a->zp_s;
  u64 pr = zs->QK3_PRIME;
  i32 dp = c->degree >= 0 ? q->degree + c->degree : -1;
  i32 n = max_i32(a->degree, dp);
  QK3_ASSERT(SRC, t->alloc>n);
  for (i32 i = 0; i <= n; i++) {
    u64 acc = 0;
    i32 lo = max_i32(0, i - c->degree), hi = i < q->degree ? i : q->degree;
    for (i32 j = lo; j <= hi; j++) {
      acc += (u64)q->coeffs[j] * c->coeffs[i - j];
      if (acc >= ((u64)1 << 63)) acc %= pr;
    }
    u32 m = (u32)(acc % pr);
    t->coeffs[i] = zp_sub(i <= a->degree ? a->coeffs[i] : 0, m, zs);
  }
  i32 d = n;
  while (d >= 0 && t->coeffs[d] == 0) d--;
  t->degree = d;
}

/* Small operands: the division steps one after another, under the rule
 * the recursion keeps (a step is taken while its divisor has degree at
 * least deg a - k), so the matrix and the count are the recursion's. */
static i32 hgcd_euclid(qk3_up_zp *A, qk3_up_zp *B, qk3_up_zp *C, qk3_up_zp *D, const qk3_up_zp *a,
                       const qk3_up_zp *b, i32 k, quo_log *log, qk3_session *s) {
  scope_open(s);
  const zp_session *zs = &a->zp_s;
  i32 n = a->degree + 1;
  qk3_up_zp *r0 = new_up(zs, n, s), *r1 = new_up(zs, n, s), *r2 = new_up(zs, n, s), *q = new_up(zs, n, s);
  qk3_up_zp *t1 = new_up(zs, 2 * n, s), *t2 = new_up(zs, 2 * n, s);
  qk3_up_zp_set(r0, a);
  qk3_up_zp_set(r1, b);
  i32 thr = a->degree - k, count = 0;
  while (r1->degree >= 0 && r1->degree >= thr) {
    qk3_up_zp_divrem(q, r2, r0, r1, s);
    quo_log_add(log, q);
    /* (A, B; C, D) <- (C, D; A - qC, B - qD) */
    up_zp_submul_school(t1, A, q, C);
    up_zp_submul_school(t2, B, q, D);
    qk3_up_zp_set(A, C);
    qk3_up_zp_set(B, D);
    qk3_up_zp_set(C, t1);
    qk3_up_zp_set(D, t2);
    qk3_up_zp *x = r0;
    r0 = r1;
    r1 = r2;
    r2 = x;
    count++;
  }
  scope_close(s);
  return count;
}

static i32 hgcd_logged(qk3_up_zp *A, qk3_up_zp *B, qk3_up_zp *C, qk3_up_zp *D, qk3_up_zp *a, qk3_up_zp *b,
                       i32 k, quo_log *log, qk3_session *s) {
  i32 d = a->degree - b->degree;
  bool none = b->degree < 0 || k < d;
  if (none || a->degree <= QK3_HGCD_EUCLID_DEGREE) {
    qk3_up_zp_set_to_one(A);
    set_zero(B);
    set_zero(C);
    qk3_up_zp_set_to_one(D);
    return none ? 0 : hgcd_euclid(A, B, C, D, a, b, k, log, s);
  }
  /* First half on the top 2h + 1 coefficients, read through narrowed
   * views of a and b (no copy), restored right after. */
  i32 h = k / 2;
  i32 shift = a->degree - 2 * h;
  if (shift < 0) shift = 0;
  qk3_up_zp sa = *a, sb = *b;
  a->coeffs += shift;
  a->degree -= shift;
  a->alloc -= shift;
  b->coeffs += shift;
  b->degree = b->degree - shift >= 0 ? b->degree - shift : -1;
  b->alloc -= shift;
  i32 c1 = hgcd_logged(A, B, C, D, a, b, h, log, s);
  *a = sa;
  *b = sb;

  scope_open(s);
  const zp_session *zs = &a->zp_s;
  i32 n = 2 * a->degree + 1;
  qk3_up_zp *r0 = new_up(zs, n, s), *r1 = new_up(zs, n, s);
  qk3_up_zp_mul_add_mul(r0, A, a, B, b, s);
  qk3_up_zp_mul_add_mul(r1, C, a, D, b, s);
  i32 d2 = a->degree - r1->degree;
  if (r1->degree < 0 || k < d2) {
    scope_close(s);
    return c1;
  }
  qk3_up_zp *q = new_up(zs, r0->degree - r1->degree + 1, s), *r2 = new_up(zs, r1->degree + 1, s);
  qk3_up_zp_divrem(q, r2, r0, r1, s);
  quo_log_add(log, q);
  i32 k2 = k - d2;
  qk3_up_zp *Cc = new_up(zs, n, s), *Dc = new_up(zs, n, s), *t1 = new_up(zs, n, s), *t2 = new_up(zs, n, s);
  qk3_up_zp_set(Cc, C);
  qk3_up_zp_set(Dc, D);
  if (q->degree <= 8) {
    up_zp_submul_school(t1, A, q, C);
    up_zp_submul_school(t2, B, q, D);
  } else {
    qk3_up_zp_submul(t1, A, q, C, s);
    qk3_up_zp_submul(t2, B, q, D, s);
  }
  i32 d3 = r1->degree - r2->degree;
  qk3_up_zp *r1p = fleche_haut(r1, 2 * k2, s);
  qk3_up_zp *r2p = fleche_haut(r2, 2 * k2 - d3, s);
  i32 c2 = hgcd_logged(A, B, C, D, r1p, r2p, k2, log, s);
  /* M2 * [[0, 1], [1, -q]] * M1; each row of M2 is copied before it is
   * overwritten. */
  qk3_up_zp *A2 = new_up(zs, A->degree + 1, s), *C2 = new_up(zs, C->degree + 1, s);
  qk3_up_zp_set(A2, A);
  qk3_up_zp_set(C2, C);
  qk3_up_zp_mul_add_mul(A, A2, Cc, B, t1, s);
  qk3_up_zp_mul_add_mul(B, A2, Dc, B, t2, s);
  qk3_up_zp_mul_add_mul(C, C2, Cc, D, t1, s);
  qk3_up_zp_mul_add_mul(D, C2, Dc, D, t2, s);
  scope_close(s);
  return c1 + 1 + c2;
}

i32 qk3_up_zp_hgcd(qk3_up_zp *A, qk3_up_zp *B, qk3_up_zp *C, qk3_up_zp *D, qk3_up_zp *a, qk3_up_zp *b, i32 k,
                   qk3_session *s) {
  return hgcd_logged(A, B, C, D, a, b, k, NULL, s);
}

void qk3_up_zp_gcdext_half(qk3_up_zp *U, qk3_up_zp *V, qk3_up_zp *G, const qk3_up_zp *P, const qk3_up_zp *Q,
                           qk3_session *s) {
  if (P->degree < 0 || Q->degree < 0) {
    /* one operand zero: the other is the gcd, its cofactor 1 */
    const bool p_zero = P->degree < 0;
    set_zero(p_zero ? U : V);
    qk3_up_zp_set_to_one(p_zero ? V : U);
    qk3_up_zp_set(G, p_zero ? Q : P);
    qk3_up_zp_dnormalize(G);
    return;
  }
  scope_open(s);
  const zp_session *zs = &P->zp_s;
  i32 n = P->degree + Q->degree + 2;
  qk3_up_zp *C = new_up(zs, n, s), *D = new_up(zs, n, s);
  u32 lP = lc_or_one(P), lQ = lc_or_one(Q);
  qk3_up_zp Pn, Qn;
  qk3_up_zp_init_copy(&Pn, P, s);
  qk3_up_zp_init_copy(&Qn, Q, s);
  qk3_up_zp_dnormalize(&Pn);
  qk3_up_zp_dnormalize(&Qn);
  if (Pn.degree < Qn.degree) {
    qk3_up_zp_hgcd(V, U, C, D, &Qn, &Pn, Qn.degree, s);
  } else if (Pn.degree > Qn.degree) {
    qk3_up_zp_hgcd(U, V, C, D, &Pn, &Qn, Pn.degree, s);
  } else {
    /* Equal degrees: run on (Pn, (Pn - Qn)/c), then turn the relation
     * back into one between Pn and Qn. */
    qk3_up_zp *T = new_up(zs, Pn.degree + 1, s);
    qk3_up_zp_sub(T, &Pn, &Qn);
    u32 c = lc_or_one(T);
    qk3_up_zp_dnormalize(T);
    qk3_up_zp_hgcd(U, V, C, D, &Pn, T, Pn.degree, s);
    qk3_up_zp_dscalar_mul(V, zp_neg(_i_inv_zp(c, zs), zs));
    qk3_up_zp_dsub(U, V);
  }
  qk3_up_zp *g = new_up(zs, n, s);
  qk3_up_zp_mul_add_mul(g, U, &Pn, V, &Qn, s);
  u32 lg = lc_or_one(g);
  qk3_up_zp_dscalar_mul(U, _i_inv_zp(zp_mul(lP, lg, zs), zs));
  qk3_up_zp_dscalar_mul(V, _i_inv_zp(zp_mul(lQ, lg, zs), zs));
  qk3_up_zp_dscalar_mul(g, _i_inv_zp(lg, zs));
  qk3_up_zp_set(G, g);
  scope_close(s);
}

/* The work records of a walk along the remainder sequence of P and Q in
 * half-gcd jumps: the pair r0, r1 (deg r0 >= deg r1, swap when P and Q
 * were exchanged), a spare t and the jump's matrix A, B, C, D, each with
 * room for max(deg P, deg Q) + 1 coefficients in the current scope of s. */
namespace {
struct hgcd_walk {
  qk3_up_zp *r0, *r1, *t, *A, *B, *C, *D;
  bool swap;
  i32 n;
};
}  // namespace

static hgcd_walk hgcd_walk_new(const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s) {
  const zp_session *zs = &P->zp_s;
  hgcd_walk w;
  w.swap = P->degree < Q->degree;
  w.n = max_i32(P->degree, Q->degree) + 1;
  w.r0 = new_up(zs, w.n, s);
  w.r1 = new_up(zs, w.n, s);
  w.t = new_up(zs, w.n, s);
  w.A = new_up(zs, w.n, s);
  w.B = new_up(zs, w.n, s);
  w.C = new_up(zs, w.n, s);
  w.D = new_up(zs, w.n, s);
  qk3_up_zp_set(w.r0, w.swap ? Q : P);
  qk3_up_zp_set(w.r1, w.swap ? P : Q);
  return w;
}

/* The monic gcd is unique: instead of the cofactors of the extended gcd,
 * half-gcd steps of budget deg r0 / 2 on the current pair, each followed
 * by one division, until the pair is small enough for Euclid. */
void qk3_up_zp_gcd_half(qk3_up_zp *G, const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s) {
  if (P->degree < 0 || Q->degree < 0) {
    qk3_up_zp_gcd_eucl(G, P, Q, s);
    return;
  }
  scope_open(s);
  hgcd_walk w = hgcd_walk_new(P, Q, s);
  qk3_up_zp *r0 = w.r0, *r1 = w.r1, *t = w.t, *A = w.A, *B = w.B, *C = w.C, *D = w.D;
  while (r1->degree >= 0 && r0->degree > 2 * QK3_HGCD_EUCLID_DEGREE) {
    i32 k = r0->degree / 2;
    if (r0->degree - r1->degree <= k) {
      qk3_up_zp_hgcd(A, B, C, D, r0, r1, k, s);
      qk3_up_zp_mul_add_mul(t, A, r0, B, r1, s);
      qk3_up_zp_mul_add_mul(r1, C, r0, D, r1, s);
      qk3_up_zp *x = r0;
      r0 = t;
      t = x;
      if (r1->degree < 0) break;
    }
    qk3_up_zp_divrem(NULL, t, r0, r1, s);
    qk3_up_zp *x = r0;
    r0 = r1;
    r1 = t;
    t = x;
  }
  qk3_up_zp_gcd_eucl(G, r0, r1, s);
  scope_close(s);
}

/* --------------------------------------------------------------- inverse */

void qk3_up_zp_invert_modp_eucl(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  bool a_long = a->degree >= b->degree;
  const qk3_up_zp *L = a_long ? a : b, *S = a_long ? b : a;
  scope_open(s);
  const zp_session *zs = &L->zp_s;
  i32 n = max_i32(L->degree, 0) + 1;
  qk3_up_zp *r0 = new_up(zs, n, s), *r1 = new_up(zs, n, s), *t = new_up(zs, n, s), *q = new_up(zs, n, s);
  qk3_up_zp *u0 = new_up(zs, n, s), *u1 = new_up(zs, n, s), *u2 = new_up(zs, n, s);
  qk3_up_zp_set(r0, L);
  qk3_up_zp_set(r1, S);
  qk3_up_zp_set_to_one(a_long ? u0 : u1);
  /* u tracks the cofactor of a along the remainder sequence. */
  while (r1->degree >= 0) {
    qk3_up_zp_divrem(q, t, r0, r1, s);
    qk3_up_zp_submul(u2, u0, q, u1, s);
    qk3_up_zp *x = r0;
    r0 = r1;
    r1 = t;
    t = x;
    x = u0;
    u0 = u1;
    u1 = u2;
    u2 = x;
  }
  QK3_ASSERT(SRC, r0->degree==0);
  if (r0->coeffs[0] != 1) qk3_up_zp_dscalar_mul(u0, _i_inv_zp(r0->coeffs[0], zs));
  qk3_up_zp_set(r, u0);
  scope_close(s);
}

void qk3_up_zp_invert_modp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  qk3_up_zp_invert_modp_eucl(r, a, b, s);
}

/* ------------------------------------------------------------ resultant */

u32 qk3_up_zp_resultant_qk(qk3_up_zp *sres, const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s) {
  QK3_ASSERT(SRC, get_prime(P->zp_s)==get_prime(Q->zp_s));
  const zp_session *zs = &P->zp_s;
  scope_open(s);
  i32 n = max_i32(max_i32(P->degree, Q->degree), 0) + 1;
  qk3_up_zp *A = new_up(zs, n, s), *B = new_up(zs, n, s), *R = new_up(zs, n, s);
  u32 g = 1, h = 1, sign = 1;
  if (P->degree < Q->degree) {
    qk3_up_zp_set(A, Q);
    qk3_up_zp_set(B, P);
    if ((P->degree & 1) && (Q->degree & 1)) sign = zp_neg(1, zs);
  } else {
    qk3_up_zp_set(A, P);
    qk3_up_zp_set(B, Q);
  }
  while (B->degree > 0) {
    i32 d = A->degree - B->degree;
    u32 gh = zp_mul(g, pow_zp(h, d, zs), zs);
    if (d == 1) {
      /* prem = lc(B)^2 (A mod B): remainder and both scalings in one pass,
       * 1/lc(B) and 1/(g h) from one inversion of their product. */
      u32 lb = B->coeffs[B->degree];
      u32 i2 = _i_inv_zp(zp_mul(lb, gh, zs), zs);
      u32 den = zp_mul(i2, lb, zs), ilb = zp_mul(i2, gh, zs);
      qk3_up_zp_divrem_q1(NULL, R, A, B, ilb, zp_mul(zp_mul(lb, lb, zs), den, zs));
    } else {
      u32 den = _i_inv_zp(gh, zs);
      qk3_up_zp_prem(R, A, B, s);
      qk3_up_zp_dscalar_mul(R, den);
    }
    if ((A->degree & 1) && (B->degree & 1)) sign = zp_neg(sign, zs);
    qk3_up_zp *x = A;
    A = B;
    B = R;
    R = x;
    g = A->coeffs[A->degree];
    if (d > 0) h = zp_mul(pow_zp(g, d, zs), _i_inv_zp(pow_zp(h, d - 1, zs), zs), zs);
  }
  u32 res = 0;
  if (B->degree >= 0) {
    u32 num = pow_zp(B->coeffs[B->degree], A->degree, zs);
    res = zp_mul(sign, zp_mul(num, _i_inv_zp(pow_zp(h, A->degree - 1, zs), zs), zs), zs);
  }
  /* sres receives A whatever it held before. */
  set_zero(sres);
  for (i32 i = 0; i <= A->degree; i++) qk3_up_zp_set_coeff(sres, i, A->coeffs[i]);
  scope_close(s);
  return res;
}

u32 qk3_up_zp_resultant(qk3_up_zp *sres, const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s) {
  return qk3_up_zp_resultant_qk(sres, P, Q, s);
}

/* One Euclidean step in the resultant: with m, n, k the degrees of f, g
 * and f mod g != 0, Res(f, g) = (-1)^(m n) lc(g)^(m - k) Res(g, f mod g). */
static u32 res_step(u32 res, i32 m, i32 n, i32 k, u32 lg, const zp_session *zs) {
  res = zp_mul(res, pow_zp(lg, m - k, zs), zs);
  return ((m & 1) && (n & 1)) ? zp_neg(res, zs) : res;
}

/* The resultant along the Euclidean remainder sequence, step by step on
 * small operands, crossed in half-gcd jumps on large ones: the quotients
 * logged by each jump give the degree and leading coefficient of every
 * remainder jumped over. P and Q have positive degrees. */
static u32 resultant_half(const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s) {
  const zp_session *zs = &P->zp_s;
  scope_open(s);
  hgcd_walk w = hgcd_walk_new(P, Q, s);
  qk3_up_zp *r0 = w.r0, *r1 = w.r1, *t = w.t, *A = w.A, *B = w.B, *C = w.C, *D = w.D;
  const i32 n = w.n;
  u32 res = w.swap && (P->degree & 1) && (Q->degree & 1) ? zp_neg(1, zs) : 1;
  quo_log log = {heap_array<i32>(n + 1, s), heap_array<u32>(n + 1, s), 0};
  for (;;) {
    i32 k = r0->degree / 2;
    if (r0->degree > QK3_RES_HALF_DEGREE && r0->degree - r1->degree <= k) {
      i32 nprev = r0->degree;
      u32 l = r0->coeffs[r0->degree];
      log.n = 0;
      hgcd_logged(A, B, C, D, r0, r1, k, &log, s);
      qk3_up_zp_mul_add_mul(t, A, r0, B, r1, s);
      qk3_up_zp_mul_add_mul(r1, C, r0, D, r1, s);
      qk3_up_zp *x = r0;
      r0 = t;
      t = x;
      /* Step i divides the remainder of degree nprev by the one of degree
       * ncur and leading coefficient l; the last one leaves the new r1. */
      bool zero_end = false;
      for (i32 i = 0; i < log.n; i++) {
        i32 ncur = nprev - log.deg[i];
        l = zp_mul(l, _i_inv_zp(log.lc[i], zs), zs);
        i32 nnext = i + 1 < log.n ? ncur - log.deg[i + 1] : r1->degree;
        if (nnext < 0) {
          res = ncur > 0 ? 0 : zp_mul(res, pow_zp(l, nprev, zs), zs);
          zero_end = true;
          break;
        }
        res = res_step(res, nprev, ncur, nnext, l, zs);
        nprev = ncur;
      }
      if (zero_end) break;
      QK3_ASSERT(SRC, nprev == r0->degree);
    }
    qk3_up_zp_divrem(NULL, t, r0, r1, s);
    u32 l1 = r1->coeffs[r1->degree];
    if (t->degree < 0) {
      res = r1->degree > 0 ? 0 : zp_mul(res, pow_zp(l1, r0->degree, zs), zs);
      break;
    }
    res = res_step(res, r0->degree, r1->degree, t->degree, l1, zs);
    qk3_up_zp *x = r0;
    r0 = r1;
    r1 = t;
    t = x;
  }
  scope_close(s);
  return res;
}

/* The value alone, along the Euclidean sequence (the same resultant, with
 * no subresultant to hand back). */
u32 qk3_up_zp_fast_resultant(const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s) {
  QK3_ASSERT(SRC, get_prime(P->zp_s)==get_prime(Q->zp_s));
  if (P->degree > 0 && Q->degree > 0) return resultant_half(P, Q, s);
  scope_open(s);
  qk3_up_zp *t = new_up(&P->zp_s, max_i32(max_i32(P->degree, Q->degree), 0) + 1, s);
  u32 r = qk3_up_zp_resultant(t, P, Q, s);
  scope_close(s);
  return r;
}

/* ----------------------------------------------------- square-free parts */

void qk3_up_zp_dsfp(qk3_up_zp *p, qk3_session *s) {
  if (p->degree <= 1) return;
  scope_open(s);
  qk3_up_zp *d = new_up(&p->zp_s, p->degree + 1, s), *g = new_up(&p->zp_s, p->degree + 1, s);
  qk3_up_zp_diff(d, p);
  qk3_up_zp_gcd(g, p, d, s);
  if (g->degree > 0) qk3_up_zp_ddivexact(p, g, s);
  scope_close(s);
}

namespace {

/* Yun's steps on f, in the caller's heap scope: each step's factor, made
 * monic, goes to emit(i, g) with i + 1 its multiplicity (a constant when
 * no factor has it); g is scratch. Returns the number of steps. A
 * constant factor divides e and w as a scalar. */
template <class Emit>
i32 up_zp_yun_steps(const qk3_up_zp *f, qk3_session *s, Emit emit) {
  const zp_session *zs = &f->zp_s;
  i32 n = max_i32(f->degree, 0) + 1;
  qk3_up_zp *d = new_up(zs, n, s), *g = new_up(zs, n, s), *e = new_up(zs, n, s), *w = new_up(zs, n, s);
  qk3_up_zp_diff(d, f);
  qk3_up_zp_gcd(g, f, d, s);
  qk3_up_zp_divexact(e, f, g, s);
  qk3_up_zp_divexact(w, d, g, s);
  qk3_up_zp_diff(d, e);
  qk3_up_zp_dsub(w, d);
  i32 i = 0;
  while (e->degree > 0) {
    qk3_up_zp_gcd(g, e, w, s);
    if (g->degree > 0) QK3_OUT_INFO(2, "(%d,%d+1)", (int)g->degree, (int)i);
    qk3_up_zp_ddivexact(e, g, s);
    qk3_up_zp_ddivexact(w, g, s);
    qk3_up_zp_diff(d, e);
    qk3_up_zp_dsub(w, d);
    qk3_up_zp_dnormalize(g);
    emit(i, g);
    i++;
  }
  QK3_OUT_INFO(2, "(%d)", (int)i);
  return i;
}

}  // namespace

i32 qk3_up_zp_sf_factorization(qk3_up_zp *F, const qk3_up_zp *f, qk3_session *s) {
  QK3_OUT_INFO(2, "[SFFACT]");
  scope_open(s);
  i32 n = up_zp_yun_steps(f, s, [&](i32 i, const qk3_up_zp *g) { qk3_up_zp_set(&F[i], g); });
  scope_close(s);
  return n;
}

i32 qk3_up_zp_sf_factors(qk3_up_zp **F, i32 *mult, const qk3_up_zp *f, qk3_session *s) {
  QK3_OUT_INFO(2, "[SFFACT]");
  const i32 h = (i32)s->heap;
  scope_open(s);
  /* only a factor of positive degree gets a record: a power
   * (Y^2 - 1)^m takes m steps, not m records */
  i32 k = 0;
  up_zp_yun_steps(f, s, [&](i32 i, const qk3_up_zp *g) {
    if (g->degree <= 0) return;
    F[k] = new_up(&f->zp_s, g->degree + 1, s);
    qk3_up_zp_set(F[k], g);
    mult[k++] = i + 1;
  });
  for (i32 j = 0; j < k; j++) {
    qkgc_set_object(h, &F[j], sizeof(qk3_up_zp), 0);
    qkgc_set_object(h, &F[j]->coeffs, (u32)(4 * F[j]->alloc), 0);
  }
  scope_close(s);
  return k;
}

i32 qk3_up_zp_sf_factorization_ok(qk3_up_zp *F, const qk3_up_zp *f, qk3_session *s) {
  scope_open(s);
  qk3_up_zp *d = new_up(&f->zp_s, max_i32(f->degree, 0) + 1, s);
  qk3_up_zp_set(&F[0], f);
  qk3_up_zp_dnormalize(&F[0]);
  i32 i = 0;
  while (F[i].degree > 0) {
    qk3_up_zp_diff(d, &F[i]);
    qk3_up_zp_gcd(&F[i + 1], &F[i], d, s);
    if (F[i + 1].degree > 0) qk3_up_zp_ddivexact(&F[i], &F[i + 1], s);
    i++;
  }
  for (i32 j = 0; j < i; j++) {
    if (F[j + 1].degree > 0) qk3_up_zp_ddivexact(&F[j], &F[j + 1], s);
    qk3_up_zp_dnormalize(&F[j]);
    if (F[j].degree > 0)
      QK3_OUT_INFO(3, "\nFactor of multiplicity %d has degree %d \n", (int)(j + 1), (int)F[j].degree);
  }
  QK3_OUT_INFO(3, "\nNb factors : %d", (int)(i - 1));
  scope_close(s);
  return i;
}

/* ------------------------------------------------- products modulo m */

void qk3_up_zp_dmod(qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s) {
  scope_open(s);
  qk3_up_zp c;
  qk3_up_zp_init_copy(&c, p, s);
  qk3_up_zp_divrem(NULL, p, &c, q, s);
  scope_close(s);
}

/* r = a*b mod m through a product of full length. */
static void up_zp_mulmod(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m, qk3_session *s) {
  if (a->degree < 0 || b->degree < 0) {
    set_zero(r);
    return;
  }
  scope_open(s);
  qk3_up_zp t;
  qk3_up_zp_init2(&t, &a->zp_s, a->degree + b->degree + 1, s);
  qk3_up_zp_mul(&t, a, b, s);
  qk3_up_zp_divrem(NULL, r, &t, m, s);
  scope_close(s);
}

void qk3_up_zp_mul_modp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m, qk3_session *s) {
  up_zp_mulmod(r, a, b, m, s);
}

void qk3_up_zp_dmul_modp(qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m, qk3_session *s) {
  up_zp_mulmod(a, a, b, m, s);
}

void qk3_up_zp_daddmul_mod(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m,
                           qk3_session *s) {
  if (a->degree < 0 || b->degree < 0) return;
  scope_open(s);
  qk3_up_zp t;
  qk3_up_zp_init2(&t, &a->zp_s, max_i32(a->degree + b->degree, m->degree) + 1, s);
  up_zp_mulmod(&t, a, b, m, s);
  qk3_up_zp_dadd(p, &t);
  scope_close(s);
}

void qk3_up_zp_pow(qk3_up_zp *r, const qk3_up_zp *q, i32 e, qk3_session *s) {
  if (e <= 0) {
    qk3_up_zp_set_to_one(r);
    return;
  }
  /* the bits of e from the top: a square each, a product by q for a 1 */
  qk3_up_zp_set(r, q);
  i32 top = 0;
  while ((e >> (top + 1)) != 0) top++;
  for (i32 b = top - 1; b >= 0; b--) {
    qk3_up_zp_mul(r, r, r, s);
    if ((e >> b) & 1) qk3_up_zp_mul(r, r, q, s);
  }
}

/* ------------------------------------------- older gcd, gcd checking */

i32 _internal_array_zp_dgcd(zp **pa, i32 da, zp **pb, i32 db, const zp_session *zs, qk3_session *s) {
  return _internal_array_zp_dgcd_heap(pa, da, pb, db, zs, (i32)s->heap);
}

void qk3_up_zp_gcd_qk(qk3_up_zp *r, const qk3_up_zp *pp, const qk3_up_zp *qq, qk3_session *s) {
  QK3_ASSERT(SRC, get_prime(pp->zp_s)==get_prime(qq->zp_s));
  scope_open(s);
  qk3_up_zp a, b;
  qk3_up_zp_init_copy(&a, pp, s);
  qk3_up_zp_init_copy(&b, qq, s);
  zp *pa = a.coeffs, *pb = b.coeffs;
  i32 d = _internal_array_zp_dgcd(&pa, pp->degree, &pb, qq->degree, &pp->zp_s, s);
  QK3_ASSERT(SRC, r->alloc>d);
  memcpy(r->coeffs, pa, (size_t)(d + 1) * sizeof(zp));
  r->degree = d;
  scope_close(s);
}

void verif_ext_gcd(const qk3_up_zp *U, const qk3_up_zp *V, const qk3_up_zp *G, const qk3_up_zp *pp,
                   const qk3_up_zp *qq, qk3_session *s) {
  QK3_ASSERT(SRC, U->zp_s.QK3_PRIME==V->zp_s.QK3_PRIME);
  QK3_ASSERT(SRC, U->zp_s.QK3_PRIME==G->zp_s.QK3_PRIME);
  QK3_ASSERT(SRC, U->zp_s.QK3_PRIME==pp->zp_s.QK3_PRIME);
  QK3_ASSERT(SRC, U->zp_s.QK3_PRIME==qq->zp_s.QK3_PRIME);
  scope_open(s);
  qk3_up_zp *Vqq = new_up(&U->zp_s, max_i32(U->degree + pp->degree, max_i32(V->degree + qq->degree, G->degree)) + 2, s);
  qk3_up_zp_mul_add_mul(Vqq, U, pp, V, qq, s);
  qk3_up_zp_dsub(Vqq, G);
  QK3_OUT_INFO(3, "Verif(%d)[%d,%d,%d,%d,%d]", (int)Vqq->degree, (int)U->degree, (int)V->degree, (int)G->degree,
               (int)pp->degree, (int)qq->degree);
  QK3_ASSERT(SRC, Vqq->degree==-1);
  scope_close(s);
}

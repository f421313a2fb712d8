/* Bivariate polynomials modulo p, subresultants in X, resultants by
 * evaluation and Newton interpolation. */
#include "qk3_bip_zp.h"

#include "qk3_bip_rows_impl.h"

#define BIP_ASSERT(cond) QK3_ASSERT("qk3_bip_zp", cond)

static inline u32 bip_prime(const zp_session *zs) { return zs->QK3_PRIME; }

/* Products modulo p on the evaluation path: the quotient by p is
 * estimated in double precision (x < 2^62, so it is off by at most one)
 * instead of a 64-bit division, which dominates these loops. */
typedef struct {
  u32 p;
  f64 pinv;
} bip_zp_red;

static inline bip_zp_red bip_zp_red_of(u32 p) { return {p, 1.0 / (f64)p}; }

static inline u32 red_mul(u32 a, u32 b, const bip_zp_red *r) {
  u64 x = (u64)a * b;
  i64 t = (i64)(x - (u64)((f64)x * r->pinv) * r->p);
  if (t < 0) t += r->p;
  if (t >= (i64)r->p) t -= r->p;
  return (u32)t;
}

static inline u32 red_sub(u32 a, u32 b, u32 p) { return a >= b ? a - b : a + p - b; }

static u32 red_pow(u32 a, i32 e, const bip_zp_red *r) {
  u32 x = 1;
  for (; e > 0; e >>= 1, a = red_mul(a, a, r))
    if (e & 1) x = red_mul(x, a, r);
  return x;
}

/* Inverse of a nonzero residue by the extended Euclidean algorithm. */
static u32 red_inv(u32 a, u32 p) {
  i64 r0 = p, r1 = a, t0 = 0, t1 = 1;
  while (r1 != 0) {
    /* the quotient in double precision, corrected by one if need be */
    i64 q = (i64)((f64)r0 / (f64)r1), t = r0 - q * r1;
    if (t < 0) {
      q--;
      t += r1;
    } else if (t >= r1) {
      q++;
      t -= r1;
    }
    r0 = r1;
    r1 = t;
    t = t0 - q * t1;
    t0 = t1;
    t1 = t;
  }
  return (u32)(t0 < 0 ? t0 + p : t0);
}

static u32 red_horner(const u32 *c, i32 d, u32 x, const bip_zp_red *r) {
  u32 acc = 0;
  for (i32 i = d; i >= 0; i--) {
    acc = red_mul(acc, x, r) + c[i];
    if (acc >= r->p) acc -= r->p;
  }
  return acc;
}


/* ---------------------------------------------------------- construction */

void qk3_bip_zp_init2(qk3_bip_zp *P, const zp_session *zp, i32 nx, i32 ny, qk3_session *s) {
  P->coeffs = (qk3_up_zp *)qkgc_alloc((u64)nx * sizeof(qk3_up_zp), (i32)s->heap);
  for (i32 i = 0; i < nx; i++) qk3_up_zp_init2(&P->coeffs[i], zp, ny, s);
  P->degree = -1;
  P->ydeg = ny - 1;
  P->alloc = nx;
  P->zp_s = *zp;
}

void qk3_bip_zp_init_copy(qk3_bip_zp *P, const qk3_bip_zp *Q, qk3_session *s) {
  P->coeffs = (qk3_up_zp *)qkgc_alloc((u64)Q->alloc * sizeof(qk3_up_zp), (i32)s->heap);
  for (i32 i = 0; i <= Q->degree; i++) qk3_up_zp_init_copy(&P->coeffs[i], &Q->coeffs[i], s);
  /* the rows above the degree get the room init2 gives: ydeg + 1 */
  for (i32 i = Q->degree + 1; i < Q->alloc; i++) qk3_up_zp_init2(&P->coeffs[i], &Q->zp_s, Q->ydeg + 1, s);
  P->degree = Q->degree;
  P->ydeg = Q->ydeg;
  P->alloc = Q->alloc;
  P->zp_s = Q->zp_s;
}

/* The row operations of the shared row-wise bodies. */
struct bip_zp_rows {
  static constexpr const char *source = "qk3_bip_zp";
  static void set(qk3_up_zp *r, const qk3_up_zp *a) { qk3_up_zp_set(r, a); }
  static void add(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b) { qk3_up_zp_add(r, a, b); }
  static void sub(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b) { qk3_up_zp_sub(r, a, b); }
  static void neg(qk3_up_zp *r, const qk3_up_zp *a) { qk3_up_zp_neg(r, a); }
  static void out(const qk3_up_zp *r, const char *v) { qk3_up_zp_out(r, v); }
};

void qk3_bip_zp_set_coeff(qk3_bip_zp *P, i32 i, const qk3_up_zp *q) {
  qk3_bip_rows_set_coeff<bip_zp_rows>(P, i, q);
}

qk3_up_zp *qk3_bip_zp_get_coeff(const qk3_bip_zp *P, i32 i) {
  BIP_ASSERT(P->degree > -1);
  return &P->coeffs[i];
}

void qk3_bip_zp_set(qk3_bip_zp *P, const qk3_bip_zp *Q) { qk3_bip_rows_set<bip_zp_rows>(P, Q); }

/* Largest row degree; -1 for zero. */
static i32 bip_zp_maxdeg_rows(const qk3_bip_zp *P) {
  i32 m = -1;
  for (i32 i = 0; i <= P->degree; i++)
    if (P->coeffs[i].degree > m) m = P->coeffs[i].degree;
  return m;
}

/* Smallest row capacity among rows 0..n. */
static i32 bip_zp_row_room(const qk3_bip_zp *P, i32 n) {
  i32 m = P->coeffs[0].alloc;
  for (i32 i = 1; i <= n; i++)
    if (P->coeffs[i].alloc < m) m = P->coeffs[i].alloc;
  return m;
}

/* The products do not check their destination: rows that would overflow
 * are a broken contract, caught here. */
void qk3_bip_zp_scalar_mul(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, qk3_session *s) {
  BIP_ASSERT(P->alloc > Q->degree);
  if (Q->degree >= 0 && c->degree >= 0)
    BIP_ASSERT(bip_zp_row_room(P, Q->degree) > bip_zp_maxdeg_rows(Q) + c->degree);
  for (i32 i = 0; i <= Q->degree; i++) {
    qk3_up_zp_mul(&P->coeffs[i], &Q->coeffs[i], c, s);
    if (P->coeffs[i].degree >= 0) P->degree = i;
  }
}

void qk3_bip_zp_specialize(qk3_up_zp *r, const qk3_bip_zp *P, u32 y) {
  r->degree = -1;
  for (i32 i = 0; i <= P->degree; i++) qk3_up_zp_set_coeff(r, i, qk3_up_zp_eval(&P->coeffs[i], y));
}

/* P += sign * c * X^k * Q; the degree ends at the highest nonzero row. */
static void bip_zp_comb(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, i32 k, int negate,
                        qk3_session *s) {
  i32 h = (i32)s->heap;
  BIP_ASSERT(P->alloc > Q->degree + k);
  P->degree = -1;
  qkgc_mark_heap(h);
  qk3_up_zp t;
  qk3_up_zp_init2(&t, &P->zp_s, bip_zp_maxdeg_rows(Q) + (c->degree > 0 ? c->degree : 0) + 1, s);
  for (i32 i = 0; i <= Q->degree; i++) {
    qk3_up_zp *row = &P->coeffs[k + i];
    qk3_up_zp_mul(&t, c, &Q->coeffs[i], s);
    BIP_ASSERT(row->alloc > t.degree);
    if (negate)
      qk3_up_zp_dsub(row, &t);
    else
      qk3_up_zp_dadd(row, &t);
    if (row->degree >= 0) P->degree = k + i;
  }
  if (P->degree < 0)
    for (i32 j = k; j >= 0; j--)
      if (P->coeffs[j].degree >= 0) {
        P->degree = j;
        break;
      }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
}

void qk3_bip_zp_dcomb_s(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, i32 k, qk3_session *s) {
  bip_zp_comb(P, Q, c, k, 1, s);
}

void qk3_bip_zp_dcomb(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, i32 k, qk3_session *s) {
  bip_zp_comb(P, Q, c, k, 0, s);
}

/* By a divisor of degree 1 in X, a dividend from this degree on takes the
 * halved sum instead of the Horner steps. */
#define QK3_PREM_HALVING_DEGREE 16

/* r = a b, a row product; a constant factor takes one pass. */
static void bip_zp_row_mul(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  if (a->degree == 0)
    qk3_up_zp_scalar_mul(r, b, a->coeffs[0]);
  else if (b->degree == 0)
    qk3_up_zp_scalar_mul(r, a, b->coeffs[0]);
  else
    qk3_up_zp_mul(r, a, b, s);
}

/* The pseudo-remainder by Horner's rule in X, on deg V rows. With m =
 * deg V, l = lc(V), e = deg U - m + 1 and U_k = the top m + k
 * coefficients of U over X^(deg U - m + 1 - k), S_k = l^k U_k mod V has
 * degree < m, S_0 = U_0, and
 *   S_(k+1) = l X S_k - top(S_k) V + l^(k+1) u_(deg U - m - k),
 * where top(S_k), the coefficient of X^(m-1), clears the X^m term.
 * S_e = l^e U mod V is the pseudo-remainder itself. Premultiplying U
 * would fill deg U + 1 rows of the final Y-degree; the window holds m. */
static void bip_zp_prem_horner(qk3_bip_zp *R, const qk3_bip_zp *U, const qk3_bip_zp *V, qk3_session *s) {
  const i32 m = V->degree, e = U->degree - m + 1;
  BIP_ASSERT(m >= 1 && e >= 1 && R->alloc >= m && R != U && R != V);
  const zp_session *zs = &U->zp_s;
  const qk3_up_zp *l = &V->coeffs[m];
  const i32 cap = bip_zp_maxdeg_rows(U) + e * bip_zp_maxdeg_rows(V) + 1;
  BIP_ASSERT(bip_zp_row_room(R, m - 1) >= cap);
  const i32 h = (i32)s->heap;
  qkgc_mark_heap(h);
  qk3_up_zp t1, t2, top, pw;
  qk3_up_zp_init2(&t1, zs, cap, s);
  qk3_up_zp_init2(&t2, zs, cap, s);
  qk3_up_zp_init2(&top, zs, cap, s);
  qk3_up_zp_init2(&pw, zs, cap, s);
  qk3_up_zp_set_to_one(&pw);
  qk3_up_zp *S = R->coeffs;
  for (i32 j = 0; j < m; j++) qk3_up_zp_set(&S[j], &U->coeffs[e + j]);
  for (i32 k = 0; k < e; k++) {
    qk3_up_zp_set(&top, &S[m - 1]);
    /* from the top down: row j reads the old row j - 1 */
    for (i32 j = m - 1; j >= 0; j--) {
      if (j > 0)
        bip_zp_row_mul(&t1, l, &S[j - 1], s);
      else
        t1.degree = -1;
      bip_zp_row_mul(&t2, &top, &V->coeffs[j], s);
      qk3_up_zp_sub(&S[j], &t1, &t2);
    }
    bip_zp_row_mul(&t1, &pw, l, s);
    qk3_up_zp_set(&pw, &t1);
    const qk3_up_zp *u = &U->coeffs[e - 1 - k];
    if (u->degree >= 0) {
      bip_zp_row_mul(&t1, &pw, u, s);
      qk3_up_zp_dadd(&S[0], &t1);
    }
  }
  R->degree = m - 1;
  while (R->degree >= 0 && S[R->degree].degree < 0) R->degree--;
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
}

/* Powers of one row by exponent, made once each: the halvings of one
 * length take at most two exponents per level. */
typedef struct {
  const qk3_up_zp *base;
  qk3_up_zp **pw; /* pw[k] = base^k once made, else null; n + 1 slots */
} bip_zp_powers;

static const qk3_up_zp *bip_zp_power(bip_zp_powers *P, i32 k, qk3_session *s) {
  if (P->pw[k] == NULL) {
    qk3_up_zp *r = (qk3_up_zp *)qkgc_alloc(sizeof(qk3_up_zp), (i32)s->heap);
    qk3_up_zp_init2(r, &P->base->zp_s, k * (P->base->degree > 0 ? P->base->degree : 0) + 1, s);
    qk3_up_zp_pow(r, P->base, k, s);
    P->pw[k] = r;
  }
  return P->pw[k];
}

/* h = sum_{i < len} u_(lo+i) a^i b^(len-1-i), split into halves:
 * H(lo, len) = H(lo, L) b^(len-L) + a^L H(lo+L, len-L), L = ceil(len/2).
 * The node at depth d works in the three rows of work[d], made once with
 * the room of that depth's longest sum: children end before their
 * parent reads them, so the depth's rows serve every node of it. */
static void bip_zp_homogeneous(qk3_up_zp *h, const qk3_bip_zp *U, i32 lo, i32 len, bip_zp_powers *A,
                               bip_zp_powers *B, qk3_up_zp *work, i32 depth, qk3_session *s) {
  if (len == 1) {
    qk3_up_zp_set(h, &U->coeffs[lo]);
    return;
  }
  const i32 L = (len + 1) / 2, Rn = len - L;
  qk3_up_zp *h1 = &work[3 * depth], *h2 = h1 + 1, *t = h1 + 2;
  bip_zp_homogeneous(h1, U, lo, L, A, B, work, depth + 1, s);
  bip_zp_homogeneous(h2, U, lo + L, Rn, A, B, work, depth + 1, s);
  if (h1->degree >= 0)
    bip_zp_row_mul(t, h1, bip_zp_power(B, Rn, s), s);
  else
    t->degree = -1;
  if (h2->degree >= 0)
    bip_zp_row_mul(h1, h2, bip_zp_power(A, L, s), s);
  else
    h1->degree = -1;
  qk3_up_zp_add(h, t, h1);
}

/* V of degree 1 in X, V = b X - a: the pseudo-remainder is b^N U(a / b) =
 * sum u_i a^i b^(N-i), N = deg U, formed by halving the sum; the Horner
 * steps would take N products of the growing row instead. */
static void bip_zp_prem_linear(qk3_bip_zp *R, const qk3_bip_zp *U, const qk3_bip_zp *V, qk3_session *s) {
  const i32 N = U->degree, h = (i32)s->heap;
  qkgc_mark_heap(h);
  const zp_session *zs = &U->zp_s;
  i32 dy = V->coeffs[0].degree > V->coeffs[1].degree ? V->coeffs[0].degree : V->coeffs[1].degree;
  if (dy < 0) dy = 0;
  const i32 du = bip_zp_maxdeg_rows(U) > 0 ? bip_zp_maxdeg_rows(U) : 0;
  qk3_up_zp a;
  qk3_up_zp_init2(&a, zs, V->coeffs[0].degree + 1 > 0 ? V->coeffs[0].degree + 1 : 1, s);
  qk3_up_zp_neg(&a, &V->coeffs[0]);
  bip_zp_powers A = {&a, (qk3_up_zp **)qkgc_alloc((u64)(N + 1) * sizeof(qk3_up_zp *), h)};
  bip_zp_powers B = {&V->coeffs[1], (qk3_up_zp **)qkgc_alloc((u64)(N + 1) * sizeof(qk3_up_zp *), h)};
  for (i32 k = 0; k <= N; k++) A.pw[k] = B.pw[k] = NULL;
  /* depth d sums at most ceil((N + 1) / 2^d) terms */
  i32 depths = 1;
  for (i32 len = N + 1; len > 1; len = (len + 1) / 2) depths++;
  qk3_up_zp *work = (qk3_up_zp *)qkgc_alloc((u64)(3 * depths) * sizeof(qk3_up_zp), h);
  i32 len = N + 1;
  for (i32 d = 0; d < depths; d++, len = (len + 1) / 2)
    for (i32 j = 0; j < 3; j++) qk3_up_zp_init2(&work[3 * d + j], zs, du + (len - 1) * dy + 1, s);
  bip_zp_homogeneous(&R->coeffs[0], U, 0, N + 1, &A, &B, work, 0, s);
  R->degree = R->coeffs[0].degree >= 0 ? 0 : -1;
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
}

void qk3_bip_zp_prem(qk3_bip_zp *R, const qk3_bip_zp *U, const qk3_bip_zp *V, qk3_session *s) {
  BIP_ASSERT(get_prime(U->zp_s) == get_prime(V->zp_s));
  /* the window needs deg V rows with the room of the premultiplied rows */
  const i32 steps = U->degree - V->degree + 1;
  if (V->degree >= 1 && steps >= 1 && R != U && R != V && R->alloc >= V->degree &&
      bip_zp_row_room(R, V->degree - 1) >= bip_zp_maxdeg_rows(U) + steps * bip_zp_maxdeg_rows(V) + 1) {
    if (V->degree == 1 && U->degree >= QK3_PREM_HALVING_DEGREE)
      bip_zp_prem_linear(R, U, V, s);
    else
      bip_zp_prem_horner(R, U, V, s);
    return;
  }
  i32 h = (i32)s->heap;
  i32 e = U->degree - V->degree + 1;
  const qk3_up_zp *lv = &V->coeffs[V->degree];
  qkgc_mark_heap(h);
  if (e < 0) e = 0;
  qk3_up_zp t, q;
  qk3_up_zp_init2(&t, &U->zp_s, lv->degree * e + 1, s);
  qk3_up_zp_pow(&t, lv, e, s);
  qk3_bip_zp_scalar_mul(R, U, &t, s);
  qk3_up_zp_init2(&q, &U->zp_s, bip_zp_maxdeg_rows(R) + 1, s);
  while (R->degree >= V->degree) {
    const qk3_up_zp *lr = &R->coeffs[R->degree];
    /* the eliminations can raise the row degrees above the first ones */
    if (q.alloc <= lr->degree - lv->degree) qk3_up_zp_init2(&q, &U->zp_s, lr->degree - lv->degree + 1, s);
    qk3_up_zp_divexact(&q, lr, lv, s);
    qk3_bip_zp_dcomb_s(R, V, &q, R->degree - V->degree, s);
  }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
}

void qk3_bip_zp_dot_divexact_coeffs(qk3_bip_zp *R, const qk3_bip_zp *A, const qk3_up_zp *c, qk3_session *s) {
  for (i32 i = 0; i <= A->degree; i++) qk3_up_zp_divexact(&R->coeffs[i], &A->coeffs[i], c, s);
  R->degree = A->degree;
}

/* --------------------------------------------------------- subresultants */

/* A new record in the session's heap holding a copy of P in deg P + 1
 * rows, each of its own capacity: the members of the sequence are only
 * read, and the rows the work records keep above the degree would cost
 * as much as the resultant's degree each. */
static qk3_bip_zp *bip_zp_new_copy(const qk3_bip_zp *P, qk3_session *s) {
  qk3_bip_zp *r = (qk3_bip_zp *)qkgc_alloc(sizeof(qk3_bip_zp), (i32)s->heap);
  i32 rows = P->degree + 1 > 0 ? P->degree + 1 : 1;
  r->coeffs = (qk3_up_zp *)qkgc_alloc((u64)rows * sizeof(qk3_up_zp), (i32)s->heap);
  for (i32 i = 0; i <= P->degree; i++) qk3_up_zp_init_copy(&r->coeffs[i], &P->coeffs[i], s);
  if (P->degree < 0) qk3_up_zp_init2(&r->coeffs[0], &P->zp_s, 1, s);
  r->degree = P->degree;
  r->ydeg = P->ydeg;
  r->alloc = rows;
  r->zp_s = P->zp_s;
  return r;
}

/* Univariate temporaries are remade larger when a step needs more room
 * than the fixed 10 x capacity: no intermediate row may overflow. */
static void up_zp_room(qk3_up_zp *t, i32 need, qk3_session *s) {
  if (t->alloc >= need) return;
  zp_session zs = t->zp_s;
  qk3_up_zp_init2(t, &zs, need, s);
}

/* W remade with `rows` rows of capacity need when its own rows 0..rows-1
 * are too few or too short. The rows asked are those the next step
 * writes: a record of the sequence's first degree would cost that many
 * rows of the resultant's degree at every step. */
static void bip_zp_room(qk3_bip_zp *W, i32 rows, i32 need, qk3_session *s) {
  if (rows < 1) rows = 1;
  if (W->alloc >= rows && bip_zp_row_room(W, rows - 1) >= need) return;
  zp_session zs = W->zp_s;
  qk3_bip_zp_init2(W, &zs, rows, need, s);
}

i32 qk3_bip_zp_subresultants(qk3_bip_zp **S, qk3_up_zp *R, const qk3_bip_zp *P, const qk3_bip_zp *Q,
                             qk3_session *s) {
  i32 h = (i32)s->heap;
  QK3_OUT_INFO(2, "[SUBRES]");
  if (Q->degree < 0) {
    QK3_OUT_INFO(0, "\n *******************************************************************");
    QK3_OUT_INFO(0, "\n ******************** Second polynomial is NULL ! ******************");
    QK3_OUT_INFO(0, "\n *******************************************************************");
    QK3_OUT_ERROR("Second polynomial is NULL");
    return 0;
  }
  BIP_ASSERT(get_prime(P->zp_s) == get_prime(Q->zp_s));
  BIP_ASSERT(P->degree >= Q->degree);
  qkgc_mark_heap(h);
  for (i32 i = 0; i < P->degree; i++) S[i] = NULL;
  S[P->degree] = bip_zp_new_copy(P, s);
  zp_session zs = P->zp_s;
  /* the temporaries start at the inputs' size and grow with the
   * sequence's rows, which may stay far below the resultant's degree */
  i32 dp = bip_zp_maxdeg_rows(P), dq = bip_zp_maxdeg_rows(Q);
  i32 c = (dp > dq ? dp : dq) + 1;
  /* A is the member before B: P, then the copy of B kept in S, which
   * nothing writes; B is Q, then the work record Bw. No member is copied
   * but into S. */
  const qk3_bip_zp *A = P, *B = Q;
  qk3_bip_zp W, Bw;
  qk3_bip_zp_init2(&W, &zs, 1, c, s); /* both sized by the first step */
  qk3_bip_zp_init2(&Bw, &zs, 1, c, s);
  qk3_up_zp g, hh, t1, t2;
  qk3_up_zp_init2(&g, &zs, 1, s);
  qk3_up_zp_init2(&hh, &zs, 1, s);
  qk3_up_zp_init2(&t1, &zs, 1, s);
  qk3_up_zp_init2(&t2, &zs, 1, s);
  qk3_up_zp_set_to_one(&g);
  qk3_up_zp_set_to_one(&hh);
  int sign = 1;
  while (B->degree > 0) {
    QK3_OUT_INFO(2, "(%d,%d)", A->degree, B->degree);
    S[B->degree] = bip_zp_new_copy(B, s);
    i32 d = A->degree - B->degree;
    /* lc(B)^(d+1) A, then each step takes off a multiple of B whose rows
     * add at most deg_Y B to the degree the premultiplication gave */
    /* the pseudo-remainder by Horner's rule writes deg B rows */
    bip_zp_room(&W, B->degree, bip_zp_maxdeg_rows(A) + (d + 1) * bip_zp_maxdeg_rows(B) + 1, s);
    W.degree = -1;
    qk3_bip_zp_prem(&W, A, B, s);
    if ((A->degree & 1) && (B->degree & 1)) sign = -sign;
    A = S[B->degree];
    up_zp_room(&t1, hh.degree * d + 1, s);
    qk3_up_zp_pow(&t1, &hh, d, s);
    up_zp_room(&t2, g.degree + t1.degree + 1, s);
    qk3_up_zp_mul(&t2, &g, &t1, s);
    bip_zp_room(&Bw, W.degree + 1, bip_zp_maxdeg_rows(&W) + 1, s);
    qk3_bip_zp_dot_divexact_coeffs(&Bw, &W, &t2, s);
    /* rows of an exact quotient can vanish: the degree is the top nonzero row */
    while (Bw.degree >= 0 && Bw.coeffs[Bw.degree].degree < 0) Bw.degree--;
    B = &Bw;
    const qk3_up_zp *la = &A->coeffs[A->degree];
    up_zp_room(&g, la->degree + 1, s);
    qk3_up_zp_set(&g, la);
    if (d == 1) {
      up_zp_room(&hh, g.degree + 1, s);
      qk3_up_zp_set(&hh, &g);
    } else if (d >= 2) {
      up_zp_room(&t1, hh.degree * (d - 1) + 1, s);
      qk3_up_zp_pow(&t1, &hh, d - 1, s);
      up_zp_room(&t2, g.degree * d + 1, s);
      qk3_up_zp_pow(&t2, &g, d, s);
      up_zp_room(&hh, t2.degree - t1.degree + 1, s);
      qk3_up_zp_divexact(&hh, &t2, &t1, s);
    }
  }
  if (B->degree < 0) {
    QK3_OUT_ERROR("\n ******************** FACTORIZATION !!!!!!!!!!!!!!!!! *****************\n");
    qkgc_collecte_heap(h);
    qkgc_unmark_heap(h);
    return 0;
  }
  BIP_ASSERT(qk3_bip_zp_degree(B) == 0);
  QK3_OUT_INFO(3, "[%d]", A->degree);
  i32 e = A->degree;
  const qk3_up_zp *b0 = &B->coeffs[0];
  for (i32 i = 0; i < R->alloc; i++) R->coeffs[i] = 0;
  R->degree = -1;
  if (e == 0) {
    qk3_up_zp_set_to_one(R);
  } else if (e == 1) {
    BIP_ASSERT(R->alloc > b0->degree);
    qk3_up_zp_set(R, b0);
  } else {
    QK3_OUT_INFO(3, "\n pol %d delta %d res%d", b0->degree, e, t1.alloc);
    up_zp_room(&t1, b0->degree * e + 1, s);
    qk3_up_zp_pow(&t1, b0, e, s);
    up_zp_room(&t2, hh.degree * (e - 1) + 1, s);
    qk3_up_zp_pow(&t2, &hh, e - 1, s);
    BIP_ASSERT(R->alloc > t1.degree - t2.degree);
    qk3_up_zp_divexact(R, &t1, &t2, s);
  }
  if (sign < 0) qk3_up_zp_dneg(R);
  i32 n = 0;
  for (i32 i = 0; i <= P->degree; i++)
    if (S[i] != NULL) S[n++] = S[i];
  QK3_OUT_INFO(3, "{%d}", n);
  for (i32 i = 0; i < n; i++) {
    qkgc_set_object(h, &S[i], sizeof(qk3_bip_zp), 0);
    qk3_bip_zp_set_root(S[i], h);
  }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  QK3_OUT_INFO(3, "//{%d}//", n);
  return n;
}

/* ------------------------------------------------- rarely used operations */

void qk3_bip_zp_left_shift(qk3_bip_zp *P, const qk3_bip_zp *Q, i32 k) {
  qk3_bip_rows_left_shift<bip_zp_rows>(P, Q, k);
}

void qk3_bip_zp_add(qk3_bip_zp *P, const qk3_bip_zp *A, const qk3_bip_zp *B) {
  qk3_bip_rows_add_sub<bip_zp_rows>(P, A, B, 0);
}

void qk3_bip_zp_sub(qk3_bip_zp *P, const qk3_bip_zp *A, const qk3_bip_zp *B) {
  qk3_bip_rows_add_sub<bip_zp_rows>(P, A, B, 1);
}

static qk3_bip_zp *bip_zp_new_zero(const zp_session *zs, qk3_session *s) {
  qk3_bip_zp *r = (qk3_bip_zp *)qkgc_alloc(sizeof(qk3_bip_zp), (i32)s->heap);
  qk3_bip_zp_init2(r, zs, 1, 1, s);
  return r;
}

qk3_bip_zp *qk3_bip_zp_diff_main(const qk3_bip_zp *P, qk3_session *s) {
  if (P->degree < 1) return bip_zp_new_zero(&P->zp_s, s);
  qk3_bip_zp *r = (qk3_bip_zp *)qkgc_alloc(sizeof(qk3_bip_zp), (i32)s->heap);
  qk3_bip_zp_init2(r, &P->zp_s, P->degree, P->ydeg + 1, s);
  u32 p = bip_prime(&P->zp_s);
  for (i32 i = 1; i <= P->degree; i++) {
    qk3_up_zp_scalar_mul(&r->coeffs[i - 1], &P->coeffs[i], (u32)(i % p));
    if (r->coeffs[i - 1].degree >= 0) r->degree = i - 1;
  }
  return r;
}

qk3_bip_zp *qk3_bip_zp_diff_second(const qk3_bip_zp *P, qk3_session *s) {
  if (P->degree < 0) return bip_zp_new_zero(&P->zp_s, s);
  qk3_bip_zp *r = (qk3_bip_zp *)qkgc_alloc(sizeof(qk3_bip_zp), (i32)s->heap);
  qk3_bip_zp_init2(r, &P->zp_s, P->degree + 1, P->ydeg + 1, s);
  for (i32 i = 0; i <= P->degree; i++) {
    qk3_up_zp_diff(&r->coeffs[i], &P->coeffs[i]);
    if (r->coeffs[i].degree >= 0) r->degree = i;
  }
  return r;
}

void qk3_bip_zp_out(const qk3_bip_zp *P, const char *x, const char *y) {
  qk3_bip_rows_out<bip_zp_rows>(P, x, y);
}

void qk3_bip_zp_set_root(qk3_bip_zp *P, i32 h) {
  qkgc_set_object(h, &P->coeffs, (u32)(P->alloc * sizeof(qk3_up_zp)), 0);
  for (i32 i = 0; i < P->alloc; i++)
    qkgc_set_object(h, &P->coeffs[i].coeffs, (u32)(4 * P->coeffs[i].alloc), 0);
}

/* --------------------------------------------------------- interpolation */

void interpol_session_zp_init(interpol_session_zp *I, i32 n, const zp_session *zp, qk3_session *s) {
  qk3_up_zp_init2(&I->qn, zp, n + 1, s);
  qk3_up_zp_set_to_one(&I->qn);
  I->points = (u32 *)qkgc_alloc((u64)n * sizeof(u32), (i32)s->heap);
  I->points_alloc = n;
}

void interpol_session_zp_increase_qn(interpol_session_zp *I, u32 x) {
  qk3_up_zp *q = &I->qn;
  i32 n = q->degree;
  BIP_ASSERT(n < I->points_alloc && n + 1 < q->alloc);
  bip_zp_red r = bip_zp_red_of(bip_prime(&q->zp_s));
  I->points[n] = x;
  for (i32 i = n + 1; i >= 1; i--) q->coeffs[i] = q->coeffs[i - 1];
  q->coeffs[0] = 0;
  u32 mx = r.p - x % r.p;
  for (i32 i = 0; i <= n; i++) {
    u32 v = red_mul(q->coeffs[i + 1], mx, &r) + q->coeffs[i];
    q->coeffs[i] = v >= r.p ? v - r.p : v;
  }
  q->degree = n + 1;
}

i32 incremental_interpolate_2_zp(qk3_up_zp *R, u32 x, u32 r, u32 d, const qk3_up_zp *q) {
  bip_zp_red red = bip_zp_red_of(bip_prime(&q->zp_s));
  u32 c = R->degree < 0 ? 0 : red_horner(R->coeffs, R->degree, x, &red);
  if (c == r) return 0;
  /* A changed value moves R to the degree of q: the capacity must hold
   * it, else the caller's degree bound was wrong. */
  BIP_ASSERT(R->alloc > q->degree);
  BIP_ASSERT(d != 0);
  u32 m = red_mul(red_sub(r, c, red.p), red_inv(d, red.p), &red);
  for (i32 i = 0; i <= q->degree; i++) {
    u32 v = R->coeffs[i] + red_mul(m, q->coeffs[i], &red);
    R->coeffs[i] = v >= red.p ? v - red.p : v;
  }
  R->degree = q->degree;
  return 1;
}

i32 incremental_interpolate_zp(qk3_up_zp *R, u32 x, u32 r, interpol_session_zp *I) {
  bip_zp_red red = bip_zp_red_of(bip_prime(&I->qn.zp_s));
  return incremental_interpolate_2_zp(R, x, r, red_horner(I->qn.coeffs, I->qn.degree, x, &red), &I->qn);
}

void interpol_session_zp_set_root(interpol_session_zp *I, i32 h) {
  qkgc_set_object(h, &I->qn.coeffs, (u32)(4 * I->qn.alloc), 0);
  qkgc_set_object(h, &I->points, (u32)(4 * I->points_alloc), 0);
}

/* ------------------------------------------------------------ resultants */

/* Res(a, b) of two nonzero polynomials by Euclid's remainder sequence over
 * Z/pZ: Res(A, B) = (-1)^(deg A deg B) lc(B)^(deg A - deg R) Res(B, R)
 * with R = A mod B, and Res(A, c) = c^(deg A). The remainders are taken
 * as pseudo-remainders lc(B)^s R, which need no inverse; since
 * Res(B, c R) = c^(deg B) Res(B, R), the factors go to a denominator that
 * is inverted once at the end. a and b are scratch. */
static u32 bip_zp_res_euclid(u32 *a, i32 da, u32 *b, i32 db, const bip_zp_red *r) {
  u32 p = r->p, num = 1, den = 1;
  if (da < db) {
    u32 *t = a;
    a = b;
    b = t;
    i32 d = da;
    da = db;
    db = d;
    if (da & db & 1) num = p - num;
  }
  while (db > 0) {
    u32 lb = b[db];
    i32 scaled = 0; /* a holds lb^scaled (A mod B) below degree db */
    for (i32 i = da; i >= db; i--) {
      u32 t = a[i];
      if (t == 0) continue;
      scaled++;
      i32 lo = i - db;
      for (i32 j = 0; j < lo; j++) a[j] = red_mul(a[j], lb, r);
      for (i32 j = 0; j < db; j++) a[lo + j] = red_sub(red_mul(a[lo + j], lb, r), red_mul(t, b[j], r), p);
    }
    i32 dr = db - 1;
    while (dr >= 0 && a[dr] == 0) dr--;
    if (dr < 0) return 0;
    num = red_mul(num, red_pow(lb, da - dr, r), r);
    den = red_mul(den, red_pow(lb, scaled * db, r), r);
    if (da & db & 1) num = p - num;
    u32 *t = a;
    a = b;
    b = t;
    da = db;
    db = dr;
  }
  return red_mul(red_mul(num, red_pow(b[0], da, r), r), red_inv(den, p), r);
}

/* The evaluation points of the resultants: Y = 3, 4, ... A point is usable
 * when neither leading row vanishes there, since only then does the
 * resultant of the specialisations equal the specialised resultant. A
 * nonzero resultant of degree at most D = res->alloc - 1 vanishes at no
 * more than D usable points, so D + 1 vanishing points prove it zero and
 * end the loop. Points stay below p: a point seen twice would make the
 * Newton step divide by 0. */
typedef struct {
  const qk3_bip_zp *P, *Q;
  qk3_up_zp rP, rQ; /* the specialisations at x */
  u32 *pw;          /* x^0 .. x^ny */
  u32 *sa, *sb;     /* scratch of the Euclidean resultant */
  i32 ny;
  u32 x;
  i32 zeros, bound;
  bip_zp_red red;
} bip_zp_points;

static void bip_zp_points_init(bip_zp_points *it, const qk3_up_zp *res, const qk3_bip_zp *P,
                               const qk3_bip_zp *Q, const zp_session *zp, qk3_session *s) {
  i32 h = (i32)s->heap;
  it->P = P;
  it->Q = Q;
  qk3_up_zp_init2(&it->rP, zp, P->degree + 1, s);
  qk3_up_zp_init2(&it->rQ, zp, Q->degree + 1, s);
  i32 mp = bip_zp_maxdeg_rows(P), mq = bip_zp_maxdeg_rows(Q);
  it->ny = mp > mq ? mp : mq;
  it->pw = (u32 *)qkgc_alloc((u64)(it->ny + 1) * sizeof(u32), h);
  it->sa = (u32 *)qkgc_alloc((u64)(P->degree + 1) * sizeof(u32), h);
  it->sb = (u32 *)qkgc_alloc((u64)(Q->degree + 1) * sizeof(u32), h);
  it->x = 2;
  it->zeros = 0;
  it->bound = res->alloc - 1;
  it->red = bip_zp_red_of(get_prime(*zp));
}

/* r = A(X, x) from the powers of x: one reduction per row. */
static void bip_zp_specialize_pw(qk3_up_zp *r, const qk3_bip_zp *A, const u32 *pw, const bip_zp_red *red) {
  u64 p = red->p, two64 = ((u64)-1 % p + 1) % p;
  r->degree = -1;
  for (i32 i = 0; i <= A->degree; i++) {
    const qk3_up_zp *row = &A->coeffs[i];
    unsigned __int128 acc = 0;
    for (i32 j = 0; j <= row->degree; j++) acc += (u64)row->coeffs[j] * pw[j];
    u64 v = ((u64)(acc >> 64) % p * two64 + (u64)acc % p) % p;
    r->coeffs[i] = (u32)v;
    if (v != 0) r->degree = i;
  }
}

/* Next usable point, specialisations in rP and rQ. */
static void bip_zp_points_next(bip_zp_points *it) {
  for (;;) {
    it->x++;
    BIP_ASSERT(it->x < it->red.p);
    it->pw[0] = 1;
    for (i32 j = 1; j <= it->ny; j++) it->pw[j] = red_mul(it->pw[j - 1], it->x, &it->red);
    bip_zp_specialize_pw(&it->rP, it->P, it->pw, &it->red);
    bip_zp_specialize_pw(&it->rQ, it->Q, it->pw, &it->red);
    if (it->rP.degree == it->P->degree && it->rQ.degree == it->Q->degree) return;
  }
}

/* The resultant of the current specialisations. */
static u32 bip_zp_points_resultant(bip_zp_points *it) {
  for (i32 i = 0; i <= it->rP.degree; i++) it->sa[i] = it->rP.coeffs[i];
  for (i32 i = 0; i <= it->rQ.degree; i++) it->sb[i] = it->rQ.coeffs[i];
  return bip_zp_res_euclid(it->sa, it->rP.degree, it->sb, it->rQ.degree, &it->red);
}

/* Counts a point where the resultant vanished; 0 once it is proven zero. */
static int bip_zp_points_zero(bip_zp_points *it) { return ++it->zeros <= it->bound; }

static void bip_zp_res_clear(qk3_up_zp *res) {
  for (i32 i = 0; i < res->alloc; i++) res->coeffs[i] = 0;
  res->degree = -1;
}

/* Newton interpolation by divided differences: the same interpolant and
 * the same stop as the step-by-step Newton session (a point whose value
 * the interpolant of the earlier points already gives has a zero divided
 * difference), in one pass over the earlier points per point instead of
 * four, the differences of the points being small integers whose
 * inverses are tabulated once. */
typedef struct {
  u32 *xs, *c; /* points and divided differences (Newton coefficients) */
  i32 k, cap;  /* points used, room */
  u32 *invs;   /* invs[i] = 1/i for 0 < i < ninvs */
  i32 ninvs;
} bip_zp_newton;

static void bip_zp_newton_init(bip_zp_newton *N, i32 cap, i32 ninvs, const bip_zp_red *r, i32 h) {
  N->xs = (u32 *)qkgc_alloc((u64)cap * sizeof(u32), h);
  N->c = (u32 *)qkgc_alloc((u64)cap * sizeof(u32), h);
  N->k = 0;
  N->cap = cap;
  if (ninvs > (i32)r->p - 1) ninvs = (i32)r->p - 1;
  N->invs = (u32 *)qkgc_alloc((u64)ninvs * sizeof(u32), h);
  N->ninvs = ninvs;
  if (ninvs > 1) N->invs[1] = 1;
  for (i32 i = 2; i < ninvs; i++) /* 1/i = -(p / i) / (p mod i) */
    N->invs[i] = red_mul(r->p - r->p / (u32)i, N->invs[r->p % (u32)i], r);
}

/* Adds the point x with value v; 0 when v agrees with the interpolant. */
static int bip_zp_newton_add(bip_zp_newton *N, u32 x, u32 v, const bip_zp_red *r) {
  u32 t = v;
  for (i32 i = 0; i < N->k; i++) {
    u32 dx = x - N->xs[i]; /* points increase */
    u32 inv = (i32)dx < N->ninvs ? N->invs[dx] : red_inv(dx, r->p);
    t = red_mul(red_sub(t, N->c[i], r->p), inv, r);
  }
  if (t == 0) return 0;
  BIP_ASSERT(N->k < N->cap); /* the caller's degree bound was wrong */
  N->xs[N->k] = x;
  N->c[N->k++] = t;
  return 1;
}

/* res = the interpolant in the monomial basis (res cleared, room for k). */
static void bip_zp_newton_get(qk3_up_zp *res, const bip_zp_newton *N, const bip_zp_red *r) {
  if (N->k == 0) return;
  u32 *a = res->coeffs;
  i32 d = 0;
  a[0] = N->c[N->k - 1];
  for (i32 i = N->k - 2; i >= 0; i--) { /* a = a (Y - xs[i]) + c[i] */
    u32 mx = r->p - N->xs[i];
    a[d + 1] = a[d];
    for (i32 j = d; j >= 1; j--) {
      u32 v = a[j - 1] + red_mul(a[j], mx, r);
      a[j] = v >= r->p ? v - r->p : v;
    }
    u32 v = red_mul(a[0], mx, r) + N->c[i];
    a[0] = v >= r->p ? v - r->p : v;
    d++;
  }
  res->degree = d;
}

void bip_zp_resultant(qk3_up_zp *res, const qk3_bip_zp *P, const qk3_bip_zp *Q, const zp_session *zp,
                      u32 sqfree, qk3_session *s) {
  i32 h = (i32)s->heap;
  bip_zp_res_clear(res);
  if (P->degree < 0 || Q->degree < 0) return;
  qkgc_mark_heap(h);
  bip_zp_points it;
  bip_zp_points_init(&it, res, P, Q, zp, s);
  bip_zp_newton N;
  bip_zp_newton_init(&N, res->alloc, 2 * res->alloc + 8, &it.red, h);
  QK3_OUT_INFO(3, "\nEnter interpolation : %d %d", (int)get_prime(*zp), res->alloc);
  for (;;) {
    bip_zp_points_next(&it);
    u32 r = bip_zp_points_resultant(&it);
    if (r == 0) {
      if (bip_zp_points_zero(&it)) continue;
      N.k = 0; /* proven zero */
      break;
    }
    if (!bip_zp_newton_add(&N, it.x, r, &it.red)) break;
  }
  bip_zp_newton_get(res, &N, &it.red);
  while (res->degree >= 0 && res->coeffs[res->degree] == 0) res->degree--;
  if (sqfree) qk3_up_zp_dsfp(res, s);
  QK3_OUT_INFO(3, "->%d", res->degree);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
}

/* The evaluation loop with the univariate sequences kept: the points,
 * the Newton session and a remainder record sr, opened in a scope of the
 * session's heap; 0 when P or Q is zero (nothing opened). */
static int bip_zp_sres_loop_open(qk3_up_zp *res, const qk3_bip_zp *P, const qk3_bip_zp *Q, const zp_session *zp,
                                 qk3_session *s, bip_zp_points *it, interpol_session_zp *I, qk3_up_zp *sr) {
  QK3_OUT_INFO(3, "\nGo(3)");
  bip_zp_res_clear(res);
  if (P->degree < 0 || Q->degree < 0) return 0;
  qkgc_mark_heap((i32)s->heap);
  bip_zp_points_init(it, res, P, Q, zp, s);
  interpol_session_zp_init(I, res->alloc + 1, zp, s);
  qk3_up_zp_init2(sr, zp, res->alloc + 1, s);
  QK3_OUT_INFO(3, "\nEnter interpolation : %d %d", (int)get_prime(*zp), res->alloc);
  return 1;
}

i32 bip_zp_resultant_dres1(qk3_up_zp *res, const qk3_bip_zp *P, const qk3_bip_zp *Q, const zp_session *zp,
                           u32 sqfree, qk3_session *s) {
  i32 h = (i32)s->heap;
  bip_zp_points it;
  interpol_session_zp I;
  qk3_up_zp sres;
  if (!bip_zp_sres_loop_open(res, P, Q, zp, s, &it, &I, &sres)) return -1;
  for (;;) {
    bip_zp_points_next(&it);
    sres.degree = -1;
    for (i32 i = 0; i < sres.alloc; i++) sres.coeffs[i] = 0;
    u32 r = qk3_up_zp_resultant(&sres, &it.rP, &it.rQ, s);
    if (r == 0) {
      if (bip_zp_points_zero(&it)) continue;
      bip_zp_res_clear(res);
      break;
    }
    if (!incremental_interpolate_zp(res, it.x, r, &I)) break;
    interpol_session_zp_increase_qn(&I, it.x);
  }
  if (sqfree) qk3_up_zp_dsfp(res, s);
  QK3_OUT_INFO(3, "->%d", res->degree);
  i32 d = sres.degree;
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return d;
}

i32 bip_zp_resultant_special(qk3_up_zp *res, qk3_bip_zp *S1, const qk3_bip_zp *P, const qk3_bip_zp *Q,
                             const zp_session *zp, u32 sqfree, qk3_session *s) {
  i32 h = (i32)s->heap;
  bip_zp_points it;
  interpol_session_zp I;
  qk3_up_zp sres1;
  if (!bip_zp_sres_loop_open(res, P, Q, zp, s, &it, &I, &sres1)) return -1;
  i32 d_sr1 = -2;
  for (i32 j = 0; j < S1->alloc; j++) bip_zp_res_clear(&S1->coeffs[j]);
  S1->degree = -1;
  for (;;) {
    bip_zp_points_next(&it);
    sres1.degree = -1;
    for (i32 i = 0; i < sres1.alloc; i++) sres1.coeffs[i] = 0;
    u32 r = qk3_up_zp_resultant(&sres1, &it.rP, &it.rQ, s);
    QK3_OUT_INFO(3, "(%d)", d_sr1);
    if (d_sr1 == -2) {
      d_sr1 = sres1.degree;
      BIP_ASSERT(S1->alloc > d_sr1);
      S1->degree = d_sr1;
    }
    BIP_ASSERT(d_sr1 == sres1.degree);
    if (r == 0) {
      if (bip_zp_points_zero(&it)) continue;
      bip_zp_res_clear(res);
      break;
    }
    u32 dq = qk3_up_zp_eval(&I.qn, it.x);
    i32 more = incremental_interpolate_2_zp(res, it.x, r, dq, &I.qn);
    for (i32 j = 0; j <= d_sr1; j++)
      more |= incremental_interpolate_2_zp(&S1->coeffs[j], it.x, sres1.coeffs[j], dq, &I.qn);
    if (!more) break;
    interpol_session_zp_increase_qn(&I, it.x);
  }
  if (sqfree) qk3_up_zp_dsfp(res, s);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return d_sr1;
}

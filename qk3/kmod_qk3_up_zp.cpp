/* Dense univariate polynomials modulo p: arithmetic, products, series
 * inversion, division. */
#include "qk3_up_zp_impl.h"

#include <string.h>

#include "../runtime/qk_bits.h"

#define SRC "qk3_up_zp"

using namespace qk3_up_zp_impl;

namespace {

/* Kronecker slot: 128 bits, so a sum of products below 2^62 never
 * reaches the next slot. */
const i32 KS_LIMBS = GMP_NUMB_BITS >= 64 ? 2 : 3;

/* Highest nonzero index in [0, d], -1 if none. */
i32 top_nonzero(const zp *c, i32 d) {
  while (d >= 0 && c[d] == 0) d--;
  // Returns -1 when every coefficient in [0, d] is zero or d is already below 0, which matches the
  // zero polynomial's degree.
  return d;
}

#ifdef QK_WITH_ZNPOLY
/* zn_poly's descriptor of p, made once per prime and thread: records are
 * made by the thousand, and each descriptor costs a division. */
void zn_mod_of(zn_mod_struct *m, u32 p) {
  // Starts at 0, so the first call with a nonzero p builds the descriptor. Later calls with the
  // same p copy the cached one out, and a different p replaces it.
  static thread_local u32 last = 0;
  static thread_local zn_mod_struct cached;
  if (last != p) {
    zn_mod_init(&cached, p);
    last = p;
  }
  *m = cached;
}
#endif

}  // namespace

/* ------------------------------------------------ construction, access */

void qk3_up_zp_init2(qk3_up_zp *p, const zp_session *zs, i32 n, qk3_session *s) {
  QK3_ASSERT(SRC, n >= 0);
  p->coeffs = heap_array<u32>(n, s);
  // Clears max(n, 1) words, so even a zero-capacity record has coeffs[0] cleared.
  memset(p->coeffs, 0, (size_t)(n > 0 ? n : 1) * sizeof(u32));
  // Degree -1 is the zero polynomial. With every word cleared, the record reads as zero until
  // set_coeff raises the degree.
  p->degree = -1;
  p->alloc = n;
  p->zp_s = *zs;
#ifdef QK_WITH_ZNPOLY
  zn_mod_of(&p->zn_mod, zs->QK3_PRIME);
#endif
}

void qk3_up_zp_init_copy(qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s) {
  // The whole allocation is copied, not only the words up to the degree, so the copy has q's
  // capacity and also whatever q holds above its degree.
  zp *c = heap_array<u32>(q->alloc, s);
  if (q->alloc > 0) memcpy(c, q->coeffs, (size_t)q->alloc * sizeof(u32));
  p->coeffs = c;
  p->degree = q->degree;
  p->alloc = q->alloc;
  p->zp_s = q->zp_s;
#ifdef QK_WITH_ZNPOLY
  zn_mod_of(&p->zn_mod, q->zp_s.QK3_PRIME);
#endif
}

void qk3_up_zp_attach(qk3_up_zp *p, const zp_session *zs, i32 n, i32 d, zp *c) {
  // p points straight into c, with no allocation or clearing. d must already be c's true degree, n
  // its room, and c must outlive p.
  p->coeffs = c;
  p->degree = d;
  p->alloc = n;
  p->zp_s = *zs;
#ifdef QK_WITH_ZNPOLY
  zn_mod_of(&p->zn_mod, zs->QK3_PRIME);
#endif
}

void qk3_up_zp_set_coeff(qk3_up_zp *p, i32 i, u32 c) {
  QK3_ASSERT(SRC, i<p->alloc);
  QK3_ASSERT(SRC, i >= 0);
  p->coeffs[i] = c;
  // The degree only grows here. Writing 0 at the top index, e.g. set_coeff(p, 3, 0) on a cubic,
  // leaves degree 3 pointing at a zero word.
  if (c != 0 && i > p->degree) p->degree = i;
}

u32 qk3_up_zp_get_coeff(const qk3_up_zp *p, i32 i) {
  // A zero polynomial trips this even at i = 0. Indices above the degree but below alloc return
  // whatever the array holds.
  QK3_ASSERT(SRC, p->degree>-1);
  QK3_ASSERT(SRC, i >= 0 && i < p->alloc);
  return p->coeffs[i];
}

void qk3_up_zp_set(qk3_up_zp *p, const qk3_up_zp *q) {
  QK3_ASSERT(SRC, p->alloc>q->degree);
  // memmove is used since p and q may overlap. Words of p above q's degree are left as they were.
  if (p != q && q->degree >= 0) memmove(p->coeffs, q->coeffs, (size_t)(q->degree + 1) * sizeof(u32));
  p->degree = q->degree;
}

void qk3_up_zp_set_to_one(qk3_up_zp *p) {
  QK3_ASSERT(SRC, p->alloc>0);
  memset(p->coeffs, 0, (size_t)p->alloc * sizeof(u32));
  p->coeffs[0] = 1;
  p->degree = 0;
}

/* --------------------------------------------------- linear operations */

void qk3_up_zp_neg(qk3_up_zp *p, const qk3_up_zp *q) {
  QK3_ASSERT(SRC, p->alloc>q->degree);
  for (i32 i = 0; i <= q->degree; i++) p->coeffs[i] = zp_neg(q->coeffs[i], &q->zp_s);
  p->degree = q->degree;
}

void qk3_up_zp_dneg(qk3_up_zp *p) { qk3_up_zp_neg(p, p); }

void qk3_up_zp_dnormalize(qk3_up_zp *p) {
  if (p->degree < 0) return;
  // Multiplies the lower coefficients by the inverse of the leading one and stores the top as
  // exactly 1. Mod 7, 3x + 2: the inverse of 3 is 5 and 2*5 = 10 = 3, giving x + 3.
  u32 c = _i_inv_zp(p->coeffs[p->degree], &p->zp_s);
  array_zp_dscalarmul(p->coeffs, c, 0, p->degree - 1, &p->zp_s);
  p->coeffs[p->degree] = 1;
}

void qk3_up_zp_scalar_mul(qk3_up_zp *p, const qk3_up_zp *q, u32 c) {
  QK3_ASSERT(SRC, p->alloc>q->degree);
  // Caught first, because the loop would keep q's degree over all-zero coefficients.
  if (c == 0) {
    set_zero(p);
    return;
  }
  u64 cp = zp_mul_pre(c, &q->zp_s);
  u32 pr = q->zp_s.QK3_PRIME;
  for (i32 i = 0; i <= q->degree; i++) p->coeffs[i] = zp_mul_fixed(q->coeffs[i], c, cp, pr);
  p->degree = q->degree;
}

void qk3_up_zp_dscalar_mul(qk3_up_zp *p, u32 c) { qk3_up_zp_scalar_mul(p, p, c); }

void qk3_up_zp_left_shift(qk3_up_zp *p, const qk3_up_zp *q, i32 k) {
  QK3_ASSERT(SRC, p->alloc>q->degree+k);
  if (q->degree < 0) {
    set_zero(p);
    return;
  }
  /* From the top down, so that p may be q. */
  for (i32 i = q->degree; i >= 0; i--) p->coeffs[i + k] = q->coeffs[i];
  for (i32 i = 0; i < k; i++) p->coeffs[i] = 0;
  // Shifting by k multiplies by x^k: q = 2 + x with k = 2 gives coefficients 0, 0, 2, 1 and degree
  // 3.
  p->degree = q->degree + k;
}

/* p = a + sign * b over [0, max degree]; coefficients above an operand's
 * degree count as 0, whatever the array holds there. */
static void up_zp_addsub(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b, bool sub) {
  i32 dmax = a->degree > b->degree ? a->degree : b->degree;
  QK3_ASSERT(SRC, p->alloc>dmax);
  const zp_session *zs = &a->zp_s;
  for (i32 i = 0; i <= dmax; i++) {
    u32 x = i <= a->degree ? a->coeffs[i] : 0;
    u32 y = i <= b->degree ? b->coeffs[i] : 0;
    // Index i of a and b is read before p[i] is written, so p may be either operand; the d-forms
    // below rely on this.
    p->coeffs[i] = sub ? zp_sub(x, y, zs) : zp_add(x, y, zs);
  }
  // Leading terms can cancel, so the degree is rescanned: (x^2 + 1) - x^2 gives degree 0.
  p->degree = top_nonzero(p->coeffs, dmax);
}

void qk3_up_zp_add(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b) { up_zp_addsub(p, a, b, false); }
void qk3_up_zp_sub(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b) { up_zp_addsub(p, a, b, true); }
void qk3_up_zp_dadd(qk3_up_zp *p, const qk3_up_zp *q) { up_zp_addsub(p, p, q, false); }
void qk3_up_zp_dsub(qk3_up_zp *p, const qk3_up_zp *q) { up_zp_addsub(p, p, q, true); }

void qk3_up_zp_submul(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *c, qk3_session *s) {
  if (b->degree < 0 || c->degree < 0) {
    qk3_up_zp_set(p, a);
    return;
  }
  scope_open(s);
  /* The difference goes to a temporary first: its degree, not the
   * operands', must fit p, and p may be any operand. */
  i32 n = b->degree + c->degree + 1;
  // n = max(deg b + deg c, deg a) + 1, which is room for both the product and the difference.
  if (a->degree >= n) n = a->degree + 1;
  qk3_up_zp t, u;
  qk3_up_zp_init2(&t, &b->zp_s, n, s);
  qk3_up_zp_init2(&u, &b->zp_s, n, s);
  qk3_up_zp_mul(&t, b, c, s);
  qk3_up_zp_sub(&u, a, &t);
  qk3_up_zp_set(p, &u);
  scope_close(s);
}

void qk3_up_zp_mul_add_mul(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *c,
                           const qk3_up_zp *d, qk3_session *s) {
  scope_open(s);
  /* Products and sum go to temporaries first: r may be any operand, and
   * only the sum's degree must fit r. */
  i32 n1 = a->degree + b->degree + 2, n2 = c->degree + d->degree + 2;
  qk3_up_zp t1, t2, u;
  qk3_up_zp_init2(&t1, &a->zp_s, n1, s);
  qk3_up_zp_init2(&t2, &a->zp_s, n2, s);
  qk3_up_zp_init2(&u, &a->zp_s, n1 > n2 ? n1 : n2, s);
  qk3_up_zp_mul(&t1, a, b, s);
  qk3_up_zp_mul(&t2, c, d, s);
  qk3_up_zp_add(&u, &t1, &t2);
  qk3_up_zp_set(r, &u);
  scope_close(s);
}

void qk3_up_zp_dcomb(qk3_up_zp *p, const qk3_up_zp *q, u32 c, i32 k) {
  const zp_session *zs = &p->zp_s;
  u32 pr = zs->QK3_PRIME;
  u64 cp = zp_mul_pre(c, zs);
  zp *pc = p->coeffs + k;
  const zp *qc = q->coeffs;
  i32 top = -1;
  for (i32 i = 0; i <= q->degree; i++) {
    u32 v = pc[i] + zp_mul_fixed(qc[i], c, cp, pr);
    if (v >= pr) v -= pr;
    pc[i] = v;
    if (v != 0) top = i;
  }
  // top is the highest nonzero word written. If none is, the degree is sought in [0, k]. Indices
  // above k + deg q are never looked at, so p's degree must not exceed k + deg q, as in prem,
  // where each step targets R's own top.
  p->degree = top >= 0 ? k + top : top_nonzero(p->coeffs, k);
}

// Adds c x^k q into p in place. The degree is only trimmed downward, so k + deg q must not exceed
// p's degree; this holds in divrem_eucl, where the top cancels. A zero c changes nothing.
void qk3_up_zp_dadd_scalarmul_shift(qk3_up_zp *p, const qk3_up_zp *q, u32 c, i32 k) {
  if (c == 0) return;
  for (i32 i = 0; i <= q->degree; i++)
    p->coeffs[k + i] = zp_add(p->coeffs[k + i], zp_mul(c, q->coeffs[i], &p->zp_s), &p->zp_s);
  while (p->degree >= 0 && p->coeffs[p->degree] == 0) p->degree--;
}

void qk3_up_zp_prem(qk3_up_zp *R, const qk3_up_zp *U, const qk3_up_zp *V, qk3_session *s) {
  QK3_ASSERT(SRC, get_prime(U->zp_s)==get_prime(V->zp_s));
  QK3_ASSERT(SRC, V->degree >= 0);
  const zp_session *zs = &U->zp_s;
  u32 lv = V->coeffs[V->degree];
  // Scales U by lc(V)^(deg U - deg V + 1), the pseudo-remainder's factor. R may be U, since
  // scalar_mul reads each index before writing it.
  qk3_up_zp_scalar_mul(R, U, pow_zp(lv, U->degree - V->degree + 1, zs));
  /* -1/lc(V): each step cancels the leading coefficient exactly. */
  u32 t = _i_inv_zp(zs->QK3_PRIME - lv, zs);
  // Each dcomb clears R's top word, so the degree drops on every pass and the loop ends once it is
  // below deg V.
  while (R->degree >= V->degree) {
    u32 c = zp_mul(t, R->coeffs[R->degree], zs);
    qk3_up_zp_dcomb(R, V, c, R->degree - V->degree);
  }
}

/* ------------------------------ evaluation, derivative, reversal, output */

u32 qk3_up_zp_eval(const qk3_up_zp *p, u32 x) {
  if (p->degree < 0) return 0;
  u64 pr = p->zp_s.QK3_PRIME;
  // acc stays below pr between steps, and x and acc are both below 2^32, so x * acc fits in 64
  // bits; adding a coefficient below pr needs one subtraction. Mod 7, 3x^2 + 2x + 1 at x = 2: acc
  // goes 3, 1, 3, matching 17 = 3.
  u64 acc = p->coeffs[p->degree];
  for (i32 i = p->degree; i >= 1; i--) {
    acc = ((u64)x * acc) % pr + p->coeffs[i - 1];
    if (acc >= pr) acc -= pr;
  }
  return (u32)acc;
}

void qk3_up_zp_diff(qk3_up_zp *p, const qk3_up_zp *q) {
  if (q->degree < 1) {
    set_zero(p);
    return;
  }
  QK3_ASSERT(SRC, p->alloc>=q->degree);
  const zp_session *zs = &q->zp_s;
  // Each write goes to i - 1 after reading i, ascending, so p may be q. The index is reduced mod p
  // first, so a term whose exponent is a multiple of p becomes 0.
  for (i32 i = 1; i <= q->degree; i++) p->coeffs[i - 1] = zp_mul((u32)i % zs->QK3_PRIME, q->coeffs[i], zs);
  p->degree = q->degree - 1;
}

void qk3_up_zp_revert(qk3_up_zp *p, const qk3_up_zp *q, i32 n) {
  QK3_ASSERT(SRC, p->alloc>n);
  // p[i] = q[n - i], with zero where n - i exceeds deg q: q = 1 + 2x with n = 2 gives 2x + x^2.
  // The degree is only raised, never reset, so p is expected to start at degree -1, like
  // divrem_newton's fresh records.
  for (i32 i = 0; i <= n; i++) {
    u32 v = n - i <= q->degree ? q->coeffs[n - i] : 0;
    p->coeffs[i] = v;
    if (v != 0 && i > p->degree) p->degree = i;
  }
}

void qk3_up_zp_out(const qk3_up_zp *p, const char *var) {
  for (i32 i = 0; i <= p->degree; i++) {
    // Zero terms are skipped, and every printed term after the constant gets a leading "+". So
    // 3x^2 prints as +3*x^2, and the zero polynomial prints nothing.
    if (p->coeffs[i] == 0) continue;
    if (i > 0) QK3_OUT("+");
    QK3_OUT("%ld", (long)p->coeffs[i]);
    if (i == 1) QK3_OUT("*%s", var);
    if (i > 1) QK3_OUT("*%s^%d", var, (int)i);
  }
}

/* ------------------------------------------------------------ products */

i32 log_binaire_up(i32 n) { return (i32)qk_log2_up(n > 2 ? (u64)n : 2); }

// One below log_binaire_up, with the same clamp of n up to 2, so n = 0, 1 and 2 all give one
// value.
i32 log_binaire_inf(i32 n) { return log_binaire_up(n) - 1; }

// Ceiling of a / b for a >= 0 and b > 0: (7, 4) gives (7 + 3) / 4 = 2.
i32 int_sup_div(i32 a, i32 b) { return (a + b - 1) / b; }

void up_zp_2_mp(mp_limb_t *r, const zp *a, i32 d) {
  // Each coefficient goes in the low limb of its KS_LIMBS-limb slot. The slot's other limbs must
  // already be zero, which the callers' memset provides.
  for (i32 k = 0; k <= d; k++) r[(i64)k * KS_LIMBS] = a[k];
}

void mp_2_up_zp(qk3_up_zp *r, const mp_limb_t *m, i32 n) {
  QK3_ASSERT(SRC, r->alloc>n);
  u32 pr = r->zp_s.QK3_PRIME;
  r->degree = -1;
  for (i32 k = 0; k <= n; k++) {
    // mpn_mod_1 reduces the whole slot, which holds the exact convolution sum, to one coefficient
    // mod pr.
    u32 v = (u32)mpn_mod_1(m + (i64)k * KS_LIMBS, KS_LIMBS, pr);
    r->coeffs[k] = v;
    if (v != 0) r->degree = k;
  }
}

/* Degree of a truncated at n, without its zero top coefficients. */
static i32 trunc_degree(const qk3_up_zp *a, i32 n) {
  // For a of degree 5 with n = 3, a[3] = 0 and a[2] = 4, this gives 2.
  i32 j = n < a->degree ? n : a->degree;
  return top_nonzero(a->coeffs, j);
}

void qk3_up_zp_mul_qk(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, i32 n, qk3_session *s) {
  // Both operands are cut to degree n first, since their terms above n cannot reach the kept part
  // of the product.
  i32 j = trunc_degree(a, n), i = trunc_degree(b, n);
  if (j < 0 || i < 0) {
    set_zero(r);
    return;
  }
  scope_open(s);
  mp_limb_t *A = heap_array<mp_limb_t>((i64)(j + 1) * KS_LIMBS, s);
  mp_limb_t *B = heap_array<mp_limb_t>((i64)(i + 1) * KS_LIMBS, s);
  // R gets one slot more than the i + j + 2 slots that mpn_mul writes for the two operands.
  mp_limb_t *R = heap_array<mp_limb_t>((i64)(i + j + 3) * KS_LIMBS, s);
  memset(A, 0, (size_t)(j + 1) * KS_LIMBS * sizeof(mp_limb_t));
  memset(B, 0, (size_t)(i + 1) * KS_LIMBS * sizeof(mp_limb_t));
  memset(R, 0, (size_t)(i + j + 3) * KS_LIMBS * sizeof(mp_limb_t));
  up_zp_2_mp(A, a->coeffs, j);
  up_zp_2_mp(B, b->coeffs, i);
  mp_limb_t cof;
  if (j >= i)
    cof = mpn_mul(R, A, (mp_size_t)(j + 1) * KS_LIMBS, B, (mp_size_t)(i + 1) * KS_LIMBS);
  else
    cof = mpn_mul(R, B, (mp_size_t)(i + 1) * KS_LIMBS, A, (mp_size_t)(j + 1) * KS_LIMBS);
  // mpn_mul, which takes the longer operand first, returns the product's top limb. The spare room
  // keeps that limb zero.
  QK3_ASSERT(SRC, cof==0);
  // Only slots up to min(n, i + j) are read: a = 1 + 2x, b = 3 + x and n = 1 give slots 3, 7, 2
  // and keep 3 + 7x.
  mp_2_up_zp(r, R, n < i + j ? n : i + j);
  scope_close(s);
}

#ifdef QK_WITH_ZNPOLY
/* zn_poly works on machine words: the operands are copied out, so r may
 * be a or b. */
static void up_zp_mul_znp_words(qk3_up_zp *r, const qk3_up_zp *a, i32 j, const qk3_up_zp *b, i32 i, i32 n,
                                qk3_session *s) {
  scope_open(s);
  ulong *A = heap_array<ulong>(j + 1, s);
  ulong *B = heap_array<ulong>(i + 1, s);
  ulong *P = heap_array<ulong>(i + j + 1, s);
  for (i32 k = 0; k <= j; k++) A[k] = a->coeffs[k];
  for (i32 k = 0; k <= i; k++) B[k] = b->coeffs[k];
  if (j >= i)
    zn_array_mul(P, A, (size_t)j + 1, B, (size_t)i + 1, &a->zn_mod);
  else
    zn_array_mul(P, B, (size_t)i + 1, A, (size_t)j + 1, &a->zn_mod);
  // The product has i + j + 1 coefficients. Only those up to n are kept, and zero top words are
  // then dropped, so r needs room only for the kept degree.
  i32 d = n < i + j ? n : i + j;
  while (d >= 0 && P[d] == 0) d--;
  QK3_ASSERT(SRC, r->alloc>d);
  for (i32 k = 0; k <= d; k++) r->coeffs[k] = (u32)P[k];
  r->degree = d;
  scope_close(s);
}

void qk3_up_zp_mul_znp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  if (a->degree < 0 || b->degree < 0) {
    set_zero(r);
    return;
  }
  up_zp_mul_znp_words(r, a, a->degree, b, b->degree, a->degree + b->degree, s);
}

void qk3_up_zp_mul_trunc_znp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, i32 n, qk3_session *s) {
  i32 j = trunc_degree(a, n), i = trunc_degree(b, n);
  if (j < 0 || i < 0) {
    set_zero(r);
    return;
  }
  up_zp_mul_znp_words(r, a, j, b, i, n, s);
}

void qk3_up_zp_mul_znp_ori(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  /* Only where a machine word is a coefficient can zn_poly multiply the
   * coefficient arrays themselves. */
  QK3_ASSERT(SRC, sizeof(ulong)==sizeof(zp));
  qk3_up_zp_mul_znp(r, a, b, s);
}

void qk3_invert_mod_pow_znp(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s) {
  QK3_ASSERT(SRC, (l)>0);
  QK3_ASSERT(SRC, f->degree>-1);
  QK3_ASSERT(SRC, g->alloc>=l);
  const zp_session *zs = &f->zp_s;
  u32 c = _i_inv_zp(f->coeffs[0], zs);
  scope_open(s);
  ulong *F = heap_array<ulong>(l, s);
  ulong *G = heap_array<ulong>(l, s);
  // F is f scaled by c = 1/f(0), so the series inverted has constant term 1, and 1/f is c times
  // its inverse.
  for (i32 k = 0; k < l; k++) F[k] = k <= f->degree ? zp_mul(f->coeffs[k], c, zs) : 0;
  zn_array_invert(G, F, (size_t)l, &f->zn_mod);
  g->degree = -1;
  for (i32 k = 0; k < l; k++) {
    // Mod 7, f = 2 + x, l = 2: c = 4, F = 1 + 4x, G = 1 + 3x and g = 4 + 5x. (2 + x)(4 + 5x) = 8 +
    // 14x + 5x^2, which is 1 mod 7 and x^2.
    g->coeffs[k] = zp_mul((u32)G[k], c, zs);
    if (g->coeffs[k] != 0) g->degree = k;
  }
  scope_close(s);
}
#endif

void qk3_up_zp_mul(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  if (a->degree < 0 || b->degree < 0) {
    set_zero(r);
    return;
  }
#ifdef QK_WITH_ZNPOLY
  qk3_up_zp_mul_znp(r, a, b, s);
#else
  qk3_up_zp_mul_qk(r, a, b, a->degree + b->degree, s);
#endif
}

void qk3_up_zp_mul_trunc(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, i32 n, qk3_session *s) {
#ifdef QK_WITH_ZNPOLY
  qk3_up_zp_mul_trunc_znp(r, a, b, n, s);
#else
  qk3_up_zp_mul_qk(r, a, b, n, s);
#endif
}

/* -------------------------------------------------- series inversion */

/* Newton passes at precisions ceil(l / 2^i), i = k..0; `bug` selects the
 * older pass that copies the new coefficients instead of forming 2g - fg^2. */
static void invert_mod_pow_passes(qk3_up_zp *g, const qk3_up_zp *f, i32 l, bool bug, qk3_session *s) {
  QK3_ASSERT(SRC, g->alloc>=l);
  QK3_ASSERT(SRC, f->degree >= 0);
  const zp_session *zs = &f->zp_s;
  i32 k = log_binaire_up(l);
  scope_open(s);
  qk3_up_zp t1, t2;
  qk3_up_zp_init2(&t1, zs, (1 << k) + 1, s);
  qk3_up_zp_init2(&t2, zs, (1 << k) + 1, s);
  // 1/f(0) is the inverse mod x, the start from which the passes double.
  g->coeffs[0] = _i_inv_zp(f->coeffs[0], zs);
  g->degree = 0;
  for (i32 i = k; i >= 0; i--) {
    // n is ceil(l / 2^i) and grows to l at i = 0. For l = 5, passes i = 2, 1, 0 use n = 2, 3, 5.
    i32 n = int_sup_div(l, 1 << i);
    qk3_up_zp_mul_trunc(&t1, g, g, n - 1, s);
    qk3_up_zp_mul_trunc(&t2, f, &t1, n - 1, s);
    if (bug) {
      for (i32 j = g->degree + 1; j <= t2.degree; j++) g->coeffs[j] = zp_neg(t2.coeffs[j], zs);
      g->degree = t2.degree;
      continue;
    }
    // Doubling only g's own coefficients and then subtracting t2 = f g^2 gives 2g - f g^2 mod x^n,
    // the Newton step.
    for (i32 j = 0; j <= g->degree; j++) g->coeffs[j] = zp_add(g->coeffs[j], g->coeffs[j], zs);
    qk3_up_zp_dsub(g, &t2);
  }
  scope_close(s);
}

void qk3_invert_mod_pow_qk(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s) {
  invert_mod_pow_passes(g, f, l, false, s);
}
void qk3_invert_mod_pow_qk_ori(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s) {
  invert_mod_pow_passes(g, f, l, false, s);
}
void qk3_invert_mod_pow_qk_bug(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s) {
  invert_mod_pow_passes(g, f, l, true, s);
}
// Series inversion uses these passes even when zn_poly is built in; qk3_invert_mod_pow_znp is a
// separate entry.
void qk3_invert_mod_pow(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s) { qk3_invert_mod_pow_qk(g, f, l, s); }

/* ------------------------------------------------------------ division */

i32 _internal_array_zp_euclidean_div(zp *quo, zp *rem, const zp *a, i32 da, const zp *b, i32 db,
                                     const zp_session *zs, qk3_session *s) {
  return _internal_array_zp_euclidean_div_heap(quo, rem, a, da, b, db, zs, (i32)s->heap);
}

/* deg a < deg b: quotient 0, remainder a, and 1; else 0. */
static int divrem_small(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b) {
  // A zero a with a nonzero b also lands here, and both quotient and remainder come out zero.
  if (a->degree >= b->degree) return 0;
  if (rem != NULL) qk3_up_zp_set(rem, a);
  if (quo != NULL) set_zero(quo);
  return 1;
}

void qk3_up_zp_divrem_qk3(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                          qk3_session *s) {
  QK3_ASSERT(SRC, b->degree >= 0);
  if (divrem_small(quo, rem, a, b)) return;
  QK3_ASSERT(SRC, get_prime(a->zp_s)==get_prime(b->zp_s));
  i32 dq = a->degree - b->degree;
  if (quo != NULL) {
    QK3_ASSERT(SRC, quo->alloc>dq);
    memset(quo->coeffs, 0, (size_t)(dq + 1) * sizeof(u32));
    quo->degree = dq;
  }
  if (rem != NULL) QK3_ASSERT(SRC, rem->alloc>b->degree);
  /* The remainder is written after the dividend has been read, so rem
   * may be a. */
  i32 d = _internal_array_zp_euclidean_div(quo ? quo->coeffs : NULL, rem ? rem->coeffs : NULL, a->coeffs,
                                           a->degree, b->coeffs, b->degree, &a->zp_s, s);
  if (rem != NULL) {
    // Index deg b lies above any remainder. When rem is a, it may still hold a's coefficient
    // there.
    rem->coeffs[b->degree] = 0;
    rem->degree = d;
  }
}

void qk3_up_zp_divrem_newton(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                             qk3_session *s) {
  QK3_ASSERT(SRC, b->degree >= 0);
  if (divrem_small(quo, rem, a, b)) return;
  const zp_session *zs = &a->zp_s;
  i32 m = a->degree - b->degree;
  i32 k = log_binaire_up(m + 1);
  scope_open(s);
  qk3_up_zp q, bn, inv, rb, ra, t;
  qk3_up_zp_init2(&q, zs, m + 1, s);
  qk3_up_zp_init2(&bn, zs, b->alloc, s);
  qk3_up_zp_init2(&inv, zs, (1 << k) + 1, s);
  qk3_up_zp_init2(&rb, zs, b->degree + 1, s);
  qk3_up_zp_init2(&ra, zs, a->degree + 1, s);
  qk3_up_zp_init2(&t, zs, a->degree + 1, s);
  qk3_up_zp_set(&bn, b);
  // Making b monic gives its reversal constant term 1, so the series inverse exists. The quotient
  // is scaled back by 1/lc(b) below.
  qk3_up_zp_dnormalize(&bn);
  qk3_up_zp_revert(&rb, &bn, b->degree);
  qk3_up_zp_revert(&ra, a, a->degree);
  qk3_invert_mod_pow(&inv, &rb, m + 1, s);
  // rev(q) = rev(a) / rev(b) mod x^(m + 1). With a = x^2 - 1 and b = x - 1: m = 1, rb = 1 - x, ra
  // = 1 - x^2, inv = 1 + x, t = 1 + x, so q = 1 + x.
  qk3_up_zp_mul_trunc(&t, &ra, &inv, m, s);
  qk3_up_zp_revert(&q, &t, m);
  qk3_up_zp_dscalar_mul(&q, _i_inv_zp(b->coeffs[b->degree], zs));
  if (rem != NULL) {
    // ra, no longer needed as the reversed dividend, takes a - b q. t has deg a + 1 words, which
    // is enough for b q.
    qk3_up_zp_mul(&t, b, &q, s);
    qk3_up_zp_sub(&ra, a, &t);
  }
  /* quo may be a: the remainder above is formed first. */
  if (quo != NULL) qk3_up_zp_set(quo, &q);
  if (rem != NULL) qk3_up_zp_set(rem, &ra);
  scope_close(s);
}

void qk3_up_zp_divrem_q1(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b, u32 ilc,
                         u32 scale) {
  i32 m = b->degree;
  QK3_ASSERT(SRC, m >= 1 && a->degree == m + 1);
  QK3_ASSERT(SRC, rem == NULL || (rem != b && rem->alloc > m));
  const zp_session *zs = &a->zp_s;
  u32 pr = zs->QK3_PRIME;
  const zp *A = a->coeffs, *B = b->coeffs;
  // ilc = 0 means no inverse of lc(b) was passed in, so it is computed here.
  u32 il = ilc != 0 ? ilc : _i_inv_zp(B[m], zs);
  u32 q1 = zp_mul(A[m + 1], il, zs);
  // Mod 7, a = x^2 + 3x + 2 and b = x + 1 give q1 = 1 and q0 = 3 - 1*1 = 2, so the quotient is x +
  // 2.
  u32 q0 = zp_mul(zp_sub(A[m], zp_mul(q1, B[m - 1], zs), zs), il, zs);
  if (quo != NULL) {
    QK3_ASSERT(SRC, quo->alloc>1);
    quo->coeffs[0] = q0;
    quo->coeffs[1] = q1;
    quo->degree = 1;
  }
  if (rem == NULL) return;
  /* rem[i] = scale * (a[i] - q1 b[i-1] - q0 b[i]), one pass, ascending so
   * that rem may be a. */
  u64 p1 = zp_mul_pre(q1, zs), p0 = zp_mul_pre(q0, zs), ps = zp_mul_pre(scale, zs);
  zp *R = rem->coeffs;
  u32 prev = 0;
  i32 top = -1;
  for (i32 i = 0; i < m; i++) {
    u32 bi = B[i];
    // prev holds b[i - 1], which is 0 at i = 0, and gives the q1 x b term. In the example, R[0] =
    // 2 - (0 + 1*2) = 0.
    u32 t = zp_sub(A[i], zp_add(zp_mul_fixed(prev, q1, p1, pr), zp_mul_fixed(bi, q0, p0, pr), zs), zs);
    if (scale != 1) t = zp_mul_fixed(t, scale, ps, pr);
    R[i] = t;
    if (t != 0) top = i;
    prev = bi;
  }
  R[m] = 0;
  rem->degree = top;
}

void qk3_up_zp_divrem_qk(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                         qk3_session *s) {
  /* A quotient of degree 1, the usual Euclidean step: one fused pass
   * gives the same quotient and remainder as either division. */
  if (b->degree >= 1 && a->degree == b->degree + 1 && rem != b && get_prime(a->zp_s) == get_prime(b->zp_s)) {
    qk3_up_zp_divrem_q1(quo, rem, a, b, 0, 1);
    return;
  }
  // Either degree reaching its threshold picks the Newton division; smaller pairs go through the
  // array routine.
  if (b->degree >= QK3_DIV_NEWTON_DIVISOR || a->degree >= QK3_DIV_NEWTON_DIVIDEND)
    qk3_up_zp_divrem_newton(quo, rem, a, b, s);
  else
    qk3_up_zp_divrem_qk3(quo, rem, a, b, s);
}

void qk3_up_zp_divrem(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  qk3_up_zp_divrem_qk(quo, rem, a, b, s);
}

void qk3_up_zp_divrem_eucl(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                           qk3_session *s) {
  QK3_ASSERT(SRC, b->degree >= 0);
  const zp_session *zs = &a->zp_s;
  if (rem != NULL) set_zero(rem);
  if (a->degree < b->degree) {
    if (rem != NULL && a->degree >= 0) qk3_up_zp_set(rem, a);
    if (quo != NULL) set_zero(quo);
    return;
  }
  i32 dq = a->degree - b->degree;
  if (quo != NULL) {
    QK3_ASSERT(SRC, quo->alloc>dq);
    // The whole quo allocation is cleared, not only the dq + 1 quotient words.
    memset(quo->coeffs, 0, (size_t)quo->alloc * sizeof(u32));
    quo->degree = dq;
  }
  scope_open(s);
  qk3_up_zp R;
  // Working on a copy leaves a unchanged until rem is written at the end.
  qk3_up_zp_init_copy(&R, a, s);
  u32 ilb = _i_inv_zp(b->coeffs[b->degree], zs);
  // Mod 5, a = x^2 + 1 and b = 2x + 1 give ilb = 3. First c = 3 and R becomes 2x + 1; then c = 1
  // and R becomes 0. The quotient is 3x + 1 with remainder 0.
  while (R.degree >= b->degree) {
    u32 c = zp_mul(R.coeffs[R.degree], ilb, zs);
    if (quo != NULL) quo->coeffs[R.degree - b->degree] = c;
    qk3_up_zp_dadd_scalarmul_shift(&R, b, zp_neg(c, zs), R.degree - b->degree);
  }
  if (rem != NULL) qk3_up_zp_set(rem, &R);
  scope_close(s);
}

void qk3_up_zp_divexact(qk3_up_zp *quo, const qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s) {
  if (p->degree < 0) {
    set_zero(quo);
    return;
  }
  QK3_ASSERT(SRC, quo->alloc>p->degree-q->degree);
  // No remainder is asked for, so q must divide p for the quotient to be exact.
  qk3_up_zp_divrem(quo, NULL, p, q, s);
}

void qk3_up_zp_ddivexact(qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s) {
  scope_open(s);
  qk3_up_zp t;
  // t, with deg p + 1 words, holds the quotient, so p is overwritten only after the division has
  // read it.
  qk3_up_zp_init2(&t, &p->zp_s, p->degree + 1, s);
  qk3_up_zp_divexact(&t, p, q, s);
  qk3_up_zp_set(p, &t);
  scope_close(s);
}

void verif(const qk3_up_zp *quo, const qk3_up_zp *rem, const qk3_up_zp *A, const qk3_up_zp *B, qk3_session *s) {
  scope_open(s);
  const zp_session *zs = &A->zp_s;
  i32 n = A->degree + B->degree + 3;
  qk3_up_zp t, u, d;
  qk3_up_zp_init2(&t, zs, n, s);
  qk3_up_zp_init2(&u, zs, n, s);
  qk3_up_zp_init2(&d, zs, n, s);
  qk3_up_zp_mul(&t, quo, B, s);
  qk3_up_zp_add(&u, &t, rem);
  // d = quo B + rem - A, which is zero exactly when A = quo B + rem.
  qk3_up_zp_sub(&d, &u, A);
  /* Any nonzero difference is a wrong division, a constant one too. */
  if (d.degree >= 0) {
    QK3_OUT_INFO(3, "\nA (%lu): ", (unsigned long)zs->QK3_PRIME);
    if (3 <= qk3_verbose_level) {
      qk3_up_zp_out(A, "x");
      QK3_OUT("\nB : ");
      qk3_up_zp_out(B, "x");
      QK3_OUT("\nQUO : ");
      qk3_up_zp_out(quo, "x");
      QK3_OUT("\nREM : ");
      qk3_up_zp_out(rem, "x");
      QK3_OUT("\nQUO*B : ");
      qk3_up_zp_out(&t, "x");
      QK3_OUT("\nQUO*B+R : ");
      qk3_up_zp_out(&u, "x");
    }
    QK3_ASSERT(SRC, 1==0);
  }
  scope_close(s);
}

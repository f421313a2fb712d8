/* Exact and interval signs of dense polynomials at binary rationals. */
#include "signs.h"

#include <gmp.h>
#include <mpfi.h>

#include "../domains/qk_mpfi.h"

#include "../polynomials/conv.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qk_horner.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"

namespace {

/* Largest bit count a number can reach on the heap. */
const u64 USP_MAX_BITS = QK_MAX_ALLOC * 8u;
/* Precision past which sign_filter leaves the sign to the exact
 * numerator: beyond the records' widths (the jump stops at 2^26 bits),
 * since the filter costs a fraction of the numerator at every size. */
const u64 SIGN_FILTER_MAX_BITS = (u64)1 << 27;

/* bits(a): binary digits of |a|, 1 for 0. */
inline i64 bits(const bz_t *a) { return (i64)mpz_sizeinbase(a, 2); }

inline const bz_t *coeff(const dup_bz *P, u64 i) { return &P->coeffs[i]; }

/* r := r + a*2^e; exponents come from the caller's binary rationals, so
 * the shift is taken in 64 bits and refused past what the heap holds. */
void add_shifted(bz_t *r, const bz_t *a, u64 e, bz_t *t) {
  if (mpz_sgn(a) == 0) return;
  if (e > USP_MAX_BITS || (u64)bits(a) > USP_MAX_BITS - e) qkgc_fail(QK_GC_TOO_LARGE);
  mpz_mul_2exp(t, a, e);
  mpz_add(r, r, t);
}

/* simplify_binrat on a mantissa with a 64-bit exponent. */
void simplify(bz_t *m, u64 *k) {
  u64 z = binrat_droppable_limbs(m, *k);
  if (z == 0) return;
  mpz_fdiv_q_2exp(m, m, z * GMP_NUMB_BITS);
  *k -= z * GMP_NUMB_BITS;
}

/* In Horner's rule on numerators a_i is shifted by k*(d-i): refuse, before
 * any work, a polynomial and exponent whose shifted coefficients the heap
 * cannot hold. Taken in 64 bits, where k*(d-i) cannot wrap. */
void check_shifts(const dup_bz *P, u64 k) {
  if (k == 0 || P->dim < 2) return;
  u64 d = P->dim - 1;
  for (u64 i = 0; i < d; i++) {
    if (mpz_sgn(coeff(P, i)) == 0) continue;
    u64 n = d - i;
    if (n > USP_MAX_BITS / k || n * k > USP_MAX_BITS - (u64)bits(coeff(P, i)))
      qkgc_fail(QK_GC_TOO_LARGE);
    return; /* the lowest nonzero coefficient takes the largest shift */
  }
}

/* Room for Horner's accumulator at x = m/2^k: |acc| stays below
 * (d+1) max|a_i| max(|m|, 2^k)^d, so one allocation serves every step. */
void presize(bz_t *acc, bz_t *t, const dup_bz *P, u64 mbits, u64 k) {
  u64 d = P->dim - 1, a = 0;
  for (u64 i = 0; i < P->dim; i++) {
    u64 b = (u64)bits(coeff(P, i));
    if (b > a) a = b;
  }
  u64 w = mbits > k + 1 ? mbits : k + 1;
  if (d > 0 && w > USP_MAX_BITS / d) return;
  u64 need = a + d * w + 64 + 64;
  if (need > USP_MAX_BITS) return;
  mpz_realloc2(acc, need);
  mpz_realloc2(t, need);
}

/* The steps of a loop of products into acc, in a scope of their own that
 * is collected after each step that left something there: a product of
 * acc into itself copies acc first, and past GMP's stack scratch that
 * copy is heap memory, one per step. Collected only while acc and t keep
 * the limbs they had at the start (presized): had either grown in the
 * scope, its limbs would live there. */
struct product_steps {
  const mp_limb_t *da, *dt;
};

product_steps product_steps_open(const bz_t *acc, const bz_t *t) {
  qk_scope_open();
  return product_steps{acc->_mp_d, t->_mp_d};
}

void product_steps_next(const product_steps *s, const bz_t *acc, const bz_t *t) {
  if (acc->_mp_d == s->da && t->_mp_d == s->dt && qk_scope_used()) qk_scope_collect();
}

/* Horner on numerators: acc = 2^(k*(d-i)) * (a_d x^(d-i) + ... + a_i)
 * after step i, so the exponent of a_i's shift reaches d*k; it is kept in
 * 64 bits. x is read, never changed; -x is taken by negating the product.
 * acc and t presized. */
void horner_numerator(bz_t *acc, const dup_bz *P, const binrat_t *x, i32 side, bz_t *t) {
  u64 d = P->dim - 1;
  mpz_set(acc, coeff(P, d));
  u64 e = 0;
  product_steps s = product_steps_open(acc, t);
  for (u64 i = d; i >= 1; i--) {
    mpz_mul(acc, acc, &x->m);
    if (side == -1) mpz_neg(acc, acc);
    e += x->k;
    add_shifted(acc, coeff(P, i - 1), e, t);
    product_steps_next(&s, acc, t);
  }
  qk_scope_leave();
}

/* Horner's rule on numerators over the nonzero coefficients only: a run
 * of zeros costs one power of x, so few terms of high degree cost a few
 * products instead of d. Same numerator as horner_numerator; acc and t
 * presized. The power is made anew at each step, in the steps' scope. */
void sparse_numerator(bz_t *acc, const dup_bz *P, const binrat_t *x, i32 side, bz_t *t) {
  u64 d = P->dim - 1;
  mpz_t m, pw;
  mpz_init_set(m, &x->m);
  if (side == -1) mpz_neg(m, m);
  mpz_set(acc, coeff(P, d));
  u64 prev = d;
  product_steps s = product_steps_open(acc, t);
  for (u64 i = d; i-- > 0;) {
    if (mpz_sgn(coeff(P, i)) == 0) continue;
    mpz_init(pw);
    mpz_pow_ui(pw, m, prev - i);
    mpz_mul(acc, acc, pw);
    add_shifted(acc, coeff(P, i), x->k * (d - i), t);
    prev = i;
    product_steps_next(&s, acc, t);
  }
  if (prev > 0) {
    mpz_init(pw);
    mpz_pow_ui(pw, m, prev);
    mpz_mul(acc, acc, pw);
  }
  qk_scope_leave();
}

/* Below this many bits of exact numerator (d times the point's) the
 * exact sign is cheap: the filter is not tried. */
const u64 SIGN_FILTER_MIN_BITS = 8192;
/* Bits the filter's first precision keeps above the point's, before the
 * 2 log2(d) that Horner's rounding may lose. */
const u64 SIGN_FILTER_GUARD = 96;

/* The filter's interval X := x (-x for side -1), exactly, and its
 * working precision: past x's bits by the guard and by the 2 log2(dim)
 * that the rounding may lose; 0 where the filter is not tried (the exact
 * numerator, d times x's bits, is short, or the precision too long). */
u64 filter_point(mpfi_t X, u64 d, u64 dim, const binrat_t *x, i32 side) {
  u64 mb = (u64)bits(&x->m);
  if (d == 0 || d * (mb + x->k) < SIGN_FILTER_MIN_BITS) return 0;
  u64 nb = qk_log2_up(dim > 2 ? dim : 2);
  u64 p = (mb > x->k ? mb : x->k) + SIGN_FILTER_GUARD + 2 * nb;
  if (p > SIGN_FILTER_MAX_BITS) return 0;
  mpfi_init2(X, (mpfr_prec_t)(mb > p ? mb : p));
  mpfi_set_z(X, &x->m);
  mpfi_mul_2si(X, X, -(long)x->k);
  if (side == -1) mpfi_neg(X, X);
  return p;
}

/* The filter over the nonzero terms of a polynomial of degree d with dim
 * coefficients, each(f) calling f(i, a_i) for each: one power of x per
 * term. -1 or 1 when the enclosure decides, 2 otherwise. */
template <class Terms>
i32 terms_filter(u64 d, u64 dim, const binrat_t *x, i32 side, Terms each) {
  qk_scope_open();
  mpfi_t X, v, t;
  const u64 p = filter_point(X, d, dim, x, side);
  if (p == 0) {
    qk_scope_close();
    return 2;
  }
  const u64 mb = (u64)bits(&x->m), xb = mb > x->k ? mb : x->k;
  mpfi_init2(v, (mpfr_prec_t)p);
  mpfi_init2(t, (mpfr_prec_t)p);
  /* A value the enclosure cannot sign (a point near a close root) is
   * tried again with four times the bits past x's, twice at most (a
   * root is signed by no enclosure, and each try keeps its powers), while
   * that stays well below the exact numerator's size. */
  for (u64 extra = p - xb, tries = 0;; extra *= 4, tries++) {
    mpfi_set_ui(v, 0);
    each([&](u64 i, const bz_t *a) {
      mpfi_pow_ui(t, X, (unsigned long)i);
      mpfi_mul_z(t, t, a);
      mpfi_add(v, v, t);
    });
    if (!mpfi_has_zero(v) || mpfi_is_zero(v)) break;
    const u64 q = xb + 4 * extra;
    if (!qk_tune.isole_sign_retry || tries == 2 || 16 * q > d * (mb + x->k) || q > SIGN_FILTER_MAX_BITS)
      break;
    mpfi_set_prec(v, (mpfr_prec_t)q);
    mpfi_set_prec(t, (mpfr_prec_t)q);
  }
  i32 s = mpfi_is_strictly_pos(v) > 0 ? 1 : mpfi_is_strictly_neg(v) > 0 ? -1 : 2;
  qk_scope_close();
  return s;
}

/* The sign of P(x) (P(-x) for side -1) in interval arithmetic, where
 * the exact numerator would be long: -1 or 1 when the enclosure decides
 * it, 2 otherwise (a root or a value below the rounding). */
i32 sign_filter(const dup_bz *P, const binrat_t *x, i32 side) {
  u64 d = P->dim - 1, mb = (u64)bits(&x->m);
  if (dup_bz_is_sparse(P))
    return terms_filter(d, P->dim, x, side, [&](auto f) {
      for (u64 i = 0; i <= d; i++)
        if (mpz_sgn(coeff(P, i)) != 0) f(i, coeff(P, i));
    });
  qk_scope_open();
  mpfi_t X;
  const u64 p = filter_point(X, d, P->dim, x, side);
  if (p == 0) {
    qk_scope_close();
    return 2;
  }
  mpfr_t y, v1, S, B;
  mpfr_init2(y, mpfi_get_prec(X));
  mpfr_init2(v1, (mpfr_prec_t)p);
  mpfr_inits2(64, S, B, (mpfr_ptr)0);
  mpfi_mid(y, X); /* X is a point */
  qk_horner_abs_sum(S, P->coeffs, d, y);
  /* A value below the rounding is tried again at twice the precision
   * while that stays well below the exact numerator's size. */
  i32 s = 2;
  for (u64 q = p; s == 2; q *= 2) {
    mpfr_set_prec(v1, (mpfr_prec_t)q);
    qk_horner_nearest(v1, P->coeffs, d, y, qk_default_heap);
    qk_horner_error_bound(B, S, d, (mpfr_prec_t)q);
    if (mpfr_number_p(v1) && mpfr_number_p(B) && mpfr_cmpabs(v1, B) > 0) s = mpfr_sgn(v1);
    if (!qk_tune.isole_sign_retry || 16 * q > d * (mb + x->k) || 2 * q > SIGN_FILTER_MAX_BITS) break;
  }
  qk_scope_close();
  return s;
}

/* Both end signs of r by sign_at(P, end, side): written once for the exact
 * and the interval polynomial. */
template <class Pol, class Sign>
i32 put_signs(rn_bz *r, const Pol *P, Sign sign_at) {
  r->sign_left = sign_at(P, &r->left, (i32)r->side);
  r->sign_right = sign_at(P, &r->right, (i32)r->side);
  return 0;
}

}  // namespace

/* --------------------------------------------------------------- exact */

bool dup_bz_is_sparse(const dup_bz *P) {
  if (!qk_tune.isole_sparse || P->dim < 16) return false;
  u64 nz = 0;
  for (u64 i = 0; i < P->dim; i++) nz += mpz_sgn(coeff(P, i)) != 0;
  return nz * 4 <= P->dim;
}

namespace {
/* Exact numerators computed on this thread: what the filters left. */
thread_local u64 exact_signs = 0;
}  // namespace

u64 sign_eval_exact_count(void) { return exact_signs; }

i32 sign_eval_horner_binrat_bz(const dup_bz *P, const binrat_t *x, i32 side) {
  if (P->dim == 0) return 0;
  /* the filter needs no shifted coefficient: the refusal only where the
   * exact numerator is needed */
  if (qk_tune.isole_sign_filter) {
    i32 f = sign_filter(P, x, side);
    if (f != 2) return f;
  }
  check_shifts(P, x->k);
  exact_signs++;
  qk_scope_open();
  mpz_t acc, t;
  mpz_init(acc);
  mpz_init(t);
  presize(acc, t, P, (u64)bits(&x->m), x->k);
  if (dup_bz_is_sparse(P))
    sparse_numerator(acc, P, x, side, t);
  else
    horner_numerator(acc, P, x, side, t);
  i32 s = mpz_sgn(acc);
  qk_scope_close();
  return s;
}

i32 sup_bz_sign_binrat(const sup_bz *P, const binrat_t *x, i32 side) {
  if (P->head == nullptr) return 0;
  u64 d = 0, terms = 0;
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next, terms++)
    if (t->elt->deg > d) d = t->elt->deg;
  auto each = [&](auto f) {
    for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) f((u64)t->elt->deg, &t->elt->coef);
  };
  if (qk_tune.isole_sign_filter) {
    i32 f = terms_filter(d, d + 1, x, side, each);
    if (f != 2) return f;
  }
  exact_signs++;
  qk_scope_open();
  /* 2^(k d) P(m/2^k) = sum c_i m^i 2^(k (d - i)) */
  bz_t m, s, t;
  mpz_init_set(&m, &x->m);
  if (side == -1) mpz_neg(&m, &m);
  mpz_init(&s);
  mpz_init(&t);
  each([&](u64 i, const bz_t *a) {
    if ((u64)x->k * (d - i) > USP_MAX_BITS || (i > 0 && (u64)bits(&m) > USP_MAX_BITS / i))
      qkgc_fail(QK_GC_TOO_LARGE);
    mpz_pow_ui(&t, &m, i);
    mpz_mul(&t, &t, a);
    mpz_mul_2exp(&t, &t, (u64)x->k * (d - i));
    mpz_add(&s, &s, &t);
  });
  const i32 v = mpz_sgn(&s);
  qk_scope_close();
  return v;
}

/* The accumulator's exponent is 64 bits wide: it would pass d*k before
 * the simplification takes it down. */
i32 sign_eval_horner_binrat_bz2(const dup_bz *P, const binrat_t *x, i32 side) {
  if (P->dim == 0) return 0;
  if (dup_bz_is_sparse(P)) return sign_eval_horner_binrat_bz(P, x, side);
  if (qk_tune.isole_sign_filter) {
    i32 f = sign_filter(P, x, side);
    if (f != 2) return f;
  }
  check_shifts(P, x->k - binrat_droppable_limbs(&x->m, x->k) * GMP_NUMB_BITS);
  exact_signs++;
  qk_scope_open();
  mpz_t b, acc, t;
  mpz_init_set(b, &x->m);
  u64 bk = x->k;
  simplify(b, &bk);
  if (side == -1) mpz_neg(b, b);
  mpz_init(acc);
  mpz_init(t);
  presize(acc, t, P, (u64)bits(b), bk);
  mpz_set(acc, coeff(P, P->dim - 1));
  u64 ak = 0;
  product_steps st = product_steps_open(acc, t);
  for (u64 i = P->dim - 1; i-- > 0;) {
    mpz_mul(acc, acc, b);
    ak += bk;
    simplify(acc, &ak);
    add_shifted(acc, coeff(P, i), ak, t);
    simplify(acc, &ak);
    product_steps_next(&st, acc, t);
  }
  qk_scope_leave();
  i32 s = mpz_sgn(acc);
  qk_scope_close();
  return s;
}

void eval_horner_binrat_bz(binrat_t *r, const dup_bz *P, const binrat_t *x, i32 side) {
  if (alg_verb > 2) {
    if (P->dim == 0) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(-1) *****\n");
    if (P->dim == 1) QK_OUTFILE(QK_STDERR, "\n******* NULLLL *****\n");
    if (P->dim == 2) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(1) *****\n");
  }
  if (P->dim == 0) {
    mpz_set_ui(&r->m, 0);
    r->k = 0;
    return;
  }
  /* The exponent d*k must fit the record's 32 bits. */
  u64 d = P->dim - 1;
  if (x->k != 0 && d > 0xffffffffu / x->k) qkgc_fail(QK_GC_TOO_LARGE);
  check_shifts(P, x->k);
  qk_scope_open();
  mpz_t t;
  mpz_init(t);
  presize(&r->m, t, P, (u64)bits(&x->m), x->k);
  if (dup_bz_is_sparse(P))
    sparse_numerator(&r->m, P, x, side, t);
  else
    horner_numerator(&r->m, P, x, side, t);
  r->k = (u32)(d * x->k);
  binrat_set_root(r);
  qk_scope_close();
}

i32 put_signs_interv_bz(rn_bz *r, const dup_bz *Q) {
  return put_signs(r, Q, sign_eval_horner_binrat_bz);
}

i32 put_signs_intervs_bz(list_rn_bz *L, const dup_bz *Q) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) put_signs_interv_bz(n->elt, Q);
  return 0;
}

/* ----------------------------------------------------------- intervals */

i32 sign_eval_horner_ibfr(const ibfr_t *x, const dup_ibfr *P) {
  if (P->dim == 0) return 0;
  qk_scope_open();
  ibfr_t q;
  mpfi_init(&q);
  qk_horner_mpfi_i(&q, x, P->coeffs, P->dim - 1, nullptr);
  i32 s = ibfr_sign(&q);
  qk_scope_close();
  return s;
}

i32 sign_eval_horner_binrat_ibfr(const dup_ibfr *P, const binrat_t *x, i32 side) {
  qk_scope_open();
  ibfr_t v;
  binrat_2_ibfr(&v, x);
  if (side == -1) mpfi_neg(&v, &v);
  i32 s = sign_eval_horner_ibfr(&v, P);
  qk_scope_close();
  return s;
}

static void horner_trace(i64 deg) {
  if (alg_verb <= 2) return;
  if (deg == 0) QK_OUTFILE(QK_STDERR, "\n******* NULLLL *****\n");
  if (deg == -1) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(-1) *****\n");
  if (deg == 1) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(1) *****\n");
}

void horner_1(ibfr_t *v, const ibfr_t *X, const dup_ibfr *D) {
  i64 deg = (i64)D->dim - 1;
  horner_trace(deg);
  ibfr_init(v);
  if (D->dim == 0) {
    ibfr_set_i(v, 0);
    return;
  }
  qk_horner_mpfi_i(v, X, D->coeffs, D->dim - 1, nullptr);
}

i32 horner_2(const ibfr_t *X, const dup_ibfr *D) {
  qk_scope_open();
  ibfr_t v;
  horner_1(&v, X, D);
  i32 s = ibfr_sign(&v);
  qk_scope_close();
  return s;
}

i32 put_signs_interv_ibfr(rn_bz *r, const dup_ibfr *P) {
  return put_signs(r, P, sign_eval_horner_binrat_ibfr);
}

i32 put_signs_intervs_ibfr(list_rn_bz *L, const dup_ibfr *P) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) put_signs_interv_ibfr(n->elt, P);
  return 0;
}

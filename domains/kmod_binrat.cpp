/* Binary rationals m/2^k. */
#include "binrat.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

/* One more bit of exponent. An exponent past u32 would wrap to a value
 * 2^(2^32) times too large: refused as an oversized request. */
static inline u32 binrat_next_k(u32 k) {
  if (k == UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
  return k + 1;
}

void binrat_init(binrat_t *x) {
  mpz_init(&x->m);
  x->k = 0;
}

void binrat_init_c(binrat_t *x, const binrat_t *y) {
  mpz_init_set(&x->m, &y->m);
  x->k = y->k;
}

void binrat_init_i(binrat_t *x, i32 i) {
  mpz_init_set_si(&x->m, i);
  x->k = 0;
}

void binrat_set_c(binrat_t *x, const binrat_t *y) {
  mpz_set(&x->m, &y->m);
  x->k = y->k;
}

/* Both mantissas at the larger exponent; the shifted one in a temporary. */
i16 binrat_cmp(const binrat_t *a, const binrat_t *b) {
  // Equal exponents: the mantissas compare directly, without a temporary.
  if (a->k == b->k) return qk_sign_i16(mpz_cmp(&a->m, &b->m));
  mpz_t t;
  mpz_init(t);
  int c;
  // The mantissa with the smaller exponent is raised to the larger one; for a = 3/2^1 and b =
  // 5/2^2, t = 6, and 6 > 5 gives 1.
  if (a->k < b->k) {
    mpz_mul_2exp(t, &a->m, b->k - a->k);
    c = mpz_cmp(t, &b->m);
  } else {
    mpz_mul_2exp(t, &b->m, a->k - b->k);
    c = mpz_cmp(&a->m, t);
  }
  mpz_clear(t);
  return qk_sign_i16(c);
}

void binrat_midpoint(binrat_t *r, const binrat_t *a, const binrat_t *b) {
  if (binrat_cmp(a, b) == 0) {
    binrat_set_c(r, a);
    return;
  }
  u32 k = binrat_next_k(a->k);
  mpz_mul_2exp(&r->m, &a->m, 1);
  mpz_add_ui(&r->m, &r->m, 1);
  r->k = k;
}

void binrat_midpoint2(binrat_t *r, const binrat_t *a, const binrat_t *b) {
  u32 k = binrat_next_k(a->k);
  mpz_add(&r->m, &a->m, &b->m);
  r->k = k;
}

void binrat_in(binrat_t *x, FILE *stream) {
  qk_not_implemented("binrat_in(binrat_ref a,FILE * f)");
}

void binrat_out(const binrat_t *a, FILE *stream) {
  bz_out(&a->m, stream);
  QK_OUTFILE(stream, "/2^%u", (unsigned)a->k);
}

void binrat_out2(const binrat_t *a, FILE *stream) {
  bz_out(&a->m, stream);
  QK_OUTFILE(stream, "/");
  mpz_t d;
  mpz_init(d);
  // Setting bit k of a zero integer makes d = 2^k, so k = 3 prints as m/8.
  mpz_setbit(d, a->k);
  bz_out(d, stream);
  mpz_clear(d);
}

void binrat_out_rat(const binrat_t *a, FILE *stream) {
  mpq_t q;
  mpq_init(q);
  mpz_set(mpq_numref(q), &a->m);
  // The denominator is cleared and bit k set to make 2^k; canonicalize then reduces, so 6/2^2
  // prints as 3/2.
  mpz_set_ui(mpq_denref(q), 0);
  mpz_setbit(mpq_denref(q), a->k);
  mpq_canonicalize(q);
  br_out(q, stream);
  mpq_clear(q);
}

void binrat_out_float_rnd(const binrat_t *a, FILE *stream, mpfr_rnd_t rnd) {
  mpfr_t f;
  mpfr_init(f);
  // The mantissa is rounded to the default precision first; dividing by 2^k only moves the
  // exponent.
  mpfr_set_z(f, &a->m, rnd);
  mpfr_div_2ui(f, f, a->k, rnd);
  mpfr_out_str(stream, 10, 0, f, rnd);
  mpfr_clear(f);
}

void binrat_out_float(const binrat_t *a, FILE *stream) {
  binrat_out_float_rnd(a, stream, mpfr_get_default_rounding_mode());
}

binrat_t *binrat_copy_rep(const binrat_t *x) {
  binrat_t *r = (binrat_t *)qk_alloc(sizeof(binrat_t), qk_default_heap);
  binrat_init_c(r, x);
  return r;
}

binrat_t *binrat_copy(const binrat_t *x) { return binrat_copy_rep(x); }

void binrat_set_root(binrat_t *x) { bz_set_root(&x->m); }

binrat_t *binrat_create_i(i32 i, u32 k) {
  binrat_t *r = (binrat_t *)qk_alloc(sizeof(binrat_t), qk_default_heap);
  mpz_init_set_si(&r->m, i);
  r->k = k;
  return r;
}

binrat_t *binrat_copy_shift(binrat_t a) {
  // The value stays the same with one more exponent bit: 3/2^1 becomes 6/2^2.
  u32 k = binrat_next_k(a.k);
  binrat_t *r = (binrat_t *)qk_alloc(sizeof(binrat_t), qk_default_heap);
  mpz_init(&r->m);
  mpz_mul_2exp(&r->m, &a.m, 1);
  r->k = k;
  return r;
}

/* The mantissa is never divided: what the exponent cannot absorb
 * multiplies it. */
void binrat_shift(binrat_t *r, const binrat_t *a, u32 n) {
  // The result is a*2^n: for k = 2 and n = 5 the mantissa is multiplied by 2^3 and k becomes 0.
  u32 k = a->k;
  if (k >= n) {
    mpz_set(&r->m, &a->m);
    r->k = k - n;
  } else {
    mpz_mul_2exp(&r->m, &a->m, n - k);
    r->k = 0;
  }
}

void dshift_binrat(binrat_t *a, i32 n) {
  // Multiplies by 2^n: for k = 3 and n = 5, m is multiplied by 2^2 and k becomes 0; a negative n
  // raises k, so k = 3 and n = -2 give k = 5, and a k past u32 is refused.
  if (n > 0 && (u32)n > a->k) {
    mpz_mul_2exp(&a->m, &a->m, (u32)n - a->k);
    a->k = 0;
  } else {
    i64 k = (i64)a->k - n;
    if (k > (i64)UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
    a->k = (u32)k;
  }
}

/* The exponent token: a decimal value in [0, 2^32). */
static int binrat_exponent(const char *s, u32 *k) {
  // A leading minus is allowed only in front of zero, so "-0" reads as k = 0 and "-3" is refused.
  const char *d = s[0] == '-' ? s + 1 : s;
  if (*d == '\0') return 0;
  errno = 0;
  unsigned long long v = strtoull(d, NULL, 10);
  if (errno != 0 || v > 0xffffffffULL) return 0;
  if (s[0] == '-' && v != 0) return 0;
  *k = (u32)v;
  return 1;
}

int binrat_read_buff(qk_buff_in *buf, binrat_t *x) {
  binrat_init(x);
  if (!bz_read_buff(buf, &x->m)) return 0;
  // Without '/' the value is the integer m, with the k = 0 set by binrat_init.
  if (!read_sep_in_buff(buf, '/')) return 1;
  if (!read_sep_in_buff(buf, '2')) return 0;
  if (!read_sep_in_buff(buf, '^')) {
    /* m/2, the form binrat_out2 writes for k = 1. */
    x->k = 1;
    return 1;
  }
  if (!read_signedbi_in_buff(buf)) return 0;
  return binrat_exponent(buf->text, &x->k);
}

void binrat_simplify(binrat_t *x) {}

u64 binrat_droppable_limbs(const bz_t *m, u64 k) {
  // Zero and negative mantissas are never shortened.
  if (mpz_sgn(m) <= 0) return 0;
  u64 n = mpz_size(m);
  // Counts whole zero limbs at the low end, stopping before the top limb, capped by the limbs k
  // can absorb: three limbs with the two low ones zero and k = 100 on 64-bit limbs give min(2, 1)
  // = 1.
  u64 z = 0;
  while (z + 1 < n && mpz_getlimbn(m, z) == 0) z++;
  u64 fit = k / GMP_NUMB_BITS;
  return z < fit ? z : fit;
}

void simplify_binrat(binrat_t *b) {
  u64 z = binrat_droppable_limbs(&b->m, b->k);
  if (z == 0) return;
  // The dropped limbs are zero, so the shift is exact and the value stays the same as k falls by
  // the same number of bits.
  mpz_fdiv_q_2exp(&b->m, &b->m, z * GMP_NUMB_BITS);
  b->k -= (u32)(z * GMP_NUMB_BITS);
}

/* The operands' records are copied first: initialising r would otherwise
 * lose a or b when r is one of them (their limbs stay valid until a
 * collection). */
void binrat_midle(binrat_t *r, const binrat_t *a, const binrat_t *b) {
  binrat_t x = *a, y = *b;
  // The operand with the smaller exponent is shifted up to K and the sum is put over 2^(K+1):
  // 1/2^1 and 3/2^2 give (2+3)/2^3 = 5/8, their mean.
  u32 K = x.k >= y.k ? x.k : y.k;
  u32 k = binrat_next_k(K);
  binrat_init(r);
  if (x.k >= y.k) {
    mpz_mul_2exp(&r->m, &y.m, K - y.k);
    mpz_add(&r->m, &r->m, &x.m);
  } else {
    mpz_mul_2exp(&r->m, &x.m, K - x.k);
    mpz_add(&r->m, &r->m, &y.m);
  }
  r->k = k;
}

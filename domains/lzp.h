/* lzp: residues modulo the current word-size prime _lzp_prime.
 *
 * A residue is a u32 in [0, p), passed by value; it owns no storage. The
 * arithmetic is inline: one 64-bit product and one remainder per product,
 * one comparison and at most one subtraction per sum. Only the inverse
 * is a call. p is read from _lzp_prime at every use. */
#ifndef QK_LZP_H
#define QK_LZP_H

#include <stdio.h>

#include "../runtime/qk_types.h"
#include "../runtime/qkout.h"
#include "../runtime/qkutils.h"
#include "primes32.h"

QK_BEGIN_DECLS

extern u32 _lzp_prime;

void set_prime_raw(unsigned long p);
u32 _i_inv_lzp(u32 a, u32 p);
u32 _i_inv_lzp_2(u32 a, u32 p);

int lzp_isPos(u32 a);
int lzp_isNeg(u32 a);
i16 lzp_sign(u32 a);
u32 *lzp_copy_rep(u32 a);
u32 *lzp_copy(u32 a);


/* Reads a signed decimal integer and stores its residue modulo
 * _lzp_prime. */
int lzp_read_buff(qk_buff_in *buf, u32 *x);
void lzp_init_str(u32 *x, const char *s);
void lzp_in(u32 *x, FILE *stream);

QK_END_DECLS

/* ---- residue arithmetic modulo an explicit prime p < 2^31 (mlzp runs it
 * once per prime of its ring) */

static inline u32 lzp_add_p(u32 a, u32 b, u32 p) {
  u32 s = a + b;
  return s >= p ? s - p : s;
}

static inline u32 lzp_sub_p(u32 a, u32 b, u32 p) {
  u32 s = a + (p - b);
  return s >= p ? s - p : s;
}

static inline u32 lzp_mul_p(u32 a, u32 b, u32 p) { return (u32)(((u64)a * b) % p); }

static inline u32 lzp_neg_p(u32 a, u32 p) { return a != 0 ? p - a : 0; }

static inline u32 lzp_div_p(u32 a, u32 b, u32 p) { return lzp_mul_p(a, _i_inv_lzp(b, p), p); }

/* Adds the reduced product t to the summand r; a summand of 0 (or p,
 * taken as 0) yields t without an addition. */
static inline u32 lzp_acc_p(u32 r, u32 t, u32 p) {
  if (r == 0 || r == p) return t;
  return lzp_add_p(r, t, p);
}

/* a*b + c*d; when the second product vanishes the first stands alone. */
static inline u32 lzp_comb_p(u32 a, u32 b, u32 c, u32 d, u32 p) {
  u32 t = lzp_mul_p(c, d, p);
  u32 f = lzp_mul_p(a, b, p);
  if (t == 0 || t == p) return f;
  return lzp_add_p(f, t, p);
}

/* i mod p; a negative i is brought into [0, p) too. */
static inline u32 lzp_from_long_p(long i, u32 p) {
  i64 r = (i64)i % (i64)p;
  return (u32)(r < 0 ? r + (i64)p : r);
}

/* ---- the lzp operations, modulo _lzp_prime */

static inline void lzp_init(u32 *x) { *x = 0; }
static inline void lzp_init_i(u32 *x, long i) { *x = lzp_from_long_p(i, _lzp_prime); }
static inline void lzp_set_i(u32 *x, long i) { *x = lzp_from_long_p(i, _lzp_prime); }
static inline void lzp_init_c(u32 *x, u32 y) { *x = y; }
static inline void lzp_set_c(u32 *x, u32 y) { *x = y; }
static inline u32 lzp_one(void) { return 1 % _lzp_prime; }

static inline int lzp_isNull(u32 a) { return a == 0; }
static inline int lzp_isUnit(u32 a) { return a == 1; }
static inline int lzp_isEq(u32 a, u32 b) { return a == b; }
/* Residues have no order; this only tells them apart, as unsigned words. */
static inline i16 lzp_cmp(u32 a, u32 b) { return a > b ? 1 : (a < b ? -1 : 0); }

static inline void lzp_add(u32 *r, u32 a, u32 b) { *r = lzp_add_p(a, b, _lzp_prime); }
static inline void lzp_sub(u32 *r, u32 a, u32 b) { *r = lzp_sub_p(a, b, _lzp_prime); }
static inline void lzp_mul(u32 *r, u32 a, u32 b) { *r = lzp_mul_p(a, b, _lzp_prime); }
static inline void lzp_exactdiv(u32 *r, u32 a, u32 b) { *r = lzp_div_p(a, b, _lzp_prime); }
static inline void lzp_div(u32 *r, u32 a, u32 b) { *r = lzp_div_p(a, b, _lzp_prime); }
static inline void lzp_neg(u32 *r, u32 a) { *r = lzp_neg_p(a, _lzp_prime); }
static inline void lzp_inv(u32 *r, u32 a) { *r = _i_inv_lzp(a, _lzp_prime); }

static inline void lzp_dadd(u32 *a, u32 b) { *a = lzp_add_p(*a, b, _lzp_prime); }
static inline void lzp_dsub(u32 *a, u32 b) { *a = lzp_sub_p(*a, b, _lzp_prime); }
static inline void lzp_dmul(u32 *a, u32 b) { *a = lzp_mul_p(*a, b, _lzp_prime); }
static inline void lzp_dexactdiv(u32 *a, u32 b) { *a = lzp_div_p(*a, b, _lzp_prime); }
static inline void lzp_ddiv(u32 *a, u32 b) { *a = lzp_div_p(*a, b, _lzp_prime); }
static inline void lzp_dneg(u32 *a) { *a = lzp_neg_p(*a, _lzp_prime); }
static inline void lzp_dinv(u32 *a) { *a = _i_inv_lzp(*a, _lzp_prime); }

/* r := a + b*c */
static inline void lzp_addmul(u32 *r, u32 a, u32 b, u32 c) {
  u32 p = _lzp_prime;
  *r = lzp_acc_p(a, lzp_mul_p(b, c, p), p);
}
/* r := a - b*c, the subtraction as the addition of (p - b)*c */
static inline void lzp_submul(u32 *r, u32 a, u32 b, u32 c) {
  u32 p = _lzp_prime;
  *r = lzp_acc_p(a, lzp_mul_p(p - b, c, p), p);
}
/* r := r + a*b */
static inline void lzp_daddmul(u32 *r, u32 a, u32 b) {
  u32 p = _lzp_prime;
  *r = lzp_acc_p(*r, lzp_mul_p(a, b, p), p);
}
/* r := r - a*b */
static inline void lzp_dsubmul(u32 *r, u32 a, u32 b) {
  u32 p = _lzp_prime;
  *r = lzp_acc_p(*r, lzp_mul_p(p - a, b, p), p);
}
/* r := a*b + c*d */
static inline void lzp_comb(u32 *r, u32 a, u32 b, u32 c, u32 d) {
  *r = lzp_comb_p(a, b, c, d, _lzp_prime);
}
/* r := r*a + b*c */
static inline void lzp_dcomb(u32 *r, u32 a, u32 b, u32 c) {
  *r = lzp_comb_p(*r, a, b, c, _lzp_prime);
}

static inline void lzp_out(u32 a, FILE *stream) { QK_OUTFILE(stream, "%ld", (long)a); }

#ifdef __cplusplus
#include "qk_domain.h"

QK_DOMAIN_TRAIT_DECLS(lzp)

struct qk_dom_lzp {
  typedef u32 T;
  typedef u32 ref;
  static ref val(const T *x) { return *x; }
  static const char *name() { return "lzp"; }

  QK_DOMAIN_RESIDUE_TRAITS(1)

  QK_DOMAIN_FORWARD_CORE(lzp)

  /* lzp has neither gcd nor remainder (HAS_GCD and HAS_EUCLI answer 0):
   * generic code guards these with the traits; a call reports itself. */
  static void gcd(T *, ref, ref) { qk_not_defined("lzp_gcd"); }
  static void dgcd(T *, ref) { qk_not_defined("lzp_dgcd"); }
  static void rem(T *, ref, ref) { qk_not_defined("lzp_rem"); }
  static void drem(T *, ref) { qk_not_defined("lzp_drem"); }

  /* A residue owns nothing. */
  static void set_root(T *) {}
};
#endif

#endif

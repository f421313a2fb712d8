/* ibfr: closed intervals of big floats, MPFI intervals. MPFI rounds the
 * left end down and the right end up, so a result encloses the exact
 * result of the exact operands; the default rounding mode plays no part.
 * MPFI's error flag records undecided signs. The plain operations are
 * MPFI calls (inline here); the composite ones are functions of
 * kmod_ibfr. */
#ifndef QK_IBFR_H
#define QK_IBFR_H

#include <stdio.h>

#include <gmp.h>
#include <mpfr.h>
#include <mpfi.h>

#include "bfr.h"
#include "br.h"
#include "bz.h"
#include "qk_domain.h"
#include "qk_mpfi.h"

typedef __mpfi_struct ibfr_t;

QK_BEGIN_DECLS

/* --------------------------------------------- operations that are MPFI calls */

/* An interval without a value: both ends NaN, default precision. */
static inline void ibfr_init(ibfr_t *x) { mpfi_init(x); }
static inline void ibfr_init_c(ibfr_t *x, const ibfr_t *y) { mpfi_init_set(x, y); }
static inline void ibfr_init_i(ibfr_t *x, long i) { mpfi_init_set_si(x, i); }
static inline void ibfr_set_c(ibfr_t *x, const ibfr_t *y) { mpfi_set(x, y); }
static inline void ibfr_set_i(ibfr_t *x, long i) { mpfi_set_si(x, i); }
static inline void ibfr_add(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { mpfi_add(r, a, b); }
static inline void ibfr_sub(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { mpfi_sub(r, a, b); }
static inline void ibfr_mul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { mpfi_mul(r, a, b); }
static inline void ibfr_exactdiv(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { mpfi_div(r, a, b); }
static inline void ibfr_dadd(ibfr_t *a, const ibfr_t *b) { mpfi_add(a, a, b); }
static inline void ibfr_dsub(ibfr_t *a, const ibfr_t *b) { mpfi_sub(a, a, b); }
static inline void ibfr_dmul(ibfr_t *a, const ibfr_t *b) { mpfi_mul(a, a, b); }
static inline void ibfr_dexactdiv(ibfr_t *a, const ibfr_t *b) { mpfi_div(a, a, b); }
static inline void ibfr_neg(ibfr_t *r, const ibfr_t *a) { mpfi_neg(r, a); }
static inline void ibfr_dneg(ibfr_t *a) { mpfi_neg(a, a); }
static inline void ibfr_mul_2exp(ibfr_t *r, const ibfr_t *a, unsigned long n) {
  mpfi_mul_2exp(r, a, n);
}
/* Negative when a lies wholly below b, positive when wholly above, 0 when
 * they overlap. */
static inline i16 ibfr_cmp(const ibfr_t *a, const ibfr_t *b) { return qk_sign_i16(mpfi_cmp(a, b)); }
/* The interval contains 0; contains 1. */
static inline int ibfr_isNull(const ibfr_t *x) { return mpfi_cmp_ui(x, 0) == 0; }
static inline int ibfr_isUnit(const ibfr_t *x) { return mpfi_cmp_si(x, 1) == 0; }

/* The rest of the uniform operation set, which the interval code never
 * names itself; the generic families reach it through qk_dom_ibfr. Order
 * tests are MPFI's comparison with 0: an interval that holds 0 counts as
 * positive and as negative, as 0 does in bz. */
static inline void ibfr_init_str(ibfr_t *x, const char *s) { mpfi_init_set_str(x, s, 10); }
static inline int ibfr_isPos(const ibfr_t *x) { return mpfi_cmp_ui(x, 0) >= 0; }
static inline int ibfr_isNeg(const ibfr_t *x) { return mpfi_cmp_ui(x, 0) <= 0; }
static inline int ibfr_isEq(const ibfr_t *a, const ibfr_t *b) { return mpfi_cmp(a, b) == 0; }
static inline i16 ibfr_cmp_i(const ibfr_t *a, long i) { return qk_sign_i16(mpfi_cmp_si(a, i)); }
static inline void ibfr_div(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { mpfi_div(r, a, b); }
static inline void ibfr_ddiv(ibfr_t *a, const ibfr_t *b) { mpfi_div(a, a, b); }
static inline void ibfr_pow(ibfr_t *r, const ibfr_t *a, unsigned long n) { mpfi_pow_ui(r, a, n); }
static inline void ibfr_dpow(ibfr_t *a, unsigned long n) { mpfi_pow_ui(a, a, n); }

/* ------------------------------------------------ operations that are functions */

void ibfr_reset_erreurArith(void);
int ibfr_erreurArith(void);
void ibfr_set_precision(u32 p);
/* The composite operations run in a scope of their own on the default
 * heap, so that their temporaries are gone when they return. */
void ibfr_comb(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c, const ibfr_t *d);
void ibfr_inv(ibfr_t *r, const ibfr_t *a);
void ibfr_gcd(ibfr_t *r, const ibfr_t *a, const ibfr_t *b);
void ibfr_rem(ibfr_t *r, const ibfr_t *a, const ibfr_t *b);
void ibfr_lcm(ibfr_t *r, const ibfr_t *a, const ibfr_t *b);
u32 ibfr_mod(const ibfr_t *a, u32 p);
void ibfr_daddmul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b);
void ibfr_dsubmul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b);
/* r := r*a + b*c; b and c must not be r. */
void ibfr_dcomb(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c);
void ibfr_in(ibfr_t *x, FILE *stream);
/* "[" left rounded down "," right rounded up "]", MPFR's base-10 text. */
void ibfr_out(const ibfr_t *x, FILE *stream);
ibfr_t *ibfr_copy_rep(const ibfr_t *x);
ibfr_t *ibfr_copy(const ibfr_t *x);
void ibfr_set_root(ibfr_t *x);
i32 ibfr_log2(const ibfr_t *x);
void ibfr_init_bz(ibfr_t *x, const bz_t *z);
void ibfr_init_br(ibfr_t *x, const br_t *q);
/* "[" left "," right "]", each end read as a decimal float rounded
 * outward; leaves MPFR's default rounding mode upward on success. */
int ibfr_read_buff(qk_buff_in *buf, ibfr_t *x);
/* -1, 0 or 1; 2 with the MPFI error flag raised when the ends' signs
 * differ. A NaN end counts 0. */
i16 ibfr_sign(const ibfr_t *x);

/* Members of the uniform set that the interval code never names. */
void ibfr_addmul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c);
void ibfr_submul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c);
void ibfr_dinv(ibfr_t *a);
void ibfr_dgcd(ibfr_t *a, const ibfr_t *b);
void ibfr_drem(ibfr_t *a, const ibfr_t *b);
void ibfr_dlcm(ibfr_t *a, const ibfr_t *b);

/* Copies that keep the precision of each of b's ends; a exact copy. */
void ibfr_init_c_p(ibfr_t *a, const ibfr_t *b);
void ibfr_set_c_p(ibfr_t *a, const ibfr_t *b);
/* d (uninitialised) := (right - left)/|right + left|, rounded up; 0 for a
 * point, +inf for an interval symmetric about 0. */
void mpfi_diam_rel_abs(mpfr_ptr d, const ibfr_t *x);
/* d (uninitialised) := right - left rounded down. */
void mpfi_diam_rel_abs_ok(mpfr_ptr d, const ibfr_t *x);
/* d (uninitialised) := |right| when left is 0, |left| when right is 0, 0
 * for a point, else the absolute diameter of x scaled down by 2^e, e the
 * larger exponent of the ends when one is positive, else the smaller
 * (scaled only when e > 0). */
void mpfi_diam_rel_abs_2(mpfr_ptr d, const ibfr_t *x);

QK_END_DECLS

QK_DOMAIN_TRAIT_DECLS(ibfr)

struct qk_dom_ibfr {
  typedef ibfr_t T;
  typedef const ibfr_t *ref;
  static constexpr int HAS_RING = 1, HAS_FIELD = 1, HAS_EUCLI = 0, HAS_ORDER = 1, HAS_FLOAT = 1,
                       HAS_EXACT_DIV = 1, HAS_GCD = 0, HAS_MODP = 0, HAS_CHINEESE = 0,
                       COERCIBLE_TO_LONG = 0, COERCIBLE_TO_DOUBLE = 1, NEED_GC = 1;
  QK_DOMAIN_BY_ADDRESS(ibfr)
};

#endif

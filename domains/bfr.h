/* bfr: big floats, MPFR numbers. A value takes MPFR's default precision
 * when it is initialised and keeps it; every operation rounds with MPFR's
 * default rounding mode, read at each call. The mantissa limbs live on
 * the default heap, one word (the limb count) before the limb pointer. */
#ifndef QK_BFR_H
#define QK_BFR_H

#include <stdio.h>

#include <gmp.h>
#include <mpfr.h>

#include "bz.h"
#include "qk_domain.h"

typedef __mpfr_struct bfr_t;

QK_BEGIN_DECLS

/* Never called: the rounding mode is MPFR's default. */
extern void (*bfr_round)(void);

void bfr_set_precision(u32 p);
/* Raises MPFR's default precision to p bits when it is below. */
void bfr_prec_at_least(mpfr_prec_t p);

/* MPFR's default precision when the kernel starts or is reset, in bits. */
#define QK_RUN_PREC 63
/* Sets MPFR's default precision for what runs next: the kernel's start, a
 * file's coefficient ring, a command's own working precision. */
void bfr_set_run_precision(mpfr_prec_t p);

/* A function that changes MPFR's default precision for its own work saves
 * it on entry and puts it back on its way out. A plain pair, no object
 * with a destructor: a failure jumps past the restore, and the kernel's
 * reset sets the run precision anew. */
static inline mpfr_prec_t bfr_prec_save(void) { return mpfr_get_default_prec(); }
static inline void bfr_prec_restore(mpfr_prec_t saved) { mpfr_set_default_prec(saved); }
void bfr_default_round(void);
void bfr_round_u(void);
void bfr_round_d(void);

void bfr_init(bfr_t *x);
void bfr_init_i(bfr_t *x, long i);
void bfr_init_str(bfr_t *x, const char *s);
void bfr_init_c(bfr_t *x, const bfr_t *y);
void bfr_set_i(bfr_t *x, long i);
void bfr_set_c(bfr_t *x, const bfr_t *y);
/* Strict: +0 is neither positive nor negative. */
int bfr_isNull(const bfr_t *x);
int bfr_isPos(const bfr_t *x);
int bfr_isNeg(const bfr_t *x);
int bfr_isUnit(const bfr_t *x);
int bfr_isEq(const bfr_t *a, const bfr_t *b);
i16 bfr_cmp(const bfr_t *a, const bfr_t *b);
i16 bfr_cmp_i(const bfr_t *a, long i);
i16 bfr_sign(const bfr_t *a);
void bfr_add(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_sub(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_mul(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_div(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_exactdiv(bfr_t *r, const bfr_t *a, const bfr_t *b);
/* The composite operations run in a scope of their own on the default
 * heap, so that their temporaries are gone when they return. */
void bfr_addmul(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c);
void bfr_submul(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c);
void bfr_comb(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c, const bfr_t *d);
void bfr_neg(bfr_t *r, const bfr_t *a);
void bfr_inv(bfr_t *r, const bfr_t *a);
void bfr_pow(bfr_t *r, const bfr_t *a, unsigned long n);
void bfr_gcd(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_rem(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_lcm(bfr_t *r, const bfr_t *a, const bfr_t *b);
u32 bfr_mod(const bfr_t *a, u32 p);
void bfr_dadd(bfr_t *a, const bfr_t *b);
void bfr_dsub(bfr_t *a, const bfr_t *b);
void bfr_dmul(bfr_t *a, const bfr_t *b);
void bfr_ddiv(bfr_t *a, const bfr_t *b);
void bfr_dexactdiv(bfr_t *a, const bfr_t *b);
void bfr_daddmul(bfr_t *r, const bfr_t *a, const bfr_t *b);
void bfr_dsubmul(bfr_t *r, const bfr_t *a, const bfr_t *b);
/* r := r*a + b*c; b and c must not be r. */
void bfr_dcomb(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c);
void bfr_dneg(bfr_t *a);
void bfr_dinv(bfr_t *a);
void bfr_dpow(bfr_t *a, unsigned long n);
void bfr_dgcd(bfr_t *a, const bfr_t *b);
void bfr_drem(bfr_t *a, const bfr_t *b);
void bfr_dlcm(bfr_t *a, const bfr_t *b);
void bfr_in(bfr_t *x, FILE *stream);
void bfr_out(const bfr_t *x, FILE *stream);
bfr_t *bfr_copy_rep(const bfr_t *x);
bfr_t *bfr_copy(const bfr_t *x);
void bfr_set_root(bfr_t *x);
void bfr_mul_2exp(bfr_t *r, const bfr_t *a, unsigned long n);
void bfr_dmul_2exp(bfr_t *a, unsigned long n);
/* A float token (sign, digits, ".", "e"/"E", a sign after the exponent
 * mark); 0 when there is none or MPFR cannot convert the whole token. */
int bfr_read_buff(qk_buff_in *buf, bfr_t *x);
int bfr_read_buff2(qk_buff_in *buf, bfr_t *x);
void bfr_init_bz(bfr_t *x, const bz_t *z);

QK_END_DECLS

QK_DOMAIN_TRAIT_DECLS(bfr)

struct qk_dom_bfr {
  typedef bfr_t T;
  typedef const bfr_t *ref;
  static constexpr int HAS_RING = 1, HAS_FIELD = 1, HAS_EUCLI = 0, HAS_ORDER = 1, HAS_FLOAT = 1,
                       HAS_EXACT_DIV = 1, HAS_GCD = 0, HAS_MODP = 0, HAS_CHINEESE = 0,
                       COERCIBLE_TO_LONG = 0, COERCIBLE_TO_DOUBLE = 1, NEED_GC = 1;
  QK_DOMAIN_BY_ADDRESS(bfr)
};

#endif

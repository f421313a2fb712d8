/* bz: big integers, GMP's integer record. The limbs live on the default
 * heap through GMP's memory functions. The plain operations are GMP calls
 * (inline here); the composite ones are functions of kmod_bz. */
#ifndef QK_BZ_H
#define QK_BZ_H

#include <stdio.h>

#include <gmp.h>

#include "qk_domain.h"

typedef __mpz_struct bz_t;

QK_BEGIN_DECLS

/* ---------------------------------------------- operations that are GMP calls */

static inline void bz_init(bz_t *x) { mpz_init(x); }
static inline void bz_init_i(bz_t *x, long i) { mpz_init_set_si(x, i); }
static inline void bz_init_str(bz_t *x, const char *s) { mpz_init_set_str(x, s, 10); }
static inline void bz_init_c(bz_t *x, const bz_t *y) { mpz_init_set(x, y); }
static inline void bz_set_i(bz_t *x, long i) { mpz_set_si(x, i); }
static inline void bz_set_c(bz_t *x, const bz_t *y) { mpz_set(x, y); }

static inline int bz_isNull(const bz_t *x) { return mpz_sgn(x) == 0; }
/* 0 counts as positive and as negative. */
static inline int bz_isPos(const bz_t *x) { return mpz_sgn(x) >= 0; }
static inline int bz_isNeg(const bz_t *x) { return mpz_sgn(x) <= 0; }
static inline int bz_isUnit(const bz_t *x) { return mpz_cmp_ui(x, 1) == 0; }
static inline int bz_isEq(const bz_t *a, const bz_t *b) { return mpz_cmp(a, b) == 0; }
static inline i16 bz_cmp(const bz_t *a, const bz_t *b) { return qk_sign_i16(mpz_cmp(a, b)); }
static inline i16 bz_cmp_i(const bz_t *a, long i) { return qk_sign_i16(mpz_cmp_si(a, i)); }
static inline i16 bz_sign(const bz_t *a) { return (i16)mpz_sgn(a); }

static inline void bz_add(bz_t *r, const bz_t *a, const bz_t *b) { mpz_add(r, a, b); }
static inline void bz_sub(bz_t *r, const bz_t *a, const bz_t *b) { mpz_sub(r, a, b); }
static inline void bz_mul(bz_t *r, const bz_t *a, const bz_t *b) { mpz_mul(r, a, b); }
/* Truncating quotient and remainder: a = b*q + r, r of the sign of a. */
static inline void bz_div(bz_t *r, const bz_t *a, const bz_t *b) { mpz_tdiv_q(r, a, b); }
static inline void bz_rem(bz_t *r, const bz_t *a, const bz_t *b) { mpz_tdiv_r(r, a, b); }
static inline void bz_exactdiv(bz_t *r, const bz_t *a, const bz_t *b) { mpz_divexact(r, a, b); }
static inline void bz_neg(bz_t *r, const bz_t *a) { mpz_neg(r, a); }
static inline void bz_pow(bz_t *r, const bz_t *a, unsigned long n) { mpz_pow_ui(r, a, n); }
static inline void bz_gcd(bz_t *r, const bz_t *a, const bz_t *b) { mpz_gcd(r, a, b); }
/* The residue in [0, p). */
static inline u32 bz_mod(const bz_t *a, u32 p) { return (u32)mpz_fdiv_ui(a, p); }

static inline void bz_dadd(bz_t *a, const bz_t *b) { mpz_add(a, a, b); }
static inline void bz_dsub(bz_t *a, const bz_t *b) { mpz_sub(a, a, b); }
static inline void bz_dmul(bz_t *a, const bz_t *b) { mpz_mul(a, a, b); }
static inline void bz_ddiv(bz_t *a, const bz_t *b) { mpz_tdiv_q(a, a, b); }
static inline void bz_drem(bz_t *a, const bz_t *b) { mpz_tdiv_r(a, a, b); }
static inline void bz_dexactdiv(bz_t *a, const bz_t *b) { mpz_divexact(a, a, b); }
static inline void bz_dneg(bz_t *a) { mpz_neg(a, a); }
static inline void bz_dpow(bz_t *a, unsigned long n) { mpz_pow_ui(a, a, n); }
static inline void bz_dgcd(bz_t *a, const bz_t *b) { mpz_gcd(a, a, b); }

/* ------------------------------------------------- operations that are functions */

/* r := a + b*c; r must not be a. */
void bz_addmul(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c);
/* r := a - b*c; r must not be a. */
void bz_submul(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c);
/* r := a*b + c*d; any operand may be r. */
void bz_comb(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c, const bz_t *d);
void bz_inv(bz_t *r, const bz_t *a);
/* r := a*b / gcd(a, b), of the sign of a*b; a and b not both 0. */
void bz_lcm(bz_t *r, const bz_t *a, const bz_t *b);
void bz_daddmul(bz_t *r, const bz_t *a, const bz_t *b);
void bz_dsubmul(bz_t *r, const bz_t *a, const bz_t *b);
/* r := r*a + b*c; b and c must not be r. */
void bz_dcomb(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c);
void bz_dinv(bz_t *a);
void bz_dlcm(bz_t *a, const bz_t *b);
void bz_in(bz_t *z, FILE *stream);
void bz_out(const bz_t *z, FILE *stream);
bz_t *bz_copy_rep(const bz_t *z);
bz_t *bz_copy(const bz_t *z);
void bz_set_root(bz_t *z);
int bz_read_buff(qk_buff_in *buf, bz_t *z);

int bz_erreurArith(void);
void bz_reset_erreurArith(void);

/* One Chinese-remaindering step: a := (a*v + r*u) mod M, in 1..M, where
 * M = m*p, u = s*m, v = t*p and s*m + t*p = 1. */
void bz_chineese(bz_t *a, const bz_t *u, const bz_t *r, const bz_t *v, const bz_t *M);
void bz_chineese_ui(bz_t *a, const bz_t *u, u32 r, const bz_t *v, const bz_t *M);

/* 1 when z is even (0 included). */
i32 bz_even(const bz_t *z);

/* The sign of a*2^ea - b*2^eb, the exponents of either sign. What it
 * costs follows the sizes of a and b, not the exponents: only operands
 * whose leading bits stand at the same place are shifted, by at most
 * their difference in size. */
i16 bz_cmp_2exp(const bz_t *a, i64 ea, const bz_t *b, i64 eb);

QK_END_DECLS

QK_DOMAIN_TRAIT_DECLS(bz)

struct qk_dom_bz {
  typedef bz_t T;
  typedef const bz_t *ref;
  static constexpr int HAS_RING = 1, HAS_FIELD = 0, HAS_EUCLI = 1, HAS_ORDER = 1, HAS_FLOAT = 0,
                       HAS_EXACT_DIV = 1, HAS_GCD = 1, HAS_MODP = 1, HAS_CHINEESE = 1,
                       COERCIBLE_TO_LONG = 0, COERCIBLE_TO_DOUBLE = 0, NEED_GC = 1;
  QK_DOMAIN_BY_ADDRESS(bz)
};

#endif

/* br: big rationals, GMP's rational record (numerator, denominator). The
 * arithmetic is GMP's and keeps canonical operands canonical; the
 * piecewise initialisers store what they are given. The readers keep the
 * text's fraction but never a zero or negative denominator. */
#ifndef QK_BR_H
#define QK_BR_H

#include <stdio.h>

#include <gmp.h>

#include "bz.h"
#include "qk_domain.h"

typedef __mpq_struct br_t;

QK_BEGIN_DECLS

void br_init(br_t *q);
void br_init_i(br_t *q, long i);
void br_init_bz(br_t *q, const bz_t *z);
void br_init_str(br_t *q, const char *s);
void br_init_c(br_t *q, const br_t *r);
void br_set_i(br_t *q, long i);
void br_set_c(br_t *q, const br_t *r);
/* Sign tests look at the numerator: 0 counts as positive and negative. */
int br_isNull(const br_t *q);
int br_isPos(const br_t *q);
int br_isNeg(const br_t *q);
int br_isUnit(const br_t *q);
int br_isEq(const br_t *a, const br_t *b);
i16 br_cmp(const br_t *a, const br_t *b);
i16 br_cmp_i(const br_t *q, long i);
i16 br_sign(const br_t *q);
void br_add(br_t *r, const br_t *a, const br_t *b);
void br_sub(br_t *r, const br_t *a, const br_t *b);
void br_mul(br_t *r, const br_t *a, const br_t *b);
void br_div(br_t *r, const br_t *a, const br_t *b);
void br_exactdiv(br_t *r, const br_t *a, const br_t *b);
/* r := a + b*c and a - b*c; r must not be a. */
void br_addmul(br_t *r, const br_t *a, const br_t *b, const br_t *c);
void br_submul(br_t *r, const br_t *a, const br_t *b, const br_t *c);
void br_comb(br_t *r, const br_t *a, const br_t *b, const br_t *c, const br_t *d);
void br_neg(br_t *r, const br_t *a);
void br_inv(br_t *r, const br_t *a);
void br_pow(br_t *r, const br_t *a, unsigned long n);
void br_gcd(br_t *r, const br_t *a, const br_t *b);
void br_rem(br_t *r, const br_t *a, const br_t *b);
void br_lcm(br_t *r, const br_t *a, const br_t *b);
u32 br_mod(const br_t *a, u32 p);
void br_dadd(br_t *a, const br_t *b);
void br_dsub(br_t *a, const br_t *b);
void br_dmul(br_t *a, const br_t *b);
void br_ddiv(br_t *a, const br_t *b);
void br_dexactdiv(br_t *a, const br_t *b);
void br_daddmul(br_t *r, const br_t *a, const br_t *b);
void br_dsubmul(br_t *r, const br_t *a, const br_t *b);
/* r := r*a + b*c; b and c must not be r. */
void br_dcomb(br_t *r, const br_t *a, const br_t *b, const br_t *c);
void br_dneg(br_t *a);
void br_dinv(br_t *a);
void br_dpow(br_t *a, unsigned long n);
void br_dgcd(br_t *a, const br_t *b);
void br_drem(br_t *a, const br_t *b);
void br_dlcm(br_t *a, const br_t *b);
void br_in(br_t *q, FILE *stream);
void br_out(const br_t *q, FILE *stream);
br_t *br_copy_rep(const br_t *q);
br_t *br_copy(const br_t *q);
void br_set_root(br_t *q);
void br_numinit_str(br_t *q, const char *s);
void br_numinit_bz(br_t *q, const bz_t *z);
void br_deninit_str(br_t *q, const char *s);
void br_deninit_bz(br_t *q, const bz_t *z);
/* These two initialise r; the numerator alone is scaled. */
void br_mul_2exp(br_t *r, const br_t *a, unsigned long n);
void br_mul_ui(br_t *r, const br_t *a, unsigned long u);
void br_dmul_2exp(br_t *a, unsigned long n);
int br_read_buff(qk_buff_in *buf, br_t *q);

QK_END_DECLS

QK_DOMAIN_TRAIT_DECLS(br)

struct qk_dom_br {
  typedef br_t T;
  typedef const br_t *ref;
  static constexpr int HAS_RING = 1, HAS_FIELD = 1, HAS_EUCLI = 0, HAS_ORDER = 1, HAS_FLOAT = 0,
                       HAS_EXACT_DIV = 1, HAS_GCD = 0, HAS_MODP = 1, HAS_CHINEESE = 1,
                       COERCIBLE_TO_LONG = 0, COERCIBLE_TO_DOUBLE = 0, NEED_GC = 1;
  QK_DOMAIN_BY_ADDRESS(br)
};

#endif

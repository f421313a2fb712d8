/* Dense univariate polynomials modulo a word-size prime: arithmetic,
 * products, series inversion, division, gcds, resultants, square-free
 * factorisation. Records are sized by their callers and never grow. */
#ifndef QK3_UP_ZP_H
#define QK3_UP_ZP_H

#include "qk3_zp.h"

#ifdef QK_WITH_ZNPOLY
#include <zn_poly/zn_poly.h>
#endif

QK_BEGIN_DECLS

typedef struct {
  zp *coeffs; /* alloc slots in the session's heap, ascending degree */
  i32 degree; /* -1 for the zero polynomial; coeffs[degree] != 0 */
  i32 alloc;
  zp_session zp_s;
#ifdef QK_WITH_ZNPOLY
  zn_mod_struct zn_mod;
#endif
} qk3_up_zp;

/* ------------------------------------------------ construction, access */
void qk3_up_zp_init2(qk3_up_zp *p, const zp_session *zs, i32 n, qk3_session *s);
void qk3_up_zp_init_copy(qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s);
void qk3_up_zp_attach(qk3_up_zp *p, const zp_session *zs, i32 n, i32 d, zp *c);
void qk3_up_zp_set_coeff(qk3_up_zp *p, i32 i, u32 c);
u32 qk3_up_zp_get_coeff(const qk3_up_zp *p, i32 i);
void qk3_up_zp_set(qk3_up_zp *p, const qk3_up_zp *q);
void qk3_up_zp_set_to_one(qk3_up_zp *p);

/* --------------------------------------------------- linear operations */
void qk3_up_zp_neg(qk3_up_zp *p, const qk3_up_zp *q);
void qk3_up_zp_dneg(qk3_up_zp *p);
void qk3_up_zp_dnormalize(qk3_up_zp *p);
void qk3_up_zp_scalar_mul(qk3_up_zp *p, const qk3_up_zp *q, u32 c);
void qk3_up_zp_dscalar_mul(qk3_up_zp *p, u32 c);
void qk3_up_zp_left_shift(qk3_up_zp *p, const qk3_up_zp *q, i32 k);
void qk3_up_zp_add(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b);
void qk3_up_zp_sub(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b);
void qk3_up_zp_dadd(qk3_up_zp *p, const qk3_up_zp *q);
void qk3_up_zp_dsub(qk3_up_zp *p, const qk3_up_zp *q);
void qk3_up_zp_submul(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *c, qk3_session *s);
void qk3_up_zp_mul_add_mul(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *c,
                           const qk3_up_zp *d, qk3_session *s);
void qk3_up_zp_dcomb(qk3_up_zp *p, const qk3_up_zp *q, u32 c, i32 k);
void qk3_up_zp_dadd_scalarmul_shift(qk3_up_zp *p, const qk3_up_zp *q, u32 c, i32 k);
void qk3_up_zp_prem(qk3_up_zp *R, const qk3_up_zp *U, const qk3_up_zp *V, qk3_session *s);

/* ------------------------------ evaluation, derivative, reversal, output */
u32 qk3_up_zp_eval(const qk3_up_zp *p, u32 x);
void qk3_up_zp_diff(qk3_up_zp *p, const qk3_up_zp *q);
void qk3_up_zp_revert(qk3_up_zp *p, const qk3_up_zp *q, i32 n);
void qk3_up_zp_out(const qk3_up_zp *p, const char *var);

/* ------------------------------------------ products, inverse, division */
void qk3_up_zp_mul(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
void qk3_up_zp_mul_trunc(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, i32 n, qk3_session *s);
void qk3_invert_mod_pow(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s);
void qk3_up_zp_divrem(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
void qk3_up_zp_divexact(qk3_up_zp *quo, const qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s);
void qk3_up_zp_ddivexact(qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s);

/* The building blocks of the above. */
i32 log_binaire_up(i32 n);
i32 log_binaire_inf(i32 n);
i32 int_sup_div(i32 a, i32 b);
void up_zp_2_mp(mp_limb_t *r, const zp *a, i32 d);
void mp_2_up_zp(qk3_up_zp *r, const mp_limb_t *m, i32 n);
void qk3_up_zp_mul_qk(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, i32 n, qk3_session *s);
#ifdef QK_WITH_ZNPOLY
void qk3_up_zp_mul_znp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
void qk3_up_zp_mul_trunc_znp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, i32 n, qk3_session *s);
void qk3_up_zp_mul_znp_ori(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
void qk3_invert_mod_pow_znp(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s);
#endif
void qk3_invert_mod_pow_qk(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s);
void qk3_invert_mod_pow_qk_ori(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s);
void qk3_invert_mod_pow_qk_bug(qk3_up_zp *g, const qk3_up_zp *f, i32 l, qk3_session *s);
void qk3_up_zp_divrem_qk(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
void qk3_up_zp_divrem_qk3(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                          qk3_session *s);
i32 _internal_array_zp_euclidean_div(zp *quo, zp *rem, const zp *a, i32 da, const zp *b, i32 db,
                                     const zp_session *zs, qk3_session *s);
/* deg a = deg b + 1 >= 2: quo = a div b (degree 1) and rem = scale * (a mod b)
 * in one pass; ilc is 1/lc(b) when the caller has it, else 0; either output
 * may be null; rem may be a, not b. */
void qk3_up_zp_divrem_q1(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b, u32 ilc,
                         u32 scale);
void qk3_up_zp_divrem_newton(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                             qk3_session *s);
void qk3_up_zp_divrem_eucl(qk3_up_zp *quo, qk3_up_zp *rem, const qk3_up_zp *a, const qk3_up_zp *b,
                           qk3_session *s);
void verif(const qk3_up_zp *quo, const qk3_up_zp *rem, const qk3_up_zp *A, const qk3_up_zp *B, qk3_session *s);

/* Division switch-over: Newton division from these degrees on. */
#define QK3_DIV_NEWTON_DIVISOR 150
#define QK3_DIV_NEWTON_DIVIDEND 300

/* --------------------------------- gcd, resultant, square-free factors */
/* Half-gcd once both degrees exceed this. */
#define QK3_GCD_HALF_THRESHOLD 50
/* The half-gcd runs its division steps one by one on operands of at most
 * this degree (the same steps its recursion would take). */
#define QK3_HGCD_EUCLID_DEGREE 128
/* The resultant value alone crosses the remainder sequence in half-gcd
 * jumps while the larger degree exceeds this. */
#define QK3_RES_HALF_DEGREE 1024

void qk3_up_zp_gcd(qk3_up_zp *r, const qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s);
void qk3_up_zp_gcd_eucl(qk3_up_zp *r, const qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s);
void qk3_up_zp_gcd_half(qk3_up_zp *G, const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s);
void qk3_up_zp_gcdext_half(qk3_up_zp *U, qk3_up_zp *V, qk3_up_zp *G, const qk3_up_zp *P, const qk3_up_zp *Q,
                           qk3_session *s);
i32 qk3_up_zp_hgcd(qk3_up_zp *A, qk3_up_zp *B, qk3_up_zp *C, qk3_up_zp *D, qk3_up_zp *a, qk3_up_zp *b, i32 k,
                   qk3_session *s);
qk3_up_zp *fleche_haut(const qk3_up_zp *p, i32 n, qk3_session *s);
void qk3_up_zp_invert_modp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
void qk3_up_zp_invert_modp_eucl(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s);
u32 qk3_up_zp_resultant(qk3_up_zp *sres, const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s);
u32 qk3_up_zp_resultant_qk(qk3_up_zp *sres, const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s);
u32 qk3_up_zp_fast_resultant(const qk3_up_zp *P, const qk3_up_zp *Q, qk3_session *s);
void qk3_up_zp_dsfp(qk3_up_zp *p, qk3_session *s);
i32 qk3_up_zp_sf_factorization(qk3_up_zp *F, const qk3_up_zp *f, qk3_session *s);
/* The square-free factors of positive degree, monic, by increasing
 * multiplicity: F[k] a new record of the session's heap (capacity its
 * degree + 1), mult[k] its multiplicity; returns their number k. The
 * caller gives room for the number of distinct multiplicities m, which
 * m (m + 1) / 2 <= deg f bounds. */
i32 qk3_up_zp_sf_factors(qk3_up_zp **F, i32 *mult, const qk3_up_zp *f, qk3_session *s);
i32 qk3_up_zp_sf_factorization_ok(qk3_up_zp *F, const qk3_up_zp *f, qk3_session *s);
void qk3_up_zp_dmod(qk3_up_zp *p, const qk3_up_zp *q, qk3_session *s);
void qk3_up_zp_mul_modp(qk3_up_zp *r, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m, qk3_session *s);
void qk3_up_zp_dmul_modp(qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m, qk3_session *s);
void qk3_up_zp_daddmul_mod(qk3_up_zp *p, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *m,
                           qk3_session *s);
void qk3_up_zp_pow(qk3_up_zp *r, const qk3_up_zp *q, i32 e, qk3_session *s);
void qk3_up_zp_gcd_qk(qk3_up_zp *r, const qk3_up_zp *pp, const qk3_up_zp *qq, qk3_session *s);
i32 _internal_array_zp_dgcd(zp **pa, i32 da, zp **pb, i32 db, const zp_session *zs, qk3_session *s);
void verif_ext_gcd(const qk3_up_zp *U, const qk3_up_zp *V, const qk3_up_zp *G, const qk3_up_zp *pp,
                   const qk3_up_zp *qq, qk3_session *s);

QK_END_DECLS

#endif

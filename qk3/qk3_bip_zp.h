/* Dense bivariate polynomials modulo p: rows in Y indexed by the power of
 * X; subresultants in X, resultants by evaluation and interpolation. */
#ifndef QK3_BIP_ZP_H
#define QK3_BIP_ZP_H

#include "qk3_up_zp.h"

QK_BEGIN_DECLS

typedef struct {
  qk3_up_zp *coeffs; /* row i: the coefficient of X^i */
  i32 degree;        /* in X; -1 for zero */
  /* Each row is a polynomial in Y of degree at most ydeg. For example, ydeg = 3 gives rows of 4
     coefficients, for Y^0 to Y^3. */
  i32 ydeg;          /* rows of init2 hold ydeg + 1 coefficients */
  /* Row i holds the coefficient of X^i, so a polynomial fits here only while its degree in X is at
     most alloc - 1. */
  i32 alloc;         /* rows */
  zp_session zp_s;
} qk3_bip_zp;

/* Because qn vanishes at every point already used, adding any multiple of qn to an interpolant
   leaves its values at those earlier points unchanged. */
typedef struct {
  qk3_up_zp qn; /* product of (Y - x) over the points used */
  u32 *points;
  i32 points_alloc;
} interpol_session_zp;

/* Reads the stored field without rescanning the rows, so the result is only as current as the last
   call that set degree. A zero polynomial reports -1. */
static inline i32 qk3_bip_zp_degree(const qk3_bip_zp *P) { return P->degree; }

void qk3_bip_zp_init2(qk3_bip_zp *P, const zp_session *zp, i32 nx, i32 ny, qk3_session *s);
void qk3_bip_zp_init_copy(qk3_bip_zp *P, const qk3_bip_zp *Q, qk3_session *s);
void qk3_bip_zp_set_coeff(qk3_bip_zp *P, i32 i, const qk3_up_zp *q);
qk3_up_zp *qk3_bip_zp_get_coeff(const qk3_bip_zp *P, i32 i);
void qk3_bip_zp_set(qk3_bip_zp *P, const qk3_bip_zp *Q);
void qk3_bip_zp_scalar_mul(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, qk3_session *s);
void qk3_bip_zp_specialize(qk3_up_zp *r, const qk3_bip_zp *P, u32 y);
void qk3_bip_zp_dcomb_s(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, i32 k, qk3_session *s);
void qk3_bip_zp_dcomb(qk3_bip_zp *P, const qk3_bip_zp *Q, const qk3_up_zp *c, i32 k, qk3_session *s);
void qk3_bip_zp_prem(qk3_bip_zp *R, const qk3_bip_zp *U, const qk3_bip_zp *V, qk3_session *s);
void qk3_bip_zp_dot_divexact_coeffs(qk3_bip_zp *R, const qk3_bip_zp *A, const qk3_up_zp *c, qk3_session *s);
/* Subresultants are taken with X as the main variable, and their coefficients are polynomials in
   Y. R is therefore univariate, a polynomial in Y, like the resultant in X. */
i32 qk3_bip_zp_subresultants(qk3_bip_zp **S, qk3_up_zp *R, const qk3_bip_zp *P, const qk3_bip_zp *Q,
                             qk3_session *s);
void qk3_bip_zp_left_shift(qk3_bip_zp *P, const qk3_bip_zp *Q, i32 k);
void qk3_bip_zp_add(qk3_bip_zp *P, const qk3_bip_zp *A, const qk3_bip_zp *B);
void qk3_bip_zp_sub(qk3_bip_zp *P, const qk3_bip_zp *A, const qk3_bip_zp *B);
qk3_bip_zp *qk3_bip_zp_diff_main(const qk3_bip_zp *P, qk3_session *s);
qk3_bip_zp *qk3_bip_zp_diff_second(const qk3_bip_zp *P, qk3_session *s);
void qk3_bip_zp_out(const qk3_bip_zp *P, const char *x, const char *y);
void qk3_bip_zp_set_root(qk3_bip_zp *P, i32 h);

void bip_zp_resultant(qk3_up_zp *res, const qk3_bip_zp *P, const qk3_bip_zp *Q, const zp_session *zp,
                      u32 sqfree, qk3_session *s);
i32 bip_zp_resultant_dres1(qk3_up_zp *res, const qk3_bip_zp *P, const qk3_bip_zp *Q, const zp_session *zp,
                           u32 sqfree, qk3_session *s);
i32 bip_zp_resultant_special(qk3_up_zp *res, qk3_bip_zp *S1, const qk3_bip_zp *P, const qk3_bip_zp *Q,
                             const zp_session *zp, u32 sqfree, qk3_session *s);

void interpol_session_zp_init(interpol_session_zp *I, i32 n, const zp_session *zp, qk3_session *s);
void interpol_session_zp_increase_qn(interpol_session_zp *I, u32 x);
i32 incremental_interpolate_zp(qk3_up_zp *R, u32 x, u32 r, interpol_session_zp *I);
i32 incremental_interpolate_2_zp(qk3_up_zp *R, u32 x, u32 r, u32 d, const qk3_up_zp *q);
void interpol_session_zp_set_root(interpol_session_zp *I, i32 h);

QK_END_DECLS

#endif

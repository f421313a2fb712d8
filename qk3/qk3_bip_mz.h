/* Dense bivariate integer polynomials of the engine, their reduction
 * modulo p and the multi-modular resultant in X. */
#ifndef QK3_BIP_MZ_H
#define QK3_BIP_MZ_H

#include "qk3_bip_zp.h"
#include "qk3_up_mz.h"

QK_BEGIN_DECLS

typedef struct {
  qk3_up_mz *coeffs; /* row i: the coefficient of X^i */
  i32 degree;        /* in X; -1 for zero */
  i32 ydeg;          /* rows of init2 hold ydeg + 1 coefficients */
  i32 alloc;         /* rows */
} qk3_bip_mz;

void qk3_bip_mz_init2(qk3_bip_mz *P, i32 nx, i32 ny, qk3_session *s);
void qk3_bip_mz_init_copy(qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s);
i32 qk3_bip_mz_maxdeg_coeffs(const qk3_bip_mz *P);
void qk3_bip_mz_set_coeff(qk3_bip_mz *P, i32 i, const qk3_up_mz *q);
qk3_up_mz *qk3_bip_mz_get_coeff(const qk3_bip_mz *P, i32 i);
void qk3_bip_mz_set(qk3_bip_mz *P, const qk3_bip_mz *Q);
void qk3_bip_mz_dscalar_mul(qk3_bip_mz *P, mpz_srcptr c);
void qk3_bip_mz_left_shift(qk3_bip_mz *P, const qk3_bip_mz *Q, i32 k);
void qk3_bip_mz_add(qk3_bip_mz *P, const qk3_bip_mz *A, const qk3_bip_mz *B);
void qk3_bip_mz_sub(qk3_bip_mz *P, const qk3_bip_mz *A, const qk3_bip_mz *B);
qk3_bip_mz *qk3_bip_mz_diff_main(const qk3_bip_mz *P, qk3_session *s);
/* The k-th derivative in X (k >= 1) in one pass: row i - k is row i times
 * i (i - 1) ... (i - k + 1). */
qk3_bip_mz *qk3_bip_mz_diff_main_k(const qk3_bip_mz *P, i32 k, qk3_session *s);
qk3_bip_mz *qk3_bip_mz_diff_second(const qk3_bip_mz *P, qk3_session *s);
void qk3_bip_mz_out(const qk3_bip_mz *P, const char *x, const char *y);
void qk3_bip_mz_set_root(qk3_bip_mz *P, i32 h);

void bip_mz_2_bip_zp(qk3_bip_zp *R, const qk3_bip_mz *A, const zp_session *zp, qk3_session *s);
void bip_mz_resultant_zp(qk3_up_zp *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                         u32 sqfree, qk3_session *s);
i32 bip_mz_resultant_dres1_zp(qk3_up_zp *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                              u32 sqfree, qk3_session *s);
i32 bip_mz_resultant_special_zp(qk3_up_zp *res, qk3_bip_zp *S1, const qk3_bip_mz *P, const qk3_bip_mz *Q,
                                const zp_session *zp, u32 sqfree, qk3_session *s);
void qk3_up_zp_normalize(qk3_up_zp *p);
void chinese_mq_2_up_mz(qk3_up_mz *R, const chinese_mq *C, i32 n);
qk3_up_mz *qk3_bip_mz_resultant(const qk3_bip_mz *P, const qk3_bip_mz *Q, u32 sqfree, qk3_session *s);

QK_END_DECLS

#endif

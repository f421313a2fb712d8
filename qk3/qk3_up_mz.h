/* Dense univariate integer polynomials of the engine, and the
 * multi-modular gcd and square-free part of integer arrays. */
#ifndef QK3_UP_MZ_H
#define QK3_UP_MZ_H

#include "../runtime/qk_bits.h"
#include "qk3_chinese.h"

QK_BEGIN_DECLS

typedef struct {
  __mpz_struct *coeffs; /* alloc integers, ascending degree */
  i32 degree;           /* -1 for zero; coeffs[degree] != 0 */
  i32 alloc;
} qk3_up_mz;

void qk3_up_mz_init2(qk3_up_mz *p, i32 n, qk3_session *s);
void qk3_up_mz_init_copy(qk3_up_mz *p, const qk3_up_mz *q, qk3_session *s);
void qk3_up_mz_attach(qk3_up_mz *p, i32 n, i32 d, __mpz_struct *c);
void qk3_up_mz_set_coeff(qk3_up_mz *p, i32 i, mpz_srcptr c);
mpz_ptr qk3_up_mz_get_coeff(const qk3_up_mz *p, i32 i);
void qk3_up_mz_set(qk3_up_mz *p, const qk3_up_mz *q);
void qk3_up_mz_neg(qk3_up_mz *p, const qk3_up_mz *q);
void qk3_up_mz_scalar_mul(qk3_up_mz *p, const qk3_up_mz *q, mpz_srcptr c);
void qk3_up_mz_dscalar_mul(qk3_up_mz *p, mpz_srcptr c);
void qk3_up_mz_add(qk3_up_mz *p, const qk3_up_mz *a, const qk3_up_mz *b);
void qk3_up_mz_sub(qk3_up_mz *p, const qk3_up_mz *a, const qk3_up_mz *b);
void qk3_up_mz_dadd(qk3_up_mz *p, const qk3_up_mz *q);
void qk3_up_mz_left_shift(qk3_up_mz *p, const qk3_up_mz *q, i32 k);
void qk3_up_mz_diff(qk3_up_mz *p, const qk3_up_mz *q);
void qk3_up_mz_out(const qk3_up_mz *p, const char *var);
void qk3_up_mz_set_root(qk3_up_mz *p, i32 h);

/* Bits of the largest absolute value among a[0..d]: the size bounds
 * that cap the number of primes of a lifting. */
static inline u64 array_mz_max_bits(const __mpz_struct *a, i32 d) {
  return qk_mpz_max_bits(a, d < 0 ? 0 : (u64)d + 1);
}

/* Multi-modular gcd and square-free part of integer arrays. */
i32 array_mz_gcd(array_mz G, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db);
i32 _i_qk3_up_mz_gcd(array_mz G, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db);
i32 qk3_up_mz_gcd(array_mz *out, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db);
void _i_qk3_up_mz_remove_content(array_mz a, i32 d);
i32 _i_qk3_up_mz_diff(array_mz r, const __mpz_struct *a, i32 d);
i32 _i_qk3_up_mz_drem(array_mz q, array_mz a, i32 da, const __mpz_struct *b, i32 db);
i32 _i_qk3_up_mz_sfp(array_mz f, i32 d);
i32 qk3_up_mz_sfp(array_mz *out, const __mpz_struct *f, i32 d);

QK_END_DECLS

#endif

/* Rational coefficient arrays of the bivariate engine: registration and
 * clearing of denominators. */
#ifndef QK3_ARRAY_MQ_H
#define QK3_ARRAY_MQ_H

#include "../qk3/qk3_zp.h"

QK_BEGIN_DECLS

typedef __mpq_struct *array_mq; /* coefficient of x^i at index i */

void array_mq_set_root(array_mq a, i32 n, i32 h);
/* den := the least common denominator of a[0..d] (initialised here). */
void array_mq_get_den(mpz_ptr den, const __mpq_struct *a, i32 d);
/* z[i] := numerator(a[i]) * (den / denominator(a[i])) for i = 0..d. */
void array_mz_from_mq(array_mz z, const __mpq_struct *a, mpz_srcptr den, i32 d);

QK_END_DECLS

#endif

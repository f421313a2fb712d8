/* The half of the extended Euclid behind every rational reconstruction,
 * on GMP integers so that the kernel and the engine share it. */
#ifndef QK_RATRECON_H
#define QK_RATRECON_H

#include <gmp.h>

#include "qk_types.h"

QK_BEGIN_DECLS

/* Floor-division steps on the remainders (r0, r1) and their cofactors
 * (s0, s1), which keep r_i = s_i u mod M when it holds at the start,
 * until r1 = 0 or |r1| < N, or, with s_bound, |s1| >= N. */
void qk_half_gcdext(mpz_ptr r0, mpz_ptr r1, mpz_ptr s0, mpz_ptr s1, mpz_srcptr N, int s_bound);

QK_END_DECLS

#endif

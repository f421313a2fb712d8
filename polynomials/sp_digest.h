/* A digest of an integer basis, which seeds the walks of primes that the
 * basis cannot aim at (runtime/qkprime.h). */
#ifndef QK_SP_DIGEST_H
#define QK_SP_DIGEST_H

#include "qk_sp.h"

QK_BEGIN_DECLS

/* Every coefficient and every exponent over the ring's variables, in
 * list and term order. */
u64 list_smp_bz_digest(const list_smp_bz *G);

QK_END_DECLS

#endif

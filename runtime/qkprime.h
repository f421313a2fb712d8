/* Word primes: primality below 2^32, and primes drawn by a walk seeded
 * with a digest of an input. A computation modulo a fixed prime can be
 * aimed at: an input built on that prime degenerates modulo it. A drawn
 * prime is one among the 50,697,537 primes in [2^30, 2^31), each as
 * likely, chosen by the input's own digest: to hit it an input would
 * have to be built against the digest. */
#ifndef QK_PRIME_H
#define QK_PRIME_H

#include <gmp.h>

#include "qk_types.h"

/* The primes qk_draw_prime31 chooses from. */
#define QK_DRAWN_PRIMES 50697537u
/* Every drawn prime lies below it: a bound that excludes none. */
#define QK_DRAWN_PRIMES_END 0x80000000u

QK_BEGIN_DECLS

/* Whether n is prime; exact for every u32. */
int qk_u32_is_prime(u32 n);

/* Absorbs a word, an integer into the digest *h. */
void qk_digest_u64(u64 *h, u64 w);
void qk_digest_mpz(u64 *h, mpz_srcptr z);

/* The walk's next prime, uniform among the primes in [2^30, 2^31): it
 * fits 31 bits, as the lzp arithmetic needs. Consecutive draws are
 * independent, so one may repeat. */
u32 qk_draw_prime31(u64 *walk);

/* A prime the input cannot aim at: the walk's next prime below bound
 * that is none of taken[0..n_taken) (taken may be null when n_taken is
 * 0). The primes passed over are drawn all the same, so the walk's
 * sequence depends on the seed and the exclusion only. bound is above
 * 2^30 + 3: a draw is then sure to end. */
u32 qk_draw_prime31_unaimed(u64 *walk, u32 bound, const u32 *taken, u32 n_taken);

QK_END_DECLS

#endif

/* Seeded pseudo-random draws (splitmix64): a run with one seed repeats,
 * whatever the platform's C library. */
#ifndef QK_RAND_H
#define QK_RAND_H

#include "qk_types.h"

/* The solver generator's seed at load and after a host reset. */
#define QK_ZD_RAND_SEED 0x5eed0f0a11c0ffeeull

QK_BEGIN_DECLS

/* Advances *state and returns its next 64-bit draw. */
u64 qk_splitmix64(u64 *state);

/* Uniform in [1, n-1] from the draws of *state; n >= 2. */
u32 qk_rand_nonzero(u64 *state, u32 n);

/* The solver's own generator, one sequence for the process. */
void qk_zd_rand_seed(u64 seed);
/* Uniform in [1, n-1]; n >= 2. */
u32 qk_zd_rand_nonzero(u32 n);

QK_END_DECLS

#endif

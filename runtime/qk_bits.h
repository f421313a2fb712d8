/* Bit sizes behind the bounds of the kernel and of the engine, written
 * once here, the lowest layer both reach. */
#ifndef QK_BITS_H
#define QK_BITS_H

#include <gmp.h>

#include "qk_types.h"

QK_BEGIN_DECLS

/* Smallest k with 2^k >= n: 0 for n <= 1, 64 above 2^63. */
static inline u32 qk_log2_up(u64 n) { return n <= 1 ? 0 : 64 - (u32)__builtin_clzll(n - 1); }

/* The largest mpz_sizeinbase(a[i], 2) over a[0..n-1]: 0 for n = 0, and a
 * zero counts one bit, as GMP sizes it. */
static inline u64 qk_mpz_max_bits(const __mpz_struct *a, u64 n) {
  u64 b = 0;
  for (u64 i = 0; i < n; i++) {
    u64 t = mpz_sizeinbase(&a[i], 2);
    if (t > b) b = t;
  }
  return b;
}

QK_END_DECLS

#endif

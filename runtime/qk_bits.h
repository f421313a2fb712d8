/* Bit sizes behind the bounds of the kernel and of the engine, written
 * once here, the lowest layer both reach. */
#ifndef QK_BITS_H
#define QK_BITS_H

#include <gmp.h>

#include "qk_checked.h"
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

/* n as an i64 bit count, held at INT64_MAX. */
static inline i64 qk_bits_i64(u64 n) { return n > (u64)INT64_MAX ? INT64_MAX : (i64)n; }

/* An upper bound on -log2 of the distance between two distinct complex
 * roots of a nonzero integer polynomial f of degree d with coefficients
 * below 2^tau: Mahler's sep >= sqrt(3) d^-(d+2)/2 M^(1-d), M <= ||f||_2 <=
 * sqrt(d+1) 2^tau (for f not square-free, of its square-free part, whose
 * measure is at most M), gives (d-1) tau + (2d+1)/2 log2(d+1), below
 * (d-1) tau + (d+1) ceil(log2(d+1)). 0 for d < 2, held at INT64_MAX. */
static inline i64 qk_root_sep_bits(u64 d, u64 tau) {
  if (d < 2) return 0;
  const i64 n = qk_bits_i64(d), lg = (i64)qk_log2_up((u64)n + 1);
  return qk_i64_sat_add(qk_i64_sat_mul(n - 1, qk_bits_i64(tau)), qk_i64_sat_mul(qk_i64_sat_add(n, 1), lg));
}

/* An upper bound on -log2 |g(a)| for a root a of f (degree d >= 1,
 * coefficients below 2^tf) where g (degree dg, below 2^tg) does not
 * vanish. g(a) is a root of R(y) = Res_x(f, y - g), of degree d with
 * M(R) <= ||g||_1^d M(f)^dg and coefficients at most 2^d M(R); a nonzero
 * root of R is above 1/(1 + max |R_i|). That stays below the separation
 * bound of degree d + dg + 1 and size tf + tg + 1. */
static inline i64 qk_root_value_bits(u64 d, u64 tf, u64 dg, u64 tg) {
  const i64 n = qk_i64_sat_add(qk_i64_sat_add(qk_bits_i64(d), qk_bits_i64(dg)), 1);
  const i64 t = qk_i64_sat_add(qk_i64_sat_add(qk_bits_i64(tf), qk_bits_i64(tg)), 1);
  return qk_root_sep_bits((u64)n, (u64)t);
}

QK_END_DECLS

#endif

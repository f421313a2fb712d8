/* Exponent, bit-count and precision sums that must not wrap: MPFR's
 * exponents reach +-2^62 under a widened range, and an error bound handed
 * from one routine to another may be anything a long holds. Each stores
 * the exact result and returns 1 when it fits in i64; otherwise it
 * returns 0 and *r is not to be read. */
#ifndef QK_CHECKED_H
#define QK_CHECKED_H

#include "qk_types.h"

static inline int qk_i64_add(i64 *r, i64 a, i64 b) { return !__builtin_add_overflow(a, b, r); }
static inline int qk_i64_sub(i64 *r, i64 a, i64 b) { return !__builtin_sub_overflow(a, b, r); }
static inline int qk_i64_mul(i64 *r, i64 a, i64 b) { return !__builtin_mul_overflow(a, b, r); }

/* a + b and a * b held at the nearer end of i64: for a bound that is
 * compared with a limit at once. */
static inline i64 qk_i64_sat_add(i64 a, i64 b) {
  i64 r;
  return qk_i64_add(&r, a, b) ? r : (b > 0 ? INT64_MAX : INT64_MIN);
}
static inline i64 qk_i64_sat_mul(i64 a, i64 b) {
  i64 r;
  return qk_i64_mul(&r, a, b) ? r : ((a < 0) != (b < 0) ? INT64_MIN : INT64_MAX);
}

#endif

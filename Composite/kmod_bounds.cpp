/* Root bounds and sign variations: the exact and the interval instance. */
#include "bounds.h"

#include <gmp.h>
#include <mpfi.h>

#include "bounds_impl.h"

namespace {

/* bits(a): binary digits of |a|, 1 for 0. */
inline i64 bits(const bz_t *a) { return (i64)mpz_sizeinbase(a, 2); }

/* The integer coefficients for the bounds: sizes in bits, 1 for 0. */
struct usp_coef_bz {
  typedef dup_bz Pol;
  typedef bz_t Coef;
  static i64 log2(const bz_t *a) { return bits(a); }
  static i32 sign(const bz_t *a) { return mpz_sgn(a); }
  struct Scratch {
    mpz_t t;
    void init() { mpz_init(t); }
    i64 log2_mul(const bz_t *a, u64 n) {
      mpz_mul_ui(t, a, n);
      return bits(t);
    }
    void clear() { mpz_clear(t); }
  };
};
typedef qk_usp_bounds<usp_coef_bz> bounds_bz;

i64 log2_of(const ibfr_t *a) { return (i64)ibfr_log2(a); }

/* The interval coefficients for the bounds: sizes from ibfr_log2. */
struct usp_coef_ibfr {
  typedef dup_ibfr Pol;
  typedef ibfr_t Coef;
  static i64 log2(const ibfr_t *a) { return log2_of(a); }
  static i32 sign(const ibfr_t *a) { return ibfr_sign(a); }
  struct Scratch {
    ibfr_t t;
    void init() { mpfi_init(&t); }
    i64 log2_mul(const ibfr_t *a, u64 n) {
      mpfi_mul_ui(&t, a, (unsigned long)n);
      return log2_of(&t);
    }
    void clear() { mpfi_clear(&t); }
  };
};
typedef qk_usp_bounds<usp_coef_ibfr> bounds_ibfr;

}  // namespace

/* ------------------------------------------------------------ exact */

/* Cauchy: every root is below 1 + max|a_i|/|a_d| < 1 + 2^(M - bits(a_d) + 1).
 * When that ratio is below 1 the bound is 2, not 1: a lower coefficient
 * that is not zero allows roots above 1 (8x^3 - 3x^2 - 3x - 3). */
i32 rootBound(const dup_bz *P) {
  if (P->dim < 2) return 0;
  u64 d = P->dim - 1;
  i64 M = 0;
  bool lower = false;
  for (u64 i = 0; i < d; i++) {
    i64 b = bits(&P->coeffs[i]);
    if (b > M) M = b;
    if (mpz_sgn(&P->coeffs[i]) != 0) lower = true;
  }
  i64 r = M - bits(&P->coeffs[d]) + 2;
  i64 least = lower ? 1 : 0;
  return bounds_bz::clamp_i32(r < least ? least : r);
}

/* The roots of x^d P(1/x) lie below 1 + max|a_i|/|a_0| (i >= 1), which
 * is below 2^(M - bits(a_0) + 2), M the largest bits(a_i). */
i64 root_lower_bound_bz(const dup_bz *P) {
  if (P->dim < 2 || mpz_sgn(&P->coeffs[0]) == 0) return -1;
  i64 M = 0;
  for (u64 i = 1; i < P->dim; i++) {
    i64 b = bits(&P->coeffs[i]);
    if (b > M) M = b;
  }
  i64 L = M - bits(&P->coeffs[0]) + 2;
  return L < 1 ? 1 : L;
}

i32 rootBound2(const dup_bz *P) { return bounds_bz::bound2(P); }
i32 rootBound3(const dup_bz *P) { return bounds_bz::bound3(P); }
i32 rootBound4(const dup_bz *P) { return bounds_bz::bound4(P); }

i32 rootBound_bz(const dup_bz *P) { return rootBound(P); }

u32 find_bound_bz(const dup_bz *P) { return bounds_bz::find_bound(P); }

u32 VARUSP_bz(const dup_bz *P) {
  return qk_sign_variations(P->coeffs, P->dim, [](const bz_t *a) { return (i32)mpz_sgn(a); });
}

/* Budan: P(x+1) has at most P's variations, and their parity is that of
 * the signs of P(1) and of the leading coefficient; a zero P(1) counts one
 * by VARUSP's rule. The shift runs only when neither decides. */
i32 VARUSP_X2XP1_bz(const dup_bz *P) {
  u64 h = P->dim;
  while (h > 0 && mpz_sgn(&P->coeffs[h - 1]) == 0) h--;
  if (h < 2) return 0;
  qk_scope_open();
  mpz_t s;
  mpz_init(s);
  for (u64 i = 0; i < h; i++) mpz_add(s, s, &P->coeffs[i]);
  bool odd = mpz_sgn(s) != mpz_sgn(&P->coeffs[h - 1]);
  bool varies = odd;
  if (!odd && VARUSP_bz(P) > 1) {
    dup_bz T;
    dup_bz_init_d(&T, (u32)P->dim);
    dup_bz_X2XP1(&T, P);
    varies = VARUSP_bz(&T) > 0;
  }
  qk_scope_close();
  return varies ? 1 : 0;
}

/* --------------------------------------------------------- intervals */

i32 rootBound(const dup_ibfr *P) {
  if (P->dim < 2) return 0;
  u64 d = P->dim - 1;
  i64 M = 0;
  for (u64 i = 0; i < d; i++) {
    i64 b = log2_of(&P->coeffs[i]);
    if (b > M) M = b;
  }
  i64 r = M - log2_of(&P->coeffs[d]) + 2;
  return bounds_ibfr::clamp_i32(r < 0 ? 0 : r);
}

i32 rootBound2(const dup_ibfr *P) { return bounds_ibfr::bound2(P); }
i32 rootBound3(const dup_ibfr *P) { return bounds_ibfr::bound3(P); }
i32 rootBound4(const dup_ibfr *P) { return bounds_ibfr::bound4(P); }

i32 rootBound_ibfr(const dup_ibfr *P) { return rootBound(P); }

u32 find_bound_ibfr(const dup_ibfr *P) { return bounds_ibfr::find_bound(P); }

u32 VARUSP_ibfr(const dup_ibfr *P) {
  return qk_sign_variations(P->coeffs, P->dim, [](const ibfr_t *a) { return (i32)ibfr_sign(a); });
}

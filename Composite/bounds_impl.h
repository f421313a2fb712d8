/* Root bounds and sign variations of a dense polynomial, written once over
 * a coefficient policy C; the instances are in kmod_bounds.cpp (dup_bz and
 * dup_ibfr), the variation count also serves the walk. C gives:
 *   Pol, Coef                    the polynomial and its coefficient;
 *   i64 log2(const Coef *)       the size used by the bounds;
 *   i32 sign(const Coef *)       -1, 0, 1 (2 when undecided);
 *   Scratch                      a temporary: init(), log2_mul(a, n), clear(). */
#ifndef QK_BOUNDS_IMPL_H
#define QK_BOUNDS_IMPL_H

#include <stdint.h>

#include "../runtime/qkscope.h"

template <class C>
struct qk_usp_bounds {
  typedef typename C::Pol Pol;
  typedef typename C::Coef Coef;

  static i32 clamp_i32(i64 v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (i32)v;
  }

  /* Fujiwara's rule on the coefficients below the leading one that take:
   * best := max(-lb, q_i) with q_i about log2(a_i) - lb over d - i, plus 1.
   * lb is the leading coefficient's size minus 1; mul scales the lower
   * coefficients first (1: as they are). */
  template <class Take>
  static i32 fujiwara(const Pol *P, i64 lb, u64 mul, Take take) {
    u64 d = P->dim - 1;
    i64 best = -lb;
    typename C::Scratch t;
    t.init();
    for (u64 i = 0; i < d; i++) {
      const Coef *a = &P->coeffs[i];
      if (!take(a)) continue;
      i64 b = mul == 1 ? C::log2(a) : t.log2_mul(a, mul);
      i64 e = b - lb;
      i64 n = (i64)(d - i);
      i64 q = e != 0 ? e / n : 1;
      if (n * q != e) q++;
      if (q > best) best = q;
    }
    t.clear();
    return clamp_i32(best + 1);
  }

  static i32 bound2(const Pol *P) {
    if (P->dim < 2) return 0;
    return fujiwara(P, C::log2(&P->coeffs[P->dim - 1]) - 1, 1, [](const Coef *) { return true; });
  }

  /* Fujiwara's rule on dim*a_i over a leading coefficient of one bit. */
  static i32 bound3(const Pol *P) {
    if (P->dim < 2) return 0;
    /* the products dim*a_i are temporaries of this scope */
    qk_scope_open();
    i32 b = fujiwara(P, 0, P->dim, [](const Coef *) { return true; });
    qk_scope_close();
    return clamp_i32((i64)b - 1);
  }

  /* Positive roots only: the coefficients whose sign differs from the
   * leading one's, zeros included. */
  static i32 bound4(const Pol *P) {
    if (P->dim < 2) return 0;
    const Coef *ad = &P->coeffs[P->dim - 1];
    i32 s = C::sign(ad);
    return fujiwara(P, C::log2(ad) - 1, 1, [s](const Coef *a) { return C::sign(a) != s; });
  }

  /* The smallest of the four bounds, compared as unsigned numbers; the
   * Cauchy bound rootBound is the instance's own. */
  static u32 find_bound(const Pol *P) {
    i32 b[4] = {rootBound(P), bound2(P), bound3(P), bound4(P)};
    u32 B = (u32)b[0];
    for (int i = 1; i < 4; i++)
      if ((u32)b[i] < B) B = (u32)b[i];
    QK_TRACE(0, "Bounds : 2^%d,2^%d,2^%d,2^%d, (2^%d)\n", b[0], b[1], b[2], b[3], (i32)B);
    return B;
  }
};

/* Sign variations of c[0..dim), zeros skipped; sgn gives -1, 0, 1 or 2,
 * 2 counting as a sign of its own. */
template <class Coef, class Sign>
static inline u32 qk_sign_variations(const Coef *c, u64 dim, Sign sgn) {
  i32 last = 0;
  u32 count = 0;
  for (u64 i = 0; i < dim; i++) {
    i32 s = sgn(&c[i]);
    if (s == 0) continue;
    if (s != last && i != 0) count++;
    last = s;
  }
  return count;
}

#endif

/* The dense polynomial family: the template behind every dup_W instance.
 * Included only by the instances' kmod_dup_W.cpp and by the families
 * built on dense polynomials (root intervals). */
#ifndef QK_DUP_IMPL_H
#define QK_DUP_IMPL_H

#include <assert.h>

#include <gmp.h>
#include <mpfi.h>

#include "../domains/br.h"
#include "../domains/bz.h"
#include "../domains/ibfr.h"
#include "../domains/ibfr_fast.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkscope.h"
#include "qk_dup.h"

/* Largest bit count a number can reach on the heap. */
#define QK_DUP_MAX_BITS (QK_MAX_ALLOC * 8u)

/* Kept in release builds: unequal dims would run off the shorter array. */
#define QK_DUP_ASSERT_DIMS(a, b) QK_INVARIANT((a)->dim == (b)->dim, "a->dim==b->dim", __FILE__)

/* Shift counts grow by k per coefficient; saturate rather than wrap, so an
 * impossible count stays impossible. */
static inline u64 qk_dup_sat_add(u64 a, u64 b) {
  u64 s = a + b;
  return s < a ? ~(u64)0 : s;
}

/* A value of bits bits shifted by e more must fit in one heap block. */
static inline void qk_dup_check_bits(u64 bits, u64 e) {
  if (e > QK_DUP_MAX_BITS || bits > QK_DUP_MAX_BITS - e) qkgc_fail(QK_GC_TOO_LARGE);
}

/* What the dense family needs of a coefficient domain beyond its policy:
 * clearing, exact scaling by 2^e, the content removal, the "+" rule of
 * pretty_out, and the integer argument of the heap-scoped transforms. */
template <class D>
struct qk_dup_coeff;

/* P(x+1) on n integer coefficients in place, with the same result as the
 * triangle of additions (kmod_dup_bz). */
void qk_dup_bz_taylor1(bz_t *a, u64 n);
/* Gives each of the n coefficients, all below 2^bits, the limbs of every
 * value the triangle of additions makes there, in one reallocation: on
 * the heap a reallocation keeps the old block until the scope is
 * collected, and a coefficient grown sum by sum would leave one dead copy
 * per new limb, O(d^2) limbs each. */
void qk_dup_bz_room_taylor1(bz_t *a, u64 n, u64 bits);

template <>
struct qk_dup_coeff<qk_dom_bz> {
  typedef bz_t T;
  static constexpr bool OWN_TAYLOR1 = true;
  static void taylor1(T *a, u64 n) { qk_dup_bz_taylor1(a, n); }
  static void clear(T *a) { mpz_clear(a); }
  static void mul_2exp(T *r, const T *a, u64 e) {
    if (mpz_sgn(a) != 0 && e != 0) qk_dup_check_bits(mpz_sizeinbase(a, 2), e);
    mpz_mul_2exp(r, a, e);
  }
  static int plus_before(const T *a) { return mpz_sgn(a) > 0; }
  static void init_bz(T *x, const bz_t *c) { mpz_init_set(x, c); }
  /* Divides out the largest power of two dividing every coefficient. A
   * zero coefficient scans to the largest count and never lowers e. */
  static void dsimpcontent(T *a, u64 n) {
    mp_bitcnt_t e = mpz_scan1(&a[0], 0);
    for (u64 i = 1; i < n && e > 0; i++) {
      mp_bitcnt_t t = mpz_scan1(&a[i], 0);
      if (t < e) e = t;
    }
    if (e == 0 || e == ~(mp_bitcnt_t)0) return;
    for (u64 i = 0; i < n; i++) mpz_fdiv_q_2exp(&a[i], &a[i], e);
  }
};

template <>
struct qk_dup_coeff<qk_dom_ibfr> {
  typedef ibfr_t T;
  static constexpr bool OWN_TAYLOR1 = true;
  /* The word intervals when they apply, else the triangle in MPFI: the
   * same ends either way. */
  static void taylor1(T *a, u64 n) {
    if (qk_ibfr_taylor1_fast(a, n)) return;
    for (u64 i = 0; i + 1 < n; i++)
      for (u64 j = n - 1; j > i; j--) mpfi_add(&a[j - 1], &a[j - 1], &a[j]);
  }
  static void clear(T *a) { mpfi_clear(a); }
  /* Only the exponents change; past MPFR's range the ends go infinite,
   * which still encloses. */
  static void mul_2exp(T *r, const T *a, u64 e) { mpfi_mul_2exp(r, a, (unsigned long)e); }
  static int plus_before(const T *) { return 1; }
  static void init_bz(T *x, const bz_t *c) { ibfr_init_bz(x, c); }
  static void dsimpcontent(T *, u64) {}
};

template <>
struct qk_dup_coeff<qk_dom_br> {
  typedef br_t T;
  static constexpr bool OWN_TAYLOR1 = false;
  static void taylor1(T *, u64) {}
  static void clear(T *a) { mpq_clear(a); }
  /* GMP's scaling keeps the fraction in lowest terms, so the arithmetic
   * and the equality tests that follow see canonical operands. */
  static void mul_2exp(T *r, const T *a, u64 e) {
    if (mpq_sgn(a) != 0 && e != 0) {
      u64 twos = mpz_scan1(mpq_denref(a), 0);
      u64 need = e > twos ? e - twos : 0;
      qk_dup_check_bits(mpz_sizeinbase(mpq_numref(a), 2), need);
    }
    mpq_mul_2exp(r, a, e);
  }
  static int plus_before(const T *a) { return br_isPos(a); }
  static void init_bz(T *x, const bz_t *c) { br_init_bz(x, c); }
  static void dsimpcontent(T *, u64) {}
};

template <class D>
struct qk_dup_ops {
  typedef typename D::T T;
  typedef qk_dup<T> Pol;
  typedef qk_dup_coeff<D> C;

  static T *new_array(u64 n) {
    if (n == 0) return nullptr;
    if (n > QK_MAX_ALLOC / sizeof(T)) qkgc_fail(QK_GC_TOO_LARGE);
    return (T *)qk_alloc(n * sizeof(T), qk_default_heap);
  }

  static void init(Pol *P) {
    P->dim = 0;
    P->coeffs = nullptr;
    P->shift = 0;
  }

  static void init_d(Pol *P, u32 n) {
    T *a = new_array(n);
    for (u64 i = 0; i < n; i++) D::init(&a[i]);
    P->dim = n;
    P->coeffs = a;
    P->shift = 0;
  }

  /* Q's fields are read before P is written: init_c(P, P) copies P. */
  static void init_c(Pol *P, const Pol *Q) {
    u64 n = Q->dim;
    const T *q = Q->coeffs;
    T *a = new_array(n);
    for (u64 i = 0; i < n; i++) D::init_c(&a[i], D::val(&q[i]));
    P->dim = n;
    P->coeffs = a;
    P->shift = 0;
  }

  static void set_c(Pol *a, const Pol *b) {
    QK_DUP_ASSERT_DIMS(a, b);
    for (u64 i = 0; i < a->dim; i++) D::set_c(&a->coeffs[i], D::val(&b->coeffs[i]));
  }

  static void revert(Pol *a, const Pol *b) {
    QK_DUP_ASSERT_DIMS(a, b);
    u64 n = a->dim;
    for (u64 i = 0; i < n; i++) D::set_c(&a->coeffs[n - 1 - i], D::val(&b->coeffs[i]));
  }

  static void doppose(Pol *P) {
    for (u64 i = 1; i < P->dim; i += 2) D::dneg(&P->coeffs[i]);
  }

  static void X2MX(Pol *P, const Pol *Q) {
    set_c(P, Q);
    doppose(P);
  }

  static void dshift(Pol *P, u32 k) {
    P->coeffs += k;
    P->dim -= k;
    P->shift += k;
  }

  static void drevshift(Pol *P, i32 k) {
    if ((i64)k > (i64)P->shift) QK_FATAL_ERROR("\ndup_%s_drevshift\n", D::name());
    P->coeffs -= k;
    P->dim += (u64)(i64)k;
    P->shift -= (u64)(i64)k;
  }

  static void dsimpcontent(Pol *P) {
    if (P->dim > 0) C::dsimpcontent(P->coeffs, P->dim);
  }

  static void in(Pol *, FILE *) { QK_WARNING(" dup_%s_in not yet implemented ", D::name()); }

  static void out(const Pol *P, FILE *stream) {
    QK_OUTFILE(stream, "[");
    for (u64 i = 0; i < P->dim; i++) {
      if (i > 0) QK_OUTFILE(stream, ",");
      D::out(D::val(&P->coeffs[i]), stream);
    }
    QK_OUTFILE(stream, "]");
  }

  static void pretty_out(const Pol *P, FILE *stream, void *) {
    for (u64 i = 0; i < P->dim; i++) {
      const T *a = &P->coeffs[i];
      if (D::isNull(D::val(a))) continue;
      if (i > 0 && C::plus_before(a)) QK_OUTFILE(stream, "+");
      D::out(D::val(a), stream);
      if (i > 0) QK_OUTFILE(stream, "*x^%llu", (unsigned long long)i);
    }
  }

  /* ------------------------------------------------------ Taylor shift by 1 */

  /* The triangle of synthetic divisions by x - 1: pass i leaves a[i] final.
   * Intervals keep it (each sum is one MPFI rounding); a domain may bring
   * a faster method with the same results. */
  static void triangle1(T *a, u64 n) {
    for (u64 i = 0; i + 1 < n; i++)
      for (u64 j = n - 1; j > i; j--) D::dadd(&a[j - 1], D::val(&a[j]));
  }

  static void taylor1(T *a, u64 n) {
    if constexpr (C::OWN_TAYLOR1)
      C::taylor1(a, n);
    else
      triangle1(a, n);
  }

  static void X2XP1(Pol *P, const Pol *Q) {
    set_c(P, Q);
    DX2XP1(P);
  }

  static void DX2XP1(Pol *P) {
    taylor1(P->coeffs, P->dim);
    dsimpcontent(P);
  }

  static void DX2XM1(Pol *P) {
    doppose(P);
    DX2XP1(P);
    doppose(P);
  }

  /* ------------------------------------------------ homotheties by 2^k */

  static u64 magnitude(i64 k) { return k < 0 ? (u64)0 - (u64)k : (u64)k; }

  /* dst_i := src_i * 2^(m*i); the constant term keeps its value. d is
   * src's; dst must have src's dim. */
  static void scale_low(Pol *dst, const Pol *src, u64 m) {
    u64 n = src->dim;
    if (n == 0) return;
    if (dst != src) D::set_c(&dst->coeffs[0], D::val(&src->coeffs[0]));
    u64 e = 0;
    for (u64 i = 1; i < n; i++) {
      e = qk_dup_sat_add(e, m);
      C::mul_2exp(&dst->coeffs[i], &src->coeffs[i], e);
    }
  }

  /* dst_i := src_i * 2^(m*(d-i)); the leading term keeps its value. */
  static void scale_high(Pol *dst, const Pol *src, u64 m) {
    u64 n = src->dim;
    if (n == 0) return;
    if (dst != src) D::set_c(&dst->coeffs[n - 1], D::val(&src->coeffs[n - 1]));
    u64 e = 0;
    for (u64 i = n - 1; i-- > 0;) {
      e = qk_dup_sat_add(e, m);
      C::mul_2exp(&dst->coeffs[i], &src->coeffs[i], e);
    }
  }

  static void X2XD2(Pol *P, const Pol *Q) {
    scale_high(P, Q, 1);
    dsimpcontent(P);
  }

  static void DX2XD2(Pol *P) { X2XD2(P, P); }

  static void DX2XM2(Pol *P) {
    scale_low(P, P, 1);
    dsimpcontent(P);
  }

  static void X2XD2EXPK(Pol *P, const Pol *Q, i64 k) {
    if (k > 0) scale_high(P, Q, (u64)k);
    dsimpcontent(P);
  }

  static void DX2XD2EXPK(Pol *P, i64 k) { X2XD2EXPK(P, P, k); }

  static void X2XM2EXPK(Pol *P, const Pol *Q, i64 k) {
    if (k > 0)
      scale_low(P, Q, (u64)k);
    else if (k < 0)
      scale_high(P, Q, magnitude(k));
    dsimpcontent(P);
  }

  static void DX2XM2EXPK(Pol *P, i64 k) { X2XM2EXPK(P, P, k); }

  /* ------------------------------------------------- heap-scoped transforms */

  /* P's array is older than the scope: only the limbs made inside move. */
  static void scope_open() { qk_scope_open(); }
  static void scope_close(Pol *P) {
    set_root(P);
    qk_scope_close();
  }

  /* The whole 64-bit k is used: a count cut to 32 bits would scale by the
   * wrong power, or the wrong way. */
  static void dH_2expk(Pol *P, i64 k) {
    scope_open();
    if (k != 0) DX2XM2EXPK(P, k);
    scope_close(P);
  }

  static void dH_c_mul(Pol *P, const bz_t *c) {
    if (mpz_cmp_ui(c, 1) == 0) return;
    scope_open();
    T cc, acc;
    C::init_bz(&cc, c);
    D::init_i(&acc, 1);
    for (u64 i = 1; i < P->dim; i++) {
      D::dmul(&acc, D::val(&cc));
      D::dmul(&P->coeffs[i], D::val(&acc));
    }
    dsimpcontent(P);
    scope_close(P);
  }

  static void dH_c_div(Pol *P, const bz_t *c) {
    if (mpz_cmp_ui(c, 1) == 0) return;
    scope_open();
    T cc, acc;
    C::init_bz(&cc, c);
    D::init_i(&acc, 1);
    for (u64 i = P->dim > 0 ? P->dim - 1 : 0; i-- > 0;) {
      D::dmul(&acc, D::val(&cc));
      D::dmul(&P->coeffs[i], D::val(&acc));
    }
    dsimpcontent(P);
    scope_close(P);
  }

  /* c^d P(x + c): P(cx) shifted by 1 is P(c(x + 1)), and the division step
   * multiplies by c^d while it substitutes x/c. */
  static void dT_c(Pol *P, const bz_t *c) {
    if (mpz_sgn(c) == 0) return;
    scope_open();
    if (mpz_cmp_ui(c, 1) == 0) {
      DX2XP1(P);
    } else if (mpz_cmp_si(c, -1) == 0) {
      DX2XM1(P);
    } else {
      dH_c_mul(P, c);
      DX2XP1(P);
      dH_c_div(P, c);
    }
    scope_close(P);
  }

  static void dH_2expk_Tc(Pol *P, i64 k, const bz_t *c) {
    scope_open();
    dH_2expk(P, k);
    dT_c(P, c);
    scope_close(P);
  }

  /* ------------------------------------------------------------ records */

  static Pol *copy_rep(const Pol *P) {
    Pol *r = (Pol *)qk_alloc(sizeof(Pol), qk_default_heap);
    init_c(r, P);
    return r;
  }

  /* One root for the whole block, the hidden coefficients as its offset,
   * then every coefficient's own storage, hidden ones included. */
  static void set_root(Pol *P) {
    if (P->coeffs == nullptr) return;
    u64 total = P->dim + P->shift;
    if (total == 0) return;
    if (total < P->dim || total > QK_MAX_ALLOC / sizeof(T)) qkgc_fail(QK_GC_TOO_LARGE);
    T *base = P->coeffs - P->shift;
    if (qk_in_scope(qk_default_heap, base))
      set_object(qk_default_heap, &P->coeffs, (u32)(P->dim * sizeof(T)),
                 (u32)(P->shift * sizeof(T)));
    if constexpr (D::NEED_GC != 0)
      for (u64 i = 0; i < total; i++) D::set_root(&base[i]);
  }

  static void clear(Pol *P) {
    for (u64 i = 0; i < P->dim; i++) C::clear(&P->coeffs[i]);
    P->dim = 0;
  }
};

#define QK_DUP_X_DEF(W, R, name, member, params, args) \
  R name params { return qk_dup_ops<qk_dom_##W>::member args; }

/* In kmod_dup_W.cpp. */
#define QK_DUP_DEFINE(W)      \
  extern "C" {                \
  QK_DUP_OPS(QK_DUP_X_DEF, W) \
  }

#endif

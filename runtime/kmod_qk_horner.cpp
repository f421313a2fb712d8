/* Horner's rule on integer, MPFR and interval coefficients, rounded to
 * nearest and in interval arithmetic. */
#include "qk_horner.h"

namespace {

/* Marks the scratch heap for a loop at precision w; collect() after each
 * step; close() at the end. No heap: nothing. */
struct scratch_scope {
  qk_heap *h;
  bool each;
  scratch_scope(qk_heap *heap, mpfr_prec_t w) : h(heap), each(heap != nullptr && (u64)w >= QK_HORNER_COLLECT_BITS) {
    if (h != nullptr) mark_heap(h);
  }
  void collect() {
    if (each) collecte_heap(h);
  }
  void close() {
    if (h == nullptr) return;
    collecte_heap(h);
    unmark_heap(h);
  }
};

/* Coefficient access for the loops below, written once for integer
 * coefficients (each use rounded once) and MPFR ones. */
struct coeffs_z {
  const __mpz_struct *q;
  void set(mpfr_ptr y, u64 i) const { mpfr_set_z(y, &q[i], MPFR_RNDN); }
  void add(mpfr_ptr y, u64 i) const { mpfr_add_z(y, y, &q[i], MPFR_RNDN); }
  void abs_up(mpfr_ptr a, u64 i) const {
    mpfr_set_z(a, &q[i], MPFR_RNDA);
    mpfr_abs(a, a, MPFR_RNDU);
  }
  void set_i(mpfi_ptr v, u64 i) const { mpfi_set_z(v, &q[i]); }
  void add_i(mpfi_ptr v, u64 i) const { mpfi_add_z(v, v, &q[i]); }
  bool zero(u64 i) const { return mpz_sgn(&q[i]) == 0; }
};

struct coeffs_fr {
  mpfr_srcptr q;
  void set(mpfr_ptr y, u64 i) const { mpfr_set(y, &q[i], MPFR_RNDN); }
  void add(mpfr_ptr y, u64 i) const { mpfr_add(y, y, &q[i], MPFR_RNDN); }
  void abs_up(mpfr_ptr a, u64 i) const { mpfr_abs(a, &q[i], MPFR_RNDU); }
  void mul(mpfr_ptr t, mpfr_srcptr x, u64 i) const { mpfr_mul(t, x, &q[i], MPFR_RNDN); }
  bool zero(u64 i) const { return mpfr_zero_p(&q[i]) != 0; }
};

struct coeffs_i {
  mpfi_srcptr q;
  void set_i(mpfi_ptr v, u64 i) const { mpfi_set(v, &q[i]); }
  void add_i(mpfi_ptr v, u64 i) const { mpfi_add(v, v, &q[i]); }
  bool zero(u64 i) const { return mpfi_is_zero(&q[i]) != 0; }
};

/* The next degree below i, down to lo, whose coefficient is nonzero, lo
 * when none: the loops below multiply by x^(i - j) once across a run of
 * zeros, which rounds less than the run's steps would. */
template <class C>
u64 next_term(const C &c, u64 i, u64 lo = 0) {
  u64 j = i - 1;
  while (j > lo && c.zero(j)) j--;
  return j;
}

/* t := x^g (g >= 1) enclosed, by squarings. */
void mpfi_power(mpfi_ptr t, mpfi_srcptr x, u64 g) {
  mpfi_t b;
  mpfi_init2(b, mpfi_get_prec(t));
  mpfi_set(b, x);
  bool first = true;
  for (;;) {
    if (g & 1) {
      if (first)
        mpfi_set(t, b);
      else
        mpfi_mul(t, t, b);
      first = false;
    }
    g >>= 1;
    if (g == 0) break;
    mpfi_sqr(b, b);
  }
  mpfi_clear(b);
}

/* v := v x^g enclosed, t the power's room. */
void mpfi_mul_power(mpfi_ptr v, mpfi_srcptr x, u64 g, mpfi_ptr t) {
  if (g == 1) {
    mpfi_mul(v, v, x);
    return;
  }
  mpfi_power(t, x, g);
  mpfi_mul(v, v, t);
}

/* Horner's rule rounded to nearest at y's precision. */
template <class C>
void horner_nearest(mpfr_ptr y, const C &c, u64 d, mpfr_srcptr x, qk_heap *scratch) {
  c.set(y, d);
  mpfr_t t;
  mpfr_init2(t, mpfr_get_prec(y));
  /* y, t and x keep their limbs: the scope holds the products' scratch.
   * A run of g zeros costs a power and a product, 2 roundings where
   * Horner's steps take 2g: the bound on d steps holds. */
  scratch_scope s(scratch, mpfr_get_prec(y));
  for (u64 i = d; i > 0;) {
    const u64 j = next_term(c, i);
    if (i - j == 1) {
      mpfr_mul(y, y, x, MPFR_RNDN);
    } else {
      mpfr_pow_ui(t, x, (unsigned long)(i - j), MPFR_RNDN);
      mpfr_mul(y, y, t, MPFR_RNDN);
    }
    if (!c.zero(j)) c.add(y, j);
    i = j;
    s.collect();
  }
  s.close();
  mpfr_clear(t);
}

/* sum |q_i| |x|^i upwards. */
template <class C>
void horner_abs_sum(mpfr_ptr S, const C &c, u64 d, mpfr_srcptr x) {
  mpfr_t a, ax, t;
  mpfr_inits2(mpfr_get_prec(S), a, ax, t, (mpfr_ptr)0);
  mpfr_abs(ax, x, MPFR_RNDU);
  c.abs_up(S, d);
  for (u64 i = d; i > 0;) {
    const u64 j = next_term(c, i);
    c.abs_up(a, j);
    if (i - j == 1) {
      mpfr_fma(S, S, ax, a, MPFR_RNDU);
    } else {
      mpfr_pow_ui(t, ax, (unsigned long)(i - j), MPFR_RNDU);
      mpfr_fma(S, S, t, a, MPFR_RNDU);
    }
    i = j;
  }
  mpfr_clears(a, ax, t, (mpfr_ptr)0);
}

/* Interval Horner at v's precision. */
template <class C>
void horner_mpfi(mpfi_ptr v, mpfi_srcptr x, const C &c, u64 d, qk_heap *scratch) {
  c.set_i(v, d);
  mpfi_t t;
  mpfi_init2(t, mpfi_get_prec(v));
  /* v, t and x keep their limbs: the scope holds the products' scratch */
  scratch_scope s(scratch, mpfi_get_prec(v));
  for (u64 i = d; i > 0;) {
    const u64 j = next_term(c, i);
    mpfi_mul_power(v, x, i - j, t);
    if (!c.zero(j)) c.add_i(v, j);
    i = j;
    s.collect();
  }
  s.close();
  mpfi_clear(t);
}

}  // namespace

void qk_horner_nearest(mpfr_ptr y, const __mpz_struct *q, u64 d, mpfr_srcptr x, qk_heap *scratch) {
  horner_nearest(y, coeffs_z{q}, d, x, scratch);
}

void qk_horner_abs_sum(mpfr_ptr S, const __mpz_struct *q, u64 d, mpfr_srcptr x) {
  horner_abs_sum(S, coeffs_z{q}, d, x);
}

void qk_horner_error_bound(mpfr_ptr B, mpfr_srcptr S, u64 d, mpfr_prec_t w) {
  mpfr_mul_ui(B, S, qk_horner_error_factor(d), MPFR_RNDU);
  mpfr_mul_2si(B, B, -(long)w, MPFR_RNDU);
}

void qk_horner_mpfi(mpfi_ptr v, mpfi_srcptr x, const __mpz_struct *q, u64 d, qk_heap *scratch) {
  horner_mpfi(v, x, coeffs_z{q}, d, scratch);
}

void qk_horner_mpfi_i(mpfi_ptr v, mpfi_srcptr x, mpfi_srcptr q, u64 d, qk_heap *scratch) {
  horner_mpfi(v, x, coeffs_i{q}, d, scratch);
}

void qk_slope_mpfi(mpfi_ptr v, mpfi_srcptr x, const __mpz_struct *q, u64 d, qk_heap *scratch) {
  /* i q_i, sized before the scope so that no step reallocates it there */
  size_t bits = 1;
  for (u64 i = 1; i <= d; i++) {
    const size_t b = mpz_sizeinbase(&q[i], 2);
    if (b > bits) bits = b;
  }
  mpz_t c;
  mpz_init2(c, (mp_bitcnt_t)(bits + 64));
  mpz_mul_ui(c, &q[d], d);
  mpfi_set_z(v, c);
  mpfi_t t;
  mpfi_init2(t, mpfi_get_prec(v));
  const coeffs_z z{q};
  scratch_scope s(scratch, mpfi_get_prec(v));
  /* i q_i x^(i-1) from i = d down to 1, a run of zeros by one power */
  for (u64 i = d; i > 1;) {
    const u64 j = next_term(z, i, 1);
    mpfi_mul_power(v, x, i - j, t);
    if (!z.zero(j)) {
      mpz_mul_ui(c, &q[j], j);
      mpfi_add_z(v, v, c);
    }
    i = j;
    s.collect();
  }
  s.close();
  mpfi_clear(t);
  mpz_clear(c);
}

void qk_centered_form(mpfi_ptr v, mpfi_srcptr X, mpfr_srcptr m, const __mpz_struct *q, u64 d, mpfr_prec_t wd,
                      qk_heap *scratch) {
  mpfi_t M, D, R;
  mpfi_init2(M, mpfr_get_prec(m));
  mpfi_set_fr(M, m);
  qk_horner_mpfi(v, M, q, d, scratch);
  if (d == 0) {
    mpfi_clear(M);
    return;
  }
  mpfi_init2(D, wd);
  mpfi_init2(R, wd);
  qk_slope_mpfi(D, X, q, d, scratch);
  mpfi_sub(R, X, M);
  mpfi_mul(D, D, R);
  mpfi_add(v, v, D);
  mpfi_clear(M);
  mpfi_clear(D);
  mpfi_clear(R);
}

/* ------------------------------------------ over MPFR coefficients */

namespace {

/* Paterson and Stockmeyer's scheme pays from this degree and this
 * precision on, with coefficients at most a quarter of the precision:
 * its products by the coefficients then cost a fraction of a full one. */
const u64 PS_MIN_DEGREE = 16;
const mpfr_prec_t PS_MIN_PREC = 1024;
/* The powers x^2 .. x^k it keeps: at most this many, and below this
 * many bits together. */
const u64 PS_MAX_K = 128;
const u64 PS_MAX_POWER_BITS = (u64)1 << 26;

/* The block size k of the scheme for q at w bits, 0 for Horner's rule:
 * about sqrt(d + 1), so that the k - 1 powers and the d/k steps over the
 * blocks balance. */
u64 ps_block(const qk_horner_fr_t *P, mpfr_prec_t w) {
  if (P->terms != nullptr || P->d < PS_MIN_DEGREE || w < PS_MIN_PREC) return 0;
  for (u64 i = 0; i <= P->d; i++)
    if (4 * mpfr_get_prec(&P->q[i]) > w && !mpfr_zero_p(&P->q[i])) return 0;
  u64 k = 1;
  while (k * k < P->d + 1 && k < PS_MAX_K) k++;
  while (k > 2 && k * (u64)w > PS_MAX_POWER_BITS) k--;
  return k;
}

/* The powers x^1 .. x^k at w bits; pw[1] is x itself. */
struct ps_powers {
  u64 k;
  __mpfr_struct pw[PS_MAX_K + 1]; /* pw[2 .. k] made here */
  mpfr_srcptr x;
  mpfr_srcptr at(u64 j) const { return j == 1 ? x : &pw[j]; }
};

void ps_powers_make(ps_powers *W, mpfr_srcptr x, u64 k, mpfr_prec_t w) {
  W->k = k;
  W->x = x;
  for (u64 j = 2; j <= k; j++) {
    mpfr_init2(&W->pw[j], w);
    mpfr_mul(&W->pw[j], W->at(j - 1), x, MPFR_RNDN);
  }
}

void ps_powers_clear(ps_powers *W) {
  for (u64 j = 2; j <= W->k; j++) mpfr_clear(&W->pw[j]);
}

/* acc := sum_{j < k, lo + j <= hi} s_{lo+j} x^j, s_i = q_i, or with
 * slope s_i = (i + 1) q_{i+1}: each term one product by the coefficient
 * (and one by i + 1), then one sum. */
void ps_block_sum(mpfr_ptr acc, mpfr_ptr t, const qk_horner_fr_t *P, const ps_powers *W, u64 lo, u64 hi,
                  bool slope) {
  const coeffs_fr c{P->q};
  for (u64 j = 0; lo + j <= hi && j < W->k; j++) {
    const u64 i = slope ? lo + j + 1 : lo + j;
    mpfr_ptr dst = j == 0 ? acc : t;
    if (j == 0)
      c.set(dst, i);
    else
      c.mul(dst, W->at(j), i);
    if (slope) mpfr_mul_ui(dst, dst, i, MPFR_RNDN);
    if (j > 0) mpfr_add(acc, acc, t, MPFR_RNDN);
  }
}

/* y := s(x) over the blocks of k degrees, s of degree e (q, or its slope
 * with e = d - 1), y = y x^k + block at each step from the top block
 * down. Each term of degree i is rounded at most i + k + e/k + 1 times:
 * below Horner's 2e + 1 for e >= 16. */
void ps_eval(mpfr_ptr y, const qk_horner_fr_t *P, const ps_powers *W, u64 e, bool slope, qk_heap *scratch) {
  const mpfr_prec_t w = mpfr_get_prec(y);
  mpfr_t acc, t, xk;
  mpfr_inits2(w, acc, t, xk, (mpfr_ptr)0);
  mpfr_set(xk, W->at(W->k), MPFR_RNDN);
  const u64 k = W->k, top = e / k;
  ps_block_sum(y, t, P, W, top * k, e, slope);
  /* y, acc, t and xk keep their limbs: the scope holds the products'
   * scratch */
  scratch_scope s(scratch, w);
  for (u64 b = top; b-- > 0;) {
    mpfr_mul(y, y, xk, MPFR_RNDN);
    ps_block_sum(acc, t, P, W, b * k, e, slope);
    mpfr_add(y, y, acc, MPFR_RNDN);
    s.collect();
  }
  s.close();
  mpfr_clears(acc, t, xk, (mpfr_ptr)0);
}

/* x^g at x's precision and above, rounded once. */
void power(mpfr_ptr g, mpfr_srcptr x, u64 n) { mpfr_pow_ui(g, x, (unsigned long)n, MPFR_RNDN); }

/* The value over the nonzero terms: a power, a product and a sum per
 * term, each rounded once. */
void sparse_value(mpfr_ptr v, const qk_horner_fr_t *P, mpfr_srcptr x) {
  mpfr_t g;
  mpfr_init2(g, mpfr_get_prec(v));
  u64 prev = P->terms[0];
  mpfr_set(v, &P->q[prev], MPFR_RNDN);
  for (u64 j = 1; j <= P->nterms; j++) {
    const u64 e = j < P->nterms ? P->terms[j] : 0;
    if (prev > e) {
      power(g, x, prev - e);
      mpfr_mul(v, v, g, MPFR_RNDN);
    }
    if (j < P->nterms) mpfr_add(v, v, &P->q[e], MPFR_RNDN);
    prev = e;
  }
  mpfr_clear(g);
}

/* f and f' over the nonzero terms: a run of g zeros multiplies f by x^g
 * and f' by x^g with g f x^(g-1) added. */
void sparse_value_slope(mpfr_ptr f, mpfr_ptr d, const qk_horner_fr_t *P, mpfr_srcptr x) {
  mpfr_t p, q;
  mpfr_init2(p, mpfr_get_prec(f));
  mpfr_init2(q, mpfr_get_prec(f));
  u64 prev = P->terms[0];
  mpfr_set(f, &P->q[prev], MPFR_RNDN);
  mpfr_set_ui(d, 0, MPFR_RNDN);
  for (u64 j = 1; j <= P->nterms; j++) {
    const u64 e = j < P->nterms ? P->terms[j] : 0;
    const u64 g = prev - e;
    if (g > 0) {
      power(q, x, g - 1);
      mpfr_mul(p, q, x, MPFR_RNDN);
      mpfr_mul(d, d, p, MPFR_RNDN);
      mpfr_mul(q, q, f, MPFR_RNDN);
      mpfr_mul_ui(q, q, g, MPFR_RNDN);
      mpfr_add(d, d, q, MPFR_RNDN);
      mpfr_mul(f, f, p, MPFR_RNDN);
    }
    if (j < P->nterms) mpfr_add(f, f, &P->q[e], MPFR_RNDN);
    prev = e;
  }
  mpfr_clear(p);
  mpfr_clear(q);
}

/* Sums of |q_i| |x|^(i-m), times i when m = 1, over the nonzero terms
 * from degree m on, upwards. */
void sparse_abs(mpfr_ptr S, const qk_horner_fr_t *P, mpfr_srcptr x, u64 m) {
  mpfr_t t, ax;
  mpfr_inits2(mpfr_get_prec(S), t, ax, (mpfr_ptr)0);
  mpfr_abs(ax, x, MPFR_RNDU);
  auto term = [&](mpfr_ptr r, u64 i) {
    mpfr_abs(r, &P->q[i], MPFR_RNDU);
    if (m == 1) mpfr_mul_ui(r, r, i, MPFR_RNDU);
  };
  u64 prev = P->terms[0];
  if (prev < m) {
    mpfr_set_ui(S, 0, MPFR_RNDN);
  } else {
    term(S, prev);
    for (u64 j = 1; j <= P->nterms; j++) {
      u64 e = j < P->nterms ? P->terms[j] : m;
      if (e < m) e = m;
      if (prev > e) {
        mpfr_pow_ui(t, ax, prev - e, MPFR_RNDU);
        mpfr_mul(S, S, t, MPFR_RNDU);
      }
      if (j < P->nterms && P->terms[j] >= m) {
        term(t, e);
        mpfr_add(S, S, t, MPFR_RNDU);
      }
      prev = e;
    }
  }
  mpfr_clears(t, ax, (mpfr_ptr)0);
}

}  // namespace

u64 qk_horner_fr_value(mpfr_ptr y, const qk_horner_fr_t *P, mpfr_srcptr x, qk_heap *scratch) {
  if (P->terms != nullptr) {
    sparse_value(y, P, x);
    /* a power, a product and a sum a term, within 3(2n) + 4 */
    return 2 * P->nterms;
  }
  const u64 k = ps_block(P, mpfr_get_prec(y));
  if (k == 0) {
    horner_nearest(y, coeffs_fr{P->q}, P->d, x, scratch);
  } else {
    ps_powers W;
    ps_powers_make(&W, x, k, mpfr_get_prec(y));
    ps_eval(y, P, &W, P->d, false, scratch);
    ps_powers_clear(&W);
  }
  return P->d;
}

void qk_horner_fr_value_slope(mpfr_ptr y, mpfr_ptr z, const qk_horner_fr_t *P, mpfr_srcptr x,
                              qk_heap *scratch) {
  if (P->terms != nullptr) return sparse_value_slope(y, z, P, x);
  const u64 d = P->d;
  const u64 k = ps_block(P, mpfr_get_prec(y));
  if (k == 0 || d < 1) {
    /* a product and a sum instead of a fused step: mpfr_fma takes a
     * scratch block of the exact product's size at each call */
    const coeffs_fr c{P->q};
    c.set(y, d);
    mpfr_set_ui(z, 0, MPFR_RNDN);
    scratch_scope s(scratch, mpfr_get_prec(y));
    for (u64 i = d; i-- > 0;) {
      mpfr_mul(z, z, x, MPFR_RNDN);
      mpfr_add(z, z, y, MPFR_RNDN);
      mpfr_mul(y, y, x, MPFR_RNDN);
      c.add(y, i);
      s.collect();
    }
    s.close();
    return;
  }
  ps_powers W;
  ps_powers_make(&W, x, k, mpfr_get_prec(y) > mpfr_get_prec(z) ? mpfr_get_prec(y) : mpfr_get_prec(z));
  ps_eval(y, P, &W, d, false, scratch);
  ps_eval(z, P, &W, d - 1, true, scratch);
  ps_powers_clear(&W);
}

void qk_horner_fr_abs_sum(mpfr_ptr S, const qk_horner_fr_t *P, mpfr_srcptr x) {
  if (P->terms != nullptr) return sparse_abs(S, P, x, 0);
  horner_abs_sum(S, coeffs_fr{P->q}, P->d, x);
}

void qk_horner_fr_abs_slope(mpfr_ptr S, const qk_horner_fr_t *P, mpfr_srcptr x) {
  if (P->terms != nullptr) return sparse_abs(S, P, x, 1);
  if (P->d == 0) {
    mpfr_set_ui(S, 0, MPFR_RNDN);
    return;
  }
  mpfr_t t, ax;
  mpfr_inits2(mpfr_get_prec(S), t, ax, (mpfr_ptr)0);
  mpfr_abs(ax, x, MPFR_RNDU);
  const coeffs_fr c{P->q};
  c.abs_up(S, P->d);
  mpfr_mul_ui(S, S, P->d, MPFR_RNDU);
  for (u64 i = P->d; i-- > 1;) {
    c.abs_up(t, i);
    mpfr_mul_ui(t, t, i, MPFR_RNDU);
    mpfr_fma(S, S, ax, t, MPFR_RNDU);
  }
  mpfr_clears(t, ax, (mpfr_ptr)0);
}

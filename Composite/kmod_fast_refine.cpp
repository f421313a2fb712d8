/* Floating Newton approximations of isolated roots for the refiners. */
#include "fast_refine.h"

#include <gmp.h>
#include <limits.h>

#include <initializer_list>

#include "../domains/bfr.h"
#include "../runtime/qk_checked.h"
#include "../runtime/qkgc.h"
#include "../runtime/qkscope.h"
#include "signs.h"


namespace {

/* Exponent range kept well inside MPFR's default one. */
const u64 MAX_K = (u64)1 << 28;
/* The isolation commands ask for 2^22 bits at most; the working
 * precision adds the root's magnitude and the condition to that. */
const long MAX_PREC = 1L << 24;

void set_binrat_init(mpfr_t x, const binrat_t *b) {
  size_t bits = mpz_sizeinbase(&b->m, 2);
  mpfr_init2(x, bits < MPFR_PREC_MIN ? MPFR_PREC_MIN : (mpfr_prec_t)bits);
  mpfr_set_z(x, &b->m, MPFR_RNDN);
  mpfr_div_2ui(x, x, b->k, MPFR_RNDN);
}

void set_binrat(mpfr_t x, const binrat_t *b) {
  size_t bits = mpz_sizeinbase(&b->m, 2);
  mpfr_set_prec(x, bits < MPFR_PREC_MIN ? MPFR_PREC_MIN : (mpfr_prec_t)bits);
  mpfr_set_z(x, &b->m, MPFR_RNDN);
  mpfr_div_2ui(x, x, b->k, MPFR_RNDN);
}

/* f and f' at x over the nonzero terms: a run of g zeros multiplies f
 * by x^g and f' by x^g with g f x^(g-1) added. */
void eval_fd_sparse(const qk_root_approx *A, mpfr_t f, mpfr_t d, const mpfr_t x) {
  mpfr_t p, q;
  mpfr_init2(p, mpfr_get_prec(f));
  mpfr_init2(q, mpfr_get_prec(f));
  u64 prev = A->terms[0];
  mpfr_set(f, &A->c[prev], MPFR_RNDN);
  mpfr_set_ui(d, 0, MPFR_RNDN);
  for (u64 j = 1; j <= A->nterms; j++) {
    u64 e = j < A->nterms ? A->terms[j] : 0;
    u64 g = prev - e;
    if (g > 0) {
      mpfr_pow_ui(q, x, g - 1, MPFR_RNDN);
      mpfr_mul(p, q, x, MPFR_RNDN);
      mpfr_mul(d, d, p, MPFR_RNDN);
      mpfr_mul(q, q, f, MPFR_RNDN);
      mpfr_mul_ui(q, q, g, MPFR_RNDN);
      mpfr_add(d, d, q, MPFR_RNDN);
      mpfr_mul(f, f, p, MPFR_RNDN);
    }
    if (j < A->nterms) mpfr_add(f, f, &A->c[e], MPFR_RNDN);
    prev = e;
  }
  mpfr_clear(p);
  mpfr_clear(q);
}

/* From this many bits a product's scratch blocks are large: the loops
 * that make them collect at each step. f, d and x stay below that scope
 * (their sizes do not change inside it). */
bool wide_products(mpfr_prec_t q) { return q >= ((mpfr_prec_t)1 << 15); }

/* The coefficients to evaluate with at precision q: the rounded copy when
 * it carries q + 16 bits, its rounding then below Horner's own. */
mpfr_srcptr coeffs_at(const qk_root_approx *A, long q) {
  return A->cr != nullptr && q + 16 <= A->cr_prec ? A->cr : A->c;
}

/* f and f' at x by Horner's rule, at the precisions of f and d. A product
 * and a sum instead of a fused step: mpfr_fma takes a scratch block of
 * the exact product's size at each call. */
void eval_fd(const qk_root_approx *A, mpfr_t f, mpfr_t d, const mpfr_t x) {
  if (A->nterms > 0) return eval_fd_sparse(A, f, d, x);
  u64 n = A->n;
  mpfr_srcptr c = coeffs_at(A, mpfr_get_prec(f));
  mpfr_set(f, &c[n - 1], MPFR_RNDN);
  mpfr_set_ui(d, 0, MPFR_RNDN);
  const bool wide = wide_products(mpfr_get_prec(f));
  if (wide) qk_scope_open();
  for (u64 i = n - 1; i-- > 0;) {
    mpfr_mul(d, d, x, MPFR_RNDN);
    mpfr_add(d, d, f, MPFR_RNDN);
    mpfr_mul(f, f, x, MPFR_RNDN);
    mpfr_add(f, f, &c[i], MPFR_RNDN);
    if (wide) qk_scope_collect();
  }
  if (wide) qk_scope_close();
}

/* The copy of the coefficients rounded to q bits, made when some are
 * much wider and kept while it serves. */
void round_coeffs(qk_root_approx *A, long q) {
  if (A->cr != nullptr && A->cr_prec >= q) return;
  bool wide = false;
  for (u64 i = 0; i < A->n && !wide; i++) wide = mpfr_get_prec(&A->c[i]) > q + 64;
  if (!wide) return;
  if (A->cr == nullptr) {
    A->cr = (mpfr_ptr)qk_alloc(A->n * sizeof(__mpfr_struct), qk_default_heap);
    for (u64 i = 0; i < A->n; i++) mpfr_init2(&A->cr[i], q);
  }
  for (u64 i = 0; i < A->n; i++) {
    mpfr_set_prec(&A->cr[i], q);
    mpfr_set(&A->cr[i], &A->c[i], MPFR_RNDN);
  }
  A->cr_prec = q;
}

/* Sum |c_i| |x|^i. */
void eval_abs(const qk_root_approx *A, mpfr_t s, const mpfr_t x, mpfr_t t, mpfr_t ax) {
  u64 n = A->n;
  mpfr_abs(ax, x, MPFR_RNDU);
  if (A->nterms > 0) {
    u64 prev = A->terms[0];
    mpfr_abs(s, &A->c[prev], MPFR_RNDU);
    for (u64 j = 1; j <= A->nterms; j++) {
      u64 e = j < A->nterms ? A->terms[j] : 0;
      mpfr_pow_ui(t, ax, prev - e, MPFR_RNDU);
      mpfr_mul(s, s, t, MPFR_RNDU);
      if (j < A->nterms) {
        mpfr_abs(t, &A->c[e], MPFR_RNDU);
        mpfr_add(s, s, t, MPFR_RNDU);
      }
      prev = e;
    }
    return;
  }
  mpfr_abs(s, &A->c[n - 1], MPFR_RNDU);
  for (u64 i = n - 1; i-- > 0;) {
    mpfr_abs(t, &A->c[i], MPFR_RNDU);
    mpfr_fma(s, s, ax, t, MPFR_RNDU);
  }
}

long expo(const mpfr_t x) { return mpfr_zero_p(x) ? LONG_MIN / 4 : (long)mpfr_get_exp(x); }

/* Sum i |c_i| |x|^(i-1), rounded up at 64 bits. */
void eval_abs_d(const qk_root_approx *A, mpfr_t s, const mpfr_t x) {
  mpfr_t t, ax;
  mpfr_inits2(64, t, ax, (mpfr_ptr)0);
  mpfr_abs(ax, x, MPFR_RNDU);
  u64 n = A->n;
  mpfr_abs(s, &A->c[n - 1], MPFR_RNDU);
  mpfr_mul_ui(s, s, n - 1, MPFR_RNDU);
  for (u64 i = n - 1; i-- > 1;) {
    mpfr_abs(t, &A->c[i], MPFR_RNDU);
    mpfr_mul_ui(t, t, i, MPFR_RNDU);
    mpfr_fma(s, s, ax, t, MPFR_RNDU);
  }
  mpfr_clears(t, ax, (mpfr_ptr)0);
}

/* The condition log2(S/|f'(m)|), S = sum |c_i m^i|, from f' at the
 * midpoint m seen above its rounding, at a precision doubled from the
 * last one this thread needed; f and f' at m are left in f and d. False
 * when f' stays in the rounding: the caller takes a secant slope
 * instead. */
thread_local long last_cond = 0;

bool derivative_cond(const qk_root_approx *A, const mpfr_t m, const mpfr_t S, long nb, long *cond,
                     mpfr_t f, mpfr_t d) {
  if (A->nterms > 0 || A->n < 3) return false;
  mpfr_t s1;
  mpfr_init2(s1, 64);
  eval_abs_d(A, s1, m);
  if (!mpfr_number_p(s1) || mpfr_zero_p(s1)) return false;
  i64 q = qk_i64_sat_add(last_cond, 2 * nb + 64);
  if (q < 128) q = 128;
  for (int tries = 0; tries < 3 && q <= MAX_PREC; tries++, q *= 2) {
    mpfr_set_prec(f, q);
    mpfr_set_prec(d, q);
    eval_fd(A, f, d, m);
    /* Horner's rounding on f' stays below 2 d u S1; 8 bits above it */
    if (mpfr_number_p(d) && !mpfr_zero_p(d) && expo(d) > expo(s1) + nb + 10 - q) {
      *cond = expo(S) - expo(d);
      last_cond = *cond > 0 ? *cond : 0;
      return true;
    }
  }
  return false;
}

}  // namespace

void qk_root_approx_init(qk_root_approx *A, const dup_bz *P, i32 side) {
  A->P = P;
  A->side = side == -1 ? -1 : 1;
  A->n = P->dim;
  A->cond_bits = 0;
  A->c = nullptr;
  A->terms = nullptr;
  A->nterms = 0;
  A->cr = nullptr;
  A->cr_prec = 0;
  if (A->n == 0) return;
  if (dup_bz_is_sparse(P)) {
    u64 nz = 0;
    for (u64 i = 0; i < A->n; i++) nz += mpz_sgn(&P->coeffs[i]) != 0;
    A->terms = (u64 *)qk_alloc(nz * sizeof(u64), qk_default_heap);
    for (u64 i = A->n; i-- > 0;)
      if (mpz_sgn(&P->coeffs[i]) != 0) A->terms[A->nterms++] = i;
    /* the walk starts from the top coefficient even when it is zero */
    if (A->nterms == 0 || A->terms[0] != A->n - 1) A->nterms = 0;
  }
  A->c = (mpfr_ptr)qk_alloc(A->n * sizeof(__mpfr_struct), qk_default_heap);
  for (u64 i = 0; i < A->n; i++) {
    size_t bits = mpz_sizeinbase(&P->coeffs[i], 2);
    mpfr_init2(&A->c[i], bits < MPFR_PREC_MIN ? MPFR_PREC_MIN : (mpfr_prec_t)bits);
    mpfr_set_z(&A->c[i], &P->coeffs[i], MPFR_RNDN);
    if (A->side == -1 && (i & 1)) mpfr_neg(&A->c[i], &A->c[i], MPFR_RNDN);
  }
}

void qk_root_approx_prepare(qk_root_approx *A, long q) {
  if (A->n > 0 && q > 0 && q <= MAX_PREC) round_coeffs(A, q + 32);
}

bool qk_root_approx_run(qk_root_approx *A, mpfr_t x, long *err, const binrat_t *lo,
                        const binrat_t *hi, i64 abs_bits, i64 rel_bits, long guard, bool tight,
                        int sign_lo) {
  if (A->n < 2 || lo->k > MAX_K || hi->k > MAX_K || abs_bits < 0 || rel_bits < 0) return false;
  mpfr_t a, b, f, d, t, u, s;
  mpfr_inits2(64, f, d, t, u, s, (mpfr_ptr)0);
  mpfr_init2(a, 64);
  mpfr_init2(b, 64);
  set_binrat(a, lo);
  set_binrat(b, hi);
  if (!mpfr_number_p(a) || !mpfr_number_p(b) || mpfr_cmp(a, b) >= 0) return false;
  /* Working precision from the slope (f' at the midpoint, or a secant)
   * and the size of the terms. */
  mpfr_t m;
  mpfr_init2(m, mpfr_get_prec(a) > mpfr_get_prec(b) ? mpfr_get_prec(a) + 1 : mpfr_get_prec(b) + 1);
  mpfr_add(m, a, b, MPFR_RNDN);
  mpfr_div_2ui(m, m, 1, MPFR_RNDN);
  eval_abs(A, s, m, t, u);
  /* the terms' size sets every precision below: 0 or past MPFR's range
   * gives none */
  if (!mpfr_regular_p(s)) return false;
  long nb = 1;
  while (((u64)1 << nb) < A->n) nb++;
  long cond;
  /* f and f' at m, kept for the first step when precise enough */
  mpfr_t fm, dm;
  mpfr_inits2(64, fm, dm, (mpfr_ptr)0);
  bool at_m = qk_tune.isole_refine_slope && derivative_cond(A, m, s, nb, &cond, fm, dm);
  if (!at_m) {
    /* the secant slope at a precision that sees the values at both ends
     * above the rounding, with their opposite signs */
    mpfr_sub(t, b, a, MPFR_RNDN);
    i64 q;
    if (!qk_i64_sub(&q, expo(s), expo(t)) || !qk_i64_add(&q, q, nb + 64)) return false;
    if (q < 64) q = 64;
    for (long q0 = q;; q *= 2) {
      if (q > MAX_PREC || q > 64 * q0) return false;
      mpfr_set_prec(f, q);
      mpfr_set_prec(d, q);
      mpfr_set_prec(t, q);
      eval_fd(A, f, d, a);
      eval_fd(A, t, d, b);
      /* an end that is a root leaves no sign change to find */
      if (q == q0 && (mpfr_zero_p(f) || mpfr_zero_p(t)) &&
          (sign_eval_horner_binrat_bz(A->P, lo, A->side) == 0 ||
           sign_eval_horner_binrat_bz(A->P, hi, A->side) == 0))
        return false;
      long noise = expo(s) + nb + 4 - q;
      if (mpfr_sgn(f) * mpfr_sgn(t) < 0 && expo(f) > noise && expo(t) > noise) break;
    }
    mpfr_sub(f, t, f, MPFR_RNDN);
    mpfr_sub(t, b, a, MPFR_RNDN);
    mpfr_div(f, f, t, MPFR_RNDN);
    cond = mpfr_regular_p(f) ? expo(s) - expo(f) : 64;
  }
  long mag = expo(m) > expo(b) ? expo(m) : expo(b);
  long E = -(long)abs_bits;
  i64 rel;
  if (tight) {
    /* the smaller end's magnitude, when both ends lie on one side of 0 */
    long lo_mag = mpfr_sgn(a) * mpfr_sgn(b) > 0 ? (expo(a) < expo(b) ? expo(a) : expo(b)) : mag;
    if (lo_mag < mag - 64) lo_mag = mag - 64;
    if (!qk_i64_sub(&rel, lo_mag, rel_bits)) return false;
    if (rel < E) E = rel;
  } else if (qk_i64_sub(&rel, mag, rel_bits) && rel > E) {
    E = rel;
  }
  if (cond < 0) cond = 0;
  A->cond_bits = cond;
  i64 span;
  if (!qk_i64_sub(&span, mag, E) || !qk_i64_add(&span, span, cond) || !qk_i64_add(&span, span, nb + 2 + guard))
    return false;
  long p = span < 64 ? 64 : span;
  if (p > MAX_PREC) return false;
  const long p0 = p;
  round_coeffs(A, p + 32);
  mpfr_prec_round(a, p, MPFR_RNDN);
  mpfr_prec_round(b, p, MPFR_RNDN);
  mpfr_set_prec(f, p);
  mpfr_set_prec(d, p);
  mpfr_set_prec(t, p);
  mpfr_t xn;
  mpfr_init2(xn, p);
  int sa = sign_lo;
  if (sa == 0) {
    eval_fd(A, f, d, a);
    sa = mpfr_sgn(f);
    if (sa == 0) return false;
  }
  /* The iteration starts at the precision the condition asks for and
   * doubles it as the steps shrink: only the last steps run at p. The
   * bracket [a, b] stays at p, where x's values fit exactly. */
  long cur = cond + nb + 64;
  if (cur > p) cur = p;
  /* A step of 2^e wants f' and the step itself to about -e bits, half
   * the precision of its x when the steps double: at wide precisions
   * they are kept at that half. */
  auto slope_prec = [&](long q) {
    long h = q / 2 + cond + 64;
    return wide_products(q) && h < q ? h : q;
  };
  auto raise = [&](long want) {
    if (want > p) want = p;
    if (want <= cur) return;
    cur = want;
    mpfr_prec_round(x, cur, MPFR_RNDN);
    for (mpfr_ptr v : {f, xn}) mpfr_set_prec(v, cur);
    for (mpfr_ptr v : {d, t}) mpfr_set_prec(v, slope_prec(cur));
  };
  auto midpoint = [&]() {
    mpfr_add(x, a, b, MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
  };
  for (mpfr_ptr v : {f, d, t, xn, x}) mpfr_set_prec(v, cur);
  midpoint();
  at_m = at_m && (long)mpfr_get_prec(fm) >= cur && mpfr_equal_p(x, m);
  /* What a step leaves: the numbers it may have made again at another
   * precision, x and the rounded coefficients included. */
  auto keep = [&]() {
    for (mpfr_ptr v : {a, b, f, d, t, xn, x}) bfr_set_root(v);
    if (A->cr != nullptr)
      for (u64 i = 0; i < A->n; i++) bfr_set_root(&A->cr[i]);
  };
  /* the last Newton step's exponent, for the rate of convergence */
  long e_prev = LONG_MAX;
  /* 1: x approximates the root within 2^*err; 0: no approximation. The
   * rounded coefficients are only made again here, never made anew: a
   * higher precision finds none wider than it. */
  auto iterate = [&]() -> int {
    for (int it = 0; it < 4 * (int)(p + 64); it++) {
      /* a scope per step: the products at p bits do not pile up */
      keep();
      qk_scope_collect();
      if (at_m) {
        mpfr_set(f, fm, MPFR_RNDN);
        mpfr_set(d, dm, MPFR_RNDN);
        at_m = false;
      } else {
        eval_fd(A, f, d, x);
      }
      /* past MPFR's range the values say nothing */
      if (!mpfr_number_p(f) || !mpfr_number_p(d)) return 0;
      int sf = mpfr_sgn(f);
      /* below the rounding of this precision the sign says nothing */
      if (cur < p && (sf == 0 || expo(f) <= expo(s) + nb + 4 - cur)) {
        raise(2 * cur);
        continue;
      }
      if (sf == 0) {
        *err = E - 2;
        return 1;
      }
      if (sf == sa)
        mpfr_set(a, x, MPFR_RNDN);
      else
        mpfr_set(b, x, MPFR_RNDN);
      bool newton = !mpfr_zero_p(d);
      long e = LONG_MAX;
      if (newton) {
        mpfr_div(t, f, d, MPFR_RNDN);
        mpfr_sub(xn, x, t, MPFR_RNDN);
        /* a step out of MPFR's range is no step */
        newton = mpfr_regular_p(t) && mpfr_cmp(xn, a) > 0 && mpfr_cmp(xn, b) < 0;
        if (mpfr_regular_p(t)) e = expo(t);
      }
      if (newton) {
        mpfr_swap(x, xn);
        if (e <= E) {
          if (cur < p) {
            raise(p);
            continue;
          }
          /* f' at the root much below the slope the precision was set from */
          long c2 = mpfr_zero_p(d) ? cond : expo(s) - expo(d);
          if (c2 > cond + 8 && c2 - cond <= MAX_PREC - p && p < 4 * p0) {
            p += c2 - cond;
            cond = c2;
            A->cond_bits = cond;
            round_coeffs(A, p + 32);
            mpfr_prec_round(a, p, MPFR_RNDN);
            mpfr_prec_round(b, p, MPFR_RNDN);
            raise(p);
            continue;
          }
          /* Quadratic convergence: the step bounds the error before it, far
           * more than the error after it. */
          *err = e + 1;
          return 1;
        }
        /* Two steps of the same run give the rate c of u' = 2u + c (u a
         * step's exponent relative to x): at the full precision, a next
         * step that would be below the goal is not taken. */
        if (cur == p && e_prev != LONG_MAX && e < e_prev - 8) {
          long u = e - mag, c = u - 2 * (e_prev - mag);
          if (c < 0) c = 0;
          long next = 2 * u + c + mag + 4;
          /* and no nearer than x's rounding at p bits */
          if (next < mag - p + 4) next = mag - p + 4;
          if (next <= E) {
            *err = next;
            return 1;
          }
        }
        e_prev = e;
        /* The next step is about the square of this one, and the step
         * after it the square of that: f at the next x is wanted to
         * twice the bits of the next step. */
        raise(4 * (mag - e) + cond + nb + 32);
      } else if (e <= E && cur == p) {
        /* a step below the goal that leaves the bracket by its rounding:
         * x is as near as p bits tell */
        *err = e + 2;
        return 1;
      } else {
        midpoint();
        e_prev = LONG_MAX;
      }
      mpfr_sub(t, b, a, MPFR_RNDN);
      /* a bracket closed or crossed in the rounding bounds nothing */
      if (mpfr_sgn(t) <= 0) return 0;
      /* its width read before raise() makes t again at another precision */
      const long w = expo(t);
      if (w <= E) {
        raise(p);
        midpoint();
        *err = w + 1;
        return 1;
      }
    }
    return 0;
  };
  qk_scope_open();
  int found = iterate();
  bfr_set_root(x);
  if (A->cr != nullptr)
    for (u64 i = 0; i < A->n; i++) bfr_set_root(&A->cr[i]);
  qk_scope_close();
  return found != 0;
}

/* Horner at q bits, each operation rounded once: the value is within
 * 2d u S of f(x), u = 2^-q, S = sum |c_i x^i|; coefficients rounded to
 * q + 16 bits or more add less than d u S. x is held exactly. */
int qk_root_approx_sign(const qk_root_approx *A, const binrat_t *x, long q) {
  if (A->n < 2 || A->nterms > 0 || q > MAX_PREC || x->k > MAX_K) return 2;
  if (q < 64) q = 64;
  mpfr_t X, v, S, t, ax;
  set_binrat_init(X, x);
  mpfr_init2(v, q);
  mpfr_inits2(64, S, t, ax, (mpfr_ptr)0);
  mpfr_srcptr c = coeffs_at(A, q);
  u64 n = A->n;
  mpfr_set(v, &c[n - 1], MPFR_RNDN);
  const bool wide = wide_products(q);
  if (wide) qk_scope_open();
  for (u64 i = n - 1; i-- > 0;) {
    mpfr_mul(v, v, X, MPFR_RNDN);
    mpfr_add(v, v, &c[i], MPFR_RNDN);
    if (wide) qk_scope_collect();
  }
  if (wide) qk_scope_close();
  eval_abs(A, S, X, t, ax);
  int s = 2;
  if (mpfr_number_p(v) && mpfr_number_p(S)) {
    /* (3d + 4) u S, with room for the first-order terms, d < 2^27 */
    mpfr_mul_ui(S, S, 3 * n + 4, MPFR_RNDU);
    mpfr_mul_2si(S, S, -q, MPFR_RNDU);
    if (mpfr_cmpabs(v, S) > 0) s = mpfr_sgn(v);
  }
  mpfr_clears(X, v, S, t, ax, (mpfr_ptr)0);
  return s;
}

/* z = m/2^k and y = x*2^-shift are exact at p bits, and the rounded
 * difference keeps the exact one's sign. */
int qk_binrat_locate_fr(const binrat_t *m, const mpfr_t x, long shift, long err) {
  mpfr_t y, z;
  size_t bits = mpz_sizeinbase(&m->m, 2);
  mpfr_prec_t p = mpfr_get_prec(x) + (mpfr_prec_t)bits + 2;
  mpfr_init2(y, p);
  mpfr_init2(z, p);
  mpfr_set_z(z, &m->m, MPFR_RNDN);
  mpfr_div_2si(z, z, (long)m->k, MPFR_RNDN);
  mpfr_div_2si(y, x, shift, MPFR_RNDN);
  mpfr_sub(y, y, z, MPFR_RNDN);
  /* err held where err - shift fits, shift being a 32-bit exponent */
  long e1 = err < LONG_MIN / 2 ? LONG_MIN / 2 : err > LONG_MAX / 2 ? LONG_MAX / 2 : err;
  bool near = !mpfr_regular_p(y) || (long)mpfr_get_exp(y) <= e1 - shift + 1;
  int side = near ? 0 : -mpfr_sgn(y);
  mpfr_clear(y);
  mpfr_clear(z);
  return side;
}

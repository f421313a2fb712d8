/* Dense univariate integer polynomials of the engine. */
#include "qk3_up_mz.h"

#include <string.h>

// Tags assertion failures in this file with the module name.
#define UP_MZ_ASSERT(cond) QK3_ASSERT("qk3_up_mz", cond)

// Allocates and initialises n integers on the session's heap. Degree -1 marks the zero polynomial,
// and alloc is the capacity.
void qk3_up_mz_init2(qk3_up_mz *p, i32 n, qk3_session *s) {
  p->coeffs = (__mpz_struct *)qkgc_alloc((u64)n * sizeof(__mpz_struct), (i32)s->heap);
  for (i32 i = 0; i < n; i++) mpz_init(&p->coeffs[i]);
  p->degree = -1;
  p->alloc = n;
}

// Allocates exactly degree + 1 coefficients, which is 0 for a zero q.
void qk3_up_mz_init_copy(qk3_up_mz *p, const qk3_up_mz *q, qk3_session *s) {
  qk3_up_mz_init2(p, q->degree + 1, s);
  for (i32 i = 0; i <= q->degree; i++) mpz_set(&p->coeffs[i], &q->coeffs[i]);
  p->degree = q->degree;
}

// Adopts c as the coefficient array without copying or initialising it.
void qk3_up_mz_attach(qk3_up_mz *p, i32 n, i32 d, __mpz_struct *c) {
  p->coeffs = c;
  p->alloc = n;
  p->degree = d;
}

// Raises the degree only for a nonzero coefficient past it, and does not zero any gap. For
// example, at degree 1, setting coefficient 4 gives degree 4 while coefficients 2 and 3 keep
// whatever they held. Zeroing the top coefficient leaves the degree unchanged.
void qk3_up_mz_set_coeff(qk3_up_mz *p, i32 i, mpz_srcptr c) {
  UP_MZ_ASSERT(i < p->alloc);
  mpz_set(&p->coeffs[i], c);
  if (i > p->degree && mpz_sgn(c) != 0) p->degree = i;
}

// Requires a nonzero polynomial; i is not checked against the degree.
mpz_ptr qk3_up_mz_get_coeff(const qk3_up_mz *p, i32 i) {
  UP_MZ_ASSERT(p->degree > -1);
  return &p->coeffs[i];
}

// p needs room for q's degree; p may be q.
void qk3_up_mz_set(qk3_up_mz *p, const qk3_up_mz *q) {
  UP_MZ_ASSERT(p->alloc > q->degree);
  for (i32 i = 0; i <= q->degree; i++) mpz_set(&p->coeffs[i], &q->coeffs[i]);
  p->degree = q->degree;
}

void qk3_up_mz_neg(qk3_up_mz *p, const qk3_up_mz *q) {
  UP_MZ_ASSERT(p->alloc > q->degree);
  for (i32 i = 0; i <= q->degree; i++) mpz_neg(&p->coeffs[i], &q->coeffs[i]);
  p->degree = q->degree;
}

void qk3_up_mz_scalar_mul(qk3_up_mz *p, const qk3_up_mz *q, mpz_srcptr c) {
  UP_MZ_ASSERT(p->alloc > q->degree);
  // A zero scalar gives the zero polynomial without touching the coefficients.
  if (mpz_sgn(c) == 0) {
    p->degree = -1;
    return;
  }
  for (i32 i = 0; i <= q->degree; i++) mpz_mul(&p->coeffs[i], &q->coeffs[i], c);
  p->degree = q->degree;
}

void qk3_up_mz_dscalar_mul(qk3_up_mz *p, mpz_srcptr c) { qk3_up_mz_scalar_mul(p, p, c); }

/* The degree of a sum is the highest nonzero coefficient written. */
static void up_mz_top(qk3_up_mz *p, i32 d) {
  while (d >= 0 && mpz_sgn(&p->coeffs[d]) == 0) d--;
  // For example, coefficients [1, 0, 0] with d = 2 give degree 0, and all zeros give -1.
  p->degree = d;
}

// Computes a + b or a - b. Each index is read before it is written, so p may alias a or b. For
// example, a = x^2 + 1 and b = x^2 with sub give [1, 0, 0], which up_mz_top trims to degree 0.
static void up_mz_add_sub(qk3_up_mz *p, const qk3_up_mz *a, const qk3_up_mz *b, int sub) {
  i32 dmax = a->degree > b->degree ? a->degree : b->degree;
  UP_MZ_ASSERT(p->alloc > dmax);
  for (i32 i = 0; i <= dmax; i++) {
    if (i <= a->degree && i <= b->degree) {
      if (sub)
        mpz_sub(&p->coeffs[i], &a->coeffs[i], &b->coeffs[i]);
      else
        mpz_add(&p->coeffs[i], &a->coeffs[i], &b->coeffs[i]);
    } else if (i <= a->degree) {
      mpz_set(&p->coeffs[i], &a->coeffs[i]);
    } else if (sub) {
      mpz_neg(&p->coeffs[i], &b->coeffs[i]);
    } else {
      mpz_set(&p->coeffs[i], &b->coeffs[i]);
    }
  }
  up_mz_top(p, dmax);
}

void qk3_up_mz_add(qk3_up_mz *p, const qk3_up_mz *a, const qk3_up_mz *b) { up_mz_add_sub(p, a, b, 0); }
void qk3_up_mz_sub(qk3_up_mz *p, const qk3_up_mz *a, const qk3_up_mz *b) { up_mz_add_sub(p, a, b, 1); }

void qk3_up_mz_dadd(qk3_up_mz *p, const qk3_up_mz *q) {
  i32 dmax = p->degree > q->degree ? p->degree : q->degree;
  UP_MZ_ASSERT(p->alloc > dmax);
  /* coefficients above p's degree need not be zero */
  for (i32 i = p->degree + 1; i <= q->degree; i++) mpz_set_ui(&p->coeffs[i], 0);
  for (i32 i = 0; i <= q->degree; i++) mpz_add(&p->coeffs[i], &p->coeffs[i], &q->coeffs[i]);
  up_mz_top(p, dmax);
}

// Multiplies by x^k, copying top-down so p may alias q. For example, 3 + 2x with k = 2 gives 3x^2
// + 2x^3, degree 3.
void qk3_up_mz_left_shift(qk3_up_mz *p, const qk3_up_mz *q, i32 k) {
  UP_MZ_ASSERT(p->alloc > q->degree + k);
  for (i32 i = q->degree; i >= 0; i--) mpz_set(&p->coeffs[i + k], &q->coeffs[i]);
  for (i32 i = 0; i < k; i++) mpz_set_ui(&p->coeffs[i], 0);
  // The zero polynomial stays zero.
  p->degree = q->degree < 0 ? -1 : q->degree + k;
}

// Derivative: a constant or zero q gives zero. The loop runs upward, so p may alias q. For
// example, 5 + 3x + 4x^2 gives 3 + 8x.
void qk3_up_mz_diff(qk3_up_mz *p, const qk3_up_mz *q) {
  if (q->degree < 1) {
    p->degree = -1;
    return;
  }
  for (i32 i = 1; i <= q->degree; i++) mpz_mul_ui(&p->coeffs[i - 1], &q->coeffs[i], (unsigned long)i);
  p->degree = q->degree - 1;
}

// Prints terms in ascending degree and skips zeros. A "+" goes before each positive coefficient
// above degree 0, and negatives carry their own sign. For example, 2 - x + 3x^2 prints as
// 2-1*x+3*x^2.
void qk3_up_mz_out(const qk3_up_mz *p, const char *var) {
  for (i32 i = 0; i <= p->degree; i++) {
    const __mpz_struct *c = &p->coeffs[i];
    if (mpz_sgn(c) == 0) continue;
    if (i > 0 && mpz_sgn(c) > 0) QK3_OUT("+");
    /* digits in the shared buffer are handed over before it is reused;
     * a number too long for it gets a block of its own */
    size_t n = mpz_sizeinbase(c, 10) + 2;
    // The +2 leaves room for a sign and the terminating nul.
    if (n <= QK3_IO_BUF_SIZE) {
      char *buf = qk3_get_io_buf_ptr();
      mpz_get_str(buf, 10, c);
      // The writer is called directly, so the hold and level rules of qk3_vwrite do not apply
      // here.
      QK3_IO_BUF_2_STDOUT(buf);
    } else {
      // GMP allocates the string with its current functions, so it is released with GMP's matching
      // free, which takes the size.
      char *buf = mpz_get_str(NULL, 10, c);
      QK3_IO_BUF_2_STDOUT(buf);
      void (*release)(void *, size_t);
      mp_get_memory_functions(NULL, NULL, &release);
      release(buf, strlen(buf) + 1);
    }
    if (i == 1)
      QK3_OUT("*%s", var);
    else if (i > 1)
      QK3_OUT("*%s^%d", var, i);
  }
}

void qk3_up_mz_set_root(qk3_up_mz *p, i32 h) {
  if (p == NULL) return;
  // Registers the coefficient slot and then each integer as roots on heap h; a NULL p is ignored.
  qkgc_set_object(h, &p->coeffs, (u32)(p->alloc * sizeof(__mpz_struct)), 0);
  array_mz_set_root(p->coeffs, p->alloc, h);
}

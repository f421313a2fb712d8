/* Horner's rule on integer polynomials q_0 + ... + q_d x^d (d >= 0), on
 * GMP, MPFR and MPFI only, so that the kernel and the engine share it:
 * rounded to nearest with its error bound at an exact point, and interval
 * enclosures at a point or over an interval. A scratch heap, where one is
 * given, is marked around the work and collected at each step from
 * QK_HORNER_COLLECT_BITS on: MPFR's scratch stays on a heap until a
 * collection, some copies of the operands per product. */
#ifndef QK_HORNER_H
#define QK_HORNER_H

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "qk_types.h"
#include "qkgc.h"

#define QK_HORNER_COLLECT_BITS ((u64)1 << 14)

QK_BEGIN_DECLS

/* y := q(x) at y's precision w, each product and each sum rounded to
 * nearest (x exact). */
void qk_horner_nearest(mpfr_ptr y, const __mpz_struct *q, u64 d, mpfr_srcptr x, qk_heap *scratch);
/* S := sum |q_i| |x|^i, taken upwards at S's precision. */
void qk_horner_abs_sum(mpfr_ptr S, const __mpz_struct *q, u64 d, mpfr_srcptr x);
/* The factor of Horner's error bound on degree d: 3d + 4 (each step
 * rounds twice; the 4 leaves room for the higher-order terms). */
static inline u64 qk_horner_error_factor(u64 d) { return 3 * d + 4; }
/* B := qk_horner_error_factor(d) 2^-w S, S from qk_horner_abs_sum:
 * |y - q(x)| <= B for qk_horner_nearest at w bits while d 2^-w < 2^-30. */
void qk_horner_error_bound(mpfr_ptr B, mpfr_srcptr S, u64 d, mpfr_prec_t w);
/* v := q over x by interval Horner at v's precision. */
void qk_horner_mpfi(mpfi_ptr v, mpfi_srcptr x, const __mpz_struct *q, u64 d, qk_heap *scratch);
/* v := q' over x by interval Horner at v's precision (d >= 1). */
void qk_slope_mpfi(mpfi_ptr v, mpfi_srcptr x, const __mpz_struct *q, u64 d, qk_heap *scratch);
/* v := q(m) + q'(X) (X - m), q(m) at v's precision and q'(X) at wd bits:
 * an enclosure of q over X for any point m of X (the mean value
 * theorem), whose width is |q'| times X's, and falls as the square of X's
 * where q' vanishes inside X. */
void qk_centered_form(mpfi_ptr v, mpfi_srcptr X, mpfr_srcptr m, const __mpz_struct *q, u64 d, mpfr_prec_t wd,
                      qk_heap *scratch);

/* Horner's rule over MPFR coefficients q_0 .. q_d: the exact integers, or
 * copies rounded for a working precision far below their size. With a
 * term list only the listed degrees are read (the others are 0): a run
 * of zeros costs one power of x. */
typedef struct {
  mpfr_srcptr q;
  u64 d;
  const u64 *terms; /* null: every degree; else the degrees of the
                     * nonzero q_i, decreasing, terms[0] = d */
  u64 nterms;
} qk_horner_fr_t;

/* y := q(x) at y's precision w, each operation rounded to nearest (x
 * exact). Returns n such that qk_horner_error_bound(B, S, n, w) bounds
 * |y - q(x)|, S from qk_horner_fr_abs_sum. Dense and wide, it takes
 * Paterson and Stockmeyer's scheme: about 2 sqrt(d) products at w bits
 * instead of d, the others by the short coefficients. */
u64 qk_horner_fr_value(mpfr_ptr y, const qk_horner_fr_t *P, mpfr_srcptr x, qk_heap *scratch);
/* y := q(x) and z := q'(x), each rounded to nearest at its own
 * precision (no bound: for Newton's steps). */
void qk_horner_fr_value_slope(mpfr_ptr y, mpfr_ptr z, const qk_horner_fr_t *P, mpfr_srcptr x,
                              qk_heap *scratch);
/* S := sum |q_i| |x|^i, upwards at S's precision. */
void qk_horner_fr_abs_sum(mpfr_ptr S, const qk_horner_fr_t *P, mpfr_srcptr x);
/* S := sum i |q_i| |x|^(i-1), upwards at S's precision. */
void qk_horner_fr_abs_slope(mpfr_ptr S, const qk_horner_fr_t *P, mpfr_srcptr x);
/* v := q over x by interval Horner, the q_i intervals, at v's
 * precision. */
void qk_horner_mpfi_i(mpfi_ptr v, mpfi_srcptr x, mpfi_srcptr q, u64 d, qk_heap *scratch);

QK_END_DECLS

#endif

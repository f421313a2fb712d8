/* Refinement of isolating records by prediction: a floating Newton
 * approximation of the root steers the bisection, exact signs decide
 * whenever the approximation cannot, and the cell reached is confirmed by
 * the exact signs at its ends. The records produced are those of the
 * exact bisection; when a confirmation fails the caller runs the exact
 * bisection itself. */
#ifndef QK_FAST_REFINE_H
#define QK_FAST_REFINE_H

#include <mpfr.h>

#include "../domains/binrat.h"
#include "../polynomials/rn_bz.h"

/* A root of f(x) = P(sx), s = -1 when side = -1 else 1, approximated
 * from a record of f. x must be initialised; the approximation is stored
 * there and *err receives an exponent e with |x - root| <= 2^e. */
struct qk_root_approx {
  const dup_bz *P;
  i32 side;
  u64 n;          /* coefficients of P */
  mpfr_ptr c;     /* s^i a_i, exact */
  long cond_bits; /* log2 of sum |c_i x^i| over |f'(x)| at the start */
  u64 *terms;     /* degrees of the nonzero c_i, decreasing, when few */
  u64 nterms;     /* 0: evaluate densely */
  mpfr_ptr cr;    /* the c_i rounded to cr_prec bits, or null */
  long cr_prec;
};

/* Prepares A for P read at side; heap allocations in the caller's scope. */
void qk_root_approx_init(qk_root_approx *A, const dup_bz *P, i32 side);
/* Newton's iteration kept inside ]lo, hi[ (real numbers in f's
 * coordinates) until a step is below 2^-abs_bits or, relatively, below
 * 2^-rel_bits of x; with tight, below both. guard adds bits of working
 * precision; sign_lo, when not 0, is f's exact sign at lo. False when no approximation was reached. */
bool qk_root_approx_run(qk_root_approx *A, mpfr_t x, long *err, const binrat_t *lo,
                        const binrat_t *hi, i64 abs_bits, i64 rel_bits, long guard,
                        bool tight = false, int sign_lo = 0);
/* Newton steps on x and *err as a run of A left them, each doubling the
 * bits of x that *err vouches for, less the condition read at x, up to
 * bits: no bracket and no sign checks, for callers that confirm exactly
 * what they read off x. False when a step gains too little or leaves
 * MPFR's range. */
bool qk_root_approx_extend(qk_root_approx *A, mpfr_t x, long *err, long bits);
/* Readies A for signs at q bits without a run. */
void qk_root_approx_prepare(qk_root_approx *A, long q);
/* The sign of f at the binary rational x, certified by Horner's error
 * bound at q bits (over the nonzero terms when A has them): -1, 0 or 1,
 * or 2 when the bound cannot decide. */
int qk_root_approx_sign(const qk_root_approx *A, const binrat_t *x, long q);
/* f's signs at both ends of the cell [lo, hi] into *s_lo and *s_hi, as
 * qk_root_approx_sign gives them at q bits, 2 where undecided: from f at
 * the cell's midpoint m, with its error bound, and an enclosure of f'
 * over the cell, f(hi) in f(m) + f'(cell) (hi - m) and f(lo) in f(m) -
 * f'(cell) (m - lo) (the mean value theorem): one evaluation at q bits
 * for both ends. Dense polynomials; over few terms both are 2. */
void qk_root_approx_cell_signs(const qk_root_approx *A, const binrat_t *lo, const binrat_t *hi, long q,
                               int *s_lo, int *s_hi);
/* 0 when |m/2^k - x*2^-shift| <= 2^(err - shift); otherwise -1 or 1 as
 * m/2^k lies below or above x*2^-shift. */
int qk_binrat_locate_fr(const binrat_t *m, const mpfr_t x, long shift, long err);

#endif

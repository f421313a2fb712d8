/* binrat: binary rationals m/2^k, the ends and cut points of the real-root
 * isolation. Never reduced: one value has many representations, so values
 * are compared with binrat_cmp, never field by field. The mantissa's
 * limbs live on the default heap. */
#ifndef QK_BINRAT_H
#define QK_BINRAT_H

#include <stdio.h>

#include <gmp.h>
#include <mpfr.h>

#include "br.h"
#include "bz.h"
#include "qk_domain.h"

typedef struct {
  __mpz_struct m; /* mantissa, any sign */
  u32 k;          /* exponent of the denominator 2^k */
} binrat_t;

QK_BEGIN_DECLS

void binrat_init(binrat_t *x);
void binrat_init_c(binrat_t *x, const binrat_t *y);
void binrat_init_i(binrat_t *x, i32 i);
void binrat_set_c(binrat_t *x, const binrat_t *y);
/* The sign of a - b as values: -1, 0 or 1. */
i16 binrat_cmp(const binrat_t *a, const binrat_t *b);
/* Into an initialised r: (2*a.m + 1)/2^(a.k + 1) when a and b differ in
 * value, else a; b takes part only in that test. */
void binrat_midpoint(binrat_t *r, const binrat_t *a, const binrat_t *b);
/* Into an initialised r: (a.m + b.m)/2^(a.k + 1), the midpoint when
 * a.k = b.k. */
void binrat_midpoint2(binrat_t *r, const binrat_t *a, const binrat_t *b);
void binrat_in(binrat_t *x, FILE *stream);
/* m "/2^" k, also for k = 0. */
void binrat_out(const binrat_t *a, FILE *stream);
/* m "/" 2^k in decimal. */
void binrat_out2(const binrat_t *a, FILE *stream);
/* The value as a reduced rational, br's text. */
void binrat_out_rat(const binrat_t *a, FILE *stream);
void binrat_out_float(const binrat_t *a, FILE *stream);
void binrat_out_float_rnd(const binrat_t *a, FILE *stream, mpfr_rnd_t rnd);
binrat_t *binrat_copy_rep(const binrat_t *x);
binrat_t *binrat_copy(const binrat_t *x);
void binrat_set_root(binrat_t *x);
binrat_t *binrat_create_i(i32 i, u32 k);
/* A new record holding (2*a.m)/2^(a.k + 1). */
binrat_t *binrat_copy_shift(binrat_t a);
/* Into an initialised r: a*2^n, k kept >= 0. */
void binrat_shift(binrat_t *r, const binrat_t *a, u32 n);
/* a := a*2^n in place, n of either sign. */
void dshift_binrat(binrat_t *a, i32 n);
/* m, m/2 or m/2^k. */
int binrat_read_buff(qk_buff_in *buf, binrat_t *x);
/* Does nothing: a pair is never normalised and operations compare values,
 * not fields. The two reductions that change the pair are simplify_binrat
 * (whole limbs) and qk_tci_binrat::simplify_binrat (binrat_d.h, bits). */
void binrat_simplify(binrat_t *x);
/* Whole zero low limbs of a positive mantissa m that the exponent k can
 * absorb, at least one limb kept; 0 for m <= 0. */
u64 binrat_droppable_limbs(const bz_t *m, u64 k);
/* Drops those limbs from b's mantissa and exponent; the value is kept.
 * Cheaper than halving bit by bit: a negative mantissa and the zero bits
 * inside the lowest kept limb stay. */
void simplify_binrat(binrat_t *b);
/* Initialises r to the exact midpoint (a + b)/2, not reduced. */
void binrat_midle(binrat_t *r, const binrat_t *a, const binrat_t *b);

QK_END_DECLS

#endif

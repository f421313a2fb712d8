/* Positive real roots of a square-free integer polynomial: root bounds as
 * powers of two, isolation on ]0, 2^B] by scaling onto ]0,1], exact signs
 * and values at binary rationals, and refinement of isolating records by
 * exact bisection.
 *
 * The isolation returns records in scaled coordinates: c/2^k .. (c+1)/2^k
 * stands for c*2^B/2^k .. (c+1)*2^B/2^k. rafine_rn_bz brings a record back
 * to real coordinates, and must be given the B that scaled it. */
#ifndef QK_USP_H
#define QK_USP_H

#include "../domains/binrat.h"
#include "../polynomials/rn_bz.h"

/* (L, P, V, maxroots): appends the isolating records of P's roots in
 * ]0,1] to L; V is the caller's variation count. */
typedef void (*isole_usp_bz_fn)(list_rn_bz *L, const dup_bz *P, u32 V, u32 maxroots);

extern "C" {

/* Always isole_usp_bz_test. */
extern isole_usp_bz_fn isole_usp_bz_int;

/* Appends the records of P's positive roots to L in scaled coordinates,
 * preceded by the point [0,0] when P(0) = 0; *B receives the scaling
 * exponent. maxroots is read as a signed count (negative: no limit) and
 * counts the records already in L. Returns L's count. */
u64 isole_usp_bz_const_recbound(list_rn_bz *L, const dup_bz *P, u32 *B, u32 maxroots);
/* Isolates the roots of P in ]0, 2^B]. */
void isole_usp_bz_pos_bound(list_rn_bz *L, const dup_bz *P, i32 B, u32 maxroots);
/* The roots of P in ]0,1] through the hybrid Descartes walk. */
void isole_usp_bz_test(list_rn_bz *L, const dup_bz *P, u32 V, u32 maxroots);

/* The smallest of the four bounds, compared as unsigned numbers. */
u32 find_bound_bz(const dup_bz *P);
i32 rootBound_bz(const dup_bz *P);
/* Sign variations of the coefficient sequence, zeros skipped. */
u32 VARUSP_bz(const dup_bz *P);

/* Sign of P(x), of P(-x) when side = -1: -1, 0 or 1. */
i32 sign_eval_horner_binrat_bz(const dup_bz *P, const binrat_t *x, i32 side);
/* The same sign, with an accumulator kept short by simplify_binrat. */
i32 sign_eval_horner_binrat_bz2(const dup_bz *P, const binrat_t *x, i32 side);
/* Into an initialised r: P(x), or P(-x) when side = -1, exactly, with
 * exponent d*x.k. */
void eval_horner_binrat_bz(binrat_t *r, const dup_bz *P, const binrat_t *x, i32 side);
/* Drops whole zero low limbs of a positive mantissa while the exponent
 * can absorb them; the value is unchanged. */
void simplify_binrat(binrat_t *b);

/* Bisects the scaled record r until its width is below 2^-prec in real
 * coordinates, then converts it to real coordinates. */
void rafine_rn_bz(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
/* rafine_rn_bz to 8 bits, whatever prec. */
void rafine_rn_bz_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
void rafine_list_rn_bz(list_rn_bz *L, u32 B, u32 prec, const dup_bz *P);
/* side := s on every record of L. */
void set_prec_list_rn_bz(list_rn_bz *L, i32 s);

/* Roots of P(2^k(x + c)) in ]0,1]; returns 0. */
i32 isole_usp_bz_const_fixbound(list_rn_bz *L, const dup_bz *P, const bz_t *c, i32 k, u32 maxroots);
/* Positive and negative roots, refined to prec when prec != 0, in
 * increasing real order; P loses its factors x. Returns L's count. */
u64 isole_usp_bz_fprec(list_rn_bz *L, dup_bz *P, u32 prec, u32 maxroots);
}

/* The four bounds as exponents of 2: every positive root is at most
 * 2^bound. rootBound (Cauchy) and rootBound3 bound every root,
 * rootBound2 (Fujiwara) too, rootBound4 the positive roots only. C++
 * names: the interval module has bounds of the same names. */
i32 rootBound(const dup_bz *P);
i32 rootBound2(const dup_bz *P);
i32 rootBound3(const dup_bz *P);
i32 rootBound4(const dup_bz *P);

#endif

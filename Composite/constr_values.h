/* Values of a dense integer polynomial at the root of a root record: the
 * hull of the exact values at its ends where the polynomial is monotone on
 * the record, else an enclosure of its range over it, narrowed by
 * bisecting the record; or, on a narrow record, one evaluation at a point
 * of it widened by the slope over it. */
#ifndef QK_CONSTR_VALUES_H
#define QK_CONSTR_VALUES_H

#include "../algebra/qk_vect.h"
#include "../polynomials/rn_bz.h"
#include "root_pol.h"

extern "C" {

/* v (uninitialised) := Q at the root of r: the hull of its exact values at
 * r's two real ends where Q' keeps a sign on r (interval Horner over r,
 * at 64 bits then at r's precision), else Q's range over r by the centered
 * form met with interval Horner, a little above r's precision. The
 * default precision is the same afterwards. */
void evaluate_pol_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q);
/* evaluate_pol_rn_bz for every entry of the row that does not hold 0. */
void evaluate_pol_list_rn_bz(vect_ibfr *row, list_rn_bz *R, const dup_bz *Q);
/* Bisects r and re-evaluates v until its relative diameter is at most
 * 2^-prec: at r's ends where Qd is monotone on r (proved once), else over
 * r. */
void refine_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec);
}

/* Whether Q' keeps one sign on r, told by interval Horner over r at 64
 * bits, then at r's precision: Q is then monotone on r and on every
 * narrower record of its root, so that a caller asks once and carries the
 * answer along the record's bisections. */
bool qk_monotone_on_root(const rn_bz *r, const dup_bz *Q);
/* v (uninitialised) := Q over the whole of r by interval Horner at the
 * default precision: an enclosure of the range of Q on r. */
void evaluate_range_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q);
/* c (uninitialised) := N/D at the root of r: the quotient of N's
 * enclosure by D's rounded outward at the default precision, each
 * enclosure as evaluate_pol_rn_bz makes it. Where N and D are both
 * monotone on r, c is the rounding of the exact values' quotient (the
 * hulls at r's ends); where one is not, its enclosure is its range over
 * r (the centered form met with interval Horner, itself rounded outward)
 * and c, no rounding of exact values, is as wide as that range makes it.
 * d (uninitialised) := D's enclosure. Each end is evaluated by Horner's
 * rule rounded to nearest with its error bound a little above the
 * default precision, at most twice; the exact values only where a sign,
 * the order of the ends or a rounding of c stays undecided. */
void quotient_at_ends(ibfr_t *c, ibfr_t *d, const rn_bz *r, const dup_bz *N, const dup_bz *D);
/* quotient_at_ends with N's and D's monotony on r known (nm, dm: the
 * caller's proof, carried from a wider record of the same root). */
void quotient_at_ends(ibfr_t *c, ibfr_t *d, const rn_bz *r, const dup_bz *N, const dup_bz *D, bool nm, bool dm);
/* v (uninitialised) := Q at the root of r by one evaluation at r's
 * midpoint m, the mean value form, valid whether or not Q is monotone on
 * r: Q(m) by Horner's rule rounded to nearest, past the bits its terms
 * cancel so that its rounding stays below |Q(m)| 2^-p where three turns
 * reach it, widened by that rounding's bound and by |Q'| over r (interval
 * Horner at 64 bits) times r's half width. */
void value_at_point(ibfr_t *v, const rn_bz *r, const dup_bz *Q, mpfr_prec_t p);
/* c (uninitialised, p bits) := n/d for the values that n and d enclose,
 * by one division: q, the quotient of their midpoints to nearest a little
 * above p bits, widened by (rad n + |q| rad d) / (|mid d| - rad d) and by
 * q's rounding, then rounded outward. False, c untouched, where d holds
 * 0. */
bool quotient_of_values(ibfr_t *c, const ibfr_t *n, const ibfr_t *d, mpfr_prec_t p);
/* The entry v (uninitialised) of a constraint Qd that does not vanish at
 * the root of r: evaluated over r (range: the centered form met with
 * interval Horner) or, where the caller knows Qd monotone on r, at its
 * ends, and r bisected until 0 is neither inside v nor an end of it. */
void enclose_constr(ibfr_t *v, rn_bz *r, const qk_root_pol *P, const dup_bz *Qd, bool range);
/* refine_constr with the evaluation over r (range) or at its ends, where
 * the caller knows Qd monotone on r. */
void refine_constr_by(ibfr_t *v, rn_bz *r, const qk_root_pol *P, const dup_bz *Qd, u32 prec,
                      bool range);
/* v (uninitialised) := Qd at the root of r, refined to relative width
 * 2^-(rprec+1), with an exact sign: [0, 0] where Gd (the gcd of P and Q,
 * null when it is constant) vanishes, else the evaluation over r by
 * interval Horner a little above r's precision, with no 0 inside nor at
 * an end and with relative diameter at most 2^-vprec (vprec 0: the sign
 * only). r is refined further only while the value misses that, by the
 * bits missing, doubling while the sign is undecided. */
void constr_value_at_root(ibfr_t *v, rn_bz *r, const qk_root_pol *P, const dup_bz *Qd, const dup_bz *Gd,
                          u32 rprec, u32 vprec);

#endif

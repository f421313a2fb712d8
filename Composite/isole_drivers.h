/* Complete isolations of a square-free integer polynomial: all real roots,
 * the roots in [0, 1], or the roots inside a search interval, each
 * isolating interval refined exactly until its relative width is at most
 * 2^-(prec+1), with the signs of the polynomial at both ends.
 *
 * Result records (list_rn_bz): empty polynomial, ends of one exponent,
 * exact end signs (side -1: at -left and -right), side +1 for a positive
 * root, -1 for the mirrored interval [-right, -left] of a negative one, 0
 * for ends read as they stand. Order on return: increasing real order for
 * the whole line, for [0, 1] and for a search interval of side 2;
 * decreasing for any other search interval.
 *
 * The header of the isolation for the layers above: it brings the walk
 * and its hybrid limit, the bounds, the signs, the refiners, the search inside
 * intervals and the constraint values with it. */
#ifndef QK_ISOLE_DRIVERS_H
#define QK_ISOLE_DRIVERS_H

#include "../algebra/qk_vect.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"
#include "bounds.h"
#include "constraints.h"
#include "refine.h"
#include "search.h"
#include "signs.h"
#include "walk.h"

/* A root limit keeping every root. The drivers and the constraint entries
 * read a limit as the host's qk_max_nb_roots: the first maxroots roots,
 * none for a negative one as for 0. (The walk below them, which they
 * never hand a negative limit, reads one as no limit.) */
#define QK_ROOTS_NO_LIMIT 0x7fffffff

extern "C" {

/* ------------------------------------------------------------- entries */

/* R := the roots of P: in [0, 1] when in01 != 0, else inside I, or on the
 * whole line when I is null. */
void qk_isole_up_noprec_uni(list_rn_bz *R, sup_bz *P, i32 prec, i32 in01, rn_bz *I, i32 maxroots);
/* The driver choice of the entry above, on an initialised R, silently. */
void qk_isole_u_pick(list_rn_bz *R, sup_bz *P, i32 prec, i32 in01, rn_bz *I, i32 maxroots);
/* The three drivers on a sparse P, through its dense copy. */
u32 qk_internal_isole_u(list_rn_bz *R, sup_bz *P, u32 prec, u32 maxroots);
void qk_internal_isole_u_01(list_rn_bz *R, sup_bz *P, u32 prec, u32 maxroots);
u32 qk_internal_isole_u_interv(list_rn_bz *R, sup_bz *P, rn_bz *I, u32 prec, u32 maxroots);

/* ------------------------------------------- drivers on dense polynomials */

/* R := all real roots of P, increasing; P may vanish at 0 to any order.
 * Returns R's count. */
u32 dup_bz_isole_u(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots);
/* Appends the roots of P in [0, 1]; R sorted increasing on return. */
void dup_bz_isole_u_01(list_rn_bz *R, const dup_bz *P, u32 prec, u32 maxroots);
/* R := the roots of P in the search interval I (closed), cut to P's
 * roots: the whole line's searches and refinement with the interval as
 * their bounds (a side it leaves out is not searched, a side's walk
 * starts from the cell of its grid that holds the interval's part), the
 * records outside dropped before their refinement and a record that
 * crosses an end cut there, so that each lies inside I. A limit keeps
 * the leftmost roots for plain ends (side 0, records of side 0,
 * decreasing), else 0 and the positive roots first, then the negative
 * ones nearest to 0 (increasing). Returns R's count. */
u32 dup_bz_isole_u_interv(list_rn_bz *R, const dup_bz *P, rn_bz *I, u32 prec, u32 maxroots);

/* ------------------------------------------------------------ the pieces */

/* Appends the roots of Q in [0, 1] (the point [0, 0] at the head). */
void dup_internal_isole_u_01(list_rn_bz *R, const dup_bz *Q, i32 maxroots);
/* R := the roots of Q in [I.left, I.right], increasing, side 0, with the
 * signs of Q at their ends. Returns R's count. */
u64 dup_internal_isole_u_interv_pos(list_rn_bz *R, const dup_bz *Q, const rn_bz *I, i32 maxroots);
/* dup_bz_isole_u_interv without the refinement to a width (prec 0):
 * the records with Q's exact end signs, in the driver's order. */
void dup_internal_isole_u_interv(list_rn_bz *R, dup_bz *Q, const rn_bz *I, i32 maxroots);
/* J := the search interval [l, r] of the given side, ends read as they
 * stand, cut to where Q's roots can lie: an infinite end, or one beyond
 * the root bound of its side, becomes that bound (2^B, B the bound of the
 * positive roots, or -2^B for Q(-x), as for an infinite end); a nonzero
 * end nearer to 0 than every nonzero root becomes +-2^-L, L the bound
 * of Q's smallest nonzero root; an interval beyond every root becomes a
 * point beyond them. The roots inside, and the answer of the search, are
 * J's; its cost follows Q's size, not the ends' exponents. Q is
 * restored. */
void dup_bz_search_clip(rn_bz *J, dup_bz *Q, qk_search_end l, qk_search_end r, i64 side);
/* The same for a sparse P; J's numbers stay on the heap in the caller's
 * scope. */
void sup_bz_search_clip(rn_bz *J, sup_bz *P, qk_search_end l, qk_search_end r, i64 side);
/* L := the roots of Q inside the root interval I, read with I's side;
 * every record takes I's side and the signs of Q at its ends. */
void descartes_hybride(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots);

/* Keeps the first M records of R (none for M <= 0). */
void qk_list_rn_bz_truncate(list_rn_bz *R, i32 M);

/* Q(x) := Q(-x) in place. */
void dup_bz_dmoinsx(dup_bz *Q);
/* Each end m/2^k := (m*w + c*2^k)/2^(k+K). */
void rectifie_interval_binrat(rn_bz *r, const bz_t *w, const bz_t *c, u32 K);
void rectifie_list_interval_binrat(list_rn_bz *L, const bz_t *w, const bz_t *c, u32 K);
/* 4 empty, 3 even, 2 odd (a_1 != 0), 0 neither. */
uint8_t un_sur_deux(const dup_bz *Q);
/* N := the mirror images of L's records, in reverse order, side -1; the
 * signs negated when parity is 2. */
void set_prec_list_rn_bz_2(list_rn_bz *N, list_rn_bz *L, i32 parity);
/* Negates both end signs of every record with side < 0. */
void revert_sign_bounds_list_rn_bz(list_rn_bz *L);
/* side := s on every record of L. */
void set_prec_list_rn_bz(list_rn_bz *L, i32 s);
/* Positive and negative roots, refined to prec when prec != 0, in
 * increasing real order; P loses its factors x. Returns L's count. */
u64 isole_usp_bz_fprec(list_rn_bz *L, dup_bz *P, u32 prec, u32 maxroots);
}

#endif

/* Curve tracing: a plane curve P(X, Y) = 0 cut by equally spaced lines
 * Y = s, its points on each line isolated inside a window, first in
 * interval arithmetic, exactly for what that leaves undecided; a second
 * pass with the variables exchanged gives the lines X = s.
 *
 * The curve is held as a dense matrix: row a = power a of variable 0,
 * column b = power b of variable 1. The lines of a pass compute on the
 * temporary heap; only the line positions and the point intervals are
 * built on the default heap. */
#ifndef QK_TCI_H
#define QK_TCI_H

#include "../algebra/qk_mat.h"
#include "../polynomials/dup_ibfr.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

extern "C" {

/* Both passes (the second when both != 0, which leaves pol with its
 * variables exchanged); MPFR's default precision stays at prec_arith.
 * nb_pts < 1, a window end that is not finite, or prec or prec_arith
 * above the isolation commands' limit is refused: the error text says so
 * and nothing changes. */
void qk_tci(vect_ibfr *abs, list_vect_ibfr *ord, vect_ibfr *abs_r, list_vect_ibfr *ord_r,
            smp_bz *pol, i32 prec_arith, i32 prec, f64 a_min, f64 a_max, f64 b_min, f64 b_max,
            i32 nb_pts, i32 both);
/* One pass: lines variable 1 = s_min + i (s_max - s_min) / nb_pts, points
 * of variable 0 sought in [r_min, r_max]. Here and below nb_pts >= 1 and
 * finite window ends, as qk_tci checks. */
void internal_tci(vect_ibfr *abs, list_vect_ibfr *ord, smp_bz *pol, i32 prec_arith, i32 prec,
                  f64 s_min, f64 s_max, f64 r_min, f64 r_max, i32 nb_pts);
void test_func_2(vect_ibfr *abs, list_vect_ibfr *ord, mat_bz *M, i32 nb_pts, i32 prec, f64 s_min,
                 f64 s_max, f64 r_min, f64 r_max);
/* Appends to roots the points of P(X, s) in the search interval, each
 * isolated to width 2^-prec. */
void eval_and_solve(br_t *s, mat_ibfr *Mi, mat_bz *M, list_rn_bz *roots, rn_bz *search, i32 prec);
/* c (uninitialised) := P(X, sI) in interval arithmetic, sI enclosing s. */
void test_eval_3(dup_ibfr *c, mat_ibfr *Mi, ibfr_t *sI, br_t *s);
/* c (uninitialised) := d^B P(X, n/d), s = n/d, B = ncols - 1, with
 * its true degree (dim 0 when it vanishes). */
void test_eval_4(dup_bz *c, mat_bz *M, br_t *s);
/* Builds the matrix of P and nothing else. */
void test_iso_courbe(smp_bz *P);
}

#endif

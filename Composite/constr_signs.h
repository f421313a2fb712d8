/* The sign passes at the roots of a square-free integer polynomial P:
 * a constraint's roots that P shares are found through the gcd, the
 * others pushed out of P's root intervals by bisection. */
#ifndef QK_CONSTR_SIGNS_H
#define QK_CONSTR_SIGNS_H

#include "../algebra/qk_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"
#include "root_pol.h"

/* (Q, I, L, maxroots): L := the roots of Q inside the root interval I, as
 * records with I's side. */
typedef void (*rac_in_interv_fn)(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots);

extern "C" {

/* The search of the last pass: descartes_hybride until the first
 * constraint is processed; the constraint entry sets it to
 * descartes_hybride before a derivative pass and to isole_sf before a
 * constraint pass. The passes below read it; the entry hands its search
 * to the _by forms instead. */
extern rac_in_interv_fn rac_in_interv;

/* One sign pass for the square-free S: the row's entries become [2, 2],
 * or [0, 0] where S vanishes at the root, and R's records are bisected
 * until no other root of S lies in them. */
void compute_sign_at_roots(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S);
/* Bisects R's records until no root of Sd (no root in common with P)
 * lies in any of them. */
void internal_list_bi_refine(list_rn_bz *R, const dup_bz *Pd, dup_bz *Sd);
/* End-sign test of Q on I: a point record at an end where Q vanishes, or
 * I itself when Q changes sign between the ends. */
void isole_sf(dup_bz *Q, const rn_bz *I, list_rn_bz *L, i32 maxroots);

/* 1 when G (a divisor of P) vanishes at the root of P isolated by r, in
 * ]left, right] or at the point r; a left end where G vanishes is a root
 * of the previous record, and r is bisected away from it. */
i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const dup_bz *Pd);
}

/* compute_sign_at_roots and internal_list_bi_refine with the search of
 * Sd's roots in a record given. */
void compute_sign_at_roots_by(vect_ibfr *row, list_rn_bz *R, sup_bz *P, sup_bz *S,
                              rac_in_interv_fn search);
void internal_list_bi_refine_by(list_rn_bz *R, const qk_root_pol *V, dup_bz *Sd,
                                rac_in_interv_fn search);
/* gcd_vanishes_at_root with P read through V. */
i32 gcd_vanishes_at_root(rn_bz *r, const dup_bz *Gd, const qk_root_pol *V);

#endif

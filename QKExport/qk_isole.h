/* Isolation into the solver state: univariate, from a RUR or a basis,
 * the hand-over to the engine, and the numeric entry. */
#ifndef QK_ISOLE_H
#define QK_ISOLE_H

#include "../Composite/constraints.h"
#include "../algebra/qk_mat.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

extern "C" {

/* From this precision (bits, as the drivers are given it) on, the
 * constraints and the coordinates are values at a point of each root's
 * record, the root refined at once by the bits they miss; below it,
 * bisections and hulls at the record's ends. */
#define QK_VALUES_AT_POINT_BITS 256

/* The univariate driver: R := the roots of the square-free F (in [0, 1]
 * when in01, else inside I when I is not null), at most M kept, each of
 * relative width at most 2^-(P+1); qk_sols_eqs_u and qk_sols_eqs := one
 * one-entry box per root, qk_sols_ineqs := the values of C at each root
 * (refined to 2^-Pc unless Pc is 0; empty without constraints). R is
 * working state: it goes with the driver's scope. level and refine are
 * not read: every isolation, the refinement of a given interval among
 * them, takes the kernel's road. They stay in the signature the command
 * table and hosts call. */
void test_qk_isole_u_new(list_rn_bz *R, sup_bz *F, list_sup_bz *C, i32 P, i32 Pc, i32 in01,
                         rn_bz *I, i32 level, i32 refine, i32 M);

/* ------------------------------------------------------ RUR isolation */

/* The RUR f = E, denominator D, coordinate numerators NV, inequation
 * numerators NI: the real roots of f (in [0, 1] when in01, else inside I
 * when I is not null), at most M kept, each coordinate N/D and, when
 * Pc >= 1, each inequation M/D refined until the boxes of distinct roots
 * are disjoint in some coordinate; qk_sols_eqs_u and qk_sols_eqs := the
 * roots as one-entry boxes, qk_sols_ineqs := per root the values of
 * [D, NI, NV]. A RUR whose roots no precision within the cap separates
 * leaves an error text. level and refine are not read: as the
 * univariate driver, it takes the kernel's road at every precision, the
 * refinement of a given interval ("RREFINEI") as every search. They stay
 * in the signature its variants and the command table call. */
void test_qk_isole_r_new(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, i32 Pc,
                         i32 in01, rn_bz *I, i32 level, i32 refine, i32 M);
/* The core, then the value vectors split into the coordinate boxes
 * (qk_sols_eqs), the inequation values (qk_sols_ineqs) and the roots
 * (qk_sols_eqs_u). */
void test_qk_isole_r(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, rn_bz *I,
                     i32 level, i32 refine, i32 M);
void test_qk_isole_r_s(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, rn_bz *I,
                       i32 level, i32 M);
void test_qk_isole_r_01(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P, i32 level,
                        i32 M);
void test_qk_isole_r_01_s(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, i32 P,
                          i32 level, i32 M);
/* Prediction and RUR of the basis G with inequations C (denominators
 * dens), then the isolation of the RUR; no complex solution is no
 * error. */
void test_qk_isole_g(list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level, i32 M);
void test_qk_isole_g_01(list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level, i32 M);
void test_qk_isole_g_01_s(list_smp_bz *G, list_smp_bz *C, i32 P, vect_bz *dens, i32 level, i32 M);

/* Rows from .. to-1 of V := L's polynomials over D at the roots of R
 * (F their square-free polynomial), each of relative width at most
 * 2^-(prec+1); divided: the rows already hold quotients. */
void qk_rafine_constr_rur(mat_ibfr *V, i32 from, i32 to, list_rn_bz *R, sup_bz *F, sup_bz *D,
                          list_sup_bz *L, i32 prec, i32 divided);
/* c := N/D at the root of r, d := D there, bisecting r until c's
 * relative width is at most 2^-prec (and D's enclosure is clear of 0);
 * past a few bisections the root is refined at once by the bits still
 * missing. When a cap on the root's bits stops it first, the solution
 * lists are emptied with "A coordinate did not reach the asked width". */
void refine_coord(ibfr_t *c, ibfr_t *d, rn_bz *r, const dup_bz *F, const dup_bz *D,
                  const dup_bz *N, i32 prec);
/* 1 when every two roots have disjoint values in some row of
 * [from, to); no row (no coordinate) separates by itself, since the
 * roots of f are distinct. */
i32 test_separation_rur_nosep(list_rn_bz *R, mat_ibfr *V, vect_bz *S, i32 from, i32 to,
                              i32 prec);
/* 1 when, at every root, the separating form S applied to the rows
 * [from, to) lies inside the root's enclosure at precision prec. */
i32 test_separation_rur(list_rn_bz *R, mat_ibfr *V, vect_bz *S, i32 from, i32 to, i32 prec);
/* The coordinate precision (bits) past which the separation of the
 * roots of F by the values of C is given up: a multiple of the root
 * separation bound of F (sizes of F and C) above P. */
i64 qk_isole_sep_prec_cap(sup_bz *F, list_sup_bz *C, i32 P);
/* The error text of a RUR whose roots no precision up to the cap
 * separates. */
void qk_isole_sep_failed(void);
/* 1 when D vanishes at one of the roots of the square-free F isolated
 * by R, decided exactly. */
i32 qk_rur_den_vanishes(list_rn_bz *R, sup_bz *F, sup_bz *D);
/* Empty solution lists and the error text of a RUR whose denominator
 * vanishes at a root it keeps. */
void qk_isole_den_failed(void);
/* After a command that ends "OK": a box of the solution lists with an
 * infinite or NaN end turns the run into an error, the lists emptied. */
void qk_sols_check_finite(void);

/* ------------------------------------------------ engine bridge */

/* The isolation handed to the engine: R := the roots of F (I itself
 * with refine when it isolates one root), refined by the engine with the
 * values of C (over G in RUR mode, where the precision doubles until
 * rows sep_from .. sep_to-1 separate the roots) into the three solution
 * lists. cprec is not read. No command calls it: the univariate and RUR
 * drivers take the kernel's road at every precision (it was slower by 2
 * to 40 times in the engine's window); it stays the engine's isolation
 * entry for a host, test_sep_multi its separation test. */
void _i_qk3_isole_internal(list_rn_bz *R, sup_bz *F, sup_bz *G, list_sup_bz *C, i32 prec,
                           i32 cprec, i32 in01, rn_bz *I, i32 rur, i32 sfp_given, i32 check,
                           i32 force_kanto, i32 sep_from, i32 sep_to, i32 refine, i32 M);
/* Sorts P and copies each coefficient into a[degree], which must have
 * room for P's degree; returns it, -1 for 0. */
i32 _i_sup_bz_2_qk_up(__mpz_struct *a, sup_bz *P);
void _i_list_sup_bz_2_qk_list_up(__mpz_struct **arrays, i32 *degrees, list_sup_bz *L);
/* A zeroed array for P on the default heap with at least n entries and
 * room for P's degree. */
__mpz_struct *qk3_up_for_sup(sup_bz *P, i32 n);
/* n initialised intervals (at least one) on the default heap. */
ibfr_t *qk3_mif_array(i32 n);
i32 _i_qk_sols_u_2_qk3_rn_bz(ibfr_t *a, list_rn_bz *L);
/* a[j] := entry 0 of box j of L (a's entries initialised); the count. */
i32 _i_qk_sols_u_2_qk3(ibfr_t *a, list_vect_ibfr *L);
/* R := the real roots of f of degree d, increasing, unrefined. */
i32 qk3_internal_isole_u_noprec(list_rn_bz *R, const __mpz_struct *f, i32 d, u32 maxroots);
/* The default RUR (after "GRUR") in the engine's arrays, its extension's
 * roots isolated by "RISOLEU", and each root not found exactly refined
 * by the engine with the coordinates at precision prec
 * (qk3_test_isolate_over_u); an exact root is printed instead. */
void qk3_test_default_rur(i32 prec);
void qk3_vect_ibfr_2_list_vect_ibfr_p(list_vect_ibfr *L, ibfr_t *a, i32 n);
void qk3_mat_ibfr_2_list_vect_ibfr_p(list_vect_ibfr *L, ibfr_t **rows, i32 n, i32 m);
void _i_qk_vect_bz_2_qk3(__mpz_struct *a, const vect_bz *v, i32 n);
/* 1 when every two of the r roots have disjoint quotients
 * values[.][i] / gvals[.] in some row i of [from, to) (no row: 1). */
i32 test_sep_multi(ibfr_t **values, i32 from, i32 to, i32 r, ibfr_t *gvals);
i32 test_sep_multi_final(ibfr_t **values, i32 from, i32 to, i32 r);
/* The older bridge: one engine call per root, no separation loop. */
void qk3_isole_internal(list_rn_bz *R, sup_bz *F, sup_bz *G, list_sup_bz *C, i32 prec, i32 cprec,
                        i32 in01, rn_bz *I, i32 rur, i32 flag, i32 M);

/* The bracketed numeric entry of the host. */
void qk_num_solve_u(const double *a, i32 n, double *roots, i32 *count);

/* qk_sols_u := the root intervals of P, qk_sols_eqs := their one-entry
 * boxes, qk_sols_ineqs := the constraint values at each root (empty
 * without constraints). */
void qk_isole_u(sup_bz *P, list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots);
/* roots[0 .. *count - 1] := the real roots of sum a[i] x^i, increasing
 * (the midpoints of boxes refined to 63 bits); roots needs room for n - 1
 * values. *count := -1 and a reason in qk_error, and nothing else is
 * done, when a coefficient is not a finite number or all are zero. */
void qk_numsolve_u(const double *a, i32 n, double *roots, i32 *count);
}

/* Appends to L, for each root j < n that has(j), the box of its m values
 * *at(j, 0 .. m-1), each copied at its own precision: the value matrix
 * of an isolation read into a solution list. */
template <class Has, class At>
void qk_sols_append_values(list_vect_ibfr *L, u64 n, u32 m, Has has, At at) {
  for (u64 j = 0; j < n; j++) {
    if (!has(j)) continue;
    vect_ibfr v;
    vect_ibfr_init_d(&v, m);
    for (u32 i = 0; i < m; i++) ibfr_set_c_p(&v.elts[i], at(j, i));
    list_vect_ibfr_append(L, vect_ibfr_copy_p(&v));
  }
}

/* refine_coord with N's and D's monotony on r known (nm, dm): from the
 * isolation's derivative passes or proved once, and kept by every
 * bisection of r. The hull at r's ends where monotone, else the range. */
void refine_coord_known(ibfr_t *c, ibfr_t *d, rn_bz *r, const dup_bz *F, const dup_bz *D, const dup_bz *N,
                        i32 prec, bool nm, bool dm);
/* qk_rafine_constr_rur with what the isolation proved of each row's
 * monotony on each root's record (null: proved here once per record). */
void qk_rafine_constr_rur_known(mat_ibfr *V, i32 from, i32 to, list_rn_bz *R, sup_bz *F, sup_bz *D,
                                list_sup_bz *L, i32 prec, i32 divided, const constr_monotone *mono);

#endif

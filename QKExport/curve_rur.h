/* Plane curves and the bivariate engine: the conversions between the
 * kernel's sparse polynomials in X = variable 0, Y = variable 1 and the
 * engine's dense ones, the compacted RUR list, and the "RURBIV" bridge. */
#ifndef QK_CURVE_RUR_H
#define QK_CURVE_RUR_H

#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../qk3/qk3_bip_mz.h"

QK_BEGIN_DECLS

/* *dx, *dy raised to the largest exponents of X and Y in P; the caller
 * starts them at 0. */
void max_degs_smp(const smp_bz *P, i32 *dx, i32 *dy);
/* 1 when the ring has X and Y and every term of P lies in them alone. */
i32 smp_bz_is_plane(const smp_bz *P);
/* A dense copy of P on the session's heap; terms with one monomial are
 * added, so the degrees are those of the sum. */
qk3_bip_mz *smp_2_biv_mz(const smp_bz *P, qk3_session *s);
/* The dense copies of L's polynomials, one record each, in L's order
 * (null for an empty list). */
qk3_bip_mz *list_smp_2_biv_mz(const list_smp_bz *L, qk3_session *s);
/* smp_2_biv_mz on heap 0, with the bridge's progress lines. */
qk3_bip_mz *grob_2_biv_mz(const smp_bz *P);

/* Append the nonzero coefficients of U (terms Y^j) or of B (terms
 * X^i Y^j) to the empty S, in decreasing order of the ring. */
void qk3_up_mz_2_smp_bz(smp_bz *S, const qk3_up_mz *U);
void qk3_bip_mz_2_smp_bz(smp_bz *S, const qk3_bip_mz *B);
/* S := the nonzero coefficients of U, highest degree first. */
void qk3_up_2_sup_bz(sup_bz *S, const qk3_up_mz *U);

/* Scales a component in place: f and its rows Ny, Nx by the leading
 * coefficient of f (the denominator den for the driver's monic f), so
 * that x = Nx/f' and y = Ny/f' still hold. */
void simplify_rur(mpz_srcptr den, qk3_up_mz *f, qk3_bip_mz *B);
/* Appends a component to L as the pair f(Y), then
 * Ny + Nx X + (sepy + sepx Y) X^2 + m X^3 (+ flags X^4), scaled by
 * simplify_rur, each in decreasing order. */
void qk3_append_rur_2_l_smp(list_smp_bz *L, mpz_srcptr den, qk3_up_mz *f, qk3_bip_mz *B);

/* The bridge: qk_grob's first two polynomials and the three constraint
 * lists through the engine; grob := the compacted RUR list. Returns the
 * status of the final unmark (0). */
i32 test_curve_rur(list_smp_bz *grob, list_smp_bz *ineqs, list_smp_bz *restricts, list_smp_bz *saturates);
/* 1 when the n polynomials from the first of L (all when n < 0) lie in
 * X and Y; else 0 and the error text says why. */
i32 qk_curve_check_plane(const list_smp_bz *L, i64 n);
/* The same for the one polynomial P. */
i32 qk_curve_check_plane_pol(const smp_bz *P);
/* A study of the first polynomial of a system says on the error stream,
 * when the verbosity is above 0, how many polynomials it leaves out. */
void qk_curve_note_left_out(const char *study, u64 left_out);

/* The components of a decomposition, on the heap of its session. */
typedef struct {
  __mpz_struct *dens;
  qk3_up_mz **fs;
  qk3_bip_mz **rurs;
  i32 n;
} qk_curve_comps;

/* The components of {P = 0, Q = 0} with the three kinds of constraints,
 * through the multi-modular driver with the RURs of the components.
 * When P and Q share a factor the common zeros are not finite in number
 * (the driver would see no component over it): no component, the error
 * text says so and the result is 0; likewise for a system too large for
 * the decomposition's sizes; else 1. */
i32 qk_curve_decompose(qk_curve_comps *c, const qk3_bip_mz *P, const qk3_bip_mz *Q, const qk3_bip_mz *split,
                        i32 n_split, const qk3_bip_mz *null, i32 n_null, const qk3_bip_mz *nonnull,
                        i32 n_nonnull, qk3_session *s);

/* 0 with the error text when P and Q (coprime) share a zero where both
 * leading coefficients in X vanish: the decomposition leaves such points
 * out with those at infinity. Else 1. */
i32 qk_curve_pair_no_lost_points(const qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s);

/* ------------------------------------------- a component in the kernel */

/* A component as the default RUR: ext := f, den := f', the numerators of
 * X and Y, sep := [sepy, sepx], *m := the multiplicity; 0 when B lacks
 * its rows. */
i32 set_rur_direct(i32 *m, sup_bz *ext, sup_bz *den, sup_bz *numX, sup_bz *numY, bz_t *sep, const qk3_up_mz *f,
                   const qk3_bip_mz *B);
/* The real points of the component (f, B) of the curve P through
 * "RISOLE", appended as root intervals to results_u and as boxes to
 * results, with the sign of the (m+1)-th X-derivative of P checked at
 * each under its own protected run. C and nc are not read. The kernel
 * and the engine are left silent (set_qk_verbose(0)), not put back. */
void qk3_isolate_rur(list_vect_ibfr *results_u, list_vect_ibfr *results, const qk3_up_mz *f, const qk3_bip_mz *B,
                     const qk3_bip_mz *P, const qk3_bip_mz *C, i32 nc, qk3_session *s);
/* The sign of the (m+1)-th X-derivative of P at each box of boxes, with
 * the matching root interval of f in roots (refined in place). */
void qk3_curve_signs_at_roots(const qk3_bip_mz *P, i32 m, const qk3_up_mz *f, const qk3_bip_mz *B,
                              list_vect_ibfr *boxes, list_vect_ibfr *roots, qk3_session *s);

/* Older readings of a compacted component. */
/* S := P read as univariate in variable v, equal degrees added. */
void smp_2_sup_bz(sup_bz *S, const smp_bz *P, u32 v);
/* S := the terms of P of degree d in v, as univariate in w. */
void smp_bz_coeff(sup_bz *S, const smp_bz *P, u32 v, u32 d, u32 w);
/* v[0..n-1] := the coefficients of S by degree; 0 when S has a term of
 * degree n or more, which is left out. */
i32 sup_2_vect_bz(bz_t *v, u32 n, const sup_bz *S);
/* set_rur_direct on a compacted pair F(Y), B(X, Y); 0 when row 2 of B is
 * not a form sepy + sepx Y. */
i32 set_rur(i32 *m, sup_bz *ext, sup_bz *den, sup_bz *numX, sup_bz *numY, bz_t *sep, const smp_bz *F,
            const smp_bz *B);
/* Degree of the default RUR extension, -1 when it is empty. */
i32 deg_first_rur(void);

QK_END_DECLS

#endif

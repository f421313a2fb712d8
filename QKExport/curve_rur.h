/* Plane curves and the bivariate engine: the conversions between the
 * kernel's sparse polynomials in X = variable 0, Y = variable 1 and the
 * engine's dense ones, the compacted RUR list, and the "RURBIV" bridge. */
#ifndef QK_CURVE_RUR_H
#define QK_CURVE_RUR_H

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
 * text says so and the result is 0; else 1. */
i32 qk_curve_decompose(qk_curve_comps *c, const qk3_bip_mz *P, const qk3_bip_mz *Q, const qk3_bip_mz *split,
                        i32 n_split, const qk3_bip_mz *null, i32 n_null, const qk3_bip_mz *nonnull,
                        i32 n_nonnull, qk3_session *s);

QK_END_DECLS

#endif

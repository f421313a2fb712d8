/* Ridge plots: a curve f(x, y) sampled on the unit square along 2^k + 1
 * vertical and 2^k + 1 horizontal lines, its points on each line
 * isolated in ]0, 1] with the values of the constraints there.
 *
 * A box is a vect_ibfr: entry 0 the x-coordinate, entry 1 the
 * y-coordinate, entries 2 .. 1 + c the constraint values. A constraint is
 * specialised like the curve, times a positive power of two, so its value
 * is scaled but its sign is the constraint's. */
#ifndef QK_RIDGES_H
#define QK_RIDGES_H

#include "../algebra/qk_vect.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"

extern "C" {

/* Verbosity of the plot, taken from the kernel's at each plot. */
extern i32 ridges_verb;

/* Largest k: 2^k lines must stay within the signed 32-bit count. */
#define RIDGES_MAX_K 30

/* out := the boxes of both directions; leaves the kernel silent
 * (alg_verb = time_verb = 0). k outside [0, RIDGES_MAX_K] is refused:
 * the error text says so and nothing changes. */
void ridges_internal_plot(list_vect_ibfr *out, smp_bz *f, list_smp_bz *ineqs, i32 k);
/* One direction: vs fixed at i / 2^k on each line, vf solved for. */
void ridges_internal_compute(list_vect_ibfr *out, smp_bz *f, list_smp_bz *ineqs, i32 k, u32 vs,
                             u32 vf);
/* Appends the boxes of the points of g = 0 in ]0, 1] on the line vs =
 * xval. */
void solve_up_01_s(list_vect_ibfr *out, sup_bz *g, list_sup_bz *gineqs, i32 k, ibfr_t *xval,
                   u32 vs, u32 vf);
/* S := 2^(k d) P(vs = i / 2^k) in vf, d the largest exponent of vs in P,
 * powers = (1, i, i^2, ...). */
void specialize_pol(sup_bz *S, smp_bz *P, vect_bz *powers, i32 k, u32 vs, u32 vf);
void specialize_list_pol(list_sup_bz *L, list_smp_bz *Ps, vect_bz *powers, i32 k, u32 vs, u32 vf);
/* V (uninitialised) := (1, i, ..., i^D). */
void compute_puiss(vect_bz *V, i32 i, u32 D);
u32 compute_maxdeg(smp_bz *P, u32 v);
u32 compute_maxdeg_list(list_smp_bz *L, u32 v, u32 start);
}

#endif

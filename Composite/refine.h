/* Refinement of isolating records: exact bisection in scaled coordinates
 * (rafine_*) and in real coordinates to a relative width (refine_*,
 * dichot_rn_bz), both steered by a Newton prediction of the root when
 * qk_tune.isole_fast_refine is set; bisection and Newton's iteration in
 * interval arithmetic (rafine_dichot_*, rafine_newton); the interval
 * bisection step of the precision path (refine_int).
 *
 * A record in scaled coordinates c/2^k .. (c+1)/2^k stands for
 * c*2^B/2^k .. (c+1)*2^B/2^k; the rafine_* refiners must be given the B
 * that scaled it and return it in real coordinates. */
#ifndef QK_REFINE_H
#define QK_REFINE_H

#include "../runtime/qkerror.h"
#include "../polynomials/dup_bz.h"
#include "../polynomials/dup_ibfr.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"
#include "../runtime/qktuning.h"

/* The largest precision, in bits, to which refine_root_exact jumps to a
 * record's last cell: past it the refinement bisects one bit per step, so
 * that callers refining by the bits still missing stop there, and a point
 * record counts as refined this far. 16 times the precision a command may
 * ask (2^22 bits); the root's ends stay at 8 MB. */
#define QK_REFINE_JUMP_BITS ((u32)1 << 26)

extern "C" {

/* Bisects the scaled record r until its width is below 2^-prec in real
 * coordinates, then converts it to real coordinates. */
void rafine_rn_bz(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
/* rafine_rn_bz with P's signs taken over its terms, by the plain
 * bisection. */
void rafine_rn_sup_bz(rn_bz *r, u32 B, u32 prec, const sup_bz *P);
/* rafine_rn_bz to 8 bits, whatever prec. */
void rafine_rn_bz_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
void rafine_list_rn_bz(list_rn_bz *L, u32 B, u32 prec, const dup_bz *P);
/* rafine_list_rn_bz, then P's exact signs at each record's ends: those the
 * refinement confirmed are kept, the others evaluated. With relative, a
 * record whose root the refinement's approximation places well goes on at
 * once to the cell that refine_root_exact(r, prec) would then reach:
 * one approximation and one certificate for both widths. */
void rafine_list_rn_bz_signs(list_rn_bz *L, u32 B, u32 prec, const dup_bz *P, i32 relative);

/* 1 while |(right - left)/(right + left)| > 2^-(prec+1); an interval with
 * ends of opposite signs is measured by its half width. */
i32 test_prec_root_exact(const rn_bz *r, u32 prec);
/* One exact bisection step of the isolating record r. */
void dichot_rn_bz(rn_bz *r, const dup_bz *Q);
/* The same step with Q's signs taken over its terms. */
void dichot_rn_sup_bz(rn_bz *r, const sup_bz *Q);
/* Bisects r until test_prec_root_exact(r, prec) fails and its left end
 * is no root of Q: its closed interval then holds its root alone. */
i32 refine_root_exact(rn_bz *r, u32 prec, const dup_bz *Q);
/* refine_root_exact with P's signs taken over its terms, by the plain
 * bisection. */
void refine_root_exact_sup(rn_bz *r, u32 prec, const sup_bz *P);
void refine_list_root_exact(list_rn_bz *L, u32 prec, const dup_bz *Q);
void refine_list_root_exact_ori(list_rn_bz *L, u32 prec, const dup_bz *Q);

/* Writes the binary exponent of I's width and I itself. */
void ibfr_renorm(const ibfr_t *I);
/* Interval Newton iteration on the root interval r (scaled by 2^B) at
 * precision 2*prec-1; reports the enclosure through ibfr_renorm. */
void rafine_newton(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
/* Bisection of r in interval arithmetic down to width 2^-(prec+B), then
 * back to real coordinates; the precision grows from 63 bits as long as
 * a midpoint sign is undecided. */
void rafine_dichot_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
/* The same on D at the current precision: the first undecided sign ends
 * the refinement. */
void rafine_dichot_3(rn_bz *r, u32 B, u32 prec, const dup_ibfr *D);

/* One bisection of r decided by the interval sign of PI at the midpoint:
 * 0 when an end moved, 1 otherwise. */
i32 refine_int(rn_bz *r, sup_ibfr *PI);
}

/* A record that does not isolate a root cannot be refined: inside a
 * command run the run fails as a fatal error and the host goes on;
 * outside one the process ends, as any failure there does. */
#define QK_REFINE_ASSERT(cond, text, file) QK_INVARIANT(cond, text, file)

#endif

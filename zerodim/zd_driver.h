/* The solver driver: prepares each kind of input before a command
 * computes with it, folds the constraints of a Groebner basis in as
 * extra variables, predicts, computes the RUR on the road the prediction
 * chooses and converts it into the RUR lists of the state.
 *
 * Extended ring: m constraint variables QKI0 .. QKI(m-1) in front of the
 * n input variables, order DRL-DRL with a first block of m. */
#ifndef QK_ZD_DRIVER_H
#define QK_ZD_DRIVER_H

#include "../Composite/isole_drivers.h"
#include "../polynomials/list_vect.h"
#include "zd_state.h"
#include "rur.h"

extern "C" {
void qk_internal_prepare_pol_u(qk_zd_state *s, sup_bz *S, sup_bz *P);
void qk_internal_prepare_ineqs_u(list_sup_bz *C);
void qk_internal_prepare_r(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI);
void qk_internal_prepare_rr(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, list_smp_bz *RR);
/* The RUR of an RR [c_i X_i - g_i(T), f(T)]: X_i = d lc(f) g_i(t) /
 * (c_i f'(t)) at the roots t of f (d = deg f); E := f. Defined only where
 * f' does not vanish: rr_shape_error refuses an f with a repeated root. */
void rr_2_rur(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, list_smp_bz *RR);
void sort_rr(list_smp_bz *RR);
void compute_ppcm_lc(bz_t *L, list_smp_bz *RR, long start);
void sup_bz_dmul_bz(sup_bz *P, const bz_t *c);
void sup_bz_shift_deg(sup_bz *P, u32 k);

void qk_internal_prepare_sys(list_smp_bz *G);
/* dens: one positive denominator per constraint (rebuilt as ones, the
 * constraints then tested against G, unless it has exactly |C| entries). */
void qk_internal_prepare_ineqs(vect_bz *dens, list_smp_bz *C, list_smp_bz *G);
void qk_internal_prepare_ineqs_nored(vect_bz *dens, list_smp_bz *C);
i32 qk_top_reduce(bz_t *den, smp_bz *Q, list_smp_bz *G);
i32 qk_top_reduce_1(bz_t *den, smp_bz *Q, list_smp_bz *G);

/* Terms moved from a ring of n_old variables to the current extended
 * one (exponents shifted behind the constraint variables); the _ineq
 * forms also negate every coefficient. */
void qk_convert_pp(pp *q, u32 n_old);
void convert_pp(pp *q, u32 n_old);
void qk_convert_smp_bz(smp_bz *P, u32 n_old);
void qk_convert_list_smp_bz(list_smp_bz *G, u32 n_old);
void qk_convert_smp_bz_ineq(smp_bz *P, u32 n_old);
void qk_convert_list_smp_bz_ineq(list_smp_bz *C, u32 n_old);

/* 1 when the ring is already the extended ring of the m constraints C. */
i32 qk_constraints_folded(u32 m);
/* The error text for constraints on a basis of another order. */
#define QK_CONSTRAINTS_NEED_DRL "Constraints need a DRL Groebner basis"
/* Whether m constraints can be folded into the current ring: none, a DRL
 * ring (the folding extends it by a block of constraint variables), or
 * one they are already folded in. */
i32 qk_constraints_foldable(u64 m);
/* Folds C (denominators D) into G; a second call on a folded state
 * leaves everything as it is. Constraints that cannot be folded end the
 * run (QK_FAIL_CONSTRAINTS_ORDER). */
void qk_internal_prepare_g(list_smp_bz *G, list_smp_bz *C, vect_bz *D);
void qk_predict_g(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D);
void qk_predict_g_force_sep(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D);
void qk_rur_g(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D);
/* Prediction, then only the characteristic polynomial of the separating
 * element by baby and giant steps, printed on stdout and not kept. */
void qk_newrur(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D);
void qk_internal_convert_rur(list_sup_bz *L, rur_bz *U);
void rur_to_list_sup(list_sup_bz *L, rur_bz *U);

/* After a RUR isolation the vectors of ineqs are [t, m constraint values,
 * n coordinates]: eqs_u := a copy of eqs, then eqs := the coordinates and
 * ineqs := the constraint values (empty when m = 0), one vector per
 * root, every end keeping its precision. Returns 1. */
i32 isole_u_2_isole_g(list_vect_ibfr *eqs, list_vect_ibfr *ineqs, list_vect_ibfr *eqs_u, i32 precisol, u32 n,
                      u32 m);
vect_ibfr *vect_ibfr_copy_rep_p(const vect_ibfr *w);
void list_vect_ibfr_init_c_p(list_vect_ibfr *L, const list_vect_ibfr *M);
list_vect_ibfr *list_vect_ibfr_copy_rep_p(const list_vect_ibfr *M);

/* NULL when RR, once sorted (sort_rr), has the shape rr_2_rur reads:
 * c_i X_i - g_i(T) for every ring variable X_i but the last, in ring
 * order, then f(T), all of g_i and f in the last variable T, f without a
 * repeated root; else the error text. An empty RR is left to rr_2_rur. */
#define QK_RR_REPEATED_ROOT "RR input: f has a repeated root, where f' vanishes: f must be square-free"
const char *rr_shape_error(list_smp_bz *RR);
}

#endif

/* The multi-modular RUR: when the separating element t generates the
 * quotient algebra, pass after pass for a block of primes at once, the
 * coefficients of t^D on 1, t, ..., t^(D-1) and the numerators
 * g_i = f' h_i mod f (x_i = h_i(t)), lifted over the integers and
 * reconstructed as rationals until stable.
 *
 * Out (D x (nvars+1) mlzp): column 0 the c_j of t^D = sum c_j t^j,
 * column 1+i the coefficients of g_i in ascending degree. */
#ifndef QK_RUR_MM_H
#define QK_RUR_MM_H

#include "../polynomials/dup_bz.h"
#include "rur.h"

/* Passes stop before the prime index reaches this. */
#define QK_MM_PRIME_LIMIT 9900

typedef i32 (*qk_mm_pass_fn)(mat_mlzp *Out, st_bz *st, i32 sel, vect_bz *v);

extern "C" {
extern qk_mm_pass_fn compute;

/* Returns 0. Fails the command when the prime table runs out before the
 * reconstruction is stable. */
i32 rur_bz_compute_mm(rur_bz *U, u32 nbprimes, list_smp_bz *G, st_bz *st, i32 var, i32 k, vect_bz *v);
/* One pass modulo the primes of the mlzp ring; 0 when one of them
 * divides a normal-form denominator or makes the powers of t dependent
 * (the pass is void and is redone on other primes), else 1. */
i32 compute_1(mat_mlzp *Out, st_bz *st, i32 var, vect_bz *v);
i32 compute_2(mat_mlzp *Out, st_bz *st, i32 k, vect_bz *v);
void border_st_bz_2_mlzp(st_mlzp *stm, st_bz *st);
void cons_mat_puiss_mlzp_2(vect_mlzp *last, mat_mlzp *P, st_mlzp *stm, i32 var);
/* As cons_mat_puiss_mlzp_2 from the matrix Mt of t (row c := Mt row c-1). */
void cons_mat_puiss_mlzp(vect_mlzp *last, mat_mlzp *P, mat_mlzp *Mt);
void cons_sec_membre_mlzp(mat_mlzp *B, vect_mlzp *last, st_mlzp *stm);
void _transpose_mat_mlzp(mat_mlzp *T, const mat_mlzp *A);
void solve_mlzp(mat_mlzp *X, mat_mlzp *A, mat_mlzp *B);
void set_vsep_mlzp(vect_mlzp *v, i32 k);
void mat_br_2_rur_bz(rur_bz *U, mat_br *Q, i32 var, i32 k, st_bz *st);
void rur_conv_from_mat_br(rur_bz *U, mat_br *Q);
void vect_rur_simplify(bz_t *num, bz_t *den, vect_bz *v);

/* The characteristic polynomial of x_var over the integers, dense,
 * ascending degree, by the same passes; P's content is a power of two
 * at most. Fails the command as rur_bz_compute_mm does. */
void main_test_charpol3(list_smp_bz *G, st_bz *st, u32 nbprimes, i32 var, dup_bz *P);
/* One pass: column 0 of Out := the characteristic polynomial of Mx/d
 * modulo each prime; 0 when a prime divides d. */
i32 compute_cp(mat_mlzp *Out, mat_bz *Mx, bz_t *d);
void mat_br_2_uni_bz(dup_bz *P, mat_br *Q);
/* S := the characteristic polynomial of the last ring variable in the
 * quotient by G; the univariate ring is named after that variable. */
/* 1 when d^deg P(Mx/d) kills e_0 (the vector is printed on stderr). */
i32 check_pol(dup_bz *P, mat_bz *Mx, bz_t *d);
/* v and d divided by the gcd of d and v's entries. */
void vect_simp(vect_bz *v, bz_t *d);
void qk_charpol_var(sup_bz *S, list_smp_bz *G);
}

#endif

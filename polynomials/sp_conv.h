/* Conversions between the sparse shapes of a polynomial and its dense,
 * modular and interval shapes. Results are built on the default heap:
 * one new monomial and one new node per term. */
#ifndef QK_SP_CONV_H
#define QK_SP_CONV_H

#include "../algebra/qk_mat.h"
#include "../algebra/qk_vect.h"
#include "dup_bz.h"
#include "qk_sp.h"

QK_BEGIN_DECLS

/* S := the nonzero coefficients of P, highest degree first. */
void dup_bz_2_sup_bz(sup_bz *S, const dup_bz *P);
/* Sorts S in place by decreasing degree; P := the dense form of S, terms
 * of one degree summed, dim the true degree + 1 (0 when the terms cancel
 * or S is zero). A degree too large for a dense array is refused
 * (recoverable failure). */
void sup_bz_2_dup_bz(dup_bz *P, sup_bz *S);
/* As sup_bz_2_dup_bz, into n + 1 coefficients; a degree above n is
 * refused (recoverable failure). */
void sup_bz_2_dup_bz_2(dup_bz *P, sup_bz *S, u32 n);

/* Sp := S mod _lzp_prime, terms that vanish left out. */
void sup_bz_2_sup_lzp(sup_lzp *Sp, const sup_bz *S);
/* S := the residues of Sp as non-negative integers. */
void sup_lzp_2_sup_bz(sup_bz *S, const sup_lzp *Sp);
/* Images of bz terms and polynomials modulo _lzp_prime, the same
 * exponent vectors (terms that vanish leave the polynomial). */
void mon_pp_bz2mon_pp_lzp(mon_pp_lzp *d, const mon_pp_bz *s);
void smp_bz2smp_lzp(smp_lzp *d, const smp_bz *s);
/* S := the polynomial whose degree-i coefficient is v[i]; the diffsup
 * form its derivative modulo _lzp_prime. */
void vect_lzp_2_sup_lzp(sup_lzp *S, const vect_lzp *v);
void vect_lzp_2_diffsup_lzp(sup_lzp *S, const vect_lzp *v);
mon_upp_mlzp *mon_upp_bz2mon_upp_mlzp(mon_upp_bz *m);
void sup_bz_2_sup_mlzp(sup_mlzp *Sm, const sup_bz *S);

/* Appends to Z the terms of L*Q, L the lcm of Q's denominators. */
void smp_br_2_smp_bz(smp_bz *Z, const smp_br *Q);
/* LZ := one smp_bz per polynomial of LQ, each cleared of its own
 * denominators. */
void list_smp_br_2_list_smp_bz(list_smp_bz *LZ, const list_smp_br *LQ);

/* S := the entries of v as coefficients, v[0] the highest. */
void vect_bz_2_sup_bz(sup_bz *S, const vect_bz *v);
/* S := the terms of P (the first left out when skip != 0) with the
 * exponent of variable v as degree, in P's order, not merged. */
void smp_bz_2_sup_bz(sup_bz *S, const smp_bz *P, u32 v, i32 skip);
void list_smp_bz_2_list_sup_bz(list_sup_bz *LS, const list_smp_bz *LP, u32 v, i32 skip);
/* The one variable of m, or nvars when m has none or several. */
u32 get_uni(pp *m);
/* S := x*A; a degree that would pass 2^32 - 1 is refused. */
void dshift_sup_bz(sup_bz *S, const sup_bz *A);

/* Appends to I the terms of S as intervals at the default precision. */
void sup_bz_2_sup_ibfr(sup_ibfr *I, const sup_bz *S);
void list_sup_bz_2_list_sup_ibfr(list_sup_ibfr *LI, const list_sup_bz *LS);

/* P := the integer polynomial sum a[i] x^i cleared of denominators
 * (every finite double is a rational). 0, with P empty, when a value is
 * not finite. */
i32 array_double_2_sup_bz(sup_bz *P, const double *a, i32 n);

/* Plane curves: variable 0 is X, variable 1 is Y. dx, dy := the larger
 * of themselves and the largest exponents of X and Y in P. */
void max_degs(const smp_bz *P, u32 *dx, u32 *dy);
/* M (uninitialised) := the coefficient matrix of P, row a = X^a, column
 * b = Y^b; terms of one monomial are added. */
void smp_bz_2_mat_bz(mat_bz *M, smp_bz *P);
/* Exchanges the exponents of X and Y in every term of P. */
void smp_bz_swap_vars(smp_bz *P);

QK_END_DECLS

#endif

/* Multi-modular gcd, exact quotient and square-free part of univariate
 * integer polynomials in normal form. Every run restores _lzp_prime
 * before it returns, and returns only results it has checked by exact
 * division over the integers. */
#ifndef QK_MMGCD_H
#define QK_MMGCD_H

#include "../algebra/qk_vect.h"
#include "dup_bz.h"
#include "mmprimes.h"
#include "qk_sp.h"

QK_BEGIN_DECLS

/* G := gcd(A, B), primitive with a positive leading coefficient; B = 0
 * gives the primitive part of A (sign kept). */
void gcdu_bz_mm(sup_bz *G, sup_bz *A, sup_bz *B);
/* Q := A / B for B dividing A; deg B = 0 gives a copy of A. A B that
 * does not divide A is a recoverable failure. */
void exactquo_bz_mm(sup_bz *Q, sup_bz *A, sup_bz *B);
/* S := A / gcd(A, A'), A's content and sign kept; S untouched for A = 0. */
void sfp_bz_mm(sup_bz *S, sup_bz *A);
/* D := A'. */
void diff_sup_bz(sup_bz *D, sup_bz *A);
/* H := the lift of H (modulo M, coefficients in 1..M) and Gp (modulo p)
 * modulo M*p, coefficients in 1..M*p. */
void lift_pol(sup_bz *H, sup_lzp *Gp, bz_t *M, u32 p);
/* L := H with symmetric coefficients modulo M (c > M/2 becomes c - M);
 * coefficients that become 0 are left out. */
void set_sign_pol(sup_bz *L, sup_bz *H, bz_t *M);
/* 1 when L and G have the same terms, else 0. */
i32 cmp_lift_sup_bz(sup_bz *L, sup_bz *G);
/* Scales Gp (nonzero) to the leading coefficient g mod p. */
void sup_bz_renorm(sup_lzp *Gp, bz_t *g);
/* The univariate lists [F, F', h_1, ..., T*F'] of a rational
 * representation G, with N, D its numerators and denominators and P the
 * dense square-free part of F. */
void rr_bz_2_lsup_bz(list_sup_bz *L, list_smp_bz *G, vect_bz *N, vect_bz *D, dup_bz *P);

/* 1 when D divides A over the integers (D nonzero). */
int sup_bz_divides(sup_bz *D, sup_bz *A);
/* 1 when Q*B = A. */
int sup_bz_is_product(sup_bz *A, sup_bz *Q, sup_bz *B);

QK_END_DECLS

#endif

/* Modular prediction: on the reduced DRL basis of the extended ring
 * (m constraint variables first), modulo one word prime, whether the
 * ideal is zero-dimensional, the dimensions of the quotient and of its
 * radical, a separating variable or form and whether the shape lemma
 * holds.
 *
 * Forms of index k, here and in the RUR: entry m := 1 and entry m+i :=
 * k^i over the input variables, constraint variables 0 (m is the first
 * block of a DRL-DRL ring, 0 otherwise). */
#ifndef QK_PREDICT_H
#define QK_PREDICT_H

#include "qk_st.h"
#include "zd_state.h"

/* Last k tried for a separating form. */
#define QK_SEPVECT_LIMIT 9999

/* The error text for an input that fails the Groebner basis test. */
#define QK_NOT_GROEBNER "Not a Groebner basis"

extern "C" {
/* Number of leading constraint variables of the current ring. */
u32 qk_zd_nb_constraint_vars(void);

/* st := quotient record of G modulo _lzp_prime. Returns 0, building
 * nothing, when the prime divides a leading coefficient of G. */
i32 modp_st_initcompute_gr_bz(list_smp_bz *G, st_lzp *st);
/* Degree of the minimal polynomial of the form and its number of
 * distinct roots; status -1: deg := -1, status 0: deg := 0. */
void modp_sysinfos_bz(st_lzp *st, i32 *deg, i32 *dist, vect_lzp *form);

/* Images of bz monomials and polynomials modulo _lzp_prime (terms that
 * vanish leave the polynomial). */
void mon_pp_bz2mon_pp_lzp(mon_pp_lzp *d, const mon_pp_bz *s);
void smp_bz2smp_lzp(smp_lzp *d, const smp_bz *s);
/* Whether the basis of a complete record, modulo its prime, is a
 * Groebner basis: the multiplication matrices commute (zero-dimensional
 * staircase) or the S-polynomials reduce to 0 (infinite staircase). A
 * true basis always passes; a false one passes only for unlucky primes. */
i32 modp_st_is_groebner(st_lzp *st);
/* The same test on G modulo a prime that divides none of its leading
 * coefficients. */
i32 modp_is_groebner_bz(list_smp_bz *G);
/* As modp_st_initcompute_gr_bz, the border linked and prepared only. */
i32 modp_st_init_gr_bz(list_smp_bz *G, st_lzp *st);

void choose_rand_vsep_lzp(vect_lzp *form, u32 m);
void choose_vxi_lzp(vect_lzp *form, u32 b);
/* Also writes the form into s->sep_vector. */
void choose_vsep_lzp(qk_zd_state *s, vect_lzp *form, u32 k, u32 m);

/* v := the form of index k over the current ring (constraint entries 0). */
void set_vsep_lzp(vect_lzp *v, u32 k);
void vect_lzp_2_sup_lzp(sup_lzp *S, const vect_lzp *v);
void vect_lzp_2_diffsup_lzp(sup_lzp *S, const vect_lzp *v);

/* Older prediction: the radical dimension as the rank of the Hermite
 * form modulo p (computes st's traces), a separating variable (from the
 * last) or else a form k < 1000; -1 for none. */
void modp_stinfos_bz(st_lzp *st, i32 *sepvar, i32 *sepvect, i32 *rad);
i32 modp_stinfos_vars_bz(st_lzp *st, i32 target, i32 *dist);
i32 modp_stinfos_vect_bz(st_lzp *st, i32 limit, i32 target);

/* The prediction on the folded basis G with m constraint variables. */
void qk_internal_predict_g(qk_zd_state *s, list_smp_bz *G, u32 m);
/* Zero-dimension test, radical dimension and shape lemma only, the
 * separating form being the caller's (sep fields untouched). */
void qk_internal_predict_g_forced(qk_zd_state *s, list_smp_bz *G, u32 m);
}

#endif

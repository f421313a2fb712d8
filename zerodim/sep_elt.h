/* Candidate separating elements modulo _lzp_prime and the figures that
 * tell whether one separates: the degree of its minimal polynomial and
 * the number of distinct roots.
 *
 * Forms of index k, here and in the RUR: entry m := 1 and entry m+i :=
 * k^i over the input variables, constraint variables 0 (m is the first
 * block of a DRL-DRL ring, 0 otherwise). */
#ifndef QK_SEP_ELT_H
#define QK_SEP_ELT_H

#include "qk_st.h"
#include "zd_state.h"

extern "C" {
/* Number of leading constraint variables of the current ring. */
u32 qk_zd_nb_constraint_vars(void);

/* A random form (entries from m on), the variable x_b, the form of
 * index k (entries from m on). */
void choose_rand_vsep_lzp(vect_lzp *form, u32 m);
/* A random form from the draws of *state, not the solver's generator. */
void choose_rand_vsep_lzp_from(vect_lzp *form, u32 m, u64 *state);
void choose_vxi_lzp(vect_lzp *form, u32 b);
/* Also writes the form into s->sep_vector. */
void choose_vsep_lzp(qk_zd_state *s, vect_lzp *form, u32 k, u32 m);
/* v := the form of index k over the current ring (constraint entries 0). */
void set_vsep_lzp(vect_lzp *v, u32 k);

/* Degree of the minimal polynomial of M and its number of distinct roots. */
void mat_lzp_minpoly_counts(const mat_lzp *M, i32 *deg, i32 *dist);
/* The same for the multiplication matrix of the form in st (status 1). */
void modp_form_minpoly_counts(st_lzp *st, const vect_lzp *form, i32 *deg, i32 *dist);
/* As modp_form_minpoly_counts; status -1: deg := -1 and a warning,
 * status 0: deg := 0. */
void modp_sysinfos_bz(st_lzp *st, i32 *deg, i32 *dist, vect_lzp *form);
}

#endif

/* Lifting residue matrices of multi-modular passes: the primes of a pass
 * (the mlzp ring) combined over a product tree, each pass combined with
 * the integers of the earlier ones (Chinese remaindering), every entry
 * turned into a rational by rational reconstruction, with one stability
 * flag per entry (1 pending, 0 final: two equal reconstructions in a row).
 * Flags are indexed r * ncols + c.
 *
 * The tables of compute_tables_mlzp live in the default heap's scope in
 * which they were made; lift_mlzp and the matrix lifts read them.
 * vect_bz_2_mlzp flags in _mlzpbad a prime that divides its denominator
 * (its residues are then void). */
#ifndef QK_MM_LIFT_H
#define QK_MM_LIFT_H

#include "../algebra/qk_mat.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/sp_size.h"
#include "qk_st.h"

extern "C" {

extern mat_bz table_coprimes;
extern mat_bz table_A1;

void compute_tables_mlzp(void);
void lift_mlzp(bz_t *x, const mlzp *a);
void bz_chineese_2(bz_t *x, const bz_t *y, const bz_t *inv, const bz_t *m2, const bz_t *m1,
                   const bz_t *m12);
void mat_lmzp_chineese_2(mat_bz *Z, const mat_mlzp *R, bz_t *M, const u32 *flags);
void mat_bz_chineese_2(mat_bz *Z, const mat_mlzp *R, bz_t *M, const u32 *flags);
int br_chineese_2(br_t *q, const bz_t *u, const bz_t *M, u32 *fail, const bz_t *N);
void mat_br_chineese_2(mat_br *Q, const mat_bz *Z, const bz_t *M, u32 *changed, u32 *flags);
/* The same; failed := 1 when a reconstruction failed (the pass stopped
 * there), 0 when every pending entry was reconstructed. */
void mat_br_chineese_2_failed(mat_br *Q, const mat_bz *Z, const bz_t *M, u32 *changed, u32 *failed,
                              u32 *flags);
int bz_abs_cmp(const bz_t *a, const bz_t *b);
void bz_swap(bz_t *a, bz_t *b);
void bz_2_mlzp(mlzp *x, const bz_t *c);
void vect_bz_2_mlzp(vect_mlzp *V, const vect_bz *W, const bz_t *d);
void mat_bz_2_mlzp(mat_mlzp *A, const mat_bz *B, const bz_t *d);
u64 maxcoeff_in_list_smp_bz(const list_smp_bz *G);
u32 pow2near(u64 b);
u32 pow2near_2(u32 n);

/* Older pieces. */
int br_chineese_3(br_t *q, const bz_t *u, const bz_t *M, u32 *fail, const bz_t *N);
void bz_2_mlzp_2(mlzp *x, const bz_t *c);
void mon_pp_bz2mon_pp_mlzp(mon_pp_mlzp *d, const mon_pp_bz *s);
void smp_bz2smp_mlzp(smp_mlzp *d, const smp_bz *s);
void mon_pp_mlzp2mon_pp_br(mon_pp_br *d, const mon_pp_mlzp *s, u32 *fail);
void smp_mlzp2smp_br(smp_br *d, const smp_mlzp *s, u32 *fail);
void list_smp_mlzp_lift(list_smp_br *d, const list_smp_mlzp *s, u32 *fail);
void mpoly_out_br(const smp_br *P, FILE *stream);
void list_smp_br_out_2(const list_smp_br *L, FILE *stream);
}

#endif

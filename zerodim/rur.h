/* The RUR record over the integers and the RUR from traces.
 *
 * polys: nvars+2 vectors of D+1 entries, entry k the coefficient of
 * T^(D-k): 0 is f, 1 the denominator f', 2+h the numerator of ring
 * variable h; polynomial j stands for (nums[j]/dens[j]) * polys[j]. At a
 * root t of f, x_h = g_h(t)/f'(t). */
#ifndef QK_RUR_H
#define QK_RUR_H

#include "../runtime/qktuning.h"
#include "qk_st.h"

typedef struct {
  i32 kind; /* 0 from traces, 1 multi-modular */
  i32 flag;
  st_bz *st; /* not owned */
  vect_bz *polys;
  vect_bz nums;
  vect_bz dens;
  i32 sepvar;
  i32 sepvect;
  vect_bz form;
} rur_bz;

extern "C" {
void rur_bz_init(rur_bz *U);
void rur_bz_init2(rur_bz *U);
void rur_bz_set_root(rur_bz *U);
/* U gets nvars+2 zero vectors of D+1 entries, nums, dens zero. */
void rur_bz_alloc(rur_bz *U, u32 D);

void rur_bz_compute(rur_bz *U, st_bz *st, i32 var, i32 k, vect_bz *v);
void rur_bz_compute_var_t3(rur_bz *U, st_bz *st, i32 var, i32 k, vect_bz *v);
void rur_bz_de_normalize(rur_bz *U);
void newton_to_coefs(vect_bz *P, const vect_bz *S, const bz_t *E);
void vect_bz_simplify(bz_t *num, bz_t *den, vect_bz *v);
void vect_bz_partmul_bz(vect_bz *Y, const vect_bz *w, const bz_t *s, u32 from, u32 to, const i32 *mask);
void vect_bz_partscalarprod(bz_t *r, const vect_bz *v, const vect_bz *w, u32 from, u32 to,
                            const i32 *mask);
void vect_bz_dpartscalarmuladd(vect_bz *Y, const bz_t *s, const vect_bz *w, u32 from, u32 to,
                               const i32 *mask);
/* Steps of rur_bz_compute_var_t3 on their own. W: D+1 slots the caller
 * gives; row o times nums_W[o]/dens_W[o] is (Tr(t^o w_j))_j. */
void calcule_mv_bz(mat_bz *M, bz_t *q, st_bz *st, i32 var, i32 k, vect_bz *v);
void calcule_vtr_ti_bz(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, st_bz *st, i32 var, i32 k, vect_bz *v);
void calcule_vtr_ti2_bz(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, mat_bz *M, bz_t *q, vect_bz *traces,
                        bz_t *tracesden);
/* E := lcm of dens_W; f := E-scaled power sums turned into coefficients. */
void calcule_first_pol_bz(vect_bz *f, bz_t *E, vect_bz *W, vect_bz *dens_W, vect_bz *nums_W);
/* R * num/den := (Tr(x H_i(t)))_i for the element x/xden given by its
 * coordinates, H_i the Horner polynomials of f. */
void calcule_trHi_bz(vect_bz *R, bz_t *num, bz_t *den, vect_bz *W, vect_bz *nums_W, vect_bz *dens_W,
                     vect_bz *f, vect_bz *x, bz_t *xden);
/* L := lcm of dens; entry (row) i times (L/dens[i]) nums[i]. */
void cal_vect_lcm(bz_t *L, vect_bz *dens, vect_bz *nums, mat_bz *M);
void cal_vect_lcm2(bz_t *L, vect_bz *dens, vect_bz *nums, vect_bz *V);

/* c := gcd of d and v's entries; c = 0 makes d 1, else v and d are
 * divided by c. */
void vect_bz_simplify_1(bz_t *d, vect_bz *v);

/* Baby steps / giant steps: f := the characteristic polynomial of the
 * element (as in rur_bz_compute), an integer multiple of it, highest
 * degree first, from st's traces (computed when missing). Progress is
 * written whatever the verbosity. */
void int_rur_bz_compute(vect_bz *f, st_bz *st, i32 var, i32 k, vect_bz *v);
/* The least b with b^2 >= D. */
u32 compute_k1(u32 D);
/* R/Rden := x_k (V/Vden) in the quotient basis, content removed. */
void int_mult_bz_xk(st_bz *st, vect_bz *R, bz_t *Rden, vect_bz *V, bz_t *Vden, u32 k);

/* v := the form of index k (see sep_elt.h) over the current ring. */
void compute_vsep(vect_bz *v, i32 k);
}

#endif

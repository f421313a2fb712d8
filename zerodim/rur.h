/* The RUR record over the integers and the RUR from traces.
 *
 * polys: nvars+2 vectors of D+1 entries, entry k the coefficient of
 * T^(D-k): 0 is f, 1 the denominator f', 2+h the numerator of ring
 * variable h; polynomial j stands for (nums[j]/dens[j]) * polys[j]. At a
 * root t of f, x_h = g_h(t)/f'(t). */
#ifndef QK_RUR_H
#define QK_RUR_H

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
/* v := the form of index k (see predict.h) over the current ring. */
void compute_vsep(vect_bz *v, i32 k);
}

#endif

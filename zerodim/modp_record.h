/* The quotient record of a basis over the integers modulo word primes:
 * the monic images of its polynomials, then the staircase (qk_st.h). */
#ifndef QK_MODP_RECORD_H
#define QK_MODP_RECORD_H

#include "qk_st.h"

extern "C" {
/* st := quotient record of G modulo _lzp_prime. Returns 0, building
 * nothing, when the prime divides a leading coefficient of G. */
i32 modp_st_initcompute_gr_bz(list_smp_bz *G, st_lzp *st);
/* As modp_st_initcompute_gr_bz, the border linked and prepared only. */
i32 modp_st_init_gr_bz(list_smp_bz *G, st_lzp *st);
/* st := quotient record of G modulo a prime that divides none of its
 * leading coefficients: _lzp_prime when it can, else the first such
 * table prime, left in _lzp_prime (the caller restores it). */
void modp_st_record_bz(list_smp_bz *G, st_lzp *st);
/* st_mlzp of the monic images of G: border linked and prepared only. */
void modp_st_initcompute_gr_mlzp(list_smp_bz *G, st_mlzp *st);
}

#endif

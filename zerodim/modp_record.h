/* The quotient record of a basis over the integers modulo word primes:
 * the monic images of its polynomials, then the staircase (qk_st.h). */
#ifndef QK_MODP_RECORD_H
#define QK_MODP_RECORD_H

#include "qk_st.h"

/* Primes a walk may take, the first prime included. */
#define QK_WALK_PRIMES 16

/* Primes drawn from a digest of a basis (runtime/qkprime.h), which the
 * basis cannot aim at, as the fixed first prime can be. */
typedef struct {
  u64 draw;
  u32 taken[QK_WALK_PRIMES];
  u32 count;
} modp_walk;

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

/* A walk from seed (the digest of the basis, list_smp_bz_digest); the
 * first prime (_lzp_prime now) and every prime taken are never taken
 * again. */
void modp_walk_init(modp_walk *w, u64 seed);
/* st := quotient record of G, built without progress lines, modulo the
 * walk's next prime dividing none of G's leading coefficients, left in
 * _lzp_prime (the caller restores it). A walk that has taken
 * QK_WALK_PRIMES primes fails the command. */
u32 modp_walk_record_bz(modp_walk *w, list_smp_bz *G, st_lzp *st);
}

#endif

/*
 * Euclid steps on r0, r1 with cofactors s0, s1, until r1 is zero, |r1| < |N|, or (with s_bound)
 * |s1| ≥ |N|.
 */
#include "qk_ratrecon.h"

void qk_half_gcdext(mpz_ptr r0, mpz_ptr r1, mpz_ptr s0, mpz_ptr s1, mpz_srcptr N, int s_bound) {
  mpz_t k;
  mpz_init(k);
  while (mpz_sgn(r1) != 0 && mpz_cmpabs(r1, N) >= 0 && !(s_bound && mpz_cmpabs(s1, N) >= 0)) {
    mpz_fdiv_q(k, r0, r1);
    mpz_submul(r0, k, r1);
    mpz_submul(s0, k, s1);
    mpz_swap(r0, r1);
    mpz_swap(s0, s1);
  }
  mpz_clear(k);
}

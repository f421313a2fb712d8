/* Rational coefficient arrays of the bivariate engine. */
#include "qk3_array_mq.h"

void array_mq_set_root(array_mq a, i32 n, i32 h) {
  for (i32 i = 0; i < n; i++) {
    // Numerator and denominator limb blocks are registered separately with heap h, each sized by
    // its allocated limb count.
    __mpz_struct *parts[2] = {mpq_numref(&a[i]), mpq_denref(&a[i])};
    for (__mpz_struct *z : parts)
      qkgc_set_object(h, &z->_mp_d, (u32)z->_mp_alloc * (u32)sizeof(mp_limb_t), 0);
  }
}

void array_mq_get_den(mpz_ptr den, const __mpq_struct *a, i32 d) {
  mpz_init_set_ui(den, 1);
  for (i32 i = 0; i <= d; i++) mpz_lcm(den, den, mpq_denref(&a[i]));
}

void array_mz_from_mq(array_mz z, const __mpq_struct *a, mpz_srcptr den, i32 d) {
  for (i32 i = 0; i <= d; i++) {
    // den must be a multiple of each denominator, as array_mq_get_den gives: with den 6, 1/2 gives
    // 3.
    mpz_divexact(&z[i], den, mpq_denref(&a[i]));
    mpz_mul(&z[i], &z[i], mpq_numref(&a[i]));
  }
}

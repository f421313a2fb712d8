/* Whether a basis is a Groebner basis, tested modulo one prime: a true
 * basis always passes; a false one passes only for unlucky primes. */
#ifndef QK_GB_CHECK_H
#define QK_GB_CHECK_H

#include "qk_st.h"

/* The error text for an input that fails the test. */
#define QK_NOT_GROEBNER "Not a Groebner basis"

extern "C" {
/* The test on a complete record, modulo its prime: the multiplication
 * matrices commute (zero-dimensional staircase) or the S-polynomials
 * reduce to 0 (infinite staircase). */
i32 modp_st_is_groebner(st_lzp *st);
/* The same test on G modulo a prime that divides none of its leading
 * coefficients. */
i32 modp_is_groebner_bz(list_smp_bz *G);
}

#endif

/* Whether a basis is a Groebner basis, tested modulo one prime: a true
 * basis always passes; a false one passes only for unlucky primes. */
#ifndef QK_GB_CHECK_H
#define QK_GB_CHECK_H

#include "qk_st.h"

/* The error text for an input that fails the test. */
#define QK_NOT_GROEBNER "Not a Groebner basis"

/* How a basis stands to the system it was made from (modp_basis_of_bz). */
#define QK_BASIS_OF 0           /* a reduced Groebner basis of an ideal holding the system */
#define QK_BASIS_NOT_GROEBNER 1 /* not a reduced Groebner basis */
#define QK_BASIS_OTHER_IDEAL 2  /* a polynomial of the system does not reduce to 0 */

extern "C" {
/* The test on a complete record, modulo its prime: the multiplication
 * matrices commute and the elements off the border reduce to 0
 * (zero-dimensional staircase), or the S-polynomials reduce to 0
 * (infinite staircase). */
i32 modp_st_is_groebner(st_lzp *st);
/* The same test on G modulo a prime that divides none of its leading
 * coefficients. */
i32 modp_is_groebner_bz(list_smp_bz *G);
/* Whether G, sorted as the solver sorts a basis, is a reduced Groebner
 * basis of an ideal that holds every polynomial of F, tested modulo one
 * prime dividing none of G's leading coefficients: QK_BASIS_OF, or the
 * first test that fails. An empty G holds only zero polynomials. */
i32 modp_basis_of_bz(list_smp_bz *G, list_smp_bz *F);
}

#endif

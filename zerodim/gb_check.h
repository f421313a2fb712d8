/* Whether a basis is a Groebner basis, tested modulo one prime: a true
 * basis always passes; a false one passes only for unlucky primes, those
 * dividing every numerator of its defect (the entries of M_i M_j - M_j M_i
 * and of the off-border remainders, or the S-polynomials' remainders).
 * The tests below take the first prime of the basis's walk
 * (modp_record.h), which the basis cannot aim at: a false basis passes
 * with a chance of about U / QK_DRAWN_PRIMES, U the number of primes in
 * [2^30, 2^31) dividing the defect (at most its bit size / 30), plus 1/p
 * for the random vector of the commuting test. */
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
/* The same test on G modulo the first prime of its walk. */
i32 modp_is_groebner_bz(list_smp_bz *G);
/* Whether G, sorted as the solver sorts a basis, is a reduced Groebner
 * basis of an ideal that holds every polynomial of F, tested modulo the
 * first prime of G's walk: QK_BASIS_OF, or the first test that fails. An
 * empty G holds only zero polynomials. */
i32 modp_basis_of_bz(list_smp_bz *G, list_smp_bz *F);
}

#endif

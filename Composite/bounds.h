/* Root bounds as powers of two and sign variations of the coefficients,
 * for exact (dup_bz) and interval (dup_ibfr) dense polynomials. */
#ifndef QK_BOUNDS_H
#define QK_BOUNDS_H

#include "../polynomials/dup_bz.h"
#include "../polynomials/dup_ibfr.h"

extern "C" {

/* The smallest of the four bounds, compared as unsigned numbers. */
u32 find_bound_bz(const dup_bz *P);
i32 rootBound_bz(const dup_bz *P);
/* Sign variations of the coefficient sequence, zeros skipped. */
u32 VARUSP_bz(const dup_bz *P);
/* 1 when VARUSP_bz(P(x+1)) > 0 (a root of P at 1 or above is possible),
 * else 0; P(x+1) is made only when P has two variations or more and P(1)
 * has the leading coefficient's sign. */
i32 VARUSP_X2XP1_bz(const dup_bz *P);

/* Sign variations of the coefficients, 2 counted as a sign of its own. */
u32 VARUSP_ibfr(const dup_ibfr *P);
/* Root bounds of an interval polynomial, exponents of 2, and their
 * smallest as unsigned numbers. */
i32 rootBound_ibfr(const dup_ibfr *P);
u32 find_bound_ibfr(const dup_ibfr *P);
}

/* The four bounds as exponents of 2: every positive root is at most
 * 2^bound. rootBound (Cauchy) and rootBound3 bound every root,
 * rootBound2 (Fujiwara) too, rootBound4 the positive roots only. C++
 * overloads: the interval bounds bear the names of the exact ones. */
i32 rootBound(const dup_bz *P);
i32 rootBound2(const dup_bz *P);
i32 rootBound3(const dup_bz *P);
i32 rootBound4(const dup_bz *P);
i32 rootBound(const dup_ibfr *P);
i32 rootBound2(const dup_ibfr *P);
i32 rootBound3(const dup_ibfr *P);
i32 rootBound4(const dup_ibfr *P);

/* L >= 1 with |x| > 2^-L for every root x of P, from Cauchy's bound of
 * x^d P(1/x); -1 when P(0) = 0 or P is constant. */
i64 root_lower_bound_bz(const dup_bz *P);

#endif

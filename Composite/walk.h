/* Isolation on ]0,1] and on the positive axis around the Descartes walk
 * (descartes.h): the hybrid driver, which runs the interval walk at the
 * current MPFR precision and redoes its undecided intervals at 2p+1 bits
 * or exactly once the precision reaches the hybrid limit; and the
 * isolation of the positive roots by scaling ]0, 2^B] onto ]0,1].
 *
 * The positive-root isolation returns records in scaled coordinates:
 * c/2^k .. (c+1)/2^k stands for c*2^B/2^k .. (c+1)*2^B/2^k (refine.h
 * brings them back). */
#ifndef QK_WALK_H
#define QK_WALK_H

#include "../runtime/qktuning.h"
#include "descartes.h"

/* Largest MPFR precision the hybrid driver asks for, and largest limit
 * taken from "USPMAXPREC" or qk_usp_max_prec. */
#define QK_USP_PREC_CAP (1u << 20)

/* (L, P, V, maxroots): appends the isolating records of P's roots in
 * ]0,1] to L; V is the caller's variation count. */
typedef void (*isole_usp_bz_fn)(list_rn_bz *L, const dup_bz *P, u32 V, u32 maxroots);

extern "C" {

/* Hybrid limit in bits of MPFR precision when "USPMAXPREC" is not set;
 * 0 means exact arithmetic only. */
extern u32 qk_usp_max_prec;


/* Isolation of the roots of root.pol in ]0,1]: (root, results, maxroots). */
typedef void (*genericDescartes_01_fn)(rn_bz *root, list_rn_bz *results, i32 maxroots);
extern genericDescartes_01_fn genericDescartes_01;

/* The limit in force: "USPMAXPREC" when set (decimal, 0 .. 2^32-1; any
 * other text means 0), else qk_usp_max_prec. */
u32 qk_usp_hybrid_limit(void);
u32 qk_usp_parse_limit(const char *s);
/* 2p+1, within 1 .. QK_USP_PREC_CAP. */
u32 qk_usp_next_prec(i64 p);

void genericDescartes_01_mpfr(rn_bz *root, list_rn_bz *results, i32 maxroots);
void genericDescartes_01_exact(rn_bz *root, list_rn_bz *results, i32 maxroots);
/* Moves current's exact polynomial onto target's interval (target lies
 * to the right or inside), then takes target's ends, signs and side. */
void getCurrentRel_ibfr(rn_bz *current, const rn_bz *target);

/* Always isole_usp_bz_test. */
extern isole_usp_bz_fn isole_usp_bz_int;

/* Appends the records of P's positive roots to L in scaled coordinates,
 * preceded by the point [0,0] when P(0) = 0; *B receives the scaling
 * exponent. maxroots is read as a signed count (negative: no limit) and
 * counts the records already in L. Returns L's count. */
u64 isole_usp_bz_const_recbound(list_rn_bz *L, const dup_bz *P, u32 *B, u32 maxroots);
/* The same records inside the smallest cell of the walk's grid that
 * holds [lo, hi] (no bounds: ]0, 2^B]), or, where [lo, hi] holds that
 * cell's midpoint, inside the smallest cell that holds each half; no
 * deeper than 2 log d + 8 levels while the cell's polynomial stays
 * small, else than where it would cost more than the whole walk (twice
 * the size of P(2^B x)): the roots there and a few beside them, at the
 * cost of the interval's width. A cell is shifted onto from its end of
 * shorter odd part; a root at its ends is divided out before the walk. */
u64 isole_usp_bz_recbound_in(list_rn_bz *L, const dup_bz *P, u32 *B, const binrat_t *lo, const binrat_t *hi,
                             u32 maxroots);
/* Isolates the roots of P in ]0, 2^B]. */
void isole_usp_bz_pos_bound(list_rn_bz *L, const dup_bz *P, i32 B, u32 maxroots);
/* The roots of P in ]0,1] through the hybrid Descartes walk. */
void isole_usp_bz_test(list_rn_bz *L, const dup_bz *P, u32 V, u32 maxroots);
/* Roots of P(2^k(x + c)) in ]0,1]; returns 0. */
i32 isole_usp_bz_const_fixbound(list_rn_bz *L, const dup_bz *P, const bz_t *c, i32 k, u32 maxroots);
}

#endif

/* Hybrid real-root isolation on ]0,1]: the interval walk at the current
 * MPFR precision, its undecided intervals redone at 2p+1 bits or exactly
 * once the precision reaches the hybrid limit. Also the conversions
 * between exact and interval root records and the small interval
 * utilities of the search-interval isolation. */
#ifndef QK_ISOLEUNI_H
#define QK_ISOLEUNI_H

#include "descartes.h"

/* Largest MPFR precision the hybrid driver asks for, and largest limit
 * taken from "USPMAXPREC" or qk_usp_max_prec. */
#define QK_USP_PREC_CAP (1u << 20)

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

/* ------------------------------------------------------------ conversions */

void dup_bz_to_dup_ibfr(dup_ibfr *D, const dup_bz *P);
void rn_bz_2_rn_ibfr(rn_ibfr *R, const rn_bz *r);
void rn_ibfr_2_rn_bz(rn_bz *r, const rn_ibfr *R);
void list_rn_bz_2_list_rn_ibfr(list_rn_ibfr *L2, list_rn_bz *L);
void list_rn_ibfr_2_list_rn_bz(list_rn_bz *L, list_rn_ibfr *L2);

/* ------------------------------------------------ search-interval helpers */

/* Each end x := (x*2^e + c)/2^k; side := 1. */
void rectifie_interval(rn_bz *r, u32 e, const bz_t *c, u32 k);
void rectifie_intervals(list_rn_bz *L, u32 e, const bz_t *c, u32 k);
/* The common exponent k minus the bit size of right.m - left.m. */
u32 calcul_comden(const rn_bz *r);
void change_signe_interval(rn_bz *r);
void change_signe_intervals(list_rn_bz *L);
void dappend_list_rn_bz(list_rn_bz *L1, list_rn_bz *L2);
/* Strict overlap of two records of one side: 1 and res filled, else 0. */
i32 intersecte_rn_bz(rn_bz *res, const rn_bz *a, const rn_bz *b);

/* -------------------------------------------------------- interval refiners */

/* D2[i-1] := i*D[i]; D2 prepared with dim-1 coefficients. */
void dup_ibfr_diff(dup_ibfr *D2, const dup_ibfr *D);
/* v := D(X), v initialised here. */
void horner_1(ibfr_t *v, const ibfr_t *X, const dup_ibfr *D);
/* The sign of D(X): -1, 0, 1 or 2 when undecided. */
i32 horner_2(const ibfr_t *X, const dup_ibfr *D);
/* Writes the binary exponent of I's width and I itself. */
void ibfr_renorm(const ibfr_t *I);
/* Interval Newton iteration on the root interval r (scaled by 2^B) at
 * precision 2*prec-1; reports the enclosure through ibfr_renorm. */
void rafine_newton(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
/* Bisection of r in interval arithmetic down to width 2^-(prec+B), then
 * back to real coordinates; the precision grows from 63 bits as long as
 * a midpoint sign is undecided. */
void rafine_dichot_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P);
/* The same on D at the current precision: the first undecided sign ends
 * the refinement. */
void rafine_dichot_3(rn_bz *r, u32 B, u32 prec, const dup_ibfr *D);
}

#endif

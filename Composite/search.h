/* Real roots of one dense polynomial inside each interval of a list of
 * search intervals, exactly (dup_bz) or in interval arithmetic (dup_ibfr,
 * undecided intervals set aside in an error list); every root interval
 * gets its end signs and is refined to an absolute width.
 *
 * A search interval is an rn_bz with side +1 (the real interval
 * [left, right], 0 <= left <= right) or -1 (it stands for
 * [-right, -left]; any side <= 0 is read so). Results are rn_bz records
 * with an empty polynomial, ends of one exponent, the side of their search
 * interval, and the signs of P at the ends; a point [m, m] holds its root
 * exactly. Written once over the two instances (kmod_search.cpp), with
 * the record helpers of the search. */
#ifndef QK_SEARCH_H
#define QK_SEARCH_H

#include "../polynomials/rn_bz.h"
#include "../polynomials/rn_ibfr.h"

/* The fixed names of one instance W (bz or ibfr):
 * X(W, result, name, member, parameters, arguments). */
#define QK_USP_INTERV_OPS(X, W)                                                                    \
  X(W, i32, descartes_##W, descartes,                                                              \
    (dup_##W * P, list_rn_bz * S, list_rn_bz * R, list_rn_bz * E, u32 prec, i32 maxroots),         \
    (P, S, R, E, prec, maxroots))                                                                  \
  X(W, i32, descartes_exact_interv_pos_##W, exact_interv_pos,                                      \
    (dup_##W * P, rn_bz * s, list_rn_bz * R, list_rn_bz * E, i32 maxroots),                        \
    (P, s, R, E, maxroots))                                                                        \
  X(W, i32, descartes_exact_interv_neg_##W, exact_interv_neg,                                      \
    (dup_##W * P, rn_bz * s, list_rn_bz * R, list_rn_bz * E, i32 maxroots),                        \
    (P, s, R, E, maxroots))                                                                        \
  X(W, i32, nettoyage_interv_1_##W, nettoyage_interv_1, (const rn_bz *r, const rn_bz *s), (r, s))  \
  X(W, void, nettoyage_liste_interv_1_##W, nettoyage_liste_interv_1,                               \
    (list_rn_bz * L, const rn_bz *s, const dup_##W *P), (L, s, P))                                 \
  X(W, void, refine_rn_##W, refine_rn, (rn_bz * r, u32 B, u32 prec, const dup_##W *P),             \
    (r, B, prec, P))                                                                               \
  X(W, void, refine_list_rn_##W, refine_list_rn, (list_rn_bz * L, u32 prec, const dup_##W *P),     \
    (L, prec, P))                                                                                  \
  X(W, i32, intersection_##W, intersection, (rn_bz * r, const rn_bz *s, const dup_##W *P),         \
    (r, s, P))                                                                                     \
  X(W, void, intersections_##W, intersections, (list_rn_bz * L, const rn_bz *s, const dup_##W *P), \
    (L, s, P))

#define QK_USP_INTERV_X_DECL(W, R, name, member, params, args) R name params;

extern "C" {
QK_USP_INTERV_OPS(QK_USP_INTERV_X_DECL, bz)
QK_USP_INTERV_OPS(QK_USP_INTERV_X_DECL, ibfr)

/* ----------------------------------------------------- record helpers */

/* Each end x := (x*2^e + c)/2^k; side := 1. An exponent past 32 bits is
 * refused (recoverable heap failure). */
void rectifie_interval(rn_bz *r, u32 e, const bz_t *c, u32 k);
void rectifie_intervals(list_rn_bz *L, u32 e, const bz_t *c, u32 k);
/* The common exponent k minus the bit size of right.m - left.m. */
u32 calcul_comden(const rn_bz *r);
void change_signe_interval(rn_bz *r);
void change_signe_intervals(list_rn_bz *L);
void dappend_list_rn_bz(list_rn_bz *L1, list_rn_bz *L2);
/* Strict overlap of two records of one side: 1 and res filled, else 0. */
i32 intersecte_rn_bz(rn_bz *res, const rn_bz *a, const rn_bz *b);
}

#endif

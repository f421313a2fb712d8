/* Signs and values of dense polynomials at binary rationals and at
 * intervals: exact Horner evaluation on numerators (dup_bz), interval
 * Horner evaluation (dup_ibfr), and the end signs of root records. */
#ifndef QK_SIGNS_H
#define QK_SIGNS_H

#include "../domains/binrat.h"
#include "../polynomials/dup_bz.h"
#include "../polynomials/dup_ibfr.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"
#include "../runtime/qktuning.h"

extern "C" {

/* At most one coefficient in four nonzero, and qk_tune.isole_sparse set. */
bool dup_bz_is_sparse(const dup_bz *P);

/* Sign of P(x), of P(-x) when side = -1: -1, 0 or 1. */
i32 sign_eval_horner_binrat_bz(const dup_bz *P, const binrat_t *x, i32 side);
/* The same sign, with an accumulator kept short by simplify_binrat. */
i32 sign_eval_horner_binrat_bz2(const dup_bz *P, const binrat_t *x, i32 side);
/* The exact signs this thread has computed so far by the two above,
 * those their filters decided left out: the refiners' work. */
u64 sign_eval_exact_count(void);
/* Into an initialised r: P(x), or P(-x) when side = -1, exactly, with
 * exponent d*x.k. */
void eval_horner_binrat_bz(binrat_t *r, const dup_bz *P, const binrat_t *x, i32 side);
/* The sign of P(x), P(-x) when side = -1, over P's terms: one power of x
 * a term, in interval arithmetic first, exactly where that cannot tell. */
i32 sup_bz_sign_binrat(const sup_bz *P, const binrat_t *x, i32 side);

/* The sign of P(x), of P(-x) when side = -1, x exact: -1, 0, 1 or 2. */
i32 sign_eval_horner_binrat_ibfr(const dup_ibfr *P, const binrat_t *x, i32 side);
/* The sign of P(x) by Horner's rule at the default precision. */
i32 sign_eval_horner_ibfr(const ibfr_t *x, const dup_ibfr *P);
/* v := D(X), v initialised here. */
void horner_1(ibfr_t *v, const ibfr_t *X, const dup_ibfr *D);
/* The sign of D(X): -1, 0, 1 or 2 when undecided. */
i32 horner_2(const ibfr_t *X, const dup_ibfr *D);

/* The signs of Q at r's ends, read with r's side: exact, or 2 where the
 * interval twin cannot decide. */
i32 put_signs_interv_bz(rn_bz *r, const dup_bz *Q);
i32 put_signs_intervs_bz(list_rn_bz *L, const dup_bz *Q);
i32 put_signs_interv_ibfr(rn_bz *r, const dup_ibfr *P);
i32 put_signs_intervs_ibfr(list_rn_bz *L, const dup_ibfr *P);
}

#endif

/* Sparse univariate polynomials over integers and intervals: evaluation
 * at an interval or at a binary rational, derivative and monic form. */
#ifndef QK_SUP_EVAL_H
#define QK_SUP_EVAL_H

#include "../domains/binrat.h"
#include "qk_sp.h"
#include "rn_bz.h"

extern "C" {

/* v (uninitialised) := S(x) by Horner's rule at v's precision; [0, 0]
 * for S = 0. */
void eval_sup_ibfr(ibfr_t *v, const sup_ibfr *S, const ibfr_t *x);
/* D := S'. */
void diff_sup_ibfr(sup_ibfr *D, sup_ibfr *S);
/* S made monic. */
void normalize_sup_ibfr(sup_ibfr *S);
/* v (uninitialised) := the exact value of S at b as an interval, missing
 * degrees included. */
void eval_sup_binrat(ibfr_t *v, const sup_bz *S, const binrat_t *b);
/* Writes S at r's two ends on the standard error stream. */
void eval_exact(void *unused1, void *unused2, const sup_bz *S, const rn_bz *r);
}

#endif

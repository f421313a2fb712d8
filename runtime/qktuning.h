/* The kernel's own speed and strategy switches, in one record. Each switch
 * picks between two ways to the same result; none changes an output. The
 * host's parameters are not here: they stay the host's globals. */
#ifndef QK_TUNING_H
#define QK_TUNING_H

#include "qk_types.h"

struct qk_tuning {
  /* 1: the interval Taylor shifts and variation counts use word arithmetic
   * when they can; 0: MPFI throughout. Speed against one code path. */
  i32 ibfr_fast;
  /* 1: the Descartes walk keeps pending intervals as exponents and end
   * signs, a step costs the same at any depth; 0: a list of records. */
  i32 descartes_compact_stack;
  /* 1: the exact walk counts the variations of (x+1)^d P(1/(x+1)) on the
   * whole tiled shift; 0: row by row, stopping once more than two are
   * certain. Fewer passes against more work on a large count. */
  i32 descartes_tiled_count;
  /* 1: where the exact walk with the compact stack meets roots crowded near
   * one point, it goes straight to the bisection interval that holds them
   * once the counts show the walk would reach it; 0: level by level. */
  i32 descartes_cluster_jump;
  /* 1: the exact walk's tiled count shifts the top bits of the coefficients
   * first and all of them only where a sign stays open; 0: all at once.
   * Taken from degree 4 when the coefficients are longer than the degree
   * plus 1.5 times the kept bits; pays most on long coefficients. */
  i32 descartes_trunc_count;
  /* 1: an undecided interval goes to the exact walk as soon as the next
   * precision times usp_schedule_factor reaches the bit size of its exact
   * polynomial, or, with descartes_cluster_jump, when it lies a level
   * below its pass's root for every 4 bits of the pass's precision or
   * fewer (a descent toward a cluster), before the hybrid limit; 0: only
   * at the limit. */
  i32 usp_node_schedule;
  /* Ratio of the above: higher goes exact earlier, lower stays longer in
   * interval arithmetic. */
  u32 usp_schedule_factor;
  /* 1: polynomials with few terms are evaluated, counted and isolated
   * through their nonzero terms; 0: every path runs dense. */
  i32 isole_sparse;
  /* 1: exact signs at binary rationals are first sought in interval
   * arithmetic when the exact numerator would be long; 0: always exact. */
  i32 isole_sign_filter;
  /* 1: an interval sign the filter leaves open is tried again at doubled
   * precision before the exact one; 0: exact at once. */
  i32 isole_sign_retry;
  /* 1: the refiners predict the root (secant and Newton steps, the jump
   * to the last cell, and from an end at 0 a search on the exponent); 0:
   * exact bisection step by step. */
  i32 isole_fast_refine;
  /* 1: the prediction made for the absolute width serves the relative one
   * that follows on the same record; 0: each makes its own. */
  i32 isole_refine_share;
  /* 1: the refiners' working precision comes from f' at the midpoint when
   * it shows above the rounding; 0: always from a secant slope. */
  i32 isole_refine_slope;
  /* 1: the trace rows of the RUR over the integers step through the
   * multiplication table; 0: through the dense matrix of t. */
  i32 rur_table_steps;
  /* 1: a modular RUR pass whose power steps read more normal forms than
   * the quotient's dimension makes them through t's matrix mod p; 0:
   * through the table always. */
  i32 rur_mm_step_matrix;
  /* 1: end signs the refinement confirmed are kept as the exact ones;
   * 0: every end's sign is evaluated again afterwards. */
  i32 isole_confirmed_signs;
  /* 1: the Taylor shift by 1 of an integer polynomial of 64 coefficients
   * or more runs on word tiles when their words fit; 0: the triangle of
   * additions always. Speed against one code path. */
  i32 bz_taylor_words;
  /* 1: a coordinate's root is bisected in runs, the quotient evaluated
   * after each run; 0: after each bisection. */
  i32 coord_bisection_runs;
  /* 1: the sums of products modulo a word prime (qk_lzp_dot.h) run on the
   * processor's vector unit where it has AVX2; 0: plain loops. */
  i32 lzp_vector_loops;
};

QK_BEGIN_DECLS
/* The switches in force; read, never written, while a command runs. */
extern qk_tuning qk_tune;
/* The defaults qk_tune starts from. */
extern const qk_tuning qk_tuning_defaults;
/* qk_tune := qk_tuning_defaults. */
void qk_tuning_reset(void);
QK_END_DECLS

#endif

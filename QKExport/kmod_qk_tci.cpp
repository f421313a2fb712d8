/* Curve tracing by parallel lines. */
#include "tci.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../Composite/isole_drivers.h"
#include "../algebra/pp.h"
#include "../algebra/upp.h"
#include "../domains/binrat_d.h"
#include "../polynomials/conv.h"
#include "../polynomials/dup_sfp.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../runtime/qkscope.h"
#include "curve_rur.h"
#include "qk_commands.h"
#include "qk_door.h"
#include "qk_state.h"

/* ------------------------------------------------------ the curve matrix */

void test_iso_courbe(smp_bz *P) {
  mat_bz M;
  smp_bz_2_mat_bz(&M, P);
}

/* ------------------------------------------------------- one line */

void test_eval_3(dup_ibfr *c, mat_ibfr *Mi, ibfr_t *sI, br_t *s) {
  (void)s;
  // Coefficient a of c is row a of Mi read as a polynomial in sI, the sum over b of Mi[a][b]·sI^b;
  // pw holds the powers sI^0 to sI^(B-1), each made from the one before. For example, row (1, 2,
  // 3) at sI = 2 gives 1 + 4 + 12 = 17.
  const u32 B = Mi->ncols;
  vect_ibfr pw;
  vect_ibfr_init_d(&pw, B);
  if (B > 0) mpfi_set_si(&pw.elts[0], 1);
  for (u32 b = 1; b < B; b++) mpfi_mul(&pw.elts[b], &pw.elts[b - 1], sI);
  dup_ibfr_init_d(c, Mi->nrows);
  ibfr_t t;
  mpfi_init(&t);
  for (u32 a = 0; a < Mi->nrows; a++) {
    mpfi_set_si(&c->coeffs[a], 0);
    for (u32 b = 0; b < B; b++) {
      mpfi_mul(&t, &Mi->rows[a].elts[b], &pw.elts[b]);
      mpfi_add(&c->coeffs[a], &c->coeffs[a], &t);
    }
  }
  // Only leading coefficients whose interval has both ends zero are dropped; an interval that
  // straddles 0 is kept as a coefficient.
  while (c->dim > 0 && mpfr_zero_p(&c->coeffs[c->dim - 1].left) &&
         mpfr_zero_p(&c->coeffs[c->dim - 1].right))
    c->dim--;
}

void test_eval_4(dup_bz *c, mat_bz *M, br_t *s) {
  // B is the highest power of s that a column carries. With ncols = 0 it is 0, and the loops over
  // b do nothing.
  const u32 B = M->ncols > 0 ? M->ncols - 1 : 0;
  /* s is canonical: n/d with d > 0, 0/1 for 0 */
  const bz_t *n = mpq_numref(s), *d = mpq_denref(s);
  // Coefficient a becomes d^B times row a at s = n/d, the sum of M[a][b]·n^b·d^(B-b): an integer
  // polynomial with the same roots. For example, s = 1/2, B = 2 and row (1, 0, 4) give 1·1·4 +
  // 4·1·1 = 8, which is 4·(1 + 4/4).
  vect_bz np, dp;
  vect_bz_init_d(&np, B + 1);
  vect_bz_init_d(&dp, B + 1);
  mpz_set_ui(&np.elts[0], 1);
  mpz_set_ui(&dp.elts[0], 1);
  for (u32 b = 1; b <= B; b++) {
    mpz_mul(&np.elts[b], &np.elts[b - 1], n);
    mpz_mul(&dp.elts[b], &dp.elts[b - 1], d);
  }
  dup_bz_init_d(c, M->nrows);
  bz_t t;
  mpz_init(&t);
  for (u32 a = 0; a < M->nrows; a++)
    for (u32 b = 0; b < M->ncols; b++) {
      // A zero entry adds nothing, so its two products are skipped.
      if (mpz_sgn(&M->rows[a].elts[b]) == 0) continue;
      mpz_mul(&t, &M->rows[a].elts[b], &np.elts[b]);
      mpz_mul(&t, &t, &dp.elts[B - b]);
      mpz_add(&c->coeffs[a], &c->coeffs[a], &t);
    }
  /* the isolation wants the true degree */
  while (c->dim > 0 && mpz_sgn(&c->coeffs[c->dim - 1]) == 0) c->dim--;
}

void eval_and_solve(br_t *s, mat_ibfr *Mi, mat_bz *M, list_rn_bz *roots, rn_bz *search,
                    i32 prec) {
  qk_scope_open();
  list_rn_bz S, undecided;
  list_rn_bz_init(&S);
  list_rn_bz_init(&undecided);
  // The search interval is the only one given to the interval isolation. What it cannot decide at
  // prec bits comes back in undecided.
  list_rn_bz_append(&S, search);
  ibfr_t sI;
  mpfi_init(&sI);
  mpfi_set_q(&sI, s);
  dup_ibfr c;
  test_eval_3(&c, Mi, &sI, s);
  /* c = 0 exactly: the line lies on the curve, no point is isolated */
  if (c.dim > 0) descartes_ibfr(&c, &S, roots, &undecided, (u32)prec, QK_ROOTS_NO_LIMIT);
  // Only the undecided intervals are searched again, on the exact polynomial, and the results go
  // to the same roots list. E collects what the exact pass leaves, and it is not read.
  if (undecided.count > 0) {
    QK_OUTFILE(QK_STDERR, "\n ARGHHHHH switch to EXACT computation %d %d %d %d\n", (int)roots->count,
               (int)undecided.count, (int)S.count, (int)mpfr_get_default_prec());
    dup_bz P;
    test_eval_4(&P, M, s);
    dup_bz_dsfp(&P);
    /* P = 0: the line lies on the curve, no point is isolated on it */
    if (P.dim > 0) {
      list_rn_bz E;
      list_rn_bz_init(&E);
      descartes_bz(&P, &undecided, roots, &E, (u32)prec, QK_ROOTS_NO_LIMIT);
    }
  }
  // roots is set as root before the scope closes, the same order internal_tci keeps for M, abs and
  // ord.
  list_rn_bz_set_root(roots);
  qk_scope_close();
}

/* ------------------------------------------------------------ a pass */

void test_func_2(vect_ibfr *abs, list_vect_ibfr *ord, mat_bz *M, i32 nb_pts, i32 prec, f64 s_min,
                 f64 s_max, f64 r_min, f64 r_max) {
  vect_ibfr_init_d(abs, (u32)nb_pts);
  list_vect_ibfr_init(ord);
  // Each line's work runs on the temporary heap. The saved heap is put back only around the write
  // of abs, the allocation of v and its filling, so the results sit on the saved heap while the
  // temporary one is collected after each line.
  qk_heap *saved = qk_default_heap;
  qk_default_heap = qk_temp_heap;
  if (alg_verb > 1)
    QK_OUTFILE(QK_STDERR, "\n TCI called with %g %g %g %g %d %d %d %d\n", s_min, s_max, r_min, r_max,
               nb_pts, (int)mpfr_get_default_prec(), (int)M->ncols, (int)M->nrows);
  br_t smin, smax, h, s;
  mpq_init(&smin);
  mpq_init(&smax);
  mpq_init(&h);
  mpq_init(&s);
  mpq_set_d(&smin, s_min);
  mpq_set_d(&smax, s_max);
  // h = (smax - smin)/nb_pts is exact, since mpq_set_d converts each double exactly. The lines sit
  // at smin + i·h for i < nb_pts, so smax itself is never traced: smin 0, smax 1 and nb_pts 4 give
  // 0, 1/4, 1/2 and 3/4.
  mpq_sub(&h, &smax, &smin);
  mpq_set_si(&s, nb_pts, 1);
  mpq_div(&h, &h, &s);
  if (alg_verb > 2) {
    QK_OUTFILE(QK_STDERR, "\n x_min en rat simplifie : ");
    br_out(&smin, QK_STDERR);
    QK_OUTFILE(QK_STDERR, "\n x_max en rat simplifie : ");
    br_out(&smax, QK_STDERR);
    QK_OUTFILE(QK_STDERR, "\n increment en rat simplifie : ");
    br_out(&h, QK_STDERR);
  }
  if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n Matrice construction : ");
  mat_ibfr Mi;
  mat_bz_2_ibfr(&Mi, M);
  if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n Matrice is ok ");
  mark_heap(qk_temp_heap);
  mpq_set(&s, &smin);
  for (i32 i = 0; i < nb_pts; i++) {
    if (alg_verb > 0 && i > 0) QK_OUTFILE(QK_STDERR, "/%d", i);
    rn_bz search;
    rn_bz_init(&search);
    // A window that reaches 0 or above is searched as given, with side 1. One wholly below 0 is
    // mirrored onto the positives, with side -1: r_min -3 and r_max -1 give [1, 3] with side -1.
    if (r_max >= 0) {
      binrat_set_c(&search.left, binrat_create_d(r_min));
      binrat_set_c(&search.right, binrat_create_d(r_max));
      search.side = 1;
    } else {
      binrat_set_c(&search.left, binrat_create_d(-r_max));
      binrat_set_c(&search.right, binrat_create_d(-r_min));
      search.side = -1;
    }
    list_rn_bz roots;
    list_rn_bz_init(&roots);
    eval_and_solve(&s, &Mi, M, &roots, &search, prec);
    qk_default_heap = saved;
    mpfi_set_q(&abs->elts[i], &s);
    vect_ibfr *v = (vect_ibfr *)qk_alloc(sizeof(vect_ibfr), qk_default_heap);
    list_rn_bz_2_vect_ibfr(v, &roots);
    list_vect_ibfr_append(ord, v);
    if (alg_verb > 1)
      QK_OUTFILE(QK_STDERR, "\n STATS %d %d %d %d\n", (int)roots.count, 0, 1,
                 (int)mpfr_get_default_prec());
    qk_default_heap = qk_temp_heap;
    mpq_add(&s, &s, &h);
    // s carries the running value from line to line, so it is set as root right before each
    // collection of the temporary heap.
    br_set_root(&s);
    collecte_heap(qk_temp_heap);
  }
  unmark_heap(qk_temp_heap);
  qk_default_heap = saved;
}

void internal_tci(vect_ibfr *abs, list_vect_ibfr *ord, smp_bz *pol, i32 prec_arith, i32 prec,
                  f64 s_min, f64 s_max, f64 r_min, f64 r_max, i32 nb_pts) {
  bfr_set_run_precision(prec_arith);
  qk_scope_open();
  mat_bz M;
  // The columns of M go with the powers of the line's value s, and the rows go with the degree of
  // the univariate polynomial left on the line, as test_eval_3 and test_eval_4 read it.
  smp_bz_2_mat_bz(&M, pol);
  mat_bz_set_root(&M);
  qk_scope_collect();
  test_func_2(abs, ord, &M, nb_pts, prec, s_min, s_max, r_min, r_max);
  vect_ibfr_set_root(abs);
  list_vect_ibfr_set_root(ord);
  qk_scope_close();
}

void qk_tci(vect_ibfr *abs, list_vect_ibfr *ord, vect_ibfr *abs_r, list_vect_ibfr *ord_r,
            smp_bz *pol, i32 prec_arith, i32 prec, f64 a_min, f64 a_max, f64 b_min, f64 b_max,
            i32 nb_pts, i32 both) {
  /* the step divides the window by the number of lines */
  if (nb_pts < 1) {
    snprintf(qk_error, QK_ERROR_SIZE, "TCI needs at least one line (%d asked)", (int)nb_pts);
    return;
  }
  if (default_pp_ring.nvars < 2) {
    strcpy(qk_error, "TCI needs a ring of two variables");
    return;
  }
  /* the lines fix x or y: a third variable's exponents would be read as 0 */
  if (!qk_curve_check_plane_pol(pol)) return;
  if (!isfinite(a_min) || !isfinite(a_max) || !isfinite(b_min) || !isfinite(b_max)) {
    strcpy(qk_error, "TCI window ends must be finite");
    return;
  }
  /* the points are refined to prec bits in arithmetic of prec_arith */
  if (!qk_run_precision_fits(prec) || !qk_run_precision_fits(prec_arith)) return;
  // After the limit check, prec_arith is raised to MPFR's least precision and a negative prec is
  // taken as 0, so only the upper limit can refuse.
  if (prec_arith < MPFR_PREC_MIN) prec_arith = MPFR_PREC_MIN;
  if (prec < 0) prec = 0;
  bfr_set_run_precision(prec_arith);
  /* the univariate ring is named here, once: a name made inside a line's
   * scope would go with it */
  upp_ring_init_set(&default_pp_ring.vars[1]);
  internal_tci(abs, ord, pol, prec_arith, prec, a_min, a_max, b_min, b_max, nb_pts);
  // With both zero, the reversed outputs are still initialised, empty, so a caller reads all four
  // the same way.
  if (both == 0) {
    vect_ibfr_init(abs_r);
    list_vect_ibfr_init(ord_r);
    return;
  }
  // pol is swapped in place and stays swapped on return. The second pass traces lines of the other
  // variable, with the a and b windows exchanged.
  smp_bz_swap_vars(pol);
  internal_tci(abs_r, ord_r, pol, prec_arith, prec, b_min, b_max, a_min, a_max, nb_pts);
}

void qk_compute_tci(void) {
  // Traces both directions from the stored tci settings.
  qk_tci(&tci_abs, &tci_ord, &tci_abs_r, &tci_ord_r, &tci_pol, tci_prec_arith, tci_prec, tci_x_min,
         tci_x_max, tci_y_min, tci_y_max, tci_nb_pts, 1);
}

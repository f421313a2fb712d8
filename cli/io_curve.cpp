/* The plane-curve studies: the RURs of the singular and x-critical points
 * (-symsolve2d), and the isolation of the real points of each component
 * with a sign check (-test). Each engine call runs protected, so that a
 * failure ends in the error block rather than in the process's end. */
#include <mpfi_io.h>
#include <string.h>

#include "../QKExport/curve_rur.h"
#include "../QKExport/qk_isole.h"
#include "../qk3/qk3_bip_box.h"
#include "../qk3/qk3_bitri_mz.h"
#include "qk_ascii.h"

static int io_curve_ok(void) { return strcmp(qk_get_error(), "OK") == 0; }

/* The curve, first polynomial of the system, taken out of it; 0 with the
 * error text when there is none or it is not a plane curve. */
static int io_curve_pop(smp_bz *f) {
  list_mon_pp_bz_init(f);
  if (qk_grob.count == 0) {
    snprintf(qk_error, QK_ERROR_SIZE, "The input holds no curve");
    return 0;
  }
  if (!qk_curve_check_plane(&qk_grob, 1)) return 0;
  list_smp_bz_pop(f, &qk_grob);
  return 1;
}

/* 0 with the error text when the system still holds more than one
 * polynomial after the curve: compute_rurs would solve another system. */
static int io_curve_rest_fits(void) {
  if (qk_grob.count <= 1) return 1;
  snprintf(qk_error, QK_ERROR_SIZE,
           "compute_rurs takes a curve and one more polynomial, not a system of %llu polynomials",
           (unsigned long long)qk_grob.count + 1);
  return 0;
}

/* The dense curve; null with the error text when its terms cancel out,
 * since every point would then be singular. */
static qk3_bip_mz *io_curve_biv(const smp_bz *f, qk3_session *s) {
  qk3_bip_mz *P = smp_2_biv_mz(f, s);
  if (P->degree >= 0) return P;
  snprintf(qk_error, QK_ERROR_SIZE, "The curve is the zero polynomial");
  return NULL;
}

/* 0 with the error text when critical points sit where the leading
 * coefficient in X vanishes: the decomposition takes them for points at
 * infinity and would leave them out. */
static int io_curve_no_lost_points(const qk3_bip_mz *P, qk3_session *s) {
  if (!qk3_bip_mz_affine_at_lc_roots(P, s)) return 1;
  snprintf(qk_error, QK_ERROR_SIZE,
           "The curve is not in generic position: some critical points lie where its leading coefficient in X "
           "vanishes");
  return 0;
}

/* ------------------------------------------------------------ -symsolve2d */

static void io_symb_step(void *) {
  qk3_session *s = &qk3_default_session;
  qkgc_mark_heap(0);
  QK3_OUT_INFO(0, "\nInit the curve");
  smp_bz f;
  QK3_OUT_INFO(0, "\nPop the curve");
  if (!io_curve_pop(&f)) {
    qkgc_unmark_heap(0);
    return;
  }
  /* the others are dropped: the system becomes the list of RURs */
  qk_curve_note_left_out("-symsolve2d", qk_grob.count);
  QK3_OUT_INFO(0, "\nSet the curve");
  qk3_bip_mz *P = io_curve_biv(&f, s);
  if (P == NULL) {
    qkgc_unmark_heap(0);
    return;
  }
  QK3_OUT_INFO(0, "\nCompute the derivative");
  qk3_bip_mz *Q = qk3_bip_mz_diff_main(P, s);
  QK3_OUT_INFO(0, "\nInit Memory");
  qk_curve_comps comps;
  QK3_OUT_INFO(0, "\nCompute");
  if (!qk_curve_decompose(&comps, P, Q, NULL, 0, NULL, 0, NULL, 0, s) || !io_curve_no_lost_points(P, s)) {
    qkgc_unmark_heap(0);
    return;
  }
  QK3_OUT_INFO(0, "\nComvert to Grob format");
  list_smp_bz_init(&qk_grob);
  QK3_OUT_INFO(3, "\n Conversion");
  for (i32 c = 0; c < comps.n; c++) qk3_append_rur_2_l_smp(&qk_grob, &comps.dens[c], comps.fs[c], comps.rurs[c]);
  list_smp_bz_set_root(&qk_grob);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
}

void study_plane_curve_symb(void) { qk_run_step("SYMSOLVE2D", io_symb_step, NULL); }

/* ------------------------------------------------------------------ -test */

/* The decomposition of the -test study, kept for the isolation that runs
 * outside its protected step. */
struct io_test_job {
  smp_bz f;
  qk3_bip_mz *P;
  qk_curve_comps comps;
  i32 nc;
};

static void io_test_decompose_step(void *ctx) {
  io_test_job *job = (io_test_job *)ctx;
  qk3_session *s = &qk3_default_session;
  QK3_OUT_INFO(3, "\nTEST FNCT STARTS");
  if (!io_curve_pop(&job->f)) return;
  if (!qk_curve_check_plane(&qk_grob, -1)) return;
  job->P = io_curve_biv(&job->f, s);
  if (job->P == NULL) return;
  qk3_bip_mz *Q = qk3_bip_mz_diff_main(job->P, s);
  job->nc = (i32)qk_grob.count;
  qk3_bip_mz *C = list_smp_2_biv_mz(&qk_grob, s);
  if (!qk_curve_decompose(&job->comps, job->P, Q, C, job->nc, NULL, 0, NULL, 0, s)) return;
  if (!io_curve_no_lost_points(job->P, s)) return;
  QK3_OUT_INFO(0, "\n Call bitri_dec_mz avec %d contraintes", (int)job->nc);
}

i32 study_curve(void) {
  io_test_job job = {};
  qk_run_step("TESTCURVE", io_test_decompose_step, &job);
  if (!io_curve_ok()) return 0;
  qk_curve_comps *c = &job.comps;
  list_vect_ibfr *results_u = (list_vect_ibfr *)qk_alloc((u64)(c->n + 1) * sizeof(list_vect_ibfr), qk_default_heap);
  list_vect_ibfr *results = (list_vect_ibfr *)qk_alloc((u64)(c->n + 1) * sizeof(list_vect_ibfr), qk_default_heap);
  QK3_OUT_INFO(3, "\n *************** REAL ROOTS *****************\n");
  for (i32 i = 0; i < c->n && io_curve_ok(); i++) {
    QK3_OUT_INFO(0, "\n *************** REAL ROOTS Comp %d/%d (%d) *****************\n", (int)i, (int)c->n,
                 (int)c->rurs[i]->degree);
    list_vect_ibfr_init(&results_u[i]);
    list_vect_ibfr_init(&results[i]);
    qk3_isolate_rur(&results_u[i], &results[i], c->fs[i], c->rurs[i], job.P, NULL, job.nc, &qk3_default_session);
  }
  return 0;
}

void test_func(void) {
  study_curve();
  QK3_OUT("\nTime : %f ", (double)qk3_timediff());
}

/* --------------------------------------------- older drivers and helpers */

void eval_biv_at_roots(void) {}

void test_out(void) {
  list_smp_bz_pretty_out(&qk_grob, QK_STDERR, [](smp_bz *p, FILE *o) { sp_pp_bz_pretty_out(p, o); });
}

void test_resultant(const qk3_bip_mz *P, qk3_session *s) {
  qkgc_mark_heap((i32)s->heap);
  qk3_up_mz *R = qk3_bip_mz_resultant(P, qk3_bip_mz_diff_main(P, s), 0, s);
  qk3_up_mz_out(R, "y");
  qkgc_collecte_heap((i32)s->heap);
  qkgc_unmark_heap((i32)s->heap);
}

static void io_rurs_step(void *) {
  qk3_session *s = &qk3_default_session;
  qkgc_mark_heap(0);
  smp_bz f;
  if (!io_curve_pop(&f) || !io_curve_rest_fits()) {
    qkgc_unmark_heap(0);
    return;
  }
  qk3_bip_mz *P = io_curve_biv(&f, s);
  if (P == NULL || !qk_curve_check_plane(&qk_grob, 1)) {
    qkgc_unmark_heap(0);
    return;
  }
  QK3_OUT_INFO(0, "\n Here 1");
  bool pair = qk_grob.count > 0;
  qk3_bip_mz *Q = pair ? smp_2_biv_mz(qk_grob.head->elt, s) : qk3_bip_mz_diff_main(P, s);
  qk3_bip_mz *dY = qk3_bip_mz_diff_second(P, s);
  QK3_OUT_INFO(0, "\n Here 2");
  qk_curve_comps comps;
  if (!qk_curve_decompose(&comps, P, Q, dY, 1, NULL, 0, NULL, 0, s) ||
      !(pair ? qk_curve_pair_no_lost_points(P, Q, s) : io_curve_no_lost_points(P, s))) {
    qkgc_unmark_heap(0);
    return;
  }
  QK3_OUT_INFO(0, "\n Call bitri_dec_mz avec aucune contrainte");
  list_smp_bz_init(&qk_grob);
  for (i32 c = 0; c < comps.n; c++) qk3_append_rur_2_l_smp(&qk_grob, &comps.dens[c], comps.fs[c], comps.rurs[c]);
  list_smp_bz_set_root(&qk_grob);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
}

void compute_rurs(void) { qk_run_step("COMPUTERURS", io_rurs_step, NULL); }

/* U in var, "0" for the zero polynomial. */
static void io_up_out(const qk3_up_mz *U, const char *var) {
  if (U->degree < 0)
    QK3_OUT("0");
  else
    qk3_up_mz_out(U, var);
}

void out_rur_mz(mpz_srcptr den, qk3_up_mz *f, qk3_bip_mz *B, qk3_session *s) {
  simplify_rur(den, f, B);
  if (B->degree < 3) {
    QK3_OUT_ERROR("\n A component without its RUR rows");
    return;
  }
  qkgc_mark_heap((i32)s->heap);
  mpz_t zero;
  mpz_init(zero);
  i32 sepy0 = mpz_sgn(qk3_bip_mz_coeff(B, 2, 0, zero)) == 0, sepx0 = mpz_sgn(qk3_bip_mz_coeff(B, 2, 1, zero)) == 0;
  /* the coordinate the form is equal to is the variable itself */
  const char *v = sepy0 ? "x" : sepx0 ? "y" : "t";
  qk3_up_mz df;
  qk3_up_mz_init2(&df, f->degree > 0 ? f->degree : 1, s);
  qk3_up_mz_diff(&df, f);
  if (B->degree == 3)
    QK3_OUT("[%ld,[\n", mpz_get_si(qk3_bip_mz_coeff(B, 3, 0, zero)));
  else
    QK3_OUT("[0,[\n");
  io_up_out(f, v);
  for (i32 row = 1; row >= 0; row--) {
    QK3_OUT(",\n");
    if ((row == 1 && sepy0) || (row == 0 && sepx0 && !sepy0)) {
      QK3_OUT("%s", v);
      continue;
    }
    QK3_OUT("(");
    io_up_out(&B->coeffs[row], v);
    QK3_OUT(")/(");
    io_up_out(&df, v);
    QK3_OUT(")");
  }
  QK3_OUT("\n]]");
  mpz_clear(zero);
  qkgc_collecte_heap((i32)s->heap);
  qkgc_unmark_heap((i32)s->heap);
}

/* An engine reset that leaves the kernel's data alone: heap 0 is the
 * kernel's default heap, so the reset collects only a fresh scope. */
static void io_engine_reset(void) {
  qkgc_init_gc();
  qk3_set_default_io();
  qkgc_mark_heap(0);
  qkgc_mark_heap(1);
  qk3_internal_reset();
  qkgc_unmark_heap(1);
  qkgc_unmark_heap(0);
}

void test_func_3(void) {
  QK3_OUT("\n******* QK3 Initializations ************\n");
  io_engine_reset();
  qk3_set_verbose_level(4);
  bz_t a, b;
  mpz_init_set_si(&a, -4);
  mpz_init_set_si(&b, -1);
  qk_import_todo_interv_u_rn_bz(&a, 0, &b, 0);
  mpz_clear(&a);
  mpz_clear(&b);
  qk_run_algo("UISOLEI");
}

void test_func2(void) {
  QK3_OUT("\n******* QK3 in QKGC compatibility mode ************\n");
  io_engine_reset();
  qk_run_algo("GRUR");
  if (!io_curve_ok() || deg_first_rur() < 1) return;
  qk3_test_default_rur(get_qk_precisol());
}

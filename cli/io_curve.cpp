/* The plane-curve studies: the RURs of the singular and x-critical points
 * (-symsolve2d), and the isolation of the real points of each component
 * with a sign check (-test). Each engine call runs protected, so that a
 * failure ends in the error block rather than in the process's end. */
#include <mpfi_io.h>
#include <string.h>

#include "../QKExport/curve_rur.h"
#include "../Composite/isole_drivers.h"
#include "../QKExport/qk_isole.h"
#include "../polynomials/mmgcd.h"
#include "../qk3/qk3_bitri_mz.h"
#include "../qk3/qk3_refine.h"
#include "qk_ascii.h"

/* Runs step under the command run's recovery point; name only shows in
 * the verbose lines. */
static void io_curve_protected(const char *name, qk_step_fn step) {
  const qk_fnct_row row = {name, qk_read_none, qk_read_none, step, qk_write_none};
  qk_run_row(name, &row, -1);
}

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

static void io_symb_step(void) {
  qk3_session *s = &qk3_default_session;
  qkgc_mark_heap(0);
  QK3_OUT_INFO(0, "\nInit the curve");
  smp_bz f;
  QK3_OUT_INFO(0, "\nPop the curve");
  if (!io_curve_pop(&f)) {
    qkgc_unmark_heap(0);
    return;
  }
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

void study_plane_curve_symb(void) { io_curve_protected("SYMSOLVE2D", io_symb_step); }

/* ------------------------------------------------------------------ -test */

i32 eval_up_mz_mpfi_sign(mpfi_ptr r, mpfi_srcptr y, const qk3_up_mz *U) {
  qkgc_mark_heap(0);
  mpfi_set_ui(r, 0);
  for (i32 j = U->degree; j >= 0; j--) {
    mpfi_mul(r, r, y);
    mpfi_add_z(r, r, &U->coeffs[j]);
  }
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  return mpfi_sign(r);
}

i32 eval_up_mfi_mpfi_sign(mpfi_ptr r, mpfi_srcptr x, const __mpfi_struct *coeffs, i32 d) {
  qkgc_mark_heap(0);
  mpfi_set_ui(r, 0);
  for (i32 i = d; i >= 0; i--) {
    mpfi_mul(r, r, x);
    mpfi_add(r, r, &coeffs[i]);
  }
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  return mpfi_sign(r);
}

/* r := B(x, y) at the precision the row values need; its sign. */
static i32 io_bip_sign_at_box(mpfi_ptr r, const qk3_bip_mz *B, mpfi_srcptr y, mpfi_srcptr x, qk3_session *s) {
  i32 n = B->degree + 1;
  __mpfi_struct *rows = (__mpfi_struct *)qkgc_alloc((u64)n * sizeof(__mpfi_struct), (i32)s->heap);
  mpfr_prec_t p = 0;
  for (i32 i = 0; i < n; i++) {
    mpfr_prec_t pi = mpfi_get_prec(y) + (B->coeffs[i].degree > 0 ? B->coeffs[i].degree : 0);
    mpfi_init2(&rows[i], pi);
    eval_up_mz_mpfi_sign(&rows[i], y, &B->coeffs[i]);
    if (pi > p) p = pi;
  }
  if (mpfi_get_prec(x) > p) p = mpfi_get_prec(x);
  mpfi_set_prec(r, p + B->degree);
  return eval_up_mfi_mpfi_sign(r, x, rows, B->degree);
}

i32 qk3_bip_mz_sign_at_box(const qk3_bip_mz *B, mpfi_srcptr y, mpfi_srcptr x, qk3_session *s) {
  if (B->degree < 0) return 0;
  mpfi_t r;
  mpfi_init(r);
  i32 sign = io_bip_sign_at_box(r, B, y, x, s);
  if (sign == 0 || sign == 2) {
    QK3_OUT("\n WARNING : ");
    mpfi_out_str(QK_STDERR, 10, 0, r);
  }
  return sign;
}

void qk3_eval_rur_at_point(void) {}

/* Coefficient j of row i of B; zero where the row is shorter. */
static mpz_srcptr io_rur_coeff(const qk3_bip_mz *B, i32 i, i32 j, mpz_srcptr zero) {
  return j <= B->coeffs[i].degree ? &B->coeffs[i].coeffs[j] : zero;
}

i32 set_rur_direct(i32 *m, sup_bz *ext, sup_bz *den, sup_bz *numX, sup_bz *numY, bz_t *sep, const qk3_up_mz *f,
                   const qk3_bip_mz *B) {
  /* the driver always writes rows 0 to 3; a record without them is
   * refused instead of read past its end */
  if (B->degree < 3) return 0;
  mpz_t zero;
  mpz_init(zero);
  qk3_up_2_sup_bz(ext, f);
  diff_sup_bz(den, ext);
  /* the form Y is the constant row [1]: its sepx is not stored */
  mpz_init_set(&sep[0], io_rur_coeff(B, 2, 0, zero));
  mpz_init_set(&sep[1], io_rur_coeff(B, 2, 1, zero));
  list_mon_upp_bz_init(numX);
  list_mon_upp_bz_init(numY);
  if (mpz_sgn(&sep[0]) == 0) {
    dshift_sup_bz(numX, den);
    qk3_up_2_sup_bz(numY, &B->coeffs[0]);
  } else if (mpz_sgn(&sep[1]) == 0) {
    dshift_sup_bz(numY, den);
    qk3_up_2_sup_bz(numX, &B->coeffs[1]);
  } else {
    QK3_OUT_INFO(3, "\nT separates");
    qk3_up_2_sup_bz(numX, &B->coeffs[1]);
    qk3_up_2_sup_bz(numY, &B->coeffs[0]);
  }
  *m = (i32)mpz_get_si(io_rur_coeff(B, 3, 0, zero));
  mpz_clear(zero);
  return 1;
}

/* What the protected sign check of one component reads. */
static struct {
  const qk3_up_mz *f;
  const qk3_bip_mz *B; /* the component's rows */
  const qk3_bip_mz *P;
  i32 m;
  list_vect_ibfr *boxes, *roots;
} io_sign_job;

/* Root bits past which an undecided sign is reported as such. */
enum { IO_SIGN_MAX_BITS = 4096 };

/* c := N(I) / f'(I) at precision prec at least, or I itself when N is
 * the form's own coordinate. */
static void io_rur_coord(mpfi_ptr c, mpfi_srcptr I, const qk3_up_mz *N, i32 is_t, const __mpz_struct *fp, i32 dfp,
                         mpfr_prec_t prec) {
  if (is_t) {
    mpfi_set_prec(c, mpfi_get_prec(I));
    mpfi_set(c, I);
    return;
  }
  /* an exact root stays a point: only the precision can grow */
  if (mpfi_get_prec(I) > prec) prec = mpfi_get_prec(I);
  mpfi_t d;
  mpfi_init2(d, prec);
  mpfi_set_prec(c, prec);
  eval_up_mpfi_mpfi_sign(c, I, N->coeffs, N->degree);
  eval_up_mpfi_mpfi_sign(d, I, fp, dfp);
  mpfi_div(c, c, d);
}

/* The sign of D at the point of the root interval I of f: the root is
 * refined and the box rebuilt from it until the sign is certain; past
 * IO_SIGN_MAX_BITS the undecided value is reported. */
static i32 io_sign_at_root(const qk3_bip_mz *D, mpfi_ptr I, mpfi_srcptr x0, mpfi_srcptr y0, qk3_session *s) {
  const qk3_up_mz *f = io_sign_job.f;
  const qk3_bip_mz *B = io_sign_job.B;
  qkgc_mark_heap(0);
  _i_qk3_refine_u_root(I, f->coeffs, f->degree, 4, 1, 1);
  qk3_eval_rur_at_point();
  mpfi_t r, x, y;
  mpfi_init(r);
  mpfi_init(x);
  mpfi_init(y);
  /* the isolation's own box first: it is often enough */
  i32 sign = io_bip_sign_at_box(r, D, y0, x0, s);
  if (sign == 2 || sign == 0) {
    mpz_t zero;
    mpz_init(zero);
    i32 sepy0 = mpz_sgn(io_rur_coeff(B, 2, 0, zero)) == 0, sepx0 = mpz_sgn(io_rur_coeff(B, 2, 1, zero)) == 0;
    __mpz_struct *fp = (__mpz_struct *)qkgc_alloc((u64)(f->degree + 1) * sizeof(__mpz_struct), 0);
    for (i32 i = 0; i <= f->degree; i++) mpz_init(&fp[i]);
    i32 dfp = _i_qk3_up_mz_diff(fp, f->coeffs, f->degree);
    for (i32 bits = 64; sign == 2 || sign == 0; bits *= 2) {
      if (bits > IO_SIGN_MAX_BITS) {
        QK3_OUT("\n WARNING : ");
        mpfi_out_str(QK_STDERR, 10, 0, r);
        QK3_OUT(" (sign not decided with the root to %d bits)", (int)IO_SIGN_MAX_BITS);
        break;
      }
      _i_qk3_refine_u_root(I, f->coeffs, f->degree, bits, 1, 1);
      io_rur_coord(x, I, &B->coeffs[1], sepy0, fp, dfp, bits);
      io_rur_coord(y, I, &B->coeffs[0], sepx0 && !sepy0, fp, dfp, bits);
      sign = io_bip_sign_at_box(r, D, y, x, s);
    }
  }
  mpfi_set_root(I);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  return sign;
}

static void io_sign_step(void) {
  qk3_session *s = &qk3_default_session;
  if (io_sign_job.boxes->count == 0) return;
  const qk3_bip_mz *D = io_sign_job.P;
  for (i32 k = 0; k <= io_sign_job.m; k++) D = qk3_bip_mz_diff_main(D, s);
  list_vect_ibfr_node *r = io_sign_job.roots->head;
  for (list_vect_ibfr_node *b = io_sign_job.boxes->head; b != NULL && r != NULL; b = b->next, r = r->next)
    io_sign_at_root(D, &r->elt->elts[0], &b->elt->elts[0], &b->elt->elts[1], s);
}

void qk3_isolate_rur(list_vect_ibfr *results_u, list_vect_ibfr *results, const qk3_up_mz *f, const qk3_bip_mz *B,
                     const qk3_bip_mz *P, const qk3_bip_mz *C, i32 nc, qk3_session *s) {
  (void)C;
  (void)nc;
  (void)s;
  qk3_enable();
  set_qk_precision_level(4);
  set_qk_verbose(0);
  i32 m = 0;
  sup_bz *numX = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
  sup_bz *numY = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
  bz_t sep[2];
  if (!set_rur_direct(&m, qk_get_default_rur_ext(), qk_get_default_rur_den(), numX, numY, sep, f, B)) {
    snprintf(qk_error, QK_ERROR_SIZE, "A component of the decomposition has no RUR rows");
    return;
  }
  list_sup_bz *nums = qk_get_default_rur_num_vars();
  list_sup_bz_init(nums);
  list_sup_bz_append(nums, numX);
  list_sup_bz_append(nums, numY);
  list_sup_bz_init(qk_get_default_rur_num_ineqs());
  qk_run_algo("RISOLE");
  if (!io_curve_ok()) return;
  list_vect_ibfr *boxes = list_vect_ibfr_copy(qk_get_default_sols_eqs());
  list_vect_ibfr *roots = list_vect_ibfr_copy(qk_get_default_sols_eqs_u());
  QK3_OUT_INFO(0, "\nNb of real roots : %d ", (int)roots->count);
  QK3_OUT_INFO(0, "\nEvaluate on Boxes ");
  io_sign_job = {f, B, P, m, boxes, roots};
  io_curve_protected("TESTCURVE", io_sign_step);
  list_vect_ibfr_dappend_list(results_u, roots);
  list_vect_ibfr_dappend_list(results, boxes);
}

/* The decomposition of the -test study, kept for the isolation that runs
 * outside its protected step. */
static struct {
  smp_bz f;
  qk3_bip_mz *P;
  qk_curve_comps comps;
  i32 nc;
} io_test_job;

static void io_test_decompose_step(void) {
  qk3_session *s = &qk3_default_session;
  QK3_OUT_INFO(3, "\nTEST FNCT STARTS");
  if (!io_curve_pop(&io_test_job.f)) return;
  if (!qk_curve_check_plane(&qk_grob, -1)) return;
  io_test_job.P = io_curve_biv(&io_test_job.f, s);
  if (io_test_job.P == NULL) return;
  qk3_bip_mz *Q = qk3_bip_mz_diff_main(io_test_job.P, s);
  io_test_job.nc = (i32)qk_grob.count;
  qk3_bip_mz *C = list_smp_2_biv_mz(&qk_grob, s);
  if (!qk_curve_decompose(&io_test_job.comps, io_test_job.P, Q, C, io_test_job.nc, NULL, 0, NULL, 0, s)) return;
  if (!io_curve_no_lost_points(io_test_job.P, s)) return;
  QK3_OUT_INFO(0, "\n Call bitri_dec_mz avec %d contraintes", (int)io_test_job.nc);
}

i32 study_curve(void) {
  io_test_job.comps.n = 0;
  io_curve_protected("TESTCURVE", io_test_decompose_step);
  if (!io_curve_ok()) return 0;
  qk_curve_comps *c = &io_test_job.comps;
  list_vect_ibfr *results_u = (list_vect_ibfr *)qk_alloc((u64)(c->n + 1) * sizeof(list_vect_ibfr), qk_default_heap);
  list_vect_ibfr *results = (list_vect_ibfr *)qk_alloc((u64)(c->n + 1) * sizeof(list_vect_ibfr), qk_default_heap);
  QK3_OUT_INFO(3, "\n *************** REAL ROOTS *****************\n");
  for (i32 i = 0; i < c->n && io_curve_ok(); i++) {
    QK3_OUT_INFO(0, "\n *************** REAL ROOTS Comp %d/%d (%d) *****************\n", (int)i, (int)c->n,
                 (int)c->rurs[i]->degree);
    list_vect_ibfr_init(&results_u[i]);
    list_vect_ibfr_init(&results[i]);
    qk3_isolate_rur(&results_u[i], &results[i], c->fs[i], c->rurs[i], io_test_job.P, NULL, io_test_job.nc,
                    &qk3_default_session);
  }
  return 0;
}

void test_func(void) {
  study_curve();
  QK3_OUT("\nTime : %f ", (double)qk3_timediff());
}

/* --------------------------------------------- older drivers and helpers */

void smp_2_sup_bz(sup_bz *S, const smp_bz *P, u32 v) {
  list_mon_upp_bz_init(S);
  for (list_mon_pp_bz_node *t = P->head; t != NULL; t = t->next) {
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init_set(&m->coef, &t->elt->coef);
    m->deg = pp_getdeg((pp *)&t->elt->deg, v);
    list_mon_upp_bz_push(S, m);
  }
  sp_upp_bz_dmerge(S);
}

void smp_bz_coeff(sup_bz *S, const smp_bz *P, u32 v, u32 d, u32 w) {
  list_mon_upp_bz_init(S);
  for (list_mon_pp_bz_node *t = P->head; t != NULL; t = t->next) {
    if (pp_getdeg((pp *)&t->elt->deg, v) != d) continue;
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init_set(&m->coef, &t->elt->coef);
    m->deg = pp_getdeg((pp *)&t->elt->deg, w);
    list_mon_upp_bz_push(S, m);
  }
  sp_upp_bz_dmerge(S);
}

i32 sup_2_vect_bz(bz_t *v, u32 n, const sup_bz *S) {
  i32 fits = 1;
  for (u32 i = 0; i < n; i++) mpz_set_ui(&v[i], 0);
  for (list_mon_upp_bz_node *t = S->head; t != NULL; t = t->next) {
    if (t->elt->deg >= n) {
      fits = 0;
      continue;
    }
    mpz_add(&v[t->elt->deg], &v[t->elt->deg], &t->elt->coef);
  }
  return fits;
}

i32 set_rur(i32 *m, sup_bz *ext, sup_bz *den, sup_bz *numX, sup_bz *numY, bz_t *sep, const smp_bz *F,
            const smp_bz *B) {
  sup_bz row;
  smp_2_sup_bz(ext, F, 1);
  diff_sup_bz(den, ext);
  mpz_init(&sep[0]);
  mpz_init(&sep[1]);
  smp_bz_coeff(&row, B, 0, 2, 1);
  /* a longer form is not a separating form of X and Y */
  if (!sup_2_vect_bz(sep, 2, &row)) return 0;
  if (mpz_sgn(&sep[0]) == 0) {
    dshift_sup_bz(numX, den);
    smp_bz_coeff(numY, B, 0, 0, 1);
  } else if (mpz_sgn(&sep[1]) == 0) {
    dshift_sup_bz(numY, den);
    smp_bz_coeff(numX, B, 0, 1, 1);
  } else {
    QK3_OUT_INFO(3, "\nT separates");
    smp_bz_coeff(numX, B, 0, 1, 1);
    smp_bz_coeff(numY, B, 0, 0, 1);
  }
  bz_t mult;
  mpz_init(&mult);
  smp_bz_coeff(&row, B, 0, 3, 1);
  sup_2_vect_bz(&mult, 1, &row);
  *m = (i32)mpz_get_si(&mult);
  mpz_clear(&mult);
  return 1;
}

i32 deg_first_rur(void) {
  sup_bz *e = qk_get_default_rur_ext();
  return e->head == NULL ? -1 : (i32)e->head->elt->deg;
}

i32 qk3_internal_isole_u_noprec(list_rn_bz *R, const __mpz_struct *f, i32 d, u32 maxroots) {
  dup_bz Q;
  dup_bz_init_d(&Q, d < 0 ? 0 : (u32)d + 1);
  for (i32 i = 0; i <= d; i++) mpz_set(&Q.coeffs[i], &f[i]);
  return (i32)dup_bz_isole_u(R, &Q, 0, maxroots);
}

i32 _i_qk_sols_u_2_qk3(ibfr_t *a, list_vect_ibfr *L) {
  i32 j = 0;
  fprintf(QK_STDERR, "\n Sols");
  for (list_vect_ibfr_node *n = L->head; n != NULL; n = n->next, j++) {
    fprintf(QK_STDERR, "\n Sol %d ", (int)j);
    mpfi_set_prec(&a[j], mpfi_get_prec(&n->elt->elts[0]));
    mpfi_set(&a[j], &n->elt->elts[0]);
  }
  return j;
}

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

static void io_rurs_step(void) {
  qk3_session *s = &qk3_default_session;
  qkgc_mark_heap(0);
  smp_bz f;
  if (!io_curve_pop(&f)) {
    qkgc_unmark_heap(0);
    return;
  }
  qk3_bip_mz *P = io_curve_biv(&f, s);
  if (P == NULL || !qk_curve_check_plane(&qk_grob, 1)) {
    qkgc_unmark_heap(0);
    return;
  }
  QK3_OUT_INFO(0, "\n Here 1");
  qk3_bip_mz *Q = qk_grob.count > 0 ? smp_2_biv_mz(qk_grob.head->elt, s) : qk3_bip_mz_diff_main(P, s);
  qk3_bip_mz *dY = qk3_bip_mz_diff_second(P, s);
  QK3_OUT_INFO(0, "\n Here 2");
  qk_curve_comps comps;
  if (!qk_curve_decompose(&comps, P, Q, dY, 1, NULL, 0, NULL, 0, s)) {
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

void compute_rurs(void) { io_curve_protected("COMPUTERURS", io_rurs_step); }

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
  i32 sepy0 = mpz_sgn(io_rur_coeff(B, 2, 0, zero)) == 0, sepx0 = mpz_sgn(io_rur_coeff(B, 2, 1, zero)) == 0;
  /* the coordinate the form is equal to is the variable itself */
  const char *v = sepy0 ? "x" : sepx0 ? "y" : "t";
  qk3_up_mz df;
  qk3_up_mz_init2(&df, f->degree > 0 ? f->degree : 1, s);
  qk3_up_mz_diff(&df, f);
  if (B->degree == 3)
    QK3_OUT("[%ld,[\n", mpz_get_si(io_rur_coeff(B, 3, 0, zero)));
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

/* n initialised intervals on the default heap. */
static __mpfi_struct *io_intervals(i32 n) {
  if (n < 1) n = 1;
  __mpfi_struct *a = (__mpfi_struct *)qk_alloc((u64)n * sizeof(__mpfi_struct), qk_default_heap);
  for (i32 i = 0; i < n; i++) mpfi_init(&a[i]);
  return a;
}

void test_func2(void) {
  QK3_OUT("\n******* QK3 in QKGC compatibility mode ************\n");
  io_engine_reset();
  qk_run_algo("GRUR");
  if (!io_curve_ok() || deg_first_rur() < 1) return;
  const i32 d = deg_first_rur();
  __mpz_struct *f = qk3_up_for_sup(qk_get_default_rur_ext(), 1);
  _i_sup_bz_2_qk_up(f, qk_get_default_rur_ext());
  __mpz_struct *den = qk3_up_for_sup(qk_get_default_rur_den(), d);
  const i32 dden = _i_sup_bz_2_qk_up(den, qk_get_default_rur_den());
  list_sup_bz *N = qk_get_default_rur_num_vars();
  const i32 k = (i32)N->count;
  __mpz_struct **nums = (__mpz_struct **)qk_alloc((u64)(k + 1) * sizeof(__mpz_struct *), qk_default_heap);
  i32 *dnums = (i32 *)qk_alloc((u64)(k + 1) * sizeof(i32), qk_default_heap);
  i32 i = 0;
  for (list_sup_bz_node *n = N->head; n != NULL; n = n->next, i++) nums[i] = qk3_up_for_sup(n->elt, d);
  _i_list_sup_bz_2_qk_list_up(nums, dnums, N);
  __mpz_struct *sep = (__mpz_struct *)qk_alloc((u64)(k + 1) * sizeof(__mpz_struct), qk_default_heap);
  for (i = 0; i <= k; i++) mpz_init(&sep[i]);
  if (qk_get_sepvect())
    _i_qk_vect_bz_2_qk3(sep, qk_get_sep_vector(), k);
  else if (qk_get_sepvar() >= 0 && qk_get_sepvar() < k)
    mpz_set_ui(&sep[qk_get_sepvar()], 1);
  qk_run_algo("RISOLEU");
  if (!io_curve_ok()) return;
  list_vect_ibfr *sols = qk_get_default_sols_eqs_u();
  __mpfi_struct *roots = io_intervals((i32)sols->count);
  const i32 r = _i_qk_sols_u_2_qk3(roots, sols);
  __mpfi_struct *vals = io_intervals(k), *denval = io_intervals(1);
  for (i32 j = 0; j < r; j++) {
    if (mpfr_equal_p(&roots[j].left, &roots[j].right)) {
      QK3_OUT("\n*********************** Exact Root : **********************");
      mpfi_out_str(QK_STDERR, 10, 0, &roots[j]);
      continue;
    }
    qk3_test_isolate_over_u(f, d, den, dden, nums, dnums, sep, k, &roots[j], vals, denval, get_qk_precisol(), 1);
  }
}

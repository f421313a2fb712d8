/* The engine's curve components in the kernel: a component as the
 * default RUR, the isolation of its real points and the sign of a
 * derivative of the curve at each, and the older readings of a compacted
 * component. */
#include <string.h>

#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "../qk3/qk3_bip_box.h"
#include "../zerodim/zd_driver.h"
#include "curve_rur.h"
#include "qk_run.h"
#include "qk_state.h"

namespace {

/* What the protected sign check of one component reads. */
struct curve_sign_job {
  const qk3_up_mz *f;
  const qk3_bip_mz *B, *P;
  i32 m;
  list_vect_ibfr *boxes, *roots;
  qk3_session *s;
};

void curve_sign_step(void *ctx) {
  const curve_sign_job *j = (const curve_sign_job *)ctx;
  qk3_curve_signs_at_roots(j->P, j->m, j->f, j->B, j->boxes, j->roots, j->s);
}

}  // namespace

extern "C" {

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
  mpz_init_set(&sep[0], qk3_bip_mz_coeff(B, 2, 0, zero));
  mpz_init_set(&sep[1], qk3_bip_mz_coeff(B, 2, 1, zero));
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
  *m = (i32)mpz_get_si(qk3_bip_mz_coeff(B, 3, 0, zero));
  mpz_clear(zero);
  return 1;
}

void qk3_curve_signs_at_roots(const qk3_bip_mz *P, i32 m, const qk3_up_mz *f, const qk3_bip_mz *B,
                              list_vect_ibfr *boxes, list_vect_ibfr *roots, qk3_session *s) {
  if (boxes->count == 0) return;
  /* one pass: m + 1 derivatives one after the other cost m copies of P */
  const qk3_bip_mz *D = m < 0 ? P : qk3_bip_mz_diff_main_k(P, m < P->degree ? m + 1 : P->degree + 1, s);
  /* f's square-free part and f' once for all the points */
  qk3_rur_signs c;
  qk3_rur_signs_init(&c, D, f, B);
  list_vect_ibfr_node *r = roots->head;
  for (list_vect_ibfr_node *b = boxes->head; b != NULL && r != NULL; b = b->next, r = r->next)
    qk3_rur_signs_at(&c, &r->elt->elts[0], &b->elt->elts[0], &b->elt->elts[1], s);
}

void qk3_isolate_rur(list_vect_ibfr *results_u, list_vect_ibfr *results, const qk3_up_mz *f, const qk3_bip_mz *B,
                     const qk3_bip_mz *P, const qk3_bip_mz *C, i32 nc, qk3_session *s) {
  (void)C;
  (void)nc;
  (void)s; /* the check runs on the engine's default session, as the study does */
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
  if (strcmp(qk_error, "OK") != 0) return;
  /* copies at each end's precision: rounded to the default one, a root
   * interval may hold a close neighbour too */
  list_vect_ibfr *boxes = list_vect_ibfr_copy_rep_p(qk_get_default_sols_eqs());
  list_vect_ibfr *roots = list_vect_ibfr_copy_rep_p(qk_get_default_sols_eqs_u());
  QK3_OUT_INFO(0, "\nNb of real roots : %d ", (int)roots->count);
  QK3_OUT_INFO(0, "\nEvaluate on Boxes ");
  curve_sign_job job = {f, B, P, m, boxes, roots, &qk3_default_session};
  qk_run_step("TESTCURVE", curve_sign_step, &job);
  list_vect_ibfr_dappend_list(results_u, roots);
  list_vect_ibfr_dappend_list(results, boxes);
}

/* -------------------------------------------- readings of a compacted pair */

void smp_2_sup_bz(sup_bz *S, const smp_bz *P, u32 v) {
  smp_bz_2_sup_bz(S, P, v, 0);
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
}

/* Signs of bivariate polynomials at boxes and at the points of a curve
 * component. */
#include "qk3_bip_box.h"

#include <mpfi_io.h>

#include "../runtime/qkout.h"
#include "qk3_refine.h"

namespace {

/* c := N(I) / f'(I) at precision prec at least, or I itself when N is
 * the form's own coordinate. */
void rur_coord(mpfi_ptr c, mpfi_srcptr I, const qk3_up_mz *N, i32 is_t, const __mpz_struct *fp, i32 dfp,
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

}  // namespace

extern "C" {

i32 eval_up_mz_mpfi_sign(mpfi_ptr r, mpfi_srcptr y, const qk3_up_mz *U) {
  return eval_up_mpfi_mpfi_sign(r, y, U->coeffs, U->degree);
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

i32 qk3_bip_mz_eval_box(mpfi_ptr r, const qk3_bip_mz *B, mpfi_srcptr y, mpfi_srcptr x, qk3_session *s) {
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
  i32 sign = qk3_bip_mz_eval_box(r, B, y, x, s);
  if (sign == 0 || sign == 2) {
    QK3_OUT("\n WARNING : ");
    mpfi_out_str(QK_STDERR, 10, 0, r);
  }
  return sign;
}

void qk3_eval_rur_at_point(void) {}

mpz_srcptr qk3_bip_mz_coeff(const qk3_bip_mz *B, i32 i, i32 j, mpz_srcptr zero) {
  return j <= B->coeffs[i].degree ? &B->coeffs[i].coeffs[j] : zero;
}

i32 qk3_bip_mz_sign_at_rur_root(const qk3_bip_mz *D, const qk3_up_mz *f, const qk3_bip_mz *B, mpfi_ptr I,
                                mpfi_srcptr x0, mpfi_srcptr y0, qk3_session *s) {
  qkgc_mark_heap(0);
  _i_qk3_refine_u_root(I, f->coeffs, f->degree, 4, 1, 1);
  qk3_eval_rur_at_point();
  mpfi_t r, x, y;
  mpfi_init(r);
  mpfi_init(x);
  mpfi_init(y);
  /* the isolation's own box first: it is often enough */
  i32 sign = qk3_bip_mz_eval_box(r, D, y0, x0, s);
  if (sign == 2 || sign == 0) {
    mpz_t zero;
    mpz_init(zero);
    i32 sepy0 = mpz_sgn(qk3_bip_mz_coeff(B, 2, 0, zero)) == 0, sepx0 = mpz_sgn(qk3_bip_mz_coeff(B, 2, 1, zero)) == 0;
    __mpz_struct *fp = (__mpz_struct *)qkgc_alloc((u64)(f->degree + 1) * sizeof(__mpz_struct), 0);
    for (i32 i = 0; i <= f->degree; i++) mpz_init(&fp[i]);
    i32 dfp = _i_qk3_up_mz_diff(fp, f->coeffs, f->degree);
    for (i32 bits = 64; sign == 2 || sign == 0; bits *= 2) {
      if (bits > QK3_SIGN_MAX_BITS) {
        QK3_OUT("\n WARNING : ");
        mpfi_out_str(QK_STDERR, 10, 0, r);
        QK3_OUT(" (sign not decided with the root to %d bits)", (int)QK3_SIGN_MAX_BITS);
        break;
      }
      _i_qk3_refine_u_root(I, f->coeffs, f->degree, bits, 1, 1);
      rur_coord(x, I, &B->coeffs[1], sepy0, fp, dfp, bits);
      rur_coord(y, I, &B->coeffs[0], sepx0 && !sepy0, fp, dfp, bits);
      sign = qk3_bip_mz_eval_box(r, D, y, x, s);
    }
  }
  mpfi_set_root(I);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  return sign;
}
}

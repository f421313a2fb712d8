/* Signs of bivariate polynomials at boxes and at the points of a curve
 * component. */
#include "qk3_bip_box.h"

#include <mpfi_io.h>

#include "../runtime/qkout.h"
#include "qk3_refine.h"

namespace {

/* c := N(I) / f'(I) at precision prec at least, or I itself (at that
 * precision) when N is the form's own coordinate. */
void rur_coord(mpfi_ptr c, mpfi_srcptr I, const qk3_up_mz *N, i32 is_t, const __mpz_struct *fp, i32 dfp,
               mpfr_prec_t prec) {
  /* an exact root stays a point: only the precision can grow, and the
   * box's rows are evaluated at the coordinates' precision */
  if (mpfi_get_prec(I) > prec) prec = mpfi_get_prec(I);
  if (is_t) {
    mpfi_set_prec(c, prec);
    mpfi_set(c, I);
    return;
  }
  mpfi_t d;
  mpfi_init2(d, prec);
  mpfi_set_prec(c, prec);
  eval_up_mpfi_mpfi_sign(c, I, N->coeffs, N->degree);
  eval_up_mpfi_mpfi_sign(d, I, fp, dfp);
  mpfi_div(c, c, d);
}

/* a (n coefficients) := a mod m, m monic of degree e: exact over the
 * integers. */
void mz_mod_monic(array_mz a, i32 n, const __mpz_struct *m, i32 e) {
  for (i32 i = n - 1; i >= e; i--) {
    if (mpz_sgn(&a[i]) == 0) continue;
    for (i32 k = 0; k < e; k++) mpz_submul(&a[i - e + k], &a[i], &m[k]);
    mpz_set_ui(&a[i], 0);
  }
}

/* Residues modulo a monic m of degree e >= 1, e coefficients each. */
struct mz_monic_ring {
  const __mpz_struct *m;
  i32 e;
  array_mz t; /* 2e - 1 scratch coefficients */
};

/* r := r a + h w (mod m), w a residue; h has nh coefficients: 1 for an
 * integer, e for a residue. Exact: the order of the products is free. */
void mz_horner_step(const mz_monic_ring *R, array_mz r, const __mpz_struct *a, const __mpz_struct *h, i32 nh,
                    const __mpz_struct *w) {
  i32 e = R->e;
  for (i32 i = 0; i < 2 * e - 1; i++) mpz_set_ui(&R->t[i], 0);
  for (i32 i = 0; i < e; i++) {
    if (mpz_sgn(&r[i]) != 0)
      for (i32 j = 0; j < e; j++) mpz_addmul(&R->t[i + j], &r[i], &a[j]);
    if (i < nh && mpz_sgn(&h[i]) != 0)
      for (i32 j = 0; j < e; j++) mpz_addmul(&R->t[i + j], &h[i], &w[j]);
  }
  mz_mod_monic(R->t, 2 * e - 1, R->m, e);
  for (i32 i = 0; i < e; i++) mpz_set(&r[i], &R->t[i]);
}

/* The residue of c^K A(s / c) (A of degree da <= K). */
array_mz mz_scaled_residue(const mz_monic_ring *R, const __mpz_struct *A, i32 da, mpz_srcptr c, i32 K) {
  i32 n = da + 1 > R->e ? da + 1 : R->e;
  array_mz a = array_mz_zeros(n, 0);
  for (i32 k = 0; k <= da; k++) {
    mpz_pow_ui(&a[k], c, (unsigned long)(K - k));
    mpz_mul(&a[k], &a[k], &A[k]);
  }
  mz_mod_monic(a, n, R->m, R->e);
  return a;
}

/* Whether D vanishes at the point of the component (f, B) whose root of
 * F (f's square-free part, here f itself up to content) I isolates,
 * decided exactly: with x = X / W, y = Y / W (W = f'), the numerator
 * W^(n + M) D(x, y) is taken modulo F, whose gcd with F vanishes at the
 * root or not. F is made monic by s = c t (c its leading coefficient):
 * Fm(s) = c^(e-1) F(s / c), and X, Y, W all scaled by one c^K, which
 * leaves x and y unchanged. */
bool rur_value_vanishes(const qk3_bip_mz *D, const __mpz_struct *F, i32 e, const __mpz_struct *fp, i32 dfp,
                        const qk3_bip_mz *B, mpfi_srcptr I, i32 x_is_t, i32 y_is_t) {
  if (e < 1 || D->degree < 0) return D->degree < 0;
  mpz_srcptr c = &F[e];
  array_mz Fm = array_mz_zeros(e + 1, 0);
  for (i32 k = 0; k < e; k++) {
    mpz_pow_ui(&Fm[k], c, (unsigned long)(e - 1 - k));
    mpz_mul(&Fm[k], &Fm[k], &F[k]);
  }
  mpz_set_ui(&Fm[e], 1);
  mz_monic_ring R = {Fm, e, array_mz_zeros(2 * e, 0)};
  /* t f'(t) where the form's own coordinate stands */
  array_mz tW = array_mz_zeros(dfp + 2, 0);
  for (i32 k = 0; k <= dfp; k++) mpz_set(&tW[k + 1], &fp[k]);
  const __mpz_struct *Xc = x_is_t ? tW : B->coeffs[1].coeffs, *Yc = y_is_t ? tW : B->coeffs[0].coeffs;
  i32 dX = x_is_t ? dfp + 1 : B->coeffs[1].degree, dY = y_is_t ? dfp + 1 : B->coeffs[0].degree;
  i32 K = dfp;
  if (dX > K) K = dX;
  if (dY > K) K = dY;
  if (K < 0) K = 0;
  array_mz X = mz_scaled_residue(&R, Xc, dX, c, K), Y = mz_scaled_residue(&R, Yc, dY, c, K),
           W = mz_scaled_residue(&R, fp, dfp, c, K);
  i32 n = D->degree, M = 0;
  for (i32 i = 0; i <= n; i++)
    if (D->coeffs[i].degree > M) M = D->coeffs[i].degree;
  /* Wp[k] = W^k, k <= n + M */
  array_mz *Wp = (array_mz *)qkgc_alloc((u64)(n + M + 1) * sizeof(array_mz), 0);
  Wp[0] = array_mz_zeros(e, 0);
  mpz_set_ui(&Wp[0][0], 1);
  for (i32 k = 1; k <= n + M; k++) {
    Wp[k] = array_mz_zeros(e, 0);
    mz_horner_step(&R, Wp[k], W, Wp[k - 1], e, W); /* 0 W + W^(k-1) W */
  }
  mpz_t zero;
  mpz_init(zero);
  array_mz H = array_mz_zeros(e, 0), h = array_mz_zeros(e, 0);
  for (i32 i = n; i >= 0; i--) {
    /* h = W^M row_i(Y / W), homogeneous Horner */
    for (i32 k = 0; k < e; k++) mpz_set_ui(&h[k], 0);
    for (i32 j = M; j >= 0; j--) mz_horner_step(&R, h, Y, qk3_bip_mz_coeff(D, i, j, zero), 1, Wp[M - j]);
    /* H = H X + h W^(n - i) */
    mz_horner_step(&R, H, X, h, e, Wp[n - i]);
  }
  i32 dH = e - 1;
  while (dH >= 0 && mpz_sgn(&H[dH]) == 0) dH--;
  if (dH < 0) return true;
  array_mz G = array_mz_zeros(e + 1, 0);
  i32 dG = _i_qk3_up_mz_gcd(G, H, dH, Fm, e);
  if (dG < 1) return false;
  /* back to t: G(c t) divides F up to a constant */
  mpz_t ck;
  mpz_init_set_ui(ck, 1);
  for (i32 k = 1; k <= dG; k++) {
    mpz_mul(ck, ck, c);
    mpz_mul(&G[k], &G[k], ck);
  }
  return _i_qk3_is_root_of_sfp(I, G, dG) != 0;
}

/* Whether I isolates a root of F: a sign change or one zero end, or a
 * point where F vanishes. */
bool isolates_root(mpfi_srcptr I, const __mpz_struct *F, i32 e) {
  if (e < 1) return false;
  i32 p = 64;
  i32 sL = eval_sign_up_mpfr_dynprec(&I->left, F, e, &p);
  if (mpfr_equal_p(&I->left, &I->right)) return sL == 0;
  i32 sR = eval_sign_up_mpfr_dynprec(&I->right, F, e, &p);
  return (sL == 0) != (sR == 0) || sL * sR < 0;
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

void qk3_rur_signs_init(qk3_rur_signs *c, const qk3_bip_mz *D, const qk3_up_mz *f, const qk3_bip_mz *B) {
  c->D = D;
  c->f = f;
  c->B = B;
  /* the isolation kept the roots of f's square-free part */
  c->e = f->degree;
  c->F = array_mz_copy(f->coeffs, c->e, 0);
  if (c->e > 0) c->e = _i_qk3_up_mz_sfp(c->F, c->e);
  c->fp = array_mz_zeros(f->degree + 1, 0);
  c->dfp = _i_qk3_up_mz_diff(c->fp, f->coeffs, f->degree);
  mpz_t zero;
  mpz_init(zero);
  c->x_is_t = mpz_sgn(qk3_bip_mz_coeff(B, 2, 0, zero)) == 0;
  c->y_is_t = mpz_sgn(qk3_bip_mz_coeff(B, 2, 1, zero)) == 0 && !c->x_is_t;
}

i32 qk3_rur_signs_at(const qk3_rur_signs *c, mpfi_ptr I, mpfi_srcptr x0, mpfi_srcptr y0, qk3_session *s) {
  qkgc_mark_heap(0);
  const qk3_bip_mz *D = c->D, *B = c->B;
  const __mpz_struct *F = c->F;
  i32 e = c->e;
  mpfi_t r, x, y;
  mpfi_init(r);
  mpfi_init(x);
  mpfi_init(y);
  i32 sign;
  if (!isolates_root(I, F, e)) {
    /* refining would chase a root that is not there */
    sign = 2;
    qk3_bip_mz_eval_box(r, D, y0, x0, s);
    QK3_OUT("\n WARNING : ");
    mpfi_out_str(QK_STDERR, 10, 0, r);
    QK3_OUT(" (the root interval isolates no root of the component)");
  } else {
    _i_qk3_refine_u_root(I, F, e, 4, 1, 1);
    qk3_eval_rur_at_point();
    /* the isolation's own box first: it is often enough */
    sign = qk3_bip_mz_eval_box(r, D, y0, x0, s);
    for (i32 bits = 64; sign == 2; bits *= 2) {
      if (bits > QK3_SIGN_MAX_BITS) {
        /* only an exact zero stays undecided for ever: the gcd with f
         * decides it (the RUR is read with f' where f is square-free);
         * it costs more than the refinement that decides every other
         * value, hence its place */
        if (e == c->f->degree && rur_value_vanishes(D, F, e, c->fp, c->dfp, B, I, c->x_is_t, c->y_is_t)) {
          sign = 0;
          break;
        }
        QK3_OUT("\n WARNING : ");
        mpfi_out_str(QK_STDERR, 10, 0, r);
        QK3_OUT(" (sign not decided with the root to %d bits)", (int)QK3_SIGN_MAX_BITS);
        break;
      }
      _i_qk3_refine_u_root(I, F, e, bits, 1, 1);
      rur_coord(x, I, &B->coeffs[1], c->x_is_t, c->fp, c->dfp, bits);
      rur_coord(y, I, &B->coeffs[0], c->y_is_t, c->fp, c->dfp, bits);
      sign = qk3_bip_mz_eval_box(r, D, y, x, s);
    }
    /* a zero, decided by the gcd or enclosed in [0, 0] */
    if (sign == 0) {
      QK3_OUT("\n WARNING : ");
      mpfi_out_str(QK_STDERR, 10, 0, r);
    }
  }
  mpfi_set_root(I);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  return sign;
}

i32 qk3_bip_mz_sign_at_rur_root(const qk3_bip_mz *D, const qk3_up_mz *f, const qk3_bip_mz *B, mpfi_ptr I,
                                mpfi_srcptr x0, mpfi_srcptr y0, qk3_session *s) {
  qkgc_mark_heap(0);
  qk3_rur_signs c;
  qk3_rur_signs_init(&c, D, f, B);
  i32 sign = qk3_rur_signs_at(&c, I, x0, y0, s);
  mpfi_set_root(I);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  return sign;
}
}

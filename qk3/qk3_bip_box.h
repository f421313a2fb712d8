/* Signs of bivariate integer polynomials at boxes and at the points of a
 * curve component, in interval arithmetic. A component is f(Y) with the
 * rows Ny, Nx, sepy + sepx Y, m of its RUR: x = Nx/f', y = Ny/f' at the
 * roots of f. */
#ifndef QK3_BIP_BOX_H
#define QK3_BIP_BOX_H

#include <mpfi.h>

#include "qk3_bip_mz.h"

QK_BEGIN_DECLS

/* Signs as mpfi_sign gives them: 2 when undecided. */
/* r := U(y) by Horner at r's precision; its sign. */
i32 eval_up_mz_mpfi_sign(mpfi_ptr r, mpfi_srcptr y, const qk3_up_mz *U);
/* r := sum coeffs[i] x^i, i <= d, at r's precision; its sign. */
i32 eval_up_mfi_mpfi_sign(mpfi_ptr r, mpfi_srcptr x, const __mpfi_struct *coeffs, i32 d);
/* r := B(x, y), r's precision raised to what the row values need; its
 * sign. */
i32 qk3_bip_mz_eval_box(mpfi_ptr r, const qk3_bip_mz *B, mpfi_srcptr y, mpfi_srcptr x, qk3_session *s);
/* The sign of B at the box (x, y); an undecided or zero value is printed
 * as a warning. */
i32 qk3_bip_mz_sign_at_box(const qk3_bip_mz *B, mpfi_srcptr y, mpfi_srcptr x, qk3_session *s);
void qk3_eval_rur_at_point(void);

/* Coefficient j of row i of B; zero where the row is shorter. */
mpz_srcptr qk3_bip_mz_coeff(const qk3_bip_mz *B, i32 i, i32 j, mpz_srcptr zero);

/* Root bits past which an undecided sign is reported as such. */
enum { QK3_SIGN_MAX_BITS = 4096 };
/* The sign of D at the point of the component (f, B) whose root interval
 * of f is I: the box (x0, y0) first, then I refined and the box rebuilt
 * from the RUR until the sign is certain; past QK3_SIGN_MAX_BITS a gcd
 * with f decides whether the value is exactly 0, else the undecided value
 * is reported. A zero is reported with the warning; so is an I that
 * isolates no root of f's square-free part (2, nothing refined). I is
 * left refined. */
i32 qk3_bip_mz_sign_at_rur_root(const qk3_bip_mz *D, const qk3_up_mz *f, const qk3_bip_mz *B, mpfi_ptr I,
                                mpfi_srcptr x0, mpfi_srcptr y0, qk3_session *s);

/* What the sign check reads of a component, made once for all its
 * points: f's square-free part F, f' and which coordinate is the form's
 * own (x_is_t, y_is_t). On heap 0, in the caller's scope. */
typedef struct {
  const qk3_bip_mz *D, *B;
  const qk3_up_mz *f;
  __mpz_struct *F; /* e + 1 coefficients */
  __mpz_struct *fp;
  i32 e, dfp, x_is_t, y_is_t;
} qk3_rur_signs;
void qk3_rur_signs_init(qk3_rur_signs *c, const qk3_bip_mz *D, const qk3_up_mz *f, const qk3_bip_mz *B);
/* qk3_bip_mz_sign_at_rur_root with what c holds. */
i32 qk3_rur_signs_at(const qk3_rur_signs *c, mpfi_ptr I, mpfi_srcptr x0, mpfi_srcptr y0, qk3_session *s);

QK_END_DECLS

#endif

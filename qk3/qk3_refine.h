/* Certified refinement of simple real roots of integer polynomials and
 * evaluation of integer polynomials at such roots. The refinement is one
 * bracket: Newton's iterates tried inside it and bisection, every moved
 * end decided by the exact sign of the polynomial there. The Kantorovich
 * test and interval Newton remain as steps of their own. Working
 * precisions are multiples of 64 bits. */
#ifndef QK3_REFINE_H
#define QK3_REFINE_H

#include "qk3_up_mz.h"

QK_BEGIN_DECLS

/* Smallest multiple of 64 that is >= x. */
static inline i32 qk3_ru64(i32 x) { return x % 64 == 0 ? x : (x / 64 + (x > 0)) * 64; }

/* ------------------------------------------------ registration, output */
void mpfi_set_root(mpfi_ptr I);
void mif_set_root(mpfi_ptr I, i32 h);
void mpfr_set_root(mpfr_ptr x);
void mif_out(mpfi_srcptr I);
void out_qk3_u_pol(const __mpz_struct *f, i32 d);

/* ---------------------------------------------------------- evaluation */
/* Common sign of the ends (-1, 0, 1); 2 (and MPFI's error flag) when the
 * interval straddles 0. */
i32 mpfi_sign(mpfi_srcptr I);
i32 eval_up_mpfi_mpfi_sign(mpfi_ptr V, mpfi_srcptr X, const __mpz_struct *f, i32 d);
i32 eval_sign_up_mpfr_dynprec(mpfr_srcptr x, const __mpz_struct *f, i32 d, i32 *prec);
/* The exact sign evaluations made so far (the refinement's unit of
 * cost; main thread only, as the refinement). */
extern u64 qk3_exact_sign_evals;
void midpoint_mpfi_mpfi(mpfi_ptr X, mpfi_srcptr I);
i32 true_prec_mpfi(mpfi_srcptr I);
i32 error_mantissa_ibfr(mpfi_srcptr I);
i32 error_mantissa_ibfr2(mpfi_srcptr I);

/* ---------------------------------------------------- refinement steps */
/* I, whose ends have the exact signs sL and sR, refined to target
 * correct bits by Newton's iterates and bisection; *prec in/out: the
 * precision of the exact signs. Returns the correct bits reached. */
i32 refine_isol(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target, i32 *prec, i32 sL, i32 sR);
i32 _i_test_kanto(mpfr_ptr r0, mpfi_srcptr eta, mpfi_srcptr gamma, mpfi_srcptr K, mpfi_srcptr I, i32 prec,
                  i32 second);
i32 test_kanto(mpfr_ptr r0, mpfi_srcptr X, mpfi_srcptr I, const __mpz_struct *f, i32 d, const __mpz_struct *fp,
               i32 prec, i32 second);
/* Returns 1 when a certified ball was intersected into I, else 0. */
i32 newton_mpfi(mpfi_ptr I, mpfr_ptr r0, mpfi_srcptr X, const __mpz_struct *f, i32 d, const __mpz_struct *fp,
                i32 prec, i32 second);

/* -------------------------------------------------------------- entries */
i32 _i_qk3_refine_u_root(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target, i32 force_deriv, i32 force_kanto);
i32 qk3_refine_u_root(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target, i32 force_deriv, i32 force_kanto);
i32 _i_qk3_refine_up_val(mpfi_ptr V, mpfi_ptr I, const __mpz_struct *f, i32 d, const __mpz_struct *g, i32 dg,
                         i32 target);
i32 qk3_refine_up_val(mpfi_ptr V, mpfi_ptr I, const __mpz_struct *f, i32 d, const __mpz_struct *g, i32 dg,
                      i32 target);
i32 _i_qk3_is_root_of_sfp(mpfi_srcptr I, const __mpz_struct *g, i32 dg);
i32 qk3_is_root_of_sfp(mpfi_srcptr I, const __mpz_struct *g, i32 dg);
i32 qk3_test_isolate_over_u(const __mpz_struct *f, i32 d, const __mpz_struct *den, i32 dden, __mpz_struct **nums,
                            const i32 *dnums, const __mpz_struct *sep, i32 n, mpfi_ptr I, mpfi_ptr vals,
                            mpfi_ptr denval, i32 prec, i32 divide);
i32 _i_qk3_refine_eval_u(const __mpz_struct *f, i32 d, const __mpz_struct *den, i32 dden, __mpz_struct **nums,
                         const i32 *dnums, i32 n, mpfi_ptr roots, i32 nroots, mpfi_ptr *vals, mpfi_ptr denvals,
                         i32 prec, i32 sfp_given, i32 check, i32 force_kanto);
i32 qk3_refine_eval_u(const __mpz_struct *f, i32 d, const __mpz_struct *den, i32 dden, __mpz_struct **nums,
                      const i32 *dnums, i32 n, mpfi_ptr roots, i32 nroots, mpfi_ptr *vals, mpfi_ptr denvals,
                      i32 prec, i32 sfp_given, i32 check, i32 force_kanto);

QK_END_DECLS

#endif

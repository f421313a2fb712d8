/* The kernel's own additions to MPFI. */
#include "qk_mpfi.h"

void mpfi_set_default_prec(u32 p) { mpfr_set_default_prec((mpfr_prec_t)p); }

void mpfi_pow_ui(mpfi_ptr r, mpfi_srcptr a, unsigned long n) {
  if (n == 0) {
    mpfr_set_ui(&r->left, 1, MPFR_RNDD);
    mpfr_set_ui(&r->right, 1, MPFR_RNDU);
    return;
  }
  /* Exact copies of the ends, so that r may be a. */
  mpfr_t l, h;
  mpfr_init2(l, mpfr_get_prec(&a->left));
  mpfr_init2(h, mpfr_get_prec(&a->right));
  mpfr_set(l, &a->left, MPFR_RNDN);
  mpfr_set(h, &a->right, MPFR_RNDN);
  if ((n & 1) || mpfr_sgn(l) >= 0) {
    /* x^n is increasing on the interval. */
    mpfr_pow_ui(&r->left, l, n, MPFR_RNDD);
    mpfr_pow_ui(&r->right, h, n, MPFR_RNDU);
  } else if (mpfr_sgn(h) <= 0) {
    /* Even power of a non-positive interval: decreasing. */
    mpfr_pow_ui(&r->left, h, n, MPFR_RNDD);
    mpfr_pow_ui(&r->right, l, n, MPFR_RNDU);
  } else {
    /* 0 inside: the minimum is 0, the maximum at the end of larger size. */
    mpfr_abs(l, l, MPFR_RNDN);
    mpfr_t *m = mpfr_cmp(l, h) > 0 ? &l : &h;
    mpfr_pow_ui(&r->right, *m, n, MPFR_RNDU);
    mpfr_set_zero(&r->left, 1);
  }
  mpfr_clear(l);
  mpfr_clear(h);
}

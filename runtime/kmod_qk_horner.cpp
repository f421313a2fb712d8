/* Horner's rule on integer polynomials, rounded to nearest and in
 * interval arithmetic. */
#include "qk_horner.h"

namespace {

/* Marks the scratch heap for a loop at precision w; collect() after each
 * step; close() at the end. No heap: nothing. */
struct scratch_scope {
  qk_heap *h;
  bool each;
  scratch_scope(qk_heap *heap, mpfr_prec_t w) : h(heap), each(heap != nullptr && (u64)w >= QK_HORNER_COLLECT_BITS) {
    if (h != nullptr) mark_heap(h);
  }
  void collect() {
    if (each) collecte_heap(h);
  }
  void close() {
    if (h == nullptr) return;
    collecte_heap(h);
    unmark_heap(h);
  }
};

}  // namespace

void qk_horner_nearest(mpfr_ptr y, const __mpz_struct *q, u64 d, mpfr_srcptr x, qk_heap *scratch) {
  mpfr_set_z(y, &q[d], MPFR_RNDN);
  /* y and x keep their limbs: the scope holds the products' scratch */
  scratch_scope s(scratch, mpfr_get_prec(y));
  for (u64 i = d; i-- > 0;) {
    mpfr_mul(y, y, x, MPFR_RNDN);
    mpfr_add_z(y, y, &q[i], MPFR_RNDN);
    s.collect();
  }
  s.close();
}

void qk_horner_abs_sum(mpfr_ptr S, const __mpz_struct *q, u64 d, mpfr_srcptr x) {
  mpfr_t a, ax;
  mpfr_inits2(mpfr_get_prec(S), a, ax, (mpfr_ptr)0);
  mpfr_abs(ax, x, MPFR_RNDU);
  mpfr_set_z(S, &q[d], MPFR_RNDA);
  mpfr_abs(S, S, MPFR_RNDU);
  for (u64 i = d; i-- > 0;) {
    mpfr_set_z(a, &q[i], MPFR_RNDA);
    mpfr_abs(a, a, MPFR_RNDU);
    mpfr_fma(S, S, ax, a, MPFR_RNDU);
  }
  mpfr_clears(a, ax, (mpfr_ptr)0);
}

void qk_horner_error_bound(mpfr_ptr B, mpfr_srcptr S, u64 d, mpfr_prec_t w) {
  mpfr_mul_ui(B, S, 3 * d + 4, MPFR_RNDU);
  mpfr_mul_2si(B, B, -(long)w, MPFR_RNDU);
}

void qk_horner_mpfi(mpfi_ptr v, mpfi_srcptr x, const __mpz_struct *q, u64 d, qk_heap *scratch) {
  mpfi_set_z(v, &q[d]);
  /* v and x keep their limbs: the scope holds the products' scratch */
  scratch_scope s(scratch, mpfi_get_prec(v));
  for (u64 i = d; i-- > 0;) {
    mpfi_mul(v, v, x);
    mpfi_add_z(v, v, &q[i]);
    s.collect();
  }
  s.close();
}

void qk_slope_mpfi(mpfi_ptr v, mpfi_srcptr x, const __mpz_struct *q, u64 d, qk_heap *scratch) {
  /* i q_i, sized before the scope so that no step reallocates it there */
  size_t bits = 1;
  for (u64 i = 1; i <= d; i++) {
    const size_t b = mpz_sizeinbase(&q[i], 2);
    if (b > bits) bits = b;
  }
  mpz_t c;
  mpz_init2(c, (mp_bitcnt_t)(bits + 64));
  mpz_mul_ui(c, &q[d], d);
  mpfi_set_z(v, c);
  scratch_scope s(scratch, mpfi_get_prec(v));
  for (u64 i = d; i-- > 1;) {
    mpfi_mul(v, v, x);
    mpz_mul_ui(c, &q[i], i);
    mpfi_add_z(v, v, c);
    s.collect();
  }
  s.close();
  mpz_clear(c);
}

void qk_centered_form(mpfi_ptr v, mpfi_srcptr X, mpfr_srcptr m, const __mpz_struct *q, u64 d, mpfr_prec_t wd,
                      qk_heap *scratch) {
  mpfi_t M, D, R;
  mpfi_init2(M, mpfr_get_prec(m));
  mpfi_set_fr(M, m);
  qk_horner_mpfi(v, M, q, d, scratch);
  if (d == 0) {
    mpfi_clear(M);
    return;
  }
  mpfi_init2(D, wd);
  mpfi_init2(R, wd);
  qk_slope_mpfi(D, X, q, d, scratch);
  mpfi_sub(R, X, M);
  mpfi_mul(D, D, R);
  mpfi_add(v, v, D);
  mpfi_clear(M);
  mpfi_clear(D);
  mpfi_clear(R);
}

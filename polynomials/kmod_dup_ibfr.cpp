/* Dense univariate polynomials over ibfr. */
#include "dup_ibfr.h"
#include "qk_dup_impl.h"

QK_DUP_DEFINE(ibfr)

void dup_ibfr_diff(dup_ibfr *D2, const dup_ibfr *D) {
  for (u64 i = 1; i < D->dim; i++) mpfi_mul_ui(&D2->coeffs[i - 1], &D->coeffs[i], (unsigned long)i);
}

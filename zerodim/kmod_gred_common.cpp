/* What every reducer instance and the modular routines above them share:
 * the recoverable fatal path and the inverse that flags bad primes. */
#include <stdarg.h>
#include <stdlib.h>

#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "gred.h"

void qk_zd_fatal(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char text[512];
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  QK_OUTFILE(QK_STDERR, "Fatal Error (QK) : %s\n", text);
  qk_abort(QK_FAIL_FATAL);
  abort();
}

void mlzp_inv_flagbad(mlzp *r, const mlzp *a) {
  u32 *R = *r;
  const u32 *A = *a;
  const u32 *pt = _mlzpt;
  for (u32 i = 0, n = _mlzpnb; i < n; i++) {
    if (A[i] == 0) {
      _mlzpbad[i] = 1;
      R[i] = 0;
    } else {
      R[i] = _i_inv_lzp(A[i], pt[i]);
    }
  }
}

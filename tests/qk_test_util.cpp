#include "qk_test_util.h"

#include <stdarg.h>

#include "QKExport/qk_run.h"

sigjmp_buf HeapFailureTrap::env;
std::string OutputCapture::text;

int OutputCapture::capture(FILE *, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  char *s = nullptr;
  int n = vasprintf(&s, format, ap);
  va_end(ap);
  if (n > 0) text.append(s, (size_t)n);
  free(s);
  return 0;
}

void qk_test_run_compute(void (*body)(void)) {
  static qk_fnct_row row;
  row = {"TEST", qk_read_none, qk_read_none, body, qk_write_none};
  qk_run_row("TEST", &row, 0);
}

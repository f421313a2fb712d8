#include "qk_test_util.h"

#include <stdarg.h>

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

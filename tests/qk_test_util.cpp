/*
 * Gives the trap and the output capture their static storage, collects printf-style output into
 * one string, and runs a test body as a kernel command. engine_failure_of clears the engine error,
 * turns verbosity off, runs the body through a one-row command table, reads qk_error and the
 * engine's message, then resets all kernel state so that the next test starts from nothing.
 */
#include "qk_test_util.h"

#include <stdarg.h>

#include "QKExport/qk_run.h"
#include "QKExport/qk_host.h"
#include "QKExport/qk_state.h"
#include "qk3/qk3_runtime.h"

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

std::string engine_failure_of(void (*body)(void), std::string *engine_error) {
  qk3_reset_error();
  set_qk_verbose(0);
  qk_test_run_compute(body);
  std::string e = qk_error;
  if (engine_error) *engine_error = qk3_get_io_err_ptr();
  qk_reset_all();
  return e;
}

/* The checks at the host's doors (qk_door.h). */
#include "qk_door.h"

#include <stdarg.h>
#include <stdio.h>

#include "../runtime/qkgc.h"
#include "qk_host.h"
#include "qk_state.h"

int qk_door_refuse(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(qk_error, QK_ERROR_SIZE, format, ap);
  va_end(ap);
  return 0;
}

int qk_door_open(void) { return qk_needs_reset == 0; }

int qk_door_fits(i64 n, u64 size) { return n >= 0 && (u64)n <= QK_MAX_ALLOC / (size ? size : 1); }

/* The checks at the host's doors (qk_door.h). */
#include "qk_door.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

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

int qk_door_check(const char *door, qk_door_need need, const void *const *args, u32 n) {
  if (!qk_initialised) return qk_door_refuse("%s", QK_NOT_INITIALISED);
  /* the failed run's text stays: it is the reason */
  if (need == QK_DOOR_OBJECTS && qk_needs_reset) return 0;
  for (u32 i = 0; i < n; i++)
    if (args[i] == NULL) return qk_door_refuse("Null argument to %s", door);
  return 1;
}

int qk_door_fits(i64 n, u64 size) { return n >= 0 && (u64)n <= QK_MAX_ALLOC / (size ? size : 1); }

int qk_door_precision_fits(i64 bits) {
  if (bits <= QK_PRECISOL_LIMIT) return 1;
  return qk_door_refuse("Precision %lld above the limit of %d bits", (long long)bits, (int)QK_PRECISOL_LIMIT);
}

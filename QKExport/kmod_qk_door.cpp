/* The checks at the host's doors (qk_door.h). */
#include "qk_door.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../runtime/qkgc.h"
#include "qk_host.h"
#include "qk_state.h"

/* The run state: written by the kernel's thread, read by every thread
 * whose hook calls a door (a worker's among them), hence atomic. */
static u32 run_kind = QK_RUN_NONE;
static i32 run_floor = 1;
static u32 run_bracket = 0;
/* Changes with each command run: a thread's text of an earlier one is
 * stale. */
static u32 run_serial = 0;

qk_run_state qk_run_now(void) {
  qk_run_state s = {__atomic_load_n(&run_kind, __ATOMIC_ACQUIRE), __atomic_load_n(&run_floor, __ATOMIC_RELAXED),
                    __atomic_load_n(&run_bracket, __ATOMIC_RELAXED)};
  return s;
}

qk_run_state qk_run_enter(qk_run_kind kind) {
  const qk_run_state before = qk_run_now();
  if (before.kind == QK_RUN_NONE) __atomic_add_fetch(&run_serial, 1, __ATOMIC_ACQ_REL);
  if (kind == QK_RUN_ENGINE) __atomic_store_n(&run_floor, qk_default_heap->depth, __ATOMIC_RELAXED);
  __atomic_store_n(&run_kind, (u32)kind, __ATOMIC_RELEASE);
  return before;
}

void qk_run_leave(qk_run_state before) {
  __atomic_store_n(&run_floor, before.floor, __ATOMIC_RELAXED);
  __atomic_store_n(&run_bracket, before.bracket, __ATOMIC_RELAXED);
  __atomic_store_n(&run_kind, before.kind, __ATOMIC_RELEASE);
}

void qk_run_bracket(i32 delta) { __atomic_add_fetch(&run_bracket, (u32)delta, __ATOMIC_RELAXED); }

/* Doors' works in progress on this thread outside a command. */
static thread_local u32 door_work = 0;

u32 qk_door_work_enter(void) {
  const u32 before = door_work;
  if (__atomic_load_n(&run_kind, __ATOMIC_ACQUIRE) == QK_RUN_NONE) door_work++;
  return before;
}

void qk_door_work_leave(u32 before) { door_work = before; }

/* The texts of the calls a thread made while a run went on. */
static thread_local struct {
  u32 serial;
  char text[QK_ERROR_SIZE];
} hook_text = {0, "OK"};

char *qk_door_text(void) {
  if (__atomic_load_n(&run_kind, __ATOMIC_ACQUIRE) == QK_RUN_NONE) return qk_error;
  const u32 serial = __atomic_load_n(&run_serial, __ATOMIC_ACQUIRE);
  if (hook_text.serial != serial) {
    hook_text.serial = serial;
    strcpy(hook_text.text, "OK");
  }
  return hook_text.text;
}

static int refuse_into(char *text, const char *format, va_list ap) {
  vsnprintf(text, QK_ERROR_SIZE, format, ap);
  return 0;
}

int qk_door_refuse(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  refuse_into(qk_door_text(), format, ap);
  va_end(ap);
  return 0;
}

int qk_run_refuse(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  refuse_into(qk_error, format, ap);
  va_end(ap);
  return 0;
}

/* Whether a run in progress lets the door in: only the run's thread
 * reaches the heaps (a worker's hook is refused), a hook may read, the
 * Groebner engine may write too, and only the run's own bracket pushes
 * and pops GMP's functions. */
static int served_in_run(u32 kind, u32 need) {
  if (!qk_on_kernel_thread()) return 0;
  if (need & QK_DOOR_BRACKET) return __atomic_load_n(&run_bracket, __ATOMIC_RELAXED) > 0;
  if (need & QK_DOOR_READS) return 1;
  return kind == QK_RUN_ENGINE && !(need & QK_DOOR_IDLE);
}

/* The same in a door's work (its hooks, on its thread): all but what
 * frees or resets what the work holds, and its own bracket alone pushes
 * and pops GMP's functions. */
static int served_in_door_work(u32 need) {
  if (door_work == 0) return 1;
  if (need & QK_DOOR_BRACKET) return __atomic_load_n(&run_bracket, __ATOMIC_RELAXED) > 0;
  return !(need & QK_DOOR_IDLE);
}

int qk_door_check(const char *door, u32 need, const void *const *args, u32 n) {
  const u32 kind = __atomic_load_n(&run_kind, __ATOMIC_ACQUIRE);
  if (kind != QK_RUN_NONE && !served_in_run(kind, need))
    return qk_door_refuse("%s refused while a command runs", door);
  if (kind == QK_RUN_NONE && !served_in_door_work(need))
    return qk_door_refuse("%s refused while a kernel call runs", door);
  const u32 needs = need & QK_DOOR_NEED_MASK;
  if (needs != QK_DOOR_NOTHING && !qk_initialised) return qk_door_refuse("%s", QK_NOT_INITIALISED);
  /* the failed run's text stays: it is the reason */
  if (needs == QK_DOOR_OBJECTS && qk_needs_reset) return 0;
  for (u32 i = 0; i < n; i++)
    if (args[i] == NULL) return qk_door_refuse("Null argument to %s", door);
  return 1;
}

int qk_door_fits(i64 n, u64 size) { return n >= 0 && (u64)n <= QK_MAX_ALLOC / (size ? size : 1); }

static int precision_fits(char *text, i64 bits) {
  if (bits <= QK_PRECISOL_LIMIT) return 1;
  snprintf(text, QK_ERROR_SIZE, "Precision %lld above the limit of %d bits", (long long)bits, (int)QK_PRECISOL_LIMIT);
  return 0;
}

int qk_door_precision_fits(i64 bits) { return precision_fits(qk_door_text(), bits); }

int qk_run_precision_fits(i64 bits) { return precision_fits(qk_error, bits); }

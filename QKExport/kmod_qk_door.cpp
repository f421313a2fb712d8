/* The checks at the host's doors (qk_door.h). */
#include "qk_door.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../runtime/qkgc.h"
#include "../runtime/qkhost.h"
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

/* Doors' works in progress on this thread, inside the run in force or
 * outside any. */
static thread_local u32 door_work = 0;

qk_run_state qk_run_now(void) {
  qk_run_state s = {__atomic_load_n(&run_kind, __ATOMIC_ACQUIRE), __atomic_load_n(&run_floor, __ATOMIC_RELAXED),
                    __atomic_load_n(&run_bracket, __ATOMIC_RELAXED), door_work};
  return s;
}

qk_run_state qk_run_enter(qk_run_kind kind) {
  const qk_run_state before = qk_run_now();
  if (before.kind == QK_RUN_NONE) __atomic_add_fetch(&run_serial, 1, __ATOMIC_ACQ_REL);
  if (kind == QK_RUN_ENGINE) __atomic_store_n(&run_floor, qk_default_heap->depth, __ATOMIC_RELAXED);
  __atomic_store_n(&run_kind, (u32)kind, __ATOMIC_RELEASE);
  door_work = 0;
  return before;
}

void qk_run_leave(qk_run_state before) {
  __atomic_store_n(&run_floor, before.floor, __ATOMIC_RELAXED);
  __atomic_store_n(&run_bracket, before.bracket, __ATOMIC_RELAXED);
  __atomic_store_n(&run_kind, before.kind, __ATOMIC_RELEASE);
  door_work = before.work;
}

void qk_run_bracket(i32 delta) { __atomic_add_fetch(&run_bracket, (u32)delta, __ATOMIC_RELAXED); }

/* A door's work outside a command: the last refusal at the door of a
 * call that a hook made in it, and the text before the hooks' refusals.
 * The work's outcome is its own: where that refusal is still the text as
 * the work ends, the text before it is put back, as a command keeps its
 * text from its hooks' calls. */
static thread_local struct {
  char prior[QK_ERROR_SIZE];
  char hook[QK_ERROR_SIZE];
  bool refused;
} work_text;

static bool outside_run(void) { return __atomic_load_n(&run_kind, __ATOMIC_ACQUIRE) == QK_RUN_NONE; }

u32 qk_door_work_enter(int own) {
  const u32 before = door_work;
  if (!own && before == 0 && outside_run() && !qk_on_other_thread()) work_text.refused = false;
  if (!own) door_work++;
  return before;
}

void qk_door_work_leave(u32 before) {
  if (before == 0 && outside_run() && work_text.refused) {
    if (strcmp(qk_error, work_text.hook) == 0) memcpy(qk_error, work_text.prior, QK_ERROR_SIZE);
    work_text.refused = false;
  }
  door_work = before;
}

int qk_door_working(void) { return door_work > 0; }

/* A life-cycle call's work in progress, and the text of the failure
 * that released the heaps. */
static u32 life_busy = 0;
static char life_failure[QK_ERROR_SIZE] = "QK not initialised: call qk_init_qk";

void qk_life_busy(u32 busy) { __atomic_store_n(&life_busy, busy, __ATOMIC_RELEASE); }

void qk_life_failed(void) {
  qk_needs_reset = 1;
  snprintf(life_failure, sizeof life_failure, "%s", qk_error);
  qk_life_clear();
}

/* The texts of the calls a thread made while a run went on. */
static thread_local struct {
  u32 serial;
  char text[QK_ERROR_SIZE];
} hook_text = {0, "OK"};

/* The texts of another thread than the kernel's: its own refusals. */
static thread_local char other_text[QK_ERROR_SIZE] = "OK";

void qk_door_run_ended(void) {
  if (qk_on_other_thread()) return;
  /* the text a hook of the run kept the address of: the command's own
   * now, as qk_error's */
  hook_text.serial = __atomic_load_n(&run_serial, __ATOMIC_ACQUIRE);
  memcpy(hook_text.text, qk_error, QK_ERROR_SIZE);
}

char *qk_door_text(void) {
  if (qk_on_other_thread()) return other_text;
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

/* Whether a hook met by a run or by a door's work may call a door of
 * this use: reads are served, the default push and pop of GMP's
 * functions to the bracket's own hooks alone, writes where writes_served
 * (the Groebner engine's own calls). */
static int served_to_hook(qk_door_use use, int writes_served) {
  switch (use) {
    case QK_DOOR_READS:
      return 1;
    case QK_DOOR_BRACKET:
      return __atomic_load_n(&run_bracket, __ATOMIC_RELAXED) > 0;
    case QK_DOOR_WRITES:
      return writes_served;
    case QK_DOOR_IDLE:
      break;
  }
  return 0;
}

static int door_check(const char *door, qk_door_rule rule, const void *const *args, u32 n) {
  /* A call of the kernel's left by a jump of the host's (out of a hook,
   * out of GMP's functions a push installed, out of a signal handler):
   * its hold's frame is gone, and the kernel stops it now, as a failure
   * would have. Not asked by the default push or pop inside a bracket,
   * the bracket hooks' own, on every entry: the next other call sees the
   * jump, and its abandonment puts back what they pushed (qk_leave_all). */
  const bool bracket_own = rule.use == QK_DOOR_BRACKET && __atomic_load_n(&run_bracket, __ATOMIC_RELAXED) > 0;
  if (!bracket_own && qk_hold_left_by_jump()) qk_run_abandon();
  const u32 kind = __atomic_load_n(&run_kind, __ATOMIC_ACQUIRE);
  /* Only the kernel's thread reaches the kernel, whatever runs: another
   * thread (a worker's hook among them) touches nothing of it, before
   * any of its state is read. */
  if (qk_on_other_thread())
    return qk_door_refuse(kind != QK_RUN_NONE ? "%s refused while a command runs" : "%s" QK_OTHER_THREAD, door);
  /* the thread that held the kernel ended (holding an initialised one):
   * only a life-cycle call takes it (it claims it first) */
  if (qk_kernel_owner_ended() && rule.need != QK_DOOR_NOTHING)
    return qk_door_refuse("%s refused: the thread that held the kernel ended; call qk_free_memory or qk_init_qk",
                          door);
  if (kind != QK_RUN_NONE && !served_to_hook(rule.use, kind == QK_RUN_ENGINE && door_work == 0))
    return qk_door_refuse("%s refused while a command runs", door);
  if (kind == QK_RUN_NONE && door_work > 0 && !served_to_hook(rule.use, 0))
    return qk_door_refuse("%s refused while a kernel call runs", door);
  /* the objects are being cleared and made again */
  if (rule.need == QK_DOOR_OBJECTS && __atomic_load_n(&life_busy, __ATOMIC_ACQUIRE))
    return qk_door_refuse("%s refused while a kernel call runs", door);
  const bool heaps = rule.need == QK_DOOR_HEAPS || rule.need == QK_DOOR_OBJECTS;
  if (heaps && !qk_initialised) return qk_door_refuse("%s", QK_NOT_INITIALISED);
  /* the failure's text stays: it is the reason */
  if (rule.need == QK_DOOR_OBJECTS && qk_needs_reset) return qk_door_refuse("%s", life_failure);
  for (u32 i = 0; i < n; i++)
    if (args[i] == NULL) return qk_door_refuse("Null argument to %s", door);
  return 1;
}

int qk_door_check(const char *door, qk_door_rule rule, const void *const *args, u32 n) {
  const bool hook = door_work > 0 && outside_run() && !qk_on_other_thread();
  /* the text before a run of the hooks' refusals */
  char was[QK_ERROR_SIZE];
  if (hook) memcpy(was, qk_error, QK_ERROR_SIZE);
  if (door_check(door, rule, args, n)) return 1;
  /* a hook's call refused in a door's work: not that work's outcome */
  if (hook) {
    if (!work_text.refused || strcmp(was, work_text.hook) != 0) memcpy(work_text.prior, was, QK_ERROR_SIZE);
    memcpy(work_text.hook, qk_error, QK_ERROR_SIZE);
    work_text.refused = true;
  }
  return 0;
}

int qk_door_fits(i64 n, u64 size) { return n >= 0 && (u64)n <= QK_MAX_ALLOC / (size ? size : 1); }

static int precision_fits(char *text, i64 bits) {
  if (bits <= QK_PRECISOL_LIMIT) return 1;
  snprintf(text, QK_ERROR_SIZE, "Precision %lld above the limit of %d bits", (long long)bits, (int)QK_PRECISOL_LIMIT);
  return 0;
}

int qk_door_precision_fits(i64 bits) { return precision_fits(qk_door_text(), bits); }

int qk_run_precision_fits(i64 bits) { return precision_fits(qk_error, bits); }

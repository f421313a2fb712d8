/* Recoverable failures. */
#include "qkerror.h"

#include <signal.h>
#include <stdlib.h>

#include "qkfail.h"
#include "qkgc.h"
#include "qkout.h"

// The frame a run's failure jumps back to; qk_jump uses it only while qk_env_jmp_armed is set, and
// aborts otherwise.
sigjmp_buf qk_env_jmp;
volatile int qk_env_jmp_armed = 0;

// Each thread has its own trap. While one is set, a failure on that thread jumps to the trap's
// env, and the global reset and jump are skipped.
static thread_local qk_thread_trap *qk_trap = nullptr;

void qk_thread_trap_set(qk_thread_trap *t) { qk_trap = t; }
qk_thread_trap *qk_thread_trap_get(void) { return qk_trap; }

// Records raise and arg so that qk_thread_trap_rethrow can replay the failure later. With no trap
// set it returns, and the caller goes on to the global handling.
void qk_thread_trap_jump(i32 code, i32 raise, i32 arg) {
  if (qk_trap == nullptr) return;
  qk_trap->raise = raise;
  qk_trap->arg = arg;
  siglongjmp(qk_trap->env, code);
}

// Heap 0 becomes the default again before both heaps are rewound.
void qk_reset_heaps(void) {
  qk_default_heap = &_qk_global_heaps[0];
  reinit_heap(&_qk_global_heaps[0]);
  reinit_heap(&_qk_global_heaps[1]);
}

static void qk_jump(int code) QK_NORETURN;
static void qk_jump(int code) {
  if (!qk_env_jmp_armed) {
    /* Neither a command nor a host entry runs: no frame to go back to. */
    fprintf(stderr, "QK failure (%d) outside a command run\n", code);
    abort();
  }
  siglongjmp(qk_env_jmp, code);
}

void qk_fail_run(i32 code) {
  qk_thread_trap_jump(code, QK_TRAP_FAIL_RUN, code);
  // The heaps are reset only inside a run. Outside one, qk_jump prints and aborts.
  if (qk_env_jmp_armed) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK RESET MEMORY\n");
    qk_reset_heaps();
  }
  qk_jump(code);
}

void qk_return_error(int sig) {
  qk_thread_trap_jump(QK_FAIL_SIGNAL, QK_TRAP_SIGNAL, sig);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK Computation Interrupt due to signal %d\n", sig);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK RESET MEMORY\n");
  qk_reset_heaps();
  qk_jump(QK_FAIL_SIGNAL);
}

void qk_abort(i32 code) {
  // A code below 1 reaches the trap as QK_FAIL_FATAL, while arg keeps the code as given.
  qk_thread_trap_jump(code >= 1 ? code : QK_FAIL_FATAL, QK_TRAP_ABORT, code);
  /* the kernel's own failures pass here too: only a stop is the user's */
  const int stop = code <= QK_FAIL_SIGNAL || code >= QK_FAIL_USER_STOP;
  if (alg_verb > 0 && stop) QK_OUTFILE(QK_STDERR, "\nQK Computation Interrupt by USER\n");
  if (alg_verb > 0 && !stop) QK_OUTFILE(QK_STDERR, "\nQK Computation stopped by a failure (code %d)\n", (int)code);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK RESET MEMORY\n");
  qk_reset_heaps();
  // Outside a run the call returns after the reset, which lets qk_thread_trap_rethrow go on.
  if (!qk_env_jmp_armed) return;
  /* Inside a run the computation cannot go on over reset heaps. */
  qk_jump(code >= 1 ? code : QK_FAIL_FATAL);
}

void qk_invariant_failed(const char *text, const char *file, unsigned line, const char *func) {
  QK_OUTFILE(QK_STDERR, "\n%s:%u: %s: Assertion `%s' failed.\n", file, line, func, text);
  // Inside a run this goes through qk_abort. Outside one, qk_fail_run skips the reset and aborts.
  if (qk_env_jmp_armed) qk_abort(QK_FAIL_FATAL);
  qk_fail_run(QK_FAIL_FATAL);
}

void qk_abort_gc(void) {
  qk_thread_trap_jump(QK_FAIL_HEAP_BASE + (i32)qkgc_abort_msg, QK_TRAP_ABORT_GC, (i32)qkgc_abort_msg);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK RESET MEMORY (GC ABORT - %d)\n", (int)qkgc_abort_msg);
  qk_reset_heaps();
  qk_jump(QK_FAIL_HEAP_BASE + (int)qkgc_abort_msg);
}

void qk_thread_trap_rethrow(i32 code, i32 raise, i32 arg) {
  switch (raise) {
    case QK_TRAP_SIGNAL:
      qk_return_error(arg);
      break;
    case QK_TRAP_ABORT:
      // This case and the default fall through to qk_fail_run(code).
      qk_abort(arg); /* returns only outside a run */
      break;
    case QK_TRAP_ABORT_GC:
      // qk_abort_gc reads the global, so the trapped message is restored first.
      qkgc_abort_msg = (u32)arg;
      qk_abort_gc();
      break;
    case QK_TRAP_HEAP_FAIL:
      qkgc_fail((u32)arg); /* does not return */
      break;
    default:
      break;
  }
  qk_fail_run(code);
}

// The handler only stores the signal. qkgc_interrupt_point later swaps it to zero and calls
// qkgc_signal_action.
void qk_sigint_flag(int sig) { __atomic_store_n(&qkgc_pending_signal, sig, __ATOMIC_RELEASE); }

/* Recoverable failures: reset the default and temporary heaps and jump
 * back to the recovery point of the running command. */
#ifndef QKERROR_H
#define QKERROR_H

#include <setjmp.h>

#include "qk_types.h"

QK_BEGIN_DECLS

/* sigsetjmp/siglongjmp, so that the signal mask survives the jump. */
extern sigjmp_buf qk_env_jmp;
/* Set while a command run or a host entry owns qk_env_jmp; a jump is
 * taken only then. */
extern volatile int qk_env_jmp_armed;

void qk_return_error(int sig);
/* Ends the running command or host entry with code: heaps reset, then
 * the jump to the recovery point. Without one (no host, no run) there is
 * no frame to go back to and the process ends. */
void qk_fail_run(i32 code) QK_NORETURN;
void qk_abort(i32 code);
/* A broken invariant: writes the assertion's line to stderr and ends the
 * running command as a fatal error, or the process outside a run. */
void qk_invariant_failed(const char *text, const char *file, unsigned line,
                         const char *func) QK_NORETURN;
#define QK_INVARIANT(cond, text, file) \
  ((cond) ? (void)0 : qk_invariant_failed(text, file, __LINE__, __func__))
void qk_abort_gc(void);
/* The SIGINT handler: records the signal for the next heap interrupt
 * point, where qk_return_error runs. */
void qk_sigint_flag(int sig);
/* Points the default heap back at record 0, then empties records 0 and 1. */
void qk_reset_heaps(void);

/* A thread's own recovery point. A failure raised in a thread that set
 * one jumps there with its run code, and leaves the heaps and the
 * command's recovery point to the thread that owns them. */
typedef struct {
  sigjmp_buf env;
  i32 raise; /* the failure call that jumped here, QK_TRAP_* */
  i32 arg;   /* its argument (signal number, heap code) */
} qk_thread_trap;
enum { QK_TRAP_FAIL_RUN, QK_TRAP_SIGNAL, QK_TRAP_ABORT, QK_TRAP_ABORT_GC, QK_TRAP_HEAP_FAIL };
void qk_thread_trap_set(qk_thread_trap *t); /* null: none */
qk_thread_trap *qk_thread_trap_get(void);
/* Jumps to the calling thread's trap with code, noting which failure call
 * raised it; returns when there is none. */
void qk_thread_trap_jump(i32 code, i32 raise, i32 arg);
/* Raises again, once the trap's owner has cleaned up, the failure that
 * jumped to a trap with code: the same call with the same argument, so
 * that its messages are printed and it reaches the next recovery point. */
void qk_thread_trap_rethrow(i32 code, i32 raise, i32 arg) QK_NORETURN;

QK_END_DECLS

#endif

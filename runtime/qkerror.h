/* Recoverable failures: reset the default and temporary heaps and jump
 * back to the recovery point of the running command. */
#ifndef QKERROR_H
#define QKERROR_H

#include <setjmp.h>

#include "qk_types.h"

QK_BEGIN_DECLS

/* sigsetjmp/siglongjmp, so that the signal mask survives the jump. */
extern sigjmp_buf qk_env_jmp;
/* Set while a command run owns qk_env_jmp; a jump is taken only then. */
extern volatile int qk_env_jmp_armed;

/* Jump code sent by qk_abort with a code of 0 or less inside a run. */
#define QK_ABORT_CODE_FATAL 2

void qk_return_error(int sig);
void qk_abort(i32 code);
void qk_abort_gc(void);
/* The SIGINT handler: records the signal for the next heap interrupt
 * point, where qk_return_error runs. */
void qk_sigint_flag(int sig);
/* Points the default heap back at record 0, then empties records 0 and 1. */
void qk_reset_heaps(void);

QK_END_DECLS

#endif

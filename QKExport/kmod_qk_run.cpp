/* Command table and protected command run. */
#include "qk_run.h"

#include <signal.h>
#include <string.h>

#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"

void qk_read_none(void) {}
void qk_write_none(void) {}

/* Rows are added with the commands that fill them. */
const qk_fnct_row QK_FNCTS_TAB[] = {
    {NULL, NULL, NULL, NULL, NULL},
};
const int QK_FNCTS_NB = 0;

int qk_find_fnct(const char *name) {
  for (int i = 0; i < QK_FNCTS_NB; i++)
    if (strcmp(QK_FNCTS_TAB[i].name, name) == 0) return i;
  return -1;
}

static void qk_set_error_from_code(int v) {
  strcpy(qk_error, "Fatal Error in QK");
  if (v == 1) strcpy(qk_error, "QK RECIEVED a KILL SIGNAL");
  if (v > 100 && v <= 999) strcpy(qk_error, "Unable to allocate memory");
  if (v >= 1000) strcpy(qk_error, "USER STOP by Maple");
  if (v == 10) strcpy(qk_error, "Constraints not reduced");
  if (v == QK_FAIL_NOT_REDUCED) strcpy(qk_error, "Groebner basis not reduced");
}

static void qk_run_steps(const char *name, const qk_fnct_row *row, int i) {
  mark_heap(qk_default_heap);
  mark_heap(qk_temp_heap);
  strcpy(qk_error, "OK");
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nCommand : %s (%d)\n", name, i);
  if (row == NULL) {
    /* At most 100 bytes, the name cut to fit. */
    snprintf(qk_error, 100, "Unknown function : %s", name);
  } else {
    row->read();
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n#C QK preparation starts \n");
    row->prepare();
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n#C QK computation starts \n");
    if (strcmp(qk_error, "OK") == 0) {
      init_infos();
      row->compute();
      qk_last_time = qk_timediff();
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n#C QK computation time : %.6f \n", qk_last_time);
      row->write();
    }
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK check error : %s\n", qk_error);
  unmark_heap(qk_default_heap);
  unmark_heap(qk_temp_heap);
}

void qk_run_row(const char *name, const qk_fnct_row *row, int i) {
  /* The heap-failure hook, the signal handler and the recovery point are
   * armed for this run only and disarmed before it returns. */
  qkgc_hook saved_abort = qkgc_abort;
  void (*saved_action)(int) = qkgc_signal_action;
  struct sigaction saved_sigint;
  volatile int sig_installed = 0;
  qkgc_abort = qk_abort_gc;
  qkgc_signal_action = qk_return_error;
  qkgc_pending_signal = 0;
  if (qk_uses_signal) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = qk_sigint_flag;
    sigemptyset(&sa.sa_mask);
    sig_installed = sigaction(SIGINT, &sa, &saved_sigint) == 0;
  }
  qk_enter_alloc();
  int v = sigsetjmp(qk_env_jmp, 1);
  if (v == 0) {
    qk_env_jmp_armed = 1;
    qk_run_steps(name, row, i);
  } else {
    qk_set_error_from_code(v);
  }
  qk_env_jmp_armed = 0;
  qkgc_pending_signal = 0;
  if (sig_installed) sigaction(SIGINT, &saved_sigint, NULL);
  qkgc_signal_action = saved_action;
  qkgc_abort = saved_abort;
  qk_leave_alloc();
}

void qk_run_algo(const char *name) {
  int i = qk_find_fnct(name);
  qk_run_row(name, i >= 0 ? &QK_FNCTS_TAB[i] : NULL, i);
}

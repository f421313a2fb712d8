/* Command table and protected command run. */
#include "qk_run.h"

#include <signal.h>
#include <string.h>

#include "../runtime/qkerror.h"
#include "../qk3/qk3_runtime.h"
#include "../runtime/qkfail.h"
#include "../zerodim/zd_driver.h"
#include "qk_commands.h"
#include "qk_door.h"
#include "qk_isole.h"

void qk_read_none(void) {}
void qk_write_none(void) {}

#define QK_ROW(name, prepare, compute) {name, qk_read_none, prepare, compute, qk_write_none}

const qk_fnct_row QK_FNCTS_TAB[] = {
    QK_ROW("UISOLE", qk_prepare_u, qk_compute_isole_u),
    QK_ROW("UISOLEI", qk_prepare_u, qk_compute_isole_u_interv),
    QK_ROW("UREFINEI", qk_prepare_u, qk_compute_refine_u_interv),
    QK_ROW("UISOLE01", qk_prepare_u, qk_compute_isole_u_01),
    QK_ROW("UISOLE01S", qk_prepare_u, qk_compute_isole_u_01_s),
    QK_ROW("UISOLES", qk_prepare_u, qk_compute_isole_u_s),
    QK_ROW("RISOLEU", qk_prepare_ru, qk_compute_isole_u),
    QK_ROW("RISOLE01", qk_prepare_r, qk_compute_isole_r_01),
    QK_ROW("RISOLE01S", qk_prepare_r, qk_compute_isole_r_01_s),
    QK_ROW("RISOLES", qk_prepare_r, qk_compute_isole_r_s),
    QK_ROW("RISOLE", qk_prepare_r, qk_compute_isole_r),
    QK_ROW("RISOLEI", qk_prepare_r, qk_compute_isole_r_interv),
    QK_ROW("RREFINEI", qk_prepare_r, qk_compute_refine_r_interv),
    QK_ROW("SISOLE", qk_prepare_m, qk_compute_isole_s),
    QK_ROW("GISOLE", qk_prepare_m, qk_compute_isole_g),
    QK_ROW("GISOLE01", qk_prepare_m, qk_compute_isole_g_01),
    QK_ROW("GISOLE01S", qk_prepare_m, qk_compute_isole_g_01_s),
    QK_ROW("RRISOLE", qk_prepare_rr, qk_compute_isole_r),
    QK_ROW("RRISOLE01", qk_prepare_rr, qk_compute_isole_r_01),
    QK_ROW("RRISOLE01S", qk_prepare_rr, qk_compute_isole_r_01_s),
    QK_ROW("GPREDICT", qk_prepare_m, qk_compute_predict_g),
    QK_ROW("SPREDICT", qk_prepare_m, qk_compute_predict_s),
    QK_ROW("GRUR", qk_prepare_m, qk_compute_rur_g),
    QK_ROW("SRUR", qk_prepare_m, qk_compute_rur_s),
    QK_ROW("GCHARPOL", qk_prepare_m, qk_charpol_g),
    QK_ROW("GTEST", qk_prepare_m2, qk_test_g),
    QK_ROW("TCI", qk_prepare_c, qk_compute_tci),
    QK_ROW("RIDGESPLOT", qk_prepare_c, qk_ridge_plot),
    QK_ROW("RURBIV", qk_prepare_curve_sys, qk_curve_rurs),
};
const int QK_FNCTS_NB = (int)(sizeof QK_FNCTS_TAB / sizeof QK_FNCTS_TAB[0]);

int qk_find_fnct(const char *name) {
  if (!QK_DOOR(QK_DOOR_READ_HEAPS, name)) return -1;
  for (int i = 0; i < QK_FNCTS_NB; i++)
    if (strcmp(QK_FNCTS_TAB[i].name, name) == 0) return i;
  return -1;
}

void qk_set_error_from_code(int v) {
  strcpy(qk_error, "Fatal Error in QK");
  if (v == QK_FAIL_SIGNAL) strcpy(qk_error, "QK RECIEVED a KILL SIGNAL");
  if (v > QK_FAIL_HEAP_BASE && v < QK_FAIL_USER_STOP) strcpy(qk_error, "Unable to allocate memory");
  /* the host's scopes took the marks the run needed */
  if (v == QK_FAIL_HEAP_BASE + QK_GC_MARKS_FULL || v == QK_FAIL_HEAP_BASE + QK_GC_MARK_LIMIT)
    strcpy(qk_error, "Too many scopes: the limit of open scopes was met");
  if (v >= QK_FAIL_USER_STOP) strcpy(qk_error, "USER STOP by Maple");
  if (v == QK_FAIL_CONSTRAINTS) strcpy(qk_error, "Constraints not reduced");
  if (v == QK_FAIL_NOT_REDUCED) strcpy(qk_error, "Groebner basis not reduced");
  if (v == QK_FAIL_NOT_GROEBNER) strcpy(qk_error, "Not a Groebner basis");
  if (v == QK_FAIL_CONSTRAINTS_ORDER) strcpy(qk_error, QK_CONSTRAINTS_NEED_DRL);
}

/* step(ctx), when step is not null, stands for the row's compute step. */
static void qk_run_steps(const char *name, const qk_fnct_row *row, int i, qk_ctx_step_fn step, void *ctx) {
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
      if (step != NULL)
        step(ctx);
      else
        row->compute();
      qk_sols_check_finite();
      qk_last_time = qk_timediff();
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n#C QK computation time : %.6f \n", qk_last_time);
      row->write();
    }
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQK check error : %s\n", qk_error);
  /* what the drivers' working objects held went with their scopes */
  qk_life_make(QK_LIFE_WORK);
  unmark_heap(qk_default_heap);
  unmark_heap(qk_temp_heap);
}

/* What the outermost recovery point found and puts back: when a host's
 * function leaves the kernel by a jump, its frame is gone, and the
 * abandonment (qk_run_abandon) puts these back instead. */
static struct {
  qkgc_hook abort;
  qk_verbosity verbosity;
  u32 hold;
} outermost;

/* What a command's run changed of the process, for the same reason. */
static struct {
  bool active;
  void (*signal_action)(int);
  struct sigaction sigint;
  int sig_installed;
} run_saved;

static int protect_work(qk_bracket kind, int own, void (*body)(void *), void *ctx) {
  const u32 depth = qk_bracket_depth();
  /* the holds (the host's calls among them) a failure's jump leaves
   * behind */
  const u32 holds = qk_hold_depth();
  /* what runs, as the doors see it, after the pops too */
  const qk_run_state run = qk_run_now();
  const u32 work = qk_door_work_enter(own);
  if (qk_env_jmp_armed && !own) {
    qk_enter(kind);
    body(ctx);
    qk_leave_to(depth);
    qk_run_leave(run);
    qk_door_work_leave(work);
    return 1;
  }
  const int outer = qk_env_jmp_armed;
  sigjmp_buf outer_env;
  if (outer) memcpy(outer_env, qk_env_jmp, sizeof outer_env);
  const qkgc_hook saved_abort = qkgc_abort;
  qkgc_abort = qk_abort_gc;
  /* a failure jumps over the end of a quiet stretch opened under body */
  const qk_verbosity verbosity = qk_verbosity_now();
  /* a failure from inside a host's function jumped over the put-back of
   * the kernel's GMP functions (qk_host_call) */
  const qk_gmp_functions gmp = qk_gmp_now();
  /* a stop asked by the bracket's hooks waits for the recovery point */
  const u32 hold = qk_stop_hold(1);
  if (!outer) outermost = {saved_abort, verbosity, hold};
  qk_enter(kind);
  const int v = sigsetjmp(qk_env_jmp, 1);
  if (v == 0) {
    qk_env_jmp_armed = 1;
    /* under a call that holds stops, this one's are its too */
    qk_stop_hold(hold);
    const i32 stop = hold == 0 ? qk_stop_held() : 0;
    if (stop != 0) qk_abort(stop);
    body(ctx);
  } else {
    qk_hold_depth_set(holds);
    qk_set_error_from_code(v);
    qk_verbosity_set(verbosity);
    qk_life_failed();
    /* the hold of the calls the failure jumped over */
    qk_stop_hold(hold);
  }
  if (outer) memcpy(qk_env_jmp, outer_env, sizeof outer_env);
  qk_env_jmp_armed = outer;
  qkgc_abort = saved_abort;
  /* and one asked by its pops waits for the work's end */
  qk_stop_hold(1);
  qk_leave_to(depth);
  if (v != 0) {
    const qk_gmp_functions now = qk_gmp_now();
    if (!qk_gmp_same(&now, &gmp)) qk_gmp_switch(gmp);
    /* the failure's text, over a refused call of a pop's hook */
    qk_set_error_from_code(v);
  }
  qk_stop_hold(hold);
  qk_run_leave(run);
  qk_door_work_leave(work);
  if (hold != 0) return v == 0;
  /* A stop asked by the pops: its message and the reset are still the
   * call's work, which the hooks they meet may only read. Under the
   * outer recovery point qk_abort does not return (that point puts back
   * the work count); otherwise the stop ends a call with no work left. */
  const u32 tail = qk_door_work_enter(0);
  const i32 stop = qk_stop_held();
  if (stop != 0) {
    qk_abort(stop);
    qk_set_error_from_code(stop);
    qk_life_failed();
  }
  qk_door_work_leave(tail);
  return v == 0 && stop == 0;
}

int qk_protect(qk_bracket kind, int own, void (*body)(void *), void *ctx) {
  int done = 0;
  auto work = [&] { done = protect_work(kind, own, body, ctx); };
  qk_hold_call(work);
  return done;
}

typedef struct {
  const char *name;
  const qk_fnct_row *row;
  int i;
  qk_ctx_step_fn step;
  void *ctx;
} qk_run_job;

static void qk_run_job_steps(void *p) {
  const qk_run_job *job = (const qk_run_job *)p;
  qk_current_command = job->name;
  qk_run_steps(job->name, job->row, job->i, job->step, job->ctx);
}

/* The end of a command's run, on its way out or abandoned: what the run
 * changed of the process put back. */
static void run_end(void) {
  qk_current_command = NULL;
  __atomic_add_fetch(&qkgc_run_serial, 1, __ATOMIC_ACQ_REL);
  __atomic_store_n(&qkgc_pending_stop, 0, __ATOMIC_RELEASE);
  qkgc_pending_signal = 0;
  if (run_saved.sig_installed) sigaction(SIGINT, &run_saved.sigint, NULL);
  qkgc_signal_action = run_saved.signal_action;
  run_saved.active = false;
  run_saved.sig_installed = 0;
}

void qk_run_abandon(void) {
  /* what the jump left held: the engine's message lock, the host's calls */
  qk3_io_abandon();
  qk_hold_depth_set(0);
  if (qk_env_jmp_armed) {
    qk_env_jmp_armed = 0;
    qk_verbosity_set(outermost.verbosity);
  }
  /* also when the jump left a bracket's push or pop, where the outermost
   * call is entered but not yet armed, or no longer */
  if (outermost.abort != NULL) qkgc_abort = outermost.abort;
  qk_stop_hold(outermost.hold);
  qk_stop_clear();
  qk_run_state idle = {QK_RUN_NONE, 1, 0, 0};
  qk_run_leave(idle);
  if (run_saved.active) run_end();
  /* the brackets the jump left open: the host's pops run, each push has
   * its pop */
  qk_leave_all();
  /* the heaps as a failure leaves them, the objects gone until a reset */
  qk_reset_heaps();
  strcpy(qk_error, QK_LEFT_BY_JUMP);
  qk_life_failed();
}

static void qk_run_protected(const char *name, const qk_fnct_row *row, int i, qk_ctx_step_fn step, void *ctx) {
  /* After a recovery the default objects lie in released memory: the
   * failure text stays and nothing runs until qk_reset_all. A hook of a
   * run would start one on the heaps and objects the run holds. */
  if (!QK_DOOR(QK_DOOR_OBJECTS | QK_DOOR_IDLE)) return;
  /* the run's results hold power products of the ring's size */
  if (default_pp_ring.nvars > 0) qk_ring_in_use = 1;
  /* The signal handler is armed for this run only, as the heap-failure
   * hook and the recovery point are by qk_protect. */
  run_saved.signal_action = qkgc_signal_action;
  run_saved.sig_installed = 0;
  run_saved.active = true;
  qkgc_signal_action = qk_return_error;
  qkgc_stop_action = qk_take_stop;
  qkgc_pending_signal = 0;
  /* odd while the run lasts: other threads' stop requests are for it */
  __atomic_store_n(&qkgc_pending_stop, 0, __ATOMIC_RELEASE);
  __atomic_add_fetch(&qkgc_run_serial, 1, __ATOMIC_ACQ_REL);
  if (qk_uses_signal) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = qk_sigint_flag;
    sigemptyset(&sa.sa_mask);
    run_saved.sig_installed = sigaction(SIGINT, &sa, &run_saved.sigint) == 0;
  }
  qk_run_job job = {name, row, i, step, ctx};
  /* from the push of the run's bracket to its pop */
  const qk_run_state before = qk_run_enter(QK_RUN_COMMAND);
  qk_protect(QK_BRACKET_ALLOC, 1, qk_run_job_steps, &job);
  qk_run_leave(before);
  qk_door_run_ended();
  run_end();
}

void qk_run_algo(const char *name) {
  if (!QK_DOOR(QK_DOOR_OBJECTS | QK_DOOR_IDLE, name)) return;
  int i = qk_find_fnct(name);
  qk_run_row(name, i >= 0 ? &QK_FNCTS_TAB[i] : NULL, i);
}

void qk_run_row(const char *name, const qk_fnct_row *row, int i) { qk_run_protected(name, row, i, NULL, NULL); }

void qk_run_step(const char *name, qk_ctx_step_fn step, void *ctx) {
  const qk_fnct_row row = {name, qk_read_none, qk_read_none, qk_read_none, qk_write_none};
  qk_run_protected(name, &row, -1, step, ctx);
}

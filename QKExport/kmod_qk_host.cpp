/* Host interface core. */
#include "qk_host.h"

#include <gmp.h>
#include <mpfr.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkrand.h"
#include "qk_door.h"
#include "qk_run.h"
#include "qk_state.h"
#include "qk_zd_host.h"

qk_push_gmp_fn push_gmp_alloc_fnct = default_push_gmp_alloc_fnct;
qk_pop_fn pop_gmp_alloc_fnct = default_pop_gmp_alloc_fnct;
qk_push_error_fn push_error_fnct = default_push_error_fnct;
qk_pop_fn pop_error_fnct = default_pop_error_fnct;

char *_qk_import_buff = NULL;
u64 _qk_import_buff_size = 0;
/* Until qk_init_qk the default objects do not exist. */
u32 qk_needs_reset = 1;
u32 qk_ring_in_use = 0;
u32 qk_initialised = 0;
/* The data of the last stop asked by another thread, for its message. */
static std::atomic<void *> stop_data{nullptr};

/* Whether _qk_import_buff came from the C allocator. */
static int import_buff_malloced = 0;

/* Brackets nest (the Groebner engine runs inside a command run, a host
 * may call entries from its own bracket): each push saves the triple it
 * replaces, each pop reinstalls the one its push saved. Pushes deeper
 * than the stack are counted; their pops reinstall the kernel's own
 * triple, the one every inner push installs. */
#define QK_GMP_STACK_DEPTH 64
static qk_gmp_functions gmp_saved[QK_GMP_STACK_DEPTH];
static u32 gmp_depth = 0;
static const qk_gmp_functions kernel_gmp = qk_gmp_kernel();

void default_push_gmp_alloc_fnct(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  (void)a;
  (void)r;
  (void)f;
  /* refused to a hook of a run: nothing pushed */
  const int served = QK_DOOR(QK_DOOR_HEAPS | QK_DOOR_BRACKET);
  if (!served && qk_initialised) return;
  const qk_gmp_functions now = qk_gmp_now();
  if (gmp_depth < QK_GMP_STACK_DEPTH) gmp_saved[gmp_depth] = now;
  gmp_depth++;
  /* Without heaps the kernel's functions would allocate in none: the
   * push keeps the functions in force, so that its pop still balances. */
  qk_gmp_switch(served ? kernel_gmp : now);
}

void default_pop_gmp_alloc_fnct(void) {
  if (!QK_DOOR(QK_DOOR_NOTHING | QK_DOOR_BRACKET)) return;
  if (gmp_depth == 0) return; /* a pop without its push */
  gmp_depth--;
  if (gmp_depth < QK_GMP_STACK_DEPTH)
    qk_gmp_switch(gmp_saved[gmp_depth]);
  else if (qk_initialised)
    qk_gmp_switch(kernel_gmp);
}

void default_push_error_fnct(void *ctx) { (void)ctx; }
void default_pop_error_fnct(void) {}

/* A null hook is the default one. While a run goes on its bracket keeps
 * the hooks that opened it. */
template <class H>
static void set_hook(const char *door, H *slot, H f, H fallback) {
  if (qk_door_admit(door, QK_DOOR_NOTHING | QK_DOOR_IDLE)) *slot = f ? f : fallback;
}
void set_push_gmp_alloc_fnct(qk_push_gmp_fn f) {
  set_hook(__func__, &push_gmp_alloc_fnct, f, default_push_gmp_alloc_fnct);
}
void set_pop_gmp_alloc_fnct(qk_pop_fn f) { set_hook(__func__, &pop_gmp_alloc_fnct, f, default_pop_gmp_alloc_fnct); }
void set_push_error_fnct(qk_push_error_fn f) { set_hook(__func__, &push_error_fnct, f, default_push_error_fnct); }
void set_pop_error_fnct(qk_pop_fn f) { set_hook(__func__, &pop_error_fnct, f, default_pop_error_fnct); }

/* The open brackets, innermost last, so that a failure's recovery point
 * closes those it jumped over: each with the pops it owes. A bracket is
 * counted before its pushes and a pop is struck off before its hook is
 * called, so that a hook that leaves by a jump of the host's leaves the
 * bracket open with the pops of the pushes it met (qk_leave_all). Past
 * the record they count as allocating: nested that deep, entries are the
 * host's imports. */
#define QK_BRACKET_RECORD 64
enum { OWES_GMP_POP = 1, OWES_ERROR_POP = 2 };
static u32 bracket_owes[QK_BRACKET_RECORD];
static u32 bracket_depth = 0;
/* The depth of the default GMP push's stack as the outermost bracket
 * found it. */
static u32 gmp_depth_outside = 0;

static void bracket_owe(u32 at, u32 pop) {
  if (at < QK_BRACKET_RECORD) bracket_owes[at] |= pop;
}

/* Whether the bracket at owes pop, struck off. */
static bool bracket_pay(u32 at, u32 pop) {
  if (at >= QK_BRACKET_RECORD) return true;
  const bool owed = (bracket_owes[at] & pop) != 0;
  bracket_owes[at] &= ~pop;
  return owed;
}

/* Pushes of qk_set_gmp_alloc not popped yet: while one is open, GMP's
 * functions between the host's calls are the kernel's by the host's own
 * wish, and the host's are those the push replaced. */
static u32 gmp_set_open = 0;

/* A stop asked by a bracket's own hooks under a recovery point waits
 * until the bracket is whole (entered and counted, or left), so that its
 * recovery pops every push the hooks saw; the slow path of qk_protect
 * holds them itself. */
static const u32 BRACKET_NO_HOLD = ~(u32)0;
static u32 bracket_hooks_hold(void) { return qk_env_jmp_armed ? qk_stop_hold(1) : BRACKET_NO_HOLD; }
static void bracket_hooks_release(u32 hold) {
  if (hold == BRACKET_NO_HOLD) return;
  qk_stop_hold(hold);
  if (hold != 0) return;
  const i32 stop = qk_stop_held();
  if (stop != 0) qk_abort(stop);
}

void qk_enter(qk_bracket kind) {
  /* The host enters the kernel: its GMP functions are those in force,
   * which its hooks get back while the kernel calls them. */
  if (bracket_depth == 0) {
    if (gmp_set_open == 0) qk_host_gmp_note(qk_gmp_now());
    gmp_depth_outside = gmp_depth;
  }
  /* the hooks' own calls of the default push and pop are the bracket's;
   * the GMP push and pop run with the functions they save and put back
   * in force, the error hooks with the host's */
  const u32 hold = bracket_hooks_hold();
  const u32 at = bracket_depth++;
  if (at < QK_BRACKET_RECORD) bracket_owes[at] = 0;
  qk_run_bracket(1);
  if (kind == QK_BRACKET_ALLOC || kind == QK_BRACKET_GMP) {
    bracket_owe(at, OWES_GMP_POP);
    qk_host_call_as_is(push_gmp_alloc_fnct, QK_gmpalloc_std, QK_gmprealloc_std, QK_gmpfree_std);
  }
  if (kind == QK_BRACKET_ALLOC || kind == QK_BRACKET_LIGHT) {
    bracket_owe(at, OWES_ERROR_POP);
    /* the default error hooks do nothing: nothing of the host to call */
    if (push_error_fnct != default_push_error_fnct)
      qk_host_call(push_error_fnct, kind == QK_BRACKET_ALLOC ? (void *)&push_error_fnct : (void *)NULL);
  }
  qk_run_bracket(-1);
  bracket_hooks_release(hold);
}

void qk_leave(void) {
  if (bracket_depth == 0) return;
  const u32 at = bracket_depth - 1;
  const u32 hold = bracket_hooks_hold();
  qk_run_bracket(1);
  if (bracket_pay(at, OWES_ERROR_POP) && pop_error_fnct != default_pop_error_fnct) qk_host_call(pop_error_fnct);
  if (bracket_pay(at, OWES_GMP_POP)) qk_host_call_as_is(pop_gmp_alloc_fnct);
  qk_run_bracket(-1);
  bracket_depth = at;
  bracket_hooks_release(hold);
}

u32 qk_bracket_depth(void) { return bracket_depth; }

void qk_leave_to(u32 depth) {
  while (bracket_depth > depth) qk_leave();
}

/* A push or pop of GMP's functions that a call makes outside any
 * bracket (qk_set_gmp_alloc's push, qk_restore_gmp_alloc's pop, the pop
 * of a stop outside a command) while its hook runs: the depth of the
 * default push's stack the call leaves when its hook is left by a jump
 * (the push undone, the pop done), and whether it is the push of
 * qk_set_gmp_alloc, which is then not open. */
static struct {
  bool active;
  bool set;
  u32 depth;
} gmp_lone = {false, false, 0};

void qk_leave_all(void) {
  qk_leave_to(0);
  u32 outside = gmp_depth_outside;
  if (gmp_lone.active) {
    outside = gmp_lone.depth;
    if (gmp_lone.set && gmp_set_open > 0) gmp_set_open--;
    gmp_lone.active = false;
  }
  /* A GMP pop that left before its default pop, or a push that left
   * after it: the default push's stack is put back as the pops would
   * have left it. */
  if (gmp_depth > outside) {
    if (outside < QK_GMP_STACK_DEPTH) qk_gmp_switch(gmp_saved[outside]);
    gmp_depth = outside;
  }
}

/* ----------------------------------------------------------- life cycle */

/* Heaps 0 and 1 hold one open scope; the engine is wired to them. */
static void wire_runtime(void) {
  alg_verb = 1;
  time_verb = 1;
  bfr_set_run_precision(QK_RUN_PREC);
  init_infos();
  qkgc_init_gc();
  qk3_set_default_io();
  qk3_internal_reset();
  qk3_set_verbose_level((u32)alg_verb);
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
}

/* The heaps of a first initialisation, those of an earlier one given
 * back first. */
static void close_heaps(void);
static void drop_heaps(void);
static void open_heaps(void) {
  if (qk_initialised) close_heaps();
  /* no object is made until the heaps are */
  qk_life_busy(1);
  qk_default_heap = &_qk_global_heaps[0];
  init_qk_heap(qk_default_heap);
  init_qk_heap(qk_temp_heap);
  mark_heap(qk_default_heap);
  mark_heap(qk_temp_heap);
  qk_initialised = 1;
}

/* The rest of the initialisation, on the heaps just opened: every
 * object of the life-cycle table made, below the outer scope's mark. */
static void wire_kernel(void) {
  QK_OUTFILE = QK_OUTFILE_QK;
  QK_STDERR = stderr;
  wire_runtime();
  qk_life_make(QK_LIFE_HEAPS);
  qk_init_solver_state();
  unmark_heap(qk_default_heap);
  mark_heap(qk_default_heap);
  qk_needs_reset = 0;
  qk_ring_in_use = 0;
  qk_life_busy(0);
}

/* The heaps, then the rest inside a bracket of kind (opened once the
 * heaps exist: the kernel's GMP functions need them). Heaps that cannot
 * be made, or a kernel that cannot be wired on them, leave none: the
 * kernel is not initialised and qk_error says why. */
static void init_kernel(const char *door, qk_bracket kind) {
  /* another thread may have taken the kernel since the door let this one in */
  if (!qk_kernel_thread_claim()) {
    qk_door_refuse("%s" QK_OTHER_THREAD, door);
    return;
  }
  auto init = [kind] {
    open_heaps();
    qk_enter(kind);
    /* Without a GMP bracket (internal_init_qk(1), which qk_init_qk calls
     * inside its own) the functions in force may be the host's: the
     * kernel's objects go to its default heap all the same, else the
     * next init or reset would leave them behind. */
    const qk_gmp_functions was = qk_gmp_now();
    const int switched = kind == QK_BRACKET_NONE && !qk_gmp_on_kernel_heaps(&was);
    if (switched) qk_gmp_switch(kernel_gmp);
    wire_kernel();
    if (switched) qk_gmp_switch(was);
    qk_leave();
  };
  if (!qk_door_protect(QK_BRACKET_NONE, init)) drop_heaps();
  qk_life_busy(0);
}

void internal_init_qk(int flag) {
  if (!QK_DOOR(QK_DOOR_NOTHING | QK_DOOR_IDLE)) return;
  /* the solver state's numbers go to the default heap whatever GMP's
   * functions were (init_kernel) */
  init_kernel(__func__, flag == 0 ? QK_BRACKET_ALLOC : QK_BRACKET_NONE);
}

void qk_init_qk(void) {
  if (QK_DOOR(QK_DOOR_NOTHING | QK_DOOR_IDLE)) init_kernel(__func__, QK_BRACKET_GMP);
}

/* The door's work, also a reset's. */
static void init_internal_vars(void) { qk_door_protect(QK_BRACKET_ALLOC, qk_init_solver_state); }

/* The objects of the life-cycle table cleared, then both heaps given
 * back: until the objects are made again the doors to them refuse the
 * hooks the work meets. */
static void free_heaps(void) {
  qk_life_busy(1);
  qk_life_clear();
  /* A reset while the default heap points at record 1 must still reset
   * record 0. */
  qk_default_heap = &_qk_global_heaps[0];
  free_heap(qk_default_heap);
  free_heap(qk_temp_heap);
}

static void reset_kernel(void) {
  free_heaps();
  init_qk_heap(qk_default_heap);
  init_qk_heap(qk_temp_heap);
  mark_heap(qk_default_heap);
  mark_heap(qk_temp_heap);
  wire_runtime();
  /* After the engine's collection, so that the buffer and the rings stay
   * below the outer scope's mark. The pp ring has no variables until the
   * host or the data-file reader sets it again. */
  qk_life_make(QK_LIFE_HEAPS);
  unmark_heap(qk_default_heap);
  mark_heap(qk_default_heap);
  init_internal_vars();
  /* The same random forms after every reset: a run repeats. */
  qk_zd_rand_seed(QK_ZD_RAND_SEED);
  qk_needs_reset = 0;
  qk_ring_in_use = 0;
  qk_life_busy(0);
}

void qk_reset_all(void) {
  if (!QK_DOOR(QK_DOOR_HEAPS | QK_DOOR_IDLE)) return;
  /* heaps that cannot be made again leave none, as after qk_free_memory */
  if (!qk_door_protect(QK_BRACKET_ALLOC, reset_kernel)) drop_heaps();
  qk_life_busy(0);
}

/* After a failure the objects lie in released memory: refused, the
 * failure's text kept, until qk_reset_all makes them again. */
void qk_init_internal_vars(void) {
  if (QK_DOOR(QK_DOOR_OBJECTS | QK_DOOR_IDLE)) init_internal_vars();
}

/* GMP's functions that allocate on the kernel's heaps, those in force and
 * those a push saved for its pop, give way to GMP's own: a host's
 * integers never run on heaps that are gone. */
static void gmp_off_kernel_heaps(void) {
  const qk_gmp_functions now = qk_gmp_now(), own = qk_gmp_own();
  if (qk_gmp_on_kernel_heaps(&now)) qk_gmp_switch(own);
  for (u32 i = 0; i < gmp_depth && i < QK_GMP_STACK_DEPTH; i++)
    if (qk_gmp_on_kernel_heaps(&gmp_saved[i])) gmp_saved[i] = own;
}

static void close_heaps(void) {
  qk_initialised = 0;
  qk_needs_reset = 1;
  qk_ring_in_use = 0;
  free_heaps();
}

/* The heaps given back, none made again: the kernel belongs to no
 * thread until the next qk_init_qk. */
static void drop_heaps(void) {
  gmp_off_kernel_heaps();
  close_heaps();
  gmp_set_open = 0;
  qk_kernel_thread_release();
}

void qk_free_memory(void) {
  /* the thread that held the kernel ended: the caller takes it to free it */
  if (qk_kernel_owner_ended()) qk_kernel_thread_claim();
  if (!QK_DOOR(QK_DOOR_HEAPS | QK_DOOR_IDLE)) return;
  drop_heaps();
  qk_life_busy(0);
}

/* After the engine's collection, so that the buffer stays below the
 * outer scope's mark. */
void qk_import_buff_make(void) {
  qk_import_buff_release();
  _qk_import_buff = (char *)qk_alloc(QK_IMPORT_BUFF_SIZE, qk_default_heap);
  _qk_import_buff_size = QK_IMPORT_BUFF_SIZE;
  _qk_import_buff[0] = '\0';
}

void qk_import_buff_release(void) {
  if (import_buff_malloced) free(_qk_import_buff);
  import_buff_malloced = 0;
  _qk_import_buff = NULL;
  _qk_import_buff_size = 0;
}

char *qk_import_buff_reserve(u64 n) {
  if (n <= _qk_import_buff_size) return _qk_import_buff;
  char *b = (char *)malloc(n);
  if (b == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  if (import_buff_malloced) free(_qk_import_buff);
  import_buff_malloced = 1;
  _qk_import_buff = b;
  _qk_import_buff_size = n;
  return b;
}

/* The hooks that a call of the host meets outside any door's protected
 * work (the push of qk_set_gmp_alloc, the pop of qk_restore_gmp_alloc,
 * the pop of a stop outside a command) meet it as a door's work all the
 * same, in a hold of the kernel: they may read, and nothing else. The
 * call of the hook is the call's own bracket: the default push or pop it
 * stands for is served. */
enum lone_gmp { LONE_SET_PUSH, LONE_POP };
template <class F>
static void lone_gmp_work(lone_gmp what, F call) {
  auto work = [&] {
    const u32 before = qk_door_work_enter(0);
    gmp_lone = {true, what == LONE_SET_PUSH, what == LONE_SET_PUSH ? gmp_depth : gmp_depth > 0 ? gmp_depth - 1 : 0};
    qk_run_bracket(1);
    call();
    qk_run_bracket(-1);
    gmp_lone.active = false;
    qk_door_work_leave(before);
  };
  qk_hold_call(work);
}

void qk_set_gmp_alloc(void) {
  if (!QK_DOOR(QK_DOOR_HEAPS | QK_DOOR_IDLE)) return;
  if (gmp_set_open++ == 0) qk_host_gmp_note(qk_gmp_now());
  lone_gmp_work(LONE_SET_PUSH, [] { push_gmp_alloc_fnct(QK_gmpalloc_std, QK_gmprealloc_std, QK_gmpfree_std); });
}
/* Without heaps too: a pop only puts back what a push saved, the host's
 * own functions among them after qk_free_memory. */
void qk_restore_gmp_alloc(void) {
  if (!QK_DOOR(QK_DOOR_PUSHES | QK_DOOR_IDLE)) return;
  if (gmp_set_open > 0) gmp_set_open--;
  lone_gmp_work(LONE_POP, [] { pop_gmp_alloc_fnct(); });
}

char *qk_get_import_buff(void) {
  if (!QK_DOOR(QK_DOOR_READ_OBJECTS)) return NULL;
  return qk_door_protect(QK_BRACKET_LIGHT, (char *)NULL, [] { return _qk_import_buff; });
}

/* ------------------------------------------------------------- settings */

void set_qk_output(qk_outfile_fn f) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] { QK_OUTFILE = f ? f : QK_OUTFILE_QK; });
}

void set_qk_default_output(void) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] { QK_OUTFILE = QK_OUTFILE_QK; });
}

void set_qk_check_interrupt(void (*f)(void)) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] {
    qkgc_check_interrupt = f ? f : default_qkgc_check_interrupt;
    qk_check_interrupt = f ? f : default_qk_check_interrupt;
  });
}

void set_qk_verbose(i32 v) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] {
    time_verb = v;
    alg_verb = v;
    qk3_set_verbose_level((u32)v);
  });
}

void set_qk_dont_use_signal(void) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] { qk_uses_signal = 0; });
}

void qk_infos(void) {
  if (!QK_DOOR(QK_DOOR_READ_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] { qk_version(QK_STDERR); });
}

u32 get_qk_hybrid_limit(void) { return QK_DOOR(QK_DOOR_READ_HEAPS) ? qk_usp_max_prec : 0; }

void set_qk_hybrid_limit(u32 n) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] { qk_usp_max_prec = n; });
}


/* ------------------------------------------------- interrupt and output */

/* While a protected call's recovery point is not armed (its bracket's
 * pushes, its pops), a stop asked on the kernel's thread is held here,
 * and taken by qk_protect once it can end the call. */
static u32 stop_hold = 0;
static i32 held_code = 0;
static void *held_data = NULL;

u32 qk_stop_hold(u32 hold) {
  const u32 before = stop_hold;
  stop_hold = hold;
  return before;
}

void qk_stop_clear(void) {
  held_code = 0;
  held_data = NULL;
  __atomic_store_n(&qkgc_pending_stop, 0, __ATOMIC_RELEASE);
}

i32 qk_stop_held(void) {
  const i32 code = held_code;
  held_code = 0;
  if (code != 0) QK_OUTFILE(QK_STDERR, "\nInterrupt with data = %p", held_data);
  return code;
}

/* Set while the output function writes an engine's message, which the
 * engine writes under its lock. */
static thread_local u32 engine_writing = 0;

void qk_interrupt(i32 code, void *data) {
  /* A worker of the running command leaves through its own trap; any
   * other thread only asks: the run stops at its next interrupt point,
   * in its own thread. The heaps are never touched from here. So does
   * the output function while it writes an engine's message: a jump
   * would leave the engine's lock held. */
  if ((qk_thread_trap_get() == NULL && qk_on_other_thread()) || engine_writing > 0) {
    stop_data.store(data, std::memory_order_relaxed);
    qkgc_ask_stop(code >= 1 ? code : QK_FAIL_FATAL);
    return;
  }
  /* a call of the kernel's was left by a jump: no recovery point to
   * jump to, the kernel already stopped */
  if (qk_hold_left_by_jump()) {
    qk_run_abandon();
    return;
  }
  /* a hook of a run or of a door's work stops it: the door of the stop
   * is open to it */
  if (qk_run_now().kind == QK_RUN_NONE && !qk_door_working() && !QK_DOOR(QK_DOOR_HEAPS)) return;
  if (stop_hold > 0) {
    /* the work goes on until its recovery point can end it */
    if (held_code == 0) {
      held_code = code >= 1 ? code : QK_FAIL_FATAL;
      held_data = data;
    }
    return;
  }
  /* Under a recovery point (a run's, a protected call's, a worker's
   * trap) qk_abort does not return. */
  if (qk_env_jmp_armed || qk_thread_trap_get() != NULL) {
    QK_OUTFILE(QK_STDERR, "\nInterrupt with data = %p", data);
    qk_abort(code);
  }
  /* Outside any, the stop is the call's own work, in a hold of the
   * kernel, which the hooks it meets (the output function, the pop) may
   * only read. */
  auto stop = [&] {
    const u32 work = qk_door_work_enter(0);
    QK_OUTFILE(QK_STDERR, "\nInterrupt with data = %p", data);
    qk_abort(code);
    /* No command runs: the heaps are reset, every default object is gone. */
    qk_set_error_from_code(code);
    qk_life_failed();
    qk_door_work_leave(work);
  };
  qk_hold_call(stop);
  if (code < 0 && data != NULL) {
    lone_gmp_work(LONE_POP, [] { pop_gmp_alloc_fnct(); });
    /* a refused call of the pop's hook wrote its own text */
    qk_set_error_from_code(code);
  }
}

void qk_take_stop(i32 code) {
  void *data = stop_data.load(std::memory_order_relaxed);
  /* a worker's message would race with the others' */
  if (qk_on_kernel_thread()) QK_OUTFILE(QK_STDERR, "\nInterrupt with data = %p", data);
  qk_abort(code);
}

void QK3_OUT_2_QK_OUT(FILE *stream, const char *text) {
  engine_writing++;
  QK_OUTFILE(stream, "%s", text);
  engine_writing--;
}

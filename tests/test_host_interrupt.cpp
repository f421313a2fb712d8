/* The interrupt entry from every thread and at every time, null hooks,
 * and the doors of a kernel that is not initialised. */
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <ucontext.h>

#include <atomic>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "QKExport/qk_commands.h"
#include "QKExport/qk_run.h"
#include "constraint_test_util.h"
#include "qk_test_util.h"
#include "polynomials/sp_conv.h"
#include "runtime/qkerror.h"
#include "qk3/qk3_runtime.h"

namespace {

struct HostInterrupt : ::testing::Test {
  OutputCapture out;
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override {
    set_qk_check_interrupt(nullptr);
    qk_reset_all();
  }
};

/* S := sum c[i] x^i. */
void load_up(const std::vector<long> &c) {
  dup_bz P;
  dup_bz_init_d(&P, (u32)c.size());
  for (size_t i = 0; i < c.size(); i++) mpz_set_si(&P.coeffs[i], c[i]);
  dup_bz_2_sup_bz(qk_get_default_up(), &P);
}

/* A dense polynomial of degree 800 with small random coefficients. */
void load_degree_800() {
  std::mt19937 gen(800);
  std::uniform_int_distribution<long> d(-100, 100);
  std::vector<long> c(801);
  for (long &x : c) x = d(gen);
  c[800] = 1;
  c[0] = -1;
  load_up(c);
}

void load_degree_800_and_isolate() {
  load_degree_800();
  qk_run_algo("UISOLE");
}

bool ask_returned;
void ask_from_another_thread(i32 code) {
  ask_returned = false;
  std::thread t([code] {
    qk_interrupt(code, nullptr);
    ask_returned = true;
  });
  t.join();
}

/* Another thread asks while the command runs (here while the run waits in
 * its interrupt check, so that the ask surely falls inside the run): the
 * call returns, and the run stops at a later interrupt point in its own
 * thread, with the code's text. */
TEST_F(HostInterrupt, AnotherThreadOnlyAsksTheRunToStop) {
  const struct {
    i32 code;
    const char *error;
  } cases[] = {{1000, "USER STOP by Maple"}, {2, "Fatal Error in QK"}, {0, "Fatal Error in QK"}};
  for (const auto &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    load_degree_800();
    static int calls;
    static i32 code;
    calls = 0;
    code = c.code;
    set_qk_check_interrupt([] {
      if (++calls == 50) ask_from_another_thread(code);
    });
    OutputCapture::text.clear();
    qk_run_algo("UISOLE");
    set_qk_check_interrupt(nullptr);
    EXPECT_TRUE(ask_returned);
    /* the message comes from the run's thread, when it takes the stop */
    EXPECT_EQ(OutputCapture::text.rfind("\nInterrupt with data = ", 0), 0u);
    EXPECT_STREQ(qk_get_error(), c.error);
    expect_next_command_runs();
  }
}

/* With no command running another thread's ask is dropped: the heaps and
 * the default objects stay, and no later run takes it. */
TEST_F(HostInterrupt, AskWithoutARunningCommandIsDropped) {
  load_up({-2, 0, 1});
  i32 depth = _qk_global_heaps[0].depth;
  ask_from_another_thread(1000);
  EXPECT_EQ(_qk_global_heaps[0].depth, depth);
  EXPECT_STREQ(qk_get_error(), "OK");
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u);
}

/* From the kernel's thread outside a run the entry resets the heaps: the
 * imported polynomial is gone, so the next command is refused with the
 * code's text until qk_reset_all. */
TEST_F(HostInterrupt, OutsideARunTheNextCommandWaitsForAReset) {
  const struct {
    i32 code;
    const char *error;
  } cases[] = {{1000, "USER STOP by Maple"}, {1, "QK RECIEVED a KILL SIGNAL"}, {0, "Fatal Error in QK"}};
  for (const auto &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    load_up({-2, 0, 1});
    qk_interrupt(c.code, nullptr);
    EXPECT_STREQ(qk_get_error(), c.error);
    static int ran;
    ran = 0;
    static const qk_fnct_row row = {"T", qk_read_none, [] { ran = 1; }, qk_read_none, qk_write_none};
    qk_run_row("T", &row, 0);
    qk_run_algo("UISOLE");
    EXPECT_EQ(ran, 0);
    EXPECT_STREQ(qk_get_error(), c.error);
    expect_next_command_runs();
  }
}

/* A null hook is the default one, for every setter. */
TEST_F(HostInterrupt, NullHooksAreTheDefaults) {
  set_qk_check_interrupt(nullptr);
  set_qk_output(nullptr);
  set_push_gmp_alloc_fnct(nullptr);
  set_pop_gmp_alloc_fnct(nullptr);
  set_push_error_fnct(nullptr);
  set_pop_error_fnct(nullptr);
  EXPECT_TRUE(QK_OUTFILE == QK_OUTFILE_QK);
  EXPECT_TRUE(qkgc_check_interrupt == default_qkgc_check_interrupt);
  EXPECT_TRUE(qk_check_interrupt == default_qk_check_interrupt);
  void *(*a)(size_t);
  void *(*r)(void *, size_t, size_t);
  void (*f)(void *, size_t);
  mp_get_memory_functions(&a, &r, &f);
  expect_next_command_runs();
  void *(*a1)(size_t);
  void *(*r1)(void *, size_t, size_t);
  void (*f1)(void *, size_t);
  mp_get_memory_functions(&a1, &r1, &f1);
  EXPECT_TRUE(a1 == a && r1 == r && f1 == f) << "pushes and pops balance";
}

/* After qk_free_memory (as before qk_init_qk) nothing runs over the
 * missing heaps: each door refuses with its text; qk_init_qk brings the
 * kernel back. */
TEST_F(HostInterrupt, CallsAfterFreeAreRefused) {
  load_up({-2, 0, 1});
  qk_free_memory();
  const char *text = "QK not initialised: call qk_init_qk";
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), text);
  strcpy(qk_get_error(), "");
  qk_reset_all();
  EXPECT_STREQ(qk_get_error(), text);
  strcpy(qk_get_error(), "");
  qk_interrupt(1000, nullptr);
  EXPECT_STREQ(qk_get_error(), text);
  qk_export_mark();
  qk_export_collect();
  qk_export_preserve_grob();
  qk_export_unmark();
  ask_from_another_thread(1000);
  qk_init_qk();
  /* qk_free_memory put GMP's own functions back: the tests' own */
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  expect_next_command_runs();
}

/* ------------------------------------- calls from a hook while a command runs */

/* A call a hook makes: refused while a command runs, with "<name> refused
 * while a command runs" and its refusal value. idle: refused to the
 * Groebner engine too (it frees, resets, re-initialises or runs). */
struct HookCall {
  const char *name;
  bool idle;
  /* makes the call; true when it returned its refusal value */
  bool (*call)();
};

const HookCall kHookCalls[] = {
    {"qk_free_memory", true, [] { return (qk_free_memory(), true); }},
    {"qk_reset_all", true, [] { return (qk_reset_all(), true); }},
    {"qk_init_qk", true, [] { return (qk_init_qk(), true); }},
    {"internal_init_qk", true, [] { return (internal_init_qk(0), true); }},
    {"qk_init_internal_vars", true, [] { return (qk_init_internal_vars(), true); }},
    /* no root of x^2-2 in [0, 1]: served, it would answer in the place of the command */
    {"qk_run_algo", true, [] { return (qk_run_algo("UISOLE01"), true); }},
    {"compute_groebner_drl_int", true, [] { return compute_groebner_drl_int() == 0; }},
    {"qk_set_gmp_alloc", true, [] { return (qk_set_gmp_alloc(), true); }},
    {"qk_restore_gmp_alloc", true, [] { return (qk_restore_gmp_alloc(), true); }},
    {"set_push_gmp_alloc_fnct", true, [] { return (set_push_gmp_alloc_fnct(nullptr), true); }},
    {"set_qk_output", false, [] { return (set_qk_output(nullptr), true); }},
    {"qk_export_collect", false, [] { return qk_export_collect() == 0; }},
    {"qk_export_unmark", false, [] { return qk_export_unmark() == 0; }},
    {"qk_import_uppring", false, [] { return (qk_import_uppring("y"), true); }},
    /* the running command's input emptied through its getter */
    {"qk_reinit_list_mon_upp_bz", false, [] { return (qk_reinit_list_mon_upp_bz(qk_get_default_up()), true); }},
    {"qk_export_new_gmp", false, [] { return qk_export_new_gmp() == nullptr; }},
    {"set_qk_precisol", false, [] { return (set_qk_precisol(3), true); }},
};

/* What the hook saw of its one call. */
struct HookSeen {
  const HookCall *call;
  std::atomic<bool> armed{false}, done{false};
  bool refused = false;
  std::string text;
  /* only a worker thread of the command makes the call */
  bool from_worker = false;
  std::thread::id kernel;
};
HookSeen seen;

/* The call, once, from the first hook that meets the command. */
void hook_fires() {
  if (seen.from_worker && std::this_thread::get_id() == seen.kernel) return;
  if (!seen.armed.exchange(false)) return;
  seen.refused = seen.call->call();
  seen.text = qk_get_error();
  seen.done = true;
}

int out_hook(FILE *, const char *, ...) {
  hook_fires();
  return 0;
}
void push_gmp_hook(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  default_push_gmp_alloc_fnct(a, r, f);
  hook_fires();
}
void pop_gmp_hook() {
  hook_fires();
  default_pop_gmp_alloc_fnct();
}
/* GMP's functions of the kernel, wrapped by the host in its push */
void *(*inner_alloc)(size_t);
void *(*inner_realloc)(void *, size_t, size_t);
void (*inner_free)(void *, size_t);
void *alloc_hook(size_t n) {
  hook_fires();
  return inner_alloc(n);
}
void *realloc_hook(void *p, size_t o, size_t n) {
  hook_fires();
  return inner_realloc(p, o, n);
}
void free_hook(void *p, size_t n) {
  hook_fires();
  inner_free(p, n);
}
void push_wrapping_gmp(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  default_push_gmp_alloc_fnct(a, r, f);
  mp_get_memory_functions(&inner_alloc, &inner_realloc, &inner_free);
  if (inner_alloc != alloc_hook) mp_set_memory_functions(alloc_hook, realloc_hook, free_hook);
}
/* The Groebner engine leaves the system, already its reduced basis. */
void engine_hook() { hook_fires(); }

/* A hook of the host: installed, then every hook back to the default. */
struct Hook {
  const char *name;
  void (*install)();
};
void remove_hooks() {
  set_qk_check_interrupt(nullptr);
  set_qk_output(OutputCapture::capture);
  set_push_gmp_alloc_fnct(nullptr);
  set_pop_gmp_alloc_fnct(nullptr);
  set_push_error_fnct(nullptr);
  set_pop_error_fnct(nullptr);
  set_qk_groebner(nullptr);
}
const Hook kHooks[] = {
    {"interrupt check", [] { set_qk_check_interrupt(hook_fires); }},
    {"output", [] { set_qk_output(out_hook); }},
    {"push of GMP's functions", [] { set_push_gmp_alloc_fnct(push_gmp_hook); }},
    {"pop of GMP's functions", [] { set_pop_gmp_alloc_fnct(pop_gmp_hook); }},
    {"push of the error hook", [] { set_push_error_fnct([](void *) { hook_fires(); }); }},
    {"pop of the error hook", [] { set_pop_error_fnct(hook_fires); }},
    {"GMP's allocation", [] { set_push_gmp_alloc_fnct(push_wrapping_gmp); }},
};

/* The host's own GMP functions (the kernel's, called through its own
 * addresses): a push a hook leaves open, or a pop too many, shows. */
void *host_alloc(size_t n) { return QK_gmpalloc(n); }
void *host_realloc(void *p, size_t o, size_t n) { return QK_gmprealloc(p, o, n); }
void host_free(void *p, size_t n) { QK_gmpfree(p, n); }

struct HostHooks : HostInterrupt {
  void SetUp() override {
    HostInterrupt::SetUp();
    mp_set_memory_functions(host_alloc, host_realloc, host_free);
  }
  void TearDown() override {
    seen.armed = false;
    seen.from_worker = false;
    remove_hooks();
    if (!qk_initialised) qk_init_qk();
    mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
    HostInterrupt::TearDown();
  }
};

/* x^2 - 2 in the univariate input (or as a system of one variable); the
 * run's messages on, for the output hook. */
void load_x2m2(bool system) {
  qk_reset_all();
  set_qk_verbose(1);
  set_qk_output(OutputCapture::capture);
  if (!system) {
    ct_x2m2(qk_get_default_up());
    return;
  }
  qk_init_ppring_nb(1, "DRL");
  qk_import_ppring_var(0, "x");
  ct_append_square_plus(0, -2);
}


/* What the host set before the command, which a hook's call must leave:
 * GMP's functions, the output function, the precision, the univariate
 * ring's name. */
struct HostSettings {
  void *(*alloc)(size_t);
  void *(*realloc)(void *, size_t, size_t);
  void (*free)(void *, size_t);
  qk_outfile_fn out;
  i32 precisol;
  std::string uvar;
  static HostSettings now() {
    HostSettings h;
    mp_get_memory_functions(&h.alloc, &h.realloc, &h.free);
    h.out = QK_OUTFILE;
    h.precisol = get_qk_precisol();
    const char *v = qk_export_uppring_var();
    h.uvar = v != nullptr ? v : "";
    return h;
  }
  /* ring: whether the command keeps the ring's name ("SISOLE" names it
   * after the system's variable) */
  void expect_kept(const std::string &what, bool ring = true) const {
    const HostSettings h = now();
    EXPECT_TRUE(h.alloc == alloc && h.realloc == realloc && h.free == free) << what << ": GMP's functions";
    EXPECT_TRUE(h.out == out) << what << ": the output function";
    EXPECT_EQ(h.precisol, precisol) << what;
    if (ring) {
      EXPECT_EQ(h.uvar, uvar) << what;
    }
  }
};

/* run(), the hook making call c once; what the host set kept. */
template <class F>
auto run_with_call(const HookCall &c, const std::string &what, bool ring, F run) {
  const HostSettings before = HostSettings::now();
  seen.call = &c;
  seen.done = false;
  seen.armed = true;
  auto r = run();
  seen.armed = false;
  before.expect_kept(what, ring);
  return r;
}

/* What the hook's call must have given; while: what ran. */
void expect_refused(const std::string &what, const char *while_ = "a command runs") {
  ASSERT_TRUE(seen.done) << what << ": the hook made no call while " << while_;
  EXPECT_TRUE(seen.refused) << what << ": not the refusal value";
  EXPECT_EQ(seen.text, std::string(seen.call->name) + " refused while " + while_) << what;
}

/* Each call that frees, resets, re-initialises, runs, or writes what the
 * running command reads, made from each hook while "UISOLE" runs on
 * x^2-2: refused with its text and value, and the command gives its two
 * boxes, the hooks balanced; the kernel runs on. */
TEST_F(HostHooks, CallsFromAHookWhileACommandRunsAreRefused) {
  for (const Hook &h : kHooks)
    for (const HookCall &c : kHookCalls) {
      const std::string what = std::string(h.name) + " calls " + c.name;
      load_x2m2(false);
      const i32 depth = qk_default_heap->depth;
      h.install();
      run_with_call(c, what, true, [] { return (qk_run_algo("UISOLE"), 0); });
      remove_hooks();
      expect_refused(what);
      ASSERT_TRUE(qk_initialised) << what;
      expect_sqrt2_boxes(what);
      EXPECT_EQ(qk_bracket_depth(), 0u) << what;
      EXPECT_EQ(qk_default_heap->depth, depth) << what << ": the command's scope left open";
    }
  expect_next_command_runs();
}

/* A door of the host whose work runs under a bracket, outside any
 * command; check: its own result right, after a hook's refused call. */
struct DoorWork {
  const char *name;
  /* the hooks that meet its work (indices in kHooks: 0 the interrupt
   * check, 1 the output, 2 to 5 the bracket's, 6 GMP's allocation) */
  std::vector<int> hooks;
  void (*run)();
  void (*check)(const std::string &what);
};

void PrintTo(const DoorWork &d, std::ostream *os) { *os << d.name; }

bz_t *door_z;
char door_text[64];
const DoorWork kDoorWorks[] = {
    {"qk_export_new_gmp", {2, 3, 4, 5}, [] { door_z = qk_export_new_gmp(); },
     [](const std::string &what) {
       ASSERT_TRUE(door_z != nullptr) << what;
       qk_import_bz_i(door_z, -7);
       EXPECT_EQ(mpz_cmp_si(door_z, -7), 0) << what;
     }},
    {"qk_import_bz_str", {2, 3, 4, 5, 6}, [] { qk_import_bz_str(door_z, "-123456789012345678901234567890"); },
     [](const std::string &what) {
       EXPECT_STREQ(mpz_get_str(door_text, 10, door_z), "-123456789012345678901234567890") << what;
     }},
    {"qk_reset_all", {0, 2, 3, 4, 5, 6}, [] { qk_reset_all(); },
     [](const std::string &what) {
       EXPECT_FALSE(qk_needs_reset) << what;
       EXPECT_EQ(qk_export_list_mon_upp_bz_nb(qk_get_default_up()), 0u) << what << ": the input left";
     }},
    /* the version text through the output function */
    {"qk_infos", {1, 4, 5}, [] { qk_infos(); },
     [](const std::string &what) { EXPECT_FALSE(qk_needs_reset) << what; }},
    /* the host's own push and pop of GMP's functions: the kernel's in
     * force between them, the host's after */
    {"qk_set_gmp_alloc", {2, 3}, [] {
       qk_set_gmp_alloc();
       void *(*a)(size_t);
       mp_get_memory_functions(&a, nullptr, nullptr);
       door_z = a == QK_gmpalloc ? door_z : nullptr;
       qk_restore_gmp_alloc();
     },
     [](const std::string &what) { EXPECT_TRUE(door_z != nullptr) << what << ": not the kernel's functions"; }},
    /* a stop outside a command: its message, and the pop it makes (code
     * below 0, data given) of the host's push */
    {"qk_interrupt", {1, 3}, [] {
       qk_set_gmp_alloc();
       qk_interrupt(-1, &door_z);
     },
     [](const std::string &what) {
       EXPECT_TRUE(qk_needs_reset) << what;
       EXPECT_STREQ(qk_get_error(), "Fatal Error in QK") << what;
     }},
};

/* Each call that writes, frees, resets, re-initialises, runs or replaces
 * a bracket hook, made from each hook that meets a door's work outside a
 * command: refused with its text and value, the door's own result
 * right, the host's settings and the brackets balanced. */
struct HostHookDoors : HostHooks, ::testing::WithParamInterface<DoorWork> {};

TEST_P(HostHookDoors, CallsFromAHookDuringTheWorkAreRefused) {
  const DoorWork &d = GetParam();
  for (int k : d.hooks)
    for (const HookCall &c : kHookCalls) {
      const std::string what = std::string(kHooks[k].name) + " calls " + c.name + " in " + d.name;
      load_x2m2(false);
      door_z = qk_export_new_gmp();
      mpz_set_si(door_z, 5);
      kHooks[k].install();
      run_with_call(c, what, false, [&d] { return (d.run(), 0); });
      /* the hook's refusal was the hook's: the call's text is its own */
      if (strcmp(d.name, "qk_interrupt") != 0) {
        EXPECT_STREQ(qk_get_error(), "OK") << what;
      }
      remove_hooks();
      expect_refused(what, "a kernel call runs");
      ASSERT_TRUE(qk_initialised) << what;
      d.check(what);
      EXPECT_EQ(qk_bracket_depth(), 0u) << what;
    }
  expect_next_command_runs();
}

INSTANTIATE_TEST_SUITE_P(Doors, HostHookDoors, ::testing::ValuesIn(kDoorWorks),
                         [](const ::testing::TestParamInfo<DoorWork> &i) { return std::string(i.param.name); });

/* The Groebner engine of "SISOLE" may import (its basis), but neither
 * free, reset nor re-initialise the kernel, nor run a command: those
 * calls are refused and the command answers. */
TEST_F(HostHooks, TheGroebnerEngineMayNotResetTheKernel) {
  for (const HookCall &c : kHookCalls) {
    if (!c.idle) continue;
    load_x2m2(true);
    set_qk_groebner(engine_hook);
    run_with_call(c, std::string("engine calls ") + c.name, false, [] { return (qk_run_algo("SISOLE"), 0); });
    remove_hooks();
    expect_refused(std::string("engine calls ") + c.name);
    ASSERT_TRUE(qk_initialised) << c.name;
    expect_sqrt2_boxes(std::string("engine calls ") + c.name);
  }
}

/* "RURBIV" on x^2 - 2, y^2 - 3. */
void run_rurbiv_on_two_squares() {
  ct_two_squares();
  qk_run_algo("RURBIV");
}

/* The interrupt check called from a worker thread of the bivariate
 * engine: every call of the table refused, and "RURBIV" gives the
 * components it gives without the hook. */
TEST_F(HostHooks, CallsFromAWorkerThreadAreRefused) {
  CT_SKIP_WITHOUT_WORKERS();
  CtWorkers workers(4);
  auto run = ct_rurbiv_on_two_squares;
  const std::string expected = run();
  ASSERT_EQ(expected.rfind("OK", 0), 0u) << expected;
  seen.from_worker = true;
  seen.kernel = std::this_thread::get_id();
  for (const HookCall &c : kHookCalls) {
    const std::string what = std::string("worker calls ") + c.name;
    set_qk_check_interrupt(hook_fires);
    const std::string got = run_with_call(c, what, true, run);
    remove_hooks();
    expect_refused(what);
    ASSERT_TRUE(qk_initialised) << c.name;
    EXPECT_EQ(got, expected) << c.name;
  }
  seen.from_worker = false;
}

/* The engine writes its messages under its lock, from its workers too: a
 * stop that the output function asks while it writes one ends the
 * command at its next interrupt point, as another thread's; a jump from
 * there would leave the lock held and the next message waiting for ever.
 * A stop at each of the engine's messages ("%s"), each in a child that
 * an alarm ends: the command ends with the stop's text, the next runs. */
std::atomic<int> engine_messages{0}, stop_at_message{0}, worker_message{0};
std::thread::id kernel_thread_id;
int stop_at_an_engine_message(FILE *, const char *format, ...) {
  if (strcmp(format, "%s") != 0) return 0;
  const int k = ++engine_messages;
  if (std::this_thread::get_id() != kernel_thread_id && worker_message == 0) worker_message = k;
  if (k == stop_at_message) qk_interrupt(1000, nullptr);
  return 0;
}

TEST_F(HostHooks, AStopFromTheOutputFunctionInTheEnginesMessagesEndsTheCommand) {
  CtWorkers workers(4);
  auto run = [] {
    qk_reset_all();
    set_qk_verbose(3);
    set_qk_output(stop_at_an_engine_message);
    engine_messages = 0;
    run_rurbiv_on_two_squares();
    return std::string(qk_get_error());
  };
  stop_at_message = 0;
  kernel_thread_id = std::this_thread::get_id();
  ASSERT_EQ(run(), "OK");
  const int n = engine_messages;
  ASSERT_GT(n, 0);
#ifdef QK_WITH_THREADS
  EXPECT_GT(worker_message, 0);
#endif
  /* the first messages, a worker's, some between, the last */
  std::set<int> at = {1, 2, worker_message, n};
  for (int k = 1; k < n; k += n / 8 + 1) at.insert(k);
  at.erase(0);
  for (int k : at) {
    pid_t pid = -1;
    const int fd = qk_fork_reporter(
        [&](int w) {
          alarm(20);
          stop_at_message = k;
          const std::string stopped = run();
          stop_at_message = 0;
          const std::string next = run();
          const char ends[2] = {(char)(stopped == "USER STOP by Maple"), (char)(next == "OK")};
          return write(w, ends, 2) == 2;
        },
        &pid);
    ASSERT_GE(fd, 0);
    char ends[2] = {0, 0};
    const ssize_t got = read(fd, ends, 2);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, 2) << "message " << k << " of " << n << ": the child ended without a report, status " << status;
    EXPECT_TRUE(ends[0]) << "message " << k << " of " << n << ": the stop did not end the command";
    EXPECT_TRUE(ends[1]) << "message " << k << " of " << n << ": the next command did not run";
  }
}

/* The address qk_get_error gives a hook inside a command: from the
 * command's end on it reads the command's text, a stop's among them. */
const char *kept_text = nullptr;
int stop_calls = 0;
void keep_then_stop() {
  if (kept_text == nullptr) kept_text = qk_get_error();
  if (++stop_calls == 5) qk_interrupt(1000, nullptr);
}

TEST_F(HostHooks, TheTextAHookKeptReadsTheCommandsEnd) {
  kept_text = nullptr;
  stop_calls = 0;
  load_degree_800();
  set_qk_check_interrupt(keep_then_stop);
  qk_run_algo("UISOLE");
  set_qk_check_interrupt(nullptr);
  ASSERT_NE(kept_text, nullptr);
  EXPECT_STREQ(qk_get_error(), "USER STOP by Maple");
  EXPECT_STREQ(kept_text, "USER STOP by Maple");
  /* and the next command's */
  kept_text = nullptr;
  stop_calls = -1000000;
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_check_interrupt(keep_then_stop);
  ct_x2m2(qk_get_default_up());
  qk_run_algo("UISOLE");
  set_qk_check_interrupt(nullptr);
  ASSERT_NE(kept_text, nullptr);
  EXPECT_STREQ(kept_text, "OK");
}

/* A hook that leaves the kernel by a jump of the host's (a longjmp to the
 * host's own setjmp, at its n-th call): the header asks a hook to return
 * or to call qk_interrupt. The kernel sees the jump at the next call, from
 * a frame above the hook's: the calls are refused with its text, until
 * qk_reset_all (or qk_free_memory and qk_init_qk) brings the kernel back;
 * qk_interrupt never jumps to the recovery point whose frame is gone.
 * Each kind in a child under an alarm: before the mend a later call
 * crashed (a jump to the gone frame) or waited for ever (the engine's
 * message lock left held). */
int quiet_output(FILE *, const char *, ...) { return 0; }
sigjmp_buf host_env;
std::atomic<int> hook_calls_left{0};
void jump_out() {
  if (--hook_calls_left == 0) siglongjmp(host_env, 1);
}
int jump_out_of_an_engine_message(FILE *, const char *format, ...) {
  if (strcmp(format, "%s") == 0 && std::this_thread::get_id() == kernel_thread_id) jump_out();
  return 0;
}

TEST_F(HostHooks, AHookThatLeavesByAJumpLeavesAKernelTheNextResetBringsBack) {
  kernel_thread_id = std::this_thread::get_id();
  const struct {
    const char *what;
    void (*install)();
    void (*run)();
    int at; /* the call that jumps */
    const char *after; /* the way back: "reset" or "free" */
  } cases[] = {
      {"the interrupt check in UISOLE", [] { set_qk_check_interrupt(jump_out); }, load_degree_800_and_isolate, 20,
       "reset"},
      {"the interrupt check in UISOLE, back by a free", [] { set_qk_check_interrupt(jump_out); },
       load_degree_800_and_isolate, 20, "free"},
      {"the output function in an engine message",
       [] {
         set_qk_verbose(3);
         set_qk_output(jump_out_of_an_engine_message);
       },
       run_rurbiv_on_two_squares, 3, "reset"},
      {"the error push of an import", [] { set_push_error_fnct([](void *) { jump_out(); }); },
       [] { qk_export_new_gmp(); }, 1, "reset"},
  };
  for (const auto &c : cases) {
    pid_t pid = -1;
    const int fd = qk_fork_reporter(
        [&](int w) {
          alarm(30);
          char r[5] = {0, 0, 0, 0, 0};
          qk_reset_all();
          set_qk_verbose(0);
          c.install();
          hook_calls_left = c.at;
          if (sigsetjmp(host_env, 1) == 0) {
            c.run();
            return false; /* the hook never jumped */
          }
          remove_hooks();
          /* [0] a call refused with the jump's text, [1] qk_interrupt
           * returned, [2] the way back taken, [3] x^2 - 2 answered right,
           * [4] a command of the engine ran */
          r[0] = qk_export_new_gmp() == nullptr && strcmp(qk_get_error(), QK_LEFT_BY_JUMP) == 0;
          qk_interrupt(1000, nullptr);
          r[1] = 1;
          if (strcmp(c.after, "free") == 0) {
            qk_free_memory();
            qk_init_qk();
          } else {
            qk_reset_all();
          }
          r[2] = strcmp(qk_get_error(), "OK") == 0;
          set_qk_verbose(0);
          ct_x2m2(qk_get_default_up());
          qk_run_algo("UISOLE");
          r[3] = strcmp(qk_get_error(), "OK") == 0 && qk_get_default_sols_eqs()->count == 2;
          qk_reset_all();
          set_qk_output(quiet_output);
          set_qk_verbose(3);
          run_rurbiv_on_two_squares();
          r[4] = strcmp(qk_get_error(), "OK") == 0;
          return write(w, r, 5) == 5;
        },
        &pid);
    ASSERT_GE(fd, 0);
    char r[5] = {0, 0, 0, 0, 0};
    const ssize_t got = read(fd, r, 5);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_EQ(got, 5) << c.what << ": the child ended without a report, status " << status;
    EXPECT_TRUE(r[0]) << c.what << ": a call after the jump was not refused with its text";
    EXPECT_TRUE(r[2]) << c.what << ": the way back did not end \"OK\"";
    EXPECT_TRUE(r[3]) << c.what << ": x^2 - 2 after the way back";
    EXPECT_TRUE(r[4]) << c.what << ": the engine after the way back";
  }
}

}  // namespace

namespace {

/* ---------------------------- a door's work meets a hook that reshapes it */

bz_t *big_z;
/* A door whose index or dimension is checked before its bracket, and a
 * call that would resize or re-initialise what the door then writes. */
struct ReshapeCase {
  const char *name;
  /* the hooks that meet its work (indices in kHooks) */
  std::vector<int> hooks;
  HookCall call;
  void (*setup)();
  i32 (*door)();
  void (*check)(const std::string &what);
};

void expect_entry_7(vect_bz *v, const std::string &what) {
  ASSERT_EQ(v->dim, 8u) << what << ": the vector resized";
  EXPECT_EQ(mpz_cmp(&v->elts[7], big_z), 0) << what;
}

const ReshapeCase kReshapes[] = {
    {"sep_vector",
     {2, 3, 4, 5, 6},
     {"qk_set_dim_sep_vector", true, [] { return qk_set_dim_sep_vector(1) == 0; }},
     [] { qk_set_dim_sep_vector(8); },
     [] { return qk_import_elt_vect_bz(qk_get_sep_vector(), big_z, 7); },
     [](const std::string &what) { expect_entry_7(qk_get_sep_vector(), what); }},
    {"constraints_dens",
     {2, 3, 4, 5, 6},
     {"qk_set_dim_constraints_dens", true, [] { return qk_set_dim_constraints_dens(1) == 0; }},
     [] { qk_set_dim_constraints_dens(8); },
     [] { return qk_import_elt_vect_bz(qk_get_constraints_dens(), big_z, 7); },
     [](const std::string &what) { expect_entry_7(qk_get_constraints_dens(), what); }},
    {"ppring",
     {2, 3, 4, 5},
     {"qk_init_ppring_nb", false, [] { return qk_init_ppring_nb(0, "DRL") == 0; }},
     [] { qk_init_ppring_nb(6, "DRL"); },
     [] { return qk_import_ppring_var(5, "u"); },
     [](const std::string &what) {
       ASSERT_EQ(qk_export_ppring_nb(), 6) << what;
       EXPECT_STREQ(qk_export_ppring_var(5), "u") << what;
     }},
};

void PrintTo(const ReshapeCase &c, std::ostream *os) { *os << c.name; }

struct HostHookReshapes : HostHooks, ::testing::WithParamInterface<ReshapeCase> {};

/* The resize or the new ring asked by each hook that meets the door's
 * work: refused with its text, and the door writes where it checked it
 * would, its value the one it gives without the hook. */
TEST_P(HostHookReshapes, AHookMayNotReshapeWhatTheDoorWrites) {
  const ReshapeCase &r = GetParam();
  for (int k : r.hooks) {
    const std::string what = std::string(kHooks[k].name) + " calls " + r.call.name;
    load_x2m2(false);
    big_z = qk_export_new_gmp();
    qk_import_bz_str(big_z, "-123456789012345678901234567890123456789");
    r.setup();
    kHooks[k].install();
    const i32 done = run_with_call(r.call, what, true, r.door);
    remove_hooks();
    expect_refused(what, "a kernel call runs");
    EXPECT_EQ(done, 1) << what;
    r.check(what);
    EXPECT_EQ(qk_bracket_depth(), 0u) << what;
  }
  expect_next_command_runs();
}

INSTANTIATE_TEST_SUITE_P(Doors, HostHookReshapes, ::testing::ValuesIn(kReshapes),
                         [](const ::testing::TestParamInfo<ReshapeCase> &i) { return std::string(i.param.name); });

/* ------------------------------- a stop asked before the recovery point */

/* A call whose bracket's hooks ask a stop before its recovery point is
 * armed (the pushes) or after it is put back (the pops); refused: its
 * refusal value. */
struct StoppedCall {
  const char *name;
  bool (*call)();
};

vect_bz *stop_v;
smp_bz *stop_P;
mon_pp_bz *stop_m;
const StoppedCall kStopped[] = {
    {"UISOLE", [] { return (qk_run_algo("UISOLE"), true); }},
    {"qk_dappend_list_mon_pp_bz", [] { return (qk_dappend_list_mon_pp_bz(stop_P, stop_m), true); }},
    {"qk_import_elt_vect_bz", [] { return qk_import_elt_vect_bz(stop_v, big_z, 1) == 0; }},
};

/* The stop is taken at the call's first protected point: the call ends
 * with the stop's text and its refusal value, the kernel waits for a
 * reset, and nothing ran over reset heaps (the sanitizers' part). */
TEST_F(HostHooks, AStopFromTheBracketEndsTheCall) {
  static const HookCall stop = {"qk_interrupt", false, [] { return (qk_interrupt(1000, nullptr), true); }};
  for (const StoppedCall &c : kStopped)
    for (int k : {2, 3, 4, 5}) {
      const std::string what = std::string(kHooks[k].name) + " stops " + c.name;
      load_x2m2(false);
      qk_init_ppring_nb(1, "DRL");
      qk_import_ppring_var(0, "x");
      big_z = qk_export_new_gmp();
      qk_import_bz_str(big_z, "98765432109876543210987654321");
      stop_v = qk_export_new_vect_bz(3);
      stop_P = qk_export_new_list_mon_pp_bz();
      stop_m = qk_export_new_mon_pp_bz();
      qk_dset_mon_pp_bz(stop_m, big_z, qk_export_new_pp());
      kHooks[k].install();
      seen.call = &stop;
      seen.done = false;
      seen.armed = true;
      const bool refused = c.call();
      seen.armed = false;
      remove_hooks();
      ASSERT_TRUE(seen.done) << what << ": no stop asked";
      EXPECT_TRUE(refused) << what;
      EXPECT_STREQ(qk_get_error(), "USER STOP by Maple") << what;
      EXPECT_TRUE(qk_needs_reset) << what;
      EXPECT_EQ(qk_bracket_depth(), 0u) << what;
    }
  expect_next_command_runs();
}

/* A failure's text outlives the hooks that follow it: a stop asked by a
 * push (taken once the call's recovery point is armed) or by a pop
 * (taken when its work is over), then the pops' hooks, or the stop's own
 * message, making a call they are refused. */
struct TextCase {
  const char *name;
  /* the hook that asks for the stop, the one that makes the call */
  void (*install)();
  void (*door)();
};

int text_hook_calls = 0;
std::string text_hook_seen;
void text_hook_resets() {
  text_hook_calls++;
  qk_reset_all();
  text_hook_seen = qk_get_error();
}
void text_hook_sets() {
  text_hook_calls++;
  qk_set_dim_sep_vector(1);
  text_hook_seen = qk_get_error();
}

int text_out_resets(FILE *, const char *, ...) {
  text_hook_resets();
  return 0;
}

const TextCase kTextCases[] = {
    {"push stops, pop sets",
     [] {
       set_push_error_fnct([](void *) { qk_interrupt(1000, nullptr); });
       set_pop_error_fnct(text_hook_sets);
     },
     [] { set_qk_hybrid_limit(100); }},
    {"push stops, GMP pop sets",
     [] {
       set_push_error_fnct([](void *) { qk_interrupt(1000, nullptr); });
       set_pop_gmp_alloc_fnct([] {
         default_pop_gmp_alloc_fnct();
         text_hook_sets();
       });
     },
     [] { (void)qk_export_new_gmp(); }},
    {"pop stops, the message resets",
     [] {
       set_pop_error_fnct([] { qk_interrupt(1000, nullptr); });
       set_qk_output(text_out_resets);
     },
     [] { (void)qk_export_new_gmp(); }},
};

TEST_F(HostHooks, AFailuresTextOutlivesTheHooksAfterIt) {
  for (const TextCase &c : kTextCases) {
    load_x2m2(false);
    set_qk_verbose(0);
    text_hook_calls = 0;
    text_hook_seen.clear();
    c.install();
    c.door();
    const std::string text = qk_get_error();
    remove_hooks();
    EXPECT_GT(text_hook_calls, 0) << c.name;
    EXPECT_NE(text_hook_seen.find(" refused while a kernel call runs"), std::string::npos)
        << c.name << ": " << text_hook_seen;
    EXPECT_EQ(text, "USER STOP by Maple") << c.name;
    EXPECT_TRUE(qk_needs_reset) << c.name;
    EXPECT_EQ(qk_bracket_depth(), 0u) << c.name;
  }
  expect_next_command_runs();
}

/* ------------------------------------- the engine and the setting vectors */

/* x^2 - y, y^2 - 2 (DRL), a reduced basis the engine leaves as it is. */
void load_x2my_y2m2() {
  qk_reset_all();
  set_qk_verbose(0);
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  const struct {
    long c;
    u32 x, y;
  } terms[2][2] = {{{1, 2, 0}, {-1, 0, 1}}, {{1, 0, 2}, {-2, 0, 0}}};
  for (const auto &p : terms) {
    smp_bz *P = qk_export_new_list_mon_pp_bz();
    for (const auto &t : p) {
      pp *cell = qk_export_new_pp();
      qk_set_pp_deg(cell, 0, t.x);
      qk_set_pp_deg(cell, 1, t.y);
      mpz_ptr z = qk_export_new_gmp();
      qk_import_bz_i(z, t.c);
      mon_pp_bz *m = qk_export_new_mon_pp_bz();
      qk_dset_mon_pp_bz(m, z, cell);
      qk_dappend_list_mon_pp_bz(P, m);
    }
    qk_dappend_list_smp_bz(qk_get_default_grob(), P);
  }
}

std::string engine_text;
/* The engine's settings of the separating vector: each refused with its
 * reason, which engine_text keeps. */
const struct {
  const char *name;
  void (*engine)();
  const char *text;
} kEngineSetters[] = {
    {"dimension 5", [] { engine_text = (qk_set_dim_sep_vector(5), qk_get_error()); },
     "qk_set_dim_sep_vector refused while a command runs"},
    {"(1, 3)",
     [] {
       qk_set_dim_sep_vector(2);
       mpz_ptr z = qk_export_new_gmp();
       mpz_set_si(z, 1);
       qk_import_elt_vect_bz(qk_get_sep_vector(), z, 0);
       mpz_set_si(z, 3);
       engine_text = (qk_import_elt_vect_bz(qk_get_sep_vector(), z, 1), qk_get_error());
     },
     "qk_import_elt_vect_bz refused while a command runs: it reads the vector"},
    {"denominators", [] { engine_text = (qk_set_dim_constraints_dens(4), qk_get_error()); },
     "qk_set_dim_constraints_dens refused while a command runs"},
};

/* "SISOLE" whose engine sets the vectors a command reads: the sets are
 * refused, and the command answers as "GISOLE" on the basis with the
 * host's vector (none, or (1, 5)), the vector it leaves the same too. */
TEST_F(HostHooks, TheEngineMayNotSetTheVectorsACommandReads) {
  auto answer = [] {
    return qk_get_error() + written_by([](FILE *f) {
             list_vect_ibfr_out(qk_get_default_sols_eqs(), f);
             vect_bz_out(qk_get_sep_vector(), f);
           });
  };
  auto load = [](bool host_vector) {
    load_x2my_y2m2();
    if (!host_vector) return;
    qk_set_dim_sep_vector(2);
    qk_import_bz_i(qk_get_sep_vector_elt(0), 1);
    qk_import_bz_i(qk_get_sep_vector_elt(1), 5);
  };
  for (bool host_vector : {false, true}) {
    load(host_vector);
    qk_run_algo("GISOLE");
    ASSERT_STREQ(qk_get_error(), "OK");
    const std::string expected = answer();
    for (const auto &s : kEngineSetters) {
      const std::string what = std::string(s.name) + (host_vector ? " over (1, 5)" : "");
      load(host_vector);
      set_qk_groebner(s.engine);
      engine_text.clear();
      qk_run_algo("SISOLE");
      remove_hooks();
      EXPECT_EQ(engine_text, s.text) << what;
      EXPECT_EQ(answer(), expected) << what;
    }
  }
}

}  // namespace

namespace {

/* ------------------------------------- a hook's jump out of a bracket */

/* The report of n bytes a child wrote on fd; false, a failure of the
 * case what with the child's exit status, when it wrote none. */
bool child_report(int fd, pid_t pid, char *r, ssize_t n, const std::string &what) {
  int status = -1;
  ssize_t got = -1;
  if (fd >= 0) {
    got = read(fd, r, (size_t)n);
    close(fd);
    status = 0;
    waitpid(pid, &status, 0);
  }
  if (got == n) return true;
  ADD_FAILURE() << what << ": the child ended without a report, status " << status;
  return false;
}

/* x^2 - 2 loaded and isolated: "OK" and its two roots. */
bool x2m2_answered() {
  set_qk_verbose(0);
  ct_x2m2(qk_get_default_up());
  qk_run_algo("UISOLE");
  return strcmp(qk_get_error(), "OK") == 0 && qk_get_default_sols_eqs()->count == 2;
}

/* The host's GMP functions in the child: the C allocator, with a record
 * of the blocks they handed out; a block of another allocator given to
 * them (a kernel heap's) is counted instead of freed. */
std::set<void *> *jump_host_blocks;
long jump_host_foreign = 0;
void *jump_host_alloc(size_t n) {
  void *p = malloc(n ? n : 1);
  jump_host_blocks->insert(p);
  return p;
}
void *jump_host_realloc(void *p, size_t o, size_t n) {
  if (jump_host_blocks->erase(p) == 0) {
    jump_host_foreign++;
    void *q = jump_host_alloc(n);
    memcpy(q, p, o < n ? o : n);
    return q;
  }
  void *q = realloc(p, n ? n : 1);
  jump_host_blocks->insert(q);
  return q;
}
void jump_host_free(void *p, size_t) {
  if (jump_host_blocks->erase(p) == 0) {
    jump_host_foreign++;
    return;
  }
  free(p);
}
bool jump_host_functions_in_force() {
  void *(*a)(size_t);
  mp_get_memory_functions(&a, nullptr, nullptr);
  return a == jump_host_alloc;
}

/* The bracket hooks of the host: each counts its calls, and the one the
 * case names leaves by a jump at its first call once armed, before or
 * after the default push or pop it calls. */
enum BracketHook { GMP_PUSH, GMP_POP, ERROR_PUSH, ERROR_POP };
struct BracketJump {
  BracketHook hook;
  bool after_default; /* the GMP hooks: the jump after the default call */
};
BracketJump bracket_jump;
bool bracket_armed = false;
int gmp_pushes = 0, gmp_pops = 0, error_pushes = 0, error_pops = 0;
void jump_if_armed(BracketHook h, bool after_default) {
  if (bracket_armed && bracket_jump.hook == h && bracket_jump.after_default == after_default) {
    bracket_armed = false;
    siglongjmp(host_env, 1);
  }
}
void counting_push_gmp(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  gmp_pushes++;
  jump_if_armed(GMP_PUSH, false);
  default_push_gmp_alloc_fnct(a, r, f);
  jump_if_armed(GMP_PUSH, true);
}
void counting_pop_gmp() {
  gmp_pops++;
  jump_if_armed(GMP_POP, false);
  default_pop_gmp_alloc_fnct();
  jump_if_armed(GMP_POP, true);
}
void counting_push_error(void *) {
  error_pushes++;
  jump_if_armed(ERROR_PUSH, false);
}
void counting_pop_error() {
  error_pops++;
  jump_if_armed(ERROR_POP, false);
}

/* A hook that leaves by a jump from a bracket's push or pop (of an
 * import, of a command): the next call is refused with the jump's text,
 * every push the hooks saw has had its pop, and GMP's functions are the
 * host's after that call and after the reset; the host's number grown
 * then is the host's, which its free after qk_free_memory shows. Before
 * the mend the bracket whose hook jumped was never popped: the kernel's
 * GMP functions stayed in force until qk_free_memory. */
TEST(HostBracketJump, AJumpFromABracketHookIsPoppedAndLeavesTheHostsFunctions) {
  const struct {
    const char *what;
    BracketJump jump;
  } hooks[] = {
      {"the GMP push, after the default push", {GMP_PUSH, true}},
      {"the GMP push, before the default push", {GMP_PUSH, false}},
      {"the GMP pop, before the default pop", {GMP_POP, false}},
      {"the GMP pop, after the default pop", {GMP_POP, true}},
      {"the error push", {ERROR_PUSH, false}},
      {"the error pop", {ERROR_POP, false}},
  };
  const struct {
    const char *what;
    void (*call)();
  } entries[] = {
      {"an import", [] { (void)qk_export_new_gmp(); }},
      {"a command", [] { qk_run_algo("UISOLE"); }},
  };
  for (const auto &h : hooks)
    for (const auto &e : entries) {
      const std::string what = std::string(h.what) + " of " + e.what;
      enum { REFUSED, PAIRED, HOSTS, RESET, RESET_PAIRED, RESET_HOSTS, GROWN_HOSTS, SOLVED, FREED, N };
      pid_t pid = -1;
      const int fd = qk_fork_reporter(
          [&](int w) {
            alarm(30);
            char r[N] = {0};
            std::set<void *> blocks;
            jump_host_blocks = &blocks;
            qk_reset_all();
            set_qk_verbose(0);
            set_qk_output(quiet_output);
            ct_x2m2(qk_get_default_up());
            mp_set_memory_functions(jump_host_alloc, jump_host_realloc, jump_host_free);
            mpz_t mine;
            mpz_init_set_str(mine, "123456789123456789123456789", 10);
            set_push_gmp_alloc_fnct(counting_push_gmp);
            set_pop_gmp_alloc_fnct(counting_pop_gmp);
            set_push_error_fnct(counting_push_error);
            set_pop_error_fnct(counting_pop_error);
            bracket_jump = h.jump;
            bracket_armed = true;
            if (sigsetjmp(host_env, 1) == 0) {
              e.call();
              return false; /* the hook never jumped */
            }
            r[REFUSED] = qk_export_new_gmp() == nullptr && strcmp(qk_get_error(), QK_LEFT_BY_JUMP) == 0;
            r[PAIRED] = gmp_pushes == gmp_pops && error_pushes == error_pops;
            r[HOSTS] = jump_host_functions_in_force();
            qk_reset_all();
            r[RESET] = strcmp(qk_get_error(), "OK") == 0;
            r[RESET_PAIRED] = gmp_pushes == gmp_pops && error_pushes == error_pops;
            r[RESET_HOSTS] = jump_host_functions_in_force();
            const size_t before = blocks.size();
            mpz_mul(mine, mine, mine);
            mpz_mul(mine, mine, mine);
            r[GROWN_HOSTS] = blocks.size() >= before && jump_host_foreign == 0 && jump_host_functions_in_force();
            r[SOLVED] = x2m2_answered();
            qk_free_memory();
            mpz_clear(mine);
            r[FREED] = jump_host_foreign == 0 && jump_host_functions_in_force();
            return write(w, r, N) == N;
          },
          &pid);
      char r[N] = {0};
      if (!child_report(fd, pid, r, N, what)) continue;
      EXPECT_TRUE(r[REFUSED]) << what << ": the next call was not refused with the jump's text";
      EXPECT_TRUE(r[PAIRED]) << what << ": a push without its pop after the next call";
      EXPECT_TRUE(r[HOSTS]) << what << ": GMP's functions after the next call are not the host's";
      EXPECT_TRUE(r[RESET]) << what << ": the reset did not end \"OK\"";
      EXPECT_TRUE(r[RESET_PAIRED]) << what << ": a push without its pop after the reset";
      EXPECT_TRUE(r[RESET_HOSTS]) << what << ": GMP's functions after the reset are not the host's";
      EXPECT_TRUE(r[GROWN_HOSTS]) << what << ": the host's number grew on another allocator";
      EXPECT_TRUE(r[SOLVED]) << what << ": x^2 - 2 after the reset";
      EXPECT_TRUE(r[FREED]) << what << ": the host freed a block that was not its own";
    }
}

/* ------------------------------- a jump seen from a deeper frame */

/* The hook's frame, and calls made from a frame below it: a host that
 * calls from deep inside its own functions (an interpreter). */
uintptr_t hook_frame = 0;
void jump_out_noting_the_frame() {
  hook_frame = (uintptr_t)__builtin_frame_address(0);
  jump_out();
}
__attribute__((noinline)) void from_below(uintptr_t frame, const std::function<void()> &call) {
  volatile char pad[2048];
  pad[0] = 1;
  if ((uintptr_t)__builtin_frame_address(0) + 16384 > frame)
    from_below(frame, call);
  else
    call();
  pad[1] = pad[0];
}

/* A hook left the kernel by a jump; the host's next calls come from a
 * frame below the hook's: the jump is seen all the same (the calls
 * refused with its text), qk_interrupt returns, and the reset (or a free
 * and an init) brings the kernel back. Before the mend the calls were
 * refused "while a command runs" for good and qk_interrupt jumped to the
 * gone command's frame. */
TEST(HostDeepJump, AJumpIsSeenFromAFrameBelowTheHooks) {
  const struct {
    const char *what;
    void (*install)();
    void (*run)();
    int at;
    bool interrupt; /* qk_interrupt(1000) after the jump */
    const char *after;
  } cases[] = {
      {"the interrupt check in UISOLE", [] { set_qk_check_interrupt(jump_out_noting_the_frame); },
       load_degree_800_and_isolate, 20, true, "reset"},
      {"the interrupt check in UISOLE, back by a free", [] { set_qk_check_interrupt(jump_out_noting_the_frame); },
       load_degree_800_and_isolate, 20, false, "free"},
      {"the error push of an import", [] { set_push_error_fnct([](void *) { jump_out_noting_the_frame(); }); },
       [] { qk_export_new_gmp(); }, 1, true, "reset"},
  };
  for (const auto &c : cases) {
    enum { REFUSED, INTERRUPTED, BACK, SOLVED, N };
    pid_t pid = -1;
    const int fd = qk_fork_reporter(
        [&](int w) {
          alarm(30);
          char r[N] = {0};
          qk_reset_all();
          set_qk_verbose(0);
          set_qk_output(quiet_output);
          c.install();
          hook_calls_left = c.at;
          if (sigsetjmp(host_env, 1) == 0) {
            c.run();
            return false; /* the hook never jumped */
          }
          from_below(hook_frame, [&] {
            r[REFUSED] = qk_export_new_gmp() == nullptr && strcmp(qk_get_error(), QK_LEFT_BY_JUMP) == 0;
            remove_hooks();
            set_qk_output(quiet_output);
            if (c.interrupt) qk_interrupt(1000, nullptr);
            r[INTERRUPTED] = 1;
            if (strcmp(c.after, "free") == 0) {
              qk_free_memory();
              qk_init_qk();
            } else {
              qk_reset_all();
            }
            r[BACK] = strcmp(qk_get_error(), "OK") == 0;
            r[SOLVED] = x2m2_answered();
          });
          return write(w, r, N) == N;
        },
        &pid);
    char r[N] = {0};
    if (!child_report(fd, pid, r, N, c.what)) continue;
    EXPECT_TRUE(r[REFUSED]) << c.what << ": a call from below was not refused with the jump's text";
    EXPECT_TRUE(r[INTERRUPTED]) << c.what;
    EXPECT_TRUE(r[BACK]) << c.what << ": the way back did not end \"OK\"";
    EXPECT_TRUE(r[SOLVED]) << c.what << ": x^2 - 2 after the way back";
  }
}

/* A hook that calls from deep inside its own functions is still inside
 * the command: refused as a hook is, and the command goes on to its
 * answer. */
int deep_calls = 0, deep_refused_as_hook = 0;
void call_from_deep_inside() {
  if (deep_calls >= 3) return;
  deep_calls++;
  from_below((uintptr_t)__builtin_frame_address(0), [] {
    if (qk_export_new_gmp() == nullptr &&
        strcmp(qk_get_error(), "qk_export_new_gmp refused while a command runs") == 0)
      deep_refused_as_hook++;
  });
}

TEST_F(HostHooks, AHookThatCallsFromDeepInsideItIsStillInside) {
  deep_calls = deep_refused_as_hook = 0;
  ct_x2m2(qk_get_default_up());
  set_qk_check_interrupt(call_from_deep_inside);
  qk_run_algo("UISOLE");
  set_qk_check_interrupt(nullptr);
  EXPECT_EQ(deep_calls, 3);
  EXPECT_EQ(deep_refused_as_hook, 3);
  expect_sqrt2_boxes("a hook calling from deep inside");
}

}  // namespace

namespace {

/* ------------------------------- jumps out of calls the kernel never makes */

/* Hooks that leave by a jump where the kernel calls no function of the
 * host's it could count: the GMP push and pop called outside a bracket,
 * the Groebner engine, GMP's functions that the host's push installed
 * (GMP calls them itself). */
bool lone_armed = false;
void lone_jumping_push(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  default_push_gmp_alloc_fnct(a, r, f);
  if (lone_armed) {
    lone_armed = false;
    siglongjmp(host_env, 1);
  }
}
void lone_jumping_pop() {
  if (lone_armed) {
    lone_armed = false;
    siglongjmp(host_env, 1);
  }
  default_pop_gmp_alloc_fnct();
}
/* GMP's functions of the kernel, wrapped by the host's push in ones that
 * jump at their third call once armed. */
void *(*wrapped_alloc)(size_t);
void *(*wrapped_realloc)(void *, size_t, size_t);
void (*wrapped_free)(void *, size_t);
int wrapped_calls = 0;
void jump_at_third_call() {
  if (lone_armed && ++wrapped_calls == 3) {
    lone_armed = false;
    siglongjmp(host_env, 1);
  }
}
void *jumping_alloc(size_t n) {
  jump_at_third_call();
  return wrapped_alloc(n);
}
void *jumping_realloc(void *p, size_t o, size_t n) {
  jump_at_third_call();
  return wrapped_realloc(p, o, n);
}
void jumping_free(void *p, size_t n) { wrapped_free(p, n); }
void push_installing_jumping_gmp(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  default_push_gmp_alloc_fnct(a, r, f);
  mp_get_memory_functions(&wrapped_alloc, &wrapped_realloc, &wrapped_free);
  if (wrapped_alloc != jumping_alloc) mp_set_memory_functions(jumping_alloc, jumping_realloc, jumping_free);
}

/* Each such jump is seen at the next call, whatever it is: that call is
 * refused with the jump's text (an import into a host's number never
 * initialised leaves it 0), GMP's functions are the host's, and the
 * documented way back (qk_reset_all, or qk_free_memory and qk_init_qk)
 * brings the kernel back: x^2 - 2 answers, the host's functions in force.
 * Before the mend every later call, the way back included, was refused
 * "... while a kernel call runs" ("while a command runs") for good, with
 * the kernel's GMP functions left in force. */
TEST(HostUnseenJump, AJumpOutOfACallTheKernelNeverMadeIsSeenAtTheNextCall) {
  const struct {
    const char *what;
    void (*install)();
    void (*run)();
    const char *after; /* "reset" or "free" */
  } cases[] = {
      {"the GMP push in qk_set_gmp_alloc", [] { set_push_gmp_alloc_fnct(lone_jumping_push); },
       [] {
         lone_armed = true;
         qk_set_gmp_alloc();
       },
       "reset"},
      {"the GMP pop in qk_restore_gmp_alloc", [] { set_pop_gmp_alloc_fnct(lone_jumping_pop); },
       [] {
         qk_set_gmp_alloc();
         lone_armed = true;
         qk_restore_gmp_alloc();
       },
       "free"},
      {"the GMP pop of qk_interrupt(-1, data)", [] { set_pop_gmp_alloc_fnct(lone_jumping_pop); },
       [] {
         static int data;
         lone_armed = true;
         qk_interrupt(-1, &data);
       },
       "reset"},
      {"the Groebner engine in SISOLE", [] { set_qk_groebner([] { siglongjmp(host_env, 1); }); },
       [] {
         qk_init_ppring_nb(1, "DRL");
         qk_import_ppring_var(0, "x");
         ct_append_square_plus(0, -2);
         qk_run_algo("SISOLE");
       },
       "free"},
      {"GMP's functions a push installed, in imports", [] { set_push_gmp_alloc_fnct(push_installing_jumping_gmp); },
       [] {
         lone_armed = true;
         for (int i = 0; i < 50; i++) qk_import_bz_str(qk_export_new_gmp(), "123456789012345678901234567890");
       },
       "reset"},
      {"GMP's functions a push installed, in a command", [] { set_push_gmp_alloc_fnct(push_installing_jumping_gmp); },
       [] {
         load_degree_800();
         lone_armed = true;
         qk_run_algo("UISOLE");
       },
       "free"},
  };
  for (const auto &c : cases) {
    enum { REFUSED, ZERO, HOSTS, BACK, SOLVED, BACK_HOSTS, N };
    pid_t pid = -1;
    const int fd = qk_fork_reporter(
        [&](int w) {
          alarm(30);
          char r[N] = {0};
          std::set<void *> blocks;
          jump_host_blocks = &blocks;
          qk_reset_all();
          set_qk_verbose(0);
          set_qk_output(quiet_output);
          mp_set_memory_functions(jump_host_alloc, jump_host_realloc, jump_host_free);
          c.install();
          wrapped_calls = 0;
          if (sigsetjmp(host_env, 1) == 0) {
            c.run();
            return false; /* the hook never jumped */
          }
          lone_armed = false;
          /* a number the host never initialised */
          mpz_t z;
          memset(z, 0x5a, sizeof z);
          r[REFUSED] = qk_import_bz_str(z, "12") == 0 && strcmp(qk_get_error(), QK_LEFT_BY_JUMP) == 0;
          r[ZERO] = z->_mp_size == 0 && z->_mp_alloc >= 0;
          if (r[ZERO]) mpz_clear(z);
          r[HOSTS] = jump_host_functions_in_force();
          remove_hooks();
          set_qk_output(quiet_output);
          if (strcmp(c.after, "free") == 0) {
            qk_free_memory();
            qk_init_qk();
            set_qk_output(quiet_output);
          }
          qk_reset_all();
          r[BACK] = strcmp(qk_get_error(), "OK") == 0;
          r[SOLVED] = x2m2_answered();
          r[BACK_HOSTS] = jump_host_functions_in_force() && jump_host_foreign == 0;
          return write(w, r, N) == N;
        },
        &pid);
    char r[N] = {0};
    if (!child_report(fd, pid, r, N, c.what)) continue;
    EXPECT_TRUE(r[REFUSED]) << c.what << ": the next call was not refused with the jump's text";
    EXPECT_TRUE(r[ZERO]) << c.what << ": the refused import left the host's number unwritten";
    EXPECT_TRUE(r[HOSTS]) << c.what << ": GMP's functions after the next call are not the host's";
    EXPECT_TRUE(r[BACK]) << c.what << ": the way back (" << c.after << ") did not end \"OK\"";
    EXPECT_TRUE(r[SOLVED]) << c.what << ": x^2 - 2 after the way back";
    EXPECT_TRUE(r[BACK_HOSTS]) << c.what << ": GMP's functions after the way back are not the host's";
  }
}

}  // namespace

namespace {

/* ------------------------------------------- a hook on another stack */

/* The interrupt check leaves for another stack once, at its fifth call:
 * a coroutine (swapcontext), or a signal whose handler runs on an
 * alternate stack; there the host reads (the default polynomial's size
 * and its text) or stops the command. The stack lies above the kernel's
 * frames (in the frame of the test that runs the command), where a frame
 * address says nothing of the kernel's, or comes from malloc. */
enum class OtherStack { COROUTINE, SIGNAL };
struct StackVisit {
  OtherStack how;
  bool stop;
  char *stack;
  size_t size;
  int checks;
  long read_nb;
  std::string read_text;
} visit;
ucontext_t visit_main, visit_co;

void other_stack_work() {
  if (visit.stop) {
    qk_interrupt(1000, nullptr);
    return;
  }
  sup_bz *S = qk_get_default_up();
  visit.read_nb = S != nullptr ? (long)qk_export_list_mon_upp_bz_nb(S) : -2;
  visit.read_text = qk_get_error();
}
void coroutine_body() { other_stack_work(); }
void signal_body(int) { other_stack_work(); }

void check_leaves_for_another_stack() {
  if (++visit.checks != 5) return;
  if (visit.how == OtherStack::SIGNAL) {
    raise(SIGUSR1);
    return;
  }
  getcontext(&visit_co);
  visit_co.uc_stack.ss_sp = visit.stack;
  visit_co.uc_stack.ss_size = visit.size;
  visit_co.uc_link = &visit_main;
  makecontext(&visit_co, coroutine_body, 0);
  swapcontext(&visit_main, &visit_co);
}

/* A hook on another stack that reads is inside the command: served, and
 * the command goes on to its answer; a stop from a signal's handler ends
 * it with the stop's text. Each case in a child under an alarm. Before
 * the mend a stack above the kernel's frames was taken for a jump out of
 * the command: the reads were refused with the jump's text and the live
 * command abandoned, its heaps reset under its frames (the process then
 * ended on the heap's failure). */
TEST(HostOtherStack, AHookOnAnotherStackIsInsideTheCommand) {
  /* in this test's frame, above the command's */
  alignas(16) char frame_area[1 << 18];
  memset(frame_area, 0, sizeof frame_area);
  std::vector<char> heap_area(1 << 18);
  const struct {
    const char *what;
    OtherStack how;
    bool above;
    bool stop;
  } cases[] = {
      {"a coroutine above the kernel's frames reads", OtherStack::COROUTINE, true, false},
      {"a coroutine on a stack from malloc reads", OtherStack::COROUTINE, false, false},
      {"a signal's handler on an alternate stack above the kernel's frames reads", OtherStack::SIGNAL, true, false},
      {"a signal's handler on an alternate stack from malloc reads", OtherStack::SIGNAL, false, false},
      {"a signal's handler on an alternate stack above the kernel's frames stops", OtherStack::SIGNAL, true, true},
  };
  for (const auto &c : cases) {
    enum { CHECKED, READ, READ_TEXT, ANSWER, N };
    pid_t pid = -1;
    const int fd = qk_fork_reporter(
        [&](int w) {
          alarm(30);
          char r[N] = {0};
          qk_reset_all();
          set_qk_verbose(0);
          set_qk_output(quiet_output);
          set_qk_dont_use_signal();
          load_degree_800();
          const long terms = (long)qk_export_list_mon_upp_bz_nb(qk_get_default_up());
          visit = {c.how, c.stop, c.above ? frame_area : heap_area.data(), sizeof frame_area, 0, -1, ""};
          if (c.how == OtherStack::SIGNAL) {
            stack_t ss;
            ss.ss_sp = visit.stack;
            ss.ss_size = visit.size;
            ss.ss_flags = 0;
            if (sigaltstack(&ss, nullptr) != 0) return false;
            struct sigaction sa;
            memset(&sa, 0, sizeof sa);
            sa.sa_handler = signal_body;
            sa.sa_flags = SA_ONSTACK | SA_NODEFER;
            sigaction(SIGUSR1, &sa, nullptr);
          }
          set_qk_check_interrupt(check_leaves_for_another_stack);
          qk_run_algo("UISOLE");
          set_qk_check_interrupt(nullptr);
          r[CHECKED] = visit.checks >= 5;
          if (c.stop) {
            r[READ] = r[READ_TEXT] = 1;
            r[ANSWER] = strcmp(qk_get_error(), "USER STOP by Maple") == 0;
          } else {
            r[READ] = visit.read_nb == terms;
            r[READ_TEXT] = visit.read_text == "OK";
            list_vect_ibfr *B = qk_get_default_sols_eqs();
            r[ANSWER] = strcmp(qk_get_error(), "OK") == 0 && B != nullptr && qk_export_list_vect_ibfr_nb(B) > 0;
          }
          return write(w, r, N) == N;
        },
        &pid);
    char r[N] = {0};
    if (!child_report(fd, pid, r, N, c.what)) continue;
    EXPECT_TRUE(r[CHECKED]) << c.what << ": the command made too few checks";
    EXPECT_TRUE(r[READ]) << c.what << ": the read from the other stack was refused";
    EXPECT_TRUE(r[READ_TEXT]) << c.what << ": the reader's text is not \"OK\"";
    EXPECT_TRUE(r[ANSWER]) << c.what << (c.stop ? ": not stopped" : ": the command did not answer");
  }
}

}  // namespace

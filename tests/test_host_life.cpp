/* The life cycle of the kernel's global objects (the rings and their
 * names, the import buffer, the default lists, vectors and the search
 * interval): after any sequence of qk_init_qk, internal_init_qk,
 * qk_reset_all, qk_free_memory, qk_init_internal_vars and a stop, every
 * door that reaches one reads a live object, on the heaps the kernel
 * holds now, or refuses with a text; a hook met by those calls' own work
 * sees the same, never an object half freed. Under ASan a read of
 * released memory ends the test; in every build the probe checks that
 * what a door hands over lies on the kernel's heaps. */
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfi.h>
#include <string.h>

#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "constraint_test_util.h"
#include "qk_test_util.h"

namespace {

/* What the doors served, as text, and what was wrong with it. */
struct Probe {
  std::string seen;
  std::vector<std::string> faults;

  /* Whether n bytes at p lie in what the default heap handed out. */
  static bool live(const void *p, u64 n) { return p != nullptr && qk_heap_holds(qk_default_heap, p, n); }
  static bool live_limbs(mpz_srcptr z) {
    return z->_mp_alloc == 0 || live(z->_mp_d, (u64)z->_mp_alloc * sizeof(mp_limb_t));
  }
  static bool live_float(mpfr_srcptr x) { return live(x->_mpfr_d, sizeof(mp_limb_t)); }

  /* Clears the text before a door: its text after tells a refusal. */
  static void clear() { strcpy(qk_get_error(), "OK"); }
  /* After a door that returned got: a refusal has a text and its
   * refusal value; true when the door served. */
  bool served(const char *door, bool refusal_value) {
    const std::string text = qk_get_error();
    if (text == "OK") return true;
    if (text.empty()) faults.push_back(std::string(door) + ": refused without a text");
    if (!refusal_value) faults.push_back(std::string(door) + ": a value with the text " + text);
    seen += std::string(door) + " refused (" + text + ") ";
    return false;
  }
  void fault_unless(bool ok, const std::string &what) {
    if (!ok) faults.push_back(what + ": not on the kernel's heaps");
  }

  void ring() {
    clear();
    const i32 n = qk_export_ppring_nb();
    if (!served("qk_export_ppring_nb", n == 0)) return;
    seen += "ring " + std::to_string(n) + " [";
    clear();
    char **vars = qk_export_ppring_vars();
    if (!served("qk_export_ppring_vars", vars == nullptr)) return;
    if (n > 0) fault_unless(live(vars, (u64)n * sizeof(char *)), "the ring's names");
    for (i32 i = 0; i < n; i++) {
      clear();
      const char *v = qk_export_ppring_var(i);
      if (!served("qk_export_ppring_var", v == nullptr)) return;
      if (v == nullptr) {
        seen += "?";
      } else if (live(v, 1)) {
        fault_unless(live(v, strlen(v) + 1), "a variable's name");
        seen += v;
      } else {
        fault_unless(false, "a variable's name");
      }
      seen += i + 1 < n ? "," : "";
    }
    seen += "] ";
  }

  void upp_ring() {
    clear();
    const char *v = qk_export_uppring_var();
    if (!served("qk_export_uppring_var", v == nullptr)) return;
    if (v == nullptr || !live(v, 1)) return fault_unless(false, "the univariate variable");
    fault_unless(live(v, strlen(v) + 1), "the univariate variable");
    seen += std::string("upp ") + v + " ";
  }

  void import_buff() {
    clear();
    char *b = qk_get_import_buff();
    if (!served("qk_get_import_buff", b == nullptr)) return;
    fault_unless(live(b, QK_IMPORT_BUFF_SIZE), "the import buffer");
  }

  /* The boxes: each node, each vector, each end's limbs. */
  void boxes() {
    clear();
    list_vect_ibfr *L = qk_get_default_sols_eqs();
    if (!served("qk_get_default_sols_eqs", L == nullptr)) return;
    u64 count = 0;
    for (list_vect_ibfr_node *n = qk_export_list_vect_ibfr_firstnode(L); n != nullptr;
         n = qk_export_list_vect_ibfr_nextnode(n), count++) {
      fault_unless(live(n, sizeof *n), "a node of the boxes");
      vect_ibfr *v = qk_export_list_vect_ibfr_monnode(n);
      fault_unless(live(v, sizeof *v) && live(v->elts, (u64)v->dim * sizeof(ibfr_t)), "a box");
      for (u32 i = 0; i < v->dim; i++)
        fault_unless(live_float(&v->elts[i].left) && live_float(&v->elts[i].right), "a box's end");
    }
    seen += "boxes " + std::to_string(count) + " ";
  }

  /* The univariate input: each term's node, monomial and coefficient. */
  void up() {
    clear();
    sup_bz *P = qk_get_default_up();
    if (!served("qk_get_default_up", P == nullptr)) return;
    u64 count = 0;
    for (list_mon_upp_bz_node *n = qk_export_list_mon_upp_bz_firstnode(P); n != nullptr;
         n = qk_export_list_mon_upp_bz_nextnode(n), count++) {
      mon_upp_bz *m = qk_export_list_mon_upp_bz_monnode(n);
      fault_unless(live(n, sizeof *n) && live(m, sizeof *m) && live_limbs(&m->coef), "a term of the input");
    }
    seen += "up " + std::to_string(count) + " ";
  }

  void search_interval() {
    clear();
    ibfr_t *I = qk_get_todo_interv_u_mpfi();
    if (!served("qk_get_todo_interv_u_mpfi", I == nullptr)) return;
    fault_unless(live_float(&I->left) && live_float(&I->right), "the search interval");
    clear();
    rn_bz *r = qk_get_todo_interv_u_rn_bz();
    if (!served("qk_get_todo_interv_u_rn_bz", r == nullptr)) return;
    fault_unless(live_limbs(&r->left.m) && live_limbs(&r->right.m), "the search interval's ends");
  }

  void sep_vector() {
    clear();
    vect_bz *v = qk_get_sep_vector();
    if (!served("qk_get_sep_vector", v == nullptr)) return;
    fault_unless(v->dim == 0 || live(v->elts, (u64)v->dim * sizeof(bz_t)), "the separating vector");
    seen += "sep " + std::to_string(v->dim);
  }

  static Probe all() {
    Probe p;
    p.ring();
    p.upp_ring();
    p.import_buff();
    p.boxes();
    p.up();
    p.search_interval();
    p.sep_vector();
    return p;
  }
};

/* The objects a host fills: a ring x, y, the univariate variable zz, the
 * input x^2 - 2 and its two boxes, a search interval, a separating
 * vector. */
void fill() {
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  qk_export_new_pp();
  qk_import_uppring("zz");
  const struct {
    long c;
    u32 e;
  } terms[] = {{1, 2}, {-2, 0}};
  for (const auto &t : terms) {
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_i(z, t.c);
    mon_upp_bz *m = qk_export_new_mon_upp_bz();
    qk_dset_mon_upp_bz(m, z, t.e);
    qk_dappend_list_mon_upp_bz(qk_get_default_up(), m);
  }
  qk_run_algo("UISOLE");
  qk_import_todo_interv_u_doubles(-3, 3);
  qk_set_dim_sep_vector(2);
}

/* A fresh kernel, quiet, GMP on its default heap as the tests start. */
void start() {
  if (!qk_initialised) qk_init_qk();
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_reset_all();
  set_qk_verbose(0);
}

struct Step {
  const char *name;
  void (*call)();
};
const Step kFill = {"fill", fill};
const Step kInit = {"qk_init_qk", [] {
                      qk_init_qk();
                      set_qk_verbose(0);
                    }};
const Step kInternalInit = {"internal_init_qk", [] {
                              internal_init_qk(0);
                              set_qk_verbose(0);
                            }};
const Step kReset = {"qk_reset_all", [] {
                       qk_reset_all();
                       set_qk_verbose(0);
                     }};
const Step kFree = {"qk_free_memory", qk_free_memory};
const Step kVars = {"qk_init_internal_vars", qk_init_internal_vars};
const Step kStop = {"qk_interrupt(1000)", [] { qk_interrupt(1000, nullptr); }};
/* "UISOLE" stopped by the interrupt check: a failure inside a command */
const Step kRunStopped = {"UISOLE stopped", [] {
                            set_qk_check_interrupt([] { qk_interrupt(1000, nullptr); });
                            qk_run_algo("UISOLE");
                            set_qk_check_interrupt(nullptr);
                          }};
/* "GISOLE" on what the ring holds: a run that registers the ring's
 * names */
const Step kGisole = {"GISOLE", [] { qk_run_algo("GISOLE"); }};

struct LifeCase {
  std::vector<Step> steps;
  /* what the probe reads after them */
  const char *seen;
};

const char *kFresh = "ring 0 [] upp T boxes 0 up 0 sep 0";
const char *kFilled = "ring 2 [x,y] upp zz boxes 2 up 2 sep 2";
#define REFUSED_ALL(text)                                                                                      \
  "qk_export_ppring_nb refused (" text ") qk_export_uppring_var refused (" text                               \
  ") qk_get_import_buff refused (" text ") qk_get_default_sols_eqs refused (" text                            \
  ") qk_get_default_up refused (" text ") qk_get_todo_interv_u_mpfi refused (" text                           \
  ") qk_get_sep_vector refused (" text ") "
const char *kGone = REFUSED_ALL("QK not initialised: call qk_init_qk");
const char *kStopped = REFUSED_ALL("USER STOP by Maple");

const LifeCase kCases[] = {
    {{kFill, kFree, kInit}, kFresh},
    {{kFill, kInit}, kFresh},
    {{kFill, kInternalInit}, kFresh},
    {{kFill, kFree, kInternalInit}, kFresh},
    {{kFill, kReset}, kFresh},
    {{kFill, kFree}, kGone},
    {{kFill, kFree, kFree}, kGone},
    {{kFill, kInit, kGisole}, kFresh},
    {{kFill, kFree, kInit, kGisole}, kFresh},
    /* the solver state again, the rings and the buffer kept */
    {{kFill, kVars}, "ring 2 [x,y] upp zz boxes 0 up 0 sep 0"},
    /* a stop outside a command: the failure's text stays, through
     * qk_init_internal_vars too, until a reset or an init */
    {{kFill, kStop}, kStopped},
    {{kFill, kStop, kVars}, kStopped},
    {{kFill, kStop, kVars, kVars}, kStopped},
    {{kFill, kRunStopped}, kStopped},
    {{kFill, kRunStopped, kVars}, kStopped},
    {{kFill, kStop, kReset}, kFresh},
    {{kFill, kStop, kInit}, kFresh},
    {{kFill, kStop, kFree, kInit}, kFresh},
    {{kFill, kInit, kFill}, kFilled},
    {{kFill, kFree, kInit, kReset, kFill}, kFilled},
};

std::string steps_of(const LifeCase &c) {
  std::string s;
  for (const Step &st : c.steps) s += std::string(st.name) + " ";
  return s;
}

void PrintTo(const LifeCase &c, std::ostream *os) { *os << steps_of(c); }

struct HostLife : ::testing::TestWithParam<LifeCase> {
  void SetUp() override { start(); }
  void TearDown() override {
    start();
    set_qk_check_interrupt(nullptr);
    expect_next_command_runs();
  }
};

/* Each sequence from a fresh kernel: the doors then read the objects it
 * left, live, or refuse with a text; after a reset x^2 - 2 isolates. */
TEST_P(HostLife, EveryDoorReadsALiveObjectOrRefuses) {
  const LifeCase &c = GetParam();
  for (const Step &st : c.steps) st.call();
  const Probe p = Probe::all();
  EXPECT_EQ(p.seen, c.seen) << steps_of(c);
  EXPECT_TRUE(p.faults.empty()) << steps_of(c) << ::testing::PrintToString(p.faults);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HostLife, ::testing::ValuesIn(kCases));

/* After a stop outside a command the calls refuse with its text until
 * qk_reset_all, qk_init_internal_vars among them: no call says "OK"
 * having done nothing. */
TEST_F(HostLife, AFailuresTextStaysUntilTheResetLiftsIt) {
  fill();
  qk_interrupt(1000, nullptr);
  qk_init_internal_vars();
  EXPECT_STREQ(qk_get_error(), "USER STOP by Maple");
  strcpy(qk_get_error(), "OK");
  EXPECT_TRUE(qk_export_new_gmp() == nullptr);
  EXPECT_STREQ(qk_get_error(), "USER STOP by Maple");
  strcpy(qk_get_error(), "OK");
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "USER STOP by Maple");
  qk_reset_all();
  set_qk_verbose(0);
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_TRUE(qk_export_new_gmp() != nullptr);
}

/* ------------------------------------- hooks met by the life cycle's work */

struct HookProbe {
  inline static int calls = 0;
  inline static std::vector<std::string> faults;
  static void check() {
    calls++;
    Probe p = Probe::all();
    for (const std::string &f : p.faults) faults.push_back(f);
  }
  static void push(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
    check();
    default_push_gmp_alloc_fnct(a, r, f);
  }
};

/* The interrupt check, which the heaps call inside each life-cycle
 * call's own work, and the push of its bracket read the rings, the
 * boxes, the input, the buffer, the search interval and the vector
 * through the doors while the call frees and makes them: each read is of
 * a live object or refused with a text; the calls end as they do without
 * the hooks. */
TEST_F(HostLife, AHookDuringTheLifeCycleSeesLiveObjectsOrRefusals) {
  const struct {
    LifeCase c;
    /* whether the calls' work meets the hooks */
    bool met;
  } cases[] = {{{{kReset}, kFresh}, true},
               {{{kInit}, kFresh}, true},
               {{{kInternalInit}, kFresh}, true},
               {{{kFree, kInit}, kFresh}, true},
               {{{kFree, kInternalInit}, kFresh}, true},
               {{{kVars}, "ring 2 [x,y] upp zz boxes 0 up 0 sep 0"}, true},
               {{{kFree}, kGone}, false}};
  for (const auto &k : cases) {
    start();
    set_qk_check_interrupt(nullptr);
    fill();
    HookProbe::calls = 0;
    HookProbe::faults.clear();
    set_qk_check_interrupt(HookProbe::check);
    set_push_gmp_alloc_fnct(HookProbe::push);
    /* every allocation meets the check */
    for (qk_heap *h : {qk_default_heap, qk_temp_heap}) h->period = 0;
    for (const Step &st : k.c.steps) st.call();
    set_push_gmp_alloc_fnct(nullptr);
    const int calls = HookProbe::calls;
    const std::string what = steps_of(k.c);
    EXPECT_EQ(calls > 0, k.met) << what;
    EXPECT_TRUE(HookProbe::faults.empty()) << what << ::testing::PrintToString(HookProbe::faults);
    const Probe after = Probe::all();
    EXPECT_EQ(after.seen, k.c.seen) << what;
    EXPECT_TRUE(after.faults.empty()) << what;
  }
}

}  // namespace

/* Hooks that compute with GMP for the host while the kernel works: the
 * host's numbers come from the host's GMP functions, never from a kernel
 * heap, and the command's answer stands. */
#include <gtest/gtest.h>
#include <mpfi.h>
#include <mpfr.h>

#include <ctype.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "QKExport/qk_import.h"
#include "constraint_test_util.h"
#include "qk3/qk3_runtime.h"

namespace {

/* The host's GMP functions: the C allocator, with a record of the blocks
 * they handed out, so that a block of another allocator given to them
 * (a kernel heap's) is counted instead of freed. */
struct HostGmp {
  inline static std::mutex lock;
  inline static std::unordered_set<void *> blocks;
  inline static long made = 0, foreign = 0;
  static void *alloc(size_t n) {
    void *p = malloc(n ? n : 1);
    std::lock_guard<std::mutex> g(lock);
    blocks.insert(p);
    made++;
    return p;
  }
  static void *realloc(void *p, size_t o, size_t n) {
    bool own;
    {
      std::lock_guard<std::mutex> g(lock);
      own = blocks.erase(p) != 0;
      if (!own) foreign++;
    }
    void *q;
    if (own) {
      q = ::realloc(p, n ? n : 1);
    } else {
      /* the block stays where it is; its bytes go on in one of ours */
      q = malloc(n ? n : 1);
      memcpy(q, p, o < n ? o : n);
    }
    std::lock_guard<std::mutex> g(lock);
    blocks.insert(q);
    made++;
    return q;
  }
  static void free(void *p, size_t) {
    {
      std::lock_guard<std::mutex> g(lock);
      if (blocks.erase(p) == 0) {
        foreign++;
        return;
      }
    }
    ::free(p);
  }
  static long made_now() {
    std::lock_guard<std::mutex> g(lock);
    return made;
  }
  static void install() { mp_set_memory_functions(alloc, realloc, free); }
};

/* What the host's hook does with GMP, each call. */
struct HostWork {
  const char *name;
  /* 1 when the result is right */
  bool (*work)();
};

/* An integer of the host that lives across the command, grown by the
 * hook: its limbs move with each growth. */
mpz_t kept;

/* An integer and an interval of the hook's own, made and cleared. */
bool own_integer() {
  mpz_t z;
  mpz_init_set_ui(z, 12345);
  mpz_mul(z, z, z);
  const bool ok = mpz_cmp_ui(z, 152399025) == 0;
  mpz_clear(z);
  return ok;
}
bool own_interval() {
  mpfi_t J;
  mpfi_init2(J, 53);
  mpfr_set_d(&J->left, 1.25, MPFR_RNDD);
  mpfr_set_d(&J->right, 1.75, MPFR_RNDU);
  mpfi_sqr(J, J);
  const bool ok = mpfr_cmp_d(&J->left, 1.5625) == 0 && mpfr_cmp_d(&J->right, 3.0625) == 0;
  mpfi_clear(J);
  return ok;
}

const HostWork kWorks[] = {
    {"mpz", [] {
       if (mpz_sizeinbase(kept, 2) > 4000) mpz_set_ui(kept, 1);
       mpz_mul_2exp(kept, kept, 64);
       mpz_add_ui(kept, kept, 1);
       return own_integer();
     }},
    {"mpfi", own_interval},
    {"mpfr and its caches", [] {
       mpfr_t x, y;
       mpfr_init2(x, 300);
       mpfr_init2(y, 300);
       mpfr_const_pi(x, MPFR_RNDN);
       mpfr_const_log2(y, MPFR_RNDN);
       mpfr_mul(x, x, y, MPFR_RNDN);
       mpfr_exp_t e;
       char *s = mpfr_get_str(NULL, &e, 10, 20, x, MPFR_RNDN);
       /* pi log 2 = 2.1775860903036021305... */
       const bool ok = e == 1 && strncmp(s, "21775860903036021305", 20) == 0;
       mpfr_free_str(s);
       mpfr_clear(x);
       mpfr_clear(y);
       return ok;
     }},
};

/* The work of the hook in force, and what it saw. */
const HostWork *work = nullptr;
long hook_calls = 0, wrong = 0, not_hosts = 0;
void do_work() {
  if (work == nullptr) return;
  hook_calls++;
  const long before = HostGmp::made_now();
  if (!work->work()) wrong++;
  /* the numbers of the hook came from the host's functions */
  if (HostGmp::made_now() == before) not_hosts++;
}

int out_hook(FILE *, const char *, ...) {
  do_work();
  return 0;
}

/* A hook of the host that does the work, installed and removed. */
struct HookKind {
  const char *name;
  void (*install)();
  /* the run's messages on, for the output function */
  i32 verbose;
};
const HookKind kHookKinds[] = {
    {"interrupt check", [] { set_qk_check_interrupt(do_work); }, 0},
    {"output function", [] { set_qk_output(out_hook); }, 1},
    {"error push", [] { set_push_error_fnct([](void *) { do_work(); }); }, 0},
    {"error pop", [] { set_pop_error_fnct(do_work); }, 0},
};
void remove_hooks() {
  set_qk_check_interrupt(nullptr);
  set_qk_default_output();
  set_push_error_fnct(nullptr);
  set_pop_error_fnct(nullptr);
}

/* x^2 - 2 through the host's doors. */
void load_x2m2(i32 bits, i32 verbose) { ct_host_x2m2(bits, verbose); }

struct HostHookGmp : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    HostGmp::install();
    mpz_init_set_ui(kept, 1);
  }
  void TearDown() override {
    work = nullptr;
    remove_hooks();
    qk3_disable();
    mpz_clear(kept);
    HostGmp::foreign = 0;
    mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
    qk_reset_all();
  }
};

/* The roads of "UISOLE" on x^2 - 2. */
struct Road {
  i32 bits;
  bool engine;
};
const Road kRoads[] = {{30, false}, {62, false}, {300, false}, {300, true}};

using Case = std::tuple<int, int, int>;
struct HostHookGmpCase : HostHookGmp, ::testing::WithParamInterface<Case> {};

/* A hook doing the host's work while "UISOLE" isolates x^2 - 2 at 30, 62
 * and 300 bits, and at 300 bits on the engine: the hook's numbers are
 * the host's, its results right, the two boxes hold -sqrt(2) and
 * sqrt(2), no block of a kernel heap reached the host's functions, and
 * the host's integer that lives across the command holds its value. */
TEST_P(HostHookGmpCase, HookComputesWithTheHostsFunctions) {
  const HookKind &h = kHookKinds[std::get<0>(GetParam())];
  const HostWork &w = kWorks[std::get<1>(GetParam())];
  const Road &r = kRoads[std::get<2>(GetParam())];
  load_x2m2(r.bits, h.verbose);
  if (r.engine) qk3_enable();
  h.install();
  hook_calls = wrong = not_hosts = 0;
  work = &w;
  qk_run_algo("UISOLE");
  work = nullptr;
  remove_hooks();
  qk3_disable();
  EXPECT_GT(hook_calls, 0);
  EXPECT_EQ(wrong, 0) << "the hook's results";
  EXPECT_EQ(not_hosts, 0) << "hook calls whose numbers were not the host's";
  expect_sqrt2_boxes(w.name);
  void *(*a)(size_t);
  mp_get_memory_functions(&a, nullptr, nullptr);
  EXPECT_TRUE(a == HostGmp::alloc) << "GMP's functions after the command";
  /* 1 then 64 bits and 1 per call, wrapped past 4000 bits */
  mpz_t low;
  mpz_init(low);
  mpz_fdiv_r_2exp(low, kept, 64);
  EXPECT_EQ(mpz_cmp_ui(low, 1), 0) << "the host's integer across the command";
  mpz_clear(low);
  mpz_clear(kept);
  EXPECT_EQ(HostGmp::foreign, 0) << "blocks of a kernel heap given to the host's functions";
  mpz_init(kept);
}

/* The interrupt check computes, then stops the command from inside the
 * kernel's work: the run ends with the stop's text, GMP's functions are
 * the host's again and MPFR's caches the host's own (the next hook's
 * work reads them), and after a reset the next command answers. */
TEST_F(HostHookGmp, AHookThatStopsAfterItsWorkLeavesTheHostsFunctions) {
  for (const HostWork &w : kWorks) {
    load_x2m2(300, 0);
    static long calls;
    static const HostWork *stop_work;
    calls = 0;
    stop_work = &w;
    set_qk_check_interrupt([] {
      stop_work->work();
      if (++calls == 20) qk_interrupt(1000, nullptr);
    });
    qk_run_algo("UISOLE");
    set_qk_check_interrupt(nullptr);
    EXPECT_STREQ(qk_get_error(), "USER STOP by Maple") << w.name;
    void *(*a)(size_t);
    void (*f)(void *, size_t);
    mp_get_memory_functions(&a, nullptr, &f);
    EXPECT_TRUE(a == HostGmp::alloc && f == HostGmp::free) << w.name;
    EXPECT_TRUE(w.work()) << w.name << ": the host's work after the stop";
    load_x2m2(300, 0);
    work = &w;
    set_qk_check_interrupt(do_work);
    hook_calls = wrong = not_hosts = 0;
    qk_run_algo("UISOLE");
    set_qk_check_interrupt(nullptr);
    work = nullptr;
    expect_sqrt2_boxes(w.name);
    EXPECT_EQ(wrong + not_hosts, 0) << w.name;
  }
  mpz_clear(kept);
  EXPECT_EQ(HostGmp::foreign, 0);
  mpz_init(kept);
}

/* MPFR's allocations meet no interrupt point: the kernel computes log 2
 * at growing precisions, each time with the heap's check due, while the
 * interrupt check computes with MPFR's caches under the host's functions
 * (the switch releases the kernel's caches, the one MPFR is growing among
 * them). Each value is right, and the check runs at the kernel's next
 * allocation of its own. */
TEST_F(HostHookGmp, AnAllocationOfMpfrsMeetsNoInterruptPoint) {
  load_x2m2(30, 0);
  static long calls;
  static bool right;
  calls = 0;
  right = true;
  set_qk_check_interrupt([] {
    calls++;
    kWorks[2].work(); /* MPFR and its caches */
  });
  qk_test_run_compute([] {
    for (mpfr_prec_t prec : {2000, 8000, 30000}) {
      mpfr_t x;
      mpfr_init2(x, prec);
      qk_heap_checks_due();
      mpfr_const_log2(x, MPFR_RNDN);
      /* exp of it is 2 within a few units in the last place */
      mpfr_exp(x, x, MPFR_RNDN);
      mpfr_sub_ui(x, x, 2, MPFR_RNDN);
      right = right && (mpfr_zero_p(x) || mpfr_get_exp(x) <= 4 - prec);
      mpfr_clear(x);
      const long before = calls;
      qk_alloc(8, qk_default_heap);
      right = right && calls == before + 1;
    }
  });
  set_qk_check_interrupt(nullptr);
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_TRUE(right);
}

/* The interrupt check computing on the worker threads of the bivariate
 * solver too ("RURBIV" with 4 workers): there GMP's functions are the C
 * allocator's, which every worker shares, and nothing is switched; on
 * the kernel's thread they are the host's. The components are those of
 * a run without the hook. */
TEST_F(HostHookGmp, HooksOnWorkerThreadsComputeAsTheWorkersDo) {
  CT_SKIP_WITHOUT_WORKERS();
  CtWorkers workers(4);
  auto run = ct_rurbiv_on_two_squares;
  const std::string expected = run();
  ASSERT_EQ(expected.rfind("OK", 0), 0u) << expected;
  static std::atomic<long> calls, wrong_work, worker_calls;
  calls = wrong_work = worker_calls = 0;
  static std::thread::id kernel;
  kernel = std::this_thread::get_id();
  set_qk_check_interrupt([] {
    calls++;
    if (std::this_thread::get_id() != kernel) worker_calls++;
    /* numbers of the hook's own: the host's that live on belong to the
     * kernel's thread, and so do MPFR's caches (a worker's would
     * outlive it) */
    if (!own_integer() || !own_interval()) wrong_work++;
  });
  const std::string got = run();
  set_qk_check_interrupt(nullptr);
  EXPECT_EQ(got, expected);
  EXPECT_GT(worker_calls.load(), 0);
  EXPECT_GT(calls.load(), worker_calls.load());
  EXPECT_EQ(wrong_work.load(), 0);
}

/* A hook on the workers of the bivariate solver that grows an integer
 * the host made with its own functions, and computes with MPFR's
 * constants there: the host's functions serve it on every thread, no
 * block of another allocator reaches them, and the integer ends right. */
TEST_F(HostHookGmp, AHookOnAWorkerGrowsTheHostsNumbersWithTheHostsFunctions) {
  CT_SKIP_WITHOUT_WORKERS();
  CtWorkers workers(4);
  static std::mutex grow;
  static std::atomic<long> calls, worker_calls, wrong;
  static std::thread::id kernel;
  calls = worker_calls = wrong = 0;
  kernel = std::this_thread::get_id();
  mpz_set_ui(kept, 0);
  set_qk_check_interrupt([] {
    calls++;
    if (std::this_thread::get_id() != kernel) worker_calls++;
    {
      std::lock_guard<std::mutex> g(grow);
      /* kept counts the calls, in a number that keeps growing */
      mpz_mul_2exp(kept, kept, 1);
      mpz_add_ui(kept, kept, 1);
      if (mpz_sizeinbase(kept, 2) > 20000) mpz_set_ui(kept, 0);
    }
    if (!own_integer() || !own_interval() || !kWorks[2].work()) wrong++;
  });
  qk_reset_all();
  set_qk_verbose(0);
  ct_two_squares();
  qk_run_algo("RURBIV");
  set_qk_check_interrupt(nullptr);
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_GT(worker_calls.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(HostGmp::foreign, 0) << "a block of another allocator reached the host's functions";
  /* kept = 2^n - 1 for the calls since its last restart */
  mpz_add_ui(kept, kept, 1);
  EXPECT_EQ(mpz_popcount(kept), 1u);
}

std::string case_name(const ::testing::TestParamInfo<Case> &i) {
  std::string n = std::string(kHookKinds[std::get<0>(i.param)].name) + "_" + kWorks[std::get<1>(i.param)].name + "_" +
                  std::to_string(kRoads[std::get<2>(i.param)].bits) + (kRoads[std::get<2>(i.param)].engine ? "_engine" : "");
  for (char &c : n)
    if (!isalnum((unsigned char)c)) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Hooks, HostHookGmpCase,
                         ::testing::Combine(::testing::Range(0, (int)(sizeof kHookKinds / sizeof kHookKinds[0])),
                                            ::testing::Range(0, (int)(sizeof kWorks / sizeof kWorks[0])),
                                            ::testing::Range(0, (int)(sizeof kRoads / sizeof kRoads[0]))),
                         case_name);

/* The imports that write into an object the host passes, its own or
 * not yet initialised (qk_import_bz_str), write there with the host's
 * functions: the host grows and clears it after, before and after a
 * reset or a free of the kernel, and no block of a kernel heap reaches
 * the host's functions. */
TEST_F(HostHookGmp, ImportsIntoTheHostsObjectsUseTheHostsFunctions) {
  const struct {
    const char *what;
    bool interval;
    std::function<void(mpz_ptr, mpfi_ptr)> import;
  } cases[] = {
      {"qk_import_bz_str", false,
       [](mpz_ptr z, mpfi_ptr) { qk_import_bz_str(z, "98765432109876543210987654321098765432109876543210"); }},
      {"qk_import_bz_str, refused", false, [](mpz_ptr z, mpfi_ptr) { qk_import_bz_str(z, "12x"); }},
      {"qk_import_bz_gmp", false,
       [](mpz_ptr z, mpfi_ptr) {
         bz_t *x = qk_export_new_gmp();
         qk_import_bz_str(x, "31415926535897932384626433832795028841971693993751058209749445923");
         qk_import_bz_gmp(z, x);
       }},
      {"qk_import_bz_i", false, [](mpz_ptr z, mpfi_ptr) { qk_import_bz_i(z, -7); }},
      {"qk_import_mpfi_d", true, [](mpz_ptr, mpfi_ptr I) { qk_import_mpfi_d(I, 0.1); }},
      {"qk_import_ibfr_mpfr", true,
       [](mpz_ptr, mpfi_ptr I) {
         ibfr_t *J = qk_export_new_mpfi();
         qk_import_mpfi_d(J, 2.5);
         qk_import_ibfr_mpfr(I, J);
       }},
      {"qk_import_mpfi_r", true,
       [](mpz_ptr, mpfi_ptr I) {
         bz_t *n = qk_export_new_gmp(), *d = qk_export_new_gmp();
         qk_import_bz_i(n, 1);
         qk_import_bz_i(d, 3);
         qk_import_mpfi_r(I, n, d, 3000);
       }},
      {"qk_import_mpfi_r_r", true,
       [](mpz_ptr, mpfi_ptr I) {
         bz_t *n = qk_export_new_gmp(), *d = qk_export_new_gmp();
         qk_import_bz_i(n, 2);
         qk_import_bz_i(d, 7);
         qk_import_mpfi_r_r(I, n, d, n, d, 2000);
       }},
      {"qk_import_todo_interv_u_mpfi", true,
       [](mpz_ptr, mpfi_ptr I) {
         ibfr_t *S = qk_export_new_mpfi();
         mpfi_interv_si(S, -3, 5);
         qk_import_todo_interv_u_mpfi(I, S);
       }},
  };
  for (const char *after : {"", "qk_reset_all", "qk_free_memory"})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (after[0] ? " then " : "") + after);
      qk_reset_all();
      mpz_t z;
      mpfi_t I;
      /* the imports that make their object anew take one not initialised */
      const bool fresh = strstr(c.what, "bz_str") != nullptr || strstr(c.what, "mpfi_r") != nullptr;
      if (fresh)
        memset(c.interval ? (void *)I : (void *)z, 0xA5, c.interval ? sizeof *I : sizeof *z);
      else if (c.interval)
        mpfi_init2(I, 64);
      else
        mpz_init_set_ui(z, 5);
      c.import(z, I);
      if (strcmp(after, "qk_reset_all") == 0) qk_reset_all();
      if (strcmp(after, "qk_free_memory") == 0) qk_free_memory();
      /* the host's work on its object, as its functions make it */
      if (c.interval) {
        mpfi_set_prec(I, 9000);
        mpfi_sqr(I, I);
        mpfi_clear(I);
      } else {
        mpz_mul(z, z, z);
        mpz_mul_2exp(z, z, 100000);
        mpz_clear(z);
      }
      if (strcmp(after, "qk_free_memory") == 0) {
        qk_init_qk();
        HostGmp::install();
      }
      EXPECT_EQ(HostGmp::foreign, 0) << "a kernel block reached the host's functions";
      HostGmp::foreign = 0;
    }
}

/* Every import of a decimal text reads it one way: an optional "-" and
 * digits, no "+", no blank before, inside or after. */
TEST_F(HostHookGmp, DecimalTextsAreDigitsOnly) {
  bz_t *z = qk_export_new_gmp();
  for (const char *t : {"1 2", " 7", "7 ", "\t7", "+5", "", "-", "--1", "12a", "0x10"}) {
    SCOPED_TRACE(std::string("\"") + t + "\"");
    qk_import_bz_i(z, 99);
    EXPECT_EQ(qk_import_bz_str(z, t), 0);
    EXPECT_EQ(std::string(qk_get_error()), std::string("Not a decimal integer : ") + t);
    EXPECT_EQ(mpz_sgn(z), 0);
    EXPECT_EQ(qk_rat_2_mpfi_str(t, "3"), nullptr);
    EXPECT_EQ(qk_rat_2_mpfi_str("1", t), nullptr);
  }
  for (const char *t : {"0", "-0", "12", "-340282366920938463463374607431768211457"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(qk_import_bz_str(z, t), 1);
    EXPECT_NE(qk_rat_2_mpfi_str(t, "3"), nullptr);
  }
}

}  // namespace

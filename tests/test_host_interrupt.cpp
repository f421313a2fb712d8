/* The interrupt entry from every thread and at every time, null hooks,
 * and the doors of a kernel that is not initialised. */
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <thread>

#include "QKExport/qk_run.h"
#include "constraint_test_util.h"
#include "qk_test_util.h"
#include "polynomials/sp_conv.h"
#include "runtime/qkerror.h"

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
  expect_next_command_runs();
}

}  // namespace

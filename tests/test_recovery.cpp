/* Protected command runs: every way out of a command leaves its error
 * text, reset heaps, and no armed hook behind. */
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include "QKExport/qk_run.h"
#include "algebra/pp.h"
#include "domains/lzp.h"
#include "qk3/qk3_runtime.h"
#include "qk_test_util.h"
#include "runtime/qkerror.h"
#include "runtime/qkutils.h"

namespace {


// Never returns on its own. The loop ends only through the run's recovery path, for example a
// recorded SIGINT taken at an allocation's interrupt point, or a host check hook that interrupts.
void alloc_forever(void) {
  for (;;) qk_alloc(16, qk_default_heap);
}

/* A reader whose token has reached a capacity of 2^30: growing it would
 * pass 2^31 bytes, which the reader refuses. */
char g_text[8] = "x";
// Opened over the one byte of g_text before any call to grow_token_past_2_31 and closed after the
// last one, so the reader always has a real stream to pull from.
FILE *g_stream;
// The buffer is set up already full: length is capacity - 1, so the next read has to grow it past
// the 2^30 capacity. The buffer points at g_text rather than at heap storage.
void grow_token_past_2_31(void) {
  static qk_buff_in b;
  b.text = g_text;
  b.capacity = 1u << 30;
  b.length = b.capacity - 1;
  b.eof = 0;
  b.owned = 0;
  b.stream = g_stream;
  // Rewinding means every call reads the stream from its first byte, whichever earlier call
  // drained it.
  rewind(g_stream);
  read_in_buff(&b);
}

// The ring is set up with order 7, which the setup rejects. Outside a run this dies with "Unknown
// order"; inside a run it ends the command with the fatal text.
void unknown_order(void) {
  static char x[] = "x";
  char *names[] = {x};
  pp_ring_init_set(names, 1, 7);
}

// Every heap is reset and the kernel silenced both before and after each test, so open scopes,
// hooks or error text from one test never reach the next.
struct RecoveryTest : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
};

// Pairs a body, run as a command's compute step, with the exact error text that run must leave in
// qk_error.
struct CodeCase {
  void (*body)(void);
  const char *error;
};

TEST_F(RecoveryTest, EachWayOutLeavesItsErrorTextAndResetHeaps) {
  // The abort code alone picks the text: qk_abort(10) gives "Constraints not reduced", 1000 and
  // 123456 give "USER STOP by Maple", and 2, 100, 0 and -5 give "Fatal Error in QK".
  const CodeCase cases[] = {
      {[] { qk_abort(10); }, "Constraints not reduced"},
      {[] { qk_abort(2); }, "Fatal Error in QK"},
      {[] { qk_abort(100); }, "Fatal Error in QK"},
      {[] { qk_abort(1000); }, "USER STOP by Maple"},
      {[] { qk_abort(123456); }, "USER STOP by Maple"},
      /* inside a run the computation cannot continue over reset heaps */
      {[] { qk_abort(0); }, "Fatal Error in QK"},
      {[] { qk_abort(-5); }, "Fatal Error in QK"},
      {[] { qk_interrupt(1000, nullptr); }, "USER STOP by Maple"},
      {[] { for (;;) mark_heap(qk_default_heap); }, "Too many scopes: the limit of open scopes was met"},
      {[] { qk_alloc(QK_MAX_ALLOC + 8, qk_default_heap); }, "Unable to allocate memory"},
      {[] { raise(SIGINT); alloc_forever(); }, "QK RECIEVED a KILL SIGNAL"},
      {grow_token_past_2_31, "Unable to allocate memory"},
      /* fatal errors end the command, not the host */
      {[] { QK_FATAL_ERROR("Incompatible Matrix Dimensions"); }, "Fatal Error in QK"},
      {unknown_order, "Fatal Error in QK"},
      {[] { _i_inv_lzp(0, 2147483629u); }, "Fatal Error in QK"},
      {[] { QK3_ASSERT("qk3_up_zp", 1 < 0); }, "Fatal Error in QK"},
  };
  // Only the grow_token_past_2_31 case reads this stream; it stays open for the whole table.
  g_stream = fmemopen(g_text, 1, "r");
  for (const CodeCase &c : cases) {
    qk_test_run_compute(c.body);
    EXPECT_STREQ(qk_error, c.error);
    // After any failure the run must point the default heap back at heap 0 and leave both global
    // heaps with no open scope.
    EXPECT_EQ(qk_default_heap, &_qk_global_heaps[0]);
    EXPECT_EQ(_qk_global_heaps[0].depth, 0);
    EXPECT_EQ(_qk_global_heaps[1].depth, 0);
    // Streaming the expected text into the message names the case whose abort hook was left armed.
    EXPECT_EQ(qkgc_abort, default_qkgc_abort) << c.error;
    EXPECT_FALSE(qk_env_jmp_armed);
    // A failed run leaves depth 0, while qk_reset_all reopens each heap to depth 1. These two
    // calls give the next case the same start SetUp gives.
    qk_reset_all();
    set_qk_verbose(0);
  }
  fclose(g_stream);
}

/* Outside a command there is no recovery point: a token the reader cannot
 * grow ends in the heap's default hook, a fatal error ends the process. */
TEST_F(RecoveryTest, FailuresOutsideARunEndTheProcess) {
  // With no run in progress there is no jump target, so each failure must end the process with the
  // message the regex matches.
  g_stream = fmemopen(g_text, 1, "r");
  EXPECT_DEATH(grow_token_past_2_31(), "ARGHHH SHOULD NOT COME HERE \\(qkutils\\).*QKGC abort \\(11\\)!");
  EXPECT_DEATH(unknown_order(), "Fatal Error \\(QK\\) : Unknown order !");
  EXPECT_DEATH(QK3_ASSERT("qk3_up_zp", 1 < 0), "QK failure \\(3\\) outside a command run");
  fclose(g_stream);
}

TEST_F(RecoveryTest, AbortOutsideARunResetsAndReturns) {
  // The open scope and 1000 used bytes give qk_abort something to undo.
  mark_heap(qk_default_heap);
  qk_alloc(1000, qk_default_heap);
  qk_abort(0);
  EXPECT_EQ(_qk_global_heaps[0].depth, 0);
  // Besides closing the scope, the reset moves the current chunk's free pointer back to the start
  // of the first chunk's data.
  EXPECT_EQ(_qk_global_heaps[0].current->current, _qk_global_heaps[0].first->data);
  qk_abort(-5);
  qk_abort(7); /* no command runs: nothing to jump to */
  EXPECT_EQ(_qk_global_heaps[1].depth, 0);
}

TEST_F(RecoveryTest, HooksAreDisarmedAfterTheRun) {
  struct sigaction before, after;
  // SIGINT's disposition is recorded before the run so the run can be shown to restore it exactly.
  sigaction(SIGINT, nullptr, &before);
  qk_test_run_compute([] {});
  EXPECT_STREQ(qk_error, "OK");
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(qkgc_abort, default_qkgc_abort);
  // Heap 9 is initialised and then unmarked with no scope opened. That failure must go to the
  // default hook, which ends the process with code 5.
  EXPECT_EQ(qkgc_signal_action, nullptr);
  /* A heap failure now goes to the default hook, not into a dead frame. */
  EXPECT_DEATH(
      {
        init_qk_heap(&_qk_global_heaps[9]);
        unmark_heap(&_qk_global_heaps[9]);
      },
      "QKGC abort \\(5\\)!");
}

/* The handler only records the signal; the jump happens at the next heap
 * interrupt point, and the signal stays deliverable afterwards. */
TEST_F(RecoveryTest, SecondInterruptIsDeliveredToo) {
  // Three rounds are used because each one only ends if SIGINT reaches the handler again after the
  // previous jump.
  for (int round = 0; round < 3; round++) {
    qk_test_run_compute([] { raise(SIGINT); alloc_forever(); });
    EXPECT_STREQ(qk_error, "QK RECIEVED a KILL SIGNAL");
    sigset_t mask;
    // Passing a null set with SIG_BLOCK changes nothing and only reads the current mask.
    sigprocmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGINT));
    qk_reset_all();
    set_qk_verbose(0);
  }
}

TEST_F(RecoveryTest, NoSignalHandlerWhenSignalsAreOff) {
  u32 saved = qk_uses_signal;
  set_qk_dont_use_signal();
  struct sigaction seen;
  // The pointer is static so the lambda can reach it without capturing anything, which keeps it
  // convertible to the plain function pointer qk_test_run_compute takes.
  static struct sigaction *seen_p;
  seen_p = &seen;
  qk_test_run_compute([] { sigaction(SIGINT, nullptr, seen_p); });
  EXPECT_NE(seen.sa_handler, qk_sigint_flag);
  // The saved flag is restored so later tests run with signals as they were before.
  qk_uses_signal = saved;
}

TEST_F(RecoveryTest, FailureWhileTheDefaultHeapPointsAtTheTemporaryHeap) {
  qk_test_run_compute([] {
    // Inside the body the default heap is pointed at the temporary heap, so the abort happens
    // while the default heap is not heap 0.
    qk_default_heap = qk_temp_heap;
    qk_alloc(5000, qk_default_heap);
    qk_abort(3);
  });
  EXPECT_STREQ(qk_error, "Fatal Error in QK");
  EXPECT_EQ(qk_default_heap, &_qk_global_heaps[0]);
  EXPECT_EQ(_qk_global_heaps[0].depth, 0);
  qk_reset_all(); /* under ASan a double release would show here */
  // qk_reset_all opens one scope on each heap, hence depth 1 after a reset that follows a failed
  // run.
  EXPECT_EQ(_qk_global_heaps[0].depth, 1);
  EXPECT_EQ(_qk_global_heaps[1].depth, 1);
}

TEST_F(RecoveryTest, HostCheckCanStopTheCommand) {
  // The hook interrupts with code 2000, which like 1000 maps to the user-stop text. The default
  // hook is restored before checking, so a failed expectation cannot leave it installed.
  set_qk_check_interrupt([] { qk_interrupt(2000, nullptr); });
  qk_test_run_compute(alloc_forever);
  set_qk_check_interrupt(default_qkgc_check_interrupt);
  EXPECT_STREQ(qk_error, "USER STOP by Maple");
}

TEST_F(RecoveryTest, MessagesFollowTheVerbosity) {
  set_qk_verbose(1);
  /* a stop is the user's; the kernel's own failure (an input's
   * constraints not reduced) interrupts nobody */
  {
    OutputCapture out;
    qk_test_run_compute([] { qk_abort(1000); });
    // The output must show the user interrupt line followed by the memory reset line.
    EXPECT_NE(out.text.find("\nQK Computation Interrupt by USER\n\nQK RESET MEMORY\n"), std::string::npos);
  }
  qk_reset_all();
  {
    OutputCapture out;
    qk_test_run_compute([] { qk_abort(10); });
    EXPECT_NE(out.text.find("\nQK Computation stopped by a failure (code 10)\n\nQK RESET MEMORY\n"),
              std::string::npos)
        << out.text;
    EXPECT_EQ(out.text.find("Interrupt by USER"), std::string::npos) << out.text;
    EXPECT_STREQ(qk_get_error(), "Constraints not reduced");
  }
  qk_reset_all();
  {
    OutputCapture out;
    qk_test_run_compute([] { for (;;) mark_heap(qk_default_heap); });
    // Running out of scopes is reported as a garbage-collector abort with code 3.
    EXPECT_NE(out.text.find("\nQK RESET MEMORY (GC ABORT - 3)\n"), std::string::npos);
  }
  qk_reset_all();
  {
    OutputCapture out;
    qk_test_run_compute([] { raise(SIGINT); alloc_forever(); });
    EXPECT_NE(out.text.find("\nQK Computation Interrupt due to signal 2\n"), std::string::npos);
  }
  qk_reset_all();
  set_qk_verbose(0);
  {
    OutputCapture out;
    // At verbosity 0 neither a failure nor a signal writes anything.
    qk_test_run_compute([] { qk_abort(10); });
    qk_test_run_compute([] { raise(SIGINT); alloc_forever(); });
    EXPECT_EQ(out.text, "");
  }
}

TEST_F(RecoveryTest, NormalRunClosesItsScopesAndTimesTheComputeStep) {
  i32 d0 = _qk_global_heaps[0].depth, d1 = _qk_global_heaps[1].depth;
  // Starting from -1 shows that the compute step's time was written.
  qk_last_time = -1;
  qk_test_run_compute([] { qk_alloc(10, qk_default_heap); });
  EXPECT_STREQ(qk_error, "OK");
  EXPECT_GE(qk_last_time, 0.0f);
  EXPECT_EQ(_qk_global_heaps[0].depth, d0);
  EXPECT_EQ(_qk_global_heaps[1].depth, d1);
}

TEST_F(RecoveryTest, PrepareErrorSkipsTheComputeStep) {
  static int computed;
  computed = 0;
  // The third entry writes an error text and the fourth records that it ran. An error from the
  // third must stop the fourth from running and leave the timing untouched.
  static const qk_fnct_row row = {"P", qk_read_none, [] { strcpy(qk_error, "No complex solution"); },
                                  [] { computed = 1; }, qk_write_none};
  qk_last_time = 12.5f;
  qk_run_row("P", &row, 0);
  EXPECT_STREQ(qk_error, "No complex solution");
  EXPECT_EQ(computed, 0);
  EXPECT_EQ(qk_last_time, 12.5f);
}

TEST_F(RecoveryTest, UnknownCommandNames) {
  set_qk_verbose(1);
  OutputCapture out;
  qk_run_algo("uisole ");
  EXPECT_STREQ(qk_error, "Unknown function : uisole ");
  EXPECT_NE(out.text.find("\nCommand : uisole  (-1)\n"), std::string::npos);
  EXPECT_NE(out.text.find("\nQK check error : Unknown function : uisole \n"), std::string::npos);
  std::string long_name(300, 'X');
  qk_run_algo(long_name.c_str());
  // The error text is cut to 99 characters: the 19-character "Unknown function : " prefix plus 80
  // of the 300 X's.
  EXPECT_EQ(strlen(qk_error), 99u);
  EXPECT_EQ(std::string(qk_error), "Unknown function : " + std::string(80, 'X'));
  EXPECT_EQ(qk_find_fnct("UISOLE "), -1);
}

TEST_F(RecoveryTest, InterruptEntryOutsideARun) {
  set_qk_verbose(0);
  OutputCapture out;
  int data = 0;
  qk_interrupt(0, &data);
  // Calling rfind with position 0 only matches at the start, so the notice must open the output
  // even at verbosity 0.
  EXPECT_EQ(out.text.rfind("\nInterrupt with data = ", 0), 0u);
  EXPECT_EQ(_qk_global_heaps[0].depth, 0);
  qk_interrupt(-1, nullptr);
  EXPECT_EQ(_qk_global_heaps[1].depth, 0);
}

}  // namespace

/* A step with a context gets its data, runs like a command's compute
 * step, and leaves by the same road when it fails. */
TEST_F(RecoveryTest, StepGetsItsContextAndRecoversLikeACommand) {
  i32 d0 = _qk_global_heaps[0].depth;
  int seen = 0;
  // The step receives its context pointer unchanged; here it writes 42 into seen.
  qk_run_step("S", [](void *ctx) { *(int *)ctx = 42; }, &seen);
  EXPECT_EQ(seen, 42);
  EXPECT_STREQ(qk_error, "OK");
  EXPECT_EQ(_qk_global_heaps[0].depth, d0);
  // A step that fails leaves the same text, heap depth and disarmed hooks as a failed command.
  qk_run_step("S", [](void *) { qk_abort(10); }, nullptr);
  EXPECT_STREQ(qk_error, "Constraints not reduced");
  EXPECT_EQ(_qk_global_heaps[0].depth, 0);
  EXPECT_EQ(qkgc_abort, default_qkgc_abort);
  EXPECT_FALSE(qk_env_jmp_armed);
}

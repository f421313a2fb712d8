#include <gtest/gtest.h>
#include "QKExport/qk_run.h"
TEST(Smoke, UnknownCommandLeavesItsName) {
  qk_run_algo("NOPE");
  EXPECT_STREQ(qk_get_error(), "Unknown function : NOPE");
}

#include <stdlib.h>

#include "qk_test_util.h"

/* An oracle whose first runs fail, as a start of GP may on a loaded
 * machine: its answer is asked again, and a failed one is never kept
 * for the later checks of the same script. */
TEST(OracleOnce, AFailedAnswerIsAskedAgainAndNeverKept) {
  char dir[] = "/tmp/qk_once_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  /* fails (status 1, nothing printed) on its first `fails` runs, then
   * prints the script */
  auto oracle = [&](int fails) {
    const std::string count = std::string(dir) + "/runs" + std::to_string(fails);
    return "sh -c 'n=$(cat " + count + " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + count + "; [ $n -gt " +
           std::to_string(fails) + " ] && cat'";
  };
  EXPECT_EQ(qk_script_once(oracle(1), "print(1)\n"), "print(1)\n") << "a failed run was not tried again";
  const std::string failing = oracle(3);
  EXPECT_EQ(qk_script_once(failing, "print(2)\n"), "") << "three failed runs";
  EXPECT_EQ(qk_script_once(failing, "print(2)\n"), "print(2)\n") << "a failed answer was kept";
  EXPECT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
}

#include "fuzz/fuzz_clock.h"

/* The host fuzz target's command limit counts CPU time: a command that
 * waits for the machine (here a sleep) costs nothing of it. */
TEST(FuzzClock, WaitingCostsNoCpuTime) {
  const double started = fuzz_cpu_ms();
  usleep(300 * 1000);
  EXPECT_LT(fuzz_cpu_ms() - started, 150.0);
}

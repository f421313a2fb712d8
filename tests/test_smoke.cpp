#include <gtest/gtest.h>
#include "QKExport/qk_run.h"
TEST(Smoke, UnknownCommandLeavesItsName) {
  qk_run_algo("NOPE");
  EXPECT_STREQ(qk_get_error(), "Unknown function : NOPE");
}

/* Every test process starts with GMP on the default heap and an
 * initialised, reset kernel, as the command-line program does. */
#include <gmp.h>
#include <gtest/gtest.h>

#include "QKExport/qk_host.h"

/* qk_free_memory puts GMP's own functions back: a test that frees and
 * initialises again starts the next one on the default heap too. */
struct GmpOnTheDefaultHeap : testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo &) override {
    if (qk_initialised) mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  }
};

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new GmpOnTheDefaultHeap);
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  return RUN_ALL_TESTS();
}

/* Every test process starts with GMP on the default heap and an
 * initialised, reset kernel, as the command-line program does. */
#include <gmp.h>
#include <gtest/gtest.h>

#include "QKExport/qk_host.h"

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  return RUN_ALL_TESTS();
}

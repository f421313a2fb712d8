/* Engine runtime: heaps by index, channels, thread count. */
#include <gtest/gtest.h>
#include <string.h>

#include "QKExport/qk_host.h"
#include "qk_test_util.h"

namespace {

// Accumulates every text the writer hook receives across calls, so each test clears it before the
// messages it checks.
std::string seen_text;
FILE *seen_stream;
// Writer hook installed through qk3_set_io_basic: it keeps the last stream it was handed and
// appends the text, so tests can compare the exact concatenation of all channel output.
void record(FILE *s, const char *t) {
  seen_stream = s;
  seen_text += t;
}

// Requests of 0, or below the current count, must leave the count unchanged: 0 and 1 after the
// starting value n leave n, and 1 after 4 leaves 4.
TEST(Qk3Runtime, ThreadCountOnlyGrows) {
  u32 n = qk3_get_nbthreads();
  qk3_set_nbthreads(0);
  qk3_set_nbthreads(1);
  EXPECT_EQ(qk3_get_nbthreads(), n);
  qk3_set_nbthreads(4);
  qk3_set_nbthreads(1);
  EXPECT_EQ(qk3_get_nbthreads(), 4u);
}

#ifdef QK_WITH_THREADS
TEST(Qk3Runtime, ThreadCountStopsAtTheWorkerHeaps) {
  qk3_set_io_basic(record);
  // 19 and the wrapped (u32)-1 must both stop at 18 and report "18 used" through the writer.
  for (u32 n : {19u, (u32)-1}) {
    seen_text.clear();
    qk3_set_nbthreads(n);
    EXPECT_EQ(qk3_get_nbthreads(), 18u);
    EXPECT_NE(seen_text.find("18 used"), std::string::npos) << seen_text;
  }
  qk3_set_default_io();
}
#endif

TEST(Qk3Runtime, ChannelsReachTheWriterWithTheirStream) {
  qk3_set_io_basic(record);
  seen_text.clear();
  qk3_set_verbose_level(1);
  // At verbose level 1 a level-2 message is dropped, while level 1 passes.
  QK3_OUT_INFO(2, "hidden");
  EXPECT_EQ(seen_text, "");
  QK3_OUT_INFO(1, "info %d;", 1);
  qk3_set_verbose_level(0);
  QK3_OUT("out;");
  QK3_OUT_ERROR("err %s", "x");
  EXPECT_EQ(seen_text, "info 1;out;err x");
  // Error text goes to stderr and is also copied into the buffer read by qk3_get_io_err_ptr until
  // qk3_reset_error clears it.
  EXPECT_EQ(seen_stream, stderr);
  EXPECT_STREQ(qk3_get_io_err_ptr(), "err x");
  qk3_reset_error();
  EXPECT_STREQ(qk3_get_io_err_ptr(), "");
  qk3_set_verbose_level(1);
  // Restores the default writer so later tests see normal output.
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
}

/* Held channels write nothing; the last error is kept, and written once
 * on a release that says the run failed. */
TEST(Qk3Runtime, HeldMessagesAreWrittenOnlyForAFailure) {
  qk3_set_io_basic(record);
  qk3_set_verbose_level(1);
  for (int failed : {0, 1}) {
    seen_text.clear();
    qk3_hold_messages();
    QK3_OUT_INFO(0, "info;");
    QK3_OUT("out;");
    QK3_OUT_ERROR("err %d", failed);
    QK3_OUT_INFO(1, "info;");
    EXPECT_EQ(seen_text, "");
    // Released with failed = 0, nothing is written, but the error buffer still keeps "err 0".
    qk3_release_messages(failed);
    EXPECT_EQ(seen_text, failed ? "err 1" : "") << failed;
    EXPECT_STREQ(qk3_get_io_err_ptr(), failed ? "err 1" : "err 0");
  }
  /* a failure without an error text of its own writes nothing; released,
   * the channels write again */
  seen_text.clear();
  qk3_hold_messages();
  QK3_OUT_INFO(0, "info;");
  qk3_release_messages(1);
  QK3_OUT_INFO(0, "info;");
  EXPECT_EQ(seen_text, "info;");
  qk3_reset_error();
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
}

TEST(Qk3Runtime, LongMessagesStayInsideTheBuffers) {
  qk3_set_io_basic(record);
  seen_text.clear();
  std::string big(150000, 'b');
  QK3_OUT_ERROR("%s", big.c_str());
  // A 150000-character error is cut to one byte below each buffer size, which leaves room for the
  // terminating zero.
  EXPECT_EQ(seen_text.size(), (size_t)QK3_IO_BUF_SIZE - 1);
  EXPECT_EQ(strlen(qk3_get_io_err_ptr()), (size_t)QK3_ERR_BUF_SIZE - 1);
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
}

TEST(Qk3Runtime, EngineTextGoesThroughTheKernelOutput) {
  OutputCapture out;
  QK3_OUT("%d%%", 50);
  EXPECT_EQ(out.text, "50%");
}

TEST(Qk3Runtime, HeapTableAndEngineAllocation) {
  EXPECT_EQ(tab_heaps[0], &_qk_global_heaps[0]);
  // Entry 1 is the temporary heap, while entries 0 and 19 are the matching global heaps.
  EXPECT_EQ(tab_heaps[1], qk_temp_heap);
  EXPECT_EQ(tab_heaps[19], &_qk_global_heaps[19]);
  qkgc_init_heap(12);
  qkgc_mark_heap(12);
  u64 *p = (u64 *)qkgc_alloc(8, 12);
  *p = 5;
  qkgc_set_object(12, &p, 8, 0);
  qkgc_collecte_heap(12);
  EXPECT_EQ(qkgc_unmark_heap(12), &_qk_global_heaps[12]);
  // After p is registered with heap 12, the collection keeps its 8 bytes, so *p still reads 5.
  EXPECT_EQ(*p, 5u);
  free_heap(&_qk_global_heaps[12]);
  char *g = (char *)qk3_gmp_alloc(10);
  // Shrinking the 10-byte block to 4 bytes must hand back the same pointer.
  EXPECT_EQ(qk3_gmp_realloc(g, 10, 4), g);
  qk3_gmp_free(g, 10);
}

}  // namespace

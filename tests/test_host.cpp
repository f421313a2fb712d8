/* Host life cycle: reset, settings, the import buffer. */
#include <gtest/gtest.h>
#include <mpfr.h>
#include <string.h>

#include "QKExport/qk_run.h"
#include "qk_test_util.h"

namespace {

TEST(Host, ResetRestoresTheDefaults) {
  set_qk_verbose(3);
  strcpy(qk_error, "x");
  qk_last_time = 4;
  mpfr_set_default_prec(500);
  qk_reset_all();
  EXPECT_EQ(alg_verb, 1);
  EXPECT_EQ(time_verb, 1);
  EXPECT_EQ(qk3_verbose_level, 1u);
  EXPECT_EQ(mpfr_get_default_prec(), 63);
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_time(), 0.0f);
  EXPECT_EQ(_qk_global_heaps[0].depth, 1);
  EXPECT_EQ(_qk_global_heaps[1].depth, 1);
}

TEST(Host, OutputSetterSurvivesReset) {
  set_qk_output(OutputCapture::capture);
  qk_reset_all();
  EXPECT_EQ(QK_OUTFILE, OutputCapture::capture);
  set_qk_default_output();
  EXPECT_EQ(QK_OUTFILE, QK_OUTFILE_QK);
}

TEST(Host, VerbositySetsKernelAndEngine) {
  set_qk_verbose(0);
  EXPECT_EQ(alg_verb, 0);
  EXPECT_EQ(qk3_verbose_level, 0u);
  OutputCapture out;
  qk_run_algo("X");
  EXPECT_EQ(out.text, "");
  qk_reset_all();
}

/* The import buffer lies below the outer scope: command runs and the
 * engine's reset never release it. */
TEST(Host, ImportBufferSurvivesRunsAndCollections) {
  qk_reset_all();
  char *buf = qk_get_import_buff();
  ASSERT_NE(buf, nullptr);
  EXPECT_FALSE(qk_in_scope(qk_default_heap, buf));
  memset(buf, 'q', QK_IMPORT_BUFF_SIZE);
  for (int i = 0; i < 5; i++) {
    qk_run_algo("NONE");
    mark_heap(qk_default_heap);
    memset(qk_alloc(200000, qk_default_heap), 0, 200000);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  collecte_heap(qk_default_heap); /* the outer scope itself */
  for (int i = 0; i < QK_IMPORT_BUFF_SIZE; i++) ASSERT_EQ(buf[i], 'q');
}

TEST(Host, HybridLimitAndSignalSwitch) {
  u32 saved = get_qk_hybrid_limit();
  EXPECT_EQ(saved, 8096u);
  set_qk_hybrid_limit(0);
  EXPECT_EQ(get_qk_hybrid_limit(), 0u);
  set_qk_hybrid_limit(saved);
}

/* The bracket hooks are called in the documented order. */
std::string calls;
void push_g(qk3_alloc_fn, qk3_realloc_fn, qk3_free_fn) { calls += "G"; }
void pop_g() { calls += "g"; }
void push_e(void *ctx) { calls += ctx ? "E" : "L"; }
void pop_e() { calls += "e"; }

TEST(Host, BracketsOfEntries) {
  set_push_gmp_alloc_fnct(push_g);
  set_pop_gmp_alloc_fnct(pop_g);
  set_push_error_fnct(push_e);
  set_pop_error_fnct(pop_e);
  calls.clear();
  set_qk_verbose(1);
  EXPECT_EQ(calls, "Le");
  calls.clear();
  qk_run_algo("NONE");
  EXPECT_EQ(calls, "GEeg");
  set_push_gmp_alloc_fnct(default_push_gmp_alloc_fnct);
  set_pop_gmp_alloc_fnct(default_pop_gmp_alloc_fnct);
  set_push_error_fnct(default_push_error_fnct);
  set_pop_error_fnct(default_pop_error_fnct);
}

}  // namespace

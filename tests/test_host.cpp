/* Host life cycle: reset, settings, the import buffer. */
#include <gtest/gtest.h>
#include <mpfr.h>
#include <string.h>

#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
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

namespace {

/* The search interval keeps a/2^ea and b/2^eb as binary rationals;
 * negative exponents are folded into the mantissa, the marker of an
 * infinite end is kept as it is. */
TEST(HostState, ImportedSearchInterval) {
  qk_reset_all();
  struct Case {
    long a;
    i32 ea;
    const char *m;
    u32 k;
  } cases[] = {
      {3, 2, "3", 2},
      {-5, -3, "-40", 0},
      {7, 0, "7", 0},
      {1, QK_IMPORT_INFINITE_EXP, "1", 0xc0000000u},
      {0, -40, "0", 0},
  };
  for (const Case &c : cases) {
    mpz_t a, b;
    mpz_init_set_si(a, c.a);
    mpz_init_set_si(b, 9);
    qk_import_todo_interv_u_rn_bz(a, c.ea, b, -1);
    rn_bz *r = qk_get_todo_interv_u_rn_bz();
    EXPECT_EQ(r->side, 2);
    mpz_t m;
    mpz_init_set_str(m, c.m, 10);
    EXPECT_EQ(mpz_cmp(&r->left.m, m), 0) << c.a << " " << c.ea;
    mpz_clear(m);
    EXPECT_EQ(r->left.k, c.k);
    EXPECT_EQ(mpz_cmp_si(&r->right.m, 18), 0);
    EXPECT_EQ(r->right.k, 0u);
    mpz_clear(a);
    mpz_clear(b);
  }
}

/* The interval lives in the host's scope: command runs and their
 * collections leave it alone; a reset empties it. */
TEST(HostState, SearchIntervalOutlivesRunsUntilReset) {
  qk_reset_all();
  mpz_t a, b;
  mpz_init_set_str(a, "123456789012345678901234567890", 10);
  mpz_init_set_str(b, "-98765432109876543210987654321", 10);
  qk_import_todo_interv_u_rn_bz(b, -70, a, 100);
  for (int i = 0; i < 3; i++) {
    qk_run_algo("NONE");
    mark_heap(qk_default_heap);
    mpz_t junk;
    mpz_init_set_ui(junk, 1);
    mpz_mul_2exp(junk, junk, 100000);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  rn_bz *r = qk_get_todo_interv_u_rn_bz();
  EXPECT_EQ(mpz_cmp(&r->right.m, a), 0);
  EXPECT_EQ(r->right.k, 100u);
  mpz_mul_2exp(b, b, 70);
  EXPECT_EQ(mpz_cmp(&r->left.m, b), 0);
  EXPECT_EQ(r->left.k, 0u);
  qk_reset_all();
  EXPECT_EQ(r->side, 0);
  EXPECT_EQ(mpz_sgn(&r->left.m), 0);
  EXPECT_EQ(mpz_sgn(&r->right.m), 0);
  EXPECT_EQ(qk_sols_u.count, 0u);
  EXPECT_EQ(qk_sols_u.head, nullptr);
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 0u);
  EXPECT_EQ(qk_get_default_sols_ineqs()->count, 0u);
  mpz_clear(a);
  mpz_clear(b);
}

}  // namespace

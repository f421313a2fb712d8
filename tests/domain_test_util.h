/* Helpers of the domain tests: a token reader over a string, garbage on
 * the default heap, the numeric settings fixture. */
#ifndef QK_DOMAIN_TEST_UTIL_H
#define QK_DOMAIN_TEST_UTIL_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mpfi.h>
#include <mpfr.h>

#include <string>

#include <gtest/gtest.h>

#include "domains/bfr.h"
#include "runtime/qkgc.h"
#include "runtime/qkout.h"
#include "runtime/qkutils.h"
#include "qk_test_util.h"

/* A token reader over a text. */
struct QkTextIn {
  std::string text;
  FILE *stream;
  qk_buff_in buf;
  explicit QkTextIn(const std::string &s, u32 capacity = 64) : text(s) {
    stream = fmemopen(&text[0], text.size(), "r");
    qk_buff_in_init(&buf, capacity, stream);
  }
  ~QkTextIn() {
    qk_buff_in_clear(&buf);
    fclose(stream);
  }
  /* What the reader left unread. */
  std::string rest() {
    std::string s;
    int c;
    while ((c = fgetc(stream)) != EOF) s.push_back((char)c);
    return s;
  }
  QkTextIn(const QkTextIn &) = delete;
  QkTextIn &operator=(const QkTextIn &) = delete;
};

/* Fills fresh default-heap memory, so that a value whose blocks were
 * released (not registered) reads garbage afterwards. */
inline void qk_heap_garbage() {
  for (int i = 0; i < 200; i++) {
    void *p = qk_alloc(4096, qk_default_heap);
    memset(p, 0x5a, 4096);
  }
}

/* The process-wide numeric settings the domains share, back at their
 * start values. */
class QkNumericTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bfr_set_run_precision(QK_RUN_PREC);
    mpfr_set_default_rounding_mode(MPFR_RNDN);
    mpfi_reset_error();
    qk_warning_on = 0;
  }
  void TearDown() override { SetUp(); }
};

/* The same, each test in a scope of its own on the default heap. */
class QkHeapScopeTest : public QkNumericTest {
 protected:
  void SetUp() override {
    QkNumericTest::SetUp();
    mark_heap(qk_default_heap);
  }
  void TearDown() override {
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    QkNumericTest::TearDown();
  }
};

#endif

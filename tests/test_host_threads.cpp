/* The kernel belongs to the thread that initialised it: another thread's
 * calls are refused at every door, whatever the kernel's thread does. */
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "QKExport/qk_import.h"
#include "constraint_test_util.h"

namespace {

/* x^2 - 2 through the host's doors. */
void load_x2m2() { ct_host_x2m2(40, 0); }

bool refused_text(const char *door) {
  const std::string t = qk_get_error();
  return t == std::string(door) + " refused from another thread" || t == std::string(door) + " refused while a command runs";
}

/* Another thread loops on doors that make, read and reset while the
 * kernel's thread resets, imports and solves x^2 - 2 200 times: each of
 * its calls refused with its text, none served, and each solve right
 * (ASan and TSan see any touch of the kernel from the other thread). */
TEST(HostThreads, AnotherThreadIsRefusedWhileTheKernelWorks) {
  std::atomic<bool> done{false};
  std::atomic<long> calls{0}, served{0}, wrong_text{0};
  std::thread other([&] {
    while (!done.load(std::memory_order_acquire)) {
      if (qk_export_new_gmp() != nullptr) served++;
      if (!refused_text("qk_export_new_gmp")) wrong_text++;
      if (qk_get_default_sols_eqs() != nullptr) served++;
      if (!refused_text("qk_get_default_sols_eqs")) wrong_text++;
      qk_reset_all();
      if (!refused_text("qk_reset_all")) wrong_text++;
      calls++;
    }
  });
  for (int i = 0; i < 200; i++) {
    load_x2m2();
    qk_run_algo("UISOLE");
    expect_sqrt2_boxes("solve " + std::to_string(i));
  }
  done.store(true, std::memory_order_release);
  other.join();
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(served.load(), 0);
  EXPECT_EQ(wrong_text.load(), 0);
}

/* After qk_free_memory the kernel belongs to no thread: another one may
 * initialise it and holds it then, the first one refused, until it
 * frees it in turn. */
TEST(HostThreads, TheKernelBelongsToTheThreadThatInitialisedIt) {
  qk_free_memory();
  std::atomic<bool> ready{false}, release{false};
  std::string other_error;
  std::thread other([&] {
    qk_init_qk();
    load_x2m2();
    qk_run_algo("UISOLE");
    other_error = qk_get_error();
    ready.store(true, std::memory_order_release);
    while (!release.load(std::memory_order_acquire)) std::this_thread::yield();
    qk_free_memory();
  });
  while (!ready.load(std::memory_order_acquire)) std::this_thread::yield();
  EXPECT_EQ(other_error, "OK");
  qk_init_qk();
  EXPECT_STREQ(qk_get_error(), "qk_init_qk refused from another thread");
  EXPECT_EQ(qk_get_default_sols_eqs(), nullptr);
  EXPECT_STREQ(qk_get_error(), "qk_get_default_sols_eqs refused from another thread");
  release.store(true, std::memory_order_release);
  other.join();
  /* free again: no thread holds it */
  qk_init_qk();
  EXPECT_STREQ(qk_get_error(), "OK");
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  expect_next_command_runs();
}

/* The thread that holds the kernel ends without qk_free_memory: no
 * later thread holds it through a thread id taken up again (each thread
 * its own token), the doors refuse every thread with the reason, and
 * qk_free_memory or qk_init_qk from any thread takes the kernel back. */
TEST(HostThreads, AKernelWhoseThreadEndedIsTakenBackByAFreeOrAnInit) {
  for (const char *back : {"qk_free_memory", "qk_init_qk"}) {
    SCOPED_TRACE(back);
    qk_free_memory();
    std::thread([] {
      qk_init_qk();
      load_x2m2();
    }).join();
    /* threads after it, which the system may give the ended one's id */
    for (int k = 0; k < 8; k++) {
      std::string text;
      bool made = true;
      std::thread([&] {
        made = qk_export_new_gmp() != nullptr;
        text = qk_get_error();
      }).join();
      EXPECT_FALSE(made);
      EXPECT_EQ(text, "qk_export_new_gmp refused: the thread that held the kernel ended; call qk_free_memory or "
                      "qk_init_qk");
    }
    EXPECT_EQ(qk_get_default_up(), nullptr);
    EXPECT_NE(std::string(qk_get_error()).find("the thread that held the kernel ended"), std::string::npos);
    if (strcmp(back, "qk_free_memory") == 0) {
      qk_free_memory();
      qk_init_qk();
    } else {
      qk_init_qk();
    }
    EXPECT_STREQ(qk_get_error(), "OK");
    mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
    expect_next_command_runs();
  }
}

/* A thread takes the kernel, pushes GMP's functions with
 * qk_set_gmp_alloc and ends: qk_restore_gmp_alloc from another thread is
 * refused with its own text, not the last call's; once qk_free_memory
 * took the kernel back, it puts back the functions the push saved.
 * Before the mend the pop was served with the last call's text. */
void *threads_host_alloc(size_t n) { return QK_gmpalloc(n); }
void *threads_host_realloc(void *p, size_t o, size_t n) { return QK_gmprealloc(p, o, n); }
void threads_host_free(void *p, size_t n) { QK_gmpfree(p, n); }
bool threads_host_functions() {
  void *(*a)(size_t);
  mp_get_memory_functions(&a, nullptr, nullptr);
  return a == threads_host_alloc;
}

TEST(HostThreads, ARestoreAfterTheKernelsThreadEndedIsRefusedWithItsOwnText) {
  qk_free_memory();
  mp_set_memory_functions(threads_host_alloc, threads_host_realloc, threads_host_free);
  std::thread([] {
    qk_init_qk();
    qk_reset_all();
    qk_set_gmp_alloc();
  }).join();
  EXPECT_EQ(qk_get_default_up(), nullptr);
  qk_restore_gmp_alloc();
  EXPECT_STREQ(qk_get_error(), "qk_restore_gmp_alloc refused: the thread that held the kernel ended; call "
                               "qk_free_memory or qk_init_qk");
  qk_free_memory();
  qk_restore_gmp_alloc();
  EXPECT_TRUE(threads_host_functions()) << "the pop did not put back the host's functions";
  qk_init_qk();
  EXPECT_STREQ(qk_get_error(), "OK");
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  expect_next_command_runs();
}

}  // namespace

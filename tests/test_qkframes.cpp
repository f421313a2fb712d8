/* The quick walk up the frames: from below a live call of a function it
 * finds that call's frame whatever lies between (large frames, alloca's,
 * a frame pointer, recursion, a lambda, the C library's qsort), and it
 * never finds a call that returned or was left by a jump. Each answer,
 * and the full walk's, is checked against the unwinder's own. */
#include <alloca.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unwind.h>

#include <functional>

#include "runtime/qkframes.h"

namespace {

uintptr_t marked = 0; /* the canonical address of the marked call */

extern "C" __attribute__((noinline)) int marker(int depth, int shape);

/* The unwinder's answer: a frame of marker whose canonical address is
 * marked, among the caller's. At a frame's step the unwinder's CFA is
 * that of the frame it called. */
struct unwind_seek {
  bool after_marker = false;
  bool found = false;
};
_Unwind_Reason_Code unwind_step(struct _Unwind_Context *c, void *p) {
  unwind_seek *s = static_cast<unwind_seek *>(p);
  if (s->after_marker && _Unwind_GetCFA(c) == marked) {
    s->found = true;
    return _URC_END_OF_STACK;
  }
  s->after_marker = _Unwind_GetRegionStart(c) == reinterpret_cast<uintptr_t>(&marker);
  return _URC_NO_REASON;
}

struct answers {
  int quick, full;
  bool unwinder;
};

__attribute__((noinline)) answers seek_here() {
  answers a;
  a.quick = qk_frames_seek(&marked, 1, reinterpret_cast<uintptr_t>(&marker));
  uintptr_t end;
  a.full = qk_frames_walk(&marked, 1, reinterpret_cast<uintptr_t>(&marker), &end);
  unwind_seek s;
  _Unwind_Backtrace(unwind_step, &s);
  a.unwinder = s.found;
  return a;
}

answers last;
jmp_buf away;
volatile int sink;

int descend(int depth, int shape);

__attribute__((noinline)) int with_alloca(int depth, int shape) {
  char *buf = static_cast<char *>(alloca(16 + 24 * (size_t)depth));
  memset(buf, depth, 16);
  sink = buf[3];
  return descend(depth - 1, shape) + buf[0] - depth;
}

__attribute__((noinline)) int with_big_frame(int depth, int shape) {
  volatile char buf[20000];
  buf[depth] = 1;
  return descend(depth - 1, shape) + buf[depth] - 1;
}

int by_lambda(int depth, int shape) {
  std::function<int(int)> f = [shape](int d) { return descend(d, shape); };
  return f(depth - 1);
}

int qsort_depth, qsort_shape, qsort_result;
int compare_and_descend(const void *a, const void *b) {
  if (qsort_depth >= 0) {
    qsort_result = descend(qsort_depth, qsort_shape);
    qsort_depth = -1;
  }
  return *static_cast<const int *>(a) - *static_cast<const int *>(b);
}
__attribute__((noinline)) int by_qsort(int depth, int shape) {
  int v[2] = {2, 1};
  qsort_depth = depth - 1;
  qsort_shape = shape;
  qsort(v, 2, sizeof v[0], compare_and_descend);
  return qsort_result;
}

enum { PLAIN, ALLOCA, BIG, LAMBDA, QSORT, MIXED, JUMP, SIGNAL };

void on_signal(int) { last = seek_here(); }

__attribute__((noinline)) int descend(int depth, int shape) {
  if (depth <= 0) {
    if (shape == SIGNAL) return raise(SIGUSR1);
    last = seek_here();
    if (shape == JUMP) longjmp(away, 1);
    return 0;
  }
  switch (shape == MIXED ? depth % 5 : shape) {
    case ALLOCA:
      return with_alloca(depth, shape);
    case BIG:
      return with_big_frame(depth, shape);
    case LAMBDA:
      return by_lambda(depth, shape);
    case QSORT:
      return by_qsort(depth, shape);
  }
  const int r = descend(depth - 1, shape);
  sink = r;
  return r;
}

}  // namespace

extern "C" __attribute__((noinline)) int marker(int depth, int shape) {
  marked = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa());
  /* a store after the call: no tail call leaves the frame */
  const int r = descend(depth, shape);
  sink = r;
  return r;
}

namespace {

TEST(Frames, ALiveCallIsFoundThroughEveryShapeOfFrame) {
  for (int shape = PLAIN; shape <= MIXED; shape++)
    for (int depth : {0, 1, 3, 12, 40}) {
      SCOPED_TRACE(testing::Message() << "shape " << shape << ", depth " << depth);
      last = {-1, -1, false};
      marker(depth, shape);
      EXPECT_TRUE(last.unwinder);
      EXPECT_EQ(last.full, 1);
      EXPECT_EQ(last.quick, 1);
    }
}

__attribute__((noinline)) void jump_out_of_marker(int depth) {
  if (setjmp(away) == 0) marker(depth, JUMP);
}

/* A call that returned, or that a jump left, is not found, from a walk
 * as deep as it was or deeper, through the same functions. */
TEST(Frames, ACallThatReturnedOrWasLeftByAJumpIsNotFound) {
  for (int depth : {0, 3, 12}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    marker(depth, PLAIN);
    for (int shape : {PLAIN, ALLOCA, MIXED}) {
      last = {-1, -1, true};
      descend(depth + 3, shape);
      EXPECT_FALSE(last.unwinder);
      EXPECT_EQ(last.full, 0);
      EXPECT_EQ(last.quick, 0);
    }
    jump_out_of_marker(depth);
    for (int shape : {PLAIN, BIG, LAMBDA}) {
      last = {-1, -1, true};
      descend(depth + 5, shape);
      EXPECT_FALSE(last.unwinder);
      EXPECT_EQ(last.full, 0);
      EXPECT_EQ(last.quick, 0);
    }
  }
}

/* From a signal handler the quick walk stops at the signal's frame: it
 * does not know, and the full walk goes on through it. */
TEST(Frames, ASignalFrameEndsTheQuickWalkWithoutAnAnswer) {
  struct sigaction sa, old;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  for (int depth : {0, 4}) {
    last = {-1, -1, false};
    marker(depth, SIGNAL);
    EXPECT_TRUE(last.unwinder);
    EXPECT_EQ(last.full, 1);
    EXPECT_EQ(last.quick, 0);
  }
  sigaction(SIGUSR1, &old, NULL);
}

}  // namespace

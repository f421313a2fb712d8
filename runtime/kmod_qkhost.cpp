/* The host as the kernel's lowest layer sees it (qkhost.h). */
#include "qkhost.h"

#include <gmp.h>

#include <stdint.h>

#include <atomic>
#include <thread>

#include "qkframes.h"
#include "qkgc.h"
#include "qkout.h"

qk_gmp_functions qk_gmp_now(void) {
  qk_gmp_functions f;
  mp_get_memory_functions(&f.alloc, &f.realloc, &f.free);
  return f;
}

void qk_gmp_switch(qk_gmp_functions f) {
  qkgc_release_gmp_caches();
  mp_set_memory_functions(f.alloc, f.realloc, f.free);
}

int qk_gmp_same(const qk_gmp_functions *a, const qk_gmp_functions *b) {
  return a->alloc == b->alloc && a->realloc == b->realloc && a->free == b->free;
}

int qk_gmp_on_kernel_heaps(const qk_gmp_functions *f) {
  return f->alloc == QK_gmpalloc || f->alloc == QK_gmpalloc_std;
}

qk_gmp_functions qk_gmp_own(void) {
  /* GMP hands back its own when given nulls; they never change */
  static qk_gmp_functions own = {NULL, NULL, NULL};
  if (own.alloc == NULL) {
    const qk_gmp_functions now = qk_gmp_now();
    mp_set_memory_functions(NULL, NULL, NULL);
    own = qk_gmp_now();
    mp_set_memory_functions(now.alloc, now.realloc, now.free);
  }
  return own;
}

qk_gmp_functions qk_gmp_kernel(void) { return {QK_gmpalloc, QK_gmprealloc, QK_gmpfree}; }

/* ------------------------------------------------------ the kernel's thread */

/* Each thread's token, drawn once and never again: a thread that ends
 * leaves no id that another thread could take up, as the system's thread
 * ids are taken up again. When the thread that holds the kernel ends, its
 * hold ends with it. */
static std::atomic<u64> token_next{1};
static std::atomic<u64> kernel_owner{0};
static std::atomic<int> owner_ended{0};

namespace {
struct thread_token {
  u64 id = 0;
  ~thread_token() {
    u64 me = id;
    if (me != 0 && kernel_owner.compare_exchange_strong(me, 0, std::memory_order_acq_rel))
      owner_ended.store(1, std::memory_order_release);
  }
};
thread_local thread_token own_token;

u64 self_token() {
  if (own_token.id == 0) own_token.id = token_next.fetch_add(1, std::memory_order_relaxed);
  return own_token.id;
}
}  // namespace

int qk_kernel_thread_claim(void) {
  u64 none = 0;
  const u64 self = self_token();
  if (kernel_owner.compare_exchange_strong(none, self, std::memory_order_acq_rel)) {
    owner_ended.store(0, std::memory_order_release);
    qk_hold_stack_note();
    return 1;
  }
  return none == self;
}

void qk_kernel_thread_release(void) {
  u64 self = self_token();
  if (kernel_owner.compare_exchange_strong(self, 0, std::memory_order_acq_rel))
    owner_ended.store(0, std::memory_order_release);
}

int qk_on_kernel_thread(void) { return kernel_owner.load(std::memory_order_acquire) == self_token(); }

int qk_on_other_thread(void) {
  const u64 holder = kernel_owner.load(std::memory_order_acquire);
  return holder != 0 && holder != self_token();
}

int qk_on_own_stack(const void *p, size_t n) {
  uintptr_t lo, hi;
  if (!qk_stack_bounds(&lo, &hi)) return 0;
  const uintptr_t x = (uintptr_t)p;
  return x >= lo && x <= hi && n <= hi - x;
}

int qk_kernel_owner_ended(void) {
  return owner_ended.load(std::memory_order_acquire) && kernel_owner.load(std::memory_order_acquire) == 0;
}

/* ------------------------------------------------- the host's functions */

/* Written on the kernel's thread while no worker of the bivariate solver
 * runs (a host's entry from outside, never inside a command); read there
 * and by the workers, in a host's function (qk_host_gmp_serves), after
 * the thread that started them wrote it. */
static qk_gmp_functions host_gmp = {NULL, NULL, NULL};
/* A worker's host's functions in progress: GMP's shared functions then
 * serve the host's (qk_host_gmp_serves). */
static thread_local u32 worker_host_depth = 0;
static int gmp_shared = 0;

void qk_gmp_shared(int on) {
  gmp_shared = on;
  /* a worker's stop jumped over the end of its host's call */
  worker_host_depth = 0;
}

void qk_host_gmp_note(qk_gmp_functions f) { host_gmp = qk_gmp_on_kernel_heaps(&f) ? qk_gmp_own() : f; }

qk_gmp_functions qk_host_gmp(void) { return host_gmp.alloc != NULL ? host_gmp : qk_gmp_own(); }

typedef struct {
  qk_gmp_functions kernel;
  int switched;
  int counted; /* a call of the kernel's thread: a hold of the kernel */
  int worker;  /* a call of a worker while they share GMP's functions */
} host_call_state;

static void host_gmp_enter(host_call_state *s, void (*f)(void), int as_is) {
  s->switched = 0;
  s->counted = 0;
  s->worker = 0;
  if (as_is) {
    s->counted = qk_on_kernel_thread() && !gmp_shared;
    return;
  }
  if (f == default_qkgc_check_interrupt || f == default_qk_check_interrupt ||
      f == reinterpret_cast<void (*)(void)>(QK_OUTFILE_QK))
    return;
  if (!qk_on_kernel_thread() || gmp_shared) {
    if (gmp_shared) {
      /* MPFR's caches of this thread are made and freed by one set of
       * functions: those of the worker's, then those of the host's */
      qkgc_release_gmp_caches();
      worker_host_depth++;
      s->worker = 1;
    }
    return;
  }
  s->counted = 1;
  s->kernel = qk_gmp_now();
  const qk_gmp_functions host = qk_host_gmp();
  if (qk_gmp_same(&s->kernel, &host)) return;
  qk_gmp_switch(host);
  s->switched = 1;
}

static void host_gmp_leave(const host_call_state *s) {
  if (s->switched) qk_gmp_switch(s->kernel);
  if (s->worker) {
    qkgc_release_gmp_caches();
    worker_host_depth--;
  }
}

void qk_host_run(void (*f)(void), int as_is, void (*run)(void *), void *ctx) {
  host_call_state s;
  host_gmp_enter(&s, f, as_is);
  if (s.counted)
    qk_hold_run(run, ctx);
  else
    run(ctx);
  host_gmp_leave(&s);
}

/* ------------------------------------------------------------ the holds */

/* The holds in progress on this thread, and the frame (its canonical
 * address) of qk_hold_run in each of the outermost HOLD_RECORD of them.
 * Each thread its own: only the kernel's thread's are ever sought. */
#define HOLD_RECORD 64
static thread_local u32 hold_depth = 0;
static thread_local uintptr_t hold_frames[HOLD_RECORD];

/* Where a walk up the kernel's thread's own stack ends (the canonical
 * address of its outermost frame, that of _start or of the thread's
 * start); 0 while unknown. Written by the thread that takes the kernel,
 * read by it. */
static std::atomic<uintptr_t> kernel_stack_end{0};

__attribute__((noinline)) void qk_hold_run(void (*run)(void *), void *ctx) {
  const u32 d = hold_depth++;
  if (d < HOLD_RECORD) hold_frames[d] = (uintptr_t)__builtin_dwarf_cfa();
  run(ctx);
  /* a jump of the host's seen inside forgot every hold */
  if (hold_depth > 0) hold_depth--;
}

void qk_hold_stack_note(void) {
  uintptr_t end = 0;
  qk_frames_walk(NULL, 0, 0, &end);
  kernel_stack_end.store(end, std::memory_order_relaxed);
}

int qk_hold_left_by_jump(void) {
  /* outside every hold, and on other threads, nothing to seek */
  if (hold_depth == 0 || !qk_on_kernel_thread()) return 0;
  /* Frame addresses are compared with the walk's alone: on another
   * stack (a coroutine's, an alternate signal stack) they say nothing of
   * the hold's. A hold's frame among the caller's: inside it, from
   * whatever stack the walk went through (a signal frame leads back to
   * the one it interrupted). A walk that ends where the kernel's thread's
   * own stack ends without it: the hold's frames are gone. A walk that
   * ends elsewhere (a coroutine's stack, a frame without unwind tables)
   * knows nothing, and the call counts as made from inside, where the
   * kernel's work would go on over reset heaps if it were abandoned.
   * Holds nest on one stack: the innermost hold met, usually a few frames
   * up, stands for those around it. */
  const u32 n = hold_depth < HOLD_RECORD ? hold_depth : HOLD_RECORD;
  const uintptr_t hold = reinterpret_cast<uintptr_t>(&qk_hold_run);
  /* the quick walk answers a hook's usual call, at every door it calls */
  if (qk_frames_seek(hold_frames, n, hold)) return 0;
  uintptr_t ended = 0;
  if (qk_frames_walk(hold_frames, n, hold, &ended)) return 0;
  const uintptr_t end = kernel_stack_end.load(std::memory_order_relaxed);
  return end != 0 && ended == end;
}

u32 qk_hold_depth(void) { return hold_depth; }
void qk_hold_depth_set(u32 d) { hold_depth = d; }

int qk_host_gmp_serves(void) { return worker_host_depth > 0; }

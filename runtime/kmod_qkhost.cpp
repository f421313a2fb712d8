/* The host as the kernel's lowest layer sees it (qkhost.h). */
#include "qkhost.h"

#include <gmp.h>

#include <atomic>
#include <thread>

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

/* ------------------------------------------------------ the kernel's thread */

static std::atomic<std::thread::id> kernel_thread{std::thread::id()};

int qk_kernel_thread_claim(void) {
  std::thread::id none;
  const std::thread::id self = std::this_thread::get_id();
  return kernel_thread.compare_exchange_strong(none, self, std::memory_order_acq_rel) || none == self;
}

void qk_kernel_thread_release(void) {
  std::thread::id self = std::this_thread::get_id();
  kernel_thread.compare_exchange_strong(self, std::thread::id(), std::memory_order_acq_rel);
}

int qk_on_kernel_thread(void) { return kernel_thread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

int qk_on_other_thread(void) {
  const std::thread::id holder = kernel_thread.load(std::memory_order_acquire);
  return holder != std::thread::id() && holder != std::this_thread::get_id();
}

/* ------------------------------------------------- the host's functions */

/* Read and written on the kernel's thread only. */
static qk_gmp_functions host_gmp = {NULL, NULL, NULL};
static int gmp_shared = 0;

void qk_gmp_shared(int on) { gmp_shared = on; }

void qk_host_gmp_note(qk_gmp_functions f) { host_gmp = qk_gmp_on_kernel_heaps(&f) ? qk_gmp_own() : f; }

qk_gmp_functions qk_host_gmp(void) { return host_gmp.alloc != NULL ? host_gmp : qk_gmp_own(); }

void qk_host_gmp_enter(qk_host_call_state *s, void (*f)(void)) {
  s->switched = 0;
  if (f == default_qkgc_check_interrupt || f == default_qk_check_interrupt ||
      f == reinterpret_cast<void (*)(void)>(QK_OUTFILE_QK))
    return;
  if (!qk_on_kernel_thread() || gmp_shared) return;
  s->kernel = qk_gmp_now();
  const qk_gmp_functions host = qk_host_gmp();
  if (qk_gmp_same(&s->kernel, &host)) return;
  qk_gmp_switch(host);
  s->switched = 1;
}

void qk_host_gmp_leave(const qk_host_call_state *s) { qk_gmp_switch(s->kernel); }

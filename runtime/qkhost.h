/* The host as the kernel's lowest layer sees it: the thread the kernel
 * belongs to, GMP's memory functions of the host, and the calls of the
 * host's functions (its hooks, its output function), which run with the
 * host's GMP functions in force while the kernel's own allocate on its
 * heaps. */
#ifndef QKHOST_H
#define QKHOST_H

#include "qk_types.h"

QK_BEGIN_DECLS

typedef struct {
  void *(*alloc)(size_t);
  void *(*realloc)(void *, size_t, size_t);
  void (*free)(void *, size_t);
} qk_gmp_functions;

/* GMP's functions in force. */
qk_gmp_functions qk_gmp_now(void);
/* Puts f in force. MPFR's pool and constant caches go first, freed by the
 * functions that made them: a block they hold is never handed to other
 * functions. */
void qk_gmp_switch(qk_gmp_functions f);
int qk_gmp_same(const qk_gmp_functions *a, const qk_gmp_functions *b);
/* Whether f allocates on the kernel's heaps (QK_gmpalloc or its _std
 * twin). */
int qk_gmp_on_kernel_heaps(const qk_gmp_functions *f);
/* GMP's own functions, those it had before anyone set others. */
qk_gmp_functions qk_gmp_own(void);
/* The kernel's functions, on its default heap (QK_gmpalloc ...). */
qk_gmp_functions qk_gmp_kernel(void);

/* The kernel's thread: the one that initialised it, until it frees it
 * or ends. Claiming succeeds when no thread holds the kernel or the
 * caller does; a thread that takes it notes where its stack ends
 * (qk_hold_stack_note). Threads are told apart by tokens of their own,
 * never taken up again (a thread id is). */
int qk_kernel_thread_claim(void);
void qk_kernel_thread_release(void);
int qk_on_kernel_thread(void);
/* Whether another thread than the calling one holds it. */
int qk_on_other_thread(void);
/* Whether the thread that held the kernel ended holding it: the kernel
 * belongs to none, its heaps still made. */
int qk_kernel_owner_ended(void);
/* Whether the n bytes at p lie on the calling thread's own stack (a
 * local of the host's), where no object of the kernel's ever lies. */
int qk_on_own_stack(const void *p, size_t n);

/* While the workers of the bivariate solver run, GMP's functions (the C
 * allocator's) belong to all of them: nothing switches them then, on the
 * kernel's thread either; in a host's function they serve the host's
 * (qk_host_gmp_serves). Set and cleared by that thread around the
 * workers' run. */
void qk_gmp_shared(int on);

/* The host's GMP functions, as the host had them when it last entered
 * the kernel; GMP's own when those were the kernel's. */
void qk_host_gmp_note(qk_gmp_functions f);
qk_gmp_functions qk_host_gmp(void);

/* A call of the host's function f. On the kernel's thread, when GMP's
 * functions in force are not the host's, the host's are put in force for
 * the call and the kernel's put back after it; as_is: GMP's functions as
 * they are (the GMP push and pop, whose work is to switch them). The
 * kernel's own defaults of the hooks are no host functions: they run as
 * they are. While the workers of the bivariate solver run nothing is
 * switched (qk_gmp_shared): their shared functions serve the host's for
 * the call (qk_host_gmp_serves). A call that leaves by a failure's jump
 * skips the put-back: the recovery point puts back the functions and the
 * holds it found (qk_protect). run(ctx) makes the call, on the kernel's
 * thread as a hold (qk_hold_run). */
void qk_host_run(void (*f)(void), int as_is, void (*run)(void *), void *ctx);

/* A hold of the kernel: run(ctx), a call of the kernel's in progress
 * (a door's work, a command, a call of the host's function), made through
 * this frame, which stays on the stack while run works. Every stretch in
 * which the doors count the kernel as busy (a door's work, a command,
 * the bracket's hooks, a reset) lies inside one, so that a jump of the
 * host's out of any of them (from a hook, from GMP's functions a push
 * installed, from a signal handler) leaves a hold whose frame is gone:
 * qk_hold_left_by_jump sees it at the next call. */
void qk_hold_run(void (*run)(void *), void *ctx);
/* Whether the outermost hold of the kernel's thread was left by a jump:
 * its frame is not among the caller's, and the walk up the caller's
 * frames ended where the kernel's thread's stack ends. A walk that ends
 * elsewhere (on a coroutine's stack, at a frame without unwind tables)
 * knows nothing: the call counts as made from inside. A walk through a
 * signal frame goes on in the frames the signal interrupted. 0 on every
 * other thread, and outside every hold. */
int qk_hold_left_by_jump(void);
/* Where the calling thread's stack ends, noted by the thread that takes
 * the kernel (qk_kernel_thread_claim). */
void qk_hold_stack_note(void);
/* The holds in progress on the calling thread, for a recovery point to
 * put back what a jump over them left, and to forget those a jump of the
 * host's left. */
u32 qk_hold_depth(void);
void qk_hold_depth_set(u32 d);
/* Whether the calling thread, a worker of the bivariate solver, is in a
 * host's function: GMP's shared functions serve the host's then. */
int qk_host_gmp_serves(void);

QK_END_DECLS

#ifdef __cplusplus
#include <type_traits>

/* call() inside a hold of the kernel (qk_hold_run). */
template <class C>
inline void qk_hold_call(C &call) {
  qk_hold_run([](void *c) { (*static_cast<C *>(c))(); }, &call);
}

/* call(), the call of f, made through qk_host_run. */
template <class C>
inline void qk_host_run_call(void (*f)(void), int as_is, C &call) {
  qk_host_run(f, as_is, [](void *c) { (*static_cast<C *>(c))(); }, &call);
}

template <class F, class... A>
inline auto qk_host_call_kind(int as_is, F f, A... a) -> decltype(f(a...)) {
  const auto fn = reinterpret_cast<void (*)(void)>(f);
  if constexpr (std::is_void<decltype(f(a...))>::value) {
    auto call = [&] { f(a...); };
    qk_host_run_call(fn, as_is, call);
  } else {
    decltype(f(a...)) r{};
    auto call = [&] { r = f(a...); };
    qk_host_run_call(fn, as_is, call);
    return r;
  }
}

/* f(a...), a host's function, with the host's GMP functions in force:
 * the one road of every call from the kernel into the host. */
template <class F, class... A>
inline auto qk_host_call(F f, A... a) -> decltype(f(a...)) {
  return qk_host_call_kind(0, f, a...);
}

/* f(a...), a host's function that runs with GMP's functions as they are
 * (the GMP push and pop): counted as the host's call all the same. */
template <class F, class... A>
inline void qk_host_call_as_is(F f, A... a) {
  qk_host_call_kind(1, f, a...);
}
#endif

#endif

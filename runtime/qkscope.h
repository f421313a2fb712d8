/* The heap-scope idiom on the default heap, and the verbosity trace.
 *
 * A computation opens a scope, builds its temporaries, registers every
 * result that must outlive the scope with its type's set_root, and closes
 * the scope: the registrations stand right before qk_scope_close, so a
 * missing one shows when reading. */
#ifndef QKSCOPE_H
#define QKSCOPE_H

#include "qkgc.h"
#include "qkout.h"

static inline void qk_scope_open(void) { mark_heap(qk_default_heap); }

/* Collects the scope down to its registered survivors, which stay
 * registered for the next collection. */
static inline void qk_scope_collect(void) { collecte_heap(qk_default_heap); }

/* Whether anything was allocated in the scope since it opened or was last
 * collected. */
static inline int qk_scope_used(void) {
  const qk_heap *h = qk_default_heap;
  return h->current != h->mark->page || h->current->current != h->mark->position;
}

/* Closes the scope without collecting: what it made stays with the
 * enclosing scope. */
static inline void qk_scope_leave(void) { unmark_heap(qk_default_heap); }

/* Collects, then closes the scope. */
static inline void qk_scope_close(void) {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* Numbers of this many bits and more make loops of products collect a
 * scope of their own at each turn: GMP's and MPFR's scratch stays on the
 * heap until a collection, some copies of the operands per product. */
#define QK_SCRATCH_COLLECT_BITS ((u64)1 << 14)

/* Text through QK_OUTFILE on QK_STDERR when alg_verb exceeds level. */
#define QK_TRACE(level, ...)                                    \
  do {                                                          \
    if (alg_verb > (level)) QK_OUTFILE(QK_STDERR, __VA_ARGS__); \
  } while (0)

#endif

/* The word primes of the multi-modular algorithms: the table first, then
 * primes found below it. */
#ifndef QK_MMPRIMES_H
#define QK_MMPRIMES_H

#include "../domains/bz.h"
#include "../domains/primes32.h"

QK_BEGIN_DECLS

/* The first index j > i whose prime divides neither lcA nor lcB;
 * QK_PRIMES32_NB when no such index is left in the table (the zero words
 * after it are never read). */
u64 choose_prime32(const bz_t *lcA, const bz_t *lcB, u64 i);

/* Lowest prime the walk below the table may take. */
#define QK_MM_PRIME_FLOOR ((u32)1 << 30)

/* The primes of one run, in order: j counts the primes taken (the table
 * index while in the table), p is the current one (0 before the first). */
typedef struct {
  u64 j;
  u32 p;
} qk_mm_primes;

void qk_mm_primes_init(qk_mm_primes *s);
/* Moves to the next prime that divides neither lcA nor lcB: the table's
 * (index 0 never taken), then odd primes walking down from the table's
 * last one to QK_MM_PRIME_FLOOR. Returns 0, s unchanged, when none is
 * left. */
int qk_mm_primes_next(qk_mm_primes *s, const bz_t *lcA, const bz_t *lcB);

QK_END_DECLS

#endif

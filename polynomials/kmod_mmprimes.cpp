/* Choice of word primes for the multi-modular algorithms. */
#include <gmp.h>

#include "mmprimes.h"

#include "../runtime/qkprime.h"

static int mm_divides(u32 p, const bz_t *lcA, const bz_t *lcB) {
  return mpz_fdiv_ui(lcA, p) == 0 || mpz_fdiv_ui(lcB, p) == 0;
}

// Returns the first index after i whose table prime divides neither leading coefficient, or
// QK_PRIMES32_NB when the table has none left.
u64 choose_prime32(const bz_t *lcA, const bz_t *lcB, u64 i) {
  const u64 last = QK_PRIMES32_NB - 1;
  if (i >= last) return QK_PRIMES32_NB;
  u64 j = i + 1;
  while (j <= last && mm_divides(tab_primes32[j], lcA, lcB)) j++;
  return j;
}

void qk_mm_primes_init(qk_mm_primes *s) {
  // With j = 0 the first call starts at table index 1.
  s->j = 0;
  s->p = 0;
}

int qk_mm_primes_next(qk_mm_primes *s, const bz_t *lcA, const bz_t *lcB) {
  if (s->j < QK_PRIMES32_NB - 1) {
    u64 j = choose_prime32(lcA, lcB, s->j);
    if (j < QK_PRIMES32_NB) {
      s->j = j;
      s->p = tab_primes32[j];
      return 1;
    }
  }
  // Past the table, odd numbers are tried downward: from the last table entry on the first such
  // call, and from the previous prime after that.
  u32 c = s->j < QK_PRIMES32_NB - 1 ? tab_primes32[QK_PRIMES32_NB - 1] : s->p;
  while (c > QK_MM_PRIME_FLOOR + 2) {
    c -= 2;
    if (qk_u32_is_prime(c) && !mm_divides(c, lcA, lcB)) {
      s->j = s->j < QK_PRIMES32_NB ? QK_PRIMES32_NB : s->j + 1;
      s->p = c;
      return 1;
    }
  }
  return 0;
}

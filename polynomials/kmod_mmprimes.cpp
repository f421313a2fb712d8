/* Choice of word primes for the multi-modular algorithms. */
#include <gmp.h>

#include "mmprimes.h"

static int mm_divides(u32 p, const bz_t *lcA, const bz_t *lcB) {
  return mpz_fdiv_ui(lcA, p) == 0 || mpz_fdiv_ui(lcB, p) == 0;
}

u64 choose_prime32(const bz_t *lcA, const bz_t *lcB, u64 i) {
  const u64 last = QK_PRIMES32_NB - 1;
  if (i >= last) return QK_PRIMES32_NB;
  u64 j = i + 1;
  while (j <= last && mm_divides(tab_primes32[j], lcA, lcB)) j++;
  return j;
}

void qk_mm_primes_init(qk_mm_primes *s) {
  s->j = 0;
  s->p = 0;
}

static u32 mm_powmod(u32 a, u32 e, u32 n) {
  u64 r = 1, b = a % n;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = r * b % n;
    b = b * b % n;
  }
  return (u32)r;
}

/* Miller-Rabin to the bases 2, 7 and 61, exact below 2^32; no heap. */
static int mm_is_prime(u32 n) {
  if (n < 2) return 0;
  if (n % 2 == 0) return n == 2;
  u32 d = n - 1, s = 0;
  while (d % 2 == 0) {
    d /= 2;
    s++;
  }
  static const u32 bases[] = {2, 7, 61};
  for (u32 a : bases) {
    if (a % n == 0) continue;
    u64 x = mm_powmod(a, d, n);
    if (x == 1 || x == n - 1) continue;
    u32 i = 1;
    for (; i < s; i++) {
      x = x * x % n;
      if (x == n - 1) break;
    }
    if (i == s) return 0;
  }
  return 1;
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
  u32 c = s->j < QK_PRIMES32_NB - 1 ? tab_primes32[QK_PRIMES32_NB - 1] : s->p;
  while (c > QK_MM_PRIME_FLOOR + 2) {
    c -= 2;
    if (mm_is_prime(c) && !mm_divides(c, lcA, lcB)) {
      s->j = s->j < QK_PRIMES32_NB ? QK_PRIMES32_NB : s->j + 1;
      s->p = c;
      return 1;
    }
  }
  return 0;
}

/* Word primes (qkprime.h). */
#include "qkprime.h"

#include "qkrand.h"

static u32 powmod_u32(u32 a, u32 e, u32 n) {
  // r and b stay below n < 2^32, so each product fits in 64 bits before it is reduced.
  u64 r = 1, b = a % n;
  for (; e != 0; e >>= 1) {
    if (e & 1) r = r * b % n;
    b = b * b % n;
  }
  return (u32)r;
}

/* Miller-Rabin to the bases 2, 7 and 61, exact below 2^32; no heap. */
int qk_u32_is_prime(u32 n) {
  if (n < 2) return 0;
  if (n % 2 == 0) return n == 2;
  // Writes n - 1 as d times 2^s with d odd; for example, 9 gives d = 1 and s = 3.
  u32 d = n - 1, s = 0;
  while (d % 2 == 0) {
    d /= 2;
    s++;
  }
  static const u32 bases[] = {2, 7, 61};
  for (u32 a : bases) {
    // A base that n divides (n = 7 or n = 61) says nothing and is skipped.
    if (a % n == 0) continue;
    u64 x = powmod_u32(a, d, n);
    if (x == 1 || x == n - 1) continue;
    u32 i = 1;
    for (; i < s; i++) {
      x = x * x % n;
      if (x == n - 1) break;
    }
    // No square reached n - 1 within s - 1 steps: composite. For n = 9 with base 2, x goes 2, 4,
    // 7, so i reaches 3.
    if (i == s) return 0;
  }
  return 1;
}

void qk_digest_u64(u64 *h, u64 w) {
  u64 s = *h ^ w;
  *h = qk_splitmix64(&s);
}

void qk_digest_mpz(u64 *h, mpz_srcptr z) {
  const int size = z->_mp_size;
  // The signed size goes in first, so 5 and -5 digest differently, and zero digests its size
  // alone.
  qk_digest_u64(h, (u64)(i64)size);
  const u64 n = (u64)(size < 0 ? -(i64)size : size);
  for (u64 i = 0; i < n; i++) qk_digest_u64(h, (u64)z->_mp_d[i]);
}

/* Odd numbers of [2^30, 2^31) drawn until one is prime: every prime of
 * the range as likely, about 11 draws each. */
u32 qk_draw_prime31(u64 *walk) {
  for (;;) {
    // Shifting by 34 leaves 30 random bits; bit 30 lifts the value into [2^30, 2^31) and bit 0
    // makes it odd.
    const u32 c = (u32)(qk_splitmix64(walk) >> 34) | (1u << 30) | 1u;
    if (qk_u32_is_prime(c)) return c;
  }
}

static int prime_taken(const u32 *taken, u32 n_taken, u32 p) {
  for (u32 i = 0; i < n_taken; i++)
    if (taken[i] == p) return 1;
  return 0;
}

u32 qk_draw_prime31_unaimed(u64 *walk, u32 bound, const u32 *taken, u32 n_taken) {
  for (;;) {
    const u32 p = qk_draw_prime31(walk);
    // The taken list is scanned linearly, and each rejected prime costs a new draw.
    if (p < bound && !prime_taken(taken, n_taken, p)) return p;
  }
}

/* Seeded pseudo-random draws (qkrand.h). */
#include "qkrand.h"

u64 qk_splitmix64(u64 *state) {
  *state += 0x9e3779b97f4a7c15ull;
  u64 z = *state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

static u64 zd_rand_state = QK_ZD_RAND_SEED;

void qk_zd_rand_seed(u64 seed) { zd_rand_state = seed; }

// For n of at least 2, the result lies in [1, n - 1].
u32 qk_rand_nonzero(u64 *state, u32 n) { return 1 + (u32)(qk_splitmix64(state) % (n - 1)); }

u32 qk_zd_rand_nonzero(u32 n) { return qk_rand_nonzero(&zd_rand_state, n); }

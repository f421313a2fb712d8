/* Sums of products of residues modulo a word prime p < 2^31, the inner
 * loops of the modular linear algebra: dot products, matrix-vector
 * products and row combinations, held unreduced in 64 bits and reduced
 * once. Plain word arithmetic, so every layer above reaches it; the
 * loops run on the widest vector unit the processor has (chosen once). */
#ifndef QK_LZP_DOT_H
#define QK_LZP_DOT_H

#include "qk_types.h"

QK_BEGIN_DECLS

/* Sums of products held unreduced in 64 bits. A product of residues is
 * below 2^62 - 2^33, so a sum below 2^63 takes up to two of them without
 * overflow; when it reaches 2^63 it drops K, the largest multiple of p not
 * above 2^63 (K > 2^63 - p), which brings it below 2^63 again and keeps
 * its residue. */
static inline u64 qk_lzp_lazy_k(u32 p) { return (((u64)1 << 63) / p) * p; }
static inline u64 qk_lzp_lazy_add(u64 s, u64 prod, u64 k) {
  s += prod;
  return s - (k & (0 - (s >> 63)));
}

/* A prime with what reduces a 64-bit word modulo it without a division:
 * inv = floor((2^64 - 1) / p) (Barrett), 2^32 mod p, and the lazy bound K
 * above. */
typedef struct {
  u32 p, two32;
  u64 inv;
  u64 K;
} qk_lzp_red;

static inline qk_lzp_red qk_lzp_red_make(u32 p) {
  qk_lzp_red m;
  m.p = p;
  m.two32 = (u32)(((u64)1 << 32) % p);
  m.inv = ~(u64)0 / p;
  m.K = qk_lzp_lazy_k(p);
  return m;
}

/* x mod p: the quotient estimate is at most 2 below floor(x / p). */
static inline u32 qk_lzp_red64(u64 x, const qk_lzp_red *m) {
  const u64 q = (u64)(((unsigned __int128)x * m->inv) >> 64);
  u64 r = x - q * m->p;
  if (r >= m->p) r -= m->p;
  if (r >= m->p) r -= m->p;
  return (u32)r;
}

/* sum over i < n of x[i] y[i] mod p (entries below p, n < 2^32). */
u32 qk_lzp_dot(const u32 *x, const u32 *y, u64 n, const qk_lzp_red *m);
/* y[i] := (y[i] + A_i . x) mod p for i < rows, A_i = A + i lda, n
 * entries (y's entries below p). */
void qk_lzp_matvec_add(u32 *y, const u32 *A, u64 lda, u64 rows, const u32 *x, u64 n, const qk_lzp_red *m);
/* acc[j] := acc[j] + a u[j] + b v[j] for j < n, kept below 2^63 by
 * qk_lzp_lazy_add (same residues); v may be null when b is 0. */
void qk_lzp_axpy2_lazy(u64 *acc, u32 a, const u32 *u, u32 b, const u32 *v, u64 n, const qk_lzp_red *m);

QK_END_DECLS

#endif

/* Dense univariate polynomials over bz, and their fast Taylor shift. */
#include "dup_bz.h"

#include <math.h>
#include <string.h>

#include "../runtime/qk_bits.h"
#include "../runtime/qktuning.h"
#include "qk_dup_impl.h"

QK_DUP_DEFINE(bz)

/* The fast Taylor shift by 1 is the same triangle of additions, done on
 * fixed-size words in tiles so that the additions vectorise and carries
 * wait (the architecture-aware classical shift):
 *  - every value is L signed 64-bit words of QK_T1_R bits each, the top
 *    word holding the sign; L is set by the bound |value| < 2^(bits + n);
 *  - the grid V(i, j) = V(i-1, j) + V(i, j+1) of pass i, coefficient j is
 *    cut into tiles of QK_T1_T passes by QK_T1_T coefficients; inside a
 *    tile a value is a sum of tile inputs with at most C(2T, T) = 12870
 *    terms, so words of inputs below 2^48 + 2^14 stay below 2^62;
 *  - the tile's outputs (its bottom row and its left column, the right
 *    input of the next tile) get one carry step, which brings every word
 *    back below 2^48 + 2^14; the top word stays within [-2, 1] because the
 *    value itself is bounded.
 * The vector helpers are always inlined into the clones of t1_grid, so
 * their vector arguments never cross a call. */
#pragma GCC diagnostic ignored "-Wpsabi"
#define T1_INLINE static inline __attribute__((always_inline))

#define QK_T1_R 48
#define QK_T1_T 8
/* Below this many coefficients the plain triangle is faster; above this
 * many bytes of words the triangle's own growth costs less memory. */
#define QK_T1_MIN 64
#define QK_T1_MAX_BYTES ((u64)1 << 28)

static const i64 QK_T1_MASK = ((i64)1 << QK_T1_R) - 1;

/* Rows of L words (a multiple of 8) on 64-byte lines: a vector store that
 * splits a line also defeats the forwarding to the next row's load. */
static i64 *t1_words(u64 count, u64 L) {
  char *p = (char *)qk_alloc(count * L * sizeof(i64) + 64, qk_default_heap);
  return (i64 *)(p + (64 - (uintptr_t)p % 64) % 64);
}

/* Full carry propagation: words below the top in [0, 2^48). */
static inline void t1_normalize(i64 *a, u64 L) {
  i64 carry = 0;
  for (u64 l = 0; l + 1 < L; l++) {
    i64 v = a[l] + carry;
    a[l] = v & QK_T1_MASK;
    carry = v >> QK_T1_R;
  }
  a[L - 1] += carry;
}

static inline u64 t1_get_bits(const mp_limb_t *p, u64 n, u64 at) {
  u64 q = at / GMP_NUMB_BITS, r = at % GMP_NUMB_BITS;
  if (q >= n) return 0;
  u64 v = p[q] >> r;
  if (r + QK_T1_R > GMP_NUMB_BITS && q + 1 < n) v |= p[q + 1] << (GMP_NUMB_BITS - r);
  return v & (u64)QK_T1_MASK;
}

static void t1_from_mpz(i64 *w, u64 L, const bz_t *z) {
  const mp_limb_t *p = mpz_limbs_read(z);
  u64 n = mpz_size(z);
  int neg = mpz_sgn(z) < 0;
  for (u64 l = 0; l < L; l++) {
    i64 v = (i64)t1_get_bits(p, n, l * QK_T1_R);
    w[l] = neg ? -v : v;
  }
}

/* Normalised, then packed into just the limbs the value needs. */
static void t1_to_mpz(bz_t *z, i64 *w, u64 L) {
  t1_normalize(w, L);
  int neg = w[L - 1] < 0;
  if (neg) {
    for (u64 l = 0; l < L; l++) w[l] = -w[l];
    t1_normalize(w, L);
  }
  u64 top = L;
  while (top > 0 && w[top - 1] == 0) top--;
  if (top == 0) {
    mpz_set_ui(z, 0);
    return;
  }
  u64 nl = (top * QK_T1_R + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  mp_limb_t *p = mpz_limbs_write(z, (mp_size_t)nl);
  memset(p, 0, nl * sizeof(mp_limb_t));
  for (u64 l = 0; l < top; l++) {
    u64 v = (u64)w[l], at = l * QK_T1_R, q = at / GMP_NUMB_BITS, r = at % GMP_NUMB_BITS;
    p[q] |= v << r;
    if (r + QK_T1_R > GMP_NUMB_BITS && q + 1 < nl) p[q + 1] |= v >> (GMP_NUMB_BITS - r);
  }
  mpz_limbs_finish(z, (mp_size_t)nl);
  if (neg) mpz_neg(z, z);
}

/* Words a tile needs: its values stay below 2^(bits + d - J + Iend), and
 * one more word keeps the top one small. */
T1_INLINE u64 t1_tile_words(u64 bits, u64 d, u64 J, u64 Iend, u64 L) {
  u64 k = ((bits + d - J + Iend + QK_T1_R - 1) / QK_T1_R + 2 + 7) & ~(u64)7;
  return k < L ? k : L;
}

typedef i64 t1_vec __attribute__((vector_size(64), may_alias));

/* Word i receives the carry of word i - 1: prev's last lane, then cr's
 * first seven. */
#if defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define T1_CARRY_IN(prev, cr) __builtin_shufflevector(prev, cr, 7, 8, 9, 10, 11, 12, 13, 14)
#endif
#endif
#ifndef T1_CARRY_IN
#define T1_CARRY_IN(prev, cr) __builtin_shuffle(prev, cr, (t1_vec){7, 8, 9, 10, 11, 12, 13, 14})
#endif

T1_INLINE t1_vec t1_load(const i64 *p) { return *(const t1_vec *)p; }
T1_INLINE void t1_store(i64 *p, t1_vec v) { *(t1_vec *)p = v; }

/* One carry step, eight words at a time (L a multiple of 8): words below
 * the top to [-2^14, 2^48 + 2^14); the top keeps its high part. */
T1_INLINE void t1_carry_step(i64 *a, u64 L) {
  const t1_vec mask = (t1_vec){0, 0, 0, 0, 0, 0, 0, 0} + QK_T1_MASK;
  t1_vec prev = {0, 0, 0, 0, 0, 0, 0, 0}, cr = prev;
  for (u64 c = 0; c < L; c += 8) {
    t1_vec v = t1_load(a + c);
    cr = v >> QK_T1_R;
    t1_store(a + c, (v & mask) + T1_CARRY_IN(prev, cr));
    prev = cr;
  }
  a[L - 1] += cr[7] * ((i64)1 << QK_T1_R);
}

/* One tile, eight words at a time: the tile's rows stay in registers for
 * all its passes, and pass i is a running sum down the rows, started from
 * the right input of that pass. left gets row J after every pass. */
T1_INLINE void t1_tile(i64 *W, u64 L, u64 J, u64 Jend, u64 I, u64 Iend, const i64 *const *right,
                       i64 *left, u64 k) {
  const u64 T = QK_T1_T, nr = Jend - J;
  if (nr == T && Iend - I == T && J + 1 >= Iend) {
    for (u64 c = 0; c < k; c += 8) {
      t1_vec row[QK_T1_T];
#pragma GCC unroll 8
      for (u64 r = 0; r < T; r++) row[r] = t1_load(W + (J + r) * L + c);
#pragma GCC unroll 8
      for (u64 t = 0; t < T; t++) {
        t1_vec acc = t1_load(right[t] + c);
#pragma GCC unroll 8
        for (u64 r = T; r-- > 0;) {
          acc += row[r];
          row[r] = acc;
        }
        if (left) t1_store(left + t * L + c, row[0]);
      }
#pragma GCC unroll 8
      for (u64 r = 0; r < T; r++) t1_store(W + (J + r) * L + c, row[r]);
    }
    return;
  }
  /* a tile on the diagonal (rows below the pass are final) or at an end */
  for (u64 c = 0; c < k; c += 8) {
    t1_vec row[QK_T1_T];
    for (u64 r = 0; r < nr; r++) row[r] = t1_load(W + (J + r) * L + c);
    for (u64 i = I; i < Iend; i++) {
      t1_vec acc = t1_load(right[i - I] + c);
      u64 rlo = (J > i ? J : i) - J;
      for (u64 r = nr; r-- > rlo;) {
        acc += row[r];
        row[r] = acc;
      }
      if (left) t1_store(left + (i - I) * L + c, row[0]);
    }
    for (u64 r = 0; r < nr; r++) t1_store(W + (J + r) * L + c, row[r]);
  }
}

/* The passes over the word arrays W (n values of L words; words above a
 * value's tile bound are zero and stay so); cols holds the left columns
 * handed from tile to tile. Cloned per vector width. */
/* ThreadSanitizer's runtime starts after the clones' resolver runs */
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QK_NO_CLONES
#endif
#endif
#ifndef QK_NO_CLONES
__attribute__((target_clones("default", "avx2", "avx512f")))  //
#endif
static void t1_grid(i64 *W, i64 *cols, u64 n, u64 L, u64 bits) {
  const u64 T = QK_T1_T, d = n - 1;
  const i64 *right[QK_T1_T];
  for (u64 I = 0; I < d; I += T) {
    u64 Iend = I + T < d ? I + T : d;
    for (u64 t = 0; t < T; t++) right[t] = W + d * L; /* a_d never changes */
    i64 *left = cols;
    for (u64 Jend = d; Jend > I;) {
      u64 J = Jend - I > T ? Jend - T : I;
      u64 k = t1_tile_words(bits, d, J, Iend, L);
      t1_tile(W, L, J, Jend, I, Iend, right, J > I ? left : nullptr, k);
      for (u64 j = J; j < Jend; j++) t1_carry_step(W + j * L, k);
      if (J > I) {
        /* the next tile to the left reads more words than this one wrote */
        u64 k2 = t1_tile_words(bits, d, J - I > T ? J - T : I, Iend, L);
        for (u64 t = 0; t < Iend - I; t++) {
          t1_carry_step(left + t * L, k);
          memset(left + t * L + k, 0, (k2 - k) * sizeof(i64));
          right[t] = left + t * L;
        }
        left = left == cols ? cols + T * L : cols;
      }
      Jend = J;
    }
  }
}

/* Pass i of the triangle leaves at a[j], j >= i, sum_{m>=j} C(m-j+i, i) a_m,
 * and pass j ends it at sum_{m>=j} C(m, j) a_m: below 2^bits C(d+1, j+1)
 * throughout, and so is a[j+1] when it is added into a[j]. */
void qk_dup_bz_room_taylor1(bz_t *a, u64 n, u64 bits) {
  if (n < 2) return;
  u64 d = n - 1;
  /* log2 C(d+1, j+1); its rounding stays far below the bit added */
  double lg = 0;
  for (u64 j = 0; j < d; j++) {
    lg += log2((double)(d + 1 - j) / (double)(j + 1));
    /* GMP's sum wants a limb above its longer term */
    u64 need = bits + (u64)lg + 2 + GMP_NUMB_BITS;
    if ((u64)a[j]._mp_alloc * GMP_NUMB_BITS < need) mpz_realloc2(&a[j], need);
  }
}

/* The word arrays are scratch: a scope of their own reclaims them, keeping
 * only the coefficients' new limbs. */
void qk_dup_bz_taylor1(bz_t *a, u64 n) {
  u64 bits = n > 0 ? qk_mpz_max_bits(a, n) : 1;
  u64 L = ((bits + n + QK_T1_R - 1) / QK_T1_R + 2 + 7) & ~(u64)7;
  if (!qk_tune.bz_taylor_words || n < QK_T1_MIN || L > QK_T1_MAX_BYTES / sizeof(i64) / n) {
    qk_dup_bz_room_taylor1(a, n, bits);
    qk_dup_ops<qk_dom_bz>::triangle1(a, n);
    return;
  }
  mark_heap(qk_default_heap);
  i64 *W = t1_words(n, L);
  i64 *cols = t1_words(2 * QK_T1_T, L);
  for (u64 j = 0; j < n; j++) t1_from_mpz(W + j * L, L, &a[j]);
  t1_grid(W, cols, n, L, bits);
  for (u64 j = 0; j < n; j++) t1_to_mpz(&a[j], W + j * L, L);
  for (u64 j = 0; j < n; j++) bz_set_root(&a[j]);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* Sums of products modulo a word prime (qk_lzp_dot.h). A dot product
 * splits each product below 2^62 into its low and high 32 bits and sums
 * the halves apart: no reduction in the loop, and a 2^32-long sum cannot
 * overflow; the two sums are reduced once. The row combinations keep the
 * lazy 64-bit sums of qk_lzp_lazy_add. The same loops in AVX2 where the
 * processor has it (qk_tune.lzp_vector_loops); the values do not depend
 * on the road. */
#include "qk_lzp_dot.h"

#include "qktuning.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QK_LZP_DOT_AVX2 1
#endif

namespace {

/* hi 2^32 + lo mod p. */
inline u32 lzp_join(u64 hi, u64 lo, const qk_lzp_red *m) {
  return qk_lzp_red64((u64)qk_lzp_red64(hi, m) * m->two32 + qk_lzp_red64(lo, m), m);
}

u32 dot_plain(const u32 *x, const u32 *y, u64 n, const qk_lzp_red *m) {
  u64 lo0 = 0, lo1 = 0, hi0 = 0, hi1 = 0;
  u64 i = 0;
  for (; i + 2 <= n; i += 2) {
    const u64 a = (u64)x[i] * y[i], b = (u64)x[i + 1] * y[i + 1];
    lo0 += (u32)a;
    hi0 += a >> 32;
    lo1 += (u32)b;
    hi1 += b >> 32;
  }
  if (i < n) {
    const u64 a = (u64)x[i] * y[i];
    lo0 += (u32)a;
    hi0 += a >> 32;
  }
  return lzp_join(hi0 + hi1, lo0 + lo1, m);
}

void matvec_add_plain(u32 *y, const u32 *A, u64 lda, u64 rows, const u32 *x, u64 n, const qk_lzp_red *m) {
  for (u64 i = 0; i < rows; i++) {
    const u32 d = dot_plain(A + i * lda, x, n, m);
    const u32 s = y[i] + d; /* both below p < 2^31 */
    y[i] = s >= m->p ? s - m->p : s;
  }
}

void axpy2_plain(u64 *acc, u32 a, const u32 *u, u32 b, const u32 *v, u64 n, const qk_lzp_red *m) {
  const u64 K = m->K;
  if (v == nullptr || b == 0) {
    for (u64 j = 0; j < n; j++) acc[j] = qk_lzp_lazy_add(acc[j], (u64)a * u[j], K);
    return;
  }
  for (u64 j = 0; j < n; j++) acc[j] = qk_lzp_lazy_add(acc[j], (u64)a * u[j] + (u64)b * v[j], K);
}

#ifdef QK_LZP_DOT_AVX2

/* Eight products a step: the even words by one vpmuludq, the odd ones by
 * another after a shift; their sum stays below 2^63. */
__attribute__((target("avx2"))) inline void dot8_avx2(__m256i &lo, __m256i &hi, const u32 *x, const u32 *y) {
  const __m256i X = _mm256_loadu_si256((const __m256i *)x), Y = _mm256_loadu_si256((const __m256i *)y);
  const __m256i e = _mm256_mul_epu32(X, Y);
  const __m256i o = _mm256_mul_epu32(_mm256_srli_epi64(X, 32), _mm256_srli_epi64(Y, 32));
  const __m256i s = _mm256_add_epi64(e, o);
  lo = _mm256_add_epi64(lo, _mm256_and_si256(s, _mm256_set1_epi64x(0xffffffff)));
  hi = _mm256_add_epi64(hi, _mm256_srli_epi64(s, 32));
}

__attribute__((target("avx2"))) inline u64 hsum_avx2(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return (u64)_mm_cvtsi128_si64(s) + (u64)_mm_extract_epi64(s, 1);
}

__attribute__((target("avx2"))) u32 dot_avx2(const u32 *x, const u32 *y, u64 n, const qk_lzp_red *m) {
  __m256i lo0 = _mm256_setzero_si256(), hi0 = lo0, lo1 = lo0, hi1 = lo0;
  u64 i = 0;
  for (; i + 16 <= n; i += 16) {
    dot8_avx2(lo0, hi0, x + i, y + i);
    dot8_avx2(lo1, hi1, x + i + 8, y + i + 8);
  }
  if (i + 8 <= n) {
    dot8_avx2(lo0, hi0, x + i, y + i);
    i += 8;
  }
  u64 lo = hsum_avx2(_mm256_add_epi64(lo0, lo1)), hi = hsum_avx2(_mm256_add_epi64(hi0, hi1));
  for (; i < n; i++) {
    const u64 a = (u64)x[i] * y[i];
    lo += (u32)a;
    hi += a >> 32;
  }
  return lzp_join(hi, lo, m);
}

__attribute__((target("avx2"))) void matvec_add_avx2(u32 *y, const u32 *A, u64 lda, u64 rows, const u32 *x, u64 n,
                                                     const qk_lzp_red *m) {
  for (u64 i = 0; i < rows; i++) {
    const u32 d = dot_avx2(A + i * lda, x, n, m);
    const u32 s = y[i] + d;
    y[i] = s >= m->p ? s - m->p : s;
  }
}

/* s - K where s has reached 2^63, as qk_lzp_lazy_add. */
__attribute__((target("avx2"))) inline __m256i lazy_avx2(__m256i s, __m256i K) {
  const __m256i top = _mm256_sub_epi64(_mm256_setzero_si256(), _mm256_srli_epi64(s, 63));
  return _mm256_sub_epi64(s, _mm256_and_si256(top, K));
}

__attribute__((target("avx2"))) void axpy2_avx2(u64 *acc, u32 a, const u32 *u, u32 b, const u32 *v, u64 n,
                                                const qk_lzp_red *m) {
  const __m256i K = _mm256_set1_epi64x((long long)m->K), A = _mm256_set1_epi64x(a), B = _mm256_set1_epi64x(b);
  u64 j = 0;
  if (v == nullptr || b == 0) {
    for (; j + 4 <= n; j += 4) {
      const __m256i U = _mm256_cvtepu32_epi64(_mm_loadu_si128((const __m128i *)(u + j)));
      __m256i s = _mm256_add_epi64(_mm256_loadu_si256((const __m256i *)(acc + j)), _mm256_mul_epu32(U, A));
      _mm256_storeu_si256((__m256i *)(acc + j), lazy_avx2(s, K));
    }
    for (; j < n; j++) acc[j] = qk_lzp_lazy_add(acc[j], (u64)a * u[j], m->K);
    return;
  }
  for (; j + 4 <= n; j += 4) {
    const __m256i U = _mm256_cvtepu32_epi64(_mm_loadu_si128((const __m128i *)(u + j)));
    const __m256i V = _mm256_cvtepu32_epi64(_mm_loadu_si128((const __m128i *)(v + j)));
    const __m256i pr = _mm256_add_epi64(_mm256_mul_epu32(U, A), _mm256_mul_epu32(V, B));
    __m256i s = _mm256_add_epi64(_mm256_loadu_si256((const __m256i *)(acc + j)), pr);
    _mm256_storeu_si256((__m256i *)(acc + j), lazy_avx2(s, K));
  }
  for (; j < n; j++) acc[j] = qk_lzp_lazy_add(acc[j], (u64)a * u[j] + (u64)b * v[j], m->K);
}

#endif

struct lzp_dot_road {
  u32 (*dot)(const u32 *, const u32 *, u64, const qk_lzp_red *);
  void (*matvec_add)(u32 *, const u32 *, u64, u64, const u32 *, u64, const qk_lzp_red *);
  void (*axpy2)(u64 *, u32, const u32 *, u32, const u32 *, u64, const qk_lzp_red *);
};

const lzp_dot_road plain_road = {dot_plain, matvec_add_plain, axpy2_plain};

#ifdef QK_LZP_DOT_AVX2
bool have_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

/* the processor is asked once (a thread-safe static); elsewhere the plain
 * loops */
const lzp_dot_road &road() {
#ifdef QK_LZP_DOT_AVX2
  static const bool avx2 = have_avx2();
  static const lzp_dot_road avx2_road = {dot_avx2, matvec_add_avx2, axpy2_avx2};
  if (avx2 && qk_tune.lzp_vector_loops) return avx2_road;
#endif
  return plain_road;
}

}  // namespace

extern "C" {

u32 qk_lzp_dot(const u32 *x, const u32 *y, u64 n, const qk_lzp_red *m) { return road().dot(x, y, n, m); }

void qk_lzp_matvec_add(u32 *y, const u32 *A, u64 lda, u64 rows, const u32 *x, u64 n, const qk_lzp_red *m) {
  road().matvec_add(y, A, lda, rows, x, n, m);
}

void qk_lzp_axpy2_lazy(u64 *acc, u32 a, const u32 *u, u32 b, const u32 *v, u64 n, const qk_lzp_red *m) {
  road().axpy2(acc, a, u, b, v, n, m);
}
}

/* Linear algebra modulo a word prime, the hot path of the zero-dimensional
 * solver: the block product mat_lzp_mul and the ranged row updates of
 * elimination (vect_lzp_dscalarmulsub, vect_lzp_dcomb). Reference: plain
 * loops over contiguous u32 arrays with one 64-bit product and remainder
 * per entry. Items are multiply-adds. */
#include <gmp.h>

#include <random>
#include <vector>

#include "QKExport/qk_host.h"
#include "algebra/qk_mat.h"
#include "bench_common.h"

// GMP's allocation is routed to the kernel's heaps, then the kernel is initialised and reset; the
// word prime set last becomes the _lzp_prime that every random_residues call reduces by.
static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  set_prime_raw(tab_primes32[1]);
}

// Values come from a generator seeded by `seed`, so a kernel benchmark and its reference with the
// same seed see identical residues, each in [0, _lzp_prime).
static std::vector<u32> random_residues(size_t n, u64 seed) {
  std::mt19937_64 g(seed);
  std::vector<u32> v(n);
  for (u32 &x : v) x = (u32)(g() % _lzp_prime);
  return v;
}

static void fill(vect_lzp *v, u32 n, u64 seed) {
  std::vector<u32> e = random_residues(n, seed);
  vect_lzp_init_d(v, n);
  for (u32 i = 0; i < n; i++) v->elts[i] = e[i];
}

/* ---- block product */

static void fill(mat_lzp *m, u32 n, u64 seed) {
  // The matrix is filled row-major: entry (i, j) is v[i*n + j], the layout the reference's flat
  // arrays use, so seeds 1 and 2 give the same a and b on both sides.
  std::vector<u32> v = random_residues((size_t)n * n, seed);
  mat_lzp_init_d(m, n, n);
  for (u32 i = 0; i < n; i++)
    for (u32 j = 0; j < n; j++) m->rows[i].elts[j] = v[(size_t)i * n + j];
}

static void BM_matmul_kernel(benchmark::State &st) {
  u32 n = (u32)st.range(0);
  // a, b and r are allocated after this mark; the collection and unmark after the loop reclaim
  // them.
  mark_heap(qk_default_heap);
  mat_lzp a, b, r;
  fill(&a, n, 1);
  fill(&b, n, 2);
  mat_lzp_init_d(&r, n, n);
  for (auto _ : st) {
    mat_lzp_mul(&r, &a, &b, 0, n, 0, n);
    benchmark::DoNotOptimize(r.rows[n - 1].elts[n - 1]);
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  // One multiply-add per (i, k, j) triple: n = 256 gives 16,777,216 items per iteration.
  st.SetItemsProcessed((int64_t)st.iterations() * n * n * n);
}

static void BM_matmul_reference(benchmark::State &st) {
  u32 n = (u32)st.range(0);
  // Because the prime fits in 32 bits, R[j] + x*B[j] stays below p + (p-1)^2 < 2^64, so a single
  // remainder per entry is exact.
  const u64 p = _lzp_prime;
  std::vector<u32> a = random_residues((size_t)n * n, 1), b = random_residues((size_t)n * n, 2);
  std::vector<u32> r((size_t)n * n);
  for (auto _ : st) {
    // The product accumulates into r, so r must be zeroed before each iteration's pass.
    std::fill(r.begin(), r.end(), 0);
    /* i, k, j: b and r are walked along their rows. */
    for (u32 i = 0; i < n; i++)
      for (u32 k = 0; k < n; k++) {
        const u64 x = a[(size_t)i * n + k];
        const u32 *B = &b[(size_t)k * n];
        u32 *R = &r[(size_t)i * n];
        for (u32 j = 0; j < n; j++) R[j] = (u32)((R[j] + x * B[j]) % p);
      }
    benchmark::DoNotOptimize(r.back());
  }
  st.SetItemsProcessed((int64_t)st.iterations() * n * n * n);
}

/* ---- ranged row updates on the tail [n/8, n) of a row */

static void BM_rowsub_kernel(benchmark::State &st) {
  u32 n = (u32)st.range(0);
  mark_heap(qk_default_heap);
  vect_lzp r, x;
  fill(&r, n, 3);
  fill(&x, n, 4);
  u32 a = 123456789;
  for (auto _ : st) {
    // The update covers only the tail [n/8, n): for n = 4096, that is entries 512 to 4095, which
    // are the 3584 items counted below.
    vect_lzp_dscalarmulsub(&r, a, &x, n / 8, n);
    benchmark::DoNotOptimize(r.elts[n - 1]);
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  st.SetItemsProcessed((int64_t)st.iterations() * (n - n / 8));
}

static void BM_rowsub_reference(benchmark::State &st) {
  u32 n = (u32)st.range(0);
  const u64 p = _lzp_prime;
  std::vector<u32> r = random_residues(n, 3), x = random_residues(n, 4);
  // Adding na*x[i] equals subtracting 123456789*x[i] modulo p, given 123456789 < p; entries where
  // x[i] is zero are skipped because they change nothing.
  const u64 na = p - 123456789;
  for (auto _ : st) {
    for (u32 i = n / 8; i < n; i++)
      if (x[i] != 0) r[i] = (u32)((r[i] + na * x[i]) % p);
    benchmark::DoNotOptimize(r[n - 1]);
  }
  st.SetItemsProcessed((int64_t)st.iterations() * (n - n / 8));
}

static void BM_rowcomb_kernel(benchmark::State &st) {
  u32 n = (u32)st.range(0);
  mark_heap(qk_default_heap);
  vect_lzp v, w;
  fill(&v, n, 5);
  fill(&w, n, 6);
  for (auto _ : st) {
    vect_lzp_dcomb(&v, 987654321, 123456789, &w, n / 8, n);
    benchmark::DoNotOptimize(v.elts[n - 1]);
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  st.SetItemsProcessed((int64_t)st.iterations() * (n - n / 8));
}

static void BM_rowcomb_reference(benchmark::State &st) {
  u32 n = (u32)st.range(0);
  const u64 p = _lzp_prime;
  std::vector<u32> v = random_residues(n, 5), w = random_residues(n, 6);
  for (auto _ : st) {
    for (u32 i = n / 8; i < n; i++)
      v[i] = (u32)((987654321 * (u64)v[i] % p + 123456789 * (u64)w[i]) % p);
    benchmark::DoNotOptimize(v[n - 1]);
  }
  st.SetItemsProcessed((int64_t)st.iterations() * (n - n / 8));
}

BENCHMARK(BM_matmul_kernel)->Name("mat_lzp_mul/kernel")->Arg(64)->Arg(256)->Arg(512);
BENCHMARK(BM_matmul_reference)->Name("mat_lzp_mul/reference")->Arg(64)->Arg(256)->Arg(512);
BENCHMARK(BM_rowsub_kernel)->Name("vect_lzp_dscalarmulsub/kernel")->Arg(4096);
BENCHMARK(BM_rowsub_reference)->Name("vect_lzp_dscalarmulsub/reference")->Arg(4096);
BENCHMARK(BM_rowcomb_kernel)->Name("vect_lzp_dcomb/kernel")->Arg(4096);
BENCHMARK(BM_rowcomb_reference)->Name("vect_lzp_dcomb/reference")->Arg(4096);

QK_BENCH_MAIN()

/* The modular linear algebra under the zero-dimensional solver, modulo a
 * word prime: solving a square system by the Gaussian reducer, the
 * Hessenberg characteristic polynomial and the Krylov minimal polynomial,
 * at D = 100, 300, 1000. References on the same matrices in the same run:
 * FLINT's nmod_mat (solve, charpoly, minpoly) when it was found at build
 * time, and PARI/GP (matsolve, charpoly, minpoly over Mod). Items are
 * whole operations. */
#include <gmp.h>

#include <random>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "zerodim/charpoly.h"

#ifdef QK_HAVE_FLINT
#include <flint/nmod_mat.h>
#include <flint/nmod_poly.h>
#endif

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  set_prime_raw(tab_primes32[1]);
}

/* The D x D matrix and right-hand side every contender gets. */
struct Input {
  u32 n;
  std::vector<u32> a, b;
  explicit Input(u32 d) : n(d), a((size_t)d * d), b(d) {
    // Row-major D x D entries, then D right-hand side values, each drawn below the current prime,
    // so the prime must already be set when an Input is first built.
    std::mt19937_64 g(1000 + d);
    // The seed 1000 + D gives each size one fixed matrix, so every contender and every run at that
    // size sees the same data.
    for (u32 &x : a) x = (u32)(g() % _lzp_prime);
    for (u32 &x : b) x = (u32)(g() % _lzp_prime);
  }
  void fill(mat_lzp *m) const {
    for (u32 i = 0; i < n; i++)
      for (u32 j = 0; j < n; j++) m->rows[i].elts[j] = a[(size_t)i * n + j];
  }
  // For D = 2 the text reads "A = Mod([a00,a01;a10,a11], p); B = Mod([b0;b1], p)", so B is a
  // column vector in gp.
  std::string gp_matrix() const {
    std::string s = "A = Mod([";
    for (u32 i = 0; i < n; i++) {
      if (i) s += ";";
      for (u32 j = 0; j < n; j++) s += (j ? "," : "") + std::to_string(a[(size_t)i * n + j]);
    }
    s += "], " + std::to_string(_lzp_prime) + "); B = Mod([";
    for (u32 i = 0; i < n; i++) s += (i ? ";" : "") + std::to_string(b[i]);
    return s + "], " + std::to_string(_lzp_prime) + ")";
  }
};

// Builds each size at most once and keeps it for the whole run, so the kernel, FLINT and gp all
// read the same Input; the linear scan is over at most three entries.
static const Input &input(u32 d) {
  static std::vector<Input *> cache;
  for (Input *in : cache)
    if (in->n == d) return *in;
  cache.push_back(new Input(d));
  return *cache.back();
}

enum Op { SOLVE = 0, CHARPOLY = 1, MINPOLY = 2 };

static void BM_kernel(benchmark::State &st, Op op) {
  const Input &in = input((u32)st.range(0));
  const u32 n = in.n;
  for (auto _ : st) {
    // The mark and the collect at the end of each iteration reclaim everything the iteration
    // allocated, so memory does not grow with the iteration count.
    mark_heap(qk_default_heap);
    mat_lzp A;
    mat_lzp_init_d(&A, n, n);
    // The copy into A sits inside the timed loop, so the kernel's times include filling the
    // matrix.
    in.fill(&A);
    if (op == SOLVE) {
      mat_lzp B, X;
      mat_lzp_init_d(&B, n, 1);
      mat_lzp_init_d(&X, n, 1);
      for (u32 i = 0; i < n; i++) B.rows[i].elts[0] = in.b[i];
      gred_lzp g;
      // The reducer takes A and B together; full reduction must come before the solvability test
      // and the triangular solve.
      gred_lzp_init_dmb(&g, &A, &B);
      gred_lzp_fullReduction(&g);
      if (!gred_lzp_isSolvable(&g)) st.SkipWithError("singular");
      else gred_lzp_triangSolve(&X, &g);
      benchmark::DoNotOptimize(X.rows[0].elts[0]);
    } else {
      vect_lzp r;
      if (op == CHARPOLY) dcharpoly_lzp(&r, &A);
      else minpoly_lzp(&r, &A);
      // Both polynomials are expected to have degree D, that is D + 1 coefficients; a minimal
      // polynomial of lower degree is reported as an error rather than timed.
      if (r.dim != n + 1) st.SkipWithError("degree");
      benchmark::DoNotOptimize(r.elts[0]);
    }
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations());
}

#ifdef QK_HAVE_FLINT
// Unlike the kernel, the matrices are filled once before the loop, so only the FLINT call itself
// is timed.
static void BM_flint(benchmark::State &st, Op op) {
  const Input &in = input((u32)st.range(0));
  const u32 n = in.n;
  nmod_mat_t A, B, X;
  nmod_mat_init(A, n, n, _lzp_prime);
  nmod_mat_init(B, n, 1, _lzp_prime);
  nmod_mat_init(X, n, 1, _lzp_prime);
  for (u32 i = 0; i < n; i++) {
    for (u32 j = 0; j < n; j++) nmod_mat_entry(A, i, j) = in.a[(size_t)i * n + j];
    nmod_mat_entry(B, i, 0) = in.b[i];
  }
  nmod_poly_t r;
  nmod_poly_init(r, _lzp_prime);
  for (auto _ : st) {
    if (op == SOLVE) {
      // A zero result from the solve means no solution was found, reported as "singular".
      if (!nmod_mat_solve(X, A, B)) st.SkipWithError("singular");
    } else if (op == CHARPOLY) {
      nmod_mat_charpoly(r, A);
    } else {
      nmod_mat_minpoly(r, A);
    }
    benchmark::DoNotOptimize(r->length);
  }
  nmod_poly_clear(r);
  nmod_mat_clear(A);
  nmod_mat_clear(B);
  nmod_mat_clear(X);
  st.SetItemsProcessed((int64_t)st.iterations());
}
#endif

static void BM_pari(benchmark::State &st, Op op) {
  const Input &in = input((u32)st.range(0));
  static const char *ops[] = {"matsolve(A, B)", "charpoly(A)", "minpoly(A)"};
  /* gp's minpoly over Mod takes minutes at D = 1000 */
  const bool slow = op == MINPOLY && in.n > 300;
  // gp is called once per benchmark, outside the state loop; a value of zero or less means gp
  // could not run.
  double sec = slow ? -1 : gp_seconds_per_op(in.gp_matrix(), ops[op]);
  if (sec <= 0) {
    st.SkipWithError(slow ? "skipped: too slow in gp" : "gp not available");
    // The state loop is still entered after the error, since the benchmark library expects it to
    // run.
    for (auto _ : st) {
    }
    return;
  }
  // With manual time and one iteration, the reported time is the seconds gp measured, not time
  // spent here.
  for (auto _ : st) st.SetIterationTime(sec);
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void sizes(benchmark::internal::Benchmark *b) {
  for (int d : {100, 300, 1000}) b->Arg(d);
}

// The kernel is timed in wall-clock milliseconds; the gp entry reports the manual time set in
// BM_pari.
#define QK_ZD_BENCH(op, word)                                                                   \
  BENCHMARK_CAPTURE(BM_kernel, word, op)                                                        \
      ->Name(#word "/kernel")                                                                   \
      ->Apply(sizes)                                                                            \
      ->UseRealTime()                                                                           \
      ->Unit(benchmark::kMillisecond);                                                          \
  BENCHMARK_CAPTURE(BM_pari, word, op)                                                          \
      ->Name(#word "/pari")                                                                     \
      ->Apply(sizes)                                                                            \
      ->UseManualTime()                                                                         \
      ->Iterations(1)                                                                           \
      ->Unit(benchmark::kMillisecond);

QK_ZD_BENCH(SOLVE, solve)
QK_ZD_BENCH(CHARPOLY, charpoly)
QK_ZD_BENCH(MINPOLY, minpoly)

#ifdef QK_HAVE_FLINT
BENCHMARK_CAPTURE(BM_flint, solve, SOLVE)->Name("solve/reference")->Apply(sizes)->UseRealTime()->Unit(benchmark::kMillisecond);
// The FLINT references take the names "charpoly/reference" and "minpoly/reference", beside the
// kernel and gp names, for the same three sizes.
BENCHMARK_CAPTURE(BM_flint, charpoly, CHARPOLY)->Name("charpoly/reference")->Apply(sizes)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_flint, minpoly, MINPOLY)->Name("minpoly/reference")->Apply(sizes)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

QK_BENCH_MAIN()

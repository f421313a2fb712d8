/* Taylor shift by 1 of dense integer polynomials, P(x) -> P(x+1), the
 * inner step of the real-root isolation. Kernel: dup_bz_X2XP1 (with its
 * power-of-two content removal). Reference: the plain quadratic triangle
 * of mpz_add on a copy, and PARI/GP's subst(P, x, x + 1) timed inside gp
 * on the same polynomial. The first two run in a heap scope per iteration, so that
 * their limbs come from the same allocator and are reclaimed alike;
 * results are made inside the scope, since nothing registers them. */
#include <gmp.h>
#include <string.h>

#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "polynomials/dup_bz.h"

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
}

/* Random coefficients of exactly `bits` bits, random signs; odd constant
 * term so the content removal finds nothing to divide. */
static void random_poly(dup_bz *p, u32 degree, u32 bits, unsigned seed) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, seed);
  dup_bz_init_d(p, degree + 1);
  for (u32 i = 0; i <= degree; i++) {
    mpz_urandomb(&p->coeffs[i], st, bits - 1);
    mpz_setbit(&p->coeffs[i], bits - 1);
    if (gmp_urandomm_ui(st, 2)) mpz_neg(&p->coeffs[i], &p->coeffs[i]);
  }
  mpz_setbit(&p->coeffs[0], 0);
  gmp_randclear(st);
}

struct Input {
  dup_bz p;
  Input(u32 degree, u32 bits) {
    random_poly(&p, degree, bits, degree * 7919u + bits);
    dup_bz_set_root(&p); /* the run's outer scope: never collected */
  }
};

static void BM_taylor_kernel(benchmark::State &st) {
  u32 degree = (u32)st.range(0), bits = (u32)st.range(1);
  Input in(degree, bits);
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    dup_bz r;
    dup_bz_init_d(&r, degree + 1);
    dup_bz_X2XP1(&r, &in.p);
    benchmark::DoNotOptimize(r.coeffs);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations() * degree * (degree + 1) / 2);
}

static void BM_taylor_reference(benchmark::State &st) {
  u32 degree = (u32)st.range(0), bits = (u32)st.range(1);
  Input in(degree, bits);
  std::vector<__mpz_struct> a(degree + 1);
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    for (u32 i = 0; i <= degree; i++) mpz_init_set(&a[i], &in.p.coeffs[i]);
    for (u32 i = 0; i < degree; i++)
      for (u32 j = degree; j > i; j--) mpz_add(&a[j - 1], &a[j - 1], &a[j]);
    benchmark::DoNotOptimize(a.data());
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations() * degree * (degree + 1) / 2);
}

/* The polynomial as a gp expression. */
static std::string gp_poly(const dup_bz *p) {
  std::vector<std::string> c;
  for (u64 i = p->dim; i-- > 0;) c.push_back(gp_int(&p->coeffs[i]));
  return gp_pol(c);
}

static void BM_taylor_pari(benchmark::State &st) {
  u32 degree = (u32)st.range(0), bits = (u32)st.range(1);
  Input in(degree, bits);
  gp_manual_time(st, "P = " + gp_poly(&in.p), "subst(P, x, x + 1)", (int64_t)degree * (degree + 1) / 2);
}

static void taylor_args(benchmark::internal::Benchmark *b) {
  for (int d : {256, 1024, 4096})
    for (int bits : {16, 1024}) b->Args({d, bits});
}

BENCHMARK(BM_taylor_kernel)
    ->Name("taylor/kernel")
    ->Apply(taylor_args)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_taylor_reference)
    ->Name("taylor/reference")
    ->Apply(taylor_args)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_taylor_pari)
    ->Name("taylor/pari")
    ->Apply(taylor_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

/* Bivariate integer resultant Res_X(P, Q) of the engine: random dense P
 * and Q of total degree n with 16-bit coefficients. Kernel:
 * qk3_bip_mz_resultant (modular resultants by evaluation and
 * interpolation, lifted by Chinese remaindering and rational
 * reconstruction). Reference: PARI/GP's polresultant(P, Q, x) timed
 * inside gp on the same polynomials. */
#include <gmp.h>

#include <string>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "qk3/qk3_bip_mz.h"

static void quiet_writer(FILE *, const char *) {}

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  qk3_set_io_basic(quiet_writer); /* the lifting prints one mark per prime */
}

/* Dense random polynomial of total degree n, |coefficients| < 2^15, in the
 * run's outer scope (never collected). */
static qk3_bip_mz random_bip(int n, gmp_randstate_t st, std::string *gp) {
  qk3_bip_mz P;
  qk3_bip_mz_init2(&P, n + 1, n + 1, &qk3_default_session);
  *gp = "0";
  for (int i = 0; i <= n; i++) {
    qk3_up_mz *row = &P.coeffs[i];
    for (int j = 0; i + j <= n; j++) {
      mpz_urandomb(&row->coeffs[j], st, 15);
      if (gmp_urandomm_ui(st, 2)) mpz_neg(&row->coeffs[j], &row->coeffs[j]);
      if (mpz_sgn(&row->coeffs[j]) != 0) row->degree = j;
      *gp += "+(" + gp_int(&row->coeffs[j]) + ")*x^" + std::to_string(i) + "*y^" + std::to_string(j);
    }
    if (row->degree >= 0) P.degree = i;
  }
  return P;
}

struct Input {
  qk3_bip_mz P, Q;
  std::string gp;
  explicit Input(int n) {
    gmp_randstate_t st;
    gmp_randinit_default(st);
    gmp_randseed_ui(st, (unsigned long)n * 104729u);
    std::string a, b;
    P = random_bip(n, st, &a);
    Q = random_bip(n, st, &b);
    gp = "P = " + a + "; Q = " + b;
    gmp_randclear(st);
  }
};

static void BM_res_kernel(benchmark::State &st) {
  int n = (int)st.range(0);
  Input in(n);
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    qk3_up_mz *r = qk3_bip_mz_resultant(&in.P, &in.Q, 0, &qk3_default_session);
    if (r->degree != n * n) st.SkipWithError("wrong degree");
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_res_pari(benchmark::State &st) {
  Input in((int)st.range(0));
  gp_manual_time(st, in.gp, "polresultant(P, Q, x)");
}

static void res_args(benchmark::internal::Benchmark *b) {
  for (int n : {10, 20, 30, 40}) b->Args({n});
}

BENCHMARK(BM_res_kernel)->Name("resultant/kernel")->Apply(res_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_res_pari)
    ->Name("resultant/pari")
    ->Apply(res_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

/* The host's road for a univariate solve, as an embedding host drives it:
 * reset, the polynomial built through the import functions, "UISOLE" at
 * 128 bits, every box exported as text. Reference: PARI/GP's polrootsreal
 * at 128 bits on the same polynomial, timed inside gp. */
#include <gmp.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "bench_common.h"

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
}

static const char *const kFamilies[] = {
    "prod(i=1,20,x-i)",                                      /* Wilkinson 20 */
    "polchebyshev(80)",                                      /* Chebyshev 80 */
    "x^40-2*(2^10*x-1)^2",                                   /* Mignotte 40 */
    "setrand(1);Pol(vector(201,i,random(2^64)-2^63))",       /* random dense 200 */
    "setrand(2);prod(i=1,30,x-random(2^40)/2^20+2^19)",      /* 30 roots, 40 bits */
};
static const char *const kNames[] = {"wilkinson20", "chebyshev80", "mignotte40", "random200",
                                     "roots30"};

struct Input {
  std::vector<std::string> coeffs; /* ascending degree */
  long real_roots = -1;
  std::string gp;
  explicit Input(int k) {
    gp = std::string("P=if(1,") + kFamilies[k] + "); P=P*denominator(content(P))";
    std::string out;
    if (!gp_output(gp + "; print(#polrootsreal(P)); V=Vecrev(P); for(i=1,#V,print(V[i]))\n", &out))
      return;
    std::istringstream in(out);
    in >> real_roots;
    std::string c;
    while (in >> c) coeffs.push_back(c);
  }
};

static void BM_host_kernel(benchmark::State &st) {
  Input in((int)st.range(0));
  if (in.coeffs.empty()) st.SkipWithError("gp not available");
  u64 boxes = 0;
  for (auto _ : st) {
    qk_reset_all();
    set_qk_verbose(0);
    set_qk_precisol(127);
    for (size_t i = 0; i < in.coeffs.size(); i++) {
      if (in.coeffs[i] == "0") continue;
      bz_t *z = qk_export_new_gmp();
      qk_import_bz_str(z, in.coeffs[i].c_str());
      mon_upp_bz *m = qk_export_new_mon_upp_bz();
      qk_dset_mon_upp_bz(m, z, (u32)i);
      qk_dappend_list_mon_upp_bz(qk_get_default_up(), m);
    }
    qk_run_algo("UISOLE");
    boxes = 0;
    for (list_vect_ibfr_node *n = qk_export_list_vect_ibfr_firstnode(qk_get_default_sols_eqs());
         n != nullptr; n = qk_export_list_vect_ibfr_nextnode(n), boxes++)
      benchmark::DoNotOptimize(qk_export_mpfi_str(qk_export_elt_vect_ibfr(qk_export_list_vect_ibfr_monnode(n), 0)));
  }
  if (strcmp(qk_get_error(), "OK") != 0 || (long)boxes != in.real_roots) st.SkipWithError("wrong result");
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_host_pari(benchmark::State &st) {
  Input in((int)st.range(0));
  double sec = gp_seconds_per_op(in.gp + "; default(realbitprecision, 128)", "polrootsreal(P)");
  if (sec <= 0) {
    st.SkipWithError("gp not available");
    for (auto _ : st) {
    }
    return;
  }
  for (auto _ : st) st.SetIterationTime(sec);
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void host_args(benchmark::internal::Benchmark *b) {
  for (int k = 0; k < (int)(sizeof kNames / sizeof kNames[0]); k++) b->Arg(k);
}

BENCHMARK(BM_host_kernel)->Name("uisole/kernel")->Apply(host_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_host_pari)
    ->Name("uisole/pari")
    ->Apply(host_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

/* The host's road for a univariate solve, as an embedding host drives it:
 * reset, the polynomial built through the import functions, "UISOLE" at
 * 128 bits, every box exported as text. Reference: PARI/GP's polrootsreal
 * at 128 bits on the same polynomial, timed inside gp. And the price of
 * the host's interrupt check on its hot path, and of a read it makes
 * (below). */
#include <gmp.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "bench_common.h"
#include "bench_kernel.h"
#include "tests/qk_test_util.h"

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
    qk_import_pol_str(qk_get_default_up(), in.coeffs);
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

/* ------------------------------------------- the host's interrupt check */

/* The cost of calling the host's interrupt check with the host's GMP
 * functions in force (the kernel's put back after it), on its hot path:
 * the heaps call it at every mark, collection and 102nd allocation.
 * - hook_call: one interrupt point with a host's check that counts
 *   (GMP's functions switched twice around it), against the same check
 *   called straight (the reference): the price of one call.
 * - hook_uisole: "UISOLE" on the random dense polynomial of degree 200
 *   at 128 bits with that check installed, against the kernel's own
 *   check, which nothing switches around (the reference): the price in a
 *   command; the checks per run are counted. */
static u64 host_checks = 0;
static void host_check() { host_checks++; }

/* Interrupt points with the host's check installed, against the check
 * called straight. */
static void interrupt_points(benchmark::State &st, void (*check)(void)) {
  set_qk_check_interrupt(check);
  /* as inside a command: GMP's functions are the kernel's, the host's
   * (those found at the last door) GMP's own */
  for (auto _ : st) qkgc_interrupt_point();
  set_qk_check_interrupt(nullptr);
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void straight_calls(benchmark::State &st, void (*f)(void)) {
  void (*volatile check)(void) = f;
  for (auto _ : st) check();
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_hook_call_kernel(benchmark::State &st) { interrupt_points(st, host_check); }
static void BM_hook_call_reference(benchmark::State &st) { straight_calls(st, host_check); }

static void uisole_with_check(benchmark::State &st, void (*check)(void)) {
  Input in(3);
  if (in.coeffs.empty()) st.SkipWithError("gp not available");
  u64 boxes = 0;
  host_checks = 0;
  for (auto _ : st) {
    qk_reset_all();
    set_qk_verbose(0);
    set_qk_precisol(127);
    set_qk_check_interrupt(check);
    qk_import_pol_str(qk_get_default_up(), in.coeffs);
    qk_run_algo("UISOLE");
    set_qk_check_interrupt(nullptr);
    boxes = qk_export_list_vect_ibfr_nb(qk_get_default_sols_eqs());
  }
  if (strcmp(qk_get_error(), "OK") != 0 || (long)boxes != in.real_roots) st.SkipWithError("wrong result");
  if (check == host_check) st.counters["checks_per_run"] = (double)host_checks / (double)st.iterations();
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_hook_uisole_kernel(benchmark::State &st) { uisole_with_check(st, host_check); }
static void BM_hook_uisole_reference(benchmark::State &st) { uisole_with_check(st, nullptr); }

/* A read at a door from inside the check: the door walks up to the
 * check's hold to tell it from a call made after a jump out of one.
 * Reference: the same read outside any hold, where nothing is walked. */
static void host_check_reads() {
  host_checks++;
  benchmark::DoNotOptimize(qk_export_list_mon_upp_bz_nb(qk_get_default_up()));
}

static void BM_hook_read_kernel(benchmark::State &st) { interrupt_points(st, host_check_reads); }
static void BM_hook_read_reference(benchmark::State &st) { straight_calls(st, host_check_reads); }

BENCHMARK(BM_hook_call_kernel)->Name("hook_call/kernel");
BENCHMARK(BM_hook_call_reference)->Name("hook_call/reference");
BENCHMARK(BM_hook_read_kernel)->Name("hook_read/kernel");
BENCHMARK(BM_hook_read_reference)->Name("hook_read/reference");
BENCHMARK(BM_hook_uisole_kernel)->Name("hook_uisole/kernel")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hook_uisole_reference)->Name("hook_uisole/reference")->UseRealTime()->Unit(benchmark::kMillisecond);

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

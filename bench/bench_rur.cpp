/* The road from a reduced DRL basis: prediction, then the RUR (multi-
 * modular when the shape lemma holds, else from traces), on Katsura 5-8,
 * Cyclic 5-6 and a dense system of 3 variables and degree 4. Bases are
 * made by Singular at bench time. Reference: Singular's FGLM from the
 * same basis to the lexicographic (shape) basis, timed by Singular.
 * Each system runs in a child process so that its peak memory is its own.
 *
 *   bench_rur [name...]   (default: every system) */
#include <gmp.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../QKExport/qk_host.h"
#include "../polynomials/qk_sp.h"
#include "../zerodim/zd_driver.h"
#include "bench_common.h"
#include "bench_kernel.h"

namespace {

using Sys = BenchSystem;

void run_child(const Sys &s, const std::string &gb, double fglm) {
  std::vector<std::string> names;
  std::string v = s.vars + ",";
  for (size_t a = 0, b; (b = v.find(',', a)) != std::string::npos; a = b + 1) names.push_back(v.substr(a, b - a));
  std::vector<char *> np;
  for (std::string &n : names) np.push_back(&n[0]);
  pp_ring_init_set(np.data(), (u32)np.size(), PP_ORDER_DRL);
  list_smp_bz *G = (list_smp_bz *)qk_alloc(sizeof(list_smp_bz), qk_default_heap);
  FILE *in = fmemopen((void *)gb.data(), gb.size(), "r");
  qk_buff_in buf;
  qk_buff_in_init(&buf, 1 << 20, in);
  list_smp_bz_read_buff(&buf, G);
  qk_internal_prepare_sys(G);
  list_smp_bz C;
  list_smp_bz_init(&C);
  vect_bz dens;
  vect_bz_init(&dens);
  qk_zd_state st;
  qk_zd_state_init(&st);
  double t0 = cpu_now();
  qk_predict_g(&st, G, &C, &dens);
  double t1 = cpu_now();
  vect_bz_init(&st.sep_vector); /* the RUR runs its own (same) prediction */
  qk_zd_state_init(&st);
  double t2 = cpu_now();
  qk_rur_g(&st, G, &C, &dens);
  double t3 = cpu_now();
  double pred = t1 - t0, rur = (t3 - t2) - pred;
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  unsigned primes = st.shape_lemma ? _mlzppos + _mlzpnb : 0;
  std::printf("%-10s %5d %6s %10.3f %10.3f %7u %9.1f %10.3f %8.2f\n", s.name.c_str(), st.dimquo,
              st.shape_lemma ? "mm" : "traces", pred, rur, primes, ru.ru_maxrss / 1024.0, fglm,
              fglm > 0 ? (pred + rur) / fglm : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  bench_kernel_start();
  std::vector<Sys> all = {bench_system("katsura5", katsura(5)), bench_system("katsura6", katsura(6)),
                          bench_system("katsura7", katsura(7)), bench_system("katsura8", katsura(8)),
                          bench_system("cyclic5", cyclic(5)),   bench_system("cyclic6", cyclic(6)),
                          {"dense3d4", "x,y,z",
                           "3*x^4-2*x^2*y*z+5*y^3-7*z^2+x-11, 2*y^4+x*y*z^2-4*x^3+z-3, "
                           "5*z^4-3*x*y^3+2*x^2*z+y^2-13", true}};
  for (Sys &s : all) s.fglm = s.name != "katsura7" && s.name != "katsura8" && s.name != "cyclic6";
  std::printf("%-10s %5s %6s %10s %10s %7s %9s %10s %8s\n", "system", "D", "road", "predict_s", "rur_s",
              "primes", "peak_MB", "Sing_fglm", "ratio");
  for (const Sys &s : all) {
    bool want = argc < 2;
    for (int i = 1; i < argc; i++) want = want || s.name == argv[i];
    if (!want) continue;
    std::string gb;
    double fglm = -1;
    if ((gb = singular_reduced_basis(s, &fglm)).empty()) {
      std::printf("%-10s Singular unavailable\n", s.name.c_str());
      continue;
    }
    bench_in_child([&] { run_child(s, gb, fglm); });
  }
  return 0;
}

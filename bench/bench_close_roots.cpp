/* Isolation of two roots 2^-N apart, (3x-1)(3*2^N x - 2^N - 3), and of
 * clusters of m roots 2^-N apart, prod_{i=1..m} (3*2^N x - 2^N - 3i),
 * against PARI/GP's polrootsreal on the same polynomial. The bisection
 * goes N levels deep, so the cost of each level shows here.
 *
 *   bench_close_roots [N ...]      (default 2500 5000 10000)
 *   bench_close_roots -c m:N ...   clusters
 *   bench_close_roots -nojump ...  the exact walk level by level
 *
 * Prints CPU seconds per isolation, the ratio kernel/PARI, and a checksum of
 * the printed root intervals so that two builds can be compared. */
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "Composite/descartes.h"
#include "Composite/isole_drivers.h"
#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "polynomials/sp_conv.h"

static double now() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

/* Coefficients of (3x-1)(a x - b), a = 3*2^N, b = 2^N + 3, ascending. */
static std::vector<std::string> close_pair(unsigned long N) {
  mpz_t a, b, c;
  mpz_inits(a, b, c, NULL);
  mpz_ui_pow_ui(b, 2, N);
  mpz_mul_ui(a, b, 3);
  mpz_add_ui(b, b, 3);
  std::vector<std::string> co;
  co.push_back(gp_int(b));
  mpz_mul_ui(c, b, 3);
  mpz_add(c, c, a);
  mpz_neg(c, c);
  co.push_back(gp_int(c));
  mpz_mul_ui(c, a, 3);
  co.push_back(gp_int(c));
  mpz_clears(a, b, c, NULL);
  return co;
}

/* Coefficients of prod_{i=1..m} (3*2^N x - 2^N - 3i), ascending. */
static std::vector<std::string> cluster(unsigned long m, unsigned long N) {
  std::vector<__mpz_struct> c(m + 1);
  for (__mpz_struct &x : c) mpz_init(&x);
  mpz_set_ui(&c[0], 1);
  mpz_t a, b, t;
  mpz_inits(a, b, t, NULL);
  mpz_ui_pow_ui(a, 2, N);
  mpz_mul_ui(a, a, 3);
  for (unsigned long i = 1; i <= m; i++) {
    /* times (a x - b), b = 2^N + 3i = a/3 + 3i; degree i-1 so far */
    mpz_divexact_ui(b, a, 3);
    mpz_add_ui(b, b, 3 * i);
    for (unsigned long j = i; j-- > 0;) {
      mpz_mul(t, &c[j], a);
      mpz_add(&c[j + 1], &c[j + 1], t);
      mpz_mul(&c[j], &c[j], b);
      mpz_neg(&c[j], &c[j]);
    }
  }
  std::vector<std::string> co;
  for (__mpz_struct &x : c) co.push_back(gp_int(&x));
  return co;
}

/* FNV-1a over the printed intervals. */
static unsigned long checksum(list_rn_bz *R) {
  char *text = NULL;
  size_t len = 0;
  FILE *f = open_memstream(&text, &len);
  list_rn_bz_out(R, f);
  fclose(f);
  unsigned long h = 1469598103934665603ul;
  for (size_t i = 0; i < len; i++) h = (h ^ (unsigned char)text[i]) * 1099511628211ul;
  free(text);
  return h;
}

static double kernel_seconds(const std::vector<std::string> &co, u32 *nroots, unsigned long *sum) {
  mark_heap(qk_default_heap);
  dup_bz d;
  dup_bz_init_d(&d, (u32)co.size());
  for (size_t i = 0; i < co.size(); i++) mpz_set_str(&d.coeffs[i], co[i].c_str(), 10);
  sup_bz P;
  list_mon_upp_bz_init(&P);
  dup_bz_2_sup_bz(&P, &d);
  list_rn_bz R;
  list_rn_bz_init(&R);
  double t0 = now();
  *nroots = qk_internal_isole_u(&R, &P, 3, 0x7fffffff);
  double t = now() - t0;
  *sum = checksum(&R);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return t;
}

int main(int argc, char **argv) {
  std::vector<unsigned long> Ns;
  std::vector<std::pair<unsigned long, unsigned long>> clusters;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-nojump") == 0) {
      qk_tune.descartes_cluster_jump = 0;
      continue;
    }
    if (strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
      char *end = NULL;
      unsigned long m = strtoul(argv[++i], &end, 10);
      if (*end == ':' && m > 0) clusters.push_back({m, strtoul(end + 1, NULL, 10)});
      continue;
    }
    Ns.push_back(strtoul(argv[i], NULL, 10));
  }
  if (Ns.empty() && clusters.empty()) Ns = {2500, 5000, 10000};
  qk_init_qk();
  qk_reset_all();
  set_qk_verbose(0);
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  printf("%8s %6s %12s %12s %10s %18s\n", "N", "roots", "kernel(s)", "pari(s)", "ratio", "checksum");
  for (unsigned long N : Ns) {
    std::vector<std::string> co = close_pair(N);
    u32 n = 0;
    unsigned long sum = 0;
    double tk = kernel_seconds(co, &n, &sum);
    std::vector<std::string> lead(co.rbegin(), co.rend());
    double tp = gp_seconds_per_op("P = " + gp_pol(lead), "polrootsreal(P)");
    printf("%8lu %6u %12.4f %12.4f %10.2f %18lx\n", N, n, tk, tp, tp > 0 ? tk / tp : 0.0, sum);
    fflush(stdout);
  }
  for (auto [m, N] : clusters) {
    std::vector<std::string> co = cluster(m, N);
    u32 n = 0;
    unsigned long sum = 0;
    double tk = kernel_seconds(co, &n, &sum);
    std::vector<std::string> lead(co.rbegin(), co.rend());
    double tp = gp_seconds_per_op("P = " + gp_pol(lead), "polrootsreal(P)");
    printf("%3lu:%-4lu %6u %12.4f %12.4f %10.2f %18lx\n", m, N, n, tk, tp, tp > 0 ? tk / tp : 0.0,
           sum);
    fflush(stdout);
  }
  return 0;
}

/* Reading a sparse polynomial of n terms through the token reader, against
 * GMP's mpz_set_str on the same coefficient texts (the part of the work
 * no reader can avoid). Each term registers roots with the heap, so the
 * cost per term must not grow with the number of heap pages.
 *
 *   bench_read [n ...]      (default 10000 100000 1000000)
 *
 * Prints CPU seconds, nanoseconds per term and the ratio kernel/GMP. */
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "algebra/pp.h"
#include "polynomials/qk_sp.h"

static double cpu_now() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

/* n terms c_i*x^i, leading term first, 20-digit coefficients of both signs. */
static std::string poly_text(u32 n, std::vector<std::string> *coeffs) {
  std::string s;
  unsigned long long r = 88172645463325252ull;
  for (u32 k = 0; k < n; k++) {
    u32 i = n - 1 - k;
    r ^= r << 13, r ^= r >> 7, r ^= r << 17;
    std::string c = std::to_string(r % 9000000000000000000ull + 1000000000000000000ull) +
                    std::to_string(r % 100);
    coeffs->push_back(c);
    s += (k == 0 ? "" : (r & 1) ? "-" : "+");
    s += c + "*x^" + std::to_string(i);
  }
  return s;
}

int main(int argc, char **argv) {
  std::vector<u32> ns;
  for (int i = 1; i < argc; i++) ns.push_back((u32)strtoul(argv[i], NULL, 10));
  if (ns.empty()) ns = {10000, 100000, 1000000};
  qk_init_qk();
  qk_reset_all();
  set_qk_verbose(0);
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  static char x[] = "x";
  char *names[] = {x};
  pp_ring_init_set(names, 1, 0);
  printf("%9s %11s %11s %12s %10s\n", "terms", "kernel(s)", "gmp(s)", "ns/term", "ratio");
  for (u32 n : ns) {
    std::vector<std::string> coeffs;
    std::string text = poly_text(n, &coeffs);

    FILE *f = fmemopen(&text[0], text.size(), "r");
    mark_heap(qk_default_heap);
    qk_buff_in buf;
    qk_buff_in_init(&buf, 1000000, f);
    smp_bz p;
    double t0 = cpu_now();
    int ok = sp_pp_bz_read_buff(&buf, &p);
    double tk = cpu_now() - t0;
    u64 got = p.count;
    qk_buff_in_clear(&buf);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    fclose(f);

    mark_heap(qk_default_heap);
    mpz_t z;
    mpz_init(z);
    t0 = cpu_now();
    for (const std::string &c : coeffs) mpz_set_str(z, c.c_str(), 10);
    double tg = cpu_now() - t0;
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);

    if (!ok || got != n) {
      printf("%9u read failed (%d, %lu terms)\n", n, ok, (unsigned long)got);
      return 1;
    }
    printf("%9u %11.4f %11.4f %12.1f %10.2f\n", n, tk, tg, 1e9 * tk / n, tk / tg);
    fflush(stdout);
  }
  return 0;
}

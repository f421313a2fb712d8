/* Power shapes x^z S(x^k) whose roots share a cell at low precision,
 * from the default precision to 4*10^5 bits, under "UISOLE" and as the
 * RUR [f(T), f'(T), [T, T^2], []] under "RISOLE", on the program's road (the
 * engine enabled), as a host runs them: reset, the polynomial imported,
 * the command, the boxes counted. Each row runs in a child process: CPU
 * seconds of the command, best of three runs, and the child's peak
 * memory. Reference: PARI/GP's polrootsreal at the same bits (at least
 * 128), a fresh call in a fresh gp process timed by gp's CPU clock, best
 * of three (gp_fresh); the ratio is ours over gp's. Per input and road the worst
 * ratio of a precision's time to a higher precision's closes the table.
 *
 *   bench_power_close [timeout_seconds] (default 120) */
#include <gmp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "bench_program.h"
#include "tests/qk_test_util.h"

namespace {

struct Input {
  const char *name; /* as printed */
  const char *gp;   /* the polynomial in gp, in x */
};

const Input kInputs[] = {
    {"(x^1024-2)(2^60x^1024-2^61-1)", "(x^1024-2)*(2^60*x^1024-2^61-1)"},
    {"(x^1024-2)(2^100x^1024-2^101-1)", "(x^1024-2)*(2^100*x^1024-2^101-1)"},
    {"x^2048-5x^1024+6", "x^2048-5*x^1024+6"},
    {"x^3072-10x^2048+31x^1024-29", "x^3072-10*x^2048+31*x^1024-29"},
    {"S6(x^128), three close pairs", "subst((y-1)*(y-2)*(y-3)*(2^30*y-2^30-1)*(2^30*y-2^31-1)*(2^30*y-3*2^30-1),y,x^128)"},
};

/* 1 is the default precision; 8189 and 8190 the two sides of the
 * engine's upper edge, 253 and 254 of its lower one */
const int kBits[] = {1, 10, 30, 64, 70, 253, 254, 255, 256, 300, 1000, 4000, 8189, 8190, 20000, 40000, 100000, 200000, 400000};

typedef std::vector<std::string> Coeffs;

bool gp_coeffs(const Input &in, Coeffs *coeffs, long *roots) {
  std::string out;
  std::string script = "default(parisizemax, 4000000000);\nP=" + std::string(in.gp) +
                       "; print(#polrootsreal(P)); V=Vecrev(P); print(#V); for(i=1,#V,print(V[i]))\nquit;\n";
  if (!gp_output(script, &out)) return false;
  std::istringstream is(out);
  size_t n = 0;
  if (!(is >> *roots >> n)) return false;
  coeffs->resize(n);
  for (std::string &w : *coeffs)
    if (!(is >> w)) return false;
  return n >= 2;
}

/* One run of the command on f; CPU seconds and boxes, false on an error. */
bool run_once(const Coeffs &f, bool rur, int precisol, double *sec, long *boxes) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(precisol);
  double t0 = cpu_now();
  if (rur) {
    qk_import_pol_str(qk_get_default_rur_ext(), f);
    /* the derivative's coefficients, the denominator of the coordinates */
    Coeffs d;
    mpz_t c;
    mpz_init(c);
    for (size_t i = 1; i < f.size(); i++) {
      mpz_set_str(c, f[i].c_str(), 10);
      mpz_mul_ui(c, c, (unsigned long)i);
      std::vector<char> t(mpz_sizeinbase(c, 10) + 2);
      d.push_back(mpz_get_str(t.data(), 10, c));
    }
    mpz_clear(c);
    qk_import_pol_str(qk_get_default_rur_den(), d);
    for (const Coeffs &n : {Coeffs{"0", "1"}, Coeffs{"0", "0", "1"}}) {
      sup_bz *T = qk_export_new_list_mon_upp_bz();
      qk_import_pol_str(T, n);
      qk_dappend_list_sup_bz(qk_get_default_rur_num_vars(), T);
    }
    qk_run_algo("RISOLE");
  } else {
    qk_import_pol_str(qk_get_default_up(), f);
    qk_run_algo("UISOLE");
  }
  *sec = cpu_now() - t0;
  *boxes = (long)qk_get_default_sols_eqs()->count;
  return strcmp(qk_get_error(), "OK") == 0;
}

/* A row in a child: best CPU seconds of three runs and peak MB, or why not. */
std::string child_run(const Coeffs &f, bool rur, int precisol, long roots, int timeout, double *sec,
                      double *mb) {
  ChildRun c = run_in_child(timeout, 2, [&](double *sent) {
    qk3_enable();
    double best = -1, s = 0;
    long boxes = 0;
    bool ok = true;
    for (int i = 0; i < 3 && ok; i++) {
      ok = run_once(f, rur, precisol, &s, &boxes) && boxes == roots;
      if (best < 0 || s < best) best = s;
      /* a slow row is timed once */
      if (s > 10) break;
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    sent[0] = ok ? best : -1;
    sent[1] = ru.ru_maxrss / 1024.0;
  });
  if (!c.started) return "no pipe";
  *mb = c.mb;
  if (c.signal != 0) return c.timeout() ? "timeout" : "killed";
  if (c.sent.empty()) return "no result";
  *sec = c.sent[0];
  *mb = c.sent[1];
  return c.sent[0] < 0 ? "wrong result" : "";
}

}  // namespace

int main(int argc, char **argv) {
  bench_kernel_start();
  int timeout = argc > 1 ? atoi(argv[1]) : 120;
  std::printf("CPU seconds (best of 3) and peak MB, the engine enabled; gp = a fresh polrootsreal at the same\n"
              "bits (at least 128), best of 3 by gp's CPU clock (*: under 20 ms, the mean of calls repeated for\n"
              "300 ms), and for the RUR with the quotients T/f'(T), T^2/f'(T) at each root; /gp = ours over gp's\n");
  std::printf("%-34s %6s %11s | %9s %7s %7s | %11s %9s %7s %7s\n", "f", "bits", "gp_s", "UISOLE_s", "MB", "/gp",
              "gp_rur_s", "RISOLE_s", "MB", "/gp");
  for (const Input &in : kInputs) {
    Coeffs f;
    long roots = 0;
    if (!gp_coeffs(in, &f, &roots)) {
      std::printf("%-34s gp unavailable\n", in.name);
      continue;
    }
    std::vector<double> times[2];
    for (int bits : kBits) {
      bool repeated = false;
      long groots = 0, gat = 0;
      const std::string setup = std::string("P=") + in.gp + "; D=P'";
      double gps[2];
      gps[0] = gp_fresh(setup, "R=polrootsreal(P)", bits, timeout, &groots, &gat, &repeated);
      std::printf("%-34s %6d %10.3e%s|", in.name, bits, gps[0], repeated ? "*" : " ");
      for (int rur = 0; rur < 2; rur++) {
        if (rur) {
          gps[1] = gp_fresh(setup,
                            "R=polrootsreal(P); V=vector(#R, i, my(d=subst(D,x,R[i])); [R[i]/d, R[i]^2/d])", bits,
                            timeout, &groots, &gat, &repeated);
          std::printf(" %10.3e%s", gps[1], repeated ? "*" : " ");
        }
        const double gp = gps[rur];
        double s = -1, mb = 0;
        std::string why = child_run(f, rur != 0, bits, roots, timeout, &s, &mb);
        times[rur].push_back(why.empty() ? s : -1);
        if (why.empty())
          std::printf(" %9.5f %7.1f %7.2f %s", s, mb, gp > 0 ? s / gp : 0.0, rur ? "" : "|");
        else
          std::printf(" %9s %7.1f %7s %s", why.c_str(), mb, "-", rur ? "" : "|");
        std::fflush(stdout);
      }
      std::printf("\n");
    }
    for (int rur = 0; rur < 2; rur++) {
      /* the worst slowdown of a precision against a higher one; times
       * under 1 ms are read as 1 ms, the clock's noise */
      double worst = 0;
      int lo = 0, hi = 0;
      const std::vector<double> &t = times[rur];
      for (size_t i = 0; i < t.size(); i++)
        for (size_t j = i + 1; j < t.size(); j++) {
          if (t[i] < 0 || t[j] < 0) continue;
          double q = std::max(t[i], 0.001) / std::max(t[j], 0.001);
          if (q > worst) worst = q, lo = kBits[i], hi = kBits[j];
        }
      std::printf("  %s: worst ratio of a precision to a higher one %.2f (%d bits against %d)\n",
                  rur ? "RISOLE" : "UISOLE", worst, lo, hi);
    }
  }
  return 0;
}

/* Search intervals with a long end: the end floor(sqrt(2) 2^E)/2^E lies
 * within 2^-E of the root sqrt(2), the interval [end, +inf). "RISOLEI"
 * and "RREFINEI" on the RUR f = T^2 - 2 (D = 2T, N = [2T^2], x = T) and
 * on f = (T^2 - 2) T_78 (D = f', N = [T f'], degree 80) (T^2 - 2 also at
 * E = 4*10^5 and 1.6*10^6), "UISOLEI" and
 * "UREFINEI" on the same f, each through the C interface in a child
 * process (CPU seconds of the command, the least of three runs under
 * 0.5 s), on the engine's road (qk3_enable, 300 bits) and the kernel's
 * (engine off, 62 bits), beside the same command on (-inf, +inf), the
 * whole line's search: the goal is a long end costing what the whole
 * line's search costs, whatever E. Reference: PARI/GP's
 * polrootsreal(f, [end, +oo]) at the same bits in a fresh gp process.
 *
 *   bench_long_ends [timeout_seconds]   (default 30) */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "bench_program.h"

namespace {

struct Input {
  const char *name, *gp; /* f as gp writes it */
};

const Input kInputs[] = {{"T^2-2", "x^2-2"}, {"(T^2-2)T_78", "(x^2-2)*polchebyshev(78)"}};

const int kEnds[] = {2000, 10000, 20000, 40000};
/* and for T^2 - 2 alone, ends of 4*10^5 and 1.6*10^6 bits */
const int kVeryLongEnds[] = {400000, 1600000};

/* The interval [floor(sqrt(2) 2^E)/2^E, +inf) for E > 0, else
 * (-inf, +inf). */
void long_end(int E) {
  mpz_t a, b;
  mpz_init(a);
  mpz_init(b);
  if (E > 0) {
    mpz_set_ui(a, 2);
    mpz_mul_2exp(a, a, 2 * (unsigned long)E);
    mpz_sqrt(a, a);
    qk_import_todo_interv_u_rn_bz(a, E, b, QK_IMPORT_INFINITE_EXP);
  } else {
    qk_import_todo_interv_u_rn_bz(a, QK_IMPORT_INFINITE_EXP, b, QK_IMPORT_INFINITE_EXP);
  }
}

double run_best(const char *command, const std::vector<std::string> &f, int E, bool engine, int bits, int limit) {
  return run_host_on_best(command, f, [E] { long_end(E); }, engine, bits, limit);
}

std::string secs(double t) { return t < 0 ? "timeout" : std::to_string(t).substr(0, 7); }

}  // namespace

int main(int argc, char **argv) {
  const int limit = argc > 1 ? atoi(argv[1]) : 30;
  std::printf("%-14s %-9s %-7s %6s %9s %9s %9s %9s\n", "f", "command", "road", "E", "end (s)", "line (s)", "/line",
              "gp (s)");
  for (const Input &in : kInputs) {
    const std::vector<std::string> f = gp_coefficients(in.gp);
    if (f.empty()) {
      std::printf("%-14s gp not available\n", in.name);
      continue;
    }
    for (const char *command : {"RISOLEI", "RREFINEI", "UISOLEI", "UREFINEI"})
      for (bool engine : {true, false}) {
        const int bits = engine ? 300 : 62;
        const double line = run_best(command, f, 0, engine, bits, limit);
        std::vector<int> ends(std::begin(kEnds), std::end(kEnds));
        if (&in == &kInputs[0]) ends.insert(ends.end(), std::begin(kVeryLongEnds), std::end(kVeryLongEnds));
        for (int E : ends) {
          const double t = run_best(command, f, E, engine, bits, limit);
          long roots = 0, at = 0;
          bool repeated = false;
          const std::string end = "sqrtint(2*4^" + std::to_string(E) + ")/2^" + std::to_string(E);
          const double g = gp_fresh(std::string("P=") + in.gp + "; a=" + end, "R=polrootsreal(P,[a,+oo])", bits, limit,
                                    &roots, &at, &repeated);
          std::printf("%-14s %-9s %-7s %6d %9s %9s %9s %9s\n", in.name, command, engine ? "engine" : "kernel", E,
                      secs(t).c_str(), secs(line).c_str(),
                      t >= 0 && line > 0 ? (std::to_string(t / line).substr(0, 6) + "x").c_str() : "-",
                      g < 0 ? "-" : std::to_string(g).substr(0, 7).c_str());
          std::fflush(stdout);
        }
      }
  }
  return 0;
}

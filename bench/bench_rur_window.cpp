/* The RUR commands across the engine's old window: "RISOLEI" and
 * "RREFINEI" on (-inf, +inf) at the asked precisions on both sides of
 * its edges (253 | 254 ... 8189 | 8190) and inside it, on the RUR f,
 * D = f', N = [T f'] (x = T) of 20 quadratics x^2 - p, Wilkinson's 20,
 * a random polynomial of degree 150 and Chebyshev's T_100, through the C
 * interface in a child process (CPU seconds of the command, the least of
 * three runs under 0.5 s), the engine enabled as the program has it and
 * disabled. Reference: PARI/GP's polrootsreal at the same bits in a
 * fresh gp process. Each input ends with the worst ratio of a
 * precision's time to a higher precision's (the goal: at most 2).
 *
 *   bench_rur_window [timeout_seconds [input]]   (default 30; input: the
 *                                                 rows whose name holds it) */
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_program.h"

namespace {

const int kBits[] = {64, 253, 254, 1000, 4000, 8189, 8190, 10000};

struct Input {
  const char *name, *gp;
};

const Input kInputs[] = {
    {"20 quadratics x^2-p", "prod(i=1,20,x^2-prime(i))"},
    {"Wilkinson 20", "prod(i=1,20,x-i)"},
    {"random degree 150", "Pol(vector(151,i,(i^7*104729+i^3*7919)%2^64-2^63))"},
    {"T_100", "polchebyshev(100)"},
};

void whole_line() {
  mpz_t a, b;
  mpz_init(a);
  mpz_init(b);
  qk_import_todo_interv_u_rn_bz(a, QK_IMPORT_INFINITE_EXP, b, QK_IMPORT_INFINITE_EXP);
}

std::string secs(double t) { return t < 0 ? "timeout" : std::to_string(t).substr(0, 7); }

}  // namespace

int main(int argc, char **argv) {
  const int limit = argc > 1 ? atoi(argv[1]) : 30;
  const std::string only = argc > 2 ? argv[2] : "";
  std::printf("%-22s %-9s %6s %10s %10s %9s %8s\n", "f", "command", "bits", "engine on", "engine off", "gp (s)",
              "on/gp");
  for (const Input &in : kInputs) {
    if (!only.empty() && std::string(in.name).find(only) == std::string::npos) continue;
    const std::vector<std::string> f = gp_coefficients(in.gp);
    if (f.empty()) {
      std::printf("%-22s gp not available\n", in.name);
      continue;
    }
    for (const char *command : {"RISOLEI", "RREFINEI"}) {
      std::vector<TimedBits> on;
      for (int bits : kBits) {
        const double t = run_host_on_best(command, f, whole_line, true, bits, limit);
        const double k = run_host_on_best(command, f, whole_line, false, bits, limit);
        long roots = 0, at = 0;
        bool repeated = false;
        const double g =
            gp_fresh(std::string("P=") + in.gp, "R=polrootsreal(P)", bits, limit, &roots, &at, &repeated);
        on.push_back({bits, t});
        std::printf("%-22s %-9s %6d %10s %10s %9s %8s\n", in.name, command, bits, secs(t).c_str(), secs(k).c_str(),
                    g < 0 ? "-" : secs(g).c_str(),
                    t >= 0 && g > 0 ? (std::to_string(t / g).substr(0, 5) + "x").c_str() : "-");
        std::fflush(stdout);
      }
      TimedBits slow{0, 0}, fast{0, 0};
      const double worst = worst_inversion(on, limit, &slow, &fast);
      std::printf("%-22s %-9s worst ratio to a higher precision: %.2f (%ld against %ld bits)\n", in.name, command,
                  worst, slow.bits, fast.bits);
    }
    std::printf("\n");
  }
  return 0;
}

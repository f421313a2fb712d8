/* The engine's window and its edges: `qk_ascii -isoleuni -precisol BITS`
 * at the asked precisions on both sides of the window (253 | 254 ...
 * 8189 | 8190) and inside it, on clusters x^n - 2 (2^k x - 1)^2,
 * Chebyshev's T_n and Laguerre's n! L_n, each run in a child process
 * (CPU seconds, the least of three runs under 0.5 s). Reference: PARI/GP's
 * polrootsreal at the same bits, one call in a fresh gp process timed by
 * gp itself. Each row prints the ratio to PARI/GP; each input ends with
 * its worst ratio of a precision's time to a higher precision's (the goal:
 * at most 2, and at most 5 times PARI/GP in the window).
 *
 *   bench_window [timeout_seconds [input]]   (default 20; input: the rows
 *                                              whose name holds this text) */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "cli/qk_ascii.h"

namespace {

const int kBits[] = {253, 254, 1000, 4000, 8000, 8189, 8190};

struct Input {
  const char *name, *gp; /* the polynomial as gp writes it */
};

const Input kInputs[] = {
    {"x^200-2(2^40x-1)^2", "x^200-2*(2^40*x-1)^2"}, {"x^200-2(2^20x-1)^2", "x^200-2*(2^20*x-1)^2"},
    {"x^200-2(2^10x-1)^2", "x^200-2*(2^10*x-1)^2"}, {"x^60-2(2^40x-1)^2", "x^60-2*(2^40*x-1)^2"},
    {"T_100", "polchebyshev(100)"},                  {"T_250", "polchebyshev(250)"},
    {"T_400", "polchebyshev(400)"},                  {"L_100", "100!*pollaguerre(100)"},
};

/* CPU seconds of one run of the program in a child killed after `limit`
 * seconds; negative on a timeout or a failure. */
double run_program(const std::string &data, const std::string &out, int bits, int limit) {
  ChildRun c = run_in_child(limit, 1, [&](double *sent) {
    FILE *null = std::freopen("/dev/null", "w", stderr);
    (void)null;
    const std::string prec = std::to_string(bits);
    const char *argv[] = {"qk_ascii",     "-isoleuni",  "-verbose",  "0",         "-precisol", prec.c_str(),
                          "-readfile", data.c_str(), "-writefile", out.c_str(), nullptr};
    double t0 = cpu_now();
    qk_ascii_main(10, (char **)argv);
    sent[0] = cpu_now() - t0;
  });
  return c.sent.empty() ? -1 : c.sent[0];
}

/* PARI/GP's seconds for polrootsreal at `bits` in a fresh process; -1
 * when gp is missing or passes the limit. */
double gp_seconds(const std::string &pol, int bits, int limit) {
  std::string script = "default(parisizemax, 4000000000);\nalarm(" + std::to_string(limit) + ");\nP=" + pol +
                       ";\ndefault(realbitprecision, " + std::to_string(bits) +
                       ");\ngettime();R=polrootsreal(P);printf(\"%.6f\\n\", gettime()/1000.);\nquit;\n";
  std::string out;
  if (!gp_output(script, &out)) return -1;
  double s = -1;
  if (std::sscanf(out.c_str(), "%lf", &s) != 1) return -1;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const int limit = argc > 1 ? atoi(argv[1]) : 20;
  const std::string only = argc > 2 ? argv[2] : "";
  char dir[] = "/tmp/qk_bench_windowXXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string data = std::string(dir) + "/in.txt", out = std::string(dir) + "/out.txt";
  std::printf("%-22s %6s %10s %10s %8s\n", "input", "bits", "qk (s)", "gp (s)", "qk/gp");
  for (const Input &in : kInputs) {
    if (!only.empty() && std::string(in.name).find(only) == std::string::npos) continue;
    std::string pol;
    if (!gp_output("print(" + std::string(in.gp) + ");\nquit;\n", &pol) || pol.empty()) {
      std::printf("%-22s gp not available\n", in.name);
      continue;
    }
    while (!pol.empty() && (pol.back() == '\n' || pol.back() == ' ')) pol.pop_back();
    std::ofstream(data) << "#vars [x]\n#properties [UP]\n#list\n[" << pol << "]\n";
    std::vector<double> times;
    for (int bits : kBits) {
      double best = run_program(data, out, bits, limit);
      for (int k = 1; k < 3 && best >= 0 && best < 0.5; k++) {
        double again = run_program(data, out, bits, limit);
        if (again >= 0 && again < best) best = again;
      }
      const double g = gp_seconds(pol, bits, limit);
      times.push_back(best);
      std::printf("%-22s %6d %10s %10.3f %8s\n", in.name, bits,
                  best < 0 ? "timeout" : std::to_string(best).substr(0, 6).c_str(), g,
                  best >= 0 && g > 0 ? (std::to_string(best / g).substr(0, 5) + "x").c_str() : "-");
    }
    /* the worst ratio of a precision's time to a higher one's (runs past
     * the limit left out) */
    double worst = 0;
    int at = 0, above = 0;
    for (size_t i = 0; i < times.size(); i++)
      for (size_t j = i + 1; j < times.size(); j++)
        if (times[i] > 0 && times[j] > 0 && times[i] / times[j] > worst) {
          worst = times[i] / times[j];
          at = kBits[i];
          above = kBits[j];
        }
    std::printf("%-22s worst ratio to a higher precision: %.2f (%d against %d bits)\n\n", in.name, worst, at, above);
  }
  unlink(data.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return 0;
}

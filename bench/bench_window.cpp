/* The engine's window and its edges: `qk_ascii -isoleuni -precisol BITS`
 * at the asked precisions on both sides of the window (253 | 254 ...
 * 8189 | 8190) and inside it, on clusters x^n - 2 (2^k x - 1)^2,
 * Chebyshev's T_n, Laguerre's n! L_n and power shapes x^z S(x^k), each
 * run in a child process (CPU seconds, the least of three runs under
 * 0.5 s); beside it the host's commands through the C interface, the
 * engine on: "UISOLE", and "UISOLEI" and "UREFINEI" on (-inf, +inf),
 * each with its ratio to "UISOLE" (the goal: at most 2). Reference:
 * PARI/GP's polrootsreal at the same bits, one call in a fresh gp
 * process timed by gp itself. Each row prints the program's and
 * "UREFINEI"'s ratio to PARI/GP; each input ends with their worst ratio
 * of a precision's time to a higher precision's (the goal: at most 2,
 * and at most 5 times PARI/GP in the window).
 *
 * Then search intervals that hold little (narrow, a gap between two
 * roots, one root within 2^-40, an interval round 0) and wide ones,
 * on the same inputs, Wilkinson's W_400 = prod (x - i) and a dense
 * polynomial of degree 2000: "UISOLEI" and "UREFINEI" on [a, b] beside the
 * whole line's "UISOLE" (the goals: at most 0.1 of it on a narrow
 * interval, at most 2 on a wide one) and a fresh PARI/GP
 * polrootsreal(P, [a, b]) (at most 3 times it on a narrow one).
 *
 *   bench_window [timeout_seconds [input]]   (default 20; input: the rows
 *                                              whose name holds this text) */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_program.h"

namespace {

const int kBits[] = {253, 254, 1000, 4000, 8000, 8189, 8190, 10000};

struct Input {
  const char *name, *gp; /* the polynomial as gp writes it */
};

const Input kInputs[] = {
    {"x^200-2(2^40x-1)^2", "x^200-2*(2^40*x-1)^2"}, {"x^200-2(2^20x-1)^2", "x^200-2*(2^20*x-1)^2"},
    {"x^200-2(2^10x-1)^2", "x^200-2*(2^10*x-1)^2"}, {"x^60-2(2^40x-1)^2", "x^60-2*(2^40*x-1)^2"},
    {"T_100", "polchebyshev(100)"},                  {"T_250", "polchebyshev(250)"},
    {"T_400", "polchebyshev(400)"},                  {"L_100", "100!*pollaguerre(100)"},
    {"(x^1024-2)(2^60x^1024-2^61-1)", "(x^1024-2)*(2^60*x^1024-2^61-1)"},
    {"x^3072-10x^2048+31x^1024-29", "x^3072-10*x^2048+31*x^1024-29"},
};

/* A dense polynomial of degree 2000 from a fixed formula. */
const char kRandom2000[] = "Pol(vector(2001,i,(i^7*104729+i^3*7919)%2^64-2^63))";

/* A search interval [a, b] (doubles, exact) of an input at some bits. */
struct Search {
  const char *name, *gp, *range; /* range: [a, b] as gp reads it */
  double a, b;
  int bits;
  bool narrow;
};

const Search kSearches[] = {
    {"T_400 narrow", "polchebyshev(400)", "1/2, 4097/8192", 0.5, 4097.0 / 8192, 254, true},
    {"T_400 narrow", "polchebyshev(400)", "1/2, 4097/8192", 0.5, 4097.0 / 8192, 10000, true},
    {"T_400 gap", "polchebyshev(400)", "46657/2^16, 46749/2^16", 46657.0 / 65536, 46749.0 / 65536, 254, true},
    {"T_400 round 0", "polchebyshev(400)", "-2^-20, 2^-20", -0x1p-20, 0x1p-20, 254, true},
    {"T_400 one root in 2^-40", "polchebyshev(400)", "774413015142/2^40, 774413015143/2^40",
     774413015142.0 / 0x1p40, 774413015143.0 / 0x1p40, 254, true},
    {"T_250 gap", "polchebyshev(250)", "41457/2^16, 42090/2^16", 41457.0 / 65536, 42090.0 / 65536, 10000, true},
    {"x^200-2(2^40x-1)^2", "x^200-2*(2^40*x-1)^2", "127/2^8, 213/2^8", 127.0 / 256, 213.0 / 256, 254, true},
    {"W_400 round a root", "prod(i=1,400,x-i)", "1-2^-40, 1+2^-40", 1 - 0x1p-40, 1 + 0x1p-40, 0, true},
    {"W_400 round a root", "prod(i=1,400,x-i)", "1-2^-40, 1+2^-40", 1 - 0x1p-40, 1 + 0x1p-40, 254, true},
    {"W_400 gap", "prod(i=1,400,x-i)", "200+3*2^-20, 200+5*2^-20", 200 + 3 * 0x1p-20, 200 + 5 * 0x1p-20, 0, true},
    {"W_400 gap", "prod(i=1,400,x-i)", "200+3*2^-20, 200+5*2^-20", 200 + 3 * 0x1p-20, 200 + 5 * 0x1p-20, 254, true},
    {"random 2000 gap", kRandom2000, "7/8-2^-20, 7/8+2^-20", 0.875 - 0x1p-20, 0.875 + 0x1p-20, 0, true},
    {"random 2000 round 0", kRandom2000, "-2^-20, 2^-20", -0x1p-20, 0x1p-20, 0, true},
    {"T_400 wide", "polchebyshev(400)", "3/8, 5/8", 0.375, 0.625, 254, false},
    {"T_400 wide", "polchebyshev(400)", "-9/16, 15/16", -0.5625, 0.9375, 254, false},
    {"(x^1024-2)(2^60x^1024-2^61-1)", "(x^1024-2)*(2^60*x^1024-2^61-1)", "1, 2", 1, 2, 1000, false},
    {"x^3072-10x^2048+31x^1024-29", "x^3072-10*x^2048+31*x^1024-29", "1/2, 3/2", 0.5, 1.5, 1000, false},
};

/* The rows of the search intervals whose name holds `only`. */
void search_rows(int limit, const std::string &only) {
  std::printf("%-30s %-36s %6s %9s %9s %6s %9s %6s %9s %7s\n", "input", "[a, b]", "bits", "UISOLE", "UISOLEI", "/line",
              "UREFINEI", "/line", "gp (s)", "REF/gp");
  for (const Search &c : kSearches) {
    if (!only.empty() && std::string(c.name).find(only) == std::string::npos) continue;
    const std::vector<std::string> coeffs = gp_coefficients(c.gp);
    if (coeffs.empty()) {
      std::printf("%-30s gp not available\n", c.name);
      continue;
    }
    const ProgramRun whole = run_host_best("UISOLE", coeffs, -INFINITY, INFINITY, c.bits, limit);
    const ProgramRun isolei = run_host_best("UISOLEI", coeffs, c.a, c.b, c.bits, limit);
    const ProgramRun refinei = run_host_best("UREFINEI", coeffs, c.a, c.b, c.bits, limit);
    long groots = 0, gat = 0;
    bool repeated = false;
    const double g = gp_fresh("P=" + std::string(c.gp), "R=polrootsreal(P, [" + std::string(c.range) + "])", c.bits,
                              limit, &groots, &gat, &repeated);
    auto secs = [](const ProgramRun &r) {
      return r.timed() ? std::to_string(r.sec).substr(0, 7) : r.why.empty() ? r.boxes : r.why;
    };
    auto ratio = [](const ProgramRun &r, double to) {
      return r.timed() && to > 0 ? std::to_string(r.sec / to).substr(0, 5) + "x" : std::string("-");
    };
    const double w = whole.timed() ? whole.sec : -1;
    std::printf("%-30s %-36s %6d %9s %9s %6s %9s %6s %9.4f %7s %s\n", c.name, c.range, c.bits, secs(whole).c_str(),
                secs(isolei).c_str(), ratio(isolei, w).c_str(), secs(refinei).c_str(), ratio(refinei, w).c_str(), g,
                ratio(refinei, g).c_str(), c.narrow ? "narrow" : "wide");
    std::fflush(stdout);
  }
}

/* CPU seconds of one run of the program in a child killed after `limit`
 * seconds; negative on a timeout or a failure. */
double run_isoleuni(const std::string &data, const std::string &out, int bits, int limit) {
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

}  // namespace

int main(int argc, char **argv) {
  const int limit = argc > 1 ? atoi(argv[1]) : 20;
  const std::string only = argc > 2 ? argv[2] : "";
  char dir[] = "/tmp/qk_bench_windowXXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string data = std::string(dir) + "/in.txt", out = std::string(dir) + "/out.txt";
  std::printf("%-30s %6s %9s %9s %16s %16s %9s %7s %7s\n", "input", "bits", "qk (s)", "UISOLE", "UISOLEI (/UISOLE)",
              "UREFINEI (/...)", "gp (s)", "qk/gp", "REF/gp");
  for (const Input &in : kInputs) {
    if (!only.empty() && std::string(in.name).find(only) == std::string::npos) continue;
    std::string pol;
    if (!gp_output("print(" + std::string(in.gp) + ");\nquit;\n", &pol) || pol.empty()) {
      std::printf("%-30s gp not available\n", in.name);
      continue;
    }
    while (!pol.empty() && (pol.back() == '\n' || pol.back() == ' ')) pol.pop_back();
    const std::vector<std::string> coeffs = gp_coefficients(in.gp);
    std::ofstream(data) << "#vars [x]\n#properties [UP]\n#list\n[" << pol << "]\n";
    std::vector<TimedBits> prog, refine;
    auto secs = [](const ProgramRun &r) {
      return r.timed() ? std::to_string(r.sec).substr(0, 6) : r.why.empty() ? r.boxes : r.why;
    };
    auto ratio = [](const ProgramRun &r, double to) {
      return r.timed() && to > 0 ? std::to_string(r.sec / to).substr(0, 4) + "x" : std::string("-");
    };
    for (int bits : kBits) {
      double best = run_isoleuni(data, out, bits, limit);
      for (int k = 1; k < 3 && best >= 0 && best < 0.5; k++) {
        double again = run_isoleuni(data, out, bits, limit);
        if (again >= 0 && again < best) best = again;
      }
      const ProgramRun whole = run_host_best("UISOLE", coeffs, -INFINITY, INFINITY, bits, limit);
      const ProgramRun isolei = run_host_best("UISOLEI", coeffs, -INFINITY, INFINITY, bits, limit);
      const ProgramRun refinei = run_host_best("UREFINEI", coeffs, -INFINITY, INFINITY, bits, limit);
      const double w = whole.timed() ? whole.sec : -1;
      long groots = 0, gat = 0;
      bool repeated = false;
      const double g = gp_fresh("P=" + pol, "R=polrootsreal(P)", bits, limit, &groots, &gat, &repeated);
      prog.push_back({bits, best});
      refine.push_back({bits, refinei.timed() ? refinei.sec : -1});
      std::printf("%-30s %6d %9s %9s %9s %6s %9s %6s %9.3f %7s %7s\n", in.name, bits,
                  best < 0 ? "timeout" : std::to_string(best).substr(0, 6).c_str(), secs(whole).c_str(),
                  secs(isolei).c_str(), ratio(isolei, w).c_str(), secs(refinei).c_str(), ratio(refinei, w).c_str(), g,
                  best >= 0 && g > 0 ? (std::to_string(best / g).substr(0, 5) + "x").c_str() : "-",
                  ratio(refinei, g).c_str());
      std::fflush(stdout);
    }
    /* the worst ratio of a precision's time to a higher one's (runs past
     * the limit left out) */
    for (const auto *rows : {&prog, &refine}) {
      double worst = 0;
      long at = 0, above = 0;
      for (size_t i = 0; i < rows->size(); i++)
        for (size_t j = i + 1; j < rows->size(); j++)
          if ((*rows)[i].sec > 0 && (*rows)[j].sec > 0 && (*rows)[i].sec / (*rows)[j].sec > worst) {
            worst = (*rows)[i].sec / (*rows)[j].sec;
            at = (*rows)[i].bits;
            above = (*rows)[j].bits;
          }
      std::printf("%-30s %s worst ratio to a higher precision: %.2f (%ld against %ld bits)\n", in.name,
                  rows == &prog ? "-isoleuni" : "UREFINEI", worst, at, above);
    }
    std::printf("\n");
  }
  search_rows(limit, only);
  unlink(data.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return 0;
}

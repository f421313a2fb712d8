/* "UISOLE" at high precision, on roots far from 1 and on roots 2^-k
 * beside a dyadic root, on x^n-a*x^(n/2)+b from the default precision to
 * 10^4 bits, and on a Chebyshev polynomial with a constraint across the
 * engine's window, as a host runs it:
 * reset, the polynomial and its constraints imported, the command (the
 * boxes are counted, not printed: gp's timing prints nothing either). Each case runs in a child process on both roads (the kernel's
 * own, and the program's, which hands 256 bits and more to the engine),
 * with its seconds and its peak memory. Reference: PARI/GP's polrootsreal
 * at the same precision on the same polynomial, timed by gp in the same
 * run, then each constraint's value at each root by subst; the ratio is
 * ours over gp's.
 *
 *   bench_precision [timeout_seconds [case_number]] (default 120, every case) */
#include <gmp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "bench_common.h"
#include "bench_kernel.h"
#include "tests/qk_test_util.h"

namespace {

struct Case {
  const char *name; /* as printed */
  const char *gp;   /* the polynomial in gp */
  int precisol;     /* -precisol; gp runs at this many bits, at least 128 */
  const char *C;    /* the constraints, a gp vector */
};

const char *const kDeg8 = "x^8-17*x^6+3*x^5+70*x^4-22*x^3-50*x^2+9*x+1";
const char *const kDeg8C = "[x-1/3, x^2-2, 3*x^3-x+1]";

const Case kCases[] = {
    {"x^2-2", "x^2-2", 10000, "[]"},
    {"x^2-2", "x^2-2", 100000, "[]"},
    {"x^2-2", "x^2-2", 1000000, "[]"},
    {"random deg 20", "setrand(1); Pol(vector(21,i,random(2^64)-2^63))", 10000, "[]"},
    {"random deg 20", "setrand(1); Pol(vector(21,i,random(2^64)-2^63))", 100000, "[]"},
    {"random deg 20", "setrand(1); Pol(vector(21,i,random(2^64)-2^63))", 1000000, "[]"},
    {"N*x^2-1, N 10^4 digits", "setrand(3); (10^9999+random(9*10^9999))*x^2-1", 1, "[]"},
    {"N*x^2-1, N 10^5 digits", "setrand(3); (10^99999+random(9*10^99999))*x^2-1", 1, "[]"},
    {"x^2-2 [3x-1]", "x^2-2", 100000, "[3*x-1]"},
    {"x^2-2 [3x-1]", "x^2-2", 1000000, "[3*x-1]"},
    {"x^2-2 [3x-1]", "x^2-2", 4194304, "[3*x-1]"},
    {"x^2-2 [x-1/3]", "x^2-2", 100000, "[x-1/3]"},
    {"x^2-2 [x-1/3]", "x^2-2", 1000000, "[x-1/3]"},
    {"x^2-2 [x-1/3]", "x^2-2", 4194304, "[x-1/3]"},
    {"deg 8, 3 constraints", kDeg8, 100000, kDeg8C},
    {"deg 8, 3 constraints", kDeg8, 1000000, kDeg8C},
    {"deg 8, 3 constraints", kDeg8, 4194304, kDeg8C},
    /* a root 2^-k beside the dyadic root 1 (or -1): the record's left end
     * is that root until the bisection passes the gap */
    {"1, 1+2^-k, k 20000", "(2^20000*x-2^20000)*(2^20000*x-2^20000-1)", 1, "[]"},
    {"1, 1+2^-k, k 100000", "(2^100000*x-2^100000)*(2^100000*x-2^100000-1)", 1, "[]"},
    {"-1, -1-+2^-k*r2, k 20000", "(x+1)*(2^40000*(x+1)^2-2)", 1, "[]"},
    /* x^n-a*x^(n/2)+b from the default precision to 10^4 bits: no
     * precision slower than a higher one */
#define SPARSE_ROWS(n, a, b)                                                                     \
  {"x^" #n "-" #a "x^(n/2)+" #b, "x^" #n "-" #a "*x^(" #n "/2)+" #b, 1, "[]"},                   \
      {"x^" #n "-" #a "x^(n/2)+" #b, "x^" #n "-" #a "*x^(" #n "/2)+" #b, 78, "[]"},              \
      {"x^" #n "-" #a "x^(n/2)+" #b, "x^" #n "-" #a "*x^(" #n "/2)+" #b, 255, "[]"},             \
      {"x^" #n "-" #a "x^(n/2)+" #b, "x^" #n "-" #a "*x^(" #n "/2)+" #b, 1000, "[]"},            \
      {"x^" #n "-" #a "x^(n/2)+" #b, "x^" #n "-" #a "*x^(" #n "/2)+" #b, 4000, "[]"},            \
      {"x^" #n "-" #a "x^(n/2)+" #b, "x^" #n "-" #a "*x^(" #n "/2)+" #b, 10000, "[]"}
    SPARSE_ROWS(10000, 3, 1),
    SPARSE_ROWS(30000, 3, 1),
    SPARSE_ROWS(100000, 3, 1),
    SPARSE_ROWS(50000, 1000, 7),
#undef SPARSE_ROWS
    /* the engine's window (256 to 2^13 bits) and the road above it */
    {"cheb 100 [x^2-1/3]", "polchebyshev(100)", 1000, "[x^2-1/3]"},
    {"cheb 100 [x^2-1/3]", "polchebyshev(100)", 4000, "[x^2-1/3]"},
    {"cheb 100 [x^2-1/3]", "polchebyshev(100)", 8000, "[x^2-1/3]"},
    {"cheb 100 [x^2-1/3]", "polchebyshev(100)", 8189, "[x^2-1/3]"},
    {"cheb 100 [x^2-1/3]", "polchebyshev(100)", 8190, "[x^2-1/3]"},
    {"cheb 100 [x^2-1/3]", "polchebyshev(100)", 10000, "[x^2-1/3]"},
};

double wall_now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* A polynomial: its coefficients in ascending degree. */
typedef std::vector<std::string> Coeffs;

/* The coefficients of P, of each constraint (cleared of denominators, as
 * the program reads them) and the number of real roots. */
bool gp_coeffs(const Case &c, Coeffs *coeffs, std::vector<Coeffs> *cons, long *roots) {
  std::string out;
  std::string script = "default(parisizemax, 4000000000);\nP=if(1," + std::string(c.gp) + "); C=" + c.C +
                       "; print(#polrootsreal(P)); print(#C); V=Vecrev(P); print(#V); for(i=1,#V,print(V[i]));"
                       " for(k=1,#C, V=Vecrev(C[k]*denominator(content(C[k]))); print(#V);"
                       " for(i=1,#V,print(V[i])))\nquit;\n";
  if (!gp_output(script, &out)) return false;
  std::istringstream in(out);
  size_t nc = 0;
  if (!(in >> *roots >> nc)) return false;
  auto read_pol = [&](Coeffs *v) {
    size_t n = 0;
    if (!(in >> n)) return false;
    v->resize(n);
    for (std::string &w : *v)
      if (!(in >> w)) return false;
    return true;
  };
  if (!read_pol(coeffs)) return false;
  cons->resize(nc);
  for (Coeffs &v : *cons)
    if (!read_pol(&v)) return false;
  return coeffs->size() >= 2;
}


/* One run of the command; writes seconds and boxes, false on an error. */
bool run_once(const Coeffs &coeffs, const std::vector<Coeffs> &cons, int precisol, double *sec,
              long *boxes) {
  double t0 = wall_now();
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(precisol);
  qk_import_up_str(coeffs, cons);
  qk_run_algo("UISOLE");
  *sec = wall_now() - t0;
  *boxes = 0;
  for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next) ++*boxes;
  /* a value vector per root when there are constraints */
  if (!cons.empty() && qk_get_default_sols_ineqs()->count != (u64)*boxes) *boxes = -1;
  return strcmp(qk_get_error(), "OK") == 0;
}

/* The road in a child: seconds, peak resident megabytes, or a reason. */
std::string child_run(const Coeffs &coeffs, const std::vector<Coeffs> &cons, int precisol, bool engine,
                      long roots, int timeout, double *sec, double *mb) {
  int fd[2];
  if (pipe(fd) != 0) return "no pipe";
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    alarm((unsigned)timeout);
    if (engine) qk3_enable();
    /* repeated for 300 ms at least, as gp times it */
    double s = 0, total = 0;
    long boxes = 0, runs = 0;
    bool ok = true;
    while (ok && (runs == 0 || total < 0.3)) {
      ok = run_once(coeffs, cons, precisol, &s, &boxes);
      total += s;
      runs++;
    }
    s = total / (double)runs;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    double out[2] = {ok && boxes == roots ? s : -1, ru.ru_maxrss / 1024.0};
    ssize_t w = write(fd[1], out, sizeof out);
    (void)w;
    _exit(0);
  }
  close(fd[1]);
  double in[2] = {-1, 0};
  ssize_t r = read(fd[0], in, sizeof in);
  close(fd[0]);
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  if (WIFSIGNALED(status)) {
    *mb = ru.ru_maxrss / 1024.0;
    return WTERMSIG(status) == SIGALRM ? "timeout" : "killed";
  }
  if (r != (ssize_t)sizeof in) return "no result";
  *sec = in[0];
  *mb = in[1];
  return in[0] < 0 ? "wrong result" : "";
}

}  // namespace

int main(int argc, char **argv) {
  bench_kernel_start();
  int timeout = argc > 1 ? atoi(argv[1]) : 120;
  int only = argc > 2 ? atoi(argv[2]) : -1;
  std::printf("UISOLE, wall seconds per run (repeated for 300 ms) and peak MB; gp = polrootsreal at the\n"
              "same bits (at least 128) and the constraints' values at its roots, timed by gp the same way\n");
  std::printf("%-24s %8s %10s | %10s %8s %7s | %10s %8s %7s\n", "polynomial", "bits", "gp_s", "kernel_s", "MB",
              "/gp", "program_s", "MB", "/gp");
  for (const Case &c : kCases) {
    if (only >= 0 && &c - kCases != only) continue;
    Coeffs coeffs;
    std::vector<Coeffs> cons;
    long roots = 0;
    if (!gp_coeffs(c, &coeffs, &cons, &roots)) {
      std::printf("%-24s gp unavailable\n", c.name);
      continue;
    }
    int bits = c.precisol < 128 ? 128 : c.precisol;
    double gp = gp_seconds_per_op("P=if(1," + std::string(c.gp) + "); C=" + c.C +
                                      "; default(realbitprecision," + std::to_string(bits) + ")",
                                  "my(R=polrootsreal(P)); for(j=1,#R, for(k=1,#C, subst(C[k],x,R[j])))");
    std::printf("%-24s %8d %10.4f |", c.name, c.precisol, gp);
    for (bool engine : {false, true}) {
      double s = 0, mb = 0;
      std::string why = child_run(coeffs, cons, c.precisol, engine, roots, timeout, &s, &mb);
      if (why.empty())
        std::printf(" %10.4f %8.1f %7.1f %s", s, mb, gp > 0 ? s / gp : 0.0, engine ? "" : "|");
      else
        std::printf(" %10s %8.1f %7s %s", why.c_str(), mb, "-", engine ? "" : "|");
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}

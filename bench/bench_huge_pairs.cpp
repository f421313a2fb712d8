/* Close pairs of huge roots, as the program runs them (`qk_ascii
 * -isoleuni [-precisol BITS]` on a data file, in a child process, under a
 * time limit):
 *   P = (x^2-A)(x^2-A-2)(x-1)(3x+5), A = 10^N: the pairs sqrt(A),
 *       sqrt(A+2) 10^(-N/2) apart at 10^(N/2), the first an integer, at
 *       the default precision and at 300 bits;
 *   Q = (x^2-2x-(A-1))(x^2-(A+1)): pairs 1 apart at +-10^(N/2), at the
 *       default precision.
 * Reference: PARI/GP's polrootsreal at the same bits (128 for the
 * default), a fresh call timed by gp (gp_fresh); and, given its path, a
 * second program (the code before a change) on the same file, its CPU
 * seconds as its parent counts them. Each row: seconds, ratios to gp and
 * to the second program, the roots found; and the growth of our time
 * from the row above, per doubling of N.
 *
 *   bench_huge_pairs [timeout_seconds [baseline_qk_ascii]]   (default 120) */
#include <gmp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_program.h"

namespace {

struct Row {
  const char *shape; /* "P" or "Q" */
  long N;
  long bits; /* -1: the default precision */
};

const Row kRows[] = {
    {"P", 3000, -1},   {"P", 10000, -1},  {"P", 30000, -1},  {"P", 100000, -1}, {"P", 3000, 300},
    {"P", 10000, 300}, {"P", 30000, 300}, {"P", 100000, 300}, {"Q", 64000, -1},  {"Q", 128000, -1},
    {"Q", 400000, -1},
};

/* The data file of the row's polynomial; its gp expression in *gp. */
bool write_input(const Row &row, const std::string &path, std::string *gp) {
  const std::string A = "10^" + std::to_string(row.N);
  std::vector<std::string> c;
  if (row.shape[0] == 'P') {
    *gp = "A=" + A + "; P=(x^2-A)*(x^2-A-2)*(x-1)*(3*x+5)";
  } else {
    *gp = "A=" + A + "; P=(x^2-2*x-(A-1))*(x^2-(A+1))";
  }
  /* the coefficients with GMP: (x^2-a)(x^2-b) expanded by hand */
  mpz_t a, b, t;
  mpz_inits(a, b, t, NULL);
  mpz_ui_pow_ui(a, 10, (unsigned long)row.N);
  mpz_t co[7];
  for (auto &z : co) mpz_init(z);
  size_t n;
  if (row.shape[0] == 'P') {
    /* (x^2-a)(x^2-a-2) = x^4 - (2a+2) x^2 + a(a+2); times (x-1)(3x+5) = 3x^2 + 2x - 5 */
    mpz_add_ui(b, a, 2);
    mpz_t q[5];
    for (auto &z : q) mpz_init(z);
    mpz_mul(q[0], a, b);
    mpz_add(q[2], a, b);
    mpz_neg(q[2], q[2]);
    mpz_set_ui(q[4], 1);
    const long m[3] = {-5, 2, 3};
    for (int i = 0; i <= 4; i++)
      for (int j = 0; j <= 2; j++) {
        mpz_mul_si(t, q[i], m[j]);
        mpz_add(co[i + j], co[i + j], t);
      }
    for (auto &z : q) mpz_clear(z);
    n = 7;
  } else {
    /* (x^2-2x-(a-1))(x^2-(a+1)) */
    mpz_sub_ui(b, a, 1);
    mpz_add_ui(t, a, 1);
    mpz_mul(co[0], b, t);
    mpz_mul_ui(co[1], t, 2);
    mpz_add(co[2], b, t);
    mpz_neg(co[2], co[2]);
    mpz_set_si(co[3], -2);
    mpz_set_ui(co[4], 1);
    n = 5;
  }
  FILE *f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "#vars [x]\n#properties [UP]\n#list\n[");
  bool first = true;
  for (size_t i = 0; i < n; i++) {
    if (mpz_sgn(co[i]) == 0) continue;
    std::fprintf(f, "%s(", first ? "" : "+");
    mpz_out_str(f, 10, co[i]);
    std::fprintf(f, ")*x^%zu", i);
    first = false;
  }
  std::fprintf(f, "]\n");
  std::fclose(f);
  for (auto &z : co) mpz_clear(z);
  mpz_clears(a, b, t, NULL);
  return true;
}

/* The second program on the same file: its CPU seconds, the least of
 * three runs under 0.5 s; -1 past the limit or on a failure. */
double run_second(const std::string &prog, const std::string &data, const std::string &out, long bits, int limit,
                  std::string *boxes) {
  double best = -1;
  for (int k = 0; k < 3 && (k == 0 || (best >= 0 && best < 0.5)); k++) {
    unlink(out.c_str());
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      alarm((unsigned)limit);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string prec = std::to_string(bits);
      std::vector<const char *> argv = {prog.c_str(), "-isoleuni", "-verbose", "0"};
      if (bits >= 0) {
        argv.push_back("-precisol");
        argv.push_back(prec.c_str());
      }
      for (const char *a : {"-readfile", data.c_str(), "-writefile", out.c_str()}) argv.push_back(a);
      argv.push_back(nullptr);
      execv(prog.c_str(), (char **)argv.data());
      _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return best;
    const double s = ru.ru_utime.tv_sec + 1e-6 * ru.ru_utime.tv_usec + ru.ru_stime.tv_sec + 1e-6 * ru.ru_stime.tv_usec;
    *boxes = count_boxes(out);
    if (best < 0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  bench_kernel_start();
  const int limit = argc > 1 ? atoi(argv[1]) : 120;
  const std::string second = argc > 2 ? argv[2] : "";
  char tmp[] = "/tmp/qk_bench_huge_pairsXXXXXX";
  if (mkdtemp(tmp) == nullptr) return 1;
  const std::string dir = tmp;
  const std::string data = dir + "/in.txt", out = dir + "/out.txt";
  std::printf("CPU seconds of `qk_ascii -isoleuni` (best of 3 under 0.5 s); gp = a fresh polrootsreal at the\n"
              "same bits (128 for the default); before = %s; growth = ours over the row above, per doubling of N\n",
              second.empty() ? "(no second program given)" : second.c_str());
  std::printf("%-5s %7s %5s | %10s | %9s %6s %6s | %9s %7s | %6s\n", "shape", "N", "bits", "gp_s", "ours_s", "roots",
              "/gp", "before_s", "/before", "growth");
  const Row *prev = nullptr;
  double prev_s = -1;
  for (const Row &row : kRows) {
    std::string gp;
    if (!write_input(row, data, &gp)) {
      std::printf("cannot write %s\n", data.c_str());
      return 1;
    }
    long groots = 0, gat = 0;
    bool repeated = false;
    const double g = gp_fresh(gp, "R=polrootsreal(P)", row.bits < 0 ? 128 : row.bits, limit, &groots, &gat, &repeated);
    const ProgramRun r = run_program_best("-isoleuni", data, out, row.bits, limit);
    std::string bboxes;
    const double b = second.empty() ? -1 : run_second(second, data, out, row.bits, limit, &bboxes);
    std::printf("%-5s %7ld %5s | %9.4f%s | ", row.shape, row.N, row.bits < 0 ? "dflt" : std::to_string(row.bits).c_str(),
                g, repeated ? "*" : " ");
    if (r.timed())
      std::printf("%9.4f %6s %6.2f | ", r.sec, r.boxes.c_str(), g > 0 ? r.sec / g : 0.0);
    else
      std::printf("%9s %6s %6s | ", r.why.empty() ? r.boxes.c_str() : r.why.c_str(), "-", "-");
    if (b >= 0)
      std::printf("%9.4f %7.2f | ", b, r.timed() ? r.sec / b : 0.0);
    else
      std::printf("%9s %7s | ", second.empty() ? "-" : "timeout", "-");
    const bool same = prev != nullptr && prev->shape[0] == row.shape[0] && prev->bits == row.bits;
    if (same && prev_s > 0 && r.timed())
      std::printf("%6.2f", std::pow(r.sec / prev_s, std::log(2.0) / std::log((double)row.N / (double)prev->N)));
    std::printf("\n");
    std::fflush(stdout);
    prev = &row;
    prev_s = r.timed() ? r.sec : -1;
  }
  remove_scratch(dir);
  return 0;
}

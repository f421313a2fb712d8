/* The -symsolve2d study (RURs of the points of {f, df/dx}) on random dense
 * curves of degree 4 to 20 with 16-bit coefficients and on the families
 * of the curve tests, with 1 and 4 worker threads, against Singular's
 * lex Groebner basis and triangular decomposition of the same system,
 * timed inside Singular in the same run. Wall-clock seconds; ratio =
 * Singular / kernel (above 1: the kernel is faster); Singular -1 when it
 * did not finish within the limit.
 *
 * First the curves of high degree in x: y^2 - x^n - 1 (n = 250 to 10^5),
 * y^3 - x^n - 1 (n = 10^5) and y^3 - x^n + x (n = 100 to 10^4), one study
 * each in a fresh process (wall seconds, peak MB) against Singular's
 * standard basis of {f, df/dx}, the x-critical points, timed inside a
 * fresh Singular; ratio = kernel / Singular (below 1: the kernel is
 * faster).
 *
 * Then -test beside -symsolve2d on y^2 - x^n - 1 and y^3 - x^n + x: CPU
 * seconds and peak MB of each study in a fresh child, with Singular's
 * standard basis of {f, df/dx}. */
#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "QKExport/curve_rur.h"
#include "bench_common.h"
#include "cli/qk_ascii.h"

namespace {

std::string random_curve(int d, unsigned seed) {
  std::mt19937 g(seed);
  std::string f;
  for (int i = 0; i <= d; i++)
    for (int j = 0; i + j <= d; j++) {
      long c = (long)(g() % 65536) - 32768;
      if (c == 0) continue;
      f += (c > 0 && !f.empty() ? "+" : "") + std::to_string(c) + "*x^" + std::to_string(i) + "*y^" + std::to_string(j);
    }
  return f;
}

/* A fresh kernel, quiet, whose default system is the curve f in x, y. */
void load_curve(const std::string &f) {
  qk_reset_all();
  set_qk_verbose(0);
  qk3_set_verbose_level(0);
  char *names[] = {(char *)"x", (char *)"y"};
  pp_ring_init_set(names, 2, PP_ORDER_LEX);
  std::string text = "[" + f + "]";
  FILE *in = fmemopen(&text[0], text.size(), "r");
  qk_buff_in buf;
  qk_buff_in_init(&buf, 4096, in);
  list_smp_bz_read_buff(&buf, qk_get_default_grob());
  qk_buff_in_clear(&buf);
  fclose(in);
}

/* One study on f; its seconds (wall) and the number of components. */
double kernel_seconds(const std::string &f, unsigned threads, int *ncomps) {
  load_curve(f);
  if (threads > 1) qk3_set_nbthreads(threads);
  auto t0 = std::chrono::steady_clock::now();
  study_plane_curve_symb();
  auto t1 = std::chrono::steady_clock::now();
  *ncomps = (int)(qk_get_default_grob()->count / 2);
  if (strcmp(qk_get_error(), "OK") != 0) std::fprintf(stderr, "study failed: %s\n", qk_get_error());
  qk3_nb_threads = 1;
  return std::chrono::duration<double>(t1 - t0).count();
}

/* Seconds of `work` on the curve f inside a fresh Singular, after
 * `head` and the ring of `order`; -1 past the time limit. */
double singular_timed(const std::string &f, const std::string &head, const char *order, const std::string &work,
                      int limit) {
  std::string script = head + "system(\"--ticks-per-sec\",1000000);ring r=0,(x,y)," + order + ";poly f=" + f +
                       ";int t=rtimer;" + work + "t=rtimer-t;print(t);quit;\n";
  std::string out;
  std::string cmd = "timeout " + std::to_string(limit) + " Singular -q";
  if (!script_output(cmd, script, &out)) return -1;
  /* a run cut by the limit prints no count of ticks */
  char *end;
  double ticks = std::strtod(out.c_str(), &end);
  return end != out.c_str() && (*end == '\n' || *end == '\0') ? ticks / 1e6 : -1;
}

/* Singular: lex basis (by FGLM) and triangular decomposition of
 * {f, df/dx}. */
double singular_seconds(const std::string &f, int limit) {
  return singular_timed(f, "LIB \"triang.lib\";", "lp", "ideal J=stdfglm(ideal(f,diff(f,x)));list T=triangMH(J);",
                        limit);
}

/* Singular: standard basis of {f, df/dx}. */
double singular_std_seconds(const std::string &f, int limit) {
  return singular_timed(f, "", "dp", "ideal J=std(ideal(f,diff(f,x)));", limit);
}

/* The curves of high degree in x, each study in a child of its own; the
 * studies of y^3 - x^n + x take the shorter limit cubic_limit. */
void sparse_rows(int limit, int cubic_limit) {
  std::printf("%-16s %6s %10s %8s %12s %14s\n", "curve", "comps", "ours (s)", "MB", "Singular (s)",
              "ours/Singular");
  std::vector<std::pair<std::string, int>> curves;
  for (int n : {250, 1000, 4000, 12000, 16000, 32000, 64000, 100000})
    curves.push_back({"y^2-x^" + std::to_string(n) + "-1", limit});
  curves.push_back({"y^3-x^100000-1", limit});
  for (int n : {100, 201, 401, 1000, 2000, 10000})
    curves.push_back({"y^3-x^" + std::to_string(n) + "+x", cubic_limit});
  for (const auto &c : curves) {
    const std::string &f = c.first;
    const int lim = c.second;
    ChildRun r = run_in_child(lim, 2, [&](double *out) {
      /* the study's progress lines would break the table */
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      int comps = 0;
      out[0] = kernel_seconds(f, 1, &comps);
      out[1] = comps;
    });
    double s = singular_std_seconds(f, lim);
    if (r.sent.empty()) {
      std::printf("%-16s %6s %10s %8.1f", f.c_str(), "-", "> limit", r.mb);
    } else {
      std::printf("%-16s %6d %10.4f %8.1f", f.c_str(), (int)r.sent[1], r.sent[0], r.mb);
    }
    if (s < 0 || r.sent.empty())
      std::printf(" %12s %14s\n", s < 0 ? "> limit" : "-", "-");
    else
      std::printf(" %12.4f %14.2f\n", s, r.sent[0] / s);
    std::fflush(stdout);
  }
}

/* ------------------------------------------------ -test beside -symsolve2d */

/* CPU seconds of this process (every thread). */
double cpu_seconds() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return (double)ru.ru_utime.tv_sec + (double)ru.ru_stime.tv_sec +
         ((double)ru.ru_utime.tv_usec + (double)ru.ru_stime.tv_usec) / 1e6;
}

/* One study of f (-test when test is set, else -symsolve2d) in a child of
 * its own: out[0] its CPU seconds, out[1] the real points -test counted
 * ("Nb of real roots" on the error stream, which goes to a file). */
ChildRun study_in_child(const std::string &f, bool test, int limit) {
  return run_in_child(limit, 2, [&](double *out) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    FILE *err = std::tmpfile();
    if (err != nullptr) dup2(fileno(err), 2);
    load_curve(f);
    double t0 = cpu_seconds();
    if (test)
      test_func();
    else
      study_plane_curve_symb();
    out[0] = cpu_seconds() - t0;
    out[1] = -1;
    if (test && err != nullptr) {
      std::fflush(stderr);
      std::rewind(err);
      std::string said;
      char chunk[4096];
      size_t k;
      while ((k = std::fread(chunk, 1, sizeof chunk, err)) > 0) said.append(chunk, k);
      const std::string tag = "Nb of real roots : ";
      out[1] = 0;
      for (size_t p = said.find(tag); p != std::string::npos; p = said.find(tag, p + 1))
        out[1] += std::atoi(said.c_str() + p + tag.size());
    }
  });
}

/* -test (the real points of each component and the sign check at each)
 * against -symsolve2d (the decomposition alone) on the same curve: CPU
 * seconds and peak MB of each in a fresh child, the ratios test/symsolve2d
 * (the goal: at most 2), and Singular's standard basis of {f, df/dx}
 * timed inside a fresh Singular. */
void test_study_rows(int limit) {
  std::printf("\n-test beside -symsolve2d (CPU s, peak MB; ratios -test / -symsolve2d)\n");
  std::printf("%-16s %6s %9s %8s %9s %8s %7s %7s %12s %10s\n", "curve", "points", "test (s)", "MB", "sym (s)", "MB",
              "t/s", "MB/MB", "Singular (s)", "test/Sing");
  std::vector<std::string> curves;
  for (int n : {1000, 2000, 4000, 10000, 100000}) curves.push_back("y^2-x^" + std::to_string(n) + "-1");
  for (int n : {100, 201, 401, 1000}) curves.push_back("y^3-x^" + std::to_string(n) + "+x");
  for (const std::string &f : curves) {
    ChildRun t = study_in_child(f, true, limit), y = study_in_child(f, false, limit);
    double s = singular_timed(f, "", "dp", "ideal J=std(ideal(f,diff(f,x)));", limit);
    std::printf("%-16s", f.c_str());
    if (t.sent.empty())
      std::printf(" %6s %9s %8.1f", "-", "> limit", t.mb);
    else
      std::printf(" %6d %9.4f %8.1f", (int)t.sent[1], t.sent[0], t.mb);
    if (y.sent.empty())
      std::printf(" %9s %8.1f", "> limit", y.mb);
    else
      std::printf(" %9.4f %8.1f", y.sent[0], y.mb);
    if (t.sent.empty() || y.sent.empty())
      std::printf(" %7s %7s", "-", "-");
    else
      std::printf(" %7.2f %7.2f", t.sent[0] / (y.sent[0] > 0 ? y.sent[0] : 1e-6), t.mb / y.mb);
    if (s < 0 || t.sent.empty())
      std::printf(" %12s %10s\n", s < 0 ? "> limit" : "-", "-");
    else
      std::printf(" %12.4f %10.2f\n", s, t.sent[0] / s);
    std::fflush(stdout);
  }
}

}  // namespace

/* argv[1]: the time limit per curve in seconds (default 300); argv[2]:
 * the one of the studies of y^3 - x^n + x (default 120). */
int main(int argc, char **argv) {
  int limit = argc > 1 ? std::atoi(argv[1]) : 300;
  int cubic_limit = argc > 2 ? std::atoi(argv[2]) : 120;
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  qk3_enable();
  /* first, while this process is small: a child's peak counts its pages */
  sparse_rows(limit, cubic_limit);
  test_study_rows(limit);
  struct Case {
    std::string name, f;
  };
  std::vector<Case> cases;
  for (int d = 4; d <= 20; d += 4) cases.push_back({"dense16 d=" + std::to_string(d), random_curve(d, 1000 + d)});
  /* expanded: the reader takes no parentheses */
  cases.push_back({"lemniscate", "x^4+2*x^2*y^2+y^4-2*x^2+2*y^2"});
  cases.push_back({"cusp", "y^2-x^3"});
  cases.push_back({"node", "y^2-x^2-x^3"});
  cases.push_back({"asymptote", "x^2*y-y-x^3"});
  cases.push_back({"mult 1-4",
                   "x^2+y^10-20*y^9+175*y^8-878*y^7+2779*y^6-5744*y^5+7737*y^4-6534*y^3+3132*y^2-648*y"});
  std::printf("\n%-14s %6s %10s %10s %10s %8s %8s\n", "curve", "comps", "1 thr (s)", "4 thr (s)", "Singular", "S/1thr",
              "S/4thr");
  for (const Case &c : cases) {
    int n1 = 0, n4 = 0;
    double k1 = kernel_seconds(c.f, 1, &n1);
    double k4 = kernel_seconds(c.f, 4, &n4);
    double s = singular_seconds(c.f, limit);
    if (s < 0)
      std::printf("%-14s %6d %10.4f %10.4f %10s %8s %8s%s\n", c.name.c_str(), n1, k1, k4, "> limit", "-", "-",
                  n1 == n4 ? "" : "  (component counts differ)");
    else
      std::printf("%-14s %6d %10.4f %10.4f %10.4f %8.2f %8.2f%s\n", c.name.c_str(), n1, k1, k4, s, s / k1, s / k4,
                  n1 == n4 ? "" : "  (component counts differ)");
    std::fflush(stdout);
  }
  return 0;
}

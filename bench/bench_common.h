/* Runs the registered benchmarks and prints, for each case named
 * "<case>/kernel", the ratio of its rate to "<case>/reference" and to
 * "<case>/pari" (the same job timed inside PARI/GP) when they ran. Kernel
 * cases that are set against gp use real time, as gp measures. */
#ifndef BENCH_COMMON_H
#define BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <gmp.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> kernel, reference, pari;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      std::string name = r.benchmark_name();
      for (const char *tail : {"/iterations:", "/manual_time", "/real_time"}) {
        size_t t = name.find(tail);
        if (t != std::string::npos) name.erase(t);
      }
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end() || r.error_occurred) continue;
      size_t k = name.find("/kernel"), f = name.find("/reference"), g = name.find("/pari");
      if (k != std::string::npos) kernel[name.erase(k, 7)] = it->second;
      if (f != std::string::npos) reference[name.erase(f, 10)] = it->second;
      if (g != std::string::npos) pari[name.erase(g, 5)] = it->second;
    }
  }
  void print_ratios() const {
    for (const auto &kv : kernel) {
      auto it = reference.find(kv.first);
      if (it != reference.end())
        std::printf("ratio %-40s kernel/reference = %.2f\n", kv.first.c_str(), kv.second / it->second);
      it = pari.find(kv.first);
      if (it != pari.end())
        std::printf("ratio %-40s kernel/pari = %.2f\n", kv.first.c_str(), kv.second / it->second);
    }
  }
};

/* Runs job in a child process and waits for it: each system of a table
 * starts from fresh heaps, and its peak memory is its own. */
template <class Job>
static inline void bench_in_child(Job job) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    job();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

/* How a job run by run_in_child ended: the n numbers it sent back (none
 * when it did not end by itself), the signal that ended it (0: none),
 * and its peak resident megabytes as its parent counts them. */
struct ChildRun {
  bool started = false;
  std::vector<double> sent;
  int signal = 0;
  double mb = 0;
  bool timeout() const { return signal == SIGALRM; }
};

/* Runs job(out) in a child process killed after `limit` seconds, its
 * address space capped at 4 GB so that a runaway fails instead of taking
 * the machine; the job sets out[0 .. n-1], which the child sends back
 * through a pipe: figures the child measured in itself (its CPU time,
 * its own peak), whatever the parent did before. */
template <class Job>
static inline ChildRun run_in_child(int limit, size_t n, Job job) {
  ChildRun r;
  int fd[2];
  if (pipe(fd) != 0) return r;
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return r;
  }
  if (pid == 0) {
    close(fd[0]);
    alarm((unsigned)limit);
    struct rlimit cap = {(rlim_t)4 << 30, (rlim_t)4 << 30};
    setrlimit(RLIMIT_AS, &cap);
    std::vector<double> out(n + 1, 0.0);
    job(out.data());
    ssize_t w = write(fd[1], out.data(), n * sizeof(double));
    (void)w;
    _exit(0);
  }
  r.started = true;
  close(fd[1]);
  std::vector<double> got(n + 1, 0.0);
  size_t have = 0;
  for (ssize_t k; have < n * sizeof(double) && (k = read(fd[0], (char *)got.data() + have, n * sizeof(double) - have)) > 0;)
    have += (size_t)k;
  close(fd[0]);
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  r.mb = ru.ru_maxrss / 1024.0;
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  if (have == n * sizeof(double) && r.signal == 0) r.sent.assign(got.begin(), got.begin() + (long)n);
  return r;
}

/* What a script fed to `command` prints (its errors dropped); false when
 * the command could not be run on it. */
static inline bool script_output(const std::string &command, const std::string &script, std::string *out) {
  out->clear();
  char path[] = "/tmp/qk_bench_scriptXXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  bool ok = write(fd, script.data(), script.size()) == (ssize_t)script.size();
  close(fd);
  FILE *f = ok ? popen((command + " < " + path + " 2>/dev/null").c_str(), "r") : NULL;
  if (f) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->append(chunk, n);
    pclose(f);
  }
  unlink(path);
  return f != NULL;
}

/* What a gp script prints. */
static inline bool gp_output(const std::string &script, std::string *out) {
  return script_output("gp -q -f", script, out);
}

/* Seconds one evaluation of `op` takes inside PARI/GP after `setup`,
 * repeated for at least 300 ms and timed by gp itself (so the start of
 * the process is not counted); -1 when gp cannot be run. Printed in fixed
 * point: gp writes small reals as "3.4 E-6", which no scanf reads. */
static inline double gp_seconds_per_op(const std::string &setup, const std::string &op) {
  std::string script = "default(parisizemax, 4000000000);\n" + setup +
                       ";\nmy(n = 0, t = getabstime()); until(getabstime() - t >= 300, " + op +
                       "; n++); printf(\"%.12f\\n\", (getabstime() - t) / n / 1000.);\nquit;\n";
  std::string out;
  double s = -1;
  if (!gp_output(script, &out) || std::sscanf(out.c_str(), "%lf", &s) != 1) s = -1;
  return s;
}

/* Times every iteration of st as one evaluation of op inside gp after
 * setup, counting items per evaluation; skipped when gp cannot run. */
static inline void gp_manual_time(benchmark::State &st, const std::string &setup, const std::string &op,
                                  int64_t items = 1) {
  double sec = gp_seconds_per_op(setup, op);
  if (sec <= 0) {
    st.SkipWithError("gp not available");
    for (auto _ : st) {
    }
    return;
  }
  for (auto _ : st) st.SetIterationTime(sec);
  st.SetItemsProcessed((int64_t)st.iterations() * items);
}

/* Decimal text of an integer, its buffer handed back to GMP's allocator. */
static inline std::string gp_int(const __mpz_struct *z) {
  char *c = mpz_get_str(NULL, 10, z);
  std::string s(c);
  void (*freefunc)(void *, size_t);
  mp_get_memory_functions(NULL, NULL, &freefunc);
  freefunc(c, strlen(c) + 1);
  return s;
}

/* A polynomial as a gp expression, from its coefficients in decimal,
 * leading one first. */
static inline std::string gp_pol(const std::vector<std::string> &lead_first) {
  std::string s = "Pol([";
  for (size_t i = 0; i < lead_first.size(); i++) s += (i ? "," : "") + lead_first[i];
  return s + "])";
}

/* The lines of out that begin with tag, without it, joined by ",". */
static inline std::string tagged_lines(const std::string &out, const std::string &tag) {
  std::string joined;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t e = out.find('\n', pos);
    if (e == std::string::npos) e = out.size();
    if (out.compare(pos, tag.size(), tag) == 0)
      joined += (joined.empty() ? "" : ",") + out.substr(pos + tag.size(), e - pos - tag.size());
    pos = e + 1;
  }
  return joined;
}

/* CPU seconds of the process. */
static inline double cpu_now() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* "vars|ideal" of Katsura n (variables x0..xn) and Cyclic n (z0..z(n-1)),
 * in Singular's syntax. */
static inline std::string katsura(int n) {
  /* variables x0..xn: sum_l x_|l| x_|m-l| = x_m (m < n), sum_l x_|l| = 1 */
  std::string vars, ideal;
  for (int i = 0; i <= n; i++) vars += (i ? "," : "") + std::string("x") + std::to_string(i);
  auto x = [](int i) { return "x" + std::to_string(i < 0 ? -i : i); };
  for (int m = 0; m < n; m++) {
    std::string e;
    for (int l = -n; l <= n; l++)
      if (std::abs(m - l) <= n) e += (e.empty() ? "" : "+") + x(l) + "*" + x(m - l);
    ideal += e + "-" + x(m) + ",";
  }
  std::string s = x(0);
  for (int l = 1; l <= n; l++) s += "+2*" + x(l);
  ideal += s + "-1";
  return vars + "|" + ideal;
}

static inline std::string cyclic(int n) {
  std::string vars, ideal;
  for (int i = 0; i < n; i++) vars += (i ? "," : "") + std::string("z") + std::to_string(i);
  for (int k = 1; k < n; k++) {
    std::string e;
    for (int i = 0; i < n; i++) {
      std::string t;
      for (int j = 0; j < k; j++) t += (j ? "*" : "") + std::string("z") + std::to_string((i + j) % n);
      e += (i ? "+" : "") + t;
    }
    ideal += e + ",";
  }
  std::string p;
  for (int i = 0; i < n; i++) p += (i ? "*" : "") + std::string("z") + std::to_string(i);
  return vars + "|" + ideal + p + "-1";
}

/* Noonburg's network of n neurons (variables x1..xn):
 * 10 x_i (sum over j != i of x_j^2) - 11 x_i + 10. */
static inline std::string noon(int n) {
  std::string vars, ideal;
  for (int i = 1; i <= n; i++) vars += (i > 1 ? "," : "") + std::string("x") + std::to_string(i);
  for (int i = 1; i <= n; i++) {
    std::string sq;
    for (int j = 1; j <= n; j++)
      if (j != i) sq += (sq.empty() ? "" : "+") + std::string("x") + std::to_string(j) + "^2";
    const std::string x = "x" + std::to_string(i);
    ideal += (i > 1 ? "," : "") + ("10*" + x + "*(" + sq + ")-11*" + x + "+10");
  }
  return vars + "|" + ideal;
}

/* Two pencils of d lines, y = i x + (i - 6) and y = (2j - 13) - j x:
 * every line of one meets every line of the other once, d^2 real points
 * with distinct x. */
static inline std::string linegrid(int d) {
  std::string f, g;
  for (int i = 1; i <= d; i++) {
    f += std::string(i > 1 ? "*" : "") + "(y-" + std::to_string(i) + "*x-(" + std::to_string(i - 6) + "))";
    g += std::string(i > 1 ? "*" : "") + "(" + std::to_string(i) + "*x+y-(" + std::to_string(2 * i - 13) + "))";
  }
  return "x,y|" + f + "," + g;
}

/* A polynomial system of the benchmarks: its name, its variables
 * "x,y,..." and its generators as Singular writes them (the "x,y|f,g"
 * text of katsura() and its siblings); fglm: time Singular's FGLM. */
struct BenchSystem {
  std::string name, vars, ideal;
  bool fglm = true;
};

static inline BenchSystem bench_system(const std::string &name, const std::string &vi) {
  const size_t b = vi.find('|');
  return {name, vi.substr(0, b), vi.substr(b + 1), true};
}

/* Its reduced DRL basis from Singular, each element cleared of
 * denominators, as a list "[g1,g2,...]"; "" without Singular. With
 * fglm, *fglm := the seconds of Singular's FGLM to lex after it (when
 * s.fglm, else -1). */
static inline std::string singular_reduced_basis(const BenchSystem &s, double *fglm = nullptr) {
  const bool timed = fglm != nullptr && s.fglm;
  const std::string script =
      "ring r = 0, (" + s.vars + "), dp; option(redSB); option(redTail); short = 0;\n"
      "ideal i = " + s.ideal + "; ideal g = std(i); int k;\n"
      "for (k = 1; k <= size(g); k++) { \"P \" + string(cleardenom(g[k])); }\n" +
      (timed ? "ring l = 0, (" + s.vars + "), lp; system(\"--ticks-per-sec\", 1000);\n"
               "int t = rtimer; ideal h = fglm(r, g); \"F \" + string(rtimer - t);\n"
             : std::string()) +
      "quit;\n";
  std::string out;
  if (!script_output("Singular -q", script, &out)) return "";
  const std::string polys = tagged_lines(out, "P "), f = tagged_lines(out, "F ");
  if (fglm != nullptr) *fglm = f.empty() ? -1 : std::atof(f.c_str()) / 1000.0;
  return polys.empty() ? "" : "[" + polys + "]";
}

#define QK_BENCH_MAIN()                                   \
  int main(int argc, char **argv) {                       \
    benchmark::Initialize(&argc, argv);                   \
    qk_bench_setup();                                     \
    RatioReporter rep;                                    \
    benchmark::RunSpecifiedBenchmarks(&rep);              \
    rep.print_ratios();                                   \
    return 0;                                             \
  }

#endif

/* Runs the registered benchmarks and prints, for each case named
 * "<case>/kernel", the ratio of its rate to "<case>/reference" and to
 * "<case>/pari" (the same job timed inside PARI/GP) when they ran. Kernel
 * cases that are set against gp use real time, as gp measures. */
#ifndef BENCH_COMMON_H
#define BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <gmp.h>
#include <string.h>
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

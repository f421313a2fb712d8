/* Runs the registered benchmarks and prints, for each pair named
 * "<case>/kernel" and "<case>/reference", the ratio of their rates. */
#ifndef BENCH_COMMON_H
#define BENCH_COMMON_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> kernel, reference;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      std::string name = r.benchmark_name();
      auto it = r.counters.find("items_per_second");
      if (it == r.counters.end()) continue;
      size_t k = name.find("/kernel"), f = name.find("/reference");
      if (k != std::string::npos) kernel[name.erase(k, 7)] = it->second;
      if (f != std::string::npos) reference[name.erase(f, 10)] = it->second;
    }
  }
  void print_ratios() const {
    for (const auto &kv : kernel) {
      auto it = reference.find(kv.first);
      if (it != reference.end())
        std::printf("ratio %-40s kernel/reference = %.2f\n", kv.first.c_str(), kv.second / it->second);
    }
  }
};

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

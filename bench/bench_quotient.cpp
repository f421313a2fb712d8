/* The quotient-algebra step of a zero-dimensional solve on Katsura n
 * (n = 6, 7, 8; D = 2^n), from the reduced DRL basis over Q that
 * Singular computes at bench time. Kernel: the record with every border
 * normal form (st_pp_bz_init_gr), the matrix of the linear form
 * x_0 + 2 x_1 + ... and the traces. Reference: Singular on the same basis
 * (kbase, then reduce and coeffs of every x_k * kbase and of l * kbase:
 * the matrices of the variables and of the linear form, without traces),
 * timed inside Singular. Stages of the kernel are timed apart. */
#include <gmp.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "runtime/qkutils.h"
#include "zerodim/qk_st.h"

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  set_qk_verbose(0);
}

static std::string run_singular(const std::string &script) {
  std::string out;
  script_output("Singular -q", script, &out);
  return out;
}

struct Katsura {
  std::vector<std::string> vars, eqs;
  explicit Katsura(int n) {
    for (int i = 0; i <= n; i++) vars.push_back("u" + std::to_string(i));
    auto u = [&](int j) { return std::abs(j) <= n ? vars[std::abs(j)] : std::string(); };
    std::string e = vars[0];
    for (int i = 1; i <= n; i++) e += "+2*" + vars[i];
    eqs.push_back(e + "-1");
    for (int m = 0; m < n; m++) {
      std::string s;
      for (int l = -n; l <= n; l++)
        if (!u(l).empty() && !u(m - l).empty()) s += (s.empty() ? "" : "+") + u(l) + "*" + u(m - l);
      eqs.push_back(s + "-" + vars[m]);
    }
  }
  std::string ring() const {
    std::string v;
    for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
    std::string e;
    for (const std::string &x : eqs) e += (e.empty() ? "" : ",") + x;
    return "ring r = 0, (" + v + "), dp; short = 0; option(redSB); option(redTail);\nideal G = std(ideal(" + e +
           "));\n";
  }
};

/* The basis text "[p1, ...]" and Singular's own time in ms for its step. */
struct Fixture {
  std::string gb;
  double singular_ms = -1;
};

static Fixture &fixture(int n, bool timed) {
  static std::map<int, Fixture> cache;
  Fixture &f = cache[n];
  if (!f.gb.empty() && (!timed || f.singular_ms >= 0)) return f;
  Katsura k(n);
  std::string s = k.ring() + "int q; for (q = 1; q <= size(G); q++) { \"P \" + string(cleardenom(G[q])); }\n";
  if (timed) {
    std::string pr, l;
    for (size_t i = 0; i < k.vars.size(); i++) {
      pr += (i ? "*" : "") + k.vars[i];
      l += (i ? "+" : "") + std::to_string(i + 1) + "*" + k.vars[i];
    }
    s += "system(\"--ticks-per-sec\", 1000); int t0 = rtimer; ideal B = kbase(G); poly pr = " + pr +
         "; matrix M; int k;\nfor (k = 1; k <= nvars(r); k++) { M = coeffs(reduce(var(k)*B, G), B, pr); }\n"
         "M = coeffs(reduce((" + l + ")*B, G), B, pr);\n\"T \" + string(rtimer - t0);\n";
  }
  s += "quit;\n";
  std::string polys;
  size_t at = 0;
  std::string out = run_singular(s);
  while (at < out.size()) {
    size_t e = out.find('\n', at);
    if (e == std::string::npos) e = out.size();
    std::string line = out.substr(at, e - at);
    if (line.rfind("P ", 0) == 0) polys += (polys.empty() ? "" : ",") + line.substr(2);
    if (line.rfind("T ", 0) == 0) f.singular_ms = atof(line.c_str() + 2);
    at = e + 1;
  }
  f.gb = "[" + polys + "]";
  return f;
}

/* The ring and G in the run's outer scope, sorted as the solver hands
 * it over. */
static list_smp_bz *setup_basis(int n) {
  Katsura k(n);
  std::vector<char *> names;
  for (std::string &v : k.vars) names.push_back(&v[0]);
  pp_ring_init_set(names.data(), (u32)names.size(), PP_ORDER_DRL);
  const std::string &gb = fixture(n, false).gb;
  FILE *in = fmemopen((void *)gb.data(), gb.size(), "r");
  qk_buff_in buf;
  qk_buff_in_init(&buf, 1 << 16, in);
  list_smp_bz *g = (list_smp_bz *)qk_alloc(sizeof(list_smp_bz), qk_default_heap);
  list_smp_bz_read_buff(&buf, g);
  qk_buff_in_clear(&buf);
  fclose(in);
  for (list_smp_bz_node *p = g->head; p; p = p->next) list_mon_pp_bz_dsort(p->elt);
  list_smp_bz_dinvsort(g);
  return g;
}

enum Stage { WHOLE, BORDER, MATRIX, TRACES };

static double seconds_since(const std::chrono::steady_clock::time_point &t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

/* Manual time: the whole step, or one stage of it. */
static void BM_quotient(benchmark::State &st, Stage stage) {
  int n = (int)st.range(0);
  list_smp_bz *g = setup_basis(n);
  u32 D = 0;
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    auto t = std::chrono::steady_clock::now();
    double s[3];
    st_bz rec;
    st_pp_bz_init_gr(&rec, g);
    s[0] = seconds_since(t);
    D = rec.dim;
    vect_bz v;
    vect_bz_init_d(&v, default_pp_ring.nvars);
    for (u32 i = 0; i < default_pp_ring.nvars; i++) mpz_set_ui(&v.elts[i], i + 1);
    mat_bz M;
    bz_t d;
    mat_bz_init_d(&M, D, D);
    t = std::chrono::steady_clock::now();
    st_pp_bz_compute_mv(&M, &d, &rec, &v);
    s[1] = seconds_since(t);
    s[2] = 0;
    if (stage == WHOLE || stage == TRACES) {
      t = std::chrono::steady_clock::now();
      st_pp_bz_compute_traces(&rec);
      s[2] = seconds_since(t);
      if (rec.traces_done != 1 || mpz_cmp_ui(&rec.traces.elts[0], 0) == 0) st.SkipWithError("no traces");
    }
    st.SetIterationTime(stage == WHOLE ? s[0] + s[1] + s[2] : s[stage - 1]);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.counters["D"] = D;
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_singular(benchmark::State &st) {
  Fixture &f = fixture((int)st.range(0), true);
  if (f.singular_ms < 0) {
    st.SkipWithError("Singular not available");
    for (auto _ : st) {
    }
    return;
  }
  for (auto _ : st) st.SetIterationTime(f.singular_ms / 1000.0);
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void katsura_args(benchmark::internal::Benchmark *b) {
  for (int n : {6, 7, 8}) b->Args({n});
}

BENCHMARK_CAPTURE(BM_quotient, whole, WHOLE)
    ->Name("katsura/kernel")
    ->Apply(katsura_args)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_quotient, border, BORDER)
    ->Name("katsura_border_nf/kernel_stage")
    ->Apply(katsura_args)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_quotient, matrix, MATRIX)
    ->Name("katsura_linear_form_matrix/kernel_stage")
    ->Apply(katsura_args)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_quotient, traces, TRACES)
    ->Name("katsura_traces/kernel_stage")
    ->Apply(katsura_args)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_singular)
    ->Name("katsura/reference")
    ->Apply(katsura_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

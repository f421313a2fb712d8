/* Curve tracing and ridge plots on random dense curves of total degree 4
 * to 16 (16-bit coefficients).
 *
 *   tci/<d>/kernel     both passes of qk_tci, 32 lines each, window
 *                      [-2, 2]^2, width 2^-20, intervals at 53 bits first
 *   tci/<d>/reference  the same lines on the exact road only: d^B P(X, n/d),
 *                      its square-free part, exact Descartes in the window
 *   tci/<d>/pari       the same lines in PARI/GP: polrootsreal of each
 *                      restriction on the window
 *   ridges/<d>/kernel  the ridge plot with k = 5 (33 lines each way) of the
 *                      curve with [-2, 2]^2 brought onto the unit square
 *   ridges/<d>/pari    polrootsreal of each restriction on [0, 1]
 *
 * Items are lines; the ratios are kernel rate / reference rate (above 1:
 * the kernel is faster). */
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_state.h"
#include "QKExport/ridges.h"
#include "QKExport/tci.h"
#include "algebra/pp.h"
#include "bench_common.h"
#include "domains/binrat_d.h"
#include "polynomials/dup_sfp.h"
#include "polynomials/sp_conv.h"
#include "runtime/qkscope.h"

static const int kLines = 32;
static const int kRidgeK = 5;
static const int kPrec = 20;

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  set_qk_verbose(0);
  /* the exact switch of a line is reported on the error stream */
  QK_STDERR = fopen("/dev/null", "w");
}

/* A dense curve of total degree d, fixed by d: terms (i, j, c). */
struct Curve {
  std::string text, gp;
  explicit Curve(int d) {
    unsigned long long s = 0x9e3779b97f4a7c15ull * (unsigned long long)(d + 1);
    for (int i = 0; i <= d; i++)
      for (int j = 0; i + j <= d; j++) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        long c = (long)((s >> 33) & 0xffff) - 32768;
        if (c == 0) c = 1;
        std::string t = std::to_string(c < 0 ? -c : c);
        if (i) t += "*x^" + std::to_string(i);
        if (j) t += "*y^" + std::to_string(j);
        text += (c < 0 ? "-" : (text.empty() ? "" : "+")) + t;
      }
    gp = text;
  }
};

/* The curve with the window [-2, 2]^2 brought onto the unit square, in
 * the kernel's text (through gp); empty when gp cannot run. */
static std::string unit_square_text(const Curve &c) {
  std::string out;
  if (!gp_output("f=subst(subst(" + c.gp +
                     ",x,4*x-2),y,4*y-2); for(i=0,poldegree(f,x), g=polcoeff(f,i,x); "
                     "for(j=0,poldegree(g,y), a=polcoeff(g,j,y); if(a, print(i,\" \",j,\" \",a))))\n",
                 &out))
    return "";
  std::string text;
  std::istringstream in(out);
  std::string i, j, a;
  while (in >> i >> j >> a) {
    bool neg = a[0] == '-';
    if (neg) a = a.substr(1);
    text += (neg ? "-" : (text.empty() ? "" : "+")) + a;
    if (i != "0") text += "*x^" + i;
    if (j != "0") text += "*y^" + j;
  }
  return text;
}

/* P := the curve, on the heap in force. */
static void read_curve(smp_bz *P, const std::string &text) {
  list_mon_pp_bz_init(P);
  std::string t = text + " ";
  FILE *f = fmemopen(&t[0], t.size(), "r");
  qk_buff_in buf;
  qk_buff_in_init(&buf, 1 << 16, f);
  sp_pp_bz_read_buff(&buf, P);
  qk_buff_in_clear(&buf);
  fclose(f);
  list_mon_pp_bz_dsort(P);
}

/* A fresh kernel with the ring [x, y] and P := the curve. */
static void fresh_curve(smp_bz *P, const std::string &text) {
  qk_reset_all();
  set_qk_verbose(0);
  char *names[] = {(char *)"x", (char *)"y"};
  pp_ring_init_set(names, 2, PP_ORDER_DRL);
  read_curve(P, text);
}

static void BM_tci_kernel(benchmark::State &st) {
  Curve c((int)st.range(0));
  smp_bz P;
  fresh_curve(&P, c.text);
  u64 pts = 0;
  for (auto _ : st) {
    qk_scope_open();
    smp_bz *Q = list_mon_pp_bz_copy(&P);
    vect_ibfr a, ar;
    list_vect_ibfr o, orr;
    qk_tci(&a, &o, &ar, &orr, Q, 53, kPrec, -2, 2, -2, 2, kLines, 1);
    pts = 0;
    for (list_vect_ibfr_node *n = o.head; n; n = n->next) pts += n->elt->dim;
    for (list_vect_ibfr_node *n = orr.head; n; n = n->next) pts += n->elt->dim;
    qk_scope_close();
  }
  st.counters["points"] = (double)pts;
  st.SetItemsProcessed((int64_t)st.iterations() * 2 * kLines);
}

/* The lines of one pass on the exact road only. */
static u64 exact_pass(mat_bz *M) {
  qk_scope_open();
  br_t s, h;
  mpq_init(&s);
  mpq_init(&h);
  mpq_set_si(&s, -2, 1);
  mpq_set_si(&h, 4, kLines);
  rn_bz search;
  rn_bz_init(&search);
  binrat_set_c(&search.left, binrat_create_d(-2));
  binrat_set_c(&search.right, binrat_create_d(2));
  search.side = 1;
  u64 pts = 0;
  for (int i = 0; i < kLines; i++) {
    qk_scope_open();
    dup_bz E;
    test_eval_4(&E, M, &s);
    dup_bz_dsfp(&E);
    list_rn_bz S, R, U;
    list_rn_bz_init(&S);
    list_rn_bz_init(&R);
    list_rn_bz_append(&S, &search);
    if (E.dim > 0) descartes_bz(&E, &S, &R, &U, kPrec, 2147483647);
    pts += R.count;
    qk_scope_close();
    mpq_add(&s, &s, &h);
  }
  qk_scope_close();
  return pts;
}

static void BM_tci_reference(benchmark::State &st) {
  Curve c((int)st.range(0));
  smp_bz P;
  fresh_curve(&P, c.text);
  mat_bz M, Mr;
  smp_bz_2_mat_bz(&M, &P);
  smp_bz_swap_vars(&P);
  smp_bz_2_mat_bz(&Mr, &P);
  u64 pts = 0;
  for (auto _ : st) pts = exact_pass(&M) + exact_pass(&Mr);
  st.counters["points"] = (double)pts;
  st.SetItemsProcessed((int64_t)st.iterations() * 2 * kLines);
}

static void BM_tci_pari(benchmark::State &st) {
  Curve c((int)st.range(0));
  std::string setup = "f=" + c.gp + "; S=vector(" + std::to_string(kLines) + ",i,-2+4*(i-1)/" +
                      std::to_string(kLines) + ")";
  gp_manual_time(st, setup,
                 "for(i=1,#S, polrootsreal(subst(f,y,S[i]),[-2,2]); polrootsreal(subst(f,x,S[i]),[-2,2]))",
                 2 * kLines);
}

static void BM_ridges_kernel(benchmark::State &st) {
  std::string text = unit_square_text(Curve((int)st.range(0)));
  if (text.empty()) st.SkipWithError("gp not available");
  smp_bz P;
  fresh_curve(&P, text);
  list_smp_bz C;
  list_smp_bz_init(&C);
  u64 pts = 0;
  for (auto _ : st) {
    qk_scope_open();
    list_vect_ibfr out;
    ridges_internal_plot(&out, &P, &C, kRidgeK);
    pts = out.count;
    qk_scope_close();
  }
  st.counters["points"] = (double)pts;
  st.SetItemsProcessed((int64_t)st.iterations() * 2 * ((1 << kRidgeK) + 1));
}

static void BM_ridges_pari(benchmark::State &st) {
  Curve c((int)st.range(0));
  const int N = 1 << kRidgeK;
  std::string setup = "f=subst(subst(" + c.gp + ",x,4*x-2),y,4*y-2)";
  gp_manual_time(st, setup,
                 "for(i=0," + std::to_string(N) + ", polrootsreal(subst(f,x,i/" + std::to_string(N) +
                     "),[0,1]); polrootsreal(subst(f,y,i/" + std::to_string(N) + "),[0,1]))",
                 2 * (N + 1));
}

static void degrees(benchmark::internal::Benchmark *b) {
  for (int d : {4, 8, 12, 16}) b->Arg(d);
}

BENCHMARK(BM_tci_kernel)->Name("tci/kernel")->Apply(degrees)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tci_reference)->Name("tci/reference")->Apply(degrees)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tci_pari)->Name("tci/pari")->Apply(degrees)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ridges_kernel)->Name("ridges/kernel")->Apply(degrees)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ridges_pari)->Name("ridges/pari")->Apply(degrees)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

/* "GISOLE" as a host runs it, from the basis read in to the boxes
 * exported as text, on Katsura 5-8 and Cyclic 5-6 (reduced DRL bases made
 * by Singular at bench time), Noon 5 and a grid of 12 x 12 lines, with
 * the share of each stage: prediction ("GPREDICT" alone), RUR ("GRUR" less its prediction), isolation (the
 * roots of f with the signs of [D, numerators] at precision 2) and box
 * refinement (the RUR isolation of the same RUR less that isolation); the
 * whole "GISOLE" with the export of its boxes is timed apart (job_s), the
 * shares are of their sum (total_s). Reference: PARI/GP's
 * polrootsreal on the same f at the same precision, timed by gp in the
 * same run (bench_systems sets the whole job beside Singular). Each
 * system runs in a child process.
 *
 *   bench_gisole [-precisol n] [-engine] [name...]
 *   (default: every system, 60 bits, the kernel's own isolation) */
#include <gmp.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../Composite/isole_drivers.h"
#include "../QKExport/qk_host.h"
#include "../QKExport/qk_import.h"
#include "../QKExport/qk_isole.h"
#include "../QKExport/qk_run.h"
#include "../QKExport/qk_state.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/qk_sp.h"
#include "bench_common.h"
#include "bench_kernel.h"

namespace {

using Sys = BenchSystem;

/* The host's inputs: ring and basis, after a reset. */
void load(const Sys &s, const std::string &gb, int precisol) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(precisol);
  std::vector<std::string> names;
  std::string v = s.vars + ",";
  for (size_t a = 0, b; (b = v.find(',', a)) != std::string::npos; a = b + 1) names.push_back(v.substr(a, b - a));
  qk_init_ppring_nb((i32)names.size(), "DRL");
  for (size_t i = 0; i < names.size(); i++) qk_import_ppring_var((i32)i, names[i].c_str());
  FILE *in = fmemopen((void *)gb.data(), gb.size(), "r");
  qk_buff_in buf;
  qk_buff_in_init(&buf, 1 << 20, in);
  list_smp_bz_read_buff(&buf, qk_get_default_grob());
  qk_buff_in_clear(&buf);
  fclose(in);
}

/* Every end of every box as the host reads it. */
size_t export_boxes() {
  size_t chars = 0;
  for (list_vect_ibfr *L : {qk_get_default_sols_eqs(), qk_get_default_sols_ineqs(), qk_get_default_sols_eqs_u()})
    for (list_vect_ibfr_node *n = L->head; n != nullptr; n = n->next)
      for (u64 i = 0; i < n->elt->dim; i++) chars += strlen(qk_export_mpfi_str(&n->elt->elts[i]));
  return chars;
}

/* f as GP text in x. */
std::string gp_text(const sup_bz *p) {
  std::string s = "0";
  for (list_mon_upp_bz_node *t = p->head; t; t = t->next)
    s += "+(" + gp_int(&t->elt->coef) + ")*x^" + std::to_string(t->elt->deg);
  return s;
}

void run_child(const Sys &s, const std::string &gb, int precisol) {
  /* the whole job */
  double t0 = cpu_now();
  load(s, gb, precisol);
  qk_run_algo("GISOLE");
  size_t chars = export_boxes();
  const double job = cpu_now() - t0;
  double total = job;
  if (strcmp(qk_get_error(), "OK") != 0) {
    std::printf("%-12s %s\n", s.name.c_str(), qk_get_error());
    return;
  }
  u64 nb = qk_get_default_sols_eqs()->count;
  i32 D = qk_get_dimquo();
  /* its stages */
  load(s, gb, precisol);
  t0 = cpu_now();
  qk_run_algo("GPREDICT");
  double pred = cpu_now() - t0;
  load(s, gb, precisol);
  t0 = cpu_now();
  qk_run_algo("GRUR");
  double rur = cpu_now() - t0 - pred;
  std::string f = gp_text(qk_get_default_rur_ext());
  /* the isolation with the signs of [D, numerators], at precision 2 */
  mark_heap(qk_default_heap);
  t0 = cpu_now();
  sup_bz F;
  list_mon_upp_bz_init(&F);
  sfp_bz_mm(&F, qk_get_default_rur_ext());
  list_sup_bz C;
  list_sup_bz_init(&C);
  list_sup_bz_append(&C, qk_get_default_rur_den());
  for (list_sup_bz_node *n = qk_get_default_rur_num_vars()->head; n; n = n->next) list_sup_bz_append(&C, n->elt);
  list_rn_bz R;
  mat_ibfr V;
  qk_isole_up_noprec(&V, &R, &F, &C, 2, 0, nullptr, 0x7fffffff);
  double iso = cpu_now() - t0;
  unmark_heap(qk_default_heap);
  /* the RUR isolation itself on the same RUR: isolation and refinement
   * timed in one process, apart from the RUR's own spread */
  mark_heap(qk_default_heap);
  t0 = cpu_now();
  test_qk_isole_r(qk_get_default_rur_ext(), qk_get_default_rur_den(), qk_get_default_rur_num_vars(),
                  qk_get_default_rur_num_ineqs(), qk_precisol + 1, nullptr, 4, 0, 0x7fffffff);
  double refine = cpu_now() - t0 - iso;
  unmark_heap(qk_default_heap);
  total = pred + rur + iso + refine;
  double gp = gp_seconds_per_op("default(realprecision," + std::to_string((precisol + 2) / 3 + 5) + "); f=" + f + ";",
                                "polrootsreal(f)");
  std::printf("%-12s %4d %4llu %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f %6.1f%% %9.3f %8.2f %8zu\n", s.name.c_str(), D,
              (unsigned long long)nb, job, total, pred, rur, iso, refine, 100.0 * refine / total, gp,
              gp > 0 ? (iso + refine) / gp : 0.0, chars);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  bench_kernel_start();
  int precisol = 60;
  std::vector<std::string> want;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-precisol") == 0 && i + 1 < argc)
      precisol = atoi(argv[++i]);
    else if (strcmp(argv[i], "-engine") == 0)
      qk3_enable();
    else
      want.push_back(argv[i]);
  }
  std::vector<Sys> all = {bench_system("katsura5", katsura(5)), bench_system("katsura6", katsura(6)),
                          bench_system("katsura7", katsura(7)), bench_system("katsura8", katsura(8)),
                          bench_system("cyclic5", cyclic(5)),   bench_system("cyclic6", cyclic(6)),
                          bench_system("noon5", noon(5)),       bench_system("linegrid_d12", linegrid(12))};
  std::printf("GISOLE at -precisol %d%s, CPU seconds\n", precisol,
              qk3_enable_imp ? " (engine from 256 bits)" : "");
  std::printf("%-12s %4s %4s %9s %9s %9s %9s %9s %9s %7s %9s %8s %8s\n", "system", "D", "real", "job_s", "total_s",
              "predict",
              "rur", "isolate", "refine", "refine%", "gp_roots", "iso/gp", "chars");
  for (const Sys &s : all) {
    bool run = want.empty();
    for (const std::string &w : want) run = run || s.name == w;
    if (!run) continue;
    std::string gb;
    if ((gb = singular_reduced_basis(s)).empty()) {
      std::printf("%-12s Singular unavailable\n", s.name.c_str());
      continue;
    }
    bench_in_child([&] { run_child(s, gb, precisol); });
  }
  return 0;
}

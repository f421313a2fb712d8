/* Solution boxes at high precision on the kernel's road (engine off):
 * "RISOLE" on a cubic RUR with two coordinates and one constraint, and
 * "GISOLE" on {y^2-3, x^2-2} with the constraint x-y, as a host runs
 * them. Reference: PARI/GP computing the same values (roots of f by
 * polrootsreal, then N/D and M/D at each; for the basis, the roots of
 * x^2-2 and y^2-3 and x-y at the four points) at the same precision,
 * timed by gp. Each case runs in a child process: CPU seconds, peak
 * resident memory, and the ratio kernel/gp.
 *
 *   bench_rur_coords [bits...]   (default: 10000 100000) */
#include <gmp.h>
#include <string.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../QKExport/qk_host.h"
#include "../QKExport/qk_import.h"
#include "../QKExport/qk_run.h"
#include "../QKExport/qk_state.h"
#include "../polynomials/sp_conv.h"
#include "bench_common.h"

namespace {

/* S := the polynomial of the given coefficients, constant first. */
void set_sup(sup_bz *S, const std::vector<long> &c) {
  dup_bz P;
  dup_bz_init_d(&P, (u32)c.size());
  for (size_t i = 0; i < c.size(); i++) mpz_set_si(&P.coeffs[i], c[i]);
  dup_bz_2_sup_bz(S, &P);
}

void set_list(list_sup_bz *L, const std::vector<std::vector<long>> &C) {
  list_sup_bz_init(L);
  for (const auto &c : C) {
    sup_bz *s = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    set_sup(s, c);
    list_sup_bz_append(L, s);
  }
}

void read_into(list_smp_bz *L, const std::string &text) {
  FILE *in = fmemopen((void *)text.data(), text.size(), "r");
  qk_buff_in buf;
  qk_buff_in_init(&buf, 4096, in);
  list_smp_bz_read_buff(&buf, L);
  qk_buff_in_clear(&buf);
  fclose(in);
}

/* f = x^3-3x+1, D = 3x^2-3, coordinates x^2 and x+1, constraint x-1. */
void load_risole() {
  set_sup(qk_get_default_rur_ext(), {1, -3, 0, 1});
  set_sup(qk_get_default_rur_den(), {-3, 0, 3});
  set_list(qk_get_default_rur_num_vars(), {{0, 0, 1}, {1, 1}});
  set_list(qk_get_default_rur_num_ineqs(), {{-1, 1}});
}

const char *kRisoleGp =
    "f=x^3-3*x+1; D=3*x^2-3; N=[x^2,x+1,x-1];";
const char *kRisoleGpOp = "my(R=polrootsreal(f)); vector(#R,j,my(d=subst(D,x,R[j])); "
                          "vector(#N,i,subst(N[i],x,R[j])/d))";

void load_gisole() {
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  read_into(qk_get_default_grob(), "[y^2-3,x^2-2]");
  read_into(qk_get_default_ineqs_m(), "[x-y]");
}

const char *kGisoleGp = "";
const char *kGisoleGpOp = "my(X=polrootsreal(x^2-2),Y=polrootsreal(y^2-3)); "
                          "vector(4,k,my(a=X[(k-1)\\2+1],b=Y[(k-1)%2+1]); [a,b,a-b])";

struct Case {
  const char *name, *command;
  void (*load)();
  const char *gp_setup, *gp_op;
};

const Case kCases[] = {
    {"risole_cubic", "RISOLE", load_risole, kRisoleGp, kRisoleGpOp},
    {"gisole_sqrt23", "GISOLE", load_gisole, kGisoleGp, kGisoleGpOp},
};

void run_child(const Case &c, int bits) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(bits);
  c.load();
  double t0 = cpu_now();
  qk_run_algo(c.command);
  double s = cpu_now() - t0;
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  double gp = gp_seconds_per_op("default(realprecision," + std::to_string(bits * 30103L / 100000 + 10) + "); " +
                                    c.gp_setup,
                                c.gp_op);
  std::printf("%-14s %8d %-6s %10.3f %9.1f %10.6f %9.1f\n", c.name, bits,
              strcmp(qk_get_error(), "OK") == 0 ? "OK" : "ERROR", s, ru.ru_maxrss / 1024.0, gp,
              gp > 0 ? s / gp : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  std::vector<int> bits;
  for (int i = 1; i < argc; i++) bits.push_back(atoi(argv[i]));
  if (bits.empty()) bits = {10000, 100000};
  std::printf("%-14s %8s %-6s %10s %9s %10s %9s\n", "case", "bits", "error", "kernel_s", "peak_MB", "gp_s",
              "ratio");
  for (const Case &c : kCases)
    for (int b : bits) bench_in_child([&] { run_child(c, b); });
  return 0;
}

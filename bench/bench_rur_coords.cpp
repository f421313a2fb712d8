/* Solution boxes at high precision on the kernel's road, as a host or
 * the program runs them:
 *   risole_cubic   "RISOLE" on a cubic RUR with two coordinates and one
 *                  constraint;
 *   gisole_sqrt23  "GISOLE" on {y^2-3, x^2-2} with the constraint x-y;
 *   rur_close_pair "RISOLE" on [x^30-2097152*x^2+4096*x-2,
 *                  30*x^29-4194304*x+4096, [x], []]: a close pair of
 *                  roots where D is near 0;
 *   basis3_ineqs   "GISOLE" (the program's -isol) on the basis
 *                  [z^3-x*y-2, y^3+z^2-2*x, x^3-3*x*y^2+z-1] with the
 *                  constraints [x-y, 3*x*z-1];
 *   close_pairs    "GISOLE" on the reduced basis of
 *                  {x^2-2, (y-x)*(2^400*y-2^400*x-1)} (Singular's), four
 *                  points in pairs 2^-400 apart;
 *   curve6_test    the program's -test on the curve
 *                  x^6+3*x^4*y^2-2*x^3*y+y^6-5*x^2*y^3+x*y-7*y^2+3*x-1;
 *   rur.txt, rr.txt  the program's -isol on the shipped examples (a RUR
 *                  block with a constraint, a rational representation),
 *                  whole: reading, the boxes, writing them, at the bits
 *                  of their own (1048576 and 4194304 for both)
 *                  unless bits are given.
 * Reference: PARI/GP computing the same values at the same precision,
 * timed by gp: for gisole_sqrt23 the roots of x^2-2 and y^2-3 and x-y at
 * the four points; for the others the real roots of the RUR's f by
 * polrootsreal, then every coordinate and constraint N/D at each (the
 * RUR the run left, so both compute the same points and values). Each
 * case runs in a child process: CPU seconds, peak resident memory, and
 * the ratio kernel/gp. The last three run with the program's settings
 * (the engine enabled), as `qk_ascii -isol` and `-test` do.
 *
 *   bench_rur_coords [bits...]   (default: 10000 100000 1000000, and the
 *                                 examples' own)
 * The table goes to the standard output; the curve study's messages to
 * the error stream. */
#include <fcntl.h>
#include <gmp.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "cli/qk_ascii.h"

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

/* The close pair: f = x^30-2097152x^2+4096x-2, two roots near 2^-10
 * about 2^-25 apart, D = f' (near 0 there), the coordinate x. */
void load_close_pair_rur() {
  std::vector<long> f(31, 0), d(30, 0);
  f[0] = -2, f[1] = 4096, f[2] = -2097152, f[30] = 1;
  d[0] = 4096, d[1] = -4194304, d[29] = 30;
  set_sup(qk_get_default_rur_ext(), f);
  set_sup(qk_get_default_rur_den(), d);
  set_list(qk_get_default_rur_num_vars(), {{0, 1}});
  set_list(qk_get_default_rur_num_ineqs(), {});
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

/* Three cubics in x, y, z, the constraints scaled to integers. */
void load_basis3() {
  qk_init_ppring_nb(3, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  qk_import_ppring_var(2, "z");
  read_into(qk_get_default_grob(), "[z^3-x*y-2,y^3+z^2-2*x,x^3-3*x*y^2+z-1]");
  read_into(qk_get_default_ineqs_m(), "[x-y,3*x*z-1]");
}

/* Singular's reduced DRL basis of {x^2-2, (y-x)*(2^400*y-2^400*x-1)},
 * denominators cleared; made once, before the children. */
std::string close_pairs_basis;

void make_close_pairs_basis() {
  mpz_t b;
  mpz_init(b);
  mpz_ui_pow_ui(b, 2, 400);
  const std::string c = gp_int(b);
  mpz_clear(b);
  std::string script = "ring r = 0, (x,y), dp; short = 0; option(redSB); option(redTail);\n"
                       "ideal g = std(ideal(x^2-2, (y-x)*(" + c + "*y-" + c + "*x-1))); int k;\n"
                       "for (k = 1; k <= size(g); k++) { string(cleardenom(g[k])); }\nquit;\n";
  std::string out;
  if (!script_output("Singular -q", script, &out)) return;
  std::string polys;
  size_t at = 0;
  while (at < out.size()) {
    size_t e = out.find('\n', at);
    if (e == std::string::npos) e = out.size();
    std::string line = out.substr(at, e - at);
    if (!line.empty()) polys += (polys.empty() ? "" : ",") + line;
    at = e + 1;
  }
  close_pairs_basis = "[" + polys + "]";
}

void load_close_pairs() {
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  read_into(qk_get_default_grob(), close_pairs_basis);
}

/* The curve under the program's -test (its study, in process). */
void load_curve6() {
  char *names[] = {(char *)"x", (char *)"y"};
  pp_ring_init_set(names, 2, PP_ORDER_LEX);
  read_into(qk_get_default_grob(), "[x^6+3*x^4*y^2-2*x^3*y+y^6-5*x^2*y^3+x*y-7*y^2+3*x-1]");
}

/* S as a gp polynomial in x. */
std::string gp_sup_text(const sup_bz *S) {
  std::string t;
  for (list_mon_upp_bz_node *n = S->head; n != nullptr; n = n->next)
    t += "+(" + gp_int(&n->elt->coef) + ")*x^" + std::to_string(n->elt->deg);
  return t.empty() ? "0" : t;
}

/* The RUR the run left, as gp's f, D and N (coordinates, then
 * constraints). */
std::string gp_rur_setup() {
  std::string t = "f=" + gp_sup_text(qk_get_default_rur_ext()) +
                  "; D=" + gp_sup_text(qk_get_default_rur_den()) + "; N=[";
  bool first = true;
  for (list_sup_bz *L : {qk_get_default_rur_num_vars(), qk_get_default_rur_num_ineqs()})
    for (list_sup_bz_node *n = L->head; n != nullptr; n = n->next, first = false)
      t += (first ? "" : ",") + gp_sup_text(n->elt);
  return t + "];";
}

const char *kRurGpOp = "my(R=polrootsreal(f)); vector(#R,j,my(d=subst(D,x,R[j])); "
                       "vector(#N,i,subst(N[i],x,R[j])/d))";

struct Case {
  const char *name, *command; /* command null: the curve study */
  void (*load)();
  const char *gp_setup, *gp_op; /* gp_setup null: the RUR the run left */
  bool program;                 /* with the program's settings (engine on) */
};

const Case kCases[] = {
    {"risole_cubic", "RISOLE", load_risole, kRisoleGp, kRisoleGpOp, false},
    {"gisole_sqrt23", "GISOLE", load_gisole, kGisoleGp, kGisoleGpOp, false},
    {"rur_close_pair", "RISOLE", load_close_pair_rur, nullptr, kRurGpOp, true},
    {"basis3_ineqs", "GISOLE", load_basis3, nullptr, kRurGpOp, true},
    {"close_pairs", "GISOLE", load_close_pairs, nullptr, kRurGpOp, true},
    {"curve6_test", nullptr, load_curve6, nullptr, kRurGpOp, true},
};

/* The program on a shipped example, as `qk_ascii -isol -precisol bits`
 * runs it (its output thrown away). */
struct FileCase {
  const char *name, *path;
  int bits[2];
};

const FileCase kFiles[] = {
    {"rur.txt", "examples/rur.txt", {1048576, 4194304}},
    {"rr.txt", "examples/rr.txt", {1048576, 4194304}},
};

void print_row(const char *name, int bits, bool ok, double s, double gp) {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%-14s %8d %-6s %10.3f %9.1f %10.6f %9.1f\n", name, bits, ok ? "OK" : "ERROR", s, ru.ru_maxrss / 1024.0,
              gp, gp > 0 ? s / gp : 0.0);
  std::fflush(stdout);
}

double gp_rur_seconds(int bits, const std::string &setup, const char *op) {
  return gp_seconds_per_op("default(realprecision," + std::to_string(bits * 30103L / 100000 + 10) + "); " + setup,
                           op);
}

void run_file_child(const FileCase &c, int bits) {
  const std::string path = std::string(QK_SOURCE_DIR) + "/" + c.path, prec = std::to_string(bits);
  const char *argv[] = {"qk_ascii", "-isol", "-verbose", "0", "-precisol", prec.c_str(),
                        "-readfile", path.c_str(), "-writefile", "/dev/null", nullptr};
  /* what the program writes goes with its answer: its reading trace and
   * closing line on the error stream too */
  std::fflush(stdout);
  std::fflush(stderr);
  int saved = dup(1), saved_err = dup(2), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  dup2(null, 2);
  double t0 = cpu_now();
  int status = qk_ascii_main(10, (char **)argv);
  double s = cpu_now() - t0;
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved, 1);
  dup2(saved_err, 2);
  close(null);
  close(saved);
  close(saved_err);
  /* gp runs in a process of its own: the peak stays the run's */
  double gp = gp_rur_seconds(bits, gp_rur_setup(), kRurGpOp);
  print_row(c.name, bits, status == 0 && strcmp(qk_get_error(), "OK") == 0, s, gp);
}

void run_child(const Case &c, int bits) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(bits);
  if (c.program) {
    qk3_enable();
    set_qk_precision_level(4);
  }
  c.load();
  double t0 = cpu_now();
  if (c.command != nullptr) {
    qk_run_algo(c.command);
  } else {
    study_curve();
  }
  double s = cpu_now() - t0;
  const std::string setup = c.gp_setup != nullptr ? std::string(c.gp_setup) : gp_rur_setup();
  double gp = gp_rur_seconds(bits, setup, c.gp_op);
  print_row(c.name, bits, strcmp(qk_get_error(), "OK") == 0, s, gp);
}

}  // namespace

int main(int argc, char **argv) {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  std::vector<int> bits;
  for (int i = 1; i < argc; i++) bits.push_back(atoi(argv[i]));
  const bool own_bits = bits.empty();
  if (own_bits) bits = {10000, 100000, 1000000};
  make_close_pairs_basis();
  std::printf("%-14s %8s %-6s %10s %9s %10s %9s\n", "case", "bits", "error", "kernel_s", "peak_MB", "gp_s",
              "ratio");
  for (const Case &c : kCases)
    for (int b : bits) bench_in_child([&] { run_child(c, b); });
  for (const FileCase &c : kFiles)
    for (int b : own_bits ? std::vector<int>(c.bits, c.bits + 2) : bits)
      bench_in_child([&] { run_file_child(c, b); });
  return 0;
}

/* Real-root isolation of the classic univariate families against PARI/GP's
 * polrootsreal on the same polynomials.
 *
 *   bench_isole DIR [max_degree [timeout_seconds]]
 *
 * DIR holds one JSON file per instance ("name", "coeffs": decimal strings
 * in ascending degree), as written by the shared instance generator. For
 * each instance and each mode the kernel runs in a child process under a
 * time limit: square-free part, then all real roots isolated, either
 * refined to 128 bits (what polrootsreal gives at its default precision)
 * or at the default isolation precision. PARI/GP runs polrootsreal at its
 * default precision under gp's own alarm(). Each side repeats its job for
 * at least 200 ms and reports wall-clock seconds per run, measured inside
 * its own process; the ratio is kernel/PARI (below 1: the kernel is
 * faster). QK_IBFR_FAST=0 in the environment runs the interval walk in
 * MPFI throughout. */
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Composite/isole_drivers.h"
#include "domains/ibfr_fast.h"
#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "polynomials/sp_conv.h"
#include "polynomials/mmgcd.h"

struct Instance {
  std::string name;
  std::vector<std::string> coeffs; /* ascending degree */
};

/* The two fields the benchmark needs, from the generator's flat JSON. */
static bool read_instance(const std::string &path, Instance *in) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string s = ss.str();
  size_t n = s.find("\"name\":\"");
  size_t c = s.find("\"coeffs\":[");
  if (n == std::string::npos || c == std::string::npos) return false;
  n += 8;
  in->name = s.substr(n, s.find('"', n) - n);
  for (size_t i = c + 10; i < s.size() && s[i] != ']';) {
    size_t a = s.find('"', i), b = s.find('"', a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    in->coeffs.push_back(s.substr(a + 1, b - a - 1));
    i = b + 1;
    if (i < s.size() && s[i] == ',') i++;
  }
  return !in->coeffs.empty();
}

static double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

/* Seconds the kernel takes, in a child killed after `limit` seconds;
 * -1 on time-out, -2 on failure. Also the number of roots found. */
static double kernel_seconds(const Instance &in, u32 prec, int limit, long *nroots) {
  int fd[2];
  if (pipe(fd) != 0) return -2;
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    alarm((unsigned)limit);
    qk_init_qk();
    qk_reset_all();
    set_qk_verbose(0);
    mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
    /* QK_IBFR_FAST=0: the interval walk in MPFI throughout. */
    const char *fast = getenv("QK_IBFR_FAST");
    if (fast != nullptr) qk_ibfr_fast = atoi(fast);
    dup_bz d;
    dup_bz_init_d(&d, (u32)in.coeffs.size());
    for (size_t i = 0; i < in.coeffs.size(); i++) mpz_set_str(&d.coeffs[i], in.coeffs[i].c_str(), 10);
    sup_bz P, S;
    list_mon_upp_bz_init(&P);
    list_mon_upp_bz_init(&S);
    dup_bz_2_sup_bz(&P, &d);
    list_mon_upp_bz_set_root(&P);
    u32 n = 0, runs = 0;
    double t0 = now(), t;
    do {
      mark_heap(qk_default_heap);
      list_rn_bz R;
      list_rn_bz_init(&R);
      sfp_bz_mm(&S, &P);
      n = qk_internal_isole_u(&R, &S, prec, 0x7fffffff);
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
      runs++;
      t = now() - t0;
    } while (t < 0.2);
    char buf[64];
    int len = snprintf(buf, sizeof buf, "%.6f %u\n", t / runs, n);
    if (write(fd[1], buf, (size_t)len) != len) _exit(2);
    _exit(0);
  }
  close(fd[1]);
  char buf[64] = {0};
  ssize_t got = read(fd[0], buf, sizeof buf - 1);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return -1;
  double t;
  if (got <= 0 || sscanf(buf, "%lf %ld", &t, nroots) != 2) return -2;
  return t;
}

/* Seconds polrootsreal takes inside gp, -1 on time-out, -2 on failure;
 * printed in fixed point, since gp writes small reals as "3.4 E-6". */
static double pari_seconds(const Instance &in, int limit, long *nroots) {
  std::string script = "default(parisizemax, 8000000000);\nP = " +
                       gp_pol(std::vector<std::string>(in.coeffs.rbegin(), in.coeffs.rend())) +
                       ";\n";
  script += "n = 0; t = getabstime(); r = iferr(alarm(" + std::to_string(limit) +
            ", until(getabstime() - t >= 200, v = polrootsreal(P); n++)), E, -1);"
            " t = getabstime() - t;\n"
            "if (n == 0, print(\"-1 0\"), printf(\"%.12f %d\\n\", t / n / 1000., #v));\nquit;\n";
  std::string out;
  double t = -2;
  if (!gp_output(script, &out) || sscanf(out.c_str(), "%lf %ld", &t, nroots) != 2) t = -2;
  return t;
}

static std::string show(double t) {
  if (t == -1) return "timeout";
  if (t < 0) return "failed";
  char b[32];
  snprintf(b, sizeof b, "%.4f", t);
  return b;
}

static double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR [max_degree [timeout_seconds]]\n", argv[0]);
    return 2;
  }
  long maxdeg = argc > 2 ? atol(argv[2]) : 1024;
  int limit = argc > 3 ? atoi(argv[3]) : 60;
  std::vector<std::string> files;
  if (DIR *d = opendir(argv[1])) {
    while (struct dirent *e = readdir(d)) {
      std::string f = e->d_name;
      if (f.size() > 5 && f.substr(f.size() - 5) == ".json") files.push_back(std::string(argv[1]) + "/" + f);
    }
    closedir(d);
  }
  std::sort(files.begin(), files.end());
  std::vector<double> ratio128, ratioiso;
  printf("%-24s %6s %10s %10s %10s %8s %8s %6s\n", "instance", "roots", "pari", "qk128", "qkisol",
         "r128", "risol", "check");
  for (const std::string &path : files) {
    Instance in;
    if (!read_instance(path, &in) || (long)in.coeffs.size() - 1 > maxdeg) continue;
    long np = -1, n128 = -1, niso = -1;
    double tp = pari_seconds(in, limit, &np);
    double t128 = kernel_seconds(in, 128, limit, &n128);
    double tiso = kernel_seconds(in, 3, limit, &niso);
    std::string r128 = "-", riso = "-";
    if (tp > 0 && t128 >= 0) {
      ratio128.push_back(t128 / tp);
      r128 = show(t128 / tp);
    }
    if (tp > 0 && tiso >= 0) {
      ratioiso.push_back(tiso / tp);
      riso = show(tiso / tp);
    }
    const char *check = (tp >= 0 && t128 >= 0 && np != n128) ? "DIFF" : "ok";
    printf("%-24s %6ld %10s %10s %10s %8s %8s %6s\n", in.name.c_str(), n128 >= 0 ? n128 : np,
           show(tp).c_str(), show(t128).c_str(), show(tiso).c_str(), r128.c_str(), riso.c_str(), check);
    fflush(stdout);
  }
  auto worst = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
  printf("median kernel/pari: refined to 128 bits %.3f, isolation alone %.3f\n", median(ratio128),
         median(ratioiso));
  printf("worst  kernel/pari: refined to 128 bits %.3f, isolation alone %.3f\n", worst(ratio128),
         worst(ratioiso));
  return 0;
}

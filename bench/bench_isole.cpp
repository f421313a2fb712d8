/* Real-root isolation of the classic univariate families against PARI/GP's
 * polrootsreal on the same polynomials.
 *
 *   bench_isole DIR [max_degree [timeout_seconds]]   (2048, 60)
 *
 * DIR holds one JSON file per instance ("name", "coeffs": decimal numbers,
 * quoted or not, in ascending degree), as written by the shared instance
 * generator and bench/gen_isole_extra.py. For
 * each instance and each mode the kernel runs in a child process under a
 * time limit: square-free part, then all real roots isolated, either
 * refined to 128 bits (what polrootsreal gives at its default precision)
 * or at the default isolation precision. PARI/GP runs polrootsreal at its
 * default precision under gp's own alarm(). Each side repeats its job for
 * at least 200 ms of CPU time and reports CPU seconds per run, measured
 * inside its own process; the ratio is kernel/PARI (below 1: the kernel is
 * faster), with the peak resident megabytes of each kernel child, whose
 * address space is capped at 4 GB: a runaway fails instead of taking the
 * machine. max_degree bounds the dense instances; those of at most 8 terms
 * run at any degree. QK_IBFR_FAST=0 in the environment runs the interval walk in
 * MPFI throughout. */
#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cctype>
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

/* The value of "key" in flat JSON: the text after the colon and any
 * blanks, or npos. */
static size_t json_value(const std::string &s, const char *key) {
  size_t p = s.find(std::string("\"") + key + "\"");
  if (p == std::string::npos) return p;
  p = s.find(':', p);
  if (p == std::string::npos) return p;
  p++;
  while (p < s.size() && isspace((unsigned char)s[p])) p++;
  return p;
}

/* The two fields the benchmark needs: "name" and "coeffs", whose numbers
 * may be quoted or bare, with blanks anywhere between the tokens. */
static bool read_instance(const std::string &path, Instance *in) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string s = ss.str();
  size_t n = json_value(s, "name"), c = json_value(s, "coeffs");
  if (n == std::string::npos || c == std::string::npos || s[n] != '"' || s[c] != '[') return false;
  size_t e = s.find('"', n + 1);
  if (e == std::string::npos) return false;
  in->name = s.substr(n + 1, e - n - 1);
  for (size_t i = c + 1; i < s.size();) {
    while (i < s.size() && (isspace((unsigned char)s[i]) || s[i] == ',')) i++;
    if (i >= s.size()) return false;
    if (s[i] == ']') break;
    size_t a = i, b;
    if (s[i] == '"') {
      a = i + 1;
      b = s.find('"', a);
      if (b == std::string::npos) return false;
      i = b + 1;
    } else {
      b = i;
      while (b < s.size() && (isdigit((unsigned char)s[b]) || s[b] == '-' || s[b] == '+')) b++;
      if (b == a) return false;
      i = b;
    }
    std::string num = s.substr(a, b - a);
    if (!num.empty() && num[0] == '+') num.erase(0, 1);
    in->coeffs.push_back(num);
  }
  return !in->coeffs.empty();
}

/* CPU seconds of this process, as gp's getabstime() counts them: figures
 * that hold on a loaded machine. */
static double now() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

/* Seconds the kernel takes, in a child killed after `limit` seconds;
 * -1 on time-out, -2 on failure. Also the number of roots found and the
 * child's peak resident megabytes (0 when it did not report). */
static double kernel_seconds(const Instance &in, u32 prec, int limit, long *nroots, double *mb) {
  *mb = 0;
  ChildRun c = run_in_child(limit, 3, [&](double *sent) {
    qk_init_qk();
    qk_reset_all();
    set_qk_verbose(0);
    mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
    /* QK_IBFR_FAST=0: the interval walk in MPFI throughout. */
    const char *fast = getenv("QK_IBFR_FAST");
    if (fast != nullptr) qk_tune.ibfr_fast = atoi(fast);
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
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    sent[0] = t / runs;
    sent[1] = n;
    sent[2] = ru.ru_maxrss / 1024.0;
  });
  if (c.timeout()) return -1;
  if (c.sent.empty()) return -2;
  *nroots = (long)c.sent[1];
  *mb = c.sent[2];
  return c.sent[0];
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
  long maxdeg = argc > 2 ? atol(argv[2]) : 2048;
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
  size_t nread = 0;
  printf("%-24s %6s %10s %10s %10s %8s %8s %8s %8s %6s\n", "instance", "roots", "pari", "qk128", "qkisol",
         "r128", "risol", "MB128", "MBisol", "check");
  for (const std::string &path : files) {
    Instance in;
    if (!read_instance(path, &in)) {
      fprintf(stderr, "%s: not an instance file\n", path.c_str());
      continue;
    }
    nread++;
    /* the degree limit scales the dense families; few terms run at any degree */
    long terms = std::count_if(in.coeffs.begin(), in.coeffs.end(),
                               [](const std::string &c) { return c.find_first_not_of("0+-") != std::string::npos; });
    if ((long)in.coeffs.size() - 1 > maxdeg && terms > 8) continue;
    long np = -1, n128 = -1, niso = -1;
    double tp = pari_seconds(in, limit, &np);
    double mb128, mbiso;
    double t128 = kernel_seconds(in, 128, limit, &n128, &mb128);
    double tiso = kernel_seconds(in, 3, limit, &niso, &mbiso);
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
    printf("%-24s %6ld %10s %10s %10s %8s %8s %8.1f %8.1f %6s\n", in.name.c_str(), n128 >= 0 ? n128 : np,
           show(tp).c_str(), show(t128).c_str(), show(tiso).c_str(), r128.c_str(), riso.c_str(), mb128,
           mbiso, check);
    fflush(stdout);
  }
  if (nread == 0) {
    fprintf(stderr, "no instance read from %s\n", argv[1]);
    return 1;
  }
  auto worst = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
  printf("median kernel/pari: refined to 128 bits %.3f, isolation alone %.3f\n", median(ratio128),
         median(ratioiso));
  printf("worst  kernel/pari: refined to 128 bits %.3f, isolation alone %.3f\n", worst(ratio128),
         worst(ratioiso));
  return 0;
}

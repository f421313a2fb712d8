/* Refinement of roots from the default precision to 10^5 bits on every
 * road, as the program runs them: `qk_ascii ACTION -precisol BITS` on a
 * data file (reading, isolation, refinement, the answer written to a
 * file), in a child process per run, under a time limit. The roads:
 * -isoleuni on clustered roots, a close pair, Chebyshev polynomials (one
 * with a constraint) and sparse inputs; -isol on the close pair as a RUR
 * block. Reference: PARI/GP's polrootsreal at the same bits (128 for the
 * default), then the constraint or the RUR's N/D at each root, timed by
 * gp (CPU, repeated for 300 ms) under gp's own alarm; where N/D fails at
 * those bits (a denominator that vanished at the roots' precision) gp
 * doubles them and the row says so.
 *
 * Each row: the program's CPU seconds (the least of three runs under
 * 0.5 s) and peak resident MB (its address space capped at 4 GB), gp's
 * seconds, the ratio, the real roots each found (an error block is
 * printed as such); the RUR at 4*10^4 bits says whether it passed 64 MB.
 * At the end, the rows slower than the same input at a higher precision
 * by more than 2x (and by more than 0.05 s, the noise of a loaded
 * machine). A run past the limit prints "timeout"; gp is not run above a
 * precision at which it timed out.
 *
 *   bench_refine [timeout_seconds [input]]   (default 10; input: the rows
 *                                              whose name holds this text) */
#include <fcntl.h>
#include <gmp.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_common.h"
#include "cli/qk_ascii.h"

namespace {

const int kBits[] = {1, 78, 255, 256, 1000, 4000, 8000, 8191, 8192, 16000, 40000, 100000};

/* Chebyshev's T_n as the program reads it, highest degree first. */
std::string chebyshev(unsigned n) {
  std::vector<__mpz_struct> a(n + 1), b(n + 1), c(n + 1);
  for (unsigned i = 0; i <= n; i++) {
    mpz_init(&a[i]);
    mpz_init(&b[i]);
    mpz_init(&c[i]);
  }
  mpz_set_ui(&a[0], 1); /* T_0 */
  mpz_set_ui(&b[1], 1); /* T_1 */
  for (unsigned k = 1; k < n; k++) { /* c = 2x b - a */
    for (unsigned i = 0; i <= n; i++) mpz_neg(&c[i], &a[i]);
    for (unsigned i = 0; i < n; i++) mpz_addmul_ui(&c[i + 1], &b[i], 2);
    std::swap(a, b);
    std::swap(b, c);
  }
  std::string t;
  for (unsigned i = n + 1; i-- > 0;) {
    if (mpz_sgn(&b[i]) == 0) continue;
    std::string v = gp_int(&b[i]);
    t += (v[0] == '-' || t.empty() ? "" : "+") + v + "*x^" + std::to_string(i);
  }
  for (unsigned i = 0; i <= n; i++) {
    mpz_clear(&a[i]);
    mpz_clear(&b[i]);
    mpz_clear(&c[i]);
  }
  return t;
}

struct Case {
  std::string name, action, body; /* body: the data file */
  std::string gp_setup, gp_work;  /* gp_work leaves the roots in R */
};

const char *const kRoots = "R=polrootsreal(P)";
const char *const kPair = "T^30-2097152*T^2+4096*T-2";

std::string up(const std::string &p) { return "#vars [x]\n#properties [UP]\n#list\n[" + p + "]\n"; }

std::vector<Case> cases() {
  std::string pair_x = kPair;
  for (char &ch : pair_x)
    if (ch == 'T') ch = 'x';
  const std::string c100 = chebyshev(100);
  return {
      {"x^60-2*(2^20x-1)^2", "-isoleuni", up("x^60-2199023255552*x^2+4194304*x-2"), "P=x^60-2*(2^20*x-1)^2", kRoots},
      {"close pair", "-isoleuni", up(pair_x), "P=" + pair_x, kRoots},
      {"close pair, RUR", "-isol",
       std::string("#vars [T]\n#properties [RUR]\n#list\n[") + kPair + ", 30*T^29-4194304*T+4096, [T], []]\n",
       std::string("P=") + kPair + "; D=30*T^29-4194304*T+4096; N=[T]",
       std::string(kRoots) + "; vector(#R,j,my(d=subst(D,T,R[j])); vector(#N,i,subst(N[i],T,R[j])/d))"},
      {"cheb 100", "-isoleuni", up(c100), "P=polchebyshev(100)", kRoots},
      {"cheb 250", "-isoleuni", up(chebyshev(250)), "P=polchebyshev(250)", kRoots},
      {"cheb 400", "-isoleuni", up(chebyshev(400)), "P=polchebyshev(400)", kRoots},
      {"cheb 100 [x^2-1/3]", "-isoleuni",
       "#vars [x]\n#coeffring rational\n#properties [UP, INEQS]\n#list\n[" + c100 + "]\n[x^2-1/3]\n",
       "P=polchebyshev(100); C=x^2-1/3", std::string(kRoots) + "; vector(#R,j,subst(C,x,R[j]))"},
      {"x^1000000-2", "-isoleuni", up("x^1000000-2"), "P=x^1000000-2", kRoots},
      {"x^100000-2", "-isoleuni", up("x^100000-2"), "P=x^100000-2", kRoots},
      {"x^100000-3x^50000+1", "-isoleuni", up("x^100000-3*x^50000+1"), "P=x^100000-3*x^50000+1", kRoots},
  };
}

/* The boxes of the answer's first list (the roots, or the RUR's points),
 * or "ERROR: text" for an error block, "no answer" without a list. Read
 * as a stream: the answer can be large, and the runs fork from this
 * process, whose resident size each child's peak counts. */
std::string count_boxes(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return "no answer";
  std::string head; /* the text up to "#list" */
  int ch;
  while ((ch = std::fgetc(f)) != EOF && head.find("#list") == std::string::npos) head += (char)ch;
  std::string result = "no answer";
  if (head.find("#list") == std::string::npos) {
    /* no list */
  } else if (head.find("[ERROR]") != std::string::npos) {
    std::string text;
    while ((ch = std::fgetc(f)) != EOF && ch != '"') {
    }
    while ((ch = std::fgetc(f)) != EOF && ch != '"') text += (char)ch;
    result = "ERROR: " + text;
  } else {
    int depth = 0;
    long n = 0;
    for (; ch != EOF; ch = std::fgetc(f)) {
      if (ch == '[' && ++depth == 3) n++;
      if (ch == ']' && --depth == 1) {
        result = std::to_string(n);
        break;
      }
    }
  }
  std::fclose(f);
  return result;
}

struct Run {
  std::string why; /* "" when it ran to its end, else "timeout" or "killed" */
  double sec = 0, mb = 0;
  std::string boxes; /* a count, or the error */
};

/* One run of the program in a child killed after `limit` seconds. */
Run run_program(const std::string &action, const std::string &data, const std::string &out, int bits, int limit) {
  Run r;
  int fd[2];
  if (pipe(fd) != 0) {
    r.why = "no pipe";
    return r;
  }
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    alarm((unsigned)limit);
    /* a runaway fails instead of taking the machine */
    struct rlimit cap = {(rlim_t)4 << 30, (rlim_t)4 << 30};
    setrlimit(RLIMIT_AS, &cap);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string prec = std::to_string(bits);
    const char *argv[] = {"qk_ascii", action.c_str(), "-verbose", "0", "-precisol", prec.c_str(), "-readfile",
                          data.c_str(), "-writefile", out.c_str(), nullptr};
    double t0 = cpu_now();
    qk_ascii_main(10, (char **)argv);
    double s = cpu_now() - t0;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    double sent[2] = {s, ru.ru_maxrss / 1024.0};
    ssize_t w = write(fd[1], sent, sizeof sent);
    (void)w;
    _exit(0);
  }
  close(fd[1]);
  double got[2] = {0, 0};
  ssize_t n = read(fd[0], got, sizeof got);
  close(fd[0]);
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  r.mb = ru.ru_maxrss / 1024.0;
  if (WIFSIGNALED(status)) {
    r.why = WTERMSIG(status) == SIGALRM ? "timeout" : "killed";
    return r;
  }
  if (n != (ssize_t)sizeof got) {
    r.why = "no result";
    return r;
  }
  r.sec = got[0];
  r.mb = got[1];
  r.boxes = count_boxes(out);
  return r;
}

/* gp's CPU seconds per evaluation (-1: timeout, -2: failure), the real
 * roots it found and the bits it ran at. */
double gp_run(const Case &c, int bits, int limit, long *roots, long *at) {
  const std::string prec = std::to_string(bits < 128 ? 128 : bits);
  std::string script = "default(parisizemax, 4000000000);\n" + c.gp_setup + "; p=" + prec +
                       "; default(realbitprecision, p);\n"
                       "r = alarm(" + std::to_string(limit) + ", "
                       "while(p < 16*" + prec + " && iferr(" + c.gp_work + "; 0, E, 1, errname(E) != \"e_ALARM\"), "
                       "p *= 2; default(realbitprecision, p)); "
                       "my(n=0, a=getabstime()); gettime(); "
                       "until(getabstime() - a >= 300, " + c.gp_work + "; n++); gettime() / n / 1000.);\n"
                       "if(type(r) == \"t_ERROR\", r = -1);\n"
                       "printf(\"%.9f %d %d\\n\", r, if(r < 0, 0, #R), p);\nquit;\n";
  std::string out;
  double s = -2;
  if (!gp_output(script, &out) || std::sscanf(out.c_str(), "%lf %ld %ld", &s, roots, at) != 3) s = -2;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  int limit = argc > 1 ? atoi(argv[1]) : 10;
  const std::string only = argc > 2 ? argv[2] : "";
  if (limit <= 0 || argc > 3) {
    std::fprintf(stderr, "usage: %s [timeout_seconds [input]] (default 10, every input)\n", argv[0]);
    return 2;
  }
  char dir[] = "/tmp/qk_bench_refineXXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string data = std::string(dir) + "/in.txt", out = std::string(dir) + "/out.txt";
  std::printf("the program's CPU s (least of 3 under 0.5 s) and peak MB; gp = polrootsreal at the same bits\n"
              "(128 for the default) and the constraint or N/D at its roots, CPU s by gp's timer; limit %d s\n\n",
              limit);
  std::printf("%-20s %-9s %7s %9s %8s %9s %8s %12s\n", "input", "action", "bits", "qk_s", "qk_MB", "gp_s", "qk/gp",
              "roots qk/gp");
  std::vector<std::string> flags;
  for (const Case &c : cases()) {
    if (c.name.find(only) == std::string::npos) continue;
    {
      std::ofstream f(data);
      f << c.body;
    }
    struct Row {
      int bits;
      double sec; /* -1: timeout or failure */
    };
    std::vector<Row> rows;
    bool gp_dead = false;
    for (int bits : kBits) {
      Run r = run_program(c.action, data, out, bits, limit);
      bool failed = r.why.empty() && r.boxes.find_first_not_of("0123456789") != std::string::npos;
      for (int k = 0; k < 2 && r.why.empty() && !failed && r.sec < 0.5; k++) {
        Run again = run_program(c.action, data, out, bits, limit);
        if (again.why.empty() && again.sec < r.sec) r.sec = again.sec;
      }
      long groots = 0, gat = 0;
      double g = gp_dead ? -1 : gp_run(c, bits, limit, &groots, &gat);
      gp_dead = gp_dead || g == -1;
      char qs[16], gs[16], ratio[16], cnt[32];
      if (r.why.empty())
        std::snprintf(qs, sizeof qs, "%9.4f", r.sec);
      else
        std::snprintf(qs, sizeof qs, "%9s", r.why.c_str());
      if (g >= 0)
        std::snprintf(gs, sizeof gs, "%9.4f", g);
      else
        std::snprintf(gs, sizeof gs, "%9s", g == -1 ? "timeout" : "error");
      bool timed = r.why.empty() && !failed;
      if (timed && g > 0)
        std::snprintf(ratio, sizeof ratio, "%8.2f", r.sec / g);
      else
        std::snprintf(ratio, sizeof ratio, "%8s", "-");
      std::snprintf(cnt, sizeof cnt, "%s/%s", timed ? r.boxes.c_str() : "-",
                    g >= 0 ? std::to_string(groots).c_str() : "-");
      std::string note = failed ? " " + r.boxes : "";
      if (g >= 0 && gat != (bits < 128 ? 128 : bits)) note += " (gp at " + std::to_string(gat) + " bits)";
      if (timed && g >= 0 && r.boxes != std::to_string(groots)) note += " ROOT COUNT DIFFERS";
      if (c.action == "-isol" && bits == 40000 && r.mb >= 64) note += " over 64 MB";
      std::printf("%-20s %-9s %7d %s %8.1f %s %s %12s%s\n", c.name.c_str(), c.action.c_str(), bits, qs, r.mb, gs, ratio,
                  cnt, note.c_str());
      std::fflush(stdout);
      /* a failure is no time; a timeout is at least the limit */
      if (!failed && (r.why.empty() || r.why == "timeout"))
        rows.push_back({bits, r.why.empty() ? r.sec : -1});
    }
    for (size_t i = 0; i < rows.size(); i++) {
      double slow = rows[i].sec < 0 ? limit : rows[i].sec;
      const Row *best = nullptr;
      for (size_t j = i + 1; j < rows.size(); j++)
        if (rows[j].sec >= 0 && (best == nullptr || rows[j].sec < best->sec)) best = &rows[j];
      if (best == nullptr || !(slow > 2 * best->sec && slow - best->sec > 0.05)) continue;
      char line[256];
      if (rows[i].sec < 0)
        std::snprintf(line, sizeof line, "%s at %d bits: timeout, over %.1fx the %.4f s at %d bits", c.name.c_str(),
                      rows[i].bits, slow / best->sec, best->sec, best->bits);
      else
        std::snprintf(line, sizeof line, "%s at %d bits: %.4f s, %.1fx the %.4f s at %d bits", c.name.c_str(),
                      rows[i].bits, slow, slow / best->sec, best->sec, best->bits);
      flags.push_back(line);
    }
  }
  std::printf("\nslower than a higher precision by more than 2x:%s\n", flags.empty() ? " none" : "");
  for (const std::string &f : flags) std::printf("  %s\n", f.c_str());
  unlink(data.c_str());
  unlink(out.c_str());
  rmdir(dir);
  return 0;
}

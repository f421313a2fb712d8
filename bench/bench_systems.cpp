/* Systems under -isol as the program runs them, at low precisions: the
 * reduced DRL basis (Singular's, made at bench time) of Katsura 8, Noon 5,
 * linegrid 12 (two pencils of 12 lines, 144 real points) and Cyclic 6,
 * and the RUR the program's -rur makes of it, each under -isol; the RUR's
 * f alone under -isoleuni is the reference: the RUR's time less f's is the
 * coordinates' (N/D at each root, refined until the boxes part). Singular,
 * in the same run, is the named reference for the algebra: its DRL basis
 * and vdim from the system (std), and the lexicographic basis from that
 * basis (fglm: x_i - h_i(t), f(t), the shape a RUR stands for), each by
 * its own CPU timer, the least of three under the limit; the ratios are
 * the program's -rur, and its -isol on the basis, over Singular's fglm.
 * msolve -t 1 on the system is timed too when it is installed. Each run
 * is a child process (CPU seconds, the least of three, under a time
 * limit; b_MB the peak memory of the run on the basis).
 *
 *   bench_systems [-limit seconds] [-bits b1,b2,...] [name...]
 *   (default: 60 s, the default precision, 64 and 300 bits, every
 *   system; a name is a system's name or a part of it; "def" in -bits is
 *   the default precision) */
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_program.h"

namespace {

using Sys = BenchSystem;

bool write_file(const std::string &path, const std::string &text) {
  std::ofstream f(path);
  f << text;
  return (bool)f;
}

std::string read_file(const std::string &path) {
  std::ifstream f(path);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

/* The univariate block of the RUR block's f, "" when there is none. */
std::string f_block(const std::string &rur) {
  const size_t v = rur.find("#vars"), l = rur.find("#list");
  if (v == std::string::npos || l == std::string::npos) return "";
  const std::string vars = rur.substr(v, rur.find('\n', v) - v);
  const size_t a = rur.find('[', l), b = rur.find(',', a);
  if (a == std::string::npos || b == std::string::npos) return "";
  return vars + "\n#properties [UP]\n#list\n[" + rur.substr(a + 1, b - a - 1) + "]\n";
}

bool have(const char *tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

/* msolve -t 1 on the system, CPU seconds of its process (the least of
 * three), -1 when it fails or passes the limit. */
double msolve_seconds(const Sys &s, const std::string &dir, int limit) {
  const std::string in = dir + "/sys.ms", out = dir + "/sys.out";
  std::string polys = s.ideal;
  size_t at = 0;
  while ((at = polys.find(',', at)) != std::string::npos) polys.replace(at++, 1, ",\n");
  if (!write_file(in, s.vars + "\n0\n" + polys + "\n")) return -1;
  double best = -1;
  for (int k = 0; k < 3; k++) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      alarm((unsigned)limit);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("msolve", "msolve", "-t", "1", "-f", in.c_str(), "-o", out.c_str(), (char *)nullptr);
      _exit(127);
    }
    int status = 0;
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const double t = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + 1e-6 * (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    if (best < 0 || t < best) best = t;
  }
  return best;
}

/* Singular's CPU seconds for `work` after `setup` (its timer, in ms), the
 * least of three runs under the limit; -1 past the limit or on a
 * failure. */
double singular_seconds(const std::string &setup, const std::string &work, int limit) {
  const std::string script = "system(\"--ticks-per-sec\", 1000);\n" + setup +
                             "\nint qk_t0 = timer;\n" + work + "\n\"T \" + string(timer - qk_t0);\nquit;\n";
  double best = -1;
  for (int k = 0; k < 3; k++) {
    std::string out;
    if (!script_output("timeout " + std::to_string(limit) + " Singular -q", script, &out)) return best;
    const std::string t = tagged_lines(out, "T ");
    if (t.empty()) return best;
    const double s = atof(t.c_str()) / 1000.0;
    if (best < 0 || s < best) best = s;
    if (s > 2.0) break; /* a long run's noise is small beside it */
  }
  return best;
}

std::string secs(const ProgramRun &r) {
  char b[32];
  if (r.timed())
    std::snprintf(b, sizeof b, "%8.3f", r.sec);
  else
    std::snprintf(b, sizeof b, "%8s", r.why.empty() ? "error" : r.why.c_str());
  return b;
}

std::string ratio(const ProgramRun &a, double b) {
  char t[32];
  if (a.timed() && b > 0)
    std::snprintf(t, sizeof t, "%7.2f", a.sec / b);
  else
    std::snprintf(t, sizeof t, "%7s", "-");
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  int limit = 60;
  std::vector<long> bits = {-1, 64, 300};
  std::vector<std::string> want;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "-limit") == 0 && i + 1 < argc) {
      limit = atoi(argv[++i]);
    } else if (strcmp(argv[i], "-bits") == 0 && i + 1 < argc) {
      bits.clear();
      std::stringstream in(argv[++i]);
      std::string b;
      while (std::getline(in, b, ',')) bits.push_back(b == "def" ? -1 : atol(b.c_str()));
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: %s [-limit seconds] [-bits b1,b2,...] [name...]\n", argv[0]);
      return 2;
    } else {
      want.push_back(argv[i]);
    }
  }
  if (limit <= 0) return 2;
  char dir[] = "/tmp/qk_bench_systemsXXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string basis = std::string(dir) + "/basis.txt", rurf = std::string(dir) + "/rur.txt",
                    up = std::string(dir) + "/f.txt", out = std::string(dir) + "/out.txt";
  const bool msolve = have("msolve");
  std::printf("the program's CPU s (least of 3 under 2 s), limit %d s; coords = RUR -isol less f -isoleuni;\n"
              "Singular: std = DRL basis and vdim from the system, lex = fglm from that basis;\n"
              "rur/lex, b/lex = the program's -rur, and its -isol on the basis, over Singular's lex;\n"
              "msolve -t 1 on the system: %s\n\n",
              limit, msolve ? "timed" : "not installed");
  std::printf("%-12s %5s %8s %8s %6s %8s %8s %8s %7s %8s %8s %7s %7s %8s %7s %6s\n", "system", "bits", "rur_s",
              "basis_s", "b_MB", "rur_is_s", "f_is_s", "coords_s", "rur/f", "sing_std", "sing_lex", "rur/lex",
              "b/lex", "msolve_s", "b/msol", "boxes");
  const std::vector<Sys> all = {bench_system("katsura8", katsura(8)), bench_system("noon5", noon(5)),
                                bench_system("linegrid_d12", linegrid(12)), bench_system("cyclic6", cyclic(6))};
  for (const Sys &s : all) {
    bool run = want.empty();
    for (const std::string &w : want) run = run || s.name.find(w) != std::string::npos;
    if (!run) continue;
    const std::string gb = singular_reduced_basis(s);
    if (gb.empty()) {
      std::printf("%-12s Singular unavailable\n", s.name.c_str());
      continue;
    }
    write_file(basis, "#vars [" + s.vars + "]\n#properties [DRL]\n#list\n" + gb + "\n");
    const ProgramRun rur = run_program_best("-rur", basis, rurf, -1, limit, 2.0);
    const std::string f = rur.why.empty() ? f_block(read_file(rurf)) : "";
    if (f.empty()) {
      std::printf("%-12s no RUR: %s\n", s.name.c_str(), rur.why.empty() ? rur.boxes.c_str() : rur.why.c_str());
      continue;
    }
    write_file(up, f);
    const double ms = msolve ? msolve_seconds(s, dir, limit) : -1;
    const std::string ring = "ring r = 0, (" + s.vars + "), dp; option(redSB); ideal i = " + s.ideal + ";";
    const double sstd = singular_seconds(ring, "ideal g = std(i); int d = vdim(g);", limit);
    const double slex = singular_seconds(ring + " ideal g = std(i); ring s = 0, (" + s.vars + "), lp;",
                                         "ideal L = fglm(r, g);", limit);
    auto sing = [](double t) {
      char b[32];
      if (t >= 0)
        std::snprintf(b, sizeof b, "%8.3f", t);
      else
        std::snprintf(b, sizeof b, "%8s", ">limit");
      return std::string(b);
    };
    for (long b : bits) {
      const ProgramRun g = run_program_best("-isol", basis, out, b, limit, 2.0);
      const ProgramRun r = run_program_best("-isol", rurf, out, b, limit, 2.0);
      const ProgramRun u = run_program_best("-isoleuni", up, out, b, limit, 2.0);
      char coords[32], msec[32];
      if (r.timed() && u.timed())
        std::snprintf(coords, sizeof coords, "%8.3f", r.sec - u.sec);
      else
        std::snprintf(coords, sizeof coords, "%8s", "-");
      if (ms > 0)
        std::snprintf(msec, sizeof msec, "%8.3f", ms);
      else
        std::snprintf(msec, sizeof msec, "%8s", "-");
      std::printf("%-12s %5s %s %s %6.1f %s %s %s %s %s %s %s %s %s %s %6s\n", s.name.c_str(),
                  b < 0 ? "def" : std::to_string(b).c_str(), secs(rur).c_str(), secs(g).c_str(), g.mb, secs(r).c_str(),
                  secs(u).c_str(), coords, ratio(r, u.timed() ? u.sec : -1).c_str(), sing(sstd).c_str(),
                  sing(slex).c_str(), ratio(rur, slex).c_str(), ratio(g, slex).c_str(), msec, ratio(g, ms).c_str(),
                  r.timed() ? r.boxes.c_str() : "-");
      std::fflush(stdout);
    }
  }
  remove_scratch(dir);
  return 0;
}

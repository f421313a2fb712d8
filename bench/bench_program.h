/* The program as a user runs it, for the benchmarks that time whole
 * runs: `qk_ascii ACTION [-precisol BITS] -readfile IN -writefile OUT`
 * in a child process forked from the benchmark (so that its peak memory
 * is its own) under a time limit, the answer's boxes counted; PARI/GP
 * timed on a fresh call; the worst ratio of a precision's time to a
 * higher one's. */
#ifndef BENCH_PROGRAM_H
#define BENCH_PROGRAM_H

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_kernel.h"
#include "cli/qk_ascii.h"
#include "tests/qk_test_util.h"

/* The boxes of the answer's first list (the roots, or the RUR's points),
 * or "ERROR: text" for an error block, "no answer" without a list. Read
 * as a stream: the answer can be large, and the runs fork from this
 * process, whose resident size each child's peak counts. */
static inline std::string count_boxes(const std::string &path) {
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

struct ProgramRun {
  std::string why; /* "" when it ran to its end, else "timeout" or "killed" */
  double sec = 0, mb = 0;
  std::string boxes; /* a count, or the error */
  /* ran to its end with boxes, not an error block */
  bool timed() const { return why.empty() && boxes.find_first_not_of("0123456789") == std::string::npos; }
};

/* A run's end from its child's: false with r.why set (no pipe, timeout,
 * killed, no result), else true with the CPU seconds and peak MB the
 * child sent first. */
static inline bool child_answered(ProgramRun &r, const ChildRun &c) {
  if (!c.started) {
    r.why = "no pipe";
    return false;
  }
  r.mb = c.mb;
  if (c.signal != 0) {
    r.why = c.timeout() ? "timeout" : "killed";
    return false;
  }
  if (c.sent.empty()) {
    r.why = "no result";
    return false;
  }
  r.sec = c.sent[0];
  r.mb = c.sent[1];
  return true;
}

/* One run of the program in a child killed after `limit` seconds, its
 * address space capped at 4 GB; bits < 0: no -precisol (the default). */
static inline ProgramRun run_program(const std::string &action, const std::string &data, const std::string &out,
                                     long bits, int limit) {
  ProgramRun r;
  /* no answer of an earlier run read as this one's */
  unlink(out.c_str());
  ChildRun c = run_in_child(limit, 2, [&](double *sent) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string prec = std::to_string(bits);
    std::vector<const char *> argv = {"qk_ascii", action.c_str(), "-verbose", "0"};
    if (bits >= 0) {
      argv.push_back("-precisol");
      argv.push_back(prec.c_str());
    }
    for (const char *a : {"-readfile", data.c_str(), "-writefile", out.c_str()}) argv.push_back(a);
    const int argc = (int)argv.size();
    argv.push_back(nullptr);
    double t0 = cpu_now();
    qk_ascii_main(argc, (char **)argv.data());
    sent[0] = cpu_now() - t0;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    sent[1] = ru.ru_maxrss / 1024.0;
  });
  if (child_answered(r, c)) r.boxes = count_boxes(out);
  return r;
}

/* The coefficients of the gp polynomial `expr` (ascending, decimal), or
 * none when gp is missing. */
static inline std::vector<std::string> gp_coefficients(const std::string &expr) {
  std::string out;
  std::vector<std::string> c;
  if (!gp_output("V=Vecrev(" + expr + "); for(i=1,#V,print(V[i]));\nquit;\n", &out)) return c;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
    if (nl > at) c.push_back(out.substr(at, nl - at));
  return c;
}

/* One run of a univariate host command (`UISOLE`, `UISOLEI`,
 * `UREFINEI`) through the C interface, as a host makes it: the kernel
 * initialised in a child killed after `limit` seconds, the engine on
 * (qk3_enable, as the program), the polynomial of coefficients c
 * (ascending) made of monomials, the search interval [a, b] of doubles
 * (infinities for infinite ends), set_qk_precisol(bits) (the default for
 * bits < 0). The CPU seconds of the command alone, peak MB, the roots
 * found or "ERROR: text". */
static inline ProgramRun run_host(const char *command, const std::vector<std::string> &c, double a, double b, long bits,
                                  int limit) {
  ProgramRun r;
  ChildRun k = run_in_child(limit, 3, [&](double *sent) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    bench_kernel_start();
    qk3_enable();
    if (bits >= 0) set_qk_precisol((int32_t)bits);
    qk_import_pol_str(qk_get_default_up(), c);
    qk_import_todo_interv_u_doubles(a, b);
    const double t0 = cpu_now();
    qk_run_algo(command);
    sent[0] = cpu_now() - t0;
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    sent[1] = ru.ru_maxrss / 1024.0;
    sent[2] = strcmp(qk_get_error(), "OK") == 0 ? (double)qk_export_list_vect_ibfr_nb(qk_get_default_sols_eqs()) : -1;
  });
  if (child_answered(r, k)) r.boxes = k.sent[2] < 0 ? "ERROR" : std::to_string((long)k.sent[2]);
  return r;
}

/* run_host, the least CPU time of three runs where the first took under
 * `again` seconds. */
static inline ProgramRun run_host_best(const char *command, const std::vector<std::string> &c, double a, double b,
                                       long bits, int limit, double again = 0.5) {
  ProgramRun r = run_host(command, c, a, b, bits, limit);
  for (int k = 0; k < 2 && r.timed() && r.sec < again; k++) {
    ProgramRun n = run_host(command, c, a, b, bits, limit);
    if (n.timed() && n.sec < r.sec) r.sec = n.sec;
  }
  return r;
}

/* One run of a host command on f (coefficients ascending) through the C
 * interface, in a child killed after `limit` seconds: the U commands on
 * f, the R commands on the RUR f, D = f', N = [T f'] (x = T); `interval`
 * imports the search interval; the engine on or off; set_qk_precisol(bits).
 * The CPU seconds of the command alone, or < 0 past the limit or on an
 * error. */
template <class Interval>
double run_host_on(const char *command, const std::vector<std::string> &f, Interval interval, bool engine, long bits,
                   int limit) {
  ChildRun c = run_in_child(limit, 2, [&](double *sent) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    bench_kernel_start();
    if (engine)
      qk3_enable();
    else
      qk3_disable();
    set_qk_precisol((int32_t)bits);
    if (command[0] == 'U') {
      qk_import_pol_str(qk_get_default_up(), f);
    } else {
      /* f' and T f' */
      std::vector<std::string> d, n = {"0"};
      for (size_t i = 1; i < f.size(); i++) {
        mpz_t z;
        mpz_init_set_str(z, f[i].c_str(), 10);
        mpz_mul_ui(z, z, (unsigned long)i);
        d.push_back(qk_str(z));
        n.push_back(qk_str(z));
        mpz_clear(z);
      }
      qk_import_pol_str(qk_get_default_rur_ext(), f);
      qk_import_pol_str(qk_get_default_rur_den(), d);
      sup_bz *N = qk_export_new_list_mon_upp_bz();
      qk_import_pol_str(N, n);
      qk_dappend_list_sup_bz(qk_get_default_rur_num_vars(), N);
    }
    interval();
    const double t0 = cpu_now();
    qk_run_algo(command);
    sent[0] = cpu_now() - t0;
    sent[1] = strcmp(qk_get_error(), "OK") == 0 ? (double)qk_export_list_vect_ibfr_nb(qk_get_default_sols_eqs_u()) : -1;
  });
  if (c.sent.size() < 2 || c.signal != 0 || c.sent[1] < 0) return -1;
  return c.sent[0];
}

/* run_host_on, the least of three runs where the first took under 0.5 s. */
template <class Interval>
double run_host_on_best(const char *command, const std::vector<std::string> &f, Interval interval, bool engine,
                        long bits, int limit) {
  double best = run_host_on(command, f, interval, engine, bits, limit);
  for (int k = 1; k < 3 && best >= 0 && best < 0.5; k++) {
    const double t = run_host_on(command, f, interval, engine, bits, limit);
    if (t >= 0 && t < best) best = t;
  }
  return best;
}

/* Removes the scratch directory and what is in it: a run killed at its
 * limit leaves the answer it was writing beside its path. */
static inline void remove_scratch(const std::string &dir) {
  if (DIR *d = opendir(dir.c_str())) {
    while (struct dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

/* run_program, the least CPU time of three runs where the first took
 * under `again` seconds (a longer one's noise is small beside it). */
static inline ProgramRun run_program_best(const std::string &action, const std::string &data, const std::string &out,
                                          long bits, int limit, double again = 0.5) {
  ProgramRun r = run_program(action, data, out, bits, limit);
  for (int k = 0; k < 2 && r.timed() && r.sec < again; k++) {
    ProgramRun a = run_program(action, data, out, bits, limit);
    if (a.timed() && a.sec < r.sec) r.sec = a.sec;
  }
  return r;
}

/* PARI/GP on a fresh call: `setup`, then `work` (which leaves the real
 * roots in R) timed once by gp's CPU timer in a new gp process, the
 * least of three processes, so that nothing a call leaves in gp (the
 * constants at the precision, the polynomial's data) serves the next.
 * Where that call is under `floor` seconds (the timer counts whole
 * milliseconds), the mean of calls repeated for 300 ms in the same
 * process, unless the first call less a millisecond is longer (a bound
 * below the fresh call either way); *repeated says the mean was taken.
 * work runs at `bits` (128 at least), doubled while it fails (a
 * denominator that vanished at the roots' precision) up to 16 times; *at
 * := the bits it ran at. Seconds, -1 past the limit, -2 on a failure;
 * *roots := the roots found. */
static inline double gp_fresh(const std::string &setup, const std::string &work, long bits, int limit, long *roots,
                              long *at, bool *repeated, double floor = 0.02) {
  const std::string prec = std::to_string(bits < 128 ? 128 : bits);
  /* the timed call is the first that does not fail */
  const std::string script =
      "default(parisizemax, 4000000000);\n" + setup + "; p=" + prec + "; default(realbitprecision, p);\n"
      "r = alarm(" + std::to_string(limit) + ", "
      "my(t = -1, ok = 0, m = -1); while(!ok && p <= 16*" + prec + ", gettime(); "
      "ok = !iferr(" + work + "; 0, E, if(errname(E) == \"e_ALARM\", error(E)); 1); "
      "t = gettime() / 1000.; if(!ok, p *= 2; default(realbitprecision, p))); "
      "if(ok && t < " + std::to_string(floor) + ", "
      "my(n=0, a=getabstime()); gettime(); until(getabstime() - a >= 300, " + work + "; n++); "
      "m = gettime() / n / 1000.); if(ok, [t, m], -2));\n"
      "if(type(r) == \"t_ERROR\", printf(\"-1 -1 0 0\\n\"), r == -2, printf(\"-2 -1 0 0\\n\"), "
      "printf(\"%.9f %.9f %d %d\\n\", r[1], r[2], #R, p));\nquit;\n";
  double best = -2;
  for (int k = 0; k < 3; k++) {
    std::string out;
    double t = -2, m = -1;
    long n = 0, p = 0;
    if (!gp_output(script, &out) || std::sscanf(out.c_str(), "%lf %lf %ld %ld", &t, &m, &n, &p) != 4) t = -2;
    if (t < 0) return best < 0 ? t : best;
    const bool mean = t < floor && m > t - 1e-3;
    const double s = mean ? m : t < floor ? t - 1e-3 : t;
    if (best < 0 || s < best) {
      best = s;
      *roots = n;
      *at = p;
      *repeated = mean;
    }
  }
  return best;
}

/* A time at a precision: seconds, or < 0 past the limit. */
struct TimedBits {
  long bits;
  double sec;
};

/* The worst ratio of a precision's time to a higher precision's over
 * rows in increasing bits (a timeout counts as the limit, and is never
 * the faster one): *slow and *fast := the two rows; 0 with fewer than two
 * timed rows. */
static inline double worst_inversion(const std::vector<TimedBits> &rows, int limit, TimedBits *slow,
                                     TimedBits *fast) {
  double worst = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    const double s = rows[i].sec < 0 ? limit : rows[i].sec;
    for (size_t j = i + 1; j < rows.size(); j++) {
      if (rows[j].sec < 0) continue;
      /* a floor of a millisecond: no ratio to a time the clock cannot tell */
      const double f = rows[j].sec > 1e-3 ? rows[j].sec : 1e-3;
      if (s / f > worst) {
        worst = s / f;
        *slow = rows[i];
        *fast = rows[j];
      }
    }
  }
  return worst;
}

#endif

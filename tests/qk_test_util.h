/* Small helpers shared by the tests. */
#ifndef QK_TEST_UTIL_H
#define QK_TEST_UTIL_H

#include <gmp.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_state.h"
#include "runtime/qk_asan.h"
#include "runtime/qkgc.h"
#include "runtime/qkout.h"

/* Catches a heap failure: the hook jumps back here with the code. */
struct HeapFailureTrap {
  static sigjmp_buf env;
  static void hook() { siglongjmp(env, (int)qkgc_abort_msg + 1); }
  qkgc_hook saved;
  HeapFailureTrap() : saved(qkgc_abort) { qkgc_abort = hook; }
  ~HeapFailureTrap() { qkgc_abort = saved; }
};

/* Code of the heap failure that f provokes, 0 when f returns. */
#define QK_HEAP_FAILURE_OF(stmt)                       \
  ([&]() -> int {                                      \
    HeapFailureTrap trap_;                             \
    int v_ = sigsetjmp(HeapFailureTrap::env, 1);       \
    if (v_ != 0) return v_ - 1;                        \
    stmt;                                              \
    return 0;                                          \
  }())

/* The periodic check of both heaps due at their next allocation of the
 * kernel's own. */
inline void qk_heap_checks_due() {
  for (qk_heap *h : {qk_default_heap, qk_temp_heap}) h->nalloc = h->period + 1;
}

/* Makes the kernel's next heap operation fail as an exhausted heap does:
 * an interrupt point (the periodic check of a kernel allocation, a new
 * page, a mark, a collection) through the host's interrupt check that
 * the heaps call there, or an allocation of GMP's or MPFR's, which meets
 * no interrupt point, through the functions that BracketDepth's push
 * puts in force while armed. An entry meets the failure it meets when
 * memory runs out. */
struct NextHeapOperationFails {
  inline static bool armed = false;
  static void check() {
    if (!armed) return;
    armed = false;
    qkgc_fail(QK_GC_PAGE_ALLOC);
  }
  static void *gmp_alloc(size_t n) {
    check();
    return QK_gmpalloc(n);
  }
  static void *gmp_realloc(void *p, size_t o, size_t n) {
    check();
    return QK_gmprealloc(p, o, n);
  }
  static void arm() {
    set_qk_check_interrupt(check);
    qk_heap_checks_due();
    armed = true;
  }
};

/* The host's bracket hooks, counting how deep each stands: both 0 when
 * every push was popped. */
struct BracketDepth {
  inline static int gmp = 0, error = 0;
  static void push_gmp(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
    gmp++;
    default_push_gmp_alloc_fnct(a, r, f);
    void (*now)(void *, size_t);
    mp_get_memory_functions(nullptr, nullptr, &now);
    if (NextHeapOperationFails::armed && now == QK_gmpfree)
      mp_set_memory_functions(NextHeapOperationFails::gmp_alloc, NextHeapOperationFails::gmp_realloc, now);
  }
  static void pop_gmp() {
    gmp--;
    default_pop_gmp_alloc_fnct();
  }
  static void push_error(void *) { error++; }
  static void pop_error() { error--; }
  static void install() {
    set_push_gmp_alloc_fnct(push_gmp);
    set_pop_gmp_alloc_fnct(pop_gmp);
    set_push_error_fnct(push_error);
    set_pop_error_fnct(pop_error);
  }
  static bool balanced() { return gmp == 0 && error == 0 && qk_bracket_depth() == 0; }
};

/* Runs body as the compute step of a command, in the kernel's protected
 * run; qk_error tells how it ended. */
void qk_test_run_compute(void (*body)(void));

/* Runs body as a command and returns the kernel's error text ("OK" when
 * it returned); *engine_error gets the engine's last error message. */
std::string engine_failure_of(void (*body)(void), std::string *engine_error = nullptr);

/* Collects everything written through QK_OUTFILE while alive. */
struct OutputCapture {
  static std::string text;
  static int capture(FILE *, const char *format, ...) __attribute__((format(printf, 2, 3)));
  qk_outfile_fn saved;
  OutputCapture() : saved(QK_OUTFILE) {
    text.clear();
    QK_OUTFILE = capture;
  }
  ~OutputCapture() { QK_OUTFILE = saved; }
};

/* Text written to a temporary stream by f. */
template <class F>
std::string written_by(F f) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *s = open_memstream(&buf, &len);
  f(s);
  fclose(s);
  std::string out(buf, len);
  free(buf);
  return out;
}

/* Text written on QK_STDERR while f runs. */
template <class F>
std::string stderr_written_by(F f) {
  FILE *saved = QK_STDERR;
  std::string out = written_by([&](FILE *s) {
    QK_STDERR = s;
    f();
  });
  QK_STDERR = saved;
  return out;
}

/* Decimal text of an integer, its buffer handed back to GMP. */
inline std::string qk_str(const __mpz_struct *z) {
  char *t = mpz_get_str(nullptr, 10, z);
  std::string s(t);
  void (*freefunc)(void *, size_t);
  mp_get_memory_functions(NULL, NULL, &freefunc);
  freefunc(t, strlen(t) + 1);
  return s;
}

/* Whether a program of that name is on the path. */
inline bool qk_have(const std::string &program) {
  return system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

/* Feeds a script to a command through a temporary file and returns what
 * the command prints; *status gets its exit status, -1 when the script
 * could not be written or the command not started. */
inline std::string qk_run_script(const std::string &command, const std::string &script,
                                 int *status = nullptr) {
  if (status) *status = -1;
  char path[] = "/tmp/qk_script_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  bool written = write(fd, script.data(), script.size()) == (ssize_t)script.size();
  close(fd);
  std::string out;
  FILE *p = written ? popen((command + " < " + path).c_str(), "r") : NULL;
  if (p != NULL) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    int rc = pclose(p);
    if (status) *status = rc;
  }
  unlink(path);
  return out;
}

/* The non-empty lines of a text. */
inline std::vector<std::string> qk_lines(const std::string &text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    if (!l.empty()) v.push_back(l);
  return v;
}

/* The entries of a vector as GP prints it, "[a, b, c]", spaces dropped. */
inline std::vector<std::string> qk_gp_vector(const std::string &line) {
  std::vector<std::string> c;
  std::string t;
  for (char ch : line) {
    if (ch == '[' || ch == ']' || ch == ' ') continue;
    if (ch == ',') {
      c.push_back(t);
      t.clear();
    } else {
      t.push_back(ch);
    }
  }
  if (!t.empty()) c.push_back(t);
  return c;
}

inline bool qk_have_gp() { return qk_have("gp"); }

/* Appends to S the terms of the coefficients a (decimal, constant
 * first), through the host's imports, as a host builds a polynomial. */
inline void qk_import_pol_str(sup_bz *S, const std::vector<std::string> &a) {
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i] == "0") continue;
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_str(z, a[i].c_str());
    mon_upp_bz *m = qk_export_new_mon_upp_bz();
    qk_dset_mon_upp_bz(m, z, (u32)i);
    qk_dappend_list_mon_upp_bz(S, m);
  }
}

/* The default univariate polynomial := P, its constraints := C, from
 * their coefficients as qk_import_pol_str reads them. */
inline void qk_import_up_str(const std::vector<std::string> &P,
                             const std::vector<std::vector<std::string>> &C) {
  qk_import_pol_str(qk_get_default_up(), P);
  for (const auto &c : C) {
    sup_bz *S = qk_export_new_list_mon_upp_bz();
    qk_import_pol_str(S, c);
    qk_dappend_list_sup_bz(qk_get_default_ineqs_u(), S);
  }
}

/* Bytes GMP asks of its allocator while alive: every allocation and the
 * new size of every reallocation. On the kernel's heaps nothing goes back
 * before a collection, so this is what a computation leaves there, and a
 * measure of its work that does not depend on the machine. */
struct GmpBytesCounter {
  inline static size_t bytes = 0;
  inline static void *(*alloc_next)(size_t);
  inline static void *(*realloc_next)(void *, size_t, size_t);
  void (*free_next)(void *, size_t);
  static void *counted_alloc(size_t n) {
    bytes += n;
    return alloc_next(n);
  }
  static void *counted_realloc(void *p, size_t old_size, size_t n) {
    bytes += n;
    return realloc_next(p, old_size, n);
  }
  GmpBytesCounter() {
    mp_get_memory_functions(&alloc_next, &realloc_next, &free_next);
    mp_set_memory_functions(counted_alloc, counted_realloc, free_next);
    bytes = 0;
  }
  ~GmpBytesCounter() { mp_set_memory_functions(alloc_next, realloc_next, free_next); }
};

/* A field of /proc/self/status in kB ("VmRSS", "VmHWM"), -1 when absent. */
inline long qk_status_kb(const char *field) {
  FILE *f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f) != nullptr)
    if (strncmp(line, field, n) == 0 && line[n] == ':') kb = atol(line + n + 1);
  fclose(f);
  return kb;
}

/* Runs child(fd) in a child process that writes what it reports to fd,
 * then ends (status 0 when child returned true); returns the pipe's read
 * end, -1 when there is none, and *pid the child. */
template <class Child>
int qk_fork_reporter(Child child, pid_t *pid) {
  int fd[2];
  if (pipe(fd) != 0) return -1;
  fflush(nullptr);
  *pid = fork();
  if (*pid == 0) {
    close(fd[0]);
    _exit(child(fd[1]) ? 0 : 1);
  }
  close(fd[1]);
  return fd[0];
}

/* Runs run() then check(report) in a child process, from emptied heaps,
 * under a 2 GB cap on the address space (not under the sanitizer, whose
 * shadow needs more): report[0 .. n-1] is what check wrote, report[n]
 * the megabytes the peak resident memory grew by while run ran. False
 * when the child wrote no report; *status its exit status. */
template <class Run, class Check>
bool qk_child_report(Run run, Check check, long *report, size_t n, int *status) {
  const ssize_t size = (ssize_t)((n + 1) * sizeof(long));
  pid_t pid = -1;
  int fd = qk_fork_reporter(
      [&](int w) {
#if !defined(QK_ASAN)
        struct rlimit lim = {(rlim_t)2 << 30, (rlim_t)2 << 30};
        setrlimit(RLIMIT_AS, &lim);
#endif
        /* the heaps' pages mapped apart, so that what they give back
         * leaves the process; the peak restarts here, the heaps emptied
         * (a child inherits its parent's) */
        qk_reset_all();
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 1 << 17);
        malloc_trim(0);
#endif
        FILE *cr = fopen("/proc/self/clear_refs", "w");
        bool own_peak = cr != nullptr && fputs("5", cr) >= 0;
        if (cr != nullptr) own_peak = fclose(cr) == 0 && own_peak;
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        long rss0 = own_peak ? qk_status_kb("VmRSS") : ru.ru_maxrss;
        run();
        getrusage(RUSAGE_SELF, &ru);
        std::vector<long> out(n + 1, 0);
        out[n] = ((own_peak ? qk_status_kb("VmHWM") : ru.ru_maxrss) - rss0) / 1024;
        check(out.data());
        return write(w, out.data(), (size_t)size) == size;
      },
      &pid);
  if (fd < 0) return false;
  ssize_t rd = read(fd, report, (size_t)size);
  close(fd);
  *status = 0;
  waitpid(pid, status, 0);
  return rd == size;
}

/* What command prints for a script, from its first of at most tries
 * runs that answered: ended with status 0 and printed something (a run
 * that could not start on a loaded machine, or was killed, did not);
 * *answered tells whether one did. */
inline std::string qk_script_answer(const std::string &command, const std::string &script, int tries,
                                    bool *answered) {
  std::string out;
  *answered = false;
  for (int t = 0; t < tries && !*answered; t++) {
    if (t > 0) sleep(1);
    int status = -1;
    out = qk_run_script(command, script, &status);
    *answered = status == 0 && !out.empty();
  }
  return out;
}

/* A script's answer, asked once per process (from the test's own thread):
 * an answer does not change, and a start of an oracle costs more than
 * most checks. A failed answer is tried again and never kept. */
inline std::string qk_script_once(const std::string &command, const std::string &script) {
  static std::map<std::pair<std::string, std::string>, std::string> answers;
  const auto key = std::make_pair(command, script);
  auto it = answers.find(key);
  if (it != answers.end()) return it->second;
  bool answered = false;
  const std::string out = qk_script_answer(command, script, 3, &answered);
  if (answered) answers.emplace(key, out);
  return out;
}

/* Runs a GP script and returns what it prints. */
inline std::string qk_gp(const std::string &script) { return qk_run_script("gp -q -f", script); }

/* GP's output for a script, asked once per process (qk_script_once). */
inline std::string qk_gp_once(const std::string &script) { return qk_script_once("gp -q -f", script); }

#endif

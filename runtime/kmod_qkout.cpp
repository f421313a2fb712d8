/* Output channel, messages, CPU clock, information lines, banner. */
#include "qkout.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "qkerror.h"
#include "qkfail.h"

qk_outfile_fn QK_OUTFILE = QK_OUTFILE_QK;
FILE *QK_STDERR = NULL;
i32 alg_verb = 0;
i32 time_verb = 0;
u32 qk_warning_on = 0;
void (*qk_check_interrupt)(void) = default_qk_check_interrupt;
char *qkpath = NULL;

// Baselines for the CPU clock: ruseinit and meminit are set by init_infos, ruselast and memlast
// move to each new sample, and rusetmp and memtmp hold the latest sample, which every report
// reads.
struct rusage ruseinit, ruselast, rusetmp;
u64 meminit, memlast, memtmp;

qk_verbosity qk_verbosity_now(void) {
  qk_verbosity v = {alg_verb, time_verb};
  return v;
}

void qk_verbosity_set(qk_verbosity v) {
  alg_verb = v.alg;
  time_verb = v.time;
}

// Returns the pair in force before muting, so that the caller can restore it with
// qk_verbosity_set; algorithm output is always silenced, timings only when times is nonzero.
qk_verbosity qk_verbosity_mute(int times) {
  const qk_verbosity v = qk_verbosity_now();
  alg_verb = 0;
  if (times) time_verb = 0;
  return v;
}

int QK_OUTFILE_QK(FILE *stream, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stream, format, ap);
  va_end(ap);
  // Each call is flushed at once, so the result is fflush's: 0, or EOF when the flush fails.
  return fflush(stream);
}

/* Formats into a C-allocated text, since QK_OUTFILE takes no va_list. */
static char *qk_vformat(const char *format, va_list ap) {
  // The first vsnprintf only measures and uses up its list, so it works on a copy and leaves ap
  // for the real write; "x=%d" with 42 measures 4 and allocates 5 bytes.
  va_list aq;
  va_copy(aq, ap);
  int n = vsnprintf(NULL, 0, format, aq);
  va_end(aq);
  // A formatting failure leaves a one-byte buffer instead of a negative size.
  if (n < 0) n = 0;
  char *s = (char *)malloc((size_t)n + 1);
  if (s == NULL) return NULL;
  vsnprintf(s, (size_t)n + 1, format, ap);
  return s;
}

static void qk_emit(const char *prefix, const char *format, va_list ap, const char *suffix) {
  char *s = qk_vformat(format, ap);
  // The formatted text goes in as a %s argument, so any "%" it holds is printed as it is; if
  // allocation failed, the raw format is printed unformatted.
  QK_OUTFILE(QK_STDERR, "%s%s%s", prefix, s ? s : format, suffix);
  free(s);
}

void QK_FATAL_ERROR(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  qk_emit("Fatal Error (QK) : ", format, ap, "\n");
  va_end(ap);
  // Flushed before qk_fail_run so that the message is out before the failure is handled.
  if (QK_STDERR) fflush(QK_STDERR);
  /* A host survives: under a recovery point the failure becomes the
   * error text of the command or the entry. */
  qk_fail_run(QK_FAIL_FATAL);
}

void QK_WARNING(const char *format, ...) {
  if (!qk_warning_on) return;
  va_list ap;
  va_start(ap, format);
  qk_emit("WARNING (QK) : ", format, ap, "\n");
  va_end(ap);
}

void QK_MESSAGE(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  qk_emit("", format, ap, "");
  va_end(ap);
}

void default_qk_check_interrupt(void) {}

void qk_not_defined(const char *name) {
  fprintf(QK_STDERR, "Fata Error (QK) : function %s not defined\n", name);
  fflush(QK_STDERR);
}

void qk_not_implemented(const char *signature) {
  fprintf(QK_STDERR, "Fata Error (QK) : function %s not implemented\n", signature);
  fflush(QK_STDERR);
}

/* ------------------------------------------------------------ CPU clock */

static f32 tv_diff(struct timeval a, struct timeval b) {
  // The microsecond difference may be negative and borrows from the seconds: from 1 s 900000 us to
  // 3 s 100000 us gives 2 + (-0.8) = 1.2.
  return (f32)(b.tv_sec - a.tv_sec) + (f32)(b.tv_usec - a.tv_usec) / 1000000.0f;
}

f32 qk_u_cpu(struct rusage start, struct rusage end) { return tv_diff(start.ru_utime, end.ru_utime); }
f32 qk_s_cpu(struct rusage start, struct rusage end) { return tv_diff(start.ru_stime, end.ru_stime); }

/* The memory figure: the peak resident size, in bytes. */
static u64 qk_mem_figure(void) {
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  // ru_maxrss is a peak, so later figures never fall below earlier ones and the differences
  // printed below never go negative.
  return (u64)r.ru_maxrss * 1024;
}

static void sample_now(void) { getrusage(RUSAGE_SELF, &rusetmp); }

// Both baselines start at the same sample, so the first "since last info" figures equal the "since
// start" ones.
void init_infos(void) {
  getrusage(RUSAGE_SELF, &ruseinit);
  meminit = qk_mem_figure();
  ruselast = ruseinit;
  memlast = meminit;
}

f32 qk_timediff(void) {
  sample_now();
  return qk_u_cpu(ruseinit, rusetmp) + qk_s_cpu(ruseinit, rusetmp);
}

void print_infos(const char *label) {
  memtmp = qk_mem_figure();
  sample_now();
  // Printing needs both verbosities above zero, but the sample is taken and the baselines are
  // moved either way.
  if (time_verb > 0 && alg_verb > 0) {
    f32 u = qk_u_cpu(ruseinit, rusetmp), s = qk_s_cpu(ruseinit, rusetmp);
    QK_OUTFILE(QK_STDERR, "\nInfos : ");
    QK_OUTFILE(QK_STDERR, "%s", label);
    QK_OUTFILE(QK_STDERR, "\n");
    QK_OUTFILE(QK_STDERR, "Since start :\t\t");
    QK_OUTFILE(QK_STDERR, "%.6f(u),%.6f(s),%.6f(t),%lu(Kb)\n", u, s, u + s,
               (unsigned long)((memtmp - meminit) >> 10));
    u = qk_u_cpu(ruselast, rusetmp);
    s = qk_s_cpu(ruselast, rusetmp);
    QK_OUTFILE(QK_STDERR, "Since last info :\t");
    QK_OUTFILE(QK_STDERR, "%.6f(u),%.6f(s),%.6f(t),%lu(Kb) \n", u, s, u + s,
               (unsigned long)((memtmp - memlast) >> 10));
  }
  // The next "since last info" counts from this call, whether or not anything was printed.
  ruselast = rusetmp;
  memlast = memtmp;
}

void print_infos_time(void) {
  if (alg_verb <= 0) return;
  // Takes no sample of its own: it reports rusetmp as left by the latest print_infos, qk_timediff
  // or comment call.
  f32 u = qk_u_cpu(ruseinit, rusetmp), s = qk_s_cpu(ruseinit, rusetmp);
  QK_OUTFILE(QK_STDERR, "\tSince start:");
  QK_OUTFILE(QK_STDERR, "\tuser: %.6f \tsys: %.6f  \ttot: %.6f \n", u, s, u + s);
  u = qk_u_cpu(ruselast, rusetmp);
  s = qk_s_cpu(ruselast, rusetmp);
  QK_OUTFILE(QK_STDERR, "\tSince last info:");
  QK_OUTFILE(QK_STDERR, "\tuser: %.6f \tsys: %.6f  \ttot: %.6f \n", u, s, u + s);
}

void print_infos_memory(void) {
  if (alg_verb <= 0) return;
  QK_OUTFILE(QK_STDERR, "Memory infos(in Kbyte):");
  // Shifting by 10 turns bytes into kilobytes, as the heading says.
  QK_OUTFILE(QK_STDERR, "\tSince start: %lu \n", (unsigned long)((memtmp - meminit) >> 10));
  QK_OUTFILE(QK_STDERR, "\tSince last info: %lu \n", (unsigned long)((memtmp - memlast) >> 10));
}

void print_comment_infos(const char *label, FILE *stream) {
  memtmp = qk_mem_figure();
  sample_now();
  if (time_verb > 0) {
    f32 u = qk_u_cpu(ruseinit, rusetmp), s = qk_s_cpu(ruseinit, rusetmp);
    QK_OUTFILE(stream, "#C %s\n", label);
    QK_OUTFILE(stream, "#C User Time : %.6f, System Time : %.6f, Total Time : %.6f\n", u, s, u + s);
  }
  ruselast = rusetmp;
  memlast = memtmp;
}

// Reports, and returns, the CPU seconds since the previous sample, even when time_verb silences
// the line.
f32 print_comment_infos2(const char *label, FILE *stream) {
  memtmp = qk_mem_figure();
  sample_now();
  f32 u = qk_u_cpu(ruselast, rusetmp), s = qk_s_cpu(ruselast, rusetmp);
  if (time_verb > 0) {
    // Pads the label to 30 columns: a 12-character label gets 18 spaces, so the colons of
    // successive lines line up.
    int pad = 30 - (int)strlen(label);
    QK_OUTFILE(stream, "#C %s%*s: %.6f (user) + %.6f (sys) = %.6f (tot)\n", label, pad > 0 ? pad : 0, "",
               u, s, u + s);
  }
  ruselast = rusetmp;
  memlast = memtmp;
  return u + s;
}

f32 comment_infos(const char *label) { return print_comment_infos2(label, QK_STDERR); }

void comment_ui(const char *label, u32 n) { QK_OUTFILE(QK_STDERR, "#C %s %d\n", label, (int)n); }

void print_comment_infos3(const char *label, u32 n, FILE *stream) {
  QK_OUTFILE(stream, "#C %s : %d \n", label, (int)n);
}

/* --------------------------------------------------------------- banner */

#define QK_STARS "#C ********************************************\n"

/* The version comes from the build (the project's version in CMake),
 * which also writes it into qkkernel.pc. */
#if !defined(QK_VERSION_MAJOR) || !defined(QK_VERSION_MINOR) || !defined(QK_VERSION_PATCH) || \
    !defined(QK_VERSION_BUILD)
#error "QK_VERSION_MAJOR, _MINOR, _PATCH and _BUILD come from the build"
#endif

void qk_version(FILE *stream) {
  QK_OUTFILE(stream, QK_STARS);
  QK_OUTFILE(stream, "#C QK version %d.%d.%d build %d\n", QK_VERSION_MAJOR, QK_VERSION_MINOR, QK_VERSION_PATCH,
             QK_VERSION_BUILD);
  QK_OUTFILE(stream, "#C Exact real-root solver kernel\n");
  QK_OUTFILE(stream, "#C Contact : the maintainers of this project\n");
  QK_OUTFILE(stream, QK_STARS);
}

void set_to_path(char *path) {
  QK_MESSAGE("\n PATH : %s \n", qkpath ? qkpath : "(unset)");
  // Truncates path just after its last "/", keeping the slash: "/a/b/c" becomes "/a/b/", a path
  // ending in "/" is left as it is, and one with no "/" becomes empty; qkpath itself is not
  // changed.
  char *slash = strrchr(path, '/');
  if (slash == NULL)
    path[0] = '\0';
  else if (slash[1] != '\0')
    slash[1] = '\0';
  QK_MESSAGE("\n PATH : %s \n", qkpath ? qkpath : "(unset)");
}

/* Output channel, messages, CPU clock, information lines, banner. */
#ifndef QKOUT_H
#define QKOUT_H

#include <stdio.h>
#include <sys/resource.h>

#include "qk_types.h"

QK_BEGIN_DECLS

typedef int (*qk_outfile_fn)(FILE *stream, const char *format, ...);

extern qk_outfile_fn QK_OUTFILE;
extern FILE *QK_STDERR;
extern i32 alg_verb;
extern i32 time_verb;
extern u32 qk_warning_on;
extern void (*qk_check_interrupt)(void);
extern char *qkpath;

extern struct rusage ruseinit, ruselast, rusetmp;
extern u64 meminit, memlast, memtmp;

int QK_OUTFILE_QK(FILE *stream, const char *format, ...) QK_PRINTF(2, 3);
void QK_FATAL_ERROR(const char *format, ...) QK_PRINTF(1, 2) QK_NORETURN;
void QK_WARNING(const char *format, ...) QK_PRINTF(1, 2);
void QK_MESSAGE(const char *format, ...) QK_PRINTF(1, 2);
void default_qk_check_interrupt(void);

/* The lines of operations a domain lacks: written with fprintf on
 * QK_STDERR and flushed. */
void qk_not_defined(const char *name);
void qk_not_implemented(const char *signature);

f32 qk_u_cpu(struct rusage start, struct rusage end);
f32 qk_s_cpu(struct rusage start, struct rusage end);
void init_infos(void);
f32 qk_timediff(void);
void print_infos(const char *label);
void print_infos_time(void);
void print_infos_memory(void);
void print_comment_infos(const char *label, FILE *stream);
f32 print_comment_infos2(const char *label, FILE *stream);
f32 comment_infos(const char *label);
void comment_ui(const char *label, u32 n);
void print_comment_infos3(const char *label, u32 n, FILE *stream);

void qk_version(FILE *stream);
void set_to_path(char *path);

/* The verbosity in force: the algorithm's trace (alg_verb) and the time
 * marks (time_verb). */
typedef struct {
  i32 alg;
  i32 time;
} qk_verbosity;

qk_verbosity qk_verbosity_now(void);
void qk_verbosity_set(qk_verbosity v);
/* Opens a quiet stretch: the trace silenced, the time marks too when
 * times is set; returns what was in force, which qk_verbosity_set puts
 * back when the stretch ends. A failure that leaves the stretch jumps
 * over that call: the protected run (qk_protect) puts back the verbosity
 * it found, as it closes the brackets opened under it. */
qk_verbosity qk_verbosity_mute(int times);

QK_END_DECLS

#ifdef __cplusplus
#include <type_traits>

#include "qkhost.h"

/* The output function and the interrupt check are the host's: every call
 * of either goes through qk_host_call, with the host's GMP functions in
 * force (the names alone, as in QK_OUTFILE = f, are the hooks). */
#define QK_OUTFILE(...) qk_host_call(QK_OUTFILE, __VA_ARGS__)
#define qk_check_interrupt() qk_host_call(qk_check_interrupt)

/* body() in a quiet stretch (qk_verbosity_mute(times)), and its value:
 * the verbosity is put back when body returns, by a plain call (no
 * destructor, which a failure's jump would skip), and by the protected
 * run when a failure leaves body. */
template <class F>
auto qk_quiet(int times, F body) -> decltype(body()) {
  static_assert(std::is_trivially_destructible<F>::value, "a failure jumps over the body");
  const qk_verbosity saved = qk_verbosity_mute(times);
  if constexpr (std::is_void<decltype(body())>::value) {
    body();
    qk_verbosity_set(saved);
  } else {
    auto value = body();
    qk_verbosity_set(saved);
    return value;
  }
}
#endif

#endif

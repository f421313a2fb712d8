/* Engine runtime. */
#include "qk3_runtime.h"

#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// Heap table indexed by heap number. Every qkgc_* wrapper below looks up its heap here without
// checking the index, so qkgc_init_gc must run first and h must be below QK_NB_HEAPS.
qk_heap *tab_heaps[QK_NB_HEAPS];
// Shared default session; qk3_internal_init sets its heap to 0, so session allocations go to the
// default heap.
qk3_session qk3_default_session = {0};

// The four output streams; qk3_set_default_io_files points all of them at stderr.
FILE *QK3_STDERR, *QK3_STDINFO, *QK3_STDOUT, *QK3_STDDEBUG;
// Per-channel writers, each taking one finished text; qk3_set_io_basic sends all four through
// QK3_IO_BUF_2_FILE.
qk3_text_writer QK3_IO_BUF_2_STDERR, QK3_IO_BUF_2_STDINFO, QK3_IO_BUF_2_STDOUT, QK3_IO_BUF_2_STDDEBUG;
qk3_file_writer QK3_IO_BUF_2_FILE;

// Shared formatting buffer, filled by qk3_vwrite under qk3_io_lock and also handed out by
// qk3_get_io_buf_ptr.
char qk3_buf_io[QK3_IO_BUF_SIZE];
// Last error text kept by QK3_OUT_ERROR; qk3_release_messages and qk3_get_io_err_ptr read it.
char qk3_buf_err[QK3_ERR_BUF_SIZE];
// A message of level n passes only when n <= the level, so with the default 1, levels 0 and 1 are
// written and level 2 is dropped.
u32 qk3_verbose_level = 1, qk3_debug_level = 1;
// CPU-time origin for qk3_timediff, reset by qk3_init_time.
struct rusage qk3_time_origin;
u32 qk3_nb_threads = 1;

// Allocation functions for results handed back to the caller; qk3_public_mz allocates its output
// array through qk3_usr_alloc.
void *(*qk3_usr_alloc)(size_t) = malloc;
void *(*qk3_usr_realloc)(void *, size_t) = realloc;
void (*qk3_usr_free)(void *) = free;
// GMP functions of the caller, saved by qk3_public_mz while it runs GMP on heap 0 and restored
// before the result is copied.
qk3_alloc_fn qk3_gmp_usr_alloc = NULL;
qk3_realloc_fn qk3_gmp_usr_realloc = NULL;
qk3_free_fn qk3_gmp_usr_free = NULL;

/* ----------------------------------------------------- heaps by index */

void qkgc_init_gc(void) {
  // Slots 0 and 1 hold the default and temporary heaps; the loop fills slots from 2 upward with
  // _qk_global_heaps at the same index.
  tab_heaps[0] = qk_default_heap;
  tab_heaps[1] = qk_temp_heap;
  for (int i = 2; i < QK_NB_HEAPS; i++) tab_heaps[i] = &_qk_global_heaps[i];
}

void *qkgc_alloc(u64 n, i32 h) { return qk_alloc(n, tab_heaps[h]); }
void *qkgc_realloc(void *p, i32 o, u64 n, i32 h) { return qk_realloc(p, o, n, tab_heaps[h]); }
void qkgc_mark_heap(i32 h) { mark_heap(tab_heaps[h]); }
qk_heap *qkgc_unmark_heap(i32 h) { return unmark_heap(tab_heaps[h]); }
void qkgc_collecte_heap(i32 h) { collecte_heap(tab_heaps[h]); }
void qkgc_set_object(i32 h, void *slot, u32 size, u32 offset) { set_object(tab_heaps[h], slot, size, offset); }
void qkgc_init_heap(i32 h) { init_qk_heap(tab_heaps[h]); }
void qkgc_infos_heap(i32 h) { infos_heap(tab_heaps[h]); }

/* ------------------------------------------------------------ channels */

/* Bounded: a longer text is cut at the buffer's end. Worker threads
 * share the buffer: one message at a time is formatted and written. */
static pthread_mutex_t qk3_io_lock = PTHREAD_MUTEX_INITIALIZER;

/* While held (qk3_hold_messages) nothing is written; an error text is
 * kept all the same, for qk3_release_messages. */
static int qk3_held, qk3_held_error;

/* Set while this thread holds the lock to write a message: a writer of
 * the host's that left it by a jump left the lock held. */
static thread_local int qk3_io_writing = 0;

// Call this after a jump out of a writer: it releases the lock only if this thread was writing,
// and does nothing otherwise.
void qk3_io_abandon(void) {
  if (!qk3_io_writing) return;
  qk3_io_writing = 0;
  pthread_mutex_unlock(&qk3_io_lock);
}

// Formats and writes one message under the lock. While messages are held, only error texts are
// formatted, and nothing reaches the writer.
static void qk3_vwrite(qk3_text_writer *writer, int keep_error, const char *format, va_list ap) {
  pthread_mutex_lock(&qk3_io_lock);
  qk3_io_writing = 1;
  // vsnprintf cuts a long text to fit the buffer.
  if (!qk3_held || keep_error) vsnprintf(qk3_buf_io, sizeof qk3_buf_io, format, ap);
  if (keep_error) {
    // Copies at most QK3_ERR_BUF_SIZE - 1 bytes. For example, with a 256-byte error buffer, a
    // 300-character text keeps its first 255 characters.
    size_t n = strnlen(qk3_buf_io, sizeof qk3_buf_err - 1);
    memcpy(qk3_buf_err, qk3_buf_io, n);
    qk3_buf_err[n] = '\0';
    // Records whether this error arrived during a hold, which qk3_release_messages checks.
    qk3_held_error = qk3_held;
  }
  // The writer runs with the lock held, and the lock is not recursive, so a writer must not call
  // these output functions itself.
  if (!qk3_held) (*writer)(qk3_buf_io);
  qk3_io_writing = 0;
  pthread_mutex_unlock(&qk3_io_lock);
}

// Clearing qk3_held_error means only errors raised after this hold count at release.
void qk3_hold_messages(void) {
  pthread_mutex_lock(&qk3_io_lock);
  qk3_held = 1;
  qk3_held_error = 0;
  pthread_mutex_unlock(&qk3_io_lock);
}

// Writes the kept error only if the run failed and an error came during the hold. Each error
// overwrites qk3_buf_err, so only the last one is written.
void qk3_release_messages(int failed) {
  pthread_mutex_lock(&qk3_io_lock);
  if (qk3_held && failed && qk3_held_error) QK3_IO_BUF_2_STDERR(qk3_buf_err);
  qk3_held = qk3_held_error = 0;
  pthread_mutex_unlock(&qk3_io_lock);
}

void QK3_OUT(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  qk3_vwrite(&QK3_IO_BUF_2_STDOUT, 0, format, ap);
  va_end(ap);
}

// The level test comes before any formatting. For example, with verbose level 1, a level-2 call
// returns at once.
void QK3_OUT_INFO(u32 level, const char *format, ...) {
  if (level > qk3_verbose_level) return;
  va_list ap;
  va_start(ap, format);
  qk3_vwrite(&QK3_IO_BUF_2_STDINFO, 0, format, ap);
  va_end(ap);
}

void QK3_OUT_DEBUG(u32 level, const char *format, ...) {
  if (level > qk3_debug_level) return;
  va_list ap;
  va_start(ap, format);
  qk3_vwrite(&QK3_IO_BUF_2_STDDEBUG, 0, format, ap);
  va_end(ap);
}

// Errors go through keep_error, so they are both written and kept in qk3_buf_err.
void QK3_OUT_ERROR(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  qk3_vwrite(&QK3_IO_BUF_2_STDERR, 1, format, ap);
  va_end(ap);
}

// Flushes after every text so it appears at once, even on a buffered stream.
void INTERNAL_QK3_IO_BUF_2_FILE(FILE *stream, const char *text) {
  fputs(text, stream);
  fflush(stream);
}
void INTERNAL_QK3_IO_BUF_2_STDERR(const char *text) { QK3_IO_BUF_2_FILE(QK3_STDERR, text); }
void INTERNAL_QK3_IO_BUF_2_STDINFO(const char *text) { QK3_IO_BUF_2_FILE(QK3_STDINFO, text); }
void INTERNAL_QK3_IO_BUF_2_STDOUT(const char *text) { QK3_IO_BUF_2_FILE(QK3_STDOUT, text); }
void INTERNAL_QK3_IO_BUF_2_STDDEBUG(const char *text) { QK3_IO_BUF_2_FILE(QK3_STDDEBUG, text); }

void qk3_set_default_io_files(void) { QK3_STDERR = QK3_STDINFO = QK3_STDOUT = QK3_STDDEBUG = stderr; }

// Resets all four streams to stderr and routes every channel through fn.
void qk3_set_io_basic(qk3_file_writer fn) {
  qk3_set_default_io_files();
  QK3_IO_BUF_2_FILE = fn;
  QK3_IO_BUF_2_STDERR = INTERNAL_QK3_IO_BUF_2_STDERR;
  QK3_IO_BUF_2_STDINFO = INTERNAL_QK3_IO_BUF_2_STDINFO;
  QK3_IO_BUF_2_STDOUT = INTERNAL_QK3_IO_BUF_2_STDOUT;
  QK3_IO_BUF_2_STDDEBUG = INTERNAL_QK3_IO_BUF_2_STDDEBUG;
}

void qk3_set_default_io(void) { qk3_set_io_basic(INTERNAL_QK3_IO_BUF_2_FILE); }

void qk3_set_verbose_level(u32 n) { qk3_verbose_level = n; }
// Returns the new level.
u32 qk3_set_debug_level(u32 n) { return qk3_debug_level = n; }
char *qk3_get_io_buf_ptr(void) { return qk3_buf_io; }
char *qk3_get_io_err_ptr(void) { return qk3_buf_err; }
// Clears the kept error text only; the hold flags are left as they are.
void qk3_reset_error(void) { qk3_buf_err[0] = '\0'; }

/* --------------------------------------------------------------- clock */

void qk3_init_time(void) { getrusage(RUSAGE_SELF, &qk3_time_origin); }

// Returns the difference in seconds. A negative microsecond part is absorbed by the seconds: t1 =
// 2 s 100 µs and t0 = 1 s 900000 µs give -0.8 + 1 = 0.2.
static f32 tv_diff(struct timeval t1, struct timeval t0) {
  return (f32)(t1.tv_usec - t0.tv_usec) / 1e6f + (f32)(t1.tv_sec - t0.tv_sec);
}
f32 qk3_u_cpu(struct rusage t1, struct rusage t0) { return tv_diff(t1.ru_utime, t0.ru_utime); }
f32 qk3_s_cpu(struct rusage t1, struct rusage t0) { return tv_diff(t1.ru_stime, t0.ru_stime); }

// User plus system CPU time since qk3_init_time.
f32 qk3_timediff(void) {
  struct rusage now;
  getrusage(RUSAGE_SELF, &now);
  return qk3_u_cpu(now, qk3_time_origin) + qk3_s_cpu(now, qk3_time_origin);
}

/* -------------------------------------------------------------- memory */

void *qk3_gmp_alloc(size_t n) { return qk_gmp_alloc_on(tab_heaps[0], n); }
// Reallocates on heap 0, as qk3_gmp_alloc does.
void *qk3_gmp_realloc(void *p, size_t o, size_t n) { return qk_gmp_realloc_on(tab_heaps[0], p, o, n); }
// A no-op: GMP blocks on heap 0 are reclaimed when that heap is collected.
void qk3_gmp_free(void *p, size_t n) {
  (void)p;
  (void)n;
}

void qk3_set_usr_memory_fncts(void *(*a)(size_t), void *(*r)(void *, size_t), void (*f)(void *)) {
  qk3_usr_alloc = a;
  qk3_usr_realloc = r;
  qk3_usr_free = f;
}

void qk3_set_gmp_usr_memory_fncts(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f) {
  qk3_gmp_usr_alloc = a;
  qk3_gmp_usr_realloc = r;
  qk3_gmp_usr_free = f;
}

/* ------------------------------------------------------------- threads */

/* One worker heap each: at most QK3_MAX_WORKERS workers. */
void qk3_set_nbthreads(u32 n) {
#ifdef QK_WITH_THREADS
  // A value of 0 or 1 leaves the current count unchanged; it does not reset it to 1.
  if (n <= 1) return;
  // Prints a note on the output channel whenever qk3_workers_cap changes the requested count.
  if (qk3_workers_cap(n) != n) QK3_OUT("\n QK3 : %u threads asked, %d used\n", n, QK3_MAX_WORKERS);
  qk3_nb_threads = qk3_workers_cap(n);
#else
  (void)n;
#endif
}
u32 qk3_get_nbthreads(void) { return qk3_nb_threads; }

/* ------------------------------------------------------- start, reset */

void qk3_internal_reset(void) {
  // Restarts the clock, clears both text buffers, and collects heaps 0 and 1.
  qk3_init_time();
  qk3_buf_io[0] = '\0';
  qk3_reset_error();
  qkgc_collecte_heap(0);
  qkgc_collecte_heap(1);
}

// Output is set up first so that failures during heap setup can be reported. Heaps 0 and 1 are
// marked before qk3_internal_reset collects them.
void qk3_internal_init(void) {
  qk3_init_time();
  qk3_set_default_io();
  qkgc_init_heap(0);
  qkgc_init_heap(1);
  qkgc_mark_heap(0);
  qkgc_mark_heap(1);
  qk3_default_session.heap = 0;
  qk3_internal_reset();
}

/* ------------------------------------------------------------ failures */

/* Inside a command the run ends with its error text; outside one there is
 * no recovery point and the process ends. */
void qk3_fail(void) { qk_fail_run(QK_FAIL_ENGINE); }

// Writes the error text, which is also kept, before ending the run.
void qk3_assert_fail(const char *source, int line, const char *expr) {
  QK3_OUT_ERROR("\n%s:%d: assertion failed: %s\n", source, line, expr);
  qk3_fail();
}

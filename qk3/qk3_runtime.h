/* Engine runtime: heaps by index, sessions, output channels, clock,
 * GMP memory functions of the engine, thread count. */
#ifndef QK3_RUNTIME_H
#define QK3_RUNTIME_H

#include <stdio.h>
#include <sys/resource.h>

#include "../runtime/qkgc.h"

QK_BEGIN_DECLS

#define QK3_IO_BUF_SIZE 100000
#define QK3_ERR_BUF_SIZE 1000
/* Worker heaps are engine heaps 2 to 19. */
#define QK3_MAX_WORKERS 18

typedef struct {
  u32 heap;
} qk3_session;

extern qk_heap *tab_heaps[QK_NB_HEAPS];
extern qk3_session qk3_default_session;

typedef void (*qk3_text_writer)(const char *text);
typedef void (*qk3_file_writer)(FILE *stream, const char *text);

extern FILE *QK3_STDERR, *QK3_STDINFO, *QK3_STDOUT, *QK3_STDDEBUG;
extern qk3_text_writer QK3_IO_BUF_2_STDERR, QK3_IO_BUF_2_STDINFO, QK3_IO_BUF_2_STDOUT,
    QK3_IO_BUF_2_STDDEBUG;
extern qk3_file_writer QK3_IO_BUF_2_FILE;

extern char qk3_buf_io[QK3_IO_BUF_SIZE];
extern char qk3_buf_err[QK3_ERR_BUF_SIZE];
extern u32 qk3_verbose_level, qk3_debug_level;
extern struct rusage qk3_time_origin;
extern u32 qk3_nb_threads;

typedef void *(*qk3_alloc_fn)(size_t);
typedef void *(*qk3_realloc_fn)(void *, size_t, size_t);
typedef void (*qk3_free_fn)(void *, size_t);
extern void *(*qk3_usr_alloc)(size_t);
extern void *(*qk3_usr_realloc)(void *, size_t);
extern void (*qk3_usr_free)(void *);
extern qk3_alloc_fn qk3_gmp_usr_alloc;
extern qk3_realloc_fn qk3_gmp_usr_realloc;
extern qk3_free_fn qk3_gmp_usr_free;

void qkgc_init_gc(void);
void *qkgc_alloc(u64 n, i32 h);
void *qkgc_realloc(void *p, i32 old_size, u64 new_size, i32 h);
void qkgc_mark_heap(i32 h);
qk_heap *qkgc_unmark_heap(i32 h);
void qkgc_collecte_heap(i32 h);
void qkgc_set_object(i32 h, void *slot, u32 size, u32 offset);
void qkgc_init_heap(i32 h);
void qkgc_infos_heap(i32 h);

void QK3_OUT(const char *format, ...) QK_PRINTF(1, 2);
void QK3_OUT_INFO(u32 level, const char *format, ...) QK_PRINTF(2, 3);
void QK3_OUT_DEBUG(u32 level, const char *format, ...) QK_PRINTF(2, 3);
void QK3_OUT_ERROR(const char *format, ...) QK_PRINTF(1, 2);

/* Messages held: a run that repeats one already heard (the confirming
 * run of a result) writes nothing while held. The last error text is
 * kept all the same, and qk3_release_messages writes it when the run
 * failed, so that its reason is heard once. */
void qk3_hold_messages(void);
void qk3_release_messages(int failed);

void INTERNAL_QK3_IO_BUF_2_FILE(FILE *stream, const char *text);
void INTERNAL_QK3_IO_BUF_2_STDERR(const char *text);
void INTERNAL_QK3_IO_BUF_2_STDINFO(const char *text);
void INTERNAL_QK3_IO_BUF_2_STDOUT(const char *text);
void INTERNAL_QK3_IO_BUF_2_STDDEBUG(const char *text);
void qk3_set_default_io_files(void);
void qk3_set_default_io(void);
void qk3_set_io_basic(qk3_file_writer fn);
/* The message lock given back when the calling thread holds it: its
 * writer (the host's output function) left the message by a jump. */
void qk3_io_abandon(void);
void qk3_set_verbose_level(u32 n);
u32 qk3_set_debug_level(u32 n);
char *qk3_get_io_buf_ptr(void);
char *qk3_get_io_err_ptr(void);
void qk3_reset_error(void);

void qk3_init_time(void);
f32 qk3_u_cpu(struct rusage t1, struct rusage t0);
f32 qk3_s_cpu(struct rusage t1, struct rusage t0);
f32 qk3_timediff(void);

void *qk3_gmp_alloc(size_t n);
void *qk3_gmp_realloc(void *p, size_t old_size, size_t new_size);
void qk3_gmp_free(void *p, size_t n);
void qk3_set_usr_memory_fncts(void *(*a)(size_t), void *(*r)(void *, size_t), void (*f)(void *));
void qk3_set_gmp_usr_memory_fncts(qk3_alloc_fn a, qk3_realloc_fn r, qk3_free_fn f);

void qk3_set_nbthreads(u32 n);
/* n, at most QK3_MAX_WORKERS. */
static inline u32 qk3_workers_cap(u32 n) { return n > QK3_MAX_WORKERS ? QK3_MAX_WORKERS : n; }
u32 qk3_get_nbthreads(void);

void qk3_internal_reset(void);
void qk3_internal_init(void);

/* A broken invariant of the engine: the message goes to the error channel,
 * then the command run recovers (QK_FAIL_ENGINE); the host survives. */
void qk3_assert_fail(const char *source, int line, const char *expr) QK_NORETURN;
/* The recovery jump alone, for failures that printed their own message. */
void qk3_fail(void) QK_NORETURN;
#define QK3_ASSERT(source, cond) \
  ((cond) ? (void)0 : qk3_assert_fail(source, __LINE__, #cond))

QK_END_DECLS

#endif

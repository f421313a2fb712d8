/* Region heaps: bump allocation in page chains, scopes opened by marks,
 * compacting collection of registered roots. */
#ifndef QKGC_H
#define QKGC_H

#include <signal.h>
#include <stdio.h>

#include "qk_types.h"
#include "qkfail.h"

QK_BEGIN_DECLS

#define QK_NB_HEAPS 20
#define QK_ROOT_CAPACITY 10000u
#define QK_PAGE_SIZE 100000u
#define QK_NB_MARKS 1000
#define QK_CHECK_PERIOD 100
#define QK_FIRST_PAGE_NUM 2
/* Largest request the u32 page size can serve: the doubling from 100000
 * stops at 3,276,800,000 data bytes, which holds at most half of that. */
#define QK_MAX_ALLOC ((u64)1638400000u)

typedef struct qk_page_s {
  char *current;
  char *end;
  char *data;
  u32 size;
  i64 num;
  struct qk_page_s *next;
  char *hiwater; /* highest current pointer since the last poisoning
                   (kept in every build: one page layout for all) */
} qk_page;

typedef struct qk_mark_s {
  qk_page *page;
  char *position;
  struct qk_mark_s *prev;
  struct qk_mark_s *next;
} qk_mark;

/* One page of the index: its data area and number, kept apart from the
 * page so that a lookup touches one array only. */
typedef struct qk_page_span_s {
  char *data;
  char *end;
  i64 num;
} qk_page_span;

typedef struct {
  u32 size;   /* bytes from the registered pointer to the end of the block */
  void *slot; /* address of the pointer variable; the new value during a collection */
  void *old;
  i64 newpage;
  i32 offset; /* bytes of the block before the registered pointer */
} qk_object;

typedef struct {
  qk_page *first;
  qk_page *current;
  qk_mark *mark;
  qk_object *roots;
  u32 nroots;
  i32 depth;
  u32 rootcap;
  u32 pagesize;
  qk_mark *marks;
  i32 nmarks;
  i32 nalloc;
  i32 period;
  /* The chain's pages sorted by data address (C memory), so that finding
   * the page of an address costs a binary search, not a walk. */
  struct qk_page_span_s *index;
  u32 nindex;
  u32 indexcap;
  u32 lastspan; /* the span found last: registrations come in runs */
} qk_heap;

extern qk_heap _qk_global_heaps[QK_NB_HEAPS];
extern qk_heap *qk_default_heap;
extern qk_heap *const qk_temp_heap;

typedef void (*qkgc_hook)(void);
extern qkgc_hook qkgc_abort;
extern u32 qkgc_abort_msg;
extern qkgc_hook qkgc_check_interrupt;
extern u32 qkgc_verb;

/* A signal handler only records the signal here; the heap's interrupt
 * points (mark, collect, periodic allocation check) hand it to
 * qkgc_signal_action, outside of whatever the signal interrupted. */
extern volatile sig_atomic_t qkgc_pending_signal;
extern void (*qkgc_signal_action)(int sig);

/* A stop that another thread asks of the running command. The run's
 * serial number is odd while it runs; a request carries the serial of
 * the run it was meant for in its high word and the code in the low one
 * (0: none), so that a request that comes too late for one run never
 * stops the next. The interrupt points hand it to qkgc_stop_action. */
extern u32 qkgc_run_serial;
extern u64 qkgc_pending_stop;
extern void (*qkgc_stop_action)(i32 code);
/* Asks the running command to stop with code (>= 1); 0 when none runs. */
int qkgc_ask_stop(i32 code);

void default_qkgc_abort(void);
void default_qkgc_check_interrupt(void);
void qkgc_fail(u32 code) QK_NORETURN;
void qkgc_interrupt_point(void);
/* MPFR keeps a pool and constant caches allocated through GMP's memory
 * functions; they must go before a heap that holds them is rewound. */
void qkgc_release_gmp_caches(void);

void init_qk_heap(qk_heap *h);
void *qk_alloc(u64 n, qk_heap *h);
/* header: 1 a block of the kernel's, 0 a collection's copy, QK_GMP_ALLOC
 * GMP's or MPFR's (no interrupt point in the last two). */
#define QK_GMP_ALLOC 2
void *qk_alloc_internal(u64 n, qk_heap *h, int header);
void *qk_alloc_array(i32 a, i32 b, qk_heap *h);
void *qk_realloc(void *p, i32 old_size, u64 new_size, qk_heap *h);
void mark_heap(qk_heap *h);
qk_heap *unmark_heap(qk_heap *h);
void set_object(qk_heap *h, void *slot, u32 size, u32 offset);
void collecte_heap(qk_heap *h);
void remove_marked_objects(qk_heap *h);
int should_collecte_heap(qk_heap *h);
void reinit_heap(qk_heap *h);
void free_heap(qk_heap *h);
/* on: collections keep h's pages of the current page size, empty, for
 * its next blocks; free_heap gives them back and ends it. */
void qk_heap_keep_pages(qk_heap *h, int on);
void reset_heap(qk_heap *h);
void infos_heap(qk_heap *h);
void infos_page(qk_page *p);
int qk_in_scope(qk_heap *h, const void *p);
/* Whether the n bytes at p lie in what h has handed out, inside one
 * page: memory that may be read whatever block holds it. */
int qk_heap_holds(qk_heap *h, const void *p, u64 n);

void *QK_UNCOLLECTED_ALLOC(u64 n);
void QK_UNCOLLECTED_FREE(void *p, u32 size);
u64 qk_memallocated(void);
u64 qk_meminuse(void);
void dummy_fnct(void);

/* GMP's and MPFR's blocks on heap h: no interrupt point (QK_GMP_ALLOC). */
void *qk_gmp_alloc_on(qk_heap *h, size_t n);
void *qk_gmp_realloc_on(qk_heap *h, void *p, size_t old_size, size_t new_size);
void *QK_gmpalloc(size_t n);
void *QK_gmprealloc(void *p, size_t old_size, size_t new_size);
void QK_gmpfree(void *p, size_t n);
void *QK_gmpalloc_std(size_t n);
void *QK_gmprealloc_std(void *p, size_t old_size, size_t new_size);
void QK_gmpfree_std(void *p, size_t n);

QK_END_DECLS

#ifdef __cplusplus
#include "qkhost.h"

/* The heap's interrupt check is the host's: called through qk_host_call
 * (qkhost.h). */
#define qkgc_check_interrupt() qk_host_call(qkgc_check_interrupt)
#endif

#endif

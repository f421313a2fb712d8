/* Region heaps and collection. */
#include "qkgc.h"

#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include <mpfr.h>

#include "qkerror.h"
#include "qkfail.h"

#include "qk_asan.h"

#if defined(QK_ASAN)
#include <sanitizer/asan_interface.h>
#define QK_ASAN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QK_ASAN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QK_ASAN_POISON(p, n) ((void)(p), (void)(n))
#define QK_ASAN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#define QK_POISON_BYTE 0xA5

qk_heap _qk_global_heaps[QK_NB_HEAPS];
qk_heap *qk_default_heap = &_qk_global_heaps[0];
qk_heap *const qk_temp_heap = &_qk_global_heaps[1];

qkgc_hook qkgc_abort = default_qkgc_abort;
u32 qkgc_abort_msg = 0;
qkgc_hook qkgc_check_interrupt = default_qkgc_check_interrupt;
u32 qkgc_verb = 0;

volatile sig_atomic_t qkgc_pending_signal = 0;
void (*qkgc_signal_action)(int) = NULL;
u32 qkgc_run_serial = 0;
u64 qkgc_pending_stop = 0;
void (*qkgc_stop_action)(i32) = NULL;

void default_qkgc_abort(void) {
  fprintf(stderr, "QKGC abort (%d)!\n", (int)qkgc_abort_msg);
  abort();
}

void default_qkgc_check_interrupt(void) {}

void qkgc_fail(u32 code) {
  /* a worker's heap failure goes back to its own thread */
  qk_thread_trap_jump(QK_FAIL_HEAP_BASE + (i32)code, QK_TRAP_HEAP_FAIL, (i32)code);
  qkgc_abort_msg = code;
  qkgc_abort();
  abort(); /* the hook must not return */
}

void qkgc_interrupt_point(void) {
  qkgc_check_interrupt();
  /* atomic: worker threads pass here too, one of them takes the signal */
  if (__atomic_load_n(&qkgc_pending_signal, __ATOMIC_ACQUIRE) && qkgc_signal_action) {
    int sig = __atomic_exchange_n(&qkgc_pending_signal, 0, __ATOMIC_ACQ_REL);
    if (sig) qkgc_signal_action(sig);
  }
  if (__atomic_load_n(&qkgc_pending_stop, __ATOMIC_ACQUIRE) && qkgc_stop_action) {
    u64 stop = __atomic_exchange_n(&qkgc_pending_stop, 0, __ATOMIC_ACQ_REL);
    u32 serial = __atomic_load_n(&qkgc_run_serial, __ATOMIC_ACQUIRE);
    if (stop != 0 && (u32)(stop >> 32) == serial) qkgc_stop_action((i32)(u32)stop);
  }
}

int qkgc_ask_stop(i32 code) {
  u32 serial = __atomic_load_n(&qkgc_run_serial, __ATOMIC_ACQUIRE);
  if ((serial & 1) == 0 || code < 1) return 0;
  __atomic_store_n(&qkgc_pending_stop, ((u64)serial << 32) | (u32)code, __ATOMIC_RELEASE);
  return 1;
}

/* One call frees MPFR's pool and its constant caches, local and shared:
 * the host's hooks pass here twice per call. */
void qkgc_release_gmp_caches(void) { mpfr_mp_memory_cleanup(); }

/* Only the main thread's heaps can hold MPFR's pool or caches. */
static inline void release_caches_of(qk_heap *h) {
  if (h == &_qk_global_heaps[0] || h == &_qk_global_heaps[1])
    qkgc_release_gmp_caches();
}

static inline u64 round8(u64 n) { return (n + 7) & ~(u64)7; }

/* ---------------------------------------------------------------- pages */

void *QK_UNCOLLECTED_ALLOC(u64 n) { return malloc(round8(n)); }

void QK_UNCOLLECTED_FREE(void *p, u32 size) {
  (void)size;
  free(p);
}

/* ----------------------------------------------------------- page index */

/* Position in the index of the first page whose data starts after c. */
static u32 index_upper(const qk_heap *h, const char *c) {
  u32 lo = 0, hi = h->nindex;
  while (lo < hi) {
    u32 mid = lo + (hi - lo) / 2;
    if (h->index[mid].data <= c)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

static void index_add(qk_heap *h, const qk_page *p) {
  if (h->nindex == h->indexcap) {
    u32 cap = h->indexcap ? 2 * h->indexcap : 16;
    qk_page_span *t = (qk_page_span *)realloc(h->index, sizeof(qk_page_span) * cap);
    if (t == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
    h->index = t;
    h->indexcap = cap;
  }
  u32 i = index_upper(h, p->data);
  memmove(h->index + i + 1, h->index + i, sizeof(qk_page_span) * (h->nindex - i));
  h->index[i].data = p->data;
  h->index[i].end = p->end;
  h->index[i].num = p->num;
  h->nindex++;
}

static void index_remove(qk_heap *h, const qk_page *p) {
  u32 i = index_upper(h, p->data);
  if (i == 0 || h->index[i - 1].data != p->data) return;
  i--;
  memmove(h->index + i, h->index + i + 1, sizeof(qk_page_span) * (h->nindex - i - 1));
  h->nindex--;
}

/* The span of the page whose data area holds c, or null. */
static const qk_page_span *page_of(qk_heap *h, const char *c) {
  if (h->lastspan < h->nindex) {
    const qk_page_span *p = &h->index[h->lastspan];
    if (c >= p->data && c < p->end) return p;
  }
  u32 i = index_upper(h, c);
  if (i == 0) return NULL;
  const qk_page_span *p = &h->index[i - 1];
  if (c >= p->end) return NULL;
  h->lastspan = i - 1;
  return p;
}

/* ---------------------------------------------------------------- pages */

static qk_page *new_qk_page(qk_heap *h, u32 size, i64 num) {
  qk_page *p = (qk_page *)QK_UNCOLLECTED_ALLOC((u64)sizeof(qk_page) + size);
  if (p == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  p->data = (char *)(p + 1);
  if (size == 0) qkgc_fail(QK_GC_EMPTY_PAGE);
  p->size = size;
  p->current = p->data;
  p->end = p->data + size;
  p->num = num;
  p->next = NULL;
#ifdef QK_POISON
  p->hiwater = p->data;
#endif
  QK_ASAN_POISON(p->data, size);
  index_add(h, p);
  return p;
}

static void poison_range(char *from, char *to) {
  if (to <= from) return;
#ifdef QK_POISON
  memset(from, QK_POISON_BYTE, (size_t)(to - from));
#endif
  QK_ASAN_POISON(from, (size_t)(to - from));
}

static void _internal_free_pages(qk_heap *h, qk_page *p) {
  while (p != NULL) {
    qk_page *next = p->next;
    index_remove(h, p);
    if (qkgc_verb)
      fprintf(stderr, "\n ************* QK frees a page ! %p %lu ************\n", (void *)p->data,
              (unsigned long)p->num);
    QK_ASAN_UNPOISON(p->data, p->size);
#ifdef QK_POISON
    memset(p->data, QK_POISON_BYTE, p->size);
#endif
    QK_UNCOLLECTED_FREE(p, p->size);
    p = next;
  }
}

/* Heaps that keep, when a collection empties them, their pages of the
 * current page size (none too small for a block they were asked): a
 * worker heap is emptied after every prime, and pages given back to
 * malloc are given back to the system and faulted in again. */
static bool keep_pages[QK_NB_HEAPS];

static bool keeps_pages(const qk_heap *h) {
  const uintptr_t a = (uintptr_t)h, first = (uintptr_t)_qk_global_heaps;
  if (a < first || a >= first + sizeof _qk_global_heaps) return false;
  return keep_pages[(a - first) / sizeof(qk_heap)];
}

void qk_heap_keep_pages(qk_heap *h, int on) {
  const uintptr_t a = (uintptr_t)h, first = (uintptr_t)_qk_global_heaps;
  if (a >= first && a < first + sizeof _qk_global_heaps) keep_pages[(a - first) / sizeof(qk_heap)] = on != 0;
}

/* Releases every page after the current one, but those a heap keeps:
 * those stay after it, empty, in their order. */
static void free_pages(qk_heap *h) {
  qk_page *p = h->current->next;
  h->current->next = NULL;
  if (!keeps_pages(h)) {
    _internal_free_pages(h, p);
    return;
  }
  qk_page *last = h->current;
  while (p != NULL) {
    qk_page *next = p->next;
    p->next = NULL;
    if (p->size >= h->pagesize) {
      last->next = p;
      last = p;
    } else {
      _internal_free_pages(h, p);
    }
    p = next;
  }
}

static void free_all_pages(qk_heap *h) {
  _internal_free_pages(h, h->first);
  h->first = h->current = NULL;
  free(h->index);
  h->index = NULL;
  h->nindex = h->indexcap = 0;
}

static void free_all_marks(qk_heap *h) {
  free(h->marks);
  h->marks = NULL;
  h->mark = NULL;
  h->nmarks = 0;
}

/* --------------------------------------------------------------- blocks */

static inline char *alloc_page(qk_page *p, u64 k) {
  if ((u64)(p->end - p->current) > k) {
    char *b = p->current;
    p->current += k;
#ifdef QK_POISON
    if (p->current > p->hiwater) p->hiwater = p->current;
#endif
    QK_ASAN_UNPOISON(b, k);
    return b;
  }
  return NULL;
}

/* header 0: a collection's copy of a survivor, which meets no interrupt
 * point: the hooks there may read objects whose slots already point to
 * copies not yet made. QK_GMP_ALLOC: GMP's or MPFR's own, which meets
 * none either: a hook there (its host's GMP functions, which release
 * MPFR's caches, or its stop) would cut into the block MPFR is making,
 * a cache among them; the count waits, due, for the next allocation of
 * the kernel's own. */
void *qk_alloc_internal(u64 n, qk_heap *h, int header) {
  if (n > QK_MAX_ALLOC) qkgc_fail(QK_GC_TOO_LARGE);
  u64 k = round8(n + 8);
  char *b = alloc_page(h->current, k);
  const int point = header == 1;
  if (h->nalloc <= h->period) {
    h->nalloc++;
  } else if (point) {
    h->nalloc = 0;
    qkgc_interrupt_point();
  }
  if (b == NULL) {
    if (point) qkgc_interrupt_point();
    while (b == NULL && h->current->next != NULL) {
      h->current = h->current->next;
      b = alloc_page(h->current, k);
    }
    if (b == NULL) {
      u64 size = h->pagesize;
      while (size / 2 < n) size *= 2;
      h->pagesize = (u32)size;
      qk_page *p = new_qk_page(h, h->pagesize, h->current->num + 1);
      if (qkgc_verb)
        fprintf(stderr, "\n**************Increase Heap (%u,%p,%lu for %d) ******************\n",
                h->pagesize, (void *)p, (unsigned long)p->num, (int)n);
      h->current->next = p;
      if (h->current->next == NULL) qkgc_fail(QK_GC_PAGE_CHAIN);
      h->current = p;
      b = alloc_page(p, k);
      if (b == NULL) qkgc_fail(QK_GC_TOO_LARGE);
    }
  }
  if (header) *(i64 *)b = h->current->num;
  return b + 8;
}

void *qk_alloc(u64 n, qk_heap *h) { return qk_alloc_internal(n, h, 1); }

void *qk_alloc_array(i32 a, i32 b, qk_heap *h) {
  if (a < 0 || b < 0) qkgc_fail(QK_GC_TOO_LARGE);
  return qk_alloc((u64)a * (u64)b, h);
}

/* A larger block, the old bytes copied; the old one stays as garbage. */
static void *realloc_as(void *p, u64 old_size, u64 new_size, qk_heap *h, int header) {
  if (new_size <= old_size) return p;
  void *q = qk_alloc_internal(new_size, h, header);
  if (old_size > 0) memcpy(q, p, (size_t)old_size);
  return q;
}

void *qk_realloc(void *p, i32 old_size, u64 new_size, qk_heap *h) {
  return realloc_as(p, (u32)old_size, new_size, h, 1);
}

/* ---------------------------------------------------------------- marks */

static qk_mark *new_qk_mark_p(qk_heap *h) {
  if (h->nmarks >= QK_NB_MARKS) qkgc_fail(QK_GC_MARK_LIMIT);
  qk_mark *m = &h->marks[h->nmarks++];
  memset(m, 0, sizeof(*m));
  m->page = h->first;
  m->position = h->first->data;
  return m;
}

static qk_mark *get_new_mark_ptr(qk_heap *h) {
  if (h->nmarks >= QK_NB_MARKS) qkgc_fail(QK_GC_MARKS_FULL);
  qk_mark *m = &h->marks[h->nmarks++];
  memset(m, 0, sizeof(*m));
  return m;
}

static void new_qk_mark(qk_heap *h) {
  if (h->mark->next == NULL) {
    qk_mark *m = get_new_mark_ptr(h);
    h->mark->next = m;
  }
}

static void advance_qk_mark(qk_heap *h) {
  qk_mark *m = h->mark->next;
  m->prev = h->mark;
  m->page = h->current;
  m->position = h->current->current;
  h->mark = m;
  h->depth++;
}

static void back_qk_mark(qk_heap *h) {
  if (h->mark->prev == NULL) qkgc_fail(QK_GC_NO_SCOPE);
  h->mark = h->mark->prev;
  h->depth--;
}

void mark_heap(qk_heap *h) {
  qkgc_interrupt_point();
  new_qk_mark(h);
  advance_qk_mark(h);
}

qk_heap *unmark_heap(qk_heap *h) {
  back_qk_mark(h);
  return h;
}

static void remove_mark(qk_heap *h) {
  while (h->mark->prev != NULL) back_qk_mark(h);
}

/* ---------------------------------------------------------------- roots */

/* A block is in the innermost scope when it lies in the mark's page at or
 * after the mark, or in a later page (page numbers grow along the chain).
 * Tested by address through the page index, so that static memory (GMP's
 * lazy limb) and blocks of other heaps are never taken. */
/* Sort key of an address in scope: its page number, then its offset in
 * the page (pages hold less than 2^32 bytes); -1 when c is not in scope. */
static i64 scope_key(qk_heap *h, const char *c) {
  const qk_mark *m = h->mark;
  const qk_page *mp = m->page;
  if (c >= m->position && c < mp->end) return (mp->num << 32) | (i64)(c - mp->data);
  const qk_page *cp = h->current;
  if (c >= cp->data && c < cp->end)
    return cp->num > mp->num ? (cp->num << 32) | (i64)(c - cp->data) : -1;
  const qk_page_span *s = page_of(h, c);
  return s != NULL && s->num > mp->num ? (s->num << 32) | (i64)(c - s->data) : -1;
}

int qk_in_scope(qk_heap *h, const void *p) { return scope_key(h, (const char *)p) >= 0; }

int qk_heap_holds(qk_heap *h, const void *p, u64 n) {
  const char *c = (const char *)p;
  const qk_page_span *s = page_of(h, c);
  if (s == NULL) return 0;
  /* the page's record lies just before its data */
  const qk_page *page = (const qk_page *)s->data - 1;
  return c <= page->current && (u64)(page->current - c) >= n;
}

void set_object(qk_heap *h, void *slot, u32 size, u32 offset) {
  char *p = *(char **)slot;
  i64 key = scope_key(h, p - offset);
  if (key < 0) return;
  if (h->nroots >= h->rootcap) {
    u64 cap = 2 * (u64)h->rootcap;
    qk_object *t = NULL;
    if (cap <= 0xffffffffu) t = (qk_object *)realloc(h->roots, cap * sizeof(qk_object));
    if (t == NULL) qkgc_fail(QK_GC_ROOTS_GROW);
    h->roots = t;
    h->rootcap = (u32)cap;
  }
  qk_object *o = &h->roots[h->nroots++];
  o->size = size;
  o->slot = slot;
  o->old = p;
  /* Until the collection: the sort key of the old value, computed from
   * the block start's key so that both share one page. */
  o->newpage = key + (i64)offset;
  o->offset = (i32)offset;
}

void remove_marked_objects(qk_heap *h) { h->nroots = 0; }

/* ----------------------------------------------------------- collection */

/* By the page number of the old block, then by old value: one key. */
struct qk_comp_tri {
  bool operator()(const qk_object &x, const qk_object &y) const { return x.newpage < y.newpage; }
};

/* Rewinds to the current mark; later pages become empty but keep their
 * data until the survivors have been copied out of them. */
static void restore_heap(qk_heap *h) {
  qk_mark *m = h->mark;
  h->current = m->page;
  m->page->current = m->position;
  for (qk_page *p = m->page->next; p != NULL; p = p->next) p->current = p->data;
}

/* Entries for blocks older than the mark stay pending for the enclosing
 * scope; they are moved to the front of the table. Returns their count. */
static u32 keep_older_roots(qk_heap *h) {
  u32 kept = 0;
  const qk_mark *m = h->mark;
  for (u32 i = 0; i < h->nroots; i++) {
    qk_object *o = &h->roots[i];
    /* The entry's key holds its page and place, so no lookup is needed. */
    i64 mark_key = (m->page->num << 32) | (i64)(m->position - m->page->data);
    if (o->newpage - o->offset < mark_key) {
      if (i != kept) {
        qk_object t = h->roots[kept];
        h->roots[kept] = *o;
        *o = t;
      }
      kept++;
    }
  }
  return kept;
}

static void realloc_object(qk_heap *h, qk_object *o) {
  char *b = (char *)qk_alloc_internal((u64)o->size + (u32)o->offset, h, 0);
  void *np = b + o->offset;
  *(void **)o->slot = np;
  o->slot = np;
  o->newpage = h->current->num;
}

static void realloc_object_1(qk_object *o, const qk_object *prev) {
  *(void **)o->slot = prev->slot;
  o->slot = prev->slot;
  o->newpage = prev->newpage;
}

/* The heap is rewound: no interrupt point until the survivors are moved
 * (collecte_heap meets one before it starts). */
static void realloc_all(qk_heap *h, qk_object *t, u32 n) {
  if (!std::is_sorted(t, t + n, qk_comp_tri())) std::sort(t, t + n, qk_comp_tri());
  for (u32 i = 0; i < n; i++) {
    if (i == 0 || t[i].old != t[i - 1].old)
      realloc_object(h, &t[i]);
    else
      realloc_object_1(&t[i], &t[i - 1]);
  }
}

static void move_all(qk_object *t, u32 n) {
  for (u32 i = 0; i < n; i++) {
    if (t[i].slot == t[i].old) continue;
    if (i > 0 && t[i].slot == t[i - 1].slot) continue;
    char *from = (char *)t[i].old - t[i].offset;
    char *to = (char *)t[i].slot - t[i].offset;
    memmove(to, from, (size_t)t[i].size + (u32)t[i].offset);
    *(i64 *)(to - 8) = t[i].newpage;
  }
}

/* Poisons what the rewind released in the pages from the mark's on. */
static void poison_released(qk_heap *h, qk_page *from) {
  for (qk_page *p = from; p != NULL; p = p->next) {
#ifdef QK_POISON
    poison_range(p->current, p->hiwater > p->current ? p->hiwater : p->current);
    p->hiwater = p->current;
#else
    poison_range(p->current, p->end);
#endif
  }
  (void)h;
}

void collecte_heap(qk_heap *h) {
  qkgc_interrupt_point();
  release_caches_of(h);
  restore_heap(h);
  u32 kept = keep_older_roots(h);
  qk_object *t = h->roots + kept;
  u32 n = h->nroots - kept;
  if (n > 0) {
    realloc_all(h, t, n);
    move_all(t, n);
  } else if (qkgc_verb && h->mark->prev == NULL) {
    fprintf(stderr, "Root page : no collection \n");
  }
  h->nroots = kept;
  free_pages(h);
  poison_released(h, h->mark->page);
}

int should_collecte_heap(qk_heap *h) { return h->current->next == NULL; }

/* ----------------------------------------------------------- life cycle */

void init_qk_heap(qk_heap *h) {
  if (h == NULL) qkgc_fail(QK_GC_NO_HEAP);
  /* no mark until the heap is whole: a failure on the way leaves one
   * that reinit_heap passes over and free_heap releases */
  h->mark = NULL;
  h->rootcap = QK_ROOT_CAPACITY;
  h->pagesize = QK_PAGE_SIZE;
  h->index = NULL;
  h->nindex = h->indexcap = h->lastspan = 0;
  h->first = h->current = new_qk_page(h, QK_PAGE_SIZE, QK_FIRST_PAGE_NUM);
  h->roots = (qk_object *)malloc(sizeof(qk_object) * QK_ROOT_CAPACITY);
  if (h->roots == NULL) qkgc_fail(QK_GC_ROOTS_ALLOC);
  h->marks = (qk_mark *)malloc(sizeof(qk_mark) * QK_NB_MARKS);
  if (h->marks == NULL) qkgc_fail(QK_GC_MARKS_ALLOC);
  h->nmarks = 0;
  h->mark = new_qk_mark_p(h);
  h->nroots = 0;
  h->depth = 0;
  h->period = QK_CHECK_PERIOD;
  h->nalloc = 0;
}

void reinit_heap(qk_heap *h) {
  release_caches_of(h);
  if (h->mark == NULL) return; /* not made, or given back */
  h->rootcap = QK_ROOT_CAPACITY; /* the table itself is not shrunk */
  h->pagesize = QK_PAGE_SIZE;
  remove_mark(h);
  h->nroots = 0;
  restore_heap(h);
  free_pages(h);
  poison_released(h, h->first);
}

void free_heap(qk_heap *h) {
  release_caches_of(h);
  qk_heap_keep_pages(h, 0);
  free_all_pages(h);
  free_all_marks(h);
  free(h->roots);
  h->roots = NULL;
  h->nroots = 0;
  h->depth = 0;
}

void reset_heap(qk_heap *h) {
  for (qk_page *p = h->first; p != NULL; p = p->next) p->current = p->data;
}

void infos_page(qk_page *p) {
  fprintf(stderr, "Page : %p ", (void *)p->data);
  fprintf(stderr, "Current : %p\n", (void *)p->current);
}

void infos_heap(qk_heap *h) {
  fprintf(stderr, "-------- heap infos ----------\nCURRENT PAGE : ");
  infos_page(h->current);
  fprintf(stderr, "MARK : %p\n", (void *)h->mark->position);
  fprintf(stderr, "ADRESSES : ");
  for (qk_page *p = h->first; p != NULL; p = p->next) fprintf(stderr, "%p ", (void *)p->data);
  fprintf(stderr, "\n--------------- %d -------------\n", h->depth);
}

u64 qk_memallocated(void) { return 0; }
u64 qk_meminuse(void) { return 0; }
void dummy_fnct(void) { fprintf(stderr, "\n Dummy fnct\n"); }

/* ------------------------------------------------- GMP memory functions */

void *qk_gmp_alloc_on(qk_heap *h, size_t n) { return qk_alloc_internal(n, h, QK_GMP_ALLOC); }

void *qk_gmp_realloc_on(qk_heap *h, void *p, size_t old_size, size_t new_size) {
  if (old_size > 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
  return realloc_as(p, old_size, new_size, h, QK_GMP_ALLOC);
}

void *QK_gmpalloc(size_t n) { return qk_gmp_alloc_on(qk_default_heap, n); }

void *QK_gmprealloc(void *p, size_t old_size, size_t new_size) {
  return qk_gmp_realloc_on(qk_default_heap, p, old_size, new_size);
}

void QK_gmpfree(void *p, size_t n) {
  (void)p;
  (void)n;
}

void *QK_gmpalloc_std(size_t n) { return QK_gmpalloc(n); }
void *QK_gmprealloc_std(void *p, size_t o, size_t n) { return QK_gmprealloc(p, o, n); }
void QK_gmpfree_std(void *p, size_t n) { QK_gmpfree(p, n); }

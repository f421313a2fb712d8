/* Named failure codes. Heap failures (qkgc_fail) reach the run loop as
 * 100 + code ("Unable to allocate memory"); run codes go to qk_abort and
 * the recovery point directly. */
#ifndef QKFAIL_H
#define QKFAIL_H

/* qkgc_fail codes: why a heap gave up. */
enum qk_gc_failure {
  QK_GC_PAGE_ALLOC = 1,    /* malloc refused a page */
  QK_GC_EMPTY_PAGE = 2,    /* a page of size 0 was asked for */
  QK_GC_MARKS_FULL = 3,    /* no mark left for a new scope */
  QK_GC_MARK_LIMIT = 4,    /* the mark table is exhausted */
  QK_GC_NO_SCOPE = 5,      /* unmark without an open scope */
  QK_GC_NO_HEAP = 6,       /* init of a null heap record */
  QK_GC_ROOTS_ALLOC = 7,   /* malloc refused the root table */
  QK_GC_PAGE_CHAIN = 8,    /* a new page could not be chained */
  QK_GC_TOO_LARGE = 9,     /* a request no heap block can hold */
  QK_GC_ROOTS_GROW = 10,   /* the root table could not grow */
  QK_GC_TOKEN_BUFFER = 11, /* the token buffer could not grow */
  QK_GC_MARKS_ALLOC = 17   /* malloc refused the mark table */
};

/* Codes of the run loop (qk_abort / the recovery point). */
enum qk_run_failure {
  QK_FAIL_SIGNAL = 1,          /* "QK RECIEVED a KILL SIGNAL" */
  QK_FAIL_FATAL = 2,           /* "Fatal Error in QK" */
  QK_FAIL_ENGINE = 3,          /* a broken invariant of the QK3 engine: "Fatal Error in QK" */
  QK_FAIL_CONSTRAINTS = 10,    /* "Constraints not reduced" */
  QK_FAIL_NOT_REDUCED = 11,    /* "Groebner basis not reduced" */
  QK_FAIL_NOT_GROEBNER = 12,   /* "Not a Groebner basis" */
  QK_FAIL_CONSTRAINTS_ORDER = 13, /* "Constraints need a DRL Groebner basis" */
  QK_FAIL_HEAP_BASE = 100,     /* 101..999: "Unable to allocate memory" */
  QK_FAIL_USER_STOP = 1000     /* 1000 and more: "USER STOP by Maple" */
};

#endif

/* Region heaps: allocation, scopes, registration and collection, checked
 * by addresses and contents. */
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>
#include <string.h>

#include <random>
#include <set>
#include <vector>

#include "qk_test_util.h"
#include "runtime/qk_asan.h"
#include "runtime/qkgc.h"

namespace {

/* A heap of its own for each test: record 7 is never used by the kernel
 * outside worker threads. */
struct HeapTest : ::testing::Test {
  qk_heap *h = &_qk_global_heaps[7];
  void SetUp() override { init_qk_heap(h); }
  void TearDown() override { free_heap(h); }
  char *cur() const { return h->current->current; }
  i64 header(const void *p) const { return *(const i64 *)((const char *)p - 8); }
  int npages() const {
    int n = 0;
    for (qk_page *p = h->first; p; p = p->next) n++;
    return n;
  }
};

TEST_F(HeapTest, BlocksAreAlignedAndCarryTheirPageNumber) {
  char *start = cur();
  void *a = qk_alloc(0, h);
  EXPECT_EQ(cur() - start, 8);
  void *b = qk_alloc(0, h);
  EXPECT_NE(a, b);
  void *c = qk_alloc(1, h);
  EXPECT_EQ(cur() - start, 8 + 8 + 16);
  for (void *p : {a, b, c}) {
    EXPECT_EQ((uintptr_t)p % 8, 0u);
    EXPECT_EQ(header(p), QK_FIRST_PAGE_NUM);
  }
  EXPECT_EQ((char *)a, start + 8);
}

TEST_F(HeapTest, BlockNeverEndsExactlyAtThePageEnd) {
  qk_page *first = h->current;
  /* Leave exactly 1008 bytes; a block of 1000 + 8 would end at the end. */
  u64 room = (u64)(first->end - first->current);
  qk_alloc(room - 1008 - 8, h);
  ASSERT_EQ((u64)(first->end - first->current), 1008u);
  void *p = qk_alloc(1000, h);
  EXPECT_NE(h->current, first);
  EXPECT_EQ(header(p), QK_FIRST_PAGE_NUM + 1);
  void *q = qk_alloc(0, h); /* a smaller block no longer goes back */
  EXPECT_EQ(header(q), QK_FIRST_PAGE_NUM + 1);
}

TEST_F(HeapTest, LargeRequestDoublesThePageSize) {
  qk_alloc(10, h);
  void *p = qk_alloc(150000, h);
  EXPECT_EQ(h->pagesize, 400000u);
  EXPECT_EQ(h->current->size, 400000u);
  EXPECT_EQ(header(p), QK_FIRST_PAGE_NUM + 1);
  qk_alloc(240000, h);
  EXPECT_EQ(npages(), 2);
  qk_alloc(60000, h); /* does not fit what is left: a new page of the grown size */
  EXPECT_EQ(h->current->size, 400000u);
  EXPECT_EQ(npages(), 3);
  qk_alloc(500000, h); /* doubles again, for good */
  EXPECT_EQ(h->pagesize, 1600000u);
}

TEST_F(HeapTest, CollectionWithoutRootsDiscardsTheScope) {
  qk_alloc(100, h);
  mark_heap(h);
  char *mark = cur();
  qk_page *mark_page = h->current;
  for (int i = 0; i < 50; i++) qk_alloc(10000, h);
  ASSERT_GT(npages(), 1);
  collecte_heap(h);
  EXPECT_EQ(h->current, mark_page);
  EXPECT_EQ(cur(), mark);
  EXPECT_EQ(h->current->next, nullptr);
  EXPECT_EQ(h->depth, 1);
  unmark_heap(h);
  EXPECT_EQ(h->depth, 0);
}

TEST_F(HeapTest, SurvivorsMoveDownAndSharedPointersAreCopiedOnce) {
  u64 *old = (u64 *)qk_alloc(8, h);
  *old = 77;
  mark_heap(h);
  char *mark = cur();
  qk_alloc(1000, h); /* garbage before the survivors */
  u64 *a = (u64 *)qk_alloc(16, h);
  a[0] = 1;
  a[1] = 2;
  qk_alloc(3000, h);
  u64 *b = (u64 *)qk_alloc(8, h);
  *b = 3;
  u64 *a2 = a, *o2 = old;
  set_object(h, &b, 8, 0);
  set_object(h, &a, 16, 0);
  set_object(h, &a2, 16, 0);
  set_object(h, &o2, 8, 0); /* older than the mark: ignored */
  EXPECT_EQ(h->nroots, 3u);
  collecte_heap(h);
  /* In address order, right after the mark. */
  EXPECT_EQ((char *)a, mark + 8);
  EXPECT_EQ(a2, a);
  EXPECT_EQ((char *)b, mark + 8 + 24);
  EXPECT_EQ(o2, old);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 2u);
  EXPECT_EQ(*b, 3u);
  EXPECT_EQ(*old, 77u);
  EXPECT_EQ(header(a), QK_FIRST_PAGE_NUM);
  EXPECT_EQ(cur(), mark + 24 + 16);
  EXPECT_EQ(h->nroots, 0u);
  unmark_heap(h);
}

/* The interrupt check (a host's hook, which may read the kernel's
 * objects) met while a collection copies its survivors would see a
 * moved object's slot before its bytes: a collection's copies meet no
 * interrupt point. Every allocation reaches one here. */
u64 *gc_survivors[4];
int gc_checks = 0, gc_torn = 0;
void gc_check_reads_survivors() {
  gc_checks++;
  for (int i = 0; i < 4; i++) gc_torn += *gc_survivors[i] != 100u + (u64)i;
}

TEST_F(HeapTest, TheInterruptCheckNeverSeesAHalfMovedObject) {
  mark_heap(h);
  qk_alloc(1000, h); /* garbage where the survivors move to */
  for (int i = 0; i < 4; i++) {
    gc_survivors[i] = (u64 *)qk_alloc(8, h);
    *gc_survivors[i] = 100u + (u64)i;
    qk_alloc(500, h);
  }
  for (u64 *&p : gc_survivors) set_object(h, &p, 8, 0);
  const i32 period = h->period;
  h->period = 0;
  gc_checks = gc_torn = 0;
  qkgc_check_interrupt = gc_check_reads_survivors;
  collecte_heap(h);
  qkgc_check_interrupt = default_qkgc_check_interrupt;
  h->period = period;
  EXPECT_GT(gc_checks, 0);
  EXPECT_EQ(gc_torn, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(*gc_survivors[i], 100u + (u64)i);
  unmark_heap(h);
}

TEST_F(HeapTest, SurvivorsFromLaterPagesAreCompactedAndPagesReleased) {
  mark_heap(h);
  std::vector<u64 *> ptrs;
  for (int i = 0; i < 40; i++) {
    u64 *p = (u64 *)qk_alloc(9000, h);
    for (int j = 0; j < 9000 / 8; j++) p[j] = (u64)i * 1000003u + (u64)j;
    ptrs.push_back(p);
  }
  ASSERT_GE(npages(), 4);
  /* Keep every fourth block, registered out of order. */
  std::vector<u64 *> keep;
  for (int i = 36; i >= 0; i -= 4) keep.push_back(ptrs[i]);
  for (auto &p : keep) set_object(h, &p, 9000, 0);
  collecte_heap(h);
  for (size_t k = 0; k < keep.size(); k++) {
    u64 i = 36 - 4 * k;
    for (int j = 0; j < 9000 / 8; j++) ASSERT_EQ(keep[k][j], i * 1000003u + (u64)j);
  }
  EXPECT_LE(npages(), 2);
  EXPECT_EQ(h->current->next, nullptr);
  unmark_heap(h);
}

TEST_F(HeapTest, SlotsInsideSurvivorsTravelWithThem) {
  struct node {
    node *next;
    u64 v;
  };
  mark_heap(h);
  qk_alloc(500, h);
  node *n2 = (node *)qk_alloc(sizeof(node), h);
  n2->next = nullptr;
  n2->v = 2;
  node *n1 = (node *)qk_alloc(sizeof(node), h);
  n1->next = n2;
  n1->v = 1;
  node *head = n1;
  set_object(h, &head, sizeof(node), 0);
  set_object(h, &head->next, sizeof(node), 0);
  collecte_heap(h);
  EXPECT_EQ(head->v, 1u);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->v, 2u);
  EXPECT_LT((char *)head->next, (char *)head); /* n2 stays first in address order */
  unmark_heap(h);
}

TEST_F(HeapTest, RootPendingAcrossUnmarkMovesAtTheNextCollection) {
  mark_heap(h);
  mark_heap(h);
  qk_alloc(800, h);
  u64 *p = (u64 *)qk_alloc(8, h);
  *p = 42;
  set_object(h, &p, 8, 0);
  unmark_heap(h);
  char *before = (char *)p;
  collecte_heap(h);
  EXPECT_LT((char *)p, before);
  EXPECT_EQ(*p, 42u);
  unmark_heap(h);
}

/* A root of an enclosing scope that is still pending when an inner scope
 * collects stays where it is and waits for the enclosing collection. */
TEST_F(HeapTest, OlderPendingRootWaitsForItsOwnScope) {
  mark_heap(h);
  qk_alloc(64, h);
  u64 *x = (u64 *)qk_alloc(32, h);
  for (int i = 0; i < 4; i++) x[i] = 100 + i;
  set_object(h, &x, 32, 0);
  u64 *x_at = x;
  mark_heap(h);
  char *inner = cur();
  qk_alloc(16, h);
  u64 *y = (u64 *)qk_alloc(32, h);
  for (int i = 0; i < 4; i++) y[i] = 200 + i;
  set_object(h, &y, 32, 0);
  collecte_heap(h);
  EXPECT_EQ(x, x_at);
  EXPECT_EQ((char *)y, inner + 8);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(x[i], 100u + i);
    EXPECT_EQ(y[i], 200u + i);
  }
  EXPECT_EQ(h->nroots, 1u);
  unmark_heap(h);
  collecte_heap(h);
  for (int i = 0; i < 4; i++) EXPECT_EQ(x[i], 100u + i);
  EXPECT_LT(x, x_at);
  unmark_heap(h);
}

TEST_F(HeapTest, RegistrationIgnoresMemoryOutsideTheScope) {
  static u64 static_word = 5;
  u64 *s = &static_word;
  u64 *m = (u64 *)malloc(64);
  qk_heap *other = &_qk_global_heaps[8];
  init_qk_heap(other);
  mark_heap(h);
  u64 *o = (u64 *)qk_alloc(8, other);
  set_object(h, &s, 8, 0);
  set_object(h, &m, 8, 0);
  set_object(h, &o, 8, 0);
  mpz_t lazy;
  mpz_init(lazy); /* may point at GMP's static limb */
  set_object(h, &lazy->_mp_d, 8, 0);
  EXPECT_EQ(h->nroots, 0u);
  collecte_heap(h);
  unmark_heap(h);
  free(m);
  free_heap(other);
}

TEST_F(HeapTest, ScopeDepthLimitsAndFailureCodes) {
  for (int i = 0; i < 999; i++) mark_heap(h);
  EXPECT_EQ(h->depth, 999);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(mark_heap(h)), QK_GC_MARKS_FULL);
  for (int i = 0; i < 999; i++) unmark_heap(h);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(unmark_heap(h)), QK_GC_NO_SCOPE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(init_qk_heap(nullptr)), QK_GC_NO_HEAP);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(qk_alloc(QK_MAX_ALLOC + 1, h)), QK_GC_TOO_LARGE);
  /* GMP's sizes are not cut to 32 bits: 5 GiB is refused, not shrunk. */
  EXPECT_EQ(QK_HEAP_FAILURE_OF(QK_gmpalloc((size_t)5 << 30)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(QK_gmprealloc(nullptr, 0, (size_t)4 << 30)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(qk_alloc_array(70000, 70000, h)), QK_GC_TOO_LARGE);
}

TEST_F(HeapTest, RootTableGrowsBeyondItsCapacity) {
  mark_heap(h);
  std::vector<u32 *> p(25000);
  for (u32 i = 0; i < p.size(); i++) {
    p[i] = (u32 *)qk_alloc(4, h);
    *p[i] = i;
  }
  for (auto &q : p) set_object(h, &q, 4, 0);
  EXPECT_GE(h->rootcap, 25000u);
  collecte_heap(h);
  for (u32 i = 0; i < p.size(); i++) ASSERT_EQ(*p[i], i);
  unmark_heap(h);
}

TEST_F(HeapTest, ReallocKeepsOrCopies) {
  char *p = (char *)qk_alloc(16, h);
  memcpy(p, "0123456789abcde", 16);
  EXPECT_EQ(qk_realloc(p, 16, 16, h), p);
  EXPECT_EQ(qk_realloc(p, 16, 3, h), p);
  char *q = (char *)qk_realloc(p, 16, 40, h);
  EXPECT_NE(q, p);
  EXPECT_EQ(memcmp(q, "0123456789abcde", 16), 0);
}

TEST_F(HeapTest, ReinitLeavesOneEmptyPageAtDepthZero) {
  mark_heap(h);
  mark_heap(h);
  qk_alloc(300000, h);
  u64 *p = (u64 *)qk_alloc(8, h);
  set_object(h, &p, 8, 0);
  reinit_heap(h);
  EXPECT_EQ(h->depth, 0);
  EXPECT_EQ(h->pagesize, QK_PAGE_SIZE);
  EXPECT_EQ(npages(), 1);
  EXPECT_EQ(h->nroots, 0u);
  EXPECT_EQ(cur(), h->first->data);
}

#if defined(QK_POISON) && !defined(QK_ASAN)
TEST_F(HeapTest, ReleasedBytesArePoisoned) {
  mark_heap(h);
  u64 *keep = (u64 *)qk_alloc(8, h);
  *keep = 9;
  u64 *drop = (u64 *)qk_alloc(64, h);
  memset(drop, 0, 64);
  set_object(h, &keep, 8, 0);
  collecte_heap(h);
  const unsigned char *d = (const unsigned char *)drop;
  for (int i = 0; i < 64; i++) ASSERT_EQ(d[i], 0xA5);
  unmark_heap(h);
}
#endif

/* Under AddressSanitizer, whichever compiler built it, a read of what a
 * collection released is reported. */
#if defined(QK_ASAN)
#include <sanitizer/asan_interface.h>
TEST_F(HeapTest, ReleasedBytesAreUnaddressable) {
  mark_heap(h);
  u64 *keep = (u64 *)qk_alloc(8, h);
  u64 *drop = (u64 *)qk_alloc(64, h);
  memset(drop, 0, 64);
  set_object(h, &keep, 8, 0);
  collecte_heap(h);
  EXPECT_TRUE(__asan_address_is_poisoned(drop));
  EXPECT_FALSE(__asan_address_is_poisoned(keep));
  unmark_heap(h);
}
#endif

/* Random object graphs built across nested scopes: each scope keeps some of
 * its new roots by registering every block reachable from them, and every
 * surviving graph must keep its checksum. */
struct gnode {
  u64 sum;
  u32 nkids;
  u32 len;
  gnode *kids[4];
  unsigned char payload[1];
};

static u64 gnode_sum(const gnode *n) {
  u64 s = 1469598103934665603ull ^ n->len;
  for (u32 i = 0; i < n->len; i++) s = (s ^ n->payload[i]) * 1099511628211ull;
  return s;
}

static u32 gnode_size(u32 len) { return (u32)(offsetof(gnode, payload) + len); }

/* Every slot is registered; a shared node's own slots only once. */
static void gnode_register(qk_heap *h, gnode **slot, std::set<gnode *> &seen) {
  gnode *n = *slot;
  if (!qk_in_scope(h, n)) return;
  set_object(h, slot, gnode_size(n->len), 0);
  if (!seen.insert(n).second) return;
  for (u32 i = 0; i < n->nkids; i++) gnode_register(h, &n->kids[i], seen);
}

static u64 graph_check(const gnode *n, int depth = 0) {
  EXPECT_EQ(n->sum, gnode_sum(n));
  u64 total = n->sum;
  if (depth < 3) {
    for (u32 i = 0; i < n->nkids; i++) total += graph_check(n->kids[i], depth + 1);
  }
  return total;
}

TEST_F(HeapTest, RandomGraphsSurviveNestedScopes) {
  std::mt19937_64 rng(12345);
  std::vector<gnode *> live;        /* roots kept so far, oldest first */
  std::vector<u64> live_sum;        /* their graph checksums */
  std::vector<size_t> scope_start;  /* live.size() when each scope opened */
  for (int step = 0; step < 3000; step++) {
    int action = (int)(rng() % 10);
    if (action < 3 && scope_start.size() < 40) {
      mark_heap(h);
      scope_start.push_back(live.size());
    } else if (action < 5 && !scope_start.empty()) {
      size_t from = scope_start.back();
      scope_start.pop_back();
      if (rng() % 3 == 0) {
        unmark_heap(h); /* keep all */
        continue;
      }
      /* Keep a random subset of the scope's roots. */
      std::vector<gnode *> kept;
      std::vector<u64> kept_sum;
      for (size_t i = from; i < live.size(); i++)
        if (rng() % 2) {
          kept.push_back(live[i]);
          kept_sum.push_back(live_sum[i]);
        }
      live.resize(from);
      live_sum.resize(from);
      gnode **slots = (gnode **)malloc(sizeof(gnode *) * (kept.size() + 1));
      std::set<gnode *> seen;
      for (size_t i = 0; i < kept.size(); i++) {
        slots[i] = kept[i];
        gnode_register(h, &slots[i], seen);
      }
      collecte_heap(h);
      unmark_heap(h);
      for (size_t i = 0; i < kept.size(); i++) {
        live.push_back(slots[i]);
        live_sum.push_back(kept_sum[i]);
      }
      free(slots);
      /* Garbage over what the collection released. */
      for (int i = 0; i < 20; i++) {
        size_t n = rng() % 300;
        memset(qk_alloc(n, h), 0x3C, n);
      }
    } else {
      u32 len = (u32)(rng() % 200);
      gnode *n = (gnode *)qk_alloc(gnode_size(len), h);
      n->len = len;
      for (u32 i = 0; i < len; i++) n->payload[i] = (unsigned char)rng();
      n->nkids = live.empty() ? 0 : (u32)(rng() % 5);
      for (u32 i = 0; i < n->nkids; i++) n->kids[i] = live[rng() % live.size()];
      n->sum = gnode_sum(n);
      live.push_back(n);
      live_sum.push_back(graph_check(n));
    }
    if (step % 100 == 0) {
      for (size_t i = 0; i < live.size(); i++) ASSERT_EQ(graph_check(live[i]), live_sum[i]);
    }
  }
  for (size_t i = 0; i < live.size(); i++) ASSERT_EQ(graph_check(live[i]), live_sum[i]);
  while (!scope_start.empty()) {
    unmark_heap(h);
    scope_start.pop_back();
  }
}

/* MPFR keeps its limb count in the word before the limbs; the limbs are
 * registered 8 bytes into their block. */
TEST(HeapGmp, MpfrLimbsSurviveWithOffsetEight) {
  mark_heap(qk_default_heap);
  mpfr_t x;
  mpfr_init2(x, 1000);
  mpfr_const_pi(x, MPFR_RNDN);
  size_t nlimbs = (1000 + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;
  mp_limb_t *d = x->_mpfr_d;
  EXPECT_EQ(((mp_size_t *)d)[-1], (mp_size_t)nlimbs);
  EXPECT_EQ(*(i64 *)((char *)d - 16), qk_default_heap->current->num); /* block header */
  mpfr_exp_t e1, e2;
  char *expect = mpfr_get_str(nullptr, &e1, 16, 0, x, MPFR_RNDN);
  std::string want(expect);
  set_object(qk_default_heap, &x->_mpfr_d, (u32)(nlimbs * 8), 8);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  for (int i = 0; i < 100; i++) memset(qk_alloc(100, qk_default_heap), 0, 100);
  char *got = mpfr_get_str(nullptr, &e2, 16, 0, x, MPFR_RNDN);
  EXPECT_EQ(std::string(got), want);
  EXPECT_EQ(e1, e2);
}

/* MPFR's constant cache lives on the default heap: it must be dropped
 * before a collection, not read back from released memory. */
TEST(HeapGmp, MpfrCacheDoesNotOutliveItsScope) {
  auto pi_digits = [] {
    mpfr_t a;
    mpfr_init2(a, 2000);
    mpfr_const_pi(a, MPFR_RNDN); /* the first call fills MPFR's cache */
    mpfr_exp_t e;
    char *s = mpfr_get_str(nullptr, &e, 10, 0, a, MPFR_RNDN);
    return std::string(s);
  };
  mark_heap(qk_default_heap);
  std::string first = pi_digits();
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  for (int i = 0; i < 200; i++) memset(qk_alloc(1000, qk_default_heap), 0x11, 1000);
  mark_heap(qk_default_heap);
  EXPECT_EQ(pi_digits(), first);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

TEST(HeapGmp, BigIntegersGrowAndSurvive) {
  mark_heap(qk_default_heap);
  mpz_t z;
  mpz_init_set_ui(z, 3);
  mpz_pow_ui(z, z, 5000);
  set_object(qk_default_heap, &z->_mp_d, (u32)(z->_mp_alloc * sizeof(mp_limb_t)), 0);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  for (int i = 0; i < 50; i++) memset(qk_alloc(4000, qk_default_heap), 0x22, 4000);
  mpz_t t;
  mpz_init_set_ui(t, 3);
  mpz_pow_ui(t, t, 5000);
  EXPECT_EQ(mpz_cmp(z, t), 0);
}

}  // namespace

/* Allocation and collection in the region heaps against plain malloc/free
 * of the same objects: many small objects in nested scopes, with a root set
 * that grows as the scopes close. Reference: malloc/free. */
#include <gmp.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "QKExport/qk_host.h"
#include "bench_common.h"

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
}

// Each iteration allocates DEPTH * PER_SCOPE = 12000 objects. Each scope keeps i = 0, 16, ...,
// 1984, which is 125 objects, or 750 in all.
enum { DEPTH = 6, PER_SCOPE = 2000, KEEP_EVERY = 16 };

// Since 7 and 48 are coprime, sizes cycle through all of 16..63 bytes, and the size_t written at
// offset 0 always fits.
static inline size_t obj_size(size_t i) { return 16 + (i * 7) % 48; }

/* One nested scope: allocate, recurse, keep every KEEP_EVERY-th object. */
static void kernel_scope(int depth, std::vector<void *> &roots, size_t &count) {
  qk_heap *h = qk_default_heap;
  mark_heap(h);
  size_t first = roots.size();
  for (size_t i = 0; i < PER_SCOPE; i++) {
    void *p = qk_alloc(obj_size(i), h);
    *(size_t *)p = i;
    if (i % KEEP_EVERY == 0) roots.push_back(p);
  }
  count += PER_SCOPE;
  if (depth > 1) kernel_scope(depth - 1, roots, count);
  // Every root from this scope and from the inner scopes goes to set_object before the collection,
  // so the innermost scope registers 125 roots and the outermost 750.
  for (size_t i = first; i < roots.size(); i++) set_object(h, &roots[i], 16, 0);
  collecte_heap(h);
  unmark_heap(h);
}

static void reference_scope(int depth, std::vector<void *> &roots, size_t &count) {
  std::vector<void *> scope;
  scope.reserve(PER_SCOPE);
  for (size_t i = 0; i < PER_SCOPE; i++) {
    void *p = std::malloc(obj_size(i));
    *(size_t *)p = i;
    if (i % KEEP_EVERY == 0)
      roots.push_back(p);
    else
      scope.push_back(p);
  }
  count += PER_SCOPE;
  if (depth > 1) reference_scope(depth - 1, roots, count);
  // Only the objects this scope did not keep are freed here; the kept ones are freed by the
  // benchmark loop after the whole tree returns.
  for (void *p : scope) std::free(p);
}

static void BM_scopes_kernel(benchmark::State &st) {
  size_t count = 0;
  std::vector<void *> roots;
  roots.reserve(1 << 20);
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    roots.clear();
    kernel_scope(DEPTH, roots, count);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  // count accumulates over all iterations, so the items processed come to 12000 times the
  // iteration count.
  st.SetItemsProcessed((int64_t)count);
}

static void BM_scopes_reference(benchmark::State &st) {
  size_t count = 0;
  std::vector<void *> roots;
  roots.reserve(1 << 20);
  for (auto _ : st) {
    roots.clear();
    reference_scope(DEPTH, roots, count);
    for (void *p : roots) std::free(p);
  }
  st.SetItemsProcessed((int64_t)count);
}

BENCHMARK(BM_scopes_kernel)->Name("scopes/kernel");
BENCHMARK(BM_scopes_reference)->Name("scopes/reference");

QK_BENCH_MAIN()

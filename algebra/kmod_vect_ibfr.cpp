/* Dense vectors vect_ibfr. */
#include "qk_vect_impl.h"

QK_VECT_DEFINE(ibfr)

void vect_ibfr_init_c_p(vect_ibfr *v, const vect_ibfr *w) {
  u64 n = w->dim;
  // A zero-dimensional w gives null elts, and each entry is copied by ibfr_init_c_p.
  ibfr_t *e = n > 0 ? (ibfr_t *)qk_alloc(n * sizeof(ibfr_t), qk_default_heap) : nullptr;
  for (u64 i = 0; i < n; i++) ibfr_init_c_p(&e[i], &w->elts[i]);
  v->dim = n;
  v->elts = e;
}

// Heap-allocated vector header, filled by vect_ibfr_init_c_p.
vect_ibfr *vect_ibfr_copy_p(const vect_ibfr *w) {
  vect_ibfr *v = (vect_ibfr *)qk_alloc(sizeof(vect_ibfr), qk_default_heap);
  vect_ibfr_init_c_p(v, w);
  return v;
}

/* Helpers shared by the modules of the polynomials modulo p: the heap
 * scope of a session, records in it, the zero polynomial. */
#ifndef QK3_UP_ZP_IMPL_H
#define QK3_UP_ZP_IMPL_H

#include "qk3_up_zp.h"

namespace qk3_up_zp_impl {

inline void scope_open(qk3_session *s) { qkgc_mark_heap((i32)s->heap); }
inline void scope_close(qk3_session *s) {
  qkgc_collecte_heap((i32)s->heap);
  qkgc_unmark_heap((i32)s->heap);
}

/* n elements (at least one) in the session's heap. */
template <class T>
T *heap_array(i64 n, qk3_session *s) {
  return (T *)qkgc_alloc((u64)(n > 0 ? n : 1) * sizeof(T), (i32)s->heap);
}

/* A record of capacity n in the session's heap. */
inline qk3_up_zp *new_up(const zp_session *zs, i32 n, qk3_session *s) {
  qk3_up_zp *r = heap_array<qk3_up_zp>(1, s);
  qk3_up_zp_init2(r, zs, n, s);
  return r;
}

inline void set_zero(qk3_up_zp *p) { p->degree = -1; }

inline i32 max_i32(i32 a, i32 b) { return a > b ? a : b; }

}  // namespace qk3_up_zp_impl

#endif

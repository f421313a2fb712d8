/* Dense vectors, written once over a domain policy D: dim entries side by
 * side in one array on the default heap.
 *
 * The fixed names vect_W_<op> come from QK_VECT_OPS, declared below for
 * every instance of QK_VECT_INSTANCES and defined with QK_VECT_DEFINE(W)
 * (qk_vect_impl.h, the template bodies) in kmod_vect_W.cpp.
 * Ranged operations act on [from, to) and check nothing against dim. */
#ifndef QK_VECT_H
#define QK_VECT_H

#include <stdio.h>

#include <type_traits>

#include "../domains/qk_domain_list.h"

/* A vector is a header of a length and a pointer. init leaves dim 0 and elts null. init_d,
   init_d_c and init_c allocate dim entries on the default heap and initialise each one. copy_rep
   allocates a new header the same way and fills it through init_c. */
template <class D>
struct qk_vect {
  /* The type is u64, but every operation that sets it takes a u32 n, and init_c and set_root cast
     it back to u32. changedim hands qk_realloc the old byte length dim*sizeof(T) as an i32. set_c,
     setelts_i and cmp loop over this vector's dim alone, so the second vector needs at least as
     many entries. */
  u64 dim;
  /* This is null after init, and set_root_p then returns at once. changedim reallocates the array
     and sets dim to n, but it calls no D::init on the entries past the old length. When D::NEED_GC
     holds, set_root_p registers the array and then each entry of the range. */
  typename D::T *elts;
};

/* The 34 operations of every instance, in the family's order:
 * X(W, result, name, member, parameters, arguments). */
#define QK_VECT_OPS(X, W)                                                                        \
  X(W, void, init, init, (vect_##W * v), (v))                                                    \
  X(W, void, init_d, init_d, (vect_##W * v, u32 n), (v, n))                                      \
  X(W, void, init_d_##W, init_d_c, (vect_##W * v, u32 n, qk_dom_##W::ref c), (v, n, c))          \
  X(W, void, init_c, init_c, (vect_##W * v, const vect_##W *w), (v, w))                          \
  X(W, void, set_c, set_c, (vect_##W * v, const vect_##W *w), (v, w))                            \
  X(W, void, setelts_i, setelts_i, (vect_##W * v, i64 i), (v, i))                                \
  X(W, void, changedim, changedim, (vect_##W * v, u32 n), (v, n))                                \
  X(W, void, out, out, (const vect_##W *v, FILE *stream), (v, stream))                           \
  X(W, void, in, in, (vect_##W * v, FILE * stream), (v, stream))                                 \
  X(W, i16, cmp, cmp, (const vect_##W *v, const vect_##W *w), (v, w))                            \
  X(W, void, add, add, (vect_##W * r, const vect_##W *x, const vect_##W *y, u32 from, u32 to),   \
    (r, x, y, from, to))                                                                         \
  X(W, void, sub, sub, (vect_##W * r, const vect_##W *x, const vect_##W *y, u32 from, u32 to),   \
    (r, x, y, from, to))                                                                         \
  X(W, void, mul, mul, (vect_##W * r, const vect_##W *x, const vect_##W *y, u32 from, u32 to),   \
    (r, x, y, from, to))                                                                         \
  X(W, void, exactdiv, exactdiv,                                                                 \
    (vect_##W * r, const vect_##W *x, const vect_##W *y, u32 from, u32 to), (r, x, y, from, to)) \
  X(W, void, mul_##W, mul_c,                                                                     \
    (vect_##W * r, const vect_##W *x, qk_dom_##W::ref c, u32 from, u32 to), (r, x, c, from, to)) \
  X(W, void, exactdiv_##W, exactdiv_c,                                                           \
    (vect_##W * r, const vect_##W *x, qk_dom_##W::ref c, u32 from, u32 to), (r, x, c, from, to)) \
  X(W, void, comb, comb,                                                                         \
    (vect_##W * r, qk_dom_##W::ref a, const vect_##W *x, qk_dom_##W::ref b, const vect_##W *y,   \
     u32 from, u32 to),                                                                          \
    (r, a, x, b, y, from, to))                                                                   \
  X(W, void, dadd, dadd, (vect_##W * v, const vect_##W *w, u32 from, u32 to), (v, w, from, to))  \
  X(W, void, dsub, dsub, (vect_##W * v, const vect_##W *w, u32 from, u32 to), (v, w, from, to))  \
  X(W, void, dmul, dmul, (vect_##W * v, const vect_##W *w, u32 from, u32 to), (v, w, from, to))  \
  X(W, void, dexactdiv, dexactdiv, (vect_##W * v, const vect_##W *w, u32 from, u32 to),          \
    (v, w, from, to))                                                                            \
  X(W, void, daddmul, daddmul,                                                                   \
    (vect_##W * r, const vect_##W *x, const vect_##W *y, u32 from, u32 to), (r, x, y, from, to)) \
  X(W, void, dmul_##W, dmul_c, (vect_##W * v, qk_dom_##W::ref c, u32 from, u32 to),              \
    (v, c, from, to))                                                                            \
  X(W, void, dexactdiv_##W, dexactdiv_c, (vect_##W * v, qk_dom_##W::ref c, u32 from, u32 to),    \
    (v, c, from, to))                                                                            \
  X(W, void, dcomb, dcomb,                                                                       \
    (vect_##W * v, qk_dom_##W::ref a, qk_dom_##W::ref b, const vect_##W *w, u32 from, u32 to),   \
    (v, a, b, w, from, to))                                                                      \
  X(W, void, dscalarmuladd, dscalarmuladd,                                                       \
    (vect_##W * r, qk_dom_##W::ref a, const vect_##W *x, u32 from, u32 to), (r, a, x, from, to)) \
  X(W, void, dscalarmulsub, dscalarmulsub,                                                       \
    (vect_##W * r, qk_dom_##W::ref a, const vect_##W *x, u32 from, u32 to), (r, a, x, from, to)) \
  X(W, void, scalarprod, scalarprod,                                                             \
    (qk_dom_##W::T * s, const vect_##W *x, const vect_##W *y, u32 from, u32 to),                 \
    (s, x, y, from, to))                                                                         \
  X(W, vect_##W *, copy_rep, copy_rep, (const vect_##W *w), (w))                                 \
  X(W, vect_##W *, copy, copy, (const vect_##W *w), (w))                                         \
  X(W, void, set_root_p, set_root_p, (vect_##W * v, u32 from, u32 to), (v, from, to))            \
  X(W, void, set_root, set_root, (vect_##W * v), (v))                                            \
  X(W, int, read_buff, read_buff, (qk_buff_in * buf, vect_##W * v), (buf, v))                    \
  X(W, int, read_buff_d, read_buff_d, (vect_##W * v, u32 n, qk_buff_in * buf), (v, n, buf))

/* Each row of QK_VECT_OPS becomes one prototype. Only the name and the parameters are used here.
   QK_VECT_X_DEF uses the member column instead, so a public name can differ from the template
   member it calls. For W = bz, vect_bz_init_d_bz is defined as qk_vect_ops<qk_dom_bz>::init_d_c. */
#define QK_VECT_X_DECL(W, R, name, member, params, args) R vect_##W##_##name params;

/* For one domain W, this gives the typedef vect_W for qk_vect<qk_dom_W> and the 34 prototypes with
   C linkage. The names are therefore unmangled and match what QK_VECT_DEFINE(W) emits in
   kmod_vect_W.cpp. qk_dom_W must already be declared, here through qk_domain_list.h. */
#define QK_VECT_DECLARE(W)              \
  typedef qk_vect<qk_dom_##W> vect_##W; \
  extern "C" {                          \
  QK_VECT_OPS(QK_VECT_X_DECL, W)        \
  }

/* The instances, each one translation unit kmod_vect_W.cpp. */
#define QK_VECT_INSTANCES(X) X(bz) X(br) X(ibfr) X(lzp) X(mlzp)

/* Declares the five instances: bz, br, ibfr, lzp and mlzp. A new instance needs a line in
   QK_VECT_INSTANCES and a translation unit that expands QK_VECT_DEFINE for it. */
QK_VECT_INSTANCES(QK_VECT_DECLARE)

extern "C" {
/* v := a copy of w whose entries keep the precision of each of their
 * ends (ibfr_init_c_p); the _copy form makes a new header too. */
void vect_ibfr_init_c_p(vect_ibfr *v, const vect_ibfr *w);
/* These two ibfr-only functions are not rows of QK_VECT_OPS. QK_VECT_DEFINE(ibfr) therefore emits
   neither of them, and each needs a definition of its own. */
vect_ibfr *vect_ibfr_copy_p(const vect_ibfr *w);
}

#endif

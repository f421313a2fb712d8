/* Helpers of the vector and matrix tests: every operation of an instance
 * under its family name, and the images of integers in every domain. */
#ifndef QK_ALGEBRA_TEST_UTIL_H
#define QK_ALGEBRA_TEST_UTIL_H

#include <string>

#include "algebra/qk_mat_impl.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

/* vapi_W::add(...) calls vect_W_add(...), made from the family's own
 * operation list, so that the tests reach the fixed names. */
#define VAPI_X(W, R, name, member, params, args) \
  static R member params { return vect_##W##_##name args; }
#define MAPI_X(W, R, name, member, params, args) \
  static R member params { return mat_##W##_##name args; }
#define ALGEBRA_API(W)     \
  struct vapi_##W {        \
    typedef vect_##W V;    \
    typedef qk_dom_##W D;  \
    QK_VECT_OPS(VAPI_X, W) \
  };                       \
  struct mapi_##W {        \
    typedef mat_##W M;     \
    typedef vect_##W V;    \
    typedef vapi_##W VA;   \
    typedef qk_dom_##W D;  \
    QK_MAT_OPS(MAPI_X, W)  \
  };
ALGEBRA_API(bz)
ALGEBRA_API(br)
ALGEBRA_API(ibfr)
ALGEBRA_API(lzp)
ALGEBRA_API(mlzp)

template <class A>
std::string text(const typename A::V *v) {
  return written_by([&](FILE *f) { A::out(v, f); });
}

/* The image of an integer in each domain, and whether an entry of the
 * domain stands for a given integer: equal, its residue under the
 * current prime or each prime of the ring, or an interval holding it. */
template <class D>
struct Image;
template <>
struct Image<qk_dom_bz> {
  static void make(bz_t *e, const bz_t *z) { mpz_init_set(e, z); }
  static bool is(const bz_t *e, const bz_t *z) { return mpz_cmp(e, z) == 0; }
};
template <>
struct Image<qk_dom_br> {
  static void make(br_t *e, const bz_t *z) { br_init_bz(e, z); }
  static bool is(const br_t *e, const bz_t *z) {
    return mpz_cmp_ui(mpq_denref(e), 1) == 0 && mpz_cmp(mpq_numref(e), z) == 0;
  }
};
template <>
struct Image<qk_dom_ibfr> {
  static void make(ibfr_t *e, const bz_t *z) {
    mpfi_init(e);
    mpfi_set_z(e, z);
  }
  static bool is(const ibfr_t *e, const bz_t *z) { return mpfi_is_inside_z(z, e) != 0; }
};
template <>
struct Image<qk_dom_lzp> {
  static void make(u32 *e, const bz_t *z) { *e = (u32)mpz_fdiv_ui(z, _lzp_prime); }
  static bool is(const u32 *e, const bz_t *z) { return *e == mpz_fdiv_ui(z, _lzp_prime); }
};
template <>
struct Image<qk_dom_mlzp> {
  static void make(mlzp *e, const bz_t *z) {
    mlzp_init(e);
    for (u32 j = 0; j < _mlzpnb; j++) (*e)[j] = (u32)mpz_fdiv_ui(z, _mlzpt[j]);
  }
  static bool is(const mlzp *e, const bz_t *z) {
    for (u32 j = 0; j < _mlzpnb; j++)
      if ((*e)[j] != mpz_fdiv_ui(z, _mlzpt[j])) return false;
    return true;
  }
};

/* v := the images of the integers of z. */
template <class D>
void image_of(qk_vect<D> *v, const vect_bz *z) {
  qk_vect_ops<D>::init_d(v, (u32)z->dim);
  for (u32 i = 0; i < z->dim; i++) Image<D>::make(&v->elts[i], &z->elts[i]);
}

template <class D>
void image_of(qk_mat<D> *m, const mat_bz *z) {
  qk_mat_ops<D>::init_d(m, z->nrows, z->ncols);
  for (u32 i = 0; i < z->nrows; i++) image_of<D>(&m->rows[i], &z->rows[i]);
}

#endif

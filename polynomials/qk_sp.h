/* Sparse polynomials, written once: lists of monomials over a domain D,
 * either multivariate (smp_W = list_mon_pp_W, terms ordered by the pp
 * ring's order) or univariate (sup_W = list_mon_upp_W, by degree).
 *
 * Normal form: strictly decreasing terms, leading term first, no zero
 * coefficient; the empty list is the zero polynomial.
 *
 * The fixed names sp_F_W_<op> come from QK_SP_OPS, declared below for
 * every instance of QK_SP_INSTANCES (sp_upp_br and sp_upp_mlzp in
 * extras/) and defined with QK_SP_DEFINE(F, W, plus) in kmod_sp_F_W.cpp
 * (see qk_sp_impl.h). The lists of terms and the lists of polynomials
 * (QK_SP_LIST_INSTANCES) are instances of the list family (qk_list.h),
 * defined in their own kmod_list_*.cpp. */
#ifndef QK_SP_H
#define QK_SP_H

#include <stdint.h>
#include <stdio.h>

#include "../algebra/qk_mon.h"
#include "qk_list.h"

/* What the arithmetic needs of the monomial kind: comparisons of a term
 * with a shifted term, and shifts. A shift is a monomial without
 * coefficient: a degree (by value) or the address of a pp handle. */
struct qk_sp_fam_pp {
  typedef qk_mon_fam_pp mon_fam;
  typedef pp deg_t;
  typedef pp *shift_arg;
  typedef pp shift_var; /* a scratch shift of its own */
  static shift_arg arg(shift_var *v) { return v; }
  static void init_unit(shift_var *v) { pp_init(v); }
  static void init_copy(shift_var *v, shift_arg s) { pp_init_c(v, s); }
  static i16 cmp(deg_t *a, deg_t *b) { return pp_cmp(a, b); }
  /* t against s*u, without forming the product */
  static i16 cmp_shift(deg_t *t, deg_t *u, shift_arg s) { return pp_shift_cmp(t, u, s); }
  /* lm(q) divides lm(p) */
  static int divides(deg_t *q, deg_t *p) { return pp_isdiv(p, q); }
  static void quot(shift_var *s, deg_t *p, deg_t *q) { pp_div(s, p, q); }
  /* d comes from the monomial's init: a vector of its own */
  static void set_shift(deg_t *d, shift_var *s) { pp_set_c(d, s); }
  static void shifted(deg_t *d, deg_t *u, shift_arg s) { pp_mul(d, u, s); }
  static void dshift(deg_t *d, shift_arg s) { pp_dmul(d, s); }
  static void out(deg_t *d, FILE *f) { pp_out2(d, f); }
};

struct qk_sp_fam_upp {
  typedef qk_mon_fam_upp mon_fam;
  typedef upp deg_t;
  typedef u32 shift_arg;
  typedef u32 shift_var;
  static shift_arg arg(shift_var *v) { return *v; }
  static void init_unit(shift_var *v) { *v = 0; }
  static void init_copy(shift_var *v, shift_arg s) { *v = s; }
  static i16 cmp(deg_t *a, deg_t *b) { return (i16)((*a > *b) - (*a < *b)); }
  /* Degree sums in 64 bits: a sum past u32 still compares right. */
  static i16 cmp_shift(deg_t *t, deg_t *u, shift_arg s) {
    u64 a = *t, b = (u64)*u + s;
    return (i16)((a > b) - (a < b));
  }
  static int divides(deg_t *q, deg_t *p) { return *p >= *q; }
  static void quot(shift_var *s, deg_t *p, deg_t *q) { *s = *p - *q; }
  static void set_shift(deg_t *d, shift_var *s) { *d = *s; }
  /* A degree that does not fit a u32 is refused as an oversized
   * request, never wrapped. */
  static u32 sum(u32 a, u32 b) {
    u64 d = (u64)a + b;
    if (d > UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
    return (u32)d;
  }
  static void shifted(deg_t *d, deg_t *u, shift_arg s) { *d = sum(*u, s); }
  static void dshift(deg_t *d, shift_arg s) { *d = sum(*d, s); }
  static void out(deg_t *d, FILE *f) { upp_out2(*d, f); }
};

/* When the printer writes "+" in front of a later term. */
struct qk_sp_plus_always {
  template <class D>
  static int test(typename D::ref) {
    return 1;
  }
};
struct qk_sp_plus_if_pos {
  template <class D>
  static int test(typename D::ref c) {
    return D::isPos(c);
  }
};

#define QK_SP_P(F, W) list_mon_##F##_##W
#define QK_SP_C(W) qk_dom_##W::ref
#define QK_SP_S(F) qk_sp_fam_##F::shift_arg

/* The 28 operations of every instance in the family's order, then the
 * merge of equal terms: X(F, W, result, name, parameters, arguments). */
#define QK_SP_OPS(X, F, W)                                                                         \
  X(F, W, void, normalize, (QK_SP_P(F, W) * p), (p))                                               \
  X(F, W, void, drem_1,                                                                            \
    (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q, QK_SP_C(W) c1, QK_SP_C(W) c2, QK_SP_S(F) s, i32 skip),  \
    (p, q, c1, c2, s, skip))                                                                       \
  X(F, W, void, remove_content, (QK_SP_P(F, W) * p), (p))                                          \
  X(F, W, void, drem, (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q), (p, q))                              \
  X(F, W, void, dremquo, (QK_SP_P(F, W) * quo, QK_SP_P(F, W) * p, QK_SP_P(F, W) * q), (quo, p, q)) \
  X(F, W, void, rem, (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b), (r, a, b))         \
  X(F, W, void, remquo,                                                                            \
    (QK_SP_P(F, W) * quo, QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b),                \
    (quo, r, a, b))                                                                                \
  X(F, W, void, divexact, (QK_SP_P(F, W) * quo, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b),             \
    (quo, a, b))                                                                                   \
  X(F, W, void, gcd, (QK_SP_P(F, W) * g, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b), (g, a, b))         \
  X(F, W, void, dadd, (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q), (p, q))                              \
  X(F, W, void, add, (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b), (r, a, b))         \
  X(F, W, void, neg, (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a), (r, a))                               \
  X(F, W, void, dsub, (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q), (p, q))                              \
  X(F, W, void, sub, (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b), (r, a, b))         \
  X(F, W, void, daddmul_co, (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q, QK_SP_C(W) c), (p, q, c))       \
  X(F, W, void, addmul_co,                                                                         \
    (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * q, QK_SP_C(W) c), (r, a, q, c))         \
  X(F, W, void, dsubmul_co, (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q, QK_SP_C(W) c), (p, q, c))       \
  X(F, W, void, submul_co,                                                                         \
    (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * q, QK_SP_C(W) c), (r, a, q, c))         \
  X(F, W, void, lincomb,                                                                           \
    (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_C(W) c1, QK_SP_P(F, W) * q, QK_SP_C(W) c2),       \
    (r, a, c1, q, c2))                                                                             \
  X(F, W, void, dlincomb, (QK_SP_P(F, W) * p, QK_SP_C(W) c1, QK_SP_P(F, W) * q, QK_SP_C(W) c2),    \
    (p, c1, q, c2))                                                                                \
  X(F, W, void, daddmul_co_shift,                                                                  \
    (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q, QK_SP_C(W) c, QK_SP_S(F) s), (p, q, c, s))              \
  X(F, W, void, mul_co_shift, (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_C(W) c, QK_SP_S(F) s),  \
    (r, a, c, s))                                                                                  \
  X(F, W, void, dmul_co_shift, (QK_SP_P(F, W) * p, QK_SP_C(W) c, QK_SP_S(F) s), (p, c, s))         \
  X(F, W, void, dshift, (QK_SP_P(F, W) * p, QK_SP_S(F) s), (p, s))                                 \
  X(F, W, void, mul, (QK_SP_P(F, W) * r, QK_SP_P(F, W) * a, QK_SP_P(F, W) * b), (r, a, b))         \
  X(F, W, void, dmul, (QK_SP_P(F, W) * p, QK_SP_P(F, W) * q), (p, q))                              \
  X(F, W, int, read_buff, (qk_buff_in * buf, QK_SP_P(F, W) * p), (buf, p))                         \
  X(F, W, void, pretty_out, (QK_SP_P(F, W) * p, FILE * stream), (p, stream))                       \
  X(F, W, void, dmerge, (QK_SP_P(F, W) * p), (p))

#define QK_SP_X_DECL(F, W, R, name, params, args) R sp_##F##_##W##_##name params;

/* The polynomial type of (F, W): smp_W for pp, sup_W for upp. */
#define QK_SP_TYPE_pp(W) smp_##W
#define QK_SP_TYPE_upp(W) sup_##W
#define QK_SP_TYPE(F, W) QK_SP_TYPE_##F(W)

/* The term list list_mon_F_W, after the monomials of (F, W), and its
 * polynomial type. */
#define QK_SP_DECLARE_TERMS(F, W)               \
  QK_LIST_REGULAR_ELT(mon_##F##_##W)            \
  QK_LIST_DECLARE(mon_##F##_##W, mon_##F##_##W) \
  typedef list_mon_##F##_##W QK_SP_TYPE(F, W);

/* The polynomial operations of (F, W), after its term list. */
#define QK_SP_DECLARE_OPS(F, W) \
  extern "C" {                  \
  QK_SP_OPS(QK_SP_X_DECL, F, W) \
  }

#define QK_SP_DECLARE(F, W) \
  QK_SP_DECLARE_TERMS(F, W) \
  QK_SP_DECLARE_OPS(F, W)

/* Lists of polynomials: the element is the polynomial's own list header,
 * handled by its term list's operations and read by its sp reader. */
#define QK_LIST_POLY_ELT(F, W) QK_LIST_POLY_ELT_AS(QK_SP_TYPE(F, W), F, W)
#define QK_LIST_POLY_ELT_AS(PW, F, W) QK_LIST_POLY_ELT_1(PW, F, W)
#define QK_LIST_POLY_ELT_1(PW, F, W)                                                     \
  struct qk_elt_##PW {                                                                   \
    typedef list_mon_##F##_##W E;                                                        \
    static const char *word() { return #PW; }                                            \
    static void out(E *e, FILE *s) { list_mon_##F##_##W##_out(e, s); }                   \
    static i16 cmp(E *a, E *b) { return list_mon_##F##_##W##_cmp(a, b); }                \
    static E *copy_rep(E *e) { return list_mon_##F##_##W##_copy_rep(e); }                \
    static void set_root(E *e) { list_mon_##F##_##W##_set_root(e); }                     \
    static void init(E *e) { list_mon_##F##_##W##_init(e); }                             \
    static int read_buff(qk_buff_in *b, E *e) { return sp_##F##_##W##_read_buff(b, e); } \
  };                                                                                     \
  QK_LIST_DECLARE(PW, PW)

/* The instances, each one translation unit kmod_sp_F_W.cpp (sup_br and
 * sup_mlzp in extras/, whose term lists of mlzp are declared here). */
#define QK_SP_INSTANCES(X) \
  X(pp, br) X(pp, bz) X(pp, ibfr) X(pp, lzp) X(pp, mlzp) X(upp, bz) X(upp, ibfr) X(upp, lzp)

/* The lists of polynomials list_smp_W, list_sup_W, each one translation
 * unit kmod_list_smp_W.cpp or kmod_list_sup_W.cpp. */
#define QK_SP_LIST_INSTANCES(X) \
  X(pp, br) X(pp, bz) X(pp, ibfr) X(pp, lzp) X(pp, mlzp) X(upp, bz) X(upp, ibfr)

QK_SP_INSTANCES(QK_SP_DECLARE)
QK_SP_DECLARE_TERMS(upp, mlzp)
QK_SP_LIST_INSTANCES(QK_LIST_POLY_ELT)

#endif

/* Monomials, written once: a coefficient of a domain D times a power
 * product of family F, either a pp of the pp ring (mon_pp_W) or a degree
 * of the upp ring's variable (mon_upp_W).
 *
 * The fixed names mon_F_W_<op> come from QK_MON_OPS, declared below for
 * every instance (mon_upp_br in extras/mon_upp_br.h) and defined with
 * QK_MON_DEFINE(F, W) (qk_mon_impl.h, the template bodies) in the
 * instance's own kmod_mon_F_W.cpp. They are the regular element
 * operations of the list family (QK_LIST_REGULAR_ELT). */
#ifndef QK_MON_H
#define QK_MON_H

#include <stdio.h>

#include "../domains/qk_domain_list.h"
#include "pp.h"
#include "upp.h"

/* 1 when an identifier comes next, which is left unread; 0 otherwise. */
static inline int qk_mon_var_ahead(qk_buff_in *b) {
  b->length = 0;
  if (!read_firstident_in_buff(b)) return 0;
  b->length = 0;
  back_in_buff(b);
  return 1;
}

/* Multivariate: the handle of an exponent vector of the pp ring. */
struct qk_mon_fam_pp {
  typedef pp deg_t;
  typedef pp *deg_ptr; /* setdeg shares the vector behind the handle */
  typedef pp *deg_arg; /* setdeg_c copies it */
  static const char *word() { return "pp"; }
  static void init(pp *d) { pp_init(d); }
  static void init_c(pp *d, pp *s) { pp_init_c(d, s); }
  static void set_c(pp *d, pp *s) { pp_set_c(d, s); }
  static void share(pp *d, pp *s) { *d = *s; }
  static void init_arg(pp *d, pp *s) { pp_init_c(d, s); }
  static i16 cmp(pp *a, pp *b) { return pp_cmp(a, b); }
  static void out(pp *d, FILE *f) { pp_out(d, f); }
  static int read_buff(qk_buff_in *b, pp *d) { return pp_read_buff(b, d); }
  /* 1 read, 0 no variable here, -1 a variable refused (not in the ring,
   * or a power that does not fit) */
  static int read_var(qk_buff_in *b, pp *d) {
    if (!qk_mon_var_ahead(b)) return 0;
    return pp_read_factor_buff(b, d) ? 1 : -1;
  }
  static void set_root(pp *d) { pp_set_root(d); }
};

/* Univariate: the degree itself, which owns nothing. */
struct qk_mon_fam_upp {
  typedef upp deg_t;
  typedef upp *deg_ptr;
  typedef upp deg_arg;
  static const char *word() { return "upp"; }
  static void init(upp *d) { *d = 0; }
  static void init_c(upp *d, upp *s) { *d = *s; }
  static void set_c(upp *d, upp *s) { *d = *s; }
  static void share(upp *d, upp *s) { *d = *s; }
  static void init_arg(upp *d, upp e) { *d = e; }
  static i16 cmp(upp *a, upp *b) { return (i16)((*a > *b) - (*a < *b)); }
  static void out(upp *d, FILE *f) { upp_out(*d, f); }
  static int read_buff(qk_buff_in *b, upp *d) { return upp_read_buff(b, d); }
  static int read_var(qk_buff_in *b, upp *d) {
    if (!qk_mon_var_ahead(b)) return 0;
    return upp_read_factor_buff(b, d) ? 1 : -1;
  }
  static void set_root(upp *d) { upp_set_root(*d); }
};

template <class D, class F>
struct qk_mon {
  typename D::T coef;
  typename F::deg_t deg;
};

/* The 13 operations of every instance, in the family's order:
 * X(F, W, result, name, parameters, arguments). */
#define QK_MON_OPS(X, F, W)                                                       \
  X(F, W, void, init, (mon_##F##_##W * m), (m))                                   \
  X(F, W, void, init_c, (mon_##F##_##W * m, mon_##F##_##W * n), (m, n))           \
  X(F, W, void, set_c, (mon_##F##_##W * m, mon_##F##_##W * n), (m, n))            \
  X(F, W, void, setcoef, (mon_##F##_##W * m, const qk_dom_##W::T *c), (m, c))     \
  X(F, W, void, setdeg, (mon_##F##_##W * m, qk_mon_fam_##F::deg_ptr p), (m, p))   \
  X(F, W, void, setcoef_c, (mon_##F##_##W * m, qk_dom_##W::ref c), (m, c))        \
  X(F, W, void, setdeg_c, (mon_##F##_##W * m, qk_mon_fam_##F::deg_arg e), (m, e)) \
  X(F, W, i16, cmp, (mon_##F##_##W * m, mon_##F##_##W * n), (m, n))               \
  X(F, W, void, out, (mon_##F##_##W * m, FILE * stream), (m, stream))             \
  X(F, W, mon_##F##_##W *, copy_rep, (mon_##F##_##W * m), (m))                    \
  X(F, W, mon_##F##_##W *, copy, (mon_##F##_##W * m), (m))                        \
  X(F, W, void, set_root, (mon_##F##_##W * m), (m))                               \
  X(F, W, int, read_buff, (qk_buff_in * buf, mon_##F##_##W * m), (buf, m))

#define QK_MON_X_DECL(F, W, R, name, params, args) R mon_##F##_##W##_##name params;

/* In a header, after the domain's header: the type and the declarations. */
#define QK_MON_DECLARE(F, W)                                \
  typedef qk_mon<qk_dom_##W, qk_mon_fam_##F> mon_##F##_##W; \
  extern "C" {                                              \
  QK_MON_OPS(QK_MON_X_DECL, F, W)                           \
  }

/* The instances, each one translation unit kmod_mon_F_W.cpp (mon_upp_br
 * in extras/). */
#define QK_MON_INSTANCES(X)                                      \
  X(pp, bz) X(pp, br) X(pp, ibfr) X(pp, lzp) X(pp, mlzp) X(upp, bz) \
      X(upp, ibfr) X(upp, lzp) X(upp, mlzp)

QK_MON_INSTANCES(QK_MON_DECLARE)

#endif

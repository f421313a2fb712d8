/* Monomials, written once: a coefficient of a domain D times a power
 * product of family F, either a pp of the pp ring (mon_pp_W) or a degree
 * of the upp ring's variable (mon_upp_W).
 *
 * The fixed names mon_F_W_<op> come from QK_MON_OPS, declared below for
 * every instance (mon_upp_br in extras/mon_upp_br.h) and defined with
 * QK_MON_DEFINE(F, W) in the instance's own kmod_mon_F_W.cpp. They are the regular element
 * operations of the list family (QK_LIST_REGULAR_ELT). */
#ifndef QK_MON_H
#define QK_MON_H

#include <stdio.h>

#include "../domains/br.h"
#include "../domains/bz.h"
#include "../domains/ibfr.h"
#include "../domains/lzp.h"
#include "../domains/mlzp.h"
#include "../domains/qk_domain.h"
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
    return pp_read_buff(b, d) ? 1 : -1;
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
    return upp_read_buff(b, d) ? 1 : -1;
  }
  static void set_root(upp *d) { upp_set_root(*d); }
};

template <class D, class F>
struct qk_mon {
  typename D::T coef;
  typename F::deg_t deg;
};

/* The token text as a C string: the error paths print it with "%s". */
static inline const char *qk_token_text(qk_buff_in *buf) {
  buf->text[buf->length] = '\0';
  return buf->text;
}

template <class D, class F>
struct qk_mon_ops {
  typedef typename D::T T;
  typedef typename D::ref ref;
  typedef qk_mon<D, F> M;

  static void init(M *m) {
    D::init(&m->coef);
    F::init(&m->deg);
  }

  static void init_c(M *m, M *n) {
    D::init_c(&m->coef, D::val(&n->coef));
    F::init_c(&m->deg, &n->deg);
  }

  static void set_c(M *m, M *n) {
    D::set_c(&m->coef, D::val(&n->coef));
    F::set_c(&m->deg, &n->deg);
  }

  /* Word for word: m then shares c's storage. */
  static void setcoef(M *m, const T *c) { m->coef = *c; }
  static void setdeg(M *m, typename F::deg_ptr p) { F::share(&m->deg, p); }
  static void setcoef_c(M *m, ref c) { D::init_c(&m->coef, c); }
  static void setdeg_c(M *m, typename F::deg_arg e) { F::init_arg(&m->deg, e); }

  static i16 cmp(M *m, M *n) { return F::cmp(&m->deg, &n->deg); }

  static void out(M *m, FILE *stream) {
    D::out(D::val(&m->coef), stream);
    QK_OUTFILE(stream, "*");
    F::out(&m->deg, stream);
  }

  static M *copy_rep(M *m) {
    M *c = (M *)qk_alloc(sizeof(M), qk_default_heap);
    F::init_c(&c->deg, &m->deg);
    D::init_c(&c->coef, D::val(&m->coef));
    return c;
  }
  static M *copy(M *m) { return copy_rep(m); }

  static void set_root(M *m) {
    F::set_root(&m->deg);
    D::set_root(&m->coef);
  }

  /* Factors joined by "*", each a variable power or a number; number
   * factors multiply into the coefficient, a variable keeps its latest
   * exponent. m comes from init, so its power product holds zeros. A
   * variable that the ring refuses (unknown, or a power past u32) fails
   * the monomial: reading on from there would misread the text. */
  static int read_buff(qk_buff_in *buf, M *m) {
    T t;
    D::init_i(&m->coef, 1);
    D::init_i(&t, 1);
    do {
      int v = F::read_var(buf, &m->deg);
      if (v > 0) continue;
      if (v < 0 || !D::read_buff(buf, &t)) {
        QK_OUTFILE(QK_STDERR, "\n parser error while reading a monomial %s_%s(%s) \n", F::word(),
                   D::name(), qk_token_text(buf));
        D::out(D::val(&t), stderr);
        QK_OUTFILE(QK_STDERR, "\n,");
        D::out(D::val(&m->coef), stderr);
        return 0;
      }
      D::dmul(&m->coef, D::val(&t));
    } while (read_sep_in_buff(buf, '*'));
    return 1;
  }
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

#define QK_MON_X_DEF(F, W, R, name, params, args) \
  R mon_##F##_##W##_##name params { return qk_mon_ops<qk_dom_##W, qk_mon_fam_##F>::name args; }

/* In a header, after the domain's header: the type and the declarations. */
#define QK_MON_DECLARE(F, W)                                \
  typedef qk_mon<qk_dom_##W, qk_mon_fam_##F> mon_##F##_##W; \
  extern "C" {                                              \
  QK_MON_OPS(QK_MON_X_DECL, F, W)                           \
  }

/* In kmod_mon_F_W.cpp. */
#define QK_MON_DEFINE(F, W)      \
  extern "C" {                   \
  QK_MON_OPS(QK_MON_X_DEF, F, W) \
  }

QK_MON_DECLARE(pp, bz)
QK_MON_DECLARE(pp, br)
QK_MON_DECLARE(pp, ibfr)
QK_MON_DECLARE(pp, lzp)
QK_MON_DECLARE(pp, mlzp)
QK_MON_DECLARE(upp, bz)
QK_MON_DECLARE(upp, ibfr)
QK_MON_DECLARE(upp, lzp)
QK_MON_DECLARE(upp, mlzp)

#endif

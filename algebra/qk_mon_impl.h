/* Monomials: the template bodies of the family declared in qk_mon.h.
 * Included only by kmod_mon_F_W.cpp. */
#ifndef QK_MON_IMPL_H
#define QK_MON_IMPL_H

#include "qk_mon.h"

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
   * factors multiply into the coefficient, variable factors into the
   * power product (x^2*x is x^3). m comes from init, so its power product holds zeros. A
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

#define QK_MON_X_DEF(F, W, R, name, params, args) \
  R mon_##F##_##W##_##name params { return qk_mon_ops<qk_dom_##W, qk_mon_fam_##F>::name args; }

/* In kmod_mon_F_W.cpp. */
#define QK_MON_DEFINE(F, W)      \
  extern "C" {                   \
  QK_MON_OPS(QK_MON_X_DEF, F, W) \
  }

#endif

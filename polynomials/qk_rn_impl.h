/* The root-interval family: the template behind rn_bz and rn_ibfr.
 * Included only by the instances' kmod_rn_W.cpp. */
#ifndef QK_RN_IMPL_H
#define QK_RN_IMPL_H

#include <gmp.h>
#include <mpfr.h>

#include "../runtime/qkutils.h"
#include "qk_dup_impl.h"
#include "qk_list_impl.h"
#include "qk_rn.h"

template <class D>
struct qk_rn_ops {
  typedef typename D::T T;
  typedef qk_rn<T> R;
  typedef qk_dup<T> Pol;
  typedef qk_dup_ops<D> dup;
  typedef void (*end_printer)(const binrat_t *, FILE *);

  static void init(R *r) {
    dup::init(&r->pol);
    binrat_init(&r->left);
    binrat_init(&r->right);
    r->side = 0;
  }

  static void init_c(R *r, const R *s) {
    dup::init_c(&r->pol, &s->pol);
    binrat_init_c(&r->left, &s->left);
    binrat_init_c(&r->right, &s->right);
    r->sign_left = s->sign_left;
    r->sign_right = s->sign_right;
    r->side = s->side;
  }

  static void set_c(R *r, const R *s) {
    dup::set_c(&r->pol, &s->pol);
    binrat_set_c(&r->left, &s->left);
    binrat_set_c(&r->right, &s->right);
    r->sign_left = s->sign_left;
    r->sign_right = s->sign_right;
    r->side = s->side;
  }

  /* Real position: mirrored records first, then unset, positive, search
   * intervals; a mirrored record with larger magnitudes lies further left. */
  static i16 cmp(const R *r, const R *s) {
    if (r->side != s->side) return r->side > s->side ? 1 : -1;
    i16 c = binrat_cmp(&r->left, &s->left);
    if (c == 0) c = binrat_cmp(&r->right, &s->right);
    return r->side <= 0 ? (i16)-c : c;
  }

  /* Shares P's coefficients and the ends' limbs with the caller. */
  static void setall(R *r, const Pol *P, const binrat_t *a, const binrat_t *b) {
    r->pol = *P;
    r->left = *a;
    r->right = *b;
    r->side = 0;
  }

  static R *copy_rep(const R *r) {
    R *c = (R *)qk_alloc(sizeof(R), qk_default_heap);
    init_c(c, r);
    return c;
  }

  static void set_root(R *r) {
    dup::set_root(&r->pol);
    binrat_set_root(&r->left);
    binrat_set_root(&r->right);
  }

  /* A mirrored record is written as its real interval [-right, -left]. */
  static void out_with(const R *r, FILE *stream, end_printer lo, end_printer hi) {
    if (r->side >= 0) {
      QK_OUTFILE(stream, "[");
      lo(&r->left, stream);
      QK_OUTFILE(stream, ",");
      hi(&r->right, stream);
    } else {
      QK_OUTFILE(stream, "[-");
      hi(&r->right, stream);
      QK_OUTFILE(stream, ",-");
      lo(&r->left, stream);
    }
    QK_OUTFILE(stream, "]");
  }

  static void out(const R *r, FILE *stream) { out_with(r, stream, binrat_out, binrat_out); }
  static void out2(const R *r, FILE *stream) { out_with(r, stream, binrat_out2, binrat_out2); }
  static void out_rat(const R *r, FILE *stream) {
    out_with(r, stream, binrat_out_rat, binrat_out_rat);
  }

  static void end_down(const binrat_t *a, FILE *s) { binrat_out_float_rnd(a, s, MPFR_RNDD); }
  static void end_up(const binrat_t *a, FILE *s) { binrat_out_float_rnd(a, s, MPFR_RNDU); }

  /* Rounded outward: left is the lower end, right the upper one; for a
   * mirrored record the magnitudes swap roles, so the rounding follows
   * the magnitudes. */
  static void out_interv(const R *r, FILE *stream) { out_with(r, stream, end_down, end_up); }

  static void out_float(const R *r, FILE *stream) {
    if (r->side < 0) QK_OUTFILE(stream, "-");
    binrat_t m;
    binrat_init(&m);
    binrat_midpoint(&m, &r->left, &r->right);
    binrat_out_float(&m, stream);
  }

  static R *create(const Pol *P, const binrat_t *a, i32 sa, const binrat_t *b, i32 sb) {
    R *r = (R *)qk_alloc(sizeof(R), qk_default_heap);
    init(r);
    if (P != nullptr) r->pol = *P;
    r->left = *a;
    r->right = *b;
    r->sign_left = sa;
    r->sign_right = sb;
    return r;
  }

  /* "[" left "," right "]"; text with negative ends is the mirrored form
   * that out writes, and reads back as the mirrored record. */
  static i32 read_buff(qk_buff_in *buf, R *r) {
    init(r);
    if (!read_sep_in_buff(buf, '[')) return 0;
    if (!binrat_read_buff(buf, &r->left)) return 0;
    if (!read_sep_in_buff(buf, ',')) return 0;
    if (!binrat_read_buff(buf, &r->right)) return 0;
    int s = mpz_sgn(&r->left.m);
    r->side = s != 0 ? s : mpz_sgn(&r->right.m);
    if (r->side == -1) {
      binrat_t l = r->left;
      r->left = r->right;
      r->right = l;
      mpz_neg(&r->left.m, &r->left.m);
      mpz_neg(&r->right.m, &r->right.m);
    }
    return read_sep_in_buff(buf, ']') ? 1 : 0;
  }

  /* 1 for the point [left, left]: compared as values, never field by
   * field. */
  static i32 is_point(const R *r) { return binrat_cmp(&r->left, &r->right) == 0 ? 1 : 0; }

  /* A new point [0, 0]: no polynomial, both signs 0, side 0. */
  static R *create_zero() {
    binrat_t a, b;
    binrat_init_i(&a, 0);
    binrat_init_i(&b, 0);
    return create(nullptr, &a, 0, &b, 0);
  }

  static void normalize(R *r) {
    if (r->left.k > r->right.k) {
      mpz_mul_2exp(&r->right.m, &r->right.m, r->left.k - r->right.k);
      r->right.k = r->left.k;
    } else if (r->left.k < r->right.k) {
      mpz_mul_2exp(&r->left.m, &r->left.m, r->right.k - r->left.k);
      r->left.k = r->right.k;
    }
  }
};

#define QK_RN_X_DEF(W, R, name, member, params, args) \
  R name params { return qk_rn_ops<qk_dom_##W>::member args; }

/* In kmod_rn_W.cpp. */
#define QK_RN_DEFINE(W)     \
  extern "C" {              \
  QK_RN_OPS(QK_RN_X_DEF, W) \
  }

#endif

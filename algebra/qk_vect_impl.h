/* Dense vectors: the template bodies of the family declared in
 * qk_vect.h. Included only by kmod_vect_W.cpp and the bodies of the
 * families built on vectors. */
#ifndef QK_VECT_IMPL_H
#define QK_VECT_IMPL_H

#include "qk_vect.h"

#include "../runtime/qk_lzp_dot.h"
#include "../runtime/qkscope.h"

/* ---- word residues: the scalar forms multiply by a fixed residue w with
 * Shoup's precomputed quotient, two products and one conditional
 * subtraction in place of a 64-bit division. Needs p < 2^31. */
struct qk_lzp_mulc {
  u32 w, wq, p;
};

static inline qk_lzp_mulc qk_lzp_mulc_make(u32 w, u32 p) {
  w %= p;
  return qk_lzp_mulc{w, (u32)(((u64)w << 32) / p), p};
}

/* w*x mod p for any u32 x: w*x - q*p lies in [0, 2p), so the u32
 * wrap-around of both products cancels. */
static inline u32 qk_lzp_mulc_apply(qk_lzp_mulc c, u32 x) {
  u32 q = (u32)(((u64)c.wq * x) >> 32);
  u32 r = c.w * x - q * c.p;
  return r >= c.p ? r - c.p : r;
}

/* "[" a_0 "," ... "]" with at most n entries, read_item(i) reading a_i;
 * answers 1 when the list is closed. An entry that cannot be read leaves
 * the next index to be tried at the same place of the text. */
template <class F>
static int qk_read_list_d(qk_buff_in *buf, u32 n, F read_item) {
  if (!read_sep_in_buff(buf, '[')) return 0;
  int more = 1, closed = 0;
  for (u32 i = 0; i < n && more; i++) {
    if (!read_item(i)) continue;
    more = read_sep_in_buff(buf, ',');
    if (!more) closed = read_sep_in_buff(buf, ']');
  }
  return closed;
}

template <class D>
struct qk_vect_ops {
  typedef typename D::T T;
  typedef typename D::ref ref;
  typedef qk_vect<D> V;
  /* Residues modulo _lzp_prime are worked in line, p read once a call. */
  static constexpr bool LZP = std::is_same<D, qk_dom_lzp>::value;

  /* The byte length is computed in 64 bits; qk_alloc refuses what the
   * heap cannot hold. */
  static T *new_elts(u32 n) { return (T *)qk_alloc((u64)n * sizeof(T), qk_default_heap); }

  static void init(V *v) {
    v->dim = 0;
    v->elts = nullptr;
  }

  static void init_d(V *v, u32 n) {
    T *e = new_elts(n);
    for (u32 i = 0; i < n; i++) D::init(&e[i]);
    v->elts = e;
    v->dim = n;
  }

  static void init_d_c(V *v, u32 n, ref c) {
    T *e = new_elts(n);
    for (u32 i = 0; i < n; i++) D::init_c(&e[i], c);
    v->elts = e;
    v->dim = n;
  }

  /* w's fields are taken first, so that init_c(v, v) copies v. */
  static void init_c(V *v, const V *w) {
    u32 n = (u32)w->dim;
    const T *s = w->elts;
    T *e = new_elts(n);
    for (u32 i = 0; i < n; i++) D::init_c(&e[i], D::val(&s[i]));
    v->elts = e;
    v->dim = n;
  }

  static void set_c(V *v, const V *w) {
    for (u64 i = 0; i < v->dim; i++) D::set_c(&v->elts[i], D::val(&w->elts[i]));
  }

  static void setelts_i(V *v, i64 k) {
    for (u64 i = 0; i < v->dim; i++) D::set_i(&v->elts[i], (long)k);
  }

  /* The old length fits an i32: the array was made within QK_MAX_ALLOC. */
  static void changedim(V *v, u32 n) {
    u64 old = v->dim * sizeof(T);
    v->elts = (T *)qk_realloc(v->elts, (i32)old, (u64)n * sizeof(T), qk_default_heap);
    v->dim = n;
  }

  static void out(const V *v, FILE *stream) {
    QK_OUTFILE(stream, "[");
    for (u64 i = 0; i < v->dim; i++) {
      if (i > 0) QK_OUTFILE(stream, ",");
      /* a big number's decimal conversion leaves its scratch: it goes
       * with the entry's own scope */
      qk_scope_open();
      D::out(D::val(&v->elts[i]), stream);
      qk_scope_close();
    }
    QK_OUTFILE(stream, "]");
  }

  static void in(V *v, FILE *stream) {}

  static i16 cmp(const V *v, const V *w) {
    for (u64 i = 0; i < v->dim; i++) {
      i16 c = D::cmp(D::val(&v->elts[i]), D::val(&w->elts[i]));
      if (c != 0) return c;
    }
    return 0;
  }

  /* ---- entry-wise arithmetic on [from, to) */

#define QK_VECT_LOOP for (u32 i = from; i < to; i++)

  /* R[i] := x[i] op y[i]: LOP on residues modulo _lzp_prime, DOP else. */
  template <u32 (*LOP)(u32, u32, u32), void (*DOP)(T *, ref, ref)>
  static void zip(V *r, const V *x, const V *y, u32 from, u32 to) {
    T *R = r->elts;
    const T *X = x->elts, *Y = y->elts;
    if constexpr (LZP) {
      const u32 p = _lzp_prime;
      QK_VECT_LOOP R[i] = LOP(X[i], Y[i], p);
    } else {
      QK_VECT_LOOP DOP(&R[i], D::val(&X[i]), D::val(&Y[i]));
    }
  }

  static void add(V *r, const V *x, const V *y, u32 from, u32 to) {
    zip<lzp_add_p, D::add>(r, x, y, from, to);
  }

  static void sub(V *r, const V *x, const V *y, u32 from, u32 to) {
    zip<lzp_sub_p, D::sub>(r, x, y, from, to);
  }

  static void mul(V *r, const V *x, const V *y, u32 from, u32 to) {
    zip<lzp_mul_p, D::mul>(r, x, y, from, to);
  }

  static void exactdiv(V *r, const V *x, const V *y, u32 from, u32 to) {
    zip<lzp_div_p, D::exactdiv>(r, x, y, from, to);
  }

  static void mul_c(V *r, const V *x, ref c, u32 from, u32 to) {
    T *R = r->elts;
    const T *X = x->elts;
    if constexpr (LZP) {
      const qk_lzp_mulc m = qk_lzp_mulc_make(c, _lzp_prime);
      QK_VECT_LOOP R[i] = qk_lzp_mulc_apply(m, X[i]);
    } else {
      QK_VECT_LOOP D::mul(&R[i], D::val(&X[i]), c);
    }
  }

  /* lzp: one inverse for the range; an empty range inverts nothing, so a
   * zero divisor is fatal only where an entry is divided by it. */
  static void exactdiv_c(V *r, const V *x, ref c, u32 from, u32 to) {
    if constexpr (LZP) {
      if (from < to) mul_c(r, x, _i_inv_lzp(c, _lzp_prime), from, to);
    } else {
      T *R = r->elts;
      const T *X = x->elts;
      QK_VECT_LOOP D::exactdiv(&R[i], D::val(&X[i]), c);
    }
  }

  static void comb(V *r, ref a, const V *x, ref b, const V *y, u32 from, u32 to) {
    T *R = r->elts;
    const T *X = x->elts, *Y = y->elts;
    if constexpr (LZP) {
      const u32 p = _lzp_prime;
      const qk_lzp_mulc ma = qk_lzp_mulc_make(a, p), mb = qk_lzp_mulc_make(b, p);
      QK_VECT_LOOP R[i] = lzp_add_p(qk_lzp_mulc_apply(ma, X[i]), qk_lzp_mulc_apply(mb, Y[i]), p);
    } else {
      QK_VECT_LOOP D::comb(&R[i], a, D::val(&X[i]), b, D::val(&Y[i]));
    }
  }

  static void dadd(V *v, const V *w, u32 from, u32 to) { add(v, v, w, from, to); }
  static void dsub(V *v, const V *w, u32 from, u32 to) { sub(v, v, w, from, to); }
  static void dmul(V *v, const V *w, u32 from, u32 to) { mul(v, v, w, from, to); }
  static void dexactdiv(V *v, const V *w, u32 from, u32 to) { exactdiv(v, v, w, from, to); }
  static void dmul_c(V *v, ref c, u32 from, u32 to) { mul_c(v, v, c, from, to); }
  static void dexactdiv_c(V *v, ref c, u32 from, u32 to) { exactdiv_c(v, v, c, from, to); }

  static void daddmul(V *r, const V *x, const V *y, u32 from, u32 to) {
    T *R = r->elts;
    const T *X = x->elts, *Y = y->elts;
    if constexpr (LZP) {
      const u32 p = _lzp_prime;
      QK_VECT_LOOP R[i] = lzp_acc_p(R[i], lzp_mul_p(X[i], Y[i], p), p);
    } else {
      QK_VECT_LOOP D::daddmul(&R[i], D::val(&X[i]), D::val(&Y[i]));
    }
  }

  /* v := a*v + b*w; a zero a or b drops its term for the whole range. */
  static void dcomb(V *v, ref a, ref b, const V *w, u32 from, u32 to) {
    if (D::isNull(a)) {
      mul_c(v, w, b, from, to);
      return;
    }
    if (D::isNull(b)) {
      dmul_c(v, a, from, to);
      return;
    }
    T *R = v->elts;
    const T *W = w->elts;
    if constexpr (LZP) {
      const u32 p = _lzp_prime;
      const qk_lzp_mulc ma = qk_lzp_mulc_make(a, p), mb = qk_lzp_mulc_make(b, p);
      QK_VECT_LOOP R[i] = lzp_add_p(qk_lzp_mulc_apply(ma, R[i]), qk_lzp_mulc_apply(mb, W[i]), p);
    } else {
      QK_VECT_LOOP D::dcomb(&R[i], a, b, D::val(&W[i]));
    }
  }

  /* r := r + a*x, or r - a*x when SUB. Zero entries of x are skipped, so
   * sparse rows cost little; a zero r takes the product alone. */
  template <bool SUB>
  static void scalarmul_acc(V *r, ref a, const V *x, u32 from, u32 to) {
    T *R = r->elts;
    const T *X = x->elts;
    if constexpr (LZP) {
      const u32 p = _lzp_prime;
      const qk_lzp_mulc m = qk_lzp_mulc_make(SUB ? p - a : a, p);
      QK_VECT_LOOP {
        if (X[i] == 0) continue;
        R[i] = lzp_acc_p(R[i], qk_lzp_mulc_apply(m, X[i]), p);
      }
    } else {
      QK_VECT_LOOP {
        ref xi = D::val(&X[i]);
        if (D::isNull(xi)) continue;
        if (D::isNull(D::val(&R[i]))) {
          D::mul(&R[i], a, xi);
          if (SUB) D::dneg(&R[i]);
        } else if (SUB) {
          D::dsubmul(&R[i], a, xi);
        } else {
          D::daddmul(&R[i], a, xi);
        }
      }
    }
  }
  static void dscalarmuladd(V *r, ref a, const V *x, u32 from, u32 to) {
    scalarmul_acc<false>(r, a, x, from, to);
  }
  static void dscalarmulsub(V *r, ref a, const V *x, u32 from, u32 to) {
    scalarmul_acc<true>(r, a, x, from, to);
  }

  /* s is made anew; the sum runs upward over the range. */
  static void scalarprod(T *s, const V *x, const V *y, u32 from, u32 to) {
    const T *X = x->elts, *Y = y->elts;
    if constexpr (LZP) {
      const qk_lzp_red m = qk_lzp_red_make(_lzp_prime);
      *s = from < to ? qk_lzp_dot(X + from, Y + from, to - from, &m) : 0;
    } else {
      D::init_i(s, 0);
      QK_VECT_LOOP D::daddmul(s, D::val(&X[i]), D::val(&Y[i]));
    }
  }

#undef QK_VECT_LOOP

  static V *copy_rep(const V *w) {
    V *v = (V *)qk_alloc(sizeof(V), qk_default_heap);
    init_c(v, w);
    return v;
  }
  static V *copy(const V *w) { return copy_rep(w); }

  /* The whole entry array, then the entries of the range that own heap
   * blocks; mlzp residue arrays are their users' to register. */
  static void set_root_p(V *v, u32 from, u32 to) {
    if (v->elts == nullptr) return;
    qk_dom_register(&v->elts, v->dim, sizeof(T), 0);
    if constexpr (D::NEED_GC)
      for (u32 i = from; i < to; i++) D::set_root(&v->elts[i]);
  }
  static void set_root(V *v) { set_root_p(v, 0, (u32)v->dim); }

  /* A vector needs its dimension to be read: see read_buff_d. */
  static int read_buff(qk_buff_in *buf, V *v) { return 0; }

  /* A failed entry keeps its initial value and the next index is tried
   * at the same place of the text. */
  static int read_buff_d(V *v, u32 n, qk_buff_in *buf) {
    init_d(v, n);
    return qk_read_list_d(buf, n, [v, buf](u32 i) { return D::read_buff(buf, &v->elts[i]); });
  }
};

#define QK_VECT_X_DEF(W, R, name, member, params, args) \
  R vect_##W##_##name params { return qk_vect_ops<qk_dom_##W>::member args; }

/* In kmod_vect_W.cpp. */
#define QK_VECT_DEFINE(W)       \
  extern "C" {                  \
  QK_VECT_OPS(QK_VECT_X_DEF, W) \
  }

#endif

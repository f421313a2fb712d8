/* Intervals of big floats in machine words, one limb (precision at most
 * 64) or a few: each end is rounded exactly as MPFR rounds it (directed,
 * the result correctly rounded), so a sum here has the ends mpfi_add
 * gives.
 * The hot Taylor shifts of the interval isolation run on these and copy
 * back; any operand outside the plain case (another precision, a NaN or
 * infinite end, exponents near MPFR's range) keeps the MPFI path. */
#ifndef QK_IBFR_FAST_H
#define QK_IBFR_FAST_H

#include "../runtime/qktuning.h"
#include "ibfr.h"

/* s*m*2^(e-64), m with its top bit set and the bits below the precision
 * clear; s = 0 and m = 0 for zero. */
struct qk_f64e {
  u64 m;
  i64 e;
  i32 s;
};

struct qk_fi {
  qk_f64e lo, hi;
};

/* The precision of the current operands: bits of m below it stay 0. */
struct qk_fi_ctx {
  u64 lowmask;
};

static inline i32 qk_f64e_sgn(const qk_f64e *x) { return x->s; }

/* x + y rounded down (dir < 0) or up (dir > 0). */
static inline qk_f64e qk_f64e_add(qk_f64e a, qk_f64e b, int dir, const qk_fi_ctx *c) {
  typedef unsigned __int128 u128;
  if (a.s == 0) return b;
  if (b.s == 0) return a;
  if (a.e < b.e || (a.e == b.e && a.m < b.m)) {
    qk_f64e t = a;
    a = b;
    b = t;
  }
  u64 d = (u64)(a.e - b.e);
  u128 A = (u128)a.m << 62;
  u128 B0 = (u128)b.m << 62, B;
  bool st;
  if (d >= 126) {
    B = 0;
    st = true;
  } else {
    B = B0 >> d;
    st = d > 62 && (B0 & (((u128)1 << d) - 1)) != 0;
  }
  u128 S;
  if (a.s == b.s) {
    S = A + B;
  } else {
    S = A - B - (st ? 1 : 0);
    if (S == 0 && !st) return qk_f64e{0, 0, 0};
  }
  u64 hi = (u64)(S >> 64), lo = (u64)S;
  int L = hi != 0 ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(lo);
  u64 m;
  if (L >= 63) {
    int sh = L - 63;
    m = (u64)(S >> sh);
    if (sh > 0 && (S & (((u128)1 << sh) - 1)) != 0) st = true;
  } else {
    m = (u64)(S << (63 - L));
  }
  i64 E = a.e + L - 125;
  bool inexact = st || (m & c->lowmask) != 0;
  m &= ~c->lowmask;
  if (inexact && ((dir > 0) == (a.s > 0))) {
    m += c->lowmask + 1;
    if (m == 0) {
      m = (u64)1 << 63;
      E++;
    }
  }
  return qk_f64e{m, E, a.s};
}

static inline void qk_fi_dadd(qk_fi *a, const qk_fi *b, const qk_fi_ctx *c) {
  a->lo = qk_f64e_add(a->lo, b->lo, -1, c);
  a->hi = qk_f64e_add(a->hi, b->hi, 1, c);
}

/* As ibfr_sign: 2 with the MPFI error flag raised when the ends differ. */
static inline i32 qk_fi_sign(const qk_fi *x) {
  if (x->lo.s != x->hi.s) {
    mpfi_set_error(1);
    return 2;
  }
  return x->lo.s;
}

/* The range of exponents a run may reach, checked when reading. */
struct qk_fi_reader {
  qk_fi_ctx ctx;
  mpfr_prec_t prec;
  i64 emin, emax;
  bool ok;
};

void qk_fi_reader_start(qk_fi_reader *r, const ibfr_t *first);
/* x into w; false when x is outside the plain case. */
bool qk_fi_read(qk_fi_reader *r, qk_fi *w, const ibfr_t *x);
/* true when n sums on the values read stay inside MPFR's range. */
bool qk_fi_room(const qk_fi_reader *r, u64 n);
void qk_fi_write(ibfr_t *x, const qk_fi *w);
/* A scratch array of n word intervals. One block serves this and
 * qk_fin_load, kept from call to call: a call of either ends the use of
 * what the last one returned. */
qk_fi *qk_fi_scratch(u64 n);

/* Ends of N limbs, 2 <= N <= QK_FIN_MAX_LIMBS: value s*m*2^(e-64N), m
 * normalized, rounded as MPFR rounds at the operands' precision. */
#define QK_FIN_MAX_LIMBS 8
struct qk_fn_end {
  i64 e;
  i32 s;
};
struct qk_fin {
  qk_fn_end lo, hi;
  mp_limb_t *m; /* lo's N limbs, then hi's */
};
struct qk_fin_ctx {
  int N;
  u64 lowmask;
};

void qk_fin_dadd(qk_fin *a, const qk_fin *b, const qk_fin_ctx *c);
static inline i32 qk_fin_sign(const qk_fin *x) {
  if (x->lo.s != x->hi.s) {
    mpfi_set_error(1);
    return 2;
  }
  return x->lo.s;
}
/* The n intervals of a, in reverse order when rev, in the block of
 * qk_fi_scratch; null when declined. */
qk_fin *qk_fin_load(const ibfr_t *a, u64 n, int rev, qk_fin_ctx *c);
void qk_fin_store(ibfr_t *a, const qk_fin *w, u64 n, const qk_fin_ctx *c);

QK_BEGIN_DECLS
/* P(x+1) on n intervals in place: the triangle of sums of
 * triangle1 with the same ends; 0 when it declined (a untouched). */
int qk_ibfr_taylor1_fast(ibfr_t *a, u64 n);
QK_END_DECLS

#endif

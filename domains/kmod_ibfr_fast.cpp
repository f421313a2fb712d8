/* Word intervals for the hot Taylor shifts of the interval isolation. */
#include "ibfr_fast.h"

#include <stdlib.h>

// Reads only ends of 2 to 64 bits, which fit one limb. lowmask marks the limb's bits below the
// precision: at 53 bits it has the 11 lowest bits set. emin and emax start inverted so the first
// nonzero end sets both; an emin still at INT64_MAX later means every end read was zero.
void qk_fi_reader_start(qk_fi_reader *r, const ibfr_t *first) {
  r->prec = mpfr_get_prec(&first->left);
  r->ok = r->prec <= 64 && r->prec >= 2;
  r->ctx.lowmask = r->ok ? (((u64)1 << (64 - r->prec)) - 1) : 0;
  if (r->prec == 64) r->ctx.lowmask = 0;
  r->emin = INT64_MAX;
  r->emax = INT64_MIN;
}

// Fails on a precision other than the reader's, and on NaN or infinity. A zero becomes sign 0 and
// leaves the exponent range alone. Any other end keeps its single mantissa limb, exponent and sign
// ±1, and widens emin..emax.
static bool read_end(qk_fi_reader *r, qk_f64e *w, const mpfr_t x) {
  if (mpfr_get_prec(x) != r->prec) return false;
  if (mpfr_zero_p(x)) {
    *w = qk_f64e{0, 0, 0};
    return true;
  }
  if (!mpfr_number_p(x)) return false;
  i64 e = (i64)mpfr_get_exp(x);
  w->m = (u64)x->_mpfr_d[0];
  w->e = e;
  w->s = mpfr_sgn(x) > 0 ? 1 : -1;
  if (e < r->emin) r->emin = e;
  if (e > r->emax) r->emax = e;
  return true;
}

bool qk_fi_read(qk_fi_reader *r, qk_fi *w, const ibfr_t *x) {
  if (!r->ok) return false;
  // Once one read fails, ok stays false and every later read fails at once; the right end is not
  // read when the left one fails.
  if (!read_end(r, &w->lo, &x->left) || !read_end(r, &w->hi, &x->right)) r->ok = false;
  return r->ok;
}

/* A nonzero sum of values read, with exponents in emin..emax and ends of
 * N limbs, is a multiple of the smallest ulp read and grows by at most
 * one bit per sum: n sums stay inside MPFR's range. */
static bool sums_in_range(i64 emin, i64 emax, u64 n, int N) {
  // Only zeros were read, so every sum is zero and in range.
  if (emin == INT64_MAX) return true;
  // The lowest bit of a read end lies up to 64*N bits below emin; near MPFR's emin a small nonzero
  // difference could fall below the range, so the batch is refused.
  if (emin - 64 * (i64)N - 66 <= (i64)mpfr_get_emin()) return false;
  // Each sum grows the exponent by at most one, so emax + n must stay below MPFR's emax.
  return n <= ((u64)1 << 40) && emax + (i64)n + 2 < (i64)mpfr_get_emax();
}

bool qk_fi_room(const qk_fi_reader *r, u64 n) {
  return r->ok && sums_in_range(r->emin, r->emax, n, 1);
}

/* MPFI keeps +0 as a left end and -0 as a right end. */
static void write_end(mpfr_ptr x, const qk_f64e *w, int zero_sign) {
  // The target must already have the reader's precision: the limb and exponent are stored straight
  // into MPFR's fields, with no reallocation or range check.
  if (w->s == 0) {
    mpfr_set_zero(x, zero_sign);
    return;
  }
  x->_mpfr_d[0] = (mp_limb_t)w->m;
  x->_mpfr_exp = (mpfr_exp_t)w->e;
  x->_mpfr_sign = w->s;
}

void qk_fi_write(ibfr_t *x, const qk_fi *w) {
  write_end(&x->left, &w->lo, 1);
  write_end(&x->right, &w->hi, -1);
}

/* A block of at least `bytes`, kept and grown from call to call; null
 * when it cannot grow. */
static void *scratch_block(size_t bytes) {
  // One block serves qk_fi_scratch and qk_fin_load alike; a call that grows it may move it, so an
  // earlier pointer must not be kept past a later call.
  static void *block = nullptr;
  static size_t cap = 0;
  if (bytes > cap) {
    size_t m = bytes < 4096 ? 4096 : bytes;
    void *p = realloc(block, m);
    // On failure the old block and its capacity stay as they were.
    if (p == nullptr) return nullptr;
    block = p;
    cap = m;
  }
  return block;
}

qk_fi *qk_fi_scratch(u64 n) { return (qk_fi *)scratch_block(n * sizeof(qk_fi)); }

/* ---------------------------------------------- several limbs per end */

/* The triangle of sums a[j-1] += a[j] of triangle1, in its order. */
template <class F>
static void triangle_rows(u64 n, F add) {
  // Row i runs j from n-1 down to i+1, so a[j-1] takes a[j] after a[j] has had its own addition in
  // that row. For n = 3, [a0,a1,a2] becomes [a0+a1+a2, a1+2a2, a2] after the calls add(2), add(1),
  // add(2).
  for (u64 i = 0; i + 1 < n; i++)
    for (u64 j = n - 1; j > i; j--) add(j);
}

typedef qk_fn_end fn_end;
static const int FN_MAX = QK_FIN_MAX_LIMBS;

/* r := a + b rounded down (dir < 0) or up (dir > 0); r may be a. The
 * sum is formed on N+1 limbs, the lowest a guard limb below a's last
 * one, with a sticky bit for what lies further down. */
template <int N>
static void fn_add(mp_limb_t *rm, fn_end *r, const mp_limb_t *am, fn_end a, const mp_limb_t *bm,
                   fn_end b, int dir, u64 lowmask) {
  typedef unsigned __int128 u128;
  // A zero operand makes the sum exact: the other operand is copied unless it already is the
  // result.
  if (a.s == 0) {
    if (rm != bm)
      for (int i = 0; i < N; i++) rm[i] = bm[i];
    *r = b;
    return;
  }
  if (b.s == 0) {
    if (rm != am)
      for (int i = 0; i < N; i++) rm[i] = am[i];
    *r = a;
    return;
  }
  // After the swap |a| >= |b|, so the sum takes a's sign and a subtraction never borrows out of
  // the top. Equal magnitudes keep the order.
  bool swap = a.e < b.e;
  if (a.e == b.e) {
    int i = N - 1;
    while (i > 0 && am[i] == bm[i]) i--;
    swap = am[i] < bm[i];
  }
  if (swap) {
    const mp_limb_t *tm = am;
    am = bm;
    bm = tm;
    fn_end t = a;
    a = b;
    b = t;
  }
  u64 d = (u64)(a.e - b.e);
  /* ext[k]: 0 for k = 0, b's limb k-1 for k = 1..N, 0 above. */
  auto ext = [&](u64 k) -> mp_limb_t { return (k >= 1 && k <= (u64)N) ? bm[k - 1] : 0; };
  mp_limb_t B[N + 1];
  bool st = false;
  // b lies wholly below the guard limb. Since b is nonzero, only the sticky bit records it.
  if (d >= 64 * (u64)(N + 1)) {
    for (int k = 0; k <= N; k++) B[k] = 0;
    st = true;
  } else {
    // d = 70 gives q = 1 and rb = 6: the low 6 bits of b's lowest limb drop below the guard and
    // set the sticky bit, and each B[k] joins two neighbouring limbs of ext. Limbs 1..q-1 drop out
    // entirely.
    u64 q = d >> 6;
    int rb = (int)(d & 63);
    for (u64 k = 1; k < q; k++)
      if (ext(k) != 0) st = true;
    if (rb == 0) {
      for (int k = 0; k <= N; k++) B[k] = ext(k + q);
    } else {
      if ((ext(q) & (((mp_limb_t)1 << rb) - 1)) != 0) st = true;
      for (int k = 0; k <= N; k++) B[k] = (ext(k + q) >> rb) | (ext(k + q + 1) << (64 - rb));
    }
  }
  mp_limb_t S[N + 1];
  i64 E = a.e;
  if (a.s == b.s) {
    u128 c = B[0];
    S[0] = (mp_limb_t)c;
    c >>= 64;
    for (int k = 1; k <= N; k++) {
      c += (u128)am[k - 1] + B[k];
      S[k] = (mp_limb_t)c;
      c >>= 64;
    }
    // A carry out of the top limb shifts everything right one bit and puts the carry in the top
    // bit. The bit lost at the bottom joins the sticky bit.
    if (c != 0) {
      if (S[0] & 1) st = true;
      for (int k = 0; k < N; k++) S[k] = (S[k] >> 1) | (S[k + 1] << 63);
      S[N] = (S[N] >> 1) | ((mp_limb_t)1 << 63);
      E++;
    }
  } else {
    /* a - b - st: borrow one unit of the guard for the part below it. */
    mp_limb_t br = 0;
    {
      // A set sticky bit means b slightly exceeds B. Subtracting one more guard unit leaves S just
      // below the true difference, so truncating S rounds toward zero, as in the addition.
      u128 t = (u128)0 - B[0] - (st ? 1 : 0);
      S[0] = (mp_limb_t)t;
      br = (t >> 64) != 0 ? 1 : 0;
    }
    for (int k = 1; k <= N; k++) {
      u128 t = (u128)am[k - 1] - B[k] - br;
      S[k] = (mp_limb_t)t;
      br = (t >> 64) != 0 ? 1 : 0;
    }
    int top = N;
    while (top >= 0 && S[top] == 0) top--;
    // Exact cancellation yields a zero of sign 0, whatever the rounding direction.
    if (top < 0 && !st) {
      r->s = 0;
      r->e = 0;
      for (int i = 0; i < N; i++) rm[i] = 0;
      return;
    }
    // Normalizes so the top bit of S[N] is set. For example, top = N with three leading zeros
    // shifts left by 3 and lowers E by 3.
    int lz = __builtin_clzll(S[top]);
    int lsh = (N - top) * 64 + lz; /* bits to move up */
    if (lsh > 0) {
      int q = lsh >> 6, rb = lsh & 63;
      for (int k = N; k >= 0; k--) {
        mp_limb_t hi = k - q >= 0 ? S[k - q] : 0;
        mp_limb_t lo = k - q - 1 >= 0 ? S[k - q - 1] : 0;
        S[k] = rb == 0 ? hi : ((hi << rb) | (lo >> (64 - rb)));
      }
      E -= lsh;
    }
  }
  // The result lives in S[1..N]; S[0] and the lowmask bits of S[1] are below the precision.
  // Truncation rounds toward zero. One ulp is added when rounding away from zero: up for a
  // positive sum, down for a negative one. At 100 bits on 2 limbs, lowmask is 2^28-1 and the ulp
  // is 2^28.
  bool inexact = st || S[0] != 0 || (S[1] & lowmask) != 0;
  S[1] &= ~(mp_limb_t)lowmask;
  if (inexact && ((dir > 0) == (a.s > 0))) {
    u128 c = (u128)S[1] + lowmask + 1;
    S[1] = (mp_limb_t)c;
    c >>= 64;
    for (int k = 2; k <= N && c != 0; k++) {
      c += S[k];
      S[k] = (mp_limb_t)c;
      c >>= 64;
    }
    // Only all-one bits overflow, so the rounded value is the next power of two.
    if (c != 0) {
      for (int k = 1; k < N; k++) S[k] = 0;
      S[N] = (mp_limb_t)1 << 63;
      E++;
    }
  }
  for (int i = 0; i < N; i++) rm[i] = S[i + 1];
  r->e = E;
  r->s = a.s;
}

typedef void (*fn_add_fn)(mp_limb_t *, fn_end *, const mp_limb_t *, fn_end, const mp_limb_t *,
                          fn_end, int, u64);

template <int N>
static void fin_dadd_n(qk_fin *a, const qk_fin *b, u64 lowmask) {
  // Adds in place. The lower ends sit in m[0..N) and are rounded down; the upper ends sit in
  // m[N..2N) and are rounded up, so the sum encloses every sum of points.
  fn_add<N>(a->m, &a->lo, a->m, a->lo, b->m, b->lo, -1, lowmask);
  fn_add<N>(a->m + N, &a->hi, a->m + N, a->hi, b->m + N, b->hi, 1, lowmask);
}

static bool fn_read_end(mp_limb_t *m, fn_end *w, mpfr_srcptr x, mpfr_prec_t prec, int N, i64 *emin,
                        i64 *emax) {
  if (mpfr_get_prec(x) != prec) return false;
  if (mpfr_zero_p(x)) {
    w->s = 0;
    w->e = 0;
    mpn_zero(m, N);
    return true;
  }
  if (!mpfr_number_p(x)) return false;
  mpn_copyi(m, x->_mpfr_d, N);
  w->e = (i64)mpfr_get_exp(x);
  w->s = mpfr_sgn(x) > 0 ? 1 : -1;
  if (w->e < *emin) *emin = w->e;
  if (w->e > *emax) *emax = w->e;
  return true;
}

static void fn_write_end(mpfr_ptr x, const mp_limb_t *m, const fn_end *w, int zero_sign, int N) {
  if (w->s == 0) {
    mpfr_set_zero(x, zero_sign);
    return;
  }
  mpn_copyi(x->_mpfr_d, m, N);
  x->_mpfr_exp = (mpfr_exp_t)w->e;
  x->_mpfr_sign = w->s;
}

// N counts limbs: 100 bits gives N = 2 and 28 unused low bits. Precisions of 64 bits or less are
// refused here. With rev, a[i] fills cell n-1-i. A refusal leaves a untouched.
qk_fin *qk_fin_load(const ibfr_t *a, u64 n, int rev, qk_fin_ctx *c) {
  if (n == 0) return nullptr;
  mpfr_prec_t prec = mpfr_get_prec(&a[0].left);
  int N = (int)((prec + 63) / 64);
  if (N < 2 || N > FN_MAX) return nullptr;
  /* The cells, then the limbs of their ends. */
  qk_fin *cells = (qk_fin *)scratch_block(n * (sizeof(qk_fin) + 2 * (u64)N * sizeof(mp_limb_t)));
  if (cells == nullptr) return nullptr;
  mp_limb_t *limbs = (mp_limb_t *)(cells + n);
  u64 low = (u64)(64 * (i64)N - prec);
  c->N = N;
  c->lowmask = low == 0 ? 0 : (((u64)1 << low) - 1);
  i64 emin = INT64_MAX, emax = INT64_MIN;
  for (u64 i = 0; i < n; i++) {
    u64 k = rev ? n - 1 - i : i;
    qk_fin *w = &cells[k];
    w->m = limbs + 2 * (u64)N * k;
    if (!fn_read_end(w->m, &w->lo, &a[i].left, prec, N, &emin, &emax) ||
        !fn_read_end(w->m + N, &w->hi, &a[i].right, prec, N, &emin, &emax))
      return nullptr;
  }
  return sums_in_range(emin, emax, n, N) ? cells : nullptr;
}

void qk_fin_store(ibfr_t *a, const qk_fin *w, u64 n, const qk_fin_ctx *c) {
  // Cell i goes back to a[i] without reversing, so cells loaded with rev come back in reversed
  // order.
  for (u64 i = 0; i < n; i++) {
    fn_write_end(&a[i].left, w[i].m, &w[i].lo, 1, c->N);
    fn_write_end(&a[i].right, w[i].m + c->N, &w[i].hi, -1, c->N);
  }
}

void qk_fin_dadd(qk_fin *a, const qk_fin *b, const qk_fin_ctx *c) {
  // An N outside 2..8 leaves a unchanged.
  switch (c->N) {
#define FN_CASE(n) \
  case n:          \
    return fin_dadd_n<n>(a, b, c->lowmask);
    FN_CASE(2) FN_CASE(3) FN_CASE(4) FN_CASE(5) FN_CASE(6) FN_CASE(7) FN_CASE(8)
#undef FN_CASE
  }
}

/* The triangle on ends of N limbs, N = 2 .. FN_MAX. */
static int taylor1_limbs(ibfr_t *a, u64 n) {
  qk_fin_ctx c;
  // A refused load makes the caller see 0, with a still unchanged.
  qk_fin *w = qk_fin_load(a, n, 0, &c);
  if (w == nullptr) return 0;
  switch (c.N) {
#define FN_CASE(N)                                                              \
  case N:                                                                      \
    triangle_rows(n, [&](u64 j) { fin_dadd_n<N>(&w[j - 1], &w[j], c.lowmask); }); \
    break;
    FN_CASE(2) FN_CASE(3) FN_CASE(4) FN_CASE(5) FN_CASE(6) FN_CASE(7) FN_CASE(8)
#undef FN_CASE
  }
  qk_fin_store(a, w, n, &c);
  return 1;
}

// Returns 1 after shifting a in place. It returns 0 and leaves a unchanged when switched off, when
// n < 2, or when the precision, a value or the exponent range is refused. Every write comes after
// all reads and checks pass.
int qk_ibfr_taylor1_fast(ibfr_t *a, u64 n) {
  if (!qk_tune.ibfr_fast || n < 2) return 0;
  // The precision of a[0]'s left end picks the path: more than 64 bits goes multi-limb.
  if (mpfr_get_prec(&a[0].left) > 64) return taylor1_limbs(a, n);
  qk_fi *w = qk_fi_scratch(n);
  if (w == nullptr) return 0;
  qk_fi_reader r;
  qk_fi_reader_start(&r, &a[0]);
  for (u64 i = 0; i < n; i++)
    if (!qk_fi_read(&r, &w[i], &a[i])) return 0;
  if (!qk_fi_room(&r, n)) return 0;
  triangle_rows(n, [&](u64 j) { qk_fi_dadd(&w[j - 1], &w[j], &r.ctx); });
  for (u64 i = 0; i < n; i++) qk_fi_write(&a[i], &w[i]);
  return 1;
}

/* Values of constraints at the roots: the hull of the exact values at
 * the ends of a root interval or an interval evaluation over it, and
 * their narrowing by bisecting the interval at a growing precision. */
#include "constr_values.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include <initializer_list>

#include "../polynomials/conv.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qk_horner.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "constr_signs.h"
#include "refine.h"
#include "signs.h"

namespace {

/* The value of Q at the root of r at the default precision: over r where
 * Q is not known to be monotone there (range), else the hull at r's ends
 * (the caller knows Q monotone on r). */
void evaluate_value(ibfr_t *v, const rn_bz *r, const dup_bz *Q, bool range);

/* Runs step() in a scope until it returns false, r and v kept past each
 * turn; the default precision is the caller's again afterwards. */
template <class Step>
void narrow_value(rn_bz *r, ibfr_t *v, Step step) {
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  while (step()) {
    rn_bz_set_root(r);
    ibfr_set_root(v);
    qk_scope_collect();
  }
  bfr_prec_restore(p0);
  rn_bz_set_root(r);
  ibfr_set_root(v);
  qk_scope_close();
}

/* Bits the working precision of a value keeps above its root's: the
 * rounding of Horner's scheme then stays far below the root's width. */
const mpfr_prec_t VALUE_GUARD = 32;
/* Bits first added to a root where the sign of a value is undecided. */
const u64 VALUE_FIRST_STEP = 32;
/* Guards quotient_at_ends tries before the exact values. The first
 * decides every quotient but those whose exact ends lie on a p-bit
 * number or within a few bits of one (N/D = t at an end t of p bits),
 * which no guard decides below about p more bits; the second, taken only
 * where the ends' enclosures lost bits to cancellation, covers them. */
const int QUOTIENT_TURNS = 2;
/* The largest guard quotient_at_ends takes: a value nearer 0 at an end
 * than this many bits goes to the exact values. */
const mpfr_prec_t QUOTIENT_MAX_GUARD = 4096;
/* Bits of exact values below which quotient_at_ends takes them at once:
 * the low precisions, whose results stay those of the exact values. */
const u64 QUOTIENT_EXACT_BITS = (u64)1 << 16;

/* Where the exact values of N and D at r's ends are shorter than
 * QUOTIENT_EXACT_BITS. */
bool exact_values_short(const rn_bz *r, const dup_bz *N, const dup_bz *D) {
  const u64 n = N->dim > D->dim ? N->dim : D->dim;
  u64 b = 0;
  for (const binrat_t *e : {&r->left, &r->right}) {
    const u64 eb = (u64)mpz_sizeinbase(&e->m, 2) + e->k;
    if (eb > b) b = eb;
  }
  return n * b < QUOTIENT_EXACT_BITS;
}

/* v := Q at x by interval Horner at v's precision. */
void horner_ibfr(ibfr_t *v, const ibfr_t *x, const dup_bz *Q) {
  if (Q->dim == 0)
    mpfi_set_ui(v, 0);
  else
    qk_horner_mpfi(v, x, Q->coeffs, Q->dim - 1, qk_default_heap);
}

/* c := a / b, c initialised: at many bits in a scope of its own, since
 * the division's scratch stays on the heap until a collection (several
 * copies of the operands at each level of its recursion). */
void div_collected(ibfr_t *c, const ibfr_t *a, const ibfr_t *b) {
  const bool big = (u64)mpfi_get_prec(c) >= QK_SCRATCH_COLLECT_BITS;
  if (big) qk_scope_open();
  mpfi_div(c, a, b);
  if (big) qk_scope_close();
}

/* q := a / b to nearest at q's precision, in a scope of its own at many
 * bits, as div_collected. */
void div_collected_fr(mpfr_ptr q, mpfr_srcptr a, mpfr_srcptr b) {
  const bool big = (u64)mpfr_get_prec(q) >= QK_SCRATCH_COLLECT_BITS;
  if (big) qk_scope_open();
  mpfr_div(q, a, b, MPFR_RNDN);
  if (big) qk_scope_close();
}

/* Precision that holds r's ends exactly. */
mpfr_prec_t ends_prec(const rn_bz *r) {
  mpfr_prec_t p = MPFR_PREC_MIN;
  for (const binrat_t *e : {&r->left, &r->right}) {
    const size_t b = mpz_sizeinbase(&e->m, 2);
    if ((mpfr_prec_t)b > p) p = (mpfr_prec_t)b;
  }
  return p;
}

/* v (uninitialised) := Q over r at w bits: the centered form
 * Q(m) + Q'(r) (r - m), m r's midpoint, met with interval Horner over r.
 * Valid whether or not Q is monotone on r; where Q' vanishes at the root
 * its width falls as the square of r's, and on a wide r Horner's may be
 * the narrower. */
void centered_range(ibfr_t *v, const rn_bz *r, const dup_bz *Q, mpfr_prec_t w) {
  qk_scope_open();
  mpfi_init2(v, w);
  if (Q->dim <= 1) {
    horner_ibfr(v, nullptr, Q);
  } else {
    ibfr_t X, h;
    rn_bz_2_ibfr(&X, r);
    /* any point m of r serves: the midpoint rounded at r's precision */
    mpfr_t m;
    mpfr_init2(m, mpfi_get_prec(&X) + 1);
    mpfi_mid(m, &X);
    qk_centered_form(v, &X, m, Q->coeffs, Q->dim - 1, w, qk_default_heap);
    mpfi_init2(&h, w);
    horner_ibfr(&h, &X, Q);
    mpfi_intersect(v, v, &h);
  }
  ibfr_set_root(v);
  qk_scope_close();
}

/* v := Q at the end e of a record of the given side, enclosed at w bits
 * (the end itself exact): Horner's rule rounded to nearest widened by its
 * error bound. */
void end_value(ibfr_t *v, const binrat_t *e, i32 side, const dup_bz *Q, mpfr_prec_t w) {
  const size_t b = mpz_sizeinbase(&e->m, 2);
  mpfr_t x, y, S, B;
  mpfr_init2(x, b > MPFR_PREC_MIN ? (mpfr_prec_t)b : MPFR_PREC_MIN);
  mpfr_set_z(x, &e->m, MPFR_RNDN);
  mpfr_div_2ui(x, x, e->k, MPFR_RNDN);
  if (side == -1) mpfr_neg(x, x, MPFR_RNDN);
  mpfr_init2(y, w);
  mpfr_inits2(64, S, B, (mpfr_ptr)0);
  const u64 d = Q->dim - 1;
  qk_horner_nearest(y, Q->coeffs, d, x, qk_default_heap);
  qk_horner_abs_sum(S, Q->coeffs, d, x);
  qk_horner_error_bound(B, S, d, w);
  mpfi_init2(v, w);
  mpfr_sub(&v->left, y, B, MPFR_RNDD);
  mpfr_add(&v->right, y, B, MPFR_RNDU);
}

/* Bits of w that the enclosure v of a value lost to Horner's rounding
 * (all of them when it holds 0). */
mpfr_prec_t lost_bits(const ibfr_t *v, mpfr_prec_t w) {
  if (mpfi_has_zero(v)) return w;
  mpfr_t d;
  mpfr_init2(d, 32);
  mpfi_diam_rel(d, v);
  const mpfr_prec_t l = mpfr_zero_p(d) ? 0 : !mpfr_number_p(d) ? w : w + (mpfr_prec_t)mpfr_get_exp(d);
  return l < 0 ? 0 : l;
}

/* The hull of Q's exact values at r's ends, as two intervals of w bits:
 * out holds it, in lies inside it (each end's enclosure bound nearest the
 * middle). False where that cannot be told: a point record, an end's
 * enclosure holding 0, the two enclosures meeting; *lost then grows to
 * the bits the ends' enclosures lost. A constant Q is exact in both.
 * Where Q is not monotone on r (monotone false) that hull may miss the
 * value at the root: both are then Q's centered range over r. */
bool hull_at_ends(ibfr_t *in, ibfr_t *out, const rn_bz *r, const dup_bz *Q, bool monotone, mpfr_prec_t w,
                  mpfr_prec_t *lost) {
  if (Q->dim <= 1) {
    const size_t b = Q->dim == 0 ? 1 : mpz_sizeinbase(&Q->coeffs[0], 2);
    const mpfr_prec_t q = (mpfr_prec_t)b > w ? (mpfr_prec_t)b : w;
    mpfi_init2(in, q);
    mpfi_init2(out, q);
    horner_ibfr(in, nullptr, Q);
    horner_ibfr(out, nullptr, Q);
    return true;
  }
  if (rn_bz_is_point(r)) return false;
  if (!monotone) {
    centered_range(out, r, Q, w);
    mpfi_init2(in, w);
    mpfi_set(in, out);
    return true;
  }
  ibfr_t a, b;
  end_value(&a, &r->left, (i32)r->side, Q, w);
  end_value(&b, &r->right, (i32)r->side, Q, w);
  for (const ibfr_t *e : {&a, &b}) {
    const mpfr_prec_t l = lost_bits(e, w);
    if (l > *lost) *lost = l;
  }
  if (mpfi_has_zero(&a) || mpfi_has_zero(&b)) return false;
  const ibfr_t *lo = &a, *hi = &b;
  if (mpfr_less_p(&b.right, &a.left)) {
    lo = &b;
    hi = &a;
  } else if (!mpfr_less_p(&a.right, &b.left)) {
    return false;
  }
  mpfi_init2(in, w);
  mpfi_init2(out, w);
  mpfr_set(&out->left, &lo->left, MPFR_RNDD);
  mpfr_set(&out->right, &hi->right, MPFR_RNDU);
  mpfr_set(&in->left, &lo->right, MPFR_RNDU);
  mpfr_set(&in->right, &hi->left, MPFR_RNDD);
  return true;
}

/* v (uninitialised) := Q at the root of r: the hull of its exact values
 * at r's ends where Q is monotone on r, at a precision that holds them;
 * else its centered range over r, VALUE_GUARD bits above r's ends. The
 * default precision is the same afterwards. */
void hull_or_range(ibfr_t *v, const rn_bz *r, const dup_bz *Q, bool monotone) {
  if (!monotone) {
    const mpfr_prec_t p0 = mpfr_get_default_prec(), w = ends_prec(r) + VALUE_GUARD;
    centered_range(v, r, Q, w > p0 ? w : p0);
    return;
  }
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  binrat_t q, s;
  binrat_init(&q);
  binrat_init(&s);
  eval_horner_binrat_bz(&q, Q, &r->left, (i32)r->side);
  eval_horner_binrat_bz(&s, Q, &r->right, (i32)r->side);
  size_t bq = mpz_sizeinbase(&q.m, 2), bs = mpz_sizeinbase(&s.m, 2);
  size_t bits = bq > bs ? bq : bs;
  bfr_prec_at_least((mpfr_prec_t)bits);
  ibfr_t A, B;
  binrat_2_ibfr(&A, &q);
  binrat_2_ibfr(&B, &s);
  i16 c = binrat_cmp(&q, &s);
  mpfi_init(v);
  if (c < 0) {
    mpfr_set(&v->left, &A.left, MPFR_RNDD);
    mpfr_set(&v->right, &B.right, MPFR_RNDU);
  } else if (c == 0) {
    mpfi_set(v, &A);
  } else {
    mpfr_set(&v->left, &B.left, MPFR_RNDD);
    mpfr_set(&v->right, &A.right, MPFR_RNDU);
  }
  ibfr_set_root(v);
  qk_scope_close();
  bfr_prec_restore(p0);
}

void evaluate_value(ibfr_t *v, const rn_bz *r, const dup_bz *Q, bool range) {
  if (range)
    centered_range(v, r, Q, mpfr_get_default_prec());
  else
    hull_or_range(v, r, Q, true);
}

/* What constr_value_at_root carries from turn to turn. */
struct value_walk {
  ibfr_t *v;
  rn_bz *r;
  const qk_root_pol *P;
  const dup_bz *Qd, *Gd;
  u32 vprec;
  mpfr_prec_t p0;
  /* the exact zero test was made (or Gd is constant) */
  bool tested;
  /* bits next added while the sign stays undecided; bits r is refined to */
  u64 step, bits;
};

/* v := Q over r, VALUE_GUARD bits above r's precision (a point's ends may
 * hold fewer bits than the value needs). */
void value_over_root(value_walk *s) {
  ibfr_t x;
  rn_bz_2_ibfr(&x, s->r);
  mpfr_prec_t w = mpfi_get_prec(&x);
  if ((u64)w < s->bits + 1) w = (mpfr_prec_t)s->bits + 1;
  mpfr_set_default_prec(w + VALUE_GUARD);
  evaluate_range_rn_bz(s->v, s->r, s->Qd);
}

/* The exact test, once, where 0 stays inside v (a refinement toward a
 * zero never ends): v := [0, 0] when gcd(P, Q) vanishes at r's root. */
bool value_is_exact_zero(value_walk *s) {
  if (s->tested) return false;
  s->tested = true;
  if (!gcd_vanishes_at_root(s->r, s->Gd, s->P)) return false;
  mpfi_init2(s->v, s->p0);
  mpfi_set_ui(s->v, 0);
  return true;
}

/* Bits r still needs for v: doubling while 0 is inside v; the width's
 * shortfall when the sign is decided; 0 when v is done. */
u64 value_missing_bits(value_walk *s) {
  if (mpfi_has_zero(s->v)) {
    const u64 more = s->step;
    s->step *= 2;
    return more;
  }
  if (s->vprec == 0) return 0;
  mpfr_t d;
  mpfi_diam_rel_abs(d, s->v);
  if (mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)s->vprec) <= 0) return 0;
  /* the value's width follows the root's: d < 2^e, 2^-vprec wanted */
  return mpfr_number_p(d) ? (u64)((i64)mpfr_get_exp(d) + (i64)s->vprec + 2) : s->step;
}

/* r refined by more bits; past the jump's reach (a value below
 * 2^-(2^26), from inputs of megabytes) the command fails, as the
 * engine's refinement does. */
void value_refine_root(value_walk *s, u64 more) {
  s->bits += more;
  if (s->bits >= QK_REFINE_JUMP_BITS) {
    QK_OUTFILE(QK_STDERR, "\n the sign of a constraint that does not vanish stays undecided\n");
    qk_fail_run(QK_FAIL_FATAL);
  }
  qk_root_pol_refine(s->r, (u32)s->bits, s->P);
}

/* ------------------------------------------------ values at a point */

/* The exact midpoint of r as a number (x uninitialised), the side read. */
void record_midpoint(mpfr_ptr x, const rn_bz *r) {
  binrat_t m;
  binrat_midle(&m, &r->left, &r->right);
  const size_t b = mpz_sizeinbase(&m.m, 2);
  mpfr_init2(x, b > MPFR_PREC_MIN ? (mpfr_prec_t)b : MPFR_PREC_MIN);
  mpfr_set_z(x, &m.m, MPFR_RNDN);
  mpfr_div_2ui(x, x, m.k, MPFR_RNDN);
  if (r->side == -1) mpfr_neg(x, x, MPFR_RNDN);
}

/* Precisions at which cancelled_bits looks at Q(x): from this one,
 * four times larger each turn, up to a quarter of the target or past
 * Q's coefficients, whichever is larger: a value of a few bits from
 * coefficients of tau bits loses about tau, more than a low target's
 * turns of value_at_point reach. */
const mpfr_prec_t CANCEL_FIRST_BITS = 128;

/* About the bits that Horner's rule on Q at x loses to cancellation (the
 * exponent of S = sum |q_i| |x|^i over that of Q(x)), read off Q at x
 * rounded to t bits, t from CANCEL_FIRST_BITS up to p/4 or past Q's
 * coefficients' bits; where none of these tells Q(x) from 0, the last t.
 * Only a first guess of the precision: value_at_point checks the error
 * bound it gets. */
mpfr_prec_t cancelled_bits(const dup_bz *Q, mpfr_srcptr x, mpfr_srcptr S, mpfr_prec_t p) {
  const u64 d = Q->dim - 1, tau = qk_mpz_max_bits(Q->coeffs, Q->dim);
  mpfr_t xt, yt, B;
  mpfr_init2(B, 64);
  /* past the coefficients' bits by a margin: the turn that tells a value
   * of a few bits */
  const u64 past = tau + 64;
  for (mpfr_prec_t t = CANCEL_FIRST_BITS;; t = (u64)t < past && (u64)t * 4 > past ? (mpfr_prec_t)past : t * 4) {
    mpfr_init2(xt, t);
    mpfr_init2(yt, t);
    mpfr_set(xt, x, MPFR_RNDN);
    qk_horner_nearest(yt, Q->coeffs, d, xt, nullptr);
    /* Horner's rounding, and x's: below (6d + 8) S 2^-t */
    mpfr_mul_ui(B, S, 6 * d + 8, MPFR_RNDU);
    mpfr_mul_2si(B, B, -(long)t, MPFR_RNDU);
    if (mpfr_cmpabs(yt, B) > 0) {
      const mpfr_exp_t l = mpfr_get_exp(S) - mpfr_get_exp(yt);
      return l > 0 ? (mpfr_prec_t)l : 0;
    }
    if (4 * t > p && (u64)t > tau) return t;
  }
}

/* Turns value_at_point takes to bring Horner's rounding below the
 * value's 2^-p on a record that is no point: the first guess of the
 * cancellation is mostly right, and past them the caller narrows the
 * record, which moves the point. */
const int POINT_TURNS = 3;

/* v := [y - e, y + e] at precision p, rounded outward: a midpoint and a
 * radius as an interval. */
void ball_interval(ibfr_t *v, mpfr_srcptr y, mpfr_srcptr e, mpfr_prec_t p) {
  mpfi_init2(v, p);
  mpfr_sub(&v->left, y, e, MPFR_RNDD);
  mpfr_add(&v->right, y, e, MPFR_RNDU);
}

/* A precision at which Horner's rule on Q at x is exact: with x = m 2^e,
 * |x| < 2^E, every partial value is a multiple of 2^(d min(0, e)) below
 * 2^(tau + bits(d + 2) + d max(0, E)) in magnitude. */
u64 exact_horner_bits(const dup_bz *Q, mpfr_srcptr x) {
  const u64 d = Q->dim - 1, tau = qk_mpz_max_bits(Q->coeffs, Q->dim);
  if (!mpfr_regular_p(x)) return tau + 64;
  const i64 E = (i64)mpfr_get_exp(x), e = E - (i64)mpfr_get_prec(x);
  return tau + qk_log2_up(d + 2) + 1 + d * (u64)(E > 0 ? E : 0) + d * (u64)(e < 0 ? -e : 0);
}

}  // namespace

void value_at_point(ibfr_t *v, const rn_bz *r, const dup_bz *Q, mpfr_prec_t p) {
  if (Q->dim <= 1) {
    const size_t b = Q->dim == 0 ? 1 : mpz_sizeinbase(&Q->coeffs[0], 2);
    mpfi_init2(v, (mpfr_prec_t)b > p ? (mpfr_prec_t)b : p);
    horner_ibfr(v, nullptr, Q);
    return;
  }
  qk_scope_open();
  const u64 d = Q->dim - 1;
  mpfr_t x, y, S, B, e;
  record_midpoint(x, r);
  mpfr_inits2(64, S, B, e, (mpfr_ptr)0);
  qk_horner_abs_sum(S, Q->coeffs, d, x);
  /* Horner's bound below |y| 2^-p: w past p by the cancellation and the
   * bound's factor */
  mpfr_prec_t w = p + cancelled_bits(Q, x, S, p) + (mpfr_prec_t)qk_log2_up(qk_horner_error_factor(d)) + 2;
  /* past this Horner's rule is exact at x, with no error; a point record
   * goes there if need be, as no narrowing moves its point */
  const u64 exact = exact_horner_bits(Q, x);
  const bool point = rn_bz_is_point(r);
  mpfr_init2(y, w);
  for (int turn = 1;; turn++) {
    if ((u64)w >= exact) w = (mpfr_prec_t)exact;
    mpfr_set_prec(y, w);
    qk_horner_nearest(y, Q->coeffs, d, x, qk_default_heap);
    qk_horner_error_bound(B, S, d, w);
    if ((u64)w >= exact) mpfr_set_ui(B, 0, MPFR_RNDN);
    if ((turn == POINT_TURNS && !point) || mpfr_zero_p(B)) break;
    if (mpfr_zero_p(y) || mpfr_cmpabs(y, B) <= 0) {
      /* no bit of y known: twice the bits past p */
      w += w - p;
    } else {
      const mpfr_exp_t more = mpfr_get_exp(B) - mpfr_get_exp(y) + (mpfr_exp_t)p + 1;
      if (more <= 0) break;
      w += (mpfr_prec_t)more;
    }
  }
  /* the mean value theorem on r: |Q(t) - Q(m)| <= max |Q'| |t - m| */
  if (!point) {
    ibfr_t X, X64, s;
    rn_bz_2_ibfr(&X, r);
    mpfi_init2(&X64, 64);
    mpfi_set(&X64, &X);
    mpfi_init2(&s, 64);
    qk_slope_mpfi(&s, &X64, Q->coeffs, d, nullptr);
    mpfi_mag(e, &s);
    mpfr_t h;
    mpfr_init2(h, 64);
    mpfr_sub(h, &X.right, &X.left, MPFR_RNDU);
    mpfr_div_2ui(h, h, 1, MPFR_RNDU);
    mpfr_mul(e, e, h, MPFR_RNDU);
  } else {
    mpfr_set_ui(e, 0, MPFR_RNDN);
  }
  mpfr_add(e, e, B, MPFR_RNDU);
  ball_interval(v, y, e, w);
  ibfr_set_root(v);
  qk_scope_close();
}

bool quotient_of_values(ibfr_t *c, const ibfr_t *n, const ibfr_t *d, mpfr_prec_t p) {
  if (mpfi_has_zero(d)) return false;
  const mpfr_prec_t pq = p + VALUE_GUARD;
  qk_scope_open();
  /* each value in [y - e, y + e]: y the midpoint to nearest, e the
   * larger distance to an end, rounded up */
  mpfr_t yn, yd, en, ed, t, q, a, den;
  mpfr_inits2(64, en, ed, t, a, den, (mpfr_ptr)0);
  auto ball = [&](mpfr_ptr y, mpfr_ptr e, const ibfr_t *v) {
    mpfr_init2(y, mpfi_get_prec(v) + 1);
    mpfr_add(y, &v->left, &v->right, MPFR_RNDN);
    mpfr_div_2ui(y, y, 1, MPFR_RNDN);
    mpfr_sub(e, &v->right, y, MPFR_RNDU);
    mpfr_sub(t, y, &v->left, MPFR_RNDU);
    if (mpfr_less_p(e, t)) mpfr_set(e, t, MPFR_RNDU);
  };
  ball(yn, en, n);
  ball(yd, ed, d);
  /* |mid d| - rad d > 0 */
  mpfr_abs(den, yd, MPFR_RNDD);
  mpfr_sub(den, den, ed, MPFR_RNDD);
  const bool ok = mpfr_sgn(den) > 0;
  if (ok) {
    mpfr_init2(q, pq);
    div_collected_fr(q, yn, yd);
    /* a >= |yn / yd|: q, rounded to nearest at pq bits, is within
     * 2^-pq |q| of it, for any pq */
    mpfr_abs(a, q, MPFR_RNDU);
    mpfr_mul_2si(t, a, 1 - (long)pq, MPFR_RNDU);
    mpfr_add(a, a, t, MPFR_RNDU);
    /* |n/d - yn/yd| <= (en + |yn/yd| ed) / (|yd| - ed), and q's rounding */
    mpfr_mul(t, a, ed, MPFR_RNDU);
    mpfr_add(t, t, en, MPFR_RNDU);
    mpfr_div(t, t, den, MPFR_RNDU);
    mpfr_mul_2si(a, a, -(long)pq, MPFR_RNDU);
    mpfr_add(t, t, a, MPFR_RNDU);
    ball_interval(c, q, t, p);
    ibfr_set_root(c);
  }
  qk_scope_close();
  return ok;
}

void constr_value_at_root(ibfr_t *v, rn_bz *r, const qk_root_pol *P, const dup_bz *Qd, const dup_bz *Gd,
                          u32 rprec, u32 vprec) {
  value_walk s = {v, r, P, Qd, Gd, vprec, bfr_prec_save(), Gd == nullptr, VALUE_FIRST_STEP, rprec};
  narrow_value(r, v, [&] {
    value_over_root(&s);
    if (mpfi_has_zero(v) && value_is_exact_zero(&s)) return false;
    const u64 more = value_missing_bits(&s);
    if (more == 0) return false;
    value_refine_root(&s, more);
    return true;
  });
}

/* Whether Q' keeps one sign on r: Q is then monotone there and its value
 * at the root lies between those at r's ends. Told by interval Horner
 * over r, at 64 bits first, then at r's own precision. */
bool qk_monotone_on_root(const rn_bz *r, const dup_bz *Q) {
  if (Q->dim <= 2 || rn_bz_is_point(r)) return true;
  qk_scope_open();
  ibfr_t X;
  rn_bz_2_ibfr(&X, r);
  bool keeps = false;
  for (mpfr_prec_t w : {(mpfr_prec_t)64, mpfi_get_prec(&X) + VALUE_GUARD}) {
    ibfr_t Xw, s;
    mpfi_init2(&Xw, w);
    mpfi_set(&Xw, &X);
    mpfi_init2(&s, w);
    qk_slope_mpfi(&s, &Xw, Q->coeffs, Q->dim - 1, qk_default_heap);
    keeps = !mpfi_has_zero(&s);
    if (keeps) break;
  }
  qk_scope_close();
  return keeps;
}

void evaluate_range_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  qk_scope_open();
  ibfr_t x;
  rn_bz_2_ibfr(&x, r);
  mpfi_init(v);
  horner_ibfr(v, &x, Q);
  ibfr_set_root(v);
  qk_scope_close();
}

void quotient_at_ends(ibfr_t *c, ibfr_t *d, const rn_bz *r, const dup_bz *N, const dup_bz *D) {
  quotient_at_ends(c, d, r, N, D, qk_monotone_on_root(r, N), qk_monotone_on_root(r, D));
}

void quotient_at_ends(ibfr_t *c, ibfr_t *d, const rn_bz *r, const dup_bz *N, const dup_bz *D, bool nm, bool dm) {
  const mpfr_prec_t p = mpfr_get_default_prec();
  qk_scope_open();
  /* short exact values cost little: taken as they are (d then the exact
   * hull, which a later division by d reads); a point's too */
  bool done = false;
  const int turns = exact_values_short(r, N, D) || rn_bz_is_point(r) ? 0 : QUOTIENT_TURNS;
  mpfr_prec_t g = VALUE_GUARD;
  for (int turn = 0; turn < turns && g <= QUOTIENT_MAX_GUARD && !done; turn++) {
    ibfr_t di, dout, ni, nout, ci;
    mpfr_prec_t lost = 0;
    const bool both = hull_at_ends(&di, &dout, r, D, dm, p + g, &lost) &&
                      hull_at_ends(&ni, &nout, r, N, nm, p + g, &lost);
    /* a second turn only where the ends lost bits to cancellation: the
     * guard then covers them; a quotient undecided without such a loss
     * has an end within a few bits of a p-bit number */
    const mpfr_prec_t now = g;
    const bool cancelled = 2 * lost > g;
    g = lost + VALUE_GUARD > 2 * g ? lost + VALUE_GUARD : 2 * g;
    if (!both) {
      if (!cancelled) break;
      continue;
    }
    mpfi_init2(c, p);
    mpfi_init2(&ci, p);
    div_collected(c, &nout, &dout);
    div_collected(&ci, &ni, &di);
    /* the value lies between the two, ends rounded alike */
    done = mpfr_equal_p(&c->left, &ci.left) && mpfr_equal_p(&c->right, &ci.right);
    if (done) {
      mpfi_init2(d, p + now);
      mpfi_set(d, &dout);
    } else if (!cancelled) {
      break;
    }
  }
  if (!done) {
    ibfr_t t;
    hull_or_range(d, r, D, dm);
    hull_or_range(&t, r, N, nm);
    mpfi_init(c);
    div_collected(c, &t, d);
  }
  ibfr_set_root(c);
  ibfr_set_root(d);
  qk_scope_close();
}

void enclose_constr(ibfr_t *v, rn_bz *r, const qk_root_pol *P, const dup_bz *Qd, bool range) {
  const mpfr_prec_t p0 = bfr_prec_save();
  evaluate_value(v, r, Qd, range);
  u32 n = 0;
  narrow_value(r, v, [&] {
    if (!mpfi_has_zero(v)) return false;
    mpfr_set_default_prec(p0 + ++n);
    qk_root_pol_dichot(r, P);
    evaluate_value(v, r, Qd, range);
    return true;
  });
}

void refine_constr_by(ibfr_t *v, rn_bz *r, const qk_root_pol *P, const dup_bz *Qd, u32 prec, bool range) {
  const mpfr_prec_t p0 = bfr_prec_save();
  u32 n = 0;
  narrow_value(r, v, [&] {
    mpfr_t d;
    mpfi_diam_rel_abs(d, v);
    /* d > 2^-prec; a NaN compares false and stops */
    if (!(mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)prec) > 0)) return false;
    mpfr_set_default_prec(p0 + 1 + ++n);
    qk_root_pol_dichot(r, P);
    evaluate_value(v, r, Qd, range);
    return true;
  });
}

extern "C" {

void evaluate_pol_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  hull_or_range(v, r, Q, qk_monotone_on_root(r, Q));
}

void evaluate_pol_list_rn_bz(vect_ibfr *row, list_rn_bz *R, const dup_bz *Q) {
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim; n = n->next, j++)
    if (mpfi_cmp_ui(&row->elts[j], 0) != 0) evaluate_pol_rn_bz(&row->elts[j], n->elt, Q);
}

void refine_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec) {
  /* proved once: the bisections keep Q monotone on r */
  const qk_root_pol P = qk_root_pol_of_dense(Pd);
  refine_constr_by(v, r, &P, Qd, prec, !qk_monotone_on_root(r, Qd));
}
}

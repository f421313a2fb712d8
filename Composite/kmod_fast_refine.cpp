/* Floating Newton approximations of isolated roots for the refiners. */
#include "fast_refine.h"

#include <gmp.h>
#include <limits.h>
#include <math.h>

#include <initializer_list>

#include "../domains/bfr.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qk_checked.h"
#include "../runtime/qk_horner.h"
#include "../runtime/qkgc.h"
#include "../runtime/qkscope.h"
#include "bounds.h"
#include "signs.h"


namespace {

/* Exponent range kept well inside MPFR's default one. */
const u64 MAX_K = (u64)1 << 28;
/* The isolation commands ask for 2^22 bits at most; the working
 * precision adds the root's magnitude and the condition to that. */
const long MAX_PREC = 1L << 24;

/* The rounded coefficients carry this many bits past the working
 * precision: above the 16 that coeffs_at asks, so one copy serves while
 * the precision grows a little. */
const long COEFF_SPARE = 32;

/* A condition at x this many bits above the one the precision came from
 * makes the precision grow for it. */
const long COND_RAISE_SLACK = 8;
/* The precision grows for the condition up to this many times the one
 * the run started with; past it the values vouch for nothing near the
 * goal. */
const long COND_PREC_GROWTH_MAX = 4;
/* The precision doublings that look for f' above its rounding. */
const int DERIVATIVE_COND_TRIES = 3;

/* Bits that hold m exactly (MPFR's minimum at least). */
mpfr_prec_t exact_bits(const bz_t *m) {
  const size_t bits = mpz_sizeinbase(m, 2);
  return bits < MPFR_PREC_MIN ? MPFR_PREC_MIN : (mpfr_prec_t)bits;
}

/* x := b exactly, x being at exact_bits(&b->m). */
void put_binrat(mpfr_t x, const binrat_t *b) {
  mpfr_set_z(x, &b->m, MPFR_RNDN);
  mpfr_div_2ui(x, x, b->k, MPFR_RNDN);
}

void set_binrat_init(mpfr_t x, const binrat_t *b) {
  mpfr_init2(x, exact_bits(&b->m));
  put_binrat(x, b);
}

void set_binrat(mpfr_t x, const binrat_t *b) {
  mpfr_set_prec(x, exact_bits(&b->m));
  put_binrat(x, b);
}

/* The coefficients to evaluate with at precision q: the rounded copy when
 * it carries q + 16 bits, its rounding then below Horner's own. */
mpfr_srcptr coeffs_at(const qk_root_approx *A, long q) {
  return A->cr != nullptr && q + 16 <= A->cr_prec ? A->cr : A->c;
}

/* A's coefficients for the runtime's Horner at precision q. */
qk_horner_fr_t horner_at(const qk_root_approx *A, long q) {
  return qk_horner_fr_t{coeffs_at(A, q), A->n - 1, A->nterms > 0 ? A->terms : nullptr, A->nterms};
}

/* f and f' at x, at the precisions of f and d. */
void eval_fd(const qk_root_approx *A, mpfr_t f, mpfr_t d, const mpfr_t x) {
  const qk_horner_fr_t H = horner_at(A, mpfr_get_prec(f));
  qk_horner_fr_value_slope(f, d, &H, x, qk_default_heap);
}

/* The copy of the coefficients rounded to q bits, made when some are
 * much wider and kept while it serves. */
void round_coeffs(qk_root_approx *A, long q) {
  if (A->cr != nullptr && A->cr_prec >= q) return;
  bool wide = false;
  for (u64 i = 0; i < A->n && !wide; i++) wide = mpfr_get_prec(&A->c[i]) > q + 64;
  if (!wide) return;
  if (A->cr == nullptr) {
    A->cr = (mpfr_ptr)qk_alloc(A->n * sizeof(__mpfr_struct), qk_default_heap);
    for (u64 i = 0; i < A->n; i++) mpfr_init2(&A->cr[i], q);
  }
  for (u64 i = 0; i < A->n; i++) {
    mpfr_set_prec(&A->cr[i], q);
    mpfr_set(&A->cr[i], &A->c[i], MPFR_RNDN);
  }
  A->cr_prec = q;
}

/* Sum |c_i| |x|^i. */
void eval_abs(const qk_root_approx *A, mpfr_t s, const mpfr_t x) {
  const qk_horner_fr_t H{A->c, A->n - 1, A->nterms > 0 ? A->terms : nullptr, A->nterms};
  qk_horner_fr_abs_sum(s, &H, x);
}

long expo(const mpfr_t x) { return mpfr_zero_p(x) ? LONG_MIN / 4 : (long)mpfr_get_exp(x); }

/* Sum i |c_i| |x|^(i-1), rounded up at s's precision. */
void eval_abs_d(const qk_root_approx *A, mpfr_t s, const mpfr_t x) {
  const qk_horner_fr_t H{A->c, A->n - 1, A->nterms > 0 ? A->terms : nullptr, A->nterms};
  qk_horner_fr_abs_slope(s, &H, x);
}

/* The condition log2(S/|f'(m)|), S = sum |c_i m^i|, from f' at the
 * midpoint m seen above its rounding, at a precision doubled from the
 * last one this thread needed; f and f' at m are left in f and d. False
 * when f' stays in the rounding: the caller takes a secant slope
 * instead. */
thread_local long last_cond = 0;

bool derivative_cond(const qk_root_approx *A, const mpfr_t m, const mpfr_t S, long nb, long *cond,
                     mpfr_t f, mpfr_t d) {
  if (A->n < 3) return false;
  mpfr_t s1;
  mpfr_init2(s1, 64);
  eval_abs_d(A, s1, m);
  if (!mpfr_number_p(s1) || mpfr_zero_p(s1)) return false;
  i64 q = qk_i64_sat_add(last_cond, 2 * nb + 64);
  if (q < 128) q = 128;
  for (int tries = 0; tries < DERIVATIVE_COND_TRIES && q <= MAX_PREC; tries++, q *= 2) {
    mpfr_set_prec(f, q);
    mpfr_set_prec(d, q);
    eval_fd(A, f, d, m);
    /* Horner's rounding on f' stays below 2 d u S1; 8 bits above it */
    if (mpfr_number_p(d) && !mpfr_zero_p(d) && expo(d) > expo(s1) + nb + 10 - q) {
      *cond = expo(S) - expo(d);
      last_cond = *cond > 0 ? *cond : 0;
      return true;
    }
  }
  return false;
}

/* ------------------------------------------------------------ the run
 *
 * qk_root_approx_run in steps over one record: the bracket and the size
 * of its terms, the slope and its condition, the goal, the working
 * precision, then Newton's iteration inside the bracket. */

/* What a run step reads and leaves. Every number lives in the caller's
 * scope; the iteration collects its own scope at each step, keeping
 * these. */
struct newton_run {
  qk_root_approx *A;
  mpfr_ptr x;   /* the iterate, the caller's */
  mpfr_t a, b;  /* the bracket: f has sign sa at a, the other at b */
  mpfr_t m;     /* the bracket's midpoint at the start */
  mpfr_t s;     /* sum |c_i m^i|, the size of the terms */
  mpfr_t f, d;  /* f and f' at x */
  mpfr_t t, xn; /* the Newton step and the next iterate */
  mpfr_t v;     /* scratch at the current precision */
  mpfr_t fm, dm; /* f and f' at m, when the slope was read there */
  bool at_m;     /* fm, dm serve the first step */
  int sa;
  long nb;     /* log2 of the number of coefficients */
  long cond;   /* log2(S/|f'|): bits the evaluation loses near the root */
  long mag;    /* the bracket's exponent */
  long E;      /* the goal: |x - root| <= 2^E */
  long p, p0;  /* the working precision, and where it started */
  long held;   /* bits from the bracket's magnitude down to its width */
  long cur;    /* the precision of the current step */
  long e_prev; /* the last Newton step's exponent, LONG_MAX when none */
  long low;    /* every nonzero root is above 2^low in size; LONG_MIN: unknown */
  long cshift; /* the bracket's least exponent above 0: cond counts bits of x */
  double prev_m; /* the last step as prev_m 2^prev_e, for cluster_step */
  long prev_e;
  bool has_prev;
  bool jumped; /* x is a cluster's middle, cluster_step's */
  /* The search for a root close to an end of the bracket (end_search):
   * toward that end (+1: b, -1: a, 0: no search), probes at distances
   * w 2^-j from it, the root known nearer the end than the distance at
   * j_lo and farther than at j_hi (SEARCH_OPEN: none yet). */
  int toward;
  mpfr_t end, w;
  long j_lo, j_hi, j_at;
};

/* Ratios of two Newton steps read as a cluster's (m - 1)/m: 1/2 for a
 * pair up to 24/25. */
const double CLUSTER_RATIO_MIN = 0.4;
const double CLUSTER_RATIO_MAX = 0.96;
/* The search toward an end has found no probe past the root yet. */
const long SEARCH_OPEN = LONG_MAX;

/* How a step of the iteration ends. */
enum run_end { RUN_ON, RUN_FAILED, RUN_FOUND };

/* f's values at q bits are Horner's rounding below this exponent: their
 * sign says nothing there. */
long noise_expo(const newton_run *R, long q) { return expo(R->s) + R->nb + 4 - q; }

/* The bracket in MPFR, its midpoint and the size of the terms there, which
 * sets every precision below: 0 or past MPFR's range gives no run. */
bool run_bracket(newton_run *R, const binrat_t *lo, const binrat_t *hi) {
  mpfr_inits2(64, R->f, R->d, R->t, R->s, R->v, R->end, R->w, (mpfr_ptr)0);
  R->toward = 0;
  R->j_lo = R->j_at = 0;
  R->j_hi = SEARCH_OPEN;
  mpfr_init2(R->a, 64);
  mpfr_init2(R->b, 64);
  set_binrat(R->a, lo);
  set_binrat(R->b, hi);
  if (!mpfr_number_p(R->a) || !mpfr_number_p(R->b) || mpfr_cmp(R->a, R->b) >= 0) return false;
  const mpfr_prec_t pa = mpfr_get_prec(R->a), pb = mpfr_get_prec(R->b);
  mpfr_init2(R->m, (pa > pb ? pa : pb) + 1);
  R->nb = (long)qk_log2_up(R->A->n > 2 ? R->A->n : 2);
  R->low = LONG_MIN;
  if (mpfr_zero_p(R->a) || mpfr_zero_p(R->b)) {
    const i64 L = root_lower_bound_bz(R->A->P);
    if (L > 0) R->low = -(long)L;
  }
  return true;
}

/* The bracket's midpoint and the size of the terms there. */
bool run_center(newton_run *R) {
  mpfr_add(R->m, R->a, R->b, MPFR_RNDN);
  mpfr_div_2ui(R->m, R->m, 1, MPFR_RNDN);
  eval_abs(R->A, R->s, R->m);
  return mpfr_regular_p(R->s);
}

/* A bracket over more than this many binades is first narrowed by
 * bisections of its exponents: from its midpoint Newton's steps towards
 * a root far below leave it, or crawl by a factor at a time, arithmetic
 * bisections gain a bit a step over all of its bits, and the precision
 * that the midpoint's terms ask is the top's, not the root's (huge
 * coefficients put the roots of a low degree 2^10^5 apart, and the
 * walk's first cells reach from 0 to them). */
const long WIDE_BINADES = 8;

/* The binades the bracket spans when it keeps one sign (sg): its ends'
 * sizes lie within [2^(lo-1), 2^hi], an end at 0 standing for the bound
 * below the nonzero roots. True when they are more than WIDE_BINADES. */
bool bracket_binades(const newton_run *R, long *lo, long *hi, int *sg) {
  const int sa = mpfr_sgn(R->a), sb = mpfr_sgn(R->b);
  mpfr_srcptr near, far;
  if (sa >= 0 && sb > 0) {
    *sg = 1;
    near = R->a;
    far = R->b;
  } else if (sa < 0 && sb <= 0) {
    *sg = -1;
    near = R->b;
    far = R->a;
  } else {
    return false;
  }
  if (!mpfr_regular_p(far)) return false;
  *hi = expo(far);
  if (mpfr_zero_p(near)) {
    if (R->low == LONG_MIN) return false;
    *lo = R->low;
  } else {
    *lo = expo(near);
  }
  return *hi - *lo > WIDE_BINADES;
}

/* f's sign at x read above Horner's rounding at x (the terms' size there,
 * not at the bracket's midpoint, which may be far larger), the precision
 * doubled from 64 bits as far as it must; 0 when it cannot tell. */
int run_sign_at(const newton_run *R, mpfr_srcptr x) {
  qk_scope_open();
  mpfr_t f, d, S;
  mpfr_inits2(64, d, S, (mpfr_ptr)0);
  eval_abs(R->A, S, x);
  int sf = 0;
  for (long q = 64; sf == 0 && mpfr_number_p(S) && q <= MAX_PREC; q *= 2) {
    mpfr_init2(f, q);
    eval_fd(R->A, f, d, x);
    if (mpfr_number_p(f) && !mpfr_zero_p(f) && expo(f) > expo(S) + R->nb + 4 - q) sf = mpfr_sgn(f);
  }
  qk_scope_close();
  return sf;
}

/* Bisections of a wide bracket's exponents by f's sign at sg 2^e: some
 * log2 of its binades steps, before the slope and the precision are read
 * at the midpoint of what is left. sign_a is f's sign at a when known; a
 * moves to the points of that sign, so it is returned as known still. A
 * sign that cannot be told ends the bisections there. */
int run_binades(newton_run *R, int sign_a) {
  long lo, hi;
  int sg;
  if (!bracket_binades(R, &lo, &hi, &sg)) return sign_a;
  if (sign_a == 0) sign_a = mpfr_zero_p(R->a) ? mpfr_sgn(&R->A->c[0]) : run_sign_at(R, R->a);
  if (sign_a == 0) return 0;
  do {
    mpfr_t x;
    mpfr_init2(x, MPFR_PREC_MIN);
    mpfr_set_si_2exp(x, sg, lo + (hi - lo) / 2, MPFR_RNDN);
    const int sf = run_sign_at(R, x);
    if (sf == 0) break;
    /* a and b hold the exponents' points exactly at their precisions */
    mpfr_set(sf == sign_a ? R->a : R->b, x, MPFR_RNDN);
  } while (bracket_binades(R, &lo, &hi, &sg));
  return sign_a;
}

/* The secant's doublings after which a value still in its rounding has
 * the ends' exact signs looked at: one may be a root. */
const long SECANT_ROOT_CHECK = 8;

/* The condition from the secant slope over the bracket, at a precision
 * that sees the values at both ends above the rounding with their
 * opposite signs: when f' at the midpoint is lost in its rounding. */
bool secant_cond(newton_run *R, const binrat_t *lo, const binrat_t *hi) {
  mpfr_sub(R->t, R->b, R->a, MPFR_RNDN);
  i64 q;
  if (!qk_i64_sub(&q, expo(R->s), expo(R->t)) || !qk_i64_add(&q, q, R->nb + 64)) return false;
  if (q < 64) q = 64;
  int root_end = 0; /* -1: lo is a root, 1: hi is */
  bool checked = false;
  for (const long q0 = q;; q *= 2) {
    if (q > MAX_PREC || q > 64 * q0) return false;
    for (mpfr_ptr v : {R->f, R->d, R->t}) mpfr_set_prec(v, q);
    eval_fd(R->A, R->f, R->d, R->a);
    eval_fd(R->A, R->t, R->d, R->b);
    const long noise = noise_expo(R, q);
    /* an end that is a root (the one before the record's, where the walk
     * cut) leaves no sign change to find: once a value is zero, or still
     * lost in its rounding after some doublings, the ends' exact signs
     * tell, and the slope is then read from the value at the other end */
    const bool lost = expo(R->f) <= noise || expo(R->t) <= noise;
    const bool zero = mpfr_zero_p(R->f) || mpfr_zero_p(R->t);
    if (!checked && ((q == q0 && zero) || (lost && q >= SECANT_ROOT_CHECK * q0))) {
      checked = true;
      root_end = sign_eval_horner_binrat_bz(R->A->P, lo, R->A->side) == 0   ? -1
                 : sign_eval_horner_binrat_bz(R->A->P, hi, R->A->side) == 0 ? 1
                                                                           : 0;
    }
    if (root_end != 0) {
      mpfr_set_zero(root_end < 0 ? R->f : R->t, 1);
      if (expo(root_end < 0 ? R->t : R->f) > noise) break;
    } else if (mpfr_sgn(R->f) * mpfr_sgn(R->t) < 0 && expo(R->f) > noise && expo(R->t) > noise) {
      break;
    }
  }
  mpfr_sub(R->f, R->t, R->f, MPFR_RNDN);
  mpfr_sub(R->t, R->b, R->a, MPFR_RNDN);
  mpfr_div(R->f, R->f, R->t, MPFR_RNDN);
  R->cond = mpfr_regular_p(R->f) ? expo(R->s) - expo(R->f) : 64;
  return true;
}

/* The slope sets the condition, hence the working precision: f' at the
 * midpoint when it stands above its rounding (f and f' there then serve
 * the first step), else the secant's. */
bool run_slope(newton_run *R, const binrat_t *lo, const binrat_t *hi) {
  mpfr_inits2(64, R->fm, R->dm, (mpfr_ptr)0);
  R->at_m = qk_tune.isole_refine_slope && derivative_cond(R->A, R->m, R->s, R->nb, &R->cond, R->fm, R->dm);
  return R->at_m || secant_cond(R, lo, hi);
}

/* The goal E from the absolute and relative widths asked: the larger of
 * the two steps, or with tight the smaller, measured on the smaller end
 * when both ends lie on one side of 0 (not below 2^-64 of the larger). */
bool run_goal(newton_run *R, i64 abs_bits, i64 rel_bits, bool tight) {
  R->mag = expo(R->m) > expo(R->b) ? expo(R->m) : expo(R->b);
  R->E = -(long)abs_bits;
  i64 rel;
  if (tight) {
    const long ea = expo(R->a), eb = expo(R->b);
    long lo_mag = mpfr_sgn(R->a) * mpfr_sgn(R->b) > 0 ? (ea < eb ? ea : eb) : R->mag;
    if (lo_mag < R->mag - 64) lo_mag = R->mag - 64;
    if (!qk_i64_sub(&rel, lo_mag, rel_bits)) return false;
    if (rel < R->E) R->E = rel;
  } else if (qk_i64_sub(&rel, R->mag, rel_bits) && rel > R->E) {
    R->E = rel;
  }
  return true;
}

/* The working precision p: the bits from the bracket's magnitude down to
 * the goal, with the condition, the terms' count and the caller's guard;
 * the bracket is held at p, where x's values fit exactly, and f's sign at
 * a is known (sign_lo) or read there. */
bool run_precision(newton_run *R, long guard, int sign_lo) {
  /* Roundings move x by 2^cond absolutely, by 2^(cond - e) of an x of
   * exponent e: the bits counted from x's size, as those of the goal are,
   * x being at least the bracket's smaller end (a root of size 2^10^5
   * would otherwise count its size twice). */
  R->cshift = 0;
  if (mpfr_sgn(R->a) * mpfr_sgn(R->b) > 0) {
    const long e = mpfr_sgn(R->a) > 0 ? expo(R->a) : expo(R->b);
    if (e > 1) R->cshift = e - 1;
  }
  R->cond -= R->cshift;
  if (R->cond < 0) R->cond = 0;
  R->A->cond_bits = R->cond;
  /* a bracket narrower than the goal (a record refined before) is held
   * whole: rounded to fewer bits its ends would cross */
  mpfr_sub(R->t, R->b, R->a, MPFR_RNDD);
  R->held = R->mag - expo(R->t) + 8;
  /* f's rounding is relative to the terms' size, not to x: a step's
   * error 2^(cond + nb + 4 - p) must stay below 2^E, which for a bracket
   * below 1 asks its magnitude's bits more than x's */
  i64 span;
  if (!qk_i64_sub(&span, R->mag > 0 ? R->mag : 0, R->E) || !qk_i64_add(&span, span, R->cond) ||
      !qk_i64_add(&span, span, R->nb + 2 + guard))
    return false;
  if (span < R->held + R->cond + R->nb + 2 + guard) span = R->held + R->cond + R->nb + 2 + guard;
  R->p = span < 64 ? 64 : span;
  if (R->p > MAX_PREC) return false;
  R->p0 = R->p;
  round_coeffs(R->A, R->p + COEFF_SPARE);
  mpfr_prec_round(R->a, R->p, MPFR_RNDN);
  mpfr_prec_round(R->b, R->p, MPFR_RNDN);
  for (mpfr_ptr v : {R->f, R->d, R->t}) mpfr_set_prec(v, R->p);
  mpfr_init2(R->xn, R->p);
  R->sa = sign_lo;
  if (R->sa == 0) {
    eval_fd(R->A, R->f, R->d, R->a);
    R->sa = mpfr_sgn(R->f);
  }
  return R->sa != 0;
}

/* A step of 2^e wants f' and the step itself to about -e bits, half the
 * precision of its x when the steps double: they are kept at that half. */
long slope_prec(const newton_run *R, long q) {
  const long h = q / 2 + R->cond + 64;
  return h < q ? h : q;
}

/* The current precision raised to want (at most p); x keeps its value. */
void run_raise(newton_run *R, long want) {
  if (want > R->p) want = R->p;
  if (want <= R->cur) return;
  R->cur = want;
  mpfr_prec_round(R->x, R->cur, MPFR_RNDN);
  for (mpfr_ptr v : {R->f, R->xn, R->v}) mpfr_set_prec(v, R->cur);
  for (mpfr_ptr v : {R->d, R->t}) mpfr_set_prec(v, slope_prec(R, R->cur));
}

void run_midpoint(newton_run *R) {
  mpfr_add(R->x, R->a, R->b, MPFR_RNDN);
  mpfr_div_2ui(R->x, R->x, 1, MPFR_RNDN);
}

/* The iteration starts at the precision the condition asks for and
 * doubles it as the steps shrink: only the last steps run at p. It starts
 * from the midpoint, where f and f' may be known already. */
void run_start(newton_run *R) {
  /* the midpoint of a narrow bracket inside it, and f there above its
   * rounding */
  R->cur = (R->held > 0 ? R->held : 0) + R->cond + R->nb + 64;
  if (R->cur > R->p) R->cur = R->p;
  for (mpfr_ptr v : {R->f, R->d, R->t, R->xn, R->x, R->v}) mpfr_set_prec(v, R->cur);
  run_midpoint(R);
  R->at_m = R->at_m && (long)mpfr_get_prec(R->fm) >= R->cur && mpfr_equal_p(R->x, R->m);
  R->e_prev = LONG_MAX;
  R->has_prev = false;
  R->jumped = false;
}

/* What a step leaves: the numbers it may have made again at another
 * precision, x and the rounded coefficients included. */
void run_keep(newton_run *R) {
  for (mpfr_ptr v : {R->a, R->b, R->f, R->d, R->t, R->xn, R->x, R->v, R->end, R->w}) bfr_set_root(v);
  if (R->A->cr != nullptr)
    for (u64 i = 0; i < R->A->n; i++) bfr_set_root(&R->A->cr[i]);
}

/* f and f' at x; false past MPFR's range, where the values say nothing. */
bool run_eval(newton_run *R) {
  if (R->at_m) {
    mpfr_set(R->f, R->fm, MPFR_RNDN);
    mpfr_set(R->d, R->dm, MPFR_RNDN);
    R->at_m = false;
  } else {
    eval_fd(R->A, R->f, R->d, R->x);
  }
  return mpfr_number_p(R->f) && mpfr_number_p(R->d);
}

/* The Newton step t = f/f' and xn = x - t: true when it stays strictly
 * inside the bracket. *e is the step's exponent whenever the step is a
 * number of MPFR's range, LONG_MAX otherwise; a step out of that range is
 * no step. */
bool newton_step(newton_run *R, long *e) {
  *e = LONG_MAX;
  if (mpfr_zero_p(R->d)) return false;
  mpfr_div(R->t, R->f, R->d, MPFR_RNDN);
  mpfr_sub(R->xn, R->x, R->t, MPFR_RNDN);
  if (!mpfr_regular_p(R->t)) return false;
  *e = expo(R->t);
  return mpfr_cmp(R->xn, R->a) > 0 && mpfr_cmp(R->xn, R->b) < 0;
}

/* The condition at x: log2 of the terms' size over f' there. Near a
 * cluster or a close pair f' at the root is far below the slope the
 * precision came from, and f's rounding at p bits then moves the root by
 * 2^(c2 - p) and more. */
long cond_at_x(const newton_run *R) {
  return mpfr_zero_p(R->d) ? R->cond : expo(R->s) - expo(R->d) - R->cshift;
}

/* 1 when p grew for the condition at x, which is much above the one the
 * precision came from (up to 4 p0); -1 when it would have to grow past
 * that, the values then vouching for nothing near the goal; 0 when the
 * precision serves. */
int raise_for_cond(newton_run *R) {
  const long c2 = cond_at_x(R);
  if (c2 <= R->cond + COND_RAISE_SLACK) return 0;
  if (c2 - R->cond > MAX_PREC - R->p || R->p >= COND_PREC_GROWTH_MAX * R->p0) return -1;
  R->p += c2 - R->cond;
  R->cond = c2;
  R->A->cond_bits = R->cond;
  round_coeffs(R->A, R->p + COEFF_SPARE);
  mpfr_prec_round(R->a, R->p, MPFR_RNDN);
  mpfr_prec_round(R->b, R->p, MPFR_RNDN);
  run_raise(R, R->p);
  return 1;
}

/* A Newton step of 2^e at the goal. Below p, the last steps run at p;
 * the precision then grows for the condition at x if it must; else
 * quadratic convergence: the step bounds the error before it, far more
 * than the error after it. */
run_end newton_at_goal(newton_run *R, long e, long *err) {
  if (R->cur < R->p) {
    run_raise(R, R->p);
    return RUN_ON;
  }
  const int raised = raise_for_cond(R);
  if (raised != 0) return raised > 0 ? RUN_ON : RUN_FAILED;
  *err = e + 1;
  return RUN_FOUND;
}

/* Two steps of the same run give the rate c of u' = 2u + c (u a step's
 * exponent relative to x): at the full precision, a next step that would
 * be below the goal, and no nearer than x's rounding at p bits, bounds
 * the error now. True with *err set then. */
bool newton_rate_done(const newton_run *R, long e, long *err) {
  if (R->cur != R->p || R->e_prev == LONG_MAX || e >= R->e_prev - 8) return false;
  /* a condition above the precision's: newton_at_goal raises p first */
  if (cond_at_x(R) > R->cond + COND_RAISE_SLACK) return false;
  const long u = e - R->mag;
  long c = u - 2 * (R->e_prev - R->mag);
  if (c < 0) c = 0;
  long next = 2 * u + c + R->mag + 4;
  if (next < R->mag - R->p + 4) next = R->mag - R->p + 4;
  /* nor nearer than the step's own error, f's rounding over f' */
  if (!mpfr_zero_p(R->d) && next < noise_expo(R, R->cur) - expo(R->d) + 2)
    next = noise_expo(R, R->cur) - expo(R->d) + 2;
  if (next > R->E) return false;
  *err = next;
  return true;
}

/* The bracket's width: closed or crossed in the rounding it bounds
 * nothing; at the goal, its midpoint at p is the answer. */
run_end bracket_at_goal(newton_run *R, long *err) {
  mpfr_sub(R->t, R->b, R->a, MPFR_RNDN);
  if (mpfr_sgn(R->t) <= 0) return RUN_FAILED;
  /* read before run_raise makes t again at another precision */
  const long w = expo(R->t);
  if (w > R->E) return RUN_ON;
  run_raise(R, R->p);
  run_midpoint(R);
  *err = w + 1;
  return RUN_FOUND;
}

/* The precision of the evaluation after a step of 2^e. The next step is
 * about the square of this one, and the step after it the square of
 * that: f at the next x is wanted to twice the bits of the next step, T =
 * 4(mag - e). Where T reaches the goal's bits G that evaluation is the
 * last but one: at p, the last step then at the goal. Below, the bits are
 * taken down to the largest G/2^m under T, so that the doublings reach G
 * with the last evaluation at p, not one short of it: the evaluations
 * then cost about twice the last one. */
long next_precision(const newton_run *R, long e) {
  const long T = 4 * (R->mag - e), G = R->mag - R->E;
  if (T >= G) return R->p;
  long t = G;
  /* a step longer than x (T below 1) asks for the fewest bits: halving
   * stops at 1, which t - t/2 keeps */
  while (t > T && t > 1) t = t - t / 2;
  /* below 1, f's rounding asks the magnitude's bits more (run_precision) */
  return t + (R->mag < 0 ? -R->mag : 0) + R->cond + R->nb + 32;
}

/* Starts the search toward the end of the bracket on side toward (1: b,
 * -1: a), over the bracket's width (end_search). */
void start_end_search(newton_run *R, int toward) {
  R->toward = toward;
  mpfr_set_prec(R->end, mpfr_get_prec(R->a));
  mpfr_set(R->end, toward > 0 ? R->b : R->a, MPFR_RNDN);
  mpfr_set_prec(R->w, 64);
  mpfr_sub(R->w, R->b, R->a, MPFR_RNDA);
  R->j_lo = 0;
  R->j_hi = SEARCH_OPEN;
  R->j_at = 0;
}

/* Steps that shrink by a constant ratio (m - 1)/m, m >= 2, come from a
 * cluster of m roots (a close pair: m = 2) seen from afar, where Newton's
 * iteration only halves the distance: thousands of steps for a pair
 * 2^-4000 apart. Seen on two steps, the step m times as long goes to the
 * cluster's middle at once, quadratically while the cluster is far below
 * the distance to it: it becomes the next iterate when it lies inside
 * the bracket, whose signs keep the root as ever. Where it lies past an
 * end, the cluster sits about that end (the isolation cut it there): the
 * root's distance to the end is searched on its exponent instead. Returns
 * 1 when the next iterate moved, -1 or 1 in toward when a search starts,
 * 0 otherwise. */
int cluster_step(newton_run *R) {
  long te;
  const double tm = mpfr_get_d_2exp(&te, R->t, MPFR_RNDN);
  const bool had = R->has_prev;
  const double pm = R->prev_m;
  const long pe = R->prev_e;
  R->has_prev = true;
  R->prev_m = tm;
  R->prev_e = te;
  if (!had || te - pe < -4 || te - pe > 1) return 0;
  const double ratio = ldexp(tm / pm, (int)(te - pe));
  if (!(ratio >= CLUSTER_RATIO_MIN && ratio <= CLUSTER_RATIO_MAX)) return 0;
  const long m = lround(1 / (1 - ratio));
  if (m < 2) return 0;
  mpfr_mul_ui(R->v, R->t, (unsigned long)(m - 1), MPFR_RNDN);
  mpfr_sub(R->v, R->xn, R->v, MPFR_RNDN);
  R->has_prev = false;
  if (mpfr_cmp(R->v, R->a) > 0 && mpfr_cmp(R->v, R->b) < 0) {
    mpfr_swap(R->xn, R->v);
    return 1;
  }
  start_end_search(R, mpfr_cmp(R->v, R->b) >= 0 ? 1 : -1);
  return 0;
}

/* The next probe of the search toward an end, after x's sign sf: the
 * exponent j of its distance w 2^-j doubles while the probes stay on x's
 * side of the root, then is bisected. The search ends when two
 * neighbouring exponents hold the root, the bracket then being within a
 * factor 2 of its distance to the end, where Newton's steps take over
 * from the midpoint; or when the distance passes the goal, the bracket
 * then being at the goal. x := the probe, or the midpoint at the end. */
void end_search(newton_run *R, int sf) {
  /* the far side: the sign of the points farther from the end than the
   * root, sa's when the search goes toward b */
  const int far = R->toward > 0 ? R->sa : -R->sa;
  if (R->j_at > 0) (sf == far ? R->j_lo : R->j_hi) = R->j_at;
  long j = R->j_hi == SEARCH_OPEN ? (R->j_lo > 0 ? 2 * R->j_lo : 1) : R->j_lo + (R->j_hi - R->j_lo) / 2;
  /* no probe below the goal: the bracket is at it before */
  const long jmax = expo(R->w) - R->E + 8;
  if (j > jmax) j = jmax;
  if (j <= R->j_lo || (R->j_hi != SEARCH_OPEN && j >= R->j_hi)) {
    R->toward = 0;
    run_midpoint(R);
    return;
  }
  R->j_at = j;
  /* x holds end -+ w 2^-j exactly */
  run_raise(R, R->mag - (expo(R->w) - j) + 64);
  mpfr_set_prec(R->v, mpfr_get_prec(R->w));
  mpfr_div_2si(R->v, R->w, j, MPFR_RNDN);
  if (R->toward > 0)
    mpfr_sub(R->x, R->end, R->v, MPFR_RNDN);
  else
    mpfr_add(R->x, R->end, R->v, MPFR_RNDN);
  mpfr_set_prec(R->v, R->cur);
}

/* A probe of the end search after x's sign sf, then the bracket read:
 * the last Newton step no longer tells the rate. */
run_end end_search_probe(newton_run *R, int sf, long *err) {
  end_search(R, sf);
  R->e_prev = LONG_MAX;
  return bracket_at_goal(R, err);
}

/* Newton's iteration kept inside the bracket, which each value of f
 * narrows; a step that leaves it gives way to the search toward the end
 * it passed, a step that is no number to the midpoint. The rounded
 * coefficients are only made again here, never made anew: a higher
 * precision finds none wider than it. */
run_end run_iterate(newton_run *R, long *err) {
  for (long it = 0; it < 4 * (R->p + 64); it++) {
    /* a scope per step: the products at p bits do not pile up */
    run_keep(R);
    qk_scope_collect();
    if (!run_eval(R)) return RUN_FAILED;
    const int sf = mpfr_sgn(R->f);
    const bool noisy = sf == 0 || expo(R->f) <= noise_expo(R, R->cur);
    if (R->cur < R->p && noisy) {
      run_raise(R, 2 * R->cur);
      continue;
    }
    /* at p, a sign in the rounding narrows no bracket: near a close root
     * the precision must first cover the condition there */
    if (noisy) {
      const int raised = raise_for_cond(R);
      if (raised > 0) continue;
      if (raised < 0) return RUN_FAILED;
    }
    if (sf == 0) {
      *err = R->E - 2;
      return RUN_FOUND;
    }
    mpfr_set(sf == R->sa ? R->a : R->b, R->x, MPFR_RNDN);
    /* the root lies within the cluster's size of its middle x, now an end
     * of the bracket, while from there a step would go as far as the
     * cluster is small: its distance to x is searched on its exponent */
    if (R->jumped && R->toward == 0) start_end_search(R, sf == R->sa ? -1 : 1);
    R->jumped = false;
    if (R->toward != 0) {
      const run_end end = end_search_probe(R, sf, err);
      if (end != RUN_ON) return end;
      continue;
    }
    long e;
    if (newton_step(R, &e)) {
      /* a step at the goal tells the error as is: no cluster there */
      const bool jumped = e > R->E && cluster_step(R) != 0;
      if (R->toward != 0) {
        const run_end end = end_search_probe(R, sf, err);
        if (end != RUN_ON) return end;
        continue;
      }
      mpfr_swap(R->x, R->xn);
      if (e <= R->E) {
        const run_end end = newton_at_goal(R, e, err);
        if (end == RUN_ON) continue;
        return end;
      }
      if (!jumped && newton_rate_done(R, e, err)) return RUN_FOUND;
      R->e_prev = jumped ? LONG_MAX : e;
      R->jumped = jumped;
      run_raise(R, next_precision(R, e));
    } else if (e <= R->E && R->cur == R->p) {
      /* a step below the goal that leaves the bracket by its rounding: x
       * is as near as p bits tell */
      *err = e + 2;
      return RUN_FOUND;
    } else if (e != LONG_MAX) {
      /* a step past an end: from a root just beside that end (a dyadic
       * cut point a root lies just past, a close pair beyond it) each
       * step overshoots it until it is within the square of the distance,
       * and the midpoints would gain one bit a step: the root's distance
       * to that end is searched on its exponent */
      start_end_search(R, mpfr_cmp(R->xn, R->b) >= 0 ? 1 : -1);
      R->has_prev = false;
      const run_end end = end_search_probe(R, sf, err);
      if (end != RUN_ON) return end;
      continue;
    } else {
      run_midpoint(R);
      R->e_prev = LONG_MAX;
      R->has_prev = false;
    }
    const run_end end = bracket_at_goal(R, err);
    if (end != RUN_ON) return end;
  }
  return RUN_FAILED;
}

}  // namespace

void qk_root_approx_init(qk_root_approx *A, const dup_bz *P, i32 side) {
  A->P = P;
  A->side = side == -1 ? -1 : 1;
  A->n = P->dim;
  A->cond_bits = 0;
  A->c = nullptr;
  A->terms = nullptr;
  A->nterms = 0;
  A->cr = nullptr;
  A->cr_prec = 0;
  if (A->n == 0) return;
  if (dup_bz_is_sparse(P)) {
    u64 nz = 0;
    for (u64 i = 0; i < A->n; i++) nz += mpz_sgn(&P->coeffs[i]) != 0;
    A->terms = (u64 *)qk_alloc(nz * sizeof(u64), qk_default_heap);
    for (u64 i = A->n; i-- > 0;)
      if (mpz_sgn(&P->coeffs[i]) != 0) A->terms[A->nterms++] = i;
    /* the walk starts from the top coefficient even when it is zero */
    if (A->nterms == 0 || A->terms[0] != A->n - 1) A->nterms = 0;
  }
  A->c = (mpfr_ptr)qk_alloc(A->n * sizeof(__mpfr_struct), qk_default_heap);
  for (u64 i = 0; i < A->n; i++) {
    mpfr_init2(&A->c[i], exact_bits(&P->coeffs[i]));
    mpfr_set_z(&A->c[i], &P->coeffs[i], MPFR_RNDN);
    if (A->side == -1 && (i & 1)) mpfr_neg(&A->c[i], &A->c[i], MPFR_RNDN);
  }
}

void qk_root_approx_prepare(qk_root_approx *A, long q) {
  if (A->n > 0 && q > 0 && q <= MAX_PREC) round_coeffs(A, q + COEFF_SPARE);
}

bool qk_root_approx_run(qk_root_approx *A, mpfr_t x, long *err, const binrat_t *lo,
                        const binrat_t *hi, i64 abs_bits, i64 rel_bits, long guard, bool tight,
                        int sign_lo) {
  if (A->n < 2 || lo->k > MAX_K || hi->k > MAX_K || abs_bits < 0 || rel_bits < 0) return false;
  newton_run R;
  R.A = A;
  R.x = x;
  if (!run_bracket(&R, lo, hi)) return false;
  sign_lo = run_binades(&R, sign_lo);
  if (!run_center(&R) || !run_slope(&R, lo, hi) || !run_goal(&R, abs_bits, rel_bits, tight) ||
      !run_precision(&R, guard, sign_lo))
    return false;
  run_start(&R);
  qk_scope_open();
  const run_end end = run_iterate(&R, err);
  bfr_set_root(x);
  if (A->cr != nullptr)
    for (u64 i = 0; i < A->n; i++) bfr_set_root(&A->cr[i]);
  qk_scope_close();
  return end == RUN_FOUND;
}

namespace {

/* The doubling steps of qk_root_approx_extend. Each loses the condition,
 * twice log2 of the terms' count to Horner's rounding on f and f', and
 * this many bits spare. */
const long EXTEND_COND_SPARE = 16;
/* A step must vouch for this many new bits at least: with fewer, the
 * condition eats the doubling and the steps would crawl. */
const long EXTEND_MIN_GAIN = 8;
/* The last step stops this far past the bits asked, not at twice them. */
const long EXTEND_OVERSHOOT = 32;
/* A step to next bits runs at next bits, the condition, and this many. */
const long EXTEND_PREC_SPARE = 64;

}  // namespace

bool qk_root_approx_extend(qk_root_approx *A, mpfr_t x, long *err, long bits) {
  const long spare = 2 * (long)qk_log2_up(A->n > 2 ? A->n : 2) + EXTEND_COND_SPARE;
  long cond = (A->cond_bits > 0 ? A->cond_bits : 0) + spare;
  /* the bits of x that the bound vouches for */
  i64 acc;
  if (!qk_i64_sub(&acc, mpfr_get_exp(x), *err)) return false;
  mpfr_t f, d, s, S;
  mpfr_inits2(64, f, d, s, S, (mpfr_ptr)0);
  while (acc < (i64)bits) {
    i64 next = 0;
    bool flat = false, settled = false;
    /* The condition is read again at each x: the one the run saw at its
     * start may be far below it near a close root, where a step gains
     * twice the bits less that condition, and its values need it too. */
    for (int tries = 0; tries < 3; tries++) {
      if (!qk_i64_mul(&next, acc, 2) || !qk_i64_sub(&next, next, cond)) return false;
      if (next <= acc + EXTEND_MIN_GAIN) return false;
      if (next > bits + EXTEND_OVERSHOOT) next = bits + EXTEND_OVERSHOOT;
      const mpfr_prec_t p = (mpfr_prec_t)(next + cond + EXTEND_PREC_SPARE);
      if (p > MAX_PREC) return false;
      mpfr_prec_round(x, p, MPFR_RNDN);
      for (mpfr_ptr v : {f, d, s}) mpfr_set_prec(v, p);
      /* x, f, d, s keep their limbs from before this scope: what it
       * collects is the evaluation's scratch */
      qk_scope_open();
      eval_fd(A, f, d, x);
      qk_scope_close();
      flat = mpfr_zero_p(d) || !mpfr_number_p(d);
      if (flat) break;
      eval_abs(A, S, x);
      /* bits of x lost, counted from x's size either way */
      long c = expo(S) - expo(d);
      if (expo(x) < 0)
        c -= expo(x);
      else if (expo(x) > 1)
        c -= expo(x) - 1;
      if (c + spare <= cond) {
        settled = true;
        break;
      }
      cond = c + spare;
    }
    if (flat || !settled) return false;
    mpfr_div(s, f, d, MPFR_RNDN);
    mpfr_sub(x, x, s, MPFR_RNDN);
    if (!mpfr_regular_p(x)) return false;
    acc = next;
  }
  /* the condition met, for the signs that confirm what x tells */
  if (cond - spare > A->cond_bits) A->cond_bits = cond - spare;
  *err = (long)mpfr_get_exp(x) - acc;
  return true;
}

/* Horner at q bits, each operation rounded once, and its error bound;
 * coefficients rounded to q + 16 bits or more add less than d u S. x is
 * held exactly. */
int qk_root_approx_sign(const qk_root_approx *A, const binrat_t *x, long q) {
  if (A->n < 2 || q > MAX_PREC || x->k > MAX_K) return 2;
  if (q < 64) q = 64;
  mpfr_t X, v, S;
  set_binrat_init(X, x);
  mpfr_init2(v, q);
  mpfr_init2(S, 64);
  const qk_horner_fr_t H = horner_at(A, q);
  const u64 n = qk_horner_fr_value(v, &H, X, qk_default_heap);
  eval_abs(A, S, X);
  int s = 2;
  if (mpfr_number_p(v) && mpfr_number_p(S)) {
    qk_horner_error_bound(S, S, n, q);
    if (mpfr_cmpabs(v, S) > 0) s = mpfr_sgn(v);
  }
  mpfr_clears(X, v, S, (mpfr_ptr)0);
  return s;
}

void qk_root_approx_cell_signs(const qk_root_approx *A, const binrat_t *lo, const binrat_t *hi, long q,
                               int *s_lo, int *s_hi) {
  *s_lo = *s_hi = 2;
  if (A->n < 3 || A->nterms > 0 || q > MAX_PREC || lo->k > MAX_K || hi->k > MAX_K) return;
  if (q < 64) q = 64;
  qk_scope_open();
  binrat_t mid;
  binrat_init(&mid);
  binrat_midle(&mid, lo, hi);
  mpfr_t M, v, S, h;
  set_binrat_init(M, &mid);
  mpfr_init2(v, q);
  mpfr_init2(S, 64);
  /* f(m) within v -+ S */
  const qk_horner_fr_t H = horner_at(A, q);
  const u64 n = qk_horner_fr_value(v, &H, M, qk_default_heap);
  eval_abs(A, S, M);
  /* f' over the cell rounded outwards, at bits that hold the condition
   * above their rounding; h = (hi - lo)/2, exact */
  const long nb = (long)qk_log2_up(A->n);
  const mpfr_prec_t wd = 64 + 2 * nb + (A->cond_bits > 0 ? A->cond_bits : 0);
  mpfi_t X, D, F, G;
  mpfi_init2(X, wd);
  mpfi_init2(D, wd);
  mpfi_init2(F, q);
  mpfi_init2(G, q);
  if (mpfr_number_p(v) && mpfr_number_p(S)) {
    qk_horner_error_bound(S, S, n, q);
    mpfr_set_z_2exp(&X->left, &lo->m, -(long)lo->k, MPFR_RNDD);
    mpfr_set_z_2exp(&X->right, &hi->m, -(long)hi->k, MPFR_RNDU);
    /* f'(x) = s P'(s x) */
    if (A->side == -1) mpfi_neg(X, X);
    qk_slope_mpfi(D, X, A->P->coeffs, A->n - 1, qk_default_heap);
    if (A->side == -1) mpfi_neg(D, D);
    /* h := m - lo = hi - m, exactly: both ends share m's grid */
    binrat_t t;
    binrat_init(&t);
    mpz_mul_2exp(&t.m, &lo->m, mid.k - lo->k);
    mpz_sub(&t.m, &mid.m, &t.m);
    t.k = mid.k;
    mpfr_init2(h, (mpfr_prec_t)mpz_sizeinbase(&t.m, 2) + 2);
    mpfr_set_z_2exp(h, &t.m, -(long)t.k, MPFR_RNDN);
    if (mpfi_bounded_p(D) && !mpfi_has_zero(D)) {
      mpfi_mul_fr(D, D, h);
      mpfr_sub(&F->left, v, S, MPFR_RNDD);
      mpfr_add(&F->right, v, S, MPFR_RNDU);
      mpfi_add(G, F, D);
      *s_hi = mpfi_is_strictly_pos(G) > 0 ? 1 : mpfi_is_strictly_neg(G) > 0 ? -1 : 2;
      mpfi_sub(G, F, D);
      *s_lo = mpfi_is_strictly_pos(G) > 0 ? 1 : mpfi_is_strictly_neg(G) > 0 ? -1 : 2;
    }
  }
  qk_scope_close();
}

/* z = m/2^k and y = x*2^-shift are exact at p bits, and the rounded
 * difference keeps the exact one's sign. */
int qk_binrat_locate_fr(const binrat_t *m, const mpfr_t x, long shift, long err) {
  mpfr_t y, z;
  size_t bits = mpz_sizeinbase(&m->m, 2);
  mpfr_prec_t p = mpfr_get_prec(x) + (mpfr_prec_t)bits + 2;
  mpfr_init2(y, p);
  mpfr_init2(z, p);
  mpfr_set_z(z, &m->m, MPFR_RNDN);
  mpfr_div_2si(z, z, (long)m->k, MPFR_RNDN);
  mpfr_div_2si(y, x, shift, MPFR_RNDN);
  mpfr_sub(y, y, z, MPFR_RNDN);
  /* err held where err - shift fits, shift being a 32-bit exponent */
  long e1 = err < LONG_MIN / 2 ? LONG_MIN / 2 : err > LONG_MAX / 2 ? LONG_MAX / 2 : err;
  bool near = !mpfr_regular_p(y) || (long)mpfr_get_exp(y) <= e1 - shift + 1;
  int side = near ? 0 : -mpfr_sgn(y);
  mpfr_clear(y);
  mpfr_clear(z);
  return side;
}

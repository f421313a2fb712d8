/* Refinement of isolating records by exact and interval bisection,
 * steered by a Newton prediction of the root. */
#include "refine.h"

#include <gmp.h>
#include <limits.h>
#include <mpfi.h>
#include <stdint.h>
#include <stdlib.h>
#include <mpfr.h>

#include <initializer_list>

#include "../polynomials/conv.h"
#include "../polynomials/sup_eval.h"
#include "../runtime/qk_checked.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "bounds.h"
#include "fast_refine.h"
#include "signs.h"
#include "walk.h"

namespace {

long expo_fr(mpfr_srcptr x) { return mpfr_zero_p(x) ? LONG_MIN / 4 : (long)mpfr_get_exp(x); }

/* Working bits a Newton run adds past its goal and the condition (its
 * guard): the run's error bound then holds with room. */
const long APPROX_GUARD = 32;
/* A prediction that the exact signs did not confirm is run once more,
 * its guard this many times wider. */
const long APPROX_GUARD_RETRY = 5;
/* The absolute goal of a run asked for relative bits only. */
const i64 NO_ABS_GOAL = (i64)1 << 30;
/* The predicted bisections approximate the root this many bits past the
 * last cell, relatively, and absolutely in scaled coordinates: x's error
 * is then a small part of a cell, and few midpoints need an exact sign. */
const i64 PREDICT_REL_PAST = 10;
const i64 PREDICT_ABS_PAST = 8;
/* The last cell's ends are certified this many bits past x's precision. */
const long CONFIRM_SPARE = 16;

/* The right end's sign is exact and no root, and the ends share an
 * exponent: the form the Newton-steered bisections keep. */
bool one_exponent(const rn_bz *r) {
  return (r->sign_right == 1 || r->sign_right == -1) && r->left.k == r->right.k;
}

/* The left end's sign when it is the opposite of the right one's, the
 * run then reading no value there; 0 otherwise (undecided, or the walk's
 * sign beside a root). */
int known_left_sign(const rn_bz *r) { return r->sign_left == -r->sign_right ? r->sign_left : 0; }

/* The approximation of a record's root reached while refining it to an
 * absolute width, kept for the refinement to a relative width that
 * follows on the same record or its mirror image (the roots of P(-x)
 * when P is even or odd): the polynomial and the record's ends find it
 * again. It only steers; the exact signs confirm as ever. */
const size_t KEPT_LIMBS = 16;
const size_t KEPT_SLOTS = 1024;
struct kept_approx {
  const dup_bz *P; /* null: free */
  u64 dim, tag, ends;
  long err;  /* |x - root| <= 2^err */
  long conf; /* precision the ends are confirmed at */
  mpfr_prec_t prec;
  mpfr_exp_t exp;
  int kind;
  mp_limb_t limbs[KEPT_LIMBS];
};
struct kept_table {
  kept_approx *slots = nullptr;
  ~kept_table() { free(slots); }
};
thread_local kept_table kept;

u64 mix(u64 h, u64 v) { return (h ^ v) * 0x9e3779b97f4a7c15ull; }

u64 poly_tag(const dup_bz *P) {
  if (P->dim == 0) return 0;
  u64 h = mix(P->dim, (u64)mpz_getlimbn(&P->coeffs[0], 0));
  h = mix(h, (u64)mpz_getlimbn(&P->coeffs[P->dim - 1], 0));
  return mix(h, (u64)mpz_size(&P->coeffs[P->dim / 2]));
}

u64 binrat_tag(u64 h, const binrat_t *b) {
  h = mix(h, (u64)mpz_getlimbn(&b->m, 0));
  h = mix(h, (u64)mpz_size(&b->m));
  return mix(h, (u64)b->k);
}

u64 ends_tag(const rn_bz *r) { return binrat_tag(binrat_tag(1, &r->left), &r->right); }

kept_approx *kept_slot(u64 ends) {
  if (kept.slots == nullptr) kept.slots = (kept_approx *)calloc(KEPT_SLOTS, sizeof(kept_approx));
  if (kept.slots == nullptr) return nullptr;
  return &kept.slots[(ends >> 20) % KEPT_SLOTS];
}

void keep_approx(const rn_bz *r, const dup_bz *P, mpfr_srcptr x, long err, long conf) {
  u64 ends = ends_tag(r);
  kept_approx *k = kept_slot(ends);
  if (k == nullptr) return;
  k->P = nullptr;
  if (!mpfr_regular_p(x)) return;
  /* x to 32 bits past its error; an exact x (err near LONG_MIN) keeps
   * its precision, without the overflow of expo - err */
  long prec = (long)mpfr_get_prec(x), e = expo_fr(x);
  long bits = err <= e - prec ? prec : e - err + 32;
  if (bits < 64) bits = 64;
  if (bits > prec) bits = prec;
  if (bits > (long)(KEPT_LIMBS * GMP_NUMB_BITS)) return;
  mpfr_t y;
  mpfr_custom_init(k->limbs, bits);
  mpfr_custom_init_set(y, MPFR_ZERO_KIND, 0, bits, k->limbs);
  mpfr_set(y, x, MPFR_RNDN);
  k->kind = mpfr_custom_get_kind(y);
  k->exp = mpfr_custom_get_exp(y);
  k->prec = bits;
  k->err = bits < (long)mpfr_get_prec(x) ? err + 1 : err;
  k->conf = conf;
  k->P = P;
  k->dim = P->dim;
  k->tag = poly_tag(P);
  k->ends = ends;
}

/* The kept approximation of r's root of P into x; false when there is
 * none. */
bool take_approx(const rn_bz *r, const dup_bz *P, mpfr_t x, long *err, long *conf) {
  if (!qk_tune.isole_refine_share || kept.slots == nullptr) return false;
  u64 ends = ends_tag(r);
  kept_approx *k = kept_slot(ends);
  if (k->P != P || k->dim != P->dim || k->ends != ends || k->tag != poly_tag(P)) return false;
  mpfr_t y;
  mpfr_custom_init_set(y, k->kind, k->exp, k->prec, k->limbs);
  mpfr_set_prec(x, k->prec);
  mpfr_set(x, y, MPFR_RNDN);
  *err = k->err;
  *conf = k->conf;
  return true;
}

/* The prediction common to both refiners. bisect(locate) runs the exact
 * bisection of r with locate(m) telling on which side of the predicted
 * root m lies (0: too close, take the exact sign); end_sign gives the
 * exact sign at an end of r. Returns false, r restored, when no
 * prediction was reached or the last interval is not confirmed by the
 * exact signs at its ends. lo, hi bound the root in f's coordinates and
 * shift scales r's ends to them. With keep, the approximation is run to
 * both widths and kept for r; a kept one is tried first. */
template <class Bisect, class EndSign>
bool refine_predicted(rn_bz *r, const dup_bz *P, i32 side, const binrat_t *lo,
                      const binrat_t *hi, i64 abs_bits, i64 rel_bits, long shift, bool keep,
                      Bisect bisect, EndSign end_sign) {
  qk_scope_open();
  rn_bz save;
  rn_bz_init(&save);
  binrat_init_c(&save.left, &r->left);
  binrat_init_c(&save.right, &r->right);
  save.sign_left = r->sign_left;
  save.sign_right = r->sign_right;
  qk_root_approx A;
  qk_root_approx_init(&A, P, side);
  const int sign_lo = known_left_sign(r);
  bool done = false;
  mpfr_t x;
  mpfr_init2(x, 64);
  long err = 0, conf = 0;
  bool seeded = take_approx(r, P, x, &err, &conf);
  if (seeded) {
    /* it must lie inside r and be as close as this refinement asks */
    long m = expo_fr(x), E = m - (long)rel_bits;
    if (-(long)abs_bits > E) E = -(long)abs_bits;
    seeded = qk_binrat_locate_fr(lo, x, 0, err) < 0 && qk_binrat_locate_fr(hi, x, 0, err) > 0 &&
             err <= E - 1;
    if (seeded) qk_root_approx_prepare(&A, conf);
  }
  for (long guard = APPROX_GUARD; guard <= APPROX_GUARD * APPROX_GUARD_RETRY && !done;) {
    if (!seeded) {
      mpfr_set_prec(x, 64);
      if (!qk_root_approx_run(&A, x, &err, lo, hi, abs_bits, rel_bits, guard, keep, sign_lo)) break;
      conf = (long)mpfr_get_prec(x);
      guard *= APPROX_GUARD_RETRY;
    }
    bisect([&](const binrat_t *m) { return qk_binrat_locate_fr(m, x, shift, err); }, x);
    if (rn_bz_is_point(r)) {
      done = true; /* only an exact sign gives a point */
    } else {
      /* certified at the approximation's precision, exact where it cannot */
      binrat_t el, er;
      binrat_init(&el);
      binrat_init(&er);
      binrat_shift(&el, &r->left, shift);
      binrat_shift(&er, &r->right, shift);
      int sl, sr;
      qk_root_approx_cell_signs(&A, &el, &er, conf + CONFIRM_SPARE, &sl, &sr);
      auto confirm = [&](const binrat_t *end, const binrat_t *e, int s) {
        if (s == 2) s = qk_root_approx_sign(&A, e, conf + CONFIRM_SPARE);
        return s != 2 ? s : end_sign(end);
      };
      done = confirm(&r->right, &er, sr) == r->sign_right;
      if (done) {
        const int s = confirm(&r->left, &el, sl);
        /* A left end that stayed where it was and is a root, the one
         * before r's (the walk's sign there is the one beside it): the
         * one root of ]left, old right] lies below the new right end. */
        if (s == 0 && binrat_cmp(&r->left, &save.left) == 0)
          r->sign_left = 0;
        else
          done = s == -r->sign_right;
      }
    }
    if (!done) {
      binrat_set_c(&r->left, &save.left);
      binrat_set_c(&r->right, &save.right);
      r->sign_left = save.sign_left;
      r->sign_right = save.sign_right;
    } else if (keep && !seeded) {
      keep_approx(r, P, x, err, conf);
    }
    seeded = false;
  }
  binrat_set_root(&r->left);
  binrat_set_root(&r->right);
  qk_scope_close();
  return done;
}

/* -------------------------------------------- scaled coordinates */

/* The record's ends share the exponent k: left = c/2^k, right = (c+1)/2^k.
 * Each step halves the interval and keeps the half whose end signs differ,
 * the right end being the root when its sign is 0; it goes down to
 * exponent target + 1, the sign at each midpoint x (mid scaled by 2^B)
 * given by sign(mid, x). */
template <class Sign>
void rafine_bisect(rn_bz *r, u64 target, u32 B, Sign sign) {
  binrat_t mid, x;
  binrat_init(&mid);
  binrat_init(&x);
  u64 k = r->left.k;
  while (target >= k && r->sign_right != 0) {
    u32 k1 = (u32)k + 1;
    mpz_mul_2exp(&mid.m, &r->left.m, 1);
    mpz_add_ui(&mid.m, &mid.m, 1);
    mid.k = k1;
    binrat_shift(&x, &mid, B);
    i32 s = sign(&mid, &x);
    if (s != 0 && s == r->sign_right) {
      QK_REFINE_ASSERT(s != r->sign_left, "s!=(interv->sign_left)", __FILE__);
      binrat_set_c(&r->right, &mid);
      mpz_mul_2exp(&r->left.m, &r->left.m, 1);
      r->left.k = k1;
    } else if (s != 0) {
      QK_REFINE_ASSERT(s != r->sign_right, "s!=(interv->sign_right)", __FILE__);
      mpz_add_ui(&r->right.m, &mid.m, 1);
      r->right.k = k1;
      binrat_set_c(&r->left, &mid);
      r->sign_left = s;
    } else {
      binrat_set_c(&r->left, &mid);
      binrat_set_c(&r->right, &mid);
      r->sign_left = r->sign_right = 0;
    }
    k = r->left.k;
    /* The ends' limbs may have moved into this scope. */
    binrat_set_root(&r->left);
    binrat_set_root(&r->right);
    binrat_set_root(&mid);
    binrat_set_root(&x);
    qk_scope_collect();
  }
}

/* The deepest exponent to which the bisections in scaled coordinates are
 * steered by an approximation; past it they bisect one bit per step. */
const u64 SCALED_STEER_EXPONENT = (u64)1 << 27;

/* rafine_bisect's result at once from the approximation x: the cell of
 * exponent K = target + 1 inside r that holds x, when x lies away from
 * both its ends, every midpoint of the bisection being an end of that
 * cell or farther from x. When x lies within its error of one end (a root
 * on or beside a dyadic point: huge integer roots, roots of 10^k - 1),
 * the exact sign there tells which of the two cells beside it the
 * bisection keeps, or that the end is the root, which the bisection meets
 * as the midpoint of the level of its reduced form. exact(e) is the exact
 * sign at the scaled end e; *known says which end of the cell (-1 left,
 * 1 right, 0 none) had its sign taken so, *known_sign that sign. False, r
 * untouched, otherwise. */
template <class Locate, class Exact>
bool rafine_jump(rn_bz *r, u64 target, u32 B, mpfr_srcptr x, Locate locate, Exact exact, int *known,
                 i32 *known_sign) {
  *known = 0;
  u64 k = r->left.k, K = target + 1;
  if (k > target || !mpfr_number_p(x) || K > SCALED_STEER_EXPONENT) return false;
  qk_scope_open();
  mpfr_t t;
  mpfr_init2(t, mpfr_get_prec(x));
  mpfr_mul_2si(t, x, (long)K - (long)B, MPFR_RNDN);
  binrat_t L, R;
  binrat_init(&L);
  binrat_init(&R);
  mpfr_get_z(&L.m, t, MPFR_RNDD);
  L.k = (u32)K;
  mpz_add_ui(&R.m, &L.m, 1);
  R.k = (u32)K;
  /* r's ends at exponent K */
  bz_t lo, hi;
  mpz_init(&lo);
  mpz_init(&hi);
  mpz_mul_2exp(&lo, &r->left.m, K - k);
  mpz_mul_2exp(&hi, &r->right.m, K - k);
  auto sign_at = [&](const binrat_t *e) {
    if (mpz_cmp(&e->m, &hi) == 0) return (int)r->sign_right;
    binrat_t y;
    binrat_init(&y);
    binrat_shift(&y, e, B);
    return (int)exact(&y);
  };
  bool ok = mpz_cmp(&L.m, &lo) >= 0 && mpz_cmp(&R.m, &hi) <= 0;
  int point = 0; /* 1: L is the root, 2: R is */
  if (ok) {
    const int cl = locate(&L), cr = locate(&R);
    if (cl == 0 && cr > 0 && mpz_cmp(&L.m, &lo) > 0) {
      const int s = sign_at(&L);
      *known_sign = s;
      *known = -1;
      if (s == 0) {
        point = 1;
      } else if (s == r->sign_right) {
        /* the root lies below L, in the cell that ends there */
        mpz_set(&R.m, &L.m);
        mpz_sub_ui(&L.m, &L.m, 1);
        ok = locate(&L) < 0;
        *known = 1;
      }
    } else if (cl < 0 && cr == 0) {
      const int s = sign_at(&R);
      *known_sign = s;
      *known = 1;
      if (s == 0) {
        point = 2;
      } else if (s != r->sign_right) {
        /* above R, in the cell that starts there */
        mpz_set(&L.m, &R.m);
        mpz_add_ui(&R.m, &R.m, 1);
        ok = mpz_cmp(&R.m, &hi) <= 0 && locate(&R) > 0;
        *known = -1;
      }
    } else {
      /* x within its error of r's left end, which the root lies above
       * (a root just past a cut point of the walk's grid) */
      ok = (cl < 0 || (cl == 0 && mpz_cmp(&L.m, &lo) == 0)) && cr > 0;
    }
  }
  if (!ok || point != 0) *known = 0;
  if (ok && point != 0) {
    /* the midpoint's own form: odd mantissa, the level it is met at */
    binrat_t *p = point == 1 ? &L : &R;
    const u64 z = mpz_scan1(&p->m, 0);
    mpz_fdiv_q_2exp(&p->m, &p->m, z);
    p->k -= (u32)z;
    binrat_set_c(&r->left, p);
    binrat_set_c(&r->right, p);
    r->sign_left = r->sign_right = 0;
  } else if (ok) {
    if (mpz_cmp(&lo, &L.m) != 0) r->sign_left = -r->sign_right;
    binrat_set_c(&r->left, &L);
    binrat_set_c(&r->right, &R);
  }
  binrat_set_root(&r->left);
  binrat_set_root(&r->right);
  qk_scope_close();
  return ok;
}

/* The exponent, past target, of the cell that refine_root_exact(r, prec)
 * reaches from r's cell at target + 1, target = prec + B (r scaled by
 * 2^B): the cell [j, j + 1]/2^K of the scaled root rho has relative width
 * 1/(2j + 1), at most 2^-(prec+1) once j >= 2^prec (prec > 0: 0 asks
 * for no relative width), that is from K =
 * prec + B + 1 - e on, rho 2^B in [2^(e-1), 2^e). target when the
 * approximation, read through locate, cannot tell e (a root about a power
 * of 2) or the absolute width is the narrower. */
template <class Locate>
u64 relative_target(u64 target, u32 B, mpfr_srcptr x, Locate locate) {
  if (!mpfr_regular_p(x)) return target;
  const long e = (long)mpfr_get_exp(x);
  if (e >= 0 || (u64)(-e) > SCALED_STEER_EXPONENT) return target;
  /* 2^(e-1) and 2^e in scaled coordinates, both exponents below B + 1 */
  binrat_t lo, hi;
  binrat_init(&lo);
  binrat_init(&hi);
  mpz_set_ui(&lo.m, 1);
  mpz_set_ui(&hi.m, 1);
  lo.k = (u32)((i64)B - e + 1);
  hi.k = (u32)((i64)B - e);
  return locate(&lo) < 0 && locate(&hi) > 0 ? target + (u64)(-e) : target;
}

/* From this many bits past a record's exponent a refinement first looks
 * for a root that is a binary rational; below, the bisection meets it at
 * little cost. */
const u64 DYADIC_PROBE_MIN = 512;
/* Bits of the first approximation that looks for it; each next one
 * doubles them. */
const i64 DYADIC_PROBE_BITS = 128;
/* A candidate goes to the exact check only when its exponent lies this
 * many bits short of the approximation's error: about 2^-29 of the roots
 * that are no binary rational have one so short within it. */
const i64 DYADIC_PROBE_SPARE = 32;
/* The approximations stop at this share of the bits the refinement asks
 * (1/32): a root whose mantissa is longer costs what its neighbours do,
 * and one that is no binary rational pays this share at most. */
const u64 DYADIC_PROBE_SHARE_LOG = 5;
/* The deepest exponent of the window a probe's run starts from. */
const u64 DYADIC_WINDOW_MAX_K = (u64)1 << 28;

/* The bits of short_dyadic_root's approximations for a refinement to
 * exponent target (at most SCALED_STEER_EXPONENT). */
long dyadic_probe_bits(u64 target) {
  const u64 b = target >> DYADIC_PROBE_SHARE_LOG;
  return b < (u64)DYADIC_PROBE_BITS ? (long)DYADIC_PROBE_BITS : (long)b;
}

/* *t := the shortest binary rational within x +- 2^err (err > -inf, x > 0)
 * at exponent at most max_k, reduced (odd mantissa), when its exponent
 * lies DYADIC_PROBE_SPARE bits short of err's or x is exact: false
 * otherwise. */
bool dyadic_candidate(binrat_t *t, mpfr_srcptr x, long err, u64 max_k) {
  /* x +- 2^err in units of 2^-K, K = 2 - err, or past max_k + 2 (an
   * exact x): [L, H], L >= 1. Any window that holds the root serves, the
   * root being confirmed exactly. */
  const bool exact = err < -(i64)max_k;
  const i64 K = err > 2 ? -1 : exact ? (i64)max_k + 2 : 2 - (i64)err;
  if (K < 0) return false;
  qk_scope_open();
  bz_t L, H;
  mpz_inits(&L, &H, (mpz_ptr)0);
  mpfr_t a;
  mpfr_init2(a, mpfr_get_prec(x) + 8);
  mpfr_mul_2si(a, x, (long)K, MPFR_RNDN);
  mpfr_sub_ui(a, a, 4, MPFR_RNDD);
  mpfr_get_z(&L, a, MPFR_RNDU);
  mpfr_mul_2si(a, x, (long)K, MPFR_RNDN);
  mpfr_add_ui(a, a, 4, MPFR_RNDU);
  mpfr_get_z(&H, a, MPFR_RNDD);
  mpfr_clear(a);
  bool found = mpz_sgn(&L) > 0 && mpz_cmp(&L, &H) <= 0;
  if (found) {
    /* the integer of [L, H] with the most low zeros: H with the bits
     * below the highest one where L - 1 and H differ cleared */
    mpz_sub_ui(&L, &L, 1);
    mpz_xor(&L, &L, &H);
    const u64 h = mpz_sizeinbase(&L, 2) - 1;
    mpz_fdiv_q_2exp(&H, &H, h);
    const u64 z = mpz_scan1(&H, 0);
    mpz_fdiv_q_2exp(&t->m, &H, z);
    const i64 k = K - (i64)h - (i64)z;
    found = k >= 0 && (u64)k <= max_k && (exact || K - k >= DYADIC_PROBE_SPARE);
    if (found) t->k = (u32)k;
  }
  binrat_set_root(t);
  qk_scope_close();
  return found;
}

/* *t := the root of f(x) = P(side x) in ]lo, hi[ when it is a binary
 * rational of exponent at most max_k, reduced (odd mantissa): the
 * shortest binary rational within the error of Newton approximations of
 * 128, 256, ... bits up to max_bits, whose exact sign is 0. The
 * bisections meet such a root as the midpoint of the level of its
 * reduced form, at every precision past it. lo > 0. False when there is
 * none or its mantissa is too long for max_bits; then, with seed, the
 * last approximation and its error into seed and *seed_err (*seed_err
 * > 0: none). */
bool short_dyadic_root(binrat_t *t, const dup_bz *P, i32 side, const binrat_t *lo, const binrat_t *hi,
                       int sign_lo, u64 max_k, long max_bits, mpfr_ptr seed = nullptr, long *seed_err = nullptr) {
  qk_scope_open();
  qk_root_approx A;
  qk_root_approx_init(&A, P, side);
  mpfr_t x;
  mpfr_init2(x, 64);
  long err = 0;
  bool run =
      qk_root_approx_run(&A, x, &err, lo, hi, NO_ABS_GOAL, DYADIC_PROBE_BITS, APPROX_GUARD, false, sign_lo);
  /* the last candidate whose exact sign was not 0: a root beside a short
   * binary rational meets it again at the next bits */
  binrat_t c, tried;
  binrat_init(&c);
  binrat_init(&tried);
  bool found = false, have_tried = false;
  /* x -+ 4 2^err inside ]lo, hi[ */
  binrat_t a, b;
  binrat_init(&a);
  binrat_init(&b);
  auto rerun_from_window = [&](long bits) {
    if (err > 0 || err < -(long)DYADIC_WINDOW_MAX_K || !mpfr_regular_p(x)) return false;
    mpfr_t y;
    mpfr_init2(y, mpfr_get_prec(x));
    mpfr_mul_2si(y, x, -err, MPFR_RNDN);
    mpfr_get_z(&a.m, y, MPFR_RNDD);
    mpfr_get_z(&b.m, y, MPFR_RNDU);
    mpfr_clear(y);
    mpz_sub_ui(&a.m, &a.m, 4);
    mpz_add_ui(&b.m, &b.m, 4);
    a.k = b.k = (u32)(-err);
    const bool above = binrat_cmp(lo, &a) < 0, below = binrat_cmp(&b, hi) < 0;
    return qk_root_approx_run(&A, x, &err, above ? &a : lo, below ? &b : hi, NO_ABS_GOAL, bits, APPROX_GUARD,
                              false, above ? 0 : sign_lo);
  };
  for (long bits = DYADIC_PROBE_BITS; run && mpfr_regular_p(x) && mpfr_sgn(x) > 0;) {
    if (dyadic_candidate(&c, x, err, max_k) && binrat_cmp(lo, &c) < 0 && binrat_cmp(&c, hi) < 0 &&
        !(have_tried && binrat_cmp(&c, &tried) == 0)) {
      if (sign_eval_horner_binrat_bz2(P, &c, side) == 0) {
        binrat_set_c(t, &c);
        found = true;
        break;
      }
      binrat_set_c(&tried, &c);
      have_tried = true;
    }
    if (bits >= max_bits || err < -(i64)max_k) break;
    bits = bits > max_bits / 2 ? max_bits : 2 * bits;
    /* near another root the doublings lose its condition at each step
     * and may gain too little: a run of its own to bits then, from x's
     * window (a run from r's ends first halves its way down to the
     * cluster), else from r's ends */
    run = qk_root_approx_extend(&A, x, &err, bits) || rerun_from_window(bits) ||
          qk_root_approx_run(&A, x, &err, lo, hi, NO_ABS_GOAL, bits, APPROX_GUARD, false, sign_lo);
  }
  if (seed != nullptr) {
    *seed_err = 1;
    if (!found && run && mpfr_regular_p(x)) {
      mpfr_set_prec(seed, mpfr_get_prec(x));
      mpfr_set(seed, x, MPFR_RNDN);
      *seed_err = err;
    }
    bfr_set_root(seed);
  }
  binrat_set_root(t);
  qk_scope_close();
  return found;
}

/* rafine_bisect steered by a Newton approximation of the root. With
 * relative, the cell of relative_target where the approximation reads it
 * at once: the cell that refine_root_exact(r, prec) then keeps. */
bool rafine_predicted(rn_bz *r, u64 target, u32 B, const dup_bz *P, bool relative) {
  if (!one_exponent(r) || target > SCALED_STEER_EXPONENT) return false;
  i32 side = r->side == -1 ? -1 : 1;
  qk_scope_open();
  binrat_t lo, hi;
  binrat_init(&lo);
  binrat_init(&hi);
  binrat_shift(&lo, &r->left, B);
  binrat_shift(&hi, &r->right, B);
  auto exact = [&](const binrat_t *x) { return sign_eval_horner_binrat_bz2(P, x, side); };
  /* a short binary root: the point the bisection meets, at any depth
   * past its level B + t.k */
  binrat_t t;
  binrat_init(&t);
  if (target >= r->left.k + DYADIC_PROBE_MIN && target + 1 > B &&
      short_dyadic_root(&t, P, side, &lo, &hi, known_left_sign(r), target + 1 - B, dyadic_probe_bits(target))) {
    t.k += B;
    binrat_set_c(&r->left, &t);
    binrat_set_c(&r->right, &t);
    r->sign_left = r->sign_right = 0;
    binrat_set_root(&r->left);
    binrat_set_root(&r->right);
    qk_scope_close();
    return true;
  }
  /* The end of the last cell whose exact sign a jump took, beside the
   * root: its confirmation would ask for it again, the approximation's
   * values being unable to tell it. */
  const binrat_t *known = nullptr;
  i32 known_sign = 0;
  /* the last cell has width 2^(B - target - 1) */
  bool done = refine_predicted(
      r, P, side, &lo, &hi, (i64)target + PREDICT_ABS_PAST - B, (i64)(target - B) + PREDICT_REL_PAST,
      (long)B, qk_tune.isole_refine_share != 0,
      [&](auto locate, mpfr_srcptr x) {
        int end = 0;
        known = nullptr;
        auto jump = [&](u64 t) {
          if (!rafine_jump(r, t, B, x, locate, exact, &end, &known_sign)) return false;
          if (end != 0) known = end < 0 ? &r->left : &r->right;
          return true;
        };
        const u64 deeper = relative ? relative_target(target, B, x, locate) : target;
        if (deeper > target && jump(deeper)) return;
        if (jump(target)) return;
        auto sign = [&](const binrat_t *mid, const binrat_t *xm) -> i32 {
          int c = locate(mid);
          if (c == 0) return exact(xm);
          return c < 0 ? -r->sign_right : r->sign_right;
        };
        /* the bisection collects its own scope at each step */
        qk_scope_open();
        rafine_bisect(r, target, B, sign);
        binrat_set_root(&r->left);
        binrat_set_root(&r->right);
        qk_scope_close();
      },
      [&](const binrat_t *end) {
        if (end == known) return known_sign;
        binrat_t e;
        binrat_init(&e);
        binrat_shift(&e, end, B);
        return exact(&e);
      });
  binrat_set_root(&r->left);
  binrat_set_root(&r->right);
  qk_scope_close();
  return done;
}

/* ----------------------------------------------- real coordinates */

/* |d|*2^shift > |s| without building a number of shift bits. */
bool scaled_exceeds(const bz_t *d, u64 shift, const bz_t *s) {
  if (mpz_sgn(d) == 0) return false;
  if (mpz_sgn(s) == 0) return true;
  u64 bd = mpz_sizeinbase(d, 2), bs = mpz_sizeinbase(s, 2);
  if (bd + shift > bs + 1) return true;
  if (bd + shift < bs) return false;
  bz_t t;
  mpz_init(&t);
  mpz_mul_2exp(&t, d, shift);
  bool r = mpz_cmpabs(&t, s) > 0;
  mpz_clear(&t);
  return r;
}

/* One step of dichot_rn_bz, the sign at the midpoint m given by sign(m). */
template <class Sign>
void dichot_with(rn_bz *r, Sign sign) {
  qk_scope_open();
  binrat_t m;
  binrat_midle(&m, &r->left, &r->right);
  i32 s = sign(&m);
  if (s != 0) {
    /* The moved end takes s: a left end that was a root (the previous
     * interval's) had sign 0, which would go stale. */
    if (s == r->sign_right) {
      binrat_set_c(&r->right, &m);
    } else {
      binrat_set_c(&r->left, &m);
      r->sign_left = s;
    }
    rn_bz_normalize(r);
  } else {
    binrat_set_c(&r->left, &m);
    binrat_set_c(&r->right, &m);
  }
  rn_bz_set_root(r);
  qk_scope_close();
}

/* Where refine_root_exact steers by a Newton approximation (jump_root,
 * then refine_root_predicted): a record of one_exponent's form away from
 * 0, its ends of one sign and in order, and prec within the
 * approximation's reach. */
bool steerable(const rn_bz *r, u32 prec) {
  if (!one_exponent(r)) return false;
  int sl = mpz_sgn(&r->left.m), sr = mpz_sgn(&r->right.m);
  if (sl * sr <= 0 || binrat_cmp(&r->left, &r->right) >= 0) return false;
  if (prec > QK_REFINE_JUMP_BITS) return false;
  return true;
}

/* The bisections of refine_root_exact steered by a Newton approximation
 * of the root, exact signs taken only near it; r steerable. */
bool refine_root_predicted(rn_bz *r, u32 prec, const dup_bz *Q) {
  i32 side = (i32)r->side;
  qk_scope_open();
  binrat_t lo, hi;
  binrat_init_c(&lo, &r->left);
  binrat_init_c(&hi, &r->right);
  auto exact = [&](const binrat_t *x) { return sign_eval_horner_binrat_bz(Q, x, side); };
  bool done = refine_predicted(
      r, Q, side, &lo, &hi, NO_ABS_GOAL, (i64)prec + PREDICT_REL_PAST, 0, false,
      [&](auto locate, mpfr_srcptr) {
        auto sign = [&](const binrat_t *m) -> i32 {
          int c = locate(m);
          if (c == 0) return exact(m);
          return c < 0 ? -r->sign_right : r->sign_right;
        };
        u64 steps = 0;
        /* each step's record collected here: its copies do not pile up */
        qk_scope_open();
        while (test_prec_root_exact(r, prec) && steps++ < ((u64)1 << 28)) {
          dichot_with(r, sign);
          rn_bz_set_root(r);
          qk_scope_collect();
        }
        rn_bz_set_root(r);
        qk_scope_close();
      },
      exact);
  rn_bz_set_root(r);
  qk_scope_close();
  return done;
}

/* ------------------------------------------------ interval refiners */

/* Point interval x*2^B, or -x*2^B when side = -1, at the current
 * precision (a mantissa wider than it gives an enclosure). */
void ibfr_init_binrat_scaled(ibfr_t *X, const binrat_t *x, u32 B, i64 side) {
  mpfi_init(X);
  mpfi_set_z(X, &x->m);
  mpfi_mul_2si(X, X, (long)((i64)B - (i64)x->k));
  if (side == -1) mpfi_neg(X, X);
}

/* One bisection step on r by the sign s of the polynomial at its
 * midpoint mid (exponent k+1); 1 when mid was the root. */
int rafine_step(rn_bz *r, const binrat_t *mid, i32 s) {
  rn_bz *interv = r;
  if (s == 0) {
    binrat_set_c(&r->left, mid);
    binrat_set_c(&r->right, mid);
    r->sign_left = r->sign_right = 0;
    return 1;
  }
  if (s == interv->sign_right) {
    QK_REFINE_ASSERT(s != (interv->sign_left), "s!=(interv->sign_left)",
                     "../Composite/isoleuni.c");
    binrat_set_c(&r->right, mid);
    mpz_mul_2exp(&r->left.m, &r->left.m, 1);
    r->left.k = mid->k;
  } else {
    QK_REFINE_ASSERT(s != (interv->sign_right), "s!=(interv->sign_right)",
                     "../Composite/isoleuni.c");
    binrat_set_c(&r->left, mid);
    mpz_mul_2exp(&r->right.m, &r->right.m, 1);
    r->right.k = mid->k;
  }
  return 0;
}

/* Scaled coordinates to real ones: exponents lowered by B, mantissas
 * multiplied when an exponent is below B. */
void rafine_unscale(binrat_t *x, u32 B) {
  if (x->k >= B) {
    x->k -= B;
  } else {
    mpz_mul_2exp(&x->m, &x->m, (u64)B - x->k);
    x->k = 0;
  }
}

/* The exponent prec + B, in 64 bits, that the bisections of r in scaled
 * coordinates go down to; their last step, one past it, must fit the
 * ends' 32 bits, and is refused otherwise. */
u64 rafine_target(const rn_bz *r, u32 B, u32 prec) {
  const u64 target = (u64)prec + B;
  if (r->sign_right != 0 && target >= 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
  return target;
}

/* The bisection of rafine_dichot_2/3; sign_at gives the interval sign at
 * a midpoint, or 2 when undecided and the refinement must stop. */
template <class F>
void rafine_dichot(rn_bz *r, u32 B, u32 prec, F sign_at) {
  const u64 goal = rafine_target(r, B, prec);
  binrat_t mid;
  binrat_init(&mid);
  while (goal >= r->left.k && r->sign_right != 0) {
    mpz_mul_2exp(&mid.m, &r->left.m, 1);
    mpz_add_ui(&mid.m, &mid.m, 1);
    mid.k = r->left.k + 1;
    i32 s = sign_at(&mid);
    if (s == 2) break;
    if (rafine_step(r, &mid, s)) break;
  }
  rafine_unscale(&r->left, B);
  rafine_unscale(&r->right, B);
}

}  // namespace

/* ------------------------------------------------------------ exact */

namespace {

/* Levels below a record that the bisection in scaled coordinates takes
 * with exact signs rather than steered by an approximation. */
const u64 RAFINE_FEW_LEVELS = 4;

/* rafine_rn_bz with the polynomial's exact sign sign(x) at a point x of
 * real coordinates, read at r's side, after predicted(target), which may
 * take r to the last cell at once and says whether it did, its signs
 * confirmed; true when the record's end signs are then P's exact signs
 * at its ends: the prediction confirmed both (and the left one is not
 * the walk's sign beside a root), or the record is the root itself, which
 * only an exact zero gives. */
template <class Sign, class Predict>
bool rafine_confirmed_with(rn_bz *r, u32 B, u32 prec, Sign sign, Predict predicted) {
  const u64 target = rafine_target(r, B, prec);
  qk_scope_open();
  /* a few levels cost a few exact signs, less than an approximation of
   * the root at the record's own depth (2^-10^5 of it for huge roots) */
  bool confirmed = target >= r->left.k + RAFINE_FEW_LEVELS && r->sign_right != 0 && predicted(target);
  if (!confirmed) rafine_bisect(r, target, B, [&](const binrat_t *, const binrat_t *x) { return sign(x); });
  confirmed = confirmed && (r->sign_right == 1 || r->sign_right == -1) &&
              r->sign_left == -r->sign_right;
  u64 k = r->left.k;
  if (k > target) {
    /* Width 2^(B-k) <= 2^-(prec+1); k > B, so only exponents change. */
    binrat_shift(&r->left, &r->left, B);
    binrat_shift(&r->right, &r->right, B);
  } else {
    QK_REFINE_ASSERT(r->sign_right == 0, "interv->sign_right==0", __FILE__);
    binrat_shift(&r->left, &r->right, B);
    binrat_set_c(&r->right, &r->left);
    r->sign_left = r->sign_right = 0;
  }
  const bool point = r->sign_left == 0 && r->sign_right == 0 && rn_bz_is_point(r);
  binrat_set_root(&r->left);
  binrat_set_root(&r->right);
  qk_scope_close();
  return (confirmed && k > target) || point;
}

bool rafine_rn_bz_confirmed(rn_bz *r, u32 B, u32 prec, const dup_bz *P, bool relative) {
  return rafine_confirmed_with(
      r, B, prec, [&](const binrat_t *x) { return sign_eval_horner_binrat_bz2(P, x, (i32)r->side); },
      [&](u64 target) {
        return qk_tune.isole_fast_refine && rafine_predicted(r, target, B, P, relative && prec != 0);
      });
}

}  // namespace

void rafine_rn_bz(rn_bz *r, u32 B, u32 prec, const dup_bz *P) {
  rafine_rn_bz_confirmed(r, B, prec, P, false);
}

void rafine_rn_sup_bz(rn_bz *r, u32 B, u32 prec, const sup_bz *P) {
  rafine_confirmed_with(
      r, B, prec, [&](const binrat_t *x) { return sup_bz_sign_binrat(P, x, (i32)r->side); },
      [](u64) { return false; });
}

void rafine_rn_bz_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P) { rafine_rn_bz(r, B, 8, P); }

void rafine_list_rn_bz(list_rn_bz *L, u32 B, u32 prec, const dup_bz *P) {
  qk_scope_open();
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) rafine_rn_bz(n->elt, B, prec, P);
  list_rn_bz_set_root(L);
  qk_scope_close();
}

void rafine_list_rn_bz_signs(list_rn_bz *L, u32 B, u32 prec, const dup_bz *P, i32 relative) {
  qk_scope_open();
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
    if (!(rafine_rn_bz_confirmed(n->elt, B, prec, P, relative != 0) && qk_tune.isole_confirmed_signs))
      put_signs_interv_bz(n->elt, P);
  list_rn_bz_set_root(L);
  qk_scope_close();
}

i32 test_prec_root_exact(const rn_bz *r, u32 prec) {
  const bz_t *lm = &r->left.m, *rm = &r->right.m;
  /* The bound 2^-(prec+1) scales q by 2^(prec+1); prec 0 leaves q. */
  u64 shift = prec != 0 ? (u64)prec + 1 : 0;
  bz_t d, s;
  mpz_init(&d);
  mpz_init(&s);
  mpz_sub(&d, rm, lm);
  mpz_add(&s, rm, lm);
  bool wide;
  if (mpz_sgn(&d) == 0) {
    wide = false;
  } else if (mpz_sgn(lm) * mpz_sgn(rm) < 0 || mpz_sgn(&s) == 0) {
    /* Ends on both sides of 0: no relative width tends to 0, so the half
     * width d/2^(k+1) is measured, as for an interval symmetric about 0. */
    bz_t h;
    mpz_init_set_ui(&h, 1);
    mpz_mul_2exp(&h, &h, (u64)r->left.k + 1);
    wide = scaled_exceeds(&d, shift, &h);
    mpz_clear(&h);
  } else {
    wide = scaled_exceeds(&d, shift, &s);
  }
  mpz_clear(&d);
  mpz_clear(&s);
  return wide ? 1 : 0;
}

void dichot_rn_bz(rn_bz *r, const dup_bz *Q) {
  dichot_with(r, [&](const binrat_t *m) { return sign_eval_horner_binrat_bz(Q, m, (i32)r->side); });
}

void dichot_rn_sup_bz(rn_bz *r, const sup_bz *Q) {
  dichot_with(r, [&](const binrat_t *m) { return sup_bz_sign_binrat(Q, m, (i32)r->side); });
}

namespace {

/* Exponents tried either side of end_distance_guess's before the search
 * from scratch. */
const u64 END_GUESS_REACH = 3;

/* For r = [l, l + w]/2^k whose left end l is a root of Q (the root before
 * r's, a close pair's other root beside it): *g := the exponent j at which
 * w/2^(k+j), a distance to l, comes down to the distance of r's root to
 * l, about 2|Q'(l)/Q''(l)| for a pair that stands apart from the other
 * roots, from the exact values at l. Only a guess, each use confirmed by
 * exact signs. False when Q''(l) = 0 or the guess falls outside r. */
bool end_distance_guess(const rn_bz *r, const dup_bz *Q, const bz_t *w, i64 *g) {
  if (Q->dim < 3) return false;
  const i32 side = r->side == -1 ? -1 : 1;
  qk_scope_open();
  dup_bz D1, D2;
  dup_bz_init_d(&D1, (u32)(Q->dim - 1));
  dup_bz_init_d(&D2, (u32)(Q->dim - 2));
  for (u64 i = 0; i + 1 < Q->dim; i++) mpz_mul_ui(&D1.coeffs[i], &Q->coeffs[i + 1], (unsigned long)(i + 1));
  for (u64 i = 0; i + 1 < D1.dim; i++) mpz_mul_ui(&D2.coeffs[i], &D1.coeffs[i + 1], (unsigned long)(i + 1));
  binrat_t v1, v2;
  binrat_init(&v1);
  binrat_init(&v2);
  eval_horner_binrat_bz(&v1, &D1, &r->left, side);
  eval_horner_binrat_bz(&v2, &D2, &r->left, side);
  bool ok = mpz_sgn(&v1.m) != 0 && mpz_sgn(&v2.m) != 0;
  if (ok) {
    /* log2 of 2|Q'/Q''| and of the width w 2^-k, to a bit or two */
    const i64 e_delta = 1 + ((i64)mpz_sizeinbase(&v1.m, 2) - (i64)v1.k) - ((i64)mpz_sizeinbase(&v2.m, 2) - (i64)v2.k);
    const i64 e_w = (i64)mpz_sizeinbase(w, 2) - (i64)r->left.k;
    *g = e_w - e_delta;
    ok = *g >= 1;
  }
  qk_scope_close();
  return ok;
}

/* A record [l, l + w]/2^k (magnitudes when side is -1) whose left end is
 * 0, or a root of Q (sign 0: the root before r's), bisects one bit a step
 * towards that end while its root lies below the midpoint
 * (l 2^j + w)/2^(k+j): the sign there is sign_right exactly while the
 * midpoint lies above the root. The last such j is found by a search on
 * the exponent, up to the j where w/2^(k+j) < 2^-L, L the bound of Q's
 * roots away from 0, or, from a root, about the j the derivatives there
 * tell, else up to a j doubled from 1 until the sign changes; r is left
 * as those steps leave it. False, r untouched,
 * when the record is not of that form or the bound does not hold. */
bool dichot_from_end(rn_bz *r, const dup_bz *Q) {
  const bool at_root = r->sign_left == 0;
  if (!(at_root || mpz_sgn(&r->left.m) == 0) || !one_exponent(r)) return false;
  if (mpz_cmp(&r->right.m, &r->left.m) <= 0) return false;
  const u64 k = r->right.k;
  i64 L = 0;
  if (!at_root && (L = root_lower_bound_bz(Q)) < 0) return false;
  qk_scope_open();
  bz_t w;
  mpz_init(&w);
  mpz_sub(&w, &r->right.m, &r->left.m);
  binrat_t x;
  binrat_init(&x);
  auto above_root = [&](i64 j) {
    mpz_mul_2exp(&x.m, &r->left.m, (u64)j);
    mpz_add(&x.m, &x.m, &w);
    x.k = (u32)(k + (u64)j);
    return sign_eval_horner_binrat_bz(Q, &x, (i32)r->side) == r->sign_right;
  };
  const u64 cap = (u64)1 << 31;
  i64 lo = 0, hi;
  bool found;
  if (at_root) {
    /* from the exponent that the derivatives at the left end tell: two
     * signs where it is right, the search from scratch where it is far
     * off */
    i64 g = 0;
    hi = 1;
    found = false;
    if (qk_tune.isole_fast_refine && end_distance_guess(r, Q, &w, &g) && k + (u64)g + END_GUESS_REACH < cap) {
      /* the last exponent above the root, looked for a few steps from g */
      if (above_root(g)) {
        lo = g;
        for (i64 t = g + 1; t <= g + (i64)END_GUESS_REACH && !found; t++) {
          if (above_root(t))
            lo = t;
          else
            hi = t, found = true;
        }
      } else {
        hi = g;
        for (i64 t = g - 1; t >= 1 && t >= g - (i64)END_GUESS_REACH && !found; t--) {
          if (above_root(t))
            lo = t, found = true;
          else
            hi = t;
        }
        /* every exponent from 1 to hi below the root: lo = 0, hi bounds */
        if (!found && hi == 1) found = true;
      }
    }
    if (!found) {
      /* the doubling search from the last exponent known above the root */
      if (lo > 0 && hi <= lo) hi = 2 * lo;
      if (lo == 0 && hi > 1) {
        /* hi below the root: bisection between 0 and hi */
        found = true;
      } else {
        for (; (found = k + (u64)hi < cap) && above_root(hi); hi *= 2) lo = hi;
      }
    }
  } else {
    hi = (i64)mpz_sizeinbase(&w, 2) - (i64)k + L;
    found = hi >= 2 && (u64)hi + k < cap && !above_root(hi);
  }
  while (found && hi - lo > 1) {
    i64 mid = lo + (hi - lo) / 2;
    if (above_root(mid))
      lo = mid;
    else
      hi = mid;
  }
  if (found) {
    mpz_mul_2exp(&r->left.m, &r->left.m, (u64)lo);
    mpz_add(&r->right.m, &r->left.m, &w);
    r->left.k = r->right.k = (u32)(k + (u64)lo);
  }
  rn_bz_set_root(r);
  qk_scope_close();
  return found;
}

/* The jump reads the last cell off an approximation taken this many bits
 * past prec: at the depth of the width test a cell is about 2^-prec of x,
 * x's error some 2^-20 of the cell, so a cut point inside that error,
 * which fails the jump, is rare. */
const u32 JUMP_EXTRA_BITS = 24;
/* The general iteration takes the jump's approximation to this many
 * relative bits at most; Newton's doublings go on from there. */
const long JUMP_START_BITS = 256;
/* A condition within this many bits of JUMP_START_BITS takes the general
 * iteration to the full width: the doublings would gain too little. */
const long JUMP_COND_SPARE = 128;
/* A depth where the cell read off x is still wide is tried this much
 * deeper, this many times in all, before the bisection takes over. */
const i64 JUMP_DEPTH_STEP = 8;
const int JUMP_DEPTH_TRIES = 4;
/* x 2^(k0+D) +- 2^E are read this many bits below x's error. */
const i64 JUMP_READ_SPARE = 8;
/* Depths whose exponents stay well inside the ends' 32 bits. */
const u64 JUMP_MAX_EXPONENT = (u64)1 << 30;

/* The record [l, l + w]/2^k0 bisected s times: its cells are
 * [l 2^s + j w, l 2^s + (j + 1) w]/2^(k0+s), 0 <= j < 2^s. */
struct cell_chain {
  const bz_t *l;
  bz_t w;
  u64 k0;
  u64 shift; /* test_prec_root_exact's: the bound 2^-(prec+1) */
};

/* test_prec_root_exact on the cell j at depth s, whose ends have one
 * sign: w 2^shift > |2 (l 2^s + j w) + w|; t is scratch. */
bool cell_wide(const cell_chain *C, u64 s, const bz_t *j, bz_t *t) {
  mpz_mul_2exp(t, C->l, s);
  mpz_addmul(t, j, &C->w);
  mpz_mul_2exp(t, t, 1);
  mpz_add(t, t, &C->w);
  return scaled_exceeds(&C->w, C->shift, t);
}

/* x := the root of Q inside the record r, to about bits relative bits,
 * |x - root| <= 2^err as far as Newton's iteration tells; A prepared for
 * Q at r's side. The run goes to JUMP_START_BITS at most; Newton's
 * doublings take it on without the run's bracket and sign checks: what is
 * read off x is confirmed exactly, and the run taken to the full width
 * measured about twice as slow. A record already that narrow (refined
 * before, as the coordinates ask again) starts the doublings from its
 * midpoint; a seed (seed_err <= 0) of the root inside r, from them
 * first. */
bool approx_root(qk_root_approx *A, mpfr_t x, long *err, const rn_bz *r, u32 bits, mpfr_srcptr seed = nullptr,
                 long seed_err = 1) {
  auto run = [&](long start) {
    if (start > (long)bits) start = (long)bits;
    return qk_root_approx_run(A, x, err, &r->left, &r->right, NO_ABS_GOAL, start, APPROX_GUARD, false,
                              known_left_sign(r)) &&
           mpfr_regular_p(x);
  };
  if (seed != nullptr && seed_err <= 0) {
    mpfr_set_prec(x, mpfr_get_prec(seed));
    mpfr_set(x, seed, MPFR_RNDN);
    *err = seed_err;
    if (qk_root_approx_extend(A, x, err, bits)) return true;
  }
  {
    qk_scope_open();
    binrat_t m;
    binrat_midle(&m, &r->left, &r->right);
    bz_t w;
    mpz_init(&w);
    mpz_sub(&w, &r->right.m, &r->left.m);
    const long wexp = (long)mpz_sizeinbase(&w, 2) - (long)r->left.k;
    mpfr_set_prec(x, (mpfr_prec_t)mpz_sizeinbase(&m.m, 2) + 2);
    mpfr_set_z_2exp(x, &m.m, -(long)m.k, MPFR_RNDN);
    bool narrow = mpfr_regular_p(x) && (long)mpfr_get_exp(x) - wexp >= JUMP_START_BITS;
    *err = wexp;
    bfr_set_root(x);
    qk_scope_close();
    if (narrow && qk_root_approx_extend(A, x, err, bits)) return true;
  }
  if (!run(JUMP_START_BITS)) return false;
  /* near another root (2^-c from it: a condition of about c bits) the
   * doublings, which lose the condition at each step, gain too little:
   * the run, kept inside r, to the full width */
  if (A->cond_bits > JUMP_START_BITS - JUMP_COND_SPARE && (long)bits > JUMP_START_BITS)
    return run((long)bits);
  return qk_root_approx_extend(A, x, err, bits) || ((long)bits > JUMP_START_BITS && run((long)bits));
}

/* The signs of Q at a cell's ends, from the approximation's values where
 * their rounding bound decides (at the ends' bits, the condition and
 * CONFIRM_SPARE more), both from the midpoint's value first, else
 * exact. */
void cell_end_signs(const qk_root_approx *A, const dup_bz *Q, const binrat_t *lo, const binrat_t *hi, i32 side,
                    int *s_lo, int *s_hi) {
  const long q = (long)mpz_sizeinbase(&hi->m, 2) + (A->cond_bits > 0 ? A->cond_bits : 0) + CONFIRM_SPARE + 16;
  qk_root_approx_cell_signs(A, lo, hi, q, s_lo, s_hi);
  for (int *s : {s_lo, s_hi}) {
    const binrat_t *end = s == s_lo ? lo : hi;
    if (*s == 2) *s = qk_root_approx_sign(A, end, q);
    if (*s == 2) *s = sign_eval_horner_binrat_bz(Q, end, side);
  }
}

/* *J := the index of x's cell at a depth *D where the width test has
 * fallen, when x's error lies inside that cell; false when x cannot tell
 * (a cut point within its error) or no such depth is near. */
bool approx_cell(const cell_chain *C, mpfr_srcptr x, long err, u32 prec, bz_t *J, u64 *depth) {
  /* |2 l_s + w| is about |x| 2^(k0+s+1): the test falls near depth D */
  i64 D = (i64)prec + 3 + (i64)mpz_sizeinbase(&C->w, 2) - (i64)C->k0 - (i64)mpfr_get_exp(x);
  if (D < 1) D = 1;
  mpfr_t t, y, e;
  mpfr_inits2(64, t, y, (mpfr_ptr)0);
  /* e holds a power of 2: exact at any precision */
  mpfr_init2(e, MPFR_PREC_MIN);
  bz_t a, b, j;
  mpz_inits(&a, &b, &j, (mpz_ptr)0);
  for (int tries = 0; tries < JUMP_DEPTH_TRIES && C->k0 + (u64)D < JUMP_MAX_EXPONENT;
       tries++, D += JUMP_DEPTH_STEP) {
    /* in units of 2^-(k0+D), where a cell is w wide, x's error is 2^E */
    i64 E, pt;
    if (!qk_i64_add(&E, err, (i64)(C->k0 + (u64)D)) || !qk_i64_sub(&pt, mpfr_get_exp(x), err) ||
        !qk_i64_add(&pt, pt, JUMP_READ_SPARE) || pt > MPFR_PREC_MAX)
      return false;
    /* 2^E, whose exponent is E + 1, within MPFR's range: no bound lost */
    if (E < (i64)mpfr_get_emin() - 1 || E >= (i64)mpfr_get_emax()) return false;
    if (pt < mpfr_get_prec(x)) pt = mpfr_get_prec(x);
    mpfr_set_prec(t, pt);
    mpfr_set_prec(y, pt);
    mpfr_mul_2ui(t, x, C->k0 + (u64)D, MPFR_RNDN);
    mpfr_set_ui_2exp(e, 1, E, MPFR_RNDN);
    /* the cells of both ends of x's error, rounded outwards */
    mpfr_sub(y, t, e, MPFR_RNDD);
    mpfr_get_z(&a, y, MPFR_RNDD);
    mpfr_add(y, t, e, MPFR_RNDU);
    mpfr_get_z(&b, y, MPFR_RNDD);
    mpz_mul_2exp(&j, C->l, (u64)D);
    mpz_sub(&a, &a, &j);
    mpz_sub(&b, &b, &j);
    mpz_fdiv_q(&a, &a, &C->w);
    mpz_fdiv_q(&b, &b, &C->w);
    if (mpz_cmp(&a, &b) != 0 || mpz_sgn(&a) < 0 || mpz_sizeinbase(&a, 2) > (size_t)D) return false;
    if (cell_wide(C, (u64)D, &a, &b)) continue;
    mpz_set(J, &a);
    *depth = (u64)D;
    return true;
  }
  return false;
}

/* The first depth S in [1, D] where the width test falls on the chain of
 * cells above J's (j, t scratch): the exact bisection stops there. */
u64 first_narrow_depth(const cell_chain *C, const bz_t *J, u64 D, bz_t *j, bz_t *t) {
  u64 lo = 1, hi = D;
  while (lo < hi) {
    const u64 mid = lo + (hi - lo) / 2;
    mpz_fdiv_q_2exp(j, J, D - mid);
    if (cell_wide(C, mid, j, t))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

/* refine_root_exact's record at once: the exact bisection keeps halving r
 * until test_prec_root_exact(r, prec) fails; its cell at that depth is
 * read off a Newton approximation of the root and confirmed by the exact
 * signs at its ends. The width test only falls once the ends share a
 * sign, so the first failing depth is found by bisection on the depth.
 * False, r untouched, when the approximation cannot tell the cell (a root
 * on a cut point). r steerable. */
bool jump_root(rn_bz *r, u32 prec, const dup_bz *Q, mpfr_srcptr seed, long seed_err) {
  const i32 side = (i32)r->side;
  bool done = false;
  qk_scope_open();
  mpfr_t x;
  mpfr_init2(x, 64);
  long err = 0;
  cell_chain C;
  C.l = &r->left.m;
  mpz_init(&C.w);
  mpz_sub(&C.w, &r->right.m, &r->left.m);
  C.k0 = r->left.k;
  C.shift = prec != 0 ? (u64)prec + 1 : 0;
  bz_t J, j, t;
  mpz_inits(&J, &j, &t, (mpz_ptr)0);
  u64 D;
  qk_root_approx A;
  qk_root_approx_init(&A, Q, side);
  if (approx_root(&A, x, &err, r, prec + JUMP_EXTRA_BITS, seed, seed_err) && approx_cell(&C, x, err, prec, &J, &D)) {
    const u64 S = first_narrow_depth(&C, &J, D, &j, &t);
    /* wide at S - 1 on the chain of the confirmed cell: S comes first */
    mpz_fdiv_q_2exp(&j, &J, D - S + 1);
    const bool first = S == 1 || cell_wide(&C, S - 1, &j, &t);
    mpz_fdiv_q_2exp(&j, &J, D - S);
    binrat_t L, R;
    binrat_init(&L);
    binrat_init(&R);
    mpz_mul_2exp(&L.m, C.l, S);
    mpz_addmul(&L.m, &j, &C.w);
    mpz_add(&R.m, &L.m, &C.w);
    L.k = R.k = (u32)(C.k0 + S);
    /* a root strictly inside: no midpoint above it was the root */
    int sl = 2, sr = 2;
    if (first && !cell_wide(&C, S, &j, &t)) cell_end_signs(&A, Q, &L, &R, side, &sl, &sr);
    if (sr == r->sign_right && sl == -r->sign_right) {
      if (mpz_sgn(&j) > 0) r->sign_left = -r->sign_right;
      binrat_set_c(&r->left, &L);
      binrat_set_c(&r->right, &R);
      done = true;
    }
  }
  rn_bz_set_root(r);
  qk_scope_close();
  return done;
}

/* refine_root_exact's point at once when r's root is a binary rational
 * t = m/2^kt that its bisection meets: r a cell [c, c + 1]/2^k of
 * positive ends below 2^e, kt <= prec - e, so that the cell at kt - 1
 * whose midpoint is t is still wide (relative width 1/(2c' + 1) >
 * 2^-(prec+1)). The signs are the bisection's: the left one moved to
 * -sign_right when the left end did. Otherwise the probe's last
 * approximation into seed, as short_dyadic_root leaves it. */
bool exact_binary_root(rn_bz *r, u32 prec, const dup_bz *Q, mpfr_ptr seed, long *seed_err) {
  if (mpz_sgn(&r->left.m) <= 0 || !one_exponent(r)) return false;
  const i64 e = (i64)mpz_sizeinbase(&r->right.m, 2) - (i64)r->right.k;
  const i64 max_k = (i64)prec - e;
  if (max_k < (i64)r->left.k + (i64)DYADIC_PROBE_MIN) return false;
  qk_scope_open();
  bz_t w;
  mpz_init(&w);
  mpz_sub(&w, &r->right.m, &r->left.m);
  binrat_t t;
  binrat_init(&t);
  const bool found = mpz_cmp_ui(&w, 1) == 0 &&
                     short_dyadic_root(&t, Q, r->side == -1 ? -1 : 1, &r->left, &r->right, known_left_sign(r),
                                       (u64)max_k, dyadic_probe_bits((u64)prec), seed, seed_err);
  if (found) {
    /* the left end of t's cell at kt - 1 against c's there */
    mpz_fdiv_q_2exp(&w, &t.m, 1);
    bz_t c;
    mpz_init(&c);
    mpz_mul_2exp(&c, &r->left.m, (u64)(t.k - 1 - r->left.k));
    if (mpz_cmp(&w, &c) != 0) r->sign_left = -r->sign_right;
    binrat_set_c(&r->left, &t);
    binrat_set_c(&r->right, &t);
  }
  bfr_set_root(seed);
  rn_bz_set_root(r);
  qk_scope_close();
  return found;
}

/* refine_root_exact bisects r while this holds: its relative width is
 * above 2^-(prec+1), or its left end is a root (sign 0), the root before
 * r's, which the closed interval that the boxes and the engine read would
 * hold too. Each move of the left end sets its sign, never to 0. */
bool refine_open(const rn_bz *r, u32 prec) {
  return test_prec_root_exact(r, prec) || (r->sign_left == 0 && !rn_bz_is_point(r));
}

/* refine_root_exact with the polynomial's exact sign sign(x) at x, read
 * at r's side, after fast(step), which may narrow r first, step() being
 * one bisection. */
template <class Sign, class Fast>
void refine_exact_with(rn_bz *r, u32 prec, Sign sign, Fast fast) {
  /* The end signs are exact: only 0 is a root, and 2 (not decided) is
   * evaluated. */
  if (r->sign_left == 2 && !rn_bz_is_point(r)) r->sign_left = sign(&r->left);
  /* Each bisection leaves its record where its scope closed: collected
   * here at each step, a few copies of it stay, not one a step. */
  qk_scope_open();
  auto step = [&] {
    dichot_with(r, sign);
    rn_bz_set_root(r);
    qk_scope_collect();
  };
  fast(step);
  /* the exact bisection: the fallback, and the steps the jumps leave to
   * a left end still at a root */
  while (refine_open(r, prec)) step();
  rn_bz_set_root(r);
  qk_scope_close();
}

}  // namespace

i32 refine_root_exact(rn_bz *r, u32 prec, const dup_bz *Q) {
  auto sign = [&](const binrat_t *x) { return sign_eval_horner_binrat_bz(Q, x, (i32)r->side); };
  refine_exact_with(r, prec, sign, [&](auto step) {
    if (!qk_tune.isole_fast_refine) return;
    /* plain steps while r holds 0 inside: the jumps start from an end at
     * 0 or from ends of one sign */
    while (refine_open(r, prec) && !rn_bz_is_point(r) && mpz_sgn(&r->left.m) * mpz_sgn(&r->right.m) < 0)
      step();
    /* the step after the search moves the left end, where the prediction
     * can start */
    if (refine_open(r, prec) && dichot_from_end(r, Q)) dichot_rn_bz(r, Q);
    /* ends of one sign: a root that is a binary rational at once, the
     * jump to the last cell, or, when the approximation cannot tell that
     * cell, the steered bisections */
    if (refine_open(r, prec) && steerable(r, prec)) {
      /* the probe's last approximation starts the jump's */
      mpfr_t seed;
      mpfr_init2(seed, 64);
      long seed_err = 1;
      if (!exact_binary_root(r, prec, Q, seed, &seed_err) && !jump_root(r, prec, Q, seed, seed_err))
        refine_root_predicted(r, prec, Q);
    }
  });
  return 0;
}

void refine_root_exact_sup(rn_bz *r, u32 prec, const sup_bz *P) {
  refine_exact_with(
      r, prec, [&](const binrat_t *x) { return sup_bz_sign_binrat(P, x, (i32)r->side); }, [](auto) {});
}

void refine_list_root_exact(list_rn_bz *L, u32 prec, const dup_bz *Q) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) refine_root_exact(n->elt, prec, Q);
}

void refine_list_root_exact_ori(list_rn_bz *L, u32 prec, const dup_bz *Q) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next)
    while (test_prec_root_exact(n->elt, prec)) dichot_rn_bz(n->elt, Q);
}

/* -------------------------------------------------------- intervals */

void ibfr_renorm(const ibfr_t *I) {
  if (alg_verb > 1) {
    qk_scope_open();
    mpfr_t w;
    mpfr_init2(w, mpfi_get_prec(I));
    mpfi_diam_abs(w, I);
    long e = mpfr_zero_p(w) || !mpfr_number_p(w) ? 0 : (long)mpfr_get_exp(w);
    QK_OUTFILE(QK_STDERR, "\n Prec isolation : %d\n", (int)e);
    qk_scope_close();
  }
  if (alg_verb > 0) ibfr_out(I, stderr);
}

void rafine_dichot_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P) {
  mpfr_prec_t p0 = bfr_prec_save();
  QK_TRACE(1, "\n Enter %d \n", (int)prec);
  qk_scope_open();
  ibfr_set_precision(63);
  dup_ibfr D;
  dup_bz_to_dup_ibfr(&D, P);
  auto sign_at = [&](const binrat_t *mid) -> i32 {
    for (;;) {
      ibfr_t X;
      ibfr_init_binrat_scaled(&X, mid, B, r->side);
      i32 s = horner_2(&X, &D);
      if (s != 2) return s;
      ibfr_reset_erreurArith();
      i64 p = (i64)mpfr_get_default_prec();
      QK_TRACE(1, "\n ERROR ARITH %d %d %d\n", (int)p, (int)mid->k, (int)s);
      /* At the cap the evaluation is as good as it gets: stop refining. */
      if (p >= (i64)QK_USP_PREC_CAP) return 2;
      ibfr_set_precision(qk_usp_next_prec(p));
      dup_bz_to_dup_ibfr(&D, P);
    }
  };
  rafine_dichot(r, B, prec, sign_at);
  rn_bz_set_root(r);
  qk_scope_close();
  bfr_prec_restore(p0);
}

void rafine_dichot_3(rn_bz *r, u32 B, u32 prec, const dup_ibfr *D) {
  QK_TRACE(1, "\n Enter %d \n", (int)prec);
  qk_scope_open();
  auto sign_at = [&](const binrat_t *mid) -> i32 {
    ibfr_t X;
    ibfr_init_binrat_scaled(&X, mid, B, r->side);
    i32 s = horner_2(&X, D);
    if (s == 2) ibfr_reset_erreurArith();
    return s;
  };
  rafine_dichot(r, B, prec, sign_at);
  rn_bz_set_root(r);
  qk_scope_close();
}

void rafine_newton(rn_bz *r, u32 B, u32 prec, const dup_bz *P) {
  mpfr_prec_t p0 = bfr_prec_save();
  QK_TRACE(1, "\n Enter rafine %d \n", (int)prec);
  qk_scope_open();
  i64 q = 2 * (i64)prec - 1;
  if (q > (i64)QK_USP_PREC_CAP) q = QK_USP_PREC_CAP;
  if (q < MPFR_PREC_MIN) q = MPFR_PREC_MIN;
  ibfr_set_precision((u32)q);
  dup_ibfr D, D1;
  dup_bz_to_dup_ibfr(&D, P);
  dup_ibfr_init_d(&D1, D.dim > 0 ? (u32)(D.dim - 1) : 0);
  dup_ibfr_diff(&D1, &D);
  ibfr_t X, L, M, V, W, N;
  ibfr_init_binrat_scaled(&L, &r->left, B, r->side);
  ibfr_init_binrat_scaled(&X, &r->right, B, r->side);
  mpfi_union(&X, &X, &L);
  ibfr_init(&M);
  ibfr_init(&N);
  mpfr_t m, w0, w1;
  mpfr_init(m);
  mpfr_init(w0);
  mpfr_init(w1);
  for (int step = 0; step < 1000; step++) {
    mpfi_mid(m, &X);
    mpfi_set_fr(&M, m);
    ibfr_reset_erreurArith();
    i32 s = horner_2(&M, &D);
    if (s == 0) {
      QK_OUTFILE(QK_STDERR, "\nZERO !!!! (%d)\n", step);
      mpfi_set(&X, &M);
      break;
    }
    /* N := M - D(M)/D'(X), intersected with X */
    horner_1(&V, &M, &D);
    horner_1(&W, &X, &D1);
    mpfi_div(&N, &V, &W);
    mpfi_sub(&N, &M, &N);
    mpfi_diam_abs(w0, &X);
    if (mpfi_intersect(&N, &N, &X) != 0 || mpfi_is_empty(&N)) mpfi_set(&N, &X);
    mpfi_diam_abs(w1, &N);
    if (mpfr_cmp(w1, w0) >= 0) {
      QK_OUTFILE(QK_STDERR, "\nPrecision decroit (%d)\n", step);
      break;
    }
    mpfi_set(&X, &N);
  }
  ibfr_reset_erreurArith();
  ibfr_renorm(&X);
  qk_scope_close();
  bfr_prec_restore(p0);
}

i32 refine_int(rn_bz *r, sup_ibfr *PI) {
  if (rn_bz_is_point(r)) return 1;
  binrat_t m;
  binrat_midle(&m, &r->left, &r->right);
  ibfr_t x, e;
  mpfi_init(&x);
  mpfi_set_z(&x, &m.m);
  mpfi_div_2ui(&x, &x, m.k);
  if (r->side < 0) mpfi_neg(&x, &x);
  eval_sup_ibfr(&e, PI, &x);
  i32 s = ibfr_sign(&e);
  if (s == r->sign_left) {
    binrat_set_c(&r->left, &m);
    rn_bz_normalize(r);
    return 0;
  }
  if (s == r->sign_right) {
    binrat_set_c(&r->right, &m);
    rn_bz_normalize(r);
    return 0;
  }
  return 1;
}

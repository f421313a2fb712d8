/* Certified refinement of simple real roots and evaluation at them. */
#include "qk3_refine.h"

#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "../runtime/qk_bits.h"
#include "../runtime/qk_checked.h"
#include "../runtime/qk_horner.h"
#include "../runtime/qkfail.h"

#define SRC "qk3_refine"

namespace {

inline void heap0_open() { qkgc_mark_heap(0); }
inline void heap0_close() {
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
}

inline bool is_point(mpfi_srcptr I) { return mpfr_equal_p(&I->left, &I->right) != 0; }

array_mz mz_derivative(const __mpz_struct *f, i32 d) {
  array_mz r = array_mz_zeros(d, 0);
  _i_qk3_up_mz_diff(r, f, d);
  return r;
}

[[noreturn]] void refine_fail(const char *why);

/* Working precisions and bit counts stay within this limb multiple, so
 * that one of them plus a limb or a bit still fits an i32. */
const i64 PREC_LIMIT = (i64)INT32_MAX - 127;

/* want, a precision or a bit count summed in 64 bits, as an i32; past the
 * limit the refinement fails rather than wrap. */
i32 prec_fits(i64 want) {
  if (want > PREC_LIMIT || want < -PREC_LIMIT) refine_fail("a working precision passes the engine's limit");
  return (i32)want;
}

/* The same rounded up to a limb multiple: a working precision. */
i32 prec_limbs(i64 want) { return qk3_ru64(prec_fits(want)); }

/* The largest of the two precisions, rounded up to a limb multiple. */
i32 work_prec(i64 prec, mpfi_srcptr I) {
  i64 p = (i64)mpfi_get_prec(I);
  return prec_limbs(prec > p ? prec : p);
}

/* K = a certified Lipschitz constant of f' on I: the magnitude of f''
 * over I in interval arithmetic. The quotient width(f'(I)) / width(I)
 * is only a slope of f' and may fall below sup |f''| on I. */
void lipschitz_fp(mpfi_ptr K, mpfi_srcptr I, const __mpz_struct *fp, i32 dp) {
  mpfi_t W;
  mpfi_init2(W, mpfi_get_prec(K));
  mpfr_t w;
  mpfr_init2(w, mpfi_get_prec(K));
  mpfr_sub(w, &I->right, &I->left, MPFR_RNDD);
  QK3_ASSERT(SRC, mpfr_sgn(w) >= 0); /* "mpfi_sign(abs_D)!=2" */
  if (dp < 1) {
    mpfi_set_ui(K, 0);
    return;
  }
  array_mz f2 = mz_derivative(fp, dp);
  eval_up_mpfi_mpfi_sign(W, I, f2, dp - 1);
  mpfi_mag(w, W);
  mpfi_set_fr(K, w);
}

/* Whether the ball of centre left(X) and radius r lies inside I: the
 * Lipschitz constant only holds on I. */
bool ball_inside(mpfi_srcptr X, mpfr_srcptr r, mpfi_srcptr I, i32 prec) {
  mpfr_t t;
  mpfr_init2(t, prec + 64);
  mpfr_sub(t, &X->left, r, MPFR_RNDD);
  bool ok = mpfr_cmp(t, &I->left) >= 0;
  mpfr_add(t, &X->left, r, MPFR_RNDU);
  return ok && mpfr_cmp(t, &I->right) <= 0;
}

/* gamma = 1 / f'(x), eta = f(x) gamma at precision prec. */
void newton_terms(mpfi_ptr eta, mpfi_ptr gamma, mpfi_srcptr x, const __mpz_struct *f, i32 d,
                  const __mpz_struct *fp, i32 prec) {
  mpfi_set_prec(eta, prec);
  mpfi_set_prec(gamma, prec);
  eval_up_mpfi_mpfi_sign(gamma, x, fp, d - 1);
  mpfi_inv(gamma, gamma);
  eval_up_mpfi_mpfi_sign(eta, x, f, d);
  mpfi_mul(eta, eta, gamma);
}

void set_linear_root(mpfi_ptr I, const __mpz_struct *f, i32 prec) {
  mpfi_set_prec(I, prec);
  mpfi_set_z(I, &f[0]);
  mpfi_div_z(I, I, &f[1]);
  mpfi_neg(I, I);
}

/* I, an isolating interval of a simple root of f, refined to at least
 * target correct bits (signs at its ends found exactly). */
void refine_to(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target) {
  if (is_point(I) || true_prec_mpfi(I) >= target) return;
  i32 p = 64;
  i32 sL = eval_sign_up_mpfr_dynprec(&I->left, f, d, &p);
  i32 sR = eval_sign_up_mpfr_dynprec(&I->right, f, d, &p);
  refine_isol(I, f, d, target, &p, sL, sR);
}

/* V := g over I at V's precision by the mean value form g(m) + g'(I)
 * (I - m), m the midpoint: the width of I costs |g'| times it, not what
 * Horner's scheme over an interval adds. g' is evaluated past its
 * rounding loss, at most loss bits. */
void eval_mean_value(mpfi_ptr V, mpfi_srcptr I, const __mpz_struct *g, i32 dg, i64 loss) {
  if (dg < 1 || is_point(I)) {
    eval_up_mpfi_mpfi_sign(V, I, g, dg);
    return;
  }
  mpfi_t X;
  mpfi_init2(X, 64);
  midpoint_mpfi_mpfi(X, I);
  heap0_open();
  qk_centered_form(V, I, &X->left, g, (u64)dg, prec_limbs(loss + 128), nullptr);
  heap0_close();
}

/* A refinement that cannot succeed: the message, then the engine's
 * recovery. */
[[noreturn]] void refine_fail(const char *why) {
  QK3_OUT_ERROR("\nqk3_refine: %s\n", why);
  qk3_fail();
}

/* Bits past the target after which bisection gives up on I: 12 times
 * the root separation bound of f, room to keep the roots of f' out of I
 * as well, and 256 bits for the smallest f. */
i32 bisection_slack(const __mpz_struct *f, i32 d) {
  const u64 deg = d > 0 ? (u64)d : 0;
  i64 b = qk_i64_sat_add(qk_i64_sat_mul(12, qk_root_sep_bits(deg, array_mz_max_bits(f, d))), 256);
  return b > (1 << 28) ? (1 << 28) : (i32)b;
}

/* Bits that decide the value of g at a root of f, once known not to be 0:
 * 12 times the bound on its distance from 0, and 256 bits. */
i64 value_slack(const __mpz_struct *f, i32 d, const __mpz_struct *g, i32 dg) {
  const u64 df = d > 0 ? (u64)d : 0, dv = dg > 0 ? (u64)dg : 0;
  const i64 v = qk_root_value_bits(df, array_mz_max_bits(f, d), dv, array_mz_max_bits(g, dg));
  return qk_i64_sat_add(qk_i64_sat_mul(12, v), 256);
}

/* GMP's functions of the caller saved, the engine's installed. */
void engine_gmp_push() {
  qkgc_mark_heap(0);
  mp_get_memory_functions(&qk3_gmp_usr_alloc, &qk3_gmp_usr_realloc, &qk3_gmp_usr_free);
  mp_set_memory_functions(qk3_gmp_alloc, qk3_gmp_realloc, qk3_gmp_free);
}

/* A result number kept outside the heaps while the engine's scope closes. */
struct staged_fr {
  __mpfr_struct x;
  void *mem;
};

void stage(staged_fr *s, mpfr_srcptr v) {
  mpfr_prec_t p = mpfr_get_prec(v);
  s->mem = malloc(mpfr_custom_get_size(p));
  if (s->mem == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  mpfr_custom_init(s->mem, p);
  mpfr_custom_init_set(&s->x, MPFR_NAN_KIND, 0, p, s->mem);
  mpfr_set(&s->x, v, MPFR_RNDN);
}

/* n intervals staged into 2n numbers. */
staged_fr *stage_intervals(mpfi_srcptr *v, i32 n) {
  staged_fr *s = (staged_fr *)malloc((size_t)(2 * n + 1) * sizeof(staged_fr));
  if (s == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  for (i32 i = 0; i < n; i++) {
    stage(&s[2 * i], &v[i]->left);
    stage(&s[2 * i + 1], &v[i]->right);
  }
  return s;
}

/* Closes the engine's scope, gives GMP back to the caller and copies the
 * staged intervals into the caller's (made again at their precision). */
void engine_gmp_pop(staged_fr *s, mpfi_ptr *out, i32 n) {
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  mp_set_memory_functions(qk3_gmp_usr_alloc, qk3_gmp_usr_realloc, qk3_gmp_usr_free);
  for (i32 i = 0; i < n; i++) {
    mpfr_prec_t p = mpfr_get_prec(&s[2 * i].x);
    if (mpfr_get_prec(&s[2 * i + 1].x) > p) p = mpfr_get_prec(&s[2 * i + 1].x);
    mpfi_set_prec(out[i], p);
    mpfr_set(&out[i]->left, &s[2 * i].x, MPFR_RNDD);
    mpfr_set(&out[i]->right, &s[2 * i + 1].x, MPFR_RNDU);
  }
  for (i32 i = 0; i < 2 * n; i++) free(s[i].mem);
  free(s);
}

mpfi_ptr mif_copy(mpfi_srcptr I) {
  mpfi_ptr c = (mpfi_ptr)qkgc_alloc(sizeof(__mpfi_struct), 0);
  mpfi_init2(c, mpfi_get_prec(I));
  mpfi_set(c, I);
  return c;
}

}  // namespace

/* ------------------------------------------------ registration, output */

void mpfr_set_root(mpfr_ptr x) {
  if (x->_mpfr_d == NULL) return;
  mp_size_t n = ((const mp_size_t *)x->_mpfr_d)[-1];
  if (n <= 0) return;
  qkgc_set_object(0, &x->_mpfr_d, (u32)((u64)n * sizeof(mp_limb_t)), (u32)sizeof(mp_size_t));
}

void mif_set_root(mpfi_ptr I, i32 h) {
  __mpfr_struct *ends[2] = {&I->left, &I->right};
  for (__mpfr_struct *x : ends) {
    if (x->_mpfr_d == NULL) continue;
    mp_size_t n = ((const mp_size_t *)x->_mpfr_d)[-1];
    if (n > 0) qkgc_set_object(h, &x->_mpfr_d, (u32)((u64)n * sizeof(mp_limb_t)), (u32)sizeof(mp_size_t));
  }
}

void mpfi_set_root(mpfi_ptr I) { mif_set_root(I, 0); }

static void fr_out(mpfr_srcptr x) {
  mpz_t m;
  mpz_init(m);
  long e = 0;
  if (mpfr_regular_p(x)) e = (long)mpfr_get_z_2exp(m, x);
  char *t = mpz_get_str(NULL, 10, m);
  QK3_OUT("%s*2^(%ld)", t, e);
  void (*release)(void *, size_t);
  mp_get_memory_functions(NULL, NULL, &release);
  release(t, strlen(t) + 1);
  mpz_clear(m);
}

void mif_out(mpfi_srcptr I) {
  QK3_OUT("[");
  fr_out(&I->left);
  QK3_OUT(",");
  fr_out(&I->right);
  QK3_OUT("]");
}

void out_qk3_u_pol(const __mpz_struct *f, i32 d) {
  for (i32 i = d; i >= 0; i--) {
    char *t = mpz_get_str(NULL, 10, &f[i]);
    QK3_OUT("%s%s*X^%d", mpz_sgn(&f[i]) >= 0 ? "+" : "", t, i);
    void (*release)(void *, size_t);
    mp_get_memory_functions(NULL, NULL, &release);
    release(t, strlen(t) + 1);
  }
}

/* ---------------------------------------------------------- evaluation */

i32 mpfi_sign(mpfi_srcptr I) {
  int l = mpfr_sgn(&I->left), r = mpfr_sgn(&I->right);
  if (l > 0 && r > 0) return 1;
  if (l < 0 && r < 0) return -1;
  if (l == 0 && r == 0) return 0;
  mpfi_set_error(1);
  return 2;
}

i32 eval_up_mpfi_mpfi_sign(mpfi_ptr V, mpfi_srcptr X, const __mpz_struct *f, i32 d) {
  heap0_open();
  if (d < 0)
    mpfi_set_ui(V, 0);
  else
    qk_horner_mpfi(V, X, f, (u64)d, nullptr);
  heap0_close();
  return mpfi_sign(V);
}

/* A precision at which Horner's scheme on f at x is exact. With
 * x = m 2^e, |m| < 2^q, |x| < 2^E, every partial value is a multiple of
 * 2^(d min(0, e)) below 2^(tau + bits(d + 1) + d max(0, E)) in magnitude. */
static i64 exact_eval_prec(mpfr_srcptr x, const __mpz_struct *f, i32 d) {
  if (!mpfr_regular_p(x) || d <= 0) return 64;
  i64 E = (i64)mpfr_get_exp(x), e = E - (i64)mpfr_get_prec(x);
  i64 tau = (i64)array_mz_max_bits(f, d);
  i64 span = qk_i64_sat_add(tau + (i64)qk_log2_up((u64)d + 2) + 1,
                            qk_i64_sat_add(qk_i64_sat_mul(d, E > 0 ? E : 0), qk_i64_sat_mul(d, e < 0 ? -e : 0)));
  /* no working precision goes past the limit */
  return span >= PREC_LIMIT - 128 ? PREC_LIMIT : ((span + 1) / 64 + 1) * 64;
}

u64 qk3_exact_sign_evals = 0;

i32 eval_sign_up_mpfr_dynprec(mpfr_srcptr x, const __mpz_struct *f, i32 d, i32 *prec) {
  qk3_exact_sign_evals++;
  i32 p = prec_limbs(mpfr_get_prec(x));
  if (*prec >= p) p = qk3_ru64(*prec);
  const i64 exact = exact_eval_prec(x, f, d);
  if ((i64)p > exact) p = (i32)exact;
  heap0_open();
  /* Horner's scheme rounded to nearest with its error bound (p >= 64 and
   * d < 2^31 keep the bound's condition) */
  const u64 n = d > 0 ? (u64)d : 0;
  mpfr_t v, sum;
  mpfr_init2(v, p);
  mpfr_init2(sum, 64);
  if (d >= 0)
    qk_horner_abs_sum(sum, f, n, x);
  else
    mpfr_set_ui(sum, 0, MPFR_RNDU);
  i32 s;
  for (;;) {
    if (d >= 0)
      qk_horner_nearest(v, f, n, x, nullptr);
    else
      mpfr_set_ui(v, 0, MPFR_RNDN);
    /* At a dyadic point the evaluation is exact from the precision
     * exact_eval_prec on: the growth stops there. */
    if ((i64)p >= exact) {
      s = mpfr_sgn(v);
      break;
    }
    mpfr_t e;
    mpfr_init2(e, 64);
    qk_horner_error_bound(e, sum, n, p);
    const bool decided = mpfr_cmpabs(v, e) > 0;
    mpfr_clear(e);
    if (decided) {
      s = mpfr_sgn(v);
      break;
    }
    p += 64;
    if ((i64)p > exact) p = (i32)exact;
    mpfr_set_prec(v, p);
  }
  heap0_close();
  *prec = p;
  QK3_OUT_INFO(2, "/dyneval(%d)/", p);
  return s;
}

void midpoint_mpfi_mpfi(mpfi_ptr X, mpfi_srcptr I) {
  mpfr_prec_t p = mpfi_get_prec(I) + 1;
  mpfr_t m;
  mpfr_init2(m, p);
  mpfr_add(m, &I->left, &I->right, MPFR_RNDN);
  mpfr_div_2ui(m, m, 1, MPFR_RNDN);
  mpfi_set_prec(X, p);
  mpfi_interv_fr(X, m, m);
  mpfr_clear(m);
}

i32 true_prec_mpfi(mpfi_srcptr I) {
  mpfr_prec_t p = mpfi_get_prec(I);
  mpfr_t w, s;
  mpfr_init2(w, p);
  mpfr_init2(s, p);
  mpfr_sub(w, &I->right, &I->left, MPFR_RNDU);
  i64 r;
  if (mpfr_zero_p(w)) {
    r = p;
  } else {
    int l = mpfr_sgn(&I->left), g = mpfr_sgn(&I->right);
    if ((l > 0 && g > 0) || (l < 0 && g < 0)) {
      /* |right + left| rounded towards 0, so the relative width is an upper bound */
      mpfr_add(s, &I->left, &I->right, l > 0 ? MPFR_RNDD : MPFR_RNDU);
      mpfr_abs(s, s, MPFR_RNDN);
      mpfr_div(w, w, s, MPFR_RNDU);
    }
    mpfr_abs(w, w, MPFR_RNDN);
    /* an infinite or undefined width holds no correct bit */
    r = mpfr_regular_p(w) ? -(i64)mpfr_get_exp(w) : -PREC_LIMIT;
  }
  mpfr_clear(w);
  mpfr_clear(s);
  return (i32)(r > PREC_LIMIT ? PREC_LIMIT : r < -PREC_LIMIT ? -PREC_LIMIT : r);
}

i32 error_mantissa_ibfr(mpfi_srcptr I) {
  i64 e = (i64)mpfi_get_prec(I) - true_prec_mpfi(I);
  return (i32)(e > INT32_MAX ? INT32_MAX : e);
}

i32 error_mantissa_ibfr2(mpfi_srcptr I) {
  if (mpfr_sgn(&I->left) * mpfr_sgn(&I->right) < 0) {
    fprintf(stderr, "\n Zero inside : %d %d", (int)mpfr_get_exp(&I->left), (int)mpfr_get_exp(&I->right));
    fprintf(stderr, "(%d)", (int)mpfi_get_prec(I));
  }
  mpz_t a, b;
  mpz_init(a);
  mpz_init(b);
  long ea = mpfr_regular_p(&I->left) ? (long)mpfr_get_z_2exp(a, &I->left) : 0;
  long eb = mpfr_regular_p(&I->right) ? (long)mpfr_get_z_2exp(b, &I->right) : 0;
  if (mpz_sgn(a) == 0) ea = eb;
  if (mpz_sgn(b) == 0) eb = ea;
  if (ea > eb) mpz_mul_2exp(a, a, (mp_bitcnt_t)(ea - eb));
  if (eb > ea) mpz_mul_2exp(b, b, (mp_bitcnt_t)(eb - ea));
  mpz_sub(b, b, a);
  i32 r = mpz_sgn(b) == 0 ? 0 : (i32)mpz_sizeinbase(b, 2);
  mpz_clear(a);
  mpz_clear(b);
  return r;
}

/* ---------------------------------------------------- refinement steps */

namespace {

/* Bits that Horner's scheme on f loses at a point x: those of the
 * largest term against the value, sum |f_i| |x|^i <= 2^(tau + bits(d+1)
 * + d max(0, E)) for |x| < 2^E. */
i64 horner_loss_bits(mpfi_srcptr I, const __mpz_struct *f, i32 d) {
  i64 E = 0;
  for (mpfr_srcptr e : {&I->left, &I->right})
    if (mpfr_regular_p(e) && (i64)mpfr_get_exp(e) > E) E = (i64)mpfr_get_exp(e);
  const i64 n = d > 0 ? d : 0;
  return qk_i64_sat_add((i64)array_mz_max_bits(f, d) + (i64)qk_log2_up((u64)n + 2),
                        qk_i64_sat_mul(n, E));
}

/* The refinement of an isolating interval I of f: the exact signs of f
 * at its ends, sL and sR, are known, and every move of an end is decided
 * by the exact sign of f at the new end, so I holds the root it held. */
struct bracket {
  mpfi_ptr I;
  const __mpz_struct *f;
  i32 d, sL, sR;
  /* in/out: the precision that decided the exact signs */
  i32 *prec;
};

bool reached(const bracket &B, i32 target) { return is_point(B.I) || true_prec_mpfi(B.I) >= target; }

/* I cut at x, a point of I, by the exact sign s of f there (the
 * evaluation starting at p bits): I keeps the part where f changes sign,
 * the point x where f vanishes. Returns s. */
i32 cut(bracket &B, mpfr_srcptr x, i32 p) {
  const i32 s = eval_sign_up_mpfr_dynprec(x, B.f, B.d, &p);
  if (*B.prec < p) *B.prec = p;
  if (s == 0)
    mpfi_interv_fr(B.I, x, x);
  else if (s == B.sR || (s != B.sL && B.sL != 0))
    mpfr_set(&B.I->right, x, MPFR_RNDU);
  else
    mpfr_set(&B.I->left, x, MPFR_RNDD);
  return s;
}

/* The bisection step: I cut at its midpoint (rounded up at I's
 * precision); false when its ends are adjacent at that precision. */
bool halve(bracket &B) {
  mpfr_t m;
  mpfr_init2(m, mpfi_get_prec(B.I));
  mpfr_add(m, &B.I->left, &B.I->right, MPFR_RNDU);
  mpfr_div_2ui(m, m, 1, MPFR_RNDU);
  const bool moves = !mpfr_equal_p(m, &B.I->left) && !mpfr_equal_p(m, &B.I->right);
  if (moves) cut(B, m, *B.prec);
  mpfr_clear(m);
  return moves;
}

/* The derivative phase refines by this many bits at a time. */
const i32 DERIV_STEP_BITS = 64;

/* Newton's iterate carries twice the bits already certain, and these. */
const i64 ITERATE_SPARE_BITS = 128;
/* f at the iterate: past Horner's loss and the condition, these bits. */
const i64 VALUE_SPARE_BITS = 64;
/* f' at the iterate: to the bits already certain, past the loss and the
 * condition, these: its error moves the iterate by no more than the
 * step squared. */
const i64 SLOPE_SPARE_BITS = 128;
/* The bracket around an iterate is never narrower than |x|
 * 2^-(target + TARGET_SPARE_BITS): one more step reaches the target. */
const long TARGET_SPARE_BITS = 3;
/* Near the root the error of the next iterate is about M e^2 (e the
 * step, M = |f'' / 2 f'| read off the last two steps); the bracket takes
 * 2^ERROR_MARGIN_LOG2 times that. */
const unsigned long ERROR_MARGIN_LOG2 = 2;

/* The working numbers of Newton's iteration inside a bracket. */
struct newton_run {
  bracket *B;
  array_mz fp;
  i64 loss;    /* Horner's loss on f over I */
  i32 target, P;
  mpfr_t x;    /* the iterate */
  mpfr_t step; /* the last step, |f(x) / f'(x)| */
  mpfr_t prev; /* the step before it, while the steps keep the root */
  bool have_prev;
  mpfr_t v, dv, sp, l, r, w;
};

/* The precision of an iterate of a bracket with c certain bits. */
i32 iterate_prec(const newton_run &N, i64 c) {
  const i64 q = 2 * (c > 0 ? c : 0) + ITERATE_SPARE_BITS;
  return prec_limbs(q < N.P ? q : N.P);
}

/* The iterate := the midpoint of I, at the bracket's precision. */
void restart_at_midpoint(newton_run &N) {
  mpfi_srcptr I = N.B->I;
  mpfr_set_prec(N.x, N.P);
  mpfr_add(N.x, &I->left, &I->right, MPFR_RNDN);
  mpfr_div_2ui(N.x, N.x, 1, MPFR_RNDN);
}

enum step_end { STEP_NONE, STEP_ROOT, STEP_MADE };

/* One Newton step from the iterate rounded to q bits: x := x - f(x) /
 * f'(x), step := its length; *wq := the precision f took. The step must
 * end strictly inside I. An iterate where f vanishes becomes the point
 * I. */
step_end newton_step(newton_run &N, i32 q, i32 *wq) {
  bracket &B = *N.B;
  const i64 c = true_prec_mpfi(B.I);
  mpfr_prec_round(N.x, q, MPFR_RNDN);
  /* f' at x to 64 bits first: near a close root it is far below its
   * terms, and f(x) / f'(x) then needs as many more bits (the
   * condition) for the iterate to keep its q bits */
  mpfr_set_prec(N.dv, 64);
  qk_horner_nearest(N.dv, N.fp, (u64)B.d - 1, N.x, nullptr);
  qk_horner_abs_sum(N.sp, N.fp, (u64)B.d - 1, N.x);
  i64 cond = (i64)q;
  if (mpfr_regular_p(N.dv) && mpfr_regular_p(N.sp)) {
    cond = (i64)mpfr_get_exp(N.sp) - (i64)mpfr_get_exp(N.dv);
    if (cond < 0) cond = 0;
  }
  *wq = prec_limbs(qk_i64_sat_add((i64)q + N.loss + VALUE_SPARE_BITS, cond));
  mpfr_set_prec(N.v, *wq);
  qk_horner_nearest(N.v, B.f, (u64)B.d, N.x, nullptr);
  if (mpfr_zero_p(N.v)) {
    if (mpfr_cmp(N.x, &B.I->left) <= 0 || mpfr_cmp(N.x, &B.I->right) >= 0) return STEP_NONE;
    /* the exact sign says whether x is the root; else the bracket is cut */
    return cut(B, N.x, *wq) == 0 ? STEP_ROOT : STEP_NONE;
  }
  const i64 wd = qk_i64_sat_add((c > 0 ? c : 0) + N.loss + SLOPE_SPARE_BITS, cond);
  mpfr_set_prec(N.dv, prec_limbs(wd < *wq ? wd : *wq));
  qk_horner_nearest(N.dv, N.fp, (u64)B.d - 1, N.x, nullptr);
  if (mpfr_zero_p(N.dv)) return STEP_NONE;
  mpfr_div(N.v, N.v, N.dv, MPFR_RNDN);
  mpfr_abs(N.step, N.v, MPFR_RNDU);
  mpfr_sub(N.x, N.x, N.v, MPFR_RNDN);
  if (mpfr_cmp(N.x, &B.I->left) <= 0 || mpfr_cmp(N.x, &B.I->right) >= 0) return STEP_NONE;
  return STEP_MADE;
}

/* The half width e of the bracket to try around the new iterate: about
 * M step^2 with margin, once two steps kept the root (the step itself
 * before), at least |x| 2^-(target + TARGET_SPARE_BITS). */
void bracket_radius(newton_run &N, mpfr_ptr e) {
  mpfr_set(e, N.step, MPFR_RNDU);
  if (N.have_prev && !mpfr_zero_p(N.prev)) {
    mpfr_t t;
    mpfr_init2(t, 64);
    mpfr_sqr(t, N.prev, MPFR_RNDD);
    mpfr_div(t, N.step, t, MPFR_RNDU);
    mpfr_mul(t, t, N.step, MPFR_RNDU);
    mpfr_mul(t, t, N.step, MPFR_RNDU);
    mpfr_mul_2ui(t, t, ERROR_MARGIN_LOG2, MPFR_RNDU);
    if (mpfr_cmp(t, e) < 0) mpfr_set(e, t, MPFR_RNDU);
    mpfr_clear(t);
  }
  mpfr_t floor;
  mpfr_init2(floor, 64);
  mpfr_abs(floor, N.x, MPFR_RNDD);
  mpfr_div_2si(floor, floor, (long)N.target + TARGET_SPARE_BITS, MPFR_RNDD);
  if (mpfr_cmp(e, floor) < 0) mpfr_set(e, floor, MPFR_RNDU);
  mpfr_clear(floor);
}

/* I narrowed to [x - e, x + e] (clipped to I) when f changes sign there,
 * by the exact signs at both new ends; true when both hold. A bracket
 * not at most half as wide as I is not tried. Either cut that misses
 * still moves an end of I. */
bool try_bracket(newton_run &N, mpfr_srcptr e, i32 q, i32 wq) {
  bracket &B = *N.B;
  mpfi_ptr I = B.I;
  mpfr_set_prec(N.l, q);
  mpfr_set_prec(N.r, q);
  mpfr_sub(N.l, N.x, e, MPFR_RNDD);
  mpfr_add(N.r, N.x, e, MPFR_RNDU);
  if (mpfr_cmp(N.l, &I->left) < 0) mpfr_set(N.l, &I->left, MPFR_RNDD);
  if (mpfr_cmp(N.r, &I->right) > 0) mpfr_set(N.r, &I->right, MPFR_RNDU);
  mpfr_sub(N.w, &I->right, &I->left, MPFR_RNDD);
  mpfr_div_2ui(N.w, N.w, 1, MPFR_RNDD);
  mpfr_t span;
  mpfr_init2(span, 64);
  mpfr_sub(span, N.r, N.l, MPFR_RNDU);
  const bool narrow = mpfr_cmp(span, N.w) <= 0;
  mpfr_clear(span);
  if (!narrow) return false;
  for (mpfr_srcptr end : {(mpfr_srcptr)N.l, (mpfr_srcptr)N.r}) {
    if (is_point(I)) return true;
    /* an end already at I's is known */
    if (mpfr_cmp(end, &I->left) > 0 && mpfr_cmp(end, &I->right) < 0) cut(B, end, wq);
  }
  return is_point(I) || (mpfr_equal_p(&I->left, N.l) && mpfr_equal_p(&I->right, N.r));
}

/* Newton's iterates inside the bracket B of precision P, whose ends have
 * opposite signs: near the root each step squares the width, at a
 * precision twice the bits already certain. A step that leaves I or a
 * bracket that misses the root halves I, as many times as misses came
 * in a row, and starts again from its midpoint. */
void newton_refine(bracket &B, i32 target, i32 P) {
  if (B.d < 2 || B.sL * B.sR != -1) return;
  newton_run N;
  N.B = &B;
  N.fp = mz_derivative(B.f, B.d);
  N.loss = horner_loss_bits(B.I, B.f, B.d);
  N.target = target;
  N.P = P;
  N.have_prev = false;
  mpfr_init2(N.x, 64);
  for (mpfr_ptr t : {N.step, N.prev, N.v, N.dv, N.sp, N.l, N.r, N.w}) mpfr_init2(t, 64);
  mpfr_t e;
  mpfr_init2(e, 64);
  restart_at_midpoint(N);
  i32 misses = 0;
  while (!reached(B, target)) {
    const i32 q = iterate_prec(N, true_prec_mpfi(B.I));
    i32 wq = q;
    const step_end s = newton_step(N, q, &wq);
    if (s == STEP_ROOT) {
      mpfi_interv_fr(B.I, N.x, N.x);
      break;
    }
    bool kept = false;
    if (s == STEP_MADE) {
      bracket_radius(N, e);
      kept = try_bracket(N, e, q, wq);
    }
    if (kept) {
      misses = 0;
      mpfr_set(N.prev, N.step, MPFR_RNDN);
      N.have_prev = true;
      continue;
    }
    N.have_prev = false;
    /* a first miss whose iterate stays inside I goes on from it: the
     * cuts moved I's ends towards it */
    if (++misses == 1 && s == STEP_MADE && mpfr_cmp(N.x, &B.I->left) > 0 && mpfr_cmp(N.x, &B.I->right) < 0)
      continue;
    for (i32 k = 1; k < misses && !reached(B, target); k++)
      if (!halve(B)) return;
    restart_at_midpoint(N);
  }
}

}  // namespace


i32 refine_isol(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target, i32 *prec, i32 sL, i32 sR) {
  i32 P = prec_limbs((i64)target + 1);
  if (P < mpfi_get_prec(I)) P = prec_limbs(mpfi_get_prec(I));
  if (P < 64) P = 64;
  heap0_open();
  if (!is_point(I)) {
    QK3_OUT_INFO(2, "\nRefine Isole : ");
    QK3_OUT_INFO(2, "/d(%d,%d,%d,%d)/", target, true_prec_mpfi(I), P, (i32)mpfi_get_prec(I));
    mpfi_round_prec(I, P);
    QK3_OUT_INFO(2, "->%d,%d", target, true_prec_mpfi(I));
    bracket B = {I, f, d, sL, sR, prec};
    newton_refine(B, target, P);
    while (!reached(B, target))
      if (!halve(B)) {
        /* adjacent ends: the interval needs more bits to be halved */
        P = prec_fits((i64)P + 64);
        mpfi_round_prec(I, P);
      }
  }
  if (is_point(I)) {
    QK3_OUT_INFO(2, "\nTry to refine an exact root : %d", true_prec_mpfi(I));
    if ((i32)mpfi_get_prec(I) < P) {
      mpfr_t r;
      mpfr_init2(r, mpfi_get_prec(I));
      mpfr_set(r, &I->left, MPFR_RNDN);
      mpfi_set_prec(I, P);
      mpfi_interv_fr(I, r, r);
    }
    QK3_OUT_INFO(2, "->%d", true_prec_mpfi(I));
  }
  mpfi_set_root(I);
  heap0_close();
  return true_prec_mpfi(I);
}

i32 _i_test_kanto(mpfr_ptr r0, mpfi_srcptr eta, mpfi_srcptr gamma, mpfi_srcptr K, mpfi_srcptr I, i32 prec,
                  i32 second) {
  heap0_open();
  mpfi_t ag, ae, h, c;
  mpfi_init2(ag, prec);
  mpfi_init2(ae, prec);
  mpfi_init2(h, prec);
  mpfi_init2(c, prec);
  mpfi_abs(ag, gamma);
  mpfi_abs(ae, eta);
  mpfi_mul(h, ag, ae);
  i32 res;
  if (mpfr_zero_p(&h->left) && mpfr_zero_p(&h->right)) {
    QK3_OUT_INFO(2, "Newton founded an exact root");
    mpfr_set_zero(r0, 1);
    res = 0;
  } else {
    mpfi_mul(h, h, K);
    mpfi_mul_2ui(h, h, 1);
    if (mpfr_cmp_ui(&h->right, 1) < 0) {
      /* b (1 - c) with b = 1 / (K |gamma|) and c = sqrt(1 - h) equals
       * 2 |eta| / (1 + c): the same radius without the cancellation in 1 - c */
      mpfi_ui_sub(c, 1, h);
      mpfi_sqrt(c, c);
      mpfi_add_ui(c, c, 1);
      mpfi_mul_2ui(h, ae, 1);
      mpfi_div(h, h, c);
      mpfr_set(r0, &h->right, MPFR_RNDU);
      res = 0;
      if (second) {
        mpfr_t diam;
        mpfr_init2(diam, prec);
        mpfr_sub(diam, &I->right, &I->left, MPFR_RNDU);
        if (mpfr_cmp(diam, &h->left) <= 0) {
          QK3_OUT_INFO(2, "Kantorovitch second condition not verified : ");
          res = 1;
        }
      }
    } else {
      QK3_OUT_INFO(2, "Kanto test : h>=1");
      res = 2;
    }
  }
  mpfr_set_root(r0);
  heap0_close();
  return res;
}

i32 test_kanto(mpfr_ptr r0, mpfi_srcptr X, mpfi_srcptr I, const __mpz_struct *f, i32 d, const __mpz_struct *fp,
               i32 prec, i32 second) {
  heap0_open();
  mpfi_t K, eta, gamma;
  mpfi_init2(K, prec);
  mpfi_init2(eta, prec);
  mpfi_init2(gamma, prec);
  lipschitz_fp(K, I, fp, d - 1);
  newton_terms(eta, gamma, X, f, d, fp, prec);
  i32 res = _i_test_kanto(r0, eta, gamma, K, I, prec, second);
  if (res == 0 && !ball_inside(X, r0, I, prec)) res = 2;
  QK3_OUT_INFO(2, "\n**************** Test Kanto : %d\n", res);
  mpfr_set_root(r0);
  heap0_close();
  return res;
}

i32 newton_mpfi(mpfi_ptr I, mpfr_ptr r0, mpfi_srcptr X, const __mpz_struct *f, i32 d, const __mpz_struct *fp,
                i32 prec, i32 second) {
  if (d <= 0) {
    mpfi_set_ui(I, 0);
    return 0;
  }
  if (d == 1) {
    set_linear_root(I, f, prec + 1);
    return 1;
  }
  heap0_open();
  mpfi_t S, K, x, eta, gamma, N;
  mpfi_init2(S, mpfi_get_prec(I));
  mpfi_set(S, I);
  mpfi_init2(K, prec);
  lipschitz_fp(K, S, fp, d - 1);
  mpfi_init2(x, mpfi_get_prec(X));
  mpfi_set(x, X);
  mpfi_init2(eta, prec);
  mpfi_init2(gamma, prec);
  mpfi_init2(N, prec);
  /* The ball of the last successful test: its centre with its radius. */
  mpfr_t c, rc, rprev, q;
  mpfr_init2(c, mpfi_get_prec(X) > prec ? mpfi_get_prec(X) : prec + 1);
  mpfr_init2(rc, prec);
  mpfr_init2(rprev, prec);
  mpfr_init2(q, prec);
  bool certified = false;
  for (i32 i = 0; i < 200; i++) {
    QK3_OUT_INFO(2, "{%d}", i);
    newton_terms(eta, gamma, x, f, d, fp, prec);
    mpfi_sub(N, x, eta);
    if (_i_test_kanto(r0, eta, gamma, K, S, prec, second) != 0 || !ball_inside(x, r0, S, prec)) break;
    mpfr_set_prec(c, mpfi_get_prec(x));
    mpfr_set(c, &x->left, MPFR_RNDN);
    mpfr_set(rc, r0, MPFR_RNDU);
    certified = true;
    if (mpfr_zero_p(r0)) break; /* x is the root */
    if (i > 0) {
      mpfr_div(q, rprev, r0, MPFR_RNDD);
      if (mpfr_cmp_ui(q, 2) < 0) break;
    }
    mpfr_set(rprev, r0, MPFR_RNDU);
    midpoint_mpfi_mpfi(x, N);
  }
  mpfi_set_prec(I, prec);
  mpfi_set(I, S);
  if (certified) {
    mpfr_t t;
    mpfr_init2(t, prec);
    mpfr_sub(t, c, rc, MPFR_RNDD);
    if (mpfr_cmp(t, &I->left) > 0) mpfr_set(&I->left, t, MPFR_RNDD);
    mpfr_add(t, c, rc, MPFR_RNDU);
    if (mpfr_cmp(t, &I->right) < 0) mpfr_set(&I->right, t, MPFR_RNDU);
    mpfr_set(r0, rc, MPFR_RNDU);
  }
  mpfi_set_root(I);
  mpfr_set_root(r0);
  heap0_close();
  return certified ? 1 : 0;
}

/* -------------------------------------------------------------- entries */

i32 _i_qk3_refine_u_root(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target, i32 force_deriv, i32 force_kanto) {
  if (!force_deriv && !force_kanto && true_prec_mpfi(I) >= target) return 0;
  heap0_open();
  array_mz fp = mz_derivative(f, d > 0 ? d : 0);
  if (is_point(I) || d < 2) {
    if (d <= 0) {
      mpfi_set_ui(I, 0);
    } else if (d == 1) {
      const i32 p = prec_limbs((i64)target + 1);
      QK3_OUT_INFO(1, "\n Polynomial of degree 1 %d", p);
      set_linear_root(I, f, p);
    } else {
      QK3_OUT_INFO(1, "\n Exact root - no refinement");
    }
  } else {
    QK3_OUT_INFO(1, "\n%d Initial error on root : %d (%d)\n", d, error_mantissa_ibfr(I), (i32)mpfi_get_prec(I));
    i32 sprec = 64;
    i32 sL = eval_sign_up_mpfr_dynprec(&I->left, f, d, &sprec);
    i32 sR = eval_sign_up_mpfr_dynprec(&I->right, f, d, &sprec);
    i32 cur = true_prec_mpfi(I);
    QK3_OUT_INFO(1, "\n\tSign eval : [%d,%d](%d,%d)\n", sL, sR, sprec, cur);
    /* one sign at both ends: no simple root to converge to, and the
     * phases below would bisect towards an end without end */
    if (sL == sR && sL != 0) refine_fail("the interval holds no sign change of the polynomial");
    const i64 cap = (i64)target + bisection_slack(f, d);
    /* An end where f vanishes is the one root of I: no ball around an
     * inner point would fit inside I. */
    if (sL == 0 || sR == 0) {
      mpfr_t r;
      mpfr_init2(r, mpfi_get_prec(I));
      mpfr_set(r, sL == 0 ? &I->left : &I->right, MPFR_RNDN);
      mpfi_set_prec(I, work_prec((i64)target + 1, I));
      mpfi_interv_fr(I, r, r);
    }
    /* derivative phase: f' of constant sign on I (the root is simple) */
    mpfi_t FP;
    mpfi_init2(FP, 64);
    while (!is_point(I) && (cur <= target || force_deriv || force_kanto)) {
      mpfi_set_prec(FP, work_prec(sprec, I));
      if (eval_up_mpfi_mpfi_sign(FP, I, fp, d - 1) != 2) break;
      if (cur > cap) refine_fail("f' keeps a root in the interval: the root is not simple");
      cur = prec_limbs(qk3_ru64(cur) + (i64)DERIV_STEP_BITS);
      refine_isol(I, f, d, cur, &sprec, sL, sR);
      QK3_OUT_INFO(1, "/rden([%d](%d))/\n", cur, sprec);
    }
    /* to the target: the exact signs at the bracket's ends keep the root
     * in it, so no Kantorovich certificate is needed before Newton */
    QK3_OUT_INFO(1, "\n Refine with Newton : %d %d\n", sprec, cur);
    if (!is_point(I) && true_prec_mpfi(I) <= target) {
      refine_isol(I, f, d, prec_fits((i64)target + 1), &sprec, sL, sR);
      QK3_OUT_INFO(1, "\nFinal error on root : error : %d , prec res : %d, prec arith %d \n", error_mantissa_ibfr(I),
                   (i32)mpfi_get_prec(I), sprec);
    }
  }
  mpfi_set_root(I);
  heap0_close();
  return 0;
}

i32 _i_qk3_refine_up_val(mpfi_ptr V, mpfi_ptr I, const __mpz_struct *f, i32 d, const __mpz_struct *g, i32 dg,
                         i32 target) {
  i32 P = qk3_ru64(work_prec(true_prec_mpfi(I), I));
  /* Past this precision the value cannot be missing bits: at a point the
   * evaluation is exact, elsewhere the root is refined as far. */
  const i64 cap = qk_i64_sat_mul(2, qk_i64_sat_add((i64)P + target + (is_point(I) ? exact_eval_prec(&I->left, g, dg) : 0),
                                                   value_slack(f, d, g, dg)));
  heap0_open();
  mpfi_set_prec(V, P);
  eval_up_mpfi_mpfi_sign(V, I, g, dg);
  i32 t = true_prec_mpfi(V);
  if (is_point(I)) {
    QK3_OUT_INFO(1, "\n Eval pol on exact root %d: ", P);
    QK3_OUT_INFO(1, "\n Eval done");
    while ((t = true_prec_mpfi(V)) < target) {
      if ((i64)P > cap) refine_fail("the value at an exact root does not converge");
      P = prec_limbs(t < 1 ? 2 * (i64)P : (i64)P + target - t);
      mpfi_set_prec(V, P);
      eval_up_mpfi_mpfi_sign(V, I, g, dg);
    }
  } else {
    QK3_OUT_INFO(1, "\n Init eval Coord (curr prec : %d,res prec : %d,mpfi prec : %d)", t, target, P);
    /* Horner's scheme on g loses up to these bits to the rounding: the
     * value's precision takes them at once, one pass mostly does. The
     * root's width costs only |g'| times it (mean value form). */
    const i64 loss = horner_loss_bits(I, g, dg) + 64;
    while (t < target) {
      if ((i64)P > cap) refine_fail("the value at the root does not converge");
      P = prec_limbs(t < 1 ? 2 * (i64)P : qk_i64_sat_add((i64)P + target - t, loss));
      mpfi_set_prec(V, P);
      const i64 root_bits = (i64)P - loss + 64;
      if (!is_point(I)) refine_to(I, f, d, prec_fits(root_bits > 64 ? root_bits : 64));
      eval_mean_value(V, I, g, dg, loss);
      t = true_prec_mpfi(V);
      QK3_OUT_INFO(1, "(%d,%d,%d)", t, target, P);
    }
  }
  mpfi_set_root(V);
  mpfi_set_root(I);
  heap0_close();
  return 1;
}

i32 _i_qk3_is_root_of_sfp(mpfi_srcptr I, const __mpz_struct *g, i32 dg) {
  heap0_open();
  i32 q = prec_fits((i64)mpfr_get_prec(&I->left) + dg);
  QK3_OUT_INFO(2, "\n Prec Arith : %d %d", q, dg);
  i32 sL = eval_sign_up_mpfr_dynprec(&I->left, g, dg, &q);
  i32 sR = eval_sign_up_mpfr_dynprec(&I->right, g, dg, &q);
  heap0_close();
  return (sL != sR || sL == 0 || sR == 0) ? 1 : 0;
}

i32 qk3_test_isolate_over_u(const __mpz_struct *f, i32 d, const __mpz_struct *den, i32 dden, __mpz_struct **nums,
                            const i32 *dnums, const __mpz_struct *sep, i32 n, mpfi_ptr I, mpfi_ptr vals,
                            mpfi_ptr denval, i32 prec, i32 divide) {
  (void)sep; /* the combination check is not used by the callers */
  i32 h = (i32)qk3_default_session.heap;
  qkgc_mark_heap(h);
  array_mz F = array_mz_copy(f, d, 0);
  i32 dF = _i_qk3_up_mz_sfp(F, d);
  i32 r = _i_qk3_refine_u_root(I, F, dF, 3, 1, 1);
  QK3_OUT_INFO(1, "\n Refine uni : %d ", r);
  QK3_OUT_INFO(1, "\nEvaluate den : %d %d", dF, dden);
  mpfi_set_prec(denval, prec);
  _i_qk3_refine_up_val(denval, I, F, dF, den, dden, prec);
  for (i32 k = 0; k < n; k++) {
    QK3_OUT_INFO(1, "\nEvaluate num %d : ", k);
    mpfi_set_prec(&vals[k], prec);
    _i_qk3_refine_up_val(&vals[k], I, F, dF, nums[k], dnums[k], prec);
    if (divide) mpfi_div(&vals[k], &vals[k], denval);
  }
  refine_to(I, F, dF, prec);
  QK3_OUT_INFO(1, "\n Tests ");
  mif_set_root(I, h);
  mif_set_root(denval, h);
  for (i32 k = 0; k < n; k++) mif_set_root(&vals[k], h);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return 1;
}

i32 _i_qk3_refine_eval_u(const __mpz_struct *f, i32 d, const __mpz_struct *den, i32 dden, __mpz_struct **nums,
                         const i32 *dnums, i32 n, mpfi_ptr roots, i32 nroots, mpfi_ptr *vals, mpfi_ptr denvals,
                         i32 prec, i32 sfp_given, i32 check, i32 force_kanto) {
  QK3_OUT_INFO(2, "QK3 refine_eval fnct ");
  i32 h = (i32)qk3_default_session.heap;
  qkgc_mark_heap(h);
  i32 force_deriv = 0;
  if (n > 0 || den != NULL) force_deriv = force_kanto = 1;
  const __mpz_struct *F = f;
  i32 dF = d;
  if (!sfp_given) {
    array_mz c = array_mz_copy(f, d, 0);
    dF = _i_qk3_up_mz_sfp(c, d);
    F = c;
  } else {
    QK3_OUT_INFO(1, "\n set the sfp");
  }
  for (i32 j = 0; j < nroots; j++) {
    QK3_OUT_INFO(1, "\n Root %d (%d)", j, nroots);
    i32 r = _i_qk3_refine_u_root(&roots[j], F, dF, 3, force_deriv, force_kanto);
    QK3_OUT_INFO(1, "\n Refine uni : %d ", r);
    QK3_OUT_INFO(1, "\nEvaluate den (new)  %d %d ", dF, dden);
    if (den != NULL && denvals != NULL) {
      mpfi_set_prec(&denvals[j], prec);
      _i_qk3_refine_up_val(&denvals[j], &roots[j], F, dF, den, dden, prec);
    }
  }
  for (i32 k = 0; k < n; k++) {
    for (i32 j = 0; j < nroots; j++) {
      mpfi_set_prec(&vals[j][k], prec);
      QK3_OUT_INFO(1, "\nEvaluate num %d at root %d : ", k, j);
      _i_qk3_refine_up_val(&vals[j][k], &roots[j], F, dF, nums[k], dnums[k], prec);
    }
    QK3_OUT_INFO(1, "\nCheck signs for num %d ", k);
    if (check <= 0) continue;
    for (i32 j = 0; j < nroots; j++) {
      if (mpfi_sign(&vals[j][k]) != 2) continue;
      QK3_OUT_INFO(1, "\n Constraint %d(%d) possibly vanishes at root %d ", k, n, j);
      QK3_OUT_INFO(1, "\n Gcd computation : ");
      qkgc_mark_heap(0);
      i32 m = (dF > dnums[k] ? dF : dnums[k]) + 1;
      array_mz G = array_mz_zeros(m, 0);
      i32 dg = _i_qk3_up_mz_gcd(G, F, dF, nums[k], dnums[k]);
      QK3_OUT_INFO(1, "\n Gcd computed : %d (%d)", dg, dF);
      QK3_OUT_INFO(1, "\n Now test if it is a root");
      i32 vanishes = _i_qk3_is_root_of_sfp(&roots[j], G, dg);
      qkgc_collecte_heap(0);
      qkgc_unmark_heap(0);
      if (vanishes) {
        QK3_OUT_INFO(1, "\n Constraint %d vanishes at root %d ", k, j);
        mpfi_set_ui(&vals[j][k], 0);
      } else {
        QK3_OUT_INFO(1, "\n Constraint %d just need to be refined at root %d ", k, j);
        i32 p2 = prec > 0 ? prec : 64;
        /* the value is not 0: its size bounds the bits that decide it */
        const i64 cap = qk_i64_sat_mul(2, qk_i64_sat_add(prec, value_slack(F, dF, nums[k], dnums[k])));
        do {
          if ((i64)p2 > cap) refine_fail("the sign of a constraint that does not vanish stays undecided");
          p2 = prec_fits(2 * (i64)p2);
          _i_qk3_refine_up_val(&vals[j][k], &roots[j], F, dF, nums[k], dnums[k], p2);
        } while (mpfi_sign(&vals[j][k]) == 2);
      }
    }
  }
  /* the values may have asked less of a root than its box promises:
   * every box leaves at the precision asked */
  for (i32 j = 0; j < nroots; j++) refine_to(&roots[j], F, dF, prec);
  for (i32 j = 0; j < nroots; j++) {
    mif_set_root(&roots[j], h);
    if (den != NULL && denvals != NULL) mif_set_root(&denvals[j], h);
    for (i32 k = 0; k < n; k++) mif_set_root(&vals[j][k], h);
  }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return 1;
}

/* ------------------------------------------------------- public entries */

i32 qk3_refine_u_root(mpfi_ptr I, const __mpz_struct *f, i32 d, i32 target, i32 force_deriv, i32 force_kanto) {
  engine_gmp_push();
  mpfi_ptr c = mif_copy(I);
  i32 r = _i_qk3_refine_u_root(c, array_mz_copy(f, d, 0), d, target, force_deriv, force_kanto);
  mpfi_srcptr res[1] = {c};
  engine_gmp_pop(stage_intervals(res, 1), &I, 1);
  return r;
}

i32 qk3_refine_up_val(mpfi_ptr V, mpfi_ptr I, const __mpz_struct *f, i32 d, const __mpz_struct *g, i32 dg,
                      i32 target) {
  engine_gmp_push();
  mpfi_ptr cI = mif_copy(I), cV = mif_copy(V);
  i32 r = _i_qk3_refine_up_val(cV, cI, array_mz_copy(f, d, 0), d, array_mz_copy(g, dg, 0), dg, target);
  mpfi_srcptr res[2] = {cV, cI};
  mpfi_ptr out[2] = {V, I};
  engine_gmp_pop(stage_intervals(res, 2), out, 2);
  return r;
}

i32 qk3_is_root_of_sfp(mpfi_srcptr I, const __mpz_struct *g, i32 dg) {
  engine_gmp_push();
  i32 r = _i_qk3_is_root_of_sfp(mif_copy(I), array_mz_copy(g, dg, 0), dg);
  engine_gmp_pop(stage_intervals(NULL, 0), NULL, 0);
  return r;
}

i32 qk3_refine_eval_u(const __mpz_struct *f, i32 d, const __mpz_struct *den, i32 dden, __mpz_struct **nums,
                      const i32 *dnums, i32 n, mpfi_ptr roots, i32 nroots, mpfi_ptr *vals, mpfi_ptr denvals,
                      i32 prec, i32 sfp_given, i32 check, i32 force_kanto) {
  engine_gmp_push();
  i32 nr = nroots > 0 ? nroots : 0;
  mpfi_ptr cr = (mpfi_ptr)qkgc_alloc((u64)(nr + 1) * sizeof(__mpfi_struct), 0);
  mpfi_ptr cd = (mpfi_ptr)qkgc_alloc((u64)(nr + 1) * sizeof(__mpfi_struct), 0);
  mpfi_ptr *cv = (mpfi_ptr *)qkgc_alloc((u64)(nr + 1) * sizeof(mpfi_ptr), 0);
  __mpz_struct **cn = (__mpz_struct **)qkgc_alloc((u64)(n > 0 ? n : 1) * sizeof(__mpz_struct *), 0);
  for (i32 k = 0; k < n; k++) cn[k] = array_mz_copy(nums[k], dnums[k], 0);
  for (i32 j = 0; j < nr; j++) {
    mpfi_init2(&cr[j], mpfi_get_prec(&roots[j]));
    mpfi_set(&cr[j], &roots[j]);
    mpfi_init2(&cd[j], prec > 0 ? prec : 64);
    cv[j] = (mpfi_ptr)qkgc_alloc((u64)(n > 0 ? n : 1) * sizeof(__mpfi_struct), 0);
    for (i32 k = 0; k < n; k++) mpfi_init2(&cv[j][k], prec > 0 ? prec : 64);
  }
  i32 r = _i_qk3_refine_eval_u(array_mz_copy(f, d, 0), d, den ? array_mz_copy(den, dden, 0) : NULL, dden, cn, dnums,
                               n, cr, nr, cv, den && denvals ? cd : NULL, prec, sfp_given, check, force_kanto);
  /* results in the order roots, denominator values, values */
  i32 m = nr * (2 + n);
  mpfi_srcptr *res = (mpfi_srcptr *)malloc((size_t)(m + 1) * sizeof(mpfi_srcptr));
  mpfi_ptr *out = (mpfi_ptr *)malloc((size_t)(m + 1) * sizeof(mpfi_ptr));
  if (res == NULL || out == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  i32 k = 0;
  for (i32 j = 0; j < nr; j++) {
    res[k] = &cr[j];
    out[k++] = &roots[j];
    if (den && denvals) {
      res[k] = &cd[j];
      out[k++] = &denvals[j];
    }
    for (i32 l = 0; l < n; l++) {
      res[k] = &cv[j][l];
      out[k++] = &vals[j][l];
    }
  }
  engine_gmp_pop(stage_intervals(res, k), out, k);
  free(res);
  free(out);
  return r;
}

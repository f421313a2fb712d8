/* Positive-root isolation by scaling onto ]0,1], root bounds, exact
 * Horner evaluation at binary rationals and refinement by bisection. */
#include "usp.h"

#include <gmp.h>

#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"
#include "fast_refine.h"
#include "isoleuni.h"
#include "usp_bounds_impl.h"

/* The C library's assertion, kept in release builds: a refinement that
 * lost its sign change would return an interval holding no root. */
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line,
                              const char *function) noexcept __attribute__((noreturn));
#define QK_USP_ASSERT(cond, text) \
  ((cond) ? (void)0 : __assert_fail(text, __FILE__, __LINE__, __func__))

isole_usp_bz_fn isole_usp_bz_int = isole_usp_bz_test;

namespace {

/* Largest bit count a number can reach on the heap. */
const u64 USP_MAX_BITS = QK_MAX_ALLOC * 8u;

/* bits(a): binary digits of |a|, 1 for 0. */
inline i64 bits(const bz_t *a) { return (i64)mpz_sizeinbase(a, 2); }

inline const bz_t *coeff(const dup_bz *P, u64 i) { return &P->coeffs[i]; }

/* r := r + a*2^e; exponents come from the caller's binary rationals, so
 * the shift is taken in 64 bits and refused past what the heap holds. */
void add_shifted(bz_t *r, const bz_t *a, u64 e, bz_t *t) {
  if (mpz_sgn(a) == 0) return;
  if (e > USP_MAX_BITS || (u64)bits(a) > USP_MAX_BITS - e) qkgc_fail(9);
  mpz_mul_2exp(t, a, e);
  mpz_add(r, r, t);
}

/* Whole zero low limbs of a positive m that the exponent k can absorb;
 * at least one limb stays. */
u64 droppable_limbs(const bz_t *m, u64 k) {
  if (mpz_sgn(m) <= 0) return 0;
  u64 n = mpz_size(m);
  u64 z = 0;
  while (z + 1 < n && mpz_getlimbn(m, z) == 0) z++;
  u64 fit = k / GMP_NUMB_BITS;
  return z < fit ? z : fit;
}

void simplify(bz_t *m, u64 *k) {
  u64 z = droppable_limbs(m, *k);
  if (z == 0) return;
  mpz_fdiv_q_2exp(m, m, z * GMP_NUMB_BITS);
  *k -= z * GMP_NUMB_BITS;
}

/* The integer coefficients for the bounds: sizes in bits, 1 for 0. */
struct usp_coef_bz {
  typedef dup_bz Pol;
  typedef bz_t Coef;
  static i64 log2(const bz_t *a) { return bits(a); }
  static i32 sign(const bz_t *a) { return mpz_sgn(a); }
  struct Scratch {
    mpz_t t;
    void init() { mpz_init(t); }
    i64 log2_mul(const bz_t *a, u64 n) {
      mpz_mul_ui(t, a, n);
      return bits(t);
    }
    void clear() { mpz_clear(t); }
  };
};
typedef qk_usp_bounds<usp_coef_bz> bounds_bz;

void append_zero_point(list_rn_bz *L) {
  binrat_t a, b;
  binrat_init(&a);
  binrat_init(&b);
  list_rn_bz_append(L, rn_bz_create(nullptr, &a, 0, &b, 0));
}

/* In Horner's rule on numerators a_i is shifted by k*(d-i): refuse, before
 * any work, a polynomial and exponent whose shifted coefficients the heap
 * cannot hold. Taken in 64 bits, where k*(d-i) cannot wrap. */
void check_shifts(const dup_bz *P, u64 k) {
  if (k == 0 || P->dim < 2) return;
  u64 d = P->dim - 1;
  for (u64 i = 0; i < d; i++) {
    if (mpz_sgn(coeff(P, i)) == 0) continue;
    u64 n = d - i;
    if (n > USP_MAX_BITS / k || n * k > USP_MAX_BITS - (u64)bits(coeff(P, i))) qkgc_fail(9);
    return; /* the lowest nonzero coefficient takes the largest shift */
  }
}

void scope_close_list(list_rn_bz *L) {
  list_rn_bz_set_root(L);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

}  // namespace

/* ------------------------------------------------------------- root bounds */

/* Cauchy: every root is below 1 + max|a_i|/|a_d| < 1 + 2^(M - bits(a_d) + 1).
 * When that ratio is below 1 the bound is 2, not 1: a lower coefficient
 * that is not zero allows roots above 1 (8x^3 - 3x^2 - 3x - 3). */
i32 rootBound(const dup_bz *P) {
  if (P->dim < 2) return 0;
  u64 d = P->dim - 1;
  i64 M = 0;
  bool lower = false;
  for (u64 i = 0; i < d; i++) {
    i64 b = bits(coeff(P, i));
    if (b > M) M = b;
    if (mpz_sgn(coeff(P, i)) != 0) lower = true;
  }
  i64 r = M - bits(coeff(P, d)) + 2;
  i64 least = lower ? 1 : 0;
  return bounds_bz::clamp_i32(r < least ? least : r);
}

i32 rootBound2(const dup_bz *P) { return bounds_bz::bound2(P); }
i32 rootBound3(const dup_bz *P) { return bounds_bz::bound3(P); }
i32 rootBound4(const dup_bz *P) { return bounds_bz::bound4(P); }

i32 rootBound_bz(const dup_bz *P) { return rootBound(P); }

u32 find_bound_bz(const dup_bz *P) { return bounds_bz::find_bound(P); }

u32 VARUSP_bz(const dup_bz *P) {
  return qk_sign_variations(P->coeffs, P->dim, [](const bz_t *a) { return (i32)mpz_sgn(a); });
}

/* --------------------------------------------- evaluation at binary rationals */

/* Horner on numerators: acc = 2^(k*(d-i)) * (a_d x^(d-i) + ... + a_i)
 * after step i, so the exponent of a_i's shift reaches d*k; it is kept in
 * 64 bits. x is read, never changed; -x is taken by negating the product. */
/* Room for Horner's accumulator at x = m/2^k: |acc| stays below
 * (d+1) max|a_i| max(|m|, 2^k)^d, so one allocation serves every step. */
static void presize(bz_t *acc, bz_t *t, const dup_bz *P, u64 mbits, u64 k) {
  u64 d = P->dim - 1, a = 0;
  for (u64 i = 0; i < P->dim; i++) {
    u64 b = (u64)bits(coeff(P, i));
    if (b > a) a = b;
  }
  u64 w = mbits > k + 1 ? mbits : k + 1;
  if (d > 0 && w > USP_MAX_BITS / d) return;
  u64 need = a + d * w + 64 + 64;
  if (need > USP_MAX_BITS) return;
  mpz_realloc2(acc, need);
  mpz_realloc2(t, need);
}

static void horner_numerator(bz_t *acc, const dup_bz *P, const binrat_t *x, i32 side,
                             bz_t *tmp = nullptr) {
  u64 d = P->dim - 1;
  mpz_t own;
  if (tmp == nullptr) mpz_init(own);
  bz_t *t = tmp != nullptr ? tmp : own;
  mpz_set(acc, coeff(P, d));
  u64 e = 0;
  for (u64 i = d; i >= 1; i--) {
    mpz_mul(acc, acc, &x->m);
    if (side == -1) mpz_neg(acc, acc);
    e += x->k;
    add_shifted(acc, coeff(P, i - 1), e, t);
  }
}

i32 sign_eval_horner_binrat_bz(const dup_bz *P, const binrat_t *x, i32 side) {
  if (P->dim == 0) return 0;
  check_shifts(P, x->k);
  mark_heap(qk_default_heap);
  mpz_t acc, t;
  mpz_init(acc);
  mpz_init(t);
  presize(acc, t, P, (u64)bits(&x->m), x->k);
  horner_numerator(acc, P, x, side, t);
  i32 s = mpz_sgn(acc);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return s;
}

void simplify_binrat(binrat_t *b) {
  u64 k = b->k;
  simplify(&b->m, &k);
  b->k = (u32)k;
}

/* The accumulator's exponent is 64 bits wide: it would pass d*k before
 * the simplification takes it down. */
i32 sign_eval_horner_binrat_bz2(const dup_bz *P, const binrat_t *x, i32 side) {
  if (P->dim == 0) return 0;
  check_shifts(P, x->k - droppable_limbs(&x->m, x->k) * GMP_NUMB_BITS);
  mark_heap(qk_default_heap);
  mpz_t b, acc, t;
  mpz_init_set(b, &x->m);
  u64 bk = x->k;
  simplify(b, &bk);
  if (side == -1) mpz_neg(b, b);
  mpz_init(acc);
  mpz_init(t);
  presize(acc, t, P, (u64)bits(b), bk);
  mpz_set(acc, coeff(P, P->dim - 1));
  u64 ak = 0;
  for (u64 i = P->dim - 1; i-- > 0;) {
    mpz_mul(acc, acc, b);
    ak += bk;
    simplify(acc, &ak);
    add_shifted(acc, coeff(P, i), ak, t);
    simplify(acc, &ak);
  }
  i32 s = mpz_sgn(acc);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return s;
}

void eval_horner_binrat_bz(binrat_t *r, const dup_bz *P, const binrat_t *x, i32 side) {
  if (alg_verb > 2) {
    if (P->dim == 0) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(-1) *****\n");
    if (P->dim == 1) QK_OUTFILE(QK_STDERR, "\n******* NULLLL *****\n");
    if (P->dim == 2) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(1) *****\n");
  }
  if (P->dim == 0) {
    mpz_set_ui(&r->m, 0);
    r->k = 0;
    return;
  }
  /* The exponent d*k must fit the record's 32 bits. */
  u64 d = P->dim - 1;
  if (x->k != 0 && d > 0xffffffffu / x->k) qkgc_fail(9);
  check_shifts(P, x->k);
  mark_heap(qk_default_heap);
  horner_numerator(&r->m, P, x, side);
  r->k = (u32)(d * x->k);
  binrat_set_root(r);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* ------------------------------------------------------------- refinement */

/* The record's ends share the exponent k: left = c/2^k, right = (c+1)/2^k.
 * Each step halves the interval and keeps the half whose end signs differ,
 * the right end being the root when its sign is 0. The target exponent
 * prec + B is taken in 64 bits; an exponent past 32 bits is refused. */
namespace {

/* The bisection of rafine_rn_bz down to exponent target + 1, the sign at
 * each midpoint x (mid scaled by 2^B) given by sign(mid, x). */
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
      QK_USP_ASSERT(s != r->sign_left, "s!=(interv->sign_left)");
      binrat_set_c(&r->right, &mid);
      mpz_mul_2exp(&r->left.m, &r->left.m, 1);
      r->left.k = k1;
    } else if (s != 0) {
      QK_USP_ASSERT(s != r->sign_right, "s!=(interv->sign_right)");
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
    collecte_heap(qk_default_heap);
  }
}

/* The same bisection steered by a Newton approximation of the root;
 * false, r unchanged, when the cell it reaches is not confirmed. */
bool rafine_predicted(rn_bz *r, u64 target, u32 B, const dup_bz *P) {
  if (!(r->sign_right == 1 || r->sign_right == -1) || r->left.k != r->right.k) return false;
  if (target > ((u64)1 << 27)) return false;
  i32 side = r->side == -1 ? -1 : 1;
  mark_heap(qk_default_heap);
  rn_bz save;
  rn_bz_init(&save);
  binrat_init_c(&save.left, &r->left);
  binrat_init_c(&save.right, &r->right);
  save.sign_left = r->sign_left;
  save.sign_right = r->sign_right;
  qk_root_approx A;
  qk_root_approx_init(&A, P, side);
  binrat_t lo, hi;
  binrat_init(&lo);
  binrat_init(&hi);
  binrat_shift(&lo, &r->left, B);
  binrat_shift(&hi, &r->right, B);
  bool done = false;
  for (long guard = 32; guard <= 160 && !done; guard *= 5) {
    mpfr_t x;
    mpfr_init2(x, 64);
    long err = 0;
    /* the last cell has width 2^(B - target - 1) */
    if (!qk_root_approx_run(&A, x, &err, &lo, &hi, (i64)target + 8 - B, 1L << 30, guard)) break;
    i32 sL = 0, sR = 0;
    auto sign = [&](const binrat_t *mid, const binrat_t *xm) -> i32 {
      int c = qk_binrat_locate_fr(mid, x, (long)B, err);
      if (c == 0) return sign_eval_horner_binrat_bz2(P, xm, side);
      return c < 0 ? -r->sign_right : r->sign_right;
    };
    /* the bisection collects its own scope at each step */
    mark_heap(qk_default_heap);
    rafine_bisect(r, target, B, sign);
    binrat_set_root(&r->left);
    binrat_set_root(&r->right);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    if (r->sign_right == 0) {
      done = true; /* only an exact sign gives a point */
    } else {
      binrat_t e;
      binrat_init(&e);
      binrat_shift(&e, &r->left, B);
      sL = sign_eval_horner_binrat_bz2(P, &e, side);
      binrat_shift(&e, &r->right, B);
      sR = sign_eval_horner_binrat_bz2(P, &e, side);
      done = sR == r->sign_right && sL == -sR;
    }
    if (!done) {
      binrat_set_c(&r->left, &save.left);
      binrat_set_c(&r->right, &save.right);
      r->sign_left = save.sign_left;
      r->sign_right = save.sign_right;
    }
  }
  binrat_set_root(&r->left);
  binrat_set_root(&r->right);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return done;
}

}  // namespace

/* The record's ends share the exponent k: left = c/2^k, right = (c+1)/2^k.
 * Each step halves the interval and keeps the half whose end signs differ,
 * the right end being the root when its sign is 0. The target exponent
 * prec + B is taken in 64 bits; an exponent past 32 bits is refused. */
void rafine_rn_bz(rn_bz *r, u32 B, u32 prec, const dup_bz *P) {
  const u64 target = (u64)prec + B;
  /* The last exponent, target + 1, must fit the ends' 32 bits. */
  if (r->sign_right != 0 && target >= 0xffffffffu) qkgc_fail(9);
  mark_heap(qk_default_heap);
  if (!(qk_isole_fast_refine && target >= r->left.k && r->sign_right != 0 &&
        rafine_predicted(r, target, B, P)))
    rafine_bisect(r, target, B, [&](const binrat_t *, const binrat_t *x) {
      return sign_eval_horner_binrat_bz2(P, x, (i32)r->side);
    });
  u64 k = r->left.k;
  if (k > target) {
    /* Width 2^(B-k) <= 2^-(prec+1); k > B, so only exponents change. */
    binrat_shift(&r->left, &r->left, B);
    binrat_shift(&r->right, &r->right, B);
  } else {
    QK_USP_ASSERT(r->sign_right == 0, "interv->sign_right==0");
    binrat_shift(&r->left, &r->right, B);
    binrat_set_c(&r->right, &r->left);
    r->sign_left = r->sign_right = 0;
  }
  binrat_set_root(&r->left);
  binrat_set_root(&r->right);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

void rafine_rn_bz_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P) { rafine_rn_bz(r, B, 8, P); }

void rafine_list_rn_bz(list_rn_bz *L, u32 B, u32 prec, const dup_bz *P) {
  mark_heap(qk_default_heap);
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) rafine_rn_bz(n->elt, B, prec, P);
  scope_close_list(L);
}

void set_prec_list_rn_bz(list_rn_bz *L, i32 s) {
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) n->elt->side = s;
}

/* ------------------------------------------------------------- isolation */

void isole_usp_bz_test(list_rn_bz *L, const dup_bz *P, u32 V, u32 maxroots) {
  mark_heap(qk_default_heap);
  rn_bz root;
  rn_bz_init(&root);
  mpz_set_ui(&root.right.m, 1);
  dup_bz_init_c(&root.pol, P);
  root.sign_left = root.sign_right = 0;
  if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\n************* NEW ****************\n");
  genericDescartes_01(&root, L, (i32)maxroots);
  scope_close_list(L);
}

void isole_usp_bz_pos_bound(list_rn_bz *L, const dup_bz *P, i32 B, u32 maxroots) {
  mark_heap(qk_default_heap);
  dup_bz T;
  if (B >= 1) {
    dup_bz_init_d(&T, (u32)P->dim);
    dup_bz_X2XM2EXPK(&T, P, B);
  } else {
    dup_bz_init_c(&T, P);
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Bound : %d \n", B);
  if (T.dim > 0 && mpz_sgn(coeff(&T, 0)) == 0) {
    dup_bz_dshift(&T, 1);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[0]");
    append_zero_point(L);
  }
  u32 v = VARUSP_bz(&T);
  if (v > 0) isole_usp_bz_int(L, &T, v, maxroots);
  scope_close_list(L);
}

u64 isole_usp_bz_const_recbound(list_rn_bz *L, const dup_bz *P, u32 *B, u32 maxroots) {
  mark_heap(qk_default_heap);
  dup_bz T;
  dup_bz_init_d(&T, (u32)P->dim);
  dup_bz_X2XP1(&T, P);
  /* A variation of P(x+1) means a root of P at 1 or above. */
  *B = VARUSP_bz(&T) > 0 ? find_bound_bz(P) : 0;
  T = *P;
  if (T.dim > 0 && mpz_sgn(coeff(&T, 0)) == 0) {
    dup_bz_dshift(&T, 1);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[0]");
    append_zero_point(L);
  }
  isole_usp_bz_pos_bound(L, &T, (i32)*B, maxroots);
  scope_close_list(L);
  return L->count;
}

i32 isole_usp_bz_const_fixbound(list_rn_bz *L, const dup_bz *P, const bz_t *c, i32 k,
                                u32 maxroots) {
  mark_heap(qk_default_heap);
  dup_bz T;
  dup_bz_init_c(&T, P);
  dH_2expk_Tc_bz(&T, k, c);
  isole_usp_bz_int(L, &T, 50, maxroots);
  scope_close_list(L);
  return 0;
}

u64 isole_usp_bz_fprec(list_rn_bz *L, dup_bz *P, u32 prec, u32 maxroots) {
  list_rn_bz pos, neg;
  list_rn_bz_init(&pos);
  list_rn_bz_init(&neg);
  bool first = true;
  while (P->dim > 0 && mpz_sgn(coeff(P, 0)) == 0) {
    dup_bz_dshift(P, 1);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[0]");
    if (first) append_zero_point(&pos);
    first = false;
  }
  u32 B;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Positive Roots : \n");
  isole_usp_bz_const_recbound(&pos, P, &B, maxroots);
  set_prec_list_rn_bz(&pos, 1);
  if (prec != 0) rafine_list_rn_bz(&pos, B, prec, P);

  dup_bz_doppose(P);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Negative Roots : \n");
  isole_usp_bz_const_recbound(&neg, P, &B, maxroots);
  dup_bz_doppose(P);
  set_prec_list_rn_bz(&neg, -1);
  if (prec != 0) rafine_list_rn_bz(&neg, B, prec, P);

  list_rn_bz_dappend_list(&pos, &neg);
  *L = pos;
  list_rn_bz_dinvsort(L);
  return L->count;
}

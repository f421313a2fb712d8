/* Hybrid interval/exact isolation on ]0,1], the conversions between exact
 * and interval root records, and the interval utilities of the
 * search-interval isolation. */
#include "isoleuni.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>

#include <mpfr.h>

// This is the hybrid limit used when USPMAXPREC is unset; it is clamped to QK_USP_PREC_CAP when
// read.
u32 qk_usp_max_prec = 8096;
// The ]0,1] isolation goes through this pointer, and by default it uses the hybrid driver.
genericDescartes_01_fn genericDescartes_01 = genericDescartes_01_mpfr;

// These checks ensure that any precision clamped to the cap is valid for MPFR.
static_assert(QK_USP_PREC_CAP <= MPFR_PREC_MAX, "precision cap beyond MPFR's range");
static_assert(QK_USP_PREC_CAP >= MPFR_PREC_MIN, "precision cap below MPFR's range");

#define ISOLE_TRACE(level, ...)                                 \
  do {                                                          \
    if (alg_verb > (level)) QK_OUTFILE(QK_STDERR, __VA_ARGS__); \
  } while (0)

/* ------------------------------------------------------------ the limit */

/* As atoi reads it (leading blanks, a sign, digits, the rest ignored),
 * but without overflow: text without digits or a negative value is 0, a
 * value beyond the cap is the cap. */
u32 qk_usp_parse_limit(const char *s) {
  if (s == NULL) return 0;
  errno = 0;
  char *end = NULL;
  long long v = strtoll(s, &end, 10);
  if (end == s) return 0;
  // On overflow strtoll saturates, so the sign of v tells which way it went. For example, "
  // 12abc" gives 12, "-5" gives 0, and a 30-digit number gives the cap.
  if (errno == ERANGE) return v < 0 ? 0 : QK_USP_PREC_CAP;
  if (v <= 0) return 0;
  if ((unsigned long long)v > QK_USP_PREC_CAP) return QK_USP_PREC_CAP;
  return (u32)v;
}

u32 qk_usp_hybrid_limit(void) {
  const char *env = getenv("USPMAXPREC");
  // The environment variable takes precedence even when it reads as 0, and 0 selects the exact
  // algorithm.
  if (env != NULL) return qk_usp_parse_limit(env);
  return qk_usp_max_prec > QK_USP_PREC_CAP ? QK_USP_PREC_CAP : qk_usp_max_prec;
}

/* 2p+1 in 64 bits, kept inside MPFR's range. */
u32 qk_usp_next_prec(i64 p) {
  // For example, 53 gives 107, a negative p is raised to MPFR_PREC_MIN, and anything at or above
  // the cap gives the cap.
  if (p >= (i64)QK_USP_PREC_CAP) return QK_USP_PREC_CAP;
  i64 n = p < 0 ? 0 : 2 * p + 1;
  if (n > (i64)QK_USP_PREC_CAP) return QK_USP_PREC_CAP;
  if (n < MPFR_PREC_MIN) return MPFR_PREC_MIN;
  return (u32)n;
}

/* ------------------------------------------------------- moving the exact polynomial */

void getCurrentRel_ibfr(rn_bz *current, const rn_bz *target) {
  mark_heap(qk_default_heap);
  // current is updated to describe target's interval, and the temporaries of that move are
  // collected, so only what current reaches survives.
  descartes_bz_move_to(current, target);
  rn_bz_set_root(current);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* ------------------------------------------------------------- the drivers */

void genericDescartes_01_exact(rn_bz *root, list_rn_bz *results, i32 maxroots) {
  // The exact algorithm's error list is local and is dropped after the call.
  list_rn_bz errors;
  list_rn_bz_init(&errors);
  ISOLE_TRACE(1, "\n *****   exact algorithm *************\n");
  genericDescartes_01_bz(root, results, &errors, maxroots);
}

void genericDescartes_01_mpfr(rn_bz *root, list_rn_bz *results, i32 maxroots) {
  u32 limit = qk_usp_hybrid_limit();
  if (limit == 0) {
    genericDescartes_01_exact(root, results, maxroots);
    return;
  }
  // The interval pass runs at the current default precision p.
  i64 p = (i64)mpfr_get_default_prec();
  mark_heap(qk_default_heap);
  ISOLE_TRACE(1, "\n *****   hybrid algorithm *************\n");
  ISOLE_TRACE(1, "\n Precision set to %d \n", (int)p);

  rn_ibfr R;
  rn_bz_2_rn_ibfr(&R, root);
  list_rn_bz errors;
  list_rn_bz_init(&errors);
  // Intervals whose roots cannot be decided at p go to errors, and the isolated roots are appended
  // to results.
  genericDescartes_01_ibfr(&R, results, &errors, maxroots);

  if (alg_verb > 0) {
    comment_ui("HybridUsp mpfr \t\t :", (u32)p);
    comment_ui("HybridUsp nbsol \t\t :", (u32)results->count);
    comment_ui("HybridUsp nberr \t\t :", (u32)errors.count);
  }
  if (alg_verb > 1) {
    QK_OUTFILE(QK_STDERR, "\n List Error : ");
    list_rn_bz_out(&errors, stderr);
    QK_OUTFILE(QK_STDERR, "\n");
    QK_OUTFILE(QK_STDERR, "\n Now I re-compute the Errors \n");
  }

  if (errors.count != 0) {
    /* One exact polynomial walks from error interval to error interval,
     * always to the right. */
    rn_bz current;
    rn_bz_init_c(&current, root);
    mark_heap(qk_default_heap);
    for (list_rn_bz_node *n = errors.head; n != NULL; n = n->next) {
      rn_bz *e = n->elt;
      ISOLE_TRACE(1, "\n re-compute  intervall :");
      if (alg_verb > 0) rn_bz_out(e, stderr);
      getCurrentRel_ibfr(&current, e);
      // Each error interval is redone at 2p+1 bits through recursion, so precision climbs 53, 107,
      // 215 and so on; once p reaches the limit, the exact algorithm takes over. The precision is
      // restored after each interval.
      if (p >= (i64)limit) {
        genericDescartes_01_exact(&current, results, maxroots);
        if (alg_verb > 0) {
          comment_ui("HybridUsp exact \t\t :", 0);
          comment_ui("HybridUsp nbsol \t\t :", (u32)results->count);
        }
      } else {
        ibfr_set_precision(qk_usp_next_prec(p));
        genericDescartes_01_mpfr(&current, results, maxroots);
        ibfr_set_precision((u32)p);
      }
      // current and results are kept as roots while the temporaries of this interval are
      // collected.
      rn_bz_set_root(&current);
      list_rn_bz_set_root(results);
      collecte_heap(qk_default_heap);
    }
    unmark_heap(qk_default_heap);
  }
  list_rn_bz_set_root(results);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* ------------------------------------------------------------ conversions */

void dup_bz_to_dup_ibfr(dup_ibfr *D, const dup_bz *P) {
  u64 n = P->dim;
  // A zero top coefficient is dropped, but only one.
  if (n > 0 && mpz_sgn(&P->coeffs[n - 1]) == 0) n--;
  D->dim = 0;
  D->coeffs = NULL;
  D->shift = 0;
  if (n == 0) return;
  // This guard keeps n * sizeof(ibfr_t) from overflowing.
  if (n > QK_MAX_ALLOC / sizeof(ibfr_t)) qkgc_fail(9);
  ibfr_t *a = (ibfr_t *)qk_alloc(n * sizeof(ibfr_t), qk_default_heap);
  // Each integer coefficient is enclosed at the current default precision.
  for (u64 i = 0; i < n; i++) ibfr_init_bz(&a[i], &P->coeffs[i]);
  D->dim = n;
  D->coeffs = a;
}

void rn_bz_2_rn_ibfr(rn_ibfr *R, const rn_bz *r) {
  rn_ibfr_init(R);
  dup_bz_to_dup_ibfr(&R->pol, &r->pol);
  binrat_init_c(&R->left, &r->left);
  binrat_init_c(&R->right, &r->right);
  R->sign_left = r->sign_left;
  R->sign_right = r->sign_right;
  R->side = r->side;
}

void rn_ibfr_2_rn_bz(rn_bz *r, const rn_ibfr *R) {
  // Only the ends, their signs and side are copied, and the polynomial stays as rn_bz_init leaves
  // it.
  rn_bz_init(r);
  binrat_init_c(&r->left, &R->left);
  binrat_init_c(&r->right, &R->right);
  r->sign_left = R->sign_left;
  r->sign_right = R->sign_right;
  r->side = R->side;
}

void list_rn_bz_2_list_rn_ibfr(list_rn_ibfr *L2, list_rn_bz *L) {
  list_rn_bz_node *n = L->head;
  list_rn_ibfr_init(L2);
  for (; n != NULL; n = n->next) {
    rn_ibfr *R = (rn_ibfr *)qk_alloc(sizeof(rn_ibfr), qk_default_heap);
    rn_bz_2_rn_ibfr(R, n->elt);
    list_rn_ibfr_append(L2, R);
  }
}

void list_rn_ibfr_2_list_rn_bz(list_rn_bz *L, list_rn_ibfr *L2) {
  list_rn_ibfr_node *n = L2->head;
  list_rn_bz_init(L);
  for (; n != NULL; n = n->next) {
    rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_ibfr_2_rn_bz(r, n->elt);
    list_rn_bz_append(L, r);
  }
}

/* ------------------------------------------------ search-interval helpers */

/* x := x*2^e in 64-bit shift counts; the exponent stays >= 0. */
static void binrat_mul_2exp64(binrat_t *x, u64 e) {
  if (e <= x->k) {
    x->k -= (u32)e;
  } else {
    // For m = 3, k = 2, e = 5: m becomes 24 and k becomes 0, and 24 = 3/4 · 32.
    mpz_mul_2exp(&x->m, &x->m, e - x->k);
    x->k = 0;
  }
}

/* x := x/2^k; an exponent past 32 bits cannot be stored. */
static void binrat_div_2exp(binrat_t *x, u32 k) {
  u64 nk = (u64)x->k + k;
  if (nk > 0xffffffffu) QK_FATAL_ERROR("\n binary exponent overflow in rectifie_interval\n");
  x->k = (u32)nk;
}

static void rectifie_end(binrat_t *x, u32 e, const bz_t *c, u32 k) {
  // This computes x := (x·2^e + c)/2^k, with c shifted to x's exponent before the addition. For x
  // = 1/2, e = 1, c = 3 and k = 2: 1, then 4, then 4/4 = 1.
  binrat_mul_2exp64(x, e);
  mpz_t t;
  mpz_init(t);
  mpz_mul_2exp(t, c, x->k);
  mpz_add(&x->m, &x->m, t);
  binrat_div_2exp(x, k);
}

void rectifie_interval(rn_bz *r, u32 e, const bz_t *c, u32 k) {
  rectifie_end(&r->left, e, c, k);
  rectifie_end(&r->right, e, c, k);
  // The moved interval is always marked as lying on the positive side.
  r->side = 1;
}

void rectifie_intervals(list_rn_bz *L, u32 e, const bz_t *c, u32 k) {
  for (list_rn_bz_node *n = L->head; n != NULL; n = n->next) rectifie_interval(n->elt, e, c, k);
}

/* Unsigned arithmetic: the callers read the result as a signed number,
 * so an interval of exponent 0 gives -1. */
u32 calcul_comden(const rn_bz *r) {
  mpz_t w;
  mpz_init(w);
  mpz_sub(w, &r->right.m, &r->left.m);
  // The width's mantissa is taken as right.m minus left.m, so both ends are read at left's
  // exponent; a zero width has a size of 1 bit in base 2.
  u32 bits = (u32)mpz_sizeinbase(w, 2);
  return r->left.k - bits;
}

void change_signe_interval(rn_bz *r) { r->side = -r->side; }

void change_signe_intervals(list_rn_bz *L) {
  for (list_rn_bz_node *n = L->head; n != NULL; n = n->next) change_signe_interval(n->elt);
}

void dappend_list_rn_bz(list_rn_bz *L1, list_rn_bz *L2) { list_rn_bz_dappend_list(L1, L2); }

/* A copy of x at exponent K >= x.k. */
static void binrat_init_at(binrat_t *r, const binrat_t *x, u32 K) {
  mpz_init(&r->m);
  // K must not be below x.k, and the mantissa shift keeps the value unchanged.
  mpz_mul_2exp(&r->m, &x->m, (u64)K - x->k);
  r->k = K;
}

i32 intersecte_rn_bz(rn_bz *res, const rn_bz *a, const rn_bz *b) {
  if (a->side != b->side) return 0;
  // Intervals on different sides, or intervals that only touch at an end, give 0 and leave res
  // unchanged.
  if (binrat_cmp(&a->right, &b->left) <= 0 || binrat_cmp(&b->right, &a->left) <= 0) return 0;
  // Both new ends are brought to the largest of the four exponents. For example, [1/4, 3/4] and
  // [1/2, 1] give K = 2 and the result [2/4, 3/4].
  u32 K = a->left.k;
  if (a->right.k > K) K = a->right.k;
  if (b->left.k > K) K = b->left.k;
  if (b->right.k > K) K = b->right.k;
  const binrat_t *l = binrat_cmp(&a->left, &b->left) >= 0 ? &a->left : &b->left;
  const binrat_t *r = binrat_cmp(&a->right, &b->right) <= 0 ? &a->right : &b->right;
  binrat_t nl, nr;
  binrat_init_at(&nl, l, K);
  binrat_init_at(&nr, r, K);
  res->left = nl;
  res->right = nr;
  res->side = a->side;
  return 1;
}

/* -------------------------------------------------------- interval refiners */

void dup_ibfr_diff(dup_ibfr *D2, const dup_ibfr *D) {
  // D2 needs at least dim - 1 slots, and i times coefficient i goes to slot i - 1.
  for (u64 i = 1; i < D->dim; i++) mpfi_mul_ui(&D2->coeffs[i - 1], &D->coeffs[i], (unsigned long)i);
}

static void horner_trace(i64 deg) {
  if (alg_verb <= 2) return;
  if (deg == 0) QK_OUTFILE(QK_STDERR, "\n******* NULLLL *****\n");
  if (deg == -1) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(-1) *****\n");
  if (deg == 1) QK_OUTFILE(QK_STDERR, "\n******* NULLLL(1) *****\n");
}

void horner_1(ibfr_t *v, const ibfr_t *X, const dup_ibfr *D) {
  // The deg values 0, -1 and 1 are traced only when alg_verb is above 2.
  i64 deg = (i64)D->dim - 1;
  horner_trace(deg);
  ibfr_init(v);
  if (D->dim == 0) {
    ibfr_set_i(v, 0);
    return;
  }
  ibfr_set_c(v, &D->coeffs[D->dim - 1]);
  // Dense Horner from the top coefficient down: [1, 0, 2] at X = 3 gives 2, then 6, then 18 + 1 =
  // 19.
  for (u64 i = D->dim - 1; i-- > 0;) {
    ibfr_dmul(v, X);
    ibfr_dadd(v, &D->coeffs[i]);
  }
}

i32 horner_2(const ibfr_t *X, const dup_ibfr *D) {
  mark_heap(qk_default_heap);
  ibfr_t v;
  horner_1(&v, X, D);
  // The result is 2 when the box straddles zero; the evaluation's temporaries are collected before
  // returning.
  i32 s = ibfr_sign(&v);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return s;
}

void ibfr_renorm(const ibfr_t *I) {
  if (alg_verb > 1) {
    mark_heap(qk_default_heap);
    mpfr_t w;
    mpfr_init2(w, mpfi_get_prec(I));
    mpfi_diam_abs(w, I);
    // The exponent printed is the one of the box's absolute width, or 0 for a zero or non-finite
    // width.
    long e = mpfr_zero_p(w) || !mpfr_number_p(w) ? 0 : (long)mpfr_get_exp(w);
    QK_OUTFILE(QK_STDERR, "\n Prec isolation : %d\n", (int)e);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  if (alg_verb > 0) ibfr_out(I, stderr);
}

/* Point interval x*2^B, or -x*2^B when side = -1, at the current
 * precision (a mantissa wider than it gives an enclosure). */
static void ibfr_init_binrat_scaled(ibfr_t *X, const binrat_t *x, u32 B, i64 side) {
  mpfi_init(X);
  mpfi_set_z(X, &x->m);
  // The value is x.m · 2^(B - x.k), so B moves the point into scaled coordinates.
  mpfi_mul_2si(X, X, (long)((i64)B - (i64)x->k));
  if (side == -1) mpfi_neg(X, X);
}

/* The C library's assertion, kept in release builds: a record that does
 * not isolate a root cannot be refined. */
extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line,
                              const char *function) noexcept __attribute__((noreturn));
#define ISOLE_ASSERT(e, text) \
  ((e) ? (void)0 : __assert_fail(text, "../Composite/isoleuni.c", __LINE__, __func__))

/* One bisection step on r by the sign s of the polynomial at its
 * midpoint mid (exponent k+1); 1 when mid was the root. */
static int rafine_step(rn_bz *r, const binrat_t *mid, i32 s) {
  rn_bz *interv = r;
  // The midpoint is the root itself: both ends collapse onto it with signs 0, and sign_right = 0
  // then ends the loop in rafine_dichot.
  if (s == 0) {
    binrat_set_c(&r->left, mid);
    binrat_set_c(&r->right, mid);
    r->sign_left = r->sign_right = 0;
    return 1;
  }
  // Same sign as the right end puts the root in the left half. The kept end's mantissa is doubled
  // so that both ends share mid's exponent k+1, and the next midpoint formula depends on this.
  if (s == interv->sign_right) {
    ISOLE_ASSERT(s != (interv->sign_left), "s!=(interv->sign_left)");
    binrat_set_c(&r->right, mid);
    mpz_mul_2exp(&r->left.m, &r->left.m, 1);
    r->left.k = mid->k;
  } else {
    ISOLE_ASSERT(s != (interv->sign_right), "s!=(interv->sign_right)");
    binrat_set_c(&r->left, mid);
    mpz_mul_2exp(&r->right.m, &r->right.m, 1);
    r->right.k = mid->k;
  }
  return 0;
}

/* Scaled coordinates to real ones: exponents lowered by B, mantissas
 * multiplied when an exponent is below B. */
static void rafine_unscale(binrat_t *x, u32 B) {
  // For example, k = 10 and B = 4 give k = 6, while k = 2 and B = 4 multiply the mantissa by 4 and
  // give k = 0.
  if (x->k >= B) {
    x->k -= B;
  } else {
    mpz_mul_2exp(&x->m, &x->m, (u64)B - x->k);
    x->k = 0;
  }
}

/* The bisection of rafine_dichot_2/3; sign_at gives the interval sign at
 * a midpoint, or 2 when undecided and the refinement must stop. */
template <class F>
static void rafine_dichot(rn_bz *r, u32 B, u32 prec, F sign_at) {
  u64 goal = (u64)prec + B;
  binrat_t mid;
  binrat_init(&mid);
  // The midpoint (2·left.m + 1)/2^(k+1) assumes the ends are one unit apart at a shared exponent
  // k. Each step adds one to k, so the loop ends once k passes prec + B, or at an exact root, or
  // at an undecided sign.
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

void rafine_dichot_2(rn_bz *r, u32 B, u32 prec, const dup_bz *P) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  ISOLE_TRACE(1, "\n Enter %d \n", (int)prec);
  mark_heap(qk_default_heap);
  // Evaluation starts at 63 bits, and the precision is restored to the caller's value at the end.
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
      ISOLE_TRACE(1, "\n ERROR ARITH %d %d %d\n", (int)p, (int)mid->k, (int)s);
      /* At the cap the evaluation is as good as it gets: stop refining. */
      if (p >= (i64)QK_USP_PREC_CAP) return 2;
      // The same midpoint is retried at 2p+1 bits, with P converted again, until the sign is
      // decided or the cap is reached.
      ibfr_set_precision(qk_usp_next_prec(p));
      dup_bz_to_dup_ibfr(&D, P);
    }
  };
  rafine_dichot(r, B, prec, sign_at);
  rn_bz_set_root(r);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  ibfr_set_precision((u32)p0);
}

void rafine_dichot_3(rn_bz *r, u32 B, u32 prec, const dup_ibfr *D) {
  ISOLE_TRACE(1, "\n Enter %d \n", (int)prec);
  mark_heap(qk_default_heap);
  auto sign_at = [&](const binrat_t *mid) -> i32 {
    ibfr_t X;
    ibfr_init_binrat_scaled(&X, mid, B, r->side);
    i32 s = horner_2(&X, D);
    // Here the interval polynomial is fixed, so an undecided sign stops the refinement at once.
    if (s == 2) ibfr_reset_erreurArith();
    return s;
  };
  rafine_dichot(r, B, prec, sign_at);
  rn_bz_set_root(r);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

void rafine_newton(rn_bz *r, u32 B, u32 prec, const dup_bz *P) {
  mpfr_prec_t p0 = mpfr_get_default_prec();
  ISOLE_TRACE(1, "\n Enter rafine %d \n", (int)prec);
  mark_heap(qk_default_heap);
  // This is interval Newton at 2·prec - 1 bits, clamped to MPFR's range; r is only read, and the
  // final box is printed.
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
  // The start box X is the hull of the two scaled ends.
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
    // When the intersection is flagged or empty, N falls back to X, so the width cannot shrink and
    // the check below ends the loop.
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
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  ibfr_set_precision((u32)p0);
}

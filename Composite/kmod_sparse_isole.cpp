/* Positive roots counted on the coefficients and refined directly. */
#include "sparse_isole.h"

#include <gmp.h>
#include <mpfi.h>

#include <initializer_list>
#include <utility>
#include <numeric>

#include "../domains/qk_mpfi.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qkscope.h"
#include "bounds.h"
#include "isole_drivers.h"
#include "refine.h"
#include "signs.h"

namespace {

/* find_bound_bz without its trace line. */
u32 bound_quiet(const dup_bz *Q) {
  return qk_quiet(0, [&] { return find_bound_bz(Q); });
}

/* Rouche at working precision p: with f = sum b_i x^i and x = m,
 * |f(z) - f(m) - f'(m)(z - m)| <= rho^2 sum_{i>=2} |b_i| C(i,2) (m+rho)^(i-2)
 * on |z - m| = rho, since C(i,k) <= C(i,2) C(i-2,k-2). When that bound is
 * below |f'(m)| rho - |f(m)|, f has as many roots in the disc as its linear
 * part: one. */
bool rouche(const dup_bz *Q, i32 side, const binrat_t *m, u32 e, mpfr_prec_t p) {
  mpfi_t x, xr, F, D, T, t, a;
  for (mpfi_ptr v : {x, xr, F, D, T, t, a}) mpfi_init2(v, p);
  mpfi_set_z(x, &m->m);
  mpfi_div_2ui(x, x, m->k);
  mpfi_set_ui(t, 1);
  mpfi_div_2ui(t, t, e);
  mpfi_add(xr, x, t);
  mpfi_set_ui(F, 0);
  mpfi_set_ui(D, 0);
  mpfi_set_ui(T, 0);
  for (u64 i = 0; i < Q->dim; i++) {
    if (mpz_sgn(&Q->coeffs[i]) == 0) continue;
    mpfi_set_z(a, &Q->coeffs[i]);
    if (side == -1 && (i & 1)) mpfi_neg(a, a);
    mpfi_pow_ui(t, x, (unsigned long)i);
    mpfi_mul(t, t, a);
    mpfi_add(F, F, t);
    if (i >= 1) {
      mpfi_pow_ui(t, x, (unsigned long)(i - 1));
      mpfi_mul(t, t, a);
      mpfi_mul_ui(t, t, (unsigned long)i);
      mpfi_add(D, D, t);
    }
    if (i >= 2) {
      mpfi_pow_ui(t, xr, (unsigned long)(i - 2));
      mpfi_abs(a, a);
      mpfi_mul(t, t, a);
      mpfi_mul_ui(t, t, (unsigned long)i);
      mpfi_mul_ui(t, t, (unsigned long)(i - 1));
      mpfi_div_2ui(t, t, 1);
      mpfi_add(T, T, t);
    }
  }
  mpfi_mul_2si(T, T, -2 * (long)e);
  mpfi_abs(D, D);
  mpfi_mul_2si(D, D, -(long)e);
  mpfi_abs(F, F);
  mpfi_sub(D, D, F);
  mpfi_sub(D, D, T);
  return mpfi_is_strictly_pos(D) > 0;
}

/* The gcd of the degrees of Q's nonzero terms: Q is a polynomial in x^k. */
u64 degree_stride(const dup_bz *Q) {
  u64 g = 0;
  for (u64 i = 1; i < Q->dim; i++)
    if (mpz_sgn(&Q->coeffs[i]) != 0) g = std::gcd(g, i);
  return g;
}

/* o := w^k rounded in rnd's direction at o's precision, w > 0: each
 * product of positive numbers rounded the same way bounds the power. */
void pow_bound(mpfr_ptr o, mpfr_srcptr w, u64 k, mpfr_rnd_t rnd) {
  mpfr_set(o, w, rnd);
  for (int i = 62 - __builtin_clzll(k); i >= 0; i--) {
    mpfr_sqr(o, o, rnd);
    if ((k >> i) & 1) mpfr_mul(o, o, w, rnd);
  }
}

/* Whether w/2^K lies strictly above (below unless above) the k-th root
 * of a: w^k against a 2^(kK), bounded at precision p. */
bool past_root(mpfr_srcptr w, mpfr_srcptr a, u64 k, u64 K, mpfr_prec_t p, bool above) {
  if (mpfr_sgn(w) <= 0) return !above;
  mpfr_t v, o;
  mpfr_init2(v, mpfr_get_prec(w));
  mpfr_init2(o, p);
  mpfr_div_2ui(v, w, (unsigned long)K, MPFR_RNDN);
  pow_bound(o, v, k, above ? MPFR_RNDD : MPFR_RNDU);
  return above ? mpfr_cmp(o, a) > 0 : mpfr_cmp(o, a) < 0;
}

/* y := a^(1/k) near to y's precision q by Newton's iteration on y^k = a,
 * the precision doubled at each step from a start at 64 bits: a few
 * products at q bits where a logarithm and an exponential cost tens.
 * The step y (1 + (a - y^k)/(k a)) asks y^k at full precision only. */
void kth_root_near(mpfr_ptr y, mpfr_srcptr a, u64 k) {
  const mpfr_prec_t q = mpfr_get_prec(y);
  mpfr_t t, d;
  mpfr_init2(t, q);
  mpfr_init2(d, q);
  /* the scratch of products at many bits stays on the heap until a
   * collection: only the numbers made above outlive the scope */
  qk_scope_open();
  mpfr_prec_t steps[64];
  int n = 0;
  /* each step doubles the good bits of y, less log2(k) */
  const mpfr_prec_t margin = (mpfr_prec_t)qk_log2_up(k) + 8;
  for (mpfr_prec_t s = q; s > 64 && n < 64; s = s / 2 + margin) steps[n++] = s;
  mpfr_prec_round(y, 64, MPFR_RNDN);
  mpfr_log(y, a, MPFR_RNDN);
  mpfr_div_ui(y, y, (unsigned long)k, MPFR_RNDN);
  mpfr_exp(y, y, MPFR_RNDN);
  while (n-- > 0) {
    const mpfr_prec_t s = steps[n], h = s / 2 + margin < s ? s / 2 + margin : s;
    mpfr_prec_round(y, s, MPFR_RNDN);
    mpfr_set_prec(t, s);
    pow_bound(t, y, k, MPFR_RNDN);
    /* a - y^k cancels to the bits still wrong: half of them suffice */
    mpfr_set_prec(d, h);
    mpfr_sub(d, a, t, MPFR_RNDN);
    mpfr_div(d, d, a, MPFR_RNDN);
    mpfr_div_ui(d, d, (unsigned long)k, MPFR_RNDN);
    mpfr_mul(d, d, y, MPFR_RNDN);
    mpfr_add(y, y, d, MPFR_RNDN);
  }
  qk_scope_close();
}

/* The most of b's exponent and bits, of K and of k that newton_cell
 * takes: the exponents of its numbers then stay far inside MPFR's
 * default range, +-2^30. */
const u64 NEWTON_CELL_MAX = (u64)1 << 28;

/* c as root_cell's from y, an approximation of b^(1/k) or of a root
 * near it, made here when it is NaN or does not tell c, its ends checked
 * by powers bounded at p; false when p does not tell. */
bool newton_cell(bz_t *c, bool *strict, const binrat_t *b, u64 k, u64 K, mpfr_prec_t p, bool up, mpfr_ptr y) {
  const mpfr_prec_t pb = (mpfr_prec_t)mpz_sizeinbase(&b->m, 2);
  if (b->k > NEWTON_CELL_MAX || (u64)pb > NEWTON_CELL_MAX || K > NEWTON_CELL_MAX || k > NEWTON_CELL_MAX) return false;
  const mpfr_prec_t q = mpfr_get_prec(y);
  mpfr_t a, z, w;
  mpfr_init2(a, pb < MPFR_PREC_MIN ? MPFR_PREC_MIN : pb);
  mpfr_init2(z, q);
  mpfr_init2(w, q + 2);
  mpfr_set_z(a, &b->m, MPFR_RNDN);
  mpfr_div_2ui(a, a, b->k, MPFR_RNDN);
  const bool fresh = mpfr_nan_p(y);
  if (fresh) kth_root_near(y, a, k);
  bool ok = false;
  qk_scope_open();
  for (int pass = fresh ? 1 : 0; pass < 2 && !ok; pass++) {
    if (pass == 1 && !fresh) kth_root_near(y, a, k);
    mpfr_mul_2ui(z, y, (unsigned long)K, MPFR_RNDN);
    /* w and its neighbours exact: z's bits reach below its units */
    const bool exact = mpfr_get_exp(z) < (mpfr_exp_t)q;
    mpfr_floor(w, z);
    /* down: the floor or one below it, strictly below the root; up: the
     * cell whose right end lies strictly above it */
    const int offs_down[2] = {0, -1}, offs_up[2] = {1, 2};
    const int *offs = up ? offs_up : offs_down;
    for (int j = 0; j < 2 && exact && !ok; j++) {
      mpfr_add_si(w, w, j > 0 ? offs[1] - offs[0] : offs[0], MPFR_RNDN);
      ok = past_root(w, a, k, K, p, up);
    }
  }
  qk_scope_close();
  if (!ok) return false;
  if (up) mpfr_sub_ui(w, w, 1, MPFR_RNDN);
  mpfr_get_z(c, w, MPFR_RNDN);
  *strict = true;
  return true;
}

/* c := floor(b^(1/k) 2^K), rounded down (up when up), at precision p;
 * true when the rounded b^(1/k) 2^K was no integer (c/2^K then lies
 * strictly on its side of the root). Newton's iteration first, from y
 * when it holds b's root or one near it (else NaN, and y gets it);
 * where that cannot tell, the root as exp(log(b)/k), each step
 * increasing in its argument and rounded the same way: MPFR's k-th root
 * works on an integer of k*p bits. */
bool root_cell(bz_t *c, const binrat_t *b, u64 k, u64 K, mpfr_prec_t p, bool up, mpfr_ptr y) {
  bool strict = false;
  if (mpz_sgn(&b->m) > 0 && newton_cell(c, &strict, b, k, K, p, up, y)) return strict;
  mpfr_t x;
  mpfr_init2(x, p);
  mpfr_rnd_t rnd = up ? MPFR_RNDU : MPFR_RNDD;
  mpfr_set_z(x, &b->m, rnd);
  mpfr_div_2ui(x, x, b->k, rnd);
  mpfr_log(x, x, rnd);
  mpfr_div_ui(x, x, (unsigned long)k, rnd);
  mpfr_exp(x, x, rnd);
  mpfr_mul_2ui(x, x, (unsigned long)K, rnd);
  mpfr_get_z(c, x, MPFR_RNDD);
  return !mpfr_integer_p(x);
}

/* lo := root_cell of y's left end rounded down, hi := of its right end
 * rounded up; whether lo/2^K lies strictly below y^(1/k). The left end's
 * root serves near the right one: y is narrow, and a point. */
bool root_cells(bz_t *lo, bz_t *hi, const rn_bz *y, u64 k, u64 K, mpfr_prec_t p) {
  mpfr_t r;
  mpfr_init2(r, p + 32);
  mpfr_set_nan(r);
  bool strict = true;
  if (mpz_sgn(&y->left.m) == 0)
    mpz_set_ui(lo, 0);
  else
    strict = root_cell(lo, &y->left, k, K, p, false, r);
  root_cell(hi, &y->right, k, K, p, true, r);
  return strict;
}

/* The cell ]c/2^K, (c+1)/2^K] of side as a record, its signs unset. */
rn_bz *cell_record(const bz_t *c, u32 K, i32 side) {
  rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
  rn_bz_init(r);
  mpz_set(&r->left.m, c);
  r->left.k = K;
  mpz_add_ui(&r->right.m, c, 1);
  r->right.k = K;
  r->side = side;
  return r;
}

/* The cell ]c/2^K, (c+1)/2^K] of f(x) = Q(side x) as a record, when f
 * changes sign across it and a disc around it holds one root only. */
rn_bz *certified_cell(const dup_bz *Q, i32 side, const bz_t *c, u32 K) {
  rn_bz *r = cell_record(c, K, side);
  r->sign_left = sign_eval_horner_binrat_bz(Q, &r->left, side);
  r->sign_right = sign_eval_horner_binrat_bz(Q, &r->right, side);
  if (r->sign_left * r->sign_right != -1) return nullptr;
  binrat_t m;
  binrat_midle(&m, &r->left, &r->right);
  return dup_bz_one_root_in_disc(Q, side, &m, K) ? r : nullptr;
}

/* Level of the coarsest cell ]c/2^j, (c+1)/2^j] that holds the root of
 * the level-K cell a and not that of the distinct level-K cell b. */
i64 parting_level(const bz_t *a, const bz_t *b, u64 K) {
  bz_t x;
  mpz_init(&x);
  mpz_xor(&x, a, b);
  return (i64)K + 1 - (i64)mpz_sizeinbase(&x, 2);
}

/* r coarsened to its ancestor cell of level j <= r's, with f's exact
 * signs at the new ends; false when they do not bracket one root. */
bool coarsen_cell(rn_bz *r, const dup_bz *Q, i32 side, u64 j) {
  u64 t = r->left.k - j;
  mpz_fdiv_q_2exp(&r->left.m, &r->left.m, t);
  mpz_add_ui(&r->right.m, &r->left.m, 1);
  r->left.k = r->right.k = (u32)j;
  r->sign_left = sign_eval_horner_binrat_bz(Q, &r->left, side);
  r->sign_right = sign_eval_horner_binrat_bz(Q, &r->right, side);
  return r->sign_left * r->sign_right == -1;
}

/* Bits of a cell level below which a disc around a cell holds the
 * complex neighbours x exp(2i pi/k) of its root x: past log2(k) bits. */
const u64 DISC_LEVEL_MARGIN = 12;

/* Rounds of refinement of S's interval before a root's cell is given up:
 * each doubles the bits of S's interval, and 64 more bits of working
 * precision go into the k-th root per round. */
const int CELL_ROUNDS = 4;
const u64 CELL_GUARD_BITS = 64;

/* Bits past the cell level to which S's roots are refined first. */
const u32 CELL_EXTRA_BITS = 63;

/* Levels past which two roots no cell parts are left to the dense road:
 * their ends would outgrow what the refinement keeps. */
const u64 PART_LEVEL_MAX = QK_REFINE_JUMP_BITS;

/* Two roots whose cells at the certifying level lie this many cells
 * apart or fewer share the discs that would certify them: a finer level
 * parts them. */
const u64 CLOSE_CELLS = 2;

/* Doublings of the level at which two close roots are certified apart:
 * past that many a disc that does not part them is some other matter. */
const int CLOSE_TRIES = 8;

/* Q(x) = S(x^k) with k >= 2: the positive roots of f(x) = Q(side x) are
 * the k-th roots of those of S(side^k y), isolated on a polynomial of
 * degree d/k. Each one's cell ]c/2^C, (c+1)/2^C] is read off an
 * enclosure, C >= K = prec + 1; the walk and the refinement end there
 * whatever the bound, since their last cells have width 2^-K in real
 * coordinates. At C = K the cells that part S's roots are those cells.
 *
 * Below C = log2(k) + 12 they are certified by discs, which cannot hold
 * a root alone there, nor where two roots lie near each other: the cells
 * are certified at a finer level and coarsened. With v = 2 sign changes in f's coefficients every
 * cell of ]0, oo[ counts at most 2 (a subinterval counts no more than
 * the half-line), so 1 exactly when it holds one root: the walk stops at
 * the coarsest cell that parts a root from the other, and the refinement
 * goes on to level K. With more sign changes, close roots past a pair or
 * a dyadic root, the discs do not give the walk's cells: the cells that
 * part S's roots serve (power_cells). */
bool power_cells(list_rn_bz *L, const dup_bz *S, u64 k, u64 K, i32 side, bool below_half, list_rn_bz *T);
bool dyadic_root(binrat_t *x, const rn_bz *y, u64 k);

bool power_roots(list_rn_bz *L, dup_bz *Q, i32 side, u32 prec, u32 maxroots, u32 v) {
  u64 k = degree_stride(Q);
  /* Even polynomials are mirrored by the driver already. Near a root x
   * lie the complex ones x*exp(2i pi/k): the certified cells must be far
   * narrower than x/k for a disc to hold x alone. */
  if (k < 3 || (side == -1 && (k & 1) == 0)) return false;
  u64 K = (u64)prec + 1, lk = qk_log2_up(k);
  u64 C = K < lk + DISC_LEVEL_MARGIN ? lk + DISC_LEVEL_MARGIN : K;
  if (C >= 0xffffffffu) return false;
  u64 n = (Q->dim - 1) / k;
  dup_bz S;
  dup_bz_init_d(&S, (u32)(n + 1));
  for (u64 i = 0; i <= n; i++) {
    mpz_set(&S.coeffs[i], &Q->coeffs[i * k]);
    if (side == -1 && (i & 1)) mpz_neg(&S.coeffs[i], &S.coeffs[i]);
  }
  list_rn_bz T;
  list_rn_bz_init(&T);
  u32 extra = (u32)C + CELL_EXTRA_BITS;
  dup_bz_isole_u(&T, &S, extra, QK_ROOTS_NO_LIMIT);
  u64 count = 0;
  for (list_rn_bz_node *nd = T.head; nd != nullptr; nd = nd->next) count += nd->elt->side == 1;
  /* a walk stopped by the limit keeps the roots it met first */
  if (count >= maxroots) return false;
  /* where the discs cannot tell the walk's cells, the cells that part
   * S's roots: the refinement that follows narrows them as asked */
  auto parted = [&] {
    list_rn_bz_init(L);
    return power_cells(L, &S, k, K, side, true, &T);
  };
  /* At level K the cells that part S's roots are the walk's and need no
   * disc: f's signs at their ends are S's beside its roots, where the
   * discs ask f's exact signs, d/k times the bits of S's. */
  if (C == K || v != 2) return parted();
  /* a dyadic root is no disc's centre: its cell's end would be it */
  for (list_rn_bz_node *nd = T.head; nd != nullptr; nd = nd->next) {
    binrat_t x;
    if (nd->elt->side == 1 && dyadic_root(&x, nd->elt, k)) return parted();
  }
  bz_t hi, gap;
  mpz_init(&hi);
  mpz_init(&gap);
  bz_t *cells = (bz_t *)qk_alloc((count > 0 ? count : 1) * sizeof(bz_t), qk_default_heap);
  for (u64 i = 0; i < count; i++) mpz_init(&cells[i]);
  /* Two roots whose level-C cells lie near each other share the discs:
   * with v = 2 both are certified at a finer level, where the discs part
   * them, and coarsened below to the walk's cells. S's roots come in
   * increasing order, and so do their k-th roots. */
  for (int tries = 0;; tries++) {
    bool close = false;
    u64 i = 0;
    for (list_rn_bz_node *nd = T.head; nd != nullptr && !close; nd = nd->next) {
      rn_bz *y = nd->elt;
      if (y->side != 1) continue;
      bz_t *lo = &cells[i];
      bool found = false;
      for (int round = 0; round < CELL_ROUNDS && !found; round++) {
        /* C bits below the root's leading one: y's own bits only round;
         * a point y (a dyadic root of S) only needs more of them */
        i64 e = (i64)mpz_sizeinbase(&y->right.m, 2) - (i64)y->right.k;
        mpfr_prec_t p = (mpfr_prec_t)(C + CELL_GUARD_BITS + (e > 0 ? (u64)e / k + 1 : 0) + CELL_GUARD_BITS * round);
        root_cells(lo, &hi, y, k, C, p);
        found = mpz_cmp(lo, &hi) == 0;
        if (!found && !rn_bz_is_point(y)) {
          extra *= 2;
          refine_root_exact(y, extra, &S);
        }
      }
      if (!found) return parted();
      if (i > 0) {
        mpz_sub(&gap, lo, &cells[i - 1]);
        close = mpz_cmpabs_ui(&gap, CLOSE_CELLS) <= 0;
      }
      i++;
    }
    list_rn_bz_init(L);
    for (u64 j = 0; j < count && !close; j++) {
      rn_bz *r = certified_cell(Q, side, &cells[j], (u32)C);
      /* a disc that holds the other root as well: a finer level */
      close = r == nullptr;
      if (r != nullptr) list_rn_bz_append(L, r);
    }
    if (!close) break;
    if (v != 2 || count != 2 || tries == CLOSE_TRIES || 2 * C > PART_LEVEL_MAX) return parted();
    C *= 2;
  }
  /* none or two roots: each one's walk cell parts it from the other */
  if (L->count == 0) return true;
  if (L->count != 2) return parted();
  /* one level for both, taken before either cell moves */
  i64 s = parting_level(&L->head->elt->left.m, &L->tail->elt->left.m, C);
  u64 j = s > (i64)K ? (u64)s : K;
  if (j < C)
    for (list_rn_bz_node *nd = L->head; nd != nullptr; nd = nd->next)
      if (!coarsen_cell(nd->elt, Q, side, j)) return parted();
  return true;
}

/* The level-K cell of the root x = y^(1/k) of f(x) = S(x^k), whose
 * positive root y S's record r isolates: c with c/2^K < x < (c+1)/2^K,
 * both strict (x is then no end of its cell). r is refined as the
 * k-th roots of its ends need; false when that does not settle it. */
bool strict_cell(bz_t *c, rn_bz *r, const dup_bz *S, u64 k, u64 K) {
  const bool point = rn_bz_is_point(r);
  if (!point && r->sign_left * r->sign_right != -1) return false;
  bz_t hi;
  mpz_init(&hi);
  u32 extra = (u32)K + CELL_EXTRA_BITS;
  for (int round = 0; round < CELL_ROUNDS; round++) {
    i64 e = (i64)mpz_sizeinbase(&r->right.m, 2) - (i64)r->right.k;
    mpfr_prec_t p = (mpfr_prec_t)(K + CELL_GUARD_BITS + (e > 0 ? (u64)e / k + 1 : 0) + CELL_GUARD_BITS * round);
    /* below the root: the left end's k-th root, rounded down, is past c
     * when it is no integer; above it, the right end's rounded up */
    const bool strict = root_cells(c, &hi, r, k, K, p);
    if (strict && mpz_cmp(c, &hi) == 0) return true;
    if (point) continue;
    extra *= 2;
    refine_root_exact(r, extra, S);
    if (rn_bz_is_point(r)) return false;
  }
  return false;
}

/* The cells c1 < c2 of the roots x1 < x2 of f(x) = S(x^k) that share
 * their level-K cell, at a level *L past the coarsest one that parts
 * them, *j: L doubled from 2K on. y1, y2 are S's records of x1^k, x2^k;
 * false when the k-th roots of their ends do not tell the cells. */
bool parting_cells(bz_t *c1, bz_t *c2, u64 *L, u64 *j, rn_bz *y1, rn_bz *y2, const dup_bz *S, u64 k, u64 K) {
  for (*L = 2 * K + CELL_EXTRA_BITS; *L <= PART_LEVEL_MAX; *L *= 2) {
    if (!strict_cell(c1, y1, S, k, *L) || !strict_cell(c2, y2, S, k, *L)) return false;
    const int cmp = mpz_cmp(c1, c2);
    if (cmp > 0) return false;
    if (cmp == 0) continue;
    *j = (u64)parting_level(c1, c2, *L);
    return true;
  }
  return false;
}

/* x := y^(1/k) when S's record y is a point whose k-th root is dyadic. */
bool dyadic_root(binrat_t *x, const rn_bz *y, u64 k) {
  if (!rn_bz_is_point(y) || mpz_sgn(&y->left.m) <= 0) return false;
  bz_t m;
  mpz_init_set(&m, &y->left.m);
  u64 e = y->left.k, t = mpz_scan1(&m, 0);
  if (t > e) t = e;
  mpz_fdiv_q_2exp(&m, &m, t);
  e -= t;
  if (e % k != 0) return false;
  binrat_init(x);
  x->k = (u32)(e / k);
  return mpz_root(&x->m, &m, (unsigned long)k) != 0;
}

/* One positive root x of f(x) = S(x^k) on its way to a record: the
 * point x when it is dyadic, else its cell c at level `at`, which holds
 * it alone from level `need` on. */
struct power_root {
  rn_bz *y; /* S's record of x^k */
  bool point;
  binrat_t x;
  bz_t c;
  u64 at, need;
};

/* Whether the cell c at level j lies clear of the point X: wholly above
 * it (its left end past X) or wholly below (its right end short of X). */
bool clear_of(const bz_t *c, u64 j, const binrat_t *X, bool above) {
  if (above) return bz_cmp_2exp(c, -(i64)j, &X->m, -(i64)X->k) > 0;
  bz_t e;
  mpz_init(&e);
  mpz_add_ui(&e, c, 1);
  return bz_cmp_2exp(&e, -(i64)j, &X->m, -(i64)X->k) < 0;
}

/* r's cell made clear of its neighbour, the dyadic root X above or below
 * it: r's cell at finer levels until one is, then the coarsest level
 * from K on that is (the cells of coarser levels hold finer ones). */
bool part_from_point(power_root *r, const binrat_t *X, bool above, const dup_bz *S, u64 k, u64 K) {
  bz_t c, t;
  mpz_init_set(&c, &r->c);
  mpz_init(&t);
  u64 L = r->at;
  while (!clear_of(&c, L, X, above)) {
    L = L < 2 * K + CELL_EXTRA_BITS ? 2 * K + CELL_EXTRA_BITS : 2 * L;
    if (L > PART_LEVEL_MAX || !strict_cell(&c, r->y, S, k, L)) return false;
  }
  if (L > r->at) {
    mpz_set(&r->c, &c);
    r->at = L;
  }
  u64 lo = K, hi = L;
  while (lo < hi) {
    const u64 mid = lo + (hi - lo) / 2;
    mpz_fdiv_q_2exp(&t, &c, L - mid);
    if (clear_of(&t, mid, X, above))
      hi = mid;
    else
      lo = mid + 1;
  }
  if (lo > r->need) r->need = lo;
  return true;
}

/* Two neighbours a < b that are no points, parted: the finer cell of
 * each kept, each holding its root alone from the parting level on. */
bool part_cells(power_root *a, power_root *b, const dup_bz *S, u64 k, u64 K) {
  bz_t ca, cb;
  mpz_init(&ca);
  mpz_init(&cb);
  mpz_fdiv_q_2exp(&ca, &a->c, a->at - K);
  mpz_fdiv_q_2exp(&cb, &b->c, b->at - K);
  const int cmp = mpz_cmp(&ca, &cb);
  if (cmp != 0) return cmp < 0;
  u64 L = 0, j = 0;
  if (!parting_cells(&ca, &cb, &L, &j, a->y, b->y, S, k, K)) return false;
  for (auto [r, c] : {std::pair<power_root *, bz_t *>{a, &ca}, {b, &cb}}) {
    if (L > r->at) {
      mpz_set(&r->c, c);
      r->at = L;
    }
    if (j > r->need) r->need = j;
  }
  return true;
}

/* The records of the positive roots of f(x) = S(x^k), S(0) != 0 and S
 * square-free, with f's exact signs at their ends, appended to L with
 * the side; false when one cannot be told. The roots of f on ]0, oo[ are
 * the k-th roots x_i of S's positive roots y_i: a dyadic one is its
 * point, each other one the cell of the coarsest level, K at least,
 * that lies clear of its neighbours, which isolates it however many
 * sign changes S has and however close its roots lie. Unless
 * below_half, a root below 1/2 that is no point is refused: its level-K
 * cell is wider than the width asked of it.
 *
 * With v <= 2 sign changes the cells are the walk's: any interval of
 * ]0, oo[ counts at most 2, and 1 when it holds one root, so the walk
 * stops at or above the cell; it bisects a cell that two roots share,
 * of count 2, until a midpoint lies between them, and there its count of
 * 2 with opposite signs at the midpoint and the right end settles both
 * halves at once; the refinement keeps cells that narrow. With more the
 * walk may cut finer where complex roots lie near. given: S's roots
 * isolated to K + CELL_EXTRA_BITS bits or more, taken over, or null. */
bool power_cells(list_rn_bz *L, const dup_bz *S, u64 k, u64 K, i32 side, bool below_half, list_rn_bz *given) {
  list_rn_bz T;
  list_rn_bz_init(&T);
  if (given != nullptr)
    /* nodes of its own, the sort relinking them: the caller's list keeps
     * its order (the records are shared, and may be narrowed) */
    for (list_rn_bz_node *nd = given->head; nd != nullptr; nd = nd->next) list_rn_bz_append(&T, nd->elt);
  else
    qk_quiet(0, [&] { return dup_bz_isole_u(&T, S, (u32)K + CELL_EXTRA_BITS, QK_ROOTS_NO_LIMIT); });
  /* in increasing order: the cells must increase strictly */
  list_rn_bz_dinvsort(&T);
  u64 n = 0;
  for (list_rn_bz_node *nd = T.head; nd != nullptr; nd = nd->next) n += nd->elt->side == 1;
  if (n == 0) return true;
  power_root *rs = (power_root *)qk_alloc(n * sizeof(power_root), qk_default_heap);
  u64 i = 0;
  for (list_rn_bz_node *nd = T.head; nd != nullptr; nd = nd->next) {
    if (nd->elt->side != 1) continue;
    power_root *r = &rs[i++];
    r->y = nd->elt;
    r->at = r->need = K;
    mpz_init(&r->c);
    r->point = dyadic_root(&r->x, r->y, k);
    if (r->point) continue;
    if (!strict_cell(&r->c, r->y, S, k, K)) return false;
    /* the walk's refinement narrows a cell below 1/2 further */
    if (!below_half && mpz_sizeinbase(&r->c, 2) < K) return false;
  }
  for (i = 0; i + 1 < n; i++) {
    power_root *a = &rs[i], *b = &rs[i + 1];
    const bool ok = a->point   ? b->point || part_from_point(b, &a->x, true, S, k, K)
                    : b->point ? part_from_point(a, &b->x, false, S, k, K)
                               : part_cells(a, b, S, k, K);
    if (!ok) return false;
  }
  /* S', made at the first root of S that is a point */
  dup_bz D;
  bool have_D = false;
  for (i = 0; i < n; i++) {
    power_root *p = &rs[i];
    const rn_bz *y = p->y;
    rn_bz *r;
    if (p->point) {
      r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
      rn_bz_init(r);
      binrat_set_c(&r->left, &p->x);
      binrat_set_c(&r->right, &p->x);
      r->side = side;
      r->sign_left = r->sign_right = 0;
      list_rn_bz_append(L, r);
      continue;
    }
    mpz_fdiv_q_2exp(&p->c, &p->c, p->at - p->need);
    /* the cell holds x_i alone and lies clear of x_(i-1) and x_(i+1):
     * f's signs at its ends are S's between y_(i-1), y_i and between
     * y_i, y_(i+1), those beside y */
    r = cell_record(&p->c, (u32)p->need, side);
    i32 s;
    if (rn_bz_is_point(y)) {
      /* y a simple root of S: S's signs beside it are those of -S'(y)
       * and S'(y) */
      if (!have_D) {
        dup_bz_init_d(&D, S->dim - 1);
        for (u32 e = 1; e < S->dim; e++) mpz_mul_ui(&D.coeffs[e - 1], &S->coeffs[e], e);
        have_D = true;
      }
      s = sign_eval_horner_binrat_bz(&D, &y->left, 1);
    } else {
      /* S's sign right of y_i: at y's right end, or opposite to it at
       * the left end where the right end is y_i itself */
      s = y->sign_right != 0 ? y->sign_right : -y->sign_left;
    }
    if (s == 0) return false;
    r->sign_left = -s;
    r->sign_right = s;
    list_rn_bz_append(L, r);
  }
  return true;
}

}  // namespace

extern "C" {

i32 sup_bz_isole_power(list_rn_bz *R, const sup_bz *P, u32 prec, u32 maxroots) {
  list_rn_bz_init(R);
  if (!qk_tune.isole_sparse || P->head == nullptr) return 0;
  u64 lo = P->head->elt->deg, hi = lo, k = 0;
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) {
    if (t->elt->deg < lo) lo = t->elt->deg;
    if (t->elt->deg > hi) hi = t->elt->deg;
  }
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) k = std::gcd(k, t->elt->deg - lo);
  const u64 K = (u64)prec + 1;
  if (k < 3 || K + 1 >= 0xffffffffu || (hi - lo) / k >= 0xffffffffu) return 0;
  qk_scope_open();
  /* P = x^lo S(x^k) */
  dup_bz S;
  dup_bz_init_d(&S, (u32)((hi - lo) / k + 1));
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) {
    bz_t *a = &S.coeffs[(t->elt->deg - lo) / k];
    mpz_add(a, a, &t->elt->coef);
  }
  list_rn_bz pos, neg;
  list_rn_bz_init(&pos);
  list_rn_bz_init(&neg);
  bool ok = mpz_sgn(&S.coeffs[0]) != 0 && mpz_sgn(&S.coeffs[S.dim - 1]) != 0 &&
            power_cells(&pos, &S, k, K, 1, false, nullptr);
  if (ok && (k & 1) == 0) {
    /* f(-x) = f(x): the same cells mirrored */
    for (list_rn_bz_node *nd = pos.head; ok && nd != nullptr; nd = nd->next) {
      rn_bz *r = rn_bz_copy(nd->elt);
      r->side = -1;
      list_rn_bz_append(&neg, r);
    }
  } else if (ok) {
    /* Q(-x) = S(-x^k) */
    dup_bz_doppose(&S);
    ok = power_cells(&neg, &S, k, K, -1, false, nullptr);
    dup_bz_doppose(&S);
  }
  /* so far Q's signs, Q = P/x^lo: (-1)^lo apart at negative points */
  if (ok && (lo & 1)) revert_sign_bounds_list_rn_bz(&neg);
  const u64 total = pos.count + neg.count + (lo > 0 ? 1 : 0);
  /* a walk stopped by the limit keeps the roots it met first */
  if (ok && total > (u64)maxroots) ok = false;
  if (ok) {
    *R = pos;
    list_rn_bz_dappend_list(R, &neg);
    if (lo > 0) list_rn_bz_append(R, rn_bz_create_zero());
    list_rn_bz_dinvsort(R);
  } else {
    list_rn_bz_init(R);
  }
  list_rn_bz_set_root(R);
  qk_scope_close();
  return ok ? 1 : 0;
}


i32 sup_bz_power_shape(const sup_bz *P, u64 min_degree) {
  if (P->head == nullptr) return 0;
  u64 lo = P->head->elt->deg, hi = lo, g = 0;
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) {
    u64 d = t->elt->deg;
    if (d < lo) lo = d;
    if (d > hi) hi = d;
  }
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) g = std::gcd(g, t->elt->deg - lo);
  return hi >= min_degree && g >= 3 ? 1 : 0;
}

i32 dup_bz_one_root_in_disc(const dup_bz *Q, i32 side, const binrat_t *m, u32 e) {
  if (Q->dim < 2 || mpz_sgn(&m->m) <= 0) return 0;
  u64 cbits = qk_mpz_max_bits(Q->coeffs, Q->dim);
  u64 nb = qk_log2_up(Q->dim > 2 ? Q->dim : 2);
  /* m exact, then room for the cancellation in f(m), which is about
   * f'(m) 2^-e; a precision too low only fails the test, which the
   * doubling takes again. The doubling starts below the coefficients'
   * size, which huge coefficients (10^5 digits) make far more than the
   * cancellation asks, and ends where it always did. */
  u64 mb = mpz_sizeinbase(&m->m, 2);
  u64 p0 = (mb > e ? mb : (u64)e) + cbits + 4 * nb + 64;
  if (p0 > ((u64)1 << 24)) return 0;
  u64 p1 = (mb > e ? mb : (u64)e) + 4 * nb + 128;
  if (p1 > p0) p1 = p0;
  qk_scope_open();
  bool ok = false;
  for (u64 p = p1; p <= 4 * p0 && !ok; p *= 2) ok = rouche(Q, side, m, e, (mpfr_prec_t)p);
  qk_scope_close();
  return ok ? 1 : 0;
}

i32 isole_usp_bz_sparse(list_rn_bz *L, dup_bz *Q, i32 side, u32 prec, u32 maxroots) {
  if (!qk_tune.isole_sparse || Q->dim < 2 || mpz_sgn(&Q->coeffs[0]) == 0) return 0;
  /* the counts of the walk's driver, taken on f = Q(side x) */
  if (side == -1) dup_bz_doppose(Q);
  u32 v = VARUSP_bz(Q);
  u32 B = 0;
  bool bounded = false;
  if (v == 1) {
    /* One positive root r: P(x+1) shows a variation, and the driver
     * scales by the bound, exactly when r >= 1; with one variation the
     * test needs no shift. */
    bounded = VARUSP_X2XP1_bz(Q) != 0;
    if (bounded) B = bound_quiet(Q);
  }
  if (side == -1) dup_bz_doppose(Q);
  if (v > 1) {
    qk_scope_open();
    bool ok = power_roots(L, Q, side, prec, maxroots, v);
    if (!ok) list_rn_bz_init(L);
    list_rn_bz_set_root(L);
    qk_scope_close();
    return ok ? 1 : 0;
  }
  if (v == 0) {
    QK_TRACE(0, "Bound : %d \n", 0);
    return 1;
  }
  if (maxroots < 1) return 0;

  qk_scope_open();
  rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
  rn_bz_init(r);
  binrat_init_i(&r->left, 0);
  binrat_init_i(&r->right, 1);
  r->side = side;
  r->sign_left = mpz_sgn(&Q->coeffs[0]);
  binrat_t top;
  binrat_init_i(&top, 1);
  mpz_mul_2exp(&top.m, &top.m, B);
  r->sign_right = sign_eval_horner_binrat_bz(Q, &top, side);
  /* A root at 2^B is the walk's point [1, 1]: left to the walk. With one
   * sign change the walk counts one on ]0, 1] (the count of a Taylor
   * shift of Q's reversed coefficients) and keeps that cell: a root hit
   * by a midpoint of the refinement is the walk's point too. */
  bool ok = r->sign_right != 0 && r->sign_right != r->sign_left;
  bool point = false;
  if (ok) {
    rafine_rn_bz(r, B, prec, Q);
    point = rn_bz_is_point(r) && r->sign_right == 0;
    ok = point || (!rn_bz_is_point(r) && r->left.k == r->right.k);
  }
  if (ok && !point) {
    binrat_t w, m;
    binrat_init(&w);
    mpz_sub(&w.m, &r->right.m, &r->left.m);
    ok = mpz_cmp_ui(&w.m, 1) == 0;
    /* the disc of radius 2^-k around the midpoint covers both circles
     * through the ends that the two-circle theorem asks to hold the one
     * root: the Descartes count of the interval is then 1 */
    if (ok) {
      binrat_midle(&m, &r->left, &r->right);
      ok = dup_bz_one_root_in_disc(Q, side, &m, r->left.k) != 0;
    }
  }
  if (ok) {
    if (alg_verb > 0 && bounded) {
      if (side == -1) dup_bz_doppose(Q);
      find_bound_bz(Q);
      if (side == -1) dup_bz_doppose(Q);
    }
    QK_TRACE(0, "Bound : %d \n", (int)B);
    list_rn_bz_append(L, r);
  } else if (degree_stride(Q) >= 3) {
    /* a power shape whose disc holds the root's complex neighbours:
     * the cell read off its factor */
    ok = power_roots(L, Q, side, prec, maxroots, v);
    if (!ok) list_rn_bz_init(L);
  }
  list_rn_bz_set_root(L);
  qk_scope_close();
  return ok ? 1 : 0;
}
}

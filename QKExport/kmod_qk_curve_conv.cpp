/* Sparse kernel polynomials in X, Y to the engine's dense ones and back. */
#include <stdint.h>
#include <string.h>

#include "../polynomials/sp_conv.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "curve_rur.h"
#include "qk_state.h"

// Converts polynomials between the sparse term-list form, whose monomials carry an exponent vector
// and a GMP coefficient, and the engine's dense bivariate form, which has one row per power of the
// first variable indexed by power of the second. The forward path takes the largest degrees to
// size the array, then adds each term into its cell and reads the true degrees off the sums. The
// back path walks the rows from the highest down, emits the nonzero cells as new monomials and
// sorts the list. A representation pair is first scaled by the leading coefficient of its
// univariate part.
static u32 curve_exp(const mon_pp_bz *m, u32 v) { return pp_getdeg((pp *)&m->deg, v); }

// Only raises dx and dy, so several polynomials can be folded into one bound. Degrees at INT32_MAX
// or above fail before the casts below could turn them negative.
void max_degs_smp(const smp_bz *P, i32 *dx, i32 *dy) {
  u32 a = 0, b = 0;
  max_degs(P, &a, &b);
  /* a dense row of that length cannot be allocated anyway */
  if (a >= (u32)INT32_MAX || b >= (u32)INT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
  if ((i32)a > *dx) *dx = (i32)a;
  if ((i32)b > *dy) *dy = (i32)b;
}

i32 smp_bz_is_plane(const smp_bz *P) {
  // A term with any nonzero exponent on a variable from index 2 up makes the polynomial non-plane.
  // A polynomial with no terms counts as plane.
  if (default_pp_ring.nvars < 2) return 0;
  for (list_mon_pp_bz_node *t = P->head; t != NULL; t = t->next)
    for (u32 v = 2; v < default_pp_ring.nvars; v++)
      if (curve_exp(t->elt, v) != 0) return 0;
  return 1;
}

static i32 ring_is_plane(void) {
  if (default_pp_ring.nvars >= 2) return 1;
  snprintf(qk_error, QK_ERROR_SIZE, "A plane curve needs two variables");
  return 0;
}

static i32 pol_is_plane(const smp_bz *P) {
  if (smp_bz_is_plane(P)) return 1;
  snprintf(qk_error, QK_ERROR_SIZE, "A polynomial involves more than the variables %.20s, %.20s",
           default_pp_ring.vars[0], default_pp_ring.vars[1]);
  return 0;
}

// The ring is checked first, so a one-variable ring reports its own message rather than the
// polynomial's.
i32 qk_curve_check_plane_pol(const smp_bz *P) { return ring_is_plane() && pol_is_plane(P); }

void qk_curve_note_left_out(const char *study, u64 left_out) {
  if (left_out > 0)
    QK_TRACE(0, "\n%s studies the first polynomial of the system: %llu more left out\n", study,
             (unsigned long long)left_out);
}

i32 qk_curve_check_plane(const list_smp_bz *L, i64 n) {
  if (!ring_is_plane()) return 0;
  // A negative n never reaches 0 by decrementing, so -1 checks the whole list. For example, n = 2
  // checks only the head and the next node.
  for (list_smp_bz_node *p = L->head; p != NULL && n != 0; p = p->next, n--)
    if (!pol_is_plane(p->elt)) return 0;
  return 1;
}

/* Into the rows of P: coefficients of one monomial add up; the degrees
 * are read off the sum, since terms may cancel. */
static void curve_fill_biv(qk3_bip_mz *P, const smp_bz *S) {
  for (list_mon_pp_bz_node *t = S->head; t != NULL; t = t->next) {
    // The cell is [exponent of the first variable][exponent of the second]. The array is sized
    // from the same maxima, so every term lands inside it. With mpz_add, 3xy followed by -3xy
    // leaves 0 in cell [1][1].
    mpz_ptr c = &P->coeffs[curve_exp(t->elt, 0)].coeffs[curve_exp(t->elt, 1)];
    mpz_add(c, c, &t->elt->coef);
  }
  P->degree = -1;
  for (i32 i = 0; i < P->alloc; i++) {
    qk3_up_mz *r = &P->coeffs[i];
    // Trailing zero cells are trimmed, so a row that is all zero gets degree -1. P->degree ends as
    // the last nonzero row, or -1 for a zero polynomial.
    i32 d = r->alloc - 1;
    while (d >= 0 && mpz_sgn(&r->coeffs[d]) == 0) d--;
    r->degree = d;
    if (d >= 0) P->degree = i;
  }
}

static void curve_biv_init(qk3_bip_mz *P, const smp_bz *S, qk3_session *s, int verbose) {
  i32 dx = 0, dy = 0;
  if (verbose) QK3_OUT_INFO(3, "\nMax degs");
  max_degs_smp(S, &dx, &dy);
  if (verbose) QK3_OUT_INFO(3, "\nConversion (%d,%d)", dx, dy);
  // The +1 admits degree 0. For example, x^2*y^3 + 1 gives dx = 2 and dy = 3, so the array is 3
  // rows by 4 cells.
  qk3_bip_mz_init2(P, dx + 1, dy + 1, s);
  curve_fill_biv(P, S);
  if (verbose) QK3_OUT_INFO(3, "\nConversion done");
}

static qk3_bip_mz *curve_biv_new(const smp_bz *P, qk3_session *s, int verbose) {
  qk3_bip_mz *B = (qk3_bip_mz *)qkgc_alloc(sizeof(qk3_bip_mz), (i32)s->heap);
  curve_biv_init(B, P, s, verbose);
  return B;
}

qk3_bip_mz *smp_2_biv_mz(const smp_bz *P, qk3_session *s) { return curve_biv_new(P, s, 0); }

qk3_bip_mz *list_smp_2_biv_mz(const list_smp_bz *L, qk3_session *s) {
  if (L->count == 0) return NULL;
  // One block on the session's heap holds count records, filled in list order.
  qk3_bip_mz *a = (qk3_bip_mz *)qkgc_alloc(L->count * sizeof(qk3_bip_mz), (i32)s->heap);
  u64 i = 0;
  for (list_smp_bz_node *n = L->head; n != NULL; n = n->next) curve_biv_init(&a[i++], n->elt, s, 0);
  return a;
}

qk3_bip_mz *grob_2_biv_mz(const smp_bz *P) { return curve_biv_new(P, &qk3_default_session, 1); }

/* ------------------------------------------------------------ back */

static mon_pp_bz *curve_mon(mpz_srcptr c, u32 i, u32 j) {
  mon_pp_bz *m = (mon_pp_bz *)qk_alloc(sizeof(mon_pp_bz), qk_default_heap);
  mpz_init_set(&m->coef, c);
  pp_init(&m->deg);
  pp_setdeg(&m->deg, 0, i);
  pp_setdeg(&m->deg, 1, j);
  return m;
}

/* Powers of Y alone: decreasing degree is decreasing order in every
 * monomial order. */
static void curve_append_row(smp_bz *S, const qk3_up_mz *U, u32 i) {
  // Within a row only the second variable's degree changes, so going from the highest degree down
  // keeps monomial order.
  for (i32 j = U->degree; j >= 0; j--)
    if (mpz_sgn(&U->coeffs[j]) != 0) list_mon_pp_bz_append(S, curve_mon(&U->coeffs[j], i, (u32)j));
}

void qk3_up_mz_2_smp_bz(smp_bz *S, const qk3_up_mz *U) { curve_append_row(S, U, 0); }

void qk3_bip_mz_2_smp_bz(smp_bz *S, const qk3_bip_mz *B) {
  // Between rows the order depends on the monomial order in force, hence the sort after every row
  // is appended.
  for (i32 i = B->degree; i >= 0; i--) curve_append_row(S, &B->coeffs[i], (u32)i);
  list_mon_pp_bz_dsort(S);
}

void qk3_up_2_sup_bz(sup_bz *S, const qk3_up_mz *U) {
  list_mon_upp_bz_init(S);
  // Zero coefficients are skipped, and a row of degree -1 leaves S as the empty list.
  for (i32 j = 0; j <= U->degree; j++) {
    if (mpz_sgn(&U->coeffs[j]) == 0) continue;
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init_set(&m->coef, &U->coeffs[j]);
    m->deg = (u32)j;
    list_mon_upp_bz_push(S, m);
  }
}

void simplify_rur(mpz_srcptr den, qk3_up_mz *f, qk3_bip_mz *B) {
  (void)den;
  if (f->degree < 0) return;
  /* a copy: f's own leading coefficient changes below */
  mpz_t c;
  mpz_init_set(c, &f->coeffs[f->degree]);
  // Scales at most the rows for exponents 0 and 1 of B, then f, by c. A zero f returns untouched.
  // For example, with leading coefficient 3, f and both rows are tripled.
  for (i32 i = 0; i <= 1 && i <= B->degree; i++) qk3_up_mz_dscalar_mul(&B->coeffs[i], c);
  qk3_up_mz_dscalar_mul(f, c);
  mpz_clear(c);
}

// Appends two polynomials for each component, f's form and then B's. f and B are changed in place
// by the scaling.
void qk3_append_rur_2_l_smp(list_smp_bz *L, mpz_srcptr den, qk3_up_mz *f, qk3_bip_mz *B) {
  simplify_rur(den, f, B);
  smp_bz *F = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
  smp_bz *R = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
  list_mon_pp_bz_init(F);
  list_mon_pp_bz_init(R);
  qk3_up_mz_2_smp_bz(F, f);
  qk3_bip_mz_2_smp_bz(R, B);
  list_smp_bz_append(L, F);
  list_smp_bz_append(L, R);
}

/* Arithmetic modulo a triangular set {U(Y), B(X, Y)} and the RUR of a
 * component from the traces of its multiplication operators. */
#include "qk3_bitri_zp.h"

#include <string.h>

#include "qk3_up_zp_impl.h"

#define SRC "qk3_bitri_zp"

using namespace qk3_up_zp_impl;

namespace {

// Walks down from row `from` to the highest row whose Y-degree is not negative, so the result is
// the X-degree of A truncated at `from`; it gives -1 when every row from there down is zero.
i32 top_row(const qk3_bip_zp *A, i32 from) {
  i32 i = from;
  while (i >= 0 && A->coeffs[i].degree < 0) i--;
  return i;
}

// Gives the index of the highest nonzero entry among c[0..d], or -1 when they are all zero;
// callers use it to restore `degree` after adding in place.
i32 top_coeff(const zp *c, i32 d) {
  while (d >= 0 && c[d] == 0) d--;
  return d;
}

/* A bivariate with A's room: as many rows, each of A's Y-degree bound + 1. */
qk3_bip_zp *bip_like(const qk3_bip_zp *A, qk3_session *s) {
  qk3_bip_zp *R = heap_array<qk3_bip_zp>(1, s);
  qk3_bip_zp_init2(R, &A->zp_s, A->alloc, A->ydeg + 1, s);
  return R;
}

qk3_bip_zp *bip_new(const zp_session *zs, i32 rows, i32 room, qk3_session *s) {
  qk3_bip_zp *R = heap_array<qk3_bip_zp>(1, s);
  qk3_bip_zp_init2(R, zs, rows, room, s);
  return R;
}

// Only rows up to the old degree are cleared, so rows above it must already be zero; the result is
// the constant 1 with X-degree 0.
void bip_set_one(qk3_bip_zp *A) {
  for (i32 i = 0; i <= A->degree; i++) set_zero(&A->coeffs[i]);
  qk3_up_zp_set_to_one(&A->coeffs[0]);
  A->degree = 0;
}

/* A := X^i Y^j (not reduced). */
void bip_set_monomial(qk3_bip_zp *A, i32 i, i32 j) {
  for (i32 k = 0; k <= A->degree; k++) set_zero(&A->coeffs[k]);
  QK3_ASSERT(SRC, A->alloc>i && A->coeffs[i].alloc>j);
  qk3_up_zp *r = &A->coeffs[i];
  // The whole buffer of row i is cleared, not just up to its degree, because only coefficient j is
  // written and the degree jumps to j.
  memset(r->coeffs, 0, (size_t)r->alloc * sizeof(u32));
  r->coeffs[j] = 1;
  r->degree = j;
  A->degree = i;
}

/* Rows 0..n-1 of A into the bivariate R (same row count). */
void bip_copy_rows(qk3_bip_zp *R, const qk3_bip_zp *A) {
  // Rows of R above A's degree, up to R's old degree, are cleared so that R holds no stale rows.
  QK3_ASSERT(SRC, R->alloc>A->degree);
  for (i32 i = 0; i <= A->degree; i++) qk3_up_zp_set(&R->coeffs[i], &A->coeffs[i]);
  for (i32 i = A->degree + 1; i <= R->degree; i++) set_zero(&R->coeffs[i]);
  R->degree = A->degree;
}

}  // namespace

/* ------------------------------------------- reduction, multiplication */

void reduce_y_y(qk3_up_zp *v, const qk3_up_zp *U) {
  // One subtraction step, so v's degree must not exceed U's. U's top coefficient is never read,
  // which makes this v - lc·U only when U is monic. Example with p = 7, U = Y^2+3Y+1 and v =
  // 2Y^2+Y+5: c = 5, v0 = 5+5·1 = 3 and v1 = 1+5·3 = 2, giving 2Y+3.
  QK3_ASSERT(SRC, v->degree<=U->degree);
  if (v->degree < 0 || v->degree != U->degree) return;
  const zp_session *zs = &v->zp_s;
  u32 lc = v->coeffs[v->degree];
  u32 c = lc == 0 ? 0 : zs->QK3_PRIME - lc;
  for (i32 i = 0; i < U->degree; i++) v->coeffs[i] = zp_add(v->coeffs[i], zp_mul(c, U->coeffs[i], zs), zs);
  v->coeffs[U->degree] = 0;
  v->degree = top_coeff(v->coeffs, U->degree - 1);
}

// Reduces each row by U in Y with a single step, so every row must already have a Y-degree at most
// deg U.
void reduce_y_simple(qk3_bip_zp *A, const qk3_up_zp *U) {
  for (i32 i = 0; i <= A->degree; i++) reduce_y_y(&A->coeffs[i], U);
}

// Computes t += a·b. Terms below n are added directly. Each term c·Y^k with k ≥ n is replaced by c
// times row 0 of table[k], so table must have entries up to deg a + deg b. An entry of degree -1
// adds nothing.
void qk3_up_zp_daddmul_table(qk3_up_zp *t, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_bip_zp *table, i32 n,
                             qk3_session *s) {
  if (a->degree < 0 || b->degree < 0) return;
  const zp_session *zs = &t->zp_s;
  scope_open(s);
  qk3_up_zp *ab = new_up(zs, a->degree + b->degree + 1, s);
  qk3_up_zp_mul(ab, a, b, s);
  QK3_ASSERT(SRC, t->alloc>=n && t->degree<n);
  // The slots between t's degree and n-1 may hold stale values, so they are zeroed before the low
  // terms of a·b are added into them.
  for (i32 k = t->degree + 1; k < n; k++) t->coeffs[k] = 0;
  for (i32 k = 0; k <= ab->degree && k < n; k++) t->coeffs[k] = zp_add(t->coeffs[k], ab->coeffs[k], zs);
  t->degree = top_coeff(t->coeffs, n - 1);
  /* the terms of degree n and more: c Y^k with Y^k reduced from the table */
  for (i32 k = n; k <= ab->degree; k++)
    if (ab->coeffs[k] != 0 && table[k].degree >= 0)
      qk3_up_zp_daddmul_groundfield(t, &table[k].coeffs[0], ab->coeffs[k]);
  t->degree = top_coeff(t->coeffs, t->degree);
  scope_close(s);
}

namespace {

/* One step by B: the leading row c of A is dropped (B's is 1) and
 * row i += -c * row i of B, the product formed by mul_add. */
template <class MulAdd>
void reduce_x_step(qk3_bip_zp *A, const qk3_bip_zp *B, qk3_session *s, MulAdd mul_add) {
  QK3_ASSERT(SRC, A->degree<=B->degree);
  if (A->degree < 0 || A->degree != B->degree) return;
  scope_open(s);
  // c is taken before the leading row is zeroed. B's leading row is not read: the step assumes it
  // is 1, so A's top row cancels exactly.
  qk3_up_zp *c = new_up(&A->zp_s, A->coeffs[A->degree].degree + 1, s);
  qk3_up_zp_neg(c, &A->coeffs[A->degree]);
  set_zero(&A->coeffs[A->degree]);
  for (i32 i = 0; i < B->degree; i++) mul_add(&A->coeffs[i], c, &B->coeffs[i]);
  // Lower rows can cancel too, so the degree is searched down from deg B - 1 rather than just
  // decremented.
  A->degree = top_row(A, B->degree - 1);
  scope_close(s);
}

}  // namespace

// The rows are multiplied with the monomial table, in which Y^k for k ≥ n is already reduced,
// instead of by division modulo U.
void reduce_x(qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_bip_zp *table, i32 n, qk3_session *s) {
  reduce_x_step(A, B, s, [&](qk3_up_zp *r, const qk3_up_zp *c, const qk3_up_zp *b) {
    qk3_up_zp_daddmul_table(r, c, b, table, n, s);
  });
}

// With a table, n is deg U, so Y^k from deg U upwards comes from the table. Without one, each
// product is reduced modulo U.
void reduce_x_simple(qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_up_zp *U, const qk3_bip_zp *table,
                     qk3_session *s) {
  if (table != NULL) {
    reduce_x(A, B, table, U->degree, s);
    return;
  }
  reduce_x_step(A, B, s, [&](qk3_up_zp *r, const qk3_up_zp *c, const qk3_up_zp *b) {
    qk3_up_zp_daddmul_mod(r, c, b, U, s);
  });
}

u32 qk3_bip_zp_get_bicoeff(const qk3_bip_zp *A, i32 i, i32 j) {
  // Out-of-range indices give 0 rather than an error, so trace loops can ask for X^i Y^j past A's
  // degrees.
  if (i < 0 || i > A->degree || j < 0 || j > A->coeffs[i].degree) return 0;
  return A->coeffs[i].coeffs[j];
}

// r = Y·a with no reduction. memmove lets r be a itself, and r needs room for deg a + 2
// coefficients.
void shift_y_only(qk3_up_zp *r, const qk3_up_zp *a) {
  if (a->degree < 0) {
    set_zero(r);
    return;
  }
  QK3_ASSERT(SRC, r->alloc>a->degree+1);
  memmove(r->coeffs + 1, a->coeffs, (size_t)(a->degree + 1) * sizeof(u32));
  r->coeffs[0] = 0;
  r->degree = a->degree + 1;
}

// R = X·A with no reduction. A zero A clears every row R had.
void shift_x_2(qk3_bip_zp *R, const qk3_bip_zp *A) {
  if (A->degree < 0) {
    for (i32 i = 0; i <= R->degree; i++) set_zero(&R->coeffs[i]);
    R->degree = -1;
    return;
  }
  QK3_ASSERT(SRC, R->alloc>A->degree+1);
  /* from the top down, so that R may be A */
  for (i32 i = A->degree; i >= 0; i--) qk3_up_zp_set(&R->coeffs[i + 1], &A->coeffs[i]);
  set_zero(&R->coeffs[0]);
  R->degree = A->degree + 1;
}

// Multiplies each row by Y and clears R's rows above A's degree. Any row can reach deg U, so it
// must be reduced afterwards.
void shift_y_2(qk3_bip_zp *R, const qk3_bip_zp *A) {
  QK3_ASSERT(SRC, R->alloc>A->degree);
  for (i32 i = 0; i <= A->degree; i++) shift_y_only(&R->coeffs[i], &A->coeffs[i]);
  for (i32 i = A->degree + 1; i <= R->degree; i++) set_zero(&R->coeffs[i]);
  R->degree = A->degree;
}

// A := X·A reduced by B. The t argument is ignored, and the products always go through
// multiplication modulo U. The work is done in a temporary built like A and then copied back.
void dshift_x_reduce(qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_up_zp *U, const qk3_bip_zp *t, qk3_session *s) {
  (void)t;
  scope_open(s);
  qk3_bip_zp *T = bip_like(A, s);
  shift_x_2(T, A);
  reduce_x_simple(T, B, U, NULL, s);
  bip_copy_rows(A, T);
  scope_close(s);
}

// A := Y·A, each row then reduced by U in one step, which is enough because the shift raises a
// reduced row by one degree at most.
void dshift_y_reduce(qk3_bip_zp *A, const qk3_up_zp *U, qk3_session *s) {
  scope_open(s);
  qk3_bip_zp *T = bip_like(A, s);
  shift_y_2(T, A);
  reduce_y_simple(T, U);
  bip_copy_rows(A, T);
  scope_close(s);
}

qk3_bip_zp *shift_x(const qk3_bip_zp *A, qk3_session *s) {
  qk3_bip_zp *R = bip_like(A, s);
  shift_x_2(R, A);
  return R;
}

qk3_bip_zp *shift_y(const qk3_bip_zp *A, qk3_session *s) {
  qk3_bip_zp *R = bip_like(A, s);
  shift_y_2(R, A);
  return R;
}

// Returns a newly allocated X·A reduced by B in the session heap; table may be NULL.
qk3_bip_zp *shift_x_reduce(const qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_up_zp *U, const qk3_bip_zp *table,
                           qk3_session *s) {
  qk3_bip_zp *R = shift_x(A, s);
  reduce_x_simple(R, B, U, table, s);
  return R;
}

qk3_bip_zp *shift_y_reduce(const qk3_bip_zp *A, const qk3_up_zp *U, qk3_session *s) {
  qk3_bip_zp *R = shift_y(A, s);
  reduce_y_simple(R, U);
  return R;
}

/* --------------------------------------------------------- substitution */

void qk3_up_zp_dsubs_var_by_pol_modp(qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *U, qk3_session *s) {
  // Horner evaluation of a(b) modulo U, in place. Example with a = 2Y^2+3 and b = Y+1: acc = 2,
  // then 2Y+2, then (2Y+2)(Y+1)+3 = 2Y^2+4Y+5. A zero b leaves only the constant term, with degree
  // 0 or -1.
  if (a->degree < 0) return;
  const zp_session *zs = &a->zp_s;
  if (b->degree < 0) {
    a->degree = a->coeffs[0] == 0 ? -1 : 0;
    return;
  }
  scope_open(s);
  qk3_up_zp *acc = new_up(zs, max_i32(U->alloc, max_i32(U->degree, a->degree) + 1), s);
  acc->coeffs[0] = a->coeffs[a->degree];
  acc->degree = acc->coeffs[0] == 0 ? -1 : 0;
  for (i32 k = a->degree; k >= 1; k--) {
    qk3_up_zp_dmul_modp(acc, b, U, s);
    u32 c = a->coeffs[k - 1];
    // A zero acc may hold stale slots, so the constant is written instead of added.
    if (acc->degree < 0) {
      acc->coeffs[0] = c;
    } else {
      acc->coeffs[0] = zp_add(acc->coeffs[0], c, zs);
    }
    if (acc->degree <= 0) acc->degree = acc->coeffs[0] == 0 ? -1 : 0;
  }
  qk3_up_zp_set(a, acc);
  scope_close(s);
}

// Substitutes b for Y in every row. Rows can vanish, so the X-degree is searched again.
void qk3_up_zp_dsubs_var2_by_pol_modp(qk3_bip_zp *A, const qk3_up_zp *b, const qk3_up_zp *U, qk3_session *s) {
  for (i32 i = 0; i <= A->degree; i++) qk3_up_zp_dsubs_var_by_pol_modp(&A->coeffs[i], b, U, s);
  A->degree = top_row(A, A->degree);
}

// Replaces X by a(Y) modulo U with Horner steps over the rows; the result lands in row 0 and every
// other row is cleared.
void qk3_bip_zp_dsubs_mainvar_by_pol_modp(qk3_bip_zp *A, const qk3_up_zp *a, const qk3_up_zp *U, qk3_session *s) {
  if (A->degree < 0) return;
  scope_open(s);
  qk3_up_zp *acc;
  // A zero a keeps only row 0, which is reduced by U only when its degree reaches deg U.
  if (a->degree < 0) {
    acc = new_up(&A->zp_s, max_i32(A->coeffs[0].degree, U->degree) + 1, s);
    qk3_up_zp_set(acc, &A->coeffs[0]);
    if (acc->degree >= U->degree) qk3_up_zp_dmod(acc, U, s);
  } else {
    acc = new_up(&A->zp_s, max_i32(A->ydeg + 1, U->degree + 1), s);
    qk3_up_zp_set(acc, &A->coeffs[A->degree]);
    for (i32 k = A->degree; k >= 1; k--) {
      qk3_up_zp_dmul_modp(acc, a, U, s);
      qk3_up_zp_dadd(acc, &A->coeffs[k - 1]);
    }
  }
  qk3_up_zp_set(&A->coeffs[0], acc);
  for (i32 i = 1; i <= A->degree; i++) set_zero(&A->coeffs[i]);
  A->degree = acc->degree < 0 ? -1 : 0;
  scope_close(s);
}

// The highest Y-degree over all rows, or -1 for the zero bivariate.
i32 maxdegy(const qk3_bip_zp *A) {
  i32 m = -1;
  for (i32 i = 0; i <= A->degree; i++)
    if (A->coeffs[i].degree > m) m = A->coeffs[i].degree;
  return m;
}

void qk3_up_zp_out2(const qk3_up_zp *a, const char *y) {
  u32 p = a->zp_s.QK3_PRIME;
  for (i32 i = 0; i <= a->degree; i++) {
    u32 c = a->coeffs[i];
    if (c == 0) continue;
    // Residues up to p/2 print as positive and the others as negative; for example, with p = 7, 5
    // prints as -2.
    if (c <= p / 2)
      QK3_OUT_INFO(3, "%s%ld", i > 0 ? "+" : "", (long)c);
    else
      QK3_OUT_INFO(3, "-%ld", (long)(p - c));
    if (i == 1) QK3_OUT_INFO(3, "*%s", y);
    if (i > 1) QK3_OUT_INFO(3, "*%s^%d", y, i);
  }
}

void qk3_bip_zp_out2(const qk3_bip_zp *A, const char *x, const char *y) {
  for (i32 i = 0; i <= A->degree; i++) {
    if (A->coeffs[i].degree < 0) continue;
    QK3_OUT_INFO(3, "%s(", i > 0 ? "+" : "");
    qk3_up_zp_out2(&A->coeffs[i], y);
    QK3_OUT_INFO(3, ")");
    if (i == 1) QK3_OUT_INFO(3, "*%s", x);
    if (i > 1) QK3_OUT_INFO(3, "*%s^%d", x, i);
  }
}

/* ----------------------------------------------------- ground field ops */

void qk3_up_zp_daddmul_groundfield(qk3_up_zp *r, const qk3_up_zp *a, u32 c) {
  // r += c·a. A zero c or a zero a leaves r untouched. r needs room for deg a + 1 coefficients.
  if (c == 0 || a->degree < 0) return;
  QK3_ASSERT(SRC, r->alloc>a->degree);
  const zp_session *zs = &r->zp_s;
  // Slots of r between its degree and a's degree may be stale, so they are cleared before the
  // addition reads them.
  for (i32 i = r->degree + 1; i <= a->degree; i++) r->coeffs[i] = 0;
  for (i32 i = 0; i <= a->degree; i++) r->coeffs[i] = zp_add(r->coeffs[i], zp_mul(c, a->coeffs[i], zs), zs);
  i32 top = r->degree > a->degree ? r->degree : a->degree;
  r->degree = top_coeff(r->coeffs, top);
}

void qk3_up_zp_mul_groundfield(qk3_up_zp *r, const qk3_up_zp *a, u32 c) {
  // For a nonzero residue c, p prime keeps a's leading coefficient nonzero, so the degree is a's
  // without a trim.
  if (c == 0 || a->degree < 0) {
    set_zero(r);
    return;
  }
  QK3_ASSERT(SRC, r->alloc>a->degree);
  for (i32 i = 0; i <= a->degree; i++) r->coeffs[i] = zp_mul(c, a->coeffs[i], &a->zp_s);
  r->degree = a->degree;
}

void qk3_bip_zp_daddmul_groundfield(qk3_bip_zp *R, const qk3_bip_zp *A, u32 c) {
  if (c == 0 || A->degree < 0) return;
  QK3_ASSERT(SRC, R->alloc>A->degree);
  for (i32 i = 0; i <= A->degree; i++) {
    // Rows above R's degree may hold stale data, so they are overwritten with c·row instead of
    // being added to.
    if (i > R->degree)
      qk3_up_zp_mul_groundfield(&R->coeffs[i], &A->coeffs[i], c);
    else
      qk3_up_zp_daddmul_groundfield(&R->coeffs[i], &A->coeffs[i], c);
  }
  R->degree = top_row(R, R->degree > A->degree ? R->degree : A->degree);
}

/* ---------------------------------------------------------------- traces */

namespace {

// A 2dx × 2dy table of zeros; the trace loops fill only the entries [a][b] with a < dx and b < dy.
qk3_trace_table table_new(i32 dx, i32 dy, qk3_session *s) {
  u32 **t = heap_array<u32 *>(2 * dx, s);
  for (i32 i = 0; i < 2 * dx; i++) {
    t[i] = heap_array<u32>(2 * dy, s);
    memset(t[i], 0, (size_t)(2 * dy) * sizeof(u32));
  }
  return t;
}

}  // namespace

// Fills table[a][b] = Tr(X^a Y^b). M1 runs through X^i and M2 through X^i Y^j, each reduced, for i
// ≤ 2dx-2 and j ≤ 2dy-2. Each M2 adds its coefficient at X^(i-a) Y^(j-b) to the entry for (a, b).
// A coefficient index past a reduced degree reads as 0.
qk3_trace_table compute_traces_direct_zp(i32 dx, i32 dy, const qk3_up_zp *U, const qk3_bip_zp *B, qk3_session *s) {
  QK3_OUT_INFO(3, "\n Traces direct");
  QK3_OUT_INFO(3, "\n Traces %d %d\n", dx, dy);
  const zp_session *zs = &B->zp_s;
  qk3_trace_table table = table_new(dx, dy, s);
  qk3_bip_zp *M1 = bip_new(zs, dx + 2, dy + 2, s), *M2 = bip_new(zs, dx + 2, dy + 2, s);
  bip_set_one(M1);
  // h marks the heap. After each X step, M1 and M2 are made roots and the collector runs on h, so
  // the temporaries of the shift steps are freed while the two working bivariates survive.
  i32 h = (i32)s->heap;
  scope_open(s);
  for (i32 i = 0; i <= 2 * dx - 2; i++) {
    if (i > 0) dshift_x_reduce(M1, B, U, NULL, s);
    bip_copy_rows(M2, M1);
    for (i32 j = 0; j <= 2 * dy - 2; j++) {
      if (j > 0) dshift_y_reduce(M2, U, s);
      /* Tr(X^a Y^b) sums the coefficient of m in X^a Y^b m over the basis */
      for (i32 a = 0; a <= (i < dx - 1 ? i : dx - 1); a++)
        for (i32 b = 0; b <= (j < dy - 1 ? j : dy - 1); b++)
          table[a][b] = zp_add(table[a][b], qk3_bip_zp_get_bicoeff(M2, i - a, j - b), zs);
    }
    qk3_bip_zp_set_root(M1, h);
    qk3_bip_zp_set_root(M2, h);
    qkgc_collecte_heap(h);
  }
  scope_close(s);
  return table;
}

// The trace of P as a linear form: the sum of P's coefficients times the traces of the matching
// monomials, so P must be reduced. The products go into a double-width accumulator that is reduced
// once at the end.
u32 subs_traces(const qk3_bip_zp *P, qk3_trace_table table) {
  const zp_session *zs = &P->zp_s;
  ldzp acc = {0, 0};
  for (i32 i = 0; i <= P->degree; i++)
    for (i32 j = 0; j <= P->coeffs[i].degree; j++) _internal_ldzp_daddmul(&acc, P->coeffs[i].coeffs[j], table[i][j], zs);
  return ldzp_reduce(&acc, zs);
}

// For t = aX + bY, res[0][k] = Tr(t^k), res[1][k] = Tr(X t^k) and res[2][k] = Tr(Y t^k) for k =
// 0..D. Xp and Yp carry X·t^k and Y·t^k reduced, and W carries the current power of t.
qk3_rur_candidate compute_traces_rur_zp(u32 a, u32 b, i32 ignored, qk3_trace_table table, const qk3_bip_zp *B,
                                        const qk3_up_zp *U, const zp_session *zp, qk3_session *s) {
  (void)ignored;
  QK3_OUT_INFO(3, "\nTraces RUR");
  i32 dx = B->degree, dy = U->degree, D = dx * dy;
  u32 **res = heap_array<u32 *>(3, s);
  for (int k = 0; k < 3; k++) res[k] = heap_array<u32>(D + 1, s);
  qk3_bip_zp *Xp = bip_new(zp, dx + 2, dy + 2, s), *Yp = bip_new(zp, dx + 2, dy + 2, s),
             *W = bip_new(zp, dx + 2, dy + 2, s);
  bip_set_monomial(Xp, 1, 0);
  reduce_x_simple(Xp, B, U, NULL, s);
  bip_set_monomial(Yp, 0, 1);
  reduce_y_simple(Yp, U);
  bip_set_one(W);
  res[0][0] = table[0][0];
  for (i32 k = 0; k < D; k++) {
    QK3_OUT_INFO(3, "(%d/%d)", k, D);
    res[1][k] = subs_traces(Xp, table);
    res[2][k] = subs_traces(Yp, table);
    // By linearity, Tr(t^k) = a·Tr(X t^(k-1)) + b·Tr(Y t^(k-1)), so no separate power of t is
    // traced.
    if (k > 0) res[0][k] = zp_add(zp_mul(a, res[1][k - 1], zp), zp_mul(b, res[2][k - 1], zp), zp);
    /* W = t^(k+1) = a X t^k + b Y t^k */
    if (b == 1) {
      // With b = 1, W = Yp + a·Xp. Any other b takes W as Xp alone, with a not used.
      bip_copy_rows(W, Yp);
      qk3_bip_zp_daddmul_groundfield(W, Xp, a);
    } else {
      bip_copy_rows(W, Xp);
    }
    shift_x_2(Xp, W);
    reduce_x_simple(Xp, B, U, NULL, s);
    shift_y_2(Yp, W);
    reduce_y_simple(Yp, U);
  }
  // W is now t^D. Its direct trace must agree with the linear recurrence, which checks the last
  // step.
  res[0][D] = subs_traces(W, table);
  u32 tmp_zp = zp_add(zp_mul(a, res[1][D - 1], zp), zp_mul(b, res[2][D - 1], zp), zp);
  QK3_ASSERT(SRC, res[0][dx*dy]==tmp_zp);
  res[1][D] = subs_traces(Xp, table);
  res[2][D] = subs_traces(Yp, table);
  return res;
}

// Newton's identities: c becomes the monic degree-D polynomial whose power sums are sums[1..D].
// For D = 2 this gives c1 = -p1 and c0 = -(p2 + p1·c1)/2 = (p1^2 - p2)/2. Each i up to D must be
// nonzero mod p, because its inverse is taken.
void newton_2_coeffs_zp(u32 *c, const u32 *sums, i32 D, const zp_session *zp) {
  c[D] = 1;
  u32 p = zp->QK3_PRIME;
  for (i32 i = 1; i <= D; i++) {
    u32 acc = 0;
    for (i32 j = 0; j <= i - 1; j++) acc = zp_add(acc, zp_mul(sums[i - j], c[D - j], zp), zp);
    // p - i mod p is -i as a residue, so each step multiplies by -1/i.
    c[D - i] = zp_mul(acc, _i_inv_zp(p - (u32)i % p, zp), zp);
  }
}

// out = Σ_i sums[i] · Σ_j f_(d-j) T^(d-1-i-j), a polynomial of degree below d = deg f. Example
// with d = 2: out = f2·s0·T + (f1·s0 + f2·s1). The whole buffer is cleared first.
void traces_2_pol_zp(qk3_up_zp *out, const u32 *sums, const qk3_up_zp *f) {
  i32 d = f->degree;
  QK3_OUT_INFO(3, "\nCoeffs reconstruction %d %d", out->alloc, d);
  QK3_ASSERT(SRC, out->alloc>=d);
  const zp_session *zs = &f->zp_s;
  memset(out->coeffs, 0, (size_t)out->alloc * sizeof(u32));
  for (i32 i = 0; i <= d - 1; i++) {
    for (i32 j = 0; j <= d - 1 - i; j++)
      out->coeffs[d - 1 - i - j] = zp_add(out->coeffs[d - 1 - i - j], zp_mul(f->coeffs[d - j], sums[i], zs), zs);
    QK3_OUT_INFO(3, ".");
  }
  QK3_OUT_INFO(3, "\nCoeffs reconstruction done");
  out->degree = top_coeff(out->coeffs, d - 1);
}

// chi is built from the power sums Tr(t^k) of t = aX + bY and normalized. f is chi after
// qk3_up_zp_dsfp, normalized, and its degree is what the callers compare.
qk3_rur_candidate traces_rur_candidate(qk3_up_zp *chi, qk3_up_zp *f, u32 a, u32 b, i32 D, qk3_trace_table table,
                                       const qk3_bip_zp *B, const qk3_up_zp *U, qk3_session *s) {
  qk3_rur_candidate cand = compute_traces_rur_zp(a, b, 0, table, B, U, &B->zp_s, s);
  QK3_ASSERT(SRC, chi->alloc>D);
  newton_2_coeffs_zp(chi->coeffs, cand[0], D, &B->zp_s);
  chi->degree = D;
  qk3_up_zp_dnormalize(chi);
  qk3_up_zp_set(f, chi);
  qk3_up_zp_dsfp(f, s);
  qk3_up_zp_dnormalize(f);
  QK3_OUT_INFO(3, "\nTest [%d,%d] : %d %d", a, b, f->degree, D);
  return cand;
}

// Writes the result into B and U. With sepx ≠ 0: rows 0 and 1 come from the Y and X traces over f,
// and row 2 holds sepy + sepx·T. U becomes chi, and rows 0 and 1 are multiplied by the inverse of
// chi'/gcd(chi, chi') modulo chi. With sepx = 0, B holds its own form, B->degree = 3, and U is
// kept.
void make_coords_rur_zp(qk3_up_zp *U, qk3_bip_zp *B, const qk3_up_zp *chi, const qk3_up_zp *f,
                        qk3_rur_candidate cand, u32 sepx, u32 sepy, i32 n, i32 D, qk3_session *s) {
  (void)n;
  (void)D;
  const zp_session *zs = &B->zp_s;
  QK3_ASSERT(SRC, B->alloc>=5);
  if (sepx != 0) {
    if (sepy != 0)
      traces_2_pol_zp(&B->coeffs[1], cand[1], f);
    else
      set_zero(&B->coeffs[1]);
    traces_2_pol_zp(&B->coeffs[0], cand[2], f);
    set_zero(&B->coeffs[3]);
    qk3_up_zp *r2 = &B->coeffs[2];
    QK3_ASSERT(SRC, r2->alloc>=2);
    // Row 2 stores the linear form: the constant term is sepy and the degree-1 term is sepx.
    r2->coeffs[0] = sepy;
    r2->coeffs[1] = sepx;
    r2->degree = 1;
    B->degree = 2;
    qk3_up_zp_set(U, chi);
    scope_open(s);
    i32 m = chi->degree + 1;
    qk3_up_zp *dchi = new_up(zs, m, s), *g = new_up(zs, m, s), *g1 = new_up(zs, m, s), *h = new_up(zs, m, s);
    qk3_up_zp_diff(dchi, chi);
    qk3_up_zp_gcd(g, chi, dchi, s);
    qk3_up_zp_dnormalize(g);
    /* g1(a) = mu_a f'(a) at every root a of f */
    qk3_up_zp_divexact(g1, dchi, g, s);
    qk3_up_zp_invert_modp(h, g1, chi, s);
    qk3_up_zp_dmul_modp(&B->coeffs[0], h, chi, s);
    qk3_up_zp_dmul_modp(&B->coeffs[1], h, chi, s);
    scope_close(s);
  } else {
    i32 d = B->degree;
    // c = -1/d, so d must be nonzero mod p.
    u32 c = zp_neg(_i_inv_zp((u32)d % zs->QK3_PRIME, zs), zs);
    // Row 1 = -b_(d-1)/d is written before rows 0, 2 and 3 are overwritten, because d - 1 can be
    // any of them; d = 1 reads row 0.
    qk3_up_zp_mul_groundfield(&B->coeffs[1], &B->coeffs[d - 1], c);
    set_zero(&B->coeffs[0]);
    qk3_up_zp_set_to_one(&B->coeffs[2]);
    qk3_up_zp_set_to_one(&B->coeffs[3]);
    B->coeffs[3].coeffs[0] = (u32)d;
    B->degree = 3;
  }
}

namespace {

/* 1 when B = (X + c)^d modulo U, d = deg_X B and c = b_(d-1) / d: over
 * each root of U the one point (-c, y) of multiplicity d, so that Y
 * separates the points. Row d - j must be binom(d, j) c^j mod U; the
 * first row that differs ends the test. */
bool one_point_fibres(const qk3_bip_zp *B, const qk3_up_zp *U, qk3_session *s) {
  const i32 d = B->degree, room = max_i32(U->degree, 1) + 1;
  const zp_session *zs = &B->zp_s;
  scope_open(s);
  qk3_up_zp *c = new_up(zs, room, s), *pw = new_up(zs, room, s), *t = new_up(zs, room, s);
  qk3_up_zp_mul_groundfield(c, &B->coeffs[d - 1], _i_inv_zp((u32)d, zs));
  qk3_up_zp_set_to_one(pw);
  u32 binom = 1;
  bool same = true;
  for (i32 j = 1; j <= d && same; j++) {
    qk3_up_zp_dmul_modp(pw, c, U, s);
    // binom(d, j) = binom(d, j-1)·(d-j+1)/j. For d = 3 this gives 3, 3, 1.
    binom = zp_mul(zp_mul(binom, (u32)(d - j + 1), zs), _i_inv_zp((u32)j, zs), zs);
    qk3_up_zp_mul_groundfield(t, pw, binom);
    const qk3_up_zp *row = &B->coeffs[d - j];
    // The rows must match coefficient for coefficient, so B's rows have to be reduced and trimmed
    // the way the products are.
    same = row->degree == t->degree &&
           (t->degree < 0 || memcmp(row->coeffs, t->coeffs, (size_t)(t->degree + 1) * sizeof(u32)) == 0);
  }
  scope_close(s);
  return same;
}

// U's coefficient buffer, at 4 bytes per allocated slot and at least one slot, is handed to
// qkgc_set_object at the current heap, and B is made a root there, so both outlive later
// collections.
void rur_register(qk3_bip_zp *B, qk3_up_zp *U, qk3_session *s) {
  i32 h = (i32)s->heap;
  qkgc_set_object(h, &U->coeffs, (u32)(4 * (U->alloc > 0 ? U->alloc : 1)), 0);
  qk3_bip_zp_set_root(B, h);
}

}  // namespace

// Turns {U, B} into its RUR form in place. The Y form is taken outright when deg_X B = 1 or when
// one_point_fibres holds. Otherwise traces are computed once and candidate forms are tried until
// f's degree reaches n. n is first set by 65521·X + Y, then X is tried, then k·X + Y for k = 1, 2,
// ....
i32 qk3_bitri_2_zp_rurlex(qk3_bip_zp *B, qk3_up_zp *U, qk3_session *s) {
  i32 dx = B->degree, dy = U->degree, D = dx * dy;
  QK3_OUT_INFO(2, "[RUR NEW(%d)]", D);
  QK3_ASSERT(SRC, B->alloc>=5);
  scope_open(s);
  qk3_up_zp_dnormalize(U);
  if (dx == 1) {
    QK3_OUT_INFO(3, "[sep y SL (%d/%d)]", dy, D);
    make_coords_rur_zp(U, B, NULL, NULL, NULL, 0, 1, dy, D, s);
  } else if (one_point_fibres(B, U, s)) {
    /* the form the counting form would find, without the traces */
    QK3_OUT_INFO(3, "[sep y (%d/%d)]", dy, D);
    make_coords_rur_zp(U, B, NULL, NULL, NULL, 0, 1, dy, D, s);
  } else {
    QK3_OUT_INFO(3, "\n NOT SHAPE LEMMA");
    const zp_session *zs = &B->zp_s;
    qk3_up_zp *chi = new_up(zs, D + 1, s), *f = new_up(zs, D + 1, s);
    qk3_trace_table table = compute_traces_direct_zp(dx, dy, U, B, s);
    i32 h = (i32)s->heap;
    // Everything allocated before this mark, including chi, f and the table, survives the
    // collections below. Each collection before a new candidate frees the arrays of the previous
    // one.
    qkgc_mark_heap(h);
    qk3_rur_candidate cand = traces_rur_candidate(chi, f, 65521, 1, D, table, B, U, s);
    i32 n = f->degree;
    u32 sepx = 0, sepy = 1;
    bool found = false;
    // When the first candidate's degree equals deg U, the Y form is kept and its traces are not
    // used.
    if (dy == n) {
      QK3_OUT_INFO(3, "[sep y (%d/%d)]", n, D);
      found = true;
    } else {
      QK3_OUT_INFO(3, "[y not separating (%d/%d)]", dy, n);
      qkgc_collecte_heap(h);
      cand = traces_rur_candidate(chi, f, 1, 0, D, table, B, U, s);
      if (f->degree == n) {
        QK3_OUT_INFO(3, "[sep x (%d/%d)]", f->degree, D);
        sepx = 1;
        sepy = 0;
        found = true;
      } else {
        QK3_OUT_INFO(3, "[x not separating (%d/%d)]", f->degree, n);
        /* Each pair of points rules out at most one k: past n(n-1)/2
         * values some k*X + Y separates whenever n counts the points. */
        i64 last = (i64)n * (n - 1) / 2 + 1;
        // The bound is computed in 64 bits. For n = 4 it is 7, so k runs from 1 to 7 and stops at
        // the first k whose f reaches degree n.
        for (i64 k = 1; k <= last && !found; k++) {
          qkgc_collecte_heap(h);
          cand = traces_rur_candidate(chi, f, (u32)k, 1, D, table, B, U, s);
          if (f->degree == n) {
            QK3_OUT_INFO(3, "[sep t (%d/%d) [%d,%d]]", f->degree, n, (i32)k, 1);
            sepx = (u32)k;
            found = true;
          }
        }
      }
    }
    QK3_ASSERT(SRC, found);
    /* the form Y: rows from B itself; the others from the last candidate */
    if (sepx == 0)
      make_coords_rur_zp(U, B, NULL, NULL, NULL, 0, 1, n, D, s);
    else
      make_coords_rur_zp(U, B, chi, f, cand, sepx, sepy, n, D, s);
    qkgc_collecte_heap(h);
    qkgc_unmark_heap(h);
  }
  rur_register(B, U, s);
  scope_close(s);
  return 0;
}

// Builds the RUR with the form sepx·X + sepy given by the caller and no search. n is taken from
// the resulting f, and a zero sepx gives the Y form from B.
i32 qk3_bitri_2_zp_rurlex_force_sep(qk3_bip_zp *B, qk3_up_zp *U, u32 sepx, u32 sepy, qk3_session *s) {
  i32 dx = B->degree, dy = U->degree, D = dx * dy;
  QK3_OUT_INFO(2, "[RUR (%d) - force sep elt [%d,%d]]", D, sepx, sepy);
  QK3_ASSERT(SRC, B->alloc>=5);
  scope_open(s);
  qk3_up_zp_dnormalize(U);
  if (sepx != 0) {
    const zp_session *zs = &B->zp_s;
    qk3_up_zp *chi = new_up(zs, D + 1, s), *f = new_up(zs, D + 1, s);
    qk3_trace_table table = compute_traces_direct_zp(dx, dy, U, B, s);
    qk3_rur_candidate cand = traces_rur_candidate(chi, f, sepx, sepy, D, table, B, U, s);
    make_coords_rur_zp(U, B, chi, f, cand, sepx, sepy, f->degree, D, s);
  } else {
    make_coords_rur_zp(U, B, NULL, NULL, NULL, 0, 1, dy, D, s);
  }
  rur_register(B, U, s);
  scope_close(s);
  return 0;
}

/* --------------------------------------------- the table of monomials */

qk3_bip_zp **compute_table_zp(const qk3_up_zp *U, const qk3_bip_zp *B, qk3_session *s) {
  i32 dx = B->degree, dy = U->degree;
  // Needs X^i Y^j for i up to 2dx-2 and j up to 2dy-2, the range compute_traces_zp reads. A degree
  // of 1 uses one step instead, since 2·1-2 would be 0.
  i32 ni = dx == 1 ? 1 : 2 * dx - 2, nj = dy == 1 ? 1 : 2 * dy - 2;
  qk3_bip_zp **t = heap_array<qk3_bip_zp *>(ni + 1, s);
  for (i32 i = 0; i <= ni; i++) t[i] = heap_array<qk3_bip_zp>(nj + 1, s);
  const zp_session *zs = &B->zp_s;
  qk3_bip_zp_init2(&t[0][0], zs, dx + 2, dy + 2, s);
  bip_set_one(&t[0][0]);
  for (i32 i = 0; i <= ni; i++) {
    // Entries are filled row by row: the first of each row from the one above by X, and the others
    // from their left neighbour by Y. Each entry is assigned from a bivariate newly allocated in
    // the session heap.
    if (i > 0) t[i][0] = *shift_x_reduce(&t[i - 1][0], B, U, NULL, s);
    for (i32 j = 1; j <= nj; j++) t[i][j] = *shift_y_reduce(&t[i][j - 1], U, s);
  }
  return t;
}

// Tr(X^i Y^j) = Σ over k < dx and l < dy of the coefficient of X^k Y^l in X^(i+k) Y^(j+l), read
// from the monomial table.
qk3_trace_table compute_traces_zp(i32 dx, i32 dy, qk3_bip_zp **table, const zp_session *zp, qk3_session *s) {
  QK3_OUT_INFO(3, "\n Traces %d %d\n", dx, dy);
  qk3_trace_table t = table_new(dx, dy, s);
  for (i32 i = 0; i < dx; i++)
    for (i32 j = 0; j < dy; j++)
      for (i32 k = 0; k < dx; k++)
        for (i32 l = 0; l < dy; l++)
          t[i][j] = zp_add(t[i][j], qk3_bip_zp_get_bicoeff(&table[k + i][l + j], k, l), zp);
  return t;
}

// Rewrites P as Σ P_ij·table[i][j] into a new bivariate with a+1 rows of room b+1, so the table
// must cover every degree in P.
qk3_bip_zp *reduce_pol_table_zp(const qk3_bip_zp *P, qk3_bip_zp **table, i32 a, i32 b, qk3_session *s) {
  qk3_bip_zp *R = bip_new(&P->zp_s, a + 1, b + 1, s);
  for (i32 i = 0; i <= P->degree; i++)
    for (i32 j = 0; j <= P->coeffs[i].degree; j++)
      if (P->coeffs[i].coeffs[j] != 0) qk3_bip_zp_daddmul_groundfield(R, &table[i][j], P->coeffs[i].coeffs[j]);
  return R;
}

void reduce_pol_table_zp_bug(qk3_bip_zp *P, qk3_bip_zp **table, i32 a, i32 b) {
  for (i32 i = 0; i <= P->degree; i++)
    for (i32 j = 0; j <= P->coeffs[i].degree; j++) {
      zp c = P->coeffs[i].coeffs[j];
      if (c != 0 && (i >= a || j >= b)) qk3_bip_zp_daddmul_groundfield(P, &table[i][j], c);
    }
}

/* Older prediction by the rank of the Hermite form (predict_hermite.h). */
#include "predict_hermite.h"

#include "hermite_lzp.h"
#include "sep_elt.h"

/* Whether an element separates the points: it generates the algebra
 * (degree D), or its minimal polynomial has `target` distinct roots. A
 * degree equal to a smaller target proves nothing: x^2 in {x^2, y^2-1}
 * has degree 2 = radical dimension and one root. */
static int separates(const st_lzp *st, i32 deg, i32 dist, i32 target) {
  // The degree test alone is enough when the minimal polynomial has full degree D, whatever its
  // root count; otherwise only a count of distinct roots equal to target decides.
  return deg == (i32)st->dim || dist == target;
}

// Each trial builds the multiplication matrix of x_c modulo the current prime inside a heap scope,
// keeping only the degree and root count; the first variable that separates is returned, else -1.
i32 modp_stinfos_vars_bz(st_lzp *st, i32 target, i32 *dist) {
  const u32 D = st->dim, p = _lzp_prime;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Check variables for separation\n");
  // The counter is signed 64-bit so the downward loop can end at c = -1, from the last variable
  // down to variable 0.
  for (i64 c = (i64)default_pp_ring.nvars - 1; c >= 0; c--) {
    mark_heap(qk_default_heap);
    mat_lzp M;
    u32 d;
    mat_lzp_init_d(&M, D, D);
    st_pp_lzp_compute_mxi_wob(&M, &d, st, (u32)c);
    i32 deg, cnt;
    mat_lzp_minpoly_counts(&M, &deg, &cnt);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Min Variable %d : %d ", (int)c, deg);
    if (separates(st, deg, cnt, target)) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Separates modulus %d \n", (int)p);
      *dist = cnt;
      return (i32)c;
    }
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Variable %d : Do not Separate modulus %d (%d) \n", (int)c, (int)p, cnt);
  }
  return -1;
}

// Forms are tried from index 1 up to limit - 1, each built by set_vsep_lzp and tested against
// target; index 0 is never tried.
i32 modp_stinfos_vect_bz(st_lzp *st, i32 limit, i32 target) {
  const u32 p = _lzp_prime;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Check vectors for separation");
  for (i32 k = 1; k < limit; k++) {
    mark_heap(qk_default_heap);
    vect_lzp form;
    vect_lzp_init_d(&form, default_pp_ring.nvars);
    set_vsep_lzp(&form, (u32)k);
    i32 deg, cnt;
    modp_form_minpoly_counts(st, &form, &deg, &cnt);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nVector %d : ", (int)k);
    if (separates(st, deg, cnt, target)) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Separates modulus %d \n", (int)p);
      return k;
    }
    if (alg_verb > 0)
      QK_OUTFILE(QK_STDERR, "Do not Separate modulus %d (%d) (%d) \n", (int)p, cnt, target);
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n ! no sep elt set !\n");
  return -1;
}

// Status -1 leaves *rad untouched, and status 0 gives a radical of dimension 0; in both cases no
// separating element is set.
void modp_stinfos_bz(st_lzp *st, i32 *sepvar, i32 *sepvect, i32 *rad) {
  *sepvar = -1;
  *sepvect = -1;
  if (st->status == -1) {
    QK_WARNING("Ideal not zero-dimensional");
    return;
  }
  if (st->status == 0) {
    *rad = 0;
    return;
  }
  const i32 D = (i32)st->dim;
  *rad = D;
  i32 dist = -1;
  *sepvar = modp_stinfos_vars_bz(st, D, &dist);
  // A variable with D distinct roots proves the radical equals the quotient; otherwise the
  // radical's dimension comes from the rank of the reduced Hermite form.
  if (*sepvar < 0 || dist != D) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Reduce Traces %d\n", D);
    /* the traces rework the record's tables: computed in the caller's scope */
    st_pp_lzp_compute_traces(st);
    vect_lzp d;
    reduced_hermite_lzp(&d, st);
    *rad = (i32)ncr_lzp(&d);
    // A variable is kept only if its root count matches the radical's dimension; for example, D =
    // 4, dist = 3 and rad = 3 keeps it.
    if (*rad != dist) *sepvar = -1;
  }
  if (*sepvar < 0) {
    *sepvar = modp_stinfos_vars_bz(st, *rad, &dist);
    if (*sepvar < 0) *sepvect = modp_stinfos_vect_bz(st, 1000, *rad);
  }
  if (alg_verb > 0) {
    if (*sepvect >= 0) QK_OUTFILE(QK_STDERR, "Vector %d is separating\n", *sepvect);
    if (*sepvar >= 0) QK_OUTFILE(QK_STDERR, "Variable %d is separating\n", *sepvar);
    QK_OUTFILE(QK_STDERR, "Dimension of the radical : %d \n", *rad);
    QK_OUTFILE(QK_STDERR, "Dimension of the quotient : %d \n", D);
  }
}

/* Rational reconstruction of big-integer residues, entry-wise over
 * vectors and matrices. */
#include <gmp.h>

#include "chineese.h"

#include "../runtime/qk_ratrecon.h"

namespace {

void bounds_of(mpz_t N, mpz_t H, const bz_t *m) {
  mpz_fdiv_q_2exp(H, m, 1);
  mpz_sqrt(N, H);
}

}  // namespace

/* The decision is taken at the first remainder below N. A remainder that
 * reaches 0 means u and m share a factor: no fraction, "Common Factor". */
void br_chineese(br_t *q, const bz_t *u, const bz_t *m, i32 *out, const bz_t *N, const bz_t *H) {
  mpz_t r0, r1, s0, s1;
  mpz_init_set(r0, m);
  mpz_init_set(r1, u);
  mpz_init_set_ui(s0, 0);
  mpz_init_set_ui(s1, 1);
  mpq_set_ui(q, 0, 1);
  if (mpz_cmp(u, H) > 0) mpz_sub(r1, u, m);
  *out = 1;
  if (mpz_cmpabs(r1, N) < 0 && mpz_cmpabs(s1, N) < 0) {
    mpq_set_z(q, r1);
    *out = 0;
    return;
  }
  qk_half_gcdext(r0, r1, s0, s1, N, 0);
  if (mpz_sgn(r1) == 0) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Common Factor \n");
  } else if (mpz_cmpabs(s1, N) < 0) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "!");
    mpz_set(mpq_numref(q), r1);
    mpz_set(mpq_denref(q), s1);
    mpq_canonicalize(q);
    *out = 0;
  } else if (alg_verb > 0) {
    QK_OUTFILE(QK_STDERR, "No Lift");
  }
}

i32 vect_br_chineese(vect_br *V, const vect_bz *U, const bz_t *m, i32 *out, i32 *flags) {
  mpz_t N, H;
  mpz_inits(N, H, NULL);
  bounds_of(N, H, m);
  mpq_t q;
  mpq_init(q);
  i32 result = 0;
  for (u64 i = 0; i < U->dim; i++) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "{%u}", (u32)i);
    if (!flags[i]) continue;
    i32 f = 0;
    br_chineese(q, &U->elts[i], m, &f, N, H);
    if (!f) f = !mpq_equal(q, &V->elts[i]);
    if (f) {
      result = 1;
    } else {
      flags[i] = 0;
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "/ok/");
    }
    mpq_set(&V->elts[i], q);
  }
  *out = result;
  return result;
}

/* Within a column, once the lcm s of the denominators met stayed the same
 * over a row, the next residue is scaled by s first: entries sharing a
 * denominator then reconstruct from a smaller numerator. */
i32 mat_br_chineese(mat_br *V, const mat_bz *U, const bz_t *m, i32 *out, i32 *flags) {
  mpz_t N, H, s, s_prev, u;
  mpz_inits(N, H, s, s_prev, u, NULL);
  bounds_of(N, H, m);
  mpz_set_ui(s, 1);
  mpz_set_ui(s_prev, 1);
  mpq_t q;
  mpq_init(q);
  const u32 C = U->ncols;
  i32 changed = 0;
  for (u32 j = 0; j < C; j++) {
    mpz_set_ui(s, 1);
    i32 failed = 0;
    for (u32 i = 0; i < U->nrows && !failed; i++) {
      br_t *v = &V->rows[i].elts[j];
      if (flags[(u64)C * i + j]) {
        if (mpz_cmp_ui(s, 1) == 0 || mpz_cmp(s_prev, s) != 0) {
          br_chineese(q, &U->rows[i].elts[j], m, &failed, N, H);
        } else {
          if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "&");
          mpz_mul(u, s, &U->rows[i].elts[j]);
          mpz_fdiv_r(u, u, m);
          br_chineese(q, u, m, &failed, N, H);
          mpz_mul(mpq_denref(q), mpq_denref(q), s);
        }
        mpq_canonicalize(q);
        if (failed) {
          changed = 1;
        } else if (!mpq_equal(q, v)) {
          changed = 1;
          mpq_set(v, q);
        } else {
          flags[(u64)C * i + j] = 0;
          if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "/OK/");
        }
      }
      mpz_set(s_prev, s);
      mpz_lcm(s, s, mpq_denref(v));
    }
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n");
  }
  *out = changed;
  return changed;
}

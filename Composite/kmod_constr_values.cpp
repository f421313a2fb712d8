/* Values of constraints at the roots: the hull of the exact values at
 * the ends of a root interval or an interval evaluation over it, and
 * their narrowing by bisecting the interval at a growing precision. */
#include "constr_values.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "../polynomials/conv.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "constr_signs.h"
#include "refine.h"
#include "signs.h"

namespace {

/* The value of Q at the root of r, with the precision p. */
void evaluate_value(ibfr_t *v, const rn_bz *r, const dup_bz *Q, bool range) {
  if (range)
    evaluate_range_rn_bz(v, r, Q);
  else
    evaluate_pol_rn_bz(v, r, Q);
}

/* Runs step() in a scope until it returns false, r and v kept past each
 * turn; the default precision is the caller's again afterwards. */
template <class Step>
void narrow_value(rn_bz *r, ibfr_t *v, Step step) {
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  while (step()) {
    rn_bz_set_root(r);
    ibfr_set_root(v);
    qk_scope_collect();
  }
  bfr_prec_restore(p0);
  rn_bz_set_root(r);
  ibfr_set_root(v);
  qk_scope_close();
}

/* Bits the working precision of a value keeps above its root's: the
 * rounding of Horner's scheme then stays far below the root's width. */
const mpfr_prec_t VALUE_GUARD = 32;
/* Bits first added to a root where the sign of a value is undecided. */
const u64 VALUE_FIRST_STEP = 32;

}  // namespace

void constr_value_at_root(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, const dup_bz *Gd,
                          u32 rprec, u32 vprec) {
  const mpfr_prec_t p0 = bfr_prec_save();
  bool tested = Gd == nullptr;
  u64 step = VALUE_FIRST_STEP, bits = rprec;
  narrow_value(r, v, [&] {
    ibfr_t x;
    rn_bz_2_ibfr(&x, r);
    /* a point's ends may hold fewer bits than the value needs */
    mpfr_prec_t w = mpfi_get_prec(&x);
    if ((u64)w < bits + 1) w = (mpfr_prec_t)bits + 1;
    mpfr_set_default_prec(w + VALUE_GUARD);
    evaluate_range_rn_bz(v, r, Qd);
    u64 more;
    if (mpfi_has_zero(v)) {
      /* the exact test first: a refinement toward a zero never ends */
      if (!tested) {
        tested = true;
        if (gcd_vanishes_at_root(r, Gd, Pd)) {
          mpfi_init2(v, p0);
          mpfi_set_ui(v, 0);
          return false;
        }
      }
      more = step;
      step *= 2;
    } else {
      if (vprec == 0) return false;
      mpfr_t d;
      mpfi_diam_rel_abs(d, v);
      if (mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)vprec) <= 0) return false;
      /* the value's width follows the root's: d < 2^e, 2^-vprec wanted */
      more = mpfr_number_p(d) ? (u64)((i64)mpfr_get_exp(d) + (i64)vprec + 2) : step;
    }
    bits += more;
    /* past the jump's reach (a value below 2^-(2^26), from inputs of
     * megabytes) the command fails, as the engine's refinement does */
    if (bits >= QK_REFINE_JUMP_BITS) {
      QK_OUTFILE(QK_STDERR, "\n the sign of a constraint that does not vanish stays undecided\n");
      qk_fail_run(QK_FAIL_FATAL);
    }
    refine_root_exact(r, (u32)bits, Pd);
    return true;
  });
}

void evaluate_range_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  qk_scope_open();
  ibfr_t x;
  rn_bz_2_ibfr(&x, r);
  mpfi_init(v);
  if (Q->dim == 0) {
    mpfi_set_ui(v, 0);
  } else {
    mpfi_set_z(v, &Q->coeffs[Q->dim - 1]);
    /* v and x keep their limbs: the scope holds the products' scratch */
    const bool big = (u64)mpfi_get_prec(v) >= QK_SCRATCH_COLLECT_BITS;
    qk_scope_open();
    for (u64 i = Q->dim - 1; i-- > 0;) {
      mpfi_mul(v, v, &x);
      mpfi_add_z(v, v, &Q->coeffs[i]);
      if (big) qk_scope_collect();
    }
    qk_scope_close();
  }
  ibfr_set_root(v);
  qk_scope_close();
}

void enclose_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, bool range) {
  const mpfr_prec_t p0 = bfr_prec_save();
  if (range) evaluate_range_rn_bz(v, r, Qd);
  u32 n = 0;
  narrow_value(r, v, [&] {
    if (!mpfi_has_zero(v)) return false;
    mpfr_set_default_prec(p0 + ++n);
    dichot_rn_bz(r, Pd);
    evaluate_value(v, r, Qd, range);
    return true;
  });
}

void refine_constr_by(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec, bool range) {
  const mpfr_prec_t p0 = bfr_prec_save();
  u32 n = 0;
  narrow_value(r, v, [&] {
    mpfr_t d;
    mpfi_diam_rel_abs(d, v);
    /* d > 2^-prec; a NaN compares false and stops */
    if (!(mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)prec) > 0)) return false;
    mpfr_set_default_prec(p0 + 1 + ++n);
    dichot_rn_bz(r, Pd);
    evaluate_value(v, r, Qd, range);
    return true;
  });
}

extern "C" {

void evaluate_pol_rn_bz(ibfr_t *v, const rn_bz *r, const dup_bz *Q) {
  mpfr_prec_t p0 = bfr_prec_save();
  qk_scope_open();
  binrat_t q, s;
  binrat_init(&q);
  binrat_init(&s);
  eval_horner_binrat_bz(&q, Q, &r->left, (i32)r->side);
  eval_horner_binrat_bz(&s, Q, &r->right, (i32)r->side);
  size_t bq = mpz_sizeinbase(&q.m, 2), bs = mpz_sizeinbase(&s.m, 2);
  size_t bits = bq > bs ? bq : bs;
  bfr_prec_at_least((mpfr_prec_t)bits);
  ibfr_t A, B;
  binrat_2_ibfr(&A, &q);
  binrat_2_ibfr(&B, &s);
  i16 c = binrat_cmp(&q, &s);
  mpfi_init(v);
  if (c < 0) {
    mpfr_set(&v->left, &A.left, MPFR_RNDD);
    mpfr_set(&v->right, &B.right, MPFR_RNDU);
  } else if (c == 0) {
    mpfi_set(v, &A);
  } else {
    mpfr_set(&v->left, &B.left, MPFR_RNDD);
    mpfr_set(&v->right, &A.right, MPFR_RNDU);
  }
  ibfr_set_root(v);
  qk_scope_close();
  bfr_prec_restore(p0);
}

void evaluate_pol_list_rn_bz(vect_ibfr *row, list_rn_bz *R, const dup_bz *Q) {
  u64 j = 0;
  for (list_rn_bz_node *n = R->head; n != nullptr && j < row->dim; n = n->next, j++)
    if (mpfi_cmp_ui(&row->elts[j], 0) != 0) evaluate_pol_rn_bz(&row->elts[j], n->elt, Q);
}

void refine_constr(ibfr_t *v, rn_bz *r, const dup_bz *Pd, const dup_bz *Qd, u32 prec) {
  refine_constr_by(v, r, Pd, Qd, prec, false);
}
}

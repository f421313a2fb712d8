/* Intervals of big floats. */
#include "ibfr.h"

#include <mpfi_io.h>

#include "../runtime/qkscope.h"

void ibfr_reset_erreurArith(void) { mpfi_reset_error(); }
int ibfr_erreurArith(void) { return mpfi_is_error(); }
void ibfr_set_precision(u32 p) { mpfi_set_default_prec(p); }

/* Composites make their temporaries in a heap scope that keeps only r. */
void ibfr_comb(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c, const ibfr_t *d) {
  qk_scope_open();
  mpfi_t t;
  mpfi_init(t);
  mpfi_mul(t, c, d);
  mpfi_mul(r, a, b);
  mpfi_add(r, r, t);
  mpfi_clear(t);
  ibfr_set_root(r);
  qk_scope_close();
}

void ibfr_inv(ibfr_t *r, const ibfr_t *a) {
  qk_scope_open();
  mpfi_t t;
  mpfi_init_set_ui(t, 1);
  mpfi_div(r, t, a);
  mpfi_clear(t);
  ibfr_set_root(r);
  qk_scope_close();
}

void ibfr_gcd(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) {
  QK_WARNING(" ibfr field is not an Euclidean domain (gcd) !!! ");
}

void ibfr_rem(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) {
  QK_WARNING(" ibfr field is not an Euclidean domain (rem) !!! ");
}

void ibfr_lcm(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) {
  QK_WARNING(" ibfr field is not an Euclidean domain (lcm) !!! ");
}

u32 ibfr_mod(const ibfr_t *a, u32 p) {
  QK_WARNING(" ibfr field is not an Euclidean domain (mod) !!! ");
  return 0;
}

void ibfr_dcomb(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c) {
  qk_scope_open();
  mpfi_mul(r, r, a);
  mpfi_t t;
  mpfi_init(t);
  mpfi_mul(t, b, c);
  mpfi_add(r, r, t);
  mpfi_clear(t);
  ibfr_set_root(r);
  qk_scope_close();
}

void ibfr_in(ibfr_t *x, FILE *stream) {}

void ibfr_out(const ibfr_t *x, FILE *stream) { mpfi_out_str(stream, 10, 0, x); }

/* A copy that holds 0 inside, or whose ends are reversed, is reported
 * once until the error flag is cleared. */
static ibfr_t *ibfr_copy_checked(const ibfr_t *x, const char *name) {
  ibfr_t *r = (ibfr_t *)qk_alloc(sizeof(ibfr_t), qk_default_heap);
  mpfi_init(r);
  mpfi_set(r, x);
  int straddles = mpfr_sgn(&r->left) < 0 && mpfr_sgn(&r->right) > 0;
  if (straddles || mpfr_greater_p(&r->left, &r->right)) {
    if (!mpfi_is_error()) QK_OUTFILE(QK_STDERR, "(%s)", name);
    mpfi_set_error(1);
  }
  return r;
}

ibfr_t *ibfr_copy_rep(const ibfr_t *x) { return ibfr_copy_checked(x, "ibfr_copy_rep"); }
ibfr_t *ibfr_copy(const ibfr_t *x) { return ibfr_copy_checked(x, "ibfr_copy"); }

void ibfr_set_root(ibfr_t *x) {
  bfr_set_root(&x->left);
  bfr_set_root(&x->right);
}

/* The bit size of the larger end: 0 and NaN ends count nothing. */
i32 ibfr_log2(const ibfr_t *x) {
  i32 e = 0;
  const __mpfr_struct *ends[2] = {&x->left, &x->right};
  for (const __mpfr_struct *end : ends) {
    if (mpfr_regular_p(end)) {
      mpfr_exp_t k = mpfr_get_exp(end);
      if (k > e) e = (i32)k;
    } else if (mpfr_nan_p(end)) {
      mpfr_set_erangeflag();
    }
  }
  return e;
}

void ibfr_init_bz(ibfr_t *x, const bz_t *z) { mpfi_init_set_z(x, z); }

void ibfr_init_br(ibfr_t *x, const br_t *q) {
  mpfi_init_set_z(x, mpq_numref(q));
  mpfi_div_z(x, x, mpq_denref(q));
}

int ibfr_read_buff(qk_buff_in *buf, ibfr_t *x) {
  mpfi_init(x);
  if (!read_sep_in_buff(buf, '[')) return 0;
  /* Each end is read again at the default precision, the left one
   * rounded down, the right one up. Ends given in reverse order are
   * swapped before rounding: each token is also rounded the other way, so
   * that the interval holds both values whatever their order. */
  mpfr_t left_up, right_down;
  mpfr_init(left_up);
  mpfr_init(right_down);
  bfr_round_d();
  if (!bfr_read_buff(buf, &x->left)) return 0;
  if (mpfr_set_str(left_up, buf->text, 10, MPFR_RNDU) != 0 || !mpfr_number_p(left_up)) return 0;
  if (!read_sep_in_buff(buf, ',')) return 0;
  bfr_round_u();
  if (!bfr_read_buff(buf, &x->right)) return 0;
  if (mpfr_set_str(right_down, buf->text, 10, MPFR_RNDD) != 0 || !mpfr_number_p(right_down)) return 0;
  if (!read_sep_in_buff(buf, ']')) return 0;
  if (mpfr_cmp(right_down, &x->left) < 0) mpfr_set(&x->left, right_down, MPFR_RNDD);
  if (mpfr_cmp(left_up, &x->right) > 0) mpfr_set(&x->right, left_up, MPFR_RNDU);
  return 1;
}

i16 ibfr_sign(const ibfr_t *x) {
  int sl = mpfr_nan_p(&x->left) ? 0 : mpfr_sgn(&x->left);
  int sr = mpfr_nan_p(&x->right) ? 0 : mpfr_sgn(&x->right);
  if (sl != sr) {
    mpfi_set_error(1);
    return 2;
  }
  return (i16)sl;
}

/* r := a op b*c. */
static void ibfr_op_mul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c,
                        int (*op)(mpfi_ptr, mpfi_srcptr, mpfi_srcptr)) {
  qk_scope_open();
  mpfi_t t;
  mpfi_init(t);
  mpfi_mul(t, b, c);
  op(r, a, t);
  mpfi_clear(t);
  ibfr_set_root(r);
  qk_scope_close();
}

void ibfr_addmul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c) {
  ibfr_op_mul(r, a, b, c, mpfi_add);
}
void ibfr_submul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b, const ibfr_t *c) {
  ibfr_op_mul(r, a, b, c, mpfi_sub);
}

void ibfr_daddmul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { ibfr_addmul(r, r, a, b); }
void ibfr_dsubmul(ibfr_t *r, const ibfr_t *a, const ibfr_t *b) { ibfr_submul(r, r, a, b); }
void ibfr_dinv(ibfr_t *a) { ibfr_inv(a, a); }
void ibfr_dgcd(ibfr_t *a, const ibfr_t *b) { ibfr_gcd(a, a, b); }
void ibfr_drem(ibfr_t *a, const ibfr_t *b) { ibfr_rem(a, a, b); }
void ibfr_dlcm(ibfr_t *a, const ibfr_t *b) { ibfr_lcm(a, a, b); }

void ibfr_init_c_p(ibfr_t *a, const ibfr_t *b) {
  mpfi_init(a);
  ibfr_set_c_p(a, b);
}

/* Setting an end's precision discards its value: the copy comes after. */
void ibfr_set_c_p(ibfr_t *a, const ibfr_t *b) {
  mpfr_set_prec(&a->left, mpfr_get_prec(&b->left));
  mpfr_set_prec(&a->right, mpfr_get_prec(&b->right));
  mpfi_set(a, b);
}

void mpfi_diam_rel_abs(mpfr_ptr d, const ibfr_t *x) {
  mpfr_init(d);
  mpfr_sub(d, &x->right, &x->left, MPFR_RNDU);
  if (mpfr_zero_p(d) || mpfr_nan_p(d)) return;
  mpfr_t s;
  mpfr_init(s);
  /* |right + left| rounded toward 0 and the quotient away from it, so
   * that d bounds the relative diameter from above for either sign */
  mpfr_add(s, &x->right, &x->left, MPFR_RNDZ);
  mpfr_div(d, d, s, mpfr_sgn(s) < 0 ? MPFR_RNDD : MPFR_RNDU);
  if (mpfr_sgn(d) < 0) mpfr_neg(d, d, MPFR_RNDU);
}

void mpfi_diam_rel_abs_ok(mpfr_ptr d, const ibfr_t *x) {
  mpfr_init(d);
  mpfr_sub(d, &x->right, &x->left, MPFR_RNDD);
}

void mpfi_diam_rel_abs_2(mpfr_ptr d, const ibfr_t *x) {
  mpfr_init(d);
  if (mpfr_zero_p(&x->left)) {
    mpfr_abs(d, &x->right, MPFR_RNDU);
  } else if (mpfr_zero_p(&x->right)) {
    mpfr_abs(d, &x->left, MPFR_RNDU);
  } else if (mpfr_equal_p(&x->left, &x->right)) {
    mpfr_set_ui(d, 0, MPFR_RNDN);
  } else {
    ibfr_t y;
    mpfi_init2(&y, mpfi_get_prec(x));
    mpfi_set(&y, x);
    mpfr_exp_t el = mpfr_regular_p(&x->left) ? mpfr_get_exp(&x->left) : 0;
    mpfr_exp_t er = mpfr_regular_p(&x->right) ? mpfr_get_exp(&x->right) : 0;
    mpfr_exp_t e = (el > 0 || er > 0) ? (el > er ? el : er) : (el < er ? el : er);
    if (e > 0) mpfi_div_2ui(&y, &y, (unsigned long)e);
    mpfi_diam_abs(d, &y);
  }
}

QK_DOMAIN_TRAIT_FUNCTIONS(ibfr, qk_dom_ibfr)

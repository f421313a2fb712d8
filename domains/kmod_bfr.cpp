/* Big floats. */
#include "bfr.h"

#include "../runtime/qkscope.h"

/* MPFR's default rounding mode, read at each call. */
#define RND mpfr_get_default_rounding_mode()

// The rounding hook starts as the no-op below; bfr_round_u and bfr_round_d are the settings that
// change MPFR's default rounding mode.
void (*bfr_round)(void) = bfr_default_round;

void bfr_set_precision(u32 p) { mpfr_set_default_prec((mpfr_prec_t)p); }
void bfr_set_run_precision(mpfr_prec_t p) { mpfr_set_default_prec(p); }
// Only raises the default precision, never lowers it; numbers already made keep their own
// precision, and only later inits use the new one.
void bfr_prec_at_least(mpfr_prec_t p) {
  if (mpfr_get_default_prec() < p) mpfr_set_default_prec(p);
}
void bfr_default_round(void) {}
// Changes MPFR's global default mode, so every later RND in this file rounds up until another
// setting; bfr_default_round leaves whatever mode was last set.
void bfr_round_u(void) { mpfr_set_default_rounding_mode(MPFR_RNDU); }
void bfr_round_d(void) { mpfr_set_default_rounding_mode(MPFR_RNDD); }

// mpfr_init leaves NaN; the value is set to +0 so that a fresh number tests as null.
void bfr_init(bfr_t *x) {
  mpfr_init(x);
  mpfr_set_zero(x, 1);
}

void bfr_init_i(bfr_t *x, long i) { mpfr_init_set_si(x, i, RND); }

/* MPFR's conversion status: 0 when the whole string is a number. */
static int bfr_init_str_status(bfr_t *x, const char *s) {
  mpfr_init(x);
  // mpfr_set_str returns 0 only when the whole string was a number; any other status turns x into
  // NaN, so no half-read value survives.
  int st = mpfr_set_str(x, s, 10, RND);
  if (st != 0) mpfr_set_nan(x);
  return st;
}

/* A string MPFR cannot convert leaves NaN. */
void bfr_init_str(bfr_t *x, const char *s) { (void)bfr_init_str_status(x, s); }

void bfr_init_c(bfr_t *x, const bfr_t *y) { mpfr_init_set(x, y, RND); }
void bfr_set_i(bfr_t *x, long i) { mpfr_set_si(x, i, RND); }
void bfr_set_c(bfr_t *x, const bfr_t *y) { mpfr_set(x, y, RND); }

int bfr_isNull(const bfr_t *x) { return mpfr_zero_p(x) != 0; }
int bfr_isPos(const bfr_t *x) { return mpfr_sgn(x) > 0; }
int bfr_isNeg(const bfr_t *x) { return mpfr_sgn(x) < 0; }
int bfr_isUnit(const bfr_t *x) { return mpfr_cmp_ui(x, 1) == 0; }
int bfr_isEq(const bfr_t *a, const bfr_t *b) { return mpfr_cmp(a, b) == 0; }
i16 bfr_cmp(const bfr_t *a, const bfr_t *b) { return qk_sign_i16(mpfr_cmp(a, b)); }
i16 bfr_cmp_i(const bfr_t *a, long i) { return qk_sign_i16(mpfr_cmp_si(a, i)); }
i16 bfr_sign(const bfr_t *a) { return qk_sign_i16(mpfr_sgn(a)); }

void bfr_add(bfr_t *r, const bfr_t *a, const bfr_t *b) { mpfr_add(r, a, b, RND); }
void bfr_sub(bfr_t *r, const bfr_t *a, const bfr_t *b) { mpfr_sub(r, a, b, RND); }
void bfr_mul(bfr_t *r, const bfr_t *a, const bfr_t *b) { mpfr_mul(r, a, b, RND); }
void bfr_div(bfr_t *r, const bfr_t *a, const bfr_t *b) { mpfr_div(r, a, b, RND); }
// Same as bfr_div: the quotient is rounded in RND, not checked for exactness.
void bfr_exactdiv(bfr_t *r, const bfr_t *a, const bfr_t *b) { bfr_div(r, a, b); }

/* Composites make their temporaries in a heap scope that keeps only r.
 * r := a op b*c. */
static void bfr_op_mul(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c,
                       int (*op)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) {
  qk_scope_open();
  mpfr_t t;
  mpfr_init(t);
  // b*c is rounded once into t at the default precision and the sum is rounded again, so the
  // result can differ from a single rounding of a + b*c.
  mpfr_mul(t, b, c, RND);
  op(r, a, t, RND);
  bfr_set_root(r);
  qk_scope_close();
}

void bfr_addmul(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c) {
  bfr_op_mul(r, a, b, c, mpfr_add);
}
void bfr_submul(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c) {
  bfr_op_mul(r, a, b, c, mpfr_sub);
}

void bfr_comb(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c, const bfr_t *d) {
  qk_scope_open();
  mpfr_t t1, t2;
  mpfr_init(t1);
  mpfr_init(t2);
  // Both products go to temporaries and r is written only by the final sum, so r may be any of a,
  // b, c or d.
  mpfr_mul(t1, c, d, RND);
  mpfr_mul(t2, a, b, RND);
  mpfr_add(r, t1, t2, RND);
  bfr_set_root(r);
  qk_scope_close();
}

void bfr_neg(bfr_t *r, const bfr_t *a) { mpfr_neg(r, a, RND); }

void bfr_inv(bfr_t *r, const bfr_t *a) {
  qk_scope_open();
  mpfr_t t;
  // The 1 lives in t, so r may be a: mpfr_div reads a before r is written.
  mpfr_init_set_ui(t, 1, RND);
  mpfr_div(r, t, a, RND);
  bfr_set_root(r);
  qk_scope_close();
}

void bfr_pow(bfr_t *r, const bfr_t *a, unsigned long n) { qk_not_defined("bfr_pow"); }
void bfr_gcd(bfr_t *r, const bfr_t *a, const bfr_t *b) { qk_not_defined("bfr_gcd"); }
void bfr_rem(bfr_t *r, const bfr_t *a, const bfr_t *b) { qk_not_defined("bfr_rem"); }
void bfr_lcm(bfr_t *r, const bfr_t *a, const bfr_t *b) { qk_not_defined("bfr_lcm"); }

u32 bfr_mod(const bfr_t *a, u32 p) {
  qk_not_implemented("bfr_mod");
  return 0;
}

void bfr_dadd(bfr_t *a, const bfr_t *b) { mpfr_add(a, a, b, RND); }
void bfr_dsub(bfr_t *a, const bfr_t *b) { mpfr_sub(a, a, b, RND); }
void bfr_dmul(bfr_t *a, const bfr_t *b) { mpfr_mul(a, a, b, RND); }
void bfr_ddiv(bfr_t *a, const bfr_t *b) { mpfr_div(a, a, b, RND); }
void bfr_dexactdiv(bfr_t *a, const bfr_t *b) { mpfr_div(a, a, b, RND); }

/* r := r op a*b, the product and the sum first at the default precision. */
static void bfr_dop_mul(bfr_t *r, const bfr_t *a, const bfr_t *b,
                        int (*op)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)) {
  qk_scope_open();
  mpfr_t t1, t2;
  mpfr_init(t1);
  mpfr_init(t2);
  mpfr_mul(t1, a, b, RND);
  op(t2, r, t1, RND);
  // The sum is rounded a second time here when r's precision differs from the default precision of
  // t2.
  mpfr_set(r, t2, RND);
  bfr_set_root(r);
  qk_scope_close();
}

void bfr_daddmul(bfr_t *r, const bfr_t *a, const bfr_t *b) { bfr_dop_mul(r, a, b, mpfr_add); }
void bfr_dsubmul(bfr_t *r, const bfr_t *a, const bfr_t *b) { bfr_dop_mul(r, a, b, mpfr_sub); }

void bfr_dcomb(bfr_t *r, const bfr_t *a, const bfr_t *b, const bfr_t *c) {
  qk_scope_open();
  // r is scaled before b*c is formed, so a b or c that is r is read already multiplied by a.
  mpfr_mul(r, r, a, RND);
  mpfr_t t;
  mpfr_init(t);
  mpfr_mul(t, b, c, RND);
  mpfr_add(r, r, t, RND);
  bfr_set_root(r);
  qk_scope_close();
}

void bfr_dneg(bfr_t *a) { mpfr_neg(a, a, RND); }

void bfr_dinv(bfr_t *a) {
  qk_scope_open();
  mpfr_t t;
  mpfr_init(t);
  // bfr_inv opens its own scope inside this one; its result in t is then rounded into a at a's
  // precision.
  bfr_inv(t, a);
  mpfr_set(a, t, RND);
  bfr_set_root(a);
  qk_scope_close();
}

void bfr_dpow(bfr_t *a, unsigned long n) { qk_not_defined("bfr_dpow"); }
void bfr_dgcd(bfr_t *a, const bfr_t *b) { qk_not_defined("bfr_dgcd"); }
void bfr_drem(bfr_t *a, const bfr_t *b) { qk_not_defined("bfr_drem"); }
void bfr_dlcm(bfr_t *a, const bfr_t *b) { qk_not_defined("bfr_dlcm"); }
void bfr_in(bfr_t *x, FILE *stream) { qk_not_defined("bfr_in"); }

/* Base 10, as many digits as the precision needs. */
void bfr_out(const bfr_t *x, FILE *stream) { mpfr_out_str(stream, 10, 0, x, RND); }

bfr_t *bfr_copy_rep(const bfr_t *x) {
  bfr_t *r = (bfr_t *)qk_alloc(sizeof(bfr_t), qk_default_heap);
  // mpfr_init_set gives the copy the current default precision, not x's, so x is rounded in RND
  // when it holds more bits.
  mpfr_init_set(r, x, RND);
  return r;
}

bfr_t *bfr_copy(const bfr_t *x) { return bfr_copy_rep(x); }

/* MPFR's limb block starts one word before the limb pointer; that word
 * holds the block's length in limbs. */
void bfr_set_root(bfr_t *x) {
  // A record whose limb pointer is null has no block to register.
  if (x->_mpfr_d == NULL) return;
  mp_size_t n = ((const mp_size_t *)x->_mpfr_d)[-1];
  if (n <= 0) return;
  // The size of the header word goes along with the block, where bz_set_root passes 0 for limbs
  // that have no header.
  qk_dom_register(&x->_mpfr_d, (u64)n, sizeof(mp_limb_t), sizeof(mp_size_t));
}

void bfr_mul_2exp(bfr_t *r, const bfr_t *a, unsigned long n) { mpfr_mul_2ui(r, a, n, RND); }
// Scaling by 2^n only changes the exponent; rounding matters only when the result leaves MPFR's
// exponent range.
void bfr_dmul_2exp(bfr_t *a, unsigned long n) { mpfr_mul_2ui(a, a, n, RND); }

/* A literal beyond the exponent range would read as an infinity, which no
 * reader takes back from the printout ("@Inf@"): it is refused. */
int bfr_read_buff(qk_buff_in *buf, bfr_t *x) {
  // When no token is read, x is left untouched; when a token is read but not converted, x holds
  // NaN and the reader gets 0.
  if (!read_signedbf_in_buff(buf)) return 0;
  return bfr_init_str_status(x, buf->text) == 0 && mpfr_number_p(x);
}

int bfr_read_buff2(qk_buff_in *buf, bfr_t *x) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n read bfr \n");
  return bfr_read_buff(buf, x);
}

void bfr_init_bz(bfr_t *x, const bz_t *z) {
  mpfr_init(x);
  // z is rounded in RND to the default precision, so an integer longer than that precision is not
  // kept exactly.
  mpfr_set_z(x, z, RND);
}

QK_DOMAIN_TRAIT_FUNCTIONS(bfr, qk_dom_bfr)

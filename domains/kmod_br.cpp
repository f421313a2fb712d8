/* Big rationals. */
#include "br.h"

#define NUM(q) mpq_numref(q)
#define DEN(q) mpq_denref(q)

void br_init(br_t *q) { mpq_init(q); }

// Numerator and denominator are set one by one, with denominator 1, so the value is already in
// mpq's canonical form.
void br_init_i(br_t *q, long i) {
  mpz_init_set_si(NUM(q), i);
  mpz_init_set_ui(DEN(q), 1);
}

void br_init_bz(br_t *q, const bz_t *z) {
  mpz_init_set(NUM(q), z);
  mpz_init_set_ui(DEN(q), 1);
}

// The numerator is read in base 10; the denominator is 1.
void br_init_str(br_t *q, const char *s) {
  mpz_init_set_str(NUM(q), s, 10);
  mpz_init_set_ui(DEN(q), 1);
}

void br_init_c(br_t *q, const br_t *r) {
  mpz_init_set(NUM(q), NUM(r));
  mpz_init_set(DEN(q), DEN(r));
}

void br_set_i(br_t *q, long i) { mpq_set_si(q, i, 1); }
void br_set_c(br_t *q, const br_t *r) { mpq_set(q, r); }

int br_isNull(const br_t *q) { return mpz_sgn(NUM(q)) == 0; }
int br_isPos(const br_t *q) { return mpz_sgn(NUM(q)) >= 0; }
int br_isNeg(const br_t *q) { return mpz_sgn(NUM(q)) <= 0; }
// mpq_cmp_ui compares with 1/1.
int br_isUnit(const br_t *q) { return mpq_cmp_ui(q, 1, 1) == 0; }
int br_isEq(const br_t *a, const br_t *b) { return mpq_cmp(a, b) == 0; }
i16 br_cmp(const br_t *a, const br_t *b) { return qk_sign_i16(mpq_cmp(a, b)); }
i16 br_cmp_i(const br_t *q, long i) { return qk_sign_i16(mpq_cmp_si(q, i, 1)); }
// The sign is read from the numerator alone, which holds because canonical rationals keep the
// denominator positive.
i16 br_sign(const br_t *q) { return (i16)mpz_sgn(NUM(q)); }

void br_add(br_t *r, const br_t *a, const br_t *b) { mpq_add(r, a, b); }
void br_sub(br_t *r, const br_t *a, const br_t *b) { mpq_sub(r, a, b); }
void br_mul(br_t *r, const br_t *a, const br_t *b) { mpq_mul(r, a, b); }
void br_div(br_t *r, const br_t *a, const br_t *b) { mpq_div(r, a, b); }
void br_exactdiv(br_t *r, const br_t *a, const br_t *b) { mpq_div(r, a, b); }

void br_addmul(br_t *r, const br_t *a, const br_t *b, const br_t *c) {
  // r receives b*c before a is read, so a must not be r; b and c may be r.
  mpq_mul(r, b, c);
  mpq_add(r, r, a);
}

void br_submul(br_t *r, const br_t *a, const br_t *b, const br_t *c) {
  // As in br_addmul, the product lands in r before a is read, and a - r then gives a - b*c.
  mpq_mul(r, b, c);
  mpq_sub(r, a, r);
}

void br_comb(br_t *r, const br_t *a, const br_t *b, const br_t *c, const br_t *d) {
  mpq_t t;
  mpq_init(t);
  // c*d goes to t and r is written only afterwards by a*b, so r may be any operand.
  mpq_mul(t, c, d);
  mpq_mul(r, a, b);
  mpq_add(r, r, t);
  mpq_clear(t);
}

void br_neg(br_t *r, const br_t *a) { mpq_neg(r, a); }
void br_inv(br_t *r, const br_t *a) { mpq_inv(r, a); }

void br_pow(br_t *r, const br_t *a, unsigned long n) {
  // Numerator and denominator are raised apart: coprime parts stay coprime, so (-2/3)^3 gives
  // -8/27 with no reduction needed.
  mpz_pow_ui(NUM(r), NUM(a), n);
  mpz_pow_ui(DEN(r), DEN(a), n);
}

void br_gcd(br_t *r, const br_t *a, const br_t *b) { qk_not_defined("br_gcd"); }
void br_rem(br_t *r, const br_t *a, const br_t *b) { qk_not_defined("br_rem"); }
void br_lcm(br_t *r, const br_t *a, const br_t *b) { qk_not_defined("br_lcm"); }

u32 br_mod(const br_t *a, u32 p) {
  qk_not_implemented("br_mod");
  return 0;
}

void br_dadd(br_t *a, const br_t *b) { mpq_add(a, a, b); }
void br_dsub(br_t *a, const br_t *b) { mpq_sub(a, a, b); }
void br_dmul(br_t *a, const br_t *b) { mpq_mul(a, a, b); }
void br_ddiv(br_t *a, const br_t *b) { mpq_div(a, a, b); }
void br_dexactdiv(br_t *a, const br_t *b) { mpq_div(a, a, b); }

/* r := r op a*b. */
static void br_dop_mul(br_t *r, const br_t *a, const br_t *b,
                       void (*op)(mpq_ptr, mpq_srcptr, mpq_srcptr)) {
  mpq_t t;
  mpq_init(t);
  // The product goes to a temporary, so a or b may be r.
  mpq_mul(t, a, b);
  op(r, r, t);
  mpq_clear(t);
}

void br_daddmul(br_t *r, const br_t *a, const br_t *b) { br_dop_mul(r, a, b, mpq_add); }
void br_dsubmul(br_t *r, const br_t *a, const br_t *b) { br_dop_mul(r, a, b, mpq_sub); }

void br_dcomb(br_t *r, const br_t *a, const br_t *b, const br_t *c) {
  // r is scaled first; a b or c that is r is read already multiplied by a.
  mpq_mul(r, r, a);
  mpq_t t;
  mpq_init(t);
  mpq_mul(t, b, c);
  mpq_add(r, r, t);
  mpq_clear(t);
}

void br_dneg(br_t *a) { mpq_neg(a, a); }
void br_dinv(br_t *a) { mpq_inv(a, a); }
// Numerator and denominator are each raised in place, so r and a being the same object works.
void br_dpow(br_t *a, unsigned long n) { br_pow(a, a, n); }

void br_dgcd(br_t *a, const br_t *b) { qk_not_defined("br_dgcd"); }
void br_drem(br_t *a, const br_t *b) { qk_not_defined("br_drem"); }
void br_dlcm(br_t *a, const br_t *b) { qk_not_defined("br_dlcm"); }

/* A denominator that was read must not be 0, and its sign goes into the
 * numerator, so that the sign tests read the numerator alone. */
static int br_take_denominator(bz_t *num, bz_t *den) {
  // Moving the sign keeps the denominator positive: 3/-4 becomes -3/4.
  if (mpz_sgn(den) == 0) return 0;
  if (mpz_sgn(den) < 0) {
    mpz_neg(num, num);
    mpz_neg(den, den);
  }
  return 1;
}

/* n, or n/d; q is left as it was when d is 0. */
void br_in(br_t *q, FILE *stream) {
  mpz_t n, d;
  mpz_init(n);
  mpz_inp_str(n, stream, 10);
  // One character after the numerator decides between n and n/d; any other character is pushed
  // back for the next reader.
  int c = getc(stream);
  if (c == '/') {
    mpz_init(d);
    mpz_inp_str(d, stream, 10);
    if (!br_take_denominator(n, d)) return;
    // Swapping moves the limbs just read into q without copying them.
    mpz_swap(NUM(q), n);
    mpz_swap(DEN(q), d);
    return;
  }
  if (c != EOF) ungetc(c, stream);
  mpz_swap(NUM(q), n);
}

/* Always numerator "/" denominator, also for integers: 3 prints 3/1. */
void br_out(const br_t *q, FILE *stream) {
  mpz_out_str(stream, 10, NUM(q));
  QK_OUTFILE(stream, "/");
  mpz_out_str(stream, 10, DEN(q));
}

br_t *br_copy_rep(const br_t *q) {
  br_t *r = (br_t *)qk_alloc(sizeof(br_t), qk_default_heap);
  br_init_c(r, q);
  return r;
}

br_t *br_copy(const br_t *q) { return br_copy_rep(q); }

void br_set_root(br_t *q) {
  bz_set_root(NUM(q));
  bz_set_root(DEN(q));
}

// Each of these initialises one half only, with no reduction or sign move: a numerator 2 and a
// denominator 4 stay 2/4.
void br_numinit_str(br_t *q, const char *s) { mpz_init_set_str(NUM(q), s, 10); }
void br_numinit_bz(br_t *q, const bz_t *z) { mpz_init_set(NUM(q), z); }
void br_deninit_str(br_t *q, const char *s) { mpz_init_set_str(DEN(q), s, 10); }
void br_deninit_bz(br_t *q, const bz_t *z) { mpz_init_set(DEN(q), z); }

/* The operand's record is copied first: initialising r would otherwise
 * lose a when r is a (the old limbs stay valid until a collection). */
void br_mul_2exp(br_t *r, const br_t *a, unsigned long n) {
  br_t x = *a;
  br_init_c(r, &x);
  mpz_mul_2exp(NUM(r), NUM(r), n);
}

void br_mul_ui(br_t *r, const br_t *a, unsigned long u) {
  br_t x = *a;
  br_init_c(r, &x);
  mpz_mul_ui(NUM(r), NUM(r), u);
}

void br_dmul_2exp(br_t *a, unsigned long n) { mpz_mul_2exp(NUM(a), NUM(a), n); }

int br_read_buff(qk_buff_in *buf, br_t *q) {
  br_init(q);
  if (!bz_read_buff(buf, NUM(q))) return 0;
  if (!read_sep_in_buff(buf, '/')) {
    mpz_init_set_ui(DEN(q), 1);
    return 1;
  }
  // The denominator's sign moves to the numerator, so "2/-4" reads as -2/4; a zero denominator is
  // refused with a message.
  if (!bz_read_buff(buf, DEN(q))) return 0;
  if (br_take_denominator(NUM(q), DEN(q))) return 1;
  qk_buff_refuse(buf, "a zero denominator: a fraction is n/d with d nonzero");
  return 0;
}

QK_DOMAIN_TRAIT_FUNCTIONS(br, qk_dom_br)

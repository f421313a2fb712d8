/* Big integers: the composite operations, text, registration and the
 * Chinese-remaindering step. */
#include "bz.h"

/* The orders below decide what may alias: each composite uses at most one
 * temporary. */

void bz_addmul(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c) {
  mpz_mul(r, b, c);
  mpz_add(r, r, a);
}

void bz_submul(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c) {
  mpz_mul(r, b, c);
  mpz_sub(r, r, a);
  mpz_neg(r, r);
}

void bz_comb(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c, const bz_t *d) {
  mpz_t t;
  mpz_init(t);
  mpz_mul(t, c, d);
  mpz_mul(r, a, b);
  mpz_add(r, r, t);
  mpz_clear(t);
}

void bz_inv(bz_t *r, const bz_t *a) { QK_WARNING(" bz ring is not a FIELD (inv) !!! "); }

void bz_lcm(bz_t *r, const bz_t *a, const bz_t *b) {
  mpz_t g;
  mpz_init(g);
  mpz_gcd(g, a, b);
  mpz_mul(r, a, b);
  mpz_divexact(r, r, g);
  mpz_clear(g);
}

void bz_daddmul(bz_t *r, const bz_t *a, const bz_t *b) { mpz_addmul(r, a, b); }
void bz_dsubmul(bz_t *r, const bz_t *a, const bz_t *b) { mpz_submul(r, a, b); }

void bz_dcomb(bz_t *r, const bz_t *a, const bz_t *b, const bz_t *c) {
  mpz_mul(r, r, a);
  mpz_t t;
  mpz_init(t);
  mpz_mul(t, b, c);
  mpz_add(r, r, t);
  mpz_clear(t);
}

void bz_dinv(bz_t *a) { QK_WARNING(" bz ring is not a FIELD (dinv) !!! "); }

void bz_dlcm(bz_t *a, const bz_t *b) { bz_lcm(a, a, b); }

void bz_in(bz_t *z, FILE *stream) { mpz_inp_str(z, stream, 10); }

/* The digits go straight to the stream, not through QK_OUTFILE. */
void bz_out(const bz_t *z, FILE *stream) { mpz_out_str(stream, 10, z); }

bz_t *bz_copy_rep(const bz_t *z) {
  bz_t *r = (bz_t *)qk_alloc(sizeof(bz_t), qk_default_heap);
  mpz_init_set(r, z);
  return r;
}

bz_t *bz_copy(const bz_t *z) { return bz_copy_rep(z); }

/* The record itself is its holder's to register. An integer that never
 * grew (alloc 0) points at GMP's static limb and owns nothing. */
void bz_set_root(bz_t *z) {
  if (z->_mp_alloc <= 0) return;
  qk_dom_register(&z->_mp_d, (u64)z->_mp_alloc, sizeof(mp_limb_t), 0);
}

int bz_read_buff(qk_buff_in *buf, bz_t *z) {
  if (!read_signedbi_in_buff(buf)) return 0;
  return mpz_init_set_str(z, buf->text, 10) == 0;
}

int bz_erreurArith(void) { return 0; }
void bz_reset_erreurArith(void) {}

/* a := (t*u + a*v) mod M, t holding the residue r and consumed. r*u is
 * taken into t before a changes, so r may be a. */
static void chineese_step(bz_t *a, const bz_t *u, mpz_t t, const bz_t *v, const bz_t *M) {
  mpz_mul(t, t, u);
  mpz_mul(a, a, v);
  mpz_add(a, a, t);
  mpz_mod(a, a, M);
  /* A residue 0 comes out as M: congruent, and the symmetric reduction
   * maps it back to 0. */
  if (mpz_sgn(a) == 0) mpz_add(a, a, M);
}

void bz_chineese(bz_t *a, const bz_t *u, const bz_t *r, const bz_t *v, const bz_t *M) {
  mpz_t t;
  mpz_init_set(t, r);
  chineese_step(a, u, t, v, M);
  mpz_clear(t);
}

void bz_chineese_ui(bz_t *a, const bz_t *u, u32 r, const bz_t *v, const bz_t *M) {
  mpz_t t;
  mpz_init_set_ui(t, r);
  chineese_step(a, u, t, v, M);
  mpz_clear(t);
}

i32 bz_even(const bz_t *z) { return mpz_even_p(z) ? 1 : 0; }

i16 bz_cmp_2exp(const bz_t *a, i64 ea, const bz_t *b, i64 eb) {
  const int sa = mpz_sgn(a), sb = mpz_sgn(b);
  if (sa != sb) return sa > sb ? 1 : -1;
  if (sa == 0) return 0;
  /* |x*2^e| lies in [2^(t-1), 2^t), t = bits(x) + e */
  const i64 ta = (i64)mpz_sizeinbase(a, 2) + ea, tb = (i64)mpz_sizeinbase(b, 2) + eb;
  int mag;
  if (ta != tb) {
    mag = ta > tb ? 1 : -1;
  } else {
    /* ea - eb = bits(b) - bits(a): the shift is below the larger size */
    mpz_t t;
    mpz_init(t);
    if (ea >= eb) {
      mpz_mul_2exp(t, a, (mp_bitcnt_t)(ea - eb));
      mag = mpz_cmpabs(t, b);
    } else {
      mpz_mul_2exp(t, b, (mp_bitcnt_t)(eb - ea));
      mag = mpz_cmpabs(a, t);
    }
    mpz_clear(t);
  }
  return (i16)(sa > 0 ? qk_sign_i16(mag) : -qk_sign_i16(mag));
}

QK_DOMAIN_TRAIT_FUNCTIONS(bz, qk_dom_bz)

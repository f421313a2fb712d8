/* lzp: the current prime, the inverse, and the operations that are calls. */
#include "lzp.h"

#include "../runtime/qkgc.h"

u32 _lzp_prime = 2147483629u;

void set_prime_raw(unsigned long p) { _lzp_prime = (u32)p; }

u32 _i_inv_lzp(u32 a, u32 p) { return _i_inv_lzp_2(a, p); }

/* a^-1 = -(p div a) * (p mod a)^-1 mod p: the recursion follows Euclid's
 * remainders of (p, a) down to 1, or to 0 when a shares a factor with p. */
u32 _i_inv_lzp_2(u32 a, u32 p) {
  if (a == 0) QK_FATAL_ERROR("Bad Prime Number");
  if (a == 1) return 1;
  u32 q = p / a;
  if (q == 0) return 0;
  return (u32)(((u64)(p - q) * _i_inv_lzp_2(p % a, p)) % p);
}

int lzp_isPos(u32 a) {
  qk_not_defined("lzp_isPos");
  return 0;
}

int lzp_isNeg(u32 a) {
  qk_not_defined("lzp_isNeg");
  return 0;
}

i16 lzp_sign(u32 a) {
  qk_not_defined("lzp_sign");
  return 0;
}

u32 *lzp_copy_rep(u32 a) {
  u32 *c = (u32 *)qk_alloc(sizeof(u32), qk_default_heap);
  *c = a;
  return c;
}

u32 *lzp_copy(u32 a) { return lzp_copy_rep(a); }

QK_DOMAIN_TRAIT_FUNCTIONS(lzp, qk_dom_lzp)

/* The token is reduced digit by digit, so a number of any length gives
 * its residue without overflow. */
int lzp_read_buff(qk_buff_in *buf, u32 *x) {
  if (!read_signedbi_in_buff(buf)) return 0;
  const char *s = buf->text;
  int neg = (*s == '-');
  if (neg) s++;
  u32 p = _lzp_prime;
  u64 r = 0; /* < p, so r*10 + 9 fits 64 bits */
  for (; *s; s++) r = (r * 10 + (u64)(*s - '0')) % p;
  *x = neg ? lzp_neg_p((u32)r, p) : (u32)r;
  return 1;
}

void lzp_init_str(u32 *x, const char *s) { qk_not_defined("_lzp_init_str"); }

void lzp_in(u32 *x, FILE *stream) { qk_not_defined("_lzp_in"); }

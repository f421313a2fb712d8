/* Engine arithmetic modulo word-size primes: prime records, scalars,
 * lazy accumulators, coefficient arrays, division and gcd of residue
 * arrays, gcd modulo p of integer arrays. */
#ifndef QK3_ZP_H
#define QK3_ZP_H

#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>

#include "qk3_runtime.h"

QK_BEGIN_DECLS

#define QK3_FIRST_PRIME 2145338339u
/* Primes stay below 2^31: two residues add without leaving a u32. */
#define QK3_PRIME_LIMIT 2147483647u

/* The prime record: p, 2^64 mod p and the head-room bound
 * 2^64 - 1 - (p - 1)^2 of the 64-bit lazy accumulators. */
typedef struct {
  u32 QK3_PRIME;
  u32 QK3_2_64_MOD_P;
  u64 QK3_BOUND;
} zp_session;

static inline u32 get_prime(zp_session zs) { return zs.QK3_PRIME; }

typedef u32 zp;
/* 128-bit lazy accumulator: carries * 2^64 + low. */
typedef struct {
  u32 carries;
  u64 low;
} ldzp;

typedef zp *array_zp;
typedef u64 *array_dzp;
typedef ldzp *array_ldzp;
typedef __mpz_struct *array_mz;

/* ------------------------------------------------------ prime records */
void zp_session_init(zp_session *zs);
void zp_set_prime(u32 p, zp_session *zs);
u32 zp_next_prime(zp_session *zs);
u32 zp_get_next_prime(const zp_session *zs);

/* ------------------------------------------------------------ scalars */
static inline u32 zp_add(u32 a, u32 b, const zp_session *zs) {
  u32 s = a + b;
  return s >= zs->QK3_PRIME ? s - zs->QK3_PRIME : s;
}
static inline u32 zp_sub(u32 a, u32 b, const zp_session *zs) { return a >= b ? a - b : a + zs->QK3_PRIME - b; }
static inline u32 zp_neg(u32 a, const zp_session *zs) { return a == 0 ? 0 : zs->QK3_PRIME - a; }
static inline u32 zp_mul(u32 a, u32 b, const zp_session *zs) { return (u32)(((u64)a * b) % zs->QK3_PRIME); }

/* Products by a fixed residue c: with c' = floor(c 2^64 / p) computed
 * once, x*c mod p costs two multiplications and no division (exact). */
static inline u64 zp_mul_pre(u32 c, const zp_session *zs) {
  return (u64)(((unsigned __int128)c << 64) / zs->QK3_PRIME);
}
static inline u32 zp_mul_fixed(u32 x, u32 c, u64 cpre, u32 p) {
  u64 q = (u64)(((unsigned __int128)x * cpre) >> 64);
  u64 r = (u64)x * c - q * p;
  return (u32)(r >= p ? r - p : r);
}

u32 _i_inv_zp(u32 a, const zp_session *zs);
u32 pow_zp(u32 a, i32 n, const zp_session *zs);

void _internal_ldzp_daddmul(ldzp *acc, u32 a, u32 b, const zp_session *zs);
void _internal_ldzp_dadd(ldzp *acc, u32 a, const zp_session *zs);
/* The residue of an accumulator. */
static inline u32 ldzp_reduce(const ldzp *acc, const zp_session *zs) {
  u64 p = zs->QK3_PRIME;
  if (acc->carries == 0) return (u32)(acc->low % p);
  u64 s = ((acc->carries % p) * zs->QK3_2_64_MOD_P) % p + acc->low % p;
  return (u32)(s >= p ? s - p : s);
}
void ldzp_out(const ldzp *acc);

/* ------------------------------------------------- arrays modulo p */
void array_zp_dscalarmul(array_zp a, u32 c, i32 from, i32 to, const zp_session *zs);
void array_zp_addmul(array_zp r, const zp *a, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs);
void array_zp_daddmul(array_zp r, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs);
void array_dzp_daddmul_zp(array_dzp r, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs);
void array_ldzp_daddmul_zp(array_ldzp r, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs);
void array_zp_sub(array_zp r, const zp *a, const zp *b, i32 from, i32 to, const zp_session *zs);
i32 array_zp_max_index_not_zero(const zp *a, i32 from, i32 to);
void array_zp_normalize_last(array_zp a, i32 d, const zp_session *zs);
void array_zp_out_pol_style(const zp *a, i32 d, const char *var);
void array_ldzp_out_pol_style(const ldzp *a, i32 d, const char *var);

/* --------------------------------------------------- integer arrays */
/* n zero integers (room for one at least) on engine heap h. */
array_mz array_mz_zeros(i32 n, i32 h);
/* A copy of a[0..d] (room for one integer at least) on engine heap h. */
array_mz array_mz_copy(const __mpz_struct *a, i32 d, i32 h);
void array_mz_set_root(array_mz a, i32 n, i32 h);
void array_mz_cont(mpz_ptr g, const __mpz_struct *a, i32 d);
void array_mz_2_array_zp(array_zp r, const __mpz_struct *a, i32 d, const zp_session *zs);
void array_mz_2_array_mf(mpfr_ptr r, const __mpz_struct *a, i32 n, mpfr_rnd_t rnd);
void array_mz_2_array_mif(mpfi_ptr r, const __mpz_struct *a, i32 n, i32 x);
void array_mz_out_pol_style(const __mpz_struct *a, i32 d, const char *var);

/* ------------------------------------- division and gcd of arrays */
/* Division with remainder modulo p with 128-bit lazy accumulators taken
 * from heap h; returns the degree of the remainder. quo (when given) must
 * be zero on entry; rem may be a. */
i32 _internal_array_zp_euclidean_div_heap(zp *quo, zp *rem, const zp *a, i32 da, const zp *b, i32 db,
                                          const zp_session *zs, i32 h);
i32 array_zp_euclidean_div(zp *quo, zp *rem, const zp *a, i32 da, const zp *b, i32 db, const zp_session *zs);
/* Euclid in place; the remainders overwrite their dividends. */
i32 _internal_array_zp_dgcd_heap(zp **pa, i32 da, zp **pb, i32 db, const zp_session *zs, i32 h);
i32 array_zp_dgcd(zp **pa, i32 da, zp **pb, i32 db, const zp_session *zs);
i32 qk3_gcd_zp_array_mz(array_zp g, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db,
                        mpz_srcptr lcg, zp_session *zs);

QK_END_DECLS

#endif

/* Engine arithmetic modulo word-size primes. */
#include "qk3_zp.h"

#include <stdlib.h>

#define SRC "qk3_zp"

/* ------------------------------------------------------ prime records */

void zp_set_prime(u32 p, zp_session *zs) {
  zs->QK3_PRIME = p;
  // 2^64 mod p, from (2^64 - 1) mod p plus one, reduced again: for p = 7, UINT64_MAX % 7 is 1,
  // giving 2.
  zs->QK3_2_64_MOD_P = (u32)((UINT64_MAX % p + 1) % p);
  u64 m = (u64)(p - 1);
  // An accumulator not above this bound can take one more product of two residues below p without
  // wrapping past 2^64 - 1.
  zs->QK3_BOUND = UINT64_MAX - m * m;
}

void zp_session_init(zp_session *zs) { zp_set_prime(QK3_FIRST_PRIME, zs); }

namespace {

// The 128-bit product keeps a * b exact before the reduction.
u64 mulmod64(u64 a, u64 b, u64 m) { return (u64)((unsigned __int128)a * b % m); }

u64 powmod64(u64 a, u64 e, u64 m) {
  u64 r = 1;
  a %= m;
  // Right-to-left binary exponentiation: a is squared once per bit of e and multiplied into r
  // where that bit is set.
  for (; e; e >>= 1, a = mulmod64(a, a, m))
    if (e & 1) r = mulmod64(r, a, m);
  return r;
}

/* Miller-Rabin on bases 2, 3, 5, 7: exact below 3.2e9, which covers
 * every candidate up to 2^31 and the first one past it. */
const u64 kBases[] = {2, 3, 5, 7};

bool is_prime_u64(u64 n) {
  if (n < 2) return false;
  // A base itself is prime and any other multiple of a base is composite, so the rounds below only
  // see odd n above 7.
  for (u64 q : kBases)
    if (n % q == 0) return n == q;
  // Writes n - 1 as d * 2^s with d odd.
  u64 d = n - 1;
  int s = 0;
  while ((d & 1) == 0) {
    d >>= 1;
    s++;
  }
  for (u64 a : kBases) {
    u64 x = powmod64(a, d, n);
    // A first power of 1 or n - 1 gives no evidence against n for this base.
    if (x == 1 || x == n - 1) continue;
    bool composite = true;
    // Up to s - 1 squarings; reaching n - 1 clears the base, otherwise n is composite.
    for (int i = 1; i < s && composite; i++) {
      x = mulmod64(x, x, n);
      if (x == n - 1) composite = false;
    }
    if (composite) return false;
  }
  return true;
}

u64 next_prime_after(u64 p) {
  u64 q = p + 1;
  while (!is_prime_u64(q)) q++;
  return q;
}

/* No prime left below 2^31: a later prime would overflow the residue sums
 * and the 64-bit products, so the computation stops here. */
u32 zp_prime_search(const zp_session *zs) {
  u64 q = next_prime_after(zs->QK3_PRIME);
  // Only primes below 2^31 are taken, so residues fit in 31 bits and a product of two stays below
  // 2^62.
  if (q < ((u64)1 << 31)) return (u32)q;
  QK3_OUT_ERROR("No more prime greater than %d and %d and less than %d", (int)QK3_FIRST_PRIME,
                (int)zs->QK3_PRIME, (int)QK3_PRIME_LIMIT);
  qk3_fail();
}

}  // namespace

u32 zp_next_prime(zp_session *zs) {
  // Only QK3_PRIME changes; 2^64 mod p and the bound keep their old values until zp_set_prime
  // runs, as in qk3_gcd_zp_array_mz.
  u32 q = zp_prime_search(zs);
  zs->QK3_PRIME = q;
  return q;
}

u32 zp_get_next_prime(const zp_session *zs) { return zp_prime_search(zs); }

/* ------------------------------------------------------------ scalars */

/* The extended Euclidean algorithm on (p, a): the same inverse as the
 * recursion inv(a) = (p - p / a) inv(p mod a), in fewer divisions. */
u32 _i_inv_zp(u32 a, const zp_session *zs) {
  u32 p = zs->QK3_PRIME;
  QK3_ASSERT(SRC, a != 0 && a < p);
  u32 r0 = p, r1 = a;
  i64 t0 = 0, t1 = 1;
  // Keeps t * a ≡ r (mod p); since p is prime the last nonzero remainder is 1. For p = 7, a = 3:
  // remainders 7, 3, 1, 0 and t = 0, 1, -2, 7 give -2 + 7 = 5, and 3 * 5 ≡ 1.
  while (r1 != 0) {
    u32 q = r0 / r1, r2 = r0 - q * r1;
    i64 t2 = t0 - (i64)q * t1;
    r0 = r1;
    r1 = r2;
    t0 = t1;
    t1 = t2;
  }
  return (u32)(t0 < 0 ? t0 + p : t0);
}

/* Square and multiply: the same value as n successive products. */
u32 pow_zp(u32 a, i32 n, const zp_session *zs) {
  u64 r = 1, b = a % zs->QK3_PRIME, p = zs->QK3_PRIME;
  // An exponent of zero or below gives 1; b and r stay below p, so each product fits in 64 bits.
  for (u32 e = n > 0 ? (u32)n : 0; e; e >>= 1, b = b * b % p)
    if (e & 1) r = r * b % p;
  return (u32)(r % p);
}

void _internal_ldzp_daddmul(ldzp *acc, u32 a, u32 b, const zp_session *zs) {
  u64 t = (u64)a * b;
  acc->low += t;
  // The value is low + carries * 2^64; low ends below t exactly when the addition wrapped.
  acc->carries += acc->low < t;
}

void _internal_ldzp_dadd(ldzp *acc, u32 a, const zp_session *zs) {
  acc->low += a;
  acc->carries += acc->low < a;
}

void ldzp_out(const ldzp *acc) {
  QK3_OUT("%u+%u*2^32+%u*2^64", (u32)acc->low, (u32)(acc->low >> 32), acc->carries);
}

/* ------------------------------------------------- arrays modulo p */

void array_zp_dscalarmul(array_zp a, u32 c, i32 from, i32 to, const zp_session *zs) {
  // c's precomputed form is made once for the whole range from..to, both ends included.
  u64 cp = zp_mul_pre(c, zs);
  for (i32 i = from; i <= to; i++) a[i] = zp_mul_fixed(a[i], c, cp, zs->QK3_PRIME);
}

void array_zp_addmul(array_zp r, const zp *a, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs) {
  for (i32 i = from; i <= to; i++) r[i] = zp_add(a[i], zp_mul(b[i], c, zs), zs);
}

void array_zp_daddmul(array_zp r, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs) {
  array_zp_addmul(r, r, c, b, from, to, zs);
}

void array_dzp_daddmul_zp(array_dzp r, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs) {
  for (i32 i = from; i <= to; i++) {
    r[i] += (u64)b[i] * c;
    // Before the addition r[i] is at most QK3_BOUND and the product at most (p - 1)^2, so the sum
    // never wraps; reducing past the bound restores that.
    if (r[i] > zs->QK3_BOUND) r[i] %= zs->QK3_PRIME;
  }
}

void array_ldzp_daddmul_zp(array_ldzp r, u32 c, const zp *b, i32 from, i32 to, const zp_session *zs) {
  for (i32 i = from; i <= to; i++) _internal_ldzp_daddmul(&r[i], b[i], c, zs);
}

void array_zp_sub(array_zp r, const zp *a, const zp *b, i32 from, i32 to, const zp_session *zs) {
  for (i32 i = from; i <= to; i++) r[i] = zp_sub(a[i], b[i], zs);
}

i32 array_zp_max_index_not_zero(const zp *a, i32 from, i32 to) {
  i32 i = to;
  while (i >= from && a[i] == 0) i--;
  // From - 1 when every entry is zero, so -1 for a zero polynomial stored from index 0.
  return i >= from ? i : from - 1;
}

void array_zp_normalize_last(array_zp a, i32 d, const zp_session *zs) {
  // a[d] must be a nonzero residue, as _i_inv_zp asserts.
  u32 c = _i_inv_zp(a[d], zs);
  for (i32 i = 0; i < d; i++) a[i] = zp_mul(a[i], c, zs);
  a[d] = 1;
}

void array_zp_out_pol_style(const zp *a, i32 d, const char *var) {
  QK3_OUT("\n");
  for (i32 i = d; i >= 0; i--) QK3_OUT("+%d*%s^%d", (int)a[i], var, (int)i);
  QK3_OUT("\n");
}

void array_ldzp_out_pol_style(const ldzp *a, i32 d, const char *var) {
  QK3_OUT("\n");
  for (i32 i = d; i >= 0; i--) {
    QK3_OUT("+(");
    ldzp_out(&a[i]);
    QK3_OUT(")*%s^%d", var, (int)i);
  }
  QK3_OUT("\n");
}

/* --------------------------------------------------- integer arrays */

array_mz array_mz_zeros(i32 n, i32 h) {
  // At least one entry, so n <= 0 still yields an initialised array.
  i32 room = n > 0 ? n : 1;
  array_mz a = (array_mz)qkgc_alloc((u64)room * sizeof(__mpz_struct), h);
  for (i32 i = 0; i < room; i++) mpz_init(&a[i]);
  return a;
}

array_mz array_mz_copy(const __mpz_struct *a, i32 d, i32 h) {
  array_mz c = array_mz_zeros(d + 1, h);
  for (i32 i = 0; i <= d; i++) mpz_set(&c[i], &a[i]);
  return c;
}

void array_mz_set_root(array_mz a, i32 n, i32 h) {
  for (i32 i = 0; i < n; i++) {
    // Entries with no limbs, or whose limbs lie outside heap h, are skipped.
    if (a[i]._mp_alloc <= 0 || !qk_in_scope(tab_heaps[h], a[i]._mp_d)) continue;
    qkgc_set_object(h, &a[i]._mp_d, (u32)a[i]._mp_alloc * (u32)sizeof(mp_limb_t), 0);
  }
}

void array_mz_cont(mpz_ptr g, const __mpz_struct *a, i32 d) {
  for (i32 i = 0; i <= d; i++) {
    // Once g is 1 the gcd cannot change, so the rest is skipped; g's starting value takes part.
    if (mpz_cmp_ui(g, 1) == 0) return;
    mpz_gcd(g, g, &a[i]);
  }
}

void array_mz_2_array_zp(array_zp r, const __mpz_struct *a, i32 d, const zp_session *zs) {
  // Floor division gives a residue in 0..p-1 for negative values too: -3 with p = 7 gives 4.
  for (i32 i = 0; i <= d; i++) r[i] = (u32)mpz_fdiv_ui(&a[i], zs->QK3_PRIME);
}

void array_mz_2_array_mf(mpfr_ptr r, const __mpz_struct *a, i32 n, mpfr_rnd_t rnd) {
  for (i32 i = 0; i < n; i++) mpfr_set_z(&r[i], &a[i], rnd);
}

void array_mz_2_array_mif(mpfi_ptr r, const __mpz_struct *a, i32 n, i32 x) {
  for (i32 i = 0; i < n; i++) mpfi_set_z(&r[i], &a[i]);
}

/* Decimal text through the engine's scratch buffer when it fits. */
static void mz_out(const __mpz_struct *z) {
  // mpz_sizeinbase may exceed the digit count by one; two more bytes hold a sign and the
  // terminating nul.
  size_t n = mpz_sizeinbase(z, 10) + 2;
  if (n >= QK3_IO_BUF_SIZE / 2) {
    QK3_OUT("(%lu digits)", (unsigned long)n);
    return;
  }
  char *t = qk3_get_io_buf_ptr() + QK3_IO_BUF_SIZE / 2;
  mpz_get_str(t, 10, z);
  QK3_OUT("%s", t);
}

void array_mz_out_pol_style(const __mpz_struct *a, i32 d, const char *var) {
  QK3_OUT("\n");
  if (d < 0) {
    QK3_OUT("0");
  } else {
    // Lower positive terms get a '+', negative ones carry their own '-' and zero terms are
    // skipped.
    if (mpz_sgn(&a[d]) != 0) {
      mz_out(&a[d]);
      QK3_OUT("*%s^%d", var, (int)d);
    }
    for (i32 i = d - 1; i >= 0; i--) {
      if (mpz_sgn(&a[i]) > 0) QK3_OUT("+");
      if (mpz_sgn(&a[i]) != 0) {
        mz_out(&a[i]);
        QK3_OUT("*%s^%d", var, (int)i);
      }
    }
  }
  QK3_OUT("\n");
}

/* ------------------------------------- division and gcd of arrays */

i32 _internal_array_zp_euclidean_div_heap(zp *quo, zp *rem, const zp *a, i32 da, const zp *b, i32 db,
                                          const zp_session *zs, i32 h) {
  QK3_ASSERT(SRC, db >= 0 && b[db] != 0);
  u32 p = zs->QK3_PRIME;
  qkgc_mark_heap(h);
  // Reductions happen only where a quotient coefficient or a remainder entry is read.
  ldzp *acc = (ldzp *)qkgc_alloc((u64)(da + 1) * sizeof(ldzp), h);
  for (i32 i = 0; i <= da; i++) {
    acc[i].carries = 0;
    acc[i].low = a[i];
  }
  u32 ilc = _i_inv_zp(b[db], zs);
  /* Each accumulator takes at most db + 1 products below 2^62 before it
   * is reduced, so the carry count stays far from overflowing. */
  for (i32 i = da; i >= db; i--) {
    u32 c = ldzp_reduce(&acc[i], zs);
    if (c == 0) continue;
    // t = -c / lc(b), so adding t * b[j] subtracts the quotient term times b; position db cancels
    // and is not touched. For p = 7, a = x^2 + 3, b = x + 1: quo[1] = 1, acc[1] = 6, then quo[0] =
    // 6, acc[0] = 4.
    u32 t = zp_mul(p - c, ilc, zs);
    if (quo != NULL) quo[i - db] = p - t;
    ldzp *row = acc + (i - db);
    for (i32 j = 0; j < db; j++) {
      u64 prod = (u64)t * b[j];
      row[j].low += prod;
      row[j].carries += row[j].low < prod;
    }
  }
  // Without rem this is db - 1, a bound on the remainder's degree; with rem it is the top nonzero
  // index, -1 for zero.
  i32 r = db - 1;
  if (rem != NULL) {
    r = -1;
    // With da < db only da + 1 entries exist: the remainder is a reduced modulo p.
    for (i32 j = 0; j < db && j <= da; j++) {
      rem[j] = ldzp_reduce(&acc[j], zs);
      if (rem[j] != 0) r = j;
    }
  }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return r;
}

i32 array_zp_euclidean_div(zp *quo, zp *rem, const zp *a, i32 da, const zp *b, i32 db, const zp_session *zs) {
  return _internal_array_zp_euclidean_div_heap(quo, rem, a, da, b, db, zs, 1);
}

i32 _internal_array_zp_dgcd_heap(zp **pa, i32 da, zp **pb, i32 db, const zp_session *zs, i32 h) {
  QK3_ASSERT(SRC, db >= 0);
  // The pointers are swapped, so on return *pa and *pb may name either buffer.
  if (db > da) {
    zp *t = *pa;
    *pa = *pb;
    *pb = t;
    i32 d = da;
    da = db;
    db = d;
  }
  while (db > 0) {
    // rem may be *pa itself, as the division copies a into its accumulators before writing rem.
    da = _internal_array_zp_euclidean_div_heap(NULL, *pa, *pa, da, *pb, db, zs, h);
    // A zero remainder makes *pb the gcd, of degree db, not made monic.
    if (da < 0) {
      *pa = *pb;
      return db;
    }
    // A nonzero constant remainder means the gcd is 1.
    if (da == 0) {
      (*pa)[0] = 1;
      return 0;
    }
    zp *t = *pa;
    *pa = *pb;
    *pb = t;
    i32 d = da;
    da = db;
    db = d;
  }
  *pa = *pb;
  return 0;
}

i32 array_zp_dgcd(zp **pa, i32 da, zp **pb, i32 db, const zp_session *zs) {
  return _internal_array_zp_dgcd_heap(pa, da, pb, db, zs, 1);
}

i32 qk3_gcd_zp_array_mz(array_zp g, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db,
                        mpz_srcptr lcg, zp_session *zs) {
  QK3_ASSERT(SRC, da >= 0 && db >= 0);
  qkgc_mark_heap(1);
  /* A prime dividing a leading coefficient would leave a zero leading
   * residue for the division to invert: such primes are unlucky too. */
  while (mpz_fdiv_ui(lcg, zs->QK3_PRIME) == 0 || mpz_fdiv_ui(&A[da], zs->QK3_PRIME) == 0 ||
         mpz_fdiv_ui(&B[db], zs->QK3_PRIME) == 0)
    zp_next_prime(zs);
  // Refreshes the fields derived from the prime that the search loop changed.
  zp_set_prime(zs->QK3_PRIME, zs);
  zp *ra = (zp *)qkgc_alloc((u64)(da + 1) * sizeof(zp), 1);
  zp *rb = (zp *)qkgc_alloc((u64)(db + 1) * sizeof(zp), 1);
  array_mz_2_array_zp(ra, A, da, zs);
  array_mz_2_array_zp(rb, B, db, zs);
  i32 d = array_zp_dgcd(&ra, da, &rb, db, zs);
  if (d >= 0) {
    // Gives the gcd the leading coefficient lcg mod p: with p = 7, lcg ≡ 4 and ra[d] = 2, c = 4 *
    // 4 ≡ 2 and ra[d] becomes 4.
    u32 c = zp_mul((u32)mpz_fdiv_ui(lcg, zs->QK3_PRIME), _i_inv_zp(ra[d], zs), zs);
    array_zp_dscalarmul(ra, c, 0, d, zs);
    // Copied out because ra and rb sit on heap 1, collected below.
    for (i32 i = 0; i <= d; i++) g[i] = ra[i];
  }
  qkgc_collecte_heap(1);
  qkgc_unmark_heap(1);
  return d;
}

/* mlzp: the ring of primes and the residue-wise operations. */
#include "mlzp.h"

#include <stdlib.h>
#include <string.h>

#include "../runtime/qkgc.h"

u32 _mlzpnb = 10;
u32 _mlzppos = 0;
const u32 *_mlzpt = NULL;
u32 *_mlzpbad = NULL;
// mlzp_nbad counts the flags _mlzpbad holds. mlzp_set_firstprime compares it with _mlzpnb to
// decide between clearing and reallocating.
static u32 mlzp_nbad = 0; /* flags held by _mlzpbad */

/* Byte size of a residue array, refused when no heap page could hold it. */
static u64 mlzp_array_bytes(u32 nb) {
  // nb*4 in 64 bits cannot overflow; too large a size fails through qkgc_fail instead of
  // returning.
  u64 n = (u64)nb * sizeof(u32);
  if (n > QK_MAX_ALLOC) qkgc_fail(QK_GC_TOO_LARGE);
  return n;
}

/* A fresh, cleared flag array of nb entries. */
static void mlzp_new_flags(u32 nb) {
  u64 n = mlzp_array_bytes(nb);
  // At least one byte is requested, because a zero-byte calloc may return null and read as
  // failure. The old array is freed only after the new one exists.
  u32 *t = (u32 *)calloc(n ? (size_t)n : 1, 1);
  if (t == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  free(_mlzpbad);
  _mlzpbad = t;
  mlzp_nbad = nb;
}

void mlzp_set_nbprimes(u32 nb) {
  // Only the flags and _mlzpnb change. Values made under the old ring keep their old size, so they
  // must not be used in the new one.
  mlzp_new_flags(nb);
  _mlzpnb = nb;
}

void mlzp_set_firstprime(u32 first) {
  _mlzppos = first;
  _mlzpt = tab_primes32 + first;
  // Flags of the right size are reused and cleared; otherwise fresh zeroed ones replace them.
  if (_mlzpbad == NULL || mlzp_nbad != _mlzpnb)
    mlzp_new_flags(_mlzpnb);
  else
    memset(_mlzpbad, 0, (size_t)mlzp_nbad * sizeof(u32));
}

void lmzp_init_ring(u32 nb, u32 first) {
  mlzp_set_nbprimes(nb);
  mlzp_set_firstprime(first);
}

void lmzp_init_ring_prime(u32 p) {
  // The prime is kept in a static so that _mlzpt stays valid after return. _mlzppos points past
  // the table.
  static u32 single;
  single = p;
  mlzp_set_nbprimes(1);
  _mlzppos = QK_PRIMES32_NB;
  _mlzpt = &single;
}

/* Runs f(i, p_i) over the primes of the ring; every operation below
 * touches residue i only at step i, so destinations may alias operands. */
template <class F>
static inline void mlzp_each(F f) {
  const u32 *pt = _mlzpt;
  // The primes and their count are read at each call, so operands must have been made under the
  // current ring.
  for (u32 i = 0, n = _mlzpnb; i < n; i++) f(i, pt[i]);
}

static inline u32 *mlzp_new_array(void) {
  return (u32 *)qk_alloc(mlzp_array_bytes(_mlzpnb), qk_default_heap);
}

/* R[i] := op(A[i], B[i], p) under each prime p of the ring. */
template <u32 (*op)(u32, u32, u32)>
static void mlzp_map2(mlzp *r, const mlzp *a, const mlzp *b) {
  u32 *R = *r, *A = *a, *B = *b;
  mlzp_each([&](u32 i, u32 p) { R[i] = op(A[i], B[i], p); });
}

void mlzp_add(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_map2<lzp_add_p>(r, a, b); }
void mlzp_sub(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_map2<lzp_sub_p>(r, a, b); }
void mlzp_mul(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_map2<lzp_mul_p>(r, a, b); }
void mlzp_div(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_map2<lzp_div_p>(r, a, b); }

void mlzp_exactdiv(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_div(r, a, b); }

void mlzp_submul(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c) {
  u32 *R = *r, *A = *a, *B = *b, *C = *c;
  // Subtraction as addition of (p-B)*C: with p = 7, A = 3, B = 2, C = 4, (5*4) mod 7 = 6 and 3+6-7
  // = 2, which is 3-8 mod 7.
  mlzp_each([&](u32 i, u32 p) { R[i] = lzp_acc_p(A[i], lzp_mul_p(p - B[i], C[i], p), p); });
}

void mlzp_comb(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c, const mlzp *d) {
  u32 *R = *r, *A = *a, *B = *b, *C = *c, *D = *d;
  mlzp_each([&](u32 i, u32 p) { R[i] = lzp_comb_p(A[i], B[i], C[i], D[i], p); });
}

void mlzp_neg(mlzp *r, const mlzp *a) {
  u32 *R = *r, *A = *a;
  mlzp_each([&](u32 i, u32 p) { R[i] = lzp_neg_p(A[i], p); });
}

void mlzp_inv(mlzp *r, const mlzp *a) {
  u32 *R = *r, *A = *a;
  // A zero residue under any prime reaches _i_inv_lzp_2's fatal error.
  mlzp_each([&](u32 i, u32 p) { R[i] = _i_inv_lzp(A[i], p); });
}

// Each in-place form passes its destination as an operand, which mlzp_each's step-by-step access
// allows.
void mlzp_dadd(mlzp *a, const mlzp *b) { mlzp_add(a, a, b); }
void mlzp_dsub(mlzp *a, const mlzp *b) { mlzp_sub(a, a, b); }
void mlzp_dmul(mlzp *a, const mlzp *b) { mlzp_mul(a, a, b); }
void mlzp_ddiv(mlzp *a, const mlzp *b) { mlzp_div(a, a, b); }
void mlzp_dexactdiv(mlzp *a, const mlzp *b) { mlzp_div(a, a, b); }
void mlzp_dsubmul(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_submul(r, r, a, b); }
void mlzp_dcomb(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c) { mlzp_comb(r, r, a, b, c); }
void mlzp_dneg(mlzp *a) { mlzp_neg(a, a); }
void mlzp_dinv(mlzp *a) { mlzp_inv(a, a); }

void mlzp_init(mlzp *x) {
  u32 *X = mlzp_new_array();
  memset(X, 0, (size_t)_mlzpnb * sizeof(u32));
  *x = X;
}

void mlzp_init_i(mlzp *x, long i) {
  *x = mlzp_new_array();
  mlzp_set_i(x, i);
}

void mlzp_init_c(mlzp *x, const mlzp *y) {
  u32 *X = mlzp_new_array();
  memcpy(X, *y, (size_t)_mlzpnb * sizeof(u32));
  *x = X;
}

void mlzp_set_c(mlzp *x, const mlzp *y) {
  // Copying a handle onto itself is skipped.
  if (*x != *y) memcpy(*x, *y, (size_t)_mlzpnb * sizeof(u32));
}

void mlzp_init_str(mlzp *x, const char *s) {
  mlzp_init(x);
  for (u32 i = 0; i < _mlzpnb; i++) qk_not_defined("_lzp_init_str");
}

void mlzp_set_i(mlzp *x, long i) {
  u32 *X = *x;
  // Negative values wrap into [0, p): -1 under 7 gives 6.
  mlzp_each([&](u32 k, u32 p) { X[k] = lzp_from_long_p(i, p); });
}

int mlzp_isNull(const mlzp *x) {
  const u32 *X = *x;
  for (u32 i = 0; i < _mlzpnb; i++)
    if (X[i] != 0) return 0;
  return 1;
}

// Only equality is answered: 0 for equal, 1 otherwise, never -1.
i16 mlzp_cmp(const mlzp *a, const mlzp *b) { return mlzp_isEq(a, b) ? 0 : 1; }

int mlzp_isUnit(const mlzp *x) { return mlzp_cmp_i(x, 1) == 0; }

int mlzp_isEq(const mlzp *a, const mlzp *b) {
  const u32 *A = *a, *B = *b;
  for (u32 i = 0; i < _mlzpnb; i++)
    if (A[i] != B[i]) return 0;
  return 1;
}

i16 mlzp_cmp_i(const mlzp *x, u64 i) {
  const u32 *X = *x;
  // i is not reduced, so an i at or above a prime of the ring never compares equal under it.
  for (u32 k = 0; k < _mlzpnb; k++)
    if ((u64)X[k] != i) return 1;
  return 0;
}

i16 mlzp_sign(const mlzp *x) {
  qk_not_defined("mlzp_sign");
  return 0;
}

int mlzp_isPos(const mlzp *x) {
  qk_not_defined("mlzp_isPos");
  return 0;
}

int mlzp_isNeg(const mlzp *x) {
  qk_not_defined("mlzp_isNeg");
  return 0;
}

mlzp *mlzp_copy_rep(const mlzp *x) {
  // Two heap blocks: the handle, then its residue array.
  mlzp *h = (mlzp *)qk_alloc(sizeof(mlzp), qk_default_heap);
  mlzp_init_c(h, x);
  return h;
}

mlzp *mlzp_copy(const mlzp *x) { return mlzp_copy_rep(x); }

void mlzp_in(mlzp *x, FILE *stream) {
  for (u32 i = 0; i < _mlzpnb; i++) qk_not_defined("_lzp_in");
}

/* [r0,r1,...] with no spaces; an empty ring prints []. */
void mlzp_out(const mlzp *x, FILE *stream) {
  const u32 *X = *x;
  QK_OUTFILE(stream, "[");
  for (u32 i = 0; i < _mlzpnb; i++) {
    if (i > 0) QK_OUTFILE(stream, ",");
    // Three residues print as [1,0,6].
    QK_OUTFILE(stream, "%lu", (unsigned long)X[i]);
  }
  QK_OUTFILE(stream, "]");
}

QK_DOMAIN_TRAIT_FUNCTIONS(mlzp, qk_dom_mlzp)

/* The array was made under the current ring, so its size is that of the
 * ring and fits the heap's u32 block sizes. */
void mlzp_set_root(mlzp *x) {
  set_object(qk_default_heap, x, (u32)mlzp_array_bytes(_mlzpnb), 0);
}

void mlzp_gcd(mlzp *r, const mlzp *a, const mlzp *b) { qk_not_defined("mlzp_gcd"); }
void mlzp_rem(mlzp *r, const mlzp *a, const mlzp *b) { qk_not_defined("mlzp_rem"); }
void mlzp_lcm(mlzp *r, const mlzp *a, const mlzp *b) { qk_not_defined("mlzp_lcm"); }

unsigned long mlzp_mod(const mlzp *a, unsigned long p) {
  qk_not_implemented("mlzp_mod");
  return 0;
}

void mlzp_dgcd(mlzp *a, const mlzp *b) { qk_not_defined("mlzp_dgcd"); }
void mlzp_drem(mlzp *a, const mlzp *b) { qk_not_defined("mlzp_drem"); }
void mlzp_dlcm(mlzp *a, const mlzp *b) { qk_not_defined("mlzp_dlcm"); }

/* u is reduced under each prime in place of a temporary array. */
void mlzp_mul_ui(mlzp *r, const mlzp *a, u32 u) {
  u32 *R = *r, *A = *a;
  // With u = 10 and p = 7, the factor is 3.
  mlzp_each([&](u32 i, u32 p) { R[i] = lzp_mul_p(A[i], u % p, p); });
}

void mlzp_addmul(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c) {
  u32 *R = *r, *A = *a, *B = *b, *C = *c;
  mlzp_each([&](u32 i, u32 p) { R[i] = lzp_acc_p(A[i], lzp_mul_p(B[i], C[i], p), p); });
}

void mlzp_daddmul(mlzp *r, const mlzp *a, const mlzp *b) { mlzp_addmul(r, r, a, b); }

int mlzp_read_buff(qk_buff_in *buf, mlzp *x) {
  qk_not_defined("mlzp_read_buff");
  return 0;
}

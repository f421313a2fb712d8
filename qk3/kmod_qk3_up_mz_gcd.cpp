/* Multi-modular gcd and square-free part of integer arrays. */
#include <stdlib.h>
#include <string.h>

#include "../runtime/qkfail.h"
#include "qk3_up_mz.h"

/* The lifting ends by its stability rule long before this many primes;
 * reaching it means that unlucky primes keep coming, which a correct
 * input cannot produce: every unlucky prime divides lc A, lc B or the
 * resultant of the cofactors, whose sizes bound their number. */
static u32 array_mz_gcd_prime_limit(const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db,
                                    mpz_srcptr lcg) {
  u64 ba = array_mz_max_bits(A, da) + qk_log2_up((u64)da + 1) + (u64)da + 1;
  u64 bb = array_mz_max_bits(B, db) + qk_log2_up((u64)db + 1) + (u64)db + 1;
  u64 lift = mpz_sizeinbase(lcg, 2) + (ba < bb ? ba : bb) + 1;
  u64 unlucky = ba + bb + (u64)db * ba + (u64)da * bb;
  return (u32)((lift + unlucky) / 30 + 8);
}

/* Whether b (degree db >= 0, primitive) divides a exactly; temporaries
 * on heap 0, in the caller's scope. */
static int array_mz_divides(const __mpz_struct *b, i32 db, const __mpz_struct *a, i32 da) {
  if (da < db) return da < 0;
  array_mz r = (array_mz)qkgc_alloc((u64)(da + 1) * sizeof(__mpz_struct), 0);
  for (i32 i = 0; i <= da; i++) mpz_init_set(&r[i], &a[i]);
  mpz_t q;
  mpz_init(q);
  for (i32 i = da - db; i >= 0; i--) {
    if (!mpz_divisible_p(&r[i + db], &b[db])) return 0;
    mpz_divexact(q, &r[i + db], &b[db]);
    for (i32 j = 0; j <= db; j++) mpz_submul(&r[i + j], q, &b[j]);
  }
  for (i32 i = 0; i < db; i++)
    if (mpz_sgn(&r[i]) != 0) return 0;
  return 1;
}

/* Whether the lifted G of degree d is the gcd: its primitive part divides
 * A and B. Images of too high a degree at every prime so far, or a stop
 * before the modulus covered G, fail this test. */
static int array_mz_gcd_checks(const __mpz_struct *G, i32 d, const __mpz_struct *A, i32 da,
                               const __mpz_struct *B, i32 db) {
  array_mz g = (array_mz)qkgc_alloc((u64)(d + 1) * sizeof(__mpz_struct), 0);
  for (i32 i = 0; i <= d; i++) mpz_init_set(&g[i], &G[i]);
  _i_qk3_up_mz_remove_content(g, d);
  return mpz_sgn(&g[d]) != 0 && array_mz_divides(g, d, A, da) && array_mz_divides(g, d, B, db);
}

i32 array_mz_gcd(array_mz G, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db) {
  if (db < 0) { /* gcd(A, 0) = A */
    for (i32 i = 0; i <= da; i++) mpz_set(&G[i], &A[i]);
    return da;
  }
  qkgc_mark_heap(0);
  qkgc_mark_heap(1);
  zp_session zs;
  zp_session_init(&zs);
  mpz_t lcg, ca, cb, M;
  mpz_init(lcg);
  mpz_init(ca);
  mpz_init(cb);
  mpz_init(M);
  mpz_gcd(lcg, &A[da], &B[db]);
  array_mz_cont(ca, A, da);
  array_mz_cont(cb, B, db);
  mpz_gcd(ca, ca, cb);
  mpz_divexact(lcg, lcg, ca);
  u32 limit = array_mz_gcd_prime_limit(A, da, B, db, lcg);
  u32 *R = (u32 *)qkgc_alloc((u64)(da + 1) * sizeof(u32), 1);
  u32 *F = (u32 *)qkgc_alloc((u64)(da + 1) * sizeof(u32), 1);
  u32 used = 1;
  i32 d = qk3_gcd_zp_array_mz(R, A, da, B, db, lcg, &zs);
  /* Lifts of G from the images since the last restart, of degree d. */
  auto restart = [&](i32 nd) {
    d = nd;
    for (i32 i = 0; i <= da; i++) F[i] = 1;
    for (i32 i = 0; i <= d; i++) mpz_set_ui(&G[i], R[i]);
    mpz_set_ui(M, zs.QK3_PRIME);
  };
  restart(d);
  i32 quiet = 0;
  while (quiet < 3 || !array_mz_gcd_checks(G, d, A, da, B, db)) {
    if (quiet >= 3) { /* the check failed: lift every coefficient again */
      quiet = 0;
      for (i32 i = 0; i <= d; i++) F[i] = 1;
    }
    if (++used > limit) qk3_lift_fail("Multi-modular gcd");
    zp_next_prime(&zs);
    zp_set_prime(zs.QK3_PRIME, &zs);
    i32 nd = qk3_gcd_zp_array_mz(R, A, da, B, db, lcg, &zs);
    u32 p = zs.QK3_PRIME;
    if (nd > d) continue; /* unlucky: p divides the resultant of the cofactors */
    if (nd < d) {         /* the images so far were unlucky */
      restart(nd);
      quiet = 0;
    } else {
      u32 inv = _i_inv_zp((u32)mpz_fdiv_ui(M, p), &zs);
      quiet += qk3_array_mz_lift(G, R, F, d, p, inv, M, &zs);
      if (quiet < 3) mpz_mul_ui(M, M, p);
    }
    array_mz_set_root(G, da + 1, 0);
    array_mz_set_root(lcg, 1, 0);
    array_mz_set_root(M, 1, 0);
    qkgc_collecte_heap(0);
  }
  array_mz_set_root(G, da + 1, 0);
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  qkgc_collecte_heap(1);
  qkgc_unmark_heap(1);
  return d;
}

i32 _i_qk3_up_mz_gcd(array_mz G, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db) {
  if (da <= db) return array_mz_gcd(G, B, db, A, da);
  return array_mz_gcd(G, A, da, B, db);
}

void _i_qk3_up_mz_remove_content(array_mz a, i32 d) {
  mpz_t g;
  mpz_init(g);
  array_mz_cont(g, a, d);
  if (mpz_sgn(g) != 0) /* an all-zero array has no content to divide by */
    for (i32 i = 0; i <= d; i++) mpz_divexact(&a[i], &a[i], g);
  mpz_clear(g);
}

i32 _i_qk3_up_mz_diff(array_mz r, const __mpz_struct *a, i32 d) {
  for (i32 i = 1; i <= d; i++) mpz_mul_ui(&r[i - 1], &a[i], (unsigned long)i);
  return d - 1;
}

i32 _i_qk3_up_mz_drem(array_mz q, array_mz a, i32 da, const __mpz_struct *b, i32 db) {
  for (i32 i = da - db; i >= 0; i--) {
    mpz_divexact(&q[i], &a[i + db], &b[db]);
    for (i32 j = 0; j <= db; j++) mpz_submul(&a[i + j], &q[i], &b[j]);
  }
  return da - db;
}

i32 _i_qk3_up_mz_sfp(array_mz f, i32 d) {
  /* f' first, then the quotient f / G: up to d + 1 coefficients */
  array_mz D = array_mz_zeros(d + 1, 0);
  i32 dd = _i_qk3_up_mz_diff(D, f, d);
  _i_qk3_up_mz_remove_content(D, dd);
  array_mz G = array_mz_zeros(d + 1, 0);
  i32 dg = _i_qk3_up_mz_gcd(G, f, d, D, dd);
  _i_qk3_up_mz_remove_content(G, dg);
  i32 dq = _i_qk3_up_mz_drem(D, f, d, G, dg);
  _i_qk3_up_mz_remove_content(D, dq);
  for (i32 i = 0; i <= dq; i++) mpz_set(&f[i], &D[i]);
  return dq;
}

/* ------------------------------------------------------- public entries */

/* Runs body on engine copies with GMP on the engine's heap-0 functions,
 * then hands back a copy of the result made with the caller's functions.
 * The result's limbs are staged outside the heaps and the engine's scope
 * is closed before the copy: a caller whose GMP functions allocate on
 * heap 0 (the kernel's do) would otherwise get integers inside the scope
 * that the closing collection releases. */
template <class Body>
static i32 qk3_public_mz(array_mz *out, i32 n_in, Body body) {
  qkgc_mark_heap(0);
  mp_get_memory_functions(&qk3_gmp_usr_alloc, &qk3_gmp_usr_realloc, &qk3_gmp_usr_free);
  mp_set_memory_functions(qk3_gmp_alloc, qk3_gmp_realloc, qk3_gmp_free);
  array_mz r = array_mz_zeros(n_in, 0);
  i32 d = body(r);
  i32 n = d + 1 > 0 ? d + 1 : 1;
  size_t limbs = 0;
  for (i32 i = 0; i < n; i++) limbs += mpz_size(&r[i]);
  int *sizes = (int *)malloc((size_t)n * sizeof(int) + 1);
  mp_limb_t *stage = (mp_limb_t *)malloc(limbs * sizeof(mp_limb_t) + 1);
  if (sizes == NULL || stage == NULL) qkgc_fail(QK_GC_PAGE_ALLOC);
  for (size_t i = 0, off = 0; i < (size_t)n; i++) {
    size_t k = mpz_size(&r[i]);
    if (k > 0) memcpy(stage + off, mpz_limbs_read(&r[i]), k * sizeof(mp_limb_t));
    sizes[i] = mpz_sgn(&r[i]) < 0 ? -(int)k : (int)k;
    off += k;
  }
  qkgc_collecte_heap(0);
  qkgc_unmark_heap(0);
  mp_set_memory_functions(qk3_gmp_usr_alloc, qk3_gmp_usr_realloc, qk3_gmp_usr_free);
  array_mz o = (array_mz)qk3_usr_alloc((size_t)n * sizeof(__mpz_struct));
  for (size_t i = 0, off = 0; i < (size_t)n; i++) {
    mpz_t view;
    mpz_roinit_n(view, stage + off, sizes[i]);
    mpz_init_set(&o[i], view);
    off += (size_t)abs(sizes[i]);
  }
  free(stage);
  free(sizes);
  *out = o;
  return d;
}

i32 qk3_up_mz_gcd(array_mz *out, const __mpz_struct *A, i32 da, const __mpz_struct *B, i32 db) {
  i32 n = (da > db ? da : db) + 1;
  return qk3_public_mz(out, n, [&](array_mz G) {
    array_mz a = array_mz_copy(A, da, 0), b = array_mz_copy(B, db, 0);
    return _i_qk3_up_mz_gcd(G, a, da, b, db);
  });
}

i32 qk3_up_mz_sfp(array_mz *out, const __mpz_struct *f, i32 d) {
  return qk3_public_mz(out, d + 1, [&](array_mz r) {
    for (i32 i = 0; i <= d; i++) mpz_set(&r[i], &f[i]);
    return _i_qk3_up_mz_sfp(r, d);
  });
}

/* Bivariate integer polynomials and the multi-modular resultant. */
#include "qk3_bip_mz.h"

#include "qk3_bip_rows_impl.h"

#define BIP_MZ_ASSERT(cond) QK3_ASSERT("qk3_bip_mz", cond)

/* ---------------------------------------------------------- construction */

void qk3_bip_mz_init2(qk3_bip_mz *P, i32 nx, i32 ny, qk3_session *s) {
  P->coeffs = (qk3_up_mz *)qkgc_alloc((u64)nx * sizeof(qk3_up_mz), (i32)s->heap);
  for (i32 i = 0; i < nx; i++) qk3_up_mz_init2(&P->coeffs[i], ny, s);
  P->degree = -1;
  P->ydeg = ny - 1;
  P->alloc = nx;
}

void qk3_bip_mz_init_copy(qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s) {
  i32 n = Q->degree + 1;
  P->coeffs = (qk3_up_mz *)qkgc_alloc((u64)(n > 0 ? n : 1) * sizeof(qk3_up_mz), (i32)s->heap);
  for (i32 i = 0; i < n; i++) qk3_up_mz_init_copy(&P->coeffs[i], &Q->coeffs[i], s);
  P->alloc = n;
  P->degree = Q->degree;
  P->ydeg = Q->ydeg;
}

i32 qk3_bip_mz_maxdeg_coeffs(const qk3_bip_mz *P) {
  i32 m = -1;
  for (i32 i = 0; i <= P->degree; i++)
    if (P->coeffs[i].degree > m) m = P->coeffs[i].degree;
  return m;
}

/* The row operations of the shared row-wise bodies. */
struct bip_mz_rows {
  static constexpr const char *source = "qk3_bip_mz";
  static void set(qk3_up_mz *r, const qk3_up_mz *a) { qk3_up_mz_set(r, a); }
  static void add(qk3_up_mz *r, const qk3_up_mz *a, const qk3_up_mz *b) { qk3_up_mz_add(r, a, b); }
  static void sub(qk3_up_mz *r, const qk3_up_mz *a, const qk3_up_mz *b) { qk3_up_mz_sub(r, a, b); }
  static void neg(qk3_up_mz *r, const qk3_up_mz *a) { qk3_up_mz_neg(r, a); }
  static void out(const qk3_up_mz *r, const char *v) { qk3_up_mz_out(r, v); }
};

void qk3_bip_mz_set_coeff(qk3_bip_mz *P, i32 i, const qk3_up_mz *q) {
  qk3_bip_rows_set_coeff<bip_mz_rows>(P, i, q);
}

qk3_up_mz *qk3_bip_mz_get_coeff(const qk3_bip_mz *P, i32 i) {
  BIP_MZ_ASSERT(P->degree > -1);
  return &P->coeffs[i];
}

void qk3_bip_mz_set(qk3_bip_mz *P, const qk3_bip_mz *Q) { qk3_bip_rows_set<bip_mz_rows>(P, Q); }

void qk3_bip_mz_dscalar_mul(qk3_bip_mz *P, mpz_srcptr c) {
  if (mpz_sgn(c) == 0) {
    P->degree = -1;
    return;
  }
  for (i32 i = 0; i <= P->degree; i++) qk3_up_mz_dscalar_mul(&P->coeffs[i], c);
}

void qk3_bip_mz_left_shift(qk3_bip_mz *P, const qk3_bip_mz *Q, i32 k) {
  qk3_bip_rows_left_shift<bip_mz_rows>(P, Q, k);
}

void qk3_bip_mz_add(qk3_bip_mz *P, const qk3_bip_mz *A, const qk3_bip_mz *B) {
  qk3_bip_rows_add_sub<bip_mz_rows>(P, A, B, 0);
}

void qk3_bip_mz_sub(qk3_bip_mz *P, const qk3_bip_mz *A, const qk3_bip_mz *B) {
  qk3_bip_rows_add_sub<bip_mz_rows>(P, A, B, 1);
}

static qk3_bip_mz *bip_mz_new(i32 nx, i32 ny, qk3_session *s) {
  qk3_bip_mz *r = (qk3_bip_mz *)qkgc_alloc(sizeof(qk3_bip_mz), (i32)s->heap);
  qk3_bip_mz_init2(r, nx, ny, s);
  return r;
}

qk3_bip_mz *qk3_bip_mz_diff_main(const qk3_bip_mz *P, qk3_session *s) { return qk3_bip_mz_diff_main_k(P, 1, s); }

qk3_bip_mz *qk3_bip_mz_diff_main_k(const qk3_bip_mz *P, i32 k, qk3_session *s) {
  if (k < 1) k = 1;
  if (P->degree < k) return bip_mz_new(1, 1, s);
  qk3_bip_mz *r = bip_mz_new(P->degree - k + 1, P->ydeg + 1, s);
  /* c = i (i - 1) ... (i - k + 1) = k! binomial(i, k): from the row
   * before by one product and one exact quotient, else anew; sized once
   * for the largest, as a number grown limb by limb leaves every block it
   * outgrew in the heap */
  mp_bitcnt_t bits = 1;
  for (i32 d = P->degree; d > 0; d >>= 1) bits++;
  mpz_t c, kf;
  mpz_init2(c, (mp_bitcnt_t)k * bits + 3 * GMP_NUMB_BITS);
  mpz_init(kf);
  mpz_fac_ui(kf, (unsigned long)k);
  i32 last = -1;
  for (i32 i = k; i <= P->degree; i++) {
    if (P->coeffs[i].degree < 0) continue;
    if (k == 1) {
      mpz_set_ui(c, (unsigned long)i);
    } else if (last == i - 1) {
      mpz_mul_ui(c, c, (unsigned long)i);
      mpz_divexact_ui(c, c, (unsigned long)(i - k));
    } else {
      mpz_bin_uiui(c, (unsigned long)i, (unsigned long)k);
      mpz_mul(c, c, kf);
    }
    last = i;
    qk3_up_mz_scalar_mul(&r->coeffs[i - k], &P->coeffs[i], c);
  }
  mpz_clear(kf);
  mpz_clear(c);
  r->degree = P->degree - k;
  return r;
}

qk3_bip_mz *qk3_bip_mz_diff_second(const qk3_bip_mz *P, qk3_session *s) {
  if (P->degree < 0) return bip_mz_new(1, 1, s);
  qk3_bip_mz *r = bip_mz_new(P->degree + 1, P->ydeg + 1, s);
  for (i32 i = 0; i <= P->degree; i++) {
    qk3_up_mz_diff(&r->coeffs[i], &P->coeffs[i]);
    if (r->coeffs[i].degree >= 0) r->degree = i;
  }
  return r;
}

void qk3_bip_mz_out(const qk3_bip_mz *P, const char *x, const char *y) {
  qk3_bip_rows_out<bip_mz_rows>(P, x, y);
}

void qk3_bip_mz_set_root(qk3_bip_mz *P, i32 h) {
  qkgc_set_object(h, &P->coeffs, (u32)(P->alloc * sizeof(qk3_up_mz)), 0);
  for (i32 i = 0; i < P->alloc; i++) qk3_up_mz_set_root(&P->coeffs[i], h);
}

/* ------------------------------------------------------ reduction mod p */

void bip_mz_2_bip_zp(qk3_bip_zp *R, const qk3_bip_mz *A, const zp_session *zp, qk3_session *s) {
  i32 h = (i32)s->heap;
  u32 p = zp->QK3_PRIME;
  qkgc_mark_heap(h);
  qk3_up_zp t;
  qk3_up_zp_init2(&t, zp, A->ydeg + 1, s);
  for (i32 i = 0; i <= A->degree; i++) {
    const qk3_up_mz *row = &A->coeffs[i];
    t.degree = -1;
    for (i32 j = 0; j <= row->degree; j++) qk3_up_zp_set_coeff(&t, j, (u32)mpz_fdiv_ui(&row->coeffs[j], p));
    qk3_bip_zp_set_coeff(R, i, &t);
  }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
}

/* res takes the prime of zp, with its own modulus descriptor. */
static void up_zp_retarget(qk3_up_zp *res, const zp_session *zp) {
  res->zp_s = *zp;
#ifdef QK_WITH_ZNPOLY
  zn_mod_clear(&res->zn_mod);
  zn_mod_init(&res->zn_mod, zp->QK3_PRIME);
#endif
  res->coeffs[0] = 0;
  res->degree = -1;
}

/* Runs f on the images of P and Q modulo the prime of zp, in a scope of
 * the session's heap; res comes out zero in the prime of zp first. */
template <class F>
static i32 bip_mz_on_images(qk3_up_zp *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                            qk3_session *s, F f) {
  i32 h = (i32)s->heap;
  up_zp_retarget(res, zp);
  qkgc_mark_heap(h);
  qk3_bip_zp Pz, Qz;
  qk3_bip_zp_init2(&Pz, zp, P->degree + 1, P->ydeg + 1, s);
  qk3_bip_zp_init2(&Qz, zp, Q->degree + 1, Q->ydeg + 1, s);
  bip_mz_2_bip_zp(&Pz, P, zp, s);
  bip_mz_2_bip_zp(&Qz, Q, zp, s);
  i32 d = f(&Pz, &Qz);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return d;
}

void bip_mz_resultant_zp(qk3_up_zp *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                         u32 sqfree, qk3_session *s) {
  bip_mz_on_images(res, P, Q, zp, s, [&](const qk3_bip_zp *Pz, const qk3_bip_zp *Qz) {
    bip_zp_resultant(res, Pz, Qz, zp, sqfree, s);
    return 0;
  });
}

i32 bip_mz_resultant_dres1_zp(qk3_up_zp *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                              u32 sqfree, qk3_session *s) {
  return bip_mz_on_images(res, P, Q, zp, s, [&](const qk3_bip_zp *Pz, const qk3_bip_zp *Qz) {
    return bip_zp_resultant_dres1(res, Pz, Qz, zp, sqfree, s);
  });
}

i32 bip_mz_resultant_special_zp(qk3_up_zp *res, qk3_bip_zp *S1, const qk3_bip_mz *P, const qk3_bip_mz *Q,
                                const zp_session *zp, u32 sqfree, qk3_session *s) {
  return bip_mz_on_images(res, P, Q, zp, s, [&](const qk3_bip_zp *Pz, const qk3_bip_zp *Qz) {
    return bip_zp_resultant_special(res, S1, Pz, Qz, zp, sqfree, s);
  });
}

/* ------------------------------------------------ multi-modular resultant */

void qk3_up_zp_normalize(qk3_up_zp *p) {
  const zp_session *zs = &p->zp_s;
  u32 inv = _i_inv_zp(p->coeffs[p->degree], zs);
  for (i32 i = 0; i <= p->degree; i++) p->coeffs[i] = zp_mul(p->coeffs[i], inv, zs);
}

void chinese_mq_2_up_mz(qk3_up_mz *R, const chinese_mq *C, i32 n) {
  mpz_t L, t;
  mpz_init_set_ui(L, 1);
  mpz_init(t);
  for (i32 i = 0; i <= n; i++) mpz_lcm(L, L, mpq_denref(&C[i].q));
  for (i32 i = 0; i <= n; i++) {
    mpz_divexact(t, L, mpq_denref(&C[i].q));
    mpz_mul(&R->coeffs[i], t, mpq_numref(&C[i].q));
  }
  R->degree = n;
  mpz_clear(t);
  mpz_clear(L);
}

/* Whether p divides every coefficient of the top row of A: the image then
 * loses its X-degree and its resultant is not the image of Res_X. */
static int bip_mz_top_vanishes(const qk3_bip_mz *A, u32 p) {
  const qk3_up_mz *row = &A->coeffs[A->degree];
  for (i32 j = 0; j <= row->degree; j++)
    if (mpz_fdiv_ui(&row->coeffs[j], p) != 0) return 0;
  return 1;
}

/* Bits of sqrt(sum over the rows A_i of |A_i|_1^2), an upper bound: the
 * Sylvester rows made of A have this 2-norm on |y| = 1 at most. */
static u64 bip_mz_row_norm_bits(const qk3_bip_mz *A) {
  mpz_t l1, sq;
  mpz_init(l1);
  mpz_init(sq);
  for (i32 i = 0; i <= A->degree; i++) {
    mpz_set_ui(l1, 0);
    for (i32 j = 0; j <= A->coeffs[i].degree; j++) {
      if (mpz_sgn(&A->coeffs[i].coeffs[j]) >= 0)
        mpz_add(l1, l1, &A->coeffs[i].coeffs[j]);
      else
        mpz_sub(l1, l1, &A->coeffs[i].coeffs[j]);
    }
    mpz_addmul(sq, l1, l1);
  }
  u64 b = (mpz_sizeinbase(sq, 2) + 1) / 2;
  mpz_clear(sq);
  mpz_clear(l1);
  return b;
}

/* Size bounds of the lifting. Hadamard's bound on the Sylvester matrix
 * at |y| = 1 bounds every coefficient of Res; a square-free part of degree <= D
 * divides it and stays within 2^D sqrt(D+1) of that (Mignotte). A prime
 * is unlucky when it divides the top rows' contents, the content or the
 * leading coefficient of Res, or, for the square-free part, its
 * discriminant: their sizes bound how many primes can be unlucky. More
 * primes than divide lc(Res) that agree on a degree prove that degree,
 * so a lifting never settles on images that all lost their top term. */
typedef struct {
  u64 coeff_bits; /* numerators and denominators of the monic image */
  u32 zero_limit; /* primes that can divide a nonzero integer of Res's size */
  u32 pass_limit; /* primes after which the lifting must have ended */
} bip_mz_res_bounds;

static bip_mz_res_bounds bip_mz_res_bounds_of(const qk3_bip_mz *P, const qk3_bip_mz *Q, i32 D, u32 sqfree) {
  bip_mz_res_bounds b;
  u64 res_bits = (u64)Q->degree * bip_mz_row_norm_bits(P) + (u64)P->degree * bip_mz_row_norm_bits(Q) + 1;
  u64 logd = qk_log2_up((u64)D + 1);
  b.coeff_bits = res_bits + (sqfree ? (u64)D + logd + 1 : 0);
  u64 unlucky = bip_mz_row_norm_bits(P) + bip_mz_row_norm_bits(Q) + 2 * res_bits;
  if (sqfree) unlucky += (2 * (u64)D + 1) * (b.coeff_bits + logd + 1);
  b.zero_limit = (u32)(res_bits / 30 + 1);
  u64 passes = (2 * b.coeff_bits + 2) / 30 + unlucky / 30 + 8;
  b.pass_limit = passes > 0xffffffffu ? 0xffffffffu : (u32)passes;
  return b;
}

/* Drops the current prime: the modulus goes back to the one before it and
 * the session moves on, so the next residues are lifted over A alone. */
static void chinese_session_drop_prime(chinese_session *cs) {
  mpz_set(&cs->M, &cs->A);
  chinese_session_nextprime(cs);
}

/* The current prime becomes the first: the earlier ones were unlucky. */
static void chinese_session_restart(chinese_session *cs, chinese_mq *C, i32 n) {
  u32 p = cs->zp.QK3_PRIME;
  chinese_session_init_nozp(cs);
  chinese_session_update(cs, &p);
  for (i32 i = 0; i <= n; i++) chinese_mq_init(&C[i]);
}

/* Whether the image modulo the prime of zs is usable: Res_X modulo p
 * needs both top rows to keep their X-degree. */
static int bip_mz_lucky(const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zs) {
  return !bip_mz_top_vanishes(P, zs->QK3_PRIME) && !bip_mz_top_vanishes(Q, zs->QK3_PRIME);
}

/* The faithful lifting: monic images, coefficient by coefficient, by
 * Chinese remaindering and rational reconstruction until each is stable.
 * Fills C and returns the degree, -1 for a zero resultant. */
static i32 bip_mz_res_rational(chinese_mq *C, const qk3_bip_mz *P, const qk3_bip_mz *Q, i32 D, u32 sqfree,
                               const bip_mz_res_bounds *bounds, qk3_session *s) {
  i32 h = (i32)s->heap;
  for (i32 i = 0; i <= D; i++) chinese_mq_init(&C[i]);
  chinese_session cs;
  chinese_session_init(&cs);
  qk3_up_zp res_zp;
  qk3_up_zp_init2(&res_zp, &cs.zp, D + 1, s);
  qkgc_mark_heap(h);
  i32 t = 0, more = 1, pass = 0, d_res = -2; /* not fixed yet */
  u32 zeros = 0, agree = 0;                  /* primes lifted at the degree d_res */
  while (more != 0 || agree < bounds->zero_limit) {
    more = 0;
    QK3_OUT("[%ld,%d]", (long)cs.zp.QK3_PRIME, pass);
    pass++;
    if ((u32)pass > bounds->pass_limit) qk3_lift_fail("Multi-modular resultant");
    int lucky = bip_mz_lucky(P, Q, &cs.zp);
    if (lucky) bip_mz_resultant_zp(&res_zp, P, Q, &cs.zp, sqfree, s);
    if (lucky && res_zp.degree < 0 && ++zeros > bounds->zero_limit) {
      d_res = -1; /* more primes than Res could have divisors: Res = 0 */
      break;
    }
    more = 1;
    if (!lucky || res_zp.degree < 0 || (d_res >= 0 && res_zp.degree < d_res)) {
      chinese_session_drop_prime(&cs);
    } else {
      qk3_up_zp_normalize(&res_zp);
      if (d_res >= 0 && res_zp.degree > d_res) chinese_session_restart(&cs, C, d_res);
      if (res_zp.degree != d_res) {
        d_res = res_zp.degree;
        t = 0;
        agree = 0;
      }
      agree++;
      i32 T = cs.threshold;
      more = 0; /* once every coefficient is final a prime only confirms the degree */
      if (t <= d_res) more = T - mq_chinese_lift(&C[t], res_zp.coeffs[t], &cs, 1, s);
      if (more != 0) {
        for (i32 i = t + 1; i <= d_res; i++) more += T - mq_chinese_lift(&C[i], res_zp.coeffs[i], &cs, 0, s);
      } else if (t <= d_res) {
        t = t + 1;
        i32 prev = 1;
        for (i32 i = t; i <= d_res; i++) {
          prev = mq_chinese_lift(&C[i], res_zp.coeffs[i], &cs, prev > 0, s);
          more += T - prev;
          if (more == 0) t = i + 1;
        }
      }
      chinese_session_nextprime(&cs);
    }
    chinese_session_set_root(&cs, h);
    for (i32 i = 0; i <= D; i++) chinese_mq_set_root(&C[i], h);
    qkgc_collecte_heap(h);
  }
  for (i32 i = 0; i <= D; i++) chinese_mq_set_root(&C[i], h);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return d_res;
}

/* The faster lifting of the resultant itself: every usable prime gives
 * Res modulo p exactly (a prime dividing lc(Res) merely lowers the image's
 * degree), so the integer coefficients are lifted with symmetric
 * representatives until a prime changes none (one confirmation, as the
 * stability threshold of the rational lifting asks), with half the
 * primes that reconstructing the monic rational images needs. The
 * primitive part with positive leading coefficient is the same result.
 * Nothing is frozen, and at least as many primes are lifted as can divide
 * a nonzero coefficient of Res: a coefficient (the leading one too) that
 * the first primes all see as 0 cannot end the lifting as 0.
 * Fills G[0..D] and returns the degree, -1 for a zero resultant. */
static i32 bip_mz_res_integer(array_mz G, const qk3_bip_mz *P, const qk3_bip_mz *Q, i32 D,
                              const bip_mz_res_bounds *bounds, qk3_session *s) {
  i32 h = (i32)s->heap;
  zp_session zs;
  zp_session_init(&zs);
  qk3_up_zp res_zp;
  qk3_up_zp_init2(&res_zp, &zs, D + 1, s);
  u32 *R = (u32 *)qkgc_alloc((u64)(D + 1) * sizeof(u32), h);
  u32 *F = (u32 *)qkgc_alloc((u64)(D + 1) * sizeof(u32), h);
  mpz_t M;
  mpz_init_set_ui(M, 1);
  qkgc_mark_heap(h);
  i32 d = -1, pass = 0, lifted = 0, quiet = 0;
  u32 zeros = 0;
  while (!quiet) {
    QK3_OUT("[%ld,%d]", (long)zs.QK3_PRIME, pass);
    pass++;
    if ((u32)pass > bounds->pass_limit) qk3_lift_fail("Multi-modular resultant");
    u32 p = zs.QK3_PRIME;
    if (bip_mz_lucky(P, Q, &zs)) {
      bip_mz_resultant_zp(&res_zp, P, Q, &zs, 0, s);
      if (res_zp.degree < 0 && ++zeros > bounds->zero_limit) {
        d = -1; /* more primes than Res could have divisors: Res = 0 */
        break;
      }
      /* a zero image (p divides the content) would freeze every coefficient */
      if (res_zp.degree >= 0) {
        for (i32 i = d + 1; i <= res_zp.degree; i++) mpz_set_ui(&G[i], 0); /* 0 at the earlier primes */
        if (res_zp.degree > d) d = res_zp.degree;
        for (i32 i = 0; i <= d; i++) F[i] = 1;
        for (i32 i = 0; i <= d; i++) R[i] = i <= res_zp.degree ? res_zp.coeffs[i] : 0;
        u32 inv = _i_inv_zp((u32)mpz_fdiv_ui(M, p), &zs);
        lifted++;
        quiet = qk3_array_mz_lift(G, R, F, d, p, inv, M, &zs) && lifted > 1 && (u32)lifted > bounds->zero_limit;
        mpz_mul_ui(M, M, p);
      }
    }
    zp_next_prime(&zs);
    zp_set_prime(zs.QK3_PRIME, &zs);
    array_mz_set_root(G, D + 1, h);
    array_mz_set_root(M, 1, h);
    qkgc_collecte_heap(h);
  }
  array_mz_set_root(G, D + 1, h);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  while (d >= 0 && mpz_sgn(&G[d]) == 0) d--;
  if (d < 0) return -1;
  _i_qk3_up_mz_remove_content(G, d);
  if (mpz_sgn(&G[d]) < 0)
    for (i32 i = 0; i <= d; i++) mpz_neg(&G[i], &G[i]);
  return d;
}

qk3_up_mz *qk3_bip_mz_resultant(const qk3_bip_mz *P, const qk3_bip_mz *Q, u32 sqfree, qk3_session *s) {
  i32 h = (i32)s->heap;
  i32 D = P->degree * qk3_bip_mz_maxdeg_coeffs(Q) + Q->degree * qk3_bip_mz_maxdeg_coeffs(P);
  if (D < 0) D = 0;
  qkgc_mark_heap(h);
  qk3_up_mz *result = (qk3_up_mz *)qkgc_alloc(sizeof(qk3_up_mz), h);
  qk3_up_mz_init2(result, D + 1, s);
  if (P->degree >= 0 && Q->degree >= 0) {
    bip_mz_res_bounds bounds = bip_mz_res_bounds_of(P, Q, D, sqfree);
    if (sqfree) {
      /* square-free images have no common scale but being monic */
      chinese_mq *C = (chinese_mq *)qkgc_alloc((u64)(D + 1) * sizeof(chinese_mq), h);
      i32 d = bip_mz_res_rational(C, P, Q, D, sqfree, &bounds, s);
      if (d >= 0) chinese_mq_2_up_mz(result, C, d);
    } else {
      result->degree = bip_mz_res_integer(result->coeffs, P, Q, D, &bounds, s);
    }
  }
  qkgc_set_object(h, &result, sizeof(qk3_up_mz), 0);
  qk3_up_mz_set_root(result, h);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return result;
}

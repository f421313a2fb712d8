/* Chinese remaindering and rational reconstruction. */
#include "qk3_chinese.h"

#include <stdlib.h>

#include "../runtime/qk_ratrecon.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"

// Logs the failure and ends the run through qk_fail_run with QK_FAIL_ENGINE.
void qk3_lift_fail(const char *what) {
  QK3_OUT_ERROR("%s : too many unlucky primes, no stable result", what);
  qk_fail_run(QK_FAIL_ENGINE);
}

/* ------------------------------------------------------------- records */

/* H, S and the inverse follow M, A and the prime. */
static void chinese_session_derive(chinese_session *cs) {
  // H = floor(M/2), S = floor(sqrt(H)) and inv = A^-1 mod p; for example, M = 15 gives H = 7 and S
  // = 2. A must not be divisible by the prime, or the inverse does not exist.
  mpz_fdiv_q_2exp(&cs->H, &cs->M, 1);
  mpz_sqrt(&cs->S, &cs->H);
  u32 p = cs->zp.QK3_PRIME;
  cs->inv = _i_inv_zp((u32)mpz_fdiv_ui(&cs->A, p), &cs->zp);
}

static void chinese_session_init_common(chinese_session *cs) {
  mpz_init_set_ui(&cs->A, 1);
  mpz_init_set_ui(&cs->S_prev, 1);
  mpz_init_set_ui(&cs->S_prev2, 1);
  // threshold is the count of repeated equal reconstructions at which mq_chinese_lift stops
  // lifting.
  cs->threshold = 2;
  cs->unused = 100;
  zp_session_init(&cs->zp);
  cs->inv = 1;
}

void chinese_session_init(chinese_session *cs) {
  chinese_session_init_common(cs);
  // M starts at the current prime with A = 1, so the first prime counts as already folded in.
  mpz_init_set_ui(&cs->M, cs->zp.QK3_PRIME);
  mpz_init(&cs->S);
  mpz_init(&cs->H);
  chinese_session_derive(cs);
}

void chinese_session_init_nozp(chinese_session *cs) {
  chinese_session_init_common(cs);
  // M stays 0, which tells chinese_session_update that no prime has been taken yet, so A stays 1.
  mpz_init(&cs->M);
  mpz_init(&cs->S);
  mpz_init(&cs->H);
}

/* The modulus grows by the prime now in the record. */
static void chinese_session_grow(chinese_session *cs) {
  // M = A·p: the old modulus times the new prime.
  mpz_mul_ui(&cs->M, &cs->A, cs->zp.QK3_PRIME);
  chinese_session_derive(cs);
}

void chinese_session_update(chinese_session *cs, const u32 *pp) {
  // Only after a prime has been used does the old modulus become A, and S carries over to both
  // S_prev slots.
  if (mpz_sgn(&cs->M) != 0) {
    mpz_set(&cs->A, &cs->M);
    mpz_set(&cs->S_prev, &cs->S);
    mpz_set(&cs->S_prev2, &cs->S);
  }
  zp_set_prime(*pp, &cs->zp);
  chinese_session_grow(cs);
}

void chinese_session_nextprime(chinese_session *cs) {
  mpz_set(&cs->A, &cs->M);
  mpz_set(&cs->S_prev, &cs->S);
  mpz_set(&cs->S_prev2, &cs->S);
  zp_next_prime(&cs->zp);
  zp_set_prime(cs->zp.QK3_PRIME, &cs->zp);
  chinese_session_grow(cs);
}

// All six integers become collector roots at heap h.
void chinese_session_set_root(chinese_session *cs, i32 h) {
  array_mz_set_root(&cs->A, 1, h);
  array_mz_set_root(&cs->S_prev, 1, h);
  array_mz_set_root(&cs->S_prev2, 1, h);
  array_mz_set_root(&cs->M, 1, h);
  array_mz_set_root(&cs->S, 1, h);
  array_mz_set_root(&cs->H, 1, h);
}

void chinese_mq_init(chinese_mq *mq) {
  mpz_init(&mq->z);
  mpq_init(&mq->q);
  mq->count = 0;
  mq->unused = 0;
}

void chinese_mq_set_root(chinese_mq *mq, i32 h) {
  array_mz_set_root(&mq->z, 1, h);
  array_mz_set_root(mpq_numref(&mq->q), 1, h);
  array_mz_set_root(mpq_denref(&mq->q), 1, h);
}

/* ---------------------------------------------------------- remaindering */

void qk3_mz_chinese_ui_unsigned(mpz_ptr z, u32 inv, u32 a, u32 p, mpz_srcptr A, const zp_session *zs) {
  // z += A·k with k = (a - z)·inv mod p, so z keeps its residue mod A and becomes a mod p. Example
  // with A = 5, z = 3, p = 7, a = 2: inv = 3, d = 6, k = 4, and z = 23.
  u32 r = (u32)mpz_fdiv_ui(z, p);
  u32 d = a >= r ? a - r : p - r + a;
  if (d >= p) d -= p;
  u32 k = (u32)((u64)d * inv % p);
  mpz_addmul_ui(z, A, k);
}

void qk3_mz_chinese_ui_signed(mpz_ptr z, u32 inv, u32 a, u32 p, mpz_srcptr A, mpz_srcptr M, mpz_srcptr H,
                              const zp_session *zs) {
  qk3_mz_chinese_ui_unsigned(z, inv, a, p, A, zs);
  // The value is brought into (-M/2, M/2]; for example, with M = 35 and H = 17, 23 becomes -12.
  mpz_fdiv_r(z, z, M);
  if (mpz_cmp(z, H) > 0) mpz_sub(z, z, M);
}

// Updates each flagged coefficient in symmetric form. A coefficient that comes out unchanged is
// treated as settled, and its flag is cleared. The result is 1 when no flagged value moved.
i32 qk3_array_mz_lift(mpz_ptr G, const u32 *R, u32 *F, i32 d, u32 p, u32 inv, mpz_srcptr A,
                      const zp_session *zs) {
  mpz_t M, H, old;
  mpz_init(M);
  mpz_init(H);
  mpz_init(old);
  mpz_mul_ui(M, A, p);
  mpz_fdiv_q_2exp(H, M, 1);
  i32 quiet = 1;
  for (i32 i = 0; i <= d; i++) {
    if (F[i] == 0) continue;
    mpz_set(old, &G[i]);
    qk3_mz_chinese_ui_signed(&G[i], inv, R[i], p, A, M, H, zs);
    if (mpz_cmp(old, &G[i]) != 0)
      quiet = 0;
    else
      F[i] = 0;
  }
  mpz_clear(old);
  mpz_clear(H);
  mpz_clear(M);
  return quiet;
}

// Updates every flagged coefficient without clearing flags or comparing, and returns d + 1.
i32 qk3_array_mz_lift_all(mpz_ptr G, const u32 *R, const u32 *F, i32 d, u32 p, u32 inv, mpz_srcptr A,
                          const zp_session *zs) {
  mpz_t M, H;
  mpz_init(M);
  mpz_init(H);
  mpz_mul_ui(M, A, p);
  mpz_fdiv_q_2exp(H, M, 1);
  for (i32 i = 0; i <= d; i++)
    if (F[i] != 0) qk3_mz_chinese_ui_signed(&G[i], inv, R[i], p, A, M, H, zs);
  mpz_clear(H);
  mpz_clear(M);
  return d + 1;
}

/* -------------------------------------------------------- reconstruction */

/* The bound S is inclusive (|r| > S goes on, so S + 1 for the shared
 * steps); the result must be in lowest terms. */
void qk3_mq_chinese_new(mpz_ptr num, mpz_ptr den, mpz_srcptr z, mpz_srcptr M, i32 *fail, mpz_srcptr S) {
  if (mpz_sgn(z) < 0) {
    /* Unsigned lifting never gives one; a caller that does gets a failed
     * reconstruction instead of an ended process. */
    QK3_OUT_ERROR("qk3_chinese: reconstruction of a negative value");
    *fail = 1;
    return;
  }
  mpz_t r0, r1, t0, t1, t;
  mpz_init_set(r0, M);
  mpz_init_set(r1, z);
  mpz_init_set_ui(t0, 0);
  mpz_init_set_ui(t1, 1);
  mpz_init(t);
  // The half-gcd bound is S + 1, so remainders up to S still continue and the accepted denominator
  // may equal S.
  mpz_add_ui(t, S, 1);
  qk_half_gcdext(r0, r1, t0, t1, t, 0);
  // The sign is moved onto the numerator so that the denominator is positive.
  if (mpz_sgn(t1) < 0) {
    mpz_neg(r1, r1);
    mpz_neg(t1, t1);
  }
  mpz_gcd(t, r1, t1);
  // A denominator above S or a common factor with the numerator counts as failure.
  if (mpz_cmp(t1, S) <= 0 && mpz_cmp_ui(t, 1) == 0) {
    mpz_set(num, r1);
    mpz_set(den, t1);
    *fail = 0;
  } else {
    *fail = 1;
  }
  mpz_clear(t);
  mpz_clear(t1);
  mpz_clear(t0);
  mpz_clear(r1);
  mpz_clear(r0);
}

/* Twin of the kernel's older br_chineese (extras/), kept apart: it
 * divides with truncation, which from the symmetric residue gives
 * another remainder sequence than the shared floor steps. */
void qk3_mq_chinese(mpq_ptr q, mpz_srcptr z, mpz_srcptr M, i32 *fail, mpz_srcptr S, mpz_srcptr H) {
  mpz_t r0, r1, t0, t1, qq, t;
  mpz_init_set(r1, z);
  // The residue is taken in symmetric form first. If its absolute value is already below S, it is
  // the integer answer with no Euclid steps.
  if (mpz_cmp(r1, H) > 0) mpz_sub(r1, r1, M);
  *fail = 1;
  if (mpz_cmpabs(r1, S) < 0) {
    mpq_set_z(q, r1);
    *fail = 0;
    mpz_clear(r1);
    return;
  }
  mpz_init_set(r0, M);
  mpz_init_set_ui(t0, 0);
  mpz_init_set_ui(t1, 1);
  mpz_init(qq);
  mpz_init(t);
  for (;;) {
    // A zero remainder ends the loop with fail still 1.
    if (mpz_sgn(r1) == 0) {
      QK3_OUT_INFO(3, "Common Factor \n");
      break;
    }
    if (mpz_cmpabs(r1, S) < 0) {
      if (mpz_cmpabs(t1, S) < 0) {
        mpz_set(mpq_numref(q), r1);
        mpz_set(mpq_denref(q), t1);
        mpq_canonicalize(q);
        *fail = 0;
      }
      break;
    }
    // Truncating division step. Example with M = 35 and z = 18 (r1 = -17, S = 4): q = -2 and the
    // remainder is 1, giving t1 = 2, so the result is 1/2.
    mpz_tdiv_qr(qq, t, r0, r1);
    mpz_swap(r0, r1);
    mpz_swap(r1, t);
    mpz_submul(t0, qq, t1);
    mpz_swap(t0, t1);
  }
  mpz_clear(t);
  mpz_clear(qq);
  mpz_clear(t1);
  mpz_clear(t0);
  mpz_clear(r1);
  mpz_clear(r0);
}

// Reconstructs each flagged coefficient with S = sqrt(M/2). A result equal to the stored Q[i]
// clears its flag, and a successful one replaces Q[i]. The result is 1 when none changed.
i32 qk3_array_mq_lift(mpq_ptr Q, mpz_srcptr Z, i32 d, mpz_srcptr M, u32 *F) {
  mpz_t H, S;
  mpq_t r;
  mpz_init(H);
  mpz_init(S);
  mpq_init(r);
  mpz_fdiv_q_2exp(H, M, 1);
  mpz_sqrt(S, H);
  i32 changed = 0;
  for (i32 i = 0; i <= d; i++) {
    if (F[i] == 0) continue;
    QK3_OUT_INFO(3, "{%u}", (unsigned)i);
    i32 fail;
    qk3_mq_chinese(r, &Z[i], M, &fail, S, H);
    if (fail || !mpq_equal(r, &Q[i]))
      changed = 1;
    else
      F[i] = 0;
    if (!fail) mpq_set(&Q[i], r);
    QK3_OUT_INFO(3, changed ? "x" : "!");
  }
  mpq_clear(r);
  mpz_clear(S);
  mpz_clear(H);
  return !changed;
}

i32 mq_chinese_lift(chinese_mq *mq, u32 a, chinese_session *cs, i32 attempt, qk3_session *session) {
  // Once count reaches threshold, nothing more is lifted and the settled value stands.
  if (mq->count >= cs->threshold) return mq->count;
  i32 h = (i32)session->heap;
  qkgc_mark_heap(h);
  // A = 1 means this is the first prime: z is the residue itself and q is reset to 0/1.
  if (mpz_cmp_ui(&cs->A, 1) == 0) {
    mpz_set_ui(&mq->z, a);
    mpq_set_ui(&mq->q, 0, 1);
  } else {
    qk3_mz_chinese_ui_unsigned(&mq->z, cs->inv, a, cs->zp.QK3_PRIME, &cs->A, &cs->zp);
  }
  // Reconstruction runs once an attempt is asked for or a value already exists. Failure resets
  // count to 0, a new value sets it to 1, and a repeat of the same value adds one.
  if (attempt != 0 || mq->count > 0) {
    mpz_t num, den;
    mpz_init(num);
    mpz_init(den);
    i32 fail;
    qk3_mq_chinese_new(num, den, &mq->z, &cs->M, &fail, &cs->S);
    if (fail) {
      mq->count = 0;
      QK3_OUT_INFO(2, "0");
    } else if (mpz_cmp(num, mpq_numref(&mq->q)) != 0 || mpz_cmp(den, mpq_denref(&mq->q)) != 0) {
      mpz_set(mpq_numref(&mq->q), num);
      mpz_set(mpq_denref(&mq->q), den);
      mq->count = 1;
      QK3_OUT_INFO(2, ".");
    } else {
      mq->count++;
      QK3_OUT_INFO(2, "!");
    }
  }
  // z and q are rooted before the collection, so only the temporaries of this step are freed.
  chinese_mq_set_root(mq, h);
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  return mq->count;
}

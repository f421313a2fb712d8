/* Chinese remaindering of the engine: the growing modulus, integer
 * coefficients lifted with symmetric representatives, rational
 * coefficients by reconstruction with a per-coefficient stability count. */
#ifndef QK3_CHINESE_H
#define QK3_CHINESE_H

#include <gmp.h>

#include "qk3_zp.h"

QK_BEGIN_DECLS

typedef struct {
  __mpz_struct A;       /* modulus before the current prime */
  __mpz_struct S_prev;  /* previous reconstruction bound */
  __mpz_struct S_prev2; /* a second copy of it */
  __mpz_struct M;       /* modulus including the current prime */
  __mpz_struct S;       /* floor(sqrt(H)) */
  __mpz_struct H;       /* floor(M / 2) */
  u32 inv;              /* A^-1 mod p */
  i32 threshold;        /* confirmations that make a coefficient final */
  i32 unused;
  zp_session zp;
} chinese_session;

typedef struct {
  __mpz_struct z; /* value in [0, M) */
  __mpq_struct q; /* last reconstruction */
  i32 count;      /* consecutive primes that confirmed q */
  i32 unused;
} chinese_mq;

void chinese_session_init(chinese_session *cs);
void chinese_session_init_nozp(chinese_session *cs);
void chinese_session_update(chinese_session *cs, const u32 *pp);
void chinese_session_nextprime(chinese_session *cs);
void chinese_session_set_root(chinese_session *cs, i32 h);
void chinese_mq_init(chinese_mq *mq);
void chinese_mq_set_root(chinese_mq *mq, i32 h);

void qk3_mz_chinese_ui_unsigned(mpz_ptr z, u32 inv, u32 a, u32 p, mpz_srcptr A, const zp_session *zs);
void qk3_mz_chinese_ui_signed(mpz_ptr z, u32 inv, u32 a, u32 p, mpz_srcptr A, mpz_srcptr M, mpz_srcptr H,
                              const zp_session *zs);
i32 qk3_array_mz_lift(mpz_ptr G, const u32 *R, u32 *F, i32 d, u32 p, u32 inv, mpz_srcptr A,
                      const zp_session *zs);
i32 qk3_array_mz_lift_all(mpz_ptr G, const u32 *R, const u32 *F, i32 d, u32 p, u32 inv, mpz_srcptr A,
                          const zp_session *zs);

void qk3_mq_chinese_new(mpz_ptr num, mpz_ptr den, mpz_srcptr z, mpz_srcptr M, i32 *fail, mpz_srcptr S);
void qk3_mq_chinese(mpq_ptr q, mpz_srcptr z, mpz_srcptr M, i32 *fail, mpz_srcptr S, mpz_srcptr H);
i32 qk3_array_mq_lift(mpq_ptr Q, mpz_srcptr Z, i32 d, mpz_srcptr M, u32 *F);
i32 mq_chinese_lift(chinese_mq *mq, u32 a, chinese_session *cs, i32 attempt, qk3_session *session);

/* A lifting that cannot end: the message on the error channel, then the
 * command run recovers. */
void qk3_lift_fail(const char *what) QK_NORETURN;

QK_END_DECLS

#endif

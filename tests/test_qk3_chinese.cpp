/* Chinese remaindering and rational reconstruction of the engine, checked
 * against the congruences they must satisfy. */
#include <gtest/gtest.h>

#include "domain_test_util.h"
#include "qk3/qk3_chinese.h"

namespace {

using ChineseTest = QkHeapScopeTest;

// Renders a GMP integer in base 10, so each check compares exact digit strings.
std::string str(mpz_srcptr z) { return qk_str(z); }

TEST_F(ChineseTest, SessionStartsAtTheFirstPrime) {
  chinese_session cs;
  chinese_session_init(&cs);
  // The other fields follow from M: H = floor(2145338339 / 2) = 1072669169, and S = 32751 because
  // 32751^2 = 1072628001 <= H < 32752^2 = 1072693504.
  EXPECT_EQ(str(&cs.M), "2145338339");
  EXPECT_EQ(str(&cs.H), "1072669169");
  EXPECT_EQ(str(&cs.S), "32751");
  EXPECT_EQ(str(&cs.A), "1");
  EXPECT_EQ(cs.inv, 1u);
  EXPECT_EQ(cs.threshold, 2);

  // Moving to the next prime turns the old modulus into A. M must then be divisible by the new
  // prime, and inv must invert A modulo that prime; the two checks below test exactly this.
  chinese_session_nextprime(&cs);
  EXPECT_EQ(cs.zp.QK3_PRIME, 2145338357u);
  EXPECT_EQ(str(&cs.A), "2145338339");
  EXPECT_EQ(mpz_fdiv_ui(&cs.M, 2145338357u), 0u);
  EXPECT_EQ((u64)mpz_fdiv_ui(&cs.A, 2145338357u) * cs.inv % 2145338357u, 1u);
  mpz_t s2;
  mpz_init(s2);
  mpz_mul(s2, &cs.S, &cs.S);
  EXPECT_LE(mpz_cmp(s2, &cs.H), 0); /* S = floor(sqrt(H)) */
  mpz_add_ui(s2, &cs.S, 1);
  mpz_mul(s2, s2, s2);
  EXPECT_GT(mpz_cmp(s2, &cs.H), 0);
}

TEST_F(ChineseTest, SessionWithoutPrimeTakesTheCallersPrimes) {
  chinese_session cs;
  chinese_session_init_nozp(&cs);
  EXPECT_EQ(mpz_sgn(&cs.M), 0);
  u32 p = 1000003, q = 1000033;
  // With no prime at the start, M is zero, so the first update only sets M to p, leaving A = 1 and
  // inv = 1. The second update turns A into the previous modulus and M into the product of both
  // primes.
  chinese_session_update(&cs, &p);
  EXPECT_EQ(str(&cs.M), "1000003");
  EXPECT_EQ(str(&cs.A), "1");
  EXPECT_EQ(cs.inv, 1u);
  chinese_session_update(&cs, &q);
  EXPECT_EQ(str(&cs.A), "1000003");
  EXPECT_EQ(str(&cs.M), "1000036000099");
  EXPECT_EQ((u64)1000003 * cs.inv % q, 1u);
}

TEST_F(ChineseTest, RemainderingStepsMeetBothCongruences) {
  zp_session zs;
  zp_session_init(&zs);
  mpz_t z, A, M, H;
  mpz_inits(z, A, M, H, NULL);
  /* the figures: A = 3, z = 2, p = 5, a = 1 */
  zp_set_prime(5, &zs);
  mpz_set_ui(z, 2);
  mpz_set_ui(A, 3);
  // Worked example: inv = 2 inverts A = 3 modulo 5, since 3 * 2 = 6 = 1 mod 5. The result 11 keeps
  // 11 = 2 mod 3 and meets 11 = 1 mod 5.
  qk3_mz_chinese_ui_unsigned(z, 2, 1, 5, A, &zs);
  EXPECT_EQ(str(z), "11");
  mpz_set_ui(z, 2);
  mpz_set_ui(M, 15);
  mpz_set_ui(H, 7);
  // With M = 15 and H = 7, the unsigned answer 11 lies above H. The signed variant therefore
  // returns 11 - 15 = -4.
  qk3_mz_chinese_ui_signed(z, 2, 1, 5, A, M, H, &zs);
  EXPECT_EQ(str(z), "-4");

  struct Case {
    const char *A;
    const char *z;
    u32 p, a;
  } cases[] = {{"1", "0", 2145338339u, 2145338338u},
               {"2145338339", "1234567", 2145338357u, 0},
               {"2145338339", "2145338338", 2145338357u, 2145338356u},
               {"4602476627399369023", "-99999999999", 2145338383u, 17},
               {"97", "-48", 101, 100}};
  for (const Case &c : cases) {
    u32 p = c.p;
    zp_set_prime(p, &zs);
    mpz_set_str(A, c.A, 10);
    // The inverse of A modulo p is computed from A's residue, because both remaindering calls
    // expect it from the caller.
    u32 inv = _i_inv_zp((u32)mpz_fdiv_ui(A, p), &zs);
    mpz_set_str(z, c.z, 10);
    mpz_t z0;
    mpz_init_set(z0, z);
    qk3_mz_chinese_ui_unsigned(z, inv, c.a, p, A, &zs);
    EXPECT_TRUE(mpz_congruent_p(z, z0, A)) << c.z;
    EXPECT_EQ(mpz_fdiv_ui(z, p), c.a) << c.z;
    // M = A p and H = floor(M / 2) give the symmetric range that the signed variant must land in.
    mpz_mul_ui(M, A, p);
    mpz_fdiv_q_2exp(H, M, 1);
    mpz_set(z, z0);
    qk3_mz_chinese_ui_signed(z, inv, c.a, p, A, M, H, &zs);
    EXPECT_TRUE(mpz_congruent_p(z, z0, A)) << c.z;
    EXPECT_EQ(mpz_fdiv_ui(z, p), c.a) << c.z;
    EXPECT_LE(mpz_cmp(z, H), 0);
    mpz_neg(H, H);
    EXPECT_GE(mpz_cmp(z, H), 0); /* symmetric: -M/2 <= z <= M/2 */
  }
}

/* n/d modulo M, as the lifting would hold it. */
void image_of(mpz_ptr z, long n, unsigned long d, mpz_srcptr M) {
  // Multiplies n by the inverse of d modulo M, then reduces into [0, M). This yields the residue
  // that reconstruction must map back to n/d.
  mpz_t t;
  mpz_init_set_ui(t, d);
  mpz_invert(t, t, M);
  mpz_mul_si(z, t, n);
  mpz_fdiv_r(z, z, M);
}

TEST_F(ChineseTest, ReconstructionFindsSmallRationals) {
  mpz_t M, H, S, z, num, den;
  mpz_inits(M, H, S, z, num, den, NULL);
  mpz_set_str(M, "4602476627399369023", 10); /* two engine primes */
  mpz_fdiv_q_2exp(H, M, 1);
  mpz_sqrt(S, H);
  struct Case {
    long n;
    unsigned long d;
  } cases[] = {{0, 1}, {1, 2}, {-1, 2}, {3, 7}, {-1000, 999}, {1234567, 1}, {-758491646, 758491645}};
  for (const Case &c : cases) {
    image_of(z, c.n, c.d, M);
    i32 fail = -1;
    // fail is preset to -1, so the assertion proves that the call wrote 0 rather than leaving the
    // flag untouched.
    qk3_mq_chinese_new(num, den, z, M, &fail, S);
    ASSERT_EQ(fail, 0) << c.n << "/" << c.d;
    EXPECT_EQ(mpz_get_si(num), c.n);
    EXPECT_EQ(mpz_get_ui(den), c.d);
    /* the older reconstruction agrees */
    mpq_t q;
    mpq_init(q);
    qk3_mq_chinese(q, z, M, &fail, S, H);
    EXPECT_EQ(fail, 0);
    EXPECT_EQ(mpz_get_si(mpq_numref(q)), c.n);
    EXPECT_EQ(mpz_get_ui(mpq_denref(q)), c.d);
  }
  /* a denominator above S cannot come back */
  mpz_set_ui(M, 2145338339u);
  mpz_set_ui(S, 32751);
  // The denominator 32752 = S + 1 exceeds the bound S, so reconstruction must report failure.
  image_of(z, 1, 32752, M);
  i32 fail = 0;
  qk3_mq_chinese_new(num, den, z, M, &fail, S);
  EXPECT_EQ(fail, 1);
}

TEST_F(ChineseTest, ReconstructionOfANegativeValueFailsInsteadOfStopping) {
  mpz_t M, S, z, num, den;
  mpz_inits(M, S, z, num, den, NULL);
  mpz_set_ui(M, 2145338339u);
  mpz_set_ui(S, 32751);
  mpz_set_si(z, -5);
  i32 fail = 0;
  // stderr is captured so the message is kept out of the test log. The check then reads the
  // engine's stored error text instead.
  std::string err = stderr_written_by([&] { qk3_mq_chinese_new(num, den, z, M, &fail, S); });
  EXPECT_EQ(fail, 1);
  EXPECT_NE(std::string(qk3_get_io_err_ptr()).find("negative"), std::string::npos);
}

/* Lifts the rational n/d prime by prime until it is final; returns the
 * counters seen. */
std::vector<i32> lift_until_final(chinese_mq *mq, chinese_session *cs, long n, unsigned long d, int attempt) {
  std::vector<i32> seen;
  // The first pass uses the session's current prime, and each later pass advances it. The loop
  // stops once the returned counter reaches cs->threshold, or after 12 primes.
  for (int k = 0; k < 12; k++) {
    if (k > 0) chinese_session_nextprime(cs);
    u32 p = cs->zp.QK3_PRIME;
    mpz_t m, r;
    mpz_init_set_ui(m, p);
    mpz_init(r);
    // Residues are taken modulo the single prime p, not the accumulated modulus; the lift combines
    // them itself.
    image_of(r, n, d, m);
    seen.push_back(mq_chinese_lift(mq, (u32)mpz_get_ui(r), cs, attempt, &qk3_default_session));
    if (seen.back() >= cs->threshold) break;
  }
  return seen;
}

TEST_F(ChineseTest, CoefficientsBecomeFinalAfterTwoAgreeingPrimes) {
  struct Case {
    long n;
    unsigned long d;
    std::vector<i32> counters;
  } cases[] = {{0, 1, {1, 2}},          /* 0 confirms the initial q at once */
               {3, 7, {1, 2}},
               {-5, 1, {1, 2}},
               /* needs M above 2 n d: the first prime may reconstruct
                * a wrong small rational or none, the third is final */
               {123456787, 987654321, {}}};
  for (const Case &c : cases) {
    chinese_session cs;
    chinese_session_init(&cs);
    chinese_mq mq;
    chinese_mq_init(&mq);
    std::vector<i32> seen = lift_until_final(&mq, &cs, c.n, c.d, 1);
    if (c.counters.empty()) {
      EXPECT_EQ(seen.size(), 3u);
      EXPECT_EQ(seen.back(), 2);
    } else {
      EXPECT_EQ(seen, c.counters) << c.n << "/" << c.d;
    }
    EXPECT_EQ(mpz_get_si(mpq_numref(&mq.q)), c.n);
    EXPECT_EQ(mpz_get_ui(mpq_denref(&mq.q)), c.d);
    /* a final coefficient is left alone */
    mpz_t z0;
    mpz_init_set(z0, &mq.z);
    chinese_session_nextprime(&cs);
    // Once final, a lift with an unrelated residue 1 still returns 2 and must not change the
    // stored z.
    EXPECT_EQ(mq_chinese_lift(&mq, 1, &cs, 1, &qk3_default_session), 2);
    EXPECT_EQ(mpz_cmp(z0, &mq.z), 0);
  }
  /* without attempts nothing is reconstructed */
  chinese_session cs;
  chinese_session_init(&cs);
  chinese_mq mq;
  chinese_mq_init(&mq);
  // With attempt 0 the counter stays 0, so it never reaches the threshold and all 12 primes are
  // consumed.
  EXPECT_EQ(lift_until_final(&mq, &cs, 3, 7, 0), std::vector<i32>(12, 0));
}

TEST_F(ChineseTest, ArrayLiftFreezesStableCoefficients) {
  const long truth[] = {0, -1, 7, -123456789012345L, 4611686018427387903L};
  const i32 d = 4;
  zp_session zs;
  zp_session_init(&zs);
  __mpz_struct G[d + 1];
  u32 R[d + 1], F[d + 1];
  mpz_t M;
  mpz_init_set_ui(M, zs.QK3_PRIME);
  for (i32 i = 0; i <= d; i++) {
    mpz_init_set_si(&G[i], truth[i]);
    mpz_fdiv_r(&G[i], &G[i], M);
    // Residues above p/2 are shifted down by p, so negative truths such as -1 start at their true
    // value instead of p - 1.
    if (mpz_cmp_ui(&G[i], zs.QK3_PRIME / 2) > 0) mpz_sub(&G[i], &G[i], M);
    F[i] = 1;
  }
  int quiet = 0, rounds = 0;
  while (quiet < 2 && rounds < 10) {
    zp_next_prime(&zs);
    zp_set_prime(zs.QK3_PRIME, &zs);
    u32 p = zs.QK3_PRIME;
    for (i32 i = 0; i <= d; i++) {
      mpz_t t;
      mpz_init_set_si(t, truth[i]);
      R[i] = (u32)mpz_fdiv_ui(t, p);
    }
    // The inverse of the modulus is taken before M absorbs p. The lift sees the old M, and the
    // multiply follows it.
    u32 inv = _i_inv_zp((u32)mpz_fdiv_ui(M, p), &zs);
    // quiet counts consecutive rounds in which the lift returns nonzero. Two such rounds in a row
    // end the loop, and 10 rounds cap it.
    quiet = qk3_array_mz_lift(G, R, F, d, p, inv, M, &zs) ? quiet + 1 : 0;
    mpz_mul_ui(M, M, p);
    rounds++;
  }
  for (i32 i = 0; i <= d; i++) {
    EXPECT_EQ(mpz_get_si(&G[i]), truth[i]);
    EXPECT_EQ(F[i], 0u);
  }
  /* every flag cleared: the answer is 1 */
  EXPECT_EQ(qk3_array_mz_lift(G, R, F, d, zs.QK3_PRIME, 1, M, &zs), 1);
}

TEST_F(ChineseTest, OlderArrayReconstructionReportsChanges) {
  mpz_t M;
  mpz_init_set_str(M, "4602476627399369023", 10);
  __mpz_struct Z[2];
  __mpq_struct Q[2];
  u32 F[2] = {1, 1};
  for (int i = 0; i < 2; i++) {
    mpz_init(&Z[i]);
    mpq_init(&Q[i]);
  }
  image_of(&Z[0], -2, 3, M);
  image_of(&Z[1], 5, 1, M);
  // The first call returns 0 because both reconstructions are new. Repeating it with the same
  // images confirms them, returns 1 and clears both flags.
  EXPECT_EQ(qk3_array_mq_lift(Q, Z, 1, M, F), 0); /* both new */
  EXPECT_EQ(mpz_get_si(mpq_numref(&Q[0])), -2);
  EXPECT_EQ(mpz_get_ui(mpq_denref(&Q[0])), 3u);
  EXPECT_EQ(qk3_array_mq_lift(Q, Z, 1, M, F), 1); /* confirmed */
  EXPECT_EQ(F[0] + F[1], 0u);
}

}  // namespace

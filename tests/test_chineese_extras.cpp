/* The older lifting of mlzp vectors and matrices: reconstruction cases
 * worked by hand, and whole runs in which random rational vectors and
 * matrices come back exactly from their images modulo successive windows
 * of table primes. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extras/chineese.h"
#include "linalg_test_util.h"

namespace {

// Resets alg_verb after each test, since several tests raise it to capture trace output.
class ChineeseExtrasTest : public QkHeapScopeTest {
 protected:
  void TearDown() override {
    alg_verb = 0;
    QkHeapScopeTest::TearDown();
  }
};

// For modulus m, H = floor(m/2) and N = floor(sqrt(H)). For m = 2147483629, H = 1073741814 and N =
// 32767, since 32768^2 = 1073741824 exceeds H.
struct Bounds {
  mpz_t m, N, H;
  explicit Bounds(const char *modulus) {
    mpz_init_set_str(m, modulus, 10);
    mpz_init(N);
    mpz_init(H);
    mpz_fdiv_q_2exp(H, m, 1);
    mpz_sqrt(N, H);
  }
};

TEST_F(ChineeseExtrasTest, ReconstructionCases) {
  mpz_t u;
  mpz_init(u);
  mpq_t q;
  mpq_init(q);
  // out starts at 5, so each case shows that br_chineese writes it: 0 on success, 1 on failure.
  i32 out = 5;
  struct Case {
    const char *m, *u;
    const char *q; /* expected value, nullptr for a failure */
    const char *trace;
  } cases[] = {
      {"2147483629", "0", "0", ""},
      {"2147483629", "2147483628", "-1", ""},
      /* 2/3 mod p: 2 * 3^-1 */
      {"2147483629", "715827877", "2/3", "!"},
      {"2147483629", "46340", nullptr, "No Lift"},
      {"7", "0", nullptr, "Common Factor \n"},
      /* u = 3333 divides 9999: the remainders reach 0 */
      {"9999", "3333", nullptr, "Common Factor \n"},
  };
  // For m = 2147483629 the inverse of 3 is 1431655753, so 2/3 appears as 2*1431655753 mod m =
  // 715827877. Level 1 makes each call write the trace strings compared below.
  alg_verb = 1;
  for (const Case &c : cases) {
    Bounds b(c.m);
    mpz_set_str(u, c.u, 10);
    std::string t = stderr_written_by([&] { br_chineese(q, u, b.m, &out, b.N, b.H); });
    EXPECT_EQ(t, c.trace) << c.m << " " << c.u;
    EXPECT_EQ(out, c.q ? 0 : 1) << c.u;
    mpq_t want;
    mpq_init(want);
    // A failed reconstruction must leave q at 0.
    mpq_set_str(want, c.q ? c.q : "0", 10);
    EXPECT_TRUE(mpq_equal(q, want)) << c.u;
  }
}

TEST_F(ChineeseExtrasTest, VectorEntriesCloseWhenTheyRepeat) {
  Bounds b("2147483629");
  vect_bz U;
  vect_br V;
  vect_bz_init_d(&U, 3);
  vect_br_init_d(&V, 3);
  mpz_set_ui(&U.elts[0], 5);
  mpz_set_ui(&U.elts[1], 46340); /* no small fraction */
  mpz_set_ui(&U.elts[2], 2147483628);
  i32 flags[3] = {1, 1, 1}, out = 9;
  // With every flag open, the first pass returns 1 and sets out to 1, since at least one entry is
  // still open.
  EXPECT_EQ(vect_br_chineese(&V, &U, b.m, &out, flags), 1);
  EXPECT_EQ(out, 1);
  alg_verb = 2;
  // The second pass sees the same residues. Entries 0 and 2 reconstruct to the values they already
  // hold and close with flag 0. Entry 1 fails, stays open and keeps 0.
  std::string t = stderr_written_by([&] { EXPECT_EQ(vect_br_chineese(&V, &U, b.m, &out, flags), 1); });
  EXPECT_EQ(t, "{0}/ok/{1}No Lift{2}/ok/");
  EXPECT_EQ((std::vector<i32>(flags, flags + 3)), (std::vector<i32>{0, 1, 0}));
  EXPECT_EQ(mpq_sgn(&V.elts[1]), 0);
  EXPECT_EQ(mpq_cmp_si(&V.elts[2], -1, 1), 0);
  alg_verb = 0;
  // With every flag closed there is nothing to lift, so the call returns 0 and out becomes 0.
  flags[1] = 0;
  EXPECT_EQ(vect_br_chineese(&V, &U, b.m, &out, flags), 0);
  EXPECT_EQ(out, 0);
}

/* Residues of k/3 in one column: from the third row on the residue is
 * scaled by 3 before reconstruction. */
TEST_F(ChineeseExtrasTest, ColumnSharingADenominatorIsScaled) {
  Bounds b("2147483629");
  const u32 p = 2147483629u, inv3 = _i_inv_lzp(3, p);
  mat_bz U;
  mat_br V;
  mat_bz_init_d(&U, 4, 1);
  mat_br_init_d(&V, 4, 1);
  // Entry i holds (i+1)/3 mod p, that is, the residues of 1/3, 2/3, 1 and 4/3.
  for (u32 i = 0; i < 4; i++) mpz_set_ui(&U.rows[i].elts[0], lzp_mul_p(i + 1, inv3, p));
  i32 flags[4] = {1, 1, 1, 1}, out;
  alg_verb = 1;
  std::string t = stderr_written_by([&] { mat_br_chineese(&V, &U, b.m, &out, flags); });
  EXPECT_EQ(t, "!!&&\n");
  for (u32 i = 0; i < 4; i++) {
    mpq_t w;
    mpq_init(w);
    mpq_set_ui(w, i + 1, 3);
    mpq_canonicalize(w);
    EXPECT_TRUE(mpq_equal(&V.rows[i].elts[0], w)) << i;
  }
}

/* Random rationals lifted from windows of 3 primes until a pass changes
 * nothing: the vector routines and the matrix routines. */
TEST_F(ChineeseExtrasTest, RandomRationalsComeBackOnceStable) {
  gmp_randstate_t st;
  gmp_randinit_default(st);
  gmp_randseed_ui(st, 77);
  // Fifteen rationals with numerators below 2^150, odd indices negated, and denominators in
  // 1..2^60 after the +1, each in lowest terms.
  const u32 rows = 5, cols = 3, n = rows * cols, nb = 3;
  std::vector<__mpq_struct> want(n);
  for (u32 k = 0; k < n; k++) {
    mpq_init(&want[k]);
    mpz_urandomb(mpq_numref(&want[k]), st, 150);
    if (k % 2) mpz_neg(mpq_numref(&want[k]), mpq_numref(&want[k]));
    mpz_urandomb(mpq_denref(&want[k]), st, 60);
    mpz_add_ui(mpq_denref(&want[k]), mpq_denref(&want[k]), 1);
    mpq_canonicalize(&want[k]);
  }
  /* vector k and matrix entry (k / cols, k % cols) hold want[k] */
  vect_bz Zv;
  vect_br Qv;
  mat_bz Zm;
  mat_br Qm;
  vect_bz_init_d(&Zv, n);
  vect_br_init_d(&Qv, n);
  mat_bz_init_d(&Zm, rows, cols);
  mat_br_init_d(&Qm, rows, cols);
  std::vector<i32> fv(n, 1), fm(n, 1);
  mpz_t Av, Am;
  i32 cv = 1, cm = 1;
  // Each pass lifts modulo three new table primes, starting at index 500 + 3*pass. The loop stops
  // once both rational passes report no change (cv and cm zero), or fails after 40 passes.
  for (u32 pass = 0; cv || cm; pass++) {
    ASSERT_LT(pass, 40u);
    lmzp_init_ring(nb, 500 + nb * pass);
    vect_mlzp Uv;
    mat_mlzp Um;
    vect_mlzp_init_d(&Uv, n);
    mat_mlzp_init_d(&Um, rows, cols);
    for (u32 k = 0; k < n; k++)
      for (u32 t = 0; t < nb; t++) {
        const u32 p = _mlzpt[t];
        // The image of num/den mod p is num mod p times the inverse of den mod p; mpz_fdiv_ui
        // keeps negative numerators in 0..p-1.
        u32 r = lzp_mul_p((u32)mpz_fdiv_ui(mpq_numref(&want[k]), p),
                          _i_inv_lzp((u32)mpz_fdiv_ui(mpq_denref(&want[k]), p), p), p);
        Uv.elts[k][t] = r;
        Um.rows[k / cols].elts[k % cols][t] = r;
      }
    // The first pass builds the integer images and the moduli Av and Am from the three residues
    // alone; later passes combine the new residues with what Zv, Zm, Av and Am hold.
    if (pass == 0) {
      vect_lmzp_chineese(&Zv, &Uv, Av, fv.data());
      mat_lmzp_chineese(&Zm, &Um, Am, fm.data());
      vect_bz t0;
      vect_bz_init_d(&t0, n);
      // Extracting the residues of the prime at index 1 must give exactly the values the vector
      // holds for that prime.
      vect_mlzp2vect_bz(&t0, &Uv, 1);
      for (u32 k = 0; k < n; k++) EXPECT_EQ(mpz_get_ui(&t0.elts[k]), Uv.elts[k][1]);
    } else {
      vect_bz_chineese(&Zv, &Uv, Av, fv.data());
      mat_bz_chineese(&Zm, &Um, Am, fm.data());
    }
    vect_br_chineese(&Qv, &Zv, Av, &cv, fv.data());
    mat_br_chineese(&Qm, &Zm, Am, &cm, fm.data());
  }
  for (u32 k = 0; k < n; k++) {
    EXPECT_TRUE(mpq_equal(&Qv.elts[k], &want[k])) << k;
    EXPECT_TRUE(mpq_equal(&Qm.rows[k / cols].elts[k % cols], &want[k])) << k;
    EXPECT_EQ(fv[k], 0);
    EXPECT_EQ(fm[k], 0);
  }
  gmp_randclear(st);
}

}  // namespace

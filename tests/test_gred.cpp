/* Incremental Gaussian reducers: square systems solved and checked by
 * substitution, ranks against PARI/GP's matrank, columns added one at a
 * time, the instances over integers and intervals, misuse failing the
 * command, and primes that kill a pivot flagged. */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_run.h"
#include "extras/gred_extras.h"
#include "linalg_test_util.h"
#include "runtime/qkerror.h"

namespace {

const u32 P0 = 2147483629u;

/* gapi_W::op(...) calls gred_W_op(...), made from the family's list. */
#define GAPI_X(W, R, name, params, args) \
  static R name params { return gred_##W##_##name args; }
#define GRED_API(W)         \
  struct gapi_##W {         \
    QK_GRED_OPS(GAPI_X, W)  \
  };
GRED_API(lzp)
GRED_API(mlzp)
GRED_API(bz)
GRED_API(ibfr)

class GredTest : public QkHeapScopeTest {
 protected:
  void TearDown() override {
    set_prime_raw(P0);
    alg_verb = 0;
    QkHeapScopeTest::TearDown();
  }
};

mat_lzp lzp_mat(u32 r, u32 c, const std::vector<u32> &e) {
  mat_lzp m;
  mat_lzp_init_d(&m, r, c);
  for (u32 i = 0; i < r; i++)
    for (u32 j = 0; j < c; j++) m.rows[i].elts[j] = e[(size_t)i * c + j];
  return m;
}

vect_lzp lzp_vec(const std::vector<u32> &e) {
  vect_lzp v;
  vect_lzp_init_d(&v, (u32)e.size());
  for (size_t i = 0; i < e.size(); i++) v.elts[i] = e[i];
  return v;
}

std::vector<u32> random_residues(size_t n, u32 p, u64 seed) {
  std::mt19937_64 g(seed);
  std::vector<u32> v(n);
  for (u32 &x : v) x = (u32)(g() % p);
  return v;
}

/* A X = B modulo p, summed in 128 bits from the untouched copies. */
bool satisfies(const std::vector<u32> &A, const std::vector<u32> &B, const mat_lzp *X, u32 n, u32 k,
               u32 p) {
  for (u32 i = 0; i < n; i++)
    for (u32 c = 0; c < k; c++) {
      unsigned __int128 s = 0;
      for (u32 j = 0; j < n; j++) s += (unsigned __int128)A[(size_t)i * n + j] * X->rows[j].elts[c];
      if ((u32)(s % p) != B[(size_t)i * k + c]) return false;
    }
  return true;
}

TEST_F(GredTest, SolvesRandomSquareSystems) {
  struct Case {
    u32 p, n, k;
  } cases[] = {{P0, 1, 1}, {P0, 2, 3}, {P0, 17, 2}, {P0, 300, 1}, {65521, 40, 4}, {3, 6, 1}};
  u64 seed = 1;
  for (const Case &c : cases) {
    set_prime_raw(c.p);
    std::vector<u32> A, B;
    gred_lzp g;
    mat_lzp M, Bm, X;
    /* over GF(3) a random matrix is often singular: draw until it is not */
    for (;;) {
      A = random_residues((size_t)c.n * c.n, c.p, seed++);
      B = random_residues((size_t)c.n * c.k, c.p, seed++);
      M = lzp_mat(c.n, c.n, A);
      Bm = lzp_mat(c.n, c.k, B);
      gred_lzp_init(&g);
      gred_lzp_init_dmb(&g, &M, &Bm);
      /* the last right-hand side comes in after the elimination, replayed */
      gred_lzp_set_NbElemB(&g, c.k - 1);
      gred_lzp_fullReduction(&g);
      if (gred_lzp_hasFullRank(&g)) break;
    }
    std::vector<u32> last;
    for (u32 i = 0; i < c.n; i++) last.push_back(B[(size_t)i * c.k + c.k - 1]);
    vect_lzp v = lzp_vec(last);
    gred_lzp_addColToB(&g, &v);
    EXPECT_EQ(gred_lzp_actualRank(&g), c.n);
    EXPECT_TRUE(gred_lzp_isSolvable(&g));
    mat_lzp_init_d(&X, c.n, c.k);
    gred_lzp_triangSolve(&X, &g);
    EXPECT_TRUE(satisfies(A, B, &X, c.n, c.k, c.p)) << "p=" << c.p << " n=" << c.n;
  }
}

/* Rank-deficient U V (U of n x k, V of k x n): generically its first k
 * columns are independent, so the elimination, which stops at the first
 * column without pivot, finds GP's rank. */
TEST_F(GredTest, RankOfDeficientMatricesMatchesGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const u32 p = 1000003;
  set_prime_raw(p);
  for (u32 k : {0u, 1u, 5u, 11u}) {
    const u32 n = 12;
    QkTable t = qk_gp_table("setrand(" + std::to_string(k + 7) + ");p=" + std::to_string(p) +
                            ";U=matrix(12," + std::to_string(k) + ",i,j,random(p));V=matrix(" +
                            std::to_string(k) + ",12,i,j,random(p));A=Mod(if(" + std::to_string(k) + ",U*V,matrix(12,12)),p);"
                            "pr(lift(concat(Vec(A~))));print(matrank(A));\n");
    ASSERT_EQ(t.size(), 2u);
    mat_lzp M = lzp_mat(n, n, qk_mod_row(t[0], p)), B;
    mat_lzp_init_d(&B, n, 1);
    gred_lzp g;
    gred_lzp_init_dmb(&g, &M, &B);
    EXPECT_EQ(gred_lzp_dgaussElim(&g), (u32)std::stoul(t[1][0])) << "k=" << k;
  }
}

/* The word-residue elimination orders its sums differently from the
 * generic one that the ring instance runs; over a one-prime ring both
 * must leave the same M, B and permutation, rank-deficient cases too. */
TEST_F(GredTest, WordEliminationLeavesWhatTheGenericOneLeaves) {
  const u32 n = 23, k = 3;
  for (u32 rank_cols : {23u, 15u, 0u}) {
    lmzp_init_ring(1, 7);
    const u32 p = _mlzpt[0];
    set_prime_raw(p);
    std::vector<u32> A = random_residues((size_t)n * n, p, 100 + rank_cols), B = random_residues((size_t)n * k, p, 7);
    /* columns from rank_cols on copy earlier ones: a pivot-free column */
    for (u32 i = 0; i < n; i++)
      for (u32 j = rank_cols; j < n; j++) A[(size_t)i * n + j] = rank_cols ? A[(size_t)i * n + j % rank_cols] : 0;
    if (rank_cols == 0)
      for (u32 i = 0; i < n; i++) A[(size_t)i * n + 5] = (u32)(i * 7 % p); /* column 0 zero only */
    mat_lzp M = lzp_mat(n, n, A), Bl = lzp_mat(n, k, B);
    mat_mlzp Mm, Bm;
    mat_mlzp_init_d(&Mm, n, n);
    mat_mlzp_init_d(&Bm, n, k);
    for (u32 i = 0; i < n; i++) {
      for (u32 j = 0; j < n; j++) Mm.rows[i].elts[j][0] = A[(size_t)i * n + j];
      for (u32 j = 0; j < k; j++) Bm.rows[i].elts[j][0] = B[(size_t)i * k + j];
    }
    gred_lzp g;
    gred_mlzp h;
    gred_lzp_init_dmb(&g, &M, &Bl);
    gred_mlzp_init_dmb(&h, &Mm, &Bm);
    EXPECT_EQ(gred_lzp_dgaussElim(&g), gred_mlzp_dgaussElim(&h)) << rank_cols;
    for (u32 i = 0; i < n; i++) {
      EXPECT_EQ(g.perm[i], h.perm[i]);
      for (u32 j = 0; j < n; j++) ASSERT_EQ(M.rows[i].elts[j], Mm.rows[i].elts[j][0]) << i << "," << j;
      for (u32 j = 0; j < k; j++) ASSERT_EQ(Bl.rows[i].elts[j], Bm.rows[i].elts[j][0]) << i << "," << j;
    }
  }
}

/* Columns of a random matrix one at a time, with a combination of the
 * earlier ones last: the reducer reports each rank step, and the dependent
 * column moved to B solves for the combination's coefficients. */
TEST_F(GredTest, ColumnsAddedOneByOneGiveTheCombination) {
  const u32 p = P0, n = 9, d = 6;
  set_prime_raw(p);
  std::vector<u32> cols = random_residues((size_t)d * n, p, 42), coef = random_residues(d, p, 43);
  std::vector<u32> dep(n, 0);
  for (u32 j = 0; j < d; j++)
    for (u32 i = 0; i < n; i++)
      dep[i] = (u32)((dep[i] + (u64)coef[j] * cols[(size_t)j * n + i]) % p);
  mat_lzp M, B, X;
  mat_lzp_init_d(&M, n, n);
  mat_lzp_init_d(&B, n, 1);
  mat_lzp_init_d(&X, n, 1);
  gred_lzp g;
  gred_lzp_init_dmb(&g, &M, &B);
  gred_lzp_fullReduction(&g);
  gred_lzp_set_NbElemM(&g, 0);
  gred_lzp_set_NbElemB(&g, 0);
  gred_lzp_fullReduction(&g);
  for (u32 j = 0; j < d; j++) {
    vect_lzp v = lzp_vec(std::vector<u32>(cols.begin() + (size_t)j * n, cols.begin() + (size_t)(j + 1) * n));
    EXPECT_EQ(gred_lzp_addColToM(&g, &v), 1u) << j;
  }
  vect_lzp v = lzp_vec(dep);
  EXPECT_EQ(gred_lzp_addColToM(&g, &v), 0u);
  gred_lzp_putLastColMToB(&g);
  EXPECT_EQ(gred_lzp_nbElemM(&g), d);
  EXPECT_EQ(gred_lzp_nbElemB(&g), 1u);
  gred_lzp_triangSolve(&X, &g);
  for (u32 j = 0; j < d; j++) EXPECT_EQ(X.rows[j].elts[0], coef[j]) << j;
}

/* The same systems over the mlzp ring agree, prime by prime, with the
 * word-residue reducer. */
TEST_F(GredTest, RingReducerAgreesWithEachPrime) {
  lmzp_init_ring(4, 30);
  const u32 n = 8;
  std::vector<u32> A = random_residues((size_t)n * n, 1u << 30, 5), B = random_residues(n, 1u << 30, 6);
  mat_mlzp M, Bm, X;
  mat_mlzp_init_d(&M, n, n);
  mat_mlzp_init_d(&Bm, n, 1);
  mat_mlzp_init_d(&X, n, 1);
  for (u32 i = 0; i < n; i++) {
    for (u32 j = 0; j < n; j++) mlzp_set_i(&M.rows[i].elts[j], A[(size_t)i * n + j]);
    mlzp_set_i(&Bm.rows[i].elts[0], B[i]);
  }
  gred_mlzp g;
  gred_mlzp_init_dmb(&g, &M, &Bm);
  gred_mlzp_fullReduction(&g);
  ASSERT_TRUE(gred_mlzp_isSolvable(&g));
  gred_mlzp_triangSolve(&X, &g);
  for (u32 t = 0; t < 4; t++) {
    const u32 p = _mlzpt[t];
    std::vector<u32> Ap(A), Bp(B);
    for (u32 &x : Ap) x %= p;
    for (u32 &x : Bp) x %= p;
    mat_lzp Xp;
    mat_lzp_init_d(&Xp, n, 1);
    for (u32 i = 0; i < n; i++) Xp.rows[i].elts[0] = X.rows[i].elts[0][t];
    EXPECT_TRUE(satisfies(Ap, Bp, &Xp, n, 1, p)) << "prime " << t;
    EXPECT_EQ(_mlzpbad[t], 0u);
  }
}

/* A first pivot divisible by one prime of the ring only: accepted, not
 * invertible there; that prime is flagged and the others are solved. */
TEST_F(GredTest, RingReducerFlagsAPrimeThatKillsAPivot) {
  lmzp_init_ring(3, 0);
  const u32 q = _mlzpt[1];
  mat_mlzp M, B, X;
  mat_mlzp_init_d(&M, 2, 2);
  mat_mlzp_init_d(&B, 2, 1);
  mat_mlzp_init_d(&X, 2, 1);
  /* [q 1; 1 1] x = [1; 2] */
  for (u32 t = 0; t < 3; t++) M.rows[0].elts[0][t] = q % _mlzpt[t];
  mlzp_set_i(&M.rows[0].elts[1], 1);
  mlzp_set_i(&M.rows[1].elts[0], 1);
  mlzp_set_i(&M.rows[1].elts[1], 1);
  mlzp_set_i(&B.rows[0].elts[0], 1);
  mlzp_set_i(&B.rows[1].elts[0], 2);
  gred_mlzp g;
  gred_mlzp_init_dmb(&g, &M, &B);
  gred_mlzp_fullReduction(&g);
  gred_mlzp_triangSolve(&X, &g);
  EXPECT_EQ(_mlzpbad[1], 1u);
  for (u32 t : {0u, 2u}) {
    const u32 p = _mlzpt[t];
    EXPECT_EQ(_mlzpbad[t], 0u);
    /* x0 = -1/(q-1), x1 = 2 - x0 */
    u32 x0 = X.rows[0].elts[0][t], x1 = X.rows[1].elts[0][t];
    EXPECT_EQ((u32)(((u64)(q % p) * x0 + x1) % p), 1u);
    EXPECT_EQ((x0 + (u64)x1) % p, 2u);
  }
}

TEST_F(GredTest, EdgeCases) {
  set_prime_raw(101);
  gred_lzp g;
  mat_lzp B1;
  mat_lzp_init_d(&B1, 2, 1);
  /* a zero M: no pivot in column 0; solvable only with no column in use */
  mat_lzp Z = lzp_mat(2, 2, {0, 0, 0, 0});
  gred_lzp_init_dmb(&g, &Z, &B1);
  gred_lzp_fullReduction(&g);
  EXPECT_EQ(gred_lzp_actualRank(&g), 0u);
  EXPECT_FALSE(gred_lzp_isSolvable(&g));
  gred_lzp_set_NbElemM(&g, 0);
  EXPECT_TRUE(gred_lzp_isSolvable(&g));
  B1.rows[1].elts[0] = 4;
  EXPECT_FALSE(gred_lzp_isSolvable(&g));
  /* columns (0, e_0): stops at column 0 although the rank is 1 */
  mat_lzp A = lzp_mat(2, 2, {0, 1, 0, 0});
  gred_lzp_init_dmb(&g, &A, &B1);
  EXPECT_EQ(gred_lzp_dgaussElim(&g), 0u);
  /* columns (e_1, e_0): rows exchanged in M, B and perm; rank 2 */
  mat_lzp E = lzp_mat(2, 2, {0, 1, 1, 0});
  mat_lzp B2 = lzp_mat(2, 1, {7, 9});
  gred_lzp_init_dmb(&g, &E, &B2);
  EXPECT_EQ(gred_lzp_dgaussElim(&g), 2u);
  EXPECT_EQ(g.perm[0], 1u);
  EXPECT_EQ(g.perm[1], 0u);
  EXPECT_EQ(B2.rows[0].elts[0], 9u);
  gred_lzp_set_NbElemM(&g, 1);
  /* a column handed in after the exchange lands in the exchanged order */
  vect_lzp v = lzp_vec({3, 5});
  gred_lzp_setLastColM(&g, &v);
  EXPECT_EQ(E.rows[0].elts[1], 5u);
  EXPECT_EQ(E.rows[1].elts[1], 3u);
  /* more rows than columns: no pivot is sought past the last column */
  mat_lzp tall = lzp_mat(3, 2, {1, 0, 0, 1, 1, 1}), b3 = lzp_mat(3, 1, {0, 0, 0});
  gred_lzp_init_dmb(&g, &tall, &b3);
  EXPECT_EQ(gred_lzp_dgaussElim(&g), 2u);
  /* one row */
  mat_lzp one = lzp_mat(1, 1, {0}), b1 = lzp_mat(1, 1, {0});
  gred_lzp_init_dmb(&g, &one, &b1);
  alg_verb = 2;
  EXPECT_EQ(stderr_written_by([&] { EXPECT_EQ(gred_lzp_dgaussElim(&g), 0u); }),
            "\n !!!!!!!!!! SYSTEME NON INVERSIBLE !!!!!!!!!! \n");
  one.rows[0].elts[0] = 3;
  EXPECT_EQ(gred_lzp_dgaussElim(&g), 1u);
  alg_verb = 3;
  gred_lzp_fullReduction(&g);
  EXPECT_EQ(stderr_written_by([&] { gred_lzp_infos(&g); }), "\n rank: 1 , nbElemM: 1, nbElemB: 1\n");
  /* e_0 then 3 e_0: 1 then 0, the multiple read back */
  mat_lzp M, B, X;
  mat_lzp_init_d(&M, 2, 2);
  mat_lzp_init_d(&B, 2, 1);
  mat_lzp_init_d(&X, 2, 1);
  alg_verb = 0;
  gred_lzp_init_dmb(&g, &M, &B);
  gred_lzp_set_NbElemM(&g, 0);
  gred_lzp_set_NbElemB(&g, 0);
  gred_lzp_fullReduction(&g);
  vect_lzp e0 = lzp_vec({1, 0}), e3 = lzp_vec({3, 0});
  EXPECT_EQ(gred_lzp_addColToM(&g, &e0), 1u);
  EXPECT_EQ(gred_lzp_addColToM(&g, &e3), 0u);
  gred_lzp_putLastColMToB(&g);
  gred_lzp_triangSolve(&X, &g);
  EXPECT_EQ(X.rows[0].elts[0], 3u);
  mat_lzp got;
  gred_lzp_getB(&got, &g);
  EXPECT_EQ(got.rows, B.rows);
  gred_lzp_getM(&got, &g);
  EXPECT_EQ(got.rows, M.rows);
}

/* ---- misuse fails the running command */

gred_lzp g_misuse;
mat_lzp m_misuse, b_misuse, x_misuse;
void misuse_setup(u32 rows_b) {
  set_prime_raw(101);
  mat_lzp_init_d(&m_misuse, 2, 2);
  mat_lzp_init_d(&b_misuse, rows_b, 1);
  mat_lzp_init_d(&x_misuse, 2, 1);
  if (rows_b == 2) gred_lzp_init_dmb(&g_misuse, &m_misuse, &b_misuse);
}
vect_lzp e_misuse() { return lzp_vec({1, 0}); }

struct Misuse {
  void (*body)(void);
  const char *text;
};

TEST(GredMisuse, FailsTheCommandWithTheMessage) {
  const Misuse cases[] = {
      {[] { misuse_setup(3); gred_lzp_init_dmb(&g_misuse, &m_misuse, &b_misuse); },
       "Incompatible Matrix Dimensions"},
      {[] { misuse_setup(2); gred_lzp_set_NbElemM(&g_misuse, 3); }, "Number of elements too large"},
      {[] { misuse_setup(2); gred_lzp_set_NbElemB(&g_misuse, 2); }, "Number of elements too large"},
      {[] {
         misuse_setup(2);
         gred_lzp_fullReduction(&g_misuse);
         gred_lzp_set_NbElemM(&g_misuse, 0);
         vect_lzp v = e_misuse();
         gred_lzp_addColToM(&g_misuse, &v);
       },
       "gred_lzp_addColToM : Reductor Not Ready"},
      {[] {
         misuse_setup(2);
         gred_lzp_fullReduction(&g_misuse);
         vect_lzp v = e_misuse();
         gred_lzp_addColToM(&g_misuse, &v);
       },
       "gred_lzp_addColToM : Matrix is already full"},
      {[] {
         misuse_setup(2);
         vect_lzp v = e_misuse();
         gred_lzp_addColToB(&g_misuse, &v);
       },
       "gred_lzp_addColToB : Reductor Not Ready"},
      {[] {
         misuse_setup(2);
         gred_lzp_fullReduction(&g_misuse);
         vect_lzp v = e_misuse();
         gred_lzp_addColToB(&g_misuse, &v);
       },
       "gred_lzp_addColToB : Matrix is already full"},
      {[] { misuse_setup(2); gred_lzp_set_NbElemM(&g_misuse, 0); gred_lzp_set_NbElemB(&g_misuse, 0);
            gred_lzp_putLastColMToB(&g_misuse); },
       "gred_lzp_putLastColMToB : Matrix is already full"},
      {[] { misuse_setup(2); gred_lzp_fullReduction(&g_misuse); gred_lzp_triangSolve(&x_misuse, &g_misuse); },
       "gred_lzp_triangSolve : System is not Solvable"},
  };
  qk_reset_all();
  for (const Misuse &c : cases) {
    static qk_fnct_row row;
    row = {"TEST", qk_read_none, qk_read_none, c.body, qk_write_none};
    set_qk_verbose(0);
    std::string err = stderr_written_by([&] { qk_run_row("TEST", &row, 0); });
    EXPECT_STREQ(qk_error, "Fatal Error in QK") << c.text;
    EXPECT_NE(err.find(std::string("Fatal Error (QK) : ") + c.text + "\n"), std::string::npos) << err;
    qk_reset_all();
  }
  set_prime_raw(P0);
}

/* ---- the instances over integers and intervals */

mat_bz bz_mat(u32 r, u32 c, const std::vector<long> &e) {
  mat_bz m;
  mat_bz_init_d(&m, r, c);
  for (u32 i = 0; i < r; i++)
    for (u32 j = 0; j < c; j++) mpz_set_si(&m.rows[i].elts[j], e[(size_t)i * c + j]);
  return m;
}

std::string bz_text(const mat_bz *m) {
  return written_by([&](FILE *f) { mat_bz_out(m, f); });
}

TEST_F(GredTest, IntegersOnlyExchangeRows) {
  mat_bz M = bz_mat(2, 2, {2, 1, 1, 1}), B = bz_mat(2, 1, {1, 1}), X = bz_mat(2, 1, {5, 6});
  gred_bz g;
  gred_bz_init_dmb(&g, &M, &B);
  gred_bz_fullReduction(&g);
  EXPECT_EQ(gred_bz_actualRank(&g), 2u);
  EXPECT_EQ(bz_text(&M), "[\n[2,1],\n[1,1]]");
  gred_bz_triangSolve(&X, &g);
  EXPECT_EQ(bz_text(&X), "[\n[0],\n[0]]");
  mat_bz N = bz_mat(2, 2, {0, 1, 3, 0}), C = bz_mat(2, 1, {4, 5});
  gred_bz_init_dmb(&g, &N, &C);
  EXPECT_EQ(gred_bz_dgaussElim(&g), 2u);
  EXPECT_EQ(bz_text(&N), "[\n[3,0],\n[0,1]]");
  EXPECT_EQ(bz_text(&C), "[\n[5],\n[4]]");
  EXPECT_EQ(g.perm[0], 1u);
}

mat_ibfr ibfr_mat(u32 r, u32 c, const std::vector<std::pair<double, double>> &e) {
  mat_ibfr m;
  mat_ibfr_init_d(&m, r, c);
  for (u32 i = 0; i < r; i++)
    for (u32 j = 0; j < c; j++) mpfi_interv_d(&m.rows[i].elts[j], e[(size_t)i * c + j].first, e[(size_t)i * c + j].second);
  return m;
}

TEST_F(GredTest, IntervalsHoldingZeroAreNoPivots) {
  mat_ibfr M = ibfr_mat(2, 2, {{-1, 1}, {1, 1}, {2, 2}, {3, 3}}), B = ibfr_mat(2, 1, {{1, 1}, {4, 4}});
  gred_ibfr g;
  gred_ibfr_init_dmb(&g, &M, &B);
  gred_ibfr_fullReduction(&g);
  EXPECT_EQ(mpfr_get_d(&M.rows[0].elts[0].left, MPFR_RNDN), 2.0);
  EXPECT_EQ(g.perm[0], 1u);
  /* row 1 after the exchange: [-1,1] holds 0, so it is not updated */
  EXPECT_EQ(gred_ibfr_actualRank(&g), 2u);
  mat_ibfr X;
  mat_ibfr_init_d(&X, 2, 1);
  gred_ibfr_triangSolve(&X, &g);
  /* 2 x0 + 3 x1 = 4 and x1 = 1 / 1: x0 = 1/2 */
  EXPECT_TRUE(mpfi_is_inside_d(0.5, &X.rows[0].elts[0]));
  EXPECT_TRUE(mpfi_is_inside_d(1.0, &X.rows[1].elts[0]));
  mat_ibfr Z = ibfr_mat(2, 2, {{-1, 1}, {1, 1}, {0, 0}, {3, 3}});
  gred_ibfr_init_dmb(&g, &Z, &B);
  EXPECT_EQ(gred_ibfr_dgaussElim(&g), 0u);
}

}  // namespace

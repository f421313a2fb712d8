/* Characteristic and minimal polynomials modulo a prime and modulo the
 * primes of the mlzp ring, against PARI/GP on random matrices and on
 * matrices with repeated eigenvalues and nontrivial Jordan blocks, and on
 * the small cases whose answer is known by hand. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linalg_test_util.h"
#include "runtime/qkfail.h"
#include "zerodim/charpoly_impl.h"

namespace {

const u32 P0 = 2147483629u;

class CharpolyTest : public QkHeapScopeTest {
 protected:
  void TearDown() override {
    set_prime_raw(P0);
    alg_verb = 0;
    QkHeapScopeTest::TearDown();
  }
};

/* GP: an integer matrix A (one row of n*n entries), then Vecrev of its
 * characteristic and minimal polynomials over Z. The Jordan kind is
 * P J P^-1 with P unimodular, J built from blocks [eigenvalue, size]. */
struct GpMatrix {
  u32 n;
  QkRow A, cp, mp;
};

GpMatrix gp_jordan(const std::string &blocks, int seed) {
  std::string s = "setrand(" + std::to_string(seed) + ");b=" + blocks +
                  ";n=sum(i=1,#b,b[i][2]);J=matrix(n,n);k=0;"
                  "for(i=1,#b,for(t=1,b[i][2],k++;J[k,k]=b[i][1];if(t>1,J[k-1,k]=1)));"
                  "U=matrix(n,n,i,j,if(i<j,random(7)-3,i==j));"
                  "L=matrix(n,n,i,j,if(i>j,random(7)-3,i==j));P=U*L;A=P*J*P^-1;"
                  "pr(concat(Vec(A~)));pr(Vecrev(charpoly(A)));pr(Vecrev(minpoly(A)));\n";
  QkTable t = qk_gp_table(s);
  GpMatrix g;
  g.A = t.at(0);
  g.cp = t.at(1);
  g.mp = t.at(2);
  size_t n = 0;
  while (n * n < g.A.size()) n++;
  g.n = (u32)n;
  return g;
}

GpMatrix gp_random(u32 n, u32 p, int seed) {
  std::string s = "setrand(" + std::to_string(seed) + ");p=" + std::to_string(p) +
                  ";n=" + std::to_string(n) +
                  ";A=matrix(n,n,i,j,random(p));M=Mod(A,p);"
                  "pr(concat(Vec(A~)));pr(Vecrev(lift(charpoly(M))));";
  /* GP's minpoly is slow on large matrices; a random one of that size is
   * cyclic and e_0 generic for it, so its minimal polynomial is the
   * characteristic one */
  if (n <= 30) s += "pr(Vecrev(lift(minpoly(M))));";
  QkTable t = qk_gp_table(s + "\n");
  return GpMatrix{n, t.at(0), t.at(1), n <= 30 ? t.at(2) : t.at(1)};
}

/* Every lzp routine on A modulo p against GP; A is left alone by the
 * routines that copy it. */
void check_lzp(const GpMatrix &g, u32 p) {
  set_prime_raw(p);
  mat_lzp A = qk_lzp_matrix(g.A, g.n, p), A0;
  mat_lzp_init_c(&A0, &A);
  vect_lzp r;
  charpoly_lzp(&r, &A);
  EXPECT_EQ(qk_lzp_entries(&r), qk_mod_row(g.cp, p)) << "charpoly n=" << g.n;
  EXPECT_EQ(mat_lzp_cmp(&A, &A0), 0);
  minpoly_lzp(&r, &A);
  EXPECT_EQ(qk_lzp_entries(&r), qk_mod_row(g.mp, p)) << "minpoly n=" << g.n;
  EXPECT_EQ(mat_lzp_cmp(&A, &A0), 0);
  dcharpoly_lzp(&r, &A);
  EXPECT_EQ(qk_lzp_entries(&r), qk_mod_row(g.cp, p)) << "dcharpoly n=" << g.n;
  /* A is now upper Hessenberg and similar to A0: same polynomial again
   * once its stale entries below the subdiagonal are cleared */
  for (u32 i = 0; i < g.n; i++)
    for (u32 j = 0; j + 1 < i; j++) A.rows[i].elts[j] = 0;
  charpoly_lzp(&r, &A);
  EXPECT_EQ(qk_lzp_entries(&r), qk_mod_row(g.cp, p));
}

void check_mlzp(const GpMatrix &g) {
  mat_mlzp A = qk_mlzp_matrix(g.A, g.n);
  vect_mlzp c, d, m;
  charpoly_mlzp(&c, &A);
  minpoly_mlzp(&m, &A);
  dcharpoly_mlzp(&d, &A);
  for (u32 t = 0; t < _mlzpnb; t++) {
    const u32 p = _mlzpt[t];
    EXPECT_EQ(qk_mlzp_entries(&c, t), qk_mod_row(g.cp, p)) << "prime " << t;
    EXPECT_EQ(qk_mlzp_entries(&d, t), qk_mod_row(g.cp, p)) << "prime " << t;
    EXPECT_EQ(qk_mlzp_entries(&m, t), qk_mod_row(g.mp, p)) << "prime " << t;
    EXPECT_EQ(_mlzpbad[t], 0u);
  }
}

TEST_F(CharpolyTest, RandomMatricesMatchGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const u32 primes[] = {P0, 65521u, 7u};
  int seed = 1;
  for (u32 p : primes)
    for (u32 n : {1u, 2u, 3u, 7u, 30u}) check_lzp(gp_random(n, p, seed++), p);
  check_lzp(gp_random(300, P0, 99), P0); /* several pivot blocks of the replays */
}

/* Repeated eigenvalues: the minimal polynomial is a proper divisor. */
TEST_F(CharpolyTest, JordanStructureMatchesGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  const char *blocks[] = {
      "[[2,2],[2,1],[-1,1]]",
      "[[0,3],[0,1],[5,2]]",
      "[[1,1],[1,1],[1,1],[1,1]]",
      "[[3,4],[3,2],[3,1],[-2,3],[-2,3],[7,1]]",
  };
  lmzp_init_ring(4, 11);
  int seed = 3;
  for (const char *b : blocks) {
    GpMatrix g = gp_jordan(b, seed++);
    ASSERT_NE(g.cp.size(), g.mp.size()) << b;
    for (u32 p : {P0, 1000003u}) check_lzp(g, p);
    check_mlzp(g);
  }
}

/* A zero residue at the first pivot modulo one prime of the ring: each
 * prime picks its own pivot, so every residue is right and no prime is
 * flagged. */
TEST_F(CharpolyTest, CharpolyOverTheRingPicksAPivotPerPrime) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  lmzp_init_ring(4, 0);
  std::string q = std::to_string(_mlzpt[1]);
  std::string A = "[1,2,3,4;" + q + ",5,6,7;1,0,8,9;2,1,1,0]";
  QkTable t = qk_gp_table("A=" + A + ";pr(concat(Vec(A~)));pr(Vecrev(charpoly(A)));\n");
  GpMatrix g{4, t.at(0), t.at(1), {}};
  mat_mlzp M = qk_mlzp_matrix(g.A, 4);
  vect_mlzp c;
  charpoly_mlzp(&c, &M);
  for (u32 k = 0; k < 4; k++) {
    EXPECT_EQ(qk_mlzp_entries(&c, k), qk_mod_row(g.cp, _mlzpt[k]));
    EXPECT_EQ(_mlzpbad[k], 0u);
  }
}

/* The Krylov vector A e_0 = (0, q) is zero modulo q only: the reducer
 * takes it as a pivot, cannot invert it modulo q and flags that prime;
 * the other primes get T^2. */
TEST_F(CharpolyTest, MinpolyOverTheRingFlagsAPrimeThatKillsAPivot) {
  lmzp_init_ring(4, 0);
  const u32 q = _mlzpt[2];
  mat_mlzp A;
  mat_mlzp_init_d(&A, 2, 2);
  for (u32 t = 0; t < 4; t++) A.rows[1].elts[0][t] = q % _mlzpt[t];
  vect_mlzp m;
  minpoly_mlzp(&m, &A);
  ASSERT_EQ(m.dim, 3u);
  for (u32 t = 0; t < 4; t++) {
    EXPECT_EQ(_mlzpbad[t], t == 2 ? 1u : 0u);
    if (t == 2) continue;
    EXPECT_EQ(qk_mlzp_entries(&m, t), (std::vector<u32>{0, 0, 1}));
  }
}

mat_lzp small(std::vector<std::vector<u32>> rows) {
  mat_lzp m;
  u32 n = (u32)rows.size();
  mat_lzp_init_d(&m, n, n);
  for (u32 i = 0; i < n; i++)
    for (u32 j = 0; j < n; j++) m.rows[i].elts[j] = rows[i][j];
  return m;
}

/* Known by hand, modulo 101: characteristic and minimal polynomials. */
TEST_F(CharpolyTest, SmallCasesByHand) {
  set_prime_raw(101);
  struct Case {
    const char *what;
    std::vector<std::vector<u32>> A;
    std::vector<u32> cp, mp;
  } cases[] = {
      {"one entry", {{7}}, {94, 1}, {94, 1}},
      /* (T-2)(T-3)(T-5) = T^3 - 10T^2 + 31T - 30 */
      {"diagonal", {{2, 0, 0}, {0, 3, 0}, {0, 0, 5}}, {71, 31, 91, 1}, {99, 1}},
      {"zero", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0, 1}, {0, 1}},
      {"identity", {{1, 0}, {0, 1}}, {1, 99, 1}, {100, 1}},
      /* companion of T^3 - 2T - 5: e_0, e_1, e_2 span */
      {"companion", {{0, 0, 5}, {1, 0, 2}, {0, 1, 0}}, {96, 99, 0, 1}, {96, 99, 0, 1}},
      /* A[1][0] = 0, A[2][0] != 0: rows and columns 1, 2 are exchanged */
      {"exchange", {{1, 2, 3}, {0, 4, 5}, {6, 0, 7}}, {85, 21, 89, 1}, {85, 21, 89, 1}},
      /* a zero subdiagonal column: blocks [1 2; 3 4] and [5]; e_0 stays
       * in the first block's space */
      {"blocks", {{1, 2, 9}, {3, 4, 8}, {0, 0, 5}}, {10, 23, 91, 1}, {99, 96, 1}},
  };
  for (const Case &c : cases) {
    mat_lzp A = small(c.A);
    vect_lzp r;
    charpoly_lzp(&r, &A);
    EXPECT_EQ(qk_lzp_entries(&r), c.cp) << c.what;
    minpoly_lzp(&r, &A);
    EXPECT_EQ(qk_lzp_entries(&r), c.mp) << c.what;
  }
}

TEST_F(CharpolyTest, TracesOfTheKrylovLoop) {
  set_prime_raw(101);
  vect_lzp r;
  alg_verb = 2;
  mat_lzp I = small({{1, 0}, {0, 1}});
  EXPECT_EQ(stderr_written_by([&] { minpoly_lzp(&r, &I); }), "[0]\n Linear Combination 1 \n");
  mat_lzp C = small({{0, 5}, {1, 2}});
  EXPECT_EQ(stderr_written_by([&] { minpoly_lzp(&r, &C); }), "[0]\n Matrix Full \n");
  mat_lzp one = small({{7}});
  EXPECT_EQ(stderr_written_by([&] { minpoly_lzp(&r, &one); }),
            "\n !!!!!!!!!! SYSTEME NON INVERSIBLE !!!!!!!!!! \n"
            "\n !!!!!!!!!! SYSTEME NON INVERSIBLE !!!!!!!!!! \n\n Matrix Full \n");
  EXPECT_EQ(stderr_written_by([&] { charpoly_lzp(&r, &C); }), "[0]");
}

/* Work spaces sized in 64 bits: a matrix header claiming more rows than
 * any heap holds is refused before its rows are read. */
TEST_F(CharpolyTest, RefusesWhatNoHeapCanHold) {
  mat_lzp huge = {1, 100000, nullptr};
  vect_lzp r;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(qk_hesspoly_p(&r, &huge, 101)), (int)QK_GC_TOO_LARGE);
  mat_lzp tall = {1, 0x80000000u, nullptr};
  gred_lzp g;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(gred_lzp_init_dmb(&g, &tall, &tall)), (int)QK_GC_TOO_LARGE);
  lmzp_init_ring(2, 0);
  mat_mlzp widest = {1, 0xffffffffu, nullptr};
  vect_mlzp m;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(charpoly_mlzp(&m, &widest)), (int)QK_GC_TOO_LARGE);
}

TEST_F(CharpolyTest, ColumnExchangeMovesEntriesInEveryRow) {
  set_prime_raw(101);
  mat_lzp A = small({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  mat_lzp_swapCol(&A, 0, 2);
  EXPECT_EQ(written_by([&](FILE *f) { mat_lzp_out(&A, f); }), "[\n[3,2,1],\n[6,5,4],\n[9,8,7]]");
  lmzp_init_ring(2, 0);
  mat_mlzp B;
  mat_mlzp_init_d(&B, 1, 2);
  mlzp_set_i(&B.rows[0].elts[0], 4);
  mlzp_set_i(&B.rows[0].elts[1], 9);
  mlzp h0 = B.rows[0].elts[0];
  mat_mlzp_swapCol(&B, 0, 1);
  EXPECT_EQ(B.rows[0].elts[0], h0); /* residues move, arrays stay */
  EXPECT_EQ(B.rows[0].elts[0][1], 9u);
  EXPECT_EQ(B.rows[0].elts[1][0], 4u);
}

}  // namespace

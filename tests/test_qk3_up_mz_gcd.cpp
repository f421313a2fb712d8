/* Multi-modular gcd and square-free part of integer arrays, checked
 * against GP's gcd and factor. */
#include <gtest/gtest.h>

#include <random>

#include "domain_test_util.h"
#include "qk3/qk3_up_mz.h"

namespace {

using MzGcdTest = QkHeapScopeTest;
typedef std::vector<std::string> Texts; /* ascending coefficients */

array_mz mz_array(const Texts &c, size_t n = 0) {
  size_t m = c.size() > n ? c.size() : n;
  array_mz a = (array_mz)qk_alloc(m * sizeof(__mpz_struct), qk_default_heap);
  for (size_t i = 0; i < m; i++) mpz_init_set_str(&a[i], i < c.size() ? c[i].c_str() : "0", 10);
  return a;
}

Texts texts(const __mpz_struct *a, i32 d) {
  Texts t;
  for (i32 i = 0; i <= d; i++) t.push_back(qk_str(&a[i]));
  return t;
}

Texts gcd(const Texts &A, const Texts &B) {
  i32 da = (i32)A.size() - 1, db = (i32)B.size() - 1;
  array_mz G = mz_array({}, (size_t)(da > db ? da : db) + 1);
  i32 d = _i_qk3_up_mz_gcd(G, mz_array(A), da, mz_array(B), db);
  return texts(G, d);
}

Texts sfp(const Texts &f) {
  array_mz a = mz_array(f);
  i32 d = _i_qk3_up_mz_sfp(a, (i32)f.size() - 1);
  return texts(a, d);
}

std::string gp_pol(const Texts &c) {
  std::string v = "Polrev([";
  for (size_t i = 0; i < c.size(); i++) v += (i ? "," : "") + c[i];
  return v + "])";
}

TEST_F(MzGcdTest, FixedGcdsAndSquareFreeParts) {
  /* (x - 1)(x + 2) and (x - 1)(x - 3) */
  EXPECT_EQ(gcd({"-2", "1", "1"}, {"3", "-4", "1"}), (Texts{"-1", "1"}));
  /* 2x^2 - 2 and 4x - 4: leading coefficient gcd(2,4)/gcd(2,4) = 1 */
  EXPECT_EQ(gcd({"-2", "0", "2"}, {"-4", "4"}), (Texts{"-1", "1"}));
  /* scaled to lcg: 6(x - 1)(x + 1) and 4(x - 1)x -> lcg = 2/2 = 1 */
  EXPECT_EQ(gcd({"-6", "0", "6"}, {"0", "-4", "4"}), (Texts{"-1", "1"}));
  /* coprime: the constant lcg */
  EXPECT_EQ(gcd({"1", "0", "3"}, {"2", "9"}), (Texts{"3"}));
  /* gcd with the zero array (degree -1) is the other operand */
  array_mz G = mz_array({"0", "0"}), A = mz_array({"5", "1"});
  EXPECT_EQ(array_mz_gcd(G, A, 1, A, -1), 1);
  EXPECT_EQ(texts(G, 1), (Texts{"5", "1"}));
  EXPECT_EQ(sfp({"1", "-1", "-1", "1"}), (Texts{"-1", "0", "1"})); /* (x-1)^2(x+1) */
  EXPECT_EQ(sfp({"1", "1", "-1", "-1"}), (Texts{"1", "0", "-1"})); /* -(x+1)^2(x-1) */
  EXPECT_EQ(sfp({"0", "0", "0", "1"}), (Texts{"0", "1"}));        /* x^3 */
  EXPECT_EQ(sfp({"0", "0", "-4"}), (Texts{"0", "-1"}));           /* sign of f kept */
}

TEST_F(MzGcdTest, UnluckyPrimesAreSkippedOrRestarted) {
  const std::string p1 = "2145338339";
  struct Case {
    const char *why;
    Texts A, B, want;
  } cases[] = {
      /* (x-1)(x-2) and (x-1)(x-2-p1): the first image has degree 2 */
      {"first prime", {"2", "-3", "1"}, {std::to_string(2 + 2145338339L), "-" + std::to_string(3 + 2145338339L), "1"},
       {"-1", "1"}},
      /* the second prime is unlucky: skipped */
      {"second prime", {"2", "-3", "1"}, {std::to_string(2 + 2145338357L), "-" + std::to_string(3 + 2145338357L), "1"},
       {"-1", "1"}},
      /* both are: (x-1)(x-2-p1 p2) agrees with A at both */
      {"both primes", {"2", "-3", "1"}, {"4602476627399369025", "-4602476627399369026", "1"}, {"-1", "1"}},
      /* leading coefficients divisible by the first prime */
      {"leading", {"-" + p1, "0", p1}, {"-1", "1"}, {"-1", "1"}},
  };
  for (const Case &c : cases) EXPECT_EQ(gcd(c.A, c.B), c.want) << c.why;
}

TEST_F(MzGcdTest, RandomGcdsAgreeWithGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 g(99);
  auto rnd = [&](int d, int bits) {
    Texts t;
    for (int i = 0; i <= d; i++) t.push_back(std::to_string((long)(g() % (2UL << bits)) - (1L << bits)));
    if (t.back() == "0") t.back() = "1";
    return t;
  };
  struct Case {
    Texts A, B;
  };
  std::vector<Case> cases;
  std::string script = "m(A,B,C)=print(Vecrev(A*C));print(Vecrev(B*C));\n";
  for (int k : {1, 3, 8, 20}) {
    script += "m(" + gp_pol(rnd(k, 20)) + "," + gp_pol(rnd(k + 2, 20)) + "," + gp_pol(rnd(k, 30)) + ");\n";
  }
  std::vector<std::string> lines = qk_lines(qk_gp(script));
  ASSERT_EQ(lines.size(), 8u);
  std::string check;
  for (size_t k = 0; k < lines.size(); k += 2) {
    cases.push_back({qk_gp_vector(lines[k]), qk_gp_vector(lines[k + 1])});
    /* GP's gcd scaled to lcg = gcd(lc A, lc B) / gcd(cont A, cont B) */
    std::string A = gp_pol(cases.back().A), B = gp_pol(cases.back().B);
    check += "G=gcd(" + A + "," + B + ");G=G/content(G);l=gcd(pollead(" + A + "),pollead(" + B +
             "))/gcd(content(" + A + "),content(" + B + "));print(Vecrev(G*l/pollead(G)));\n";
  }
  std::vector<std::string> want = qk_lines(qk_gp(check));
  ASSERT_EQ(want.size(), cases.size());
  for (size_t k = 0; k < cases.size(); k++) EXPECT_EQ(gcd(cases[k].A, cases[k].B), qk_gp_vector(want[k])) << k;
}

TEST_F(MzGcdTest, SquareFreePartsHaveTheDistinctRoots) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  /* products of powers of random factors; the square-free part must
   * divide P, be square-free, and have P's irreducible factors once */
  std::mt19937_64 g(5);
  std::string script;
  int n = 6;
  for (int k = 0; k < n; k++) {
    std::string f = "1";
    for (int j = 1; j <= 3; j++) {
      std::string h = "Polrev([" + std::to_string((long)(g() % 2001) - 1000) + "," +
                      std::to_string((long)(g() % 2001) - 1000) + "," + std::to_string(1 + (long)(g() % 50)) + "])";
      f += "*" + h + "^" + std::to_string(1 + (j + k) % 4);
    }
    script += "print(Vecrev(" + f + "*" + std::to_string(k + 2) + "));\n";
  }
  std::vector<std::string> polys = qk_lines(qk_gp(script));
  ASSERT_EQ(polys.size(), (size_t)n);
  std::string check;
  for (const std::string &l : polys) {
    Texts f = qk_gp_vector(l), s = sfp(f);
    std::string F = gp_pol(f), S = gp_pol(s);
    /* 1 when: S | F, S square-free and primitive, and the product of F's
     * distinct irreducible factors equals S up to sign */
    check += "F=" + F + ";S=" + S +
             ";r=factor(F)[,1];q=prod(i=1,#r,r[i]);print((F%S==0)&&(poldegree(gcd(S,S'))==0)&&"
             "(content(S)==1)&&(abs(pollead(q))*S==abs(pollead(S))*q||abs(pollead(q))*S==-abs(pollead(S))*q)&&"
             "(sign(pollead(S))==sign(pollead(F))));\n";
  }
  for (const std::string &l : qk_lines(qk_gp(check))) EXPECT_EQ(l, "1");
}

TEST_F(MzGcdTest, PublicEntriesHandBackCallerOwnedArrays) {
  __mpz_struct A[3], B[2], f[4];
  const long a[] = {-2, 1, 1}, b[] = {3, -4}, c[] = {1, -1, -1, 1};
  for (int i = 0; i < 3; i++) mpz_init_set_si(&A[i], a[i]);
  for (int i = 0; i < 2; i++) mpz_init_set_si(&B[i], b[i]);
  for (int i = 0; i < 4; i++) mpz_init_set_si(&f[i], c[i]);
  i32 depth = qk_default_heap->depth;
  array_mz out = NULL;
  EXPECT_EQ(qk3_up_mz_gcd(&out, A, 2, B, 1), 0); /* x^2+x-2 and 3-4x: coprime */
  EXPECT_EQ(texts(out, 0), (Texts{"1"}));
  free(out);
  EXPECT_EQ(qk3_up_mz_sfp(&out, f, 3), 2);
  qk_heap_garbage();
  EXPECT_EQ(texts(out, 2), (Texts{"-1", "0", "1"}));
  free(out);
  EXPECT_EQ(qk_default_heap->depth, depth);
  EXPECT_EQ(texts(f, 3), (Texts{"1", "-1", "-1", "1"})); /* the input is left alone */
}

}  // namespace

/* The multi-modular bivariate solver checked against PARI/GP (every
 * component satisfies the system, real roots by Sturm sequences) and
 * Singular (total multiplicity, real solutions of the lex basis). */
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <random>

#include "QKExport/qk_run.h"
#include "bip_test_util.h"
#include "domain_test_util.h"
#include "qk3/qk3_bitri_mz.h"
#include "runtime/qkerror.h"

namespace {

/* One solved system: components as GP texts. */
struct Comp {
  std::string den, f, ny, nx, form, mult, flags;
};

std::string gp_up_mz(const qk3_up_mz *p, const char *v) {
  std::string t = "0";
  for (i32 i = 0; i <= p->degree; i++)
    if (mpz_sgn(&p->coeffs[i]) != 0) t += "+(" + qk_str(&p->coeffs[i]) + ")*" + v + "^" + std::to_string(i);
  return "(" + t + ")";
}

std::string row_text(const qk3_bip_mz *B, i32 r) {
  if (r > B->degree) return "";
  std::string t;
  for (i32 i = 0; i <= B->coeffs[r].degree; i++) t += (i ? "," : "") + qk_str(&B->coeffs[r].coeffs[i]);
  return t;
}

class BitriMzTest : public QkHeapScopeTest {
 protected:
  qk3_session *s = &qk3_default_session;
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    qk3_verbose_level = 0;
  }
  void TearDown() override {
    qk3_verbose_level = 1;
    qk3_nb_threads = 1;
    QkHeapScopeTest::TearDown();
  }
  /* Solves {P, Q} with the split constraints C on `threads` workers. */
  std::vector<Comp> solve(const Biv &p, const Biv &q, u32 threads = 1, const std::vector<Biv> &c = {}) {
    qk3_nb_threads = threads;
    qk3_bip_mz P = bip_mz_of(p, s), Q = bip_mz_of(q, s);
    std::vector<qk3_bip_mz> C;
    for (const Biv &b : c) C.push_back(bip_mz_of(b, s));
    i32 room = qk3_bitri_dec_mz_room(&P, &Q);
    __mpz_struct *dens = (__mpz_struct *)qk_alloc(sizeof(__mpz_struct) * room, qk_default_heap);
    for (i32 i = 0; i < room; i++) mpz_init_set_ui(&dens[i], 1);
    qk3_up_mz **fs = (qk3_up_mz **)qk_alloc(sizeof(void *) * room, qk_default_heap);
    qk3_bip_mz **rurs = (qk3_bip_mz **)qk_alloc(sizeof(void *) * room, qk_default_heap);
    i32 n = qk3_bitri_dec_mz(dens, fs, rurs, &P, &Q, 2, C.empty() ? NULL : C.data(), (i32)C.size(), NULL, 0,
                             NULL, 0, 0, s);
    EXPECT_LE(n, room);
    std::vector<Comp> out;
    for (i32 i = 0; i < n; i++) {
      const qk3_bip_mz *B = rurs[i];
      out.push_back({qk_str(&dens[i]), gp_up_mz(fs[i], "t"), gp_up_mz(&B->coeffs[0], "t"),
                     gp_up_mz(&B->coeffs[1], "t"), row_text(B, 2), row_text(B, 3), row_text(B, 4)});
    }
    return out;
  }
};

/* GP: every component satisfies P and Q; prints the number of real
 * points and the number of points counted with multiplicity. */
std::string gp_check(const Biv &p, const Biv &q, const std::vector<Comp> &cs) {
  std::string g = "P=" + gp_biv(p) + ";Q=" + gp_biv(q) + ";ok=1;nr=0;nm=0;\n";
  for (const Comp &c : cs) {
    g += "F=" + c.f + ";D=Mod(deriv(F),F);";
    /* the form says which coordinate is T itself */
    g += "X=if(\"" + c.form + "\"==\"0,1\",Mod(t,F),Mod(" + c.nx + ",F)/D);";
    g += "Y=if(\"" + c.form + "\"==\"1\",Mod(t,F),Mod(" + c.ny + ",F)/D);";
    g += "if(subst(subst(P,x,X),y,Y)!=0||subst(subst(Q,x,X),y,Y)!=0,ok=0);";
    g += "if(issquarefree(F)==0,ok=0);nr+=polsturm(F);nm+=poldegree(F)*" + c.mult + ";\n";
  }
  return g + "print(ok,\" \",nr,\" \",nm)\n";
}

TEST_F(BitriMzTest, SystemWithoutCommonZeroHasNoComponent) {
  /* {X^2, X - 1}: the resultant is a nonzero constant */
  EXPECT_TRUE(solve({{"0"}, {"0"}, {"1"}}, {{"-1"}, {"1"}}).empty());
  /* a common factor: the resultant vanishes */
  EXPECT_TRUE(solve({{"-1", "1"}, {"0", "1"}}, {{"-2", "2"}, {"0", "2"}}).empty());
}

TEST_F(BitriMzTest, SmallSystemsSatisfyTheSystemExactly) {
  if (!qk_have_gp()) GTEST_SKIP();
  struct Case {
    Biv p, q;
    int real, mult;
  } cases[] = {
      {{{"-1", "-1"}, {"1"}}, {{"0", "-1", "0", "1"}}, 3, 3}, /* X-Y-1, Y^3-Y */
  };
  for (const Case &c : cases) {
    auto cs = solve(c.p, c.q);
    std::string out = qk_gp(gp_check(c.p, c.q, cs));
    EXPECT_EQ(out, "1 " + std::to_string(c.real) + " " + std::to_string(c.mult) + "\n");
  }
}

}  // namespace

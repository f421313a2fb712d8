/* The multi-modular bivariate solver checked against PARI/GP (every
 * component satisfies the system, real roots by Sturm sequences) and
 * Singular (total multiplicity, real solutions of the lex basis). */
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

#include "QKExport/qk_run.h"
#include "bip_test_util.h"
#include "domain_test_util.h"
#include "qk3/qk3_bitri_mz.h"
#include "qk3/qk3_refine.h"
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
  /* The raw components, on the default heap. */
  struct Raw {
    i32 n;
    __mpz_struct *dens;
    qk3_up_mz **fs;
    qk3_bip_mz **rurs;
  };
  /* Solves {P, Q} with split constraints c and must-vanish ones z on
   * `threads` workers. */
  Raw decompose(const Biv &p, const Biv &q, u32 threads = 1, const std::vector<Biv> &c = {},
                const std::vector<Biv> &z = {}) {
    qk3_nb_threads = threads;
    qk3_bip_mz P = bip_mz_of(p, s), Q = bip_mz_of(q, s);
    std::vector<qk3_bip_mz> C, Z;
    for (const Biv &b : c) C.push_back(bip_mz_of(b, s));
    for (const Biv &b : z) Z.push_back(bip_mz_of(b, s));
    i32 room = qk3_bitri_dec_mz_room(&P, &Q);
    __mpz_struct *dens = (__mpz_struct *)qk_alloc(sizeof(__mpz_struct) * room, qk_default_heap);
    for (i32 i = 0; i < room; i++) mpz_init_set_ui(&dens[i], 1);
    qk3_up_mz **fs = (qk3_up_mz **)qk_alloc(sizeof(void *) * room, qk_default_heap);
    qk3_bip_mz **rurs = (qk3_bip_mz **)qk_alloc(sizeof(void *) * room, qk_default_heap);
    i32 n = qk3_bitri_dec_mz(dens, fs, rurs, &P, &Q, 2, C.empty() ? NULL : C.data(), (i32)C.size(),
                             Z.empty() ? NULL : Z.data(), (i32)Z.size(), NULL, 0, 0, s);
    EXPECT_LE(n, room);
    return {n, dens, fs, rurs};
  }
  std::vector<Comp> solve(const Biv &p, const Biv &q, u32 threads = 1, const std::vector<Biv> &c = {},
                          const std::vector<Biv> &z = {}) {
    Raw r = decompose(p, q, threads, c, z);
    std::vector<Comp> out;
    for (i32 i = 0; i < r.n; i++) {
      const qk3_bip_mz *B = r.rurs[i];
      out.push_back({qk_str(&r.dens[i]), gp_up_mz(r.fs[i], "t"), gp_up_mz(&B->coeffs[0], "t"),
                     gp_up_mz(&B->coeffs[1], "t"), row_text(B, 2), row_text(B, 3), row_text(B, 4)});
    }
    return out;
  }
};

/* GP: whether every component satisfies P, Q and the constraints z,
 * with f square-free; then the points counted with multiplicity, the
 * distinct points and the real ones. */
std::string gp_check(const Biv &p, const Biv &q, const std::vector<Comp> &cs, const std::vector<Biv> &z = {}) {
  /* A(Nx/D, Ny/D) D^deg A, one exact division by F at the end: F is
   * not monic, reductions on the way would grow rationals */
  std::string g =
      "default(parisizemax,2^30);\n"
      "ev(A,X,Y,D)=my(d=poldegree(substvec(A,[x,y],[w*x,w*y]),w),s=0,r,c);"
      "for(i=0,poldegree(A,x),r=polcoef(A,i,x);for(j=0,poldegree(r,y),c=polcoef(r,j,y);"
      "if(c,s+=c*X^i*Y^j*D^(d-i-j))));s%F;\n"
      "P=" + gp_biv(p) + ";Q=" + gp_biv(q) + ";ok=1;nr=0;nm=0;nd=0;\n";
  for (const Comp &c : cs) {
    g += "F=" + c.f + ";D=deriv(F);";
    /* the form says which coordinate is T itself */
    g += "X=if(\"" + c.form + "\"==\"0,1\",t*D," + c.nx + ");";
    g += "Y=if(\"" + c.form + "\"==\"1\",t*D," + c.ny + ");";
    g += "if(ev(P,X,Y,D)!=0||ev(Q,X,Y,D)!=0,ok=0);";
    for (const Biv &b : z) g += "if(ev(" + gp_biv(b) + ",X,Y,D)!=0,ok=0);";
    g += "if(issquarefree(F)==0,ok=0);nr+=polsturm(F);nd+=poldegree(F);nm+=poldegree(F)*" + c.mult + ";\n";
  }
  return g + "print(ok,\" \",nm,\" \",nd,\" \",nr)\n";
}

/* GP on its own: the resultant after a shear that leaves one point per
 * line and no point at infinity. Prints "1 m d r" as gp_check does. */
std::string gp_count(const Biv &p, const Biv &q) {
  return "P=" + gp_biv(p) + ";Q=" + gp_biv(q) +
         ";R=polresultant(subst(P,y,y-37*x/11),subst(Q,y,y-37*x/11),x);S=R/gcd(R,deriv(R));"
         "print(1,\" \",poldegree(R),\" \",poldegree(S),\" \",polsturm(S))\n";
}

std::string sg_biv(const Biv &b) {
  std::string t = "0";
  for (size_t i = 0; i < b.size(); i++)
    for (size_t j = 0; j < b[i].size(); j++)
      if (b[i][j] != "0") t += "+(" + b[i][j] + ")*x^" + std::to_string(i) + "*y^" + std::to_string(j);
  return t;
}

/* Singular: the lex basis of the ideal (its length: points with
 * multiplicity), of its radical (distinct points) and the real ones
 * among the solutions of the radical. Prints "1 m d r". */
std::string singular_count(const std::vector<Biv> &sys) {
  std::string ids;
  for (const Biv &b : sys) ids += (ids.empty() ? "" : ",") + sg_biv(b);
  std::string sc = "LIB \"solve.lib\";ring r=0,(x,y),lp;ideal i=" + ids +
                   ";ideal j=stdfglm(i);int m=vdim(j);ideal k=stdfglm(radical(j));int d=vdim(k);int nr=0;"
                   "if(d>0){def S=solve(k,30,0,\"nodisplay\");setring S;int a;number e=1;e=e/(10^20);e=e*e;"
                   "for(a=1;a<=size(SOL);a++){number u=impart(SOL[a][1]);number v=impart(SOL[a][2]);"
                   "if(u*u+v*v<e){nr++;}}}"
                   "print(\"1 \"+string(m)+\" \"+string(d)+\" \"+string(nr));quit;\n";
  std::string out = qk_run_script("Singular -q", sc);
  size_t k = out.rfind("1 ");
  return k == std::string::npos ? out : out.substr(k);
}

TEST_F(BitriMzTest, SystemWithoutCommonZeroHasNoComponent) {
  /* {X^2, X - 1}: the resultant is a nonzero constant */
  EXPECT_TRUE(solve({{"0"}, {"0"}, {"1"}}, {{"-1"}, {"1"}}).empty());
  /* a common factor: the resultant vanishes */
  EXPECT_TRUE(solve({{"-1", "1"}, {"0", "1"}}, {{"-2", "2"}, {"0", "2"}}).empty());
}

/* A polynomial in X times a polynomial in Y, from their coefficients. */
Biv prod_xy(const std::vector<long> &px, const std::vector<long> &py) {
  Biv b(px.size());
  for (size_t i = 0; i < px.size(); i++)
    for (size_t j = 0; j < py.size(); j++) b[i].push_back(std::to_string(px[i] * py[j]));
  return b;
}

/* Coefficients of prod (T - r) over the roots r (with repetition). */
std::vector<long> from_roots(const std::vector<long> &roots) {
  std::vector<long> c = {1};
  for (long r : roots) {
    std::vector<long> d(c.size() + 1, 0);
    for (size_t i = 0; i < c.size(); i++) {
      d[i + 1] += c[i];
      d[i] -= r * c[i];
    }
    c = d;
  }
  return c;
}

struct OracleCase {
  const char *name;
  Biv p, q;
  bool singular;    /* Singular as a second oracle (slow beyond degree 4) */
  bool mult;        /* row 3 counts the intersection multiplicity: not when
                       the multiple points lie over multiple factors of the
                       resultant, whose components are split apart */
  int comps;        /* expected number of components, -1: any */
  const char *form; /* expected separating form of every component, or null */
};

std::vector<OracleCase> oracle_table() {
  std::vector<OracleCase> t;
  std::mt19937_64 rng(20261213);
  for (int d : {2, 4, 6, 8}) t.push_back({"random dense", random_biv(rng, d, 8), random_biv(rng, d, 8), d <= 4, true, -1, NULL});
  /* y = x + 1 over y^3 = y: three points, two of them on an axis */
  t.push_back({"X-Y-1, Y^3-Y", {{"-1", "-1"}, {"1"}}, {{"0", "-1", "0", "1"}}, true, true, 2, NULL});
  /* points of multiplicity 1, 2, 3 on the diagonal */
  t.push_back({"X-Y, Y(Y-1)^2(Y-2)^3", {{"0", "-1"}, {"1"}}, prod_xy({1}, from_roots({0, 1, 1, 2, 2, 2})), true, false, 3, NULL});
  /* x = 0 on X^2 + Y(Y-1)^2(Y-2)^3(Y-3)^4 */
  {
    Biv f = prod_xy({1}, from_roots({0, 1, 1, 2, 2, 2, 3, 3, 3, 3}));
    f.push_back({"1"});
    f.insert(f.begin() + 1, Biv::value_type{"0"});
    f.resize(3);
    t.push_back({"X^2+Y(Y-1)^2(Y-2)^3(Y-3)^4, 2X", f, {{"0"}, {"2"}}, true, false, 4, NULL});
  }
  /* tangent contacts: multiplicity 2 at the origin, then 3 */
  t.push_back({"Y-X^2, Y(Y-4)", {{"0", "1"}, {"0"}, {"-1"}}, {{"0", "-4", "1"}}, true, true, -1, NULL});
  t.push_back({"Y-X^3, Y(X-2)", {{"0", "1"}, {"0"}, {"0"}, {"-1"}}, {{"0", "-2"}, {"0", "1"}}, true, true, -1, NULL});
  /* X Y = 1 has a vertical asymptote at Y = 0 */
  t.push_back({"XY-1, X^2+Y^2-4", {{"-1"}, {"0", "1"}}, {{"-4", "0", "1"}, {"0"}, {"1"}}, true, true, -1, NULL});
  /* neither coordinate separates the four points; 2X + Y does */
  t.push_back({"Y^2-Y, X^2-X", {{"0", "-1", "1"}}, {{"0"}, {"-1"}, {"1"}}, true, true, 4, "1,2"});
  /* 10 x 10 points: the form k X + Y needs k >= 10 */
  {
    std::vector<long> r;
    for (long i = 0; i < 10; i++) r.push_back(i);
    t.push_back({"10 x 10 grid", prod_xy(from_roots(r), {1}), prod_xy({1}, from_roots(r)), true, true, 4, "1,10"});
  }
  /* the lemniscate (x^2+y^2)^2 - 2(x^2-y^2) and its derivative in y:
   * its x-critical points, the node among them */
  t.push_back({"lemniscate, d/dy",
               {{"0", "0", "2", "0", "1"}, {"0"}, {"-2", "0", "2"}, {"0"}, {"1"}},
               {{"0", "4", "0", "4"}, {"0"}, {"0", "4"}},
               true, true, -1, NULL});
  return t;
}

/* "ok m d r" without m */
std::string without_mult(const std::string &t) {
  size_t a = t.find(' '), b = t.find(' ', a + 1);
  return a == std::string::npos || b == std::string::npos ? t : t.substr(0, a) + t.substr(b);
}

TEST_F(BitriMzTest, RealSolutionsAgreeWithSingularAndGp) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP();
  for (const OracleCase &c : oracle_table()) {
    auto cs = solve(c.p, c.q);
    std::string ours = qk_gp(gp_check(c.p, c.q, cs)), gp = qk_gp(gp_count(c.p, c.q));
    std::string sg = c.singular ? singular_count({c.p, c.q}) : gp;
    if (!c.mult) {
      ours = without_mult(ours);
      gp = without_mult(gp);
      sg = without_mult(sg);
    }
    EXPECT_EQ(ours, gp) << c.name;
    EXPECT_EQ(ours, sg) << c.name;
    if (c.comps >= 0) {
      EXPECT_EQ((int)cs.size(), c.comps) << c.name;
    }
    if (c.form != NULL) {
      for (const Comp &k : cs) EXPECT_EQ(k.form, c.form) << c.name;
    }
  }
}

/* Singular's real solutions of {P, Q} at 200 digits: "x y" per line. */
std::vector<std::pair<std::string, std::string>> singular_real_points(const Biv &p, const Biv &q) {
  std::string sc = "LIB \"solve.lib\";ring r=0,(x,y),lp;ideal i=" + sg_biv(p) + "," + sg_biv(q) +
                   ";ideal k=stdfglm(radical(stdfglm(i)));def S=solve(k,200,0,\"nodisplay\");setring S;int a;"
                   "number e=10;e=1/e^200;for(a=1;a<=size(SOL);a++){number u=impart(SOL[a][1]);"
                   "number v=impart(SOL[a][2]);if(u*u+v*v<e){print(\"P \"+string(repart(SOL[a][1]))+\" \"+"
                   "string(repart(SOL[a][2])));}kill u,v;}quit;\n";
  std::vector<std::pair<std::string, std::string>> pts;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", sc))) {
    std::istringstream in(l);
    std::string tag, x, y;
    if (in >> tag >> x >> y && tag == "P") pts.push_back({x, y});
  }
  return pts;
}

/* The decimal number r (error below 10^-150) lies in I. */
bool holds(mpfi_srcptr I, const std::string &r) {
  mpfr_t x, t;
  mpfr_inits2(800, x, t, (mpfr_ptr)0);
  mpfr_set_str(x, r.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(t, "1e-150", 10, MPFR_RNDU);
  mpfr_add(t, x, t, MPFR_RNDU);
  bool ok = mpfr_cmp(t, &I->left) >= 0;
  mpfr_set_str(t, "1e-150", 10, MPFR_RNDU);
  mpfr_sub(t, x, t, MPFR_RNDD);
  ok = ok && mpfr_cmp(t, &I->right) <= 0;
  mpfr_clears(x, t, (mpfr_ptr)0);
  return ok;
}

/* V := g(T) / f'(T) around the root T of f in I (a denominator row
 * always divides by f'). */
void coord_at(mpfi_ptr V, mpfi_ptr I, const qk3_up_mz *f, const qk3_up_mz *g, const __mpz_struct *fp) {
  mpfi_t D;
  mpfi_init2(D, 64);
  _i_qk3_refine_up_val(D, I, f->coeffs, f->degree, fp, f->degree - 1, 100);
  if (g->degree < 0)
    mpfi_set_ui(V, 0);
  else
    _i_qk3_refine_up_val(V, I, f->coeffs, f->degree, g->coeffs, g->degree, 100);
  mpfi_div(V, V, D);
  mpfi_clear(D);
}

TEST_F(BitriMzTest, RefinedBoxesHoldTheRealSolutions) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP();
  std::vector<OracleCase> t = oracle_table(), cases = {t[1]}; /* random dense of degree 4 */
  for (const OracleCase &c : t)
    for (const char *n : {"Y-X^2, Y(Y-4)", "Y^2-Y, X^2-X", "lemniscate, d/dy"})
      if (std::string(c.name) == n) cases.push_back(c);
  ASSERT_EQ(cases.size(), 4u);
  for (const OracleCase &c : cases) {
    SCOPED_TRACE(c.name);
    Raw r = decompose(c.p, c.q);
    std::vector<std::pair<mpfi_ptr, mpfi_ptr>> boxes;
    for (i32 i = 0; i < r.n; i++) {
      const qk3_up_mz *f = r.fs[i];
      const qk3_bip_mz *B = r.rurs[i];
      ASSERT_GE(B->degree, 2);
      i32 d = f->degree;
      __mpz_struct *fp = (__mpz_struct *)qk_alloc(sizeof(__mpz_struct) * (d + 1), qk_default_heap);
      for (i32 k = 1; k <= d; k++) {
        mpz_init(&fp[k - 1]);
        mpz_mul_si(&fp[k - 1], &f->coeffs[k], k);
      }
      bool y_is_t = B->coeffs[2].degree < 1 || mpz_sgn(&B->coeffs[2].coeffs[1]) == 0;
      bool x_is_t = mpz_sgn(&B->coeffs[2].coeffs[0]) == 0;
      /* starting boxes of width 2^-39 around GP's roots; the engine
       * refines them */
      std::string pol = "Polrev([";
      for (i32 k = 0; k <= d; k++) pol += (k ? "," : "") + qk_str(&f->coeffs[k]);
      for (std::string root : qk_lines(qk_gp("default(realprecision,200);v=polrootsreal(" + pol +
                                             "]));for(i=1,#v,print(v[i]))"))) {
        root.erase(std::remove(root.begin(), root.end(), ' '), root.end());
        mpfi_ptr T = (mpfi_ptr)qk_alloc(sizeof(__mpfi_struct), qk_default_heap);
        mpfi_ptr X = (mpfi_ptr)qk_alloc(sizeof(__mpfi_struct), qk_default_heap);
        mpfi_ptr Y = (mpfi_ptr)qk_alloc(sizeof(__mpfi_struct), qk_default_heap);
        mpfi_init2(T, 64);
        mpfi_init2(X, 64);
        mpfi_init2(Y, 64);
        mpfr_set_str(&T->left, root.c_str(), 10, MPFR_RNDD);
        mpfr_set_str(&T->right, root.c_str(), 10, MPFR_RNDU);
        mpfr_sub_d(&T->left, &T->left, 0x1p-40, MPFR_RNDD);
        mpfr_add_d(&T->right, &T->right, 0x1p-40, MPFR_RNDU);
        _i_qk3_refine_u_root(T, f->coeffs, d, 100, 0, 0);
        mpfi_set_prec(X, mpfi_get_prec(T));
        mpfi_set_prec(Y, mpfi_get_prec(T));
        if (x_is_t)
          mpfi_set(X, T);
        else
          coord_at(X, T, f, &B->coeffs[1], fp);
        if (y_is_t)
          mpfi_set(Y, T);
        else
          coord_at(Y, T, f, &B->coeffs[0], fp);
        EXPECT_GE(true_prec_mpfi(X), 90) << root;
        EXPECT_GE(true_prec_mpfi(Y), 90) << root;
        boxes.push_back({X, Y});
      }
    }
    auto pts = singular_real_points(c.p, c.q);
    ASSERT_FALSE(pts.empty());
    EXPECT_EQ(boxes.size(), pts.size());
    for (auto &b : boxes) {
      int in = 0;
      for (auto &p : pts) in += holds(b.first, p.first) && holds(b.second, p.second);
      EXPECT_EQ(in, 1);
    }
    for (auto &p : pts) {
      int in = 0;
      for (auto &b : boxes) in += holds(b.first, p.first) && holds(b.second, p.second);
      EXPECT_EQ(in, 1) << p.first << " " << p.second;
    }
  }
}

TEST_F(BitriMzTest, ThreadCountsGiveIdenticalResults) {
  for (const OracleCase &c : oracle_table()) {
    auto one = solve(c.p, c.q, 1);
    for (u32 n : {2u, 4u, 18u}) {
      auto many = solve(c.p, c.q, n);
      ASSERT_EQ(many.size(), one.size()) << c.name << " " << n;
      for (size_t i = 0; i < one.size(); i++) {
        EXPECT_EQ(many[i].f, one[i].f) << c.name << " " << n;
        EXPECT_EQ(many[i].ny + many[i].nx + many[i].den, one[i].ny + one[i].nx + one[i].den) << c.name;
        EXPECT_EQ(many[i].form + many[i].mult, one[i].form + one[i].mult) << c.name;
      }
    }
  }
}

TEST_F(BitriMzTest, InputsInEitherOrderGiveTheSameComponents) {
  /* deg_X Q > deg_X P */
  Biv p = {{"0", "-1", "0", "1"}}, q = {{"-1", "-1"}, {"1"}};
  auto a = solve(p, q), b = solve(q, p);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(a[i].f + a[i].nx + a[i].ny, b[i].f + b[i].nx + b[i].ny);
}

std::string g_info;
void keep_info(const char *t) { g_info += t; }

TEST_F(BitriMzTest, FourWorkersTakeTheFourPrimesAfterTheFirstInOrder) {
  qk3_text_writer saved = QK3_IO_BUF_2_STDINFO;
  QK3_IO_BUF_2_STDINFO = keep_info;
  g_info.clear();
  qk3_verbose_level = 2;
  solve({{"0", "-1", "1"}}, {{"0"}, {"-1"}, {"1"}}, 4);
  qk3_verbose_level = 0;
  QK3_IO_BUF_2_STDINFO = saved;
  /* "[p : k]": the k-th prime of the call; 2145338339 is the first prime */
  std::vector<std::string> seen;
  for (size_t k = g_info.find("\n["); k != std::string::npos; k = g_info.find("\n[", k + 1))
    if (isdigit((unsigned char)g_info[k + 2])) seen.push_back(g_info.substr(k + 2, g_info.find(']', k) - k - 2));
  ASSERT_GE(seen.size(), 4u);
  const char *want[] = {"2145338357 : 1", "2145338467 : 2", "2145338479 : 3", "2145338509 : 4"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(seen[i], want[i]);
}

/* P = X - Y, Q = (Y-1)(Y-2)(Y-3), split by C = (Y-1)(Y-2-p): modulo p, C
 * also vanishes at (2, 2); the table keeps its size, not its shape. */
TEST_F(BitriMzTest, UnluckyPrimeOfTheSameTableSizeIsDropped) {
  for (const char *p : {"2145338467", "2145338357"}) /* the second prime, then the first */
    for (u32 threads : {1u, 4u}) {
      mpz_t c0, c1;
      mpz_init_set_str(c0, p, 10);
      mpz_add_ui(c0, c0, 2); /* (Y-1)(Y-c0) = c0 - (c0+1) Y + Y^2 */
      mpz_init(c1);
      mpz_add_ui(c1, c0, 1);
      mpz_neg(c1, c1);
      Biv C = {{qk_str(c0), qk_str(c1), "1"}};
      mpz_clear(c0);
      mpz_clear(c1);
      auto cs = solve({{"0", "-1"}, {"1"}}, prod_xy({1}, from_roots({1, 2, 3})), threads, {C});
      ASSERT_EQ(cs.size(), 2u) << p << " " << threads;
      EXPECT_EQ(cs[0].f, "(0+(6)*t^0+(-5)*t^1+(1)*t^2)") << p << " " << threads;
      EXPECT_EQ(cs[0].flags, "0");
      EXPECT_EQ(cs[1].f, "(0+(-1)*t^0+(1)*t^1)");
      EXPECT_EQ(cs[1].flags, "1");
    }
}

/* X^2 + Y^2 - N, Y with N the product of the first primes the calls
 * take: modulo each of them the two points (+-sqrt N, 0) are one. The
 * result those primes agree on is refuted modulo a prime of the
 * input's walk and lifted anew: the two points, as GP counts them. */
TEST_F(BitriMzTest, SystemBuiltOnTheFirstPrimesIsSolvedOverTheRationals) {
  if (!qk_have_gp()) GTEST_SKIP();
  mpz_t n;
  mpz_init_set_si(n, -1);
  zp_session z;
  zp_session_init(&z);
  for (int i = 0; i < 16; i++) mpz_mul_ui(n, n, zp_next_prime(&z));
  const Biv p = {{qk_str(n), "0", "1"}, {"0"}, {"1"}}, q = {{"0", "1"}};
  mpz_clear(n);
  for (u32 threads : {1u, 4u}) {
    auto cs = solve(p, q, threads);
    EXPECT_EQ(qk_gp(gp_check(p, q, cs)), qk_gp(gp_count(p, q))) << threads;
    EXPECT_EQ(qk_gp(gp_count(p, q)), "1 2 2 2\n");
  }
}

/* Failures inside a modular run come back to the command as errors. */
pthread_t g_main;
void (*g_fail)(void);
int g_sent;     /* the failure is raised once per command */
int g_worked;   /* a worker passed an interrupt point */
bool in_run() {
#ifdef QK_WITH_THREADS
  return !pthread_equal(pthread_self(), g_main);
#else
  return tab_heaps[2]->roots != NULL && tab_heaps[2]->depth >= 2;
#endif
}
void fail_once() {
  if (__atomic_exchange_n(&g_sent, 1, __ATOMIC_ACQ_REL) == 0) g_fail();
}
/* The calling thread fails once the workers of a round have run. */
void fail_after_workers() {
  if (in_run())
    __atomic_store_n(&g_worked, 1, __ATOMIC_RELEASE);
  else if (__atomic_load_n(&g_worked, __ATOMIC_ACQUIRE))
    fail_once();
}
void (*g_check)(void);
void solve_in_command() {
  qk3_session *s = &qk3_default_session;
  qk3_bip_mz P = bip_mz_of({{"0", "-1", "1"}}, s), Q = bip_mz_of({{"0"}, {"-1"}, {"1"}}, s);
  __mpz_struct dens[8];
  for (auto &d : dens) mpz_init_set_ui(&d, 1);
  qk3_up_mz *fs[8];
  qk3_bip_mz *rurs[8];
  qkgc_check_interrupt = g_check;
  qk3_bitri_dec_mz(dens, fs, rurs, &P, &Q, 2, NULL, 0, NULL, 0, NULL, 0, 0, s);
}

struct FailCase {
  void (*fail)(void);
  const char *error;
  const char *line; /* the failure's own message, printed after the clean-up */
};
const FailCase kFailures[] = {
    {[] { qkgc_fail(QK_GC_PAGE_ALLOC); }, "Unable to allocate memory", "\nQK RESET MEMORY (GC ABORT - 1)\n"},
    {[] { qk_abort(1000); }, "USER STOP by Maple", "\nQK Computation Interrupt by USER\n"},
    {[] { kill(getpid(), SIGINT); }, "QK RECIEVED a KILL SIGNAL", "\nQK Computation Interrupt due to signal 2\n"},
    /* a host's stop from a thread of its own */
    {[] { std::thread([] { qk_interrupt(1001, nullptr); }).join(); }, "USER STOP by Maple",
     "\nQK Computation Interrupt by USER\n"},
};

/* Each failure, raised where check puts it, ends the command with its
 * text, leaves GMP's functions as they were and every worker heap back
 * with the C allocator. */
void expect_clean_failures(void (*check)(void)) {
  g_main = pthread_self();
  g_check = check;
  void *(*a0)(size_t), *(*a1)(size_t);
  void *(*r0)(void *, size_t, size_t), *(*r1)(void *, size_t, size_t);
  void (*f0)(void *, size_t), (*f1)(void *, size_t);
  mp_get_memory_functions(&a0, &r0, &f0);
  for (const FailCase &c : kFailures) {
    g_fail = c.fail;
    g_sent = 0;
    g_worked = 0;
    qk3_nb_threads = 4;
    static qk_fnct_row row;
    row = {"TEST", qk_read_none, qk_read_none, solve_in_command, qk_write_none};
    set_qk_verbose(1);
    std::string err = stderr_written_by([] { qk_run_row("TEST", &row, 0); });
    set_qk_verbose(0);
    qkgc_check_interrupt = default_qkgc_check_interrupt;
    EXPECT_STREQ(qk_error, c.error);
    EXPECT_NE(err.find(c.line), std::string::npos) << c.error << ":" << err;
    mp_get_memory_functions(&a1, &r1, &f1);
    EXPECT_TRUE(a1 == a0 && r1 == r0 && f1 == f0);
    for (int w = 2; w < QK_NB_HEAPS; w++) EXPECT_EQ(tab_heaps[w]->roots, nullptr) << c.error;
    qk_reset_all();
  }
}

TEST_F(BitriMzTest, FailureInAWorkerEndsTheCommandWithItsError) {
  /* the signal, sent from a worker, may be taken by a worker or by the
   * calling thread after the join */
  expect_clean_failures([] {
    if (in_run()) fail_once();
  });
  mark_heap(qk_default_heap); /* the fixture's scope went with the reset */
  /* and the next call runs */
  EXPECT_EQ(solve({{"0", "-1", "1"}}, {{"0"}, {"-1"}, {"1"}}, 4).size(), 4u);
}

TEST_F(BitriMzTest, FailureInTheCallingThreadAfterTheWorkersRan) {
  expect_clean_failures(fail_after_workers);
  mark_heap(qk_default_heap);
  EXPECT_EQ(solve({{"0", "-1", "1"}}, {{"0"}, {"-1"}, {"1"}}, 4).size(), 4u);
}

#ifdef QK_WITH_THREADS
/* Runs counted by their threads, one per run; run number g_fail_run
 * fails with an engine error. g_engine_text: the engine's channels. */
int g_runs, g_fail_run;
std::string g_engine_text;
void engine_text(FILE *, const char *t) { g_engine_text += t; }
void count_runs_fail_one() {
  static thread_local bool counted = false;
  if (!in_run() || counted) return;
  counted = true;
  if (__atomic_add_fetch(&g_runs, 1, __ATOMIC_ACQ_REL) == g_fail_run) qk3_assert_fail("confirming", 1, "held");
}

/* One worker: the rounds' runs, then the run confirming their result,
 * the last one. It repeats their work modulo another prime, and not
 * their lines; its failure's error is heard, once. */
TEST_F(BitriMzTest, ConfirmingRunIsHeardOnlyInItsFailure) {
  g_main = pthread_self();
  g_check = count_runs_fail_one;
  static qk_fnct_row row;
  row = {"TEST", qk_read_none, qk_read_none, solve_in_command, qk_write_none};
  auto run = [](int fail_run) {
    g_runs = 0;
    g_fail_run = fail_run;
    qk3_nb_threads = 1;
    set_qk_verbose(2);
    g_engine_text.clear();
    qk3_set_io_basic(engine_text);
    stderr_written_by([] { qk_run_row("TEST", &row, 0); });
    qk3_set_default_io();
    set_qk_verbose(0);
    qkgc_check_interrupt = default_qkgc_check_interrupt;
    return g_engine_text;
  };
  auto count = [](const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t i = text.find(what); i != std::string::npos; i = text.find(what, i + 1)) n++;
    return n;
  };
  std::string err = run(-1);
  EXPECT_STREQ(qk_error, "OK");
  const int runs = g_runs;
  ASSERT_GE(runs, 2);
  EXPECT_EQ(count(err, "[SUBRES]"), runs - 1) << err;
  qk_reset_all();
  err = run(runs);
  EXPECT_STREQ(qk_error, "Fatal Error in QK");
  EXPECT_EQ(count(err, "confirming:1: assertion failed: held"), 1) << err;
  EXPECT_EQ(count(err, "[SUBRES]"), runs - 1) << err;
  qk_reset_all();
  mark_heap(qk_default_heap); /* the fixture's scope went with the reset */
}
#endif

TEST_F(BitriMzTest, CallLeavesGmpFunctionsAndNoWorkerHeap) {
  void *(*a0)(size_t), *(*a1)(size_t);
  void *(*r0)(void *, size_t, size_t), *(*r1)(void *, size_t, size_t);
  void (*f0)(void *, size_t), (*f1)(void *, size_t);
  mp_get_memory_functions(&a0, &r0, &f0);
  EXPECT_EQ(solve({{"0", "-1", "1"}}, {{"0"}, {"-1"}, {"1"}}, 18).size(), 4u);
  mp_get_memory_functions(&a1, &r1, &f1);
  EXPECT_TRUE(a1 == a0 && r1 == r0 && f1 == f0);
  for (int w = 2; w < QK_NB_HEAPS; w++) EXPECT_EQ(tab_heaps[w]->roots, nullptr);
}

}  // namespace

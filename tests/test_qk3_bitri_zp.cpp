/* Arithmetic modulo a triangular set {U(Y), B(X, Y)} checked against
 * GP's normal forms, and the RUR of components built from known points
 * checked at those points. */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "domain_test_util.h"
#include "qk3/qk3_bitri_zp.h"

namespace {

const u32 P = QK3_FIRST_PRIME;
typedef std::vector<u64> Pol; /* ascending degree, residues */

class BitriTest : public QkHeapScopeTest {
 protected:
  zp_session zs;
  qk3_session *s = &qk3_default_session;
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    qk3_verbose_level = 0;
    zp_set_prime(P, &zs);
  }
  void TearDown() override {
    qk3_verbose_level = 1;
    QkHeapScopeTest::TearDown();
  }
  qk3_up_zp *up(const Pol &c, i32 room) {
    qk3_up_zp *r = (qk3_up_zp *)qk_alloc(sizeof(qk3_up_zp), qk_default_heap);
    qk3_up_zp_init2(r, &zs, room, s);
    r->degree = -1;
    for (size_t i = 0; i < c.size(); i++) {
      r->coeffs[i] = (u32)(c[i] % P);
      if (r->coeffs[i]) r->degree = (i32)i;
    }
    return r;
  }
  qk3_bip_zp *bip(const std::vector<Pol> &rows, i32 nrows, i32 room) {
    qk3_bip_zp *B = (qk3_bip_zp *)qk_alloc(sizeof(qk3_bip_zp), qk_default_heap);
    qk3_bip_zp_init2(B, &zs, nrows, room, s);
    for (size_t i = 0; i < rows.size(); i++) {
      qk3_up_zp *r = up(rows[i], room);
      qk3_up_zp_set(&B->coeffs[i], r);
      if (r->degree >= 0) B->degree = (i32)i;
    }
    return B;
  }
};

u64 mulm(u64 a, u64 b) { return (u64)((unsigned __int128)a * b % P); }
u64 powm(u64 a, u64 e) {
  u64 r = 1;
  for (; e; e >>= 1, a = mulm(a, a))
    if (e & 1) r = mulm(r, a);
  return r;
}
u64 invm(u64 a) { return powm(a, P - 2); }
Pol pmul(const Pol &a, const Pol &b) {
  Pol r(a.size() + b.size() - 1, 0);
  for (size_t i = 0; i < a.size(); i++)
    for (size_t j = 0; j < b.size(); j++) r[i + j] = (r[i + j] + mulm(a[i], b[j])) % P;
  return r;
}
Pol linear(u64 root) { return {(P - root % P) % P, 1}; }
u64 eval_up(const qk3_up_zp *a, u64 x) {
  u64 r = 0;
  for (i32 i = a->degree; i >= 0; i--) r = (mulm(r, x) + a->coeffs[i]) % P;
  return r;
}

std::string gp_up(const qk3_up_zp *a, const char *v) {
  std::string t = "0";
  for (i32 i = 0; i <= a->degree; i++) t += "+" + std::to_string(a->coeffs[i]) + "*" + v + "^" + std::to_string(i);
  return t;
}
std::string gp_bip(const qk3_bip_zp *A) {
  std::string t = "0";
  for (i32 i = 0; i <= A->degree; i++) t += "+(" + gp_up(&A->coeffs[i], "y") + ")*x^" + std::to_string(i);
  return t;
}
/* Coefficients of X^i Y^j, i < dx, j < dy, row by row. */
std::string flat(const qk3_bip_zp *A, i32 dx, i32 dy) {
  std::string t;
  for (i32 i = 0; i < dx; i++)
    for (i32 j = 0; j < dy; j++) t += (t.empty() ? "" : ",") + std::to_string(qk3_bip_zp_get_bicoeff(A, i, j));
  return t;
}
std::string flat_up(const qk3_up_zp *a, i32 n) {
  std::string t;
  for (i32 j = 0; j < n; j++) t += (t.empty() ? "" : ",") + std::to_string(j <= a->degree ? a->coeffs[j] : 0);
  return t;
}

TEST_F(BitriTest, ProductsAndSubstitutionsAgreeWithGpNormalForms) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 rng(11);
  auto rnd = [&]() { return (u64)(rng() % P); };
  struct Shape {
    i32 dx, dy;
  } shapes[] = {{1, 1}, {1, 4}, {3, 1}, {2, 3}, {4, 5}};
  for (const Shape &sh : shapes) {
    SCOPED_TRACE(std::to_string(sh.dx) + "x" + std::to_string(sh.dy));
    i32 room = sh.dy + 2;
    Pol u(sh.dy + 1);
    for (auto &c : u) c = rnd();
    u[sh.dy] = 1;
    qk3_up_zp *U = up(u, room);
    std::vector<Pol> brows(sh.dx + 1), arows(sh.dx);
    for (i32 i = 0; i < sh.dx; i++) {
      brows[i].resize(sh.dy);
      arows[i].resize(sh.dy);
      for (i32 j = 0; j < sh.dy; j++) brows[i][j] = rnd(), arows[i][j] = rnd();
    }
    brows[sh.dx] = {1};
    qk3_bip_zp *B = bip(brows, sh.dx + 2, room);
    qk3_bip_zp *A = bip(arows, sh.dx + 2, room), *A2 = bip(arows, sh.dx + 2, room);
    std::string head = "p=" + std::to_string(P) + ";U=(" + gp_up(U, "y") + ")*Mod(1,p);B=(" + gp_bip(B) +
                       ")*Mod(1,p);A=(" + gp_bip(A) + ")*Mod(1,p);dx=" + std::to_string(sh.dx) +
                       ";dy=" + std::to_string(sh.dy) + ";" +
                       "nf(Q)=my(r=Q%B,v=[]);for(i=0,dx-1,v=concat(v,Vecrev(lift(polcoeff(r,i,x)%U),dy)));v;\n"
                       "pr(v)=my(s=\"\");for(i=1,#v,s=concat(s,concat(if(i>1,\",\",\"\"),Str(v[i]))));print(s);\n";
    /* a(Y) and a(T), b(T) reduced modulo U */
    Pol av(sh.dy + 3), bv(sh.dy);
    for (auto &c : av) c = rnd();
    for (auto &c : bv) c = rnd();
    qk3_up_zp *a = up(av, (i32)av.size() + room), *b = up(bv, room), *at = up(bv, room);
    std::string gp_a = gp_up(a, "y"), gp_b = gp_up(b, "y");
    std::vector<std::string> want = qk_lines(qk_gp(
        head + "pr(nf(x*A));pr(nf(y*A));pr(Vecrev(lift(subst(" + gp_a + ",y," + gp_b + ")*Mod(1,p)%U),dy));" +
        "pr(Vecrev(lift(subst(A,x," + gp_b + ")%U),dy));"));
    ASSERT_EQ(want.size(), 4u) << head;
    /* the same product reduced through a table of the powers Y^k mod U */
    i32 nt = 2 * sh.dy + 1;
    qk3_bip_zp *table = (qk3_bip_zp *)qk_alloc(nt * sizeof(qk3_bip_zp), qk_default_heap);
    for (i32 k = 0; k < nt; k++) {
      Pol yk(k + 1, 0);
      yk[k] = 1;
      qk3_up_zp *r = up(yk, nt + 1);
      if (k >= sh.dy) qk3_up_zp_dmod(r, U, s);
      table[k] = *bip({}, 1, nt + 1);
      qk3_bip_zp_set_coeff(&table[k], 0, r);
    }
    qk3_bip_zp *At = shift_x(A, s);
    reduce_x_simple(At, B, U, table, s);
    EXPECT_EQ(flat(At, sh.dx, sh.dy), want[0]);
    dshift_x_reduce(A, B, U, NULL, s);
    EXPECT_EQ(flat(A, sh.dx, sh.dy), want[0]);
    dshift_y_reduce(A2, U, s);
    EXPECT_EQ(flat(A2, sh.dx, sh.dy), want[1]);
    qk3_up_zp_dsubs_var_by_pol_modp(a, b, U, s);
    EXPECT_EQ(flat_up(a, sh.dy), want[2]);
    qk3_bip_zp *A3 = bip(arows, sh.dx + 2, room);
    qk3_bip_zp_dsubs_mainvar_by_pol_modp(A3, at, U, s);
    EXPECT_LE(A3->degree, 0);
    EXPECT_EQ(flat_up(&A3->coeffs[0], sh.dy), want[3]);
  }
}

TEST_F(BitriTest, EdgeCasesOfReductionAndSubstitution) {
  /* deg_X B = 1: X reduces to minus row 0 of B */
  qk3_up_zp *U = up({5, 0, 1}, 4);
  qk3_bip_zp *B = bip({{7, 3}, {1}}, 3, 4), *A = bip({{1}}, 3, 4);
  dshift_x_reduce(A, B, U, NULL, s);
  EXPECT_EQ(A->degree, 0);
  EXPECT_EQ(flat(A, 1, 2), std::to_string(P - 7) + "," + std::to_string(P - 3));
  /* deg U = 1: Y reduces to minus the constant of U */
  qk3_up_zp *U1 = up({9, 1}, 3);
  qk3_bip_zp *Y = bip({{1}}, 3, 3);
  dshift_y_reduce(Y, U1, s);
  EXPECT_EQ(flat(Y, 1, 1), std::to_string(P - 9));
  /* the zero polynomial for Y leaves the constant coefficient */
  qk3_up_zp *a = up({4, 5, 6}, 4), *zero = up({}, 4);
  qk3_up_zp_dsubs_var_by_pol_modp(a, zero, U, s);
  EXPECT_EQ(a->degree, 0);
  EXPECT_EQ(a->coeffs[0], 4u);
  qk3_up_zp *a0 = up({0, 5, 6}, 4);
  qk3_up_zp_dsubs_var_by_pol_modp(a0, zero, U, s);
  EXPECT_EQ(a0->degree, -1);
  /* the zero polynomial for X leaves row 0 reduced modulo U: 3 + y^2 = -2 */
  qk3_bip_zp *C = bip({{3, 0, 1}, {1, 1}}, 3, 4);
  qk3_bip_zp_dsubs_mainvar_by_pol_modp(C, zero, U, s);
  EXPECT_EQ(C->degree, 0);
  EXPECT_EQ(flat(C, 1, 2), std::to_string(P - 2) + ",0");
  /* a result that vanishes: X - y at X = y */
  qk3_bip_zp *E = bip({{0, P - 1}, {1}}, 3, 4);
  qk3_up_zp *t = up({0, 1}, 4);
  qk3_bip_zp_dsubs_mainvar_by_pol_modp(E, t, U, s);
  EXPECT_EQ(E->degree, -1);
  EXPECT_EQ(maxdegy(E), -1);
  EXPECT_EQ(qk3_bip_zp_get_bicoeff(B, 0, 1), 3u);
  EXPECT_EQ(qk3_bip_zp_get_bicoeff(B, 2, 0), 0u);
}

/* A component of known points: U the product of Y - y over the distinct
 * y, B monic in X interpolating the product of X - x over the points
 * above each y (each point repeated by its multiplicity). */
struct Pt {
  u64 x, y;
};

TEST_F(BitriTest, RurOfComponentsHoldsTheirPoints) {
  struct Case {
    const char *why;
    std::vector<Pt> pts; /* repeated for multiplicity */
    i32 sepx, sepy, mult; /* expected form; mult: row 3 when known (Y form) */
  } cases[] = {
      {"shape position", {{3, 1}, {5, 2}, {7, 4}}, 0, 1, 1},
      {"two points over one y: X separates", {{1, 0}, {2, 0}}, 1, 0, 0},
      {"double points over distinct y: Y separates", {{1, 0}, {1, 0}, {3, 1}, {3, 1}}, 0, 1, 2},
      {"unit square: 2X+Y", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2, 1, 0},
      {"mixed multiplicities: X separates", {{1, 0}, {1, 0}, {2, 1}, {3, 1}}, 1, 0, 0},
      {"10 x 10 grid: the search goes past k = 9", {}, 10, 1, 0},
  };
  for (i32 i = 0; i < 10; i++)
    for (i32 j = 0; j < 10; j++) cases[5].pts.push_back({(u64)i, (u64)j});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<u64> ys;
    for (const Pt &p : c.pts)
      if (std::find(ys.begin(), ys.end(), p.y) == ys.end()) ys.push_back(p.y);
    Pol u = {1};
    for (u64 y : ys) u = pmul(u, linear(y));
    i32 dy = (i32)ys.size(), D = (i32)c.pts.size(), dx = D / dy;
    std::vector<Pol> rows(dx + 1, Pol(dy, 0));
    for (u64 yl : ys) {
      Pol fiber = {1}, L = {1};
      for (const Pt &p : c.pts)
        if (p.y == yl) fiber = pmul(fiber, linear(p.x));
      u64 den = 1;
      for (u64 ym : ys)
        if (ym != yl) L = pmul(L, linear(ym)), den = mulm(den, (yl + P - ym) % P);
      u64 iden = invm(den);
      for (i32 i = 0; i <= dx; i++)
        for (i32 j = 0; j < (i32)L.size(); j++) rows[i][j] = (rows[i][j] + mulm(mulm(fiber[i], L[j]), iden)) % P;
    }
    i32 room = D + 1 > dy + 1 ? D + 1 : dy + 1;
    qk3_up_zp *U = up(u, room);
    qk3_bip_zp *B = bip(rows, dx + 1 > 5 ? dx + 1 : 5, room);
    ASSERT_EQ(B->degree, dx);
    /* the trace table by the direct walk and by the table of monomials */
    mark_heap(qk_default_heap);
    qk3_trace_table direct = compute_traces_direct_zp(dx, dy, U, B, s);
    qk3_trace_table via = compute_traces_zp(dx, dy, compute_table_zp(U, B, s), &zs, s);
    EXPECT_EQ(direct[0][0], (u32)D);
    for (i32 i = 0; i < dx; i++)
      for (i32 j = 0; j < dy; j++) EXPECT_EQ(direct[i][j], via[i][j]) << i << "," << j;
    /* reducing by the table keeps the values at the points; the in-place
     * variant adds the reduced forms of the high monomials to P */
    qk3_bip_zp **table = compute_table_zp(U, B, s);
    struct Term { i32 i, j; u64 c; };
    const Term terms[] = {{dx, dy, 5}, {dx, 0, 7}, {0, dy, 3}, {1, 0, 2}, {0, 0, 1}};
    std::vector<Pol> prow(dx + 1, Pol(dy + 1, 0));
    for (const Term &t : terms) prow[t.i][t.j] = (prow[t.i][t.j] + t.c) % P;
    qk3_bip_zp *R = reduce_pol_table_zp(bip(prow, dx + 1, dy + 1), table, dx, dy, s);
    qk3_bip_zp *Q = bip(prow, dx + 1 > 5 ? dx + 1 : 5, room);
    reduce_pol_table_zp_bug(Q, table, dx, dy);
    auto value = [](const qk3_bip_zp *A, u64 x, u64 y) {
      u64 v = 0;
      for (i32 i = A->degree; i >= 0; i--) v = (mulm(v, x) + eval_up(&A->coeffs[i], y)) % P;
      return v;
    };
    for (const Pt &pt : c.pts) {
      u64 x = pt.x % P, y = pt.y % P, all = 0, high = 0;
      for (const Term &t : terms) {
        u64 m = mulm(t.c, mulm(powm(x, t.i), powm(y, t.j)));
        all = (all + m) % P;
        if (t.i >= dx || t.j >= dy) high = (high + m) % P;
      }
      EXPECT_EQ(value(R, x, y), all);
      EXPECT_EQ(value(Q, x, y), (all + high) % P);
    }
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);

    qk3_bitri_2_zp_rurlex(B, U, s);
    qk_heap_garbage();
    u32 sepy = B->coeffs[2].coeffs[0], sepx = B->coeffs[2].degree >= 1 ? B->coeffs[2].coeffs[1] : 0;
    EXPECT_EQ((i32)sepx, c.sepx);
    EXPECT_EQ((i32)sepy, c.sepy);
    if (c.mult) {
      EXPECT_EQ(B->degree, 3);
      EXPECT_EQ((i32)B->coeffs[3].coeffs[0], c.mult);
    } else {
      /* chi: the product of T - t over the points, with multiplicity */
      Pol chi = {1};
      for (const Pt &p : c.pts) chi = pmul(chi, linear((mulm(sepx, p.x) + mulm(sepy, p.y)) % P));
      EXPECT_EQ(flat_up(U, D + 1), flat_up(up(chi, D + 1), D + 1));
    }
    for (const Pt &p : c.pts) {
      u64 t = (mulm(sepx, p.x) + mulm(sepy, p.y)) % P;
      u64 y = sepx == 0 ? t : eval_up(&B->coeffs[0], t);
      u64 x = (sepx != 0 && sepy == 0) ? t : eval_up(&B->coeffs[1], t);
      EXPECT_EQ(x, p.x % P);
      EXPECT_EQ(y, p.y % P);
      EXPECT_EQ(eval_up(U, t), 0u);
    }
  }
}

TEST_F(BitriTest, ImposedFormIsUsedAsGiven) {
  /* the unit square with the form 3X + Y imposed */
  std::vector<Pt> pts = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  qk3_up_zp *U = up({0, P - 1, 1}, 5);
  qk3_bip_zp *B = bip({{0}, {P - 1}, {1}}, 5, 5);
  qk3_bitri_2_zp_rurlex_force_sep(B, U, 3, 1, s);
  EXPECT_EQ(B->coeffs[2].coeffs[0], 1u);
  EXPECT_EQ(B->coeffs[2].coeffs[1], 3u);
  for (const Pt &p : pts) {
    u64 t = (3 * p.x + p.y) % P;
    EXPECT_EQ(eval_up(U, t), 0u);
    EXPECT_EQ(eval_up(&B->coeffs[1], t), p.x);
    EXPECT_EQ(eval_up(&B->coeffs[0], t), p.y);
  }
  /* the form X imposed on two points over one y: row 1 is 0, x = T */
  qk3_up_zp *U2 = up({0, 1}, 3);
  qk3_bip_zp *B2 = bip({{2}, {P - 3}, {1}}, 5, 3);
  qk3_bitri_2_zp_rurlex_force_sep(B2, U2, 1, 0, s);
  EXPECT_EQ(B2->coeffs[1].degree, -1);
  for (u64 x : {1, 2}) {
    EXPECT_EQ(eval_up(U2, x), 0u);
    EXPECT_EQ(eval_up(&B2->coeffs[0], x), 0u);
  }
}

}  // namespace

namespace {

/* A bivariate from its integer coefficients c[i][j] of X^i Y^j. */
typedef std::vector<std::vector<long>> Biv;

std::string gp_biv(const Biv &c) {
  std::string t = "0";
  for (size_t i = 0; i < c.size(); i++)
    for (size_t j = 0; j < c[i].size(); j++)
      if (c[i][j]) t += "+(" + std::to_string(c[i][j]) + ")*x^" + std::to_string(i) + "*y^" + std::to_string(j);
  return t;
}

class DecomposeTest : public BitriTest {
 protected:
  qk3_bip_zp *biv(const Biv &c) {
    std::vector<Pol> rows;
    size_t room = 1;
    for (auto &r : c) {
      Pol p;
      for (long v : r) p.push_back((u64)((v % (long)P + (long)P) % (long)P));
      rows.push_back(p);
      room = std::max(room, r.size());
    }
    return bip(rows, (i32)c.size() + 1, (i32)room + 1);
  }
  /* Decomposes {P, Q} (with split constraints) and checks with GP that
   * every component's points are common zeros of P and Q; returns the
   * components as "deg U:multiplicity:flags". */
  std::vector<std::string> decompose(const Biv &p, const Biv &q, const std::vector<Biv> &split = {},
                                     std::vector<std::pair<Biv, int>> restrict_to = {}, i64 *points = nullptr) {
    qk3_bip_zp *sys = (qk3_bip_zp *)qk_alloc(2 * sizeof(qk3_bip_zp), qk_default_heap);
    sys[0] = *biv(p);
    sys[1] = *biv(q);
    i32 slots = std::max(sys[1].degree, 0) * std::max(maxdegy(&sys[0]), 0) +
                std::max(sys[0].degree, 0) * std::max(maxdegy(&sys[1]), 0);
    slots = std::max(slots, 1);
    qk3_up_zp **univs = (qk3_up_zp **)qk_alloc(slots * sizeof(void *), qk_default_heap);
    qk3_bip_zp **bivs = (qk3_bip_zp **)qk_alloc(slots * sizeof(void *), qk_default_heap);
    qk3_sep_form *seps = (qk3_sep_form *)qk_alloc(slots * sizeof(qk3_sep_form), qk_default_heap);
    i32 ns = (i32)split.size();
    qk3_bip_zp *sp = (qk3_bip_zp *)qk_alloc((ns + 1) * sizeof(qk3_bip_zp), qk_default_heap);
    for (i32 k = 0; k < ns; k++) sp[k] = *biv(split[k]);
    std::vector<qk3_bip_zp> nul, non;
    for (auto &r : restrict_to) (r.second ? nul : non).push_back(*biv(r.first));
    i32 n = qk3_bitri_zp_regular_decompose_sys(univs, bivs, sys, 1, sp, ns, nul.data(), (i32)nul.size(),
                                               non.data(), (i32)non.size(), seps, 0, 0, s);
    EXPECT_LE(n, slots);
    qk_heap_garbage();
    std::vector<std::string> out;
    std::string script = "p=" + std::to_string(P) + ";P=(" + gp_biv(p) + ")*Mod(1,p);Q=(" + gp_biv(q) +
                         ")*Mod(1,p);\n";
    i64 total = 0;
    for (i32 c = 0; c < n; c++) {
      const qk3_bip_zp *B = bivs[c];
      const qk3_up_zp *r2 = &B->coeffs[2];
      u32 sepy = r2->degree >= 0 ? r2->coeffs[0] : 0, sepx = r2->degree >= 1 ? r2->coeffs[1] : 0;
      std::string f = "(" + gp_up(univs[c], "T") + ")*Mod(1,p)";
      std::string ny = gp_up(&B->coeffs[0], "T"), nx = gp_up(&B->coeffs[1], "T");
      std::string X = (sepy == 0) ? "Mod(T,f)" : "Mod((" + nx + ")*Mod(1,p),f)/Mod(deriv(f),f)";
      std::string Y = (sepx == 0) ? "Mod(T,f)" : "Mod((" + ny + ")*Mod(1,p),f)/Mod(deriv(f),f)";
      script += "f=" + f + ";X=" + X + ";Y=" + Y + ";print(subst(subst(P,x,X),y,Y)==0&&subst(subst(Q,x,X),y,Y)==0);\n";
      u32 mult = B->coeffs[3].degree >= 0 ? B->coeffs[3].coeffs[0] : 0;
      total += (i64)univs[c]->degree * mult;
      std::string flags;
      if (B->degree >= 4)
        for (i32 k = 0; k <= B->coeffs[4].degree; k++) flags += std::to_string(B->coeffs[4].coeffs[k]);
      out.push_back(std::to_string(univs[c]->degree) + ":" + std::to_string(mult) + ":" + flags);
    }
    if (points) *points = total;
    if (n > 0 && qk_have_gp()) {
      std::vector<std::string> ok = qk_lines(qk_gp(script));
      EXPECT_EQ(ok, std::vector<std::string>(n, "1")) << script;
    }
    return out;
  }
};

typedef std::vector<std::string> Comps;

TEST_F(DecomposeTest, ComponentsOfSmallSystems) {
  struct Case {
    const char *why;
    Biv p, q;
    Comps want;
  } cases[] = {
      {"a common factor: no component", {{0, -1, 0, -1}, {1, 0, 1}}, {{0, -1}, {1}}, {}},
      {"{X^2, X - 1}: the resultant is a constant", {{0}, {0}, {1}}, {{-1}, {1}}, {}},
      /* Y (Y-1)^2 (Y-2)^3: one component per multiplicity of the resultant */
      {"three factors of the resultant", {{0, -1}, {1}}, {{0, -8, 28, -38, 25, -8, 1}}, {"1:1:", "1:1:", "1:1:"}},
      /* the unit square: split by y = 0, then by x = 0 */
      {"zero coordinates split the square", {{0}, {-1}, {1}}, {{0, -1, 1}}, {"1:1:", "1:1:", "1:1:", "1:1:"}},
      /* Y - X^2 and Y: the origin with multiplicity 2 */
      {"a double point", {{0, 1}, {0}, {-1}}, {{0, 1}}, {"1:2:"}},
      /* (X-1)^2 and Y: multiplicity 1 keeps the index, 2 is appended */
      {"multiplicities 1 and 2 in one component", {{-2}, {5}, {-4}, {1}}, {{0, 1}}, {"1:1:", "1:2:"}},
      /* deg_X Q > deg_X P: the inputs are swapped */
      {"the larger X-degree second", {{-1, 1}}, {{0, -1}, {0}, {1}}, {"2:1:"}},
      /* X^2 + Y^2 - 4 and Y (X^2 - Y): Q is zero over Y = 0, where the
       * points are (2, 0) and (-2, 0) */
      {"equal X-degrees, Q zero on a line", {{-4, 0, 1}, {0}, {1}}, {{0, 0, -1}, {0}, {0, 1}}, {"4:1:", "2:1:"}},
      {"equal X-degrees, P zero on a line", {{0, 0, -1}, {0}, {0, 1}}, {{-4, 0, 1}, {0}, {1}}, {"4:1:", "2:1:"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(decompose(c.p, c.q), c.want);
  }
}

TEST_F(DecomposeTest, ConstraintsSplitAndRestrict) {
  /* x^2 - x and y^2 - 1: the zero coordinate x = 0 gives two components of two points */
  Biv p = {{0}, {-1}, {1}}, q = {{-1, 0, 1}};
  /* split by X - 1: flag 1 on the points where x = 1 */
  Comps got = decompose(p, q, {{{-1}, {1}}});
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Comps{"2:1:0", "2:1:1"}));
  /* the zero constraint vanishes everywhere */
  got = decompose(p, q, {{{0}}});
  EXPECT_EQ(got, (Comps{"2:1:1", "2:1:1"}));
  /* keep the points where Y - 1 vanishes, then drop those where X vanishes */
  got = decompose(p, q, {}, {{{{-1, 1}}, 1}, {{{0}, {1}}, 0}});
  EXPECT_EQ(got, (Comps{"1:1:"}));
  /* a must-vanish constraint that vanishes nowhere removes everything */
  EXPECT_EQ(decompose(p, q, {}, {{{{5}}, 1}}), Comps{});
}

TEST_F(DecomposeTest, RandomSystemsCountTheResultantRoots) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> coef(-9, 9);
  for (int deg = 2; deg <= 5; deg++) {
    /* P monic in X: no point at infinity, so the points with multiplicity
     * number deg Res_X(P, Q) */
    Biv p(deg + 1), q(deg + 1);
    for (int i = 0; i <= deg; i++)
      for (int j = 0; i + j <= deg; j++) {
        p[i].push_back(i == deg ? (j == 0) : coef(rng));
        q[i].push_back(coef(rng));
      }
    SCOPED_TRACE(gp_biv(p) + " , " + gp_biv(q));
    i64 points = 0;
    decompose(p, q, {}, {}, &points);
    std::string r = qk_lines(qk_gp("p=" + std::to_string(P) + ";print(poldegree(polresultant((" + gp_biv(p) +
                                   ")*Mod(1,p),(" + gp_biv(q) + ")*Mod(1,p),x)))"))[0];
    EXPECT_EQ(std::to_string(points), r);
  }
}

}  // namespace

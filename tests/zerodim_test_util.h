/* Helpers of the zero-dimensional tests: rings, bases read from text,
 * reduced DRL bases and their dimensions from Singular. */
#ifndef QK_ZERODIM_TEST_UTIL_H
#define QK_ZERODIM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "domain_test_util.h"
#include "domains/primes32.h"
#include "polynomials/qk_sp.h"
#include "qk_test_util.h"

typedef std::vector<std::string> Names;

inline void set_ring(const Names &vars, i32 order) {
  std::vector<char *> names;
  for (const std::string &v : vars) names.push_back(const_cast<char *>(v.c_str()));
  pp_ring_init_set(names.data(), (u32)names.size(), order);
}

/* G read from "[p1, p2, ...]", terms put in decreasing order, the list by
 * increasing leading monomial, as the solver hands it over. */
inline list_smp_bz *read_gb(const std::string &text, bool sort_terms = true) {
  list_smp_bz *g = (list_smp_bz *)qk_alloc(sizeof(list_smp_bz), qk_default_heap);
  QkTextIn in(text, 4096);
  EXPECT_EQ(list_smp_bz_read_buff(&in.buf, g), 1) << text;
  if (sort_terms)
    for (list_smp_bz_node *n = g->head; n; n = n->next) list_mon_pp_bz_dsort(n->elt);
  list_smp_bz_dinvsort(g);
  return g;
}

struct SingularBasis {
  std::string gb;  /* "[p1, ...]" */
  int vdim = -1;
  int radical = -1;
};

/* Singular: primdec.lib and qkRadical(i), the radical of i as a reduced
 * standard basis. Where a variable's minimal polynomial modulo i is
 * squarefree and of degree vdim(i), the quotient is K[v]/(that
 * polynomial), without nilpotents: i is radical, and primdec's radical
 * (minutes on a system of 32 points) is taken only otherwise. */
inline const char *singular_radical_proc() {
  return "LIB \"primdec.lib\";\n"
         "proc qkRadical(ideal i) { intvec o = option(get); option(redSB); ideal g = std(i); option(set, o);\n"
         " if (dim(g) == 0) { ideal F = finduni(g); int k; for (k = 1; k <= nvars(basering); k++) {\n"
         "  if (deg(F[k]) == vdim(g) && deg(gcd(F[k], diff(F[k], var(k)))) == 0) { return(g); } } }\n"
         " return(std(radical(i))); }\n";
}

/* Without with_radical the radical's dimension (slow to get) stays -1. */
inline SingularBasis singular_basis(const Names &vars, const std::string &ideal, bool with_radical = true) {
  std::string v;
  for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
  std::string script = "ring r = 0, (" + v + "), dp; short = 0; option(redSB); option(redTail);\n"
                       "ideal i = " + ideal + "; ideal g = std(i); int k;\n"
                       "for (k = 1; k <= size(g); k++) { \"P \" + string(cleardenom(g[k])); }\n"
                       "\"V \" + string(vdim(g));\n" +
                       (with_radical ? singular_radical_proc() + std::string("\"R \" + string(vdim(qkRadical(i)));") : "") +
                       " quit;\n";
  SingularBasis b;
  std::string polys;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", script))) {
    if (l.rfind("P ", 0) == 0) polys += (polys.empty() ? "" : ",") + l.substr(2);
    if (l.rfind("V ", 0) == 0) b.vdim = std::stoi(l.substr(2));
    if (l.rfind("R ", 0) == 0) b.radical = std::stoi(l.substr(2));
  }
  b.gb = "[" + polys + "]";
  return b;
}

/* Bases built on a word prime, which degenerate modulo it: points merge,
 * or a list that is no Groebner basis (its defect a multiple of the
 * prime) passes the test there. p is the solver's first prime; the
 * table's first prime takes its place when p divides a leading
 * coefficient; another prime of the table as well. On [x, y] unless
 * three variables are named. */
struct PrimeBuilt {
  std::string gb;
  Names vars;
};

inline std::vector<PrimeBuilt> prime_built_bases() {
  const std::string p = "2147483629", first = std::to_string(tab_primes32[0]), r = std::to_string(tab_primes32[5]);
  /* written out: Singular multiplies integer literals in machine words */
  const std::string p_first = std::to_string((u64)2147483629 * tab_primes32[0]);
  const Names xy = {"x", "y"};
  return {
      {"[y^2-" + p + ", x^2-" + p + "]", xy},
      {"[y^2-4294967258, x^2-6442450887]", xy},
      {"[y^2-y-" + p + ", x^2-" + p + "*x]", xy},
      {"[y^2-y, x*y-" + p + ", x^2-x]", xy},
      {"[x-y, z^2-z, y*z-" + p + ", y^2-y]", {"x", "y", "z"}},
      {"[" + p + "*y^2-" + p_first + ", x^2-" + first + "]", xy},
      {"[" + p + "*y^2-" + p + "*y, x*y-" + first + ", x^2-x]", xy},
      {"[y^2-y-" + r + ", x^2-" + r + "*x]", xy},
      {"[y^2-y, x*y-" + r + ", x^2-x]", xy},
  };
}

/* "[a, b]" as Singular's "a, b". */
inline std::string ideal_of(const std::string &list) { return list.substr(1, list.size() - 2); }

/* Reduced lex bases, each with constraints that the folding into a DRL
 * ring cannot take: lists as "[p1, ...]". */
struct LexWithConstraints {
  Names vars;
  std::string basis, constraints;
};

inline std::vector<LexWithConstraints> lex_bases_with_constraints() {
  return {
      {{"x", "y"}, "[y^2-2, x-2*y]", "[y-1]"},
      {{"x", "y"}, "[y-1, x^2-2]", "[x]"},
      {{"x", "y", "z"}, "[z^3-3*z+1, y-z^2, x-z-1]", "[z]"},
      {{"x", "y"}, "[y^3-2, x^2-3]", "[x*y^2-1]"},
  };
}

struct RurText {
  std::string f, den;
  std::vector<std::string> nums; /* one per ring variable */
};

/* GP: every generator vanishes at x_h = g_h(T)/den(T) modulo the square-
 * free part of f (numerators and denominator divided by gcd(f, den)), and
 * f's real roots are counted. Returns "ok <real roots>" or what GP said. */
inline std::string gp_check(const Names &vars, const std::string &gens, const RurText &r) {
  std::string v, n;
  for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
  for (const std::string &x : r.nums) n += (n.empty() ? "" : ",") + x;
  std::string script = "Rf=" + r.f + "; Rd=" + r.den + "; Rg=[" + n + "]; RG=[" + gens + "];\n" +
                       "Rh=gcd(Rf,Rd); Rr=Rf/gcd(Rf,Rf'); Rq=Mod(Rd/Rh,Rr);\n"
                       "RX=vector(#Rg,i,Mod(Rg[i]/Rh,Rr)/Rq);\n"
                       "Rok=1; for(i=1,#RG, if(substvec(RG[i],[" + v + "],RX)!=0, Rok=0));\n"
                       "print(if(Rok,\"ok \",\"bad \"), polsturm(Rr));\n";
  std::vector<std::string> out = qk_lines(qk_gp(script));
  return out.empty() ? "no answer" : out.back();
}

/* A sparse univariate polynomial in T as GP text. */
inline std::string gp_sup(const sup_bz *p) {
  std::string s = "(0";
  for (list_mon_upp_bz_node *t = p->head; t; t = t->next)
    s += "+(" + qk_str(&t->elt->coef) + ")*T^" + std::to_string(t->elt->deg);
  return s + ")";
}

/* A Singular script printing the number of real solutions of the
 * ideal, counted on its radical. */
inline std::string real_solutions_script(const Names &vars, const std::string &ideal) {
  std::string v;
  for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
  return "ring r = 0, (" + v + "), dp; ideal i = " + ideal + ";\n"
         + singular_radical_proc() + "LIB \"solve.lib\"; ideal g = qkRadical(i);\n"
         "def S = solve(g, 30, 0, \"nodisplay\"); setring S; number eps = 1/10000000000;\n"
         "int k; int j; int n; int re; for (k = 1; k <= size(SOL); k++) { re = 1;\n"
         "for (j = 1; j <= size(SOL[k]); j++) { if (impart(SOL[k][j]) > eps || impart(SOL[k][j]) < -eps) "
         "{ re = 0; } } n = n + re; } n; quit;\n";
}

/* A real point (coordinates, then constraint values) of the oracle. */
typedef std::vector<std::string> Point;

/* Singular's real solutions of the ideal at 200 digits, with the values
 * of the constraints there; of its radical unless the ideal is known to
 * be radical (the radical is slow to get). */
inline std::vector<Point> singular_points(const Names &vars, const std::string &ideal, const std::string &ineqs,
                                          bool is_radical = false) {
  std::string v;
  for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
  std::string script =
      "ring r = 0, (" + v + "), dp; ideal i = " + ideal + "; ideal cs = " + (ineqs.empty() ? "0" : ineqs) +
      ";\n" + singular_radical_proc() + "LIB \"solve.lib\"; ideal g = " + (is_radical ? "std(i)" : "qkRadical(i)") + ";\n"
      "def S = solve(g, 200, 0, \"nodisplay\"); setring S; ideal cs = imap(r, cs);\n"
      "int k; int j; int l; number eps = 1/10^100; poly w; int re; string s;\n"
      "for (k = 1; k <= size(SOL); k++) { re = 1;\n"
      " for (j = 1; j <= size(SOL[k]); j++) { if (impart(SOL[k][j]) > eps || impart(SOL[k][j]) < -eps) { re = 0; } }\n"
      " if (re) { s = \"S\"; for (j = 1; j <= size(SOL[k]); j++) { s = s + \" \" + string(repart(SOL[k][j])); }\n"
      "  for (l = 1; l <= size(cs); l++) { w = cs[l]; for (j = 1; j <= nvars(basering); j++) "
      "{ w = subst(w, var(j), SOL[k][j]); } s = s + \" \" + string(repart(leadcoef(w))); }\n"
      "  s; } }\nquit;\n";
  std::vector<Point> pts;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", script))) {
    if (l.rfind("S ", 0) != 0) continue;
    std::istringstream in(l.substr(2));
    Point p;
    std::string t;
    while (in >> t) p.push_back(t);
    pts.push_back(p);
  }
  return pts;
}

/* The points as a GP vector of vectors. */
inline std::string gp_points(const std::vector<Point> &pts) {
  std::string P;
  for (const Point &p : pts) {
    std::string c;
    for (const std::string &x : p) c += (c.empty() ? "" : ",") + x;
    P += (P.empty() ? "" : ",") + ("[" + c + "]");
  }
  return "[" + P + "]";
}

#endif

/* Helpers of the plane-curve tests: curves in x, y given as GP
 * expressions, read into kernel polynomials through their terms, interval
 * ends as exact rationals for GP, and GP's verdicts on the points of a
 * line. */
#ifndef QK_CURVE_TEST_UTIL_H
#define QK_CURVE_TEST_UTIL_H

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfi.h>
#include <mpfr.h>

#include <sstream>
#include <string>
#include <vector>

#include "algebra/pp.h"
#include "domain_test_util.h"
#include "polynomials/qk_sp.h"
#include "qk_test_util.h"

struct CurveTerm {
  unsigned i, j; /* powers of x and y */
  std::string c;
};

/* The terms of a GP polynomial in x, y. */
inline std::vector<CurveTerm> curve_terms(const std::string &gp_expr) {
  std::string out = qk_gp("f=if(1," + gp_expr +
                          "); for(i=0,poldegree(f,x), g=polcoeff(f,i,x); "
                          "for(j=0,poldegree(g,y), c=polcoeff(g,j,y); if(c, print(i,\" \",j,\" \",c))))\n");
  std::vector<CurveTerm> t;
  for (const std::string &l : qk_lines(out)) {
    std::istringstream in(l);
    CurveTerm c;
    in >> c.i >> c.j >> c.c;
    t.push_back(c);
  }
  return t;
}

/* The kernel's text of a list of terms, "x^i*y^j" factors. */
inline std::string curve_text(const std::vector<CurveTerm> &terms) {
  std::string s;
  for (const CurveTerm &t : terms) {
    std::string c = t.c;
    bool neg = c[0] == '-';
    if (neg) c = c.substr(1);
    if (!s.empty() || neg) s += neg ? "-" : "+";
    s += c;
    if (t.i) s += "*x^" + std::to_string(t.i);
    if (t.j) s += "*y^" + std::to_string(t.j);
  }
  return s.empty() ? "0" : s;
}

/* The ring [x, y] (DRL). */
inline void curve_ring() {
  char *names[] = {(char *)"x", (char *)"y"};
  pp_ring_init_set(names, 2, PP_ORDER_DRL);
}

/* P (uninitialised) := the polynomial of the kernel text, terms sorted. */
inline void curve_read(smp_bz *P, const std::string &text) {
  list_mon_pp_bz_init(P);
  QkTextIn in(text + " ", 4096);
  ASSERT_EQ(sp_pp_bz_read_buff(&in.buf, P), 1) << text;
  list_mon_pp_bz_dsort(P);
}

/* Text "n/d" of a rational. */
inline std::string qk_qstr(const mpq_t q) { return qk_str(mpq_numref(q)) + "/" + qk_str(mpq_denref(q)); }

/* The exact value of an MPFR number as GP text. */
inline std::string gp_rat(mpfr_srcptr v) {
  mpq_t q;
  mpq_init(q);
  mpfr_get_q(q, v);
  std::string s = qk_qstr(q);
  mpq_clear(q);
  return s;
}

/* GP's count of the distinct real roots of f(var = at) in [lo, hi], the
 * other variable free; -1 when the restriction vanishes. */
inline std::vector<int> gp_counts(const std::string &f, const std::string &var,
                                  const std::vector<std::string> &at, const std::string &lo,
                                  const std::string &hi) {
  std::string s = "f=if(1," + f + ");";
  for (const std::string &a : at)
    s += "g=subst(f," + var + "," + a + "); print(if(g==0,-1,polsturm(g,[" + lo + "," + hi + "])));";
  std::vector<int> c;
  for (const std::string &l : qk_lines(qk_gp(s + "\n"))) c.push_back(atoi(l.c_str()));
  return c;
}

/* One point interval of a line: the line var = at, the free variable
 * in [l, r]. */
struct LinePoint {
  std::string var, at, free, l, r;
};

/* For each point interval, GP's verdict: 1 when it holds exactly one
 * distinct root of the restriction of f (polsturm on [l, r]) and the
 * square-free part changes sign across it (a point interval: a root). */
inline std::vector<int> gp_points_hold_one_root(const std::string &f,
                                                const std::vector<LinePoint> &pts) {
  std::string s = "f=if(1," + f + ");\n";
  for (const LinePoint &p : pts)
    s += "g=subst(f," + p.var + "," + p.at + "); l=" + p.l + "; r=" + p.r + "; print(if(l==r, subst(g," +
         p.free + ",l)==0, h=g/gcd(g,deriv(g," + p.free + ")); sign(subst(h," + p.free + ",l))*sign(subst(h," +
         p.free + ",r))<=0 && polsturm(g,[l,r])==1));\n";
  std::vector<int> v;
  for (const std::string &l : qk_lines(qk_gp(s))) v.push_back(atoi(l.c_str()));
  return v;
}

#endif

/* Plane curves through the bivariate engine: the conversions, the
 * "RURBIV" command, and the program's curve studies, checked with PARI/GP
 * (every component satisfies the system exactly) and Singular (the same
 * points, at 100 digits). */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "QKExport/curve_rur.h"
#include "QKExport/qk_run.h"
#include "ascii_test_util.h"
#include "bip_test_util.h"
#include "cli/qk_ascii.h"
#include "qk3/qk3_bitri_mz.h"
#include "isolation_test_util.h"
#include <gmpxx.h>
#include "zerodim_test_util.h"

namespace {

struct CurveRur : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
};

smp_bz *read_poly(const std::string &text) {
  smp_bz *p = (smp_bz *)qk_alloc(sizeof(smp_bz), qk_default_heap);
  list_mon_pp_bz_init(p);
  QkTextIn in(text, 4096);
  EXPECT_EQ(sp_pp_bz_read_buff(&in.buf, p), 1) << text;
  return p;
}

std::string pretty(smp_bz *p) {
  return written_by([&](FILE *s) { sp_pp_bz_pretty_out(p, s); });
}

std::string pretty_list(list_smp_bz *L) {
  return written_by([&](FILE *s) { list_smp_bz_pretty_out(L, s, [](smp_bz *p, FILE *o) { sp_pp_bz_pretty_out(p, o); }); });
}

/* GP script: S the system, L the compacted list. Sets ok (every component
 * is square-free, satisfies the system exactly modulo f and has the
 * separating form it states), tot (the number of complex points) and P
 * (the real points at 300 digits). The form X gives x = T, the form Y
 * y = T; a zero Nx or Ny otherwise means the coordinate 0. each runs once
 * per component with F, B, X and Y set. */
std::string gp_check_script(const std::string &system, const std::string &L, const std::string &each = "") {
  return "default(realprecision,300);\nS=" + system + ";\nL=" + L +
         ";\n"
         "ok=1;tot=0;P=List();\n"
         "forstep(c=1,#L,2,F=subst(L[c],y,t);B=subst(L[c+1],y,t);Ny=polcoef(B,0,x);Nx=polcoef(B,1,x);"
         "sp=polcoef(B,2,x);if(poldegree(gcd(F,deriv(F,t)),t)>0,ok=0);d=Mod(deriv(F,t),F);"
         "X=if(polcoef(sp,0,t)==0,Mod(t,F),Mod(Nx,F)/d);Y=if(polcoef(sp,1,t)==0,Mod(t,F),Mod(Ny,F)/d);"
         "for(k=1,#S,if(subst(subst(S[k],x,X),y,Y)!=0,ok=0));"
         "if(polcoef(sp,0,t)*Y+polcoef(sp,1,t)*X!=Mod(t,F),ok=0);tot+=poldegree(F,t);" +
         each +
         "r=polrootsreal(F);for(j=1,#r,listput(P,[subst(lift(X),t,r[j]),subst(lift(Y),t,r[j])])));\n";
}

/* The points of a Singular solve as GP vectors: "[[x1,y1],...]". */
struct SingularPoints {
  int count = -1;      /* distinct complex points */
  std::string real;    /* the real ones */
  int nreal = 0;
};

struct CurveOracle {
  SingularPoints critical, singular;
};

/* Lex basis by FGLM, then solve at 100 digits: "<tag>N <distinct
 * points>" and one "<tag>P re(x) im(x) re(y) im(y)" line per point. */
std::string singular_solve_block(const std::string &ideal, const std::string &tag) {
  std::string J = "J" + tag, A = "A" + tag, i = "i" + tag;
  return "ideal " + J + "=stdfglm(ideal(" + ideal + "));\nif(vdim(" + J + ")==0){\"" + tag + "N 0\";}\n" +
         "if(vdim(" + J + ")>0){def " + A + "=solve(" + J + ",100,0,\"nodisplay\");setring " + A + ";\"" + tag +
         "N \"+string(size(SOL));int " + i + ";for(" + i + "=1;" + i + "<=size(SOL);" + i + "++){\"" + tag +
         "P \"+string(repart(SOL[" + i + "][1]))+\" \"+string(impart(SOL[" + i + "][1]))+\" \"+string(repart(SOL[" +
         i + "][2]))+\" \"+string(impart(SOL[" + i + "][2]));}setring r;}\n";
}

/* The points of {f, df/dx} and of {f, df/dx, df/dy} by Singular. */
CurveOracle singular_curve(const std::string &f) {
  std::string script = "LIB \"solve.lib\";ring r=0,(x,y),lp;poly f=" + f + ";\n" +
                       singular_solve_block("f,diff(f,x)", "C") + singular_solve_block("f,diff(f,x),diff(f,y)", "S") +
                       "quit;\n";
  CurveOracle o;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", script))) {
    for (int k = 0; k < 2; k++) {
      SingularPoints &sp = k == 0 ? o.critical : o.singular;
      std::string tag = k == 0 ? "C" : "S";
      if (l.rfind(tag + "N ", 0) == 0) sp.count = std::stoi(l.substr(3));
      if (l.rfind(tag + "P ", 0) == 0) {
        std::istringstream in(l.substr(3));
        std::string xr, xi, yr, yi;
        in >> xr >> xi >> yr >> yi;
        if (fabs(strtod(xi.c_str(), nullptr)) > 1e-60 || fabs(strtod(yi.c_str(), nullptr)) > 1e-60) continue;
        sp.real += (sp.real.empty() ? "" : ",") + ("[" + xr + "," + yr + "]");
        sp.nreal++;
      }
    }
  }
  for (SingularPoints *sp : {&o.critical, &o.singular}) sp->real = "[" + sp->real + "]";
  return o;
}

/* Polynomials expanded, in the kernel's syntax. */
std::vector<std::string> expanded(const std::vector<std::string> &polys) {
  std::string script = "ring r=0,(x,y),lp;short=0;\n";
  for (const std::string &p : polys) script += "\"E \"+string(" + p + ");\n";
  std::vector<std::string> out;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", script + "quit;\n")))
    if (l.rfind("E ", 0) == 0) out.push_back(l.substr(2));
  return out;
}

/* A dense curve of total degree d with small coefficients, fixed seed. */
std::string random_curve(int d, unsigned seed) {
  std::mt19937 g(seed);
  std::string f;
  for (int i = 0; i <= d; i++)
    for (int j = 0; i + j <= d; j++) {
      int c = (int)(g() % 41) - 20;
      if (c == 0) continue;
      f += (c > 0 && !f.empty() ? "+" : "") + std::to_string(c) + "*x^" + std::to_string(i) + "*y^" + std::to_string(j);
    }
  return f;
}

std::string engine_seen;
void engine_record(FILE *, const char *t) { engine_seen += t; }

/* What f writes through the engine's channels. */
template <class F>
std::string stdout_of(F f) {
  engine_seen.clear();
  qk3_set_io_basic(engine_record);
  f();
  qk3_set_io_basic(QK3_OUT_2_QK_OUT);
  return engine_seen;
}

/* The components of {f, df/dx} on a fresh kernel; *Pout := the curve. */
qk_curve_comps critical_comps(const char *f, qk3_bip_mz **Pout = nullptr) {
  qk_reset_all();
  set_qk_verbose(0);
  set_ring({"x", "y"}, PP_ORDER_LEX);
  qk3_bip_mz *P = smp_2_biv_mz(read_poly(f), &qk3_default_session);
  qk3_bip_mz *Q = qk3_bip_mz_diff_main(P, &qk3_default_session);
  qk_curve_comps c;
  qk_curve_decompose(&c, P, Q, NULL, 0, NULL, 0, NULL, 0, &qk3_default_session);
  if (Pout) *Pout = P;
  return c;
}

}  // namespace

/* Repeated monomials are added, terms that cancel leave the degrees of
 * the sum, and the way back gives the polynomial in decreasing order. */
TEST_F(CurveRur, ConversionsAddRepeatedMonomials) {
  set_ring({"x", "y"}, PP_ORDER_LEX);
  struct Case {
    const char *in, *merged;
    i32 degx, degy;
  } cases[] = {
      {"x^2*y+3*x*y-x^2*y+2*x*y+5", "5*x*y+5", 1, 1},
      {"3*x^4*y^2-7+x^4*y^2+y^5", "4*x^4*y^2+y^5-7", 4, 5},
      {"y^3-2*y^3+y^3+x", "x", 1, 0},
      {"x*y-x*y", "0", -1, -1},
      {"2+3", "5", 0, 0},
  };
  for (const Case &c : cases) {
    smp_bz *P = read_poly(c.in);
    qk3_bip_mz *B = grob_2_biv_mz(P);
    EXPECT_EQ(B->degree, c.degx) << c.in;
    EXPECT_EQ(qk3_bip_mz_maxdeg_coeffs(B), c.degy) << c.in;
    for (i32 i = 0; i <= B->degree; i++) {
      const qk3_up_mz *row = &B->coeffs[i];
      if (row->degree >= 0) {
        EXPECT_NE(mpz_sgn(&row->coeffs[row->degree]), 0);
      }
    }
    smp_bz back;
    list_mon_pp_bz_init(&back);
    qk3_bip_mz_2_smp_bz(&back, B);
    smp_bz *want = read_poly(c.merged);
    list_mon_pp_bz_dsort(want);
    EXPECT_EQ(pretty(&back), pretty(want)) << c.in;
    /* the same with the session form */
    qk3_bip_mz *B2 = smp_2_biv_mz(P, &qk3_default_session);
    EXPECT_EQ(B2->degree, c.degx);
  }
}

TEST_F(CurveRur, RurbivRefusesWhatIsNotAPlaneSystem) {
  struct Case {
    Names vars;
    const char *grob;
    const char *error;
  } cases[] = {
      {{"x", "y"}, "[]", "RURBIV needs a system of two polynomials"},
      {{"x", "y"}, "[x^2+y^2-1]", "RURBIV needs a system of two polynomials"},
      {{"x", "y"}, "[x^2-1,y^2-1,x-y]", "RURBIV needs a system of two polynomials, not 3"},
      {{"x"}, "[x^2-1,x]", "A plane curve needs two variables"},
      {{"x", "y", "z"}, "[x-z,y]", "A polynomial involves more than the variables x, y"},
      {{"x", "y"}, "[x^2-1,y-y]", "RURBIV needs two nonzero polynomials"},
  };
  for (const Case &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    set_ring(c.vars, PP_ORDER_LEX);
    list_smp_bz *g = read_gb(c.grob);
    list_smp_bz_init_c(qk_get_default_grob(), g);
    qk_run_algo("RURBIV");
    EXPECT_STREQ(qk_get_error(), c.error) << c.grob;
  }
  /* the program's pair study: a curve and one more polynomial */
  qk_reset_all();
  set_qk_verbose(0);
  set_ring({"x", "y"}, PP_ORDER_LEX);
  list_smp_bz_init_c(qk_get_default_grob(), read_gb("[x^2-1,y^2-1,x-y]"));
  compute_rurs();
  EXPECT_STREQ(qk_get_error(), "compute_rurs takes a curve and one more polynomial, not a system of 3 polynomials");
}

/* Each component of a system and its constraints satisfies the system
 * exactly, and together they count Singular's distinct solutions. */
TEST_F(CurveRur, RurbivComponentsSatisfyTheSystem) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  struct Case {
    const char *P, *Q, *ineqs;
  } cases[] = {
      {"x^2+y^2-1", "x-y", "[]"},
      {"x^2+y^2-2", "x^2-y", "[]"},
      {"y^2-x^3", "y", "[]"},
      {"x^2-y*(y-1)^2", "x*y-1", "[]"},
      {"(x^2-1)*(y^2-4)", "x*y-2", "[x-1]"},
  };
  for (const Case &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    set_ring({"x", "y"}, PP_ORDER_LEX);
    std::vector<std::string> pq = expanded({c.P, c.Q});
    ASSERT_EQ(pq.size(), 2u);
    /* RURBIV takes the first two as they stand: P, then Q */
    list_smp_bz_init(qk_get_default_grob());
    list_smp_bz_append(qk_get_default_grob(), read_poly(pq[0]));
    list_smp_bz_append(qk_get_default_grob(), read_poly(pq[1]));
    list_smp_bz_init_c(qk_get_default_ineqs_m(), read_gb(c.ineqs));
    qk_run_algo("RURBIV");
    ASSERT_STREQ(qk_get_error(), "OK") << c.P;
    std::string L = pretty_list(qk_get_default_grob());
    std::string out = qk_gp(gp_check_script(std::string("[") + c.P + "," + c.Q + "]", L) + "print(ok,\" \",tot);");
    SingularBasis sb = singular_basis({"x", "y"}, std::string(c.P) + "," + c.Q);
    EXPECT_EQ(out, "1 " + std::to_string(sb.radical) + "\n") << c.P << " " << c.Q << "\n" << L;
  }
}

/* Singular on a coprime pair: whether a common zero lies where both
 * leading coefficients in x vanish (lost), and otherwise the distinct
 * complex zeros (vdim of the radical) and the distinct real ones (the
 * signature of Hermite's form, exact). */
struct PairOracle {
  bool lost = false;
  int points = -1, real = -1;
};

PairOracle singular_pair(const std::string &P, const std::string &Q) {
  std::string script = "LIB \"rootsmr.lib\";ring r=0,(x,y),dp;matrix cP=coeffs(" + P + ",x);matrix cQ=coeffs(" + Q +
                       ",x);ideal i=" + P + "," + Q +
                       ";\"D \"+string(dim(std(i+ideal(cP[nrows(cP),1],cQ[nrows(cQ),1]))));"
                       "ideal g=std(radical(i));\"N \"+string(vdim(g));\"R \"+string(nrRootsDeterm(g));quit;\n";
  PairOracle o;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", script))) {
    if (l.rfind("D ", 0) == 0) o.lost = std::stoi(l.substr(2)) >= 0;
    if (l.rfind("N ", 0) == 0) o.points = std::stoi(l.substr(2));
    if (l.rfind("R ", 0) == 0) o.real = std::stoi(l.substr(2));
  }
  return o;
}

/* GP, for gp_check_script's each: ok := 0 unless the m of the component
 * is, at each of its points (x0, y0), the multiplicity of x0 in
 * gcd(P(X, y0), Q(X, y0)), the lowest order in X at which P or Q does not
 * vanish there. */
const char *const gp_fibre_multiplicity =
    "m=polcoef(B,3,x);for(k=0,m,a=lift(subst(subst(derivn(S[1],k,x),x,X),y,Y));"
    "b=lift(subst(subst(derivn(S[2],k,x),x,X),y,Y));if(k<m&&(a!=0||b!=0),ok=0);"
    "if(k==m&&poldegree(gcd(gcd(F,a),b),t)>0,ok=0));";

/* {P, Q} (expanded) through "RURBIV" and compute_rurs: the
 * generic-position refusal where Singular finds a lost zero; otherwise
 * every component satisfies the system with the multiplicity of its
 * fibre, and together they hold Singular's complex and real zeros. */
void expect_pair_agrees(const std::string &P, const std::string &Q, const PairOracle &o) {
  const char *refusal =
      "The system is not in generic position: some common zeros lie where both leading coefficients in X vanish";
  ASSERT_TRUE(o.lost || (o.points >= 0 && o.real >= 0)) << P << " , " << Q;
  for (int cli = 0; cli < 2; cli++) {
    qk_reset_all();
    set_qk_verbose(0);
    set_ring({"x", "y"}, PP_ORDER_LEX);
    list_smp_bz_init(&qk_grob);
    list_smp_bz_append(&qk_grob, read_poly(P));
    list_smp_bz_append(&qk_grob, read_poly(Q));
    if (cli)
      compute_rurs();
    else
      qk_run_algo("RURBIV");
    if (o.lost) {
      EXPECT_STREQ(qk_get_error(), refusal) << P << " , " << Q << " " << cli;
      continue;
    }
    ASSERT_STREQ(qk_get_error(), "OK") << P << " , " << Q << " " << cli;
    std::string L = pretty_list(&qk_grob);
    EXPECT_EQ(qk_gp_once(gp_check_script("[" + P + "," + Q + "]", L, gp_fibre_multiplicity) +
                      "print(ok,\" \",tot,\" \",#P);"),
              "1 " + std::to_string(o.points) + " " + std::to_string(o.real) + "\n")
        << P << " , " << Q << " " << cli << "\n" << L;
  }
}

/* Pairs whose leading coefficients in x share a root: a common zero over
 * such a root ends RURBIV and compute_rurs in the generic-position
 * refusal; without one the components count Singular's solutions. */
TEST_F(CurveRur, RurbivAtCommonRootsOfLeadingCoefficients) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  struct Case {
    const char *P, *Q;
    bool lost;
  } cases[] = {
      {"y*x^3-x^3+x^2+y-1", "3*y*x^2-3*x^2+2*x", true},       /* (0, 1) */
      {"(y-1)*x^2+x", "y-1", true},                             /* Q free of x */
      {"(y^2-2)*x^2+x-y", "(y^2-2)*x^3+x^2-y^2", true},         /* (y, y), y^2 = 2 */
      {"y*x^3+x^2-1", "y*x^2+x-1", true},                       /* (1, 0) */
      {"y*x^4+y*x^3+(x-1)^2+y", "y*x^2+x-1", true},             /* degree 2 at y = 0 */
      {"(y-1)*(x^2+y)", "(y-1)*x^2+x+3", true},                 /* P zero over y = 1 */
      {"y*x^2+x+1", "y*x+2", false},
      {"y*x^3+x^2-1", "y*x^2+x-2", false},
      {"y*x^2+1", "y*x+3", false},
      {"y*(y-1)*x^2+x-1", "(y-1)*x+y", false},
      {"(y^2-2)*x^3+x-1", "(y^2-2)*x^2+y", false},
      {"y*x^2+x-1", "x+y-1", false},                            /* only lc_x P vanishes */
  };
  for (const Case &c : cases) {
    std::vector<std::string> pq = expanded({c.P, c.Q});
    ASSERT_EQ(pq.size(), 2u) << c.P;
    PairOracle o = singular_pair(pq[0], pq[1]);
    ASSERT_EQ(o.lost, c.lost) << c.P << " , " << c.Q;
    expect_pair_agrees(pq[0], pq[1], o);
  }
}

/* A dense polynomial of degree dx in x (its x^dx term has a nonzero
 * constant) and dy in y, small coefficients. */
std::string random_biv(int dx, int dy, std::mt19937 &g) {
  std::string f;
  for (int i = 0; i <= dx; i++)
    for (int j = 0; j <= dy; j++) {
      int c = (int)(g() % 11) - 5;
      if (i == dx && j == 0 && c == 0) c = 1;
      if (c == 0) continue;
      f += (c > 0 && !f.empty() ? "+" : "") + std::to_string(c) + "*x^" + std::to_string(i) + "*y^" + std::to_string(j);
    }
  return f;
}

/* One polynomial vanishes on lines y = y0 where the other's leading
 * coefficient in x does not: the other's zeros on those lines are common
 * zeros, whichever polynomial comes first and whatever the degrees in x.
 * Contents in x and in both polynomials too, then random pairs with a
 * factor a*y - b (or its square) in one of them. */
TEST_F(CurveRur, RurbivFindsZerosOnLinesWhereOnePolynomialVanishes) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"x^2+y^2-4", "y*x^2-y^2"},                               /* (2, 0), (-2, 0) */
      {"x^2+y^2-4", "y^2*x^2+y^2*x-y^3"},
      {"x^2+y^2-4", "y^2*x^2-y^3"},
      {"x*((5*y^2-4*y+3)*x-5*y^2+1)", "4*y^2*(y-x-x^2)"},
      {"y*x^2-y^2", "x^2+y^2-4"},
      {"x^2-y-3", "(y^2-2)*(x^2+y)"},                           /* two irrational lines */
      {"x^2+y^2-5", "(2*y-3)*(x^2+x-y)"},
      {"x^2-2*x+y^2", "y*(x^2-y)"},                             /* (0, 0) on both parts of Q */
      {"(x-1)^2+y^2-y", "y*(x^2+y-3)"},                         /* a double root on the line */
      {"(y-1)*(x^2-y)", "(y+1)*(x^2+x-2)"},                     /* both vanish on a line */
      {"y*(x^3-y)", "x^2+y^2-4"},                               /* the vanishing one of higher degree */
      {"x^2+y^2-4", "y*(x-y)"},                                 /* of lower degree */
      {"(x-1)*(x^2+y-3)", "x^3+y^2-4"},                         /* a content in x */
      {"x^3+y^2-4", "(x-1)*(y-1)*(x^2+y-3)"},                   /* in x and in y */
  };
  std::mt19937 g(2024);
  for (int k = 0; k < 8; k++) {
    int dx = 1 + k % 3, a = 1 + (int)(g() % 3), b = (int)(g() % 9) - 4;
    std::string line = "(" + std::to_string(a) + "*y-(" + std::to_string(b) + "))";
    std::string P = random_biv(dx, 2, g), Q = line + (k % 4 == 3 ? "^2" : "") + "*(" + random_biv(dx, 1, g) + ")";
    pairs.push_back(k % 2 ? std::make_pair(Q, P) : std::make_pair(P, Q));
  }
  for (const auto &c : pairs) {
    std::vector<std::string> pq = expanded({c.first, c.second});
    ASSERT_EQ(pq.size(), 2u) << c.first;
    SCOPED_TRACE(c.first + " , " + c.second);
    expect_pair_agrees(pq[0], pq[1], singular_pair(pq[0], pq[1]));
  }
}

/* One polynomial free of x, or of lower degree in x than the other: the
 * component whose B is the polynomial of the larger x-degree takes U of
 * any degree, above that polynomial's degree in y. Each pair in both
 * orders, with one worker and with four; then random pairs. */
TEST_F(CurveRur, RurbivAnswersPairsOfUnequalDegreesInX) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"y^2-y", "(x-1)*(y-2)"},                                 /* (1, 0), (1, 1) */
      {"y^2-y", "(x-1)*(y-3)"},
      {"y^2-3*y+2", "(x-1)*y"},
      {"y^2-y", "x*y-3*x+y"},
      {"y*(y-1)", "x*(x-1)*(y-2)"},
      {"(y-1)*(y-3)", "x*(x-1)*(y-2)"},
      {"(x^2+1)*y", "(y^2+1)*x"},
      {"(x^2-1)*y", "(y^2-1)*x"},
      {"y^3-2", "(y^2+y+1)*x^2+y*x-1"},                         /* irrational roots, U above P's rows */
      {"(y-1)*(y-2)*(y-3)*(y-4)", "(y+5)*x-y"},
      {"y*(y-2)", "(y-2)*x^2+x-1"},                             /* (1, 2) lies where both lc vanish */
      {"(y+5)*x-y", "(y-1)*(y-2)*(y-3)*(x+1)"},                 /* equal degrees: P closes the walk */
  };
  std::mt19937 g(77);
  for (int k = 0; k < 8; k++) {
    int a = 1 + (int)(g() % 3), b = (int)(g() % 9) - 4;
    std::string free_of_x = k % 2 ? "(" + std::to_string(a) + "*y-(" + std::to_string(b) + "))*(" + random_biv(0, 2, g) + ")"
                                  : random_biv(0, 3, g);
    /* the first four: x-degree 0 against 1 to 3; the others: 1 against 2 or 3 */
    std::string P = k < 4 ? free_of_x : random_biv(1, 2, g), Q = random_biv(k < 4 ? 1 + k % 3 : 2 + k % 2, 2, g);
    pairs.push_back({P, Q});
  }
  const u32 threads = qk3_nb_threads;
  for (const auto &c : pairs) {
    std::vector<std::string> pq = expanded({c.first, c.second});
    ASSERT_EQ(pq.size(), 2u) << c.first;
    SCOPED_TRACE(c.first + " , " + c.second);
    PairOracle o = singular_pair(pq[0], pq[1]);
    for (u32 workers : {1u, 4u}) {
      qk3_nb_threads = workers;
      expect_pair_agrees(pq[0], pq[1], o);
      expect_pair_agrees(pq[1], pq[0], o);
    }
  }
  qk3_nb_threads = threads;
}

/* A curve and its derivative in x whose fibres hold one point each, of
 * multiplicity up to 59 (B a power of X + c(Y) modulo U, c constant or
 * not), beside fibres of two points of one multiplicity, where that
 * reading does not hold. */
TEST_F(CurveRur, RurbivReadsFibresOfOnePointOffTheirPower) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  const std::vector<std::string> curves = {
      "y^2-x^7-1",      "y^2-x^60-1",          "y^3-x^6-y",         "y^2-(x-y)^5-1",
      "y^2-(x-1)^4-1",  "y^2-(x^2-1)^4-1",     "y^2-x^4*(x-2)^4-1", "y^3-(x+2*y)^3-y+1",
  };
  const u32 threads = qk3_nb_threads;
  for (const std::string &f : curves) {
    std::vector<std::string> pq = expanded({f, "diff(" + f + ",x)"});
    ASSERT_EQ(pq.size(), 2u) << f;
    SCOPED_TRACE(f);
    PairOracle o = singular_pair(pq[0], pq[1]);
    for (u32 workers : {1u, 4u}) {
      qk3_nb_threads = workers;
      expect_pair_agrees(pq[0], pq[1], o);
    }
  }
  qk3_nb_threads = threads;
}

/* The product of the engine's first k primes. */
std::string engine_primes_product(int k) {
  mpz_class n = 1;
  zp_session z;
  zp_session_init(&z);
  for (int i = 0; i < k; i++) n *= zp_next_prime(&z);
  return n.get_str();
}

/* -symsolve2d: the points of {f, df/dx} from the RURs are Singular's, in
 * number and position at 100 digits, each real one once; the singular
 * points are among them. */
TEST(CurveStudy, Symsolve2dAgreesWithSingular) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  const std::string curves[] = {
      "x^2+y^2-1",
      "(x^2+y^2)^2-2*(x^2-y^2)",
      "y^2-x^3",
      "y^2-x^2-x^3",
      "(x^2-1)*y-x^3",
      random_curve(8, 17),
      "x^2+y*(y-1)^2*(y-2)^3*(y-3)^4",
      /* the sign check needs the refined root's box here */
      "x^4+2*x^2*y^2+y^4-2*x^2*y-2*y^3-7*x^2+4*x*y-3*y^2-6*x+6*y",
      /* its two x-critical points are one modulo each of the primes
       * the engine takes first */
      "x^2+y^2-" + engine_primes_product(3),
      /* df/dx free of x: no critical point off the lines it vanishes on */
      "x*(y^2-y)+y-2",
  };
  for (const std::string &f0 : curves) {
    std::string f = expanded({f0})[0];
    AsciiRun r = run_ascii("-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]");
    ASSERT_TRUE(ends_ok(r)) << f << r.err;
    ASSERT_NE(r.out.find("#vars [x,y]\n#coeffring integer\n#properties [RURS2D]\n#list\n"), std::string::npos)
        << r.out;
    std::string L = list_part(r.out);
    CurveOracle o = singular_curve(f);
    ASSERT_GE(o.critical.count, 0) << f;
    std::string script = gp_check_script("[" + f + ",deriv(" + f + ",x)]", L) + "R=" + o.critical.real +
                         ";T=" + o.singular.real +
                         ";\nnear(a,b)=abs(a[1]-b[1])<1e-80&&abs(a[2]-b[2])<1e-80;\n"
                         "m=(#P==#R);for(i=1,#R,n=0;for(j=1,#P,if(near(P[j],R[i]),n++));if(n!=1,m=0));\n"
                         "s=1;for(i=1,#T,n=0;for(j=1,#P,if(near(P[j],T[i]),n++));if(n!=1,s=0));\n"
                         "print(ok,\" \",tot,\" \",#P,\" \",m,\" \",s);";
    EXPECT_EQ(qk_gp(script), "1 " + std::to_string(o.critical.count) + " " + std::to_string(o.critical.nreal) +
                                 " 1 1\n")
        << f << "\n" << L;
    /* -test isolates the real points component by component */
    AsciiRun t = run_ascii("-test", "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]");
    ASSERT_TRUE(ends_ok(t)) << t.err;
    EXPECT_EQ(t.out, "") << f;
    int nreal = 0;
    for (size_t p = t.err.find("Nb of real roots : "); p != std::string::npos; p = t.err.find("Nb of real roots : ", p + 1))
      nreal += std::stoi(t.err.substr(p + 19));
    EXPECT_EQ(nreal, o.critical.nreal) << f;
    EXPECT_EQ(t.err.find("WARNING"), std::string::npos) << f << t.err;
  }
}

TEST(CurveStudy, Symsolve2dErrorsAndTheShippedExample) {
  struct Case {
    const char *data, *error;
  } cases[] = {
      {"#vars [x,y]\n#properties [CURVE]\n#list\n[]", "The input holds no curve"},
      {"#vars [x,y,z]\n#properties [CURVE]\n#list\n[x^2+y^2-z]", "A polynomial involves more than the variables x, y"},
      {"#vars [x]\n#properties [CURVE]\n#list\n[x^2-1]", "A plane curve needs two variables"},
      {"#vars [x,y]\n#properties [CURVE]\n#list\n[x-x]", "The curve is the zero polynomial"},
      /* the studied curve in a third variable */
      {"#vars [x,y,z]\n#properties [CURVE]\n#list\n[y^2-x^3-x*z,x-1]",
       "A polynomial involves more than the variables x, y"},
  };
  for (const Case &c : cases) {
    AsciiRun r = run_ascii("-symsolve2d", c.data);
    EXPECT_TRUE(ends_in_error(r)) << r.err;
    EXPECT_EQ(r.out, std::string("#vars []\n#properties [ERROR]\n#list\n[\"") + c.error + "\"]") << c.data;
  }
  /* A system: its first polynomial is studied, and the line that says how
   * many were left out is written when the verbosity allows. The shipped
   * basis with a constraint is the line x - y, which has no critical point. */
  const std::string cubic = "y^2-x^3-x^2";
  const struct {
    std::string vars, system, alone;
    int left_out;
  } firsts[] = {
      {"x,y", "[" + cubic + ",x-1]", "[" + cubic + "]", 1},
      {"x,y,z", "[" + cubic + ",z^2-x,y-z]", "[" + cubic + "]", 2},
      {"x,y", slurp(std::string(QK_SOURCE_DIR) + "/examples/gb_ineqs.txt"), "[x-y]", 1},
  };
  for (const auto &c : firsts) {
    const std::string data = c.system[0] == '[' ? "#vars [" + c.vars + "]\n#properties [CURVE]\n#list\n" + c.system
                                                : c.system;
    AsciiRun alone = run_ascii("-symsolve2d", "#vars [" + c.vars + "]\n#properties [CURVE]\n#list\n" + c.alone);
    ASSERT_TRUE(ends_ok(alone)) << alone.err;
    const std::string line =
        "-symsolve2d studies the first polynomial of the system: " + std::to_string(c.left_out) + " more left out";
    for (int verbose : {0, 1}) {
      AsciiRun r = run_ascii("-symsolve2d -verbose " + std::to_string(verbose), data);
      ASSERT_TRUE(ends_ok(r)) << data << r.err;
      EXPECT_EQ(r.out, alone.out) << data;
      EXPECT_EQ(r.err.find(line) != std::string::npos, verbose > 0) << data << r.err;
    }
  }
  /* a curve without singular or x-critical point: the list is empty */
  AsciiRun none = run_ascii("-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[x*y-1]");
  EXPECT_TRUE(ends_ok(none));
  EXPECT_EQ(list_part(none.out), "[]");
  /* the nodal cubic of the examples: the node and two x-critical points */
  std::string in = slurp(std::string(QK_SOURCE_DIR) + "/examples/curve.txt");
  AsciiRun ex = run_ascii("-symsolve2d", in);
  ASSERT_TRUE(ends_ok(ex)) << ex.err;
#ifdef QK_WITH_THREADS
  AsciiRun ex4 = run_ascii("-symsolve2d -nbthreads 4", in);
  EXPECT_EQ(ex4.out, ex.out);
#endif
  if (qk_have_gp()) {
    std::string L = list_part(ex.out);
    EXPECT_EQ(qk_gp(gp_check_script("[y^2-x^3-x^2,deriv(y^2-x^3-x^2,x)]", L) + "print(ok,\" \",tot,\" \",#P);"),
              "1 3 3\n")
        << L;
  }
}

/* Singular's dimension of the ideal of the polynomials (Singular's
 * syntax): 1 or more where they share a factor. */
int singular_dim(const std::vector<std::string> &polys) {
  std::string ids;
  for (const std::string &p : polys) ids += (ids.empty() ? "" : ",") + p;
  std::string out = qk_run_script("Singular -q", "ring r=0,(x,y),dp;ideal i=" + ids + ";\"D \"+string(dim(std(i)));quit;\n");
  for (const std::string &l : qk_lines(out))
    if (l.rfind("D ", 0) == 0) return std::stoi(l.substr(2));
  return -2;
}

/* Curves whose singular and x-critical points are not finite in number:
 * f and df/dx share a factor, with X or without. */
const char *const infinite_locus_curves[] = {
    "(x^2+y^2-1)^2",   "(x-y)^2",          "y^2-2", "y-1", "(x-y)^2*(x+y-1)", "(x^2+y^2-2)^2*(x-2*y+1)",
    "(y-1)*(y^2-x^3-x^2)", "(y-1)*(x^2+y^2-4)", "y^2*(x^2+y^2-1)",
};

/* The engine's test is exact on both sides of Singular's dimension: a
 * resultant with many small integer roots, leading rows that vanish at
 * the first points tried, contents in Y, zero and constant polynomials. */
TEST_F(CurveRur, CommonFactorTestAgreesWithSingularDimension) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular missing";
  struct Case {
    std::string P, Q;
  };
  std::vector<Case> cases = {
      {"x", "x+y*(y-1)*(y+1)*(y-2)*(y+2)"},
      {"x", "x+y*(y-1)*(y+1)*(y-2)*(y+2)*(y-3)"},
      {"((y^2-y)*x+1)*(x-y)", "((y^2-y)*x+1)*(x+y)"},
      {"y*(y+1)*x^2+x+1", "y*(y+1)*x-1"},
      {"(y^2-2)*x", "(y^2-2)*(x+1)"},
      {"(y-1)*x+1", "(y-1)*x^2+y"},
      {"(y-1)^2", "y-1"},
      {"y-1", "y-2"},
      {"y-1", "x"},
      {"5", "0"},
      {"x^2+1", "0"},
      {"0", "0"},
      {"3", "7"},
      {"(x-y)*(x+y)", "(x-y)*(x^2-2)"},
      {random_curve(6, 3), random_curve(5, 4)},
  };
  for (const char *f : infinite_locus_curves) cases.push_back({f, std::string("diff(") + f + ",x)"});
  for (const char *f : {"y^2-x^3-x^2", "x^4+2*x^2*y^2+y^4-2*x^2+2*y^2"})
    cases.push_back({f, std::string("diff(") + f + ",x)"});
  set_ring({"x", "y"}, PP_ORDER_LEX);
  for (const Case &c : cases) {
    std::vector<std::string> pq = expanded({c.P, c.Q});
    ASSERT_EQ(pq.size(), 2u) << c.P;
    qk3_bip_mz *P = smp_2_biv_mz(read_poly(pq[0]), &qk3_default_session);
    qk3_bip_mz *Q = smp_2_biv_mz(read_poly(pq[1]), &qk3_default_session);
    int dim = singular_dim({c.P, c.Q});
    ASSERT_GE(dim, -1) << c.P;
    EXPECT_EQ(qk3_bip_mz_common_factor(P, Q, &qk3_default_session), dim >= 1 ? 1 : 0)
        << c.P << " , " << c.Q << " dim " << dim;
  }
}

/* A positive-dimensional critical locus ends in the error block of
 * -symsolve2d, -test and "RURBIV", never in an empty or partial list. */
TEST(CurveStudy, InfiniteCriticalLocusIsAnError) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular missing";
  const std::string error = "#vars []\n#properties [ERROR]\n#list\n[\"Infinite number of complex solutions\"]";
  for (const char *f0 : infinite_locus_curves) {
    std::string f = expanded({f0})[0];
    EXPECT_EQ(singular_dim({f, "diff(" + f + ",x)"}), 1) << f0;
    for (const char *action : {"-symsolve2d", "-test"}) {
      AsciiRun r = run_ascii(action, "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]");
      EXPECT_TRUE(ends_in_error(r)) << r.err;
      EXPECT_EQ(r.out, error) << action << " " << f0;
    }
    /* RURBIV refuses a zero polynomial before it looks further */
    std::string q = expanded({"diff(" + f + ",x)"})[0];
    if (q == "0") continue;
    qk_reset_all();
    set_qk_verbose(0);
    set_ring({"x", "y"}, PP_ORDER_LEX);
    list_smp_bz_init(qk_get_default_grob());
    list_smp_bz_append(qk_get_default_grob(), read_poly(f));
    list_smp_bz_append(qk_get_default_grob(), read_poly(q));
    qk_run_algo("RURBIV");
    EXPECT_STREQ(qk_get_error(), "Infinite number of complex solutions") << f0;
  }
  qk_reset_all();
}

/* Critical points over a root of lc_X f, which the decomposition takes
 * for points at infinity, end -symsolve2d and -test in the error block;
 * curves with only an asymptote there keep their whole answer. Singular
 * decides whether {f, df/dx, lc} has zeros and counts {f, df/dx}. */
TEST(CurveStudy, CriticalPointsOverLeadingCoefficientRoots) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  const std::string error = "#vars []\n#properties [ERROR]\n#list\n[\"The curve is not in generic position: some "
                            "critical points lie where its leading coefficient in X vanishes\"]";
  struct Case {
    const char *f, *lc;
    bool lost;
  } cases[] = {
      {"y*x^3-x^3+x^2+y-1", "y-1", true},              /* (0, 1) */
      {"(y^2-2)*x^3+x^2+y^2-2", "y^2-2", true},        /* (0, +-sqrt 2) */
      {"(y^2-2)*x^3+x^2-2*x*y+y^2", "y^2-2", true},    /* (y, y), y^2 = 2 */
      {"y*x^4+y*x^3+(x-1)^2+y", "y", true},            /* degree 2 at y = 0: (1, 0) */
      {"y*x^2-1", "y", false},
      {"y*x^3+x^2-1", "y", false},
      {"(y^2-2)*x^3+x-1", "y^2-2", false},
      {"y*(y-1)*x^4+y*x^2+x-1", "y*(y-1)", false},     /* degrees 2 and 1 over the roots */
  };
  for (const Case &c : cases) {
    std::string f = expanded({c.f})[0];
    int dim = singular_dim({f, "diff(" + f + ",x)", c.lc});
    ASSERT_EQ(dim, c.lost ? 0 : -1) << c.f;
    AsciiRun r = run_ascii("-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]");
    ASSERT_TRUE(ends_qkok(r, c.lost)) << c.f << r.err;
    AsciiRun t = run_ascii("-test", "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]");
    ASSERT_TRUE(ends_qkok(t, c.lost)) << c.f << t.err;
    if (c.lost) {
      EXPECT_EQ(r.out, error) << c.f;
      EXPECT_EQ(t.out, error) << c.f;
      continue;
    }
    CurveOracle o = singular_curve(f);
    ASSERT_GE(o.critical.count, 0) << c.f;
    std::string L = list_part(r.out);
    EXPECT_EQ(qk_gp(gp_check_script("[" + f + ",deriv(" + f + ",x)]", L) + "print(ok,\" \",tot);"),
              "1 " + std::to_string(o.critical.count) + "\n")
        << c.f << "\n" << L;
    EXPECT_EQ(t.out, "") << c.f;
  }
}

/* m is the multiplicity in the X-fiber of df/dx: at the tacnode of
 * y^2 = x^4, where f(x, 0) has a root of order 4, m = 3; the comment
 * says which fiber. */
TEST(CurveStudy, MultiplicityCommentNamesItsFiber) {
  AsciiRun r = run_ascii("-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[y^2-x^4]");
  ASSERT_TRUE(ends_ok(r)) << r.err;
  EXPECT_NE(r.out.find("#C m is the (unique) multiplicity in the X-fiber of df/dX of all the roots encoded\n"
                       "#C by each RUR: one less than their multiplicity in the X-fiber of f\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(list_part(r.out), "[1*y,3*x^3+1*x^2]");
}

/* Dense curves of degree 14 where the isolation's boxes are too wide
 * for the sign of the derivative at some points: the refined root
 * decides it. -test counts the real points of the -symsolve2d
 * components (PARI/GP). */
TEST(CurveStudy, SignCheckIsDecidedOnDenseCurves) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  for (unsigned seed : {12u, 14u}) {
    std::string f = random_curve(14, seed);
    AsciiRun t = run_ascii("-test", "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]");
    ASSERT_TRUE(ends_ok(t)) << t.err;
    EXPECT_EQ(t.err.find("WARNING"), std::string::npos) << seed << t.err;
    int nreal = 0;
    for (size_t p = t.err.find("Nb of real roots : "); p != std::string::npos; p = t.err.find("Nb of real roots : ", p + 1))
      nreal += std::stoi(t.err.substr(p + 19));
    /* after a shear that keeps the points apart, one root per point */
    std::string script = "default(parisizemax,2^30);\nP=" + f +
                         ";Q=deriv(P,x);R=polresultant(subst(P,y,y-37*x/11),subst(Q,y,y-37*x/11),x);"
                         "print(polsturm(R/gcd(R,deriv(R))));";
    EXPECT_EQ(qk_gp(script), std::to_string(nreal) + "\n") << seed;
  }
}

/* The boxes of the -test isolation of f's critical components, as a gp
 * vector of [[x-interval], [y-interval]]. */
static std::string test_study_boxes(const char *f) {
  qk3_bip_mz *P;
  qk_curve_comps c = critical_comps(f, &P);
  list_vect_ibfr all, roots;
  list_vect_ibfr_init(&all);
  list_vect_ibfr_init(&roots);
  for (i32 i = 0; i < c.n; i++) {
    qk3_isolate_rur(&roots, &all, c.fs[i], c.rurs[i], P, NULL, 0, &qk3_default_session);
    EXPECT_STREQ(qk_get_error(), "OK") << f;
  }
  return written_by([&](FILE *s) { list_vect_ibfr_out2rat(&all, s); });
}

/* gp text printing 1 when the boxes B and the points of the gp vector
 * named pts match one to one. */
static std::string boxes_hold_each_point_once(const std::string &B, const std::string &pts) {
  return "B=" + B + ";\nin(b,p)=b[1][1]<=p[1]&&p[1]<=b[1][2]&&b[2][1]<=p[2]&&p[2]<=b[2][2];\nm=(#B==#" + pts +
         ");for(i=1,#" + pts + ",n=0;for(j=1,#B,if(in(B[j]," + pts + "[i]),n++));if(n!=1,m=0));print(m);";
}

/* The -test isolation of each component: the boxes hold Singular's real
 * points of {f, df/dx}, each exactly once. */
TEST_F(CurveRur, TestStudyBoxesHoldEachRealPointOnce) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  const char *curves[] = {"y^2-x^3-x^2", "x^4+2*x^2*y^2+y^4-2*x^2+2*y^2", "x^2*y-x^3-y", "x^2+y^2-1"};
  for (const char *f : curves) {
    std::string B = test_study_boxes(f);
    CurveOracle o = singular_curve(f);
    EXPECT_EQ(qk_gp("R=" + o.critical.real + ";" + boxes_hold_each_point_once(B, "R")), "1\n")
        << f << "\n" << B << "\n" << o.critical.real;
  }
}

/* Curves with two critical points 10^-37 apart near y = 1.44 10^-14,
 * closer than a box at the default precision, one whose isolation
 * keeps an exact root approximation, and one whose root approximation
 * at -precisol 16 stops on its bracket's width in the step that raises
 * its working precision: -test ends, without a warning, and its boxes
 * hold each real point once. Singular's numerical
 * solve loses these points, so the oracle is exact: the -symsolve2d
 * components satisfy {f, df/dx} modulo their f (PARI/GP) and count the
 * radical's points (Singular); PARI/GP evaluates their real points. */
TEST(CurveStudy, TestStudyEndsOnCloseCriticalPoints) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  struct Case {
    const char *f;
    i32 precisol; /* 0: the default */
  } cases[] = {
      {"x^3-x*y-555555555555561*y+8", 0},
      {"x^4+2*41*x^2*y-2*y^3-7-1+x^3*y-2*y^3-555555555555556*y", 0},
      {"x^5+2*4-1*x^3*y-2*y^3-555555555555556*y", 0},
      {"x+55555555277780*244*x^4*y-25910-1*x^4*y-2*y^3-555000015025277780*244-1*x^4*y-2591005*y", 0},
      {"-57215268903555694*x*y-11002036277171171728652973-9104-1*x^3*y-2*y^3-555555555555550462664549219254*x^2*"
       "973-9104-1*x^3*y-2*y^3-555555555555550462664549219254*x^2-4844175268903555695*x*76813*x^3*y+"
       "4189334245117023611*x^2*y^1+302694*y^4+493188047-4844175268903555695*x*76813*x^3*973-9104-1*x^3*y-2*y^3-"
       "555555555555550462664449219254*x^2-4844175268903555695*x*76813*x^3*y+4189334245117023611*x^2*y^2+"
       "302695*y^4+493188047270242*y-3000000001133539121",
       16},
  };
  for (const Case &c : cases) {
    std::string f = expanded({c.f})[0];
    const std::string data = "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]";
    const std::string prec = c.precisol != 0 ? " -precisol " + std::to_string(c.precisol) : "";
    AsciiRun r = run_ascii("-symsolve2d", data);
    ASSERT_TRUE(ends_ok(r)) << f << r.err;
    SingularBasis sb = singular_basis({"x", "y"}, f + ",diff(" + f + ",x)");
    std::string head = gp_check_script("[" + f + ",deriv(" + f + ",x)]", list_part(r.out));
    std::vector<std::string> pts = qk_lines(qk_gp(head + "print(ok,\" \",tot);for(i=1,#P,print(P[i]));"));
    ASSERT_FALSE(pts.empty()) << f;
    EXPECT_EQ(pts[0], "1 " + std::to_string(sb.radical)) << f;
    AsciiRun t = run_ascii("-test" + prec, data);
    ASSERT_TRUE(ends_ok(t)) << f << t.err;
    EXPECT_EQ(t.out, "") << f;
    int nreal = 0;
    for (size_t p = t.err.find("Nb of real roots : "); p != std::string::npos; p = t.err.find("Nb of real roots : ", p + 1))
      nreal += std::stoi(t.err.substr(p + 19));
    EXPECT_EQ(nreal, (int)pts.size() - 1) << f;
    EXPECT_EQ(t.err.find("WARNING"), std::string::npos) << f << t.err;
    /* the boxes of the same isolation */
    set_qk_precisol(c.precisol);
    std::string B = test_study_boxes(f.c_str());
    set_qk_precisol(0);
    EXPECT_EQ(qk_gp(head + boxes_hold_each_point_once(B, "P")), "1\n") << f << "\n" << B;
  }
  qk_reset_all();
}

/* The sign of D at the points of a component with y = T and x = Nx / f':
 * f = (T^2 - 2)(T - 3) and Nx = (T + 1) f' mod f, so the points are
 * (1 + sqrt 2, sqrt 2), (1 - sqrt 2, -sqrt 2) and (4, 3). A D that
 * vanishes at the point is 0, with the warning; one that does not gets
 * its sign, without it; an interval around no root is reported as such.
 * The boxes are the roots' intervals, shifted by 1 for x. */
TEST_F(CurveRur, SignAtComponentPointsDecidesExactZeros) {
  qk3_session *s = &qk3_default_session;
  qk3_bip_mz B = bip_mz_of({{"0"}, {"-20", "-2", "6"}, {"1", "0"}}, s);
  qk3_up_mz f;
  qk3_up_mz_init2(&f, 4, s);
  mz_row_set(&f, {"6", "-2", "-3", "1"});
  const std::string big = "10000000000000000000000000000000000000000";
  const Biv zero_everywhere = {{"-1", "-1"}, {"1"}}; /* x - y - 1 */
  const Biv zero_at_sqrt2 = {{"-1"}, {"-2"}, {"1"}}; /* (x - 1)^2 - 2 */
  /* 10^40 (x - y - 1) + 1 and 10^40 (x - y - 1) - 1 */
  const Biv plus_one = {{"-9999999999999999999999999999999999999999", "-" + big}, {big}};
  const Biv minus_one = {{"-10000000000000000000000000000000000000001", "-" + big}, {big}};
  const std::string warn = "\n WARNING : ", none = "isolates no root";
  struct Case {
    Biv D;
    double left, right;
    i32 sign;
    std::string said; /* empty: no warning */
  } cases[] = {
      {zero_everywhere, 1.40625, 1.4375, 0, warn},  {zero_everywhere, -1.4375, -1.40625, 0, warn},
      {zero_everywhere, 2.875, 3.125, 0, warn},     {zero_everywhere, 3, 3, 0, warn},
      {zero_at_sqrt2, 1.40625, 1.4375, 0, warn},    {zero_at_sqrt2, -1.4375, -1.40625, 0, warn},
      {zero_at_sqrt2, 2.875, 3.125, 1, ""},         {plus_one, 1.40625, 1.4375, 1, ""},
      {minus_one, -1.4375, -1.40625, -1, ""},       {plus_one, 3, 3, 1, ""},
      {zero_everywhere, 1.5, 2.0, 2, none},
  };
  for (const Case &c : cases) {
    qk3_bip_mz P = bip_mz_of(c.D, s);
    mpfi_t I, x0, y0;
    mpfi_init2(I, 64);
    mpfi_init2(x0, 64);
    mpfi_init2(y0, 64);
    mpfi_interv_d(I, c.left, c.right);
    mpfi_set(y0, I);
    mpfi_add_ui(x0, I, 1);
    i32 sign = 9;
    std::string said = stdout_of([&] { sign = qk3_bip_mz_sign_at_rur_root(&P, &f, &B, I, x0, y0, s); });
    SCOPED_TRACE(gp_biv(c.D) + " at [" + std::to_string(c.left) + "," + std::to_string(c.right) + "]: " + said);
    EXPECT_EQ(sign, c.sign);
    if (c.said.empty())
      EXPECT_EQ(said.find("WARNING"), std::string::npos);
    else
      EXPECT_NE(said.find(c.said), std::string::npos);
    EXPECT_EQ(said.find("not decided"), std::string::npos);
  }
}

/* A component as the default RUR: the form Y keeps only sepy in row 2,
 * whose missing sepx reads as 0; a record without its rows 2 and 3 is
 * refused. */
TEST_F(CurveRur, SetRurDirectReadsOnlyTheRowsThereAre) {
  set_ring({"x", "y"}, PP_ORDER_LEX);
  qk3_session *s = &qk3_default_session;
  auto row = [&](qk3_bip_mz *B, i32 i, std::vector<long> c) {
    for (size_t j = 0; j < c.size(); j++) {
      mpz_t v;
      mpz_init_set_si(v, c[j]);
      qk3_up_mz_set_coeff(&B->coeffs[i], (i32)j, v);
      mpz_clear(v);
    }
    if (i > B->degree) B->degree = i;
  };
  qk3_up_mz f;
  qk3_up_mz_init2(&f, 3, s);
  mpz_t v;
  mpz_init_set_si(v, -2);
  qk3_up_mz_set_coeff(&f, 0, v);
  mpz_set_si(v, 1);
  qk3_up_mz_set_coeff(&f, 2, v); /* T^2 - 2 */
  qk3_bip_mz B;
  qk3_bip_mz_init2(&B, 4, 3, s);
  row(&B, 1, {0, 6}); /* x = 6T / 2T = 3 */
  row(&B, 2, {1});    /* the form Y */
  row(&B, 3, {2});
  i32 m = 0;
  sup_bz ext, den, nx, ny;
  bz_t sep[2];
  ASSERT_EQ(set_rur_direct(&m, &ext, &den, &nx, &ny, sep, &f, &B), 1);
  auto up = [](sup_bz *p) { return written_by([&](FILE *o) { sp_upp_bz_pretty_out(p, o); }); };
  EXPECT_EQ(m, 2);
  EXPECT_EQ(mpz_get_si(&sep[0]), 1);
  EXPECT_EQ(mpz_get_si(&sep[1]), 0);
  EXPECT_EQ(up(&ext), "1*T^2-2");
  EXPECT_EQ(up(&den), "2*T");
  EXPECT_EQ(up(&nx), "6*T");
  EXPECT_EQ(up(&ny), "2*T^2"); /* y = T: T f'(T) */
  qk3_bip_mz short_B;
  qk3_bip_mz_init2(&short_B, 3, 3, s);
  row(&short_B, 0, {1});
  row(&short_B, 2, {1});
  EXPECT_EQ(set_rur_direct(&m, &ext, &den, &nx, &ny, sep, &f, &short_B), 0);
  mpz_clear(v);
}

/* The older conversions add the coefficients of repeated monomials and
 * drop what cancels. */
TEST_F(CurveRur, OlderConversionsAddRepeatedMonomials) {
  set_ring({"x", "y"}, PP_ORDER_LEX);
  struct Case {
    const char *in, *in_y, *row1;
    std::vector<long> dense; /* sup_2_vect_bz of in_y on 3 entries */
    i32 fits;
  } cases[] = {
      {"x^2*y+3*x*y-x^2*y+2*x*y+5+y", "6*T+5", "5*T", {5, 6, 0}, 1},
      {"y^3-2*y^3+y^3+x*y^2+x*y^2", "2*T^2", "2*T^2", {0, 0, 2}, 1},
      {"x*y^4+7-x+x", "1*T^4+7", "1*T^4", {7, 0, 0}, 0},
      {"x*y-x*y", "", "", {0, 0, 0}, 1},
  };
  auto up = [](sup_bz *p) { return written_by([&](FILE *o) { sp_upp_bz_pretty_out(p, o); }); };
  sup_bz empty;
  list_mon_upp_bz_init(&empty);
  for (const Case &c : cases) {
    smp_bz *P = read_poly(c.in);
    sup_bz S, R;
    smp_2_sup_bz(&S, P, 1);
    smp_bz_coeff(&R, P, 0, 1, 1);
    EXPECT_EQ(up(&S), *c.in_y ? c.in_y : up(&empty)) << c.in;
    EXPECT_EQ(up(&R), *c.row1 ? c.row1 : up(&empty)) << c.in;
    bz_t v[3];
    for (bz_t &z : v) mpz_init_set_si(&z, 99);
    EXPECT_EQ(sup_2_vect_bz(v, 3, &S), c.fits) << c.in;
    for (int i = 0; i < 3; i++) EXPECT_EQ(mpz_get_si(&v[i]), c.dense[i]) << c.in << " " << i;
    for (bz_t &z : v) mpz_clear(&z);
  }
}

/* A component read back from its compacted pair gives the RUR that the
 * component itself gives. */
TEST_F(CurveRur, SetRurAgreesWithSetRurDirect) {
  auto up = [](sup_bz *p) { return written_by([&](FILE *o) { sp_upp_bz_pretty_out(p, o); }); };
  for (const char *f : {"y^2-x^3-x^2", "x^4+2*x^2*y^2+y^4-2*x^2+2*y^2", "x^2+y^2-1", "x^2-y^3"}) {
    qk_curve_comps c = critical_comps(f);
    ASSERT_GT(c.n, 0) << f;
    for (i32 i = 0; i < c.n; i++) {
      list_smp_bz L;
      list_smp_bz_init(&L);
      qk3_append_rur_2_l_smp(&L, &c.dens[i], c.fs[i], c.rurs[i]);
      i32 m1 = -1, m2 = -2;
      sup_bz e1, d1, x1, y1, e2, d2, x2, y2;
      bz_t s1[2], s2[2];
      ASSERT_EQ(set_rur_direct(&m1, &e1, &d1, &x1, &y1, s1, c.fs[i], c.rurs[i]), 1);
      ASSERT_EQ(set_rur(&m2, &e2, &d2, &x2, &y2, s2, L.head->elt, L.head->next->elt), 1);
      EXPECT_EQ(m1, m2) << f;
      for (int k = 0; k < 2; k++) EXPECT_EQ(mpz_cmp(&s1[k], &s2[k]), 0) << f;
      EXPECT_EQ(up(&e1), up(&e2)) << f;
      EXPECT_EQ(up(&d1), up(&d2)) << f;
      EXPECT_EQ(up(&x1), up(&x2)) << f;
      EXPECT_EQ(up(&y1), up(&y2)) << f;
    }
  }
}

/* The count of PARI/GP's polsturm, and each interval holds one root. */
TEST_F(CurveRur, EngineIsolationWithoutPrecision) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  for (const char *e : {"x^3-2*x", "x^4-5*x^2+4", "x^2*(x^5-3*x+1)", "(x^2-2)*(x^3-x-1)", "x^2+1", "x-7",
                        "x^6-3*x^4+x^3+x-5"}) {
    std::vector<std::string> c = qk_gp_vector(qk_lines(qk_gp("print(Vecrev(" + std::string(e) + "))\n"))[0]);
    std::vector<mpz_class> z;
    for (const std::string &s : c) z.emplace_back(s);
    std::vector<__mpz_struct> f;
    for (mpz_class &v : z) f.push_back(*v.get_mpz_t());
    list_rn_bz R;
    list_rn_bz_init(&R);
    i32 n = qk3_internal_isole_u_noprec(&R, f.data(), (i32)f.size() - 1, 0x7fffffff);
    EXPECT_EQ((u64)n, R.count) << e;
    std::string script = "P=" + std::string(e) + ";print(polsturm(P));\n";
    for (list_rn_bz_node *r = R.head; r != NULL; r = r->next) {
      bool neg = r->elt->side == -1;
      std::string a = iso_gp_binrat(neg ? &r->elt->right : &r->elt->left, neg);
      std::string b = iso_gp_binrat(neg ? &r->elt->left : &r->elt->right, neg);
      script += "print(if(" + a + "==" + b + ",subst(P,x," + a + ")==0,polsturm(P,[" + a + "," + b +
                "])-(subst(P,x," + a + ")==0)));\n";
    }
    std::vector<std::string> out = qk_lines(qk_gp(script));
    ASSERT_EQ(out.size(), R.count + 1) << e;
    EXPECT_EQ(out[0], std::to_string(n)) << e;
    for (size_t i = 1; i < out.size(); i++) EXPECT_EQ(out[i], "1") << e << " interval " << i;
  }
}

/* The older study: with the second polynomial as the other equation, or
 * df/dx when there is none, each component satisfies the system. */
TEST_F(CurveRur, ComputeRursSatisfyTheirSystem) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  struct Case {
    std::vector<const char *> input;
    const char *system;
    int points;
  } cases[] = {
      {{"y^2-x^3-x^2"}, "[y^2-x^3-x^2,-3*x^2-2*x]", 3},
      {{"x^2+y^2-2", "x-y"}, "[x^2+y^2-2,x-y]", 2},
  };
  for (const Case &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    set_ring({"x", "y"}, PP_ORDER_LEX);
    list_smp_bz_init(&qk_grob);
    for (const char *p : c.input) list_smp_bz_append(&qk_grob, read_poly(p));
    compute_rurs();
    ASSERT_STREQ(qk_get_error(), "OK") << c.system;
    std::string L = pretty_list(&qk_grob);
    EXPECT_EQ(qk_gp(gp_check_script(c.system, L) + "print(ok,\" \",tot);"), "1 " + std::to_string(c.points) + "\n")
        << c.system << "\n" << L;
  }
}

/* The printing helpers: a component as [m,[f, x, y]], the resultant
 * against GP's, the system on the error stream. */
TEST_F(CurveRur, OlderPrintersShapes) {
  qk3_session *s = &qk3_default_session;
  qk3_bip_mz *P;
  qk_curve_comps c = critical_comps("y^2-x^3-x^2", &P);
  ASSERT_GT(c.n, 0);
  std::string text = stdout_of([&] {
    for (i32 i = 0; i < c.n; i++) out_rur_mz(&c.dens[i], c.fs[i], c.rurs[i], s);
  });
  size_t opens = 0;
  for (size_t p = text.find(",[\n"); p != std::string::npos; p = text.find(",[\n", p + 1)) opens++;
  EXPECT_EQ(opens, (size_t)c.n) << text;
  EXPECT_EQ(text.substr(0, 1), "[") << text;
  EXPECT_EQ(text.substr(text.size() - 3), "\n]]") << text;
  if (qk_have_gp()) {
    std::string r = stdout_of([&] { test_resultant(P, s); });
    /* the primes' progress marks come first */
    if (r.rfind(']') != std::string::npos) r = r.substr(r.rfind(']') + 1);
    EXPECT_EQ(qk_gp("f=y^2-x^3-x^2;R=polresultant(f,deriv(f,x),x);S=" + r + ";print(S/content(S)==R/content(R)||S/content(S)==-R/content(R))"),
              "1\n")
        << r;
  }
  list_smp_bz_init(&qk_grob);
  list_smp_bz_append(&qk_grob, read_poly("x^2-y"));
  EXPECT_NE(stderr_written_by([] { test_out(); }).find("x^2"), std::string::npos);
}

/* The older drivers run to their end: the roots of a RUR refined by the
 * engine, and a search interval on the default polynomial. */
TEST_F(CurveRur, OlderDriversRun) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  list_smp_bz_init_c(qk_get_default_grob(), read_gb("[x-y,y^2-2]"));
  std::string err, out2 = stdout_of([&] { err = stderr_written_by([] { test_func2(); }); });
  EXPECT_NE(out2.find("QKGC compatibility mode"), std::string::npos);
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(deg_first_rur(), 2);
  EXPECT_EQ(qk_get_default_sols_eqs_u()->count, 2u);
  EXPECT_EQ(err.find("Exact Root"), std::string::npos) << err;

  qk_reset_all();
  set_qk_verbose(0);
  set_ring({"x"}, PP_ORDER_DRL);
  smp_bz *p = read_poly("x^5-5*x^3+4*x");
  smp_2_sup_bz(qk_get_default_up(), p, 0);
  std::string out = stdout_of([] { test_func_3(); });
  qk3_set_verbose_level(1);
  EXPECT_NE(out.find("QK3 Initializations"), std::string::npos);
  EXPECT_STREQ(qk_get_error(), "OK");
  /* -2 and -1 */
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u);
}

/* -symsolve2d on y^2 - x^n - 1, and its peak megabytes. df/dx =
 * -n x^(n-1) vanishes to the order n - 1 at x = 0, where y^2 = 1: one
 * component, f = y^2 - 1, Y separating, x = 0, multiplicity n - 1. */
long sparse_curve_answers(int n) {
  long mb = -1;
  const std::string d = std::to_string(n);
  AsciiRun r = run_ascii_peak("-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[y^2-x^" + d + "-1]", &mb);
  EXPECT_TRUE(ends_ok(r)) << n << "\n" << r.out << r.err;
  EXPECT_EQ(list_part(r.out), "[1*y^2-1," + std::to_string(n - 1) + "*x^3+1*x^2]") << n;
  return mb;
}

/* Past the degrees at which the driver's tables, sized as n^2, were
 * refused (n = 12,000) or had their size overflow (32,000). Tables sized
 * by what they hold keep the peak memory linear in n. */
TEST(CurveStudy, SparseCurveOfDegree12000Answers) { sparse_curve_answers(12000); }

TEST(CurveStudy, SparseCurveOfDegree32000AnswersInMemoryLinearInTheDegree) {
  const long small = sparse_curve_answers(4000), large = sparse_curve_answers(32000);
  /* 8 times the degree: tables of n^2 entries would take 64 times more */
  EXPECT_LE(large, 8 * small) << small << " MB, then " << large << " MB";
}

/* The "Nb of real roots" of each component that -test reports, in order. */
static std::vector<int> test_study_counts(const std::string &err) {
  std::vector<int> v;
  const std::string tag = "Nb of real roots : ";
  for (size_t p = err.find(tag); p != std::string::npos; p = err.find(tag, p + 1))
    v.push_back(std::stoi(err.substr(p + tag.size())));
  return v;
}

static std::string curve_data(const std::string &f) { return "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]"; }

/* -test counts the real points of each component: PARI/GP's polsturm on
 * the component's f (from -symsolve2d), and in all the real roots of the
 * square-free resultant of {f, df/dx} after a shear that keeps the points
 * apart. Sparse curves whose points have a high multiplicity in x, cubics
 * and quartics in y, and y^2 - T_12(x) (Chebyshev: ten real points). */
TEST(CurveStudy, TestStudyCountsTheRealPointsOfEachComponent) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP missing";
  std::string cheb = qk_gp("print(-polchebyshev(12))");
  cheb.erase(std::remove_if(cheb.begin(), cheb.end(), ::isspace), cheb.end());
  const std::string curves[] = {"y^2-x^40-1", "y^2-x^41-1", "y^3-x^20+x",   "y^3-x^21+x",
                                "y^4-x^15+x", "y^2" + cheb,  "y^2-x^3-x^2", "y^3-3*y-x^6+2"};
  for (const std::string &f : curves) {
    AsciiRun r = run_ascii("-symsolve2d", curve_data(f));
    ASSERT_TRUE(ends_ok(r)) << f << r.err;
    AsciiRun t = run_ascii("-test", curve_data(f));
    ASSERT_TRUE(ends_ok(t)) << f << t.err;
    EXPECT_EQ(t.err.find("WARNING"), std::string::npos) << f << t.err;
    std::vector<int> counts = test_study_counts(t.err);
    std::string said;
    int total = 0;
    for (int c : counts) {
      said += std::to_string(c) + " ";
      total += c;
    }
    EXPECT_EQ(qk_gp("L=" + list_part(r.out) + ";forstep(c=1,#L,2,print1(polsturm(L[c]),\" \"));print()"),
              said + "\n")
        << f;
    std::string script = "P=" + f +
                         ";Q=deriv(P,x);R=polresultant(subst(P,y,y-37*x/11),subst(Q,y,y-37*x/11),x);"
                         "print(polsturm(R/gcd(R,deriv(R))));";
    EXPECT_EQ(qk_gp(script), std::to_string(total) + "\n") << f;
  }
}

/* -test costs the memory -symsolve2d costs on the same curve: the sign
 * check at the points of y^2 - x^n - 1 (multiplicity n - 1) took the n-th
 * derivative in X as n derivatives one after the other, n copies of the
 * curve (the peak grew as n^2: 580 MB at n = 4000). */
TEST(CurveStudy, TestStudyPeakMemoryIsSymsolve2dsPeak) {
  const struct {
    const char *f;
    int points;
  } cases[] = {{"y^2-x^4000-1", 2}, {"y^3-x^41+x", 2}};
  for (const auto &c : cases) {
    long sym = -1, test = -1;
    AsciiRun r = run_ascii_peak("-symsolve2d", curve_data(c.f), &sym);
    ASSERT_TRUE(ends_ok(r)) << c.f << r.err;
    AsciiRun t = run_ascii_peak("-test", curve_data(c.f), &test);
    ASSERT_TRUE(ends_ok(t)) << c.f << t.err;
    std::vector<int> counts = test_study_counts(t.err);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), c.points) << c.f;
    EXPECT_LE(test, 2 * sym) << c.f << ": -symsolve2d " << sym << " MB, -test " << test << " MB";
  }
}

/* Curves of degree n in x and 3 or 4 in y, the sequence in X with a gap
 * of n - 2 degrees (y^3 - x^n + x: df/dx = 1 - n x^(n-1), then a member
 * of degree 1 in X whose rows have degree 3 in Y): every component
 * satisfies f = df/dx = 0 exactly and is square-free, and together they
 * count Singular's points of {f, df/dx}. */
TEST(CurveStudy, CurvesOfHighDegreeInXAgreeWithSingular) {
  if (!qk_have_gp() || !qk_have("Singular")) GTEST_SKIP() << "PARI/GP or Singular missing";
  for (const char *f : {"y^3-x^60+x", "y^3-x^64-1", "y^4+x^40*y-x+1"}) {
    AsciiRun r = run_ascii("-symsolve2d", std::string("#vars [x,y]\n#properties [CURVE]\n#list\n[") + f + "]");
    ASSERT_TRUE(ends_ok(r)) << f << r.err;
    std::string L = list_part(r.out);
    SingularBasis sb = singular_basis({"x", "y"}, std::string(f) + ",diff(" + f + ",x)");
    ASSERT_GT(sb.radical, 0) << f;
    std::string script = gp_check_script(std::string("[") + f + ",deriv(" + f + ",x)]", L) + "print(ok,\" \",tot);";
    EXPECT_EQ(qk_gp(script), "1 " + std::to_string(sb.radical) + "\n") << f << "\n" << L;
  }
}

/* Peak megabytes of -symsolve2d on the curve f, and its answer's length. */
long curve_peak(const std::string &f, size_t *answer) {
  long mb = -1;
  AsciiRun r = run_ascii_peak("-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[" + f + "]", &mb);
  EXPECT_TRUE(ends_ok(r)) << f << "\n" << r.out << r.err;
  *answer = list_part(r.out).size();
  return mb;
}

/* y^3 - x^n + x: the pseudo-remainder of df/dx by the member of degree 1
 * in X held every one of its n rows at the final Y-degree 3n, n^2 words
 * for each prime; on a window of deg V rows the memory above the
 * program's own grows with n. */
TEST(CurveStudy, CubicCurveOfDegree400AnswersInMemoryLinearInTheDegree) {
  size_t a0, a1, a2;
  const long base = curve_peak("y^3-x^4+x", &a0), small = curve_peak("y^3-x^100+x", &a1),
             large = curve_peak("y^3-x^400+x", &a2);
  /* the answer's coefficients have n log n bits */
  EXPECT_GT(a2, 4 * a1);
#if !defined(QK_ASAN)
  /* the sanitizer's quarantine keeps what the heaps give back */
  EXPECT_LE(large - base, 2 * (small - base) + 2) << base << ", " << small << " then " << large << " MB";
#endif
  (void)a0;
}

/* y^3 - x^n - 1: df/dx = -n x^(n-1), so over x = 0 the one component
 * y^3 = 1 of multiplicity n - 1; the resultant (y^3 - 1)^(n-1) takes n - 1
 * steps of the square-free factorisation, which made a record for each
 * multiplicity, and the sequence's members held n + 1 rows each. */
long cubic_sparse_answers(int n) {
  size_t len = 0;
  const long mb = curve_peak("y^3-x^" + std::to_string(n) + "-1", &len);
  EXPECT_GT(len, 0u) << n;
  return mb;
}

TEST(CurveStudy, SparseCubicOfDegree32000AnswersInMemoryLinearInTheDegree) {
  const long small = cubic_sparse_answers(4000), large = cubic_sparse_answers(32000);
  EXPECT_LE(large, 8 * small) << small << " MB, then " << large << " MB";
}

/* y^k - x^n, rows 1 to n - 1 empty: a sparse pair whose degree bound
 * takes little room to hold. */
qk3_bip_mz sparse_pair_member(i32 n, i32 k, qk3_session *s) {
  qk3_bip_mz P;
  P.coeffs = (qk3_up_mz *)qkgc_alloc((u64)(n + 1) * sizeof(qk3_up_mz), (i32)s->heap);
  for (i32 i = 0; i <= n; i++) qk3_up_mz_init2(&P.coeffs[i], i == 0 ? k + 1 : 1, s);
  mpz_set_si(&P.coeffs[0].coeffs[k], 1);
  P.coeffs[0].degree = k;
  mpz_set_si(&P.coeffs[n].coeffs[0], -1);
  P.coeffs[n].degree = 0;
  P.degree = n;
  P.alloc = n + 1;
  P.ydeg = k;
  return P;
}

/* A system whose resultant's degree bound (here past 2^32, a product of
 * degrees that no i32 holds) is more than the decomposition's sizes hold
 * is refused with its own text before any size is computed. */
TEST_F(CurveRur, SystemTooLargeForTheDecompositionIsRefused) {
  qk3_session *s = &qk3_default_session;
  qkgc_mark_heap(0);
  const i32 n = 1 << 17, k = 1 << 15;
  qk3_bip_mz P = sparse_pair_member(n, k, s), Q = sparse_pair_member(n - 1, k, s);
  /* deg_X P ydeg Q + deg_X Q ydeg P, plus one */
  const i64 bound = (i64)n * k + (i64)(n - 1) * k + 1;
  EXPECT_EQ(qk3_bitri_dec_mz_bound(&P, &Q), bound);
  EXPECT_EQ(qk3_bitri_dec_mz_bound(&Q, &P), bound);
  const std::string error = "The system is too large: its resultant may have degree " + std::to_string(bound - 1) +
                            " in Y, the decomposition takes at most " +
                            std::to_string((long long)QK3_DEC_MAX_BOUND - 1);
  char text[200];
  EXPECT_EQ(qk3_bitri_dec_mz_fits(&P, &Q, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), error);
  qk_curve_comps comps;
  strcpy(qk_error, "OK");
  EXPECT_EQ(qk_curve_decompose(&comps, &P, &Q, NULL, 0, NULL, 0, NULL, 0, s), 0);
  EXPECT_EQ(std::string(qk_get_error()), error);
  EXPECT_EQ(comps.n, 0);
  /* degrees of 2^12: within the bound, taken */
  qk3_bip_mz P1 = sparse_pair_member(1 << 12, 1 << 12, s), Q1 = sparse_pair_member((1 << 12) - 1, 1 << 12, s);
  EXPECT_EQ(qk3_bitri_dec_mz_fits(&P1, &Q1, text, sizeof text), 1);
  EXPECT_EQ(qk3_bitri_dec_mz_room(&P1, &Q1), (1 << 24) + ((1 << 12) - 1) * (1 << 12) + 1);
  qkgc_unmark_heap(0);
}

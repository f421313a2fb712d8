/* The isolation drivers (whole line, [0, 1], search intervals) and the
 * isolation inside lists of search intervals, checked against mathematics:
 * every record holds exactly one root (PARI/GP counts the roots of its
 * closed interval; an open end that is a root is not counted), records are
 * disjoint, their number is PARI's polsturm, the stored end signs are the
 * exact signs of P there, and every interval is as narrow as asked. */
#include <gmp.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Composite/fast_refine.h"
#include "Composite/isole_drivers.h"
#include "Composite/refine.h"
#include "Composite/signs.h"
#include "Composite/sparse_isole.h"
#include "Composite/walk.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "runtime/qkfail.h"
#include "domains/ibfr_fast.h"
#include "domain_test_util.h"
#include "isolation_test_util.h"
#include "polynomials/sp_conv.h"
#include "qk_test_util.h"

namespace {

typedef std::vector<std::string> Coeffs;

rn_bz interval(i64 side, long lm, u32 lk, long rm, u32 rk) {
  return iso_interval(side, lm, lk, rm, rk, 2, 2);
}

/* A record as the real set it stands for: [lo, hi] with the open end
 * (]left, right] on the magnitudes; mirrored, [-right, -left[). */
struct RealSet {
  mpq_t lo, hi;
  bool lo_open, hi_open, point;
};

RealSet real_set(const rn_bz *r) {
  RealSet s;
  mpq_init(s.lo);
  mpq_init(s.hi);
  bool neg = r->side == -1;
  s.point = binrat_cmp(&r->left, &r->right) == 0;
  if (!neg) {
    iso_q(s.lo, &r->left, false);
    iso_q(s.hi, &r->right, false);
  } else {
    iso_q(s.lo, &r->right, true);
    iso_q(s.hi, &r->left, true);
  }
  s.lo_open = !s.point && !neg;
  s.hi_open = !s.point && neg;
  return s;
}

bool disjoint(const RealSet &a, const RealSet &b) {
  const RealSet &x = mpq_cmp(a.lo, b.lo) <= 0 ? a : b;
  const RealSet &y = &x == &a ? b : a;
  int c = mpq_cmp(x.hi, y.lo);
  if (c < 0) return true;
  if (c > 0) return false;
  return x.hi_open || y.lo_open;
}

std::vector<const rn_bz *> records(const list_rn_bz *L) {
  std::vector<const rn_bz *> v;
  for (list_rn_bz_node *n = L->head; n != nullptr; n = n->next) v.push_back(n->elt);
  return v;
}

/* Every record as text: ends, signs and side, in list order. */
std::string text_of(const list_rn_bz *L) {
  std::string s;
  for (const rn_bz *r : records(L))
    s += written_by([&](FILE *f) { rn_bz_out(r, f); }) + std::to_string(r->sign_left) +
         std::to_string(r->sign_right) + std::to_string(r->side) + ";";
  return s;
}

/* Relative width at most 2^-(prec+1); ends of opposite signs: width at
 * most 2^-prec. */
bool narrow_enough(const RealSet &s, u32 prec, bool absolute) {
  if (s.point) return true;
  if (absolute) {
    mpq_t w;
    mpq_init(w);
    mpq_sub(w, s.hi, s.lo);
    mpq_mul_2exp(w, w, (u64)prec + 1);
    bool ok = mpq_cmp_ui(w, 1, 1) < 0;
    mpq_clear(w);
    return ok;
  }
  u64 shift = prec != 0 ? (u64)prec + 1 : 0;
  mpq_t q, m;
  mpq_init(q);
  mpq_init(m);
  mpq_sub(q, s.hi, s.lo);
  mpq_add(m, s.hi, s.lo);
  if (mpq_sgn(s.lo) * mpq_sgn(s.hi) < 0 || mpq_sgn(m) == 0)
    mpq_div_2exp(q, q, 1); /* ends of opposite signs: the half width */
  else
    mpq_div(q, q, m);
  mpq_abs(q, q);
  mpq_mul_2exp(q, q, shift);
  bool ok = mpq_cmp_ui(q, 1, 1) <= 0;
  mpq_clear(q);
  mpq_clear(m);
  return ok;
}

/* P' has no zero on [lo, hi]: an interval Horner over the interval (its
 * ends rounded outwards) leaves 0 out, and P is strictly monotonic there. */
bool derivative_keeps_its_sign(const dup_bz *P, const mpq_t lo, const mpq_t hi) {
  mpfr_prec_t p = 64;
  for (mpq_srcptr q : {lo, hi})
    p += (mpfr_prec_t)(mpz_sizeinbase(mpq_numref(q), 2) + mpz_sizeinbase(mpq_denref(q), 2));
  mpfi_t x, acc;
  mpfi_init2(x, p);
  mpfi_init2(acc, p);
  mpfi_interv_q(x, lo, hi);
  mpfi_set_ui(acc, 0);
  mpz_t c;
  mpz_init(c);
  for (u64 i = P->dim; i-- > 1;) {
    mpfi_mul(acc, acc, x);
    mpz_mul_ui(c, &P->coeffs[i], i);
    mpfi_add_z(acc, acc, c);
  }
  bool keeps = !mpfi_has_zero(acc);
  mpz_clear(c);
  mpfi_clear(x);
  mpfi_clear(acc);
  return keeps;
}

/* Checks L for P: each record one root, disjoint, signs exact, width;
 * returns the number of records. Roots per record are counted by GP; with
 * closed, those of the closed interval, as the boxes read it. A record
 * whose ends have opposite exact signs and where P' keeps its sign holds
 * one root without GP's count (polsturm on a narrow interval costs GP a
 * second at degree 1000). */
void check_records(const dup_bz *P, const list_rn_bz *L, u32 prec, const std::string &what,
                   bool absolute = false, bool closed = false) {
  std::vector<const rn_bz *> v = records(L);
  std::vector<RealSet> sets;
  std::string script = "default(parisizemax,2^30);\nP=" + iso_gp_poly(P) + ";\n";
  std::vector<std::string> counts(v.size());
  for (size_t k = 0; k < v.size(); k++) {
    const rn_bz *r = v[k];
    RealSet s = real_set(r);
    sets.push_back(s);
    bool neg = r->side == -1;
    /* the stored signs are P's at the ends the record stands for */
    mpq_t q;
    mpq_init(q);
    iso_q(q, &r->left, neg);
    int sl = iso_sign_q(P, q);
    iso_q(q, &r->right, neg);
    int sr = iso_sign_q(P, q);
    if (!s.point && sl * sr < 0 && derivative_keeps_its_sign(P, s.lo, s.hi)) {
      counts[k] = "1";
    } else {
      const binrat_t *lo = neg ? &r->right : &r->left, *hi = neg ? &r->left : &r->right;
      std::string a = iso_gp_binrat(lo, neg), b = iso_gp_binrat(hi, neg);
      script += "print(polsturm(P,[" + a + "," + b + "]) - " +
                (s.lo_open && !closed ? "(subst(P,x," + a + ")==0)" : "0") + " - " +
                (s.hi_open && !closed ? "(subst(P,x," + b + ")==0)" : "0") + ");\n";
    }
    if (s.point) {
      EXPECT_EQ(sl, 0) << what << ": a point record is a root";
    } else {
      EXPECT_EQ(r->sign_left, sl) << what;
      EXPECT_EQ(r->sign_right, sr) << what;
      EXPECT_EQ(r->left.k, r->right.k) << what << ": ends of one exponent";
    }
    EXPECT_TRUE(narrow_enough(s, prec, absolute)) << what;
    mpq_clear(q);
  }
  for (size_t i = 0; i < sets.size(); i++)
    for (size_t j = i + 1; j < sets.size(); j++)
      EXPECT_TRUE(disjoint(sets[i], sets[j])) << what << ": records " << i << " and " << j;
  size_t asked = (size_t)std::count(counts.begin(), counts.end(), std::string());
  if (asked == 0) return;
  std::vector<std::string> gp = qk_lines(qk_gp(script));
  ASSERT_EQ(gp.size(), asked) << what;
  for (size_t k = 0, g = 0; k < counts.size(); k++)
    if (counts[k].empty()) counts[k] = gp[g++];
  for (size_t i = 0; i < counts.size(); i++) EXPECT_EQ(counts[i], "1") << what << ": record " << i;
}

/* Increasing real order (strict: the records are disjoint). */
void expect_order(const list_rn_bz *L, int dir, const std::string &what) {
  std::vector<const rn_bz *> v = records(L);
  for (size_t i = 1; i < v.size(); i++) {
    RealSet a = real_set(v[i - 1]), b = real_set(v[i]);
    int c = mpq_cmp(a.lo, b.lo);
    if (c == 0) c = mpq_cmp(a.hi, b.hi);
    EXPECT_LT(dir * c, 0) << what << ": order at " << i;
  }
}

std::string gp_count(const dup_bz *P, const std::string &range) {
  std::vector<std::string> l = qk_lines(qk_gp("print(polsturm(" + iso_gp_poly(P) + range + "))"));
  return l.empty() ? "" : l[0];
}

class Isole : public QkHeapScopeTest {
 protected:
  std::string saved_env;
  bool had_env = false;
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    const char *e = getenv("USPMAXPREC");
    had_env = e != nullptr;
    if (had_env) saved_env = e;
    unsetenv("USPMAXPREC");
    alg_verb = 0;
    time_verb = 0;
  }
  void TearDown() override {
    QkHeapScopeTest::TearDown();
    if (had_env)
      setenv("USPMAXPREC", saved_env.c_str(), 1);
    else
      unsetenv("USPMAXPREC");
  }
};

/* The table: GP expressions of square-free polynomials. */
const char *const kTable[] = {
    "prod(i=1,20,x-i)",                   /* Wilkinson */
    "polchebyshev(24)",                   /* even */
    "polchebyshev(17)",                   /* odd: x times an even one */
    "x^12-2*(2^14*x-1)^2",                /* Mignotte: two close roots */
    "my(L=pollaguerre(14));L/content(L)", /* positive roots */
    "setrand(11);my(P=Pol(vector(31,i,random(2^16)-2^15)));P/gcd(P,P')",
    "setrand(12);my(P=Pol(vector(41,i,random(2^64)-2^63)));P/gcd(P,P')",
    "setrand(13);my(P=Pol(vector(25,i,random(2^256)-2^255)));P/gcd(P,P')",
    ("setrand(14);my(P=prod(j=1,4,x^(random(9)+2)+random(2^20)*x^random(2)-random(2^20)));P/"
     "gcd(P,P')"),
    "(2*x-1)*(4*x-3)*(8*x+5)*(x-3)*(16*x-1)", /* dyadic roots */
    "x*(x-1)*(x+1)*(2*x-1)*(x-2)",            /* 0, ends of [0,1] */
    "8*x^3-3*x^2-3*x-3",
    "x^4+1", /* no real root */
    "x^2-2",
};

class IsoleTable : public Isole {
 protected:
  std::vector<dup_bz> polys;
  std::vector<std::string> names;
  void SetUp() override {
    Isole::SetUp();
    if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
    polys = iso_dups_of_exprs({std::begin(kTable), std::end(kTable)});
    ASSERT_EQ(polys.size(), sizeof kTable / sizeof kTable[0]);
    names.assign(std::begin(kTable), std::end(kTable));
  }
};

TEST_F(IsoleTable, WholeLineMatchesSturmCounts) {
  for (size_t i = 0; i < polys.size(); i++) {
    for (u32 prec : {0u, 3u, 40u}) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      u32 n = dup_bz_isole_u(&R, &polys[i], prec, 0x7fffffff);
      std::string what = names[i] + " prec " + std::to_string(prec);
      EXPECT_EQ(n, R.count);
      EXPECT_EQ(std::to_string(R.count), gp_count(&polys[i], "")) << what;
      check_records(&polys[i], &R, prec, what);
      expect_order(&R, 1, what);
    }
  }
}

TEST_F(IsoleTable, UnitIntervalMatchesSturmCounts) {
  for (size_t i = 0; i < polys.size(); i++) {
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u_01(&R, &polys[i], 20, 0x7fffffff);
    EXPECT_EQ(std::to_string(R.count), gp_count(&polys[i], ",[0,1]")) << names[i];
    check_records(&polys[i], &R, 20, names[i] + " in [0,1]");
    expect_order(&R, 1, names[i]);
  }
}

/* Plain signed ends (decreasing order) and side 2 (increasing), with ends
 * at roots, around 0 and infinite. */
TEST_F(IsoleTable, SearchIntervalsMatchSturmCounts) {
  struct Case {
    rn_bz I;
    std::string range;
    int dir;
  } cases[] = {
      {interval(0, -3, 0, 0, 0), "[-3,0]", -1},
      {interval(0, 1, 1, 7, 0), "[1/2,7]", -1},
      {interval(0, -5, 2, 3, 1), "[-5/4,3/2]", -1},
      {interval(0, 2, 0, 2, 0), "[2,2]", -1},
      {interval(2, -1, 0, 2, 0), "[-1,2]", 1},
      {interval(2, -7, 1, 3, 0), "[-7/2,3]", 1},
      {interval(2, 1, 2, 21, 0), "[1/4,21]", 1},
      {interval(2, -20, 0, -1, 1), "[-20,-1/2]", 1},
      {interval(2, -1, QK_RN_INFINITE_K, 1, QK_RN_INFINITE_K), "", 1},
      {interval(2, 0, 0, 1, QK_RN_INFINITE_K), "[0,+oo]", 1},
  };
  for (size_t i = 0; i < polys.size(); i++) {
    for (Case &c : cases) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      u32 n = dup_bz_isole_u_interv(&R, &polys[i], &c.I, 12, 0x7fffffff);
      std::string what = names[i] + " in " + c.range;
      EXPECT_EQ(n, R.count);
      std::string range = c.range.empty() ? "" : "," + c.range;
      EXPECT_EQ(std::to_string(R.count), gp_count(&polys[i], range)) << what;
      check_records(&polys[i], &R, 12, what);
      expect_order(&R, c.dir, what);
    }
  }
}

/* The hybrid limit changes how the roots are found, not what is found. */
TEST_F(IsoleTable, HybridLimitChangesNothingSorted) {
  for (size_t i = 0; i < polys.size(); i++) {
    std::string first;
    for (const char *limit : {(const char *)nullptr, "0", "10"}) {
      if (limit == nullptr)
        unsetenv("USPMAXPREC");
      else
        setenv("USPMAXPREC", limit, 1);
      list_rn_bz R, U;
      list_rn_bz_init(&R);
      list_rn_bz_init(&U);
      dup_bz_isole_u(&R, &polys[i], 16, 0x7fffffff);
      dup_bz_isole_u_01(&U, &polys[i], 16, 0x7fffffff);
      std::string t = text_of(&R) + "|" + text_of(&U);
      if (limit == nullptr)
        first = t;
      else
        EXPECT_EQ(t, first) << names[i] << " with USPMAXPREC=" << limit;
    }
  }
}

/* Going exact at a node before the limit changes no record: the schedule
 * on and off, under the default limit and a high one, against the exact
 * walk alone, on the table and on inputs where the interval walk climbs
 * far (close roots, Mignotte-like, many real roots); every record of the
 * hard inputs holds one root by PARI's count. */
TEST_F(IsoleTable, NodeScheduleGivesTheExactWalksRecords) {
  std::vector<dup_bz> hard = iso_dups_of_gp(
      "print(Vecrev((3*x-1)*(3*2^3000*x-2^3000-3)));\n"
      "print(Vecrev(x^300-2*(2^30*x-1)^2));\n"
      "print(Vecrev(prod(i=1,80,x-i)));\n"
      "print(Vecrev(if(1,my(L=pollaguerre(60));L/content(L))));\n"
      "print(Vecrev(polchebyshev(100)));\n");
  ASSERT_EQ(hard.size(), 5u);
  std::vector<dup_bz> all = polys;
  all.insert(all.end(), hard.begin(), hard.end());
  auto run = [](const dup_bz *P) {
    list_rn_bz R, U;
    list_rn_bz_init(&R);
    list_rn_bz_init(&U);
    dup_bz_isole_u(&R, P, 16, 0x7fffffff);
    dup_bz_isole_u_01(&U, P, 16, 0x7fffffff);
    return text_of(&R) + "|" + text_of(&U);
  };
  for (size_t i = 0; i < all.size(); i++) {
    setenv("USPMAXPREC", "0", 1);
    std::string exact = run(&all[i]);
    for (const char *limit : {(const char *)nullptr, "100000"})
      for (i32 schedule : {0, 1}) {
        if (limit == nullptr)
          unsetenv("USPMAXPREC");
        else
          setenv("USPMAXPREC", limit, 1);
        qk_tune.usp_node_schedule = schedule;
        EXPECT_EQ(run(&all[i]), exact) << "polynomial " << i << " schedule " << schedule
                                       << " limit " << (limit ? limit : "unset");
      }
    qk_tune.usp_node_schedule = 1;
    if (i >= polys.size()) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      unsetenv("USPMAXPREC");
      dup_bz_isole_u(&R, &all[i], 16, 0x7fffffff);
      EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << "polynomial " << i;
      check_records(&all[i], &R, 16, "polynomial " + std::to_string(i));
    }
  }
}

/* Clustered, close and many roots: a close pair, Mignotte, Wilkinson, 20
 * roots 2^-300 apart, 10 dyadic ones around 1/2 (one at 1/2), two close
 * pairs, roots crowding towards 0, Chebyshev, a complex pair 2^-300
 * from 1 beside real roots, Wilkinson of degree 256, roots symmetric
 * about 0, and rational roots crowding towards 3/2. */
const char *const kHard[] = {
    "(3*x-1)*(3*2^3000*x-2^3000-3)",
    "x^300-2*(2^30*x-1)^2",
    "prod(i=1,80,x-i)",
    "prod(i=1,20,3*2^300*x-2^300-3*i)",
    "prod(i=-5,4,2^200*x-2^199-i)",
    "(3*x-1)*(3*2^500*x-2^500-3)*(5*x-4)*(5*2^400*x-4*2^400-5)",
    "prod(i=1,60,2*i*x-1)",
    "polchebyshev(100)",
    "(2^600*(x-1)^2+1)*(7*x-3)*(x+2)*(3*x-2)",
    "prod(i=1,256,x-i)",
    "x*prod(i=1,30,x^2-(3*i-1))",
    "prod(i=1,100,(2*i+1)*x-3*i)",
};

/* The cluster jump changes how far the exact walk goes in one step, and
 * the count from the top bits how it counts, not what either finds: the
 * records with each on and off, exactly and hybrid, on the whole line and
 * on [0,1], with and without a root limit, on the polynomials given and
 * the hard inputs kHard[from, to); each record of these holds one root by
 * PARI's count. */
void expect_cluster_jump_gives_the_bisections_records(std::vector<dup_bz> all, size_t from, size_t to) {
  const size_t given = all.size();
  for (const dup_bz &P : iso_dups_of_exprs({kHard + from, kHard + to})) all.push_back(P);
  ASSERT_EQ(all.size(), given + to - from);
  auto run = [](const dup_bz *P, u32 maxroots) {
    list_rn_bz R, U;
    list_rn_bz_init(&R);
    list_rn_bz_init(&U);
    dup_bz_isole_u(&R, P, 16, maxroots);
    dup_bz_isole_u_01(&U, P, 16, maxroots);
    return text_of(&R) + "|" + text_of(&U);
  };
  for (size_t i = 0; i < all.size(); i++) {
    for (const char *limit : {"0", (const char *)nullptr})
      for (u32 maxroots : {0x7fffffffu, 1u, 3u}) {
        if (limit == nullptr)
          unsetenv("USPMAXPREC");
        else
          setenv("USPMAXPREC", limit, 1);
        qk_tune.descartes_cluster_jump = 0;
        qk_tune.descartes_trunc_count = 0;
        std::string plain = run(&all[i], maxroots);
        for (i32 fast : {1, 2, 3}) {
          qk_tune.descartes_cluster_jump = fast & 1;
          qk_tune.descartes_trunc_count = fast >> 1;
          EXPECT_EQ(run(&all[i], maxroots), plain)
              << "polynomial " << i << " maxroots " << maxroots << " limit "
              << (limit ? limit : "unset") << " jump " << (fast & 1) << " top bits "
              << (fast >> 1);
        }
      }
    unsetenv("USPMAXPREC");
    if (i >= given) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      dup_bz_isole_u(&R, &all[i], 16, 0x7fffffff);
      std::string what = kHard[from + i - given];
      EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << what;
      check_records(&all[i], &R, 16, what);
    }
  }
}

/* The table and the first half of the hard inputs; the second half apart,
 * that ctest runs the two side by side. */
TEST_F(IsoleTable, ClusterJumpGivesTheBisectionsRecords) {
  expect_cluster_jump_gives_the_bisections_records(polys, 0, 6);
}

TEST_F(IsoleTable, ClusterJumpGivesTheBisectionsRecordsOnMoreHardInputs) {
  expect_cluster_jump_gives_the_bisections_records({}, 6, sizeof kHard / sizeof kHard[0]);
}

/* The predicted refinement returns, record for record, what the exact
 * bisection returns: ends, signs, sides and order, for every driver, on
 * the polynomials given and those of the GP expressions. */
void expect_predicted_refinement_gives_the_bisections_records(std::vector<dup_bz> all,
                                                               const std::vector<const char *> &exprs) {
  const size_t given = all.size();
  for (const dup_bz &P : iso_dups_of_exprs({exprs.begin(), exprs.end()})) all.push_back(P);
  ASSERT_EQ(all.size(), given + exprs.size());
  rn_bz search = interval(2, -7, 1, 3, 0), mirrored = interval(0, 1, 1, 7, 0);
  auto run = [&](const dup_bz *P, u32 prec) {
    list_rn_bz R, U, S, T;
    list_rn_bz_init(&R);
    list_rn_bz_init(&U);
    list_rn_bz_init(&S);
    list_rn_bz_init(&T);
    dup_bz_isole_u(&R, P, prec, 0x7fffffff);
    dup_bz_isole_u_01(&U, P, prec, 0x7fffffff);
    dup_bz_isole_u_interv(&S, P, &search, prec, 0x7fffffff);
    dup_bz_isole_u_interv(&T, P, &mirrored, prec, 0x7fffffff);
    return text_of(&R) + "|" + text_of(&U) + "|" + text_of(&S) + "|" + text_of(&T);
  };
  /* and with the end signs the refinement confirmed kept, not evaluated */
  for (size_t i = 0; i < all.size(); i++)
    for (u32 prec : {0u, 3u, 40u, 128u, 300u}) {
      qk_tune.isole_fast_refine = 0;
      qk_tune.isole_confirmed_signs = 0;
      std::string exact = run(&all[i], prec);
      for (i32 fast : {0, 1})
        for (i32 kept : {0, 1}) {
          if (fast == 0 && kept == 0) continue;
          qk_tune.isole_fast_refine = fast;
          qk_tune.isole_confirmed_signs = kept;
          EXPECT_EQ(run(&all[i], prec), exact)
              << "polynomial " << i << " prec " << prec << " fast " << fast << " kept " << kept;
        }
    }
  qk_tuning_reset();
}

/* The table and a few shapes; the hard inputs and the odd ones in tests
 * of their own, that ctest runs side by side. */
TEST_F(IsoleTable, PredictedRefinementGivesTheBisectionsRecords) {
  expect_predicted_refinement_gives_the_bisections_records(
      polys, {"polchebyshev(64)", "my(L=pollaguerre(40));L/content(L)", "x^30-2*(2^20*x-1)^2",
              "prod(i=1,12,3*x-i)*(x^2-3)", "prod(i=1,7,2^i*x-1)*(x+5/8)*(x^2+x-1)",
              "setrand(21);my(P=Pol(vector(61,i,random(2^100)-2^99)));P/gcd(P,P')"});
}

/* Integer and crowded rational roots, clusters, Mignotte's close pair,
 * roots 2^-300 apart, symmetric real ones. */
TEST_F(IsoleTable, PredictedRefinementGivesTheBisectionsRecordsOnHardInputs) {
  expect_predicted_refinement_gives_the_bisections_records(
      {}, {"prod(i=1,40,x-i)", "prod(i=1,48,2*i*x-1)", "prod(i=1,24,2^32*x-2^32-i)",
           "prod(i=1,12,2^40*x+2^40-3*i)*(x^2-2)", "x^50-2*(2^14*x-1)^2", "(3*x-1)*(3*2^300*x-2^300-3)*(x^2-5)",
           "polhermite(40)", "prod(i=1,17,x^2-(i^2+1))*x", "2^20*polchebyshev(30)-1"});
}

/* Odd and mirrored, Legendre, roots of every size; roots far below 1,
 * alone or beside others. */
TEST_F(IsoleTable, PredictedRefinementGivesTheBisectionsRecordsOnOddAndSmallRoots) {
  expect_predicted_refinement_gives_the_bisections_records(
      {}, {"polchebyshev(65)", "polhermite(33)", "my(L=pollegendre(50));L/content(L)",
           "prod(i=1,40,(2*i+1)*x-2^i)", "(10^400+7)*x^2-3", "(3^500*x-1)*(x-5)*(x^2+1)"});
}

/* Few terms, or at most one sign change on a side: the counts on the
 * coefficients, the direct refinement and the evaluations over nonzero
 * terms give the dense paths' records, which hold one root each. */
TEST_F(Isole, SparsePathsGiveTheDenseRecords) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *const table[] = {
      "x^1000-2",                    /* one root a side, mirrored */
      "x^997-3*x^500+x^3-5",         /* four terms, one sign change */
      "x^600-3*x^200+1",             /* three terms, two sign changes */
      "x^101+x+1",                   /* only a negative root */
      "x^100+1",                     /* no real root */
      "x^5*(x^300-7)",               /* the root 0 */
      "x^20-2^20",                   /* the root 2: a point, left to the walk */
      "x^64-x^63-1",                 /* close complex roots near the real one */
      "prod(i=1,6,x+i)*(x-3)",       /* dense, one positive root */
      "prod(i=1,6,x-i)*(3*x+1)",     /* dense, one negative root */
      "x^1000-3*x^999+3*x^998-1",    /* a root near 3: scaled by a bound */
      "x^999-5*x^333+2",             /* in x^333: roots of y^3-5y+2 */
      "x^600-10*x^400+31*x^200-30",  /* in x^200: 2, 3 and 5 under the root */
      "x^400-5*x^200+4",             /* the roots +-1: points, left to the walk */
  };
  std::string script;
  for (const char *e : table) script += "print(Vecrev(if(1," + std::string(e) + ")));\n";
  std::vector<dup_bz> all;
  for (const std::string &l : qk_lines(qk_gp(script))) all.push_back(iso_dup(qk_gp_vector(l)));
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  rn_bz search = interval(2, -7, 1, 3, 0);
  auto run = [&](const dup_bz *P, u32 prec) {
    list_rn_bz R, U, S;
    list_rn_bz_init(&R);
    list_rn_bz_init(&U);
    list_rn_bz_init(&S);
    dup_bz_isole_u(&R, P, prec, 0x7fffffff);
    dup_bz_isole_u_01(&U, P, prec, 0x7fffffff);
    dup_bz_isole_u_interv(&S, P, &search, prec, 0x7fffffff);
    std::string t = text_of(&R) + "|" + text_of(&U) + "|" + text_of(&S);
    for (u32 limit : {1u, 2u}) {
      dup_bz_isole_u(&R, P, prec, limit); /* the walk's first roots only */
      t += "|" + text_of(&R);
    }
    return t;
  };
  for (size_t i = 0; i < all.size(); i++) {
    for (u32 prec : {0u, 40u, 128u}) {
      qk_tune.isole_sparse = qk_tune.isole_sign_filter = 0;
      std::string dense = run(&all[i], prec);
      qk_tune.isole_sparse = qk_tune.isole_sign_filter = 1;
      std::string fast = run(&all[i], prec);
      EXPECT_EQ(fast, dense) << table[i] << " prec " << prec;
    }
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &all[i], 60, 0x7fffffff);
    EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << table[i];
    check_records(&all[i], &R, 60, table[i]);
  }
}

/* Polynomials in x^k with two sign changes on a side, below the
 * precision at which a disc of the last cell's width holds a root alone:
 * the counts on the coefficients take the side directly, and the records
 * are the dense walk's, its stop cells where they are narrower than the
 * asked width, each holding one root by PARI's count. */
TEST_F(Isole, PowerPathsBelowTheDiscPrecisionGiveTheWalksRecords) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  struct PowerCase {
    const char *gp;
    i32 side; /* the side with two sign changes */
  };
  const PowerCase table[] = {
      {"x^1200-3*x^600+1", 1},    /* two roots 2^-9 apart about 1, mirrored */
      {"x^999-5*x^333+1", 1},     /* odd: one sign change on the negative side */
      {"x^1005-3*x^335-1", -1},   /* odd: the two on the negative side */
      {"x^900-10^6*x^450+1", 1},  /* roots far apart: parted at a coarse level */
      {"2*x^900-7*x^300+4", 1},   /* in x^300: roots of 2y^3-7y+4 */
  };
  std::string script;
  for (const PowerCase &c : table) script += "print(Vecrev(if(1," + std::string(c.gp) + ")));\n";
  std::vector<dup_bz> all;
  for (const std::string &l : qk_lines(qk_gp(script))) all.push_back(iso_dup(qk_gp_vector(l)));
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < all.size(); i++) {
    const std::string what = table[i].gp;
    for (u32 prec : {0u, 2u, 9u, 20u}) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      EXPECT_EQ(isole_usp_bz_sparse(&R, &all[i], table[i].side, prec, QK_ROOTS_NO_LIMIT), 1) << what << " prec " << prec;
      qk_tune.isole_sparse = 0;
      dup_bz_isole_u(&R, &all[i], prec, 0x7fffffff);
      std::string dense = text_of(&R);
      qk_tune.isole_sparse = 1;
      dup_bz_isole_u(&R, &all[i], prec, 0x7fffffff);
      EXPECT_EQ(text_of(&R), dense) << what << " prec " << prec;
      if (prec == 2) {
        EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << what;
        check_records(&all[i], &R, prec, what);
      }
    }
  }
  qk_tuning_reset();
}

/* Power shapes x^z S(x^k) read off S, without their dense form: where
 * that road gives records, they are the dense road's (ends, signs, side), for even and odd k, z, both sides, dyadic roots
 * as points; where it cannot (roots below 1/2, the walk's limit) it
 * leaves the polynomial to the dense road. */
TEST_F(Isole, PowerShapesReadOffTheirFactorGiveTheDenseRecords) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  struct PowerCase {
    const char *gp;
    bool read; /* read off S at 2 bits */
  };
  const PowerCase table[] = {
      {"x^120-2", true},              /* the root 2 of S a point */
      {"x^123+5", true},              /* odd: only a negative root */
      {"x^3*(x^120-7)", true},        /* the root 0, odd z */
      {"x^111-5*x^37+2", true},       /* in x^37: roots of y^3-5y+2 */
      {"3*x^250-x^125-1", true},      /* a root each side */
      {"x^126+x^63+1", true},         /* no real root */
      {"x^150-3*x^75+1", true},       /* two roots a side, 2^-5 apart */
      {"1024*x^240-4097*x^120+4098", true}, /* 2^-18 apart: parted below */
      {"x^128-1", true},              /* the dyadic roots +-1, points */
      {"2^120*x^120-1", true},        /* the dyadic roots +-1/2 */
      {"3^120*x^120-1", false},       /* the roots +-1/3 below 1/2 */
  };
  std::vector<dup_bz> all = iso_dups_of_rows(table);
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < all.size(); i++) {
    sup_bz P;
    dup_bz_2_sup_bz(&P, &all[i]);
    for (u32 prec : {0u, 2u, 20u, 200u}) {
      const std::string what = std::string(table[i].gp) + " prec " + std::to_string(prec);
      list_rn_bz R, D;
      const i32 read = sup_bz_isole_power(&R, &P, prec, QK_ROOTS_NO_LIMIT);
      if (prec == 2) {
        EXPECT_EQ(read, table[i].read ? 1 : 0) << what;
      }
      if (!read) {
        EXPECT_EQ(R.count, 0u) << what;
        continue;
      }
      dup_bz_isole_u(&D, &all[i], prec, QK_ROOTS_NO_LIMIT);
      EXPECT_EQ(text_of(&R), text_of(&D)) << what;
      EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << what;
      if (R.count > 0) {
        EXPECT_EQ(sup_bz_isole_power(&R, &P, prec, (u32)R.count - 1), 0) << what << ": the limit";
      }
    }
  }
}

/* Power shapes x^z S(x^k) whose roots share a cell of the asked width,
 * with two sign changes at most on a side: read off S, without the dense
 * form, as the cells of the coarsest level that parts them, which are the
 * dense walk's records (ends, signs, side); so on the dense entry. Each
 * record holds one root by PARI's count and is as narrow as asked. */
TEST_F(Isole, PowerShapesWithRootsSharingACellGetTheWalksFinerCells) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *table[] = {
      "(x^60-2)*(2^30*x^60-2^31-1)",       /* 2^-37 apart, mirrored */
      "(x^63-2)*(2^40*x^63-2^41-1)",       /* odd: the pair positive, 2^-47 apart */
      "(x^63+3)*(2^20*x^63+3*2^20+1)",     /* odd: the pair negative */
      "x^5*(x^50-2)*(2^50*x^50-2^51-1)",   /* the root 0, odd z */
      "x^120-5*x^60+6",                    /* 2^-7 apart, S's roots points */
      "1024*x^120-4097*x^60+4098",         /* 2^-17 apart */
  };
  std::vector<dup_bz> all = iso_dups_of_exprs({std::begin(table), std::end(table)});
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  std::string counting = "default(parisizemax,2^30);\n";
  for (const char *c : table) counting += "print(polsturm(" + std::string(c) + "));\n";
  const std::vector<std::string> counts = qk_lines(qk_gp(counting));
  ASSERT_EQ(counts.size(), all.size());
  for (size_t i = 0; i < all.size(); i++) {
    sup_bz P;
    dup_bz_2_sup_bz(&P, &all[i]);
    bool parted = false;
    for (u32 prec : {0u, 20u, 48u}) {
      const std::string what = std::string(table[i]) + " prec " + std::to_string(prec);
      list_rn_bz R, D, S;
      ASSERT_EQ(sup_bz_isole_power(&R, &P, prec, QK_ROOTS_NO_LIMIT), 1) << what;
      qk_tune.isole_sparse = 0;
      dup_bz_isole_u(&D, &all[i], prec, QK_ROOTS_NO_LIMIT);
      qk_tune.isole_sparse = 1;
      dup_bz_isole_u(&S, &all[i], prec, QK_ROOTS_NO_LIMIT);
      EXPECT_EQ(text_of(&R), text_of(&D)) << what;
      EXPECT_EQ(text_of(&S), text_of(&D)) << what << ": the dense entry";
      EXPECT_EQ(std::to_string(R.count), counts[i]) << what;
      check_records(&all[i], &R, prec, what);
      for (const rn_bz *r : records(&R)) parted = parted || (!rn_bz_is_point(r) && r->left.k > prec + 1);
      EXPECT_EQ(sup_bz_isole_power(&R, &P, prec, (u32)R.count - 1), 0) << what << ": the limit";
    }
    EXPECT_TRUE(parted) << table[i] << ": no record finer than asked";
  }
  qk_tuning_reset();
}

/* The power road on the dense form, where the cells of the asked width
 * are certified by discs: two roots within a cell of each other are
 * certified at a finer level and given the walk's cells (two sign changes
 * on the side), and a dyadic root of S, whose k-th root is no dyadic,
 * gets its cell; the records are the dense walk's. */
TEST_F(Isole, PowerRoadOnTheDenseFormPartsClosePairsAndReadsDyadicRootsOfS) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  struct DenseCase {
    const char *gp;
    u32 prec;
  };
  const DenseCase table[] = {
      {"(x^60-2)*(2^30*x^60-2^31-1)", 20},  /* 2^-37 apart */
      {"(x^60-2)*(2^30*x^60-2^31-1)", 36},
      {"1024*x^120-4097*x^60+4098", 16},    /* 2^-17 apart */
      {"x^600-10*x^400+31*x^200-30", 40},   /* y = 2, 3, 5: three sign changes */
  };
  std::vector<dup_bz> all = iso_dups_of_rows(table);
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < all.size(); i++) {
    const std::string what = std::string(table[i].gp) + " prec " + std::to_string(table[i].prec);
    list_rn_bz R, D;
    list_rn_bz_init(&R);
    ASSERT_EQ(isole_usp_bz_sparse(&R, &all[i], 1, table[i].prec, QK_ROOTS_NO_LIMIT), 1) << what;
    qk_tune.isole_sparse = 0;
    dup_bz_isole_u(&D, &all[i], table[i].prec, QK_ROOTS_NO_LIMIT);
    qk_tune.isole_sparse = 1;
    dup_bz_isole_u(&R, &all[i], table[i].prec, QK_ROOTS_NO_LIMIT);
    EXPECT_EQ(text_of(&R), text_of(&D)) << what;
    check_records(&all[i], &R, table[i].prec, what);
  }
  qk_tuning_reset();
}

/* Power shapes whose factor S has several sign changes close together
 * (three close pairs and a dyadic root, three roots within 2^-10, close
 * pairs of odd shapes on either side, a dyadic root beside a close one):
 * at every precision from 0 to 300 bits, on the sparse road and on the
 * dense form alike, the roots are parted on S, each record holding one
 * root by PARI's count with its exact end signs, as narrow as asked. */
TEST_F(Isole, PowerShapesWithManyCloseSignChangesArePartedOnTheirFactor) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const struct {
    const char *gp;
    bool odd; /* the negative side read apart */
  } table[] = {
      {"x^768-10*x^512+31*x^256-29", false},
      {"subst((y-1)*(y-2)*(y-3)*(2^30*y-2^30-1)*(2^30*y-2^31-1)*(2^30*y-3*2^30-1),y,x^128)", false},
      {"(x^63-2)*(x^63-3)*(2^40*x^63-2^41-1)*(2^40*x^63-3*2^40-1)", true},
      {"(x^63+2)*(x^63+5)*(2^40*x^63+2^41+1)", true},
      {"(x^64-1)*(2^50*x^64-2^50-1)*(x^64-3)", false},
  };
  std::vector<dup_bz> all = iso_dups_of_rows(table);
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < all.size(); i++) {
    sup_bz P;
    dup_bz_2_sup_bz(&P, &all[i]);
    const std::string count = gp_count(&all[i], "");
    for (u32 prec : {0u, 10u, 64u, 300u}) {
      const std::string what = std::string(table[i].gp) + " prec " + std::to_string(prec);
      list_rn_bz R, D;
      ASSERT_EQ(sup_bz_isole_power(&R, &P, prec, QK_ROOTS_NO_LIMIT), 1) << what;
      EXPECT_EQ(std::to_string(R.count), count) << what;
      check_records(&all[i], &R, prec, what);
      const std::string read = text_of(&R);
      EXPECT_EQ(sup_bz_isole_power(&R, &P, prec, (u32)R.count - 1), 0) << what << ": the limit";
      for (i32 side : {1, -1}) {
        if (side == -1 && !table[i].odd) continue;
        list_rn_bz_init(&D);
        EXPECT_EQ(isole_usp_bz_sparse(&D, &all[i], side, prec, QK_ROOTS_NO_LIMIT), 1) << what << " side " << side;
      }
      dup_bz_isole_u(&D, &all[i], prec, QK_ROOTS_NO_LIMIT);
      EXPECT_EQ(text_of(&D), read) << what << ": the dense form";
    }
  }
}

/* x^1000000 - 2 under "UISOLE": its roots +-2^(1/10^6) read off y - 2,
 * the polynomial kept sparse: a few megabytes, where its dense form took
 * about 490 bytes a degree. Each box holds one root: x^10^6 - 2 changes
 * sign across it and is monotone on either side of 0. */
TEST_F(Isole, BinomialOfHugeDegreeStaysSparse) {
  const u32 n = 1000000;
  long report[4] = {0, -1, -1, -1};
  int status = 0;
  bool reported = qk_child_report(
      [&]() {
        set_qk_verbose(0);
        sup_bz *P = qk_get_default_up();
        const std::pair<const char *, u32> terms[] = {{"-2", 0}, {"1", n}};
        for (const auto &t : terms) {
          bz_t *z = qk_export_new_gmp();
          qk_import_bz_str(z, t.first);
          mon_upp_bz *m = qk_export_new_mon_upp_bz();
          qk_dset_mon_upp_bz(m, z, t.second);
          qk_dappend_list_mon_upp_bz(P, m);
        }
        qk_run_algo("UISOLE");
      },
      [&](long *out) {
        out[0] = strcmp(qk_get_error(), "OK") == 0;
        out[1] = (long)qk_get_default_sols_eqs()->count;
        out[2] = 0;
        for (list_vect_ibfr_node *nd = qk_get_default_sols_eqs()->head; nd != nullptr; nd = nd->next) {
          const ibfr_t *x = &nd->elt->elts[0];
          int s[2];
          int k = 0;
          for (mpfr_srcptr e : {&x->left, &x->right}) {
            /* sign of x^n - 2 at e = m 2^t: of m^n - 2^(1 - t n), t < 0 */
            mpz_t m, v, w;
            mpz_inits(m, v, w, NULL);
            long t = (long)mpfr_get_z_2exp(m, e);
            mpz_pow_ui(v, m, n);
            mpz_set_ui(w, 2);
            if (t < 0)
              mpz_mul_2exp(w, w, (mp_bitcnt_t)(-t) * n);
            else
              mpz_mul_2exp(v, v, (mp_bitcnt_t)t * n);
            s[k++] = mpz_cmp(v, w) > 0 ? 1 : mpz_cmp(v, w) < 0 ? -1 : 0;
            mpz_clears(m, v, w, NULL);
          }
          const bool one_side = mpfr_sgn(&x->left) * mpfr_sgn(&x->right) > 0;
          out[2] += one_side && s[0] * s[1] == -1;
        }
      },
      report, 3, &status);
  ASSERT_TRUE(reported) << "the child ended with status " << status;
  EXPECT_EQ(report[0], 1) << "the run failed";
  EXPECT_EQ(report[1], 2);
  EXPECT_EQ(report[2], 2) << "boxes holding one root each";
#if !defined(QK_ASAN)
  EXPECT_LT(report[3], 64) << "megabytes the command added";
#endif
}

/* Roots 2^-t apart beside a dyadic root (1, -1, 3/8, 2^-t beside 0),
 * t = 64 to 5000, the other root dyadic (the bisection ends on it) or not,
 * on the positive and the mirrored side: the records whose left end moves
 * off the dyadic root are the plain bisection's, on the whole line and on
 * [0, 1], and each closed interval, as the boxes read it, holds one root
 * by PARI's count. */
TEST_F(Isole, RecordsBesideADyadicRootAreTheBisectionsOnes) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<std::string> table;
  for (const char *t : {"64", "200", "1000", "5000"}) {
    std::string T = std::string("(2^") + t + ")";
    table.push_back("(" + T + "*x-" + T + ")*(" + T + "*x-" + T + "-1)");
    table.push_back("(x+1)*(" + T + "^2*(x+1)^2-2)*(x^2-3)");
    table.push_back("(8*x-3)*(" + T + "^2*(8*x-3)^2-2)");
    table.push_back("(" + T + "*x+" + T + ")*(" + T + "*x+" + T + "+1)*(x-1)");
    table.push_back("x*(" + T + "*x-1)*(" + T + "^2*x^2-2)");
  }
  std::vector<dup_bz> all = iso_dups_of_exprs(table);
  ASSERT_EQ(all.size(), table.size());
  auto run = [](const dup_bz *P, u32 prec) {
    list_rn_bz R, U;
    list_rn_bz_init(&R);
    list_rn_bz_init(&U);
    dup_bz_isole_u(&R, P, prec, 0x7fffffff);
    dup_bz_isole_u_01(&U, P, prec, 0x7fffffff);
    return text_of(&R) + "|" + text_of(&U);
  };
  for (size_t i = 0; i < all.size(); i++)
    for (u32 prec : {16u, 300u}) {
      std::string what = table[i] + " prec " + std::to_string(prec);
      qk_tune.isole_fast_refine = 0;
      std::string plain = run(&all[i], prec);
      qk_tune.isole_fast_refine = 1;
      EXPECT_EQ(run(&all[i], prec), plain) << what;
      list_rn_bz R;
      list_rn_bz_init(&R);
      dup_bz_isole_u(&R, &all[i], prec, 0x7fffffff);
      EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << what;
      check_records(&all[i], &R, prec, what, false, true);
    }
  qk_tuning_reset();
}

/* A short binary fraction within 2^-128 of a root, inside its record, that
 * is not the root (1 + 2^-50 beside 1 + 2^-50 + 2^-300, 3/4 + 2^-60 beside
 * 3/4 + 2^-60 - 2^-400, on both sides): refined past 512 bits, the
 * records hold the roots by their exact end signs and PARI's count. */
TEST_F(Isole, AShortBinaryFractionBesideARootIsNotTakenForIt) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const std::vector<std::string> table = {
      "(2^300*x-(2^300+2^250+1))*(x^2-2)",
      "(2^300*x+(2^300+2^250+1))*(x^2-2)",
      "(2^400*x-(3*2^398+2^340-1))*(x-5)",
      "(2^400*x+(3*2^398+2^340-1))*(2*x^2-1)",
  };
  std::vector<dup_bz> all = iso_dups_of_exprs(table);
  ASSERT_EQ(all.size(), table.size());
  for (size_t i = 0; i < all.size(); i++)
    for (int fast : {0, 1})
      for (u32 prec : {700u, 1000u}) {
        std::string what = table[i] + " prec " + std::to_string(prec) + (fast ? " fast" : "");
        qk_tune.isole_fast_refine = fast;
        list_rn_bz R;
        list_rn_bz_init(&R);
        dup_bz_isole_u(&R, &all[i], prec, 0x7fffffff);
        EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << what;
        check_records(&all[i], &R, prec, what, false, true);
      }
  qk_tuning_reset();
}

/* Moving a record's left end off the root beside its own takes a few
 * exact signs at the gap's bits: from t = 4000 to t = 32000 (roots 1 and
 * 1 + sqrt(2) 2^-t), GMP allocates about 10 times as much, where one
 * bisection step a bit allocates 64 times as much. */
TEST_F(Isole, MovingALeftEndOffADyadicRootTakesWorkLinearInTheGap) {
  size_t bytes[2];
  int n = 0;
  for (u32 t : {4000u, 32000u}) {
    /* (x - 1)(2^(2t) (x - 1)^2 - 2) */
    dup_bz P;
    dup_bz_init_d(&P, 4);
    mpz_t c;
    mpz_init(c);
    mpz_ui_pow_ui(c, 2, 2 * t);
    mpz_ui_sub(&P.coeffs[0], 2, c);
    mpz_mul_ui(&P.coeffs[1], c, 3);
    mpz_sub_ui(&P.coeffs[1], &P.coeffs[1], 2);
    mpz_mul_si(&P.coeffs[2], c, -3);
    mpz_set(&P.coeffs[3], c);
    /* ]1, 2], 1 the root before the record's */
    rn_bz r = iso_interval(1, 1, 0, 2, 0, 0, 1);
    {
      GmpBytesCounter counted;
      refine_root_exact(&r, 16, &P);
      bytes[n++] = counted.bytes;
    }
    EXPECT_NE(r.sign_left, 0) << t;
    binrat_t a = iso_binrat(1, 0);
    EXPECT_GT(binrat_cmp(&r.left, &a), 0) << t;
  }
  EXPECT_LT(bytes[1], 16 * bytes[0]) << bytes[0] << " then " << bytes[1];
}

/* x^n - 1 has one sign variation: whether it has a root at 1 or above is
 * read off the coefficients, not off its shift by 1, whose coefficients
 * grow to n bits. The heap the isolation takes then stays a few copies of
 * the polynomial, and grows with n as the polynomial does. */
TEST_F(Isole, IsolatingXnMinusOneTakesHeapLinearInTheDegree) {
  const u32 degrees[] = {1000, 4000};
  size_t bytes[2];
  for (int t = 0; t < 2; t++) {
    u32 n = degrees[t];
    dup_bz P;
    dup_bz_init_d(&P, n + 1);
    mpz_set_si(&P.coeffs[0], -1);
    mpz_set_si(&P.coeffs[n], 1);
    list_rn_bz R;
    list_rn_bz_init(&R);
    {
      GmpBytesCounter counted;
      dup_bz_isole_u(&R, &P, 16, 0x7fffffff);
      bytes[t] = counted.bytes;
    }
    std::string what = "x^" + std::to_string(n) + "-1";
    /* P with one limb a coefficient */
    size_t size = P.dim * (sizeof(bz_t) + sizeof(mp_limb_t));
    EXPECT_LT(bytes[t], 12 * size) << what;
    EXPECT_EQ(std::to_string(R.count), gp_count(&P, "")) << what;
    check_records(&P, &R, 16, what);
  }
  EXPECT_LT(bytes[1], 6 * bytes[0]) << bytes[0] << " then " << bytes[1];
}

/* Over the nonzero terms the exact values are the dense Horner's, form
 * included: same numerator, same exponent d*k; the signs found first in
 * interval arithmetic are the exact ones, 0 at a root included. */
TEST_F(Isole, SparseEvaluationIsHornersValue) {
  dup_bz P;
  dup_bz_init_d(&P, 301);
  mpz_set_si(&P.coeffs[300], 3);
  mpz_set_si(&P.coeffs[171], -12345);
  mpz_set_si(&P.coeffs[2], 7);
  dup_bz Z; /* zero constant term and odd lowest degree */
  dup_bz_init_d(&Z, 201);
  mpz_set_si(&Z.coeffs[200], -1);
  mpz_set_si(&Z.coeffs[3], 5);
  dup_bz W; /* (x - 2) V(x), V dense: a root at 2 */
  dup_bz_init_d(&W, 301);
  for (long i = 0; i <= 300; i++) {
    long vi = i < 300 ? i % 7 - 3 : 0, vp = i > 0 ? (i - 1) % 7 - 3 : 0;
    mpz_set_si(&W.coeffs[i], vp - 2 * vi);
  }
  dup_bz T; /* x^300 - 2^300: the same root, sparse */
  dup_bz_init_d(&T, 301);
  mpz_set_si(&T.coeffs[300], 1);
  mpz_ui_pow_ui(&T.coeffs[0], 2, 300);
  mpz_neg(&T.coeffs[0], &T.coeffs[0]);
  binrat_t pts[] = {iso_binrat(0, 0),         iso_binrat(1, 0),  iso_binrat(-3, 1),
                    iso_binrat(1023, 10),     iso_binrat(5, 100), iso_binrat(-7, 3),
                    iso_binrat(1L << 40, 39), iso_binrat(-(1L << 40) - 1, 40)};
  for (const dup_bz *Q : {&P, &Z, &W, &T})
    for (const binrat_t &x : pts)
      for (i32 side : {1, -1}) {
        binrat_t a, b;
        binrat_init(&a);
        binrat_init(&b);
        qk_tune.isole_sparse = qk_tune.isole_sign_filter = 0;
        eval_horner_binrat_bz(&a, Q, &x, side);
        i32 s0 = sign_eval_horner_binrat_bz2(Q, &x, side);
        qk_tune.isole_sparse = qk_tune.isole_sign_filter = 1;
        ASSERT_EQ(dup_bz_is_sparse(Q), Q != &W);
        eval_horner_binrat_bz(&b, Q, &x, side);
        EXPECT_EQ(mpz_cmp(&a.m, &b.m), 0) << qk_str(&x.m) << "/2^" << x.k;
        EXPECT_EQ(a.k, b.k);
        EXPECT_EQ(sign_eval_horner_binrat_bz(Q, &x, side), mpz_sgn(&a.m));
        EXPECT_EQ(sign_eval_horner_binrat_bz2(Q, &x, side), s0);
      }
  for (const dup_bz *Q : {&W, &T}) {
    EXPECT_EQ(sign_eval_horner_binrat_bz(Q, &pts[6], 1), 0);
    EXPECT_EQ(sign_eval_horner_binrat_bz2(Q, &pts[6], 1), 0);
  }
}

/* A run's approximation taken on by Newton's doublings, densely and over
 * the nonzero terms, read on either side, far below 1 too: the bits it
 * vouches for reach those asked, and the exact signs of P at x - 2^err
 * and x + 2^err differ, a root between them. */
TEST_F(Isole, NewtonDoublingsKeepTheRootWithinTheirBound) {
  std::vector<std::string> x20(21, "0");
  x20[0] = "-3";
  x20[20] = "1";
  struct Case {
    std::vector<std::string> coeffs;
    i64 side;
    long lm, rm;
    u32 lk, rk;
    bool sparse;
  } cases[] = {
      {{"-2", "0", "1"}, 1, 1, 2, 0, 0, false},
      {{"-1", "-1", "0", "1"}, 1, 1, 2, 0, 0, false},
      {x20, 1, 1, 2, 0, 0, true},
      {{"1", "1", "0", "1"}, -1, 1, 1, 1, 0, false}, /* -0.68.. as ]1/2, 1] */
      {{"-2", "0", "1267650600228229401496703205376"}, 1, 1, 1, 50, 49, false}, /* 2^100 x^2 - 2 */
  };
  for (const Case &c : cases)
    for (long bits : {300L, 40000L}) {
      const std::string what = c.coeffs.back() + " side " + std::to_string(c.side) + " bits " +
                               std::to_string(bits);
      dup_bz P = iso_dup(c.coeffs);
      binrat_t lo = iso_binrat(c.lm, c.lk), hi = iso_binrat(c.rm, c.rk);
      qk_root_approx A;
      qk_root_approx_init(&A, &P, (i32)c.side);
      EXPECT_EQ(A.nterms > 0, c.sparse) << what;
      mpfr_t x;
      mpfr_init2(x, 64);
      long err = 0;
      ASSERT_TRUE(qk_root_approx_run(&A, x, &err, &lo, &hi, (i64)1 << 30, 64, 32)) << what;
      ASSERT_TRUE(qk_root_approx_extend(&A, x, &err, bits)) << what;
      EXPECT_GE((long)mpfr_get_exp(x) - err, bits) << what;
      mpz_t m;
      mpz_init(m);
      const long e = (long)mpfr_get_z_2exp(m, x);
      mpq_t q, d, at;
      mpq_init(q);
      mpq_init(d);
      mpq_init(at);
      mpq_set_z(q, m);
      if (e >= 0)
        mpq_mul_2exp(q, q, e);
      else
        mpq_div_2exp(q, q, -e);
      mpq_set_ui(d, 1, 1);
      if (err >= 0)
        mpq_mul_2exp(d, d, err);
      else
        mpq_div_2exp(d, d, -err);
      int s[2];
      for (int i = 0; i < 2; i++) {
        i == 0 ? mpq_sub(at, q, d) : mpq_add(at, q, d);
        if (c.side == -1) mpq_neg(at, at);
        s[i] = iso_sign_q(&P, at);
      }
      EXPECT_LE(s[0] * s[1], 0) << what;
      EXPECT_NE(s[0], s[1]) << what;
      mpq_clear(q);
      mpq_clear(d);
      mpq_clear(at);
      mpz_clear(m);
    }
}

/* A cluster 2^-600 wide and a close pair 2^-160 apart (the pair a RUR
 * block refines): refined to 10^4 and 2*10^4 bits on the whole-line
 * driver and, isolated first at 3 bits, by the list refinement the RUR
 * coordinates take, each root's last cell is read off its Newton
 * approximation and confirmed by a few exact signs, not found by one sign
 * (or one allocation of the ends' size) a bit; the single bisections
 * that follow (as the coordinates take) are signed without exact
 * numerators; each record holds one root, at the width (checked at 10^4). */
TEST_F(Isole, CloseRootsAreRefinedByAFewExactSigns) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const char *e : {"x^60-2*(2^20*x-1)^2", "x^30-2097152*x^2+4096*x-2"}) {
    std::vector<std::string> l = qk_lines(qk_gp(std::string("print(Vecrev(") + e + "))"));
    ASSERT_EQ(l.size(), 1u) << e;
    dup_bz P = iso_dup(qk_gp_vector(l[0]));
    const std::string count = gp_count(&P, "");
    for (u32 bits : {10000u, 20000u})
      for (bool listed : {false, true}) {
        u32 prec = bits;
        const std::string what = std::string(e) + " prec " + std::to_string(prec) + (listed ? " list" : "");
        list_rn_bz R;
        list_rn_bz_init(&R);
        const u64 before = sign_eval_exact_count();
        if (listed) {
          dup_bz_isole_u(&R, &P, 3, 0x7fffffff);
          size_t bytes;
          {
            GmpBytesCounter counted;
            refine_list_root_exact(&R, prec, &P);
            bytes = counted.bytes;
          }
          /* all it allocates, collected or not: a thousand copies of an
           * end (prec/8 bytes) a root at most, not a copy per bisection */
          EXPECT_LT(bytes, (size_t)128 * prec * R.count) << what;
        } else {
          dup_bz_isole_u(&R, &P, prec, 0x7fffffff);
        }
        const u64 used = sign_eval_exact_count() - before;
        EXPECT_EQ(std::to_string(R.count), count) << what;
        EXPECT_LE(used, 16 * R.count) << what;
        if (listed) {
          /* the coordinates' single bisections after it: signed by the
           * filter, over the nonzero terms too, not by exact numerators */
          const u64 start = sign_eval_exact_count();
          for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next)
            for (int i = 0; i < 8; i++) dichot_rn_bz(n->elt, &P);
          EXPECT_LE(sign_eval_exact_count() - start, R.count) << what;
          prec += 8;
        }
        /* the records' check costs GP far more than their refinement */
        if (bits == 10000u) check_records(&P, &R, prec, what);
      }
  }
}

/* The exact sign of P at x -+ 2^err (x the magnitude for side -1): both,
 * for a run's approximation that vouches for a root between them. */
void signs_about(const dup_bz *P, i64 side, mpfr_srcptr x, long err, int s[2]) {
  mpz_t m;
  mpz_init(m);
  const long e = (long)mpfr_get_z_2exp(m, x);
  mpq_t q, d, at;
  mpq_init(q);
  mpq_init(d);
  mpq_init(at);
  mpq_set_z(q, m);
  if (e >= 0)
    mpq_mul_2exp(q, q, e);
  else
    mpq_div_2exp(q, q, -e);
  mpq_set_ui(d, 1, 1);
  if (err >= 0)
    mpq_mul_2exp(d, d, err);
  else
    mpq_div_2exp(d, d, -err);
  for (int i = 0; i < 2; i++) {
    i == 0 ? mpq_sub(at, q, d) : mpq_add(at, q, d);
    if (side == -1) mpq_neg(at, at);
    s[i] = iso_sign_q(P, at);
  }
  mpq_clear(q);
  mpq_clear(d);
  mpq_clear(at);
  mpz_clear(m);
}

/* Mignotte's close pairs: the isolation cuts the pair at the dyadic point
 * between them, each root 2^-4000 and less from an end of a record 2^-40
 * wide (sparse, and dense), or leaves it beside a cut point that is not
 * its middle (3*2^20). There Newton's steps only halve the distance to
 * the pair: from each isolating record the run reaches 4200 relative bits,
 * vouched for by the exact signs about x; and the whole-line refinement
 * to 4200 bits takes a few exact signs a root, its records holding one
 * root each at the width. */
TEST_F(Isole, RootsOfAClosePairAreReachedWhereverTheCutLies) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const char *e :
       {"x^200-2*(2^40*x-1)^2", "(x^100-2*(2^40*x-1)^2)*(x^21-1)/(x-1)", "x^60-2*(3*2^20*x-1)^2"}) {
    std::vector<std::string> l = qk_lines(qk_gp(std::string("print(Vecrev(") + e + "))"));
    ASSERT_EQ(l.size(), 1u) << e;
    dup_bz P = iso_dup(qk_gp_vector(l[0]));
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &P, 3, 0x7fffffff);
    for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
      const rn_bz *r = n->elt;
      if (rn_bz_is_point(r)) continue;
      const std::string what = std::string(e) + " record " + qk_str(&r->left.m) + "/2^" + std::to_string(r->left.k);
      qk_root_approx A;
      qk_root_approx_init(&A, &P, (i32)r->side);
      mpfr_t x;
      mpfr_init2(x, 64);
      long err = 0;
      /* the left end's exact sign, as the refiners give it: f there may
       * be far below its rounding (a root 2^-4000 away) */
      const int sign_lo = r->sign_left == -r->sign_right ? r->sign_left : 0;
      ASSERT_TRUE(qk_root_approx_run(&A, x, &err, &r->left, &r->right, 0, 4200, 32, true, sign_lo)) << what;
      EXPECT_GE((long)mpfr_get_exp(x) - err, 4200) << what;
      int s[2];
      signs_about(&P, r->side, x, err, s);
      EXPECT_LE(s[0] * s[1], 0) << what;
      EXPECT_NE(s[0], s[1]) << what;
    }
    const std::vector<std::string> count =
        qk_lines(qk_gp("default(parisizemax,2^30);\nprint(polsturm(" + iso_gp_poly(&P) + "))"));
    ASSERT_EQ(count.size(), 1u) << e;
    list_rn_bz_init(&R);
    const u64 before = sign_eval_exact_count();
    dup_bz_isole_u(&R, &P, 4200, 0x7fffffff);
    EXPECT_EQ(std::to_string(R.count), count[0]) << e;
    EXPECT_LE(sign_eval_exact_count() - before, 16 * R.count) << e;
    check_records(&P, &R, 4200, e);
  }
}

/* Two quadratics whose roots pair up 1 apart at 10^1000: 1 +- 10^1000,
 * integers, and +-sqrt(10^2000+1), 10^-1000 past the integers +-10^1000
 * that cut the walk's cells there. Each record holds one root by PARI's
 * count, with P's exact signs at its ends, as narrow as asked, from the
 * default precision to well past the roots' size. */
TEST_F(Isole, PairsOfHugeRootsBesideTheCellsCutsAreParted) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<dup_bz> P = iso_dups_of_gp("print(Vecrev((x^2-2*x-(10^2000-1))*(x^2-(10^2000+1))))");
  ASSERT_EQ(P.size(), 1u);
  const std::string count = gp_count(&P[0], "");
  ASSERT_EQ(count, "4");
  for (u32 prec : {3u, 1000u, 10000u}) {
    const std::string what = "the pairs at 10^1000, " + std::to_string(prec) + " bits";
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &P[0], prec, 0x7fffffff);
    EXPECT_EQ(std::to_string(R.count), count) << what;
    expect_order(&R, 1, what);
    check_records(&P[0], &R, prec, what);
  }
}

/* At 1500 bits, where dense evaluations take Paterson and Stockmeyer's
 * blocks and the records go at once to the cell of the relative width,
 * certified from their midpoints: the records are the exact bisection's,
 * ends, signs, sides and order. */
TEST_F(Isole, WideRefinementGivesTheBisectionsRecords) {
  std::string script;
  for (const char *e : {"polchebyshev(40)", "my(L=pollaguerre(30));L/content(L)", "(x+3)^8*(x^30-2*(2^14*x-1)^2)",
                        "setrand(5);my(P=Pol(vector(31,i,random(2^60)-2^59)));P/gcd(P,P')"})
    script += "print(Vecrev(if(1," + std::string(e) + ")));\n";
  std::vector<dup_bz> all;
  for (const std::string &l : qk_lines(qk_gp(script))) all.push_back(iso_dup(qk_gp_vector(l)));
  ASSERT_EQ(all.size(), 4u);
  for (size_t i = 0; i < all.size(); i++) {
    list_rn_bz R;
    list_rn_bz_init(&R);
    qk_tune.isole_fast_refine = 0;
    dup_bz_isole_u(&R, &all[i], 1500, 0x7fffffff);
    const std::string exact = text_of(&R);
    qk_tune.isole_fast_refine = 1;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &all[i], 1500, 0x7fffffff);
    EXPECT_EQ(text_of(&R), exact) << "polynomial " << i;
    check_records(&all[i], &R, 1500, "polynomial " + std::to_string(i));
  }
  qk_tuning_reset();
}

/* The signs at a cell's ends read from its midpoint are the exact ones
 * wherever they are decided: on cells about the roots of dense
 * polynomials and beside them, 2^3000 to 2^64 times as wide as the
 * roots' records, the root anywhere inside; and most are decided. */
TEST_F(Isole, CellSignsFromTheMidpointAreTheExactOnes) {
  std::string script;
  for (const char *e : {"polchebyshev(30)", "(x+3)^8*(x^30-2*(2^14*x-1)^2)", "prod(i=1,20,3*x-i)"})
    script += "print(Vecrev(" + std::string(e) + "));\n";
  std::vector<dup_bz> all;
  for (const std::string &l : qk_lines(qk_gp(script))) all.push_back(iso_dup(qk_gp_vector(l)));
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < all.size(); i++) {
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &all[i], 3100, 0x7fffffff);
    int decided = 0, asked = 0;
    for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
      const rn_bz *r = n->elt;
      if (rn_bz_is_point(r)) continue;
      qk_root_approx A;
      qk_root_approx_init(&A, &all[i], (i32)r->side);
      /* above the close pair's 2^-224: the condition a run would read */
      A.cond_bits = 400;
      for (u32 up : {64u, 1000u, 3000u})
        for (long shift : {0L, 1L, -1L}) {
          /* the cell of depth k - up above the record, which holds its
           * root, or a neighbour of it */
          const u32 k = r->left.k;
          if (k <= up) continue;
          binrat_t lo, hi;
          binrat_init(&lo);
          binrat_init(&hi);
          mpz_fdiv_q_2exp(&lo.m, &r->left.m, up);
          if (shift > 0) mpz_add_ui(&lo.m, &lo.m, 1);
          if (shift < 0) mpz_sub_ui(&lo.m, &lo.m, 1);
          if (mpz_sgn(&lo.m) <= 0) continue;
          lo.k = hi.k = k - up;
          mpz_add_ui(&hi.m, &lo.m, 1);
          const u32 w = up;
          int sl, sr;
          const long q = (long)mpz_sizeinbase(&hi.m, 2) + 400 + 32;
          qk_root_approx_cell_signs(&A, &lo, &hi, q, &sl, &sr);
          /* the exact signs at the ends the cell stands for */
          mpq_t at;
          mpq_init(at);
          iso_q(at, &lo, r->side == -1);
          const int el = iso_sign_q(&all[i], at);
          iso_q(at, &hi, r->side == -1);
          const int er = iso_sign_q(&all[i], at);
          mpq_clear(at);
          asked += 2;
          decided += (sl != 2) + (sr != 2);
          if (sl != 2) {
            EXPECT_EQ(sl, el) << "polynomial " << i << " up " << w << " shift " << shift;
          }
          if (sr != 2) {
            EXPECT_EQ(sr, er) << "polynomial " << i << " up " << w << " shift " << shift;
          }
        }
    }
    EXPECT_GT(asked, 0) << "polynomial " << i;
    EXPECT_GT(decided, asked * 3 / 4) << "polynomial " << i;
  }
}

/* The exact bisection, one bit a step (the refinement's fallback, and
 * every step with the prediction off): sqrt(2) from [1, 2] to 40,000 bits
 * keeps a few copies of the record on the heap, not one a step (200 MB
 * then); the record reaches the width with opposite exact end signs. */
TEST_F(Isole, BisectingARecordKeepsAFewCopiesOfIt) {
  long report[2] = {-1, -1};
  int status = 0;
  const u32 prec = 40000;
  bool reported = qk_child_report(
      [&]() {
        qk_tune.isole_fast_refine = 0;
        dup_bz P = iso_dup({"-2", "0", "1"});
        rn_bz r = interval(1, 1, 0, 2, 0);
        r.sign_left = -1;
        r.sign_right = 1;
        refine_root_exact(&r, prec, &P);
        report[0] = test_prec_root_exact(&r, prec) == 0 && r.left.k == r.right.k;
        report[0] += sign_eval_horner_binrat_bz(&P, &r.left, 1) == -1 && sign_eval_horner_binrat_bz(&P, &r.right, 1) == 1;
      },
      [&](long *out) { out[0] = report[0]; }, report, 1, &status);
  ASSERT_TRUE(reported) << "the child ended with status " << status;
  EXPECT_EQ(report[0], 2) << "width and end signs";
#if !defined(QK_ASAN)
  /* the sanitizer's quarantine keeps what the heaps give back */
  EXPECT_LT(report[1], 16) << "megabytes the bisections added";
#endif
}

/* Near the crowded roots 1/(2i) of (64x - 3) prod (2i x - 1) the
 * interval signs need far more than their first precision: filtered,
 * retried and exact signs agree, down to the exact roots 1/32 and 3/64
 * (written with a long mantissa, so that Horner's values round). */
TEST_F(Isole, FilteredSignsNearCrowdedRootsAreExact) {
  dup_bz P;
  dup_bz_init_d(&P, 50);
  mpz_set_si(&P.coeffs[0], 1);
  for (long i = 1; i <= 49; i++) /* P := (2i x - 1) P, and (64x - 3) P */
    for (long j = i; j >= 0; j--) {
      mpz_mul_si(&P.coeffs[j], &P.coeffs[j], i < 49 ? -1 : -3);
      if (j > 0) mpz_addmul_ui(&P.coeffs[j], &P.coeffs[j - 1], (unsigned long)(i < 49 ? 2 * i : 64));
    }
  for (u32 K : {90u, 200u, 300u, 400u}) {
    binrat_t x;
    binrat_init(&x);
    mpz_set_ui(&x.m, 3);
    mpz_mul_2exp(&x.m, &x.m, K - 6);
    x.k = K;
    qk_tune.isole_sign_filter = 1;
    EXPECT_EQ(sign_eval_horner_binrat_bz(&P, &x, 1), 0) << K;
    EXPECT_EQ(sign_eval_horner_binrat_bz2(&P, &x, 1), 0) << K;
  }
  for (long i : {3L, 16L, 37L, 48L})
    for (u32 K : {90u, 200u, 700u})
      for (long off : {-1L, 0L, 1L})
        for (i32 side : {1, -1}) {
          binrat_t x;
          binrat_init(&x);
          mpz_set_ui(&x.m, 1);
          mpz_mul_2exp(&x.m, &x.m, K);
          mpz_fdiv_q_ui(&x.m, &x.m, (unsigned long)(2 * i));
          if (off < 0) mpz_sub_ui(&x.m, &x.m, 1);
          if (off > 0) mpz_add_ui(&x.m, &x.m, 1);
          x.k = K;
          if (side == -1) mpz_neg(&x.m, &x.m);
          qk_tune.isole_sign_filter = 0;
          i32 s0 = sign_eval_horner_binrat_bz(&P, &x, side), t0 = sign_eval_horner_binrat_bz2(&P, &x, side);
          qk_tune.isole_sign_filter = 1;
          EXPECT_EQ(sign_eval_horner_binrat_bz(&P, &x, side), s0) << i << " " << K << " " << off;
          EXPECT_EQ(sign_eval_horner_binrat_bz2(&P, &x, side), t0) << i << " " << K << " " << off;
          EXPECT_EQ(s0, t0);
          if (i == 16 && off == 0) {
            EXPECT_EQ(s0, 0);
          }
        }
}

/* One root in the disc, none, or two: only the first is certified. */
TEST_F(Isole, DiscCertificateCountsOneRoot) {
  struct Case {
    std::vector<std::string> coeffs;
    long m;
    u32 mk, e;
    i32 side, one;
  } cases[] = {
      {{"-2", "0", "1"}, 3, 1, 2, 1, 1},   /* sqrt 2 within 1/4 of 3/2 */
      {{"-2", "0", "1"}, 3, 1, 2, -1, 1},  /* -sqrt 2, read at -3/2 */
      {{"-2", "0", "1"}, 2, 0, 3, 1, 0},   /* no root within 1/8 of 2 */
      {{"2", "0", "1"}, 1, 0, 0, 1, 0},    /* no root within 1 of 1 */
      /* (x-1)(x-1-2^-20): two roots inside */
      {{"1048577", "-2097153", "1048576"}, 1, 0, 10, 1, 0},
      {{"1048577", "-2097153", "1048576"}, 1, 0, 22, 1, 1},
  };
  for (const Case &c : cases) {
    dup_bz P = iso_dup(c.coeffs);
    binrat_t m = iso_binrat(c.m, c.mk);
    EXPECT_EQ(dup_bz_one_root_in_disc(&P, c.side, &m, c.e), c.one)
        << c.m << "/2^" << c.mk << " radius 2^-" << c.e;
  }
}

/* The word-interval Taylor shifts decide as MPFI does: the same records,
 * unsorted from the walk and sorted from the drivers. */
TEST_F(IsoleTable, WordIntervalsGiveMpfisRecords) {
  std::string script;
  for (const char *e :
       {"prod(i=1,20,x-i)", "prod(i=1,40,x-i)", "prod(i=1,64,x-i)", "polchebyshev(80)",
        "x^40-2*(2^14*x-1)^2", "x^64-2*(2^10*x-1)^2", "prod(i=1,6,(2^30*x-i)*(2^30*x-i-1))*(x-1)",
        "prod(i=1,10,(x-i/11)*(x-i/11-1/2^40))",
        "setrand(5);my(P=Pol(vector(101,i,random(2^16)-2^15)));P/gcd(P,P')",
        "setrand(9);my(P=Pol(vector(81,i,random(2^256)-2^255)));P/gcd(P,P')"})
    script += "print(Vecrev(if(1," + std::string(e) + ")));\n";
  std::vector<dup_bz> all;
  for (const std::string &l : qk_lines(qk_gp(script))) all.push_back(iso_dup(qk_gp_vector(l)));
  ASSERT_EQ(all.size(), 10u);
  for (const dup_bz &P : polys) all.push_back(P);
  auto run = [&](const dup_bz *P) {
    list_rn_bz R, U;
    list_rn_bz_init(&R);
    list_rn_bz_init(&U);
    dup_internal_isole_u_01(&U, P, 0x7fffffff);
    dup_bz_isole_u(&R, P, 0, 0x7fffffff);
    return text_of(&U) + "|" + text_of(&R);
  };
  for (size_t i = 0; i < all.size(); i++) {
    qk_tune.ibfr_fast = 0;
    std::string mpfi = run(&all[i]);
    qk_tune.ibfr_fast = 1;
    std::string word = run(&all[i]);
    EXPECT_EQ(word, mpfi) << "polynomial " << i;
    if (i < 10) {
      EXPECT_NE(mpfi.find(';'), std::string::npos) << "polynomial " << i << " has roots";
    }
  }
}

/* ------------------------------------------------------- small cases */

std::string out(const list_rn_bz *L) {
  return written_by([&](FILE *f) { list_rn_bz_out(const_cast<list_rn_bz *>(L), f); });
}

TEST_F(Isole, SmallCasesOfTheUnitInterval) {
  for (const char *limit : {(const char *)nullptr, "0"}) {
    if (limit) setenv("USPMAXPREC", limit, 1);
    dup_bz P = iso_dup({"-1", "1"});
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u_01(&R, &P, 10, 0x7fffffff);
    ASSERT_EQ(R.count, 1u);
    EXPECT_EQ(binrat_cmp(&R.head->elt->left, &R.head->elt->right), 0);
    EXPECT_EQ(mpz_cmp_ui(&R.head->elt->left.m, 1u << R.head->elt->left.k), 0) << "the point 1";

    dup_bz Q = iso_dup({"3", "-10", "8"}); /* (2x-1)(4x-3) */
    list_rn_bz_init(&R);
    dup_internal_isole_u_01(&R, &Q, 0x7fffffff);
    list_rn_bz_dsort(&R);
    EXPECT_EQ(out(&R), "[[1/2^1,1/2^1],[1/2^1,2/2^1]]");
  }
}

TEST_F(Isole, RootAboveOneFoundOnTheWholeLine) {
  dup_bz P = iso_dup({"-3", "-3", "-3", "8"});
  list_rn_bz R;
  list_rn_bz_init(&R);
  ASSERT_EQ(dup_bz_isole_u(&R, &P, 30, 0x7fffffff), 1u);
  mpq_t q;
  mpq_init(q);
  iso_q(q, &R.head->elt->left, false);
  EXPECT_NEAR(mpq_get_d(q), 1.0613, 1e-4);
  mpq_clear(q);
}

TEST_F(Isole, WholeLineShapes) {
  struct Case {
    Coeffs p;
    std::string want;
  } cases[] = {
      {{"0", "1"}, "[[0/2^0,0/2^0]]"},
      {{"2", "-3", "1"}, "[[1/2^0,1/2^0],[2/2^0,2/2^0]]"},
      {{}, "[]"},
  };
  for (Case &c : cases) {
    dup_bz P = iso_dup(c.p);
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &P, 8, 0x7fffffff);
    EXPECT_EQ(out(&R), c.want);
  }
  /* a multiple root at 0 is listed once */
  if (qk_have_gp()) {
    dup_bz P = iso_dup({"0", "0", "0", "-2", "0", "1"}); /* x^3 (x^2 - 2) */
    for (u32 prec : {1u, 30u}) {
      list_rn_bz R;
      list_rn_bz_init(&R);
      ASSERT_EQ(dup_bz_isole_u(&R, &P, prec, 0x7fffffff), 3u);
      dup_bz Q = iso_dup({"0", "-2", "0", "1"});
      check_records(&Q, &R, prec, "x^3 (x^2 - 2)");
      /* the signs are P's: x^3 (x^2 - 2) is negative just left of -sqrt 2 */
      EXPECT_EQ(R.head->elt->sign_right, -1);
    }
  }
  /* x^2 - 2: the negative root is the mirror of the positive one, and
   * x^3 - 2x carries P's signs on the mirrored record after the flip */
  for (Coeffs c : {Coeffs{"-2", "0", "1"}, Coeffs{"0", "-2", "0", "1"}}) {
    dup_bz P = iso_dup(c);
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &P, 10, 0x7fffffff);
    std::vector<const rn_bz *> v = records(&R);
    ASSERT_EQ(v.size(), c.size() - 1);
    EXPECT_EQ(v.front()->side, -1);
    EXPECT_EQ(v.back()->side, 1);
    EXPECT_EQ(binrat_cmp(&v.front()->left, &v.back()->left), 0);
    if (qk_have_gp()) check_records(&P, &R, 10, "mirror");
  }
}

TEST_F(Isole, ParityCodes) {
  struct Case {
    Coeffs p;
    int code;
  } cases[] = {{{}, 4},
               {{"7"}, 3},
               {{"1", "0", "0", "0", "1"}, 3},
               {{"0", "1", "0", "1"}, 2},
               {{"0", "1"}, 2},
               {{"0", "1", "1"}, 0},
               {{"1", "0", "0", "1"}, 0}};
  for (Case &c : cases) {
    dup_bz P = iso_dup(c.p);
    EXPECT_EQ(un_sur_deux(&P), c.code);
  }
}

TEST_F(Isole, RelativeWidthTest) {
  rn_bz sym = interval(0, -1, 1, 1, 1);
  EXPECT_EQ(test_prec_root_exact(&sym, 1), 1);
  rn_bz zero = interval(0, 0, 0, 0, 0);
  EXPECT_EQ(test_prec_root_exact(&zero, 1), 0);
  rn_bz narrow = interval(1, 1024, 10, 1025, 10);
  EXPECT_EQ(test_prec_root_exact(&narrow, 10), 0);
  EXPECT_EQ(test_prec_root_exact(&narrow, 11), 1);
  /* prec + 1 is taken in 64 bits: the largest prec asks for more, not for
   * nothing */
  rn_bz wide = interval(1, 1, 0, 2, 0);
  EXPECT_EQ(test_prec_root_exact(&wide, 0xffffffffu), 1);
  /* ends on both sides of 0, not symmetric: measured by the half width,
   * so the refinement ends */
  rn_bz around = interval(0, -1, 0, 2, 0);
  EXPECT_EQ(test_prec_root_exact(&around, 0), 1);
  dup_bz P = iso_dup({"0", "1", "0", "1"}); /* x^3 + x: the root 0 */
  around.sign_left = -1;
  around.sign_right = 1;
  refine_root_exact(&around, 8, &P);
  EXPECT_EQ(test_prec_root_exact(&around, 8), 0);
}

/* N x^2 - 1 with N of a million digits: roots near 2^-1660964, each
 * isolated in ]0, 1] (as magnitudes for the negative one). The
 * refinement goes to their scale by a search on the exponent instead of
 * a million bisections; each record holds its root, N l^2 < 1 < N r^2,
 * and is as narrow as asked. */
TEST_F(Isole, RootsFarBelowOneAreRefinedAtTheirScale) {
  dup_bz P;
  dup_bz_init_d(&P, 3);
  mpz_ui_pow_ui(&P.coeffs[2], 10, 1000000);
  mpz_add_ui(&P.coeffs[2], &P.coeffs[2], 7);
  mpz_set_si(&P.coeffs[0], -1);
  for (u32 prec : {3u, 200u}) {
    list_rn_bz R;
    dup_bz_isole_u(&R, &P, prec, 0x7fffffff);
    ASSERT_EQ(R.count, 2u);
    for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) {
      rn_bz *r = n->elt;
      EXPECT_EQ(test_prec_root_exact(r, prec), 0) << prec;
      /* N m^2 against 4^k, for both ends */
      int side[2];
      const binrat_t *ends[2] = {&r->left, &r->right};
      for (int e = 0; e < 2; e++) {
        mpz_t v, w;
        mpz_init(v);
        mpz_init_set_ui(w, 1);
        mpz_mul(v, &ends[e]->m, &ends[e]->m);
        mpz_mul(v, v, &P.coeffs[2]);
        mpz_mul_2exp(w, w, 2 * (u64)ends[e]->k);
        side[e] = mpz_cmp(v, w);
        mpz_clear(v);
        mpz_clear(w);
      }
      EXPECT_LT(side[0], 0) << prec;
      EXPECT_GT(side[1], 0) << prec;
    }
  }
}

TEST_F(Isole, BisectionStepKeepsSignsOfItsInterval) {
  dup_bz P = iso_dup({"-1", "1"});
  rn_bz r = interval(0, 1, 1, 3, 1);
  r.sign_left = -1;
  r.sign_right = 1;
  dichot_rn_bz(&r, &P);
  EXPECT_EQ(binrat_cmp(&r.left, &r.right), 0);
  EXPECT_EQ(mpz_cmp_ui(&r.left.m, 1u << r.left.k), 0);
  EXPECT_EQ(r.sign_left, -1);
  EXPECT_EQ(r.sign_right, 1);
}

TEST_F(Isole, PointSearchInterval) {
  dup_bz P = iso_dup({"-3", "1"});
  rn_bz I = interval(0, 3, 0, 3, 0);
  list_rn_bz R;
  list_rn_bz_init(&R);
  ASSERT_EQ(dup_bz_isole_u_interv(&R, &P, &I, 10, 0x7fffffff), 1u);
  EXPECT_EQ(R.head->elt->sign_left, 0);
  EXPECT_EQ(R.head->elt->sign_right, 0);
  rn_bz J = interval(0, 4, 0, 4, 0);
  EXPECT_EQ(dup_bz_isole_u_interv(&R, &P, &J, 10, 0x7fffffff), 0u);
}

/* Fault: with more roots than maxroots in the positive half, the root 0
 * was dropped from both halves. */
TEST_F(Isole, StraddlingSearchKeepsZeroUnderTheLimit) {
  dup_bz P = iso_dup({"0", "2", "-3", "1"}); /* x(x-1)(x-2) */
  rn_bz I = interval(2, -1, 0, 3, 0);
  list_rn_bz R;
  list_rn_bz_init(&R);
  ASSERT_EQ(dup_bz_isole_u_interv(&R, &P, &I, 4, 2), 2u);
  EXPECT_EQ(mpz_sgn(&R.head->elt->left.m), 0) << "0 is the first root";
  /* without a limit 0 comes once, as the mirrored point */
  list_rn_bz_init(&R);
  ASSERT_EQ(dup_bz_isole_u_interv(&R, &P, &I, 4, 0x7fffffff), 3u);
  EXPECT_EQ(R.head->elt->side, -1);
  EXPECT_EQ(R.head->next->elt->side, 1);
}

TEST_F(Isole, SearchLimitCutsTheList) {
  dup_bz P = iso_dup({"-6", "11", "-6", "1"}); /* (x-1)(x-2)(x-3) */
  rn_bz I = interval(0, 0, 0, 4, 0);
  list_rn_bz R;
  list_rn_bz_init(&R);
  dup_bz_isole_u_interv(&R, &P, &I, 4, 2);
  EXPECT_LE(R.count, 3u);
  u64 walked = 0;
  for (list_rn_bz_node *n = R.head; n != nullptr; n = n->next) walked++;
  EXPECT_EQ(walked, R.count);
}

/* Fault: the Descartes search inside a root interval gave the signs of
 * a negative multiple of Q (odd degree, left end below -1). */
TEST_F(Isole, SearchInsideRootIntervalHasSignsOfQ) {
  struct Case {
    Coeffs q;
    rn_bz I;
    u64 roots;
  } cases[] = {
      {{"-2", "0", "1"}, interval(0, -3, 0, 0, 0), 1},     /* x^2-2 on [-3,0] */
      {{"2", "0", "0", "1"}, interval(0, -3, 0, 0, 0), 1}, /* x^3+2 on [-3,0] */
      {{"2", "0", "0", "1"}, interval(-1, 1, 0, 2, 0), 1}, /* x^3+2 on [-2,-1] */
      {{"1", "1"}, interval(-1, 1, 0, 1, 0), 1},           /* x+1 at the point -1 */
      {{"-1", "1"}, interval(-1, 1, 0, 1, 0), 0},          /* x-1 not at -1 */
  };
  for (Case &c : cases) {
    dup_bz Q = iso_dup(c.q);
    list_rn_bz L;
    list_rn_bz_init(&L);
    descartes_hybride(&Q, &c.I, &L, 0x7fffffff);
    ASSERT_EQ(L.count, c.roots) << iso_gp_poly(&Q);
    for (const rn_bz *r : records(&L)) {
      EXPECT_EQ(r->side, c.I.side);
      bool neg = r->side == -1;
      mpq_t q;
      mpq_init(q);
      iso_q(q, &r->left, neg);
      EXPECT_EQ(r->sign_left, iso_sign_q(&Q, q)) << iso_gp_poly(&Q);
      iso_q(q, &r->right, neg);
      EXPECT_EQ(r->sign_right, iso_sign_q(&Q, q)) << iso_gp_poly(&Q);
      mpq_clear(q);
    }
    dup_bz Q0 = iso_dup(c.q);
    for (u64 i = 0; i < Q.dim; i++) EXPECT_EQ(mpz_cmp(&Q.coeffs[i], &Q0.coeffs[i]), 0);
  }
}

/* --------------------------------------- isolation in lists of intervals */

TEST_F(Isole, SearchListExact) {
  dup_bz P = iso_dup({"-2", "0", "1"});
  list_rn_bz S, R, E;
  list_rn_bz_init(&S);
  list_rn_bz_init(&R);
  list_rn_bz_init(&E);
  rn_bz pos = interval(1, 1, 0, 2, 0), neg = interval(-1, 1, 0, 2, 0);
  list_rn_bz_append(&S, &pos);
  list_rn_bz_append(&S, &neg);
  descartes_bz(&P, &S, &R, &E, 20, 0x7fffffff);
  ASSERT_EQ(R.count, 2u);
  EXPECT_EQ(E.count, 0u);
  EXPECT_EQ(R.head->elt->side, 1);
  EXPECT_EQ(R.tail->elt->side, -1);
  EXPECT_EQ(R.head->elt->sign_left, -1);
  EXPECT_EQ(R.head->elt->sign_right, 1);
  EXPECT_EQ(R.tail->elt->sign_left, -1);
  EXPECT_EQ(R.tail->elt->sign_right, 1);
  if (qk_have_gp()) check_records(&P, &R, 20, "x^2-2 in [1,2] and [-2,-1]", true);

  /* x - 3: the root at the left end gives the point; inside [2, 5] the
   * searched [2, 6] is cut back to [2, 5] and 3 is isolated in it */
  dup_bz Q = iso_dup({"-3", "1"});
  for (rn_bz s : {interval(1, 3, 0, 5, 0), interval(1, 2, 0, 5, 0)}) {
    list_rn_bz_init(&S);
    list_rn_bz_init(&R);
    list_rn_bz_append(&S, &s);
    descartes_bz(&Q, &S, &R, &E, 20, 0x7fffffff);
    ASSERT_EQ(R.count, 1u);
    if (qk_have_gp()) check_records(&Q, &R, 20, "x-3", true);
  }
}

/* Fault: the searched interval is widened to a power of two, and records
 * beyond the search interval's right end were kept. */
TEST_F(Isole, SearchDropsRootsBeyondTheRightEnd) {
  struct Case {
    Coeffs p;
    rn_bz s;
    std::string range;
  } cases[] = {
      {{"7", "-9", "2"}, interval(1, 0, 0, 3, 0), "[0,3]"}, /* (2x-7)(x-1) */
      {{"7", "-9", "2"}, interval(1, 0, 0, 13, 2), "[0,13/4]"},
      {{"16", "-21", "5"}, interval(1, 0, 0, 13, 2), "[0,13/4]"},    /* root 16/5 kept */
      {{"33", "-43", "10"}, interval(1, 0, 0, 13, 2), "[0,13/4]"},   /* root 33/10 dropped */
      {{"33", "-43", "10"}, interval(-1, 0, 0, 13, 2), "[-13/4,0]"}, /* mirrored */
      {{"-33", "-43", "-10"}, interval(-1, 0, 0, 13, 2), "[-13/4,0]"},
      {{"-3", "1"}, interval(1, 1, 0, 2, 0), "[1,2]"},
      {{"-3", "1"}, interval(1, 1, 0, 3, 0), "[1,3]"},
      {{"-3", "1"}, interval(1, 3, 0, 3, 0), "[3,3]"},
  };
  for (Case &c : cases) {
    dup_bz P = iso_dup(c.p);
    list_rn_bz S, R, E;
    list_rn_bz_init(&S);
    list_rn_bz_init(&R);
    list_rn_bz_append(&S, &c.s);
    descartes_bz(&P, &S, &R, &E, 16, 0x7fffffff);
    if (!qk_have_gp()) continue;
    EXPECT_EQ(std::to_string(R.count), gp_count(&P, "," + c.range)) << iso_gp_poly(&P) << c.range;
    check_records(&P, &R, 16, iso_gp_poly(&P) + " in " + c.range, true);
    /* every record inside the search interval */
    mpq_t lo, hi;
    mpq_init(lo);
    mpq_init(hi);
    bool neg = c.s.side == -1;
    iso_q(lo, neg ? &c.s.right : &c.s.left, neg);
    iso_q(hi, neg ? &c.s.left : &c.s.right, neg);
    for (const rn_bz *r : records(&R)) {
      RealSet x = real_set(r);
      EXPECT_GE(mpq_cmp(x.lo, lo), 0) << c.range;
      EXPECT_LE(mpq_cmp(x.hi, hi), 0) << c.range;
    }
    mpq_clear(lo);
    mpq_clear(hi);
  }
  /* the clean-up by the ends alone */
  rn_bz s = interval(1, 1, 0, 3, 0);
  EXPECT_EQ(nettoyage_interv_1_bz(&s, &s), 1);
  rn_bz p3 = interval(1, 3, 0, 3, 0), p4 = interval(1, 4, 0, 4, 0);
  EXPECT_EQ(nettoyage_interv_1_bz(&p3, &s), 1);
  EXPECT_EQ(nettoyage_interv_1_bz(&p4, &s), 0);
  rn_bz beyond = interval(1, 3, 0, 4, 0), before = interval(1, 0, 0, 1, 0);
  EXPECT_EQ(nettoyage_interv_1_bz(&beyond, &s), 0);
  EXPECT_EQ(nettoyage_interv_1_bz(&before, &s), 0);
}

/* The curve tracing's order: intervals first, the exact search on what
 * they left undecided. */
TEST_F(Isole, IntervalSearchThenExactOnItsErrors) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<std::string> l = qk_lines(
      qk_gp("print(Vecrev(prod(i=1,12,x-i)));print(Vecrev(x^10-2*(2^14*x-1)^2));"
            "setrand(5);my(P=Pol(vector(21,i,random(2^200)-2^199)));print(Vecrev(P/gcd(P,P')))"));
  u64 errors = 0;
  for (u32 bits : {63u, 20u}) {
    for (const std::string &line : l) {
      mpfr_set_default_prec(bits);
      dup_bz P = iso_dup(qk_gp_vector(line));
      dup_ibfr Pi;
      dup_ibfr_init_d(&Pi, (u32)P.dim);
      for (u64 i = 0; i < P.dim; i++) mpfi_set_z(&Pi.coeffs[i], &P.coeffs[i]);
      list_rn_bz S, R, E, E2;
      list_rn_bz_init(&S);
      list_rn_bz_init(&R);
      rn_bz pos = interval(1, 0, 0, 13, 0), neg = interval(-1, 1, 4, 13, 0);
      list_rn_bz_append(&S, &pos);
      list_rn_bz_append(&S, &neg);
      descartes_ibfr(&Pi, &S, &R, &E, 10, 0x7fffffff);
      for (const rn_bz *r : records(&R)) {
        EXPECT_NE(r->sign_left, 2);
        EXPECT_NE(r->sign_right, 2);
      }
      if (bits == 20) errors += E.count;
      descartes_bz(&P, &E, &R, &E2, 10, 0x7fffffff);
      mpfr_set_default_prec(63);
      EXPECT_EQ(E2.count, 0u);
      std::string want = qk_lines(
          qk_gp("P=" + iso_gp_poly(&P) + ";print(polsturm(P,[0,13])+polsturm(P,[-13,-1/16]))"))[0];
      EXPECT_EQ(std::to_string(R.count), want) << line.substr(0, 40) << " at " << bits << " bits";
      check_records(&P, &R, 10, "interval then exact", true);
    }
  }
  EXPECT_GT(errors, 0u) << "20 bits leave intervals undecided";
}

/* Fault: shift counts from outside exponents are taken in 64 bits, and
 * what cannot be held is refused, not wrapped; a search interval is cut
 * to the roots first, so that an end near 0 with a huge exponent costs
 * nothing. */
TEST_F(Isole, HugeExponentsAreRefused) {
  dup_bz P = iso_dup({"-2", "0", "0", "0", "0", "0", "0", "0", "1"});
  rn_bz far = interval(1, 0, 0, 1, 0x80000000u);
  list_rn_bz S, R, E;
  list_rn_bz_init(&S);
  list_rn_bz_init(&R);
  list_rn_bz_append(&S, &far);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(descartes_bz(&P, &S, &R, &E, 4, 0x7fffffff)), QK_GC_TOO_LARGE);
  rn_bz I = interval(0, -1, 0xfffffff0u, 2, 0);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(dup_bz_isole_u_interv(&R, &P, &I, 4, 0x7fffffff)), 0);
  ASSERT_EQ(R.count, 1u) << "2^(1/8), the one root in [-2^-(2^32-16), 2]";
  const rn_bz *root = R.head->elt;
  EXPECT_EQ(sign_eval_horner_binrat_bz(&P, &root->left, 0) * sign_eval_horner_binrat_bz(&P, &root->right, 0), -1);
  /* a positive end nearer 0 than every positive root: at prec 0 the
   * record of 2^-10 reaches down to 0 and is cut where the roots' free
   * neighbourhood of 0 ends, not at 2^-(2^32-16) */
  dup_bz N = iso_dup({"8", "-8193", "1024"});
  rn_bz near = interval(0, 1, 0xfffffff0u, 4, 0);
  for (u32 prec : {0u, 4u}) {
    list_rn_bz_init(&R);
    EXPECT_EQ(QK_HEAP_FAILURE_OF(prec == 0 ? dup_internal_isole_u_interv(&R, &N, &near, 0x7fffffff)
                                           : (void)dup_bz_isole_u_interv(&R, &N, &near, prec, 0x7fffffff)),
              0);
    ASSERT_EQ(R.count, 1u) << "2^-10, the one root in [2^-(2^32-16), 4], at " << prec;
    const rn_bz *r = R.head->elt;
    EXPECT_LT(r->left.k, 64u) << "an end as long as the interval's";
    const int l = sign_eval_horner_binrat_bz(&N, &r->left, 0), h = sign_eval_horner_binrat_bz(&N, &r->right, 0);
    EXPECT_TRUE(rn_bz_is_point(r) ? l == 0 : l * h == -1) << "a record without its root at " << prec;
  }
  /* prec + B past 32 bits: refused rather than a coarse interval */
  rn_bz r = interval(1, 1, 0, 2, 0);
  r.sign_left = -1;
  r.sign_right = 1;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(refine_rn_bz(&r, 2, 0xffffffffu, &P)), QK_GC_TOO_LARGE);
  /* the same for the interval bisection, from ends near the last
   * exponent: refused, where a wrapped exponent 0 would put its ends at
   * 131071 and bisect onto the root of 3x - 393211 there */
  dup_bz L = iso_dup({"-393211", "3"});
  dup_ibfr D;
  dup_bz_to_dup_ibfr(&D, &L);
  rn_bz s = interval(1, 1, 0xfffffff0u, 2, 0xfffffff0u);
  s.sign_left = -1;
  s.sign_right = 1;
  EXPECT_EQ(QK_HEAP_FAILURE_OF(rafine_dichot_3(&s, 0, 0xffffffffu, &D)), QK_GC_TOO_LARGE);
  /* a search result moved back by 2^-k past the 32-bit exponent */
  rn_bz q = interval(1, 1, 0xfffffff0u, 2, 0xfffffff0u);
  bz_t c;
  mpz_init(&c);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(rectifie_interval(&q, 0, &c, 0x100)), QK_GC_TOO_LARGE);
}

/* Inside a command run the isolation's failures end the command with
 * its error text, and the host goes on. */
struct IsoleRun : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
  static void (*body)(void);
  static void run_body(void) { body(); }
  static void run(void (*f)(void)) {
    body = f;
    static const qk_fnct_row row = {"TEST", qk_read_none, qk_read_none, run_body, qk_write_none};
    qk_run_row("TEST", &row, 0);
  }
};
void (*IsoleRun::body)(void);

/* x - 3 on [1, 2] with the end signs of a root record: no root there. */
rn_bz false_record() {
  rn_bz r = interval(1, 1, 0, 2, 0);
  r.sign_left = r.sign_right = -1;
  return r;
}

TEST_F(IsoleRun, FailuresEndTheCommandWithTheirText) {
  struct Case {
    void (*body)(void);
    const char *error;
  } cases[] = {
      {[] {
         rn_bz q = interval(1, 1, 0xfffffff0u, 2, 0xfffffff0u);
         bz_t c;
         mpz_init(&c);
         rectifie_interval(&q, 0, &c, 0x100);
       },
       "Unable to allocate memory"},
      {[] {
         dup_bz P = iso_dup({"-3", "1"});
         rn_bz r = false_record();
         rafine_rn_bz(&r, 0, 10, &P);
       },
       "Fatal Error in QK"},
      {[] {
         dup_bz P = iso_dup({"-3", "1"});
         rn_bz r = false_record();
         refine_rn_bz(&r, 0, 10, &P);
       },
       "Fatal Error in QK"},
      {[] {
         dup_bz P = iso_dup({"-3", "1"});
         rn_bz r = false_record();
         rafine_dichot_2(&r, 0, 10, &P);
       },
       "Fatal Error in QK"},
      {[] {
         dup_bz P = iso_dup({"-3", "1"}), Q = iso_dup({"1", "2", "3"});
         dup_bz_set_c(&Q, &P);
       },
       "Fatal Error in QK"},
  };
  for (const Case &c : cases) {
    /* after a failed command nothing runs until the host resets */
    qk_reset_all();
    set_qk_verbose(0);
    run(c.body);
    EXPECT_STREQ(qk_error, c.error);
  }
}

/* Outside a run there is no command to end: a record that isolates no
 * root stops the process as the C library's assertion does. */
TEST(IsoleDeathTest, FalseRecordStopsOutsideARun) {
  EXPECT_DEATH(
      {
        qk_reset_all();
        dup_bz P = iso_dup({"-3", "1"});
        rn_bz r = false_record();
        rafine_rn_bz(&r, 0, 10, &P);
      },
      "Assertion `s!=\\(interv->sign_left\\)' failed");
}

}  // namespace

namespace {

/* The sparse entries pick the driver; the boxes keep every end exact. */
TEST_F(Isole, SparseEntriesAndBoxes) {
  dup_bz D = iso_dup({"-2", "0", "1"});
  sup_bz P;
  dup_bz_2_sup_bz(&P, &D);
  list_rn_bz R;
  list_rn_bz_init(&R);
  std::string trace;
  {
    OutputCapture cap;
    alg_verb = 1;
    qk_isole_up_noprec_uni(&R, &P, 100, 0, nullptr, 0x7fffffff);
    alg_verb = 0;
    trace = OutputCapture::text;
  }
  EXPECT_NE(trace.find("\nIsole Uni noprec uni 100\n"), std::string::npos);
  ASSERT_EQ(R.count, 2u);
  if (qk_have_gp()) check_records(&D, &R, 100, "sparse x^2-2");

  list_vect_ibfr B;
  list_rn_bz_2_list_vect_ibfr_p(&B, &R);
  ASSERT_EQ(B.count, 2u);
  double want[] = {-1.4142135623730951, 1.4142135623730951};
  int i = 0;
  for (list_vect_ibfr_node *n = B.head; n != nullptr; n = n->next, i++) {
    const ibfr_t *x = &n->elt->elts[0];
    ASSERT_EQ(n->elt->dim, 1u);
    EXPECT_LE(mpfr_get_d(&x->left, MPFR_RNDD), want[i]);
    EXPECT_GE(mpfr_get_d(&x->right, MPFR_RNDU), want[i]);
    /* ends of more than 63 bits were kept at their own precision */
    EXPECT_GT(mpfr_get_prec(&x->left), 63);
    vect_ibfr *c = vect_ibfr_copy_p(n->elt);
    EXPECT_EQ(mpfr_get_prec(&c->elts[0].left), mpfr_get_prec(&x->left));
    EXPECT_EQ(mpfr_get_prec(&c->elts[0].right), mpfr_get_prec(&x->right));
    EXPECT_EQ(mpfr_cmp(&c->elts[0].left, &x->left), 0);
    EXPECT_EQ(mpfr_cmp(&c->elts[0].right, &x->right), 0);
  }

  qk_isole_up_noprec_uni(&R, &P, 10, 1, nullptr, 0x7fffffff);
  EXPECT_EQ(R.count, 0u) << "no root of x^2 - 2 in [0, 1]";
  rn_bz I = interval(0, -2, 0, 2, 0);
  qk_isole_up_noprec_uni(&R, &P, 10, 0, &I, 0x7fffffff);
  ASSERT_EQ(R.count, 2u);
  EXPECT_EQ(mpz_sgn(&R.head->elt->left.m), 1) << "plain search interval: largest root first";
  if (qk_have_gp()) check_records(&D, &R, 10, "sparse x^2-2 in [-2,2]");

  /* x: "[0]" at verbosity 1, the point [0, 0] */
  dup_bz X = iso_dup({"0", "1"});
  sup_bz Xs;
  dup_bz_2_sup_bz(&Xs, &X);
  {
    OutputCapture cap;
    alg_verb = 1;
    EXPECT_EQ(qk_internal_isole_u(&R, &Xs, 10, 1), 1u);
    alg_verb = 0;
    trace = OutputCapture::text;
  }
  EXPECT_NE(trace.find("[0]"), std::string::npos);
  EXPECT_EQ(out(&R), "[[0/2^0,0/2^0]]");
}

/* m/2^k with m = floor(sqrt(2) 2^k), up: + 1 (above sqrt(2)), neg: negated. */
binrat_t sqrt2_end(u32 k, bool up, bool neg) {
  binrat_t b;
  mpz_init_set_ui(&b.m, 2);
  mpz_mul_2exp(&b.m, &b.m, 2 * (mp_bitcnt_t)k);
  mpz_sqrt(&b.m, &b.m);
  if (up) mpz_add_ui(&b.m, &b.m, 1);
  if (neg) mpz_neg(&b.m, &b.m);
  b.k = k;
  return b;
}

std::string binrat_gp(const binrat_t *b) { return iso_gp_binrat(b, false); }

/* An end within 2^-E of a root cuts the root's record at the end rounded
 * outward to the record's own bits, not at the end's E-bit mantissa: the
 * records hold their roots, with P's signs, on every side and order. */
TEST_F(Isole, CutAtALongEndKeepsTheRecordsBits) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  /* x^2 - 2, (x^2 - 2)(x - 3)(2x + 1)(x^2 - 7) */
  const Coeffs polys[] = {{"-2", "0", "1"}, {"-42", "-70", "55", "45", "-21", "-5", "2"}};
  for (const Coeffs &c : polys) {
    dup_bz P = iso_dup(c);
    for (u32 E : {1000u, 6000u})
      for (u32 prec : {2u, 40u}) {
        const struct {
          binrat_t a, b;
          i64 side;
        } cases[] = {
            {sqrt2_end(E, false, false), iso_binrat(2, 0), 0}, /* left end just below sqrt(2) */
            {iso_binrat(1, 0), sqrt2_end(E, true, false), 0},  /* right end just above */
            {sqrt2_end(E, true, true), iso_binrat(-1, 0), 2},  /* mirrored: left end just below -sqrt(2) */
            {iso_binrat(-2, 0), sqrt2_end(E, false, true), 2}, /* right end just above -sqrt(2) */
            {sqrt2_end(E, false, false), sqrt2_end(E, true, false), 2}, /* both */
        };
        for (const auto &k : cases) {
          rn_bz I;
          rn_bz_init(&I);
          I.left = k.a;
          I.right = k.b;
          I.side = k.side;
          const std::string range = "[" + binrat_gp(&k.a) + "," + binrat_gp(&k.b) + "]";
          const std::string what = iso_gp_poly(&P) + " in a range of " + std::to_string(E) + "-bit ends at prec " +
                                   std::to_string(prec) + ", side " + std::to_string(k.side);
          list_rn_bz R;
          list_rn_bz_init(&R);
          dup_bz_isole_u_interv(&R, &P, &I, prec, 0x7fffffff);
          EXPECT_EQ(std::to_string(R.count), gp_count(&P, "," + range)) << what;
          check_records(&P, &R, prec, what);
          for (const rn_bz *r : records(&R)) {
            EXPECT_LT(r->left.k, 400u) << what;
            EXPECT_LT(r->right.k, 400u) << what;
            EXPECT_LT(mpz_sizeinbase(&r->left.m, 2), 400u) << what;
            EXPECT_LT(mpz_sizeinbase(&r->right.m, 2), 400u) << what;
          }
        }
      }
  }
}

/* A record whose left end is its neighbour's root (sign 0 there) and whose
 * own root lies past the interval's right end: dropped, not cut to a
 * record holding no root. */
TEST_F(Isole, RecordBesideANeighboursRootPastTheRightEndIsDropped) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  /* (x - 1)(2^20 (x - 1) - 1): roots 1 and 1 + 2^-20 */
  const Coeffs pos = {"1048577", "-2097153", "1048576"}, neg = {"1048577", "2097153", "1048576"};
  const struct {
    const Coeffs *p;
    rn_bz I;
    std::string range;
  } cases[] = {
      {&pos, interval(0, 1, 1, 2097153, 21), "[1/2,2097153/2^21]"},
      {&pos, interval(2, 1, 1, 2097153, 21), "[1/2,2097153/2^21]"},
      {&pos, interval(0, 1, 0, 2097153, 21), "[1,2097153/2^21]"},
      {&neg, interval(0, -2097153, 21, -1, 1), "[-2097153/2^21,-1/2]"},
      {&neg, interval(2, -2097153, 21, -1, 1), "[-2097153/2^21,-1/2]"},
      {&neg, interval(2, -2097153, 21, -1, 0), "[-2097153/2^21,-1]"},
  };
  for (const auto &c : cases) {
    dup_bz P = iso_dup(*c.p);
    for (u32 prec : {2u, 12u}) {
      const std::string what = iso_gp_poly(&P) + " in " + c.range + " side " + std::to_string(c.I.side) +
                               " prec " + std::to_string(prec);
      list_rn_bz R;
      list_rn_bz_init(&R);
      rn_bz I = c.I;
      dup_bz_isole_u_interv(&R, &P, &I, prec, 0x7fffffff);
      EXPECT_EQ(std::to_string(R.count), gp_count(&P, "," + c.range)) << what;
      check_records(&P, &R, prec, what);
    }
  }
}

/* The refinement's jump keeps a record's left end when the root lies just
 * above it: the record keeps that end's sign, P's there (0 at a
 * neighbour's root), which the signs of the refined records show. */
TEST_F(Isole, JumpKeepingTheLeftEndKeepsItsSign) {
  /* one refinement per record */
  const struct {
    Coeffs p;
    rn_bz r;
    u32 prec;
  } cases[] = {
      /* (2^60 x - 1)(x + 3) on ]0, 1] */
      {{"-3", "3458764513820540927", "1152921504606846976"}, interval(1, 0, 0, 1, 0), 4},
      {{"-3", "3458764513820540927", "1152921504606846976"}, interval(1, 0, 0, 2, 1), 30},
      /* the same mirrored: the magnitudes ]0, 1] of (2^60 x + 1)(x - 3) */
      {{"-3", "-3458764513820540927", "1152921504606846976"}, interval(-1, 0, 0, 1, 0), 10},
      /* (2^41 x - 2^40 - 1)(x + 3) on ]1/2, 1] */
      {{"-3298534883331", "5497558138879", "2199023255552"}, interval(1, 1, 1, 2, 1), 10},
      /* x (2^60 x - 1) on ]0, 1]: the left end is the neighbour 0 */
      {{"0", "-1", "1152921504606846976"}, interval(1, 0, 0, 1, 0), 10},
  };
  for (const auto &c : cases) {
    dup_bz P = iso_dup(c.p);
    rn_bz r;
    rn_bz_init_c(&r, &c.r);
    put_signs_interv_bz(&r, &P);
    rafine_rn_bz(&r, 0, c.prec, &P);
    const bool neg = r.side == -1;
    mpq_t q;
    mpq_init(q);
    iso_q(q, &r.left, neg);
    EXPECT_EQ(r.sign_left, iso_sign_q(&P, q)) << iso_gp_poly(&P) << " prec " << c.prec;
    iso_q(q, &r.right, neg);
    EXPECT_EQ(r.sign_right, iso_sign_q(&P, q)) << iso_gp_poly(&P) << " prec " << c.prec;
    mpq_clear(q);
  }
}

/* The product over k = 1..20 of (2^40 (x - k))^2 - 1: its 40 roots
 * k -+ 2^-40 come back as points at every precision past their level,
 * and a higher precision costs no more, the work measured as the bytes
 * GMP allocates: 2000 bits, then 64000. */
TEST_F(Isole, ShortBinaryRootsCostNothingMoreAtAHigherPrecision) {
  dup_bz P;
  dup_bz_init_d(&P, 41);
  mpz_set_ui(&P.coeffs[0], 1);
  bz_t u, v;
  mpz_inits(&u, &v, (mpz_ptr)0);
  mpz_set_ui(&u, 1);
  mpz_mul_2exp(&u, &u, 40);
  u32 d = 0;
  for (long k = 1; k <= 20; k++)
    for (long e : {-1L, 1L}) {
      /* P := P (2^40 x - (2^40 k + e)) */
      mpz_mul_si(&v, &u, -k);
      if (e < 0)
        mpz_add_ui(&v, &v, 1);
      else
        mpz_sub_ui(&v, &v, 1);
      for (u32 i = d + 1; i >= 1; i--) {
        mpz_mul(&P.coeffs[i], &P.coeffs[i], &v);
        mpz_addmul(&P.coeffs[i], &P.coeffs[i - 1], &u);
      }
      mpz_mul(&P.coeffs[0], &P.coeffs[0], &v);
      d++;
    }
  size_t bytes[2];
  int n = 0;
  for (u32 prec : {2000u, 64000u}) {
    list_rn_bz R;
    list_rn_bz_init(&R);
    {
      GmpBytesCounter counted;
      dup_bz_isole_u(&R, &P, prec, 0x7fffffff);
      bytes[n++] = counted.bytes;
    }
    ASSERT_EQ(R.count, 40u) << prec;
    u32 j = 0;
    for (list_rn_bz_node *nd = R.head; nd != nullptr; nd = nd->next, j++) {
      /* the root k -+ 2^-40, k = j/2 + 1, as (2^40 k -+ 1)/2^40 */
      binrat_t want;
      binrat_init(&want);
      mpz_set_ui(&want.m, j / 2 + 1);
      mpz_mul_2exp(&want.m, &want.m, 40);
      if (j % 2 == 0)
        mpz_sub_ui(&want.m, &want.m, 1);
      else
        mpz_add_ui(&want.m, &want.m, 1);
      want.k = 40;
      EXPECT_TRUE(rn_bz_is_point(nd->elt)) << prec << " root " << j;
      EXPECT_EQ(binrat_cmp(&nd->elt->left, &want), 0) << prec << " root " << j;
      EXPECT_EQ(nd->elt->sign_left, 0) << prec << " root " << j;
    }
  }
  EXPECT_LT(bytes[1], 2 * bytes[0]) << bytes[0] << " then " << bytes[1];
}

/* Roots that are binary rationals of 100 to 1200 bits, i -+ 2^-k:
 * points, each P's exact root, at 4000 bits and at 64000, and the
 * higher precision costs no more (bytes GMP allocates), the root being
 * read off an approximation of a few times its bits; irrational roots
 * 2^-k sqrt(2) from the binary rationals i (and within 2^-1500 of a
 * root that is one), or 2^-3000 from 1/2 inside their record, keep
 * records with exact end signs, never the binary rational beside them.
 * Counts are PARI's. */
TEST_F(Isole, LongBinaryRootsAreExactAtAnyPrecision) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const struct {
    const char *p;
    bool points; /* every root a binary rational */
  } table[] = {
      {"prod(i=1,6,(2^100*(x-i))^2-1)", true},
      {"prod(i=1,6,(2^200*(x-i))^2-1)", true},
      {"prod(i=1,3,(2^1000*(x-i))^2-1)", true},
      {"(2^1200*x-2^1201-1)*(2^1200*x-2^1201+1)", true},
      {"((2^3000*(x-1))^2-2)*((2^100*(x-2))^2-1)", false},
      /* a root about 2^-3002 below 1/2, alone in a record that 1/2 cuts */
      {"(2^3000*(2*x-1)*(x-5)-2)*((2^100*(x-3))^2-1)", false},
      {"((2^300*(x-3))^2-2)*(2^1500*x-3*2^1500-1)", false},
  };
  std::vector<std::string> exprs;
  for (const auto &c : table) exprs.push_back(c.p);
  std::vector<dup_bz> all = iso_dups_of_exprs(exprs);
  ASSERT_EQ(all.size(), exprs.size());
  for (size_t i = 0; i < all.size(); i++) {
    const std::string count = gp_count(&all[i], "");
    size_t bytes[2];
    int n = 0;
    /* the irrational roots at one precision, the probes reading 1/2 or 1
     * within their error throughout */
    for (u32 prec : table[i].points ? std::vector<u32>{4000u, 64000u} : std::vector<u32>{20000u}) {
      const std::string what = exprs[i] + " prec " + std::to_string(prec);
      list_rn_bz R;
      list_rn_bz_init(&R);
      {
        GmpBytesCounter counted;
        dup_bz_isole_u(&R, &all[i], prec, QK_ROOTS_NO_LIMIT);
        bytes[n++] = counted.bytes;
      }
      EXPECT_EQ(std::to_string(R.count), count) << what;
      check_records(&all[i], &R, prec, what);
      size_t points = 0;
      for (const rn_bz *r : records(&R)) points += rn_bz_is_point(r) ? 1 : 0;
      if (table[i].points) {
        EXPECT_EQ(points, R.count) << what;
      }
    }
    if (table[i].points) {
      EXPECT_LT(bytes[1], 2 * bytes[0]) << exprs[i] << ": " << bytes[0] << " then " << bytes[1];
    }
  }
}

/* refine_root_exact's road (the RUR's coordinates): roots that are
 * binary rationals of 100 and 300 bits, positive or negative, come as
 * the points the exact bisection meets, with its end signs, read off
 * their approximations; the roots beside them keep the bisection's
 * records. */
TEST_F(Isole, LongBinaryRootsRefinedToARelativeWidthAreTheBisectionsPoints) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  /* the probes' approximations reach 1/32 of prec's bits */
  const char *table[] = {"(2^100*x-2^101-1)*(2^100*x-2^101+1)", "((2^150*(x-3))^2-2)*(2^300*x-3*2^300-1)",
                         "(2^100*x+2^101+1)*(2^100*x+2^101-1)*(x-1)"};
  const u32 precs[] = {10000, 17000, 10000};
  const size_t want[] = {2, 1, 3}; /* points (1 one from the isolation) */
  std::vector<dup_bz> all = iso_dups_of_exprs({std::begin(table), std::end(table)});
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < all.size(); i++) {
    const u32 prec = precs[i];
    list_rn_bz R;
    list_rn_bz_init(&R);
    dup_bz_isole_u(&R, &all[i], 0, QK_ROOTS_NO_LIMIT);
    size_t points = 0;
    for (const rn_bz *r : records(&R)) {
      rn_bz fast, plain;
      rn_bz_init_c(&fast, r);
      rn_bz_init_c(&plain, r);
      refine_root_exact(&fast, prec, &all[i]);
      qk_tune.isole_fast_refine = 0;
      refine_root_exact(&plain, prec, &all[i]);
      qk_tune.isole_fast_refine = 1;
      const std::string what = std::string(table[i]) + " from " + iso_gp_binrat(&r->left, r->side == -1);
      EXPECT_EQ(binrat_cmp(&fast.left, &plain.left), 0) << what;
      EXPECT_EQ(binrat_cmp(&fast.right, &plain.right), 0) << what;
      EXPECT_EQ(fast.sign_left, plain.sign_left) << what;
      EXPECT_EQ(fast.sign_right, plain.sign_right) << what;
      points += rn_bz_is_point(&fast) ? 1 : 0;
    }
    EXPECT_EQ(points, want[i]) << table[i];
  }
}

/* Power shapes at thousands of bits, where each root's cell is read off
 * S's root by Newton's iteration and checked by bounded powers, and the
 * cells that part S's roots serve: on the power road and the dense entry,
 * every record holds one root by PARI's count, with the exact signs at
 * its ends, as narrow as asked. */
TEST_F(Isole, PowerShapesAtHighPrecisionKeepTheirRecords) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *table[] = {
      "(x^32-2)*(2^30*x^32-2^31-1)",                                   /* a pair 2^-35 apart */
      "x^48-10*x^32+31*x^16-29",                                       /* three sign changes */
      "subst((y-1)*(y-2)*(2^30*y-2^30-1)*(2^30*y-2^31-1),y,x^16)",     /* dyadic roots of S */
      "x^33-5*x^11+3",                                                 /* odd k, both sides */
      "3*x^40-7",                                                      /* one root a side */
  };
  std::vector<dup_bz> all = iso_dups_of_exprs({std::begin(table), std::end(table)});
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < all.size(); i++) {
    sup_bz P;
    dup_bz_2_sup_bz(&P, &all[i]);
    const std::string count = gp_count(&all[i], "");
    for (u32 prec : {1000u, 5000u}) {
      const std::string what = std::string(table[i]) + " prec " + std::to_string(prec);
      list_rn_bz R, S;
      if (sup_bz_isole_power(&R, &P, prec, QK_ROOTS_NO_LIMIT) == 1) {
        EXPECT_EQ(std::to_string(R.count), count) << what;
        check_records(&all[i], &R, prec, what);
      }
      dup_bz_isole_u(&S, &all[i], prec, QK_ROOTS_NO_LIMIT);
      EXPECT_EQ(std::to_string(S.count), count) << what << ": the dense entry";
      check_records(&all[i], &S, prec, what + ": the dense entry");
    }
  }
}

/* Products of huge quadratics, (x^2-2x-(10^n-1))(x^2-(10^n+1)), roots
 * 1 apart near +-10^(n/2): the walk's Taylor shifts of their few huge
 * coefficients by Horner's scheme. Every record holds one root by PARI's
 * count, with the exact signs at its ends, as narrow as asked. */
TEST_F(Isole, ProductsOfHugeQuadraticsKeepTheirRecords) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *table[] = {
      "(x^2-2*x-(10^300-1))*(x^2-(10^300+1))",
      "(x^2-2*x-(10^3000-1))*(x^2-(10^3000+1))",
  };
  std::vector<dup_bz> all = iso_dups_of_exprs({std::begin(table), std::end(table)});
  ASSERT_EQ(all.size(), sizeof table / sizeof table[0]);
  for (size_t i = 0; i < all.size(); i++)
    for (u32 prec : {0u, 64u, 1000u}) {
      const std::string what = std::string(table[i]) + " prec " + std::to_string(prec);
      list_rn_bz R;
      dup_bz_isole_u(&R, &all[i], prec, QK_ROOTS_NO_LIMIT);
      EXPECT_EQ(std::to_string(R.count), gp_count(&all[i], "")) << what;
      check_records(&all[i], &R, prec, what);
    }
}

/* The search of a closed interval answers its roots in increasing order,
 * as its header says, on both of its roads (the map onto [0, 1], and the
 * whole line's driver for a power shape of high degree), with Q's signs
 * at their ends; a point interval is Q's value there, read at its side. */
TEST_F(Isole, ClosedIntervalSearchAnswersIncreasing) {
  std::vector<dup_bz> P = iso_dups_of_gp(
      "print(Vecrev((x^129-2)*(x^129-3)*(x^129-5)));print(Vecrev((10*x-11)*(10*x-12)*(x^2-2)));"
      "print(Vecrev((2*x-3)*(x+1)));print(Vecrev(2*x+3));print(Vecrev(2*x-3));");
  ASSERT_EQ(P.size(), 5u);
  const struct {
    size_t p;
    rn_bz I;
    u64 roots;
  } rows[] = {
      {0, interval(0, 1, 0, 2, 0), 3},  /* a power shape: x^129 = 2, 3, 5 */
      {0, interval(1, 1, 0, 2, 0), 3},  /* the same, ends of side 1 */
      {1, interval(0, 1, 0, 2, 0), 3},  /* 11/10, 6/5, sqrt(2) */
      {2, interval(0, 3, 1, 3, 1), 1},  /* the point 3/2 */
      {3, interval(-1, 3, 1, 3, 1), 1}, /* the point -3/2 */
      {4, interval(-1, 3, 1, 3, 1), 0},
  };
  for (const auto &row : rows) {
    const dup_bz *Q = &P[row.p];
    SCOPED_TRACE(iso_gp_poly(Q).substr(0, 60) + " on [" + iso_gp_binrat(&row.I.left, false) + ", " +
                 iso_gp_binrat(&row.I.right, false) + "] side " + std::to_string(row.I.side));
    list_rn_bz R;
    list_rn_bz_init(&R);
    EXPECT_EQ(dup_internal_isole_u_interv_pos(&R, Q, &row.I, 0x7fffffff), row.roots);
    ASSERT_EQ(R.count, row.roots);
    mpq_t l, r, last;
    mpq_inits(l, r, last, NULL);
    bool first = true;
    const bool neg = row.I.side == -1;
    for (const rn_bz *x : records(&R)) {
      iso_q(l, &x->left, neg);
      iso_q(r, &x->right, neg);
      EXPECT_EQ(x->sign_left, iso_sign_q(Q, l));
      EXPECT_EQ(x->sign_right, iso_sign_q(Q, r));
      EXPECT_TRUE(x->sign_right == 0 || x->sign_left * x->sign_right < 0);
      if (!first) {
        EXPECT_LE(mpq_cmp(last, l), 0) << "records out of increasing order";
      }
      mpq_set(last, r);
      first = false;
    }
    mpq_clears(l, r, last, NULL);
  }
}

}  // namespace

namespace {

/* A record refined a second time, at a higher or a lower precision, is
 * P's isolating record: the refined record again, a fresh record with
 * the first one's start, the mirror image of the refined record (P(-x)'s
 * root there), or the refined record under another polynomial held in
 * the same dup_bz with the same bit sizes (the approximation kept from
 * the first refinement then leads to the wrong root and the exact signs
 * refuse it). Every result: exact signs at its ends, one root inside
 * (PARI/GP's polsturm), width below 2^-prec, or an exact root. */
TEST_F(Isole, RecordRefinedTwiceStaysIsolating) {
  enum Second { AGAIN, FRESH, MIRROR, OTHER };
  /* (2^41 x - 2^40 - 1)(x + 3) */
  const Coeffs near_half = {"-3298534883331", "5497558138879", "2199023255552"};
  const struct {
    Coeffs p;
    rn_bz r;
    Second how;
    Coeffs q; /* OTHER: the second polynomial */
  } cases[] = {
      {near_half, interval(1, 1, 1, 2, 1), AGAIN, {}},
      {near_half, interval(1, 1, 1, 2, 1), FRESH, {}},
      /* its x coefficient 20 lower: a root about 3.9/2^41 above 1/2 */
      {near_half, interval(1, 1, 1, 2, 1), OTHER, {"-3298534883331", "5497558138859", "2199023255552"}},
      /* (2^41 x - 2^40 - 1)(2^41 x + 2^40 + 3): roots 1/2 + 2^-41 and -(1/2 + 3/2^41) */
      {{"-1208925819619027221217283", "4398046511104", "4835703278458516698824704"},
       interval(1, 1, 1, 2, 1), MIRROR, {}},
      /* (2^60 x - 1)(x + 3) on ]0, 1] */
      {{"-3", "3458764513820540927", "1152921504606846976"}, interval(1, 0, 0, 1, 0), AGAIN, {}},
      /* x^3 - 3x + 1: two records of the same polynomial, and the negative root */
      {{"1", "-3", "0", "1"}, interval(1, 0, 0, 1, 1), FRESH, {}},
      {{"1", "-3", "0", "1"}, interval(1, 1, 0, 2, 0), AGAIN, {}},
      {{"1", "-3", "0", "1"}, interval(1, 1, 0, 2, 0), FRESH, {}},
      {{"1", "-3", "0", "1"}, interval(-1, 1, 0, 2, 0), AGAIN, {}},
      /* x^2 - 2, even: the mirror holds -sqrt 2 */
      {{"-2", "0", "1"}, interval(1, 1, 0, 2, 0), MIRROR, {}},
  };
  const u32 firsts[] = {4, 10, 30};
  const u32 seconds[] = {4, 10, 30, 40, 60};
  std::string script;
  std::vector<std::string> whats;
  auto check = [&](const dup_bz *P, const rn_bz *r, u32 prec, const std::string &what) {
    const bool neg = r->side == -1;
    mpq_t l, h;
    mpq_inits(l, h, (mpq_ptr)0);
    iso_q(l, &r->left, false);
    iso_q(h, &r->right, false);
    if (mpq_equal(l, h)) {
      iso_q(l, &r->left, neg);
      EXPECT_EQ(iso_sign_q(P, l), 0) << what << ": a point is a root";
      EXPECT_EQ(r->sign_right, 0) << what;
    } else {
      ASSERT_LT(mpq_cmp(l, h), 0) << what;
      mpq_sub(h, h, l);
      mpq_mul_2exp(h, h, prec);
      EXPECT_LT(mpq_cmp_ui(h, 1, 1), 0) << what << ": width";
      iso_q(l, &r->left, neg);
      iso_q(h, &r->right, neg);
      const int sl = iso_sign_q(P, l), sr = iso_sign_q(P, h);
      EXPECT_EQ(r->sign_left, sl) << what;
      EXPECT_EQ(r->sign_right, sr) << what;
      EXPECT_TRUE(sr == 0 || (sl != 0 && sl == -sr)) << what;
      const std::string lo = iso_gp_binrat(neg ? &r->right : &r->left, neg);
      const std::string hi = iso_gp_binrat(neg ? &r->left : &r->right, neg);
      script += "print(polsturm(" + iso_gp_poly(P) + ",[" + lo + "," + hi + "]));\n";
      whats.push_back(what);
    }
    mpq_clears(l, h, (mpq_ptr)0);
  };
  for (const auto &c : cases)
    for (u32 p1 : firsts)
      for (u32 p2 : seconds) {
        dup_bz P = iso_dup(c.p);
        const std::string what = iso_gp_poly(&P) + " how " + std::to_string(c.how) + " side " +
                                 std::to_string(c.r.side) + " prec " + std::to_string(p1) + " then " +
                                 std::to_string(p2);
        /* copies with mantissas of their own: a struct copy shares the
         * limbs that the refinement rewrites in place */
        rn_bz r, s;
        rn_bz_init_c(&r, &c.r);
        put_signs_interv_bz(&r, &P);
        rafine_rn_bz(&r, 0, p1, &P);
        check(&P, &r, p1, what + " (first)");
        if (c.how == AGAIN)
          s = r;
        else
          rn_bz_init_c(&s, c.how == FRESH ? &c.r : &r);
        if (c.how == MIRROR) s.side = -s.side;
        if (c.how == OTHER) {
          dup_bz Q = iso_dup(c.q);
          ASSERT_EQ(Q.dim, P.dim);
          for (u64 i = 0; i < P.dim; i++) mpz_set(&P.coeffs[i], &Q.coeffs[i]);
        }
        if (c.how != AGAIN) put_signs_interv_bz(&s, &P);
        rafine_rn_bz(&s, 0, p2, &P);
        check(&P, &s, c.how == AGAIN ? std::max(p1, p2) : p2, what);
      }
  const std::vector<std::string> counts = qk_lines(qk_gp(script));
  ASSERT_EQ(counts.size(), whats.size());
  for (size_t i = 0; i < counts.size(); i++) EXPECT_EQ(counts[i], "1") << whats[i];
}

}  // namespace

/* Intervals whose cells meet roots at their ends or shift far: a narrow
 * interval round a root of Wilkinson's polynomial that is its cell's
 * midpoint (each half walked from a cell with a root at an end, one from
 * its right end), a gap holding a midpoint, an interval whose right end
 * is a root, a cell holding binary roots at the walk's own points, a
 * random polynomial's gap and the round of 0 below its smallest root, and
 * ends within 2^-E of sqrt(2): each record one root with P's exact end
 * signs, meeting the interval, and as many as GP's polsturm counts. */
TEST_F(Isole, NarrowIntervalsBesideRootsAtCellEnds) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<dup_bz> P = iso_dups_of_gp(
      "print(Vecrev(prod(i=1,400,x-i)));"
      "print(Vecrev((x-1)*(2*x-1)*(4*x-3)*(8*x-7)*(16*x-15)*(x-2)*(x-3)));"
      "setrand(1);print(Vecrev(Pol(vector(201,i,random(2^64)-2^63))));"
      "print(Vecrev((x^2-2)*polchebyshev(20)));"
      "print(Vecrev((x-1)*(12*x-11)*(x-2)*(x-3)));");
  ASSERT_EQ(P.size(), 5u);
  auto end = [](const char *m, u32 k) {
    binrat_t b;
    mpz_init_set_str(&b.m, m, 10);
    b.k = k;
    return b;
  };
  const u32 E = 100000;
  const struct {
    size_t p;
    binrat_t a, b;
  } rows[] = {
      {0, end("2305843009213693951", 61), end("2305843009213693953", 61)}, /* 1 -+ 2^-61 */
      {0, end("209715203", 20), end("209715205", 20)},                    /* 200 + [3, 5] 2^-20: a gap */
      {0, end("1099511627775", 40), end("1", 0)},                          /* [1 - 2^-40, 1] */
      {0, end("7516192767", 30), end("9663676417", 30)},                   /* 7 - 2^-30 .. 9 + 2^-30 */
      {0, end("255", 8), end("257", 8)},                                   /* 1 -+ 2^-8 */
      {0, end("1", 1), end("8", 0)}, /* cells ]0, 4] and ]4, 8], roots at their right ends */
      {1, end("917503", 20), end("917505", 20)},                           /* 7/8 -+ 2^-20 */
      {1, end("1023", 10), end("1025", 10)},                               /* 1 -+ 2^-10 */
      {1, end("3", 2), end("2049", 11)},                                   /* [3/4, 1 + 2^-11] */
      {4, end("13", 4), end("1", 0)}, /* the cell ]7/8, 1] from its right end, a root there and 11/12 */
      {2, end("917503", 20), end("917505", 20)},                           /* a gap */
      {2, end("-1", 20), end("1", 20)},                                    /* round 0 */
      {3, sqrt2_end(E, false, false), end("2", 0)},                        /* left end just below sqrt(2) */
      {3, end("1", 0), sqrt2_end(E, true, false)},                         /* right end just above */
  };
  for (u32 prec : {0u, 254u})
    for (const auto &row : rows) {
      const dup_bz *Q = &P[row.p];
      rn_bz I;
      rn_bz_init(&I);
      I.left = row.a;
      I.right = row.b;
      I.side = 0;
      const std::string range = "[" + binrat_gp(&row.a) + "," + binrat_gp(&row.b) + "]";
      const std::string what = "polynomial " + std::to_string(row.p) + " on " +
                               (row.p == 3 ? std::string("an end of ") + std::to_string(E) + " bits" : range) +
                               " at prec " + std::to_string(prec);
      list_rn_bz R;
      list_rn_bz_init(&R);
      dup_bz_isole_u_interv(&R, Q, &I, prec, 0x7fffffff);
      const std::vector<std::string> count =
          qk_lines(qk_gp("default(parisizemax,2^30);\nprint(polsturm(" + iso_gp_poly(Q) + "," + range + "))"));
      ASSERT_EQ(count.size(), 1u) << what;
      EXPECT_EQ(std::to_string(R.count), count[0]) << what;
      check_records(Q, &R, prec, what, false, true);
      mpq_t a, b;
      mpq_inits(a, b, NULL);
      iso_q(a, &row.a, false);
      iso_q(b, &row.b, false);
      for (const rn_bz *r : records(&R)) {
        const RealSet s = real_set(r);
        /* cut at the ends rounded outward: the boxes meet the interval */
        EXPECT_GE(mpq_cmp(s.hi, a), 0) << what << ": a box left of the interval";
        EXPECT_LE(mpq_cmp(s.lo, b), 0) << what << ": a box right of the interval";
      }
      mpq_clears(a, b, NULL);
    }
}

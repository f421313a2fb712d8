/* Descartes bisection on ]0,1]: exact and interval walks against PARI's
 * Sturm counts, the small cases settled at once, the root at 0, maxroots,
 * and the interval walk's undecided intervals. */
#include <gmp.h>
#include <mpfi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Composite/descartes.h"
#include "isolation_test_util.h"

namespace {

class Descartes : public IsoTest {};

std::vector<IsoRec> run_bz(const std::vector<std::string> &c, i32 maxroots = -1,
                           list_rn_bz *errs = nullptr) {
  dup_bz P = iso_dup(c);
  rn_bz root = iso_root(&P);
  list_rn_bz res, err;
  list_rn_bz_init(&res);
  list_rn_bz_init(&err);
  genericDescartes_01_bz(&root, &res, &err, maxroots);
  EXPECT_EQ(err.count, 0u);
  if (errs) *errs = err;
  return iso_records(&res);
}

/* The interval walk at the current precision; the undecided intervals
 * come back in errs. */
std::vector<IsoRec> run_ibfr(const std::vector<std::string> &c, std::vector<IsoRec> *errs,
                             i32 maxroots = -1) {
  dup_bz P = iso_dup(c);
  rn_bz root = iso_root(&P);
  rn_ibfr R;
  rn_bz_2_rn_ibfr(&R, &root);
  list_rn_bz res, err;
  list_rn_bz_init(&res);
  list_rn_bz_init(&err);
  genericDescartes_01_ibfr(&R, &res, &err, maxroots);
  *errs = iso_records(&err);
  return iso_records(&res);
}

bool increasing(const std::vector<IsoRec> &v) {
  for (size_t i = 1; i < v.size(); i++)
    if (iso_cmp(v[i - 1].r, v[i].l) > 0) return false;
  return true;
}

/* Square-free polynomials with roots inside ]0,1]: dyadic and not,
 * Chebyshev, clustered, random. */
const char *kPolys[] = {
    "(2*x-1)*(4*x-3)",
    "x-1",
    "(2*x-1)*(x-1)",
    "x*(2*x-1)*(8*x-5)",
    "prod(i=1,15,16*x-i)",
    "prod(i=1,9,10*x-i)",
    "(3*x-1)*(7*x-5)*(x-1)*(1024*x-1)*(1024*x-3)",
    "polchebyshev(9,1,2*x-1)",
    "polchebyshev(30,1,2*x-1)",
    "x^8-2*(64*x-1)^2",
    "(2^40*x-1)*(2^40*x-3)*(x^2-x+1/5)*5",
    "Pol(vector(25,i,(i^5*7919+13)%2001-1000))",
    "Pol(vector(40,i,(i^9*7919+13)%(2^70)-2^69))",
    "prod(i=1,12,x-i/13)*13^12",
    "x^3+x+1",
};

TEST_F(Descartes, ExactWalkIsolatesEveryRootInUnitInterval) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const char *e : kPolys) {
    SCOPED_TRACE(e);
    std::vector<std::string> c = iso_gp_coeffs(e);
    ASSERT_GE(c.size(), 2u);
    std::vector<IsoRec> recs = run_bz(c);
    EXPECT_TRUE(increasing(recs));
    iso_check(c, recs);
  }
}

TEST_F(Descartes, SmallCasesAreSettledAsPoints) {
  struct Case {
    std::vector<std::string> c;
    std::vector<std::string> want; /* "l r" per record, in order */
  } cases[] = {
      {{"3", "-10", "8"}, {"1/2^1 1/2^1", "1/2^1 1/2^0"}}, /* (2x-1)(4x-3) */
      {{"-1", "1"}, {"1/2^0 1/2^0"}},                      /* x-1 */
      {{"1", "-3", "2"}, {"1/2^1 1/2^1", "1/2^0 1/2^0"}},  /* (2x-1)(x-1) */
      {{"0", "-1", "2"}, {"0/2^0 1/2^0"}},                 /* x(2x-1): 0 never reported */
      {{"1", "1"}, {}},                                    /* no sign variation */
      {{"1", "0", "1"}, {}},
  };
  for (const Case &k : cases) {
    std::vector<IsoRec> recs = run_bz(k.c);
    std::vector<std::string> got;
    for (const IsoRec &r : recs)
      got.push_back(r.l.m + "/2^" + std::to_string(r.l.k) + " " + r.r.m + "/2^" +
                    std::to_string(r.r.k));
    EXPECT_EQ(got, k.want) << k.c[0];
    for (const IsoRec &r : recs) {
      EXPECT_EQ(r.side, 0);
      if (r.point()) {
        EXPECT_EQ(r.sr, 0);
      }
    }
  }
}

TEST_F(Descartes, TracesOfTheWalk) {
  struct Case {
    std::vector<std::string> c;
    i32 verb;
    const char *has;
  } cases[] = {
      {{"1", "-3", "2"}, 3, "[?,0,0]"},
      {{"1", "1"}, 2, "-v\n"},
      {{"-1", "1"}, 2, "!"},
      {{"3", "-10", "8"}, 2, "--!-!\n"},
  };
  for (const Case &k : cases) {
    OutputCapture cap;
    alg_verb = k.verb;
    run_bz(k.c);
    alg_verb = 0;
    EXPECT_NE(OutputCapture::text.find(k.has), std::string::npos) << OutputCapture::text;
  }
}

TEST_F(Descartes, MaxrootsStopsTheWalkAfterASettledPair) {
  std::vector<std::string> c = {"1", "-3", "2"}; /* (2x-1)(x-1) */
  EXPECT_EQ(run_bz(c, 1).size(), 2u);
  /* prod(i=1,5,6x-i): five roots; limit 2 stops early, -1 means none. */
  std::vector<std::string> five = {"-120", "1644", "-8100", "18360", "-19440", "7776"};
  size_t all = run_bz(five, -1).size();
  EXPECT_EQ(all, 5u);
  size_t two = run_bz(five, 2).size();
  EXPECT_GE(two, 2u);
  EXPECT_LT(two, all);
  EXPECT_EQ(run_bz(five, 0).size(), 0u);
}

TEST_F(Descartes, ResultsCountTowardMaxrootsFromTheStart) {
  dup_bz P = iso_dup({"-120", "1644", "-8100", "18360", "-19440", "7776"});
  rn_bz root = iso_root(&P);
  list_rn_bz res, err;
  list_rn_bz_init(&res);
  list_rn_bz_init(&err);
  for (int i = 0; i < 3; i++) {
    rn_bz *r = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_bz_init(r);
    list_rn_bz_append(&res, r);
  }
  genericDescartes_01_bz(&root, &res, &err, 3);
  EXPECT_EQ(res.count, 3u);
}

TEST_F(Descartes, RootRecordGetsEndSignsAndKeepsItsPolynomial) {
  dup_bz P = iso_dup({"3", "-10", "8"});
  rn_bz root = iso_root(&P);
  list_rn_bz res, err;
  list_rn_bz_init(&res);
  list_rn_bz_init(&err);
  genericDescartes_01_bz(&root, &res, &err, -1);
  EXPECT_EQ(root.sign_left, 1);
  EXPECT_EQ(root.sign_right, 1);
  ASSERT_EQ(root.pol.dim, 3u);
  EXPECT_EQ(mpz_get_si(&root.pol.coeffs[0]), 3);
  EXPECT_EQ(mpz_get_si(&root.pol.coeffs[1]), -10);
  EXPECT_EQ(mpz_get_si(&root.pol.coeffs[2]), 8);
}

TEST_F(Descartes, IntervalWalkMatchesExactWhenEverySignIsDecided) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *small[] = {"(2*x-1)*(4*x-3)",         "x-1",
                         "(2*x-1)*(x-1)",           "prod(i=1,9,10*x-i)",
                         "polchebyshev(9,1,2*x-1)", "x*(2*x-1)*(8*x-5)"};
  for (const char *e : small) {
    SCOPED_TRACE(e);
    std::vector<std::string> c = iso_gp_coeffs(e);
    std::vector<IsoRec> errs;
    std::vector<IsoRec> iv = run_ibfr(c, &errs);
    EXPECT_TRUE(errs.empty());
    EXPECT_EQ(iv, run_bz(c));
  }
}

/* Coefficients wider than the precision: the interval walk sets undecided
 * intervals aside. What it decides is right, and the roots it set aside
 * are exactly those of the error intervals. */
TEST_F(Descartes, IntervalWalkSetsUndecidedIntervalsAside) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *wide[] = {
      "(2^80*x-2^79-1)*(2^80*x-2^79+1)*(3*x-1)",
      "(2^40*x-1)*(2^40*x-3)*(x^2-x+1/5)*5",
      "Pol(vector(40,i,(i^9*7919+13)%(2^70)-2^69))",
      "x^12-2*(2^20*x-1)^2",
      "polchebyshev(60,1,2*x-1)",
  };
  bool some_error = false;
  for (const char *e : wide) {
    SCOPED_TRACE(e);
    std::vector<std::string> c = iso_gp_coeffs(e);
    std::vector<IsoRec> errs;
    std::vector<IsoRec> iv = run_ibfr(c, &errs);
    some_error = some_error || !errs.empty();
    EXPECT_TRUE(increasing(iv));
    EXPECT_TRUE(increasing(errs));
    iso_check(c, iv, false);
    /* Error intervals are ]l,r] with one exponent, disjoint from the
     * results; results and error roots add up to all roots. */
    std::vector<long> all = iso_gp_counts(c, {});
    std::vector<IsoRec> both = iv;
    both.insert(both.end(), errs.begin(), errs.end());
    std::vector<IsoRec> s = iso_sorted(both);
    for (size_t i = 1; i < s.size(); i++) EXPECT_LE(iso_cmp(s[i - 1].r, s[i].l), 0);
    long in_errors = 0;
    std::string script = "P=" + iso_gp_pol(c) + ";\n";
    for (const IsoRec &r : errs) {
      EXPECT_FALSE(r.point());
      script += "print(polsturm(P,[" + r.l.gp() + "," + r.r.gp() + "]) - (subst(P,x," + r.l.gp() +
                ")==0));\n";
    }
    std::istringstream in(qk_gp(script));
    long n;
    while (in >> n) in_errors += n;
    EXPECT_EQ((long)iv.size() + in_errors, all[0]);
  }
  EXPECT_TRUE(some_error) << "no case exercised the error intervals";
}

TEST_F(Descartes, StrategySlotsHoldTheRelStrategy) {
  EXPECT_EQ(initializeTodo_bz, &initializeTodo_bzRel);
  EXPECT_EQ(getCurrent_bz, &getCurrent_bzRel);
  EXPECT_EQ(DescartesSign_bz, &DescartesSign_bz_opt_a2);
  EXPECT_EQ(optimizeUsp_bz, &optimizeUsp_bz_3);
  EXPECT_EQ(addSuccessors_bz, &addSuccessors_bzConstBack);
  EXPECT_EQ(initializeTodo_ibfr, &initializeTodo_ibfrRel);
  EXPECT_EQ(getCurrent_ibfr, &getCurrent_ibfrRel);
  EXPECT_EQ(DescartesSign_ibfr, &DescartesSign_ibfr_opt_a2);
  EXPECT_EQ(optimizeUsp_ibfr, &optimizeUsp_ibfr_3);
  EXPECT_EQ(addSuccessors_ibfr, &addSuccessors_ibfrConstBack);
}

/* Sign variations of (x+1)^d P(1/(x+1)), exact up to 2 and at least 3
 * beyond, against the count of the transformed coefficients. */
TEST_F(Descartes, VariationCountOfTheTransformedPolynomial) {
  struct Case {
    std::vector<std::string> c;
    i64 want; /* -1: at least 3 */
  } cases[] = {
      {{"3", "-10", "8"}, 2},
      {{"-1", "1"}, 1},
      {{"-120", "1644", "-8100", "18360", "-19440", "7776"}, -1},
      {{"1", "-3", "2"}, 2},
      {{"5", "-1"}, 0},
  };
  for (const Case &k : cases) {
    dup_bz P = iso_dup(k.c);
    rn_bz r = iso_root(&P);
    i64 V = DescartesSign_bz_opt_a2(&r, 0);
    if (k.want < 0)
      EXPECT_GE(V, 3);
    else
      EXPECT_EQ(V, k.want) << k.c[0];
  }
}

/* The exact count from the top bits: with every cut-off part at its
 * largest, 2^s - 1, they add up to almost 2^s C(33,5) at coefficient 4 of
 * the shift, lifting a top part of -m there above 0 for m < C(33,5). The
 * count agrees with the full shift for m on both sides of that. */
TEST_F(Descartes, TopBitsCountAllowsForTheBitsCutOff) {
  const u64 d = 32, S = 200, keep = d + 64;
  const long C = 237336;
  for (long m : {20L, 100000L, C - 1, C, C + 1, 1000000L}) {
    SCOPED_TRACE(m);
    std::vector<std::string> c;
    for (u64 e = 40; e < 100 && c.empty(); e++) {
      /* reversed: Q_k = 2^S b_k + 2^S - 1, where the shift of b is 1
       * everywhere but -m at 4 and 2^e at d */
      mpz_t b[d + 1], q;
      mpz_init(q);
      for (u64 i = 0; i <= d; i++) mpz_init_set_ui(b[i], 1);
      mpz_set_si(b[4], -m);
      mpz_ui_pow_ui(b[d], 2, e);
      for (u64 i = 0; i < d; i++)
        for (u64 j = d; j > i; j--) mpz_sub(b[j - 1], b[j - 1], b[j]);
      size_t bits = 0;
      std::vector<std::string> co(d + 1);
      for (u64 k = 0; k <= d; k++) {
        mpz_add_ui(q, b[k], 1);
        mpz_mul_2exp(q, q, S);
        mpz_sub_ui(q, q, 1);
        bits = std::max(bits, mpz_sizeinbase(q, 2));
        std::vector<char> txt(mpz_sizeinbase(q, 10) + 2);
        co[d - k] = mpz_get_str(txt.data(), 10, q);
      }
      /* the count keeps exactly the top parts */
      if (bits == S + keep) c = co;
      for (u64 i = 0; i <= d; i++) mpz_clear(b[i]);
      mpz_clear(q);
    }
    ASSERT_FALSE(c.empty());
    dup_bz P = iso_dup(c);
    rn_bz r = iso_root(&P);
    qk_tune.descartes_trunc_count = 0;
    i64 full = DescartesSign_bz_opt_a2(&r, 0);
    qk_tune.descartes_trunc_count = 1;
    EXPECT_EQ(DescartesSign_bz_opt_a2(&r, 0), full);
    EXPECT_EQ(full, m < C ? 0 : 2);
  }
}

/* Undecided coefficients in the count: forgiven when every counted
 * coefficient was decided and V <= 2, kept when a final coefficient is
 * undecided. */
TEST_F(Descartes, UndecidedSignsInTheCountAndTheirForgiveness) {
  struct Case {
    long lo[3], hi[3]; /* coefficient intervals, ascending degree */
    i64 V;
    int flag;
  } cases[] = {
      {{-1, -1, 4}, {-1, 1, 4}, 1, 0}, /* -1 + [-1,1]x + 4x^2 */
      {{-1, -3, 4}, {1, -3, 4}, 3, 1}, /* [-1,1] - 3x + 4x^2 */
  };
  for (const Case &k : cases) {
    rn_ibfr r;
    rn_ibfr_init(&r);
    dup_ibfr_init_d(&r.pol, 3);
    for (int i = 0; i < 3; i++) mpfi_interv_si(&r.pol.coeffs[i], k.lo[i], k.hi[i]);
    ibfr_reset_erreurArith();
    EXPECT_EQ(DescartesSign_ibfr_opt_a2(&r, 0), k.V);
    EXPECT_EQ(ibfr_erreurArith() != 0, k.flag != 0);
    ibfr_reset_erreurArith();
  }
}

TEST_F(Descartes, LeftEndRootsAreDividedOut) {
  dup_bz P = iso_dup({"0", "0", "-1", "2"});
  rn_bz r = iso_root(&P);
  EXPECT_EQ(nettoyage_rn_bz(&r), 2u);
  EXPECT_EQ(r.pol.dim, 2u);
  EXPECT_EQ(r.sign_left, -1);
  dup_ibfr D;
  dup_bz Q = iso_dup({"0", "3", "1"});
  dup_bz_to_dup_ibfr(&D, &Q);
  EXPECT_EQ(nettoyage_pol_ibfr(&D), 1u);
  EXPECT_EQ(D.dim, 2u);
}

/* Records as stored: raw ends, signs and side, in list order. */
std::string raw_records(const list_rn_bz *L) {
  std::string s;
  for (list_rn_bz_node *n = L->head; n != NULL; n = n->next)
    s += written_by([&](FILE *f) { rn_bz_out(n->elt, f); }) + std::to_string(n->elt->sign_left) +
         std::to_string(n->elt->sign_right) + std::to_string(n->elt->side) + ";";
  return s;
}

/* Both walks with the stack as a list of records or as exponents and
 * signs, the exact count row by row or by the whole shift: the same steps
 * (every trace, moves included), the same results and error intervals in
 * the same order, with and without a limit. */
TEST_F(Descartes, FastPathsWalkTheSameSteps) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<std::string> exprs(std::begin(kPolys), std::end(kPolys));
  for (const char *e : {"(3*x-1)*(3*2^3000*x-2^3000-3)", /* two roots 2^-3000 apart */
                        "x^40-2*(2^14*x-1)^2", "x^300-2*(2^30*x-1)^2",
                        "(2^80*x-2^79-1)*(2^80*x-2^79+1)*(3*x-1)", "prod(i=1,60,61*x-i)",
                        "polchebyshev(90,1,2*x-1)",
                        "setrand(3);my(P=Pol(vector(81,i,random(2^64)-2^63)));P/gcd(P,P')"})
    exprs.push_back(e);
  auto run = [](const std::vector<std::string> &c, bool interval, i32 maxroots) {
    dup_bz P = iso_dup(c);
    rn_bz root = iso_root(&P);
    list_rn_bz res, err;
    list_rn_bz_init(&res);
    list_rn_bz_init(&err);
    OutputCapture cap;
    alg_verb = 4;
    if (interval) {
      rn_ibfr R;
      rn_bz_2_rn_ibfr(&R, &root);
      genericDescartes_01_ibfr(&R, &res, &err, maxroots);
    } else {
      genericDescartes_01_bz(&root, &res, &err, maxroots);
    }
    alg_verb = 0;
    return OutputCapture::text + "|" + raw_records(&res) + "|" + raw_records(&err);
  };
  qk_tune.descartes_cluster_jump = 0;
  for (const std::string &e : exprs) {
    SCOPED_TRACE(e);
    std::vector<std::string> c = iso_gp_coeffs(e);
    for (bool interval : {false, true})
      for (i32 maxroots : {-1, 1, 3}) {
        qk_tune.descartes_compact_stack = 0;
        qk_tune.descartes_tiled_count = 0;
        std::string plain = run(c, interval, maxroots);
        for (int fast : {1, 2, 3}) {
          qk_tune.descartes_compact_stack = fast & 1;
          qk_tune.descartes_tiled_count = fast >> 1;
          EXPECT_EQ(run(c, interval, maxroots), plain)
              << (interval ? "interval" : "exact") << " walk, maxroots " << maxroots
              << ", compact stack " << (fast & 1) << ", tiled count " << (fast >> 1);
        }
      }
  qk_tune.descartes_compact_stack = 1;
  qk_tune.descartes_tiled_count = 1;
  }
  qk_tune.descartes_cluster_jump = 1;
}

/* Two roots 2^-3000 apart: the exact walk reaches the interval that splits
 * them in a few jumps instead of one visit a level, with the same records,
 * and so do clusters beside other roots, with a root limit too. */
TEST_F(Descartes, ClusterJumpSkipsTheLevelsBetween) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  auto run = [](const std::vector<std::string> &c, i32 maxroots, size_t *visits) {
    OutputCapture cap;
    alg_verb = 2;
    std::vector<IsoRec> r = run_bz(c, maxroots);
    alg_verb = 0;
    *visits = std::count(OutputCapture::text.begin(), OutputCapture::text.end(), '-');
    return r;
  };
  std::vector<std::string> pair = iso_gp_coeffs("(3*x-1)*(3*2^3000*x-2^3000-3)");
  size_t slow = 0, fast = 0;
  qk_tune.descartes_cluster_jump = 0;
  std::vector<IsoRec> plain = run(pair, -1, &slow);
  qk_tune.descartes_cluster_jump = 1;
  EXPECT_TRUE(run(pair, -1, &fast) == plain);
  EXPECT_GT(slow, 3000u);
  EXPECT_LT(fast, 300u);
  iso_check(pair, plain);
  for (const char *e : {"(3*x-1)*(3*2^700*x-2^700-3)*(5*x-4)*(5*2^400*x-4*2^400-5)*(x-1)",
                        "prod(i=1,12,3*2^200*x-2^200-3*i)*(7*x-1)", "prod(i=-3,3,2^90*x-2^89-i)",
                        "(2^300*(3*x-1)^2+1)*(5*x-4)"}) {
    SCOPED_TRACE(e);
    std::vector<std::string> c = iso_gp_coeffs(e);
    for (i32 maxroots : {-1, 1, 3}) {
      qk_tune.descartes_cluster_jump = 0;
      plain = run(c, maxroots, &slow);
      qk_tune.descartes_cluster_jump = 1;
      EXPECT_TRUE(run(c, maxroots, &fast) == plain) << "maxroots " << maxroots;
      if (maxroots < 0) {
        EXPECT_LT(fast, slow);
        iso_check(c, plain);
      }
    }
  }
}

}  // namespace

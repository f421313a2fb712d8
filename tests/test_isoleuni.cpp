/* Hybrid isolation on ]0,1]: same roots as the exact walk whatever the
 * hybrid limit, "USPMAXPREC" read safely, MPFR precision restored; the
 * record conversions and the search-interval helpers. */
#include <gmp.h>
#include <mpfi.h>
#include <mpfr.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "isolation_test_util.h"

namespace {

class Isoleuni : public IsoTest {
 protected:
  void SetUp() override {
    IsoTest::SetUp();
    const char *e = getenv("USPMAXPREC");
    had_env = e != nullptr;
    if (had_env) env = e;
    unsetenv("USPMAXPREC");
    saved_limit = qk_usp_max_prec;
    saved_schedule = qk_tune.usp_node_schedule;
  }
  void TearDown() override {
    if (had_env)
      setenv("USPMAXPREC", env.c_str(), 1);
    else
      unsetenv("USPMAXPREC");
    qk_usp_max_prec = saved_limit;
    qk_tune.usp_node_schedule = saved_schedule;
    IsoTest::TearDown();
  }
  bool had_env = false;
  std::string env;
  u32 saved_limit = 0;
  i32 saved_schedule = 1;
};

/* Records of the isolation through the global pointer, in the order the
 * driver produces them. */
std::vector<IsoRec> run_hybrid(const std::vector<std::string> &c, i32 maxroots = -1) {
  dup_bz P = iso_dup(c);
  rn_bz root = iso_root(&P);
  list_rn_bz res;
  list_rn_bz_init(&res);
  genericDescartes_01(&root, &res, maxroots);
  return iso_records(&res);
}

/* run_hybrid with the driver's lines (alg_verb 1) in *trace. */
std::vector<IsoRec> run_traced(const std::vector<std::string> &c, std::string *trace) {
  OutputCapture cap;
  alg_verb = 1;
  std::vector<IsoRec> r = run_hybrid(c);
  alg_verb = 0;
  *trace = OutputCapture::text;
  return r;
}

std::vector<IsoRec> run_exact(const std::vector<std::string> &c) {
  dup_bz P = iso_dup(c);
  rn_bz root = iso_root(&P);
  list_rn_bz res;
  list_rn_bz_init(&res);
  genericDescartes_01_exact(&root, &res, -1);
  return iso_records(&res);
}

rn_bz rec(long lm, u32 lk, long rm, u32 rk, i64 side = 1) {
  return iso_interval(side, lm, lk, rm, rk, -1, 1);
}

const char *kPolys[] = {
    "(2*x-1)*(4*x-3)",
    "x-1",
    "prod(i=1,15,16*x-i)",
    "polchebyshev(40,1,2*x-1)",
    "(2^80*x-2^79-1)*(2^80*x-2^79+1)*(3*x-1)",
    "(2^40*x-1)*(2^40*x-3)*(x^2-x+1/5)*5",
    "Pol(vector(40,i,(i^9*7919+13)%(2^70)-2^69))",
    "x^12-2*(2^20*x-1)^2",
    "(3*2^200*x-2^200-1)*(3*2^200*x-2^200+1)*(7*x-5)",
};

TEST_F(Isoleuni, PointerIsTheHybridDriver) {
  EXPECT_EQ(genericDescartes_01, &genericDescartes_01_mpfr);
  EXPECT_EQ(qk_usp_max_prec, 8096u);
}

/* The hybrid limit changes the work, not the roots: sorted records are
 * the same with "USPMAXPREC" unset, "0" and "10", and every record
 * isolates one root. */
TEST_F(Isoleuni, HybridLimitChangesNothingSorted) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  for (const char *e : kPolys) {
    SCOPED_TRACE(e);
    std::vector<std::string> c = iso_gp_coeffs(e);
    unsetenv("USPMAXPREC");
    std::vector<IsoRec> unset = run_hybrid(c);
    EXPECT_EQ(mpfr_get_default_prec(), 63);
    iso_check(c, unset);
    setenv("USPMAXPREC", "0", 1);
    std::vector<IsoRec> zero = run_hybrid(c);
    setenv("USPMAXPREC", "10", 1);
    std::vector<IsoRec> ten = run_hybrid(c);
    EXPECT_EQ(mpfr_get_default_prec(), 63);
    EXPECT_EQ(iso_sorted(unset), iso_sorted(zero));
    EXPECT_EQ(iso_sorted(unset), iso_sorted(ten));
    EXPECT_EQ(iso_sorted(unset), iso_sorted(run_exact(c)));
  }
}

/* A polynomial the 63-bit pass cannot settle: error intervals, redone
 * at higher precision; the whole result is the exact one, unsorted. */
TEST_F(Isoleuni, ErrorIntervalsAreRedoneAndReported) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<std::string> c = iso_gp_coeffs("(3*2^200*x-2^200-1)*(3*2^200*x-2^200+1)*(7*x-5)");
  qk_tune.usp_node_schedule = 0;
  std::string t;
  std::vector<IsoRec> r = run_traced(c, &t);
  EXPECT_NE(t.find("HybridUsp mpfr \t\t : 63"), std::string::npos) << t;
  EXPECT_NE(t.find("HybridUsp mpfr \t\t : 127"), std::string::npos) << t;
  size_t at = t.find("HybridUsp nberr \t\t : ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(atoi(t.c_str() + at + 21), 0) << "the 63-bit pass left no error interval";
  /* the decided root 5/7 comes first, the redone ones near 1/3 after it */
  ASSERT_EQ(r.size(), 3u);
  EXPECT_GT(iso_cmp(r[0].l, r[1].r), 0);
  EXPECT_EQ(mpfr_get_default_prec(), 63);
  iso_check(c, r);

  /* scheduled per node: 127 bits times the factor cover the exact
   * polynomial's ~400 bits, so the error intervals go exact at once */
  qk_tune.usp_node_schedule = 1;
  std::string t2;
  std::vector<IsoRec> s = run_traced(c, &t2);
  EXPECT_EQ(t2.find("HybridUsp mpfr \t\t : 127"), std::string::npos) << t2;
  EXPECT_NE(t2.find("HybridUsp exact \t\t : 0"), std::string::npos) << t2;
  EXPECT_EQ(iso_sorted(s), iso_sorted(r));
}

/* The precision schedule without the per-node choice: 63, 127, ... 8191 bits, and the error
 * intervals of the 8191-bit pass done exactly (8191 >= 8096); a
 * polynomial the first pass settles reports no error interval. */
TEST_F(Isoleuni, PrecisionScheduleUpToTheDefaultLimit) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<std::string> c = iso_gp_coeffs("(3*2^8300*x-2^8300-1)*(3*2^8300*x-2^8300+1)");
  qk_tune.usp_node_schedule = 0;
  OutputCapture cap;
  alg_verb = 1;
  std::vector<IsoRec> r = run_hybrid(c);
  alg_verb = 0;
  const std::string &t = OutputCapture::text;
  for (int p : {63, 127, 255, 511, 1023, 2047, 4095, 8191})
    EXPECT_NE(t.find("HybridUsp mpfr \t\t : " + std::to_string(p) + "\n"), std::string::npos) << p;
  EXPECT_EQ(t.find("HybridUsp mpfr \t\t : 16383"), std::string::npos);
  EXPECT_NE(t.find("HybridUsp exact \t\t : 0"), std::string::npos);
  EXPECT_EQ(mpfr_get_default_prec(), 63);
  iso_check(c, r);

  OutputCapture cap2;
  alg_verb = 1;
  run_hybrid({"3", "-10", "8"});
  alg_verb = 0;
  EXPECT_NE(OutputCapture::text.find("HybridUsp nberr \t\t : 0\n"), std::string::npos);
  EXPECT_EQ(OutputCapture::text.find("HybridUsp mpfr \t\t : 127"), std::string::npos);
}

TEST_F(Isoleuni, ExactOnlyWhenTheLimitIsZero) {
  struct Case {
    const char *env; /* nullptr: unset, with qk_usp_max_prec 0 */
  } cases[] = {{"0"}, {""}, {"abc"}, {"-5"}, {nullptr}};
  std::vector<std::string> c = {"3", "-10", "8"};
  for (const Case &k : cases) {
    if (k.env) {
      setenv("USPMAXPREC", k.env, 1);
    } else {
      unsetenv("USPMAXPREC");
      qk_usp_max_prec = 0;
    }
    OutputCapture cap;
    alg_verb = 2;
    run_hybrid(c);
    alg_verb = 0;
    EXPECT_NE(OutputCapture::text.find("exact algorithm"), std::string::npos);
    EXPECT_EQ(OutputCapture::text.find("hybrid algorithm"), std::string::npos);
    qk_usp_max_prec = saved_limit;
  }
}

/* "USPMAXPREC" was read with atoi: no bound, and 2p+1 could leave MPFR's
 * precision range. It is now parsed with a range check and the precision
 * stays inside [MPFR_PREC_MIN, QK_USP_PREC_CAP]. */
TEST_F(Isoleuni, LimitIsParsedWithARangeCheck) {
  struct Case {
    const char *text;
    u32 want;
  } cases[] = {
      {"0", 0},
      {"10", 10},
      {" 42xyz", 42},
      {"+7", 7},
      {"", 0},
      {"abc", 0},
      {"-5", 0},
      {"-99999999999999999999999", 0},
      {"4294967297", QK_USP_PREC_CAP},
      {"99999999999999999999999", QK_USP_PREC_CAP},
      {"2147483647", QK_USP_PREC_CAP},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(qk_usp_parse_limit(k.text), k.want) << k.text;
    setenv("USPMAXPREC", k.text, 1);
    EXPECT_EQ(qk_usp_hybrid_limit(), k.want) << k.text;
  }
  unsetenv("USPMAXPREC");
  qk_usp_max_prec = 0xffffffffu;
  EXPECT_EQ(qk_usp_hybrid_limit(), QK_USP_PREC_CAP);
  qk_usp_max_prec = 8096;
  EXPECT_EQ(qk_usp_hybrid_limit(), 8096u);

  struct Prec {
    i64 p;
    u32 want;
  } precs[] = {{63, 127},
               {4095, 8191},
               {(i64)QK_USP_PREC_CAP / 2, QK_USP_PREC_CAP},
               {(i64)1 << 30, QK_USP_PREC_CAP},
               {0x7fffffff, QK_USP_PREC_CAP},
               {(i64)1 << 62, QK_USP_PREC_CAP}};
  for (const Prec &k : precs) {
    u32 n = qk_usp_next_prec(k.p);
    EXPECT_EQ(n, k.want);
    EXPECT_GE((i64)n, (i64)MPFR_PREC_MIN);
    EXPECT_LE((i64)n, (i64)MPFR_PREC_MAX);
  }
}

/* A huge limit: precision doubles only until the intervals decide; the
 * result is the exact one and the precision is restored. */
TEST_F(Isoleuni, HugeLimitStillIsolatesAndRestoresPrecision) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::vector<std::string> c = iso_gp_coeffs("(3*2^200*x-2^200-1)*(3*2^200*x-2^200+1)*(7*x-5)");
  for (const char *v : {"99999999999999999999", "4294967295", "2147483647"}) {
    setenv("USPMAXPREC", v, 1);
    std::vector<IsoRec> r = run_hybrid(c);
    EXPECT_EQ(mpfr_get_default_prec(), 63);
    EXPECT_EQ(iso_sorted(r), iso_sorted(run_exact(c)));
  }
  /* Entry precision at or above the limit: one interval pass, errors exact. */
  unsetenv("USPMAXPREC");
  qk_usp_max_prec = 100;
  ibfr_set_precision(200);
  std::vector<IsoRec> r = run_hybrid(c);
  EXPECT_EQ(mpfr_get_default_prec(), 200);
  ibfr_set_precision(63);
  EXPECT_EQ(iso_sorted(r), iso_sorted(run_exact(c)));
}

TEST_F(Isoleuni, MaxrootsIsSharedThroughTheResults) {
  std::vector<std::string> five = {"-120", "1644", "-8100", "18360", "-19440", "7776"};
  EXPECT_EQ(run_hybrid(five).size(), 5u);
  std::vector<IsoRec> two = run_hybrid(five, 2);
  EXPECT_GE(two.size(), 2u);
  EXPECT_LT(two.size(), 5u);
}

TEST_F(Isoleuni, MovingTheExactPolynomialToAnInterval) {
  /* P = (8x-3)(8x-5) on ]0,1]; moved to ]1/4,1/2] its only root in ]0,1]
   * is the image of 3/8, i.e. 1/2; then to ]1/2,3/4] (the image of 5/8). */
  dup_bz P = iso_dup({"15", "-64", "64"});
  rn_bz cur = iso_root(&P);
  rn_bz t1 = rec(1, 2, 2, 2, 0);
  getCurrentRel_ibfr(&cur, &t1);
  EXPECT_EQ(binrat_cmp(&cur.left, &t1.left), 0);
  EXPECT_EQ(cur.side, 0);
  EXPECT_EQ(cur.sign_left, -1);
  /* Sign of 2^(d*e) Q(1/2^e): sum a_i 2^(e(d-i)). */
  auto sign_at = [](const dup_bz *Q, u64 e) {
    mpz_t v, t;
    mpz_init(v);
    mpz_init(t);
    for (u64 i = 0; i < Q->dim; i++) {
      mpz_mul_2exp(t, &Q->coeffs[i], e * (Q->dim - 1 - i));
      mpz_add(v, v, t);
    }
    return mpz_sgn(v);
  };
  auto value_at_half = [&](const dup_bz *Q) { return sign_at(Q, 1); };
  EXPECT_EQ(value_at_half(&cur.pol), 0);
  rn_bz t2 = rec(2, 2, 3, 2, 0);
  getCurrentRel_ibfr(&cur, &t2);
  EXPECT_EQ(value_at_half(&cur.pol), 0);
  /* and upward to a wider interval further right: ]1/2, 1] */
  rn_bz t3 = rec(1, 1, 2, 1, 0);
  getCurrentRel_ibfr(&cur, &t3);
  /* (8x-5) at (1+x)/2: root x = 1/4 */
  EXPECT_EQ(sign_at(&cur.pol, 2), 0);
}

TEST_F(Isoleuni, ConversionsBetweenExactAndIntervalRecords) {
  dup_bz P = iso_dup({"7", "-3", "0"});
  dup_ibfr D;
  dup_bz_to_dup_ibfr(&D, &P);
  ASSERT_EQ(D.dim, 2u); /* a zero leading coefficient is dropped */
  EXPECT_EQ(mpfi_cmp_si(&D.coeffs[0], 7), 0);
  EXPECT_TRUE(mpfr_equal_p(&D.coeffs[1].left, &D.coeffs[1].right));
  dup_bz E;
  dup_bz_init(&E);
  dup_bz_to_dup_ibfr(&D, &E);
  EXPECT_EQ(D.dim, 0u);

  rn_bz r = rec(3, 2, 4, 2, -1);
  r.pol = iso_dup({"1", "2", "3"});
  rn_ibfr R;
  rn_bz_2_rn_ibfr(&R, &r);
  EXPECT_EQ(R.pol.dim, 3u);
  EXPECT_EQ(binrat_cmp(&R.left, &r.left), 0);
  EXPECT_EQ(binrat_cmp(&R.right, &r.right), 0);
  EXPECT_EQ(R.sign_left, -1);
  EXPECT_EQ(R.sign_right, 1);
  EXPECT_EQ(R.side, -1);
  rn_bz back;
  rn_ibfr_2_rn_bz(&back, &R);
  EXPECT_EQ(back.pol.dim, 0u);
  EXPECT_EQ(rn_bz_cmp(&back, &r), 0);
  EXPECT_EQ(back.sign_left, -1);

  list_rn_bz L;
  list_rn_bz_init(&L);
  for (int i = 0; i < 3; i++) {
    rn_bz *x = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    *x = rec(i, 3, i + 1, 3);
    x->pol = iso_dup({"1", "1"});
    list_rn_bz_append(&L, x);
  }
  list_rn_ibfr LI;
  list_rn_bz_2_list_rn_ibfr(&LI, &L);
  ASSERT_EQ(LI.count, 3u);
  list_rn_bz L2;
  list_rn_ibfr_2_list_rn_bz(&L2, &LI);
  ASSERT_EQ(L2.count, 3u);
  list_rn_bz_node *a = L.head, *b = L2.head;
  for (; a; a = a->next, b = b->next) EXPECT_EQ(rn_bz_cmp(a->elt, b->elt), 0);
}

TEST_F(Isoleuni, SearchIntervalHelpers) {
  /* (x*2^e + c)/2^k */
  rn_bz r = rec(1, 2, 2, 2, 0);
  bz_t c;
  mpz_init_set_si(&c, 5);
  rectifie_interval(&r, 3, &c, 2);
  binrat_t w1 = iso_binrat(7, 2), w2 = iso_binrat(9, 2);
  EXPECT_EQ(binrat_cmp(&r.left, &w1), 0);
  EXPECT_EQ(binrat_cmp(&r.right, &w2), 0);
  EXPECT_EQ(r.side, 1);
  /* large shift counts */
  rn_bz big = rec(1, 0, 2, 0, 0);
  mpz_set_si(&c, 0);
  rectifie_interval(&big, 100000, &c, 100000);
  binrat_t one = iso_binrat(1, 0);
  EXPECT_EQ(binrat_cmp(&big.left, &one), 0);

  struct Comden {
    rn_bz r;
    u32 want;
  } cd[] = {{rec(5, 7, 6, 7), 6},
            {rec(5, 7, 5, 7), 6},
            {rec(0, 3, 4, 3), 0},
            {rec(0, 0, 1, 0), 0xffffffffu}};
  for (Comden &k : cd) EXPECT_EQ(calcul_comden(&k.r), k.want);

  list_rn_bz L, M;
  list_rn_bz_init(&L);
  list_rn_bz_init(&M);
  rn_bz a = rec(1, 1, 2, 1), b = rec(0, 1, 1, 1);
  list_rn_bz_append(&M, &a);
  list_rn_bz_append(&M, &b);
  dappend_list_rn_bz(&L, &M);
  EXPECT_EQ(L.count, 2u);
  change_signe_intervals(&L);
  EXPECT_EQ(a.side, -1);
  EXPECT_EQ(b.side, -1);
  list_rn_bz E;
  list_rn_bz_init(&E);
  dappend_list_rn_bz(&L, &E);
  EXPECT_EQ(L.count, 2u);

  struct Inter {
    rn_bz a, b;
    i32 ok;
    long lm, rm;
    u32 k;
  } it[] = {
      {rec(1, 2, 3, 2), rec(1, 1, 1, 0), 1, 2, 3, 2},     /* [1/4,3/4] and [1/2,1] */
      {rec(0, 0, 1, 1), rec(1, 3, 7, 3), 1, 1, 4, 3},     /* [0,1/2] and [1/8,7/8] */
      {rec(0, 0, 1, 1), rec(1, 1, 1, 0), 0, 0, 0, 0},     /* touching */
      {rec(0, 0, 1, 0), rec(0, 0, 1, 0, -1), 0, 0, 0, 0}, /* other side */
  };
  for (Inter &k : it) {
    rn_bz res = rec(9, 0, 9, 0, 5);
    EXPECT_EQ(intersecte_rn_bz(&res, &k.a, &k.b), k.ok);
    if (k.ok) {
      EXPECT_EQ(mpz_get_si(&res.left.m), k.lm);
      EXPECT_EQ(mpz_get_si(&res.right.m), k.rm);
      EXPECT_EQ(res.left.k, k.k);
      EXPECT_EQ(res.right.k, k.k);
      EXPECT_EQ(res.side, k.a.side);
    } else {
      EXPECT_EQ(res.side, 5);
      EXPECT_EQ(mpz_get_si(&res.left.m), 9);
    }
  }
}

TEST_F(Isoleuni, IntervalHornerAndDerivative) {
  dup_bz P = iso_dup({"-6", "11", "-6", "1"}); /* (x-1)(x-2)(x-3) */
  dup_ibfr D;
  dup_bz_to_dup_ibfr(&D, &P);
  ibfr_t X, v;
  ibfr_init_i(&X, 4);
  horner_1(&v, &X, &D);
  EXPECT_EQ(mpfi_cmp_si(&v, 6), 0);
  EXPECT_EQ(horner_2(&X, &D), 1);
  ibfr_set_i(&X, 2);
  EXPECT_EQ(horner_2(&X, &D), 0);
  mpfi_interv_d(&X, 1.5, 2.5);
  mpfi_reset_error();
  EXPECT_EQ(horner_2(&X, &D), 2);
  mpfi_reset_error();
  dup_ibfr D2;
  dup_ibfr_init_d(&D2, 3);
  dup_ibfr_diff(&D2, &D);
  EXPECT_EQ(mpfi_cmp_si(&D2.coeffs[0], 11), 0);
  EXPECT_EQ(mpfi_cmp_si(&D2.coeffs[1], -12), 0);
  EXPECT_EQ(mpfi_cmp_si(&D2.coeffs[2], 3), 0);
}

}  // namespace

namespace {

class IsoleuniRefine : public IsoTest {};

/* Bisection refiners in interval arithmetic: the refined record still
 * holds the root (exact signs at its ends, in real coordinates), is
 * narrower than asked, and the precision comes back. */
TEST_F(IsoleuniRefine, IntervalBisectionKeepsTheRoot) {
  struct Case {
    std::vector<std::string> c; /* P, unscaled */
    long lm, rm;                /* scaled record lm/2^k .. rm/2^k */
    u32 k, B;
    i64 side;
    u32 prec;
    const char *point; /* the exact root when it is hit, else nullptr */
  } cases[] = {
      {{"-1", "3"}, 0, 1, 0, 0, 1, 20, nullptr}, /* 1/3 */
      {{"-4", "3"}, 1, 2, 1, 1, 1, 30, nullptr}, /* 4/3 with B = 1 */
      {{"-1", "4"}, 0, 1, 0, 0, 1, 20, "1/2^2"}, /* 1/4 hit exactly */
      {{"1", "3"}, 0, 1, 0, 0, -1, 25, nullptr}, /* -1/3, mirrored */
      {{"-5", "8"}, 0, 1, 0, 3, 1, 10, "5/2^3"}, /* 5/8 with B = 3 */
  };
  for (const Case &k : cases) {
    rn_bz r;
    rn_bz_init(&r);
    mpz_set_si(&r.left.m, k.lm);
    mpz_set_si(&r.right.m, k.rm);
    r.left.k = r.right.k = k.k;
    r.side = k.side;
    dup_bz P = iso_dup(k.c);
    /* end signs of P at the real ends (mirrored: at -x) */
    std::vector<std::string> c = k.c;
    if (k.side == -1)
      for (size_t i = 1; i < c.size(); i += 2) c[i] = c[i][0] == '-' ? c[i].substr(1) : "-" + c[i];
    IsoEnd l = iso_end(&r.left), rr = iso_end(&r.right);
    auto real = [&](IsoEnd e) {
      mpz_t m;
      mpz_init_set_str(m, e.m.c_str(), 10);
      binrat_t b{*m, e.k};
      if (b.k >= k.B) {
        b.k -= k.B;
      } else {
        mpz_mul_2exp(&b.m, &b.m, k.B - b.k);
        b.k = 0;
      }
      return iso_end(&b);
    };
    r.sign_left = iso_sign_at(c, real(l));
    r.sign_right = iso_sign_at(c, real(rr));
    rafine_dichot_2(&r, k.B, k.prec, &P);
    EXPECT_EQ(mpfr_get_default_prec(), 63);
    IsoEnd L = iso_end(&r.left), R = iso_end(&r.right);
    if (k.point) {
      EXPECT_TRUE(L == R);
      EXPECT_EQ(L.m + "/2^" + std::to_string(L.k), k.point);
      EXPECT_EQ(iso_sign_at(c, L), 0);
    } else {
      EXPECT_EQ(iso_sign_at(c, L) * iso_sign_at(c, R), -1) << k.c[0];
      EXPECT_EQ(r.left.k, r.right.k);
      EXPECT_GT(r.left.k, k.prec);
      mpz_t w;
      mpz_init(w);
      mpz_sub(w, &r.right.m, &r.left.m);
      EXPECT_EQ(mpz_cmp_ui(w, 1), 0);
    }
  }
}

/* Coefficients wider than 63 bits: the interval sign at 1/2 is undecided;
 * rafine_dichot_2 raises the precision, rafine_dichot_3 stops there. */
TEST_F(IsoleuniRefine, UndecidedMidpointSigns) {
  /* 2^100 x - 2^99 - 1: root 1/2 + 2^-100 */
  mpz_t a, b;
  mpz_init(a);
  mpz_init(b);
  mpz_ui_pow_ui(a, 2, 100);
  mpz_ui_pow_ui(b, 2, 99);
  mpz_add_ui(b, b, 1);
  mpz_neg(b, b);
  char *sa = mpz_get_str(NULL, 10, a), *sb = mpz_get_str(NULL, 10, b);
  std::vector<std::string> c = {sb, sa};
  dup_bz P = iso_dup(c);
  auto fresh = [&]() {
    rn_bz r;
    rn_bz_init(&r);
    mpz_set_ui(&r.right.m, 1);
    r.sign_left = -1;
    r.sign_right = 1;
    r.side = 1;
    return r;
  };
  rn_bz r = fresh();
  OutputCapture cap;
  alg_verb = 2;
  rafine_dichot_2(&r, 0, 8, &P);
  alg_verb = 0;
  EXPECT_NE(OutputCapture::text.find("ERROR ARITH"), std::string::npos);
  EXPECT_EQ(mpfr_get_default_prec(), 63);
  IsoEnd L = iso_end(&r.left), R = iso_end(&r.right);
  EXPECT_EQ(iso_sign_at(c, L), -1);
  EXPECT_EQ(iso_sign_at(c, R), 1);
  EXPECT_EQ(r.left.k, 9u);

  rn_bz s = fresh();
  dup_ibfr D;
  dup_bz_to_dup_ibfr(&D, &P);
  rafine_dichot_3(&s, 0, 8, &D);
  EXPECT_EQ(s.left.k, 0u);
  EXPECT_EQ(mpz_get_si(&s.left.m), 0);
  EXPECT_EQ(mpz_get_si(&s.right.m), 1);
  EXPECT_EQ(ibfr_erreurArith(), 0);
}

TEST_F(IsoleuniRefine, NewtonReportsAndRestoresPrecision) {
  dup_bz P = iso_dup({"-2", "0", "1"}); /* sqrt 2, scaled by B = 1: ]1/2, 1] */
  rn_bz r;
  rn_bz_init(&r);
  mpz_set_ui(&r.left.m, 1);
  mpz_set_ui(&r.right.m, 2);
  r.left.k = r.right.k = 1;
  r.sign_left = -1;
  r.sign_right = 1;
  r.side = 1;
  OutputCapture cap;
  alg_verb = 2;
  rafine_newton(&r, 1, 100, &P);
  alg_verb = 0;
  EXPECT_NE(OutputCapture::text.find("Enter rafine 100"), std::string::npos);
  size_t at = OutputCapture::text.find("Prec isolation : ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(atoi(OutputCapture::text.c_str() + at + 17), -150) << OutputCapture::text;
  EXPECT_EQ(mpfr_get_default_prec(), 63);
}

}  // namespace

/* A cut list keeps its first records and stays a well-formed list: its
 * tail is its last node, so appending after the cut works. */
TEST_F(Isoleuni, RootListCutKeepsTheFirstRecords) {
  rn_bz recs[5];
  for (i32 M : {-3, 0, 1, 3, 4, 9}) {
    list_rn_bz L;
    list_rn_bz_init(&L);
    for (int i = 0; i < 4; i++) list_rn_bz_append(&L, &recs[i]);
    qk_list_rn_bz_truncate(&L, M);
    const u64 want = M < 0 ? 0 : M > 4 ? 4 : (u64)M;
    ASSERT_EQ(L.count, want) << M;
    list_rn_bz_append(&L, &recs[4]);
    u64 k = 0;
    for (list_rn_bz_node *n = L.head; n != nullptr; n = n->next, k++)
      EXPECT_EQ(n->elt, k < want ? &recs[k] : &recs[4]) << M;
    EXPECT_EQ(k, want + 1) << M;
    EXPECT_EQ(L.tail->elt, &recs[4]) << M;
  }
}

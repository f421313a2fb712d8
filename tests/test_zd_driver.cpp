/* The solver driver: input preparation, constraint folding and the RUR
 * lists, against the hand-made figures and, on Singular's bases, against
 * PARI/GP (the RUR satisfies the system and gives each constraint's value;
 * f's real roots are the real solutions). */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_run.h"
#include "polynomials/sp_digest.h"
#include "runtime/qkprime.h"
#include "runtime/qkrand.h"
#include "zerodim/predict.h"
#include "zerodim/rur_mm.h"
#include "zerodim/zd_driver.h"
#include "zerodim_test_util.h"

namespace {

struct DriverTest : ::testing::Test {
  qk_zd_state s;
  list_smp_bz C;
  vect_bz dens;
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
    qk_zd_state_init(&s);
    qk_zd_rand_seed(1);
    list_smp_bz_init(&C);
    vect_bz_init(&dens);
  }
  void TearDown() override { qk_reset_all(); }
  /* The basis and its constraints as a command's prepare step leaves them. */
  list_smp_bz *prepare(const std::string &gb, const std::string &ineqs = "[]") {
    list_smp_bz *G = read_gb(gb);
    qk_internal_prepare_sys(G);
    list_smp_bz *c = read_gb(ineqs);
    C = *c;
    qk_internal_prepare_ineqs(&dens, &C, G);
    return G;
  }
  RurText rur_lists() {
    RurText r;
    r.f = gp_sup(&s.rur_ext);
    r.den = gp_sup(&s.rur_den);
    for (list_sup_bz_node *n = s.rur_num_ineqs.head; n; n = n->next) r.nums.push_back(gp_sup(n->elt));
    for (list_sup_bz_node *n = s.rur_num_vars.head; n; n = n->next) r.nums.push_back(gp_sup(n->elt));
    return r;
  }
};

std::string gp_print(const std::vector<std::string> &v) {
  std::string s = "print([";
  for (size_t i = 0; i < v.size(); i++) s += (i ? "," : "") + v[i];
  return qk_lines(qk_gp(s + "])")).back();
}

TEST_F(DriverTest, ExampleARurLists) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  qk_rur_g(&s, prepare("[x^2-y-1, y^2-x-3]"), &C, &dens);
  ASSERT_STREQ(s.error, "OK");
  EXPECT_EQ(s.shape_lemma, 1);
  EXPECT_STREQ(default_upp_ring.names[0], "y");
  EXPECT_EQ(s.rur_num_ineqs.count, 0u);
  ASSERT_EQ(s.rur_num_vars.count, 2u);
  if (!qk_have_gp()) GTEST_SKIP();
  RurText r = rur_lists();
  EXPECT_EQ(gp_print({r.f, r.den, r.nums[0], r.nums[1]}),
            "[T^4 - 6*T^2 - T + 8, 4*T^3 - 12*T - 1, 3*T^2 + 4*T + 3, 12*T^2 + 3*T - 32]");
  /* the real y: the real roots of f */
  std::vector<std::string> roots =
      qk_lines(qk_gp("default(realprecision,20); v=polrootsreal(" + r.f + "); print(round(v*10^11))"));
  EXPECT_EQ(roots.back(), "[122777330430, 218754904943]~");
}

TEST_F(DriverTest, TracesRoadLists) {
  const struct {
    const char *gb, *f;
  } cases[] = {
      {"[x^2-2, y^2]", "T^4 - 4*T^2 + 4"},
      {"[x^2-1, y^2-1]", "T^4 - 10*T^2 + 9"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.gb);
    qk_zd_state_init(&s);
    set_ring({"x", "y"}, PP_ORDER_DRL);
    qk_rur_g(&s, prepare(c.gb), &C, &dens);
    ASSERT_STREQ(s.error, "OK");
    if (qk_have_gp()) {
      EXPECT_EQ(gp_print({gp_sup(&s.rur_ext)}), std::string("[") + c.f + "]");
    }
  }
}

TEST_F(DriverTest, NoRurWithoutAFiniteNonEmptySolutionSet) {
  const struct {
    const char *gb, *error;
    bool forced;
    const char *ineqs = "[]";
  } cases[] = {
      {"[1]", "No complex solution", false},
      /* a nonzero constant makes the unit ideal, whatever follows it */
      {"[1, x-y]", "No complex solution", false},
      {"[2, y^2-1]", "No complex solution", false},
      {"[3, x^2-1, y^2-1]", "No complex solution", false},
      {"[3, x^2-1, y^2-1]", "No complex solution", true},
      {"[x^2-1]", "Infinite number of complex solutions", false},
      /* a form given by the host does not make the RUR step run */
      {"[x^2-1]", "Infinite number of complex solutions", true},
      /* not Groebner bases: 2 points each, no point */
      {"[x^2-1, x*y-y, y^2-1]", "Not a Groebner basis", false},
      {"[x^2-1, x*y-y, y^2-1]", "Not a Groebner basis", true},
      {"[x^2-1, x*y-y, y^2-1]", "Not a Groebner basis", false, "[x+y]"},
      {"[x*y-2, x-y]", "Not a Groebner basis", false},
      {"[x^2-1, x*y-2, y^2-1]", "Not a Groebner basis", false},
      {"[x^2-2, x*y-1, 2*y^2-1]", "Not a Groebner basis", false},
      /* an element whose leading monomial is outside the border: the
       * unit ideal, and {(0,1)} */
      {"[y^2-1, x-y, y^3-7]", "Not a Groebner basis", false},
      {"[y^2-1, x-y, x*y^2-3]", "Not a Groebner basis", false},
      {"[y^2-y, x*y, x^2+3*y-3, x^3*y+x]", "Not a Groebner basis", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.gb);
    qk_zd_state_init(&s);
    set_ring({"x", "y"}, PP_ORDER_DRL);
    if (c.forced) {
      vect_bz_init_d(&s.sep_vector, 2);
      bz_set_i(&s.sep_vector.elts[0], 1);
      bz_set_i(&s.sep_vector.elts[1], 2);
    }
    qk_rur_g(&s, prepare(c.gb, c.ineqs), &C, &dens);
    EXPECT_STREQ(s.error, c.error);
    EXPECT_EQ(s.rur_ext.count, 0u);
    EXPECT_EQ(s.rur_num_vars.count, 0u);
  }
}

/* Singular's reduced bases of random systems, with one more element whose
 * leading monomial is a multiple of a leading monomial (its normal form as
 * tail, or that plus a staircase monomial), or with a staircase monomial
 * added to an element. Singular says whether the list is a Groebner basis:
 * the quotient by its ideal and by its leading monomials have one
 * dimension. A list that is one is solved with that dimension; any other is
 * refused. */
TEST_F(DriverTest, PerturbedBasesAgainstSingular) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular not installed";
  const std::string script =
      "LIB \"random.lib\"; system(\"random\", 20261213); int c; int j; int k; int kind; int d; int n;\n"
      "proc verdict(ideal p) { \"C \" + string(nvars(basering)) + \" \" +\n"
      "  string(vdim(std(p)) == vdim(std(lead(p)))) + \" \" + string(vdim(std(p))) + \" [\" + string(p) + \"]\"; }\n"
      "ring r2 = 0, (x,y), dp; short = 0; option(redSB); option(redTail);\n"
      "verdict(ideal(y^2-1, x-y, y^3-y)); verdict(ideal(y^2-y, x*y, x^2+3*y-3, x^3*y));\n"
      "for (n = 2; n <= 3; n++) {\n"
      "  if (n == 2) { ring r = 0, (x,y), dp; } else { ring r = 0, (x,y,z), dp; }\n"
      "  short = 0; option(redSB); option(redTail);\n"
      "  poly t; poly s; ideal g; ideal i; ideal p; ideal b;\n"
      "  for (c = 1; c <= 16; c++) {\n"
      "    for (k = 1; k <= n; k++) { i[k] = sparsepoly(0, 2, 0, 4); }\n"
      "    g = std(i);\n"
      "    if (vdim(g) > 0) {\n"
      "      for (k = 1; k <= size(g); k++) { g[k] = cleardenom(g[k]); }\n"
      "      attrib(g, \"isSB\", 1); b = kbase(g);\n"
      "      j = random(1, size(g)); t = leadmonom(g[j]) * var(random(1, n));\n"
      "      if (random(0, 1)) { t = t * var(random(1, n)); }\n"
      "      kind = random(0, 2); d = random(1, 3); s = b[random(1, size(b))]; p = g;\n"
      "      if (kind == 2) { if (s < leadmonom(g[j])) { p[j] = g[j] + d * s; } }\n"
      "      else { t = cleardenom(t - reduce(t, g)); if (kind == 1 && s < t) { t = t + d * s; }\n"
      "             p[size(g) + 1] = t; }\n"
      "      verdict(p);\n"
      "    }\n"
      "  }\n"
      "  kill r;\n"
      "}\n"
      "quit;\n";
  int cases = 0, bases = 0;
  for (const std::string &l : qk_lines(qk_run_script("Singular -q", script))) {
    if (l.rfind("C ", 0) != 0) continue;
    std::istringstream in(l.substr(2));
    int n, is_basis, vdim;
    std::string gb;
    in >> n >> is_basis >> vdim >> gb;
    SCOPED_TRACE(l);
    cases++;
    bases += is_basis;
    qk_zd_state_init(&s);
    set_ring(n == 2 ? Names{"x", "y"} : Names{"x", "y", "z"}, PP_ORDER_DRL);
    qk_predict_g(&s, prepare(gb), &C, &dens);
    if (is_basis) {
      EXPECT_STREQ(s.error, "OK");
      EXPECT_EQ(s.dimquo, vdim);
    } else {
      EXPECT_STREQ(s.error, "Not a Groebner basis");
    }
  }
  /* both kinds are met */
  EXPECT_GE(bases, 5);
  EXPECT_GE(cases - bases, 5);
}

/* Modulo the prime a basis is built on its points merge, or its defect
 * vanishes: the prediction and the RUR are still those of the
 * rationals. Singular's radical dimension; the RUR satisfies the system
 * and f has as many real roots as Singular finds real solutions (GP); a
 * list whose standard basis is 1 is refused. */
TEST_F(DriverTest, BasesBuiltOnAPrimeAreSolvedOverTheRationals) {
  if (!qk_have("Singular") || !qk_have_gp()) GTEST_SKIP() << "Singular or gp missing";
  for (const PrimeBuilt &c : prime_built_bases()) {
    SCOPED_TRACE(c.gb);
    SingularBasis sb = singular_basis(c.vars, ideal_of(c.gb));
    qk_zd_state_init(&s);
    set_ring(c.vars, PP_ORDER_DRL);
    qk_rur_g(&s, prepare(c.gb), &C, &dens);
    if (sb.vdim == 0) {
      EXPECT_STREQ(s.error, "Not a Groebner basis");
      continue;
    }
    ASSERT_STREQ(s.error, "OK");
    EXPECT_EQ(s.dimquo, sb.vdim);
    EXPECT_EQ(s.deg_rad, sb.radical);
    std::string real = qk_lines(qk_run_script("Singular -q", real_solutions_script(c.vars, ideal_of(c.gb)))).back();
    EXPECT_EQ(gp_check(c.vars, ideal_of(c.gb), rur_lists()), "ok " + real);
  }
}

/* The walk's seed sees every coefficient, exponent and polynomial of
 * the sorted basis. */
TEST_F(DriverTest, BasisDigestSeesEveryTerm) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  const char *bases[] = {"[x^2-y, y^2-2]", "[x^2-y, y^2-3]", "[x^2-y, y^3-2]", "[x^2+y, y^2-2]",
                         "[x^2-y]",        "[x^2-y, y^2-2, x*y]", "[x^2-y, y^2-2+4294967296*x]"};
  std::vector<u64> seen;
  for (const char *b : bases) {
    const u64 d = list_smp_bz_digest(read_gb(b));
    for (u64 e : seen) EXPECT_NE(d, e) << b;
    seen.push_back(d);
  }
  EXPECT_EQ(list_smp_bz_digest(read_gb("[y^2-2, x^2-y]")), seen[0]);
}

/* The walk's first prime unlucky too, for a walk the test knows: the
 * points of [y^2 - p q, x^2 - p] merge into one modulo the first prime p
 * and into two modulo the walk's first prime q; further primes are taken
 * until two agree on the four, and the separating element is chosen
 * modulo one of them. */
TEST_F(DriverTest, UnluckyWalkPrimeIsPassedOverToo) {
  const u64 seed = 20261213;
  u64 walk = seed;
  const u32 q = qk_draw_prime31(&walk);
  bz_t pq;
  bz_init_i(&pq, 2147483629);
  mpz_mul_ui(&pq, &pq, q);
  set_ring({"x", "y"}, PP_ORDER_DRL);
  list_smp_bz *G = prepare("[y^2-" + qk_str(&pq) + ", x^2-2147483629]");
  set_qk_verbose(1);
  std::string err = stderr_written_by([&] { qk_internal_predict_g_seeded(&s, G, 0, seed); });
  set_qk_verbose(0);
  EXPECT_STREQ(s.error, "OK");
  EXPECT_EQ(s.dimquo, 4);
  EXPECT_EQ(s.deg_rad, 4);
  /* neither variable separates: a form 1 + k y, k below any prime */
  EXPECT_EQ(s.sepvar, -1);
  ASSERT_GE(s.sepvect, 1);
  ASSERT_EQ(s.sep_vector.dim, 2u);
  EXPECT_EQ(qk_str(&s.sep_vector.elts[1]), std::to_string(s.sepvect));
  EXPECT_NE(err.find("Unlucky prime 2147483629 : 3/1"), std::string::npos) << err;
  EXPECT_NE(err.find("Unlucky prime " + std::to_string(q) + " : 4/2"), std::string::npos) << err;
}

TEST_F(DriverTest, HostSeparatingVectorLengthChecked) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  vect_bz_init_d(&s.sep_vector, 1);
  bz_set_i(&s.sep_vector.elts[0], 1);
  qk_rur_g(&s, prepare("[x^2-y-1, y^2-x-3]"), &C, &dens);
  EXPECT_STREQ(s.error, "Separating vector of wrong length");
  EXPECT_EQ(s.rur_ext.count, 0u);
  /* the right length is taken as the separating form */
  qk_zd_state_init(&s);
  set_ring({"x", "y"}, PP_ORDER_DRL);
  vect_bz_init_d(&s.sep_vector, 2);
  bz_set_i(&s.sep_vector.elts[0], 1);
  bz_set_i(&s.sep_vector.elts[1], 3);
  qk_rur_g(&s, prepare("[x^2-1, y^2-1]"), &C, &dens);
  ASSERT_STREQ(s.error, "OK");
  if (qk_have_gp()) {
    EXPECT_EQ(gp_print({gp_sup(&s.rur_ext)}), "[T^4 - 20*T^2 + 64]");
  }
}

TEST_F(DriverTest, ConstraintsFoldedOnce) {
  set_ring({"x", "y"}, PP_ORDER_DRL);
  list_smp_bz *G = prepare("[x^2-y-1, y^2-x-3]", "[x+y, x*y-2]");
  qk_rur_g(&s, G, &C, &dens);
  ASSERT_STREQ(s.error, "OK");
  ASSERT_EQ(default_pp_ring.nvars, 4u);
  EXPECT_STREQ(default_pp_ring.vars[0], "QKI0");
  EXPECT_STREQ(default_pp_ring.vars[1], "QKI1");
  EXPECT_STREQ(default_pp_ring.vars[2], "x");
  EXPECT_EQ(default_pp_ring.order, PP_ORDER_DRLDRL);
  EXPECT_EQ(default_pp_ring.block, 2u);
  EXPECT_EQ(G->count, 4u);
  EXPECT_EQ(s.rur_num_ineqs.count, 2u);
  EXPECT_EQ(s.rur_num_vars.count, 2u);
  RurText first = rur_lists();
  /* a second command on the same state: nothing linked twice */
  qk_rur_g(&s, G, &C, &dens);
  ASSERT_STREQ(s.error, "OK");
  EXPECT_EQ(G->count, 4u);
  EXPECT_EQ(default_pp_ring.nvars, 4u);
  RurText again = rur_lists();
  if (!qk_have_gp()) GTEST_SKIP();
  EXPECT_EQ(gp_check({"QKI0", "QKI1", "x", "y"}, "x^2-y-1, y^2-x-3, QKI0-(x+y), QKI1-(x*y-2)", first), "ok 2");
  EXPECT_EQ(gp_check({"QKI0", "QKI1", "x", "y"}, "x^2-y-1, y^2-x-3, QKI0-(x+y), QKI1-(x*y-2)", again), "ok 2");
}

i32 g_order;

/* The folding extends only a DRL ring: on a lex or a DRL-DRL ring the
 * constraints end the run with their own text before the basis is
 * touched; without constraints the lex basis is predicted. */
TEST_F(DriverTest, ConstraintsOnAnotherOrderEndTheRun) {
  for (i32 order : {PP_ORDER_LEX, PP_ORDER_DRLDRL}) {
    g_order = order;
    qk_test_run_compute([] {
      set_ring({"x", "y"}, g_order);
      vect_bz one;
      vect_bz_init_d(&one, 1);
      bz_set_i(&one.elts[0], 1);
      qk_internal_prepare_g(read_gb("[y^2-2, x-2*y]"), read_gb("[y-1]"), &one);
    });
    EXPECT_STREQ(qk_error, "Constraints need a DRL Groebner basis") << order;
    qk_reset_all();
    set_qk_verbose(0);
  }
  set_ring({"x", "y"}, PP_ORDER_LEX);
  list_smp_bz *G = prepare("[y^2-2, x-2*y]");
  qk_predict_g(&s, G, &C, &dens);
  EXPECT_STREQ(s.error, "OK");
  EXPECT_EQ(s.iszdim, 1);
  EXPECT_EQ(s.dimquo, 2);
  EXPECT_EQ(default_pp_ring.nvars, 2u);
}

int g_given;
std::string g_den;

TEST_F(DriverTest, ConstraintNotReducedIsRefusedUnlessDenominatorsAreGiven) {
  for (int given = 0; given < 2; given++) {
    g_given = given;
    qk_test_run_compute([] {
      set_ring({"x", "y"}, PP_ORDER_DRL);
      list_smp_bz *G = read_gb("[x^2-y-1, y^2-x-3]");
      list_smp_bz *c = read_gb("[x^3+1]");
      vect_bz d;
      vect_bz_init(&d);
      if (g_given) {
        vect_bz_init_d(&d, 1);
        bz_set_i(&d.elts[0], 3);
      }
      qk_internal_prepare_ineqs(&d, c, G);
      g_den = qk_str(&d.elts[0]);
    });
    EXPECT_STREQ(qk_error, given ? "OK" : "Constraints not reduced");
    if (given) {
      EXPECT_EQ(g_den, "3");
    }
    qk_reset_all();
    set_qk_verbose(0);
  }
}

const char *g_basis;

/* The characteristic polynomial of the last variable is that of a
 * Groebner basis only; the second list's defect is a multiple of the
 * first prime. */
TEST_F(DriverTest, CharacteristicPolynomialOfWhatIsNotAGroebnerBasisFails) {
  for (const char *gb : {"[x^2-1, x*y-y, y^2-1]", "[y^2-y, x*y-2147483629, x^2-x]"}) {
    g_basis = gb;
    qk_test_run_compute([] {
      set_ring({"x", "y"}, PP_ORDER_DRL);
      /* the text is gone before the failure jumps over this frame */
      list_smp_bz *G = read_gb(g_basis);
      sup_bz S;
      qk_charpol_var(&S, G);
    });
    EXPECT_STREQ(qk_error, "Not a Groebner basis") << gb;
    qk_reset_all();
    set_qk_verbose(0);
  }
}

/* 1 + 3 times the product of the table's first n primes. */
std::string one_plus_three_times_primes(u32 n) {
  bz_t c;
  bz_init_i(&c, 3);
  for (u32 i = 0; i < n; i++) mpz_mul_ui(&c, &c, tab_primes32[i]);
  mpz_add_ui(&c, &c, 1);
  return qk_str(&c);
}

/* x = c/3 with c = 1 + 3 P, P the product of the primes the first two
 * passes take: modulo them x is 1/3, whose reconstruction is stable and
 * wrong. The check modulo a prime of the input's walk refutes it and the
 * lifting starts anew on further primes: the RUR and the characteristic
 * polynomial are those of c/3. With P the product of the whole table no
 * pass can tell: the table's end is a failure, not a RUR, whose reason
 * says that stable results were refuted. */
TEST_F(DriverTest, ReconstructionStableOnTablePrimesIsChecked) {
  const std::string c = one_plus_three_times_primes(128); /* two passes of 64 */
  set_ring({"x"}, PP_ORDER_DRL);
  qk_rur_g(&s, prepare("[3*x-" + c + "]"), &C, &dens);
  ASSERT_STREQ(s.error, "OK");
  ASSERT_EQ(s.rur_num_vars.count, 1u);
  /* x = g(T)/den(T) at the root of f */
  if (qk_have_gp()) {
    EXPECT_EQ(gp_check({"x"}, "3*x-" + c, rur_lists()), "ok 1");
  }
  const std::string c8 = one_plus_three_times_primes(8); /* two passes of 4 */
  set_ring({"x"}, PP_ORDER_DRL);
  sup_bz S;
  qk_charpol_var(&S, read_gb("[3*x-" + c8 + "]"));
  EXPECT_EQ(written_by([&](FILE *f) { sp_upp_bz_pretty_out(&S, f); }), "3*x-" + c8);
  static std::string all;
  all = "[3*x-" + one_plus_three_times_primes(QK_PRIMES32_NB) + "]";
  g_basis = all.c_str();
  const std::string err = stderr_written_by([] {
    qk_test_run_compute([] {
      set_ring({"x"}, PP_ORDER_DRL);
      qk_zd_state t;
      qk_zd_state_init(&t);
      list_smp_bz C0;
      list_smp_bz_init(&C0);
      vect_bz d0;
      vect_bz_init(&d0);
      list_smp_bz *G = read_gb(g_basis);
      qk_internal_prepare_sys(G);
      qk_rur_g(&t, G, &C0, &d0);
    });
  });
  EXPECT_STREQ(qk_error, "Fatal Error in QK");
  EXPECT_NE(err.find("RUR: prime table exhausted after a stable reconstruction was refuted by a check prime"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("before the reconstruction was stable"), std::string::npos) << err;
}

/* Powers of a non-generating element are dependent modulo every prime:
 * every pass is void, and the table's end is a failure, not a RUR, with
 * no result ever stable. */
TEST_F(DriverTest, PrimeLimitIsAFailure) {
  const std::string err = stderr_written_by([] {
    qk_test_run_compute([] {
      set_ring({"x", "y"}, PP_ORDER_DRL);
      st_bz st;
      rur_bz U;
      rur_bz_compute_mm(&U, 1, read_gb("[x^2-2, y^2]"), &st, 1, -1, nullptr);
    });
  });
  EXPECT_STREQ(qk_error, "Fatal Error in QK");
  EXPECT_NE(err.find("RUR: prime table exhausted before the reconstruction was stable"), std::string::npos) << err;
}

TEST_F(DriverTest, UnivariateAndRrInputs) {
  set_ring({"X", "T"}, PP_ORDER_LEX);
  list_smp_bz *RR = read_gb("[X-T^2, T^2-2]", false);
  sup_bz E, D;
  list_sup_bz NV, NI;
  qk_internal_prepare_rr(&E, &D, &NV, &NI, RR);
  EXPECT_STREQ(default_upp_ring.names[0], "T");
  ASSERT_EQ(NV.count, 2u);
  EXPECT_EQ(NI.count, 0u);
  sup_bz P, S;
  QkTextIn in("4*T^2-8", 64);
  list_mon_upp_bz_init(&P);
  ASSERT_EQ(sp_upp_bz_read_buff(&in.buf, &P), 1);
  qk_internal_prepare_pol_u(&s, &S, &P);
  if (!qk_have_gp()) GTEST_SKIP();
  EXPECT_EQ(gp_print({gp_sup(&E), gp_sup(&D), gp_sup(NV.head->elt), gp_sup(NV.tail->elt)}),
            "[T^2 - 2, 2*T, 2*T^2, 2*T^2]");
  EXPECT_EQ(gp_print({gp_sup(&S), gp_sup(&P)}), "[T^2 - 2, T^2 - 2]");
  sup_bz Z;
  list_mon_upp_bz_init(&Z);
  qk_internal_prepare_pol_u(&s, &S, &Z);
  EXPECT_STREQ(s.error, "Infinite number of complex solutions");
}

/* Boxes [t, constraint values, coordinates] split into coordinates and
 * constraint values; the old coordinate list is kept aside. */
TEST_F(DriverTest, ResultSplit) {
  for (u32 m = 0; m < 2; m++) {
    SCOPED_TRACE(m);
    list_vect_ibfr eqs, ineqs, eqs_u;
    list_vect_ibfr_init(&eqs);
    list_vect_ibfr_init(&ineqs);
    vect_ibfr old;
    vect_ibfr_init_d(&old, 1);
    ibfr_set_i(&old.elts[0], 7);
    list_vect_ibfr_append(&eqs, &old);
    for (int r = 0; r < 2; r++) {
      vect_ibfr *v = (vect_ibfr *)qk_alloc(sizeof(vect_ibfr), qk_default_heap);
      vect_ibfr_init_d(v, 3 + m);
      for (u32 i = 0; i < 3 + m; i++) ibfr_set_i(&v->elts[i], 10 * r + (long)i);
      list_vect_ibfr_append(&ineqs, v);
    }
    EXPECT_EQ(isole_u_2_isole_g(&eqs, &ineqs, &eqs_u, 2, 2, m), 1);
    ASSERT_EQ(eqs.count, 2u);
    EXPECT_EQ(ineqs.count, m ? 2u : 0u);
    ASSERT_EQ(eqs_u.count, 1u);
    EXPECT_EQ(mpfr_get_si(&eqs_u.head->elt->elts[0].left, MPFR_RNDN), 7);
    EXPECT_EQ(mpfr_get_si(&eqs.tail->elt->elts[0].left, MPFR_RNDN), 11 + (long)m);
    EXPECT_EQ(mpfr_get_si(&eqs.tail->elt->elts[1].right, MPFR_RNDN), 12 + (long)m);
    if (m) {
      EXPECT_EQ(ineqs.tail->elt->dim, 1u);
      EXPECT_EQ(mpfr_get_si(&ineqs.tail->elt->elts[0].left, MPFR_RNDN), 11);
    }
  }
}

struct OracleCase {
  const char *name;
  Names vars;
  const char *ideal;
  const char *ineqs; /* reduced constraints, "" for none */
};

/* The whole road on Singular's bases: dimensions against vdim, the RUR
 * against the system and the constraints, the real roots of f against
 * Singular's real solutions. */
TEST_F(DriverTest, OracleTable) {
  if (!qk_have("Singular") || !qk_have_gp()) GTEST_SKIP() << "Singular or gp missing";
  const OracleCase cases[] = {
      {"katsura 4", {"a", "b", "c", "d", "e"},
       "a+2*b+2*c+2*d+2*e-1, a^2+2*b^2+2*c^2+2*d^2+2*e^2-a, 2*a*b+2*b*c+2*c*d+2*d*e-b, "
       "b^2+2*a*c+2*b*d+2*c*e-c, 2*b*c+2*a*d+2*b*e-d", ""},
      {"katsura 5", {"a", "b", "c", "d", "e", "f"},
       "a+2*b+2*c+2*d+2*e+2*f-1, a^2+2*b^2+2*c^2+2*d^2+2*e^2+2*f^2-a, 2*a*b+2*b*c+2*c*d+2*d*e+2*e*f-b, "
       "b^2+2*a*c+2*b*d+2*c*e+2*d*f-c, 2*b*c+2*a*d+2*b*e+2*c*f-d, c^2+2*b*d+2*a*e+2*b*f-e", ""},
      {"cyclic 4", {"a", "b", "c", "d"}, "a+b+c+d, a*b+b*c+c*d+d*a, a*b*c+b*c*d+c*d*a+d*a*b, a*b*c*d-1", ""},
      {"cyclic 5", {"a", "b", "c", "d", "e"},
       "a+b+c+d+e, a*b+b*c+c*d+d*e+e*a, a*b*c+b*c*d+c*d*e+d*e*a+e*a*b, "
       "a*b*c*d+b*c*d*e+c*d*e*a+d*e*a*b+e*a*b*c, a*b*c*d*e-1", ""},
      {"dense 2", {"x", "y"}, "3*x^3-2*x*y+5*y^2-7, 2*x^2*y-y^3+4*x-1", "x+y"},
      {"dense 3", {"x", "y", "z"}, "2*x^2-3*y*z+z-5, y^2+4*x*z-2*x+1, 3*z^2-x*y+y-2", "x-y+2*z, x-1"},
      {"double point", {"x", "y"}, "(x-1)^2*(x+2), (y-x)^2", ""},
  };
  for (const OracleCase &c : cases) {
    SCOPED_TRACE(c.name);
    SingularBasis sb = singular_basis(c.vars, c.ideal);
    qk_zd_state_init(&s);
    set_ring(c.vars, PP_ORDER_DRL);
    std::string ineqs = std::string("[") + c.ineqs + "]";
    list_smp_bz *G = prepare(sb.gb, ineqs);
    qk_rur_g(&s, G, &C, &dens);
    if (sb.vdim < 0) {
      EXPECT_STREQ(s.error, "Infinite number of complex solutions");
      continue;
    }
    ASSERT_STREQ(s.error, "OK");
    EXPECT_EQ(s.dimquo, sb.vdim);
    EXPECT_EQ(s.deg_rad, sb.radical);
    Names vars;
    std::string gens = c.ideal;
    u32 m = (u32)C.count;
    for (u32 i = 0; i < m; i++) vars.push_back("QKI" + std::to_string(i));
    for (const std::string &v : c.vars) vars.push_back(v);
    if (m > 0) {
      std::vector<std::string> cs = qk_gp_vector(ineqs);
      for (u32 i = 0; i < m; i++) gens += ", QKI" + std::to_string(i) + "-(" + cs[i] + ")";
    }
    std::string real = qk_lines(qk_run_script("Singular -q", real_solutions_script(c.vars, c.ideal))).back();
    EXPECT_EQ(gp_check(vars, gens, rur_lists()), "ok " + real);
  }
}

}  // namespace

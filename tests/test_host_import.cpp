/* Values in and out of the kernel through the host's import and export
 * functions: texts, mantissas and exponents read back exactly, and texts
 * of any length. */
#include <gtest/gtest.h>
#include <float.h>
#include <malloc.h>
#include <math.h>
#include <mpfr.h>
#include <string.h>

#include <thread>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "constraint_test_util.h"
#include "qk_test_util.h"

namespace {

struct HostImport : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
};

/* The interval at precision p with ends given as decimal texts. */
ibfr_t *interval(mpfr_prec_t p, const char *lo, const char *hi) { return ct_interval(p, lo, hi); }

/* qk_import_bz_str into a local number the host never initialised,
 * refused at its door: the number is 0, and the host may clear it, from
 * the kernel's thread or another one; a number that is no local of the
 * calling thread (another thread's here) is left as it was (the header
 * says so). Before the mend the refusals at the door left it unwritten:
 * its clear freed a pointer of garbage. */
TEST_F(HostImport, ARefusedDecimalImportLeavesTheHostsNumberZero) {
  /* the host's own GMP functions, with which its clear frees */
  mp_set_memory_functions(nullptr, nullptr, nullptr);
  auto refused_into_garbage = [](const char *text) {
    mpz_t z;
    memset(z, 0x5a, sizeof z);
    const bool refused = qk_import_bz_str(z, text) == 0;
    const bool zero = z->_mp_size == 0 && z->_mp_alloc >= 0;
    if (zero) mpz_clear(z);
    return refused && zero;
  };
  const struct {
    const char *what;
    void (*before)();
    const char *input;
    const char *text; /* the refusal's */
  } cases[] = {
      {"after qk_free_memory", [] { qk_free_memory(); }, "12", QK_NOT_INITIALISED},
      {"after a stop outside a command", [] { qk_interrupt(1000, nullptr); }, "12", "USER STOP by Maple"},
      {"a text that is no decimal integer", [] {}, "1e5", "Not a decimal integer : 1e5"},
  };
  for (const auto &c : cases) {
    qk_reset_all();
    set_qk_verbose(0);
    c.before();
    EXPECT_TRUE(refused_into_garbage(c.input)) << c.what;
    EXPECT_STREQ(qk_get_error(), c.text) << c.what;
    if (!qk_initialised) qk_init_qk();
  }
  /* another thread while this one holds the kernel: its own local made
   * 0, this thread's left as it was */
  qk_reset_all();
  set_qk_verbose(0);
  bool other_zero = false;
  std::thread([&] { other_zero = refused_into_garbage("12"); }).join();
  EXPECT_TRUE(other_zero) << "another thread's own number";
  mpz_t z;
  memset(z, 0x5a, sizeof z);
  std::thread([&] { EXPECT_EQ(qk_import_bz_str(z, "12"), 0); }).join();
  unsigned char untouched[sizeof z];
  memset(untouched, 0x5a, sizeof untouched);
  EXPECT_EQ(memcmp(z, untouched, sizeof z), 0) << "another thread wrote the number";
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
}

TEST_F(HostImport, IntervalTextHasFullMantissas) {
  const struct {
    mpfr_prec_t p;
    const char *lo, *hi, *text;
  } cases[] = {
      {63, "1", "3", "[4611686018427387904*2^(-62),6917529027641081856*2^(-61)]"},
      {63, "0", "0.5", "[0*2^(0),4611686018427387904*2^(-63)]"},
      {8, "-3", "-0.75", "[-192*2^(-6),-192*2^(-8)]"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(qk_export_mpfi_str(interval(c.p, c.lo, c.hi)), c.text) << c.lo;
}

/* m*2^e is each end exactly, at every precision and sign. */
TEST_F(HostImport, MantissaAndExponentRebuildTheEnds) {
  const char *values[] = {"1", "-1", "0.1", "-123456789.987654321", "1e-300", "7e300", "0"};
  for (mpfr_prec_t p : {2, 53, 63, 64, 200, 1000})
    for (const char *lo : values) {
      ibfr_t *I = interval(p, lo, "1e301");
      mpfr_t back;
      mpfr_init2(back, p + 64);
      mpfr_set_z_2exp(back, qk_export_mpfi_left_mantissa(I), qk_export_mpfi_left_exp(I), MPFR_RNDN);
      EXPECT_TRUE(mpfr_equal_p(back, &I->left)) << lo << " at " << p;
      mpfr_set_z_2exp(back, qk_export_mpfi_right_mantissa(I), qk_export_mpfi_right_exp(I), MPFR_RNDN);
      EXPECT_TRUE(mpfr_equal_p(back, &I->right)) << p;
      mpfr_clear(back);
    }
}

/* An interval with an infinite or NaN end (MPFI holds the infinities
 * qk_import_mpfi_d takes) is no m*2^e: each export of that end, and the
 * text, refused with the end; the finite end still exported. */
TEST_F(HostImport, EndsThatAreNoNumberAreNotExportedAsZero) {
  const struct {
    double x;
    const char *text;
  } cases[] = {{INFINITY, "Interval end not finite : +inf"}, {-INFINITY, "Interval end not finite : -inf"}};
  auto expect_refused = [](const std::string &what, bool refused, const char *text) {
    EXPECT_TRUE(refused) << what;
    EXPECT_STREQ(qk_get_error(), text) << what;
    strcpy(qk_get_error(), "OK");
  };
  for (const auto &c : cases) {
    ibfr_t *I = qk_export_new_mpfi();
    qk_import_mpfi_d(I, c.x);
    ASSERT_STREQ(qk_get_error(), "OK") << c.text;
    expect_refused("text", qk_export_mpfi_str(I) == nullptr, c.text);
    expect_refused("left mantissa", qk_export_mpfi_left_mantissa(I) == nullptr, c.text);
    expect_refused("right mantissa", qk_export_mpfi_right_mantissa(I) == nullptr, c.text);
    expect_refused("left exponent", qk_export_mpfi_left_exp(I) == 0, c.text);
    expect_refused("right exponent", qk_export_mpfi_right_exp(I) == 0, c.text);
  }
  ibfr_t *J = interval(53, "1", "3");
  mpfr_set_nan(&J->left);
  expect_refused("NaN text", qk_export_mpfi_str(J) == nullptr, "Interval end not finite : NaN");
  expect_refused("NaN mantissa", qk_export_mpfi_left_mantissa(J) == nullptr, "Interval end not finite : NaN");
  mpz_ptr m = qk_export_mpfi_right_mantissa(J);
  ASSERT_TRUE(m != nullptr);
  EXPECT_EQ(mpz_cmp_si(m, 3L << 51), 0);
  EXPECT_EQ(qk_export_mpfi_right_exp(J), -51);
  EXPECT_STREQ(qk_get_error(), "OK");
}

/* An interval that holds no number is not imported: the target keeps
 * its value; a point and a proper interval are. */
TEST_F(HostImport, ImportOfAnIntervalRefusesNaNAndReversedEnds) {
  const struct {
    const char *lo, *hi, *text;
  } cases[] = {{"@NaN@", "1", "Not a number : NaN"},
               {"1", "@NaN@", "Not a number : NaN"},
               {"5", "1", "Empty interval : left end above right end"},
               {"2", "2", "OK"},
               {"-1", "@Inf@", "OK"}};
  for (const auto &c : cases) {
    ibfr_t *I = interval(53, "7", "8");
    ibfr_t *J = interval(53, c.lo, c.hi);
    qk_import_ibfr_mpfr(I, J);
    EXPECT_STREQ(qk_get_error(), c.text) << c.lo << ", " << c.hi;
    const bool taken = strcmp(c.text, "OK") == 0;
    EXPECT_EQ(mpfr_equal_p(&I->left, &J->left) && mpfr_equal_p(&I->right, &J->right), taken) << c.lo;
    if (!taken) {
      EXPECT_TRUE(mpfr_cmp_ui(&I->left, 7) == 0 && mpfr_cmp_ui(&I->right, 8) == 0) << c.lo;
    }
    strcpy(qk_get_error(), "OK");
  }
}

/* Scopes the host left open up to the limit: a command that needs one
 * more ends with the reason, not as if memory were exhausted. */
TEST_F(HostImport, ACommandOverTheHostsScopesSaysTheLimitWasMet) {
  ct_x2m2(qk_get_default_up());
  int marks = 0;
  while (qk_export_mark() == 1) marks++;
  ASSERT_STREQ(qk_get_error(), "Too many scopes");
  ASSERT_GT(marks, 0);
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "Too many scopes: the limit of open scopes was met");
  expect_next_command_runs();
}

/* Texts longer than the 50,000-byte buffer come back whole. */
TEST_F(HostImport, LongTextsDoNotOverrunTheBuffer) {
  bz_t *z = qk_export_new_gmp();
  mpz_ui_pow_ui(z, 7, 90000); /* 76,000 digits */
  mpz_neg(z, z);
  char *expected = mpz_get_str(nullptr, 10, z);
  EXPECT_STREQ(qk_export_bz_str(z), expected);
  EXPECT_GT(strlen(qk_get_import_buff()), (size_t)QK_IMPORT_BUFF_SIZE);
  ibfr_t *I = qk_export_new_mpfi();
  mpfi_set_prec(I, 400000);
  mpfi_set_z(I, z);
  mpfi_div_ui(I, I, 3);
  std::string text = qk_export_mpfi_str(I);
  EXPECT_GT(text.size(), 2u * 120000);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  /* a reset gives the heap buffer back its size */
  qk_reset_all();
  EXPECT_EQ(_qk_import_buff_size, (u64)QK_IMPORT_BUFF_SIZE);
  bz_t *small = qk_export_new_gmp();
  qk_import_bz_i(small, -42);
  EXPECT_STREQ(qk_export_bz_str(small), "-42");
}

TEST_F(HostImport, EachTextExportOverwritesTheLast) {
  bz_t *a = qk_export_new_gmp();
  qk_import_bz_str(a, "123456789012345678901234567890");
  char *first = qk_export_bz_str(a);
  EXPECT_STREQ(first, "123456789012345678901234567890");
  char *second = qk_rat_2_mpfi_str("1", "3");
  EXPECT_EQ(first, second);
  EXPECT_EQ(strncmp(first, "[", 1), 0);
}

/* A host's decimal text with a sign and no digits after it is refused,
 * never taken for 0. */
TEST_F(HostImport, DecimalTextOfASignAloneIsRefused) {
  bz_t *z = qk_export_new_gmp();
  for (const char *t : {"-", "+", "-+2", "--2", " -"}) {
    EXPECT_EQ(qk_import_bz_str(z, t), 0) << t;
    EXPECT_EQ(std::string(qk_get_error()), std::string("Not a decimal integer : ") + t);
    EXPECT_EQ(qk_rat_2_mpfi_str("1", t), nullptr) << t;
    EXPECT_EQ(qk_rat_2_mpfi_str(t, "3"), nullptr) << t;
  }
  EXPECT_EQ(qk_import_bz_str(z, "-2"), 1);
  EXPECT_EQ(mpz_cmp_si(z, -2), 0);
}

/* The text of n/d read by GP holds n/d. */
TEST_F(HostImport, RationalIntervalTextHoldsTheRational) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const char *q[][2] = {{"1", "3"}, {"-22", "7"}, {"123456789123456789", "1000000007"}};
  for (auto &c : q) {
    std::string v = qk_rat_2_mpfi_str(c[0], c[1]);
    std::string r = std::string(c[0]) + "/" + c[1];
    EXPECT_EQ(qk_gp("v=" + v + "; print(v[1]<=" + r + " && " + r + "<=v[2] && v[1]<v[2])\n"), "1\n") << v;
  }
}

TEST_F(HostImport, QuotientIntervals) {
  /* the host's objects: a host whose functions in force are the
   * kernel's has GMP's own for its objects, with which the imports made
   * them and its clear frees them */
  auto host_clear = [](mpfi_ptr X) {
    void *(*al)(size_t);
    void *(*re)(void *, size_t, size_t);
    void (*fr)(void *, size_t);
    mp_get_memory_functions(&al, &re, &fr);
    mp_set_memory_functions(nullptr, nullptr, nullptr);
    mpfi_clear(X);
    mp_set_memory_functions(al, re, fr);
  };
  bz_t *a = qk_export_new_gmp(), *b = qk_export_new_gmp(), *c = qk_export_new_gmp(),
       *e = qk_export_new_gmp();
  qk_import_bz_i(a, 1);
  qk_import_bz_i(b, 3);
  qk_import_bz_i(c, 2);
  qk_import_bz_i(e, 3);
  ibfr_t I;
  qk_import_mpfi_r_r(&I, a, b, c, e, 10);
  EXPECT_EQ(mpfi_get_prec(&I), 32);
  mpq_t third, two_thirds;
  mpq_init(third);
  mpq_init(two_thirds);
  mpq_set_ui(third, 1, 3);
  mpq_set_ui(two_thirds, 2, 3);
  EXPECT_LT(mpfr_cmp_q(&I.left, third), 0);
  EXPECT_GT(mpfr_cmp_q(&I.right, two_thirds), 0);
  host_clear(&I); /* the import makes I anew */
  qk_import_mpfi_r_r(&I, a, b, c, e, 100);
  EXPECT_EQ(mpfi_get_prec(&I), 100);
  ibfr_t J;
  qk_import_mpfi_r(&J, a, b, 80);
  EXPECT_EQ(mpfi_get_prec(&J), 80);
  EXPECT_LT(mpfr_cmp_q(&J.left, third), 0);
  EXPECT_GT(mpfr_cmp_q(&J.right, third), 0);
  host_clear(&I);
  host_clear(&J);
  mpq_clear(third);
  mpq_clear(two_thirds);
  ibfr_t *K = qk_export_new_mpfi();
  qk_import_mpfi_d(K, 0.1);
  EXPECT_EQ(mpfr_get_d(&K->left, MPFR_RNDN), 0.1);
  qk_import_todo_interv_u_mpfi(qk_get_todo_interv_u_mpfi(), K);
  EXPECT_EQ(mpfi_cmp(qk_get_todo_interv_u_mpfi(), K), 0);
}

/* The ends are the doubles exactly, the largest and the least denormal
 * among them; the side stays 0. An infinite end is the one the import
 * from integers makes of the infinity marker, and the side 2 that lets
 * the isolation read it. */
TEST_F(HostImport, SearchIntervalFromDoubles) {
  const double big = DBL_MAX, least = 4.9406564584124654e-324, inf = INFINITY;
  const double pairs[][2] = {{0.1, 2.5}, {-1e10, -3.0 / 7}, {0, 1e300}, {-5e-324, 4},
                             {-big, big}, {least, 1e308}, {-big, -least}, {-inf, 2.5},
                             {-least, inf}, {-inf, inf}, {big, inf}};
  for (auto &xy : pairs) {
    qk_import_todo_interv_u_doubles(xy[0], xy[1]);
    EXPECT_STREQ(qk_get_error(), "OK");
    rn_bz *r = qk_get_todo_interv_u_rn_bz();
    const bool infinite = isinf(xy[0]) || isinf(xy[1]);
    EXPECT_EQ(r->side, infinite ? 2 : 0) << xy[0] << " " << xy[1];
    const binrat_t *ends[2] = {&r->left, &r->right};
    for (int i = 0; i < 2; i++) {
      if (isinf(xy[i])) {
        /* the end the integers' import makes of the sign and the marker */
        mpz_t m, s, zero;
        mpz_init_set(m, &ends[i]->m);
        const u32 k = ends[i]->k;
        mpz_init_set_si(s, xy[i] < 0 ? -1 : 1);
        mpz_init(zero);
        qk_import_todo_interv_u_rn_bz(s, QK_IMPORT_INFINITE_EXP, zero, 0);
        EXPECT_EQ(mpz_cmp(m, &r->left.m), 0) << xy[i];
        EXPECT_EQ(k, r->left.k) << xy[i];
        mpz_clear(m);
        mpz_clear(s);
        mpz_clear(zero);
        qk_import_todo_interv_u_doubles(xy[0], xy[1]);
        continue;
      }
      mpq_t v, d;
      mpq_init(v);
      mpq_init(d);
      mpq_set_z(v, &ends[i]->m);
      mpq_div_2exp(v, v, ends[i]->k);
      mpq_set_d(d, xy[i]);
      EXPECT_TRUE(mpq_equal(v, d)) << xy[i];
    }
  }
}

/* The order of "UISOLEI"'s boxes, as the header says: increasing for a
 * search interval with an infinite end, decreasing for one with finite
 * ends; the roots of x^3-2x inside, each box holding one. */
TEST_F(HostImport, RootOrderOfTheSearchIntervalsEnds) {
  const double inf = INFINITY, big = DBL_MAX;
  const struct {
    double x, y;
    std::vector<int> signs;
  } cases[] = {{-inf, inf, {-1, 0, 1}}, {-big, big, {1, 0, -1}}, {-2, 0, {0, -1}},
               {-inf, 0, {-1, 0}},      {0, inf, {0, 1}},         {-1, 2, {1, 0}}};
  for (const auto &c : cases) {
    ct_sup_of(qk_get_default_up(), {"0", "-2", "0", "1"});
    qk_import_todo_interv_u_doubles(c.x, c.y);
    qk_run_algo("UISOLEI");
    ASSERT_STREQ(qk_get_error(), "OK") << c.x << ", " << c.y;
    std::vector<int> signs;
    for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next) {
      const ibfr_t *I = &n->elt->elts[0];
      /* a box of 0 holds it, one of +-sqrt(2) is on its side of 0 */
      signs.push_back(mpfr_sgn(&I->left) <= 0 && mpfr_sgn(&I->right) >= 0 ? 0 : mpfr_sgn(&I->left));
    }
    EXPECT_EQ(signs, c.signs) << c.x << ", " << c.y;
    qk_reset_all();
    set_qk_verbose(0);
  }
}

TEST_F(HostImport, Rings) {
  qk_init_ppring_nb(2, "DRL");
  qk_init_ppring_nb(3, "drl");
  EXPECT_EQ(qk_export_ppring_nb(), 2) << "order names are compared exactly";
  qk_init_ppring_nb(3, "DRL");
  EXPECT_EQ(qk_export_ppring_nb(), 3);
  EXPECT_EQ(qk_export_ppring_var(1), nullptr);
  EXPECT_STREQ(qk_get_error(), "Variable 1 of the ring has no name yet") << "not named, not OK";
  const char *names[] = {"x", "y", "zeta"};
  for (int i = 0; i < 3; i++) qk_import_ppring_var(i, names[i]);
  for (int i = 0; i < 3; i++) EXPECT_STREQ(qk_export_ppring_var(i), names[i]);
  EXPECT_STREQ(qk_export_ppring_vars()[2], "zeta");
  /* a fresh power product: exponents and the DRL total degree */
  pp *c = qk_export_new_pp();
  qk_set_pp_deg(c, 0, 2);
  qk_set_pp_deg(c, 2, 5);
  EXPECT_EQ(qk_export_pp_deg(c, 0), 2u);
  EXPECT_EQ(qk_export_pp_deg(c, 1), 0u);
  EXPECT_EQ(pp_totaldeg(c), 7u);
  qk_import_uppring("t");
  EXPECT_STREQ(qk_export_uppring_var(), "t");
  EXPECT_EQ(qk_get_default_uppring_ref(), &default_upp_ring);
  qk_reset_all();
  qk_init_ppring_nb(3, "LEX");
  EXPECT_EQ(qk_get_default_ppring_ref()->order, 0);
}

/* A cell or polynomial made under one ring is never used at another
 * ring's size: a ring of another size or order waits for qk_reset_all,
 * and the exponent calls keep to the ring's variables. */
TEST_F(HostImport, RingKeepsItsSizeWhileItsCellsLive) {
  ASSERT_EQ(qk_init_ppring_nb(1, "DRL"), 1);
  pp *a = qk_export_new_pp(), *b = qk_export_new_pp();
  ASSERT_EQ(qk_set_pp_deg(b, 0, 7), 1);
  for (i32 n : {16, 0, 2}) {
    EXPECT_EQ(qk_init_ppring_nb(n, "DRL"), 0) << n;
    EXPECT_NE(std::string(qk_get_error()).find("qk_reset_all"), std::string::npos) << qk_get_error();
  }
  EXPECT_EQ(qk_export_ppring_nb(), 1);
  EXPECT_EQ(qk_set_pp_deg(a, 5, 1000), 0);
  EXPECT_EQ(qk_export_pp_deg(a, 5), 0u);
  EXPECT_EQ(qk_export_pp_deg(b, -1), 0u);
  EXPECT_EQ(qk_export_ppring_var(1), nullptr);
  EXPECT_EQ(qk_export_pp_deg(b, 0), 7u) << "the neighbouring cell is untouched";
  /* DRL cells hold a degree slot that lex ones lack: the order stays too */
  EXPECT_EQ(qk_init_ppring_nb(1, "LEX"), 0);
  EXPECT_EQ(qk_init_ppring_nb(1, "DRL"), 1) << "the same ring again";
  /* a run's results are made at the ring's size too */
  qk_reset_all();
  set_qk_verbose(0);
  ASSERT_EQ(qk_init_ppring_nb(2, "DRL"), 1);
  qk_run_algo("GRUR");
  EXPECT_EQ(qk_init_ppring_nb(3, "DRL"), 0);
  qk_reset_all();
  EXPECT_EQ(qk_init_ppring_nb(16, "DRL"), 1) << "after a reset any size";
  EXPECT_EQ(qk_export_ppring_nb(), 16);
}

/* A second qk_init_qk without qk_free_memory gives back the first one's
 * heaps instead of leaking them. */
TEST_F(HostImport, SecondInitGivesBackTheHeaps) {
  auto in_use = [] { return mallinfo2().uordblks; };
  for (int i = 0; i < 20; i++) qk_init_qk();
  size_t before = in_use();
  for (int i = 0; i < 200; i++) qk_init_qk();
  /* a leak keeps at least one page per heap and init: megabytes */
  EXPECT_LT(in_use(), before + (size_t)(1 << 20));
  set_qk_verbose(0);
  ct_x2m2(qk_get_default_up());
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "OK");
}

TEST_F(HostImport, MonomialsShareTheirParts) {
  bz_t *z = qk_export_new_gmp();
  qk_import_bz_i(z, -17);
  mon_upp_bz *m = qk_export_new_mon_upp_bz();
  EXPECT_EQ(mpz_sgn(qk_export_mon_upp_bz_coeff(m)), 0);
  qk_dset_mon_upp_bz(m, z, 9);
  EXPECT_EQ(mpz_cmp_si(qk_export_mon_upp_bz_coeff(m), -17), 0);
  EXPECT_EQ(qk_export_mon_upp_bz_deg(m), 9u);
  qk_init_ppring_nb(2, "DRL");
  pp *c = qk_export_new_pp();
  qk_set_pp_deg(c, 1, 4);
  mon_pp_bz *n = qk_export_new_mon_pp_bz();
  qk_dset_mon_pp_bz(n, z, c);
  EXPECT_EQ(*qk_export_mon_pp_bz_pp(n), *c) << "the power product is shared";
  EXPECT_EQ(mpz_cmp_si(qk_export_mon_pp_bz_coeff(n), -17), 0);
}

TEST_F(HostImport, Vectors) {
  vect_bz *v = qk_export_new_vect_bz(3);
  EXPECT_EQ(qk_export_dim_vect_bz(v), 3);
  bz_t *z = qk_export_new_gmp();
  qk_import_bz_str(z, "-99999999999999999999999");
  qk_import_elt_vect_bz(v, z, 2);
  EXPECT_EQ(mpz_cmp(qk_export_elt_vect_bz(v, 2), z), 0);
  EXPECT_EQ(mpz_sgn(qk_export_elt_vect_bz(v, 0)), 0);
  vect_ibfr *w = qk_export_new_vect_ibfr(2);
  EXPECT_EQ(qk_export_dim_vect_ibfr(w), 2);
  ibfr_t *x = qk_export_new_mpfi();
  qk_import_mpfi_d(x, -2.5);
  qk_import_elt_vect_ibfr(w, x, 1);
  EXPECT_EQ(mpfr_get_d(&qk_export_elt_vect_ibfr(w, 1)->right, MPFR_RNDN), -2.5);
  EXPECT_EQ(qk_export_new_vect_ibfr(-4), nullptr) << "a negative dimension is refused";
}

/* The seven list functions behave alike for the five kinds. */
template <class L, class E, class N>
void check_list(L *(*make)(), void (*reinit)(L *), void (*append)(L *, E *), u64 (*nb)(const L *),
                N *(*first)(const L *), N *(*next)(const N *), E *(*elt)(const N *), E *a, E *b) {
  L *l = make();
  EXPECT_EQ(nb(l), 0u);
  EXPECT_EQ(first(l), nullptr);
  append(l, a);
  append(l, b);
  append(l, a);
  EXPECT_EQ(nb(l), 3u);
  std::vector<E *> seen;
  for (N *n = first(l); n != nullptr; n = next(n)) seen.push_back(elt(n));
  EXPECT_EQ(seen, (std::vector<E *>{a, b, a})) << "elements by address, in order";
  reinit(l);
  EXPECT_EQ(nb(l), 0u);
  EXPECT_EQ(first(l), nullptr);
}

#define QK_CHECK_LIST(W, a, b)                                                                  \
  check_list(qk_export_new_list_##W, qk_reinit_list_##W, qk_dappend_list_##W,                  \
             qk_export_list_##W##_nb, qk_export_list_##W##_firstnode,                           \
             qk_export_list_##W##_nextnode, qk_export_list_##W##_monnode, a, b)

TEST_F(HostImport, Lists) {
  qk_init_ppring_nb(2, "DRL");
  QK_CHECK_LIST(mon_pp_bz, qk_export_new_mon_pp_bz(), qk_export_new_mon_pp_bz());
  QK_CHECK_LIST(smp_bz, qk_export_new_list_mon_pp_bz(), qk_export_new_list_mon_pp_bz());
  QK_CHECK_LIST(mon_upp_bz, qk_export_new_mon_upp_bz(), qk_export_new_mon_upp_bz());
  QK_CHECK_LIST(sup_bz, qk_export_new_list_mon_upp_bz(), qk_export_new_list_mon_upp_bz());
  QK_CHECK_LIST(vect_ibfr, qk_export_new_vect_ibfr(1), qk_export_new_vect_ibfr(2));
}

/* Engine arrays: the square-free part of (x-1)^2 (x+2) is x^2 + x - 2. */
TEST_F(HostImport, EngineArraySquareFreePart) {
  const struct {
    std::vector<long> in, out;
  } cases[] = {
      {{2, -3, 0, 1}, {-2, 1, 1}},
      {{0, 0, 6, 6}, {0, 1, 1}},   /* 6x^2(x+1): x(x+1), primitive */
      {{-4, 0, 0, 0}, {-1}},       /* a constant: its sign */
      {{3, 1, 0, 0}, {3, 1}},      /* degree below the array's */
  };
  for (const auto &c : cases) {
    i32 d = (i32)c.in.size() - 1;
    bz_t *a = up_from_qk3(d);
    for (i32 i = 0; i <= d; i++) {
      EXPECT_EQ(mpz_sgn(get_coeff_up_from_qk3(a, i)), 0);
      mpz_t z;
      mpz_init_set_si(z, c.in[i]);
      set_coeff_up_in_qk3(a, i, z);
    }
    i32 e = internal_qk3_up_d_sfp(a, d);
    ASSERT_EQ(e, (i32)c.out.size() - 1);
    for (i32 i = 0; i <= d; i++)
      EXPECT_EQ(mpz_cmp_si(&a[i], i <= e ? c.out[i] : 0), 0) << i;
  }
}

}  // namespace

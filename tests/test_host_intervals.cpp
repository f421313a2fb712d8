/* Intervals through the host's imports: the same refusals at every
 * import of an interval, the destination kept; one search interval seen
 * through both getters; search intervals whose ends carry huge
 * exponents, answered as the interval cut to the roots, in little
 * memory; and searches beside their ends, which end on the roots inside
 * as GP counts them. */
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "constraint_test_util.h"
#include "qk_test_util.h"

namespace {

struct HostIntervals : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
};

const char *kOk = "OK";
const char *kNaN = "Not a number : NaN";
const char *kEmpty = "Empty interval : left end above right end";
const char *kDivision = "Division by zero";
const char *kFromInf = "Search interval from +inf: it holds no real number";
const char *kToMinusInf = "Search interval to -inf: it holds no real number";

/* An interval's ends and precisions, as text, NaN ends included. */
std::string ibfr_text(const ibfr_t *I) {
  char *s = nullptr;
  mpfr_asprintf(&s, "[%Ra,%Ra]@%ld,%ld", &I->left, &I->right, (long)mpfr_get_prec(&I->left),
                (long)mpfr_get_prec(&I->right));
  std::string t(s);
  mpfr_free_str(s);
  return t;
}

/* m/2^k; a long mantissa by its size and its lowest digits. */
std::string binrat_text(const binrat_t *x) {
  std::string m;
  if (mpz_sizeinbase(&x->m, 2) <= 128) {
    std::vector<char> d(mpz_sizeinbase(&x->m, 10) + 2);
    mpz_get_str(d.data(), 10, &x->m);
    m = d.data();
  } else {
    m = std::to_string(mpz_sgn(&x->m)) + "*(" + std::to_string(mpz_sizeinbase(&x->m, 2)) + " bits ..." +
        std::to_string(mpz_fdiv_ui(&x->m, 1000000007)) + ")";
  }
  return m + "/2^" + std::to_string(x->k);
}

/* Everything an import of the search interval writes. */
std::string search_interval_text() {
  const rn_bz *r = qk_get_todo_interv_u_rn_bz();
  return std::to_string(r->side) + " " + binrat_text(&r->left) + " " + binrat_text(&r->right) + " view " +
         ibfr_text(qk_get_todo_interv_u_mpfi());
}

ibfr_t *interval(mpfr_prec_t p, const char *lo, const char *hi) { return ct_interval(p, lo, hi); }

mpz_ptr integer(long v) {
  mpz_ptr z = qk_export_new_gmp();
  qk_import_bz_i(z, v);
  return z;
}

/* Every import of an interval, on each edge it can be given: a reversed
 * pair, a NaN, a zero denominator, and the infinities where they are
 * ends of an interval (+inf on the left or -inf on the right of a search
 * interval hold no real number). A refusal says why and leaves the
 * destination as it was; what is taken is written. */
TEST_F(HostIntervals, EveryIntervalImportRefusesTheSameEdgesAndKeepsItsDestination) {
  const double inf = INFINITY, nan = NAN;
  ibfr_t *I = qk_export_new_mpfi();
  vect_ibfr *v = qk_export_new_vect_ibfr(1);
  auto interval_I = [&] { return ibfr_text(I); };
  auto entry = [&] { return ibfr_text(&v->elts[0]); };
  auto search = [] { return search_interval_text(); };
  mpz_ptr one = integer(1), three = integer(3), five = integer(5), zero = integer(0);
  mpz_ptr marker = integer(1), minus3 = integer(-3);
  const struct {
    const char *what;
    std::function<void()> import;
    std::function<std::string()> destination;
    const char *text;
  } cases[] = {
      {"ibfr [5, 1]", [&] { qk_import_ibfr_mpfr(I, interval(53, "5", "1")); }, interval_I, kEmpty},
      {"ibfr [NaN, 1]", [&] { qk_import_ibfr_mpfr(I, interval(53, "@NaN@", "1")); }, interval_I, kNaN},
      {"ibfr [-1, +inf]", [&] { qk_import_ibfr_mpfr(I, interval(53, "-1", "@Inf@")); }, interval_I, kOk},
      {"mpfi_d NaN", [&] { qk_import_mpfi_d(I, nan); }, interval_I, kNaN},
      {"mpfi_d +inf", [&] { qk_import_mpfi_d(I, inf); }, interval_I, kOk},
      {"mpfi_r 1/0", [&] { qk_import_mpfi_r(I, one, zero, 53); }, interval_I, kDivision},
      {"mpfi_r 1/3", [&] { qk_import_mpfi_r(I, one, three, 53); }, interval_I, kOk},
      {"mpfi_r_r [3/1, 1/1]", [&] { qk_import_mpfi_r_r(I, three, one, one, one, 53); }, interval_I, kEmpty},
      {"mpfi_r_r [1/0, 1/1]", [&] { qk_import_mpfi_r_r(I, one, zero, one, one, 53); }, interval_I, kDivision},
      {"mpfi_r_r [1/1, 1/0]", [&] { qk_import_mpfi_r_r(I, one, one, one, zero, 53); }, interval_I, kDivision},
      {"mpfi_r_r [1/5, 3/5]", [&] { qk_import_mpfi_r_r(I, one, five, three, five, 53); }, interval_I, kOk},
      {"entry [5, 1]", [&] { qk_import_elt_vect_ibfr(v, interval(53, "5", "1"), 0); }, entry, kEmpty},
      {"entry [1, NaN]", [&] { qk_import_elt_vect_ibfr(v, interval(53, "1", "@NaN@"), 0); }, entry, kNaN},
      {"entry [-inf, 1]", [&] { qk_import_elt_vect_ibfr(v, interval(53, "-@Inf@", "1"), 0); }, entry, kOk},
      {"todo mpfi [2, -2]",
       [&] { qk_import_todo_interv_u_mpfi(qk_get_todo_interv_u_mpfi(), interval(53, "2", "-2")); }, search, kEmpty},
      {"todo mpfi [NaN, -2]",
       [&] { qk_import_todo_interv_u_mpfi(qk_get_todo_interv_u_mpfi(), interval(53, "@NaN@", "-2")); }, search,
       kNaN},
      {"todo mpfi [+inf, +inf]",
       [&] { qk_import_todo_interv_u_mpfi(qk_get_todo_interv_u_mpfi(), interval(53, "@Inf@", "@Inf@")); }, search,
       kFromInf},
      {"todo mpfi [-2, -inf]", [&] { qk_import_todo_interv_u_mpfi(I, interval(53, "-2", "-@Inf@")); }, search,
       kToMinusInf},
      {"todo mpfi [-inf, 3]",
       [&] { qk_import_todo_interv_u_mpfi(qk_get_todo_interv_u_mpfi(), interval(53, "-@Inf@", "3")); }, search,
       kOk},
      {"doubles (2, -2)", [] { qk_import_todo_interv_u_doubles(2, -2); }, search, kEmpty},
      {"doubles (NaN, 1)", [&] { qk_import_todo_interv_u_doubles(nan, 1); }, search, kNaN},
      {"doubles (+inf, +inf)", [&] { qk_import_todo_interv_u_doubles(inf, inf); }, search, kFromInf},
      {"doubles (-2, -inf)", [&] { qk_import_todo_interv_u_doubles(-2, -inf); }, search, kToMinusInf},
      {"doubles (-inf, 2)", [&] { qk_import_todo_interv_u_doubles(-inf, 2); }, search, kOk},
      {"rn_bz [3, 1]", [&] { qk_import_todo_interv_u_rn_bz(three, 0, one, 0); }, search, kEmpty},
      {"rn_bz [3/2^40, 1/2^40]", [&] { qk_import_todo_interv_u_rn_bz(three, 40, one, 40); }, search, kEmpty},
      {"rn_bz [5*2^(10^8), 3*2^(10^8)]",
       [&] { qk_import_todo_interv_u_rn_bz(five, -100000000, three, -100000000); }, search, kEmpty},
      {"rn_bz [3*2^(2^31), 1/2^(2^31-1)]",
       [&] { qk_import_todo_interv_u_rn_bz(three, INT32_MIN, one, INT32_MAX); }, search, kEmpty},
      {"rn_bz [-inf, +inf]",
       [&] { qk_import_todo_interv_u_rn_bz(marker, QK_IMPORT_INFINITE_EXP, marker, QK_IMPORT_INFINITE_EXP); },
       search, kOk},
      {"rn_bz [-3*2^(2^31), 3*2^(2^31)]",
       [&] { qk_import_todo_interv_u_rn_bz(minus3, INT32_MIN, three, INT32_MIN); }, search, kOk},
  };
  for (const auto &c : cases) {
    /* known values in every destination */
    mpfi_set_prec(I, 53);
    mpfi_interv_si(I, 7, 8);
    mpfi_interv_si(&v->elts[0], 7, 8);
    qk_import_todo_interv_u_doubles(-1, 0.5);
    ASSERT_STREQ(qk_get_error(), kOk) << c.what;
    const std::string before = c.destination();
    c.import();
    EXPECT_STREQ(qk_get_error(), c.text) << c.what;
    const bool taken = strcmp(c.text, kOk) == 0;
    if (taken)
      EXPECT_NE(c.destination(), before) << c.what << ": taken, the destination written";
    else
      EXPECT_EQ(c.destination(), before) << c.what << ": refused, the destination kept";
    strcpy(qk_get_error(), "OK");
  }
}

/* One search interval, whichever import made it: the MPFI getter shows
 * the interval the commands search (exactly, or rounded outward where
 * MPFR holds no such end), and an interval imported as MPFI is the one
 * "UISOLEI" searches. */
TEST_F(HostIntervals, BothGettersShowTheOneSearchInterval) {
  mpz_ptr a = integer(-3), b = integer(3);
  qk_import_todo_interv_u_rn_bz(a, 0, b, 0);
  ibfr_t *view = qk_get_todo_interv_u_mpfi();
  EXPECT_TRUE(mpfr_cmp_si(&view->left, -3) == 0 && mpfr_cmp_si(&view->right, 3) == 0) << ibfr_text(view);
  qk_import_todo_interv_u_rn_bz(a, -5, b, 7);
  EXPECT_TRUE(mpfr_cmp_si(&view->left, -96) == 0 && mpfr_cmp_d(&view->right, 3.0 / 128) == 0) << ibfr_text(view);
  qk_import_todo_interv_u_doubles(-0.5, 2.25);
  EXPECT_TRUE(mpfr_cmp_d(&view->left, -0.5) == 0 && mpfr_cmp_d(&view->right, 2.25) == 0) << ibfr_text(view);
  /* ends past MPFR's range: the view encloses them */
  qk_import_todo_interv_u_rn_bz(a, INT32_MIN, b, INT32_MIN);
  EXPECT_TRUE(mpfr_inf_p(&view->left) && mpfr_sgn(&view->left) < 0 && mpfr_inf_p(&view->right) &&
              mpfr_sgn(&view->right) > 0)
      << ibfr_text(view);

  ct_sup(qk_get_default_up(), "x^3-2*x");
  /* finite ends from integers: the roots increasing, as the header says */
  qk_import_todo_interv_u_rn_bz(a, 0, b, 0);
  qk_run_algo("UISOLEI");
  ASSERT_EQ(qk_get_default_sols_eqs()->count, 3u);
  EXPECT_LT(mpfr_sgn(&qk_get_default_sols_eqs()->head->elt->elts[0].right), 0);
  EXPECT_GT(mpfr_sgn(&qk_get_default_sols_eqs()->tail->elt->elts[0].left), 0);
  for (bool into_view : {true, false}) {
    qk_import_todo_interv_u_mpfi(into_view ? view : qk_export_new_mpfi(), interval(53, "-1.5", "0.25"));
    ASSERT_STREQ(qk_get_error(), "OK");
    const rn_bz *r = qk_get_todo_interv_u_rn_bz();
    binrat_t lo, hi;
    binrat_init(&lo);
    binrat_init(&hi);
    mpz_set_si(&lo.m, -3);
    lo.k = 1;
    mpz_set_si(&hi.m, 1);
    hi.k = 2;
    EXPECT_EQ(binrat_cmp(&r->left, &lo), 0);
    EXPECT_EQ(binrat_cmp(&r->right, &hi), 0);
    EXPECT_TRUE(mpfr_cmp_d(&view->left, -1.5) == 0 && mpfr_cmp_d(&view->right, 0.25) == 0) << ibfr_text(view);
    qk_run_algo("UISOLEI");
    ASSERT_STREQ(qk_get_error(), "OK");
    /* 0 and -sqrt(2), the largest first as for finite ends */
    list_vect_ibfr *B = qk_get_default_sols_eqs();
    ASSERT_EQ(B->count, 2u);
    EXPECT_TRUE(mpfr_sgn(&B->head->elt->elts[0].left) <= 0 && mpfr_sgn(&B->head->elt->elts[0].right) >= 0);
    EXPECT_LT(sign_x2m2(&B->tail->elt->elts[0].left) * sign_x2m2(&B->tail->elt->elts[0].right), 0);
    EXPECT_LT(mpfr_sgn(&B->tail->elt->elts[0].right), 0);
  }
}

/* ------------------------------------------------------- huge exponents */

/* The sign of P (coefficients ascending) at x, exactly. */
int sign_at(const std::vector<long> &P, mpfr_srcptr x) {
  mpq_t q, v;
  mpq_init(q);
  mpq_init(v);
  mpfr_get_q(q, x);
  for (size_t i = P.size(); i-- > 0;) {
    mpq_mul(v, v, q);
    mpq_t c;
    mpq_init(c);
    mpq_set_si(c, P[i], 1);
    mpq_add(v, v, c);
    mpq_clear(c);
  }
  int s = mpq_sgn(v);
  mpq_clear(q);
  mpq_clear(v);
  return s;
}

/* The boxes' ends as text, to compare two answers exactly. */
std::string boxes_text() {
  std::string t;
  for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next) {
    char *s = nullptr;
    mpfr_asprintf(&s, "[%Ra,%Ra]", &n->elt->elts[0].left, &n->elt->elts[0].right);
    t += s;
    mpfr_free_str(s);
  }
  return t;
}

/* The command's inputs: P as the univariate polynomial, or as the RUR
 * whose coordinate is the root itself (x = 4x/(3x^2-2) on x^3-2x). */
void load(const char *command, const std::vector<long> &P) {
  std::vector<std::string> c;
  for (long a : P) c.push_back(std::to_string(a));
  if (command[0] == 'U') {
    ct_sup_of(qk_get_default_up(), c);
    return;
  }
  ct_sup_of(qk_get_default_rur_ext(), c);
  ct_sup_of(qk_get_default_rur_den(), {"-2", "0", "3"});
  dup_bz N;
  dup_bz_init_d(&N, 2);
  mpz_set_si(&N.coeffs[1], 4);
  sup_bz *n = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
  list_mon_upp_bz_init(n);
  dup_bz_2_sup_bz(n, &N);
  list_sup_bz_append(qk_get_default_rur_num_vars(), n);
}

/* A search interval whose ends' exponents run to the limits of i32: the
 * boxes are those of the interval cut to the roots (an end beyond the
 * roots answers as an infinite one, an end near 0 inside the
 * neighbourhood free of roots as 0 would), each holding one root, on
 * every road that takes a search interval (the engine's refinement of a
 * lone root among them); the memory they take does not follow the
 * exponents. Each case runs in a child under a cap on its address space
 * that the huge ends, written out, would break. */
TEST_F(HostIntervals, HugeExponentsAnswerAsTheIntervalCutToTheRoots) {
  const i32 inf = QK_IMPORT_INFINITE_EXP;
  const std::vector<long> cubic = {0, -2, 0, 1}, sqrt2 = {-2, 0, 1}, lone = {-2, 0, 0, 1};
  const struct {
    const char *command;
    const std::vector<long> *P;
    long a;
    i32 ea;
    long b;
    i32 eb;
    i32 precisol;  /* 300: the engine's road */
    i32 boxes;
    /* the interval the answer must equal: the ends as imported */
    long ra;
    i32 rea;
    long rb;
    i32 reb;
  } cases[] = {
      {"UISOLEI", &sqrt2, -3, -1000, 3, -1000, 20, 2, 1, inf, 1, inf},
      {"UISOLEI", &sqrt2, -3, -10000000, 3, -10000000, 20, 2, 1, inf, 1, inf},
      {"UISOLEI", &sqrt2, -3, -100000000, 3, -100000000, 20, 2, 1, inf, 1, inf},
      {"UISOLEI", &sqrt2, -3, INT32_MIN, 3, INT32_MIN, 20, 2, 1, inf, 1, inf},
      {"UISOLEI", &cubic, -3, INT32_MIN, 3, INT32_MIN, 20, 3, 1, inf, 1, inf},
      {"UISOLEI", &cubic, 1, -100000000, 3, INT32_MIN, 20, 0, 5, 3, 9, 3},
      {"UISOLEI", &cubic, -3, INT32_MIN, 0, 0, 20, 2, 1, inf, 0, 0},
      {"UISOLEI", &sqrt2, -3, INT32_MAX, 3, INT32_MAX, 20, 0, -1, 4, 1, 4},
      {"UISOLEI", &cubic, -3, INT32_MAX, 3, INT32_MAX, 20, 1, -1, 4, 1, 4},
      {"UISOLEI", &cubic, 1, INT32_MAX, 3, -100000000, 20, 1, 1, 8, 1, inf},
      {"UREFINEI", &cubic, -3, INT32_MIN, 3, INT32_MIN, 20, 3, 1, inf, 1, inf},
      {"UREFINEI", &lone, -3, INT32_MIN, 3, INT32_MIN, 300, 1, 1, inf, 1, inf},
      {"UREFINEI", &lone, 1, INT32_MAX, 3, INT32_MIN, 300, 1, 1, 8, 1, inf},
      {"UISOLEI", &cubic, -3, INT32_MIN, 3, INT32_MIN, 300, 3, 1, inf, 1, inf},
      {"RISOLEI", &cubic, -3, INT32_MIN, 3, INT32_MIN, 20, 3, 1, inf, 1, inf},
      {"RREFINEI", &cubic, -3, -100000000, 3, INT32_MAX, 20, 2, 1, inf, 1, 4},
      {"RISOLEI", &cubic, -3, INT32_MIN, 3, INT32_MIN, 300, 3, 1, inf, 1, inf},
  };
  for (const auto &c : cases) {
    const std::string what = std::string(c.command) + " [" + std::to_string(c.a) + "/2^" + std::to_string(c.ea) +
                             ", " + std::to_string(c.b) + "/2^" + std::to_string(c.eb) + "] at " +
                             std::to_string(c.precisol) + " on degree " + std::to_string(c.P->size() - 1);
    SCOPED_TRACE(what);
    auto run = [&](long a, i32 ea, long b, i32 eb) {
      qk_reset_all();
      set_qk_verbose(0);
      if (c.precisol >= 256) qk3_enable();
      set_qk_precisol(c.precisol);
      load(c.command, *c.P);
      bz_t za, zb;
      mpz_init_set_si(&za, a);
      mpz_init_set_si(&zb, b);
      qk_import_todo_interv_u_rn_bz(&za, ea, &zb, eb);
      qk_run_algo(c.command);
      qk3_disable();
    };
    /* [0] run answered, [1] boxes, [2] boxes holding one root, [3] the
     * same boxes as the reference's, [4] the cap was set */
    enum { kOkRun, kBoxes, kHolding, kSame, kCapped, kReport };
    long report[kReport + 1] = {0};
    pid_t pid = -1;
    const size_t size = sizeof report;
    int fd = qk_fork_reporter(
        [&](int w) {
          long out[kReport + 1] = {0};
#if !defined(QK_ASAN)
          /* 512 MB over what the process maps now: each huge end written
           * out takes 256 MB, the search of its interval far more */
          const long vm = qk_status_kb("VmSize");
          struct rlimit lim = {(rlim_t)(vm + 512 * 1024) << 10, (rlim_t)(vm + 512 * 1024) << 10};
          out[kCapped] = vm > 0 && setrlimit(RLIMIT_AS, &lim) == 0;
#else
          out[kCapped] = 1;
#endif
          run(c.a, c.ea, c.b, c.eb);
          out[kOkRun] = strcmp(qk_get_error(), "OK") == 0;
          out[kBoxes] = (long)qk_get_default_sols_eqs()->count;
          for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next) {
            const ibfr_t *B = &n->elt->elts[0];
            const int l = sign_at(*c.P, &B->left), r = sign_at(*c.P, &B->right);
            out[kHolding] += mpfr_equal_p(&B->left, &B->right) ? l == 0 : l * r < 0;
          }
          const std::string got = boxes_text();
          run(c.ra, c.rea, c.rb, c.reb);
          out[kSame] = strcmp(qk_get_error(), "OK") == 0 && boxes_text() == got;
          return write(w, out, size) == (ssize_t)size;
        },
        &pid);
    ASSERT_GE(fd, 0);
    const ssize_t rd = read(fd, report, size);
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (rd != (ssize_t)size) {
      ADD_FAILURE() << "the child ended with status " << status;
      continue;
    }
    EXPECT_EQ(report[kCapped], 1);
    EXPECT_EQ(report[kOkRun], 1) << "the run failed";
    EXPECT_EQ(report[kBoxes], c.boxes);
    EXPECT_EQ(report[kHolding], c.boxes) << "a box without its root";
    EXPECT_EQ(report[kSame], 1) << "not the answer of the interval cut to the roots";
  }
}

/* The sign of P (decimal coefficients, ascending) at x, exactly. */
int sign_at_text(const std::vector<std::string> &P, mpfr_srcptr x) {
  mpq_t q, v, c;
  mpq_inits(q, v, c, NULL);
  mpfr_get_q(q, x);
  for (size_t i = P.size(); i-- > 0;) {
    mpq_mul(v, v, q);
    mpq_set_str(c, P[i].c_str(), 10);
    mpq_add(v, v, c);
  }
  const int s = mpq_sgn(v);
  mpq_clears(q, v, c, NULL);
  return s;
}

/* What a run of one search reports: the run answered, its boxes, those
 * holding one root (opposite exact signs at the ends, or a point where P
 * vanishes), those as narrow as asked, those inside the interval. */
enum { kRunOk, kRunBoxes, kRunHolding, kRunNarrow, kRunInside, kRunFields };

/* A search of an interval: P (decimal coefficients, ascending), the
 * ends as doubles (side 0, or 2 with an infinite end) or as m/2^e of
 * the rn_bz import (e < 0: m 2^-e), GP's range, the command, the
 * precision and the engine switch. */
struct SearchCase {
  std::vector<std::string> P, Q; /* Q: P's square-free part, for the signs */
  bool doubles;
  double a, b;
  std::string ma, mb;
  i32 ea, eb;
  std::string range;
  const char *command;
  i32 precisol;
  bool engine;
};

/* Runs every case in a child under an alarm, each reporting as it ends:
 * a case that does not end is named. Returns the reports in order. */
std::vector<std::array<long, kRunFields>> run_searches(const std::vector<SearchCase> &cases, unsigned seconds) {
  pid_t pid = -1;
  int fd = qk_fork_reporter(
      [&](int w) {
        alarm(seconds);
        for (const SearchCase &c : cases) {
          qk_reset_all();
          set_qk_verbose(0);
          if (c.engine) qk3_enable();
          set_qk_precisol(c.precisol);
          ct_sup_of(qk_get_default_up(), c.P);
          if (c.doubles) {
            qk_import_todo_interv_u_doubles(c.a, c.b);
          } else {
            mpz_t a, b;
            mpz_init_set_str(a, c.ma.c_str(), 10);
            mpz_init_set_str(b, c.mb.c_str(), 10);
            qk_import_todo_interv_u_rn_bz(a, c.ea, b, c.eb);
          }
          qk_run_algo(c.command);
          qk3_disable();
          std::array<long, kRunFields> out = {0, 0, 0, 0, 0};
          out[kRunOk] = strcmp(qk_get_error(), "OK") == 0;
          const ibfr_t *I = qk_get_todo_interv_u_mpfi();
          for (list_vect_ibfr_node *n = qk_get_default_sols_eqs()->head; n != nullptr; n = n->next) {
            const ibfr_t *B = &n->elt->elts[0];
            out[kRunBoxes]++;
            const int l = sign_at_text(c.Q, &B->left), r = sign_at_text(c.Q, &B->right);
            out[kRunHolding] += mpfr_equal_p(&B->left, &B->right) ? l == 0 : l * r < 0;
            out[kRunNarrow] += ct_rel_diam_le(B, (u32)c.precisol + 2);
            out[kRunInside] += mpfr_cmp(&B->left, &I->left) >= 0 && mpfr_cmp(&B->right, &I->right) <= 0;
          }
          if (write(w, out.data(), sizeof out) != (ssize_t)sizeof out) return false;
        }
        return true;
      },
      &pid);
  std::vector<std::array<long, kRunFields>> got;
  if (fd < 0) return got;
  std::array<long, kRunFields> r;
  while (read(fd, r.data(), sizeof r) == (ssize_t)sizeof r) got.push_back(r);
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return got;
}

/* GP's count of the roots of each case's P in its closed range. */
std::vector<std::string> sturm_counts(const std::vector<SearchCase> &cases) {
  std::string script;
  for (const SearchCase &c : cases) {
    std::string P;
    for (size_t i = 0; i < c.P.size(); i++) P += (i ? "," : "") + c.P[i];
    script += "P=Polrev([" + P + "]); print(polsturm(P/gcd(P,P'),[" + c.range + "]))\n";
  }
  return qk_lines(qk_gp(script));
}

/* Every answer of a search: as many boxes as GP's polsturm counts in
 * the closed interval, each holding one root, as narrow as asked and
 * inside the interval. */
void expect_searches_answer(const std::vector<SearchCase> &cases, unsigned seconds) {
  const std::vector<std::string> counts = sturm_counts(cases);
  ASSERT_EQ(counts.size(), cases.size());
  const auto got = run_searches(cases, seconds);
  for (size_t i = 0; i < cases.size(); i++) {
    const SearchCase &c = cases[i];
    std::string P;
    for (const std::string &a : c.P) P += a + " ";
    SCOPED_TRACE(std::string(c.command) + " on [" + c.range + "] at " + std::to_string(c.precisol) +
                 (c.engine ? " engine" : "") + ", coefficients " + P);
    if (i >= got.size()) {
      ADD_FAILURE() << "the search did not end within the child's " << seconds << " s";
      return;
    }
    const auto &r = got[i];
    EXPECT_EQ(r[kRunOk], 1);
    EXPECT_EQ(std::to_string(r[kRunBoxes]), counts[i]);
    EXPECT_EQ(r[kRunHolding], r[kRunBoxes]) << "a box without one root";
    EXPECT_EQ(r[kRunNarrow], r[kRunBoxes]) << "a box wider than asked";
    EXPECT_EQ(r[kRunInside], r[kRunBoxes]) << "a box outside the interval";
  }
}

/* The exact rational of a double, as GP reads it. */
std::string double_text(double x) {
  mpq_t q;
  mpq_init(q);
  mpq_set_d(q, x);
  std::vector<char> s(mpz_sizeinbase(mpq_numref(q), 10) + mpz_sizeinbase(mpq_denref(q), 10) + 3);
  mpq_get_str(s.data(), 10, q);
  mpq_clear(q);
  return std::string(s.data());
}

SearchCase double_case(const std::vector<std::string> &P, double a, double b, const char *command, i32 precisol,
                       bool engine, const std::vector<std::string> &Q = {}) {
  SearchCase c;
  c.P = P;
  c.Q = Q.empty() ? P : Q;
  c.doubles = true;
  c.a = a;
  c.b = b;
  c.ea = c.eb = 0;
  c.range = (std::isinf(a) ? std::string("-oo") : double_text(a)) + "," + (std::isinf(b) ? "+oo" : double_text(b));
  c.command = command;
  c.precisol = precisol;
  c.engine = engine;
  return c;
}

/* Searches that never ended: an interval whose end is a double beside
 * a root or beside nothing, where the refinement of a root asked Newton's
 * iteration for a precision that it lowered for ever. Each must end on
 * the roots inside, at every precision, on both commands. */
TEST_F(HostIntervals, SearchesBesideTheirEndsEnd) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const double s2 = -1.4142135623730951;
  const struct {
    std::vector<std::string> P;
    double a, b;
  } rows[] = {
      {{"-1", "0", "0", "0", "0", "0", "1"}, s2, 1.41},   /* x^6 - 1 */
      {{"2", "-2", "-2", "1"}, s2, 1},                    /* x^3 - 2x^2 - 2x + 2 */
      {{"0", "2", "-1", "-2", "1"}, s2, 1.41},           /* x^4 - 2x^3 - x^2 + 2x */
      {{"-2", "0", "1"}, s2, 1.41},                       /* x^2 - 2: a root inside by 1e-16 */
      {{"-1", "0", "0", "0", "0", "0", "1"}, -1.5, 1.41}, /* x^6 - 1, ends beside nothing */
  };
  std::vector<SearchCase> cases;
  for (const auto &r : rows)
    for (i32 precisol : {30, 62, 300, 2000})
      for (const char *cmd : {"UISOLEI", "UREFINEI"}) cases.push_back(double_case(r.P, r.a, r.b, cmd, precisol, true));
  expect_searches_answer(cases, 50);
}

/* Ends near 0: one nearer than every nonzero root answers as 0 would,
 * one between 0 and a small root keeps that root (the neighbourhood of 0
 * free of roots comes from the reversed polynomial's bound, not from 1). */
TEST_F(HostIntervals, EndsNearZeroKeepTheSmallRoots) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  const std::vector<std::string> pos = {"8", "-8193", "1024"}, /* (1024x - 1)(x - 8) */
      neg = {"8", "8193", "1024"},                             /* (1024x + 1)(x + 8) */
      zero = {"0", "-1", "1024"};                              /* x (1024x - 1) */
  const double tiny = 1e-300, r = 1.0 / 1024;
  const struct {
    const std::vector<std::string> *P;
    double a, b;
  } rows[] = {
      {&pos, tiny, 4}, {&pos, r / 2, 0.5}, {&pos, tiny, r}, {&pos, -tiny, tiny}, {&neg, -4, -tiny},
      {&neg, -r, -tiny}, {&neg, -0.5, 0.25}, {&zero, tiny, 1}, {&zero, -tiny, tiny}, {&zero, -1, -tiny},
  };
  std::vector<SearchCase> cases;
  for (const auto &row : rows)
    for (i32 precisol : {30, 300})
      for (const char *cmd : {"UISOLEI", "UREFINEI"})
        cases.push_back(double_case(*row.P, row.a, row.b, cmd, precisol, precisol > 256));
  expect_searches_answer(cases, 50);
}

/* Random intervals beside the roots of random polynomials (ends that
 * are doubles next to a root, the root itself when it is one, dyadic
 * ends a unit of 2^-e from a root, random and infinite ends), on both
 * commands at several precisions, with the engine on or off: every
 * answer against GP's Sturm counts. */
TEST_F(HostIntervals, RandomIntervalsAnswerTheirRootsAgainstSturm) {
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  std::mt19937_64 rng(20261215);
  auto pick = [&](u64 n) { return (u64)(rng() % n); };
  /* decimal integer of the given bits, random sign */
  auto number = [&](u32 bits) {
    mpz_t z;
    mpz_init(z);
    for (u32 i = 0; i < bits; i += 32) {
      mpz_mul_2exp(z, z, 32);
      mpz_add_ui(z, z, (unsigned long)(rng() & 0xffffffffu));
    }
    mpz_fdiv_r_2exp(z, z, bits);
    if (mpz_sgn(z) == 0) mpz_set_ui(z, 1);
    if (rng() & 1) mpz_neg(z, z);
    std::string t = qk_str(z);
    mpz_clear(z);
    return t;
  };
  const char *factors[] = {"(x-1)",          "(2*x-1)",           "(3*x+1)",           "(x^2-2)",
                           "x",              "(x+2)",             "(4*x+3)",           "(x^2-3)",
                           "(x^2+1)",        "polchebyshev(24)",  "prod(i=1,10,3*x-i)", "(x^8-2*(64*x-1)^2)",
                           "(1024*x^2-1)"};
  std::string script = "default(realprecision,60);\n";
  const int kPolys = 200;
  for (int i = 0; i < kPolys; i++) {
    std::string e = "1";
    for (u64 k = pick(3); k-- > 0;) e += "*" + std::string(factors[pick(sizeof factors / sizeof *factors)]);
    const u32 bits[] = {4, 20, 100, 400};
    const u32 b = bits[pick(4)];
    const u64 d = 1 + pick(4);
    std::string r = "0";
    for (u64 j = 0; j <= d; j++) r += "+(" + number(b) + ")*x^" + std::to_string(j);
    script += "P=(" + e + ")*(" + r + "); print(Vecrev(P)); Q=P/gcd(P,P'); print(Vecrev(Q)); print(apply(t->Str(t),polrootsreal(Q)))\n";
  }
  const std::vector<std::string> out = qk_lines(qk_gp(script));
  ASSERT_EQ(out.size(), 3u * kPolys);
  const char *commands[] = {"UISOLEI", "UREFINEI"};
  const i32 precs[] = {2, 30, 62, 300, 2000};
  std::vector<SearchCase> cases;
  for (int i = 0; i < kPolys; i++) {
    const std::vector<std::string> P = qk_gp_vector(out[3 * i]), Q = qk_gp_vector(out[3 * i + 1]);
    std::vector<std::string> roots;
    for (std::string t : qk_gp_vector(out[3 * i + 2]))
      if (!t.empty()) {
        t.erase(std::remove(t.begin(), t.end(), '"'), t.end());
        roots.push_back(t);
      }
    /* a random double of [-4, 4], its mantissa full */
    auto any_double = [&]() { return ldexp((double)(rng() >> 11), -50) - 4.0; };
    /* a double beside a root, or the double nearest to it */
    auto near_double = [&]() {
      if (roots.empty()) return any_double();
      mpfr_t x;
      mpfr_init2(x, 200);
      mpfr_set_str(x, roots[pick(roots.size())].c_str(), 10, MPFR_RNDN);
      double v = mpfr_get_d(x, MPFR_RNDN);
      mpfr_clear(x);
      for (u64 k = pick(3); k-- > 0;) v = nextafter(v, (rng() & 1) ? INFINITY : -INFINITY);
      return v;
    };
    for (int j = 0; j < 8; j++) {
      const char *cmd = commands[pick(2)];
      const i32 prec = precs[pick(5)];
      const bool engine = pick(2) == 0;
      if (j < 6) {
        double a = j == 4 ? -INFINITY : near_double(), b = j == 5 ? INFINITY : near_double();
        if (j == 3) a = any_double();
        if (j == 2) b = any_double();
        if (a > b) std::swap(a, b);
        cases.push_back(double_case(P, a, b, cmd, prec, engine, Q));
        continue;
      }
      /* dyadic ends m/2^e within a unit of 2^-e of roots */
      SearchCase c = double_case(P, 0, 0, cmd, prec, engine, Q);
      c.doubles = false;
      std::string ends[2];
      i32 exps[2];
      for (int s = 0; s < 2; s++) {
        const i32 e = std::vector<i32>{10, 53, 120}[pick(3)];
        mpfr_t x;
        mpfr_init2(x, 400);
        if (roots.empty())
          mpfr_set_si(x, (long)pick(9) - 4, MPFR_RNDN);
        else
          mpfr_set_str(x, roots[pick(roots.size())].c_str(), 10, MPFR_RNDN);
        mpfr_mul_2si(x, x, e, MPFR_RNDN);
        mpz_t m;
        mpz_init(m);
        mpfr_get_z(m, x, MPFR_RNDF);
        mpz_add_ui(m, m, pick(3));
        mpz_sub_ui(m, m, 1);
        ends[s] = qk_str(m);
        exps[s] = e;
        mpz_clear(m);
        mpfr_clear(x);
      }
      /* in increasing order */
      mpq_t qa, qb;
      mpq_inits(qa, qb, NULL);
      mpq_set_str(qa, ends[0].c_str(), 10);
      mpq_set_str(qb, ends[1].c_str(), 10);
      mpq_div_2exp(qa, qa, exps[0]);
      mpq_div_2exp(qb, qb, exps[1]);
      const int lo = mpq_cmp(qa, qb) <= 0 ? 0 : 1;
      mpq_clears(qa, qb, NULL);
      c.ma = ends[lo];
      c.ea = exps[lo];
      c.mb = ends[1 - lo];
      c.eb = exps[1 - lo];
      c.range = c.ma + "/2^" + std::to_string(c.ea) + "," + c.mb + "/2^" + std::to_string(c.eb);
      cases.push_back(c);
    }
  }
  expect_searches_answer(cases, 50);
}

/* An end within 2^-E of a root, on every interval command and both
 * roads: the root's record keeps about the bits its isolation needs, not
 * the end's E-bit mantissa, which every later step would carry (the
 * box's other end shows it); the box of the root lies inside the
 * interval and holds it (opposite exact signs at its ends), and a RUR
 * coordinate's box (x = T here) holds its value. */
TEST_F(HostIntervals, LongEndsNearARootKeepTheRecordsBits) {
  const i32 inf = QK_IMPORT_INFINITE_EXP;
  const std::vector<long> P = {-2, 0, 1};
  const u32 E = 3000;
  /* the ends a/2^ea, b/2^eb: 1 for 1, 2 for floor(sqrt(2) 2^E), 3 for
   * that plus 1 (made after each reset: GMP's numbers live on the
   * kernel's heap) */
  const struct {
    int a;
    i32 ea;
    int b;
    i32 eb;
  } ranges[] = {{2, (i32)E, 1, inf}, {1, 0, 3, (i32)E}, {2, (i32)E, 3, (i32)E}};
  auto end_of = [&](mpz_ptr z, int which) {
    if (which == 1) {
      mpz_set_ui(z, 1);
      return;
    }
    mpz_set_ui(z, 2);
    mpz_mul_2exp(z, z, 2 * E);
    mpz_sqrt(z, z);
    if (which == 3) mpz_add_ui(z, z, 1);
  };
  for (const char *cmd : {"UISOLEI", "UREFINEI", "RISOLEI", "RREFINEI"})
    for (i32 precisol : {62, 300})
      for (const auto &r : ranges) {
        SCOPED_TRACE(std::string(cmd) + " at " + std::to_string(precisol) + ", ends of exponents " +
                     std::to_string(r.ea) + ", " + std::to_string(r.eb));
        qk_reset_all();
        set_qk_verbose(0);
        if (precisol >= 256) qk3_enable();
        set_qk_precisol(precisol);
        load(cmd, P);
        bz_t a, b;
        mpz_init(&a);
        mpz_init(&b);
        end_of(&a, r.a);
        end_of(&b, r.b);
        qk_import_todo_interv_u_rn_bz(&a, r.ea, &b, r.eb);
        qk_run_algo(cmd);
        qk3_disable();
        ASSERT_STREQ(qk_get_error(), "OK");
        list_vect_ibfr *T = qk_get_default_sols_eqs_u();
        ASSERT_EQ(T->count, 1u);
        const ibfr_t *B = &T->head->elt->elts[0];
        EXPECT_EQ(sign_at(P, &B->left), -1);
        EXPECT_EQ(sign_at(P, &B->right), 1);
        mpfr_t end;
        mpfr_init2(end, E + 64);
        if (r.ea != inf) {
          end_of(&a, r.a);
          mpfr_set_z_2exp(end, &a, -r.ea, MPFR_RNDN);
          EXPECT_GE(mpfr_cmp(&B->left, end), 0) << "the box starts below the interval";
        }
        if (r.eb != inf) {
          end_of(&b, r.b);
          mpfr_set_z_2exp(end, &b, -r.eb, MPFR_RNDN);
          EXPECT_LE(mpfr_cmp(&B->right, end), 0) << "the box ends above the interval";
        }
        mpfr_clear(end);
        /* the box's end away from a long end: the record's bits */
        if (r.ea == inf || r.eb == inf || r.ea == 0 || r.eb == 0) {
          const bool right_short = r.eb == inf || r.eb == 0;
          EXPECT_LT(mpfr_get_prec(right_short ? &B->right : &B->left), 1000) << "the box kept a long end";
        }
        if (cmd[0] == 'R') {
          list_vect_ibfr *X = qk_get_default_sols_eqs();
          ASSERT_EQ(X->count, 1u);
          const ibfr_t *C = &X->head->elt->elts[0];
          EXPECT_EQ(sign_at(P, &C->left), -1) << "the coordinate's box misses sqrt(2)";
          EXPECT_EQ(sign_at(P, &C->right), 1) << "the coordinate's box misses sqrt(2)";
        }
      }
}

}  // namespace

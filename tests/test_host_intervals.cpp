/* Intervals through the host's imports: the same refusals at every
 * import of an interval, the destination kept; one search interval seen
 * through both getters; and search intervals whose ends carry huge
 * exponents, answered as the interval cut to the roots, in little
 * memory. */
#include <gtest/gtest.h>
#include <float.h>
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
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

ibfr_t *interval(mpfr_prec_t p, const char *lo, const char *hi) {
  ibfr_t *I = qk_export_new_mpfi();
  mpfi_set_prec(I, p);
  mpfr_set_str(&I->left, lo, 10, MPFR_RNDD);
  mpfr_set_str(&I->right, hi, 10, MPFR_RNDU);
  return I;
}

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

}  // namespace

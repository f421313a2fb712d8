/* Power products, the pp ring and its orders, the upp ring, t_pp. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "algebra/pp.h"
#include "algebra/t_pp.h"
#include "algebra/upp.h"
#include "runtime/qkgc.h"
#include "runtime/qkout.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

namespace {

/* Everything written to QK_STDERR while it lives. */
struct Capture {
  char *buf = nullptr;
  size_t size = 0;
  FILE *f;
  FILE *saved;
  // QK_STDERR is swapped for a memory stream and the old stream is kept, so the destructor can
  // restore it. Captures therefore have to end in the reverse order of their creation.
  Capture() : f(open_memstream(&buf, &size)), saved(QK_STDERR) { QK_STDERR = f; }
  std::string text() {
    // open_memstream updates buf and size only on fflush or fclose, so text() flushes before
    // copying.
    fflush(f);
    return std::string(buf, size);
  }
  ~Capture() {
    // The old stream comes back before the memory stream closes, so nothing is written to a closed
    // FILE. buf is freed only after fclose has finalised it.
    QK_STDERR = saved;
    fclose(f);
    free(buf);
  }
};

template <class Printer, class... A> std::string printed(Printer print, A... a) {
  // The FILE goes last, after the forwarded arguments, to match printers shaped like pp_out(p, f).
  return written_by([&](FILE *f) { print(a..., f); });
}

// This replaces the default pp ring. A block of 0 leaves the block that pp_ring_init_set chose,
// which is nvars according to FieldsFollowTheOrder.
void ring(std::vector<const char *> names, i32 order, u32 block = 0) {
  pp_ring_init_set(const_cast<char **>(names.data()), (u32)names.size(), order);
  if (block) pp_ring_set_block(block);
}

/* A product of factors "x^2*y"; "1" is the empty product. */
pp read_pp(const std::string &s) {
  pp p;
  pp_init(&p);
  // "1" returns the fresh power product without reading anything, because pp_read_buff refuses
  // input that does not start with a variable name.
  if (s == "1") return p;
  QkTextIn t(s);
  // At least one factor is read, and the loop goes on only while a '*' separator is consumed. Each
  // pp_read_buff sets the exponent of the variable it names rather than multiplying, so "x^2*x"
  // would give x.
  do EXPECT_EQ(pp_read_buff(&t.buf, &p), 1) << s;
  while (read_sep_in_buff(&t.buf, '*'));
  return p;
}

std::string text_of(pp p) { return printed(pp_out, &p); }

// len words make up the whole power product: the nvars exponents followed by ndeg degree slots.
std::vector<u32> words(pp p) { return std::vector<u32>(p, p + default_pp_ring.len); }

/* Each degree slot holds the sum of its block. */
::testing::AssertionResult slots_right(pp p) {
  const pp_ring &r = default_pp_ring;
  u32 first = 0, second = 0;
  // Variables below r.block count toward the first block and the rest toward the second. The first
  // sum is kept in the last word and the second sum in the word before it. For example, with
  // (t,x,y), block 1 and t^2*x*y^3, p[4] holds 2 and p[3] holds 4.
  for (u32 i = 0; i < r.nvars; i++) (i < r.block ? first : second) += p[i];
  if (r.ndeg >= 1 && p[r.len - 1] != first)
    return ::testing::AssertionFailure() << "first slot " << p[r.len - 1] << " != " << first;
  if (r.ndeg == 2 && p[r.len - 2] != second)
    return ::testing::AssertionFailure() << "second slot " << p[r.len - 2] << " != " << second;
  return ::testing::AssertionSuccess();
}

pp random_pp(std::mt19937 &g, u32 maxexp) {
  pp p;
  pp_init(&p);
  // Each exponent is drawn from 0..maxexp and set through pp_setdeg, which keeps the slots right.
  for (u32 v = 0; v < default_pp_ring.nvars; v++) pp_setdeg(&p, v, g() % (maxexp + 1));
  return p;
}

std::vector<std::string> var_names(u32 n) {
  std::vector<std::string> v;
  for (u32 i = 0; i < n; i++) v.push_back("x" + std::to_string(i + 1));
  return v;
}

void ring_n(u32 n, i32 order, u32 block = 0) {
  std::vector<std::string> names = var_names(n);
  std::vector<const char *> c;
  for (auto &s : names) c.push_back(s.c_str());
  // names owns the strings only until this function returns, which is enough because the ring
  // copies them, as NamesAreCopiesOwnedByTheRing shows.
  ring(c, order, block);
}

/* ---------------------------------------------------------------- orders */

std::string sorted_chain(std::vector<std::string> texts) {
  std::vector<pp> v;
  for (auto &t : texts) v.push_back(read_pp(t));
  // The comparator sorts greatest first, and the result is joined with ">".
  std::sort(v.begin(), v.end(), [](pp a, pp b) { return pp_cmp(&a, &b) > 0; });
  std::string s;
  for (pp p : v) s += (s.empty() ? "" : ">") + text_of(p);
  return s;
}

TEST(PpOrder, DegreeTwoMonomialsOfXYZ) {
  std::vector<std::string> deg2 = {"z^2", "y*z", "x*z", "y^2", "x*y", "x^2"};
  ring({"x", "y", "z"}, PP_ORDER_DRL);
  // DRL compares total degree first and breaks ties on the last variable, where the smaller
  // exponent wins. So xz, with one z, sits below y^2, which has none.
  EXPECT_EQ(sorted_chain(deg2), "x^2>xy>y^2>xz>yz>z^2");
  ring({"x", "y", "z"}, PP_ORDER_LEX);
  // LEX looks at the x exponent first, so xz ranks above y^2 here, unlike under DRL.
  EXPECT_EQ(sorted_chain(deg2), "x^2>xy>xz>y^2>yz>z^2");
  /* One block holding every variable is plain DRL. */
  ring({"x", "y", "z"}, PP_ORDER_DRLDRL);
  EXPECT_EQ(sorted_chain(deg2), "x^2>xy>y^2>xz>yz>z^2");
}

struct OrderCase {
  i32 order;
  std::vector<const char *> vars;
  u32 block;
  const char *a, *b;
  int sign;
};

TEST(PpOrder, ComparesAsTheOrderSays) {
  const OrderCase cases[] = {
      {PP_ORDER_LEX, {"x", "y"}, 0, "x", "y^100", 1},
      {PP_ORDER_LEX, {"x", "y", "z"}, 0, "x*z", "y^5", 1},
      {PP_ORDER_LEX, {"x", "y", "z"}, 0, "y*z^7", "y^2", -1},
      {PP_ORDER_DRL, {"x", "y"}, 0, "y^2", "x", 1},
      {PP_ORDER_DRL, {"x", "y"}, 0, "x*y", "y^2", 1},
      {PP_ORDER_DRL, {"x", "y", "z"}, 0, "x*z", "y^2", -1},
      {PP_ORDER_DRL, {"x", "y", "z"}, 0, "1", "z", -1},
      {PP_ORDER_DRLDRL, {"t", "x", "y"}, 1, "t", "x^9", 1},
      {PP_ORDER_DRLDRL, {"t", "x", "y"}, 1, "t*x^2", "t*y^2", 1},
      {PP_ORDER_DRLDRL, {"t", "x", "y"}, 1, "t*x*y", "t*x^2", -1},
      {PP_ORDER_DRLDRL, {"s", "t", "x", "y"}, 2, "s*y^5", "t^2", -1},
      {PP_ORDER_DRLDRL, {"s", "t", "x", "y"}, 2, "s*t*x", "t^2*y^3", 1},
      {PP_ORDER_DRLDRL, {"s", "t", "x", "y"}, 2, "t*x*y", "t*x^2", -1},
      {PP_ORDER_LEX, {"x", "y"}, 0, "x^3*y", "x^3*y", 0},
      {PP_ORDER_DRL, {"x", "y"}, 0, "x^3*y", "x^3*y", 0},
      {PP_ORDER_DRLDRL, {"t", "x", "y"}, 1, "t*x^3*y", "t*x^3*y", 0},
  };
  for (const OrderCase &c : cases) {
    ring(c.vars, c.order, c.block);
    pp a = read_pp(c.a), b = read_pp(c.b), one = read_pp("1");
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b + ", order " + std::to_string(c.order));
    // Each case is checked both ways round, and the sign must flip.
    EXPECT_EQ(pp_cmp(&a, &b), c.sign);
    EXPECT_EQ(pp_cmp(&b, &a), -c.sign);
    // pp_shift_cmp(a, b, c) compares a with the product b*c. Passing the empty product as either
    // factor must give the same sign as the plain comparison.
    EXPECT_EQ(pp_shift_cmp(&a, &b, &one), c.sign);
    EXPECT_EQ(pp_shift_cmp(&a, &one, &b), c.sign);
  }
}

TEST(PpOrder, ShiftedComparisonAgreesWithTheProduct) {
  struct {
    i32 order;
    u32 n, block;
  } rings[] = {{PP_ORDER_LEX, 4, 0}, {PP_ORDER_DRL, 4, 0}, {PP_ORDER_DRLDRL, 5, 2},
               {PP_ORDER_DRLDRL, 5, 1}, {PP_ORDER_DRLDRL, 3, 3}};
  // A fixed seed makes any failing draw repeat on the next run.
  std::mt19937 g(105);
  for (auto &rg : rings) {
    ring_n(rg.n, rg.order, rg.block);
    for (int k = 0; k < 2000; k++) {
      pp b = random_pp(g, 3), c = random_pp(g, 3), bc;
      pp_init(&bc);
      pp_mul(&bc, &b, &c);
      /* Most draws of a sit at or next to b*c, where the late words decide. */
      pp a;
      // One draw in three is an unrelated a. The others start from b*c, remove one power of a
      // variable when k % 3 == 1, and may add one power of a variable, so a is at most two steps
      // away from b*c.
      if (k % 3 == 0) {
        a = random_pp(g, 6);
      } else {
        pp_init_c(&a, &bc);
        u32 v = g() % rg.n;
        // The a[v] > 0 guard keeps the exponent from dropping below zero.
        if (k % 3 == 1 && a[v] > 0) pp_divvar(&a, v, 1);
        if (g() % 2) pp_mulvar(&a, g() % rg.n, 1);
      }
      // The shifted comparison must agree with comparing against the product computed explicitly.
      ASSERT_EQ(pp_shift_cmp(&a, &b, &c), pp_cmp(&a, &bc))
          << text_of(a) << " vs " << text_of(b) << " * " << text_of(c);
    }
  }
}

/* The orders of Singular: lp, dp and (dp(block), dp(n - block)). */
class PpSingular : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips every test of this fixture when qk_have does not find Singular.
    if (!qk_have("Singular")) GTEST_SKIP() << "Singular not installed";
  }

  /* Singular's terms of the sum of the given power products, greatest
   * first, as exponent vectors. */
  std::vector<std::vector<u32>> singular_sorted(u32 n, const std::string &order,
                                                const std::vector<pp> &pps) {
    std::ostringstream s;
    // The script declares a ring in x(1)..x(n) with the given order and sums the power products
    // with coefficient 1. It then prints leadexp of each term, which Singular lists greatest
    // first, as one comma-separated exponent line per term.
    s << "ring r = 0,(x(1.." << n << "))," << order << ";\npoly f = 0";
    for (pp p : pps) {
      s << "+1";
      for (u32 v = 0; v < n; v++) s << "*x(" << v + 1 << ")^" << p[v];
    }
    s << ";\nint i;\nfor (i = 1; i <= size(f); i++) { string(leadexp(f[i])); }\nquit;\n";
    int rc;
    std::istringstream out(qk_run_script("Singular -q --no-rc --no-warn", s.str(), &rc));
    // An rc of -1 means the script could not be run, in which case the rows below are empty.
    EXPECT_NE(rc, -1) << "Singular could not be run on the script";
    std::vector<std::vector<u32>> rows;
    std::string line;
    while (std::getline(out, line)) {
      std::vector<u32> row;
      std::stringstream ls(line);
      std::string tok;
      while (std::getline(ls, tok, ',')) row.push_back((u32)std::stoul(tok));
      // Blank lines give empty rows, which are skipped so that only exponent vectors remain.
      if (!row.empty()) rows.push_back(row);
    }
    return rows;
  }
};

TEST_F(PpSingular, RandomPowerProductsSortLikeSingular) {
  struct {
    i32 order;
    u32 n, block;
    std::string singular;
  } rings[] = {
      {PP_ORDER_LEX, 3, 0, "lp"},
      {PP_ORDER_LEX, 5, 0, "lp"},
      {PP_ORDER_DRL, 4, 0, "dp"},
      {PP_ORDER_DRL, 6, 0, "dp"},
      {PP_ORDER_DRLDRL, 5, 2, "(dp(2),dp(3))"},
      {PP_ORDER_DRLDRL, 4, 1, "(dp(1),dp(3))"},
      {PP_ORDER_DRLDRL, 4, 3, "(dp(3),dp(1))"},
      {PP_ORDER_DRLDRL, 4, 0, "dp"}, /* block left at nvars */
  };
  std::mt19937 g(1105);
  for (auto &rg : rings) {
    SCOPED_TRACE(rg.singular + " in " + std::to_string(rg.n) + " variables");
    ring_n(rg.n, rg.order, rg.block);
    /* Distinct power products; small exponents make many degree ties. */
    std::vector<pp> v;
    while (v.size() < 60) {
      pp p = random_pp(g, 3);
      // A duplicate would merge into a single Singular term with coefficient 2, which would make
      // the two lists differ in length.
      bool fresh = std::none_of(v.begin(), v.end(), [&](pp q) { return pp_cmp(&p, &q) == 0; });
      if (fresh) v.push_back(p);
    }
    std::sort(v.begin(), v.end(), [](pp a, pp b) { return pp_cmp(&a, &b) > 0; });
    std::vector<std::vector<u32>> ours;
    // Only the first n words, the exponents, are compared, because Singular prints no degree
    // slots.
    for (pp p : v) ours.push_back(std::vector<u32>(p, p + rg.n));
    EXPECT_EQ(ours, singular_sorted(rg.n, rg.singular, v));
  }
}

/* ------------------------------------------------------- degree slots */

TEST(PpSlots, StayRightAfterEveryOperation) {
  struct {
    i32 order;
    u32 n, block;
  } rings[] = {{PP_ORDER_DRL, 4, 0}, {PP_ORDER_DRLDRL, 5, 2}, {PP_ORDER_DRLDRL, 4, 1}};
  std::mt19937 g(7);
  for (auto &rg : rings) {
    ring_n(rg.n, rg.order, rg.block);
    pp p = random_pp(g, 4);
    for (int step = 0; step < 3000; step++) {
      pp q = random_pp(g, 4), r;
      pp_init(&r);
      u32 v = g() % rg.n, e = g() % 5;
      // The twelve operations are applied in turn, and the slots are checked after each one.
      int op = step % 12;
      switch (op) {
      case 0: pp_setdeg(&p, v, e); break;
      case 1: pp_mulvar(&p, v, e); break;
      // min keeps the divisor no larger than the current exponent, so the exponent never goes
      // below zero.
      case 2: pp_divvar(&p, v, std::min(e, p[v])); break;
      case 3: pp_mul(&p, &p, &q); break;
      case 4: pp_dmul(&p, &q); break;
      case 5: pp_gcd(&r, &p, &q); pp_ddiv(&p, &r); break;
      case 6: pp_gcd(&r, &p, &q); pp_div(&p, &p, &r); break;
      // The gcd divides p, so pp_isdiv2 must succeed while writing the quotient into p itself.
      case 7: pp_gcd(&r, &p, &q); ASSERT_EQ(pp_isdiv2(&p, &p, &r), 1); break;
      case 8: pp_lcm(&r, &p, &q); pp_set_c(&p, &r); break;
      case 9: pp_init_c(&p, pp_copy_rep(&q)); break;
      case 10: {
        std::string name = "x" + std::to_string(v + 1) + "^" + std::to_string(e);
        QkTextIn t(name);
        ASSERT_EQ(pp_read_buff(&t.buf, &p), 1);
        // The read sets the exponent of v to e rather than multiplying it in.
        ASSERT_EQ(p[v], e);
        break;
      }
      case 11:
        /* Keep exponents small so that the walk never nears u32 wrap. */
        if (pp_totaldeg(&p) > 40) pp_gcd(&p, pp_copy(&q), pp_copy(&q));
        break;
      }
      ASSERT_TRUE(slots_right(p)) << "after operation " << op << " at step " << step;
    }
  }
}

TEST(PpSlots, RecomputedForANewBlock) {
  ring({"t", "x", "y"}, PP_ORDER_DRLDRL);
  pp p = read_pp("t^2*x*y^3");
  EXPECT_TRUE(slots_right(p));
  // p's slots were made for the default block of 3. After the block changes to 1, only
  // pp_recomp_degs brings them up to date: t alone gives p[4] = 2, and x plus y gives p[3] = 1 + 3
  // = 4.
  pp_ring_set_block(1);
  pp_recomp_degs(&p);
  EXPECT_EQ(p[4], 2u);
  EXPECT_EQ(p[3], 4u);
  EXPECT_TRUE(slots_right(p));
  /* Nothing to recompute without slots. */
  ring({"x", "y"}, PP_ORDER_LEX);
  pp q = read_pp("x^2*y");
  pp_recomp_degs(&q);
  // LEX has no slots, so len is 2 and the words stay as they were.
  EXPECT_EQ(words(q), (std::vector<u32>{2, 1}));
}

/* ---------------------------------------------------- divisibility & co */

TEST(PpArithmetic, DivisibilityAndSupport) {
  // Block 1 places t alone in the first block and x, y, z in the second.
  ring({"t", "x", "y", "z"}, PP_ORDER_DRLDRL, 1);
  pp xy = read_pp("x*y"), y2 = read_pp("y^2"), x2y = read_pp("x^2*y"), q;
  pp_init(&q);
  EXPECT_EQ(pp_isdiv2(&q, &xy, &y2), 0);
  EXPECT_EQ(pp_isdiv(&xy, &y2), 0);
  // pp_isdiv2(q, a, b) returns 1 when b divides a and stores a/b in q, so x^2y / xy gives x.
  EXPECT_EQ(pp_isdiv2(&q, &x2y, &xy), 1);
  EXPECT_EQ(text_of(q), "x");
  EXPECT_TRUE(slots_right(q));
  EXPECT_EQ(pp_isdiv(&x2y, &xy), 1);

  struct {
    const char *p;
    u32 univariate, univunit;
    int scalar;
  } cases[] = {{"1", 4, 4, 1},    {"x*y", 4, 4, 0}, {"y^3", 2, 4, 0},
               {"y", 2, 2, 0},    {"t", 0, 0, 0},   {"z", 3, 3, 0},
               {"t^2*z", 4, 4, 0}};
  for (auto &c : cases) {
    pp p = read_pp(c.p);
    // The expected values show pp_isunivariate giving the index of the only variable present, and
    // 4 (nvars) for the empty product or for more than one variable. pp_isunivunit gives an index
    // only when that exponent is 1, so y^3 gives 4 but y gives 2.
    EXPECT_EQ(pp_isunivariate(&p), c.univariate) << c.p;
    EXPECT_EQ(pp_isunivunit(&p), c.univunit) << c.p;
    EXPECT_EQ(pp_isscalar(&p), c.scalar) << c.p;
  }

  struct {
    const char *a, *b;
    int coprime;
  } pairs[] = {{"x*z", "y*z", 0}, {"t*x", "t", 0}, {"x", "y", 1}, {"1", "x*z", 1}, {"t*y", "x*z", 1}};
  for (auto &c : pairs) {
    pp a = read_pp(c.a), b = read_pp(c.b);
    // 1 means no variable is shared. The empty product is coprime to everything.
    EXPECT_EQ(pp_etrangers(&a, &b), c.coprime) << c.a << ", " << c.b;
  }
}

/* A product whose exponent or block degree passes u32 is refused as an
 * oversized request instead of wrapping; the shifted comparison sees the
 * true product. */
TEST(PpArithmetic, ProductPastU32IsRefused) {
  struct {
    i32 order;
    const char *a, *b;
  } cases[] = {
      {PP_ORDER_LEX, "x^4294967295*y^4294967295", "x"},
      {PP_ORDER_LEX, "y^4294967295", "y"},
      {PP_ORDER_DRL, "x^4294967295", "y"}, /* only the total degree passes */
      {PP_ORDER_DRLDRL, "x^4294967295", "x"},
      {PP_ORDER_DRLDRL, "z^4294967295", "y"}, /* the second block degree */
  };
  for (auto &c : cases) {
    // With block 1 for DRLDRL, x forms the first block. z^4294967295 times y therefore overflows
    // only the second block's degree, even though every exponent still fits.
    ring({"x", "y", "z"}, c.order, c.order == PP_ORDER_DRLDRL ? 1 : 0);
    pp a = read_pp(c.a), b = read_pp(c.b), r;
    pp_init(&r);
    /* a < a*b in every monomial order */
    EXPECT_LT(pp_shift_cmp(&a, &a, &b), 0) << c.a << " * " << c.b;
    // Both the three-operand and the in-place product report the overflow as QK_GC_TOO_LARGE.
    EXPECT_EQ(QK_HEAP_FAILURE_OF(pp_mul(&r, &a, &b)), QK_GC_TOO_LARGE) << c.a << " * " << c.b;
    EXPECT_EQ(QK_HEAP_FAILURE_OF(pp_dmul(&a, &b)), QK_GC_TOO_LARGE) << c.a << " * " << c.b;
  }
  ring({"x", "y"}, PP_ORDER_DRL);
  pp a = read_pp("x^4294967294");
  // x^4294967294 times y^2 would push the total-degree slot to 2^32, so it is refused. That
  // refusal leaves a unchanged, because the next call, times x, reaches exactly 4294967295 and is
  // accepted.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(pp_mulvar(&a, 1, 2)), QK_GC_TOO_LARGE);
  EXPECT_EQ(QK_HEAP_FAILURE_OF(pp_mulvar(&a, 0, 1)), 0);
  EXPECT_EQ(text_of(a), "x^4294967295");
  EXPECT_TRUE(slots_right(a));
}

TEST(PpArithmetic, GcdAndLcmMatchTheirDefinitions) {
  ring_n(4, PP_ORDER_DRLDRL, 2);
  std::mt19937 g(11);
  for (int k = 0; k < 500; k++) {
    pp a = random_pp(g, 5), b = random_pp(g, 5), gd, lc, ab, gl;
    pp_init(&gd);
    pp_init(&lc);
    pp_init(&ab);
    pp_init(&gl);
    pp_gcd(&gd, &a, &b);
    pp_lcm(&lc, &a, &b);
    ASSERT_TRUE(pp_isdiv(&a, &gd) && pp_isdiv(&b, &gd));
    ASSERT_TRUE(pp_isdiv(&lc, &a) && pp_isdiv(&lc, &b));
    pp_mul(&ab, &a, &b);
    pp_mul(&gl, &gd, &lc);
    // gcd times lcm must equal a*b word for word, degree slots included. Dividing a*b by the gcd
    // must then give the lcm.
    ASSERT_EQ(words(gl), words(ab));
    pp_div(&ab, &ab, &gd);
    ASSERT_EQ(words(ab), words(lc));
    ASSERT_EQ(pp_totaldeg(&a) + pp_totaldeg(&b), pp_totaldeg(&gd) + pp_totaldeg(&lc));
  }
}

/* ---------------------------------------------------------- text forms */

TEST(PpText, PrintedForms) {
  ring({"x", "y", "z"}, PP_ORDER_DRL);
  pp p = read_pp("x^2*y"), one = read_pp("1"), z = read_pp("z^10");
  EXPECT_EQ(printed(pp_out, &p), "x^2y");
  // pp_out2 writes a '*' before each factor, so its output can follow a coefficient. The empty
  // product prints nothing in either form.
  EXPECT_EQ(printed(pp_out2, &p), "*x^2*y");
  EXPECT_EQ(printed(pp_out, &one), "");
  EXPECT_EQ(printed(pp_out2, &one), "");
  EXPECT_EQ(printed(pp_out2, &z), "*z^10");
}

TEST(PpText, StarredFormReadsBack) {
  ring_n(5, PP_ORDER_DRLDRL, 2);
  std::mt19937 g(3);
  for (int k = 0; k < 300; k++) {
    pp p = random_pp(g, 12);
    // The empty product prints an empty string, which has no leading '*' to strip with substr(1).
    if (pp_isscalar(&p)) continue;
    std::string s = printed(pp_out2, &p);
    pp q = read_pp(s.substr(1));
    ASSERT_EQ(words(q), words(p)) << s;
  }
}

struct ReadCase {
  i32 order;
  const char *start; /* what p holds before the read */
  const char *text;
  int ok;
  const char *result; /* pp_out of p afterwards */
  const char *message;
};

TEST(PpText, ReadsOneFactor) {
  // Reading a factor changes only the variable it names: x^0 clears x from x^5*y. Under DRL,
  // adding y to x^4294967295 would push the total-degree slot past u32, so the read is refused
  // with "1" named as the power and p is kept. Replacing x^4294967295 with x^7 lowers the total
  // and is accepted.
  const ReadCase cases[] = {
      {PP_ORDER_DRL, "1", "x", 1, "x", ""},
      {PP_ORDER_DRL, "1", "x^ 3", 1, "x^3", ""},
      {PP_ORDER_DRL, "1", "y^0007", 1, "y^7", ""},
      {PP_ORDER_DRL, "x^5*y", "x^2", 1, "x^2y", ""},
      {PP_ORDER_DRL, "x^5*y", "x^0", 1, "y", ""},
      {PP_ORDER_DRL, "1", "x^,", 0, "", "\n  is not a suitable power \n"},
      {PP_ORDER_DRL, "1", "x^", 0, "", "\n  is not a suitable power \n"},
      {PP_ORDER_DRL, "1", "w^2", 0, "", "\n variable w is not in pp ring \n"},
      {PP_ORDER_DRL, "1", ",x", 0, "", ""},
      {PP_ORDER_DRL, "1", "", 0, "", ""},
      /* Exponents that a u32 cannot hold are refused, not wrapped. */
      {PP_ORDER_DRL, "1", "x^99999999999", 0, "", "\n 99999999999 is not a suitable power \n"},
      {PP_ORDER_LEX, "1", "x^4294967296", 0, "", "\n 4294967296 is not a suitable power \n"},
      {PP_ORDER_LEX, "1", "x^4294967295", 1, "x^4294967295", ""},
      {PP_ORDER_LEX, "x^4294967295", "y", 1, "x^4294967295y", ""},
      /* So is a block degree that would wrap. */
      {PP_ORDER_DRL, "x^4294967295", "y", 0, "x^4294967295", "\n 1 is not a suitable power \n"},
      {PP_ORDER_DRL, "x^4294967295", "x^7", 1, "x^7", ""},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' on " + c.start);
    ring({"x", "y"}, c.order);
    pp p = read_pp(c.start);
    // err is created after read_pp(c.start), so it captures only the messages of the read under
    // test.
    Capture err;
    QkTextIn t(c.text);
    EXPECT_EQ(pp_read_buff(&t.buf, &p), c.ok);
    EXPECT_EQ(text_of(p), c.result);
    EXPECT_EQ(err.text(), c.message);
    EXPECT_TRUE(slots_right(p));
  }
}

TEST(PpText, MissingReaderSaysSo) {
  ring({"x"}, PP_ORDER_LEX);
  pp p = read_pp("x");
  t_pp t;
  t_pp_init(&t);
  Capture err;
  pp_in(&p, stdin);
  upp_in(3, stdin);
  t_pp_in(&t, stdin);
  // Each stream reader prints a not-implemented line to QK_STDERR.
  EXPECT_EQ(err.text(),
            "Fata Error (QK) : function pp_in(pp_ref a,FILE * f) not implemented\n"
            "Fata Error (QK) : function upp_in(upp_ref a,FILE * f) not implemented\n"
            "Fata Error (QK) : function t_pp_in(t_pp_ref a,FILE * f) not implemented\n");
}

/* ------------------------------------------------------------------ ring */

TEST(PpRing, FieldsFollowTheOrder) {
  struct {
    i32 order;
    u32 len, ndeg;
    pp_cmp_fn cmp;
    pp_cmp_shift_fn shift;
  } cases[] = {{PP_ORDER_LEX, 3, 0, pp_lex_cmp, pp_lex_cmp_shift},
               {PP_ORDER_DRL, 4, 1, pp_drl_cmp, pp_drl_cmp_shift},
               {PP_ORDER_DRLDRL, 5, 2, pp_drldrl_cmp, pp_drldrl_cmp_shift}};
  for (auto &c : cases) {
    ring({"a", "b", "c"}, c.order);
    const pp_ring &r = default_pp_ring;
    EXPECT_EQ(r.order, c.order);
    EXPECT_EQ(r.nvars, 3u);
    EXPECT_EQ(r.len, c.len);
    EXPECT_EQ(r.ndeg, c.ndeg);
    // Without pp_ring_set_block, the block covers all three variables, and len is nvars plus ndeg.
    EXPECT_EQ(r.block, 3u);
    EXPECT_EQ(r.cmp, c.cmp);
    EXPECT_EQ(r.cmp_shift, c.shift);
    EXPECT_STREQ(r.vars[2], "c");
  }
}

TEST(PpRing, NamesAreCopiesOwnedByTheRing) {
  char x[] = "x", y[] = "y";
  char *names[] = {x, y};
  pp_ring_init_set(names, 2, PP_ORDER_DRL);
  // Changing the caller's buffer does not reach the ring, because the ring holds its own copies.
  x[0] = 'q';
  EXPECT_STREQ(default_pp_ring.vars[0], "x");
  /* A ring remade from its own names. */
  pp_ring_init_set(default_pp_ring.vars, 2, PP_ORDER_LEX);
  EXPECT_STREQ(default_pp_ring.vars[1], "y");
  pp_ring copy;
  pp_ring_init_c(&copy, &default_pp_ring);
  // The copy is deep: both the pointer array and each string are new.
  EXPECT_NE(copy.vars, default_pp_ring.vars);
  EXPECT_NE(copy.vars[0], default_pp_ring.vars[0]);
  EXPECT_STREQ(copy.vars[0], "x");
  EXPECT_EQ(copy.len, 2u);
  EXPECT_EQ(copy.cmp, pp_lex_cmp);
}

TEST(PpRingDeathTest, UnknownOrderIsFatal) {
  char x[] = "x";
  char *names[] = {x};
  // Orders 3 and -1 are not among the three orders the ring accepts.
  EXPECT_DEATH(pp_ring_init_set(names, 1, 3), "Fatal Error \\(QK\\) : Unknown order !");
  EXPECT_DEATH(pp_ring_init_set_novars(1, -1), "Unknown order !");
}

TEST(PpRingDeathTest, NameArrayTooLargeForMemoryIsRefused) {
  /* 2^29 + 1 pointers: 8 bytes more than 4 GiB, 8 bytes in 32 bits. */
  EXPECT_DEATH(pp_ring_init_set_novars(0x20000001u, PP_ORDER_LEX), "QKGC abort \\(9\\)");
}

/* Fills the start of a fresh scope with pointers into it, then releases
 * it, so that a block made next in the same place finds stale, non-null
 * words there (poisoned ones in the poisoning build). */
void leave_stale_pointers() {
  mark_heap(qk_default_heap);
  // Nothing here is registered as a root, so the collection frees all 65 blocks, and unmark_heap
  // closes the scope.
  char **t = (char **)qk_alloc(64 * sizeof(char *), qk_default_heap);
  for (int i = 0; i < 64; i++) t[i] = (char *)qk_alloc(16, qk_default_heap);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

TEST(PpRing, UnnamedVariablesStartNullAndSurviveCollection) {
  leave_stale_pointers();
  mark_heap(qk_default_heap);
  pp_ring_init_set_novars(40, PP_ORDER_DRLDRL);
  // The name array must be set to null explicitly, because the memory it reuses still holds the
  // stale pointers left by leave_stale_pointers.
  for (u32 i = 0; i < 40; i++) ASSERT_EQ(default_pp_ring.vars[i], nullptr) << i;
  pp_ring_set_var(0, "u");
  pp_ring_set_var(39, "v");
  pp_ring_set_block(1);
  pp p;
  pp_init(&p);
  pp_setdeg(&p, 39, 4);
  // Rooting the ring and p keeps the name array and the exponent words. The null entries between
  // the two names have to come through the collection still null.
  pp_ring_set_root(&default_pp_ring);
  pp_set_root(&p);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  EXPECT_STREQ(default_pp_ring.vars[0], "u");
  EXPECT_STREQ(default_pp_ring.vars[39], "v");
  for (u32 i = 1; i < 39; i++) EXPECT_EQ(default_pp_ring.vars[i], nullptr) << i;
  EXPECT_EQ(p[39], 4u);
  EXPECT_TRUE(slots_right(p));
}

TEST(PpRing, RingAndPowerProductsSurviveCollection) {
  mark_heap(qk_default_heap);
  // This unrooted block lies below the survivors. The collection frees it and moves the survivors,
  // which the vars pointer check at the end confirms.
  qk_alloc(5000, qk_default_heap); /* garbage below, so the survivors move */
  ring({"alpha", "beta", "gamma"}, PP_ORDER_DRLDRL, 2);
  pp p = read_pp("alpha^3*gamma^2");
  pp *h = pp_copy_rep(&p);
  pp q;
  // q is never rooted, so its words are collected.
  pp_init(&q); /* made, then dropped: must not come back */
  pp_ring_set_root(&default_pp_ring);
  pp_set_root(&p);
  // Registering the variable h keeps the block it points to and updates h when that block moves.
  // pp_set_root(h) then keeps the exponent words that the block refers to.
  set_object(qk_default_heap, &h, sizeof(pp), 0);
  pp_set_root(h);
  char **before = default_pp_ring.vars;
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  EXPECT_NE(default_pp_ring.vars, before);
  EXPECT_EQ(text_of(p), "alpha^3gamma^2");
  EXPECT_EQ(text_of(*h), "alpha^3gamma^2");
  EXPECT_TRUE(slots_right(p));
  EXPECT_TRUE(slots_right(*h));
  pp r = read_pp("beta*gamma");
  // With block 2, alpha^3gamma^2 has first-block degree 3 against beta*gamma's 1, so p is greater.
  // This also shows the ring's comparison still works after the move.
  EXPECT_EQ(pp_cmp(&p, &r), 1);
}

struct VarsCase {
  const char *text;
  int ok;
  std::vector<std::string> names;
  const char *message;
};

std::vector<std::string> names_of(char **t, u32 n) {
  std::vector<std::string> v;
  for (u32 i = 0; i < n; i++) v.push_back(t[i]);
  return v;
}

TEST(PpRing, ReadsAVariableList) {
  const VarsCase cases[] = {
      {"[x,y,z]", 1, {"x", "y", "z"}, ""},
      {"[ x1 , y_2 ]", 1, {"x1", "y_2"}, ""},
      {"[t,u,t]", 1, {"t", "u"}, "\n twice the same variable in list \n"},
      {"[x,,y]", 1, {"x", "y"}, "\n parse error while reading a variable \n"},
      {"[]", 1, {}, ""},
      {"x,y", 0, {}, ""},
      {"[x;y]", 0, {"x"}, "\n parse error while reading a variable list \n"},
      {"[x,y", 0, {"x", "y"}, "\n parse error while reading a variable list \n"},
  };
  // The cases share one default ring. A failed read keeps the names read before the error, and
  // "x,y" shows the empty ring that "[]" left behind.
  for (const VarsCase &c : cases) {
    SCOPED_TRACE(c.text);
    Capture err;
    QkTextIn t(c.text);
    EXPECT_EQ(pp_ring_read_vars_buff(&t.buf), c.ok);
    EXPECT_EQ(names_of(default_pp_ring.vars, default_pp_ring.nvars), c.names);
    EXPECT_EQ(err.text(), c.message);
  }
}

std::string list_of(u32 n) {
  std::string s = "[";
  // list_of(n) gives "[v0,...,v(n-1)]".
  for (u32 i = 0; i < n; i++) s += (i ? ",v" : "v") + std::to_string(i);
  return s + "]";
}

TEST(PpRing, RefusesMoreNamesThanTheListHolds) {
  {
    QkTextIn t(list_of(1000));
    EXPECT_EQ(pp_ring_read_vars_buff(&t.buf), 1);
    EXPECT_EQ(default_pp_ring.nvars, 1000u);
    EXPECT_STREQ(default_pp_ring.vars[999], "v999");
  }
  Capture err;
  QkTextIn t(list_of(1001));
  // 1000 names is the limit. A list of 1001 is refused with a message, and the ring keeps the 1000
  // names it had from the read above.
  EXPECT_EQ(pp_ring_read_vars_buff(&t.buf), 0);
  EXPECT_EQ(default_pp_ring.nvars, 1000u);
  EXPECT_STREQ(default_pp_ring.vars[999], "v999");
  EXPECT_EQ(err.text(), "\n too many variables in list (at most 1000) \n");
}

/* ------------------------------------------------------------------- upp */

TEST(Upp, ResetMakesTheRingT) {
  ASSERT_EQ(default_upp_ring.count, 1u);
  EXPECT_STREQ(default_upp_ring.names[0], "T");
}

TEST(Upp, PrintedForms) {
  struct {
    upp e;
    const char *out, *out2;
  } cases[] = {{0, "", ""}, {1, "T", "*T"}, {5, "T^5", "*T^5"}, {4294967295u, "T^4294967295", "*T^4294967295"}};
  for (auto &c : cases) {
    EXPECT_EQ(printed(upp_out, c.e), c.out);
    EXPECT_EQ(printed(upp_out2, c.e), c.out2);
  }
}

TEST(Upp, ReadsTheVariableWithItsPower) {
  struct {
    const char *text;
    int ok;
    upp e;
    const char *message;
  } cases[] = {
      {"T", 1, 1, ""},
      {"T^12", 1, 12, ""},
      {"T ^ 3", 1, 3, ""},
      {"T^0", 1, 0, ""},
      {"X", 0, 77, "\n variable X is not in upp ring \n"},
      {"T^,", 0, 77, "\n  is not a suitable power \n"},
      {"T^99999999999", 0, 77, "\n 99999999999 is not a suitable power \n"},
      {"T^4294967295", 1, 4294967295u, ""},
      {"1", 0, 77, ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    Capture err;
    QkTextIn t(c.text);
    // e starts at 77 so that each failed read can be seen leaving it unchanged. A leading digit
    // fails with no message.
    upp e = 77;
    EXPECT_EQ(upp_read_buff(&t.buf, &e), c.ok);
    EXPECT_EQ(e, c.e);
    EXPECT_EQ(err.text(), c.message);
  }
}

TEST(Upp, ReadsAVariableList) {
  // The upp reader differs from the pp one here: "[]" gives a message but still returns 1, and
  // "[s;u]" fails silently, keeping s.
  const VarsCase cases[] = {
      {"[t,u,t]", 1, {"t", "u"}, "\n twice the same variable in list \n"},
      {"[s]", 1, {"s"}, ""},
      {"[s,,u]", 1, {"s", "u"}, "\n parse error while reading a variable \n"},
      {"[]", 1, {}, "\n parse error while reading a variable list \n"},
      {"[s;u]", 0, {"s"}, ""},
      {"s", 0, {}, ""},
  };
  for (const VarsCase &c : cases) {
    SCOPED_TRACE(c.text);
    Capture err;
    QkTextIn t(c.text);
    EXPECT_EQ(upp_ring_read_vars_buff(&t.buf), c.ok);
    EXPECT_EQ(names_of(default_upp_ring.names, default_upp_ring.count), c.names);
    EXPECT_EQ(err.text(), c.message);
  }
}

TEST(Upp, RefusesMoreNamesThanTheListHolds) {
  {
    QkTextIn t(list_of(100));
    EXPECT_EQ(upp_ring_read_vars_buff(&t.buf), 1);
    EXPECT_EQ(default_upp_ring.count, 100u);
  }
  Capture err;
  QkTextIn t(list_of(101));
  // The upp limit is 100 names. A list of 101 is refused, leaving the previous 100 in place.
  EXPECT_EQ(upp_ring_read_vars_buff(&t.buf), 0);
  EXPECT_EQ(default_upp_ring.count, 100u);
  EXPECT_STREQ(default_upp_ring.names[99], "v99");
  EXPECT_EQ(err.text(), "\n too many variables in list (at most 100) \n");
}

TEST(Upp, RingSurvivesCollection) {
  mark_heap(qk_default_heap);
  qk_alloc(3000, qk_default_heap);
  char name[] = "Zeta";
  char *n = name;
  upp_ring_init_set(&n);
  // The ring copied "Zeta", so changing the local buffer has no effect on it.
  name[0] = 'X';
  u32 *e = upp_copy_rep(9);
  upp_ring_set_root(&default_upp_ring);
  // upp_copy_rep returns a heap u32. Registering e keeps that block and makes e follow it when it
  // moves.
  set_object(qk_default_heap, &e, sizeof(u32), 0);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  EXPECT_EQ(printed(upp_out, *e), "Zeta^9");
  upp_ring copy;
  upp_ring_init_c(&copy, &default_upp_ring);
  EXPECT_STREQ(copy.names[0], "Zeta");
  // The ring copy owns a separate string.
  EXPECT_NE(copy.names[0], default_upp_ring.names[0]);
}

/* ------------------------------------------------------------------ t_pp */

TEST(TPp, FullTextIsOneBracketedGroup) {
  ring({"x", "y"}, PP_ORDER_DRL);
  pp p = read_pp("x^2*y");
  t_pp t;
  t_pp_init_pp(&t, &p);
  // t_pp_init_pp starts the three counters at zero.
  EXPECT_EQ(t.index + t.variable + t.predecessor, 0u);
  t.index = 4;
  t.variable = 1;
  t.predecessor = 2;
  // The full form is index, variable, predecessor, and then pp_out of the power, all in one
  // bracket. An empty power leaves nothing after the last comma.
  EXPECT_EQ(printed(t_pp_fullout, &t), "[4,1,2,x^2y]");
  t_pp z;
  t_pp_init(&z);
  EXPECT_EQ(printed(t_pp_fullout, &z), "[0,0,0,]");
}

TEST(TPp, CopiesShareNothing) {
  ring({"x", "y"}, PP_ORDER_DRL);
  pp p = read_pp("x*y");
  t_pp t;
  t_pp_init_pp(&t, &p);
  // Changing p after t_pp_init_pp does not change t's power.
  pp_mulvar(&p, 0, 1); /* the record holds its own copy of p */
  t.index = 7;
  t.variable = 0;
  t.predecessor = 3;
  t_pp *c = t_pp_copy_rep(&t);
  // power is reached through a pointer. This change affects t but not its copy c.
  pp_mulvar(t.power, 1, 5);
  EXPECT_EQ(printed(t_pp_fullout, c), "[7,0,3,xy]");
  EXPECT_EQ(printed(t_pp_fullout, &t), "[7,0,3,xy^6]");
  EXPECT_TRUE(slots_right(*c->power));
  t_pp d;
  t_pp_init_c(&d, t_pp_copy(c));
  EXPECT_EQ(printed(t_pp_fullout, &d), "[7,0,3,xy]");
}

TEST(TPp, SurvivesCollection) {
  ring({"x", "y", "z"}, PP_ORDER_DRLDRL, 1);
  mark_heap(qk_default_heap);
  qk_alloc(4000, qk_default_heap);
  pp p = read_pp("x*z^3");
  t_pp *t = (t_pp *)qk_alloc(sizeof(t_pp), qk_default_heap);
  t_pp_init_pp(t, &p);
  t->index = 12;
  t->variable = 2;
  t->predecessor = 5;
  t_pp s;
  t_pp_init_c(&s, t);
  // t points into the scope and s is a stack copy whose power lives on the heap. Both records and
  // their powers are rooted so that all of them come through the collection.
  set_object(qk_default_heap, &t, sizeof(t_pp), 0);
  t_pp_set_root(t);
  t_pp_set_root(&s);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  EXPECT_EQ(printed(t_pp_fullout, t), "[12,2,5,xz^3]");
  EXPECT_EQ(printed(t_pp_fullout, &s), "[12,2,5,xz^3]");
  EXPECT_TRUE(slots_right(*t->power));
  EXPECT_EQ(pp_cmp(t->power, s.power), 0);
}

} // namespace

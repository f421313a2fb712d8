/* Dense matrices over every domain: text forms, reading with the
 * dimensions, row exchange, the block operations of each instance against
 * exact integer arithmetic, products against PARI/GP, survival of
 * collections whole and by block. */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "algebra_test_util.h"

namespace {

// A is a matrix interface and A::M its matrix type; the matrix's printed form is captured as a
// string.
template <class A>
std::string mtext(const typename A::M *m) {
  return written_by([&](FILE *f) { A::out(m, f); });
}

// The column count comes from the first row, so every row must be that long; an empty list gives a
// 0 by 0 matrix.
mat_bz bz_mat(std::vector<std::vector<long>> rows) {
  mat_bz m;
  mat_bz_init_d(&m, (u32)rows.size(), rows.empty() ? 0 : (u32)rows[0].size());
  for (u32 i = 0; i < m.nrows; i++)
    for (u32 j = 0; j < m.ncols; j++) mpz_set_si(&m.rows[i].elts[j], rows[i][j]);
  return m;
}

// SetUp opens an mlzp ring of three primes from the start of the table; TearDown puts back the lzp
// prime because several tests change it with set_prime_raw.
class MatTest : public QkNumericTest {
 protected:
  void SetUp() override {
    QkNumericTest::SetUp();
    lmzp_init_ring(3, 0);
  }
  void TearDown() override {
    set_prime_raw(2147483629u);
    QkNumericTest::TearDown();
  }
};

TEST_F(MatTest, PrintsOneRowALine) {
  mat_bz m = bz_mat({{1, 2}, {3, 4}});
  // Rows are joined by ",\n" inside one pair of outer brackets; a matrix with no rows prints "[]".
  EXPECT_EQ(mtext<mapi_bz>(&m), "[\n[1,2],\n[3,4]]");
  mat_bz e;
  mat_bz_init(&e);
  EXPECT_EQ(mtext<mapi_bz>(&e), "[]");
  // A 0 by 3 matrix still gets a row array and keeps its column count, yet prints like the empty
  // one.
  mat_bz_init_d(&e, 0, 3);
  EXPECT_EQ(e.ncols, 3u);
  EXPECT_EQ(e.nrows, 0u);
  EXPECT_NE((void *)e.rows, nullptr);
  EXPECT_EQ(mtext<mapi_bz>(&e), "[]");

  mat_mlzp r;
  mlzp one;
  mlzp_init_i(&one, 1);
  // Under the three-prime ring each entry prints as its bracketed residue array.
  mat_mlzp_init_d_mlzp(&r, 1, 2, &one);
  EXPECT_EQ(mtext<mapi_mlzp>(&r), "[\n[[1,1,1],[1,1,1]]]");
  EXPECT_NE(r.rows[0].elts[0], one);  // every entry its own residue array
}

TEST_F(MatTest, ReadsWithTheGivenDimensions) {
  // ok is the return of the reader; out is what the matrix holds afterwards, read or not.
  struct {
    u32 nrows, ncols;
    const char *in;
    int ok;
    const char *out;
  } cases[] = {
      {2, 2, "[[1,2],[3,4]]", 1, "[\n[1,2],\n[3,4]]"},
      {2, 2, "[\n[1,2],\n[3,4]]", 1, "[\n[1,2],\n[3,4]]"},
      {2, 2, "[[1,2]]", 1, "[\n[1,2],\n[0,0]]"},
      {2, 2, "[[1,2],[3,4],[5,6]]", 0, "[\n[1,2],\n[3,4]]"},
      {2, 2, "[1,2]", 0, "[\n[0,0],\n[0,0]]"},
      {2, 2, "[[1,2],[3,4]", 0, "[\n[1,2],\n[3,4]]"},
      {1, 3, "[[-5,6,7]]", 1, "[\n[-5,6,7]]"},
  };
  for (auto &c : cases) {
    QkTextIn in(c.in);
    mat_bz m;
    // The matrix is set to the given dimensions before parsing, so a short input leaves zeros, an
    // extra row is refused after the first two are stored, and a flat list leaves every entry
    // zero.
    EXPECT_EQ(mat_bz_read_buff_d(&m, c.nrows, c.ncols, &in.buf), c.ok) << c.in;
    EXPECT_EQ(mtext<mapi_bz>(&m), c.out) << c.in;
  }
  QkTextIn in("[[1,2]]");
  mat_mlzp r;
  // mlzp has no element reader, so the matrix read returns 0 and the element's message goes to
  // stderr.
  std::string err = stderr_written_by([&] { EXPECT_EQ(mat_mlzp_read_buff_d(&r, 1, 2, &in.buf), 0); });
  EXPECT_NE(err.find("function mlzp_read_buff not defined"), std::string::npos);
}

TEST_F(MatTest, WorkedProducts) {
  mat_bz a = bz_mat({{1, 2}, {3, 4}}), b = bz_mat({{5, 6}, {7, 8}}), r = bz_mat({{0, 0}, {0, 0}});
  // The last four arguments give the result block [r0, r1) by [r0, r1) and the summing range [c0,
  // c1); entry (0,0) is 1*5 + 2*7 = 19.
  mat_bz_mul(&r, &a, &b, 0, 2, 0, 2);
  EXPECT_EQ(mtext<mapi_bz>(&r), "[\n[19,22],\n[43,50]]");
  // The operands are left unchanged.
  EXPECT_EQ(mtext<mapi_bz>(&a), "[\n[1,2],\n[3,4]]");
  EXPECT_EQ(mtext<mapi_bz>(&b), "[\n[5,6],\n[7,8]]");

  vect_bz one, x;
  bz_t c;
  mpz_init_set_ui(&c, 1);
  vect_bz_init_d_bz(&one, 2, &c);
  vect_bz_init_d(&x, 2);
  // Against a vector of ones, mul_vect gives the row sums 1 + 2 and 3 + 4.
  mat_bz_mul_vect(&x, &a, &one, 0, 2, 0, 2);
  EXPECT_EQ(text<vapi_bz>(&x), "[3,7]");
  // tmul_vect gives the column sums 1 + 3 and 2 + 4.
  mat_bz_tmul_vect(&x, &a, &one, 0, 2, 0, 2);
  EXPECT_EQ(text<vapi_bz>(&x), "[4,6]");
  /* No row: the empty sum. */
  mat_bz_tmul_vect(&x, &a, &one, 1, 1, 0, 2);
  // With the empty row range [1, 1), every column in [0, 2) is still written, so the earlier [4,6]
  // becomes [0,0].
  EXPECT_EQ(text<vapi_bz>(&x), "[0,0]");

  /* The block product on rows and columns [1, 3), summing over [0, 2). */
  mat_bz a3 = bz_mat({{9, 9, 9}, {1, 2, 9}, {3, 4, 9}}),
         b3 = bz_mat({{9, 5, 6}, {9, 7, 8}, {9, 9, 9}});
  mat_bz r3 = bz_mat({{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}});
  // Entry (1,1) is a3[1][0]*b3[0][1] + a3[1][1]*b3[1][1] = 1*5 + 2*7 = 19; outside the block the
  // -1 entries stay.
  mat_bz_mul(&r3, &a3, &b3, 1, 3, 0, 2);
  EXPECT_EQ(mtext<mapi_bz>(&r3), "[\n[-1,-1,-1],\n[-1,19,22],\n[-1,43,50]]");
}

TEST_F(MatTest, SwapRowExchangesRecordsOnly) {
  mat_bz m = bz_mat({{1, 2}, {3, 4}, {5, 6}});
  bz_t *r0 = m.rows[0].elts, *r1 = m.rows[1].elts;
  // Exchanging a row with itself changes nothing.
  mat_bz_swapRow(&m, 1, 1);
  EXPECT_EQ(mtext<mapi_bz>(&m), "[\n[1,2],\n[3,4],\n[5,6]]");
  // Only the row records move: the entry arrays keep their addresses and change places.
  mat_bz_swapRow(&m, 0, 1);
  EXPECT_EQ((void *)m.rows[0].elts, (void *)r1);
  EXPECT_EQ((void *)m.rows[1].elts, (void *)r0);
  EXPECT_EQ(mtext<mapi_bz>(&m), "[\n[3,4],\n[1,2],\n[5,6]]");
}

TEST_F(MatTest, ComparisonIsRowByRow) {
  // The first entry that differs decides the result, here 4 against 5.
  mat_bz a = bz_mat({{1, 2}, {3, 4}}), b = bz_mat({{1, 2}, {3, 5}}), e;
  EXPECT_LT(mat_bz_cmp(&a, &b), 0);
  EXPECT_GT(mat_bz_cmp(&b, &a), 0);
  EXPECT_EQ(mat_bz_cmp(&a, &a), 0);
  mat_bz_init(&e);
  // An empty matrix compares equal to a 2 by 2 one.
  EXPECT_EQ(mat_bz_cmp(&e, &a), 0);
}

/* ---- every instance's block operations against exact integers */

enum { NR = 8, NC = 9 };

// Reference data in exact integers: entries of xd are multiples of those of yd, and entries of xc
// are multiples of c, so every exact division in the table divides exactly.
struct MData {
  mat_bz x, y, r, xd, yd, xc;
  vect_bz v;
  bz_t a, b, c, zero;
  explicit MData(u64 seed) {
    std::mt19937_64 g(seed);
    // About one in five values is zero; the others are a random word shifted left by up to 39
    // bits, with a random sign.
    auto rnd = [&](bz_t *z) {
      mpz_set_ui(z, g() % 5 == 0 ? 0 : g());
      mpz_mul_2exp(z, z, (mp_bitcnt_t)(g() % 40));
      if (g() & 1) mpz_neg(z, z);
    };
    // Divisors are nonzero, below 2^30 and prime to 7, so they stay invertible under the prime 7
    // used later.
    auto divisor = [&](bz_t *z) {
      u64 d;
      do d = g() % (1ull << 30);
      while (d == 0 || d % 7 == 0);
      mpz_set_si(z, (g() & 1) ? -(long)d : (long)d);
    };
    // All six matrices are NR by NC, so y has only NR rows.
    for (mat_bz *m : {&x, &y, &r, &xd, &yd, &xc}) mat_bz_init_d(m, NR, NC);
    vect_bz_init_d(&v, NC);
    for (bz_t *s : {&a, &b, &c, &zero}) mpz_init(s);
    rnd(&a);
    mpz_add_ui(&a, &a, 1);
    rnd(&b);
    mpz_sub_ui(&b, &b, 1);
    divisor(&c);
    for (u32 i = 0; i < NR; i++)
      for (u32 j = 0; j < NC; j++) {
        rnd(&x.rows[i].elts[j]);
        rnd(&y.rows[i].elts[j]);
        rnd(&r.rows[i].elts[j]);
        divisor(&yd.rows[i].elts[j]);
        rnd(&xd.rows[i].elts[j]);
        mpz_mul(&xd.rows[i].elts[j], &xd.rows[i].elts[j], &yd.rows[i].elts[j]);
        rnd(&xc.rows[i].elts[j]);
        mpz_mul(&xc.rows[i].elts[j], &xc.rows[i].elts[j], &c);
      }
    for (u32 j = 0; j < NC; j++) rnd(&v.elts[j]);
  }
};

// Names indexed by op for the failure messages; NMOPS must equal their count.
const char *const MAT_OPS[] = {
    "add",  "sub",       "exactdiv", "mul_c",       "exactdiv_c", "comb",      "dadd",   "dsub",
    "dmul", "dexactdiv", "dmul_c",   "dexactdiv_c", "dcomb",      "setelts_i", "init_c", "mul"};
enum { NMOPS = 16 };

// The first switch picks the starting copy of the result, and the second applies op to the block
// only, so each entry outside the block must still match that copy.
template <class A>
void mrun(int op, typename A::M *res, const typename A::M *x, const typename A::M *y,
          const typename A::M *r, const typename A::M *xd, const typename A::M *yd,
          const typename A::M *xc, typename A::D::ref a, typename A::D::ref b, typename A::D::ref c,
          u32 r0, u32 r1, u32 c0, u32 c1) {
  // The exact divisions start from the dividend matrix because the d-forms divide the result in
  // place.
  switch (op) {
    case 2:
    case 9:
      A::init_c(res, xd);
      break;
    case 11:
      A::init_c(res, xc);
      break;
    default:
      A::init_c(res, r);
  }
  switch (op) {
    case 0:
      A::add(res, x, y, r0, r1, c0, c1);
      break;
    case 1:
      A::sub(res, x, y, r0, r1, c0, c1);
      break;
    case 2:
      A::exactdiv(res, xd, yd, r0, r1, c0, c1);
      break;
    case 3:
      A::mul_c(res, x, a, r0, r1, c0, c1);
      break;
    case 4:
      A::exactdiv_c(res, xc, c, r0, r1, c0, c1);
      break;
    case 5:
      A::comb(res, a, x, b, y, r0, r1, c0, c1);
      break;
    case 6:
      A::dadd(res, x, r0, r1, c0, c1);
      break;
    case 7:
      A::dsub(res, x, r0, r1, c0, c1);
      break;
    case 8:
      A::dmul(res, x, r0, r1, c0, c1);
      break;
    case 9:
      A::dexactdiv(res, yd, r0, r1, c0, c1);
      break;
    case 10:
      A::dmul_c(res, a, r0, r1, c0, c1);
      break;
    case 11:
      A::dexactdiv_c(res, c, r0, r1, c0, c1);
      break;
    case 12:
      A::dcomb(res, a, b, x, r0, r1, c0, c1);
      break;
    case 13:
      A::setelts_i(res, 3);
      break;
    case 14:
      // Copies the result onto itself, so aliased arguments must leave the entries unchanged.
      A::init_c(res, res);
      break;
    /* The square block [r0, r1) of r from x's rows [r0, r1) by columns
     * [c0, c1) and y's rows [c0, c1) by columns [r0, r1). */
    case 15:
      // mul reads y's rows [c0, c1), but y has only NR rows, so the full block's c1 = NC is capped
      // at NR.
      A::mul(res, x, y, r0, r1, c0, c1 < (u32)NR ? c1 : (u32)NR);
      break;
  }
}

// Maps the integer data into domain D, runs every op both ways, and compares all NR by NC entries
// through Image::is, so entries inside and outside the block are both checked.
template <class A>
void check_block_ops(u64 seed) {
  typedef typename A::D D;
  typedef typename D::T T;
  MData d(seed);
  typename A::M x, y, r, xd, yd, xc;
  image_of<D>(&x, &d.x);
  image_of<D>(&y, &d.y);
  image_of<D>(&r, &d.r);
  image_of<D>(&xd, &d.xd);
  image_of<D>(&yd, &d.yd);
  image_of<D>(&xc, &d.xc);
  typename A::V v;
  image_of<D>(&v, &d.v);
  T a, b, c, zero;
  Image<D>::make(&a, &d.a);
  Image<D>::make(&b, &d.b);
  Image<D>::make(&c, &d.c);
  Image<D>::make(&zero, &d.zero);
  struct {
    const T *a, *b;
    const bz_t *za, *zb;
  } pairs[] = {{&a, &b, &d.a, &d.b}, {&zero, &b, &d.zero, &d.b}, {&a, &zero, &d.a, &d.zero}};
  // An inner block, the whole matrix, and the empty row range [2, 2).
  const u32 blocks[][4] = {{1, 6, 2, 8}, {0, NR, 0, NC}, {2, 2, 0, NC}};
  for (auto &bl : blocks)
    for (auto &pr : pairs)
      for (int op = 0; op < NMOPS; op++) {
        mat_bz want;
        typename A::M got;
        // The integer interface takes the bz_t pointers directly, while the domain run takes
        // D::val of its images.
        mrun<mapi_bz>(op, &want, &d.x, &d.y, &d.r, &d.xd, &d.yd, &d.xc, pr.za, pr.zb, &d.c, bl[0],
                      bl[1], bl[2], bl[3]);
        mrun<A>(op, &got, &x, &y, &r, &xd, &yd, &xc, D::val(pr.a), D::val(pr.b), D::val(&c), bl[0],
                bl[1], bl[2], bl[3]);
        for (u32 i = 0; i < NR; i++)
          for (u32 j = 0; j < NC; j++)
            ASSERT_TRUE(Image<D>::is(&got.rows[i].elts[j], &want.rows[i].elts[j]))
                << D::name() << " " << MAT_OPS[op] << " (" << i << "," << j << ") block " << bl[0]
                << " " << bl[1] << " " << bl[2] << " " << bl[3];
      }
  /* Products with a vector from either side. */
  vect_bz zw;
  typename A::V w;
  // Both result vectors start as copies of v, so any entry the product leaves untouched still
  // compares equal.
  vect_bz_init_c(&zw, &d.v);
  A::VA::init_c(&w, &v);
  mat_bz_mul_vect(&zw, &d.x, &d.v, 1, 6, 2, 8);
  A::mul_vect(&w, &x, &v, 1, 6, 2, 8);
  for (u32 j = 0; j < NC; j++) ASSERT_TRUE(Image<D>::is(&w.elts[j], &zw.elts[j])) << j;
  mat_bz_tmul_vect(&zw, &d.x, &d.v, 1, 6, 2, 8);
  A::tmul_vect(&w, &x, &v, 1, 6, 2, 8);
  for (u32 j = 0; j < NC; j++) ASSERT_TRUE(Image<D>::is(&w.elts[j], &zw.elts[j])) << j;
}

/* The reference: dcomb's shortcuts and the block bounds. */
TEST_F(MatTest, IntegerBlockOperationsKeepToTheirBlock) {
  MData d(11);
  mat_bz m;
  mat_bz_init_c(&m, &d.r);
  // With the first coefficient zero, dcomb leaves b times x inside the block and r's entries
  // outside it.
  mat_bz_dcomb(&m, &d.zero, &d.b, &d.x, 1, 6, 2, 8);
  bz_t e;
  mpz_init(&e);
  for (u32 i = 0; i < NR; i++)
    for (u32 j = 0; j < NC; j++) {
      bool in = i >= 1 && i < 6 && j >= 2 && j < 8;
      if (in)
        mpz_mul(&e, &d.b, &d.x.rows[i].elts[j]);
      else
        mpz_set(&e, &d.r.rows[i].elts[j]);
      EXPECT_EQ(mpz_cmp(&m.rows[i].elts[j], &e), 0) << i << " " << j;
    }
}

TEST_F(MatTest, EveryInstanceAgreesWithIntegerArithmetic) {
  check_block_ops<mapi_br>(2);
  check_block_ops<mapi_ibfr>(3);
  check_block_ops<mapi_mlzp>(4);
  // lzp uses a single global prime, so each of the three primes is set before its run, with a
  // different seed.
  for (u32 p : {7u, tab_primes32[0], tab_primes32[10000]}) {
    set_prime_raw(p);
    check_block_ops<mapi_lzp>(5 + p);
  }
}

/* ---- products against PARI/GP */

std::string gp_matrix(const std::vector<std::vector<std::string>> &rows) {
  // Rows are separated by ';', as in GP, so {{"1","2"},{"3","4"}} becomes "[1,2;3,4]".
  std::string s = "[";
  for (size_t i = 0; i < rows.size(); i++) {
    if (i) s += ";";
    for (size_t j = 0; j < rows[i].size(); j++) s += (j ? "," : "") + rows[i][j];
  }
  return s + "]";
}

/* Entries of a block of m as decimal texts. */
template <class A>
std::vector<std::vector<std::string>> block_text(const typename A::M *m, u32 r0, u32 r1, u32 c0,
                                                 u32 c1) {
  // Each entry is printed through the domain's own output, so the text matches what GP prints for
  // the same integer.
  std::vector<std::vector<std::string>> out;
  for (u32 i = r0; i < r1; i++) {
    out.emplace_back();
    for (u32 j = c0; j < c1; j++)
      out.back().push_back(
          written_by([&](FILE *f) { A::D::out(A::D::val(&m->rows[i].elts[j]), f); }));
  }
  return out;
}

// Splits the text on whitespace.
std::vector<std::string> words(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// Prints M in row order on one line followed by a newline, so each product reads back as one line.
const char *GP_PRINT =
    "for(i=1,matsize(M)[1],for(j=1,matsize(M)[2],print1(M[i,j],\" \")));print()\n";

TEST_F(MatTest, ModularProductsMatchPariGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  std::mt19937_64 g(7);
  /* 300 rows cross the 256-column tile of the product; the second block
   * sits inside larger matrices. */
  struct {
    u32 prime, nrows, ncols, r0, r1, c0, c1;
  } cases[] = {{tab_primes32[0], 300, 70, 0, 300, 0, 70},
               {tab_primes32[1], 40, 50, 3, 37, 5, 44},
               {tab_primes32[10000], 33, 33, 0, 33, 0, 33}};
  for (auto &c : cases) {
    set_prime_raw(c.prime);
    // Square matrices of side n hold both the A block and the transposed B block.
    u32 n = std::max(c.nrows, c.ncols);
    mat_lzp a, b, r;
    mat_lzp_init_d(&a, n, n);
    mat_lzp_init_d(&b, n, n);
    mat_lzp_init_d(&r, n, n);
    for (u32 i = 0; i < n; i++)
      for (u32 j = 0; j < n; j++) {
        // Zero in one case of nine, p - 1 in another, and otherwise (z >> 8) % p, with the low
        // bits that chose the case shifted away.
        u64 z = g();
        /* Zeros, the extreme residues and random ones. */
        a.rows[i].elts[j] = z % 9 == 0 ? 0 : z % 9 == 1 ? c.prime - 1 : (u32)((z >> 8) % c.prime);
        z = g();
        b.rows[i].elts[j] = z % 9 == 0 ? 0 : z % 9 == 1 ? c.prime - 1 : (u32)((z >> 8) % c.prime);
      }
    // A contributes rows [r0, r1) and columns [c0, c1), B contributes rows [c0, c1) and columns
    // [r0, r1), matching the two blocks sent to GP.
    mat_lzp_mul(&r, &a, &b, c.r0, c.r1, c.c0, c.c1);
    vect_lzp y, x, t;
    vect_lzp_init_d(&y, n);
    for (u32 j = 0; j < n; j++) y.elts[j] = (u32)(g() % c.prime);
    vect_lzp_init_d(&x, n);
    vect_lzp_init_d(&t, n);
    // mul_vect writes rows [r0, r1) from y's entries [c0, c1); GP gets those as the column vector
    // Y.
    mat_lzp_mul_vect(&x, &a, &y, c.r0, c.r1, c.c0, c.c1);
    // tmul_vect writes columns [c0, c1) from y's entries [r0, r1), which go to GP as the row
    // vector Z.
    mat_lzp_tmul_vect(&t, &a, &y, c.r0, c.r1, c.c0, c.c1);

    std::vector<std::string> ys;
    for (u32 j = 0; j < n; j++) ys.push_back(std::to_string(y.elts[j]));
    std::string script =
        "default(debugmem, 0);\ndefault(parisizemax, 2*10^9);\np=" + std::to_string(c.prime) +
        ";\n";
    script += "A=" + gp_matrix(block_text<mapi_lzp>(&a, c.r0, c.r1, c.c0, c.c1)) + ";\n";
    script += "B=" + gp_matrix(block_text<mapi_lzp>(&b, c.c0, c.c1, c.r0, c.r1)) + ";\n";
    script += "Y=[" + [&] {
      std::string s;
      for (u32 j = c.c0; j < c.c1; j++) s += (j > c.c0 ? "," : "") + ys[j];
      return s;
    }() + "]~;\n";
    script += "Z=[" + [&] {
      std::string s;
      for (u32 j = c.r0; j < c.r1; j++) s += (j > c.r0 ? "," : "") + ys[j];
      return s;
    }() + "];\n";
    // Mod(A, p) makes the product reduce modulo p, and lift turns it back into integers for
    // printing; Mat wraps each vector so that matsize works in GP_PRINT.
    script += "M=lift(Mod(A,p)*B);\n" + std::string(GP_PRINT);
    script += "M=Mat(lift(Mod(A,p)*Y));\n" + std::string(GP_PRINT);
    script += "M=Mat(lift(Mod(Z,p)*A));\n" + std::string(GP_PRINT);
    // The script prints three lines in order: the product, then A times Y, then Z times A.
    std::istringstream out(qk_gp(script));
    std::string line;
    std::vector<std::string> prod, mv, tv;
    std::getline(out, line);
    prod = words(line);
    std::getline(out, line);
    mv = words(line);
    std::getline(out, line);
    tv = words(line);
    // The square product block has m * m entries, compared in row order.
    u32 m = c.r1 - c.r0, k = 0;
    ASSERT_EQ(prod.size(), (size_t)m * m);
    for (u32 i = c.r0; i < c.r1; i++)
      for (u32 j = c.r0; j < c.r1; j++, k++)
        ASSERT_EQ(std::to_string(r.rows[i].elts[j]), prod[k]) << c.prime << " " << i << " " << j;
    ASSERT_EQ(mv.size(), (size_t)m);
    for (u32 i = c.r0; i < c.r1; i++) ASSERT_EQ(std::to_string(x.elts[i]), mv[i - c.r0]) << i;
    ASSERT_EQ(tv.size(), (size_t)(c.c1 - c.c0));
    for (u32 j = c.c0; j < c.c1; j++) ASSERT_EQ(std::to_string(t.elts[j]), tv[j - c.c0]) << j;
  }
}

TEST_F(MatTest, IntegerProductMatchesPariGp) {
  if (!qk_have_gp()) GTEST_SKIP() << "gp not installed";
  // Entries reach 2^103 in size, so GP's exact integer product is the reference.
  MData d(21);
  mat_bz r;
  mat_bz_init_d(&r, NR, NR);
  /* x's columns [0, NR) against y's rows. */
  mat_bz_mul(&r, &d.x, &d.y, 0, NR, 0, NR);
  std::string script = "A=" + gp_matrix(block_text<mapi_bz>(&d.x, 0, NR, 0, NR)) + ";\n";
  script += "B=" + gp_matrix(block_text<mapi_bz>(&d.y, 0, NR, 0, NR)) + ";\n";
  script += "M=A*B;\n" + std::string(GP_PRINT);
  // The whole output is one line, split into NR * NR decimal words.
  std::vector<std::string> want = words(qk_gp(script));
  ASSERT_EQ(want.size(), (size_t)NR * NR);
  for (u32 i = 0, k = 0; i < NR; i++)
    for (u32 j = 0; j < NR; j++, k++)
      EXPECT_EQ(block_text<mapi_bz>(&r, i, i + 1, j, j + 1)[0][0], want[k]);
}

/* ---- survival of collections, whole, by block, after row exchanges */

template <class A>
void fill_block(typename A::M *m, u32 r0, u32 r1, u32 c0, u32 c1, unsigned long seed) {
  // Entry (i, j) is 5^(40 + 7i + j) + seed, more than 92 bits and distinct for every position.
  bz_t z;
  mpz_init(&z);
  for (u32 i = r0; i < r1; i++)
    for (u32 j = c0; j < c1; j++) {
      mpz_ui_pow_ui(&z, 5, 40 + i * 7 + j);
      mpz_add_ui(&z, &z, seed);
      Image<typename A::D>::make(&m->rows[i].elts[j], &z);
    }
}

/* mlzp residue arrays are their user's to register. */
template <class A>
void register_residues(typename A::M *m, u32 r0, u32 r1, u32 c0, u32 c1) {
  // Only mlzp entries are residue arrays needing their own registration; for the other domains the
  // function is empty.
  if constexpr (std::is_same<typename A::D, qk_dom_mlzp>::value)
    for (u32 i = r0; i < r1; i++)
      for (u32 j = c0; j < c1; j++) mlzp_set_root(&m->rows[i].elts[j]);
}

template <class A>
void check_survival() {
  // Each scenario marks the heap, builds or rewrites values, registers them, collects, and
  // requires the printed text to be unchanged.
  const char *name = A::D::name();
  /* Whole, after row exchanges. */
  typename A::M m;
  mark_heap(qk_default_heap);
  qk_heap_garbage();
  A::init_d(&m, 6, 5);
  fill_block<A>(&m, 0, 6, 0, 5, 1);
  // The registration comes after the row exchanges, so it must follow the rows in their new
  // places.
  A::swapRow(&m, 0, 5);
  A::swapRow(&m, 2, 3);
  std::string before = mtext<A>(&m);
  A::set_root(&m);
  register_residues<A>(&m, 0, 6, 0, 5);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(mtext<A>(&m), before) << name;

  /* By block: an outer matrix whose block rows [1, 4) by columns [2, 5)
   * changes inside the scope. */
  typename A::M w;
  // w is built before mark_heap; only the block filled after the mark is registered with
  // set_root_p.
  A::init_d(&w, 6, 5);
  fill_block<A>(&w, 0, 6, 0, 5, 2);
  mark_heap(qk_default_heap);
  qk_heap_garbage();
  fill_block<A>(&w, 1, 4, 2, 5, 3);
  before = mtext<A>(&w);
  A::set_root_p(&w, 1, 4, 2, 5);
  register_residues<A>(&w, 1, 4, 2, 5);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  EXPECT_EQ(mtext<A>(&w), before) << name;

  /* By block, the matrix itself made inside the scope: the row array
   * and every entry array move, the block's entries with them. */
  typename A::M b;
  mark_heap(qk_default_heap);
  // Here the whole matrix is made after the mark, yet only the block [2, 4) by [1, 3) is
  // registered, so only those entries are compared.
  A::init_d(&b, 4, 4);
  fill_block<A>(&b, 2, 4, 1, 3, 5);
  std::vector<std::string> entries;
  for (u32 i = 2; i < 4; i++)
    for (u32 j = 1; j < 3; j++) entries.push_back(block_text<A>(&b, i, i + 1, j, j + 1)[0][0]);
  A::set_root_p(&b, 2, 4, 1, 3);
  register_residues<A>(&b, 2, 4, 1, 3);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  qk_heap_garbage();
  ASSERT_EQ(b.nrows, 4u);
  for (u32 i = 2, k = 0; i < 4; i++)
    for (u32 j = 1; j < 3; j++, k++)
      EXPECT_EQ(block_text<A>(&b, i, i + 1, j, j + 1)[0][0], entries[k]) << name;
}

TEST_F(MatTest, RegisteredMatricesSurviveCollection) {
  // The largest entry is 5^79, about 2^184, so 300 bits hold every filled value exactly in the
  // floating domains.
  mpfr_set_default_prec(300);
  check_survival<mapi_bz>();
  check_survival<mapi_br>();
  check_survival<mapi_ibfr>();
  check_survival<mapi_lzp>();
  check_survival<mapi_mlzp>();
  // An empty matrix has nothing to register: the root count stays the same.
  mat_lzp e;
  mat_lzp_init(&e);
  mark_heap(qk_default_heap);
  u32 roots = qk_default_heap->nroots;
  mat_lzp_set_root(&e);
  EXPECT_EQ(qk_default_heap->nroots, roots);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

TEST_F(MatTest, RefusesRowArraysNoHeapCanHold) {
  mat_lzp m;
  mat_lzp_init(&m);
  // 2^28 row records of 16 bytes need 2^32 bytes; the refusal leaves rows null.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(mat_lzp_init_d(&m, 1u << 28, 1)), QK_GC_TOO_LARGE);  // 2^28 rows of 16 bytes
  EXPECT_EQ((void *)m.rows, nullptr);
  // One row of 2^32 - 1 entries is refused the same way.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(mat_lzp_init_d(&m, 1, 0xffffffffu)), QK_GC_TOO_LARGE);
  mat_bz b;
  // 2^31 rows are refused before the null buffer is read.
  EXPECT_EQ(QK_HEAP_FAILURE_OF(mat_bz_read_buff_d(&b, 0x80000000u, 2, nullptr)), QK_GC_TOO_LARGE);
}

}  // namespace

/* The command-line program: end-to-end runs of the binary checked with
 * PARI/GP and Singular, and the reader's edge cases in process. */
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/qk_ascii.h"
#include "runtime/qk_asan.h"
#include "ascii_test_util.h"
#include "zerodim_test_util.h"
#include "zerodim/zd_driver.h"

namespace {

const char *kSqrt2 = "#vars [x]\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[x]";
/* GP: the ISOL list L has one box per point, and each box holds exactly
 * one of the points. */
bool boxes_hold_one_point_each(const std::string &L, const std::vector<Point> &pts) {
  std::string gp = "default(realprecision,200);\nL=" + L + ";\nP=" + gp_points(pts) +
                   ";\nin(B,p)=prod(i=1,#p,B[i][1]<=p[i]&&p[i]<=B[i][2]);\n"
                   "print(#L[1]==#P&&vector(#L[1],j,sum(k=1,#P,in(L[1][j],P[k])))==vector(#P,j,1));";
  return qk_gp(gp) == "1\n";
}
/* The error block's text of a list under GB or DRL that is no basis. */
const char *kNotBasis =
    "Not a Groebner basis: the list under GB or DRL must be the reduced Groebner basis for its order: compute it "
    "first (Singular: option(redSB); std(I);)";
const char *kOneVariableBasis =
    "Input must contain a univariate polynomial or RUR: in one variable a basis is read as a univariate polynomial "
    "only when marked UP";

}  // namespace

TEST(QkAscii, IsoleuniBoxesHoldTheRootsAndConstraintValues) {
  if (!qk_have("gp")) GTEST_SKIP() << "gp not installed";
  AsciiRun dy = run_ascii("-isoleuni -verbose 0", kSqrt2);
  ASSERT_TRUE(ends_ok(dy)) << dy.err;
  ASSERT_EQ(dy.out.rfind("#vars []\n#coeffring interval(1)\n#properties [ISOL]\n#list\n[", 0), 0u) << dy.out;
  std::string L = list_part(dy.out);
  /* Two boxes, one per root, increasing; the constraint x takes the
   * root's value, so its interval holds the same root. */
  std::string gp = "default(realprecision,200);\nL=" + L +
                   ";\nr=[-sqrt(2),sqrt(2)];print(#L[1],\" \",#L[2]);"
                   "print(vector(2,i,L[1][i][1][1]<=r[i]&&r[i]<=L[1][i][1][2]&&L[2][i][1][1]<=r[i]&&r[i]<=L[2][i][1][2]));";
  EXPECT_EQ(qk_gp(gp), "2 2\n[1, 1]\n") << L;

  AsciiRun rat = run_ascii("-isoleuni -outrat -verbose 0", kSqrt2);
  AsciiRun ib = run_ascii("-isoleuni -outibfr -verbose 0", kSqrt2);
  ASSERT_TRUE(ends_ok(rat) && ends_ok(ib));
  /* The same boxes: the midpoints and the interval text lie in them. */
  std::string check = "default(realprecision,200);\nL=" + L + ";\nR=" + list_part(rat.out) + ";\nB=" + list_part(ib.out) +
                      ";\nprint(vector(2,i,R[1][i][1]==(L[1][i][1][1]+L[1][i][1][2])/2&&"
                      "B[1][i][1][1]<=L[1][i][1][1]&&L[1][i][1][2]<=B[1][i][1][2]&&"
                      "B[1][i][1][2]-B[1][i][1][1]<2*(L[1][i][1][2]-L[1][i][1][1])));";
  EXPECT_EQ(qk_gp(check), "[1, 1]\n") << rat.out << ib.out;

  AsciiRun mp = run_ascii("-isoleuni -mapleout -verbose 0", kSqrt2);
  ASSERT_TRUE(ends_ok(mp));
  EXPECT_EQ(mp.out.rfind("qk_out:=#vars []", 0), 0u);
  size_t t = mp.out.find(":\nqk_ascii_time:=");
  ASSERT_NE(t, std::string::npos);
  EXPECT_EQ(mp.out.substr(8, t - 8), dy.out);
  std::string time = mp.out.substr(t + 17);
  ASSERT_GE(time.size(), 10u);
  EXPECT_EQ(time.substr(time.size() - 2), ":\n");
  EXPECT_EQ(time.find('.'), time.size() - 2 - 7) << time; /* six decimals */
}

/* At the precision limit the result of x^2 - 2 with one constraint is 4
 * MB: written in the form asked, its numbers' decimal conversions do not
 * pile up. One test a form, that ctest runs them side by side. */
void expect_result_at_the_limit_in_a_few_copies(const char *form) {
  const std::string data = "#vars [x]\n#coeffring rational\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[x-1/3]";
  long mb = 0;
  AsciiRun r = run_ascii_peak(std::string("-isoleuni -verbose 0 -precisol 4194304") + form, data, &mb);
  ASSERT_TRUE(ends_ok(r)) << r.err.substr(0, 400);
  EXPECT_NE(r.out.find("#properties [ISOL]"), std::string::npos);
#if !defined(QK_ASAN)
  EXPECT_LT(mb, 120) << "peak megabytes";
#endif
}

TEST(QkAscii, ResultsAtTheLimitAreWrittenInAFewCopies) { expect_result_at_the_limit_in_a_few_copies(""); }
TEST(QkAscii, ResultsAtTheLimitAreWrittenInAFewCopiesAsRationals) {
  expect_result_at_the_limit_in_a_few_copies(" -outrat");
}
TEST(QkAscii, ResultsAtTheLimitAreWrittenInAFewCopiesAsIntervals) {
  expect_result_at_the_limit_in_a_few_copies(" -outibfr");
}

TEST(QkAscii, IsolWritesTheThreeListsAndRationalsClearDenominators) {
  /* x/2 - 1 read over the rationals is x - 2: its root is 2, exactly. */
  AsciiRun r = run_ascii("-isol -verbose 0", "#vars [x]\n#properties [UP]\n#list\n[1/2*x-1]");
  ASSERT_TRUE(ends_ok(r));
  EXPECT_EQ(r.out.rfind("#C ISOLATE_U\n#vars []\n#coeffring interval(1)\n#properties [ISOL]\n#list\n[", 0), 0u);
  std::string L = list_part(r.out);
  if (qk_have("gp")) {
    EXPECT_EQ(qk_gp("L=" + L + ";print(#L,\" \",L[1][1][1][1]<=2&&2<=L[1][1][1][2]);"), "3 1\n") << L;
  }
}

/* -isol on Singular's DRL bases of Katsura 3 to 5: one box per real
 * solution Singular finds, each holding one; -outrat's midpoints lie in
 * the same boxes. */
TEST(QkAscii, IsolOnKatsuraBases) {
  if (!qk_have("gp") || !qk_have("Singular")) GTEST_SKIP() << "gp or Singular not installed";
  for (int n = 3; n <= 5; n++) {
    SCOPED_TRACE(n);
    Names vars;
    for (int i = 0; i <= n; i++) vars.push_back("u" + std::to_string(i));
    /* u_i = u_{-i}, u_i = 0 beyond n */
    auto u = [&](int i) { return std::abs(i) <= n ? vars[std::abs(i)] : std::string("0"); };
    std::string ideal = u(0);
    for (int i = 1; i <= n; i++) ideal += "+2*" + u(i);
    ideal += "-1";
    for (int m = 0; m < n; m++) {
      std::string e;
      for (int l = -n; l <= n; l++)
        if (std::abs(m - l) <= n) e += (e.empty() ? "" : "+") + u(l) + "*" + u(m - l);
      ideal += ", " + e + "-" + u(m);
    }
    SingularBasis sb = singular_basis(vars, ideal, false);
    std::vector<Point> pts = singular_points(vars, ideal, "", true);
    ASSERT_FALSE(pts.empty());
    std::string v;
    for (const std::string &x : vars) v += (v.empty() ? "" : ",") + x;
    std::string data = "#vars [" + v + "]\n#properties [DRL]\n#list\n" + sb.gb + "\n";
    AsciiRun r = run_ascii("-isol -precisol 30 -verbose 0", data);
    ASSERT_TRUE(ends_ok(r)) << r.err;
    ASSERT_EQ(r.out.rfind("#C ISOLATE_U\n#vars []\n#coeffring interval(30)\n#properties [ISOL]\n#list\n[", 0), 0u)
        << r.out;
    AsciiRun q = run_ascii("-isol -outrat -precisol 30 -verbose 0", data);
    ASSERT_TRUE(ends_ok(q));
    std::string gp = "default(realprecision,200);\nL=" + list_part(r.out) + ";\nQ=" + list_part(q.out) +
                     ";\nP=" + gp_points(pts) +
                     ";\nin(B,p)=prod(i=1,#p,B[i][1]<=p[i]&&p[i]<=B[i][2]);\n"
                     "print(#L[1]==#P, \" \", vector(#L[1],j,sum(k=1,#P,in(L[1][j],P[k]))), \" \", "
                     "vector(#L[1],j,in(L[1][j],Q[1][j])));";
    std::string ones = "[";
    for (size_t j = 0; j < pts.size(); j++) ones += std::string(j ? ", " : "") + "1";
    EXPECT_EQ(qk_gp(gp), "1 " + ones + "] " + ones + "]\n") << r.out;
  }
}

/* Every run ends with its status: 0 for an answer, 1 when the result is
 * an error block, when no block came where the action asks for one, or
 * when nothing could be delivered (then without "QKOK"). A refused
 * option gets the error block naming it and nothing runs. */
TEST(QkAscii, OptionsAndActionsEndWithTheirStatus) {
  const std::string isol = "#vars []\n#coeffring interval(", predict = "#vars []\n#coeffring integer\n#properties [PREDICT]";
  auto error = [](const char *text) { return std::string("#vars []\n#properties [ERROR]\n#list\n[\"") + text + "\"]"; };
  const std::string precisol = error("Wrong value for option -precisol (expected an integer in [0, 4194304])");
  struct Case {
    const char *options;
    bool file;
    const char *err_part; /* in the error stream */
    std::string out;      /* standard output, or its start when it ends with "..." */
    int status;
    bool delivered; /* else no "QKOK" */
  };
  const Case cases[] = {
      {"-isoleuni", false, "\nNo input data \n", "", 1, true},
      {"-help", false, "\n Usage qk_ascii [options] -readfile <file>", "", 0, true},
      /* an input not opened: its error block, as a refused option's */
      {"-isoleuni -readfile /nonexistent/qk.txt", false, "\n Can not open file /nonexistent/qk.txt",
       error("Can not open file /nonexistent/qk.txt : No such file or directory"), 1, true},
      {"-isoleuni -writefile /nonexistent/qk.out", true, "\n Can not open file (w) /nonexistent/qk.out", "", 1, false},
      {"-isoleuni -writefile /dev/full", true, "Unable to write the result", "", 1, false},
      {"prog.txt -isoleuni", false, "\n Unkonwn option prog.txt (ignore it!) \n", "", 1, true},
      {"-isoleuni -verbose -1", true, "\n Wrong number of arguments for option -verbose \n",
       error("Wrong number of arguments for option -verbose: -1 begins with \\\"-\\\" and is read as an option, not as "
             "the value of -verbose, an integer in [0, 2147483647]"),
       1, true},
      {"-isoleuni -precisol 99999999999", true, "Wrong value for option -precisol", precisol, 1, true},
      {"-isoleuni -precisol 5000000", true, "Wrong value for option -precisol", precisol, 1, true},
      {"-isoleuni -precisol abc", true, "Wrong value for option -precisol : abc", precisol, 1, true},
      {"-isoleuni -writefile", true, "\n Wrong number of arguments for option -writefile \n",
       error("Wrong number of arguments for option -writefile: its file name is missing: write -writefile FILE"), 1,
       true},
      /* the options after a refused one are read: the block goes where they say */
      {"-isoleuni -precisol abc -mapleout", true, "Wrong value for option -precisol",
       "qk_out:=" + precisol + ":\nqk_ascii_time:=...", 1, true},
      /* a refused option is the error block under -predict too */
      {"-predict -precisol abc", true, "Wrong value for option -precisol", precisol, 1, true},
      {"-predict -nbprimes x", true, "Wrong value for option -nbprimes : x",
       error("Wrong value for option -nbprimes (expected an integer in [1, 2147483647])"), 1, true},
      {"-predict -verbose", true, "\n Wrong number of arguments for option -verbose \n",
       error("Wrong number of arguments for option -verbose: its value is missing: write -verbose N, with N an "
             "integer in [0, 2147483647]"),
       1, true},
      {"-mapleout -predict -precisol abc", true, "Wrong value for option -precisol",
       "qk_out:=" + precisol + ":\nqk_ascii_time:=...", 1, true},
      /* no action asked: no block, the refusal still fails the run */
      {"-precisol abc", true, "Wrong value for option -precisol", "", 1, true},
      /* above the isolation's limit */
      {"-precisol 4194305", false, "-precisol : 4194305 (expected an integer in [0, 4194304])", "", 1, true},
      {"-isoleuni -nbprimes 0", true, "Wrong value for option -nbprimes",
       error("Wrong value for option -nbprimes (expected an integer in [1, 2147483647])"), 1, true},
#ifdef QK_WITH_THREADS
      /* 0 and 1 leave the count unchanged */
      {"-isoleuni -nbthreads 0", true, "End of file", isol + "...", 0, true},
      {"-isoleuni -nbthreads 19", true, "Wrong value for option -nbthreads",
       error("Wrong value for option -nbthreads (expected an integer in [0, 18])"), 1, true},
      {"-isoleuni -nbthreads 4", true, "End of file", isol + "...", 0, true},
#else
      {"-isoleuni -nbthreads 4", true, "not compiled with the multi-thread option",
       error("Option -nbthreads refused: QK3 is not in use or it is not compiled with the multi-thread option"), 1,
       true},
#endif
      {"-count", true, "\nUnknown Action (1)\nUnknown Action (2)", "", 1, true},
      {"", true, "\nUnknown Action (1)\nUnknown Action (2)", "", 0, true},
      {"-rur -isoleuni -precisol 20", true, "End of file", isol + "...", 0, true},
      {"-rur", true, "Input must contain a Grobner basis", error("Input must contain a Grobner basis"), 1, true},
      {"-predict", true, "Input must contain a Grobner basis", predict + "...", 1, true},
  };
  for (const Case &c : cases) {
    AsciiRun r = run_ascii(std::string(c.options) + " -verbose 0", kSqrt2, c.file);
    EXPECT_EQ(r.status, c.status) << c.options << r.err;
    EXPECT_EQ(r.err.size() >= 5 && r.err.compare(r.err.size() - 5, 5, "\nQKOK") == 0, c.delivered) << c.options << r.err;
    if (!c.delivered) {
      EXPECT_NE(r.err.find("no result delivered"), std::string::npos) << c.options << r.err;
    }
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << c.options << "\n" << r.err;
    size_t n = c.out.size();
    if (n > 3 && c.out.compare(n - 3, 3, "...") == 0) {
      EXPECT_EQ(r.out.rfind(c.out.substr(0, n - 3), 0), 0u) << c.options << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out, c.out) << c.options;
    }
  }
  /* A standard output that cannot take the block fails the same way. */
  std::string in = temp_file(kSqrt2);
  std::string cmd = std::string(QK_ASCII_BIN) + " -isoleuni -verbose 0 -readfile " + in + " >/dev/full 2>/dev/null";
  int rc = system(cmd.c_str());
  unlink(in.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
}

/* An input that does not fit the action is an error block that says
 * what is missing or wrong, never an empty answer. */
TEST(QkAscii, InputsNotFittingTheActionAreErrorBlocks) {
  const char *kIntervalData = "Data under #coeffring interval are not kept: the coefficients must be integer or rational";
  const char *up = "#vars [x]\n#properties [UP]\n#list\n[x^2-2]";
  const char *curve = "#vars [x,y]\n#properties [CURVE]\n#list\n[y^2-x^3-x^2]";
  const char *gb = "#vars [x,y]\n#properties [DRL]\n#list\n[x-y,y^2-1]";
  const struct {
    const char *options, *data, *error;
  } cases[] = {
      {"-isoleuni", "", "No input data"},
      {"-isol", "#C only a comment\n", "No input data"},
      {"-isol", "#vars [x]\n#properties [UP]\n", "No input data"}, /* no #list */
      /* an unknown keyword, also as the last bytes */
      {"-isol", "#vars [x]\n#prop",
       "Unable to read data: Line 2: #prop is no keyword: a header line is #vars, #coeffring, #properties, #list, or "
       "#C for a comment"},
      {"-symsolve2d", "", "No input data"},
      {"-isol", curve, "Input must contain a Grobner basis"},
      {"-rur", up, "Input must contain a Grobner basis"},
      {"-rur", "#vars [x,T]\n#properties [RR]\n#list\n[x-T,T^2-2]", "Input must contain a Grobner basis"},
      {"-isoleuni", gb, "Input must contain a univariate polynomial or RUR"},
      {"-isoleuni", "#vars [x,y]\n#properties [UP]\n#list\n[x^2-y]",
       "Variable y does not belong to a univariate polynomial in x"},
      {"-isol", "#vars [x,y]\n#properties [UP]\n#list\n[y^2-2]",
       "Variable y does not belong to a univariate polynomial in x"},
      {"-isoleuni", "#vars [x,y]\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[x+y]",
       "Variable y does not belong to a univariate polynomial in x"},
      {"-isoleuni", "#vars [x,T]\n#properties [RUR]\n#list\n[T^2-2, 2*T, [2*T^2], []]",
       "Variable T does not belong to a univariate polynomial in x"},
      {"-isoleuni", "#vars [x]\n#coeffring complex\n#properties [UP]\n#list\n[x^2-2]",
       "Unknown coefficient ring complex (line 2): the rings whose coefficients are read: integer, rational, "
       "interval(n) with n bits"},
      /* the constraint's tail y^2 is not reduced, the basis is */
      {"-isol", "#vars [x,y]\n#properties [DRL, INEQS]\n#list\n[x^2-2,y^2-3]\n[x*y+y^2]",
       "Constraints not reduced: a term of a constraint is divisible by a leading monomial of the basis: give each "
       "constraint reduced modulo the basis (its normal form)"},
      {"-isol", "#vars [x,T]\n#properties [RR]\n#list\n[x-T,0]", "RR input: a polynomial is zero"},
      {"-isoleuni", "#vars [x,T]\n#properties [RR]\n#list\n[x-T,0]", "RR input: a polynomial is zero"},
      {"-isol", "#vars [x]\n#properties [DRL]\n#list\n[x^2-2]", kOneVariableBasis},
      {"-isoleuni", "#vars [x]\n#properties [DRL]\n#list\n[x^2-2]", kOneVariableBasis},
      {"-isol", "#vars [x]\n#properties [SYSTEM]\n#list\n[x^2-2]", kOneVariableBasis},
      /* read but not kept: the action would see an empty polynomial */
      {"-isol", "#vars [x]\n#coeffring interval(53)\n#properties [UP]\n#list\n[[1,1]*x^2-[2,2]]", kIntervalData},
      {"-isol", "#vars [x,y]\n#coeffring interval(53)\n#properties [DRL]\n#list\n[[1,1]*x-y,y^2-[2,2]]",
       kIntervalData},
  };
  for (auto &c : cases) {
    AsciiRun r = run_ascii(std::string(c.options) + " -verbose 0", c.data);
    EXPECT_TRUE(ends_in_error(r)) << c.options << " " << c.data << r.err;
    EXPECT_EQ(r.out, std::string("#vars []\n#properties [ERROR]\n#list\n[\"") + c.error + "\"]")
        << c.options << " " << c.data;
  }
  /* -pipein on an empty stream */
  std::string cmd = std::string(QK_ASCII_BIN) + " -isoleuni -pipein -verbose 0 </dev/null 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char b[256];
  size_t k;
  while ((k = fread(b, 1, sizeof b, p)) > 0) out.append(b, k);
  int rc = pclose(p);
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
  EXPECT_EQ(out, "#vars []\n#properties [ERROR]\n#list\n[\"No input data\"]");
}

/* -predict writes its six figures whatever happened: without a basis to
 * predict from, the values the figures hold before any prediction
 * (0 for the flags, -1 for the counts), the reason on the error stream,
 * and status 1. */
TEST(QkAscii, PredictWithoutABasisWritesTheDefaultFigures) {
  const struct {
    const char *data, *reason;
  } cases[] = {
      {"", "No input data"},
      {"#vars [x]\n#properties [UP]\n#list\n[x^2-2]", "Input must contain a Grobner basis"},
      {"#vars [x,y]\n#properties [CURVE]\n#list\n[y^2-x^3-x^2]", "Input must contain a Grobner basis"},
      {"#vars [x,T]\n#properties [RR]\n#list\n[x-T,T^2-2]", "Input must contain a Grobner basis"},
      {"#vars [x,y]\n#coeffring complex\n#properties [DRL]\n#list\n[x-y,y^2-1]", "Unknown coefficient ring complex"},
  };
  for (auto &c : cases) {
    AsciiRun r = run_ascii("-predict -verbose 0", c.data);
    EXPECT_TRUE(ends_qkok(r, 1)) << c.data << r.err;
    EXPECT_EQ(r.out, "#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[0,-1,-1,0,-1,-1]\n") << c.data;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.data << r.err;
  }
}

/* Memory that runs out is the error block of the run, and status 1; the
 * same limit leaves a small run alone. The sanitizer's shadow memory
 * takes more address space than any such limit. */
TEST(QkAscii, MemoryExhaustedIsAnErrorAndStatusOne) {
#if defined(QK_ASAN)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  const std::string limit = "ulimit -v 262144 && ";
  AsciiRun small = run_ascii("-isoleuni -verbose 0", kSqrt2, true, limit);
  EXPECT_TRUE(ends_ok(small)) << small.err;
  const char *big = "#vars [x,y]\n#properties [DRL]\n#list\n[y-1, x^5000-2]";
  for (const char *action : {"-isol", "-rur"}) {
    AsciiRun r = run_ascii(std::string(action) + " -verbose 0", big, true, limit);
    EXPECT_TRUE(ends_in_error(r)) << action << r.err;
    EXPECT_EQ(r.out, "#vars []\n#properties [ERROR]\n#list\n[\"Unable to allocate memory\"]") << action;
  }
  AsciiRun p = run_ascii("-predict -verbose 0", big, true, limit);
  EXPECT_TRUE(ends_qkok(p, 1)) << p.err;
  EXPECT_EQ(p.out, "#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[0,-1,-1,0,-1,-1]\n");
}

/* -singular under a rising limit on the address space: the reading
 * fails, then the script's copy of the system, then the script is
 * written; each ends with its block and status, never in a crash. */
TEST(QkAscii, SingularScriptUnderAMemoryLimitIsAScriptOrAnError) {
#if defined(QK_ASAN)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  std::string p;
  for (int i = 1; i < 40000; i++) p += "+" + std::to_string(i * 7919 % 1000003) + "*x^" + std::to_string(i) + "*y^" + std::to_string(i % 7);
  std::string data = "#vars [x,y]\n#properties [SYSTEM]\n#list\n[" + p.substr(1) + ",\n" + p.substr(1) + "-1]";
  int exhausted = 0;
  bool written = false;
  const std::string script = "LIB \"solve.lib\";\nring r=0,(x,y),dp;\nideal I=\n",
                    error = "#vars []\n#properties [ERROR]\n#list\n[\"";
  char F[] = "/tmp/qk_singular_out_XXXXXX";
  const int fd = mkstemp(F);
  ASSERT_GE(fd, 0);
  close(fd);
  for (int mb = 40; mb <= 160 && !written; mb += 2) {
    const std::string limit = "ulimit -v " + std::to_string(mb << 10) + " && ";
    AsciiRun r = run_ascii("-singular -verbose 0", data, true, limit);
    written = r.out.rfind(script, 0) == 0;
    if (written) {
      EXPECT_TRUE(ends_ok(r)) << mb << r.err;
    } else if (r.out.find("Unable to allocate memory") != std::string::npos) {
      EXPECT_TRUE(ends_in_error(r)) << mb << r.err;
      exhausted++;
    } else {
      EXPECT_EQ(r.status, 1) << mb << r.err;
      EXPECT_EQ(r.out.rfind(error + "Unable to read data", 0), 0u) << mb;
    }
    /* into a file: the whole script or the whole error block of the run,
     * never what the file held, nor a block cut short */
    std::ofstream(F) << "old";
    AsciiRun w = run_ascii("-singular -verbose 0 -writefile " + std::string(F), data, true, limit);
    const std::string got = slurp(F);
    EXPECT_TRUE(got.rfind(script, 0) == 0 || (got.rfind(error, 0) == 0 && got.substr(got.size() - 2) == "\"]"))
        << mb << " " << got.substr(0, 200) << w.err;
    if (got.rfind(script, 0) == 0) {
      EXPECT_NE(got.find("size(SOL);\nquit;"), std::string::npos) << mb;
    }
  }
  unlink(F);
  EXPECT_TRUE(written);
  EXPECT_GT(exhausted, 0) << "no limit fell between the reading and the script";
}

/* A reading that fails is an answer of its own: status 1, "QKOK", and
 * the block of the action, the error naming the failure, its cause and
 * its place (or the default figures of -predict). */
TEST(QkAscii, ReadsThatFailWriteTheirErrorAndStatusOne) {
  const std::string none = "#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[0,-1,-1,0,-1,-1]\n";
  const struct {
    const char *options, *data;
    const char *block; /* the error text's start and a part of its cause, or "" for -predict's block */
    const char *cause;
    const char *message; /* in the error stream */
  } cases[] = {
      {"-isoleuni", "#vars [x]\n#properties [UP]\n#list\n[x^2-*2]", "Failed reading initial data read: ",
       "line 4, column 6, at \\\"*\\\": a sign with no term after it", "\n No data !"},
      {"-isol", "#vars [x,y]\n#properties [DRL]\n#list\n[x-y,y^2-1", "Failed reading initial data read: ",
       "the input ends inside the list opened at line 4, column 1", "\n No data !"},
      {"-rur", "#vars [x,y]\n#properties [GB]\n#list\n[x-1,y+*2]", "Failed reading initial data read: ",
       "line 4, column 8", "parse error while reading a list_smp_br"},
      {"-isoleuni", "#vars [x]\n#properties [UP]\n#list\n[x^99999999999999999999999]",
       "Failed reading initial data read: ", "line 4", "is not a suitable power"},
      {"-isoleuni", "#vars [T]\n#properties [RUR]\n#list\n[T^2-2, 2*T+, [2*T^2], []]",
       "Failed reading initial data read: ", "line 4, column 13", "\n No data !"},
      {"-symsolve2d", "#vars [x,y]\n#properties [CURVE]\n#list\n[y^2-x^3-]", "Failed reading initial data read: ",
       "line 4, column 10", "\n No data !"},
      {"-predict", "#vars [x,y]\n#properties [DRL]\n#list\n[x-y,y^2-*1]", "", "", "\n No data !"},
      {"-isoleuni", "#vars [x]\n#Comment\n#properties [UP]\n#list\n[x^2-2]", "Unable to read data: ",
       "Line 2: #Comment is no keyword", "Unknown keyword #Comment"},
      {"-isol", "#vars [x]\n#properties [FOO, UP]\n#list\n[x-1]", "Unable to read data: ",
       "the rest of the #properties line", "\n Unable to read data \n"},
      {"-predict", "#vars [x,y]\n#Comment\n#properties [DRL]\n#list\n[x-y,y^2-1]", "", "", "Unknown keyword #Comment"},
      /* bytes that begin a byte-order mark and are not one */
      {"-isoleuni", "\xEF#vars [x]\n#properties [UP]\n#list\n[x^2-2]", "Unable to read data", "",
       "\n Unable to read data \n"},
      {"-isoleuni", "\xEF\xBB#vars [x]\n#properties [UP]\n#list\n[x^2-2]", "Unable to read data", "",
       "\n Unable to read data \n"},
  };
  for (auto &c : cases) {
    AsciiRun r = run_ascii(std::string(c.options) + " -verbose 0", c.data);
    SCOPED_TRACE(std::string(c.options) + " " + c.data);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.size() >= 5 && r.err.compare(r.err.size() - 5, 5, "\nQKOK") == 0) << r.err;
    if (c.block[0] == '\0') {
      EXPECT_EQ(r.out, none);
    } else {
      const std::string head = std::string("#vars []\n#properties [ERROR]\n#list\n[\"") + c.block;
      EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
      EXPECT_NE(r.out.find(c.cause), std::string::npos) << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - 2), "\"]") << r.out;
    }
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

/* A UTF-8 byte-order mark at the start of the file is not data: the run
 * is the run of the file without it. */
TEST(QkAscii, ByteOrderMarkAtTheStartIsSkipped) {
  const struct {
    const char *options, *data;
  } cases[] = {
      {"-isoleuni", kSqrt2},
      {"-rur", "#vars [x,y]\n#properties [DRL]\n#list\n[x-y,y^2-1]"},
      {"-isol", "#C a comment\n#vars [x]\n#properties [UP]\n#list\n[x^2-2]"},
      {"-isol", ""},
  };
  for (auto &c : cases) {
    AsciiRun plain = run_ascii(std::string(c.options) + " -verbose 0", c.data);
    AsciiRun marked = run_ascii(std::string(c.options) + " -verbose 0", std::string("\xEF\xBB\xBF") + c.data);
    EXPECT_EQ(plain.status, marked.status) << c.data;
    EXPECT_TRUE(ends_qkok(marked, marked.status)) << c.data << marked.err;
    EXPECT_EQ(marked.out, plain.out) << c.data;
    EXPECT_NE(plain.out.find("#list\n["), std::string::npos) << plain.out;
  }
}

/* The output file is opened once every option is read; when it is the
 * input (by its path, a link or standard input) the run is refused and
 * the input kept. */
TEST(QkAscii, OutputThatIsTheInputIsRefusedAndTheInputKept) {
  std::string in = temp_file(kSqrt2);
  std::string sym = in + ".sym", hard = in + ".hard", other = in + ".other";
  ASSERT_EQ(symlink(in.c_str(), sym.c_str()), 0);
  ASSERT_EQ(link(in.c_str(), hard.c_str()), 0);
  const std::string block = "#vars []\n#coeffring interval(1)\n#properties [ISOL]\n#list\n[";
  const struct {
    std::string args;
    bool refused;
    std::string written; /* the file that gets the block, "" for standard output */
  } cases[] = {
      {"-readfile " + in + " -writefile " + in, true, ""},
      {"-writefile " + in + " -readfile " + in, true, ""},
      {"-writefile " + sym + " -readfile " + in, true, ""},
      {"-readfile " + hard + " -writefile " + sym, true, ""},
      {"-writefile " + in + " -pipein <" + in, true, ""},
      /* the last output option wins, and only it is opened */
      {"-readfile " + in + " -writefile " + in + " -pipeout", false, ""},
      {"-readfile " + in + " -writefile " + other, false, other},
      {"-pipein -writefile " + other + " <" + in, false, other},
  };
  for (auto &c : cases) {
    unlink(other.c_str());
    std::string out = in + ".out", err = in + ".err";
    std::string cmd = std::string(QK_ASCII_BIN) + " -isoleuni -verbose 0 " + c.args + " >" + out + " 2>" + err;
    int rc = system(cmd.c_str());
    AsciiRun r{slurp(out), slurp(err), WIFEXITED(rc) ? WEXITSTATUS(rc) : -1};
    EXPECT_EQ(slurp(in), kSqrt2) << c.args;
    if (c.refused) {
      EXPECT_EQ(r.status, 1) << c.args;
      EXPECT_EQ(r.err.find("QKOK"), std::string::npos) << c.args << r.err;
      EXPECT_NE(r.err.find(": it is the input file"), std::string::npos) << c.args << r.err;
      EXPECT_EQ(r.out, "") << c.args;
    } else {
      EXPECT_TRUE(ends_ok(r)) << c.args << r.err;
      EXPECT_EQ((c.written.empty() ? r.out : slurp(c.written)).rfind(block, 0), 0u) << c.args;
    }
    unlink(out.c_str());
    unlink(err.c_str());
  }
  for (const std::string &f : {in, sym, hard, other}) unlink(f.c_str());
}

/* A result that cannot be written whole (the file size limit met) leaves
 * nothing under the asked name: the file that was there stays as it was,
 * no file is made where there was none, and nothing is left beside it;
 * a result written whole takes the name. */
TEST(QkAscii, AFailedWriteLeavesNoCutOffResult) {
  char dir[] = "/tmp/qk_writefile_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/result.txt";
  const std::string ex = QK_SOURCE_DIR "/examples/up_ineqs.txt";
  const struct {
    const char *what;
    const char *before; /* the file's text before the run, or none */
    const char *limit;  /* the shell's file size limit, in 512-byte blocks */
    bool delivered;
  } cases[] = {{"over a file", "kept\n", "4", false},
               {"where none was", nullptr, "4", false},
               {"written whole over a file", "old\n", "unlimited", true}};
  for (const auto &c : cases) {
    unlink(path.c_str());
    if (c.before != nullptr) {
      FILE *f = fopen(path.c_str(), "w");
      ASSERT_NE(f, nullptr);
      fputs(c.before, f);
      fclose(f);
    }
    const std::string cmd = std::string("trap '' XFSZ; ulimit -f ") + c.limit + "; " + QK_ASCII_BIN +
                            " -isol -precisol 200000 -verbose 0 -readfile " + ex + " -writefile " + path +
                            " >/dev/null 2>" + dir + "/err";
    const int rc = system(cmd.c_str());
    const std::string err = slurp(std::string(dir) + "/err");
    unlink((std::string(dir) + "/err").c_str());
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, c.delivered ? 0 : 1) << c.what << err;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (c.delivered) {
      ASSERT_TRUE(exists) << c.what;
      const std::string out = slurp(path);
      EXPECT_NE(out.find("#properties [ISOL]\n#list\n["), std::string::npos) << c.what;
      EXPECT_EQ(out.back(), ']') << c.what;
    } else {
      EXPECT_NE(err.find("Unable to write the result: File too large"), std::string::npos) << c.what << err;
      EXPECT_EQ(exists, c.before != nullptr) << c.what;
      if (exists) {
        EXPECT_EQ(slurp(path), c.before) << c.what;
      }
    }
    /* nothing but the result in the directory */
    DIR *d = opendir(dir);
    ASSERT_NE(d, nullptr);
    int others = 0;
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.' && std::string(e->d_name) != "result.txt") others++;
    closedir(d);
    EXPECT_EQ(others, 0) << c.what;
  }
  unlink(path.c_str());
  rmdir(dir);
}

/* The text of an error block: the reason quoted, its quotes and
 * backslashes written \" and \\. */
std::string error_quoted(const std::string &text) {
  std::string q;
  for (char ch : text) {
    if (ch == '"' || ch == '\\') q += '\\';
    q += ch;
  }
  return q;
}

/* Failures of the reading whose cause the header or the stream gives:
 * the block's text begins with the failure's and goes on with the cause
 * the error stream says, with its place. A precision out of range is
 * named by the block itself: the ring is known, its parameter is not
 * taken. */
TEST(QkAscii, ReadingFailuresSayTheirCause) {
  char dir[] = "/tmp/qk_readdir_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  auto ring = [](const char *r) { return std::string("#vars [x]\n#coeffring ") + r + "\n#properties [UP]\n#list\n[x^2-2]\n"; };
  const struct {
    std::string options, data;
    std::string text; /* the block's text begins so */
    const char *cause; /* in the block and on the error stream */
  } cases[] = {
      {std::string("-readfile ") + dir, "", std::string("Can not open file ") + dir + " : Is a directory",
       "Is a directory"},
      {"", ring("interval(99999999999999999999)"),
       "#coeffring precision 99999999999999999999 out of range [1, 1048576]",
       "A precision is a number of bits in that range, as in #coeffring interval(53)"},
      {"", ring("interval(0)"), "#coeffring precision 0 out of range [1, 1048576]",
       "A precision is a number of bits in that range, as in #coeffring interval(53)"},
      {"", ring("float(99999999999999999999)"), "#coeffring precision 99999999999999999999 out of range [1, 1048576]",
       "as in #coeffring float(53)"},
      {"", ring("modp(7)"), "Failed reading initial data read: Reading stopped at line 5, column 1",
       "coefficients of #coeffring modp (line 2) are not read: only integer, rational and interval ones are"},
      {"", ring("float(53)"), "Failed reading initial data read: Reading stopped at line 5, column 1",
       "coefficients of #coeffring float (line 2) are not read: only integer, rational and interval ones are"},
      {"", "#vars [x", "Unable to read data: Reading stopped at line 1, column 9",
       "The input ends inside its #vars line"},
      {"", "#vars [x]\n#properties [UP", "Unable to read data: Reading stopped at line 2, column 16",
       "The input ends inside its #properties line"},
  };
  for (const auto &c : cases) {
    AsciiRun r = run_ascii("-isol -verbose 0 " + c.options, c.data, c.options.empty());
    SCOPED_TRACE(c.text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"" + error_quoted(c.text), 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
  rmdir(dir);
}

/* A failed reading names where it stopped (line and column of the next
 * character, what stands there), why, and what to write instead; the
 * block keeps its text. */
TEST(QkAscii, ReadingStopsAreNamedWithTheirPlaceAndCause) {
  const std::string up = "#vars [x]\n#properties [UP]\n#list\n", failed = "Failed reading initial data read",
                    unreadable = "Unable to read data";
  const struct {
    std::string data;
    std::string text;  /* of the error block */
    const char *cause; /* on the error stream */
    const char *place; /* on the error stream, or nullptr */
  } cases[] = {
      {up + "2.5", failed, "expected \"[\", which opens a list of polynomials", "line 4, column 1, at \"2\""},
      {up + "2e5", failed, "expected \"[\"", "line 4, column 1, at \"2\""},
      {up + "2x^2", failed, "expected \"[\"", "line 4, column 1, at \"2\""},
      {up + "(x^2-2)", failed, "expected \"[\"", "line 4, column 2, at \"x\""},
      {up + "[x^2-2", failed, "the input ends inside the list opened at line 4, column 1: close it with \"]\"",
       "line 4, column 7, at the end of the input"},
      {up + "[x^2-2\n#C more\n", failed, "a \"#\" line inside the list opened at line 4, column 1",
       "line 5, column 1, at \"#\""},
      {up + std::string("[x^2\0-2]", 9), failed, "this byte is part of no polynomial",
       "line 4, column 5, at the byte 0x00"},
      {up + "[x^(2^(1000000000000))]", failed, "only a variable takes a power", "line 4, column 6, at \"^\""},
      {up + "[2^(1000000000000)*x-1]", failed, "only a variable takes a power", "line 4, column 3, at \"^\""},
      {up + "[2.5*x]", failed, "a decimal point", "line 4, column 3, at \".\""},
      {up + "[2e5*x]", failed, "a number in exponent notation", "line 4, column 3, at \"e\""},
      {up + "[x^2-2,\n x-1,\n 2x]", failed, "a factor without \"*\" before it", "line 6, column 3, at \"x\""},
      {up + "[x/2]", failed, "a division: only an integer is divided", "line 4, column 3, at \"/\""},
      {up + "[x^2-2/0]", failed, "a zero denominator: a fraction is n/d with d nonzero", "line 4, column 9"},
      {up + "[x^99999999999]", failed, "an exponent above 4294967295", "line 4, column 15"},
      {up + "[x^2-2,]", failed, "a polynomial is missing before \"]\"", "line 4, column 8"},
      {up + "[x=2]", failed, "\"=\" is part of no polynomial", "line 4, column 3"},
      {"#vars [x]\n#coeffring integer\n#properties [UP]\n#list\n[1/2*x-1]", failed,
       "a fraction under #coeffring integer: declare #coeffring rational", "line 5, column 3, at \"/\""},
      {"#vars [T]\n#properties [RUR]\n#list\n[T^2-2; 2*T, [T], []]", failed,
       "expected \",\" and the denominator g after f", "line 4, column 7, at \";\""},
      /* the byte-order mark is no column */
      {"\xEF\xBB\xBF" + up + "[2x]", failed, "a factor without \"*\"", "line 4, column 3"},
      {"#vars [x,y]\n#properties [Lex]\n#list\n[x-y,y^2-2]", failed,
       "#properties names no kind of data: give UP, SYSTEM, GB (or DRL), CURVE, RR, RUR or INEQS", nullptr},
      {up + "[x^2-2] foo", unreadable, "text after the data of the block: its #properties take 1 list",
       "line 4, column 9, at \"f\""},
      {up + "[x^2-2]]]", unreadable, "text after the data of the block", "line 4, column 8, at \"]\""},
      {"#vars [x]\n#properties [FOO, UP]\n#list\n[x-1]", unreadable, "the rest of the #properties line",
       "line 2, column 17, at \",\""},
      {"#vars[x]\n#properties [UP]\n#list\n[x-1]", unreadable, "Line 1: a blank must follow #vars", nullptr},
      {"#vars [x]\n#Comment\n" + up, unreadable, "Line 2: #Comment is no keyword", nullptr},
  };
  for (const auto &c : cases) {
    AsciiRun r = run_ascii("-isol -verbose 0", c.data);
    SCOPED_TRACE(c.data);
    EXPECT_EQ(r.status, 1);
    /* the block says what the error stream says: the failure, then its
     * place and cause */
    EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"" + c.text + ": ", 0), 0u) << r.out;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(error_quoted(c.cause)), std::string::npos) << r.out;
    if (c.place != nullptr) {
      EXPECT_NE(r.err.find(std::string("Reading stopped at ") + c.place), std::string::npos) << r.err;
      EXPECT_NE(r.out.find(error_quoted(std::string("Reading stopped at ") + c.place)), std::string::npos) << r.out;
    }
  }
}

/* Failures outside the reading name their cause and what to do on the
 * error stream; a run without input is no answer, status 1 (-help alone
 * is one: OptionsAndActionsEndWithTheirStatus). */
TEST(QkAscii, FailuresSayTheirCauseAndWhatToDo) {
  const std::string up = "#vars [x]\n#properties [UP]\n#list\n[x^2-2]";
  const std::string not_reduced = "#vars [x,y]\n#properties [DRL, INEQS]\n#list\n[x^2-2,y^2-3]\n[x*y+y^2]";
  const std::string not_basis = "#vars [x,y]\n#properties [DRL]\n#list\n[x^2-1, y^2-1, x*y-1]";
  const struct {
    std::string options, data;
    bool file;
    int status;
    const char *said, *unsaid; /* on the error stream, or nullptr */
  } cases[] = {
      {"-predict -verbose 0", not_basis, true, 1,
       "Not a Groebner basis: the list under GB or DRL must be the reduced Groebner basis for its order", nullptr},
      {"-isol -verbose 0", not_reduced, true, 1,
       "Constraints not reduced: a term of a constraint is divisible by a leading monomial of the basis: give each "
       "constraint reduced modulo the basis",
       nullptr},
      /* nobody interrupted, and it can happen */
      {"-isol -verbose 1", not_reduced, true, 1, "Constraint not reduced: its term y^2 is divisible by the leading "
       "monomial y^2 of the basis", "Interrupt by USER"},
      {"-isol -verbose 1", not_reduced, true, 1, "QK Computation stopped by a failure (code 10)", "SHOULD NEVER"},
      {"-isol -verbose 0 -precisol -5", up, true, 1,
       "-5 begins with \"-\" and is read as an option, not as the value of -precisol, an integer in [0, 4194304]",
       nullptr},
      {"-isol -verbose 0 -nbprimes -2", up, true, 1, "not as the value of -nbprimes, an integer in [1, 2147483647]",
       nullptr},
      {"-isol -verbose 0", "#vars [x,y]\n#properties [UP]\n#list\n[x^2-2]", true, 1,
       "the UP data are read in 2 variables, and -isol takes a univariate polynomial or a RUR only when #vars names "
       "one variable",
       nullptr},
      {"-isol -verbose 0", "#vars [T,y]\n#properties [RUR]\n#list\n[T^2-2, 2*T, [2*T^2], []]", true, 1,
       "the RUR data are read in 2 variables", nullptr},
      {"-isol -verbose 0 -readfile /nonexistent/qk.txt", "", false, 1,
       "Can not open file /nonexistent/qk.txt : No such file or directory", nullptr},
      {"/nonexistent/qk.txt", "", false, 1, "A data file is named after -readfile: -readfile /nonexistent/qk.txt",
       nullptr},
      {"", "", false, 1, "Name the data file with -readfile FILE, or read standard input with -pipein", nullptr},
  };
  for (const auto &c : cases) {
    AsciiRun r = run_ascii(c.options, c.data, c.file);
    EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.options << "\n" << r.err;
    if (c.unsaid != nullptr) {
      EXPECT_EQ(r.err.find(c.unsaid), std::string::npos) << c.options << "\n" << r.err;
    }
  }
  /* a file that the user may not read: root reads any, so the run drops
   * to nobody (the program itself stays readable) */
  if (geteuid() == 0 && qk_have("setpriv")) {
    AsciiRun r = run_ascii("-isol -verbose 0", up, true, "setpriv --reuid=65534 --regid=65534 --clear-groups ");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": Permission denied"), std::string::npos) << r.err;
  }
}

/* The error block says what the error stream says: the fixed text, then
 * the cause and what to write; -predict too writes the error block of a
 * refused option. */
TEST(QkAscii, ErrorBlocksGiveTheCauseAndWhatToDo) {
  const std::string up = "#vars [x]\n#properties [UP]\n#list\n[x^2-2]";
  auto props = [](const char *flags) { return std::string("#vars [x]\n#properties ") + flags + "\n#list\n[x^2-2]"; };
  const std::string no_data = "Failed reading initial data read: Line 2: #properties names no kind of data: ";
  const char *give = "give UP, SYSTEM, GB (or DRL), CURVE, RR, RUR or INEQS";
  const struct {
    std::string options, data;
    std::string block; /* the error text's start */
    std::string cause; /* in the error text and on the error stream */
  } cases[] = {
      {"-isol", "#vars [x,y]\n#properties [UP]\n#list\n[x^2-2]", "Input must contain a Grobner basis: ",
       "the UP data are read in 2 variables, and -isol takes a univariate polynomial or a RUR only when #vars names "
       "one variable: declare one, or use -isoleuni"},
      {"-isol", "#vars [T,y]\n#properties [RUR]\n#list\n[T^2-2, 2*T, [2*T^2], []]",
       "Input must contain a Grobner basis: ", "the RUR data are read in 2 variables"},
      {"-isol -precisol -1", up, "Wrong number of arguments for option -precisol: ",
       "-1 begins with \"-\" and is read as an option, not as the value of -precisol, an integer in [0, 4194304]"},
      {"-predict -precisol -5", up, "Wrong number of arguments for option -precisol: ",
       "-5 begins with \"-\" and is read as an option"},
      {"-isol -nbprimes", up, "Wrong number of arguments for option -nbprimes: ",
       "its value is missing: write -nbprimes N, with N an integer in [1, 2147483647]"},
      {"-predict -readfile /dev/null -readfile", up, "Wrong number of arguments for option -readfile: ",
       "its file name is missing: write -readfile FILE"},
      {"-predict -readfile a.txt b.txt", "", "Wrong number of arguments for option -readfile: ",
       "2 arguments follow it, where it takes one file name"},
      {"-isol", props("[UP INEQS]"), no_data, "UPINEQS is no flag, but UP and INEQS are: flags are parted by commas, "
       "as [UP, INEQS]"},
      {"-isol", props("[FOO]"), no_data, std::string("FOO is no flag: ") + give},
      {"-isol", props("[Lex, FOO]"), no_data, "FOO is no flag"},
      {"-isol", props("[Lex]"), no_data, give},
      {"-isol", "#vars [x]\n#list\n[x^2-2]", "Failed reading initial data read: #properties names no kind of data: ",
       std::string("the header has no #properties line: ") + give},
      {"-isol", "#vars [x]\n#coeffring interval(0)\n#properties [UP]\n#list\n[x^2-2]",
       "#coeffring precision 0 out of range [1, 1048576] (line 2): ",
       "precision is a number of bits in that range, as in #coeffring interval(53)"},
      {"-isol", "#vars [x]\n#coeffring complex\n#properties [UP]\n#list\n[x^2-2]",
       "Unknown coefficient ring complex (line 2): ", "rings whose coefficients are read: integer, rational, "
       "interval(n) with n bits"},
  };
  for (const auto &c : cases) {
    AsciiRun r = run_ascii(c.options + " -verbose 0", c.data, !c.data.empty());
    SCOPED_TRACE(c.options + " " + c.data);
    EXPECT_TRUE(ends_in_error(r)) << r.status << r.err;
    EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"" + error_quoted(c.block), 0), 0u) << r.out;
    EXPECT_NE(r.out.find(error_quoted(c.cause)), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
}

/* An RR whose f has a repeated root has no coordinates there (f' is
 * their denominator): refused under every action that reads it. */
TEST(QkAscii, RrWhoseFHasARepeatedRootIsRefused) {
  const char *const rrs[] = {"[x-T, y-2*T, T^4-4*T^2+4]", "[x-T, y-1, T^3-3*T+2]", "[x-T, y-1, T^4+2*T^2+1]"};
  for (const char *rr : rrs)
    for (const char *action : {"-isol", "-isoleuni"}) {
      AsciiRun r = run_ascii(std::string(action) + " -verbose 0",
                             std::string("#vars [x,y,T]\n#properties [RR]\n#list\n") + rr);
      EXPECT_TRUE(ends_in_error(r)) << action << " " << rr << r.err;
      EXPECT_EQ(r.out, std::string("#vars []\n#properties [ERROR]\n#list\n[\"") + QK_RR_REPEATED_ROOT + "\"]")
          << action << " " << rr;
    }
}

/* An RR is read by its place in the sorted list: T last, c_i X_i - g_i(T)
 * in ring order. The shipped example's solutions are (t, 2, t) with
 * t = +-sqrt(2); any other shape is refused, not answered. */
TEST(QkAscii, RrInputsOfTheReadShapeOnly) {
  AsciiRun r = run_ascii("-isol -verbose 0", slurp(QK_SOURCE_DIR "/examples/rr.txt"));
  ASSERT_TRUE(ends_ok(r)) << r.err;
  std::string L = list_part(r.out);
  if (qk_have("gp")) {
    std::string gp = "default(realprecision,100);\nL=" + L +
                     ";\nP=[[-sqrt(2),2],[sqrt(2),2]];\nin(B,p)=prod(i=1,#p,B[i][1]<=p[i]&&p[i]<=B[i][2]);\n"
                     "print(#L[1],\" \",vector(2,j,in(L[1][j],P[j])));";
    EXPECT_EQ(qk_gp(gp), "2 [1, 1]\n") << r.out;
  }
  const char *refused[][2] = {
      /* T first: a coordinate polynomial would be taken for f */
      {"[T,x,y]", "[T^2-2, x-T, y-T^2]"},
      {"[x,y,T]", "[x-T, T^2-2]"},                 /* y has no polynomial */
      {"[x,y,T]", "[x-T, y-T^2, T^2-2, T-1]"},     /* one too many */
      {"[x,y,T]", "[2*x-y, y-T^2, T^2-2]"},        /* g_1 holds y */
      {"[x,y,T]", "[x^2-T, y-T^2, T^2-2]"},        /* not c_1*x */
      {"[x,y,T]", "[x-T, y-T^2, x*T^2-2]"},        /* f holds x */
  };
  for (auto &c : refused) {
    std::string data = std::string("#vars ") + c[0] + "\n#properties [RR]\n#list\n" + c[1];
    for (const char *action : {"-isol", "-isoleuni"}) {
      AsciiRun q = run_ascii(std::string(action) + " -verbose 0", data);
      EXPECT_TRUE(ends_in_error(q)) << q.err;
      EXPECT_EQ(q.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"RR input: ", 0), 0u)
          << action << " " << c[0] << c[1] << "\n" << q.out;
    }
  }
}

/* The bivariate engine confirms its result by a run modulo one more
 * prime, which repeats the rounds' work but not their messages: on a
 * curve [1] the framed message and the error, once each. */
TEST(QkAscii, EngineMessagesAreNotRepeatedByTheConfirmingRun) {
  const char *one = "#vars [x,y]\n#properties [CURVE]\n#list\n[1]";
  for (const char *options : {"-test", "-test -verbose 0", "-test -verbose 2"}) {
    AsciiRun r = run_ascii(options, one);
    EXPECT_EQ(r.status, 0) << options;
    int framed = 0, all = 0;
    for (size_t i = r.err.find("Second polynomial is NULL"); i != std::string::npos;
         i = r.err.find("Second polynomial is NULL", i + 1)) {
      all++;
      framed += r.err.compare(i, 27, "Second polynomial is NULL !") == 0;
    }
    EXPECT_EQ(framed, 1) << options << r.err;
    EXPECT_EQ(all, 2) << options << r.err;
  }
}

/* A Groebner basis (with and without a constraint, as in examples/):
 * the prediction figures and the RUR written as blocks. */
TEST(QkAscii, PredictAndRurBlocks) {
  const char *line = "#vars [x,y]\n#properties [DRL]\n#list\n[x-y,y^2-1]";
  const char *line_y = "#vars [x,y]\n#properties [DRL, INEQS]\n#list\n[x-y,y^2-1]\n[y]";
  const struct {
    const char *options, *data, *block;
  } cases[] = {
      {"-predict", line, "#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[1,2,2,1,1,-1]"},
      {"-predict", line_y, "#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[1,2,2,1,2,-1]"},
      {"-rur", line, "#vars [y]\n#coeffring integer\n#properties [RUR]\n#list\n[1*y^2-1,1*y,[1,1],[]]"},
      {"-rur", line_y, "#vars [y]\n#coeffring integer\n#properties [RUR]\n#list\n[1*y^2-1,1*y,[1,1],[1]]"},
  };
  for (auto &c : cases) {
    AsciiRun r = run_ascii(std::string(c.options) + " -verbose 0", c.data);
    ASSERT_TRUE(ends_ok(r)) << c.options << r.err;
    EXPECT_EQ(r.out.rfind(c.block, 0), 0u) << c.options << "\n" << r.out;
  }
}

/* Inputs declared DRL that are not Groebner bases (each has two points
 * or none, the last one point): the error block for -isol and -rur; -predict writes its block
 * even then, without the figures of a solvable system, and the error on
 * the error stream. */
TEST(QkAscii, InputsThatAreNotGroebnerBasesEndWithTheirError) {
  const char *systems[] = {"[x^2-1,x*y-y,y^2-1]", "[x*y-2,x-y]", "[x^2-1,x*y-2,y^2-1]", "[x^2-2,x*y-1,2*y^2-1]",
                           /* an element whose leading monomial lies off the border */
                           "[y^2-1,x-y,y^3-7]", "[y^2-1,x-y,x*y^2-3]", "[y^2-y,x*y,x^2+3*y-3,x^3*y+x]"};
  for (const char *sys : systems) {
    SCOPED_TRACE(sys);
    std::string data = std::string("#vars [x,y]\n#properties [DRL]\n#list\n") + sys;
    for (const char *action : {"-isol", "-rur"}) {
      AsciiRun r = run_ascii(std::string(action) + " -verbose 0", data);
      ASSERT_TRUE(ends_in_error(r)) << r.err;
      EXPECT_NE(r.out.find("#vars []\n#properties [ERROR]\n#list\n[\"" + std::string(kNotBasis) + "\"]"), std::string::npos)
          << action << "\n" << r.out;
    }
    AsciiRun p = run_ascii("-predict -verbose 1", data);
    ASSERT_TRUE(ends_qkok(p, 1)) << p.err;
    EXPECT_EQ(p.out.rfind("#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n[0,-1,-1,0,-1,-1]", 0), 0u)
        << p.out;
    EXPECT_NE(p.err.find("QK check error : Not a Groebner basis"), std::string::npos) << p.err;
  }
}

/* Reduced lex bases (Singular's reduced standard basis in lp is the
 * basis itself) with constraints: the folding extends only a DRL ring,
 * so the constraints are refused with a text that says so, under every
 * action that solves; without them the bases are solved, one box per
 * real solution Singular finds, each holding one. */
TEST(QkAscii, ConstraintsOnALexBasisAreRefusedAndTheBasisSolved) {
  const std::string refused =
      "#vars []\n#properties [ERROR]\n#list\n[\"Constraints need a DRL Groebner basis: give the basis for the DRL "
      "order (DRL in #properties), or drop the constraints\"]";
  for (const LexWithConstraints &c : lex_bases_with_constraints()) {
    SCOPED_TRACE(c.basis);
    std::string v;
    for (const std::string &x : c.vars) v += (v.empty() ? "" : ",") + x;
    const std::string head = "#vars [" + v + "]\n#properties [GB";
    const std::string with = head + ", INEQS]\n#list\n" + c.basis + "\n" + c.constraints;
    for (const char *action : {"-isol", "-rur", "-isol -precisol 100"}) {
      AsciiRun r = run_ascii(std::string(action) + " -verbose 0", with);
      EXPECT_TRUE(ends_in_error(r)) << action << r.err;
      EXPECT_EQ(r.out, refused) << action;
    }
    AsciiRun p = run_ascii("-predict -verbose 1", with);
    EXPECT_TRUE(ends_qkok(p, 1)) << p.err;
    EXPECT_EQ(p.out.rfind("#vars []\n#coeffring integer\n#properties [PREDICT]\n#list\n", 0), 0u) << p.out;
    EXPECT_NE(p.err.find("QK check error : Constraints need a DRL Groebner basis"), std::string::npos) << p.err;
    if (!qk_have("gp") || !qk_have("Singular")) continue;
    std::string lex = qk_run_script(
        "Singular -q", "ring r = 0, (" + v + "), lp; option(redSB); option(redTail); ideal i = " + ideal_of(c.basis) +
                           "; ideal g = std(i); int k; int j; int n;\n"
                           "for (k = 1; k <= size(i); k++) { for (j = 1; j <= size(g); j++) { if (i[k] == g[j]) "
                           "{ n++; } } }\nstring(n == size(i) && size(g) == size(i)); quit;\n");
    EXPECT_EQ(lex, "1\n") << "not a reduced lex basis";
    std::vector<Point> pts = singular_points(c.vars, ideal_of(c.basis), "", true);
    ASSERT_FALSE(pts.empty());
    AsciiRun r = run_ascii("-isol -precisol 30 -verbose 0", head + "]\n#list\n" + c.basis);
    ASSERT_TRUE(ends_ok(r)) << r.err;
    EXPECT_TRUE(boxes_hold_one_point_each(list_part(r.out), pts)) << r.out;
  }
}

/* Bases built on a prime (zerodim_test_util.h), which degenerate modulo
 * it, through the program: the prediction's radical dimension is
 * Singular's; -isol writes one box per real solution Singular finds, each
 * holding one; -rur's RUR satisfies the system and f has as many real
 * roots (GP). A list whose standard basis is 1 ends with its error. */
TEST(QkAscii, BasesBuiltOnAPrimeAreSolvedOverTheRationals) {
  if (!qk_have("gp") || !qk_have("Singular")) GTEST_SKIP() << "gp or Singular not installed";
  for (const PrimeBuilt &c : prime_built_bases()) {
    SCOPED_TRACE(c.gb);
    std::string v;
    for (const std::string &x : c.vars) v += (v.empty() ? "" : ",") + x;
    const std::string data = "#vars [" + v + "]\n#properties [DRL]\n#list\n" + c.gb + "\n";
    AsciiRun pr = run_ascii("-predict -verbose 0", data), is = run_ascii("-isol -verbose 0", data),
             ru = run_ascii("-rur -verbose 0", data);
    SingularBasis sb = singular_basis(c.vars, ideal_of(c.gb));
    /* a false basis is no answer: status 1 */
    const int status = sb.vdim == 0 ? 1 : 0;
    ASSERT_TRUE(ends_qkok(pr, status) && ends_qkok(is, status) && ends_qkok(ru, status))
        << pr.err << is.err << ru.err;
    if (sb.vdim == 0) {
      EXPECT_EQ(list_part(pr.out).rfind("[0,-1,-1,0,-1,-1]", 0), 0u) << pr.out;
      for (const AsciiRun *r : {&is, &ru}) EXPECT_NE(r->out.find("[\"" + std::string(kNotBasis) + "\"]"), std::string::npos) << r->out;
      continue;
    }
    std::vector<std::string> fig = qk_gp_vector(qk_lines(list_part(pr.out))[0]);
    ASSERT_EQ(fig.size(), 6u) << pr.out;
    EXPECT_EQ(fig[2], std::to_string(sb.radical)) << pr.out;
    std::vector<Point> pts = singular_points(c.vars, ideal_of(c.gb), "");
    EXPECT_TRUE(boxes_hold_one_point_each(list_part(is.out), pts)) << is.out;
    /* the RUR's polynomials in its own variable, read by GP in T */
    size_t at = ru.out.find("#vars [");
    ASSERT_NE(at, std::string::npos) << ru.out;
    const std::string t = ru.out.substr(at + 7, ru.out.find(']', at) - at - 7);
    const std::string L = "(" + list_part(ru.out) + ")";
    auto in_T = [&](const std::string &e) { return "subst(" + L + e + "," + t + ",T)"; };
    RurText rur{in_T("[1]"), in_T("[2]"), {}};
    for (size_t i = 0; i < c.vars.size(); i++) rur.nums.push_back(in_T("[3][" + std::to_string(i + 1) + "]"));
    EXPECT_EQ(gp_check(c.vars, ideal_of(c.gb), rur), "ok " + std::to_string(pts.size())) << ru.out;
  }
}

/* A basis holding a nonzero constant generates the unit ideal: every
 * action answers as for [1], the isolation with no point. */
TEST(QkAscii, BasisWithAConstantHasNoSolution) {
  const char *head = "#vars [x,y]\n#properties [DRL]\n#list\n";
  const char *bases[] = {"[1,x-y]", "[2,y^2-1]", "[3,x^2-1,y^2-1]", "[-5,x^2-x*y,y^3]"};
  for (const char *action : {"-isol", "-rur", "-predict"}) {
    AsciiRun one = run_ascii(std::string(action) + " -verbose 0", std::string(head) + "[1]");
    ASSERT_TRUE(ends_qkok(one, std::string(action) == "-rur")) << one.err;
    if (std::string(action) == "-isol") {
      EXPECT_EQ(list_part(one.out), "[[],[],[]]") << one.out;
    }
    for (const char *b : bases) {
      AsciiRun r = run_ascii(std::string(action) + " -verbose 0", std::string(head) + b);
      EXPECT_TRUE(ends_qkok(r, one.status)) << r.err;
      EXPECT_EQ(r.out, one.out) << action << " " << b;
    }
  }
  /* in one variable the constant is first too */
  AsciiRun r = run_ascii("-rur -verbose 0", "#vars [x]\n#properties [DRL]\n#list\n[2,x^2-1]");
  EXPECT_EQ(r.out, "#vars []\n#properties [ERROR]\n#list\n[\"No complex solution\"]");
}

TEST(QkAscii, FailedCommandsWriteTheErrorBlockAndStop) {
  /* An RR input is converted before its RUR is isolated; when the
   * conversion fails nothing runs after it (else the univariate run's
   * "OK" would hide the failure). */
  AsciiRun r = run_ascii("-isoleuni -verbose 0",
                    "#vars [x]\n#properties [UP]\n#list\n[x^2-2]\n"
                    "#vars [T,x]\n#properties [RR]\n#list\n[]");
  ASSERT_TRUE(ends_in_error(r));
  EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"RR input: empty\"]", 0), 0u) << r.out;
  /* A system needs the outside Groebner engine, which the program lacks. */
  AsciiRun s = run_ascii("-isol -mapleout -verbose 0", "#vars [x,y]\n#properties [SYSTEM]\n#list\n[x-y,y^2-1]");
  ASSERT_TRUE(ends_in_error(s));
  EXPECT_EQ(s.out.rfind("qk_out:=#vars []\n#properties [ERROR]\n#list\n[\"Zmt as not been activated\"]:\nqk_ascii_time:=", 0), 0u) << s.out;
}

/* Like terms are added and a variable's powers multiply: each text is
 * isolated as the polynomial it means (GP counts the roots and checks
 * that each box holds one). */
TEST(QkAscii, LikeTermsAndPowersOfOneVariable) {
  if (!qk_have("gp")) GTEST_SKIP() << "gp not installed";
  const char *cases[][2] = {
      {"x+x-1", "2*x-1"},
      {"x-x-2", "-2"},
      {"x^2-x^2+x-1", "x-1"},
      {"x*x-2", "x^2-2"},
      {"x^2*x-8", "x^3-8"},
      {"x*3*x^2*x-3*x^4-x^3+x^3+x^2-2+x*x-x^2", "x^2-2"},
      {"1/2*x+1/3*x-5/6", "x-1"},
  };
  for (auto &c : cases) {
    AsciiRun r = run_ascii("-isoleuni -verbose 0", std::string("#vars [x]\n#properties [UP]\n#list\n[") + c[0] + "]");
    ASSERT_TRUE(ends_ok(r)) << c[0] << r.err;
    std::string gp = "L=" + list_part(r.out) + ";\np=" + c[1] +
                     ";\nprint(#L[1]==polsturm(p)&&#L[2]==0&&"
                     "vector(#L[1],i,polsturm(p,[L[1][i][1][1],L[1][i][1][2]]))==vector(#L[1],i,1));";
    EXPECT_EQ(qk_gp(gp), "1\n") << c[0] << "\n" << r.out;
  }
  /* a constraint and an RR with like terms */
  AsciiRun k = run_ascii("-isoleuni -verbose 0", "#vars [x]\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[x+x]");
  ASSERT_TRUE(ends_ok(k)) << k.err;
  std::string gp = "L=" + list_part(k.out) +
                   ";\nr=[-sqrt(2),sqrt(2)];print(#L[2]==2&&vector(2,i,L[2][i][1][1]<=2*r[i]&&2*r[i]<=L[2][i][1][2])==[1,1]);";
  EXPECT_EQ(qk_gp(gp), "1\n") << k.out;
  AsciiRun rr = run_ascii("-isoleuni -verbose 0", "#vars [x,T]\n#properties [RR]\n#list\n[x-T, T^2+T^2-4]");
  ASSERT_TRUE(ends_ok(rr)) << rr.err;
  gp = "L=" + list_part(rr.out) + ";\nr=[-sqrt(2),sqrt(2)];print(#L[1]==2&&vector(2,i,L[1][i][1][1]<=r[i]&&r[i]<=L[1][i][1][2])==[1,1]);";
  EXPECT_EQ(qk_gp(gp), "1\n") << rr.out;
  /* a polynomial that cancels is the zero polynomial */
  AsciiRun z = run_ascii("-isoleuni -verbose 0", "#vars [x]\n#properties [UP]\n#list\n[x^2+x-x^2-x]");
  EXPECT_TRUE(ends_in_error(z));
  EXPECT_EQ(list_part(z.out), "[\"Infinite number of complex solutions\"]") << z.out;
  /* so is a coordinate of an RR: refused, where its leading term was read */
  AsciiRun zr = run_ascii("-isoleuni -verbose 0", "#vars [x,T]\n#properties [RR]\n#list\n[x-x, T^2-2]");
  EXPECT_TRUE(ends_in_error(zr)) << zr.err;
  EXPECT_EQ(list_part(zr.out), "[\"RR input: a polynomial is zero\"]") << zr.out;
}

/* A list left open reads no further than where it stands: the next line
 * that opens a list, or a "+" before a variable, or a line end that is a
 * lone "\r", is named at its place, and no later datum read right stands
 * for the one that failed (two blocks, or a constraint list after it). */
TEST(QkAscii, FailedDataAreNamedWhereTheyStand) {
  const std::string up = "#vars [x]\n#properties [UP, INEQS]\n#list\n", one = "#vars [x]\n#properties [UP]\n#list\n";
  const std::string failed = "Failed reading initial data read: Reading stopped at ";
  const struct {
    const char *options;
    std::string data;
    std::string place; /* after "Reading stopped at " */
    const char *cause;
  } cases[] = {
      {"-isoleuni -outrat", up + "[x^2-2]\n[x]\n" + up + "[x^2-9\n[x+1]\n", "line 10, column 1, at \"[\"",
       "a \"[\" inside the list opened at line 9, column 1"},
      {"-isol", "#vars [x,y]\n#properties [DRL]\n#list\n[x-y, y^2-4]\n#vars [x,y]\n#properties [DRL, INEQS]\n#list\n"
                "[x-y, y^2-9\n[x+1]\n",
       "line 9, column 1, at \"[\"", "close that list with \"]\""},
      {"-isoleuni", up + "[x^2-2\n[x]\n", "line 5, column 1, at \"[\"", "a \"[\" inside the list opened at line 4"},
      {"-isoleuni", one + "[+x^2-2]", "line 4, column 2, at \"+\"", "a \"+\" before a variable"},
      {"-isoleuni", one + "[x^2 +\n -2 + +y]", "line 5, column 7, at \"+\"", "a \"+\" before a variable"},
      {"-isol", "#vars [x,y]\n#properties [DRL]\n#list\n[x^4294967296-y, y^2-1]", "line 4, column 14",
       "an exponent above 4294967295"},
      {"-isoleuni", "#C a comment\r#vars [x]\r#properties [UP]\r#list\r[x^2-2,\r2x]\r", "line 6, column 2, at \"x\"",
       "a factor without \"*\" before it"},
  };
  for (const auto &c : cases) {
    AsciiRun r = run_ascii(std::string(c.options) + " -verbose 0", c.data);
    SCOPED_TRACE(c.data);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"" + error_quoted(failed + c.place), 0), 0u)
        << r.out;
    EXPECT_NE(r.out.find(error_quoted(c.cause)), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Reading stopped at " + c.place), std::string::npos) << r.err;
  }
  /* a comment ended by a lone "\r" leaves the data after it */
  AsciiRun cr = run_ascii("-isoleuni -outrat -verbose 0", "#C a comment\r#vars [x]\r#properties [UP]\r#list\r[x^2-4]\r");
  EXPECT_TRUE(ends_ok(cr)) << cr.err;
  EXPECT_EQ(list_part(cr.out), "[[[-2/1],[2/1]],[]]") << cr.out;
}

/* The grammar has no parentheses: a text with a group that skipping would
 * change is refused with the parenthesis named, never read as another
 * polynomial. */
TEST(QkAscii, ParenthesesAreRefused) {
  const char *texts[] = {"[(x-1)*(x-2)]", "[x^2-2, (x-1)]", "[x*(x-1)]", "[x-1)]",     "[-(x+1)]",
                         "[2*(x+1)]",     "[(2*x)^2-1]",    "[x^(1+1)]", "[(x)(x)-2]", "[1/(2*x)+x]"};
  for (const char *t : texts) {
    AsciiRun r = run_ascii("-isoleuni -verbose 0", std::string("#vars [x]\n#properties [UP]\n#list\n") + t);
    EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"Failed reading initial data read: Reading stopped at", 0),
              0u)
        << t << r.out;
    EXPECT_TRUE(r.err.find("\"(\" refused") != std::string::npos || r.err.find("\")\" refused") != std::string::npos)
        << t << r.err;
    EXPECT_NE(r.err.find("No data !"), std::string::npos) << t << r.err;
  }
  /* also where the block's reader names no parenthesis itself */
  for (const char *t : {"[T^2-2, (T+1), [T], []]", "[T^2-2, T, [T], [(T-1)]]", "[T^2-2, T, [T^(2], []]"}) {
    AsciiRun r = run_ascii("-isoleuni -verbose 0", std::string("#vars [T]\n#properties [RUR]\n#list\n") + t);
    EXPECT_EQ(r.out.find("[ISOL]"), std::string::npos) << t << r.out;
    EXPECT_NE(r.err.find("\"(\" refused"), std::string::npos) << t << r.err;
  }
  /* the header still skips them */
  AsciiRun h = run_ascii("-isoleuni -verbose 0", "#vars [(x)]\n#properties [UP]\n#list\n[x^2-2]");
  EXPECT_TRUE(ends_ok(h));
  EXPECT_NE(h.out.find("#properties [ISOL]"), std::string::npos) << h.err;
}

/* A sign that nothing readable follows (no number, name or group) is
 * refused in every kind of block, with the sign and what follows it
 * named, never read as a term 0 (x^2+-+2 was x^2+2, without real roots). */
TEST(QkAscii, SignWithNothingReadableAfterItIsRefused) {
  const struct {
    const char *block, *named;
  } cases[] = {
      {"#vars [x]\n#properties [UP]\n#list\n[x^2+-+2]", "\"-\" before \"+\""},
      {"#vars [x]\n#properties [UP]\n#list\n[x^2-2+-*x]", "\"-\" before \"*\""},
      {"#vars [x]\n#properties [UP]\n#list\n[x^2--]", "\"-\" before \"]\""},
      {"#vars [x]\n#properties [UP]\n#list\n[x^2-2*-]", "\"-\" before \"]\""},
      {"#vars [x]\n#properties [UP]\n#list\n[x^2-2-", "\"-\" at the end"},
      {"#vars [x]\n#properties [UP]\n#list\n[x^2-\xC3\xA9]", "\"-\" before the byte 0xC3"},
      {"#vars [x]\n#coeffring integer\n#properties [UP]\n#list\n[x^2-+]", "\"+\" before \"]\""},
      {"#vars [x]\n#coeffring interval(53)\n#properties [UP]\n#list\n[[1,1]*x^2-[-,2]]", "\"-\" before \",\""},
      {"#vars [x]\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[x+-+1]", "\"-\" before \"+\""},
      {"#vars [x,y]\n#properties [SYSTEM]\n#list\n[x^2-y, y+-+2]", "\"-\" before \"+\""},
      {"#vars [x,y]\n#properties [GB]\n#list\n[x^2-2, y-, x*y]", "\"-\" before \",\""},
      {"#vars [x,T]\n#properties [RR]\n#list\n[x-T, T^2-2*-]", "\"-\" before \"]\""},
      {"#vars [T]\n#properties [RUR]\n#list\n[T^2-2, 1+-, [T], []]", "\"-\" before \",\""},
      {"#vars [T]\n#properties [RUR]\n#list\n[T^2-2, 1, [T], [-]]", "\"-\" before \"]\""},
      {"#vars [x,y]\n#properties [CURVE]\n#list\n[x^2+y^2-+]", "\"+\" before \"]\""},
  };
  for (const auto &c : cases) {
    AsciiRun r = run_ascii("-isoleuni -verbose 0", c.block); /* the block fails before any action */
    EXPECT_EQ(r.status, 1) << c.block;
    EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"Failed reading initial data read: ", 0), 0u)
        << c.block << r.out;
    std::string named = std::string("parse error : ") + c.named + ", a sign stands before a number, a name or a group";
    size_t at = r.err.find(named);
    EXPECT_NE(at, std::string::npos) << c.block << r.err;
    EXPECT_EQ(r.err.find(named, at + 1), std::string::npos) << c.block << r.err; /* once */
    EXPECT_NE(r.err.find("No data !"), std::string::npos) << c.block << r.err;
  }
  /* a refused parenthesis is named in its place */
  AsciiRun p = run_ascii("-isoleuni -verbose 0", "#vars [x]\n#properties [UP]\n#list\n[x^2-(-)2]");
  EXPECT_EQ(p.status, 1);
  EXPECT_NE(p.err.find("\")\" refused"), std::string::npos) << p.err;
  EXPECT_EQ(p.err.find("a sign stands"), std::string::npos) << p.err;
  /* signs before a term read as they did: the same roots as x^2-2 and -3*x+3 */
  const char *kept[][2] = {{"[-x^2+2]", "[x^2-2]"}, {"[x^2+-2]", "[x^2-2]"}, {"[x^2-+2]", "[x^2-2]"},
                           {"[(-3)*x+3]", "[-3*x+3]"}};
  for (auto &k : kept) {
    AsciiRun a = run_ascii("-isoleuni -verbose 0", std::string("#vars [x]\n#properties [UP]\n#list\n") + k[0]);
    AsciiRun b = run_ascii("-isoleuni -verbose 0", std::string("#vars [x]\n#properties [UP]\n#list\n") + k[1]);
    EXPECT_TRUE(ends_ok(a)) << k[0] << a.err;
    EXPECT_EQ(a.out, b.out) << k[0];
    EXPECT_NE(a.out.find("[ISOL]"), std::string::npos) << k[0] << a.out;
  }
}

TEST(QkAscii, SingularScriptCountsTheSolutions) {
  const char *systems[][2] = {
      {"[x,y]", "[x-y,y^2-1]"},
      {"[x,y,z]", "[x^2-1,x+y+z,x*y*z-1]"},
      {"[a,b]", "[a^2-2*a+1,b^3-b]"}, /* a double root: distinct solutions only */
      /* variables that take the script's own names, which then change */
      {"[r,I]", "[r-I,I^2-1]"},
      {"[t,AC,SOL]", "[t^2-2,AC-t,SOL-AC*t]"},
      {"[r,r1,y]", "[r-1,r1^2-2,y-r1]"},
  };
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular not installed";
  for (auto &s : systems) {
    std::string data = std::string("#vars ") + s[0] + "\n#properties [SYSTEM]\n#list\n" + s[1];
    AsciiRun r = run_ascii("-singular -verbose 0", data);
    ASSERT_TRUE(ends_ok(r));
    EXPECT_NE(r.err.find("\nUnknown Action (2)"), std::string::npos);
    ASSERT_EQ(r.out.rfind("LIB \"solve.lib\";\nring ", 0), 0u) << r.out;
    std::vector<std::string> out = qk_lines(qk_run_script("Singular -q 2>/dev/null", r.out));
    ASSERT_GE(out.size(), 2u) << r.out; /* solve's notes, the time, size(SOL) */
    std::string vars = std::string(s[0]).substr(1, strlen(s[0]) - 2), polys = std::string(s[1]).substr(1, strlen(s[1]) - 2);
    std::string oracle = "LIB \"primdec.lib\";ring R=0,(" + vars + "),dp;ideal J=" + polys +
                         ";vdim(std(radical(J)));quit;";
    EXPECT_EQ(out.back(), qk_lines(qk_run_script("Singular -q", oracle)).at(0)) << r.out;
  }
  /* Names the script cannot change, and systems solve cannot take as
   * zero-dimensional, are refused with an error block. */
  const char *refused[][2] = {
      {"#vars [x,SOL]\n#properties [SYSTEM]\n#list\n[x-SOL]", "the system has fewer polynomials than variables"},
      {"#vars [x,y]\n#properties [SYSTEM]\n#list\n[]", "the system has no polynomial"},
      {"#vars [i,j]\n#properties [SYSTEM]\n#list\n[i-1,j^2-2]", "the variable i is a name of the script"},
      {"#vars [poly,b]\n#properties [SYSTEM]\n#list\n[poly-1,b-2]", "the variable poly is a name of Singular"},
      {"#vars [x,y]\n#properties [SYSTEM]\n#list\n[x^2+y^2-1]", "the system has fewer polynomials than variables"},
      {"#vars [x,y,z]\n#properties [GB]\n#list\n[x-z,y-z]", "the system has fewer polynomials than variables"},
      {"#vars [x,y]\n#properties [SYSTEM]\n#list\n[x-1,0]", "the system has fewer polynomials than variables"},
      {"#vars [x,y]\n#properties [DRL]\n#list\n[x*y-1,2*x*y-2]", "the basis is not zero-dimensional"},
      {"#vars [x,y]\n#properties [SYSTEM]\n#list\n[x-y,3]", "the system has no solution (it holds a nonzero constant)"},
  };
  for (auto &c : refused) {
    AsciiRun r = run_ascii("-singular -verbose 0", c[0]);
    EXPECT_TRUE(ends_in_error(r));
    EXPECT_EQ(r.out, std::string("#vars []\n#properties [ERROR]\n#list\n[\"Singular script refused: ") + c[1] + "\"]")
        << c[0];
  }
}

namespace {

/* The script runs in Singular and counts the distinct complex solutions,
 * as the same ring and ideal do by another road. */
void expect_script_counts(const std::string &script) {
  ASSERT_EQ(script.rfind("LIB \"solve.lib\";\nring ", 0), 0u) << script;
  std::string out = qk_run_script("Singular -q 2>&1", script);
  EXPECT_EQ(out.find("?"), std::string::npos) << script << out;
  size_t ideal = script.find("\nideal ") + 7, body = script.find('\n'), steps = script.find("\nint ") + 1;
  std::string oracle = "LIB \"primdec.lib\";\n" + script.substr(body + 1, steps - body - 1) + "vdim(std(radical(" +
                       script.substr(ideal, script.find('=', ideal) - ideal) + ")));quit;";
  std::vector<std::string> lines = qk_lines(out), count = qk_lines(qk_run_script("Singular -q", oracle));
  ASSERT_FALSE(lines.empty()) << script;
  ASSERT_EQ(count.size(), 1u) << oracle;
  EXPECT_EQ(lines.back(), count[0]) << script;
}

}  // namespace

/* Every script written for the shipped examples and fuzz seeds runs in
 * Singular and counts the distinct complex solutions, as do scripts in
 * names close to the refused ones and in the script's own names. */
TEST(QkAscii, SingularScriptsRunInSingular) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular not installed";
  std::vector<std::string> inputs;
  for (const char *dir : {QK_SOURCE_DIR "/examples", QK_SOURCE_DIR "/tests/fuzz/seeds"}) {
    DIR *d = opendir(dir);
    ASSERT_NE(d, nullptr) << dir;
    while (struct dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) inputs.push_back(slurp(std::string(dir) + "/" + n));
    }
    closedir(d);
  }
  ASSERT_GE(inputs.size(), 10u);
  for (const char *v : {"a", "x_1", "X", "T", "ii", "e", "Sol", "R", "sorted", "r", "I", "t", "AC", "SOL", "dp", "nodisplay"})
    inputs.push_back(std::string("#vars [") + v + ",y]\n#properties [SYSTEM]\n#list\n[" + v + "^2-2," + v + "-y]");
  int scripts = 0;
  for (const std::string &data : inputs) {
    AsciiRun r = run_ascii("-singular -verbose 0", data);
    if (r.out.rfind("LIB ", 0) != 0) {
      /* a refusal, or data that did not read (status 1): no script at all */
      EXPECT_EQ(r.out.find("solve"), std::string::npos) << data << r.out;
      continue;
    }
    ASSERT_TRUE(ends_ok(r)) << data;
    scripts++;
    expect_script_counts(r.out);
  }
  EXPECT_GE(scripts, 19);
}

/* A basis tells by its leading monomials whether it is zero-dimensional:
 * its script is refused exactly where Singular finds another dimension,
 * and runs otherwise. A system is written without that check. */
TEST(QkAscii, SingularScriptOfABasisIsRefusedWhenNotZeroDimensional) {
  if (!qk_have("Singular")) GTEST_SKIP() << "Singular not installed";
  const char *bases[][3] = {
      {"[x,y]", "DRL", "[x*y-1,2*x*y-2]"},
      {"[x,y]", "DRL", "[x^2-x,x*y-y]"},
      {"[x,y]", "DRL", "[y^2-1,x^2-1]"},
      {"[x,y]", "DRL", "[x-y,y^2-2]"},
      {"[x,y]", "DRL", "[x^2+y^2-1,x*y,y^3-y]"},
      {"[x,y]", "DRL", "[1,x-y]"},
      {"[x,y,z]", "DRL", "[x-1,y^2-1,y*z-z]"},
      {"[x,y,z]", "DRL", "[z^2-1,y^2-1,x-z]"},
      {"[x,y]", "GB, LEX", "[x-y^2,y^3-2]"},
      {"[x,y]", "GB, LEX", "[x*y-1,y^2]"},
  };
  for (auto &b : bases) {
    std::string data = std::string("#vars ") + b[0] + "\n#properties [" + b[1] + "]\n#list\n" + b[2];
    AsciiRun r = run_ascii("-singular -verbose 0", data);
    std::string vars = std::string(b[0]).substr(1, strlen(b[0]) - 2), polys = std::string(b[2]).substr(1, strlen(b[2]) - 2);
    std::string dim = qk_run_script("Singular -q", "ring R=0,(" + vars + "),dp;ideal J=" + polys + ";dim(std(J));quit;");
    if (dim != "0\n") {
      EXPECT_TRUE(ends_in_error(r)) << data << r.out;
      continue;
    }
    ASSERT_TRUE(ends_ok(r)) << data << r.out;
    expect_script_counts(r.out);
  }
  /* the case above as a system: written, and Singular stops in it */
  AsciiRun s = run_ascii("-singular -verbose 0", "#vars [x,y]\n#properties [SYSTEM]\n#list\n[x*y-1,2*x*y-2]");
  ASSERT_TRUE(ends_ok(s));
  EXPECT_NE(qk_run_script("Singular -q 2>&1", s.out).find("ideal not zero-dimensional"), std::string::npos);
}

/* ------------------------------------------------------- in process */

namespace {

/* Reads a data text with the reader, from a fresh kernel state. */
u32 read_text(const std::string &text, std::string *messages = nullptr) {
  qk_reset_all();
  io_reader_reset();
  FILE *f = fmemopen((void *)text.data(), text.size(), "r");
  OutputCapture cap;
  u32 ok = io_read_blocks(f);
  fclose(f);
  if (messages) *messages = cap.text;
  return ok;
}

std::string sup_text(sup_bz *p) {
  return written_by([&](FILE *s) { sp_upp_bz_pretty_out(p, s); });
}

std::string header_of(u32 n, const char *word, const char *prefix) {
  std::string h = "#" + std::string(word) + " [";
  for (u32 i = 0; i < n; i++) h += (i ? "," : "") + std::string(prefix) + std::to_string(i);
  return h + "]\n";
}

}  // namespace

TEST(QkAsciiReader, HeadersBeyondTheirTablesAreRefused) {
  std::string msg;
  std::string ok100 = header_of(100, "vars", "x") + "#properties [UP]\n#list\n[x0-1]";
  EXPECT_EQ(read_text(ok100), 1u);
  EXPECT_EQ(ef_input.nb_vars, 100u);
  std::string many = header_of(101, "vars", "x") + "#properties [UP]\n#list\n[x0-1]";
  EXPECT_EQ(read_text(many, &msg), 0u);
  EXPECT_NE(msg.find("Too many variables"), std::string::npos);
  EXPECT_LE(ef_input.nb_vars, 100u);
  std::string props = "#vars [x]\n#properties [UP";
  for (int i = 0; i < 60; i++) props += ",DRL";
  EXPECT_EQ(read_text(props + "]\n#list\n[x-1]", &msg), 0u);
  EXPECT_NE(msg.find("Too many properties"), std::string::npos);
  EXPECT_LE(ef_input.nb_props, 100u);
}

TEST(QkAsciiReader, KeywordWordIsBoundedByTheTokenText) {
  std::string word(64, 'k');
  FILE *f = fmemopen((void *)word.data(), word.size(), "r");
  qk_buff_in b;
  qk_buff_in_init(&b, 8, f);
  EXPECT_EQ(read_ident_ws_in_buff(&b), 1u);
  EXPECT_EQ(std::string(b.text), std::string(8, 'k'));
  fclose(f);
}

/* The names of the table are refused with the variable named: the table
 * is in strcmp order, so that the lookup (a binary search) finds each of
 * them, whichever names the installed Singular has; a name of each kind
 * (a type, a command, a procedure of solve.lib's packages, a name of the
 * script) stops the script that Singular otherwise runs, and a harmless
 * one is not refused. */
TEST(QkAsciiReader, SingularScriptRefusesNamesItCannotCarry) {
  ASSERT_GT(io_singular_nwords, 0u);
  for (u32 k = 1; k < io_singular_nwords; k++)
    EXPECT_LT(strcmp(io_singular_words[k - 1], io_singular_words[k]), 0) << io_singular_words[k];
  std::vector<std::string> names(io_singular_words, io_singular_words + io_singular_nwords);
  const std::vector<std::string> kinds = {"poly", "std", "primdecGTZ", "splitsqrfree", "i", "basering"};
  names.insert(names.end(), kinds.begin(), kinds.end());
  names.push_back("_x");
  FILE *sink = fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  for (const std::string &n : names) {
    std::string data = "#vars [" + n + ",qz]\n#properties [SYSTEM]\n#list\n[" + n + "^2-2,qz-1]";
    std::string msg;
    ASSERT_EQ(read_text(data, &msg), 1u) << data << msg;
    OutputCapture cap;
    EXPECT_EQ(io_singular_script(sink), 0u) << n;
    EXPECT_EQ(std::string(io_unfit).rfind("Singular script refused: the variable " + n + " ", 0), 0u) << io_unfit;
  }
  fclose(sink);
  /* the script of a harmless name is written and runs, the same with a
   * refused one stops */
  ASSERT_EQ(read_text("#vars [qkz]\n#properties [SYSTEM]\n#list\n[qkz^3-2]"), 1u);
  std::string script = written_by([](FILE *f) { EXPECT_EQ(io_singular_script(f), 1u); });
  if (!qk_have("Singular")) return;
  std::vector<std::string> lines = qk_lines(qk_run_script("Singular -q 2>&1", script));
  ASSERT_FALSE(lines.empty()) << script;
  EXPECT_EQ(lines.back(), "3") << script;
  for (const std::string &n : kinds) {
    std::string s = script;
    for (size_t p = s.find("qkz"); p != std::string::npos; p = s.find("qkz", p + n.size())) s.replace(p, 3, n);
    std::string out = qk_run_script("Singular -q 2>&1", s);
    EXPECT_NE(out.find("?"), std::string::npos) << n << "\n" << out;
  }
}

/* Groups around a number, a variable power or an exponent read as the
 * text without them, which is the same polynomial (PARI/GP). */
TEST(QkAsciiReader, HarmlessParenthesesReadAsWithout) {
  const char *pairs[][2] = {
      {"3*(x^2)-y", "3*x^2-y"},         {"x^(2)*y^(3)+1", "x^2*y^3+1"},   {"(1/2)*x-(3/4)*y", "1/2*x-3/4*y"},
      {"(-3)*x+y*(-2)", "-3*x-2*y"},    {"x-(-3)*y", "x+3*y"},            {"((x))^2-(y)", "x^2-y"},
      {"(2)/(3)*x+(y)^(2)", "2/3*x+y^2"}, {"-(5)+(+2)*x", "-5+2*x"},
  };
  auto read_one = [](const std::string &poly) -> std::string {
    if (!read_text("#vars [x,y]\n#properties [SYSTEM]\n#list\n[" + poly + "]")) return "not read";
    return written_by([](FILE *f) { sp_pp_bz_pretty_out(qk_get_default_grob()->head->elt, f); });
  };
  std::string gp;
  for (auto &p : pairs) {
    EXPECT_EQ(read_one(p[0]), read_one(p[1])) << p[0];
    gp += std::string("print((") + p[0] + ")-(" + p[1] + ")==0);\n";
  }
  if (qk_have_gp()) {
    EXPECT_EQ(qk_lines(qk_gp(gp)), std::vector<std::string>(std::size(pairs), "1"));
  }
}

/* Signs before a term, the term's and then its number's, read as PARI/GP
 * reads the text, parentheses checked as the data reader checks them. */
TEST(QkAsciiReader, SignsBeforeATermReadAsPariReadsThem) {
  const char *texts[] = {"-x^2+2*y", "x^2+-2*y", "x^2-+2", "(-3)*x+y", "x-(-3)*y",
                         "+3*x-y",   "2*-3*x+1", "-+2*x+y", "x^2+-(2)", "-y-(-2)*x^2"};
  std::string gp;
  for (const char *t : texts) {
    std::string msg;
    ASSERT_EQ(read_text(std::string("#vars [x,y]\n#coeffring integer\n#properties [SYSTEM]\n#list\n[") + t + "]", &msg), 1u)
        << t << msg;
    std::string read = written_by([](FILE *f) { sp_pp_bz_pretty_out(qk_get_default_grob()->head->elt, f); });
    gp += "print((" + read + ")-(" + std::string(t) + ")==0);\n";
  }
  if (!qk_have_gp()) GTEST_SKIP() << "PARI/GP not installed";
  EXPECT_EQ(qk_lines(qk_gp(gp)), std::vector<std::string>(std::size(texts), "1")) << gp;
}

TEST(QkAsciiReader, RationalRurKeepsTheCoordinates) {
  /* x = (T/2)/(T/3) must stay 3/2 after the denominators go. */
  ASSERT_EQ(read_text("#vars [T]\n#properties [RUR]\n#list\n[T^2-2/9, 1/3*T, [1/2*T], [1/5]]"), 1u);
  EXPECT_EQ(sup_text(qk_get_default_rur_ext()), "9*T^2-2");
  EXPECT_EQ(sup_text(qk_get_default_rur_den()), "10*T");
  EXPECT_EQ(sup_text(qk_get_default_rur_num_vars()->head->elt), "15*T");
  EXPECT_EQ(sup_text(qk_get_default_rur_num_ineqs()->head->elt), "6");
}

TEST(QkAsciiReader, BlockFailuresAndScratch) {
  std::string msg;
  /* An element that fails after "," fails the block. */
  EXPECT_EQ(read_text("#vars [x,y]\n#properties [GB]\n#list\n[x-1,y+*2]", &msg), 0u);
  EXPECT_NE(msg.find("\n parse error while reading a list_smp_br \n"), std::string::npos) << msg;
  EXPECT_NE(msg.find("\n No data !"), std::string::npos);
  /* An interval block stores no integer data, not the previous block's. */
  ASSERT_EQ(read_text("#vars [x]\n#properties [UP]\n#list\n[x^2-2]\n"
                      "#vars [x,y]\n#coeffring interval(53)\n#properties [GB]\n#list\n[[1,1]*x-[1,1]]"),
            1u);
  EXPECT_EQ(qk_get_default_grob()->count, 0u);
  /* A univariate datum needs a variable to be univariate in. */
  EXPECT_EQ(read_text("#vars []\n#properties [UP]\n#list\n[2]", &msg), 0u);
}

/* A RUR whose part does not parse fails the block with the polynomial
 * reader's message, wherever the part stands; only the constraints may
 * be left out. */
TEST(QkAsciiReader, RurPartThatFailsFailsTheBlock) {
  const struct {
    const char *rur;
    u32 ok;
    const char *message;
  } cases[] = {
      {"[T^2+, 2*T, [2*T^2], []]", 0, "\"+\" before \",\""},
      {"[T^2-2, 2*T+, [2*T^2], []]", 0, "\"+\" before \",\""},
      {"[T^2-2, 2*T, [2*T^2+], []]", 0, "\"+\" before \"]\""},
      {"[T^2-2, 2*T, [2*T^2], [T+]]", 0, "\"+\" before \"]\""},
      {"[T^2-2, 2*T, [2*T^2], [T*]]", 0, "parser error while reading a monomial"},
      {"[T^2-2, 2*T, [2*T^2]]", 1, ""},
  };
  for (auto &c : cases) {
    std::string msg;
    EXPECT_EQ(read_text(std::string("#vars [T]\n#properties [RUR]\n#list\n") + c.rur, &msg), c.ok) << c.rur << msg;
    if (c.ok) continue;
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.rur << msg;
    EXPECT_NE(msg.find("\n No data !"), std::string::npos) << c.rur << msg;
  }
}

TEST(QkAsciiReader, WrittenBlocksReadBack) {
  /* The writer's header "#coeffring interval(1)" reaches the reader as
   * one word; the RUR block reads back to the same objects. */
  ASSERT_EQ(read_text("#vars [T]\n#coeffring integer\n#properties [RUR]\n#list\n[T^2-2,2*T,[2*T^2+1],[3]]"), 1u);
  char *buf = nullptr;
  size_t len = 0;
  file_write = open_memstream(&buf, &len);
  sortie = 1;
  strcpy(qk_get_error(), "OK");
  io_output(18);
  std::string block(buf, len);
  free(buf);
  EXPECT_EQ(block, "#vars [T]\n#coeffring integer\n#properties [RUR]\n#list\n[1*T^2-2,2*T,[2*T^2+1],[3]]");
  ASSERT_EQ(read_text(block), 1u);
  EXPECT_EQ(sup_text(qk_get_default_rur_num_vars()->head->elt), "2*T^2+1");
  std::string msg;
  read_text("#vars []\n#coeffring interval(1)\n#properties [ISOL]\n#list\n[[],[]]", &msg);
  EXPECT_EQ(msg.find("Problem while reading the coeffring"), std::string::npos) << msg;
  EXPECT_EQ(ef_input.ring, 4u);
  EXPECT_EQ(ef_input.ring_param, 1u);
}

/* A box's ends as the writer gives them: each end m/2^(k), or the
 * integer m*2^e, m with all the bits of the end's precision; written
 * from one decimal conversion where the ends share their exponent and
 * the digits of most of their bits. Against each end converted alone:
 * carries through a run of 9s and borrows to fewer digits (both signs),
 * integers, ends of other precisions or exponents, 0, ends of opposite
 * signs, a wide box, ends 2^20 bits long. */
TEST(QkAsciiWriter, BoxEndsAreWrittenAsTheirExactValues) {
  auto end_text = [](mpfr_srcptr x) {
    mpz_t m;
    mpz_init(m);
    long e = mpfr_zero_p(x) ? 0 : (long)mpfr_get_z_2exp(m, x);
    if (mpz_sgn(m) == 0) e = 0;
    if (e > 0) mpz_mul_2exp(m, m, (mp_bitcnt_t)e);
    char *t = mpz_get_str(nullptr, 10, m);
    std::string s = t;
    if (e < 0) s += "/2^(" + std::to_string(-e) + ")";
    mpz_clear(m);
    return s;
  };
  /* m*2^e at the precision of m's bits (at least p) */
  auto num = [](mpfr_ptr x, const char *m, long e, mpfr_prec_t p = 0) {
    mpz_t z;
    mpz_init_set_str(z, m, 10);
    const mpfr_prec_t b = (mpfr_prec_t)mpz_sizeinbase(z, 2);
    mpfr_init2(x, b > p ? b : p);
    mpfr_set_z_2exp(x, z, e, MPFR_RNDN);
    mpz_clear(z);
  };
  const std::string nines(60, '9'), ten60 = "1" + std::string(60, '0');
  mpz_t big;
  mpz_init(big);
  mpz_ui_pow_ui(big, 3, 661400); /* 2^20 bits */
  const std::string b = mpz_get_str(nullptr, 10, big);
  mpz_add_ui(big, big, 12345);
  const std::string b2 = mpz_get_str(nullptr, 10, big);
  const struct {
    std::string l, r;
    long el, er;
    mpfr_prec_t pl, pr;
  } cases[] = {
      {nines, ten60, -250, -250, 0, 0},
      {"-" + ten60, "-" + nines, -250, -250, 0, 0},
      {"12345678901234567890123", "12345678901234567890124", 7, 7, 0, 0},
      {"-12345678901234567890125", "-12345678901234567890123", 0, 0, 0, 0},
      {"12345678901234567890123", "12345678901234567890124", -90, -90, 0, 100},
      {"12345678901234567890123", "24691357802469135780247", -90, -91, 0, 0},
      {"0", "1", 0, -3, 0, 0},
      {"-1", "1", -5, -5, 0, 0},
      {"12345678901234567890123", "92345678901234567890124", -80, -80, 0, 0},
      {b, b2, -1048600, -1048600, 0, 0},
      {"-" + b2, "-" + b, -1048600, -1048600, 0, 0},
  };
  for (const auto &c : cases) {
    ibfr_t x;
    mpfr_t l, r;
    num(l, c.l.c_str(), c.el, c.pl);
    num(r, c.r.c_str(), c.er, c.pr);
    mpfi_init2(&x, mpfr_get_prec(l) > mpfr_get_prec(r) ? mpfr_get_prec(l) : mpfr_get_prec(r));
    mpfr_set(&x.left, l, MPFR_RNDD);
    mpfr_set(&x.right, r, MPFR_RNDU);
    mpfr_set_prec(&x.left, mpfr_get_prec(l));
    mpfr_set(&x.left, l, MPFR_RNDD);
    mpfr_set_prec(&x.right, mpfr_get_prec(r));
    mpfr_set(&x.right, r, MPFR_RNDU);
    const std::string want = "[" + end_text(&x.left) + "," + end_text(&x.right) + "]";
    EXPECT_EQ(written_by([&](FILE *s) { ibfr_out2rat(&x, s); }), want) << c.l.substr(0, 30) << " " << c.r.substr(0, 30);
  }
}

/* A failure while the writer converts a box (an end 2^(2^36), whose
 * integer no heap block holds) cuts the block short: the writer says why
 * on the error stream and reports the result as not delivered (the
 * program then ends with status 1 and without "QKOK"), the process
 * going on. In a child process, which such a failure used to end. */
TEST(QkAsciiWriter, HeapFailureWhileWritingIsNoResultDelivered) {
  pid_t pid = -1;
  int fd = qk_fork_reporter(
      [](int w) {
        qk_reset_all();
        set_qk_verbose(0);
        mpfr_set_emax(mpfr_get_emax_max());
        vect_ibfr *box = qk_export_new_vect_ibfr(1);
        mpfr_set_ui_2exp(&box->elts[0].left, 1, (mpfr_exp_t)1 << 36, MPFR_RNDN);
        mpfr_set_ui_2exp(&box->elts[0].right, 1, (mpfr_exp_t)1 << 36, MPFR_RNDN);
        qk_dappend_list_vect_ibfr(qk_get_default_sols_eqs(), box);
        char *buf = nullptr;
        size_t len = 0;
        file_write = open_memstream(&buf, &len);
        FILE *err = tmpfile();
        if (err == nullptr || dup2(fileno(err), 2) < 0) return false;
        sortie = 1;
        qk_out_isol = 29;
        io_unfit[0] = '\0';
        long r[3] = {(long)io_output(17), 0, 0};
        const std::string block(buf, len);
        r[1] = block.rfind("#vars []\n#coeffring interval", 0) == 0 && block.back() != ']';
        char said[256] = {0};
        r[2] = pread(fileno(err), said, sizeof said - 1, 0) > 0 &&
               strstr(said, "Unable to write the result: Unable to allocate memory") != nullptr;
        return write(w, r, sizeof r) == (ssize_t)sizeof r;
      },
      &pid);
  ASSERT_GE(fd, 0);
  long r[3] = {0, 0, 0};
  const bool reported = read(fd, r, sizeof r) == (ssize_t)sizeof r;
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(reported) << "the process ended (status " << status << ")";
  EXPECT_EQ(r[0], QK_ASCII_LOST);
  EXPECT_TRUE(r[1]) << "the block cut short";
  EXPECT_TRUE(r[2]) << "the reason on the error stream";
}

TEST(QkAsciiReader, HeaderEdgeCases) {
  struct Case {
    const char *text;
    u32 ok;
    const char *message; /* in the messages, or "" */
    std::vector<u32> props;
    u32 order;
    u32 nvars;
  };
  const Case cases[] = {
      {"#vars [x,y]\n#properties [DRL]\n#list\n[x-y]", 1, "", {13, 1}, PP_ORDER_DRL, 2},
      {"#vars [x,y]\n#properties [Dexp, GB]\n#list\n[x-y]", 1, "", {13, 1}, PP_ORDER_DRL, 2},
      {"#vars [x,y]\n#properties [Lexp, GB]\n#list\n[x-y]", 1, "", {13, 1}, PP_ORDER_LEX, 2},
      {"#vars [x]\n#properties [UP, FOO]\n#list\n[x-1]", 1, "\n PROP FOO is Unknown \n", {4}, PP_ORDER_LEX, 1},
      {"#vars [x]\n#properties [FOO, UP]\n#list\n[x-1]", 0, "\n Unable to read data \n", {}, PP_ORDER_LEX, 1},
      {"#vars [x, y, x]\n#properties [GB]\n#list\n[x-y]", 1, "\n twice the same variable in list \n", {1}, PP_ORDER_LEX, 2},
      {"#vars [x y]\n#properties [GB]\n#list\n[xy-1]", 1, "", {1}, PP_ORDER_LEX, 1},
      {"#Comment\n#vars [x]\n", 0, "\n Unknown keyword #Comment \n", {}, PP_ORDER_LEX, 0},
      {"#C a comment [\n#vars [x]\n#properties [UP]\n#list\n[x]", 1, "", {4}, PP_ORDER_LEX, 1},
      /* The ring code stays when its parameter is missing: modp data are
       * not read. A precision MPFR cannot take fails the line only. */
      {"#vars [x]\n#coeffring modp\n#properties [UP]\n#list\n[x]", 0, "\n #coeffring modp needs a parameter \n", {}, PP_ORDER_LEX, 1},
      {"#vars [x]\n#coeffring float(999999999)\n", 1, "precision 999999999 out of range", {}, PP_ORDER_LEX, 1},
      {"", 1, "\n End of file", {}, PP_ORDER_LEX, 0},
  };
  for (const Case &c : cases) {
    std::string msg;
    EXPECT_EQ(read_text(c.text, &msg), c.ok) << c.text << msg;
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.text << msg;
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<u32>(ef_input.props, ef_input.props + ef_input.nb_props), c.props) << c.text;
    EXPECT_EQ(io_pp_order, c.order) << c.text;
    EXPECT_EQ(ef_input.nb_vars, c.nvars) << c.text;
  }
  bfr_set_run_precision(QK_RUN_PREC);
}

/* Coordinates and constraint values whose numerator or denominator has a
 * critical point at a root (N' or D' vanishing there, or N' and N''): no
 * refinement makes them monotone on the root's interval, so the values at
 * its ends do not enclose the value at the root. On the RUR, RR and basis
 * roads and at every precision, the kernel's and the engine's, and past
 * the engine's window where a coordinate is one quotient at a point of
 * its root's record: each box holds exactly one of GP's solutions (at
 * 1000 digits, or past the boxes' bits), and the constraint values beside
 * it hold that solution's. */
TEST(QkAscii, BoxesHoldTheirSolutionAtCriticalPointsOfTheCoordinates) {
  if (!qk_have("gp")) GTEST_SKIP() << "gp not installed";
  /* the real roots t of f as GP points [N_1/D, ..., M_1/D, ...] at t */
  auto rur_points = [](const std::string &f, const std::string &D, const std::string &NM) {
    return "P=[subst([" + NM + "],T,t)/subst(" + D + ",T,t) | t <- polrootsreal(" + f + ")];";
  };
  const struct {
    const char *what, *data;
    std::string points;
  } cases[] = {
      {"N' vanishes at +-sqrt(2), two coordinates and a constraint",
       "#vars [T]\n#properties [RUR]\n#list\n[T^2-2, 1, [T^3-6*T, T], [T^3-6*T]]",
       rur_points("T^2-2", "1", "T^3-6*T, T, T^3-6*T")},
      {"D' vanishes at +-sqrt(2)", "#vars [T]\n#properties [RUR]\n#list\n[T^2-2, T^3-6*T+10, [1, T^2+T], [T]]",
       rur_points("T^2-2", "T^3-6*T+10", "1, T^2+T, T")},
      /* N' = 7 f^2 */
      {"N' and N'' vanish at a root",
       "#vars [T]\n#properties [RUR]\n#list\n"
       "[T^3-3*T^2+3*T-3, 7, [T^7-7*T^6+21*T^5-42*T^4+63*T^3-63*T^2+63*T-36], []]",
       rur_points("T^3-3*T^2+3*T-3", "7", "T^7-7*T^6+21*T^5-42*T^4+63*T^3-63*T^2+63*T-36")},
      {"the reduced basis of <(x^2-2)(x^2-10), y(4x^3-24x)-1>",
       "#vars [x,y]\n#properties [DRL]\n#list\n[32*x*y+2560*y^2-3, x^2+5120*y^2-12, 122880*y^3+x-208*y]",
       "P=[[x,1/(4*x^3-24*x)] | x <- polrootsreal((x^2-2)*(x^2-10))];"},
      {"x = 4/f'(T), f' critical at +-sqrt(2)", "#vars [x,T]\n#properties [RR]\n#list\n[x-1, T^4-12*T^2+20]",
       "P=[[4/(4*t^3-24*t),t] | t <- polrootsreal(T^4-12*T^2+20)];"},
  };
  for (const auto &c : cases)
    for (int prec : {0, 1, 5, 10, 20, 64, 1000, 9000}) {
      SCOPED_TRACE(std::string(c.what) + " at -precisol " + std::to_string(prec));
      AsciiRun r = run_ascii("-isol -verbose 0 -precisol " + std::to_string(prec), c.data);
      ASSERT_TRUE(ends_ok(r)) << r.err;
      /* L[1]: the boxes; L[2]: the constraint values (none, or one
       * vector per box); the box's coordinates come first in a point.
       * GP's points at 1000 digits, or past the boxes' bits */
      const int digits = prec * 31 / 100 + 300 > 1000 ? prec * 31 / 100 + 300 : 1000;
      const std::string gp = "default(realprecision," + std::to_string(digits) + ");\n" + c.points + "\nL=" + list_part(r.out) +
                             ";\nin(B,p)=prod(i=1,#B,B[i][1]<=p[i]&&p[i]<=B[i][2]);\n"
                             "one(j)=my(k=[i|i<-[1..#P],in(L[1][j],P[i])]);"
                             "#k==1&&(#L[2]==0||in(L[2][j],P[k[1]][#L[1][j]+1..#P[k[1]]]));\n"
                             "print(#L[1]==#P&&vector(#L[1],j,one(j))==vector(#P,j,1));";
      EXPECT_EQ(qk_gp(gp), "1\n") << r.out;
    }
}

/* x^1000000 - 2 past 8192 bits: the exact numerator at a root's end would
 * take 1.6*10^10 bits, which the sign filter never needs; the two boxes
 * hold +-2^(1/10^6) (GP at 6000 digits). */
TEST(QkAscii, BinomialOfHugeDegreeAtHighPrecision) {
  if (!qk_have("gp")) GTEST_SKIP() << "gp not installed";
  AsciiRun r = run_ascii("-isoleuni -verbose 0 -precisol 16000", "#vars [x]\n#properties [UP]\n#list\n[x^1000000-2]");
  ASSERT_TRUE(ends_ok(r)) << r.err << r.out.substr(0, 200);
  const std::string gp = "default(realprecision,6000);\nL=" + list_part(r.out) +
                         ";\nP=[-2^(1/10^6),2^(1/10^6)];\nin(B,p)=B[1][1]<=p&&p<=B[1][2];\n"
                         "print(#L[1]==2&&vector(2,j,sum(k=1,2,in(L[1][j],P[k])))==[1,1]);";
  EXPECT_EQ(qk_gp(gp), "1\n");
}

/* The coordinates of examples/rur.txt and examples/rr.txt at 2^18 bits:
 * each end's value rounded to nearest decides most quotients at the first
 * guard, the others go to the exact values at once, and the divisions'
 * scratch is collected: a few copies of the result (the guard doubled to
 * twice the precision took 80 MB, 460 MB at 2^20 bits). The boxes hold
 * sqrt(2) and 2 (GP). */
TEST(QkAscii, CoordinatesAtHighPrecisionInAFewCopiesOfTheResult) {
  for (const char *ex : {"rur.txt", "rr.txt"}) {
    SCOPED_TRACE(ex);
    long mb = 0;
    AsciiRun r = run_ascii_peak("-isol -verbose 0 -precisol 262144",
                                slurp(std::string(QK_SOURCE_DIR "/examples/") + ex), &mb);
    ASSERT_TRUE(ends_ok(r)) << r.err.substr(0, 400);
#if !defined(QK_ASAN)
    EXPECT_LT(mb, 40) << "peak megabytes";
#endif
    if (!qk_have("gp")) continue;
    /* x = y = T (rur.txt), or x = T and y = 2 (rr.txt), at T = +-sqrt(2):
     * the box of x's sign holds the point */
    const std::string gp = "default(parisizemax,10^9);default(realprecision,80000);\nL=" + list_part(r.out) +
                           ";\ns=sqrt(2);in(I,v)=I[1]<=v&&v<=I[2];\n"
                           "print(#L[1]==2&&vector(2,j,my(B=L[1][j],t=if(B[1][1]<0,-s,s));"
                           "in(B[1],t)&&(in(B[2],t)||in(B[2],2)))==[1,1]);";
    const std::vector<std::string> said = qk_lines(qk_gp(gp));
    EXPECT_TRUE(!said.empty() && said.back() == "1") << r.out.substr(0, 300);
  }
}

namespace {

/* A malformed text, the error block's text (its start), the cause and the
 * place the reading stopped at ("line L, column C, at ..."), or nullptr
 * where the cause names no place. */
struct Malformed {
  std::string data;
  std::string text;
  std::string cause;
  const char *place;
};

/* Each text fails the run with status 1: the error block gives the
 * failure, then the cause and place that the error stream gives. */
void expect_refused(const char *options, const Malformed &c) {
  AsciiRun r = run_ascii(std::string(options) + " -verbose 0", c.data);
  SCOPED_TRACE(c.data);
  EXPECT_TRUE(ends_in_error(r)) << r.status << r.out << r.err;
  EXPECT_EQ(r.out.rfind("#vars []\n#properties [ERROR]\n#list\n[\"" + error_quoted(c.text) + ": ", 0), 0u) << r.out;
  EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(error_quoted(c.cause)), std::string::npos) << r.out;
  if (c.place == nullptr) return;
  EXPECT_NE(r.err.find(std::string("Reading stopped at ") + c.place + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(error_quoted(std::string("Reading stopped at ") + c.place + ": ")), std::string::npos) << r.out;
}

const char *kFailedData = "Failed reading initial data read";
const char *kUnreadable = "Unable to read data";

}  // namespace

/* A RUR's frame: its outer list left open, at the end or before another
 * block, fails the block, and so does a missing comma before the
 * constraints; a RUR without its constraints still reads. */
TEST(QkAsciiReader, RurFrameLeftOpenOrWithoutItsCommaFails) {
  const std::string rur = "#vars [T]\n#properties [RUR]\n#list\n";
  const Malformed cases[] = {
      {rur + "[T^2-2, 2*T, [2*T^2, 2*T^2], [1/2]", kFailedData,
       "the input ends inside the list opened at line 4, column 1: close it with \"]\"",
       "line 4, column 35, at the end of the input"},
      {rur + "[T^2-2, 2*T, [2*T^2, 2*T^2], [1/2]\n#list\n[T^2-9, 2*T, [2*T^2], []]", kFailedData,
       "a \"#\" line inside the list opened at line 4, column 1", "line 5, column 1, at \"#\""},
      {rur + "[T^2-2, 2*T, [2*T^2] [1/2]]", kFailedData,
       "expected \",\" between the numerators and the constraint numerators (a comma is missing)",
       "line 4, column 22, at \"[\""},
      {rur + "[T^2-2, 2*T, [2*T^2], [1/2] x", kFailedData, "expected \"]\", which closes the RUR",
       "line 4, column 29, at \"x\""},
  };
  for (const Malformed &c : cases) expect_refused("-isol", c);
  /* without constraints: the roots of T^2-2, x = T */
  AsciiRun ok = run_ascii("-isol -outrat -verbose 0", rur + "[T^2-2, 1, [T]]");
  EXPECT_TRUE(ends_ok(ok)) << ok.err;
  EXPECT_NE(ok.out.find("#properties [ISOL]"), std::string::npos) << ok.out;
}

/* White space between two digits on one line (a blank, tab, vertical tab
 * or form feed) joins two numbers that
 * a comma or an operator should part: refused where the second begins.
 * A line end inside a number, with or without "\", and blanks inside a
 * name or around operators read as the text without them. */
TEST(QkAsciiReader, BlankBetweenDigitsOnOneLineIsRefused) {
  const std::string up = "#vars [x]\n#properties [UP]\n#list\n";
  const char *blank = "a blank inside a number: a comma or an operator missing?";
  const Malformed cases[] = {
      {up + "[x^2 2]", kFailedData, blank, "line 4, column 6, at \"2\""},
      {up + "[2 3*x-1]", kFailedData, blank, "line 4, column 4, at \"3\""},
      {up + "[x^2-1\t2]", kFailedData, blank, "line 4, column 8, at \"2\""},
      {up + "[x^2-12 \\ 3]", kFailedData, blank, "line 4, column 11, at \"3\""},
      /* a vertical tab or a form feed ends no line */
      {up + "[x^2-12\v34]", kFailedData, blank, "line 4, column 9, at \"3\""},
      {up + "[x^2-12\f34]", kFailedData, blank, "line 4, column 9, at \"3\""},
      {up + "[x^2-1\v\f2]", kFailedData, blank, "line 4, column 9, at \"2\""},
      {"#vars [x]\n#properties [UP, INEQS]\n#list\n[x^2-2]\n[4*x-1 4*x+1]", kFailedData, blank,
       "line 5, column 8, at \"4\""},
      {"#vars [T]\n#properties [RUR]\n#list\n[T^2-2, 2*T, [2*T^2 2*T^2], []]", kFailedData, blank,
       "line 4, column 21, at \"2\""},
      {"#vars [x,y]\n#properties [DRL]\n#list\n[x-1 0*y, y^2-2]", kFailedData, blank, "line 4, column 6, at \"0\""},
      {"#vars [x]\n#coeffring interval(53)\n#properties [UP]\n#list\n[[1,1]*x^2-[1 2,12]]", kFailedData, blank,
       "line 5, column 15, at \"2\""},
  };
  for (const Malformed &c : cases) expect_refused("-isol", c);
  /* read as the text on the right */
  const char *same[][2] = {
      {"[x^2-1\n2]", "[x^2-12]"},          {"[x^2-1\\\n2]", "[x^2-12]"},       {"[x^2-1 \\\n  2]", "[x^2-12]"},
      {"[x^2-1\r\n2]", "[x^2-12]"},        {"[x^2 - 12 ]", "[x^2-12]"},        {"[ - 3 * x ^ 2 + 12]", "[-3*x^2+12]"},
      {"[x^ 2-12]", "[x^2-12]"},           {"[1/ 2*x^2-6]", "[1/2*x^2-6]"},
  };
  for (auto &s : same) {
    AsciiRun a = run_ascii("-isoleuni -verbose 0", up + s[0]);
    AsciiRun b = run_ascii("-isoleuni -verbose 0", up + s[1]);
    EXPECT_TRUE(ends_ok(a)) << s[0] << a.err;
    EXPECT_EQ(a.out, b.out) << s[0];
  }
  AsciiRun name = run_ascii("-isoleuni -verbose 0", "#vars [x y1]\n#properties [UP]\n#list\n[x y 1^2-2]");
  AsciiRun joined = run_ascii("-isoleuni -verbose 0", "#vars [xy1]\n#properties [UP]\n#list\n[xy1^2-2]");
  EXPECT_TRUE(ends_ok(name)) << name.err;
  EXPECT_EQ(name.out, joined.out);
}

/* A header line that the end of the input cuts, and an unknown keyword
 * at the very end, fail the run with their place, whatever blocks came
 * before; a header line that fails before a later "#list" lets the
 * header go on. */
TEST(QkAsciiReader, HeaderCutByTheEndFailsTheRun) {
  const std::string block = "#vars [x]\n#properties [UP]\n#list\n[x^2-2]\n";
  const Malformed cases[] = {
      {block + "#vars [x", kUnreadable, "the input ends inside its #vars line",
       "line 5, column 9, at the end of the input"},
      {block + "#vars [x,", kUnreadable, "the input ends inside its #vars line",
       "line 5, column 10, at the end of the input"},
      {block + "#properties [UP", kUnreadable, "the input ends inside its #properties line",
       "line 5, column 16, at the end of the input"},
      {block + "#coeffring", kUnreadable, "the input ends inside its #coeffring line",
       "line 5, column 11, at the end of the input"},
      {"#vars [x", kUnreadable, "the input ends inside its #vars line", "line 1, column 9, at the end of the input"},
      {block + "#foo", kUnreadable, "Line 5: #foo is no keyword", nullptr},
      {block + "#foo\n", kUnreadable, "Line 5: #foo is no keyword", nullptr},
  };
  for (const Malformed &c : cases) expect_refused("-isoleuni", c);
  /* the header goes on after a line that failed */
  AsciiRun on = run_ascii("-isoleuni -outrat -verbose 0", "#vars [x\n#vars [x]\n#properties [UP]\n#list\n[x^2-4]");
  EXPECT_TRUE(ends_ok(on)) << on.err;
  EXPECT_EQ(list_part(on.out), "[[[-2/1],[2/1]],[]]") << on.out;
  EXPECT_NE(on.err.find("Problem while reading the variables"), std::string::npos) << on.err;
}

/* A #vars, #properties or #coeffring line that fails fails the run at
 * its place, also when the header goes on to its #list, unless a later
 * line of its keyword replaces it; a byte 0x00 after a keyword is no
 * blank that ends it. */
TEST(QkAsciiReader, HeaderLineThatFailsFailsTheRun) {
  const std::string rest = "#properties [UP]\n#list\n[x^2-2]\n";
  const std::string ring = "write #coeffring integer, rational or interval(n)";
  const char *no_name = "the #coeffring line was not read: Syntax Error (#coeffring); ";
  /* a text that holds a byte 0x00 */
  auto bytes = [](const auto &a) { return std::string(a, sizeof a - 1); };
  const Malformed cases[] = {
      {"#vars [x]\n#coeffring\n" + rest, kUnreadable, no_name + ring, "line 2, column 11, at the end of the line"},
      {"#vars [x]\n#coeffring \n" + rest, kUnreadable, no_name + ring, "line 2, column 12, at the end of the line"},
      {"#vars [x]\n#properties [UP]\n#coeffring\n#list\n[x^2-2]\n", kUnreadable, no_name + ring,
       "line 3, column 11, at the end of the line"},
      {"#vars [x]\r\n#coeffring\r\n" + rest, kUnreadable, no_name + ring, "line 2, column 11, at the end of the line"},
      {"#vars [x]\n#coeffring interval(\n" + rest, kUnreadable,
       "the #coeffring line was not read: #coeffring interval needs a parameter; " + ring,
       "line 2, column 21, at the end of the line"},
      {"#vars [x]\n#coeffring interval\n" + rest, kUnreadable, "#coeffring interval needs a parameter",
       "line 2, column 20, at the end of the line"},
      {"#vars [x]\n#coeffring modp\n" + rest, kUnreadable, "#coeffring modp needs a parameter",
       "line 2, column 16, at the end of the line"},
      {"#vars [x\n" + rest, kUnreadable,
       "the #vars line was not read: parse error while reading a variable list; write the names in brackets",
       "line 1, column 9, at the end of the line"},
      {"#vars [x]\n#properties [UP,\n#list\n[x^2-2]\n", kUnreadable,
       "the #properties line was not read: Syntax Error (#properties); write the flags in brackets",
       "line 2, column 17, at the end of the line"},
      /* the first line that failed */
      {"#vars [x\n#coeffring\n" + rest, kUnreadable, "the #vars line was not read",
       "line 1, column 9, at the end of the line"},
      {"#vars [x]\n#coeffring\n#vars [x] 1\n" + rest, kUnreadable, "the #coeffring line was not read",
       "line 2, column 11, at the end of the line"},
      /* a later block */
      {"#vars [x]\n" + rest + "#coeffring\n#list\n[x^2-3]\n", kUnreadable, no_name + ring,
       "line 5, column 11, at the end of the line"},
      {bytes("#vars\0 [x]\n") + rest, kUnreadable, "a keyword ends at a blank, and this byte is part of none",
       "line 1, column 6, at the byte 0x00"},
      {bytes("#vars [x]\n#list\0\n") + "[x^2-2]\n", kUnreadable, "this byte is part of none",
       "line 2, column 6, at the byte 0x00"},
      {bytes("#C\0 comment\n#vars [x]\n") + rest, kUnreadable, "this byte is part of none",
       "line 1, column 3, at the byte 0x00"},
  };
  for (const Malformed &c : cases) expect_refused("-isoleuni", c);
  /* a later line of the keyword replaces the one that failed */
  const char *replaced[] = {"#vars [x]\n#coeffring\n#coeffring integer\n", "#vars [x]\n#properties [UP\n"};
  const AsciiRun plain = run_ascii("-isoleuni -verbose 0", "#vars [x]\n" + rest);
  for (const char *h : replaced) {
    AsciiRun r = run_ascii("-isoleuni -verbose 0", h + rest);
    EXPECT_TRUE(ends_ok(r)) << h << r.err;
    EXPECT_EQ(r.out, plain.out) << h;
  }
  /* under -predict: its figures, no prediction */
  AsciiRun p = run_ascii("-predict -verbose 0", "#vars [x,y]\n#coeffring\n#properties [DRL]\n#list\n[x^2-2, y-1]");
  EXPECT_TRUE(ends_qkok(p, 1)) << p.err;
  EXPECT_EQ(list_part(p.out), "[0,-1,-1,0,-1,-1]\n") << p.out;
  EXPECT_NE(p.err.find("Reading stopped at line 2, column 11"), std::string::npos) << p.err;
}

/* Texts that name the place and the cause of the fault: the "(" of a
 * group refused, the name that is no variable, the factor missing after
 * "*", a fraction inside an interval, an empty UP list. */
TEST(QkAsciiReader, FaultsAreNamedAtTheirPlaceWithTheirCause) {
  const std::string up = "#vars [x]\n#properties [UP]\n#list\n";
  const std::string group = "a parenthesis around more than a number, a variable power or an exponent";
  const Malformed cases[] = {
      {up + "[(x-1)*(x-2)]", kFailedData, group, "line 4, column 2, at \"(\""},
      {up + "[x^2-(2*x)]", kFailedData, group, "line 4, column 6, at \"(\""},
      {up + "[x^2-((x)-1)]", kFailedData, group, "line 4, column 6, at \"(\""},
      {up + "[x^2-(x-1]", kFailedData, group, "line 4, column 6, at \"(\""},
      {up + "[(x)x-2]", kFailedData, group, "line 4, column 4, at \")\""},
      {up + "[x^2-foo*x]", kFailedData, "\"foo\": a name that is not a variable of the ring",
       "line 4, column 6, at \"f\""},
      {"#vars [T]\n#properties [RUR]\n#list\n[T^2-2, 2*T, [2*S], []]", kFailedData,
       "\"S\": a name that is not a variable of the ring", "line 4, column 17, at \"S\""},
      {up + "[x^2*]", kFailedData, "a factor is missing after \"*\"", "line 4, column 6, at \"]\""},
      {up + "[x^2-2, x*]", kFailedData, "a factor is missing after \"*\"", "line 4, column 11, at \"]\""},
      {"#vars [x]\n#coeffring interval(53)\n#properties [UP]\n#list\n[[1/2,1/2]*x-[1,1]]", kFailedData,
       "a fraction under #coeffring interval: the ends of an interval are decimal numbers",
       "line 5, column 4, at \"/\""},
      {up + "[]", kFailedData, "the list of UP is empty: UP takes one polynomial", "line 4, column 1, at \"[\""},
      {"#vars [x]\n#properties [UP, INEQS]\n#list\n  []\n[x]", kFailedData,
       "the list of UP is empty: UP takes one polynomial", "line 4, column 3, at \"[\""},
  };
  for (const Malformed &c : cases) expect_refused("-isoleuni", c);
  /* -predict writes its figures, no prediction, on a reading that failed */
  AsciiRun p = run_ascii("-predict -verbose 0", "#vars [x,y]\n#properties [DRL]\n#list\n[x^2-2, y-1 2]");
  EXPECT_TRUE(ends_qkok(p, 1)) << p.err;
  EXPECT_EQ(list_part(p.out), "[0,-1,-1,0,-1,-1]\n") << p.out;
  EXPECT_NE(p.err.find("a blank inside a number"), std::string::npos) << p.err;
  /* a term may begin with "+" before a number, as FORMAT.md says */
  AsciiRun plus = run_ascii("-isoleuni -verbose 0", up + "[+3*x^2-2]");
  AsciiRun minus = run_ascii("-isoleuni -verbose 0", up + "[3*x^2-2]");
  EXPECT_TRUE(ends_ok(plus)) << plus.err;
  EXPECT_EQ(plus.out, minus.out);
}

/* S6(x^128), three pairs of roots 2^-37 apart, at 2*10^5 bits: each
 * root's cell read off the factor's root by Newton's iteration at the
 * asked bits, its scratch collected: a few copies of the result (the
 * logarithms and exponentials took 227 MB). One box a real root (GP). */
TEST(QkAscii, PowerShapesAtVeryHighPrecisionInAFewCopiesOfTheResult) {
  const char *s6 = "subst((y-1)*(y-2)*(y-3)*(2^30*y-2^30-1)*(2^30*y-2^31-1)*(2^30*y-3*2^30-1),y,x^128)";
  if (!qk_have("gp")) GTEST_SKIP() << "PARI/GP not installed";
  const std::vector<std::string> p = qk_lines(qk_gp(std::string("print(") + s6 + ");print(polsturm(" + s6 + "))"));
  ASSERT_EQ(p.size(), 2u);
  long mb = 0;
  AsciiRun r = run_ascii_peak("-isoleuni -verbose 0 -precisol 200000",
                              "#vars [x]\n#properties [UP]\n#list\n[" + p[0] + "]\n", &mb);
  ASSERT_TRUE(ends_ok(r)) << r.err.substr(0, 400);
#if !defined(QK_ASAN)
  EXPECT_LT(mb, 40) << "peak megabytes";
#endif
  const std::string gp = "default(parisizemax,10^9);\nL=" + list_part(r.out) + ";\nprint(#L[1]);";
  const std::vector<std::string> said = qk_lines(qk_gp(gp));
  EXPECT_TRUE(!said.empty() && said.back() == p[1]) << r.out.substr(0, 300);
}

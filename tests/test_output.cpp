/* Output channel, messages, information lines and banner. */
#include <gtest/gtest.h>
#include <string.h>

#include "QKExport/qk_host.h"
#include "qk_test_util.h"

namespace {

// QK_WARNING prints only while qk_warning_on is nonzero, so the first call leaves the capture
// empty and the flag is put back to 0 right after the second call. QK_MESSAGE writes its formatted
// text alone, with no prefix and no newline.
TEST(Output, WarningsAreSilentUnlessSwitchedOn) {
  OutputCapture out;
  QK_WARNING("x=%d", 3);
  EXPECT_EQ(out.text, "");
  qk_warning_on = 1;
  QK_WARNING("x=%d", 3);
  qk_warning_on = 0;
  EXPECT_EQ(out.text, "WARNING (QK) : x=3\n");
  OutputCapture::text.clear();
  QK_MESSAGE("%s-%u", "m", 7u);
  EXPECT_EQ(out.text, "m-7");
}

TEST(Output, FatalErrorWritesThenAborts) {
  // EXPECT_DEATH runs the statement in a child process and matches its stderr against a regular
  // expression, so the parentheses are escaped.
  EXPECT_DEATH(QK_FATAL_ERROR("Bad %s", "Prime Number"), "Fatal Error \\(QK\\) : Bad Prime Number\n");
}

TEST(Output, MissingOperationLines) {
  // These two lines go to stderr rather than the captured output channel, so stderr_written_by
  // collects them instead of OutputCapture.
  std::string s = stderr_written_by([] {
    qk_not_defined("br_gcd");
    qk_not_implemented("pp_in(pp_ref a,FILE * f)");
  });
  EXPECT_EQ(s,
            "Fata Error (QK) : function br_gcd not defined\n"
            "Fata Error (QK) : function pp_in(pp_ref a,FILE * f) not implemented\n");
}

TEST(Output, CommentLinesPadTheLabelToThirtyColumns) {
  time_verb = 1;
  OutputCapture out;
  comment_infos("RUR");
  // rfind with position 0 is a prefix test. "RUR" is 3 characters, and 27 spaces of padding bring
  // the label to 30 columns before ": ".
  ASSERT_EQ(out.text.rfind("#C RUR" + std::string(27, ' ') + ": ", 0), 0u) << out.text;
  EXPECT_NE(out.text.find(" (user) + "), std::string::npos);
  OutputCapture::text.clear();
  std::string label(35, 'L');
  comment_infos(label.c_str());
  // A 35-character label is longer than 30 columns, so it is printed with no padding at all.
  EXPECT_EQ(out.text.rfind("#C " + label + ": ", 0), 0u);
  OutputCapture::text.clear();
  comment_ui("primes", 12);
  EXPECT_EQ(out.text, "#C primes 12\n");
}

TEST(Output, QuietInformationStillMovesTheLastSample) {
  OutputCapture out;
  time_verb = 0;
  // A negative second count is stored first, so the check below shows that print_infos refreshed
  // ruselast even though time_verb is 0 and it printed nothing.
  ruselast.ru_utime.tv_sec = -100;
  print_infos("quiet");
  EXPECT_EQ(out.text, "");
  EXPECT_GE(ruselast.ru_utime.tv_sec, 0);
  time_verb = 1;
  alg_verb = 1;
  print_infos("loud");
  EXPECT_EQ(out.text.rfind("\nInfos : loud\nSince start :\t\t", 0), 0u);
  EXPECT_NE(out.text.find("(Kb)\nSince last info :\t"), std::string::npos);
}

TEST(Output, CpuSecondsFromTwoSamples) {
  struct rusage a = {}, b = {};
  a.ru_utime = {1, 900000};
  b.ru_utime = {3, 100000};
  b.ru_stime = {0, 250000};
  // User time is b minus a, 3.1 - 1.9 = 1.2 s, with the microseconds borrowed across the second.
  // System time is 0.25 - 0 = 0.25 s.
  EXPECT_FLOAT_EQ(qk_u_cpu(a, b), 1.2f);
  EXPECT_FLOAT_EQ(qk_s_cpu(a, b), 0.25f);
}

TEST(Output, BannerHasSixLines) {
  std::string s = written_by([](FILE *f) { qk_version(f); });
  std::string stars = "#C " + std::string(44, '*') + "\n";
  EXPECT_EQ(s.rfind(stars + "#C QK version 3.1.0 build 138\n", 0), 0u);
  EXPECT_EQ(s.substr(s.size() - stars.size()), stars);
  int lines = 0;
  for (char c : s) lines += c == '\n';
  EXPECT_EQ(lines, 5);
}

TEST(Output, PathIsCutAfterItsLastSlash) {
  OutputCapture out;
  char a[] = "/usr/lib/qk", b[] = "plain", c[] = "/usr/";
  set_to_path(a);
  set_to_path(b);
  set_to_path(c);
  // The string is cut in place just after its last '/'. A name with no slash becomes empty, and a
  // path that already ends in '/' is kept unchanged.
  EXPECT_STREQ(a, "/usr/lib/");
  EXPECT_STREQ(b, "");
  EXPECT_STREQ(c, "/usr/");
}

}  // namespace

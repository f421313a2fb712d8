/* The token reader: what each reader consumes and leaves. */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "algebra/qk_vect.h"
#include "polynomials/rn_bz.h"
#include "runtime/qkgc.h"
#include "runtime/qkutils.h"
#include "domain_test_util.h"

namespace {

TEST(Tokens, EmptyStreamSetsTheFlagOnTheSecondRead) {
  QkTextIn r("");
  EXPECT_EQ(read_in_buff(&r.buf), 0);
  EXPECT_EQ(r.buf.eof, 0);
  EXPECT_EQ(read_in_buff(&r.buf), 0);
  EXPECT_EQ(r.buf.eof, 1);
}

struct Case {
  const char *input;
  int (*reader)(qk_buff_in *);
  int ok;
  const char *token;
  int next; /* the character left on the stream, EOF for none */
};

int sep_comma(qk_buff_in *b) { return read_sep_in_buff(b, ','); }

TEST(Tokens, ReadersTable) {
  const Case cases[] = {
      {"_x1 y", read_ident_in_buff, 1, "_x1y", EOF},
      {"1x", read_ident_in_buff, 0, "", '1'},
      {"f(1)+", read_ident_in_buff, 1, "f1", '+'},
      {"ab c,", read_ident_in_buff, 1, "abc", ','},
      {"007;", read_posbi_in_buff, 1, "007", ';'},
      {"1 000", read_posbi_in_buff, 1, "1000", EOF},
      {"x", read_posbi_in_buff, 0, "", 'x'},
      {" ( , ", sep_comma, 1, ",", ' '},
      {";", sep_comma, 0, "", ';'},
      {"- 5", read_signedbi_in_buff, 1, "-5", EOF},
      {"+12]", read_signedbi_in_buff, 1, "12", ']'},
      {"-]", read_signedbi_in_buff, 0, "-", ']'},
      {"+]", read_signedbi_in_buff, 0, "", ']'},
      {"3.14e2,", read_signedbf_in_buff, 1, "3.14e2", ','},
      {"...", read_signedbf_in_buff, 1, "...", EOF},
      {"e", read_signedbf_in_buff, 1, "e", EOF},
      /* a sign after the exponent mark belongs to the number */
      {"1.5e-3,", read_signedbf_in_buff, 1, "1.5e-3", ','},
      {"-2E+7]", read_signedbf_in_buff, 1, "-2E+7", ']'},
      {"4-1", read_signedbf_in_buff, 1, "4", '-'},
  };
  for (const Case &c : cases) {
    QkTextIn r(c.input);
    EXPECT_EQ(c.reader(&r.buf), c.ok) << c.input;
    EXPECT_EQ(std::string(r.buf.text), c.token) << c.input;
    EXPECT_EQ(fgetc(r.stream), c.next) << c.input;
  }
}

/* A reader that refuses parentheses sees them as characters. */
TEST(Tokens, ParenthesesAsCharacters) {
  const Case cases[] = {
      {"(x)", read_ident_in_buff, 0, "", '('},
      {"f(1)", read_ident_in_buff, 1, "f", '('},
      {" ( , ", sep_comma, 0, "", '('},
      {"12)", read_posbi_in_buff, 1, "12", ')'},
      {"a \\b,", read_ident_in_buff, 1, "ab", ','},
  };
  for (const Case &c : cases) {
    QkTextIn r(c.input);
    r.buf.parens = 1;
    EXPECT_EQ(c.reader(&r.buf), c.ok) << c.input;
    EXPECT_EQ(std::string(r.buf.text), c.token) << c.input;
    EXPECT_EQ(fgetc(r.stream), c.next) << c.input;
  }
}

/* Checked parentheses are skipped around one number (its sign first), one
 * variable power or an exponent with nothing glued to them; any other group
 * hands out a parenthesis in place of the character that gives it away,
 * and every parenthesis after it is a character. */
TEST(Tokens, CheckedParenthesesSkipOnlyGroupsThatCannotChangeTheReading) {
  const struct {
    const char *input, *handed;
    int refused; /* the parenthesis refused, 0 for none */
  } cases[] = {
      {"3*(x^2)", "3*x^2", 0},
      {"x^( 2 )", "x^2", 0},
      {"(1/2)*x", "1/2*x", 0},
      {"(-3)*x+(+2)", "-3*x++2", 0},
      {"((x))^2", "x^2", 0},
      {"x-(-3)", "x--3", 0},
      {"[(x),(1.5)]", "[x,1.5]", 0},
      {"(x-1)*(x-2)", "x(1)*(x-2)", '('},
      {"2*(x+1)", "2*x(1)", '('},
      {"(2*x)^2", "2(x)^2", '('},
      {"2(3)", "2(3)", '('},
      {"(2)3", "2)", ')'},
      {"(x)(y)", "x(y)", '('},
      {"()", ")", ')'},
      {"(-x)", "-()", '('},
      {"(-(3))", "-(3))", '('},
      {"x)", "x)", ')'},
      {"[(x,y)]", "[x(y)]", '('},
      {"(x", "x", '('},
  };
  for (const auto &c : cases) {
    QkTextIn r(c.input);
    qk_buff_in_parens(&r.buf, QK_PARENS_CHECKED);
    std::string handed;
    while (read_in_buff(&r.buf)) handed += r.buf.text[0];
    EXPECT_EQ(handed, c.handed) << c.input;
    EXPECT_EQ(r.buf.paren_refused, c.refused) << c.input;
  }
  /* a character pushed back is not checked twice */
  QkTextIn r("(-3)*x");
  qk_buff_in_parens(&r.buf, QK_PARENS_CHECKED);
  EXPECT_EQ(sep_comma(&r.buf), 0);
  ASSERT_EQ(read_signedbi_in_buff(&r.buf), 1);
  EXPECT_EQ(std::string(r.buf.text), "-3");
  EXPECT_EQ(r.buf.paren_refused, 0);
}

/* A sign is no number: where no digit follows it every number reader,
 * alone or in a list or an interval, fails instead of reading 0. The
 * first sign that nothing readable follows (no number, name or group) is
 * kept with the character after it, for the caller to name. */
class SignAlone : public QkHeapScopeTest {};

TEST_F(SignAlone, FailsEveryNumberReaderAndIsKeptWithItsPlace) {
  typedef int (*Reader)(qk_buff_in *);
  static u32 z;
  static bz_t n;
  static br_t q;
  static binrat_t k;
  static bfr_t f;
  static ibfr_t i;
  static vect_bz v;
  static rn_bz r;
  const Reader bi = read_signedbi_in_buff, bf = read_signedbf_in_buff;
  const Reader bz = [](qk_buff_in *b) { return bz_read_buff(b, &n); };
  const Reader rat = [](qk_buff_in *b) { return br_read_buff(b, &q); };
  const Reader lzp = [](qk_buff_in *b) { return lzp_read_buff(b, &z); };
  const Reader bin = [](qk_buff_in *b) { return binrat_read_buff(b, &k); };
  const Reader flt = [](qk_buff_in *b) { return bfr_read_buff(b, &f); };
  const Reader itv = [](qk_buff_in *b) { return ibfr_read_buff(b, &i); };
  const Reader vec = [](qk_buff_in *b) { return vect_bz_read_buff_d(&v, 3, b); };
  const Reader rn = [](qk_buff_in *b) { return (int)rn_bz_read_buff(b, &r); };
  const Reader term = [](qk_buff_in *b) { return sign_followed_in_buff(b, '-', 1); };
  const struct {
    const char *input;
    Reader reader;
    int ok;
    char sign; /* kept, 0 for none */
    int next;
  } cases[] = {
      {"-]", bi, 0, '-', ']'},
      {"+,", bi, 0, '+', ','},
      {"-", bi, 0, '-', EOF},
      {"-+2", bi, 0, '-', '+'},
      {"- -2", bi, 0, '-', '-'},
      {"-x", bi, 0, 0, EOF}, /* a name, which no number's sign stands before */
      {"- 5", bi, 1, 0, EOF},
      {"-*2", bf, 0, '-', '*'},
      {"-.5e-1", bf, 1, 0, EOF},
      {"-,", bz, 0, '-', ','},
      {"+", bz, 0, '+', EOF},
      {"-7", bz, 1, 0, EOF},
      {"1/-]", rat, 0, '-', ']'},
      {"-/2", rat, 0, '-', '/'},
      {"-3/+4", rat, 1, 0, EOF},
      {"-;", lzp, 0, '-', ';'},
      {"+12", lzp, 1, 0, EOF},
      {"5/2^-", bin, 0, '-', EOF},
      {"-^", bin, 0, '-', '^'},
      {"+]", flt, 0, '+', ']'},
      {"[-,1]", itv, 0, '-', ','},
      {"[1,+]", itv, 0, '+', ']'},
      {"[-1,+2]", itv, 1, 0, EOF},
      {"[1,-,3]", vec, 0, '-', ','},
      {"[1,-2,+3]", vec, 1, 0, EOF},
      {"[-,1/2]", rn, 0, '-', ','},
      {"[1/2^1,-]", rn, 0, '-', ']'},
      {"[-1/2^1,-1/2^2]", rn, 1, 0, EOF},
      {"*", term, 0, '-', '*'},
      {"", term, 0, '-', EOF},
      {"+3", term, 1, 0, EOF},
      {"x", term, 1, 0, EOF},
      {"[1,1]", term, 1, 0, EOF},
  };
  for (const auto &c : cases) {
    QkTextIn t(c.input);
    EXPECT_EQ(c.reader(&t.buf), c.ok) << c.input;
    EXPECT_EQ(t.buf.sign_dangling, c.sign) << c.input;
    if (c.sign) {
      EXPECT_EQ(t.buf.sign_next, c.next) << c.input;
    }
  }
  /* the first sign stays, until the reader starts afresh */
  QkTextIn t("-, +]");
  EXPECT_EQ(bz(&t.buf), 0);
  EXPECT_EQ(read_sep_in_buff(&t.buf, ','), 1);
  EXPECT_EQ(bz(&t.buf), 0);
  EXPECT_EQ(t.buf.sign_dangling, '-');
  EXPECT_EQ(t.buf.sign_next, ',');
  qk_buff_in_parens(&t.buf, QK_PARENS_CHECKED);
  EXPECT_EQ(t.buf.sign_dangling, 0);
}

TEST(Tokens, LongTokensGrowTheBuffer) {
  std::string digits(10000, '7');
  QkTextIn r(digits.c_str(), 16);
  ASSERT_EQ(read_posbi_in_buff(&r.buf), 1);
  EXPECT_EQ(std::string(r.buf.text), digits);
  EXPECT_GE(r.buf.capacity, 10001u);
}

TEST(Tokens, ExactCapacityTokenAtEndOfStream) {
  QkTextIn r("abc", 4); /* capacity - 1 characters */
  ASSERT_EQ(read_ident_in_buff(&r.buf), 1);
  EXPECT_EQ(std::string(r.buf.text), "abc");
  EXPECT_EQ(r.buf.capacity, 4u);
}

TEST(Tokens, PositionInTable) {
  char a[] = "x", b[] = "y", c[] = "x";
  char *tab[] = {a, b, c};
  EXPECT_EQ(pos_in_tab("x", tab, 3), 0u);
  EXPECT_EQ(pos_in_tab("y", tab, 3), 1u);
  EXPECT_EQ(pos_in_tab("z", tab, 3), 3u);
  EXPECT_EQ(pos_in_tab("x", tab, 0), 0u);
}

/* The position follows every byte taken from the stream, white space
 * and skipped parentheses included, and every byte pushed back, a newline
 * included; a failure leaves it at the character that stopped it. */
TEST(Tokens, PositionIsTheNextCharactersLineAndColumn) {
  QkTextIn r("ab\n  (c)*\n\n x");
  auto at = [&](u64 line, u64 column) {
    u64 l, c;
    qk_buff_where(&r.buf, &l, &c);
    return l == line && c == column;
  };
  EXPECT_TRUE(at(1, 1));
  /* white space and parentheses are no characters: the name is abc, and
   * the "*" that ended it stands at line 2, column 6 */
  ASSERT_EQ(read_ident_in_buff(&r.buf), 1);
  EXPECT_STREQ(r.buf.text, "abc");
  EXPECT_TRUE(at(2, 6));
  ASSERT_EQ(read_ident_in_buff(&r.buf), 0);
  EXPECT_STREQ(r.buf.text, "");
  EXPECT_EQ(peek_in_buff(&r.buf), '*');
  EXPECT_TRUE(at(2, 6));
  EXPECT_EQ(r.buf.last[0], 'c');
  ASSERT_EQ(read_sep_in_buff(&r.buf, '*'), 1);
  EXPECT_TRUE(at(2, 7));
  EXPECT_EQ(qk_buff_getc(&r.buf), '\n');
  EXPECT_TRUE(at(3, 1));
  qk_buff_ungetc(&r.buf, '\n');
  EXPECT_TRUE(at(2, 7));
  ASSERT_EQ(read_ident_in_buff(&r.buf), 1);
  EXPECT_STREQ(r.buf.text, "x");
  EXPECT_TRUE(at(4, 3));
  EXPECT_EQ(read_in_buff(&r.buf), 0);
  EXPECT_TRUE(at(4, 3));
}

}  // namespace

namespace {

/* White space between two digits on one line (a blank, tab, vertical tab
 * or form feed) ends the number when
 * numbers are split: the token stops before the second digit, which is
 * left on the stream, and the reason is kept; a line end, "\" or a sign
 * before the digits joins them still, and without splitting so does a
 * blank. */
TEST(Tokens, SplitNumbersRefuseABlankBetweenDigitsOnOneLine) {
  const struct {
    const char *input;
    int (*reader)(qk_buff_in *);
    int split;
    const char *token;
    int refused;
    int next;
  } cases[] = {
      {"1 000", read_posbi_in_buff, 1, "1", 1, '0'},
      {"12\t3", read_posbi_in_buff, 1, "12", 1, '3'},
      {"-1 4", read_signedbi_in_buff, 1, "-1", 1, '4'},
      {"1.5 2,", read_signedbf_in_buff, 1, "1.5", 1, '2'},
      {"1 \\ 2", read_posbi_in_buff, 1, "1", 1, '2'},
      {"12\v34", read_posbi_in_buff, 1, "12", 1, '3'},
      {"12\f34", read_posbi_in_buff, 1, "12", 1, '3'},
      {"-1\v\f4", read_signedbi_in_buff, 1, "-1", 1, '4'},
      {"1.5\f2", read_signedbf_in_buff, 1, "1.5", 1, '2'},
      {"1\n000", read_posbi_in_buff, 1, "1000", 0, EOF},
      {"1 \\\n 000", read_posbi_in_buff, 1, "1000", 0, EOF},
      {"1\r\n2;", read_posbi_in_buff, 1, "12", 0, ';'},
      {"12\\34", read_posbi_in_buff, 1, "1234", 0, EOF},
      {"- 5", read_signedbi_in_buff, 1, "-5", 0, EOF},
      {"1. 5", read_signedbf_in_buff, 1, "1.5", 0, EOF},
      {"1 000", read_posbi_in_buff, 0, "1000", 0, EOF},
      {"1.5 2", read_signedbf_in_buff, 0, "1.52", 0, EOF},
  };
  for (const auto &c : cases) {
    QkTextIn r(c.input);
    qk_buff_in_split_numbers(&r.buf, c.split);
    EXPECT_EQ(c.reader(&r.buf), 1) << c.input;
    EXPECT_EQ(std::string(r.buf.text), c.token) << c.input;
    EXPECT_EQ(r.buf.refusal != nullptr, c.refused != 0) << c.input;
    if (c.refused) EXPECT_STREQ(r.buf.refusal, QK_BLANK_IN_NUMBER) << c.input;
    EXPECT_EQ(peek_in_buff(&r.buf), c.next) << c.input;
  }
}

/* A refused parenthesis is placed where it stands, or, for a group that
 * holds more than a number, at the "(" that opened the outermost group. */
TEST(Tokens, RefusedParenthesisIsPlacedAtItsGroup) {
  const struct {
    const char *input;
    int refused;
    u64 line, column;
  } cases[] = {
      {"(x-1)*(x-2)", '(', 1, 1}, {"x^2-(2*x)", '(', 1, 5}, {"x-((x)-1)", '(', 1, 3},
      {"2(3)", '(', 1, 2},        {"(x)x", ')', 1, 3},       {"x-1)", ')', 1, 4},
      {"x+\n  (x", '(', 2, 3},
  };
  for (const auto &c : cases) {
    QkTextIn r(c.input);
    qk_buff_in_parens(&r.buf, QK_PARENS_CHECKED);
    while (read_in_buff(&r.buf)) {
    }
    EXPECT_EQ(r.buf.paren_refused, c.refused) << c.input;
    EXPECT_EQ(r.buf.paren_refused_line, c.line) << c.input;
    EXPECT_EQ(r.buf.paren_refused_column, c.column) << c.input;
  }
}

}  // namespace

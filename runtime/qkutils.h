/* The token reader behind every text parser. White space and "\" are not
 * characters at all: they are skipped before every character, also inside
 * a token; so are "(" and ")" unless the reader is told otherwise. */
#ifndef QKUTILS_H
#define QKUTILS_H

#include <stdio.h>

#include "qk_types.h"

QK_BEGIN_DECLS

typedef struct {
  char *text; /* capacity + 1 bytes */
  u32 capacity;
  u32 length;
  i32 eof;
  FILE *stream;
  i32 owned; /* text was grown into C-allocated memory */
  i32 parens; /* how "(" and ")" are read: a QK_PARENS_ value */
  /* QK_PARENS_CHECKED: the open groups, the last significant character
   * (0 at the start), where the innermost group stands (QK_PAREN_IN_...),
   * the parenthesis refused (0 for none), whether the next character was
   * pushed back after its check */
  i32 paren_depth;
  i32 paren_last;
  i32 paren_state;
  i32 paren_refused;
  i32 paren_pushed;
  /* where the refused parenthesis stands, or the one that opened the
   * refused group; where the outermost open group and the last ")"
   * skipped stand */
  u64 paren_refused_line, paren_refused_column;
  u64 paren_open_line, paren_open_column;
  u64 paren_close_line, paren_close_column;
  /* the first sign read with nothing after it that could be read (0 for
   * none), and the character after it (EOF at the end) */
  i32 sign_dangling;
  i32 sign_next;
  /* where the next character of the stream stands: its line (from 1) and
   * the column of the character before it (bytes, from 1; 0 at a line's
   * start), and the length of the line before, for a newline pushed back */
  u64 line;
  u64 column;
  u64 prev_line_length;
  /* a line ends at "\n", "\r" or "\r\n": the last character was a
   * "\r", and the last "\n" read was the second byte of a "\r\n" */
  i32 after_cr;
  i32 lf_in_crlf;
  /* the last two significant characters read and kept, latest first (0
   * for none): what a failure stopped after; and where each stands */
  i32 last[2];
  u64 last_line[2], last_column[2];
  /* why a reader refused what it read (a zero denominator, an exponent
   * too large), the first reason staying; NULL for none */
  const char *refusal;
  /* the token that the reason names (truncated) and where it begins;
   * line 0 when the reason names none */
  char refused[40];
  u64 refused_line, refused_column;
  /* where the current name begins */
  u64 token_line, token_column;
  /* white space between two digits on one line (a blank, tab, vertical
   * tab or form feed): 0 skipped, 1 ends the number and is refused;
   * whether white space skipped before the last character read held such
   * a character and no line end */
  i32 split_numbers;
  i32 blank_before;
} qk_buff_in;

enum {
  QK_PARENS_SKIPPED = 0,    /* insignificant, as white space */
  QK_PARENS_CHARACTERS = 1, /* characters, which a grammar without them refuses */
  /* skipped around a number (its sign first), a variable power or an
   * exponent with nothing glued to them, so that skipping cannot change
   * what is read; any other group (a sum, a product, "2(3)") makes its
   * parenthesis a character, and so are all after it */
  QK_PARENS_CHECKED = 2
};
enum { QK_PAREN_IN_BODY = 0, QK_PAREN_IN_OPENED = 1, QK_PAREN_IN_SIGNED = 2 };

void qk_buff_in_init(qk_buff_in *b, u32 capacity, FILE *stream);
/* Releases a text that the reader grew into C memory. */
void qk_buff_in_clear(qk_buff_in *b);
/* Sets how "(" and ")" are read, from a fresh state: no group open,
 * nothing refused, no sign dangling, no reason recorded. */
void qk_buff_in_parens(qk_buff_in *b, i32 mode);
int read_in_buff(qk_buff_in *b);
void back_in_buff(qk_buff_in *b);
/* One byte of the stream as it stands (white space included), counted in
 * the position; qk_buff_ungetc pushes one back. */
int qk_buff_getc(qk_buff_in *b);
void qk_buff_ungetc(qk_buff_in *b, int c);
/* Where the next character stands: line and column, both from 1. */
void qk_buff_where(const qk_buff_in *b, u64 *line, u64 *column);
/* Records why a reader refused its text, when no reason is recorded. */
void qk_buff_refuse(qk_buff_in *b, const char *why);
/* The same, for the name just read, which the reason names. */
void qk_buff_refuse_name(qk_buff_in *b, const char *why);
/* Sets whether white space between two digits on one line (a blank, tab,
 * vertical tab or form feed) is refused (a comma or an operator missing)
 * rather than skipped; a line end inside a number is skipped either way. */
void qk_buff_in_split_numbers(qk_buff_in *b, i32 on);
#define QK_BLANK_IN_NUMBER "a blank inside a number: a comma or an operator missing?"
int read_firstident_in_buff(qk_buff_in *b);
int read_ident1_in_buff(qk_buff_in *b);
int read_ident_in_buff(qk_buff_in *b);
int read_num1_in_buff(qk_buff_in *b);
int read_posbi_in_buff(qk_buff_in *b);
int read_sep_in_buff(qk_buff_in *b, char c);
/* The next significant character, left on the stream; EOF at the end. */
int peek_in_buff(qk_buff_in *b);
/* After the sign s: 1 when the next significant character can begin a
 * number, a name or a group, or is a sign and sign_ok (a term's sign
 * before its number's); otherwise s dangles, kept when it is the first,
 * and 0. */
int sign_followed_in_buff(qk_buff_in *b, char s, int sign_ok);
/* A sign with no digits after it is no number: 0, the sign consumed and
 * left as the token's text. */
int read_signedbi_in_buff(qk_buff_in *b);
int read_bf1_in_buff(qk_buff_in *b);
int read_signedbf_in_buff(qk_buff_in *b);
u32 pos_in_tab(const char *s, char **tab, u32 n);
void realloc_buff_if_needed(qk_buff_in *b);

QK_END_DECLS

#endif

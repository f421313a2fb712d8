/* The token reader. */
#include "qkutils.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "qkfail.h"
#include "qkgc.h"
#include "qkout.h"

void qk_buff_in_init(qk_buff_in *b, u32 capacity, FILE *stream) {
  if (capacity < 2) capacity = 2;
  b->text = (char *)qk_alloc((u64)capacity + 1, qk_default_heap);
  b->capacity = capacity;
  b->length = 0;
  b->eof = 0;
  b->stream = stream;
  b->owned = 0;
  b->line = 1;
  b->column = 0;
  b->prev_line_length = 0;
  b->after_cr = 0;
  b->lf_in_crlf = 0;
  b->split_numbers = 0;
  b->token_line = b->token_column = 0;
  qk_buff_in_parens(b, QK_PARENS_SKIPPED);
}

void qk_buff_in_split_numbers(qk_buff_in *b, i32 on) { b->split_numbers = on; }

void qk_buff_in_parens(qk_buff_in *b, i32 mode) {
  b->parens = mode;
  b->paren_depth = 0;
  b->paren_last = 0;
  b->paren_state = QK_PAREN_IN_BODY;
  b->paren_refused = 0;
  b->paren_pushed = 0;
  b->paren_refused_line = b->paren_refused_column = 0;
  b->paren_open_line = b->paren_open_column = 0;
  b->paren_close_line = b->paren_close_column = 0;
  b->sign_dangling = 0;
  b->sign_next = EOF;
  b->last[0] = b->last[1] = 0;
  b->last_line[0] = b->last_line[1] = b->last_column[0] = b->last_column[1] = 0;
  b->refusal = NULL;
  b->refused[0] = '\0';
  b->refused_line = b->refused_column = 0;
  b->blank_before = 0;
}

void qk_buff_refuse(qk_buff_in *b, const char *why) {
  if (b->refusal == NULL) b->refusal = why;
}

void qk_buff_refuse_name(qk_buff_in *b, const char *why) {
  if (b->refusal != NULL) return;
  b->refusal = why;
  const size_t n = sizeof b->refused - 1;
  const u32 len = b->length < n ? b->length : (u32)n;
  memcpy(b->refused, b->text, len);
  b->refused[len] = '\0';
  /* a cut name says so */
  if (b->length > n) memcpy(b->refused + n - 3, "...", 3);
  b->refused_line = b->token_line;
  b->refused_column = b->token_column;
}

static inline void buff_count(qk_buff_in *b, int c) {
  b->lf_in_crlf = c == '\n' && b->after_cr;
  if (b->lf_in_crlf) {
    /* the line ended at its "\r" */
    b->after_cr = 0;
  } else if (c == '\n' || c == '\r') {
    b->prev_line_length = b->column;
    b->line++;
    b->column = 0;
    b->after_cr = c == '\r';
  } else {
    b->column++;
    b->after_cr = 0;
  }
}

int qk_buff_getc(qk_buff_in *b) {
  int c = getc_unlocked(b->stream);
  if (c != EOF) buff_count(b, c);
  return c;
}

void qk_buff_ungetc(qk_buff_in *b, int c) {
  if (c == EOF || ungetc(c, b->stream) == EOF) return;
  if (c == '\n' && b->lf_in_crlf) {
    b->after_cr = 1;
  } else if (c == '\n' || c == '\r') {
    b->line--;
    b->column = b->prev_line_length;
    b->after_cr = 0;
  } else {
    b->column--;
  }
  b->lf_in_crlf = 0;
}

void qk_buff_where(const qk_buff_in *b, u64 *line, u64 *column) {
  *line = b->line;
  *column = b->column + 1;
}

void qk_buff_in_clear(qk_buff_in *b) {
  if (b->owned) free(b->text);
  b->text = NULL;
  b->owned = 0;
}

/* A token that reaches the capacity doubles the text in C memory, which
 * no collection can take away from a reader that outlives a scope. */
void realloc_buff_if_needed(qk_buff_in *b) {
  if (b->length <= b->capacity - 2) return;
  u64 cap = 2 * (u64)b->capacity;
  char *t = cap < 0x7fffffffu ? (char *)malloc(cap + 1) : NULL;
  if (t == NULL) {
    QK_OUTFILE(QK_STDERR, "ARGHHH SHOULD NOT COME HERE (qkutils) \n");
    qkgc_fail(QK_GC_TOKEN_BUFFER);
  }
  memcpy(t, b->text, (size_t)b->length + 1);
  if (b->owned) free(b->text);
  b->text = t;
  b->capacity = (u32)cap;
  b->owned = 1;
}

/* A character that a parenthesis glued to it would join into one token. */
static inline int paren_glues(int c) { return isalnum(c) || c == '_' || c == '.'; }

/* c refused, standing at line and column. */
static int paren_refuse(qk_buff_in *b, int c, u64 line, u64 column) {
  b->paren_refused = c;
  b->paren_refused_line = line;
  b->paren_refused_column = column;
  return c;
}

enum { PAREN_SKIP = -2 }; /* neither a byte nor EOF */

/* Checked parentheses: PAREN_SKIP, or the character handed out for c, a
 * parenthesis when skipping would change the reading. */
static int paren_check(qk_buff_in *b, int c) {
  if (c == '(') {
    /* "2(3)" would read 23, "(-(3))" leaves its sign alone */
    if (paren_glues(b->paren_last) || b->paren_last == ')' || b->paren_state == QK_PAREN_IN_SIGNED)
      return paren_refuse(b, '(', b->line, b->column);
    if (b->paren_depth == 0) {
      b->paren_open_line = b->line;
      b->paren_open_column = b->column;
    }
    b->paren_depth++;
    b->paren_state = QK_PAREN_IN_OPENED;
    b->paren_last = c;
    return PAREN_SKIP;
  }
  if (c == ')') {
    /* "()" and "(-)" hold nothing to read */
    if (b->paren_depth == 0 || b->paren_state != QK_PAREN_IN_BODY) return paren_refuse(b, ')', b->line, b->column);
    b->paren_depth--;
    b->paren_last = c;
    b->paren_close_line = b->line;
    b->paren_close_column = b->column;
    return PAREN_SKIP;
  }
  if (b->paren_last == ')' && paren_glues(c)) return paren_refuse(b, ')', b->paren_close_line, b->paren_close_column);
  if (b->paren_depth > 0) {
    if (b->paren_state == QK_PAREN_IN_OPENED && (c == '-' || c == '+')) {
      b->paren_state = QK_PAREN_IN_SIGNED;
    } else {
      /* one number, one variable power or an exponent: no "+", "-", "*"
       * and no separator; a sign is a number's */
      int ok = b->paren_state == QK_PAREN_IN_SIGNED ? isdigit(c) : paren_glues(c) || c == '^' || c == '/';
      /* the group refused is named at its "(" */
      if (!ok) return paren_refuse(b, '(', b->paren_open_line, b->paren_open_column);
      b->paren_state = QK_PAREN_IN_BODY;
    }
  }
  b->paren_last = c;
  return c;
}

/* One thread reads a stream: the unlocked calls spare a lock per character. */
int read_in_buff(qk_buff_in *b) {
  const int pushed = b->paren_pushed;
  int checked = b->parens == QK_PARENS_CHECKED && !b->paren_refused && !pushed;
  b->paren_pushed = 0;
  if (feof_unlocked(b->stream)) {
    b->eof = 1;
    return 0;
  }
  int c, blank = 0, line_end = 0;
  for (;;) {
    c = qk_buff_getc(b);
    if (c == EOF) break;
    /* a vertical tab or form feed parts a line no more than a blank */
    if (c != '\n' && c != '\r' && isspace(c)) blank = 1;
    if (c == '\n' || c == '\r') line_end = 1;
    if (isspace(c) || c == '\\') continue;
    if (checked) {
      if ((c = paren_check(b, c)) != PAREN_SKIP) break;
    } else if (b->parens != QK_PARENS_SKIPPED || (c != '(' && c != ')')) {
      break;
    }
  }
  if (c == EOF) {
    /* a group still open at the end */
    if (checked && b->paren_depth > 0) paren_refuse(b, '(', b->paren_open_line, b->paren_open_column);
    return 0;
  }
  /* a character pushed back comes again with the white space before it */
  if (!pushed) b->blank_before = blank && !line_end;
  realloc_buff_if_needed(b);
  b->text[b->length] = (char)c;
  b->last[1] = b->last[0];
  b->last[0] = c;
  b->last_line[1] = b->last_line[0];
  b->last_column[1] = b->last_column[0];
  b->last_line[0] = b->line;
  b->last_column[0] = b->column;
  return 1;
}

/* The character pushed back is a significant one, never a newline. */
void back_in_buff(qk_buff_in *b) {
  qk_buff_ungetc(b, (unsigned char)b->text[b->length]);
  b->paren_pushed = 1;
  b->last[0] = b->last[1];
  b->last[1] = 0;
  b->last_line[0] = b->last_line[1];
  b->last_column[0] = b->last_column[1];
  b->last_line[1] = b->last_column[1] = 0;
}

/* Reads one character and keeps it when it qualifies. */
static inline int accept_if(qk_buff_in *b, int (*ok)(int)) {
  if (!read_in_buff(b)) return 0;
  if (ok((unsigned char)b->text[b->length])) {
    b->length++;
    return 1;
  }
  back_in_buff(b);
  return 0;
}

static int is_first_ident(int c) { return isalpha(c) || c == '_'; }
static int is_ident(int c) { return isalnum(c) || c == '_'; }
static int is_digit(int c) { return isdigit(c) != 0; }
static int is_bf(int c) { return isdigit(c) || c == '.' || c == 'e' || c == 'E'; }

int read_firstident_in_buff(qk_buff_in *b) { return accept_if(b, is_first_ident); }
int read_ident1_in_buff(qk_buff_in *b) { return accept_if(b, is_ident); }
/* A digit after a digit of the token and a blank on the same line
 * (split numbers): the number ends before it, refused. */
static inline int accept_digit_if(qk_buff_in *b, int (*ok)(int)) {
  if (!accept_if(b, ok)) return 0;
  const u32 n = b->length;
  if (!b->split_numbers || !b->blank_before || n < 2 || !isdigit((unsigned char)b->text[n - 1]) ||
      !isdigit((unsigned char)b->text[n - 2]))
    return 1;
  b->length--;
  back_in_buff(b);
  qk_buff_refuse(b, QK_BLANK_IN_NUMBER);
  return 0;
}

int read_num1_in_buff(qk_buff_in *b) { return accept_digit_if(b, is_digit); }
int read_bf1_in_buff(qk_buff_in *b) { return accept_digit_if(b, is_bf); }

int read_ident_in_buff(qk_buff_in *b) {
  b->length = 0;
  if (!read_firstident_in_buff(b)) {
    b->text[0] = '\0';
    return 0;
  }
  b->token_line = b->last_line[0];
  b->token_column = b->last_column[0];
  while (read_ident1_in_buff(b)) {
  }
  b->text[b->length] = '\0';
  return 1;
}

int read_posbi_in_buff(qk_buff_in *b) {
  b->length = 0;
  while (read_num1_in_buff(b)) {
  }
  b->text[b->length] = '\0';
  return b->length > 0;
}

int read_sep_in_buff(qk_buff_in *b, char c) {
  b->length = 0;
  if (!read_in_buff(b)) {
    b->text[0] = '\0';
    return 0;
  }
  if (b->text[0] == c) {
    b->length = 1;
    b->text[1] = '\0';
    return 1;
  }
  back_in_buff(b);
  b->text[0] = '\0';
  return 0;
}

int peek_in_buff(qk_buff_in *b) {
  if (!read_in_buff(b)) return EOF;
  int c = (unsigned char)b->text[b->length];
  back_in_buff(b);
  return c;
}

/* "(" begins a group that checking skipped or refused; a refused ")" is
 * named as a parenthesis. */
static int begins_operand(int c) { return isalnum(c) || c == '_' || c == '.' || c == '[' || c == '('; }

int sign_followed_in_buff(qk_buff_in *b, char s, int sign_ok) {
  int c = peek_in_buff(b);
  if (begins_operand(c) || (sign_ok && (c == '-' || c == '+'))) return 1;
  if (!b->sign_dangling) {
    b->sign_dangling = s;
    b->sign_next = c;
  }
  return 0;
}

/* A leading "-" is kept as the token's first character, a "+" dropped;
 * the sign read, or 0. */
static char read_sign(qk_buff_in *b) {
  b->length = 0;
  if (!read_in_buff(b)) return 0;
  char c = b->text[0];
  if (c == '-') {
    b->length = 1;
    return c;
  }
  if (c == '+') return c;
  back_in_buff(b);
  return 0;
}

/* 1 when the token holds more than its sign. A sign that no digit
 * follows is no number; it dangles unless a name or a group follows it,
 * which fails the reading for a reason of its own. */
static int signed_token_end(qk_buff_in *b, char sign) {
  u32 body = b->length - (sign == '-');
  if (sign != 0 && body == 0) sign_followed_in_buff(b, sign, 0);
  b->text[b->length] = '\0';
  return body > 0;
}

int read_signedbi_in_buff(qk_buff_in *b) {
  char sign = read_sign(b);
  while (read_num1_in_buff(b)) {
  }
  return signed_token_end(b, sign);
}

/* Digits, ".", "e" and "E" in any order; a sign may follow an exponent
 * mark, so that "1.5e-3" is one token. */
int read_signedbf_in_buff(qk_buff_in *b) {
  char sign = read_sign(b);
  while (read_bf1_in_buff(b)) {
    char c = b->text[b->length - 1];
    if ((c == 'e' || c == 'E') && read_in_buff(b)) {
      char s = b->text[b->length];
      if (s == '-' || s == '+')
        b->length++;
      else
        back_in_buff(b);
    }
  }
  return signed_token_end(b, sign);
}

u32 pos_in_tab(const char *s, char **tab, u32 n) {
  for (u32 i = 0; i < n; i++)
    if (strcmp(s, tab[i]) == 0) return i;
  return n;
}

/* The token reader behind every text parser. White space, "(", ")" and
 * "\" are not characters at all: they are skipped before every character,
 * also inside a token. */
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
  i32 parens; /* "(" and ")" are characters, not skipped: set by a reader
                 whose grammar has no parentheses and must refuse them */
} qk_buff_in;

void qk_buff_in_init(qk_buff_in *b, u32 capacity, FILE *stream);
/* Releases a text that the reader grew into C memory. */
void qk_buff_in_clear(qk_buff_in *b);
int read_in_buff(qk_buff_in *b);
void back_in_buff(qk_buff_in *b);
int read_firstident_in_buff(qk_buff_in *b);
int read_ident1_in_buff(qk_buff_in *b);
int read_ident_in_buff(qk_buff_in *b);
int read_num1_in_buff(qk_buff_in *b);
int read_posbi_in_buff(qk_buff_in *b);
int read_sep_in_buff(qk_buff_in *b, char c);
int read_signedbi_in_buff(qk_buff_in *b);
int read_bf1_in_buff(qk_buff_in *b);
int read_signedbf_in_buff(qk_buff_in *b);
u32 pos_in_tab(const char *s, char **tab, u32 n);
void realloc_buff_if_needed(qk_buff_in *b);

QK_END_DECLS

#endif

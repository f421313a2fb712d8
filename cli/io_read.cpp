/* The reader of the data file: block headers, then each block's data
 * straight into the solver's default objects. */
#include <ctype.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "qk_ascii.h"

ef_entete ef_input;
ef_entete ef_output;
u32 io_pp_order = PP_ORDER_LEX;
u32 io_has_up, io_has_sys, io_has_curve, io_has_gb, io_has_rr, io_has_rur;
u32 io_token_size = QK_ASCII_TOKEN_SIZE;
list_smp_bz in_smp_bz;
list_smp_br in_smp_br;
list_smp_ibfr in_smp_ibfr;
smp_bz in_smp_bz_1;
smp_br in_smp_br_1;
smp_ibfr in_smp_ibfr_1;
u32 io_nb_blocks;
char io_unfit[QK_ASCII_UNFIT_SIZE];
/* The line of the last #properties line read (0: none yet), and the
 * first flag of it that is no flag ("" for none). */
static u64 io_props_line;
static char io_props_unknown[48];

enum { PROP_SYSTEM = 0, PROP_GB = 1, PROP_RUR = 2, PROP_RR = 3, PROP_UP = 4, PROP_MP = 5,
       PROP_TRIANG = 6, PROP_INEQS = 10, PROP_RURS2D = 11, PROP_CURVE = 12, PROP_ORDER = 13 };
enum { RING_INTEGER = 0, RING_RATIONAL = 1, RING_MODP = 2, RING_FLOAT = 3, RING_INTERVAL = 4 };

void io_reader_reset(void) {
  memset(&ef_input, 0, sizeof ef_input);
  memset(&ef_output, 0, sizeof ef_output);
  ef_input.ring = RING_RATIONAL;
  io_pp_order = PP_ORDER_LEX;
  io_has_up = io_has_sys = io_has_curve = io_has_gb = io_has_rr = io_has_rur = 0;
  io_nb_blocks = 0;
  io_unfit[0] = '\0';
  io_refused_option = 0;
  io_props_line = 0;
  io_props_unknown[0] = '\0';
}

void io_refuse(const char *format, ...) {
  if (io_unfit[0] != '\0') return;
  va_list ap;
  va_start(ap, format);
  vsnprintf(io_unfit, sizeof io_unfit, format, ap);
  va_end(ap);
  QK_OUTFILE(QK_STDERR, "\n %s", io_unfit);
}

/* ------------------------------------------------------------ causes */

/* A reading that fails is named once on the error stream: the line and
 * column of the next character, what stands there, why the text was
 * refused and what to write instead. */
static int io_stop_said;
/* The place and cause of the stop, as the error stream gave them: the
 * error block's text goes on with them. */
static char io_stop_text[QK_ASCII_UNFIT_SIZE / 4 * 3];
/* The separator of a datum's frame that was missing where the reader
 * stopped, with what it opens or separates; NULL inside a polynomial. */
static const char *io_expected;
/* The brackets open where the reader stopped: the line and column of
 * each (a RUR holds two levels). */
enum { IO_MAX_OPEN = 4 };
static u64 io_open_line[IO_MAX_OPEN], io_open_column[IO_MAX_OPEN];
static u32 io_open_depth;
/* Where the last list opened stands. */
static u64 io_list_line, io_list_column;
/* The line of the last #coeffring line read. */
static u64 io_ring_line;

static void io_causes_reset(void) {
  io_stop_said = 0;
  io_stop_text[0] = '\0';
  io_expected = NULL;
  io_open_depth = 0;
}

/* After a "[" was read: where it stands. */
static void io_bracket_opened(qk_buff_in *buf) {
  u64 line, column;
  qk_buff_where(buf, &line, &column);
  io_list_line = line;
  io_list_column = column - 1;
  if (io_open_depth == IO_MAX_OPEN) return;
  io_open_line[io_open_depth] = line;
  io_open_column[io_open_depth] = column - 1;
  io_open_depth++;
}

static void io_bracket_closed(void) {
  if (io_open_depth > 0) io_open_depth--;
}

/* Reads the separator c of a datum's frame; when it is missing, what
 * stands there is named against expected. */
static int io_frame_sep(qk_buff_in *buf, char c, const char *expected) {
  if (read_sep_in_buff(buf, c)) {
    if (c == '[') io_bracket_opened(buf);
    if (c == ']') io_bracket_closed();
    return 1;
  }
  if (io_expected == NULL) io_expected = expected;
  return 0;
}

/* c as a place's text: "at the end", "at "x"" or "at the byte 0x0D";
 * prefix before it. */
static void io_char_place(char *at, size_t n, const char *prefix, int c) {
  if (c == EOF)
    snprintf(at, n, "%s the end of the input", prefix);
  else if (c == '\n')
    snprintf(at, n, "%s the end of the line", prefix);
  else if (isprint(c))
    snprintf(at, n, "%s \"%c\"", prefix, c);
  else
    snprintf(at, n, "%s the byte 0x%02X", prefix, (unsigned)c);
}

/* A stop whose place is in the text (a printf format): said on the error
 * stream and kept for the error block, the first one only. */
static void io_stop_note(const char *format, ...) {
  if (io_stop_said) return;
  io_stop_said = 1;
  va_list ap;
  va_start(ap, format);
  vsnprintf(io_stop_text, sizeof io_stop_text, format, ap);
  va_end(ap);
  QK_OUTFILE(QK_STDERR, "\n %s \n", io_stop_text);
}

/* The stop at the character c of line and column, with the cause. */
static void io_stop_at(u64 line, u64 column, int c, const char *format, va_list ap) {
  char at[48], cause[512];
  io_char_place(at, sizeof at, "at", c);
  vsnprintf(cause, sizeof cause, format, ap);
  io_stop_note("Reading stopped at line %llu, column %llu, %s: %s", (unsigned long long)line,
               (unsigned long long)column, at, cause);
}

/* The stop at the next character, with the cause (a printf format). */
static void io_say_stop(qk_buff_in *buf, const char *format, ...) {
  if (io_stop_said) return;
  const int c = peek_in_buff(buf);
  u64 line, column;
  qk_buff_where(buf, &line, &column);
  va_list ap;
  va_start(ap, format);
  io_stop_at(line, column, c, format, ap);
  va_end(ap);
}

/* The stop at the character c of line and column, with the cause. */
static void io_say_stop_place(u64 line, u64 column, int c, const char *format, ...) {
  if (io_stop_said) return;
  va_list ap;
  va_start(ap, format);
  io_stop_at(line, column, c, format, ap);
  va_end(ap);
}

/* Why a datum's text stopped being read at the next character c, after
 * the character p; ring is the header's coefficient ring. */
static void io_explain_data(qk_buff_in *buf, u32 ring) {
  if (io_stop_said) return;
  const int c = peek_in_buff(buf), p = buf->last[0];
  /* a name refused is named where it begins */
  if (buf->refusal != NULL && buf->refused_line != 0)
    return io_say_stop_place(buf->refused_line, buf->refused_column, (unsigned char)buf->refused[0], "\"%s\": %s",
                             buf->refused, buf->refusal);
  if (buf->refusal != NULL) return io_say_stop(buf, "%s", buf->refusal);
  if (buf->paren_refused)
    return io_say_stop_place(buf->paren_refused_line, buf->paren_refused_column, buf->paren_refused,
                             "a parenthesis around more than a number, a variable power or an exponent: write the "
                             "polynomial expanded (x^2-3*x+2, not (x-1)*(x-2))");
  if (buf->sign_dangling) return io_say_stop(buf, "a sign with no term after it: remove it, or write the term");
  /* the end, or a header line, inside an open list: whatever the frame
   * expected, the list is not closed */
  if (c == EOF && io_open_depth > 0)
    return io_say_stop(buf, "the input ends inside the list opened at line %llu, column %llu: close it with \"]\"",
                       (unsigned long long)io_open_line[io_open_depth - 1],
                       (unsigned long long)io_open_column[io_open_depth - 1]);
  if (c == '#' && io_open_depth > 0)
    return io_say_stop(buf, "a \"#\" line inside the list opened at line %llu, column %llu: the list lacks its \"]\"",
                       (unsigned long long)io_open_line[io_open_depth - 1],
                       (unsigned long long)io_open_column[io_open_depth - 1]);
  if (io_expected != NULL) return io_say_stop(buf, "expected %s", io_expected);
  if (c == EOF) return io_say_stop(buf, "the input ends inside the data");
  if (ring == RING_INTERVAL && (isdigit(c) || c == '.'))
    return io_say_stop(buf, "a number where #coeffring interval takes an interval: write [a,b] (as [2,2]*x^2)");
  if (c == '.') return io_say_stop(buf, "a decimal point: coefficients are integers or fractions n/d (5/2, not 2.5)");
  if ((c == 'e' || c == 'E') && isdigit(p))
    return io_say_stop(buf, "a number in exponent notation: write its digits (200000, not 2e5)");
  if ((isalpha(c) || c == '_') && p == '+')
    return io_say_stop_place(buf->last_line[0], buf->last_column[0], buf->last[0],
                             "a \"+\" before a variable: a term begins with \"+\" only before a number "
                             "(+3*x); write x, or +1*x");
  if ((isalnum(c) || c == '_') && (isalnum(p) || p == '_'))
    return io_say_stop(buf, "a factor without \"*\" before it: write products with \"*\" (2*x, not 2x)");
  if (c == '^')
    return io_say_stop(buf,
                       "\"^\" after a number or an exponent: only a variable takes a power, and its exponent is one "
                       "non-negative integer (x^5; not 2^5, nor x^(2^3))");
  if (c == '/' && ring == RING_INTERVAL)
    return io_say_stop(buf, "a fraction under #coeffring interval: the ends of an interval are decimal numbers "
                            "([0.5,0.5], not [1/2,1/2])");
  if (c == '/' && ring == RING_INTEGER && isdigit(p))
    return io_say_stop(buf,
                       "a fraction under #coeffring integer: declare #coeffring rational, or clear the denominators");
  if (c == '/')
    return io_say_stop(buf, "a division: only an integer is divided, by a nonzero integer (1/2*x, not x/2)");
  if ((c == ',' || c == ']') && p == '*') return io_say_stop(buf, "a factor is missing after \"*\"");
  if (c == ',' || c == ']') return io_say_stop(buf, "a polynomial is missing before \"%c\"", c);
  if (c == '[' && io_open_depth > 0)
    return io_say_stop(buf,
                       "a \"[\" inside the list opened at line %llu, column %llu: a list holds polynomials, not "
                       "lists; close that list with \"]\"",
                       (unsigned long long)io_open_line[io_open_depth - 1],
                       (unsigned long long)io_open_column[io_open_depth - 1]);
  if (c == '[') return io_say_stop(buf, "a \"[\" inside a list of polynomials: a list holds polynomials, not lists");
  if (!isprint(c)) return io_say_stop(buf, "this byte is part of no polynomial: remove it");
  io_say_stop(buf,
              "\"%c\" is part of no polynomial: a term is a coefficient and variable powers joined by \"*\" "
              "(3*x^2*y), and terms are joined by \"+\" or \"-\"",
              c);
}

/* How many lists the data flags of a header take. */
static u32 io_data_lists(const ef_entete *h) {
  static const u32 data[] = {PROP_UP, PROP_SYSTEM, PROP_CURVE, PROP_GB, PROP_RR, PROP_RUR, PROP_INEQS};
  u32 n = 0;
  for (u32 code : data) n += test_prop(code, h->props, h->nb_props);
  return n;
}

/* ------------------------------------------------------------ tokens */

/* The white-space-delimited word, at most the token text's capacity; a
 * longer word leaves its rest in the stream. */
u32 read_ident_ws_in_buff(qk_buff_in *buf) {
  int c;
  do c = qk_buff_getc(buf);
  while (c != EOF && isspace(c));
  u32 n = 0;
  while (c != EOF && !isspace(c)) {
    buf->text[n++] = (char)c;
    if (n == buf->capacity) break;
    c = qk_buff_getc(buf);
  }
  if (c != EOF && isspace(c)) qk_buff_ungetc(buf, c);
  buf->text[n] = '\0';
  buf->length = n;
  return n > 0;
}

u32 get_token(const char *word) {
  if (strcmp(word, "C") == 0 || strcmp(word, "c") == 0) return 0;
  if (strcmp(word, "vars") == 0) return 1;
  if (strcmp(word, "properties") == 0) return 2;
  if (strcmp(word, "coeffring") == 0) return 3;
  if (strcmp(word, "list") == 0) return 4;
  return 9;
}

u32 test_prop(u32 code, const u32 *props, u32 n) {
  for (u32 i = 0; i < n; i++)
    if (props[i] == code) return 1;
  return 0;
}

/* ------------------------------------------------------------ header */

/* Why the header line being read was refused, as the error stream says
 * it: the error block goes on with it. */
static char io_header_text[QK_ASCII_UNFIT_SIZE / 4];

/* A header line's refusal: the text on the error stream, and the line's
 * first one kept without its blank lines. */
static void io_header_says(const char *format, ...) {
  char t[sizeof io_header_text];
  va_list ap;
  va_start(ap, format);
  vsnprintf(t, sizeof t, format, ap);
  va_end(ap);
  QK_OUTFILE(QK_STDERR, "%s", t);
  if (io_header_text[0] != '\0') return;
  const char *b = t;
  while (isspace((unsigned char)*b)) b++;
  size_t n = strlen(b);
  while (n > 0 && isspace((unsigned char)b[n - 1])) n--;
  snprintf(io_header_text, sizeof io_header_text, "%.*s", (int)n, b);
}

static char *io_name_copy(const char *s) {
  size_t n = strlen(s) + 1;
  char *t = (char *)qk_alloc(n, qk_default_heap);
  memcpy(t, s, n);
  return t;
}

u32 read_vars_buff(qk_buff_in *buf, ef_entete *header) {
  header->var_names = (char **)qk_alloc(QK_ASCII_MAX_NAMES * sizeof(char *), qk_default_heap);
  header->nb_vars = 0;
  if (!read_sep_in_buff(buf, '[')) return 0;
  while (!read_sep_in_buff(buf, ']')) {
    int first = 1;
    do {
      if (!read_ident_in_buff(buf)) {
        if (first) {
          io_header_says("\n parse error while reading a variable list \n");
          return 0;
        }
        QK_OUTFILE(QK_STDERR, "\n parse error while reading a variable \n");
      } else if (pos_in_tab(buf->text, header->var_names, header->nb_vars) < header->nb_vars) {
        QK_OUTFILE(QK_STDERR, "\n twice the same variable in list \n");
      } else if (header->nb_vars == QK_ASCII_MAX_NAMES) {
        io_header_says("\n Too many variables (at most %u) \n", QK_ASCII_MAX_NAMES);
        return 0;
      } else {
        header->var_names[header->nb_vars++] = io_name_copy(buf->text);
      }
      first = 0;
    } while (read_sep_in_buff(buf, ','));
  }
  return 1;
}

/* The codes a flag stores, 0 when it is unknown; *order := the order it
 * selects, or -1. */
static u32 property_codes(const char *t, u32 codes[2], i32 *order) {
  static const struct {
    const char *name;
    u32 code;
    i32 order;
  } exact[] = {{"UP", PROP_UP, -1},         {"SYSTEM", PROP_SYSTEM, PP_ORDER_DRL},
               {"MP", PROP_MP, -1},         {"GB", PROP_GB, -1},
               {"INEQS", PROP_INEQS, -1},   {"CURVE", PROP_CURVE, PP_ORDER_LEX},
               {"RR", PROP_RR, PP_ORDER_LEX}, {"RUR", PROP_RUR, -1},
               {"RURS2D", PROP_RURS2D, -1}, {"TRIANG", PROP_TRIANG, -1}};
  for (const auto &e : exact)
    if (strcmp(t, e.name) == 0) {
      codes[0] = e.code;
      *order = e.order;
      return 1;
    }
  codes[0] = PROP_ORDER;
  if (strncmp(t, "Lex", 3) == 0 || strncmp(t, "LEX", 3) == 0) {
    *order = PP_ORDER_LEX;
    return 1;
  }
  if (strncmp(t, "DRLDRL", 6) == 0 || strncmp(t, "DRL", 3) == 0) {
    codes[1] = PROP_GB;
    *order = PP_ORDER_DRL;
    return 2;
  }
  if (strncmp(t, "Dexp", 3) == 0) {
    *order = PP_ORDER_DRL;
    return 1;
  }
  return 0;
}

/* 1 known, 0 unknown, 2 known but the header has no room left for it. */
u32 traite_property(const char *token, ef_entete *header) {
  u32 codes[2];
  i32 order;
  u32 n = property_codes(token, codes, &order);
  if (n == 0) return 0;
  if (header->nb_props + n > QK_ASCII_MAX_PROPS) return 2;
  for (u32 i = 0; i < n; i++) header->props[header->nb_props++] = codes[i];
  if (order >= 0) io_pp_order = (u32)order;
  if (n == 2) fprintf(stderr, "\nPROBABLE BUG INTERFACE GB : PROPERTY GB may miss , I add it\n");
  if (codes[0] == PROP_ORDER && n == 1 && order == PP_ORDER_DRL) fprintf(stderr, "\n DRL ordering !");
  return 1;
}

u32 read_prop_buff(qk_buff_in *buf, ef_entete *header) {
  if (!read_sep_in_buff(buf, '[')) {
    io_header_says("\n Syntax Error : #properties [prop1,prop2]\n");
    return 0;
  }
  for (;;) {
    if (!read_ident_in_buff(buf)) {
      io_header_says("\n Syntax Error (#properties)\n");
      return 0;
    }
    u32 k = traite_property(buf->text, header);
    if (k == 2) {
      io_header_says("\n Too many properties (at most %u) \n", QK_ASCII_MAX_PROPS);
      return 0;
    }
    if (k == 0) {
      io_header_says("\n PROP %s is Unknown \n", buf->text);
      if (io_props_unknown[0] == '\0') snprintf(io_props_unknown, sizeof io_props_unknown, "%s", buf->text);
      break;
    }
    if (!read_sep_in_buff(buf, ',')) break;
  }
  return read_sep_in_buff(buf, ']');
}

static const char *const io_ring_names[] = {"integer", "rational", "modp", "float", "interval"};

/* A parametrised ring's name and its parameter reach the reader as one
 * word (the token reader drops the parentheses of "interval(53)"), so a
 * known name followed by decimal digits carries its parameter. Returns 1
 * when token names a ring (its parameter, if any, in *param; *has_param
 * tells whether digits followed); 0 when it names none; 2 when it names
 * the ring *code with a parameter past 64 bits. */
static u32 io_ring_of(const char *token, u32 *code, u64 *param, int *has_param) {
  *has_param = 0;
  for (u32 i = 0; i < 5; i++) {
    size_t n = strlen(io_ring_names[i]);
    if (strncmp(token, io_ring_names[i], n) != 0) continue;
    const char *d = token + n;
    if (*d == '\0') {
      *code = i;
      return 1;
    }
    if (i < RING_MODP) continue;
    if (strspn(d, "0123456789") != strlen(d)) continue;
    *code = i;
    u64 v = 0;
    for (; isdigit((unsigned char)*d); d++) {
      if (v > (UINT64_MAX - 9) / 10) return 2;
      v = 10 * v + (u64)(*d - '0');
    }
    *param = v;
    *has_param = 1;
    return 1;
  }
  return 0;
}

u32 traite_cr(const char *token, ef_entete *header) {
  u32 code;
  u64 param;
  int has_param;
  if (io_ring_of(token, &code, &param, &has_param) != 1) return 0;
  header->ring = code;
  if (has_param) header->ring_param = param;
  return 1;
}

u32 cr_need_param(ef_entete *header) { return header->ring >= RING_MODP && header->ring <= RING_INTERVAL; }

/* A precision (in decimal digits, as written) that no float or interval
 * ring takes: said, and the text of the error block, since no action can
 * answer for the block. */
static void io_precision_refused(u32 ring, const char *digits) {
  QK_OUTFILE(QK_STDERR, "\n #coeffring precision %s out of range [%d, %u] \n", digits, (int)MPFR_PREC_MIN,
             QK_ASCII_MAX_RING_PREC);
  QK_OUTFILE(QK_STDERR, "\n A precision is a number of bits in that range, as in #coeffring %s(53) \n",
             io_ring_names[ring]);
  if (io_unfit[0] == '\0')
    snprintf(io_unfit, sizeof io_unfit,
             "#coeffring precision %.64s out of range [%d, %u] (line %llu): a precision is a number of bits in that "
             "range, as in #coeffring %s(53)",
             digits, (int)MPFR_PREC_MIN, QK_ASCII_MAX_RING_PREC, (unsigned long long)io_ring_line, io_ring_names[ring]);
}

/* MPFR stops the process on a precision out of its range: refused here. */
u32 apply_param(ef_entete *header) {
  if (header->ring == RING_FLOAT || header->ring == RING_INTERVAL) {
    if (header->ring_param < MPFR_PREC_MIN || header->ring_param > QK_ASCII_MAX_RING_PREC) {
      char digits[24];
      snprintf(digits, sizeof digits, "%llu", (unsigned long long)header->ring_param);
      io_precision_refused(header->ring, digits);
      return 0;
    }
    bfr_set_run_precision((mpfr_prec_t)header->ring_param);
  }
  return 1;
}

u32 read_cr_buff(qk_buff_in *buf, ef_entete *header) {
  if (!read_ident_in_buff(buf)) {
    io_header_says("\n Syntax Error (#coeffring)\n");
    return 0;
  }
  u32 code;
  u64 param;
  int has_param;
  const u32 named = io_ring_of(buf->text, &code, &param, &has_param);
  if (named == 2) {
    /* the ring is known, its parameter passes any range */
    header->ring = code;
    if (code == RING_MODP) {
      io_header_says("\n #coeffring modp parameter %s out of range \n", buf->text + strlen("modp"));
    } else {
      io_precision_refused(code, buf->text + strlen(io_ring_names[code]));
    }
    return 0;
  }
  if (named != 1) {
    io_header_says("\nUnknown coefficient ring %s\n", buf->text);
    QK_OUTFILE(QK_STDERR, "\n The rings whose coefficients are read: integer, rational, interval(n) with n bits \n");
    /* the header goes on over the rationals: no action may answer for it
     * (said once, above) */
    if (io_unfit[0] == '\0')
      snprintf(io_unfit, sizeof io_unfit,
               "Unknown coefficient ring %.64s (line %llu): the rings whose coefficients are read: integer, "
               "rational, interval(n) with n bits",
               buf->text, (unsigned long long)io_ring_line);
    return 0;
  }
  header->ring = code;
  if (!cr_need_param(header)) return 1;
  if (!has_param) {
    io_header_says("\n #coeffring %s needs a parameter \n", io_ring_names[code]);
    return 0;
  }
  header->ring_param = param;
  return apply_param(header);
}

/* The input ended inside a header line: a cut file, whose blocks are
 * not answered. */
static int io_header_cut;

/* A header line not read: what it was, and the input's end when the
 * line was cut by it (cut: the line stopped for want of text at the end). */
static u32 io_header_failed(qk_buff_in *buf, const char *what, const char *line, int cut) {
  if (cut) {
    QK_OUTFILE(QK_STDERR, "\n Problem while reading the %s", what);
    io_header_says("\n The input ends inside its %s line", line);
    io_header_cut = 1;
    io_causes_reset();
    io_say_stop(buf, "the input ends inside its %s line", line);
  } else {
    io_header_says("\n Problem while reading the %s", what);
  }
  return 9;
}

u32 traite_entree_fichier(u32 token, ef_entete *header, qk_buff_in *buf) {
  switch (token) {
    case 0: {
      int c;
      /* to the line's end: "\n", "\r" or "\r\n" */
      do c = qk_buff_getc(buf);
      while (c != EOF && c != '\n' && c != '\r');
      return 10;
    }
    case 1:
      if (read_vars_buff(buf, header)) return 10;
      return io_header_failed(buf, "variables", "#vars", feof(buf->stream));
    case 2:
      header->nb_props = 0;
      io_props_line = buf->line;
      io_props_unknown[0] = '\0';
      if (read_prop_buff(buf, header)) return 10;
      return io_header_failed(buf, "properties", "#properties", feof(buf->stream));
    case 3:
      io_ring_line = buf->line;
      if (read_cr_buff(buf, header)) return 10;
      /* a ring named and refused is no cut line, even at the end (a
       * failed name read leaves the text empty) */
      return io_header_failed(buf, "coeffring", "#coeffring", feof(buf->stream) && buf->text[0] == '\0');
    case 4:
      return 4;
  }
  return 9;
}

/* A keyword ends at white space: "#vars[x]" holds the word vars[x]. */
static void io_unknown_keyword(qk_buff_in *buf) {
  static const char *const words[] = {"vars", "properties", "coeffring", "list"};
  u64 line, column;
  qk_buff_where(buf, &line, &column);
  io_causes_reset();
  for (const char *w : words)
    if (strncmp(buf->text, w, strlen(w)) == 0) {
      io_stop_note("Line %llu: a blank must follow #%s, which ends at the next blank", (unsigned long long)line, w);
      return;
    }
  io_stop_note("Line %llu: #%.64s is no keyword: a header line is #vars, #coeffring, #properties, #list, or #C for "
               "a comment",
               (unsigned long long)line, buf->text);
}

/* A byte 0x00 in a keyword's word would end its text there: "#vars" and
 * that byte would pass for #vars. Refused at the byte. */
static int io_keyword_holds_nul(qk_buff_in *buf) {
  const size_t k = strlen(buf->text);
  if (k == buf->length) return 0;
  /* the word's last byte stands at the column read */
  const u64 column = buf->column - buf->length + 1 + k;
  QK_OUTFILE(QK_STDERR, "\n Unknown keyword #%s followed by the byte 0x00 \n", buf->text);
  io_causes_reset();
  io_say_stop_place(buf->line, column, 0, "a keyword ends at a blank, and this byte is part of none: remove it");
  return 1;
}

static const char *const io_keywords[] = {"", "vars", "properties", "coeffring"};

/* How each header line is written. */
static const char *const io_keyword_forms[] = {
    "", "write the names in brackets, parted by commas, as #vars [x, y]",
    "write the flags in brackets, parted by commas, as #properties [UP, INEQS]",
    "write #coeffring integer, rational or interval(n) with n the bits of the ends, as interval(53)"};

/* A #vars, #properties or #coeffring line that failed and that no later
 * line of its keyword replaced: where it stopped and why. Its block is
 * not read, even when the header goes on to its #list. */
static struct {
  int pending;
  u64 line, column;
  int c; /* what stands there: '\n' for the line's end */
  char cause[QK_ASCII_UNFIT_SIZE / 2];
} io_line_failed[4];

/* Where the line of keyword t, whose word ends before column end of
 * line, stopped: at what follows on that line, else at the line's end. */
static void io_line_failure(qk_buff_in *buf, u32 t, u64 line, u64 end) {
  auto &f = io_line_failed[t];
  const int c = peek_in_buff(buf);
  u64 l, k;
  qk_buff_where(buf, &l, &k);
  f.pending = 1;
  if (c != EOF && l == line) {
    f.line = l;
    f.column = k;
    f.c = c;
    if (c != '#') {
      snprintf(f.cause, sizeof f.cause, "the rest of the #%s line, which was not read: %s", io_keywords[t],
               io_header_text);
      return;
    }
  } else {
    f.line = line;
    f.c = '\n';
    if (c != EOF && l == line + 1)
      f.column = buf->prev_line_length + 1;
    else if (buf->last_line[0] == line && buf->last_column[0] >= end)
      f.column = buf->last_column[0] + 1;
    else
      f.column = end;
  }
  snprintf(f.cause, sizeof f.cause, "the #%s line was not read: %s; %s", io_keywords[t], io_header_text,
           io_keyword_forms[t]);
}

u32 parse_entete_file(ef_entete *header, qk_buff_in *buf) {
  header->ring = RING_RATIONAL;
  io_header_cut = 0;
  for (auto &f : io_line_failed) f.pending = 0;
  int has_list = 0;
  u32 lines = 0;
  while (read_sep_in_buff(buf, '#')) {
    io_header_text[0] = '\0';
    if (!read_ident_ws_in_buff(buf)) {
      QK_OUTFILE(QK_STDERR, "\n Line should start with a command\n");
      continue;
    }
    lines++;
    if (io_keyword_holds_nul(buf)) return 9;
    u32 t = get_token(buf->text);
    if (t == 9) {
      QK_OUTFILE(QK_STDERR, "\n Unknown keyword #%s \n", buf->text);
      io_unknown_keyword(buf);
      return 9;
    }
    /* where the keyword's word ends */
    const u64 line = buf->line, end = buf->column + 1;
    const int unfit = io_unfit[0] != '\0';
    const u32 r = traite_entree_fichier(t, header, buf);
    if (r == 4) has_list = 1;
    if (t < 1 || t > 3) continue;
    io_line_failed[t].pending = 0;
    /* a ring refused by its name or precision fails the run with its own
     * text */
    const int refused_here = !unfit && io_unfit[0] != '\0';
    if (r == 9 && !refused_here) io_line_failure(buf, t, line, end);
  }
  if (io_header_cut) return 9;
  /* the first line that failed */
  u32 first = 0;
  for (u32 t = 1; t < 4; t++)
    if (io_line_failed[t].pending && (first == 0 || io_line_failed[t].line < io_line_failed[first].line)) first = t;
  if (first != 0) {
    const auto &f = io_line_failed[first];
    io_causes_reset();
    io_say_stop_place(f.line, f.column, f.c, "%s", f.cause);
    return 9;
  }
  if (has_list) return 10;
  if (feof(buf->stream)) {
    QK_OUTFILE(QK_STDERR, "\n End of file");
    return 11;
  }
  io_causes_reset();
  if (lines == 0 && io_nb_blocks > 0)
    io_say_stop(buf,
                "text after the data of the block: its #properties take %u list%s, one after the other, and a new "
                "block begins with a \"#\" line",
                io_data_lists(header), io_data_lists(header) == 1 ? "" : "s");
  else
    io_say_stop(buf, "a header line begins with \"#\" (#vars, #coeffring, #properties, #list, #C)");
  return 9;
}

/* -------------------------------------------------------------- data */

/* Like terms (one monomial written twice) are added and a sum that
 * cancels is dropped; a polynomial without like terms keeps the order of
 * its text. */
static void io_merge_like_terms(smp_bz *p) {
  u64 n = p->count;
  if (n < 2) return;
  mark_heap(qk_default_heap);
  pp **v = (pp **)qk_alloc(n * sizeof(pp *), qk_default_heap);
  u64 i = 0;
  for (list_mon_pp_bz_node *t = p->head; t != NULL; t = t->next) v[i++] = &t->elt->deg;
  std::sort(v, v + n, [](pp *a, pp *b) { return pp_cmp(a, b) > 0; });
  bool like = false;
  for (i = 0; !like && i + 1 < n; i++) like = pp_cmp(v[i], v[i + 1]) == 0;
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  if (like) sp_pp_bz_dmerge(p);
}

static int io_paren_reported, io_sign_reported;

static void io_paren_message(char c) {
  io_paren_reported = 1;
  QK_OUTFILE(QK_STDERR,
             "\n parse error : \"%c\" refused, parentheses hold only a number, a variable power or an exponent \n",
             c);
}

/* The sign, and the character after it: "at the end", or a byte that
 * does not print as its code. */
static void io_sign_message(const qk_buff_in *buf) {
  io_sign_reported = 1;
  char place[48];
  if (buf->sign_next == EOF)
    snprintf(place, sizeof place, "at the end");
  else
    io_char_place(place, sizeof place, "before", buf->sign_next);
  QK_OUTFILE(QK_STDERR, "\n parse error : \"%c\" %s, a sign stands before a number, a name or a group \n",
             (char)buf->sign_dangling, place);
}

/* The grammar has no parentheses, and skips only those that cannot change
 * the reading: one where a polynomial failed is named, since (x-1)*(x-2)
 * would otherwise read as x-1*x-2. A sign that nothing readable followed
 * is named in the same way, where no parenthesis was refused. */
static void io_report_refusal(qk_buff_in *buf) {
  int c = peek_in_buff(buf);
  if (c == '(' || c == ')')
    io_paren_message((char)c);
  else if (buf->sign_dangling && !buf->paren_refused && !io_sign_reported)
    io_sign_message(buf);
}

/* A bracketed list in which an element that fails fails the list, with
 * the list reader's message. */
template <class L, class P>
static u32 io_read_list(qk_buff_in *buf, L *l, void (*init)(L *), void (*append)(L *, P *),
                        void (*pinit)(P *), int (*read)(qk_buff_in *, P *), const char *word) {
  init(l);
  if (!io_frame_sep(buf, '[',
                    "\"[\", which opens a list of polynomials: the data of each flag is a list, as [x^2-2, y-1]"))
    return 0;
  if (read_sep_in_buff(buf, ']')) {
    io_bracket_closed();
    return 1;
  }
  do {
    P *p = (P *)qk_alloc(sizeof(P), qk_default_heap);
    pinit(p);
    if (!read(buf, p)) {
      if (l->count > 0) QK_OUTFILE(QK_STDERR, "\n parse error while reading a %s \n", word);
      io_report_refusal(buf);
      return 0;
    }
    append(l, p);
  } while (read_sep_in_buff(buf, ','));
  if (read_sep_in_buff(buf, ']')) {
    io_bracket_closed();
    return 1;
  }
  io_report_refusal(buf);
  return 0;
}

#define IO_READ_LIST(buf, l, W)                                                              \
  io_read_list<list_smp_##W, smp_##W>(                                                       \
      buf, l, list_smp_##W##_init, list_smp_##W##_append, list_mon_pp_##W##_init,                \
      sp_pp_##W##_read_buff, "list_smp_" #W)

static void io_clear_scratch(void) {
  list_smp_bz_init(&in_smp_bz);
  list_smp_br_init(&in_smp_br);
  list_smp_ibfr_init(&in_smp_ibfr);
  list_mon_pp_bz_init(&in_smp_bz_1);
  list_mon_pp_br_init(&in_smp_br_1);
  list_mon_pp_ibfr_init(&in_smp_ibfr_1);
}

static void io_merge_list(list_smp_bz *L) {
  for (list_smp_bz_node *n = L->head; n != NULL; n = n->next) io_merge_like_terms(n->elt);
}

/* The rings the reader names but has no coefficients' reader for. */
static u32 io_ring_unread(qk_buff_in *buf, const ef_entete &header) {
  io_say_stop(buf, "coefficients of #coeffring %s (line %llu) are not read: only integer, rational and interval ones are",
              io_ring_names[header.ring], (unsigned long long)io_ring_line);
  return 0;
}

u32 read_input_list_poly(qk_buff_in *buf, ef_entete header) {
  switch (header.ring) {
    case RING_INTEGER:
      if (!IO_READ_LIST(buf, &in_smp_bz, bz)) return 0;
      io_merge_list(&in_smp_bz);
      return 1;
    case RING_RATIONAL:
      if (!IO_READ_LIST(buf, &in_smp_br, br)) return 0;
      list_smp_br_2_list_smp_bz(&in_smp_bz, &in_smp_br);
      io_merge_list(&in_smp_bz);
      return 1;
    case RING_INTERVAL:
      return IO_READ_LIST(buf, &in_smp_ibfr, ibfr);
  }
  return io_ring_unread(buf, header);
}

u32 read_input_poly(qk_buff_in *buf, ef_entete header) {
  list_mon_pp_bz_init(&in_smp_bz_1);
  list_mon_pp_br_init(&in_smp_br_1);
  list_mon_pp_ibfr_init(&in_smp_ibfr_1);
  switch (header.ring) {
    case RING_INTEGER:
      if (!sp_pp_bz_read_buff(buf, &in_smp_bz_1)) {
        io_report_refusal(buf);
        return 0;
      }
      io_merge_like_terms(&in_smp_bz_1);
      return 1;
    case RING_RATIONAL:
      if (!sp_pp_br_read_buff(buf, &in_smp_br_1)) {
        io_report_refusal(buf);
        return 0;
      }
      list_mon_pp_bz_init(&in_smp_bz_1);
      smp_br_2_smp_bz(&in_smp_bz_1, &in_smp_br_1);
      io_merge_like_terms(&in_smp_bz_1);
      return 1;
    case RING_INTERVAL:
      return (u32)sp_pp_ibfr_read_buff(buf, &in_smp_ibfr_1);
  }
  return io_ring_unread(buf, header);
}

/* L := lcm(L, denominators of P). */
static void io_lcm_den(bz_t *L, const smp_br *P) {
  for (list_mon_pp_br_node *t = P->head; t != NULL; t = t->next) mpz_lcm(L, L, mpq_denref(&t->elt->coef));
}

/* S := L*P as univariate in the first variable; L is a common multiple
 * of P's denominators. */
static void io_scaled_sup(sup_bz *S, const smp_br *P, const bz_t *L) {
  smp_bz Z;
  list_mon_pp_bz_init(&Z);
  for (list_mon_pp_br_node *t = P->head; t != NULL; t = t->next) {
    mon_pp_bz *m = (mon_pp_bz *)qk_alloc(sizeof(mon_pp_bz), qk_default_heap);
    mon_pp_bz_init(m);
    mpz_divexact(&m->coef, L, mpq_denref(&t->elt->coef));
    mpz_mul(&m->coef, &m->coef, mpq_numref(&t->elt->coef));
    pp_set_c(&m->deg, &t->elt->deg);
    list_mon_pp_bz_append(&Z, m);
  }
  smp_bz_2_sup_bz(S, &Z, 0, 0);
}

static void io_scaled_list_sup(list_sup_bz *LS, const list_smp_br *LP, const bz_t *L) {
  list_sup_bz_init(LS);
  for (list_smp_br_node *n = LP->head; n != NULL; n = n->next) {
    sup_bz *S = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    io_scaled_sup(S, n->elt, L);
    list_sup_bz_append(LS, S);
  }
}

/* A univariate datum is read in the first variable, where a term in
 * another variable would pass for a constant: refused. */
static void io_check_univariate(const smp_bz *P) {
  const u32 n = default_pp_ring.nvars;
  for (list_mon_pp_bz_node *t = P->head; t != NULL; t = t->next)
    for (u32 v = 1; v < n; v++)
      if (pp_getdeg((pp *)&t->elt->deg, v) != 0) {
        io_refuse("Variable %s does not belong to a univariate polynomial in %s", default_pp_ring.vars[v],
                  default_pp_ring.vars[0]);
        return;
      }
}

static void io_check_univariate_list(const list_smp_bz *L) {
  for (list_smp_bz_node *n = L->head; n != NULL; n = n->next) io_check_univariate(n->elt);
}

#define IO_RUR_FORM "a RUR is [f, g, [numerators], [constraint numerators]]"

/* The RUR datum [f, g, [N1, ...], [C1, ...]]. The coordinates N_i/g and
 * constraint values C_j/g keep their values: over the rationals g and the
 * numerators share one common denominator; f is cleared by itself. */
static u32 read_rur(qk_buff_in *buf, ef_entete *h) {
  int rational = h->ring == RING_RATIONAL;
  int stored = h->ring <= RING_RATIONAL;
  if (!io_frame_sep(buf, '[', "\"[\", which opens the RUR: " IO_RUR_FORM)) {
    QK_OUTFILE(QK_STDERR, "\n Warning : RUR is missing");
    return 0;
  }
  u32 r = read_input_poly(buf, *h);
  fprintf(stderr, "ZEP : read extension %d", (int)r);
  if (!r) return 0;
  upp_ring_init_set(h->var_names);
  if (stored) io_check_univariate(&in_smp_bz_1);
  if (stored) smp_bz_2_sup_bz(qk_get_default_rur_ext(), &in_smp_bz_1, 0, 0);
  if (!io_frame_sep(buf, ',', "\",\" and the denominator g after f: " IO_RUR_FORM)) {
    QK_OUTFILE(QK_STDERR, "\n Warning : DENOMINATOR is missing");
    return 0;
  }
  r = read_input_poly(buf, *h);
  fprintf(stderr, "ZEP : read den %d", (int)r);
  if (!r) return 0;
  smp_br den_q = in_smp_br_1;
  if (stored) io_check_univariate(&in_smp_bz_1);
  if (stored && !rational) smp_bz_2_sup_bz(qk_get_default_rur_den(), &in_smp_bz_1, 0, 0);
  if (!io_frame_sep(buf, ',', "\",\" and the list of numerators after g: " IO_RUR_FORM)) {
    QK_OUTFILE(QK_STDERR, "\n Warning : Variables are missing");
    return 0;
  }
  r = read_input_list_poly(buf, *h);
  fprintf(stderr, "ZEP : read vars %d", (int)r);
  if (!r) return 0;
  list_smp_br vars_q = in_smp_br;
  if (stored) io_check_univariate_list(&in_smp_bz);
  if (stored && !rational) list_smp_bz_2_list_sup_bz(qk_get_default_rur_num_vars(), &in_smp_bz, 0, 0);
  list_smp_br ineqs_q;
  list_smp_br_init(&ineqs_q);
  if (!read_sep_in_buff(buf, ',')) {
    /* a list there is the constraints' without its comma */
    if (peek_in_buff(buf) == '[')
      return io_frame_sep(buf, ',', "\",\" between the numerators and the constraint numerators (a comma is missing): "
                                    IO_RUR_FORM);
    QK_OUTFILE(QK_STDERR, "\n Warning : Inequations are missing %d", (int)r);
    if (stored) list_sup_bz_init(qk_get_default_rur_num_ineqs());
  } else {
    r = read_input_list_poly(buf, *h);
    fprintf(stderr, "ZEP : read ineqs %d", (int)r);
    if (!r) return 0;
    ineqs_q = in_smp_br;
    if (stored) io_check_univariate_list(&in_smp_bz);
    if (stored && !rational) list_smp_bz_2_list_sup_bz(qk_get_default_rur_num_ineqs(), &in_smp_bz, 0, 0);
  }
  if (rational) {
    bz_t L;
    mpz_init_set_ui(&L, 1);
    io_lcm_den(&L, &den_q);
    for (list_smp_br_node *n = vars_q.head; n != NULL; n = n->next) io_lcm_den(&L, n->elt);
    for (list_smp_br_node *n = ineqs_q.head; n != NULL; n = n->next) io_lcm_den(&L, n->elt);
    io_scaled_sup(qk_get_default_rur_den(), &den_q, &L);
    io_scaled_list_sup(qk_get_default_rur_num_vars(), &vars_q, &L);
    io_scaled_list_sup(qk_get_default_rur_num_ineqs(), &ineqs_q, &L);
  }
  if (!io_frame_sep(buf, ']', "\"]\", which closes the RUR: " IO_RUR_FORM)) return 0;
  return r;
}

static u32 read_input_data(qk_buff_in *buf, ef_entete header);

/* The data skip only the parentheses that cannot change the reading; a
 * refused one is a character, which no datum's grammar accepts, or a
 * group left open at the end: the data fail, and the parenthesis is named
 * where no list named it; so is a sign that nothing readable followed.
 * A blank between two digits on one line is refused (a comma or an
 * operator missing), a line end inside a number is not. The header
 * keeps skipping parentheses and blanks. */
u32 read_input(qk_buff_in *buf, ef_entete header) {
  qk_buff_in_parens(buf, QK_PARENS_CHECKED);
  qk_buff_in_split_numbers(buf, 1);
  io_paren_reported = io_sign_reported = 0;
  io_causes_reset();
  u32 r = read_input_data(buf, header);
  /* a text refused is never read as another one */
  if (buf->refusal != NULL) r = 0;
  if (buf->paren_refused) {
    if (!io_paren_reported) io_paren_message((char)buf->paren_refused);
    r = 0;
  } else if (buf->sign_dangling) {
    if (!io_sign_reported) io_sign_message(buf);
    r = 0;
  }
  if (r == 0) io_explain_data(buf, header.ring);
  qk_buff_in_parens(buf, QK_PARENS_SKIPPED);
  qk_buff_in_split_numbers(buf, 0);
  return r;
}

/* A flag that is two flags written without the comma between them:
 * [UP INEQS] reads the one word UPINEQS. */
static int io_flags_joined(const char *w, char *first, size_t n) {
  const size_t len = strlen(w);
  u32 codes[2];
  i32 order;
  for (size_t i = 1; i < len && i < n; i++) {
    memcpy(first, w, i);
    first[i] = '\0';
    if (property_codes(first, codes, &order) != 0 && property_codes(w + i, codes, &order) != 0) return 1;
  }
  return 0;
}

/* The header names no data: its #properties line, the flag that is none. */
static void io_no_kind_of_data(void) {
  const char *give = "give UP, SYSTEM, GB (or DRL), CURVE, RR, RUR or INEQS; a flag such as Lex only chooses the "
                     "monomial order";
  if (io_props_line == 0) {
    io_stop_note("#properties names no kind of data: the header has no #properties line: %s, as #properties [UP]",
                 give);
    return;
  }
  const unsigned long long line = (unsigned long long)io_props_line;
  char first[sizeof io_props_unknown];
  if (io_props_unknown[0] == '\0')
    io_stop_note("Line %llu: #properties names no kind of data: %s", line, give);
  else if (io_flags_joined(io_props_unknown, first, sizeof first))
    io_stop_note("Line %llu: #properties names no kind of data: %s is no flag, but %s and %s are: flags are parted by "
                 "commas, as [%s, %s]",
                 line, io_props_unknown, first, io_props_unknown + strlen(first), first,
                 io_props_unknown + strlen(first));
  else
    io_stop_note("Line %llu: #properties names no kind of data: %s is no flag: %s", line, io_props_unknown, give);
}

static u32 read_input_data(qk_buff_in *buf, ef_entete header) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Read Input");
  pp_ring_init_set(header.var_names, header.nb_vars, (i32)io_pp_order);
  /* A block fills the integer scratch lists only when its ring is integer
   * or rational: they must not hold an earlier block's data. */
  io_clear_scratch();
  int stored = header.ring <= RING_RATIONAL;
  const u32 *props = header.props;
  u32 np = header.nb_props;
  int any = 0;
  u32 r = 0;
  /* the first datum that fails fails the block: a later one read right
   * must not stand for it, nor the data after it be read from where it
   * stopped */
  auto failed = [] {
    QK_OUTFILE(QK_STDERR, "\n Failed reading initial data read");
    return 0u;
  };
  if ((test_prop(PROP_UP, props, np) || test_prop(PROP_RUR, props, np)) && header.nb_vars == 0) {
    io_stop_note("A univariate datum needs a variable: #vars names none");
    return failed();
  }
  if (test_prop(PROP_UP, props, np)) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, " - UP DETECTED -");
    io_has_up = 1;
    r = read_input_list_poly(buf, header);
    any = 1;
    upp_ring_init_set(header.var_names);
    if (!r) return failed();
    /* no polynomial to isolate: not the zero polynomial */
    if (in_smp_bz.head == NULL && in_smp_ibfr.head == NULL) {
      io_say_stop_place(io_list_line, io_list_column, '[',
                        "the list of UP is empty: UP takes one polynomial, as [x^2-2]");
      return failed();
    }
    if (stored) {
      io_check_univariate(in_smp_bz.head->elt);
      smp_bz_2_sup_bz(qk_get_default_up(), in_smp_bz.head->elt, 0, 0);
    }
  }
  struct {
    u32 code;
    u32 *flag;
    const char *text;
    list_smp_bz *(*dest)(void);
  } lists[] = {{PROP_SYSTEM, &io_has_sys, " - SYSTEM DETECTED - ", qk_get_default_grob},
               {PROP_CURVE, &io_has_curve, " - CURVE DETECTED - ", qk_get_default_grob},
               {PROP_GB, &io_has_gb, " - Groebner basis detected - ", qk_get_default_grob},
               {PROP_RR, &io_has_rr, " - RR detected - ", qk_get_default_rr}};
  for (const auto &e : lists) {
    if (!test_prop(e.code, props, np)) continue;
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "%s", e.text);
    *e.flag = 1;
    r = read_input_list_poly(buf, header);
    any = 1;
    if (!r) return failed();
    if (alg_verb > 0 && e.code == PROP_CURVE) QK_OUTFILE(QK_STDERR, " - INPUT READ - ");
    if (stored) list_smp_bz_init_c(e.dest(), &in_smp_bz);
    if (alg_verb > 0 && e.code == PROP_CURVE) QK_OUTFILE(QK_STDERR, " - END of PARSE -");
  }
  if (test_prop(PROP_RUR, props, np)) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, " - RUR detected - ");
    io_has_rur = 1;
    r = read_rur(buf, &header);
    any = 1;
    if (!r) return failed();
  }
  if (test_prop(PROP_INEQS, props, np)) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, " - Constraints detected - ");
    r = read_input_list_poly(buf, header);
    any = 1;
    if (!r) return failed();
    if (stored) {
      if (io_has_up) io_check_univariate_list(&in_smp_bz);
      if (io_has_up)
        list_smp_bz_2_list_sup_bz(qk_get_default_ineqs_u(), &in_smp_bz, 0, 0);
      else
        list_smp_bz_init_c(qk_get_default_ineqs_m(), &in_smp_bz);
    }
  }
  if (!any) {
    io_no_kind_of_data();
    return failed();
  }
  /* read, but not kept: the action would run on what earlier blocks or
   * the defaults hold */
  if (!stored)
    io_refuse("Data under #coeffring %s are not kept: the coefficients must be integer or rational",
              io_ring_names[header.ring]);
  return r;
}

/* A UTF-8 byte-order mark at the start is no datum: skipped. A start
 * that begins like one and is not one can be no header: 0. */
static int io_skip_bom(qk_buff_in *buf) {
  int c = qk_buff_getc(buf);
  if (c != 0xEF) {
    qk_buff_ungetc(buf, c);
    return 1;
  }
  const int ok = qk_buff_getc(buf) == 0xBB && qk_buff_getc(buf) == 0xBF;
  /* columns count from after the mark */
  if (ok) buf->column = 0;
  return ok;
}

/* The text of the error block of a reading that failed (the first
 * reason stays); its messages are already on the error stream. */
static void io_read_failed(const char *text) {
  if (io_unfit[0] != '\0') return;
  if (io_stop_text[0] != '\0')
    snprintf(io_unfit, sizeof io_unfit, "%s: %s", text, io_stop_text);
  else
    snprintf(io_unfit, sizeof io_unfit, "%s", text);
}

/* What made the stream unreadable, when the system says it. */
static void io_read_cause(FILE *stream) {
  const int e = errno;
  struct stat st;
  if (fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode))
    QK_OUTFILE(QK_STDERR, "\n The input is a directory \n");
  else if (ferror(stream))
    QK_OUTFILE(QK_STDERR, "\n The input could not be read: %s \n", strerror(e));
}

/* Every block of the stream, from buf. */
static u32 io_read_all(qk_buff_in *buf, FILE *stream) {
  if (!io_skip_bom(buf)) {
    QK_OUTFILE(QK_STDERR, "\n Unable to read data \n");
    QK_OUTFILE(QK_STDERR,
               "\n The input begins with the first bytes of a UTF-8 byte-order mark, not the whole mark: save it as "
               "plain text \n");
    io_read_failed("Unable to read data");
    return 0;
  }
  for (;;) {
    u32 r = parse_entete_file(&ef_input, buf);
    if (r == 10) {
      if (read_input(buf, ef_input)) {
        io_nb_blocks++;
        continue;
      }
      QK_OUTFILE(QK_STDERR, "\n No data !");
      io_read_failed("Failed reading initial data read");
      return 0;
    }
    /* also at the end: an unknown keyword, or a header line cut by the
     * end, fails the reading */
    if (r == 9) {
      QK_OUTFILE(QK_STDERR, "\n Unable to read data \n");
      io_read_cause(stream);
      io_read_failed("Unable to read data");
      return 0;
    }
    return 1;
  }
}

/* Every block of the stream. A failure while reading (a number or an
 * exponent too large for the heaps) comes back here and fails the
 * reading; the heaps were reset, every default object is gone. */
u32 io_read_blocks(FILE *stream) {
  static qk_buff_in buf;
  /* 2: a failure ended the reading */
  u32 ok = qk_door_protect(QK_BRACKET_NONE, 2u, [&] {
    qk_buff_in_init(&buf, io_token_size, stream);
    return io_read_all(&buf, stream);
  });
  if (ok == 2) {
    u64 line, column;
    qk_buff_where(&buf, &line, &column);
    io_causes_reset();
    io_stop_note("Reading stopped at line %llu, column %llu: %s", (unsigned long long)line, (unsigned long long)column,
                 qk_get_error());
    QK_OUTFILE(QK_STDERR, "\n Unable to read data \n");
    io_read_failed("Unable to read data");
    ok = 0;
  }
  qk_buff_in_clear(&buf);
  return ok;
}

void infos_coeffring(u32 code, u64 param, FILE *stream) {
  QK_OUTFILE(stream, "\nCoeffring : %d(%lu)", (int)code, (unsigned long)param);
}

void infos_entete(FILE *stream, ef_entete *header) { infos_coeffring(header->ring, header->ring_param, stream); }

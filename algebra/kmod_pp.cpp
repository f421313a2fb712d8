/* Power products and the pp ring. */
#include "pp.h"

#include <stdint.h>
#include <string.h>

#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"

// The ring that every pp operation reads: each power product is len u32 words, first nvars
// exponents, then ndeg degree slots (len - 1 for the first block, len - 2 for the second).
pp_ring default_pp_ring;

/* ------------------------------------------------------------ heap blocks */

/* Sizes are computed in 64 bits; qk_alloc refuses what no page can hold. */
char **pp_names_new(u64 n) {
  // The array is cleared so that unset slots read as null pointers.
  char **t = (char **)qk_alloc(n * sizeof(char *), qk_default_heap);
  memset(t, 0, n * sizeof(char *));
  return t;
}

// Copies the string with its terminator onto the default heap; a null string gives null.
char *pp_name_copy(const char *s) {
  if (s == NULL) return NULL;
  u64 n = (u64)strlen(s) + 1;
  char *c = (char *)qk_alloc(n, qk_default_heap);
  memcpy(c, s, n);
  return c;
}

static u32 *pp_words_new(u64 len) { return (u32 *)qk_alloc(len * sizeof(u32), qk_default_heap); }

// A duplicate name is reported and not added, yet returns 1 so the caller goes on reading; only a
// full table (n already at cap) returns 0.
int pp_names_append(char **tab, u32 *n, u32 cap, const char *name) {
  if (pos_in_tab(name, tab, *n) < *n) {
    QK_OUTFILE(QK_STDERR, "\n twice the same variable in list \n");
    return 1;
  }
  if (*n >= cap) {
    QK_OUTFILE(QK_STDERR, "\n too many variables in list (at most %u) \n", cap);
    return 0;
  }
  tab[(*n)++] = pp_name_copy(name);
  return 1;
}

// buf->text must already hold the first identifier; each further ", name" is appended, and a comma
// not followed by a name is reported while the run continues.
int pp_names_read_run(qk_buff_in *buf, char **tab, u32 *n, u32 cap) {
  if (!pp_names_append(tab, n, cap, buf->text)) return 0;
  while (read_sep_in_buff(buf, ',')) {
    if (!read_ident_in_buff(buf))
      QK_OUTFILE(QK_STDERR, "\n parse error while reading a variable \n");
    else if (!pp_names_append(tab, n, cap, buf->text))
      return 0;
  }
  return 1;
}

/* ------------------------------------------------------------------ ring */

static void pp_ring_set_order(pp_ring *r, u32 n, i32 order) {
  // ndeg is the number of degree slots: LEX keeps none, DRL one (the total degree), DRLDRL one per
  // block. For example n = 3 under DRL gives len 4, with word 3 holding x0 + x1 + x2.
  switch (order) {
  case PP_ORDER_LEX:
    r->ndeg = 0;
    r->cmp = pp_lex_cmp;
    r->cmp_shift = pp_lex_cmp_shift;
    break;
  case PP_ORDER_DRL:
    r->ndeg = 1;
    r->cmp = pp_drl_cmp;
    r->cmp_shift = pp_drl_cmp_shift;
    break;
  case PP_ORDER_DRLDRL:
    r->ndeg = 2;
    r->cmp = pp_drldrl_cmp;
    r->cmp_shift = pp_drldrl_cmp_shift;
    break;
  default:
    QK_FATAL_ERROR("Unknown order !");
  }
  r->order = order;
  r->nvars = n;
  /* Cannot wrap: the name array of n pointers was refused first if n
   * were anywhere near 2^32. */
  r->len = n + r->ndeg;
  // With block = n, a DRLDRL ring has every variable in the first block until pp_ring_set_block
  // moves the split.
  r->block = n;
}

// The ring is built in a local and assigned whole at the end, and each name is copied, so the
// caller keeps its own strings.
void pp_ring_init_set(char **names, u32 n, i32 order) {
  pp_ring r;
  pp_ring_set_order(&r, n, order);
  r.vars = pp_names_new(n);
  /* names may be the old ring's own array: copy before replacing it. */
  for (u32 i = 0; i < n; i++) r.vars[i] = pp_name_copy(names[i]);
  default_pp_ring = r;
}

void pp_ring_init_set_novars(u32 n, i32 order) {
  pp_ring r;
  pp_ring_set_order(&r, n, order);
  r.vars = pp_names_new(n); /* cleared: unset names are null, not garbage */
  default_pp_ring = r;
}

// index must be below nvars; it is not checked.
void pp_ring_set_var(u32 index, const char *name) {
  default_pp_ring.vars[index] = pp_name_copy(name);
}

// Variables [0, b) form the first block and [b, nvars) the second; only DRLDRL reads this. The
// slots of existing power products are not recomputed here: pp_recomp_degs does that.
void pp_ring_set_block(u32 b) { default_pp_ring.block = b; }

// The names are deep-copied into a local before *r is written, so r may be s.
void pp_ring_init_c(pp_ring *r, const pp_ring *s) {
  pp_ring t = *s;
  t.vars = pp_names_new(s->nvars);
  for (u32 i = 0; i < s->nvars; i++) t.vars[i] = pp_name_copy(s->vars[i]);
  *r = t;
}

// Registers the array, then each non-null name sized with its terminator, through set_object on
// the default heap.
void pp_names_set_root(char ***names, u32 n) {
  if (*names == NULL || n == 0) return;
  /* The name slots travel inside the array, which is registered first. */
  set_object(qk_default_heap, names, (u32)((u64)n * sizeof(char *)), 0);
  for (u32 i = 0; i < n; i++)
    if ((*names)[i] != NULL)
      set_object(qk_default_heap, &(*names)[i], (u32)(strlen((*names)[i]) + 1), 0);
}

void pp_ring_set_root(pp_ring *r) { pp_names_set_root(&r->vars, r->nvars); }

// Reads a list of the form "[a, b]" (an empty "[]" is accepted). The ring gets fresh, cleared name
// slots and nvars 0 before reading, so after a failure it holds only the names read so far.
int pp_ring_read_vars_buff(qk_buff_in *buf) {
  pp_ring *r = &default_pp_ring;
  r->vars = pp_names_new(PP_RING_MAX_READ_VARS);
  r->nvars = 0;
  if (!read_sep_in_buff(buf, '[')) return 0;
  while (!read_sep_in_buff(buf, ']')) {
    /* Fail rather than loop on a character that starts no name. */
    if (!read_ident_in_buff(buf)) {
      QK_OUTFILE(QK_STDERR, "\n parse error while reading a variable list \n");
      return 0;
    }
    if (!pp_names_read_run(buf, r->vars, &r->nvars, PP_RING_MAX_READ_VARS)) return 0;
  }
  return 1;
}

/* ------------------------------------------------------- power products */

void pp_init(pp *p) {
  // All words are zero, exponents and slots alike, which is the unit power product with consistent
  // degrees.
  u64 len = default_pp_ring.len;
  *p = pp_words_new(len);
  memset(*p, 0, len * sizeof(u32));
}

void pp_init_c(pp *p, pp *q) {
  u64 len = default_pp_ring.len;
  *p = pp_words_new(len);
  memcpy(*p, *q, len * sizeof(u32));
}

// memmove, so p and q may be the same array.
void pp_set_c(pp *p, pp *q) { memmove(*p, *q, (u64)default_pp_ring.len * sizeof(u32)); }

// Both the handle and the words it points to are allocated on the default heap.
pp *pp_copy_rep(pp *p) {
  pp *h = (pp *)qk_alloc(sizeof(pp), qk_default_heap);
  pp_init_c(h, p);
  return h;
}

pp *pp_copy(pp *p) { return pp_copy_rep(p); }

void pp_set_root(pp *p) {
  if (*p == NULL) return;
  set_object(qk_default_heap, p, (u32)((u64)default_pp_ring.len * sizeof(u32)), 0);
}

/* The degree slot of v's block. */
static inline u32 pp_slot(u32 v) {
  const pp_ring *r = &default_pp_ring;
  return (r->ndeg == 2 && v >= r->block) ? r->len - 2 : r->len - 1;
}

void pp_setdeg(pp *p, u32 v, u32 e) {
  u32 *x = *p;
  u32 old = x[v];
  x[v] = e;
  // e - old wraps in u32 when e < old, and the wrap cancels out. For example, a slot of 9 with old
  // 5 and e 2 becomes 9 + (2 - 5) = 6.
  if (default_pp_ring.ndeg) x[pp_slot(v)] += e - old;
}

u32 pp_getdeg(pp *p, u32 v) { return (*p)[v]; }

/* An exponent or a block degree past u32 would wrap and misorder the
 * product: refused as an oversized request, as the univariate family does. */
int pp_mulvar_fits(pp *p, u32 v, u32 e) {
  const u32 *x = *p;
  return (u64)x[v] + e <= UINT32_MAX && (!default_pp_ring.ndeg || (u64)x[pp_slot(v)] + e <= UINT32_MAX);
}

void pp_mulvar(pp *p, u32 v, u32 e) {
  u32 *x = *p;
  // The check comes before any word changes, so a refused product is left untouched.
  if (!pp_mulvar_fits(p, v, e)) qkgc_fail(QK_GC_TOO_LARGE);
  x[v] += e;
  if (default_pp_ring.ndeg) x[pp_slot(v)] += e;
}

// The caller must ensure x[v] >= e; nothing is checked.
void pp_divvar(pp *p, u32 v, u32 e) {
  u32 *x = *p;
  x[v] -= e;
  if (default_pp_ring.ndeg) x[pp_slot(v)] -= e;
}

// Rebuilds the slots from the exponents. It is needed after exponents are written directly or
// after the block changes.
void pp_recomp_degs(pp *p) {
  const pp_ring *r = &default_pp_ring;
  if (r->ndeg == 0) return;
  u32 *x = *p;
  u32 d = 0;
  for (u32 i = 0; i < r->block; i++) d += x[i];
  x[r->len - 1] = d;
  if (r->ndeg == 2) {
    d = 0;
    for (u32 i = r->block; i < r->nvars; i++) d += x[i];
    x[r->len - 2] = d;
  }
}

/* Word-wise over all len words, so the slots follow without a recount;
 * a word past u32 is refused (see pp_mulvar). */
void pp_mul(pp *r, pp *a, pp *b) {
  u32 *z = *r;
  const u32 *x = *a, *y = *b;
  u64 high = 0;
  // Each word is read before it is written, so r may be a or b, as in pp_dmul. The slots add like
  // exponents.
  for (u32 i = 0, n = default_pp_ring.len; i < n; i++) {
    u64 s = (u64)x[i] + y[i];
    high |= s;
    z[i] = (u32)s;
  }
  // The OR of the 64-bit sums exceeds UINT32_MAX exactly when some sum does, since any bit at 32
  // or above survives the OR. The result words are already written when this fails.
  if (high > UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
}

void pp_dmul(pp *a, pp *b) { pp_mul(a, a, b); }

// b must divide a. The slots subtract along with the exponents, so they stay right.
void pp_div(pp *r, pp *a, pp *b) {
  u32 *z = *r;
  const u32 *x = *a, *y = *b;
  for (u32 i = 0, n = default_pp_ring.len; i < n; i++) z[i] = x[i] - y[i];
}

void pp_ddiv(pp *a, pp *b) { pp_div(a, a, b); }

int pp_isdiv(pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++)
    if (x[i] < y[i]) return 0;
  return 1;
}

// Stores a - b word by word as it goes, so on a 0 return q is only partly written.
int pp_isdiv2(pp *q, pp *a, pp *b) {
  u32 *z = *q;
  const u32 *x = *a, *y = *b;
  for (u32 i = 0, n = default_pp_ring.len; i < n; i++) {
    if (x[i] < y[i]) return 0;
    z[i] = x[i] - y[i];
  }
  return 1;
}

// Returns 1 when no variable appears in both a and b, meaning they are coprime.
int pp_etrangers(pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++)
    if (x[i] != 0 && y[i] != 0) return 0;
  return 1;
}

int pp_isscalar(pp *p) {
  const u32 *x = *p;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++)
    if (x[i] != 0) return 0;
  return 1;
}

// Returns the one variable with a nonzero exponent, or nvars when there is none or more than one.
// With nvars 3: (0,3,0) gives 1, while (0,0,0) and (1,1,0) give 3.
u32 pp_isunivariate(pp *p) {
  const u32 *x = *p;
  u32 n = default_pp_ring.nvars, v = n;
  for (u32 i = 0; i < n; i++) {
    if (x[i] == 0) continue;
    if (v != n) return n;
    v = i;
  }
  return v;
}

// Same as pp_isunivariate, but a variable is returned only when its exponent is exactly 1.
u32 pp_isunivunit(pp *p) {
  u32 v = pp_isunivariate(p);
  return (v < default_pp_ring.nvars && (*p)[v] == 1) ? v : default_pp_ring.nvars;
}

u32 pp_totaldeg(pp *p) {
  const u32 *x = *p;
  u32 d = 0;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++) d += x[i];
  return d;
}

// r is cleared first so that its slots start at zero and pp_setdeg builds them up from the minima.
void pp_gcd(pp *r, pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  memset(*r, 0, (u64)default_pp_ring.len * sizeof(u32));
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++) pp_setdeg(r, i, x[i] < y[i] ? x[i] : y[i]);
}

void pp_lcm(pp *r, pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  memset(*r, 0, (u64)default_pp_ring.len * sizeof(u32));
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++) pp_setdeg(r, i, x[i] > y[i] ? x[i] : y[i]);
}

/* ----------------------------------------------------------- comparisons */

i16 pp_cmp(pp *a, pp *b) { return default_pp_ring.cmp(a, b); }

// Compares a with the product b * c without forming that product.
i16 pp_shift_cmp(pp *a, pp *b, pp *c) { return default_pp_ring.cmp_shift(a, b, c); }

/* Each order is one pass over the words in order of significance; the
 * shifted forms read b[i] + c[i] in place of b[i], summed in 64 bits so
 * that a product past u32 compares greater instead of wrapping. */

#define PP_GREATER_IF(cond) return (cond) ? 1 : -1

i16 pp_lex_cmp(pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++)
    if (x[i] != y[i]) PP_GREATER_IF(x[i] > y[i]);
  return 0;
}

i16 pp_lex_cmp_shift(pp *a, pp *b, pp *c) {
  const u32 *x = *a, *y = *b, *z = *c;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++) {
    u64 s = (u64)y[i] + z[i];
    if (x[i] != s) PP_GREATER_IF(x[i] > s);
  }
  return 0;
}

// Total degree decides first; on a tie, the last differing variable decides, and the smaller
// exponent there wins. For example, a = (2,0) and b = (1,1) have equal degree, and at x1 a has 0 <
// 1, so a is greater.
i16 pp_drl_cmp(pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  u32 d = default_pp_ring.len - 1;
  if (x[d] != y[d]) PP_GREATER_IF(x[d] > y[d]);
  for (u32 i = default_pp_ring.nvars; i-- > 0;)
    if (x[i] != y[i]) PP_GREATER_IF(x[i] < y[i]);
  return 0;
}

i16 pp_drl_cmp_shift(pp *a, pp *b, pp *c) {
  const u32 *x = *a, *y = *b, *z = *c;
  u32 d = default_pp_ring.len - 1;
  // Comparing the slot sums is valid because slots add under multiplication.
  u64 s = (u64)y[d] + z[d];
  if (x[d] != s) PP_GREATER_IF(x[d] > s);
  for (u32 i = default_pp_ring.nvars; i-- > 0;) {
    s = (u64)y[i] + z[i];
    if (x[i] != s) PP_GREATER_IF(x[i] < s);
  }
  return 0;
}

// The first block's degree and reverse-lex order decide first; only on a full tie does the second
// block's degree and reverse-lex order decide.
i16 pp_drldrl_cmp(pp *a, pp *b) {
  const u32 *x = *a, *y = *b;
  const pp_ring *r = &default_pp_ring;
  u32 d = r->len - 1;
  if (x[d] != y[d]) PP_GREATER_IF(x[d] > y[d]);
  for (u32 i = r->block; i-- > 0;)
    if (x[i] != y[i]) PP_GREATER_IF(x[i] < y[i]);
  d = r->len - 2;
  if (x[d] != y[d]) PP_GREATER_IF(x[d] > y[d]);
  for (u32 i = r->nvars; i-- > r->block;)
    if (x[i] != y[i]) PP_GREATER_IF(x[i] < y[i]);
  return 0;
}

i16 pp_drldrl_cmp_shift(pp *a, pp *b, pp *c) {
  const u32 *x = *a, *y = *b, *z = *c;
  const pp_ring *r = &default_pp_ring;
  u32 d = r->len - 1;
  u64 s = (u64)y[d] + z[d];
  if (x[d] != s) PP_GREATER_IF(x[d] > s);
  for (u32 i = r->block; i-- > 0;) {
    s = (u64)y[i] + z[i];
    if (x[i] != s) PP_GREATER_IF(x[i] < s);
  }
  d = r->len - 2;
  s = (u64)y[d] + z[d];
  if (x[d] != s) PP_GREATER_IF(x[d] > s);
  for (u32 i = r->nvars; i-- > r->block;) {
    s = (u64)y[i] + z[i];
    if (x[i] != s) PP_GREATER_IF(x[i] < s);
  }
  return 0;
}

/* ------------------------------------------------------------- text forms */

static void pp_print(pp *p, FILE *f, const char *one, const char *pow) {
  const u32 *x = *p;
  char **names = default_pp_ring.vars;
  for (u32 i = 0, n = default_pp_ring.nvars; i < n; i++) {
    if (x[i] == 0) continue;
    if (x[i] == 1)
      QK_OUTFILE(f, one, names[i]);
    else
      QK_OUTFILE(f, pow, names[i], x[i]);
  }
}

void pp_out(pp *p, FILE *f) { pp_print(p, f, "%s", "%s^%u"); }

void pp_out2(pp *p, FILE *f) { pp_print(p, f, "*%s", "*%s^%u"); }

void pp_in(pp *p, FILE *f) { qk_not_implemented("pp_in(pp_ref a,FILE * f)"); }

/* The token as far as it was read: a failed read may leave it open. */
static const char *pp_token(qk_buff_in *buf) {
  buf->text[buf->length] = '\0';
  return buf->text;
}

// Without '^' the power is 1 and reading succeeds. Digits accumulate in 64 bits and fail once past
// UINT32_MAX (e.g. "4294967296"); an empty token reports a missing exponent. On failure *e stays
// 1.
int pp_read_power_buff(qk_buff_in *buf, u32 *e) {
  *e = 1;
  if (!read_sep_in_buff(buf, '^')) return 1;
  u64 v = 0;
  int ok = read_posbi_in_buff(buf);
  const char *digits = pp_token(buf);
  /* Refused rather than wrapped: the exponent is a u32. */
  for (const char *c = digits; ok && *c; c++) {
    v = 10 * v + (u64)(*c - '0');
    if (v > UINT32_MAX) ok = 0;
  }
  if (!ok) {
    QK_OUTFILE(QK_STDERR, "\n %s is not a suitable power \n", digits);
    qk_buff_refuse(buf, *digits ? QK_POWER_TOO_LARGE : QK_POWER_NO_EXPONENT);
    return 0;
  }
  *e = (u32)v;
  return 1;
}

/* A ring variable and its optional power. */
static int pp_read_var_power(qk_buff_in *buf, u32 *v, u32 *e) {
  if (!read_ident_in_buff(buf)) return 0;
  *v = pos_in_tab(pp_token(buf), default_pp_ring.vars, default_pp_ring.nvars);
  // pos_in_tab returns nvars when the name is absent.
  if (*v == default_pp_ring.nvars) {
    QK_OUTFILE(QK_STDERR, "\n variable %s is not in pp ring \n", buf->text);
    qk_buff_refuse_name(buf, QK_NOT_A_VARIABLE);
    return 0;
  }
  return pp_read_power_buff(buf, e);
}

// Replaces the variable's exponent, so the slot becomes slot - old + e. For example, a slot of 10
// with x[v] = 4 and e = 7 becomes 13, which is checked before writing.
int pp_read_buff(qk_buff_in *buf, pp *p) {
  u32 v, e;
  if (!pp_read_var_power(buf, &v, &e)) return 0;
  if (default_pp_ring.ndeg) {
    /* A block degree past u32 would wrap and misorder the product. */
    const u32 *x = *p;
    if ((u64)x[pp_slot(v)] - x[v] + e > UINT32_MAX) {
      QK_OUTFILE(QK_STDERR, "\n %u is not a suitable power \n", e);
      qk_buff_refuse(buf, QK_POWER_TOO_LARGE);
      return 0;
    }
  }
  pp_setdeg(p, v, e);
  return 1;
}

// Multiplies in, so repeated factors add up: "x*x^2" gives x^3. The check comes first so that an
// oversized power is refused through the buffer instead of through qkgc_fail in pp_mulvar.
int pp_read_factor_buff(qk_buff_in *buf, pp *p) {
  u32 v, e;
  if (!pp_read_var_power(buf, &v, &e)) return 0;
  const u32 *x = *p;
  if ((u64)x[v] + e > UINT32_MAX || (default_pp_ring.ndeg && (u64)x[pp_slot(v)] + e > UINT32_MAX)) {
    QK_OUTFILE(QK_STDERR, "\n %u is not a suitable power \n", e);
    qk_buff_refuse(buf, QK_POWER_TOO_LARGE);
    return 0;
  }
  pp_mulvar(p, v, e);
  return 1;
}

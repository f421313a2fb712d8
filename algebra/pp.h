/* Power products and the pp ring: exponent vectors under one global
 * monomial order (lex, DRL, or DRL-DRL by two blocks of variables). */
#ifndef PP_H
#define PP_H

#include <stdio.h>

#include "../runtime/qk_types.h"
#include "../runtime/qkutils.h"

QK_BEGIN_DECLS

#define PP_ORDER_LEX 0
#define PP_ORDER_DRL 1
#define PP_ORDER_DRLDRL 2

/* Room of the name array that pp_ring_read_vars_buff makes. */
#define PP_RING_MAX_READ_VARS 1000u

/* Handle of an exponent vector of len u32 words on the default heap:
 * nvars exponents in ring order, then the degree slots. DRL: word len-1
 * is the total degree. DRL-DRL: word len-1 is the degree in variables
 * [0, block), word len-2 the degree in [block, nvars). */
typedef u32 *pp;
typedef pp *pp_ref;

typedef i16 (*pp_cmp_fn)(pp *a, pp *b);
typedef i16 (*pp_cmp_shift_fn)(pp *a, pp *b, pp *c);

typedef struct {
  char **vars; /* nvars names on the default heap */
  i32 order;
  u32 nvars;
  u32 len;  /* nvars + ndeg */
  u32 ndeg; /* degree slots: 0, 1 or 2 */
  u32 block; /* leading variables of the first block; nvars unless DRL-DRL */
  pp_cmp_fn cmp;
  pp_cmp_shift_fn cmp_shift;
} pp_ring;

extern pp_ring default_pp_ring;

void pp_ring_init_set(char **names, u32 n, i32 order);
void pp_ring_init_set_novars(u32 n, i32 order);
void pp_ring_set_var(u32 index, const char *name);
void pp_ring_set_block(u32 b);
void pp_ring_init_c(pp_ring *r, const pp_ring *s);
void pp_ring_set_root(pp_ring *r);
int pp_ring_read_vars_buff(qk_buff_in *buf);

void pp_init(pp *p);
void pp_init_c(pp *p, pp *q);
void pp_set_c(pp *p, pp *q);
pp *pp_copy_rep(pp *p);
pp *pp_copy(pp *p);
void pp_set_root(pp *p);

void pp_setdeg(pp *p, u32 v, u32 e);
u32 pp_getdeg(pp *p, u32 v);
void pp_mulvar(pp *p, u32 v, u32 e);
/* Whether pp_mulvar(p, v, e) keeps the exponent and its block's degree
 * within u32 (it fails otherwise). */
int pp_mulvar_fits(pp *p, u32 v, u32 e);
void pp_divvar(pp *p, u32 v, u32 e);
void pp_recomp_degs(pp *p);

void pp_mul(pp *r, pp *a, pp *b);
void pp_dmul(pp *a, pp *b);
void pp_div(pp *r, pp *a, pp *b);
void pp_ddiv(pp *a, pp *b);
int pp_isdiv(pp *a, pp *b);
int pp_isdiv2(pp *q, pp *a, pp *b);
int pp_etrangers(pp *a, pp *b);
int pp_isscalar(pp *p);
u32 pp_isunivariate(pp *p);
u32 pp_isunivunit(pp *p);
u32 pp_totaldeg(pp *p);
void pp_gcd(pp *r, pp *a, pp *b);
void pp_lcm(pp *r, pp *a, pp *b);

i16 pp_cmp(pp *a, pp *b);
i16 pp_shift_cmp(pp *a, pp *b, pp *c);

/* Reached through default_pp_ring.cmp and .cmp_shift. */
i16 pp_lex_cmp(pp *a, pp *b);
i16 pp_drl_cmp(pp *a, pp *b);
i16 pp_drldrl_cmp(pp *a, pp *b);
i16 pp_lex_cmp_shift(pp *a, pp *b, pp *c);
i16 pp_drl_cmp_shift(pp *a, pp *b, pp *c);
i16 pp_drldrl_cmp_shift(pp *a, pp *b, pp *c);

void pp_out(pp *p, FILE *f);
void pp_out2(pp *p, FILE *f);
void pp_in(pp *p, FILE *f);
int pp_read_buff(qk_buff_in *buf, pp *p);
/* As pp_read_buff, but p is multiplied by the factor read: a variable
 * written twice in a monomial adds its exponents. */
int pp_read_factor_buff(qk_buff_in *buf, pp *p);

/* Shared with the univariate readers. An optional "^" and a run of digits
 * into e (1 without "^"); 0 with the message when the digits are missing
 * or exceed a u32. */
int pp_read_power_buff(qk_buff_in *buf, u32 *e);
/* Why the readers of powers refuse a text (qk_buff_refuse). */
#define QK_POWER_TOO_LARGE                                                     \
  "an exponent above 4294967295, or a product of powers that passes it: a " \
  "variable's degree in a term is at most 4294967295"
#define QK_POWER_NO_EXPONENT "\"^\" not followed by a non-negative integer: an exponent is written x^5"
#define QK_NOT_A_VARIABLE                                                      \
  "a name that is not a variable of the ring: declare every variable in " \
  "#vars, and write a product of variables as x*y"
/* Appends a heap copy of name to tab[0..*n) unless it is there already;
 * 0 with a message when the table's cap names are taken. */
int pp_names_append(char **tab, u32 *n, u32 cap, const char *name);
/* Appends the name just read (buf->text), then those of each following
 * "," name; a missing name is reported and skipped. 0 when the table is
 * full. */
int pp_names_read_run(qk_buff_in *buf, char **tab, u32 *n, u32 cap);
/* A cleared heap table of n names; a heap copy of s (null stays null). */
char **pp_names_new(u64 n);
char *pp_name_copy(const char *s);
/* Registers the table *names[0..n) and every name in it as roots. */
void pp_names_set_root(char ***names, u32 n);

QK_END_DECLS

#endif

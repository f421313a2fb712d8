/* The upp ring and its power products. */
#include "upp.h"

#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"

// The single variable's name is names[0]; the ring is built with count 1 by the init functions.
upp_ring default_upp_ring;

void upp_ring_init_set(char **name) {
  /* name may point into the old ring: copy before replacing it. */
  char **t = pp_names_new(1);
  t[0] = pp_name_copy(*name);
  default_upp_ring.names = t;
  default_upp_ring.count = 1;
}

// Only s's first name is copied, so r always ends with exactly one name.
void upp_ring_init_c(upp_ring *r, const upp_ring *s) {
  char **t = pp_names_new(1);
  t[0] = pp_name_copy(s->names[0]);
  r->names = t;
  r->count = 1;
}

void upp_ring_set_root(upp_ring *r) { pp_names_set_root(&r->names, r->count); }

int upp_ring_read_vars_buff(qk_buff_in *buf) {
  upp_ring *r = &default_upp_ring;
  // The table gets room for UPP_RING_MAX_READ_VARS names, so a list may hold several names,
  // although the output functions print only names[0].
  r->names = pp_names_new(UPP_RING_MAX_READ_VARS);
  r->count = 0;
  if (!read_sep_in_buff(buf, '[')) return 0;
  if (read_ident_in_buff(buf)) {
    if (!pp_names_read_run(buf, r->names, &r->count, UPP_RING_MAX_READ_VARS)) return 0;
  } else {
    QK_OUTFILE(QK_STDERR, "\n parse error while reading a variable list \n");
  }
  return read_sep_in_buff(buf, ']');
}

u32 *upp_copy_rep(upp e) {
  u32 *c = (u32 *)qk_alloc(sizeof(u32), qk_default_heap);
  *c = e;
  return c;
}

u32 *upp_copy(upp e) { return upp_copy_rep(e); }

// The upp is a plain exponent passed by value, so nothing here owns a heap block to register.
void upp_set_root(upp e) {}

void upp_out(upp e, FILE *f) {
  // Exponent 0 prints nothing and exponent 1 prints the bare name; only exponents above 1 add
  // "^e".
  if (e == 0) return;
  QK_OUTFILE(f, "%s", default_upp_ring.names[0]);
  if (e > 1) QK_OUTFILE(f, "^%u", e);
}

void upp_out2(upp e, FILE *f) {
  if (e == 0) return;
  QK_OUTFILE(f, "*%s", default_upp_ring.names[0]);
  if (e > 1) QK_OUTFILE(f, "^%u", e);
}

void upp_in(upp e, FILE *f) { qk_not_implemented("upp_in(upp_ref a,FILE * f)"); }

int upp_read_buff(qk_buff_in *buf, upp *e) {
  if (!read_ident_in_buff(buf)) return 0;
  buf->text[buf->length] = '\0';
  // pos_in_tab returns count when the name is absent; *e is written only after both the name and
  // its power are read.
  if (pos_in_tab(buf->text, default_upp_ring.names, default_upp_ring.count) ==
      default_upp_ring.count) {
    QK_OUTFILE(QK_STDERR, "\n variable %s is not in upp ring \n", buf->text);
    qk_buff_refuse_name(buf, QK_NOT_A_VARIABLE);
    return 0;
  }
  u32 d;
  if (!pp_read_power_buff(buf, &d)) return 0;
  *e = d;
  return 1;
}

int upp_read_factor_buff(qk_buff_in *buf, upp *e) {
  upp d = 0;
  if (!upp_read_buff(buf, &d)) return 0;
  // The sum is taken in 64 bits so it cannot wrap: *e = 4294967295 plus d = 1 gives 4294967296,
  // which is refused and leaves *e unchanged.
  if ((u64)*e + d > UINT32_MAX) {
    QK_OUTFILE(QK_STDERR, "\n %u is not a suitable power \n", d);
    qk_buff_refuse(buf, QK_POWER_TOO_LARGE);
    return 0;
  }
  *e += d;
  return 1;
}

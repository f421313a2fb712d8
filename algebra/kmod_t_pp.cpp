/* t_pp: power products with their quotient-algebra bookkeeping. */
#include "t_pp.h"

#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"

// Each init function gives its t_pp a fresh handle block from here, so two t_pp never share the
// slot holding their exponent vector.
static pp *t_pp_handle_new(void) { return (pp *)qk_alloc(sizeof(pp), qk_default_heap); }

void t_pp_init(t_pp *t) {
  t->power = t_pp_handle_new();
  pp_init(t->power);
  t->index = t->variable = t->predecessor = 0;
}

// t gets its own handle, filled from s's vector by pp_init_c, then the three bookkeeping fields
// are copied as they stand.
void t_pp_init_c(t_pp *t, t_pp *s) {
  pp *h = t_pp_handle_new();
  pp_init_c(h, s->power);
  t->power = h;
  t->index = s->index;
  t->variable = s->variable;
  t->predecessor = s->predecessor;
}

void t_pp_init_pp(t_pp *t, pp *p) {
  pp *h = t_pp_handle_new();
  pp_init_c(h, p);
  t->power = h;
  t->index = t->variable = t->predecessor = 0;
}

t_pp *t_pp_copy_rep(t_pp *t) {
  t_pp *c = (t_pp *)qk_alloc(sizeof(t_pp), qk_default_heap);
  t_pp_init_c(c, t);
  return c;
}

t_pp *t_pp_copy(t_pp *t) { return t_pp_copy_rep(t); }

void t_pp_set_root(t_pp *t) {
  // A null handle registers nothing; otherwise the handle block is registered before the vector it
  // points to.
  if (t->power == NULL) return;
  /* The vector's slot lies in the handle block and travels with it. */
  set_object(qk_default_heap, &t->power, sizeof(pp), 0);
  pp_set_root(t->power);
}

void t_pp_fullout(t_pp *t, FILE *f) {
  // The three counters come first, then the power product, all inside one pair of brackets.
  QK_OUTFILE(f, "[%lu,%lu,%lu,", (unsigned long)t->index, (unsigned long)t->variable,
             (unsigned long)t->predecessor);
  pp_out(t->power, f);
  QK_OUTFILE(f, "]");
}

void t_pp_in(t_pp *t, FILE *f) { qk_not_implemented("t_pp_in(t_pp_ref a,FILE * f)"); }

/* Power products that remember their place in the quotient-algebra
 * tables: this one is x_variable times the one numbered predecessor. */
#ifndef T_PP_H
#define T_PP_H

#include <stdio.h>

#include "../runtime/qk_types.h"
#include "pp.h"

QK_BEGIN_DECLS

typedef struct {
  pp *power; /* a one-pointer handle block of its own on the default heap */
  u64 index;
  u64 variable;
  u64 predecessor;
} t_pp;

typedef t_pp *t_pp_ref;

void t_pp_init(t_pp *t);
void t_pp_init_c(t_pp *t, t_pp *s);
void t_pp_init_pp(t_pp *t, pp *p);
t_pp *t_pp_copy_rep(t_pp *t);
t_pp *t_pp_copy(t_pp *t);
void t_pp_set_root(t_pp *t);
void t_pp_fullout(t_pp *t, FILE *f);
void t_pp_in(t_pp *t, FILE *f);

QK_END_DECLS

#endif

/* Univariate power products: a bare u32 exponent of the one variable of
 * the global upp ring. */
#ifndef UPP_H
#define UPP_H

#include <stdio.h>

#include "../runtime/qk_types.h"
#include "../runtime/qkutils.h"
#include "pp.h"

QK_BEGIN_DECLS

/* Room of the name array that upp_ring_read_vars_buff makes. */
#define UPP_RING_MAX_READ_VARS 100u

typedef u32 upp;

typedef struct {
  char **names; /* only the first is used */
  u32 count;
} upp_ring;

extern upp_ring default_upp_ring;

void upp_ring_init_set(char **name);
void upp_ring_init_c(upp_ring *r, const upp_ring *s);
void upp_ring_set_root(upp_ring *r);
int upp_ring_read_vars_buff(qk_buff_in *buf);

u32 *upp_copy_rep(upp e);
u32 *upp_copy(upp e);
void upp_set_root(upp e);
void upp_out(upp e, FILE *f);
void upp_out2(upp e, FILE *f);
void upp_in(upp e, FILE *f);
int upp_read_buff(qk_buff_in *buf, upp *e);
/* As upp_read_buff, but the degree read is added to *e. */
int upp_read_factor_buff(qk_buff_in *buf, upp *e);

QK_END_DECLS

#endif

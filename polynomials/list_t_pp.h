/* Lists of t_pp records: the basis and border of the quotient algebra,
 * compared and read by their power products. */
#ifndef LIST_T_PP_H
#define LIST_T_PP_H

#include "../algebra/t_pp.h"
#include "qk_list.h"

struct qk_elt_t_pp {
  typedef t_pp E;
  static const char *word() { return "t_pp"; }
  static void out(E *e, FILE *s) { t_pp_fullout(e, s); }
  static i16 cmp(E *a, E *b) { return pp_cmp(a->power, b->power); }
  static E *copy_rep(E *e) { return t_pp_copy_rep(e); }
  static void set_root(E *e) { t_pp_set_root(e); }
  static void init(E *e) { t_pp_init(e); }
  static int read_buff(qk_buff_in *b, E *e) { return pp_read_buff(b, e->power); }
};

QK_LIST_DECLARE(t_pp, t_pp)

#endif

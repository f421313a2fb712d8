/* Lists of t_pp records. */
#include "list_t_pp.h"

QK_LIST_DEFINE(t_pp, t_pp)

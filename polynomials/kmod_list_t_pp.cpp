/* Lists of t_pp records. */
#include "list_t_pp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(t_pp, t_pp)

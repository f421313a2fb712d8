/* Lists of root-interval records rn_bz. */
#include "rn_bz.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(rn_bz, rn_bz)

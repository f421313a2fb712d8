/* Lists of root-interval records rn_ibfr. */
#include "rn_ibfr.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(rn_ibfr, rn_ibfr)

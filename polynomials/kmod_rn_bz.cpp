/* Root-interval records over dup_bz. */
#include "rn_bz.h"
#include "qk_rn_impl.h"

QK_RN_DEFINE(bz)

/* Root-interval records over dup_ibfr. */
#include "rn_ibfr.h"
#include "qk_rn_impl.h"

QK_RN_DEFINE(ibfr)

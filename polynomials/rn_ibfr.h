/* Root-interval records carrying a dup_ibfr, and their lists
 * list_rn_ibfr. An instance of the record family, declared by qk_rn.h. */
#ifndef QK_RN_IBFR_H
#define QK_RN_IBFR_H

#include "dup_ibfr.h"
#include "qk_rn.h"

#endif

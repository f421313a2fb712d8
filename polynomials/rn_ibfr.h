/* Root-interval records carrying a dup_ibfr, and their lists list_rn_ibfr. */
#ifndef QK_RN_IBFR_H
#define QK_RN_IBFR_H

#include "dup_ibfr.h"
#include "qk_list.h"
#include "qk_rn.h"

QK_RN_DECLARE(ibfr)

QK_LIST_REGULAR_ELT(rn_ibfr)
QK_LIST_DECLARE(rn_ibfr, rn_ibfr)

#endif

/* Root-interval records carrying a dup_bz, and their lists list_rn_bz. */
#ifndef QK_RN_BZ_H
#define QK_RN_BZ_H

#include "dup_bz.h"
#include "qk_list.h"
#include "qk_rn.h"

QK_RN_DECLARE(bz)

QK_LIST_REGULAR_ELT(rn_bz)
QK_LIST_DECLARE(rn_bz, rn_bz)

#endif

/* Root-interval records carrying a dup_bz, and their lists list_rn_bz.
 * An instance of the record family, declared by qk_rn.h. */
#ifndef QK_RN_BZ_H
#define QK_RN_BZ_H

#include "qk_rn.h"

#endif

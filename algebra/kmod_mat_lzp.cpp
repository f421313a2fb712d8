/* Dense matrices mat_lzp. */
#include "qk_mat_impl.h"

QK_MAT_DEFINE(lzp)

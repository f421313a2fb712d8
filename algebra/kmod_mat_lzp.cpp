/* Dense matrices mat_lzp. */
#include "qk_mat.h"

QK_MAT_DEFINE(lzp)

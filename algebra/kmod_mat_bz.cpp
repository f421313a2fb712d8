/* Dense matrices mat_bz. */
#include "qk_mat_impl.h"

QK_MAT_DEFINE(bz)

/* Dense matrices mat_bz. */
#include "qk_mat.h"

QK_MAT_DEFINE(bz)

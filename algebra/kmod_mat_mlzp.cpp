/* Dense matrices mat_mlzp. */
#include "qk_mat.h"

QK_MAT_DEFINE(mlzp)

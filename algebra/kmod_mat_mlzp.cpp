/* Dense matrices mat_mlzp. */
#include "qk_mat_impl.h"

QK_MAT_DEFINE(mlzp)

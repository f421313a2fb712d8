/* Dense matrices mat_br. */
#include "qk_mat_impl.h"

QK_MAT_DEFINE(br)

/* Dense matrices mat_br. */
#include "qk_mat.h"

QK_MAT_DEFINE(br)

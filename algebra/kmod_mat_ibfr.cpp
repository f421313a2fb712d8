/* Dense matrices mat_ibfr. */
#include "qk_mat.h"

QK_MAT_DEFINE(ibfr)

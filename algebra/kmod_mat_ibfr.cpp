/* Dense matrices mat_ibfr. */
#include "qk_mat_impl.h"

QK_MAT_DEFINE(ibfr)

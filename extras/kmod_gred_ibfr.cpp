/* Gaussian reducer over intervals: an interval holding 0 counts as zero. */
#include "../zerodim/gred_impl.h"
#include "gred_extras.h"

QK_GRED_DEFINE(ibfr)

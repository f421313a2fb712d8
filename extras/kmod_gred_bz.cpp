/* Gaussian reducer over big integers: without inverses every multiplier
 * is 0, so only the row exchanges of the pivot search act. */
#include "../zerodim/gred_impl.h"
#include "gred_extras.h"

QK_GRED_DEFINE(bz)

/* Dense vectors vect_bz. */
#include "qk_vect_impl.h"

QK_VECT_DEFINE(bz)

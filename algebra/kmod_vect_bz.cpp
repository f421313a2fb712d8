/* Dense vectors vect_bz. */
#include "qk_vect.h"

QK_VECT_DEFINE(bz)

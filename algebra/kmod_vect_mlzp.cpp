/* Dense vectors vect_mlzp. */
#include "qk_vect.h"

QK_VECT_DEFINE(mlzp)

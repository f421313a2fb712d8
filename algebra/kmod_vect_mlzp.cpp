/* Dense vectors vect_mlzp. */
#include "qk_vect_impl.h"

QK_VECT_DEFINE(mlzp)

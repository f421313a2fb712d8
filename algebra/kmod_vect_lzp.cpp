/* Dense vectors vect_lzp. */
#include "qk_vect.h"

QK_VECT_DEFINE(lzp)

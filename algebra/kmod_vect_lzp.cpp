/* Dense vectors vect_lzp. */
#include "qk_vect_impl.h"

QK_VECT_DEFINE(lzp)

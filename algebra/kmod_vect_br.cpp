/* Dense vectors vect_br. */
#include "qk_vect_impl.h"

QK_VECT_DEFINE(br)

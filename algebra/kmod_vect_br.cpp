/* Dense vectors vect_br. */
#include "qk_vect.h"

QK_VECT_DEFINE(br)

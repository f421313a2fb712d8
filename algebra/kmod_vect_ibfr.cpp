/* Dense vectors vect_ibfr. */
#include "qk_vect.h"

QK_VECT_DEFINE(ibfr)

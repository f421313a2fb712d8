/* Lists of vectors vect_ibfr. */
#include "list_vect.h"

QK_LIST_DEFINE(vect_ibfr, vect_ibfr)

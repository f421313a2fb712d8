/* Lists of vectors vect_br. */
#include "list_vect.h"

QK_LIST_DEFINE(vect_br, vect_br)

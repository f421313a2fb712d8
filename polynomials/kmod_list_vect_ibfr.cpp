/* Lists of vectors vect_ibfr. */
#include "list_vect.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(vect_ibfr, vect_ibfr)

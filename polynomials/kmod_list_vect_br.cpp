/* Lists of vectors vect_br. */
#include "list_vect.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(vect_br, vect_br)

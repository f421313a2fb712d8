/* Lists of polynomials sup_bz. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(sup_bz, sup_bz)

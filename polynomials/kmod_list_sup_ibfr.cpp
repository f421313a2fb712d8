/* Lists of polynomials sup_ibfr. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(sup_ibfr, sup_ibfr)

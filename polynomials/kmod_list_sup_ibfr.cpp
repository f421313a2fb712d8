/* Lists of polynomials sup_ibfr. */
#include "qk_sp.h"

QK_LIST_DEFINE(sup_ibfr, sup_ibfr)

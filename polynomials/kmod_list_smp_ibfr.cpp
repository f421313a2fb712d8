/* Lists of polynomials smp_ibfr. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(smp_ibfr, smp_ibfr)

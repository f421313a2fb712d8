/* Lists of polynomials smp_bz. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(smp_bz, smp_bz)

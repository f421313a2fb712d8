/* Lists of polynomials smp_mlzp. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(smp_mlzp, smp_mlzp)

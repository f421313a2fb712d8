/* Lists of polynomials smp_mlzp. */
#include "qk_sp.h"

QK_LIST_DEFINE(smp_mlzp, smp_mlzp)

/* Lists of polynomials smp_bz. */
#include "qk_sp.h"

QK_LIST_DEFINE(smp_bz, smp_bz)

/* Lists of polynomials smp_lzp. */
#include "qk_sp.h"

QK_LIST_DEFINE(smp_lzp, smp_lzp)

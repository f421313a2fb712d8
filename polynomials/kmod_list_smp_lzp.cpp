/* Lists of polynomials smp_lzp. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(smp_lzp, smp_lzp)

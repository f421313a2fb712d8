/* Lists of polynomials smp_br. */
#include "qk_sp.h"
#include "qk_list_impl.h"

QK_LIST_DEFINE(smp_br, smp_br)

/* Lists of polynomials smp_ibfr. */
#include "qk_sp.h"

QK_LIST_DEFINE(smp_ibfr, smp_ibfr)

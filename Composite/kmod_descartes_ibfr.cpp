/* Descartes bisection on ]0,1], interval instance over MPFI intervals. */
#include "descartes_impl.h"

QK_DESCARTES_DEFINE(ibfr)

void addToError(list_rn_bz *errors, const rn_ibfr *r) {}

/* Descartes bisection on ]0,1], exact instance over big integers. */
#include "descartes_impl.h"

QK_DESCARTES_DEFINE(bz)

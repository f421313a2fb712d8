/* Gaussian reducers over big integers and intervals: more instances of
 * the reducer family, which nothing in the kernel calls. */
#ifndef GRED_EXTRAS_H
#define GRED_EXTRAS_H

#include "../zerodim/gred.h"

QK_GRED_DECLARE(bz)
QK_GRED_DECLARE(ibfr)

#endif

/* The quotient algebra over big integers. */
#include "qk_st_impl.h"

QK_ST_DEFINE(bz)

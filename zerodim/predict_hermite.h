/* Older prediction: the radical dimension as the rank of the Hermite
 * form modulo p (computes st's traces), a separating variable (from the
 * last) or else a form k < 1000; -1 for none. */
#ifndef QK_PREDICT_HERMITE_H
#define QK_PREDICT_HERMITE_H

#include "qk_st.h"

extern "C" {
void modp_stinfos_bz(st_lzp *st, i32 *sepvar, i32 *sepvect, i32 *rad);
i32 modp_stinfos_vars_bz(st_lzp *st, i32 target, i32 *dist);
i32 modp_stinfos_vect_bz(st_lzp *st, i32 limit, i32 target);
}

#endif

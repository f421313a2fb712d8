/* Descartes bisection on ]0,1], exact instance over big integers. */
#include "descartes_impl.h"

QK_DESCARTES_DEFINE(bz)

void descartes_bz_move_to(rn_bz *current, const rn_bz *target) {
  qk_descartes<qk_dom_bz>::move_to(current, target);
}

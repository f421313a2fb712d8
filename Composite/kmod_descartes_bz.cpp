/* Descartes bisection on ]0,1], exact instance over big integers. */
#include "descartes_impl.h"

QK_DESCARTES_DEFINE(bz)

i32 qk_descartes_compact_stack = 1;
i32 qk_descartes_tiled_count = 1;
i32 qk_descartes_cluster_jump = 1;
i32 qk_descartes_trunc_count = 1;

void descartes_bz_move_to(rn_bz *current, const rn_bz *target) {
  qk_descartes<qk_dom_bz>::move_to(current, target);
}

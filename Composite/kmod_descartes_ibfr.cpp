/* Descartes bisection on ]0,1], interval instance over MPFI intervals. */
#include "descartes_impl.h"

QK_DESCARTES_DEFINE(ibfr)

/* The undecided interval as an exact record; its right sign means
 * nothing to the driver, which recomputes both. */
void addToError(list_rn_bz *errors, const rn_ibfr *r) {
  rn_bz *x = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
  rn_bz_init(x);
  binrat_init_c(&x->left, &r->left);
  binrat_init_c(&x->right, &r->right);
  x->sign_left = r->sign_left;
  x->sign_right = r->sign_right;
  x->side = 0;
  list_rn_bz_append(errors, x);
  QK_TRACE(1, "e");
}

/* Univariate isolation into the solver state, and the numeric entry. */
#include "../Composite/isole_drivers.h"
#include "../polynomials/conv.h"
#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "qk_isole.h"
#include "qk_state.h"

void qk_isole_u(sup_bz *P, list_sup_bz *C, u32 p, i32 mode, i32 divide, i32 maxroots) {
  qk_isole_u_lists(&qk_sols_u, &qk_sols_eqs, &qk_sols_ineqs, P, C, p, mode, divide, maxroots);
}

void qk_numsolve_u(const double *a, i32 n, double *roots, i32 *count) {
  mark_heap(qk_default_heap);
  sup_bz P;
  if (!array_double_2_sup_bz(&P, a, n)) {
    *count = -1;
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    return;
  }
  /* The isolation needs a square-free polynomial: a double root would
   * keep its bisection going for ever. */
  sup_bz S;
  list_mon_upp_bz_init(&S);
  sfp_bz_mm(&S, &P);
  list_sup_bz C;
  list_sup_bz_init(&C);
  qk_isole_u(&S, &C, 63, 0, 0, 0x7fffffff);
  list_vect_ibfr_2_array_double(roots, &qk_sols_eqs, count);
  list_rn_bz_set_root(&qk_sols_u);
  list_vect_ibfr_set_root(&qk_sols_eqs);
  list_vect_ibfr_set_root(&qk_sols_ineqs);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

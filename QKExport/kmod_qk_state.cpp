/* Solver state of the host interface. */
#include "qk_state.h"

#include "qk_host.h"

rn_bz qk_todo_interv_rn_bz;
list_rn_bz qk_sols_u;
list_vect_ibfr qk_sols_eqs;
list_vect_ibfr qk_sols_ineqs;

void qk_init_solver_state(void) {
  rn_bz_init(&qk_todo_interv_rn_bz);
  list_rn_bz_init(&qk_sols_u);
  list_vect_ibfr_init(&qk_sols_eqs);
  list_vect_ibfr_init(&qk_sols_ineqs);
}

list_vect_ibfr *qk_get_default_sols_eqs(void) { return &qk_sols_eqs; }
list_vect_ibfr *qk_get_default_sols_ineqs(void) { return &qk_sols_ineqs; }

rn_bz *qk_get_todo_interv_u_rn_bz(void) { return &qk_todo_interv_rn_bz; }

/* One end m/2^k from a and its exponent e: a negative exponent (but the
 * infinity marker) is folded into the mantissa. */
static void import_end(binrat_t *end, const bz_t *a, i32 e) {
  mpz_set(&end->m, a);
  if (e < 0 && e != QK_IMPORT_INFINITE_EXP) {
    mpz_mul_2exp(&end->m, &end->m, (mp_bitcnt_t)(-(i64)e));
    end->k = 0;
  } else {
    end->k = (u32)e;
  }
}

void qk_import_todo_interv_u_rn_bz(const bz_t *a, i32 ea, const bz_t *b, i32 eb) {
  qk_enter_alloc();
  rn_bz_init(&qk_todo_interv_rn_bz);
  import_end(&qk_todo_interv_rn_bz.left, a, ea);
  import_end(&qk_todo_interv_rn_bz.right, b, eb);
  qk_todo_interv_rn_bz.side = 2;
  qk_leave_alloc();
}

/* The solver state of the host interface: the search interval of the
 * interval commands and the results of a univariate isolation. The
 * objects live in static storage; what they point to lies on the default
 * heap, in the scope of the host (below the outer mark). */
#ifndef QK_STATE_H
#define QK_STATE_H

#include "../polynomials/list_vect.h"
#include "../polynomials/rn_bz.h"

QK_BEGIN_DECLS

/* Exponent that marks an infinite end of an imported search interval. */
#define QK_IMPORT_INFINITE_EXP ((i32)-1073741824)

extern rn_bz qk_todo_interv_rn_bz;
extern list_rn_bz qk_sols_u;
/* Solution boxes, and constraint values one vector per root. */
extern list_vect_ibfr qk_sols_eqs;
extern list_vect_ibfr qk_sols_ineqs;

/* Makes the state empty: search interval with ends 0 and side 0, result
 * lists empty. Only for a fresh or reset heap: nothing is released. */
void qk_init_solver_state(void);

list_vect_ibfr *qk_get_default_sols_eqs(void);
list_vect_ibfr *qk_get_default_sols_ineqs(void);

rn_bz *qk_get_todo_interv_u_rn_bz(void);
/* The search interval [a/2^ea, b/2^eb], side 2. */
void qk_import_todo_interv_u_rn_bz(const bz_t *a, i32 ea, const bz_t *b, i32 eb);

QK_END_DECLS

#endif

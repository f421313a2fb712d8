/* The solver state of the host interface: the default input and output
 * objects, the parameters and the process-wide switches. Headers live in
 * static storage; what they point to lies on the default heap, in the
 * scope of the host (below the outer mark), until the next reset. */
#ifndef QK_STATE_H
#define QK_STATE_H

#include "../algebra/qk_vect.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "../polynomials/rn_bz.h"

QK_BEGIN_DECLS

#define QK_ERROR_SIZE 128

/* Exponent that marks an infinite end of an imported search interval. */
#define QK_IMPORT_INFINITE_EXP ((i32)-1073741824)
/* Largest stored precision: the commands isolate with one bit more and
 * hand the engine one more again, which must not wrap. */
#define QK_PRECISOL_MAX ((i32)0x3fffffff)
/* The largest stored precision the isolation commands take (bits, about
 * 1.26 million decimal digits); above it they refuse to run. */
#define QK_PRECISOL_LIMIT ((i32)1 << 22)

/* Switches no reset touches. */
extern u32 qk_uses_signal;
extern u32 qk3_enable_imp;
extern u32 qk_stable_imp;
extern i32 qk_precision_level;
extern i32 tci_prec_arith;
/* The outside Groebner engine (null: none installed). */
extern void (*groebner_DRL_INT)(void);

extern i32 qk_nb_primes;
extern i32 qk_precisol;
extern i32 qk_max_nb_roots;
extern sup_bz qk_pol_u;
extern sup_bz qk_pol_sf_u;
extern list_sup_bz qk_ineqs_u;
extern ibfr_t qk_todo_interv_mpfi;
extern rn_bz qk_todo_interv_rn_bz;
extern list_smp_bz qk_grob;
extern list_smp_bz qk_ineqs_m;
extern list_smp_bz qk_restrict_m;
extern list_smp_bz qk_saturate_m;
extern vect_bz qk_ineqs_dens;
extern i32 qk_sepvar;
extern i32 qk_sepvect;
extern i32 qk_deg_rad;
extern i32 qk_dimquo;
extern i32 qk_iszdim;
extern i32 qk_shape_lemma;
extern vect_bz qk_sep_vector;
extern list_sup_bz qk_rur;
extern sup_bz qk_rur_ext;
extern sup_bz qk_rur_den;
extern list_sup_bz qk_rur_num_vars;
extern list_sup_bz qk_rur_num_ineqs;
extern list_smp_bz qk_rr;
extern list_rn_bz qk_sols_u;
extern list_vect_ibfr qk_sols_eqs_u;
/* Solution boxes, and constraint values one vector per root. */
extern list_vect_ibfr qk_sols_eqs;
extern list_vect_ibfr qk_sols_ineqs;
extern f32 qk_last_time;
extern smp_bz tci_pol;
extern i32 tci_prec;
extern f64 tci_x_min, tci_x_max, tci_y_min, tci_y_max;
extern i32 tci_nb_pts;
extern list_vect_ibfr tci_ord;
extern vect_ibfr tci_abs;
extern list_vect_ibfr tci_ord_r;
extern vect_ibfr tci_abs_r;
extern char qk_error[QK_ERROR_SIZE];

/* Every object of the state to its default. Only for a fresh or reset
 * heap: nothing is released. */
void qk_init_solver_state(void);

/* The kernel's global objects that point into the heaps, in one table
 * that every call of the life cycle reads: qk_init_qk, internal_init_qk
 * and qk_reset_all make each on the heaps they make, qk_free_memory and
 * a failure that released the heaps clear each (nothing is left pointing
 * into released memory), qk_init_internal_vars makes the solver state's
 * again. While the doors serve them, each one is live. */
typedef enum {
  /* made with the heaps, below the outer scope's mark: the import buffer
   * and the rings */
  QK_LIFE_HEAPS = 1,
  /* a default object of the solver state */
  QK_LIFE_STATE = 2
} qk_life_class;
typedef struct {
  const char *name;
  /* the object's header, all zero once cleared */
  void *object;
  u64 size;
  u32 cls;
  /* its default, on heaps that hold a scope */
  void (*make)(void);
  /* gives back what it holds outside the heaps before it is cleared
   * (null: nothing) */
  void (*release)(void);
} qk_life_row;
extern const qk_life_row QK_LIFE_TABLE[];
extern const u32 QK_LIFE_TABLE_NB;
/* Makes every object of the classes in cls (a mask). */
void qk_life_make(u32 cls);
/* Clears every object of the table. */
void qk_life_clear(void);

/* Getters: the address of a default object. */
sup_bz *qk_get_default_up(void);
list_sup_bz *qk_get_default_ineqs_u(void);
list_smp_bz *qk_get_default_grob(void);
list_smp_bz *qk_get_default_rr(void);
list_smp_bz *qk_get_default_ineqs_m(void);
list_smp_bz *qk_get_default_restrict_m(void);
list_smp_bz *qk_get_default_saturate_m(void);
sup_bz *qk_get_default_rur_ext(void);
sup_bz *qk_get_default_rur_den(void);
list_sup_bz *qk_get_default_rur_num_vars(void);
list_sup_bz *qk_get_default_rur_num_ineqs(void);
list_vect_ibfr *qk_get_default_sols_eqs(void);
list_vect_ibfr *qk_get_default_sols_eqs_u(void);
list_vect_ibfr *qk_get_default_sols_ineqs(void);
smp_bz *qk_get_default_tci_pol(void);
vect_ibfr *qk_get_default_tci_abs(void);
list_vect_ibfr *qk_get_default_tci_ords(void);
vect_ibfr *qk_get_default_tci_abs_r(void);
list_vect_ibfr *qk_get_default_tci_ords_r(void);
char *qk_get_error(void);
f32 qk_get_time(void);
i32 qk_get_degrad(void);
i32 qk_get_dimquo(void);
i32 qk_get_iszdim(void);
i32 qk_get_shape_lemma(void);

/* Parameters. */
void set_qk_precisol(i32 n);
i32 get_qk_precisol(void);
void set_qk_nbprimes(i32 n);
void set_qk_max_nb_roots(i32 n);
void unset_qk_max_nb_roots(void);
i32 get_qk_max_nb_roots(void);
void set_qk_precision_level(i32 n);
i32 get_qk_precision_level(void);
void qk_set_sepvar(i32 n);
void qk_set_sepvect(i32 n);
i32 qk_get_sepvar(void);
i32 qk_get_sepvect(void);
i32 qk_set_dim_sep_vector(i32 n);
vect_bz *qk_get_sep_vector(void);
bz_t *qk_get_sep_vector_elt(i32 i);
i32 qk_set_dim_constraints_dens(i32 n);
vect_bz *qk_get_constraints_dens(void);
bz_t *qk_get_constraints_dens_elt(i32 i);
void set_tci_params(i32 prec, f64 x_min, f64 x_max, f64 y_min, f64 y_max, i32 nb_pts,
                    i32 prec_arith);
void set_qk_groebner(void (*f)(void));
void qk_stable(void);
void qk_unstable(void);
void qk3_enable(void);
void qk3_disable(void);
/* The host's own scopes on the default heap, above the kernel's outer
 * one; a scope call out of order is refused (0). */
i32 qk_export_mark(void);
i32 qk_export_unmark(void);
i32 qk_export_collect(void);
i32 qk_export_preserve_grob(void);

/* The search interval. */
ibfr_t *qk_get_todo_interv_u_mpfi(void);
rn_bz *qk_get_todo_interv_u_rn_bz(void);
/* [a/2^ea, b/2^eb], side 2. */
void qk_import_todo_interv_u_rn_bz(const bz_t *a, i32 ea, const bz_t *b, i32 eb);

/* An end m*2^e of an imported search interval is written into the record
 * as m*2^e with exponent 0 for 0 < e <= QK_TODO_FOLD_BITS, as m/2^-e for
 * -2^31 < e <= 0. Any other stays as it came, since writing it out would
 * cost as much as its exponent says: the record holds m with the marker
 * exponent and qk_todo_interv_far_e[i] holds e (0 for the ends the record
 * writes out); qk_todo_interv_end reads both. The commands cut the
 * interval to the polynomial's roots before they search. */
#define QK_TODO_FOLD_BITS ((i64)1 << 16)
extern i64 qk_todo_interv_far_e[2];
/* End i (0 the left, 1 the right) of the search interval. */
qk_search_end qk_todo_interv_end(int i);
/* The search interval made afresh from its ends with the given side (2
 * for one that may hold 0 or an infinite end): the record as above, and
 * qk_todo_interv_mpfi the same interval (its ends rounded outward where
 * MPFR cannot hold them, at a precision that holds both mantissas up to
 * QK_PRECISOL_LIMIT bits). */
void qk_todo_interv_set(qk_search_end l, qk_search_end r, i64 side);

QK_END_DECLS

#endif

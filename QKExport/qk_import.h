/* Import and export of values: the constructors, setters and readers
 * through which a host builds a command's inputs on the default heap and
 * reads its results. Texts come back in the import buffer, which every
 * text export overwrites. A refused call (a bad value, a size no heap
 * block holds, an index out of range, a null object or text) leaves its
 * text in qk_error and returns 0 or null. After a run that ended on the
 * recovery path every entry here refuses until qk_reset_all, the run's
 * text staying; without heaps every entry refuses. */
#ifndef QK_IMPORT_H
#define QK_IMPORT_H

#include "../algebra/pp.h"
#include "../algebra/upp.h"
#include "../polynomials/list_vect.h"
#include "../polynomials/qk_sp.h"
#include "qk_state.h"

QK_BEGIN_DECLS

/* Numbers. */
bz_t *qk_export_new_gmp(void);
void qk_import_bz_gmp(bz_t *z, const bz_t *x);
void qk_import_bz_i(bz_t *z, long n);
i32 qk_import_bz_str(bz_t *z, const char *s);
bz_t *qk_export_bz_gmp(bz_t *z);
char *qk_export_bz_str(const bz_t *z);

/* Intervals. */
ibfr_t *qk_export_new_mpfi(void);
void qk_import_mpfi_d(ibfr_t *I, double x);
void qk_import_ibfr_mpfr(ibfr_t *I, const ibfr_t *J);
i32 qk_import_mpfi_r(ibfr_t *I, const bz_t *n, const bz_t *d, i32 p);
i32 qk_import_mpfi_r_r(ibfr_t *I, const bz_t *a, const bz_t *b, const bz_t *c, const bz_t *e,
                       i32 p);
ibfr_t *qk_export_ibfr_mpfi(ibfr_t *I);
ibfr_t *qk_export_ibfr_mpfr(ibfr_t *I);
bz_t *qk_export_mpfi_left_mantissa(const ibfr_t *I);
bz_t *qk_export_mpfi_right_mantissa(const ibfr_t *I);
i32 qk_export_mpfi_left_exp(const ibfr_t *I);
i32 qk_export_mpfi_right_exp(const ibfr_t *I);
char *qk_export_mpfi_str(const ibfr_t *I);
char *qk_rat_2_mpfi_str(const char *n, const char *d);

/* The search interval. */
void qk_import_todo_interv_u_mpfi(ibfr_t *D, const ibfr_t *S);
void qk_import_todo_interv_u_doubles(double x, double y);

/* Rings. */
pp_ring *qk_get_default_ppring_ref(void);
i32 qk_init_ppring_nb(i32 n, const char *order);
i32 qk_import_ppring_var(i32 i, const char *name);
i32 qk_export_ppring_nb(void);
char *qk_export_ppring_var(i32 i);
char **qk_export_ppring_vars(void);
upp_ring *qk_get_default_uppring_ref(void);
void qk_import_uppring(const char *name);
char *qk_export_uppring_var(void);

/* Power products and monomials. */
pp *qk_export_new_pp(void);
i32 qk_set_pp_deg(pp *p, i32 v, u32 e);
u32 qk_export_pp_deg(pp *p, i32 v);
mon_pp_bz *qk_export_new_mon_pp_bz(void);
void qk_dset_mon_pp_bz(mon_pp_bz *m, const bz_t *c, pp *p);
bz_t *qk_export_mon_pp_bz_coeff(mon_pp_bz *m);
pp *qk_export_mon_pp_bz_pp(mon_pp_bz *m);
mon_upp_bz *qk_export_new_mon_upp_bz(void);
void qk_dset_mon_upp_bz(mon_upp_bz *m, const bz_t *c, u32 e);
bz_t *qk_export_mon_upp_bz_coeff(mon_upp_bz *m);
u32 qk_export_mon_upp_bz_deg(mon_upp_bz *m);

/* Vectors. */
vect_ibfr *qk_export_new_vect_ibfr(i32 n);
i32 qk_export_dim_vect_ibfr(const vect_ibfr *v);
ibfr_t *qk_export_elt_vect_ibfr(vect_ibfr *v, i32 i);
i32 qk_import_elt_vect_ibfr(vect_ibfr *v, const ibfr_t *x, i32 i);
vect_bz *qk_export_new_vect_bz(i32 n);
i32 qk_export_dim_vect_bz(const vect_bz *v);
bz_t *qk_export_elt_vect_bz(vect_bz *v, i32 i);
i32 qk_import_elt_vect_bz(vect_bz *v, const bz_t *z, i32 i);

/* Lists: seven functions for each of the five list kinds. */
#define QK_IMPORT_LIST_KINDS(X) \
  X(mon_pp_bz, mon_pp_bz)       \
  X(smp_bz, smp_bz)             \
  X(mon_upp_bz, mon_upp_bz)     \
  X(sup_bz, sup_bz)             \
  X(vect_ibfr, vect_ibfr)

#define QK_IMPORT_LIST_DECL(W, E)                                        \
  list_##W *qk_export_new_list_##W(void);                                \
  void qk_reinit_list_##W(list_##W *L);                                  \
  void qk_dappend_list_##W(list_##W *L, E *e);                           \
  u64 qk_export_list_##W##_nb(const list_##W *L);                        \
  list_##W##_node *qk_export_list_##W##_firstnode(const list_##W *L);    \
  list_##W##_node *qk_export_list_##W##_nextnode(const list_##W##_node *n); \
  E *qk_export_list_##W##_monnode(const list_##W##_node *n);
QK_IMPORT_LIST_KINDS(QK_IMPORT_LIST_DECL)

/* Dense integer arrays of the engine: d + 1 zeros on the default heap,
 * their number kept before the first where the other three read it;
 * they refuse any other address, and entries past the array. */
bz_t *up_from_qk3(i32 d);
void set_coeff_up_in_qk3(bz_t *a, i32 i, const bz_t *z);
bz_t *get_coeff_up_from_qk3(bz_t *a, i32 i);
/* a (degree d) := its primitive square-free part; returns its degree. */
i32 internal_qk3_up_d_sfp(bz_t *a, i32 d);

QK_END_DECLS

/* The one check of every import of an interval, on what its two ends
 * are: 1 when they hold a number, else 0 with the reason in qk_error and
 * the destination left alone. "Not a number : NaN" for a NaN end (nan),
 * "Empty interval : left end above right end" when order, the sign of
 * left - right, is positive; a search interval (search), which must hold
 * a real number to search, also from +inf ("Search interval from +inf:
 * it holds no real number") or to -inf ("Search interval to -inf: it
 * holds no real number"). */
int qk_interval_fits(bool nan, bool from_pinf, bool to_minf, int order, bool search);
/* The check on two MPFR ends. */
int qk_interval_fits_mpfr(mpfr_srcptr l, mpfr_srcptr r, bool search);
/* The check on the two ends of a search interval, whatever their
 * exponents. */
int qk_search_interval_fits(const qk_search_end &l, const qk_search_end &r);

#endif

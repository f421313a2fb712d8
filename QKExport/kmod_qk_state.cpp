/* Solver state of the host interface: the default objects, their
 * getters, the parameters and their clamping. */
#include "qk_state.h"

#include <mpfr.h>
#include <stdio.h>
#include <string.h>

#include "../algebra/pp.h"
#include "../algebra/upp.h"
#include "qk_door.h"
#include "qk_host.h"
#include "qk_import.h"
#include "qk_zd_host.h"

u32 qk_uses_signal = 1;
u32 qk3_enable_imp = 0;
u32 qk_stable_imp = 1;
i32 qk_precision_level = 4;
i32 tci_prec_arith = 0;
void (*groebner_DRL_INT)(void) = NULL;

i32 qk_nb_primes;
i32 qk_precisol = 2;
/* What the host asked for when qk_precisol holds less: get_qk_precisol
 * and the commands' refusal name the host's own number. */
static i32 qk_precisol_asked = 1;
i32 qk_max_nb_roots = QK_ROOTS_NO_LIMIT;
sup_bz qk_pol_u;
sup_bz qk_pol_sf_u;
list_sup_bz qk_ineqs_u;
ibfr_t qk_todo_interv_mpfi;
rn_bz qk_todo_interv_rn_bz;
// The exponent of an interval end too far to fold into qk_todo_interv_rn_bz, per end (0 left, 1
// right); 0 when the end was folded.
i64 qk_todo_interv_far_e[2];
list_smp_bz qk_grob;
list_smp_bz qk_ineqs_m;
list_smp_bz qk_restrict_m;
list_smp_bz qk_saturate_m;
vect_bz qk_ineqs_dens;
i32 qk_sepvar = -1;
i32 qk_sepvect = -1;
i32 qk_deg_rad = -1;
i32 qk_dimquo = -1;
i32 qk_iszdim;
i32 qk_shape_lemma;
vect_bz qk_sep_vector;
list_sup_bz qk_rur;
sup_bz qk_rur_ext;
sup_bz qk_rur_den;
list_sup_bz qk_rur_num_vars;
list_sup_bz qk_rur_num_ineqs;
list_smp_bz qk_rr;
list_rn_bz qk_sols_u;
list_vect_ibfr qk_sols_eqs_u;
list_vect_ibfr qk_sols_eqs;
list_vect_ibfr qk_sols_ineqs;
f32 qk_last_time;
smp_bz tci_pol;
i32 tci_prec;
f64 tci_x_min, tci_x_max, tci_y_min, tci_y_max;
i32 tci_nb_pts;
list_vect_ibfr tci_ord;
vect_ibfr tci_abs;
list_vect_ibfr tci_ord_r;
vect_ibfr tci_abs_r;
// "OK" is the no-error text: qk_zd_to_host copies a state's error only when it differs from it.
char qk_error[QK_ERROR_SIZE] = "OK";

/* ------------------------------------------------------------ life cycle */

static void make_pp_ring(void) { pp_ring_init_set_novars(0, PP_ORDER_DRL); }
// A one-variable ring named T; the init call takes the address of a pointer to the name.
static void make_upp_ring(void) {
  char univ_var[] = "T";
  char *univ_name = univ_var;
  upp_ring_init_set(&univ_name);
}

// A row holding the object's name, address, size and class, a make that runs init on it, and no
// release.
#define QK_LIFE_OBJECT(x, cls, init) {#x, &x, sizeof x, cls, [] { init(&x); }, nullptr}
#define QK_LIFE_STATE_OBJECT(x, init) QK_LIFE_OBJECT(x, QK_LIFE_STATE, init)

// qk_life_make visits rows in this order, so the two rings are made before the state objects. Only
// the import buffer has a release.
const qk_life_row QK_LIFE_TABLE[] = {
    {"_qk_import_buff", &_qk_import_buff, sizeof _qk_import_buff, QK_LIFE_HEAPS, qk_import_buff_make,
     qk_import_buff_release},
    {"default_pp_ring", &default_pp_ring, sizeof default_pp_ring, QK_LIFE_HEAPS, make_pp_ring, nullptr},
    {"default_upp_ring", &default_upp_ring, sizeof default_upp_ring, QK_LIFE_HEAPS, make_upp_ring, nullptr},
    QK_LIFE_STATE_OBJECT(qk_pol_u, list_mon_upp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_pol_sf_u, list_mon_upp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_ineqs_u, list_sup_bz_init),
    QK_LIFE_STATE_OBJECT(qk_todo_interv_mpfi, ibfr_init),
    QK_LIFE_STATE_OBJECT(qk_todo_interv_rn_bz, rn_bz_init),
    QK_LIFE_STATE_OBJECT(qk_grob, list_smp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_ineqs_m, list_smp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_restrict_m, list_smp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_saturate_m, list_smp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_ineqs_dens, vect_bz_init),
    QK_LIFE_STATE_OBJECT(qk_sep_vector, vect_bz_init),
    QK_LIFE_STATE_OBJECT(qk_rur, list_sup_bz_init),
    QK_LIFE_STATE_OBJECT(qk_rur_ext, list_mon_upp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_rur_den, list_mon_upp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_rur_num_vars, list_sup_bz_init),
    QK_LIFE_STATE_OBJECT(qk_rur_num_ineqs, list_sup_bz_init),
    QK_LIFE_STATE_OBJECT(qk_rr, list_smp_bz_init),
    QK_LIFE_STATE_OBJECT(qk_sols_u, list_rn_bz_init),
    QK_LIFE_STATE_OBJECT(qk_sols_eqs_u, list_vect_ibfr_init),
    QK_LIFE_STATE_OBJECT(qk_sols_eqs, list_vect_ibfr_init),
    QK_LIFE_STATE_OBJECT(qk_sols_ineqs, list_vect_ibfr_init),
    QK_LIFE_STATE_OBJECT(tci_pol, list_mon_pp_bz_init),
    QK_LIFE_STATE_OBJECT(tci_ord, list_vect_ibfr_init),
    QK_LIFE_STATE_OBJECT(tci_abs, vect_ibfr_init),
    QK_LIFE_STATE_OBJECT(tci_ord_r, list_vect_ibfr_init),
    QK_LIFE_STATE_OBJECT(tci_abs_r, vect_ibfr_init),
};
const u32 QK_LIFE_TABLE_NB = (u32)(sizeof QK_LIFE_TABLE / sizeof QK_LIFE_TABLE[0]);

// Runs make for each row whose class shares a bit with cls.
void qk_life_make(u32 cls) {
  for (u32 i = 0; i < QK_LIFE_TABLE_NB; i++)
    if (QK_LIFE_TABLE[i].cls & cls) QK_LIFE_TABLE[i].make();
}

// Runs every row's release where there is one, then zeroes the bytes of every object whatever its
// class; the objects need a make before any use.
void qk_life_clear(void) {
  for (u32 i = 0; i < QK_LIFE_TABLE_NB; i++) {
    const qk_life_row *r = &QK_LIFE_TABLE[i];
    if (r->release != nullptr) r->release();
    memset(r->object, 0, r->size);
  }
}

/* The parameters and values; the objects from the table. */
void qk_init_solver_state(void) {
  // Resets the parameters, re-makes the QK_LIFE_STATE objects and pushes a fresh zd state into the
  // host globals before the error text returns to "OK".
  qk_nb_primes = 0;
  qk_precisol = 2;
  qk_precisol_asked = 1;
  qk_max_nb_roots = QK_ROOTS_NO_LIMIT;
  qk_life_make(QK_LIFE_STATE);
  qk_todo_interv_far_e[0] = qk_todo_interv_far_e[1] = 0;
  qk_zd_state zd;
  qk_zd_state_init(&zd);
  qk_zd_to_host(&zd);
  qk_last_time = 0;
  tci_prec = 0;
  tci_x_min = tci_x_max = tci_y_min = tci_y_max = 0.0;
  tci_nb_pts = 0;
  strcpy(qk_error, "OK");
}

// The inverse of qk_zd_to_host. The vector and RUR objects are assigned as structs; a negative
// prime count becomes 0, and the error starts as "OK".
void qk_zd_from_host(qk_zd_state *s) {
  s->iszdim = qk_iszdim;
  s->dimquo = qk_dimquo;
  s->deg_rad = qk_deg_rad;
  s->sepvar = qk_sepvar;
  s->sepvect = qk_sepvect;
  s->shape_lemma = qk_shape_lemma;
  s->sep_vector = qk_sep_vector;
  s->nb_primes = qk_nb_primes > 0 ? (u32)qk_nb_primes : 0u;
  s->error = "OK";
  s->rur_ext = qk_rur_ext;
  s->rur_den = qk_rur_den;
  s->rur_num_ineqs = qk_rur_num_ineqs;
  s->rur_num_vars = qk_rur_num_vars;
}

// The error is copied only when it is not "OK", so a successful state leaves an earlier message in
// place; snprintf cuts it to QK_ERROR_SIZE.
void qk_zd_to_host(const qk_zd_state *s) {
  qk_iszdim = s->iszdim;
  qk_dimquo = s->dimquo;
  qk_deg_rad = s->deg_rad;
  qk_sepvar = s->sepvar;
  qk_sepvect = s->sepvect;
  qk_shape_lemma = s->shape_lemma;
  qk_sep_vector = s->sep_vector;
  qk_nb_primes = (i32)s->nb_primes;
  qk_rur_ext = s->rur_ext;
  qk_rur_den = s->rur_den;
  qk_rur_num_ineqs = s->rur_num_ineqs;
  qk_rur_num_vars = s->rur_num_vars;
  if (strcmp(s->error, "OK") != 0) snprintf(qk_error, QK_ERROR_SIZE, "%s", s->error);
}

/* -------------------------------------------------------------- getters */

/* The address of a default object, or null when the door is shut. */
template <class T>
static T *state_object(const char *door, T *x) {
  // The caller's function name is the door's label; the object's address comes back only when the
  // door admits reading objects.
  return qk_door_admit(door, QK_DOOR_READ_OBJECTS) ? x : NULL;
}
/* A value of the solver state, or 0 when the kernel has no heaps. */
template <class T>
static T state_value(const char *door, const T &x) {
  // A refusal returns 0, the same value as a real 0 held in the state.
  return qk_door_admit(door, QK_DOOR_READ_HEAPS) ? x : (T)0;
}

sup_bz *qk_get_default_up(void) { return state_object(__func__, &qk_pol_u); }
list_sup_bz *qk_get_default_ineqs_u(void) { return state_object(__func__, &qk_ineqs_u); }
list_smp_bz *qk_get_default_grob(void) { return state_object(__func__, &qk_grob); }
list_smp_bz *qk_get_default_rr(void) { return state_object(__func__, &qk_rr); }
list_smp_bz *qk_get_default_ineqs_m(void) { return state_object(__func__, &qk_ineqs_m); }
list_smp_bz *qk_get_default_restrict_m(void) { return state_object(__func__, &qk_restrict_m); }
list_smp_bz *qk_get_default_saturate_m(void) { return state_object(__func__, &qk_saturate_m); }
sup_bz *qk_get_default_rur_ext(void) { return state_object(__func__, &qk_rur_ext); }
sup_bz *qk_get_default_rur_den(void) { return state_object(__func__, &qk_rur_den); }
list_sup_bz *qk_get_default_rur_num_vars(void) { return state_object(__func__, &qk_rur_num_vars); }
list_sup_bz *qk_get_default_rur_num_ineqs(void) { return state_object(__func__, &qk_rur_num_ineqs); }
list_vect_ibfr *qk_get_default_sols_eqs(void) { return state_object(__func__, &qk_sols_eqs); }
list_vect_ibfr *qk_get_default_sols_eqs_u(void) { return state_object(__func__, &qk_sols_eqs_u); }
list_vect_ibfr *qk_get_default_sols_ineqs(void) { return state_object(__func__, &qk_sols_ineqs); }
smp_bz *qk_get_default_tci_pol(void) { return state_object(__func__, &tci_pol); }
vect_ibfr *qk_get_default_tci_abs(void) { return state_object(__func__, &tci_abs); }
list_vect_ibfr *qk_get_default_tci_ords(void) { return state_object(__func__, &tci_ord); }
vect_ibfr *qk_get_default_tci_abs_r(void) { return state_object(__func__, &tci_abs_r); }
list_vect_ibfr *qk_get_default_tci_ords_r(void) { return state_object(__func__, &tci_ord_r); }
/* Always: the text of every refusal (while a run goes on, of the calling
 * thread's calls). */
char *qk_get_error(void) { return qk_door_text(); }
f32 qk_get_time(void) { return state_value(__func__, qk_last_time); }
i32 qk_get_degrad(void) { return state_value(__func__, qk_deg_rad); }
i32 qk_get_dimquo(void) { return state_value(__func__, qk_dimquo); }
i32 qk_get_iszdim(void) { return state_value(__func__, qk_iszdim); }
i32 qk_get_shape_lemma(void) { return state_value(__func__, qk_shape_lemma); }

ibfr_t *qk_get_todo_interv_u_mpfi(void) { return state_object(__func__, &qk_todo_interv_mpfi); }
rn_bz *qk_get_todo_interv_u_rn_bz(void) { return state_object(__func__, &qk_todo_interv_rn_bz); }

/* ----------------------------------------------------------- parameters */

/* A light setter: the error bracket around one store. */
template <class T>
static void state_set(const char *door, T *slot, T v) {
  // The store happens only when the door admits heaps, and then inside a light bracket.
  if (qk_door_admit(door, QK_DOOR_HEAPS)) qk_door_protect(QK_BRACKET_LIGHT, [&] { *slot = v; });
}

// n below 2 stores 2; n at or above QK_PRECISOL_MAX stores that limit; otherwise n + 1 is stored.
// The asked number is recorded in every case, so when n + 1 is below the limit, get_qk_precisol
// returns n.
void set_qk_precisol(i32 n) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] {
    if (n < 2)
      qk_precisol = 2;
    else
      qk_precisol = n >= QK_PRECISOL_MAX ? QK_PRECISOL_MAX : n + 1;
    qk_precisol_asked = n;
  });
}

i32 get_qk_precisol(void) {
  if (!QK_DOOR(QK_DOOR_READ_HEAPS)) return 0;
  // Below the limit the stored value minus one is the asked number, or 1 for any n below 2; at the
  // limit only qk_precisol_asked still holds it.
  return qk_precisol == QK_PRECISOL_MAX ? qk_precisol_asked : qk_precisol - 1;
}

void set_qk_nbprimes(i32 n) { state_set(__func__, &qk_nb_primes, n); }

void set_qk_max_nb_roots(i32 n) { state_set(__func__, &qk_max_nb_roots, n); }

void unset_qk_max_nb_roots(void) { state_set(__func__, &qk_max_nb_roots, QK_ROOTS_NO_LIMIT); }
i32 get_qk_max_nb_roots(void) { return state_value(__func__, qk_max_nb_roots); }

void set_qk_precision_level(i32 n) { state_set(__func__, &qk_precision_level, n); }

i32 get_qk_precision_level(void) { return state_value(__func__, qk_precision_level); }

void qk_set_sepvar(i32 n) { state_set(__func__, &qk_sepvar, n); }

void qk_set_sepvect(i32 n) { state_set(__func__, &qk_sepvect, n); }

i32 qk_get_sepvar(void) { return state_value(__func__, qk_sepvar); }
i32 qk_get_sepvect(void) { return state_value(__func__, qk_sepvect); }

/* A negative dimension, or one whose entries no heap block holds, is
 * refused and v kept. */
static i32 state_vect_bz_set_dim(vect_bz *v, i32 n) {
  // Too large or negative dimensions are refused before the bracket, and the vector is kept.
  if (!qk_door_fits(n, sizeof(bz_t))) return qk_door_refuse("Invalid dimension : %d", (int)n);
  return qk_door_protect(QK_BRACKET_ALLOC, [&] { vect_bz_init_d(v, (u32)n); });
}

/* Entry i of v, or null (refused) when v has none. */
static bz_t *state_vect_bz_elt(vect_bz *v, i32 i) {
  // A negative i and any i at or beyond dim are refused alike.
  if (i < 0 || (u32)i >= v->dim) {
    qk_door_refuse("No entry %d in the vector", (int)i);
    return NULL;
  }
  return &v->elts[i];
}

/* A command's steps read the vectors the host set before it: refused to
 * every hook, the Groebner engine's among them. */
i32 qk_set_dim_sep_vector(i32 n) {
  return QK_DOOR(QK_DOOR_OBJECTS | QK_DOOR_IDLE) ? state_vect_bz_set_dim(&qk_sep_vector, n) : 0;
}
vect_bz *qk_get_sep_vector(void) { return state_object(__func__, &qk_sep_vector); }
bz_t *qk_get_sep_vector_elt(i32 i) {
  return QK_DOOR(QK_DOOR_READ_OBJECTS) ? state_vect_bz_elt(&qk_sep_vector, i) : NULL;
}
i32 qk_set_dim_constraints_dens(i32 n) {
  return QK_DOOR(QK_DOOR_OBJECTS | QK_DOOR_IDLE) ? state_vect_bz_set_dim(&qk_ineqs_dens, n) : 0;
}
vect_bz *qk_get_constraints_dens(void) { return state_object(__func__, &qk_ineqs_dens); }
bz_t *qk_get_constraints_dens_elt(i32 i) {
  return QK_DOOR(QK_DOOR_READ_OBJECTS) ? state_vect_bz_elt(&qk_ineqs_dens, i) : NULL;
}

// prec is raised to at least 2 and prec_arith to at least 31; nb_pts is stored as given, and
// qk_ridge_plot checks it as k against RIDGES_MAX_K.
void set_tci_params(i32 prec, f64 x_min, f64 x_max, f64 y_min, f64 y_max, i32 nb_pts,
                    i32 prec_arith) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] {
    tci_prec = prec < 2 ? 2 : prec;
    tci_prec_arith = prec_arith < 31 ? 31 : prec_arith;
    tci_x_min = x_min;
    tci_x_max = x_max;
    tci_y_min = y_min;
    tci_y_max = y_max;
    tci_nb_pts = nb_pts;
  });
}

// Any pointer is stored, null included; alg_verb above 0 prints it first.
void set_qk_groebner(void (*f)(void)) {
  if (!QK_DOOR(QK_DOOR_HEAPS)) return;
  qk_door_protect(QK_BRACKET_LIGHT, [&] {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nSet Zmt as Gr\xf6" "bner engine %p\n", (void *)f);
    groebner_DRL_INT = f;
  });
}

void qk_stable(void) { state_set<u32>(__func__, &qk_stable_imp, 1); }
void qk_unstable(void) { state_set<u32>(__func__, &qk_stable_imp, 0); }
void qk3_enable(void) { state_set<u32>(__func__, &qk3_enable_imp, 1); }
void qk3_disable(void) { state_set<u32>(__func__, &qk3_enable_imp, 0); }

i32 qk_export_mark(void) {
  if (!QK_DOOR(QK_DOOR_OBJECTS)) return 0;
  qk_heap *h = qk_default_heap;
  // Refused when the current mark has no successor and the heap already holds QK_NB_MARKS marks.
  if (h->mark->next == NULL && h->nmarks >= QK_NB_MARKS) return qk_door_refuse("Too many scopes");
  return qk_door_protect(QK_BRACKET_LIGHT, [&] { mark_heap(h); });
}

/* The kernel's outer scope is not the host's to close, nor, to the
 * Groebner engine, the scopes of the command that called it. */
i32 qk_export_unmark(void) {
  if (!QK_DOOR(QK_DOOR_OBJECTS)) return 0;
  // Only scopes above the running command's floor are the host's; at or below it the call is
  // refused.
  if (qk_default_heap->depth <= qk_run_now().floor) return qk_door_refuse("No scope of the host to close");
  return qk_door_protect(QK_BRACKET_LIGHT, [&] { unmark_heap(qk_default_heap); });
}

/* Nor are those scopes the host's to collect: what the host made in the
 * outer one lives until the next reset. */
i32 qk_export_collect(void) {
  if (!QK_DOOR(QK_DOOR_OBJECTS)) return 0;
  if (qk_default_heap->depth <= qk_run_now().floor) return qk_door_refuse("No scope of the host to collect");
  return qk_door_protect(QK_BRACKET_LIGHT, [&] { collecte_heap(qk_default_heap); });
}

// Makes qk_grob a root so later collections keep it.
i32 qk_export_preserve_grob(void) {
  if (!QK_DOOR(QK_DOOR_OBJECTS)) return 0;
  return qk_door_protect(QK_BRACKET_LIGHT, [&] { list_smp_bz_set_root(&qk_grob); });
}

/* The record's end y and its far exponent from x (see qk_state.h). */
static void todo_end_set(binrat_t *y, i64 *far, const qk_search_end &x) {
  *far = 0;
  mpz_set(&y->m, x.m);
  y->k = 0;
  if (x.infinite) {
    y->k = QK_RN_INFINITE_K;
  } else if (mpz_sgn(x.m) == 0) {
    /* 0 whatever its exponent */
  } else if (x.e > QK_TODO_FOLD_BITS || x.e <= -(i64)0x80000000) {
    y->k = QK_RN_INFINITE_K;
    *far = x.e;
  } else if (x.e > 0) {
    mpz_mul_2exp(&y->m, &y->m, (mp_bitcnt_t)x.e);
  } else {
    y->k = (u32)-x.e;
  }
}

/* y := the end x, rounded outward (left: down) where MPFR cannot hold it. */
static void todo_view_end(mpfr_ptr y, const qk_search_end &x, bool left) {
  // Rounding the left end down and the right end up keeps the exact end inside the MPFR interval.
  if (x.infinite)
    mpfr_set_inf(y, left ? -1 : 1);
  else
    mpfr_set_z_2exp(y, x.m, (mpfr_exp_t)x.e, left ? MPFR_RNDD : MPFR_RNDU);
}

qk_search_end qk_todo_interv_end(int i) {
  qk_search_end y = qk_search_end_of(i == 0 ? &qk_todo_interv_rn_bz.left : &qk_todo_interv_rn_bz.right);
  if (qk_todo_interv_far_e[i] != 0) {
    y.e = qk_todo_interv_far_e[i];
    y.infinite = false;
  }
  return y;
}

void qk_todo_interv_set(qk_search_end l, qk_search_end r, i64 side) {
  // The precision is the larger of the default and each finite mantissa's bit size, capped at
  // QK_PRECISOL_LIMIT; with a default of 53 and a 100-bit mantissa, 100 bits are used.
  u64 bits = (u64)mpfr_get_default_prec();
  const qk_search_end *ends[2] = {&l, &r};
  for (const qk_search_end *x : ends)
    if (!x->infinite && mpz_sizeinbase(x->m, 2) > bits) bits = mpz_sizeinbase(x->m, 2);
  if (bits > (u64)QK_PRECISOL_LIMIT) bits = (u64)QK_PRECISOL_LIMIT;
  mpfi_init2(&qk_todo_interv_mpfi, (mpfr_prec_t)bits);
  todo_view_end(&qk_todo_interv_mpfi.left, l, true);
  todo_view_end(&qk_todo_interv_mpfi.right, r, false);
  rn_bz_init(&qk_todo_interv_rn_bz);
  todo_end_set(&qk_todo_interv_rn_bz.left, &qk_todo_interv_far_e[0], l);
  todo_end_set(&qk_todo_interv_rn_bz.right, &qk_todo_interv_far_e[1], r);
  qk_todo_interv_rn_bz.side = side;
}

void qk_import_todo_interv_u_rn_bz(const bz_t *a, i32 ea, const bz_t *b, i32 eb) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, a, b)) return;
  // The host gives each end as a mantissa and an exponent that is negated here;
  // QK_IMPORT_INFINITE_EXP marks an infinite end. When qk_search_interval_fits rejects the pair,
  // nothing is stored.
  const qk_search_end l{a, -(i64)ea, ea == QK_IMPORT_INFINITE_EXP}, r{b, -(i64)eb, eb == QK_IMPORT_INFINITE_EXP};
  qk_door_protect(QK_BRACKET_ALLOC, [&] {
    if (qk_search_interval_fits(l, r)) qk_todo_interv_set(l, r, 2);
  });
}

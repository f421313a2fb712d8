/* The prepare and compute steps of the command table. */
#include "qk_commands.h"

#include <stdio.h>
#include <string.h>

#include "../algebra/pp.h"
#include "../zerodim/gb_check.h"
#include "../zerodim/rur_mm.h"
#include "../zerodim/zd_driver.h"
#include "qk_door.h"
#include "qk_host.h"
#include "qk_isole.h"
#include "qk_state.h"
#include "qk_zd_host.h"

const char *qk_current_command = NULL;

/* ------------------------------------------------------------- prepare */

/* A driver call on the solver state laid over the host globals. */
template <class F>
static void with_zd_state(F step) {
  qk_zd_state zd;
  qk_zd_from_host(&zd);
  step(&zd);
  qk_zd_to_host(&zd);
}

void qk_prepare_u(void) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nprepare up");
  with_zd_state([](qk_zd_state *s) { qk_internal_prepare_pol_u(s, &qk_pol_sf_u, &qk_pol_u); });
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nprepare ineqs up");
  qk_internal_prepare_ineqs_u(&qk_ineqs_u);
}

void qk_prepare_ru(void) {
  with_zd_state([](qk_zd_state *s) { qk_internal_prepare_pol_u(s, &qk_pol_sf_u, &qk_rur_ext); });
}

/* The prepared system, its constraints, their denominators and the ring
 * are all that survives the step. */
static void keep_prepared_system(void) {
  pp_ring_set_root(&default_pp_ring);
  list_smp_bz_set_root(&qk_grob);
  list_smp_bz_set_root(&qk_ineqs_m);
  vect_bz_set_root(&qk_ineqs_dens);
}

/* A system needs variables to be a system of (a ring set since the
 * start, or since a reset for the data-file reader). */
static int ring_is_set(void) {
  return default_pp_ring.nvars > 0 || qk_run_refuse("The ring has no variables");
}

void qk_prepare_m(void) {
  if (!ring_is_set()) return;
  qk_internal_prepare_sys(&qk_grob);
  qk_internal_prepare_ineqs(&qk_ineqs_dens, &qk_ineqs_m, &qk_grob);
  keep_prepared_system();
  collecte_heap(qk_default_heap);
}

void qk_prepare_m2(void) { qk_prepare_m(); }

void qk_prepare_r(void) {
  qk_internal_prepare_r(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs);
}

void qk_prepare_rr(void) {
  if (!ring_is_set()) return;
  if (qk_rr.head == NULL) {
    qk_run_refuse("RR input: empty");
    return;
  }
  /* an RR of another shape would be read as a different system */
  const char *bad = rr_shape_error(&qk_rr);
  if (bad != NULL) {
    with_zd_state([bad](qk_zd_state *s) { s->error = bad; });
    return;
  }
  qk_internal_prepare_rr(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, &qk_rr);
}
void qk_prepare_c(void) {}

void qk_prepare_curve_sys(void) {
  for (list_smp_bz_node *n = qk_grob.head; n != NULL; n = n->next) {
    sp_pp_bz_dmerge(n->elt);
    sp_pp_bz_normalize(n->elt);
  }
  list_smp_bz *sorted_only[] = {&qk_ineqs_m, &qk_restrict_m, &qk_saturate_m};
  for (list_smp_bz *L : sorted_only)
    for (list_smp_bz_node *n = L->head; n != NULL; n = n->next) sp_pp_bz_dmerge(n->elt);
  pp_ring_set_root(&default_pp_ring);
  list_smp_bz_set_root(&qk_grob);
  for (list_smp_bz *L : sorted_only) list_smp_bz_set_root(L);
  collecte_heap(qk_default_heap);
}

/* ------------------------------------------------------------- compute */

/* The precision the compute steps isolate with: one above the stored one. */
static i32 isole_prec(void) { return qk_precisol + 1; }

/* A stored precision above the limit is refused before any work. */
static bool precision_fits(void) { return qk_run_precision_fits(get_qk_precisol()); }

/* Constraints fold only into a DRL ring: on another they are refused
 * before any work, the basis not yet checked. */
static bool constraints_fold(void) {
  return qk_constraints_foldable(qk_ineqs_m.count) || qk_run_refuse(QK_CONSTRAINTS_NEED_DRL);
}

/* The univariate driver with the solver state's inputs. */
static void isole_u(i32 Pc_is_P, i32 in01, rn_bz *I, i32 refine) {
  if (!precision_fits()) return;
  i32 P = isole_prec();
  test_qk_isole_u_new(&qk_sols_u, &qk_pol_sf_u, &qk_ineqs_u, P, Pc_is_P ? P : 0, in01, I,
                      qk_precision_level, refine, qk_max_nb_roots);
}

/* The search interval cut to the roots of F (a polynomial with the
 * roots of the one searched), in the run's scope, or null (the run
 * refused) when its left end lies above its right one: such an interval
 * holds nothing to isolate. Every road of a command, the engine's among
 * them, searches this one: the answer is that of the interval cut to
 * the roots, at a cost that does not follow the ends' exponents. */
static rn_bz *search_interval(sup_bz *F) {
  const qk_search_end l = qk_todo_interv_end(0), r = qk_todo_interv_end(1);
  if (!l.infinite && !r.infinite && bz_cmp_2exp(l.m, l.e, r.m, r.e) > 0) {
    qk_run_refuse("Reversed search interval");
    return NULL;
  }
  rn_bz *J = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
  sup_bz_search_clip(J, F, l, r, qk_todo_interv_rn_bz.side);
  return J;
}

/* x := the end e exactly, unless x already lies on e's side of it
 * (up: at or above it). */
static void box_end_past(mpfr_ptr x, const binrat_t *e, bool up) {
  if (e->k == QK_RN_INFINITE_K || mpfr_nan_p(x)) return;
  const size_t bits = mpz_sizeinbase(&e->m, 2);
  mpfr_t y;
  mpfr_init2(y, (mpfr_prec_t)(bits < 2 ? 2 : bits));
  mpfr_set_z_2exp(y, &e->m, -(mpfr_exp_t)e->k, MPFR_RNDN);
  if (up ? mpfr_less_p(x, y) : mpfr_greater_p(x, y)) {
    mpfr_set_prec(x, mpfr_get_prec(y));
    mpfr_set(x, y, MPFR_RNDN);
  }
  mpfr_clear(y);
}

/* Each box of L (its first entry) within I: the searches cut a record at
 * an end of I rounded outward to the record's bits, so that the work
 * after them does not carry the end's long mantissa; the box takes the
 * end itself where it reaches past it, and still holds its root. */
static void boxes_inside(list_vect_ibfr *L, const rn_bz *I) {
  for (list_vect_ibfr_node *n = L->head; n != NULL; n = n->next) {
    if (n->elt->dim == 0) continue;
    ibfr_t *B = &n->elt->elts[0];
    box_end_past(&B->left, &I->left, true);
    box_end_past(&B->right, &I->right, false);
  }
}

void qk_compute_isole_u(void) { isole_u(1, 0, NULL, 0); }

/* A univariate search: its boxes of the roots, both lists, inside I. */
static void isole_u_interv(rn_bz *I, i32 refine) {
  isole_u(1, 0, I, refine);
  boxes_inside(&qk_sols_eqs_u, I);
  boxes_inside(&qk_sols_eqs, I);
}

void qk_compute_isole_u_interv(void) {
  if (rn_bz *I = search_interval(&qk_pol_sf_u)) isole_u_interv(I, 0);
}

void qk_compute_refine_u_interv(void) {
  if (rn_bz *I = search_interval(&qk_pol_sf_u)) isole_u_interv(I, 1);
}
void qk_compute_isole_u_01(void) { isole_u(1, 1, NULL, 0); }
void qk_compute_isole_u_01_s(void) { isole_u(0, 1, NULL, 0); }
void qk_compute_isole_u_s(void) { isole_u(0, 0, NULL, 0); }

static void compute_g_banner(void) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nCompute Isole %d\n", qk_precisol);
}

void qk_compute_isole_r_01(void) {
  if (!precision_fits()) return;
  test_qk_isole_r_01(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, isole_prec(),
                     qk_precision_level, qk_max_nb_roots);
}

void qk_compute_isole_r_01_s(void) {
  if (!precision_fits()) return;
  test_qk_isole_r_01_s(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, isole_prec(),
                       qk_precision_level, qk_max_nb_roots);
}

void qk_compute_isole_r_s(void) {
  if (!precision_fits()) return;
  test_qk_isole_r_s(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, isole_prec(), NULL,
                    qk_precision_level, qk_max_nb_roots);
}

/* The RUR driver with the solver state's RUR. */
static void isole_r(rn_bz *I, i32 refine) {
  if (!precision_fits()) return;
  test_qk_isole_r(&qk_rur_ext, &qk_rur_den, &qk_rur_num_vars, &qk_rur_num_ineqs, isole_prec(), I,
                  qk_precision_level, refine, qk_max_nb_roots);
}

void qk_compute_isole_r(void) { isole_r(NULL, 0); }
/* A RUR search: its boxes of T inside I; a coordinate's box holds its
 * value. */
static void isole_r_interv(rn_bz *I, i32 refine) {
  isole_r(I, refine);
  boxes_inside(&qk_sols_eqs_u, I);
}

void qk_compute_isole_r_interv(void) {
  if (rn_bz *I = search_interval(&qk_rur_ext)) isole_r_interv(I, 0);
}

void qk_compute_refine_r_interv(void) {
  if (rn_bz *I = search_interval(&qk_rur_ext)) isole_r_interv(I, 1);
}

void qk_compute_isole_g(void) {
  if (!precision_fits() || !constraints_fold()) return;
  compute_g_banner();
  test_qk_isole_g(&qk_grob, &qk_ineqs_m, isole_prec(), &qk_ineqs_dens, qk_precision_level, qk_max_nb_roots);
}

void qk_compute_isole_g_01(void) {
  if (!precision_fits() || !constraints_fold()) return;
  compute_g_banner();
  test_qk_isole_g_01(&qk_grob, &qk_ineqs_m, isole_prec(), &qk_ineqs_dens, qk_precision_level,
                     qk_max_nb_roots);
}

void qk_compute_isole_g_01_s(void) {
  if (!precision_fits() || !constraints_fold()) return;
  compute_g_banner();
  test_qk_isole_g_01_s(&qk_grob, &qk_ineqs_m, isole_prec(), &qk_ineqs_dens, qk_precision_level,
                       qk_max_nb_roots);
}

static i32 groebner_of_system(void);

void qk_compute_isole_s(void) {
  if (!precision_fits()) return;
  fputs("\n GB : ", stderr);
  list_smp_bz_out(&qk_grob, QK_STDERR);
  if (!groebner_of_system()) return;
  qk_compute_isole_g();
}

static void predict_g(void) {
  with_zd_state([](qk_zd_state *s) { qk_predict_g(s, &qk_grob, &qk_ineqs_m, &qk_ineqs_dens); });
}

static void rur_g(void) {
  with_zd_state([](qk_zd_state *s) { qk_rur_g(s, &qk_grob, &qk_ineqs_m, &qk_ineqs_dens); });
}

void qk_compute_predict_g(void) {
  compute_g_banner();
  if (constraints_fold()) predict_g();
}

void qk_compute_predict_s(void) {
  compute_g_banner();
  if (groebner_of_system()) predict_g();
}

void qk_compute_rur_g(void) {
  compute_g_banner();
  if (constraints_fold()) rur_g();
}

void qk_compute_rur_s(void) {
  compute_g_banner();
  if (groebner_of_system()) rur_g();
}

void qk_charpol_g(void) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n CharPol\n");
  /* no equation: the whole space, as the other G commands find */
  if (qk_grob.head == NULL) {
    qk_run_refuse("Infinite number of complex solutions");
    return;
  }
  qk_charpol_var(&qk_pol_u, &qk_grob);
}


/* The engine's basis, prepared in place of the system; its check. */
static i32 groebner_basis_of_system(void) {
  /* The system as given, out of the engine's reach: its scope below may
   * be collected by the engine. */
  list_smp_bz given;
  list_smp_bz_init_c(&given, &qk_grob);
  mark_heap(qk_default_heap);
  if (alg_verb > 0)
    QK_OUTFILE(QK_STDERR, "\n Compute a Gr\xf6" "bner basis %p\n", (void *)groebner_DRL_INT);
  /* the engine imports its basis: the doors let it write. It alone of
   * the host's functions runs with the kernel's GMP functions in force
   * (not through qk_host_call): its basis is the kernel's, on the default
   * heap. */
  const qk_run_state before = qk_run_enter(QK_RUN_ENGINE);
  groebner_DRL_INT();
  qk_run_leave(before);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n End of the computation\n");
  qk_internal_prepare_sys(&qk_grob);
  /* a basis of another ideal would be solved as if it were the system's:
   * refused, it leaves the system in place for the next command */
  const i32 basis = modp_basis_of_bz(&qk_grob, &given);
  if (basis != QK_BASIS_OF) qk_grob = given;
  qk_internal_prepare_ineqs(&qk_ineqs_dens, &qk_ineqs_m, &qk_grob);
  /* the prepared system, and whatever else of the kernel's objects the
   * engine wrote in the scope (the rings, the inputs, the search
   * interval) */
  qk_life_root();
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return basis;
}

/* The engine's basis and its check, under the run in force. */
static i32 groebner_of_system(void) {
  if (groebner_DRL_INT == NULL) {
    strcpy(qk_error, "Zmt as not been activated");
    return 0;
  }
  /* the basis would be computed for constraints that cannot be folded */
  if (!constraints_fold()) return 0;
  /* -1: the engine, or what it called, failed */
  switch (qk_door_protect(QK_BRACKET_ALLOC, -1, groebner_basis_of_system)) {
    case -1:
      return 0;
    case QK_BASIS_NOT_GROEBNER:
      strcpy(qk_error, "The Groebner engine returned no reduced Groebner basis");
      return 0;
    case QK_BASIS_OTHER_IDEAL:
      strcpy(qk_error, "The Groebner engine returned a basis of another ideal");
      return 0;
  }
  return 1;
}

/* From the host, a run of its own: the engine's hooks are a command's. */
i32 compute_groebner_drl_int(void) {
  if (!QK_DOOR(QK_DOOR_OBJECTS | QK_DOOR_IDLE)) return 0;
  const qk_run_state before = qk_run_enter(QK_RUN_COMMAND);
  const i32 done = groebner_of_system();
  qk_run_leave(before);
  return done;
}

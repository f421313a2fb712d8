/* The steps of the command table: each reads and writes the solver
 * state; none takes an argument or returns a result. */
#ifndef QK_COMMANDS_H
#define QK_COMMANDS_H

#include "../runtime/qk_types.h"

QK_BEGIN_DECLS

/* Name of the command the run loop is running (null between runs). */
extern const char *qk_current_command;

void qk_prepare_u(void);
void qk_prepare_ru(void);
void qk_prepare_m(void);
void qk_prepare_m2(void);
void qk_prepare_r(void);
void qk_prepare_rr(void);
void qk_prepare_c(void);
void qk_prepare_curve_sys(void);

void qk_compute_isole_u(void);
void qk_compute_isole_u_interv(void);
void qk_compute_refine_u_interv(void);
void qk_compute_isole_u_01(void);
void qk_compute_isole_u_01_s(void);
void qk_compute_isole_u_s(void);
void qk_compute_isole_r_01(void);
void qk_compute_isole_r_01_s(void);
void qk_compute_isole_r_s(void);
void qk_compute_isole_r(void);
void qk_compute_isole_r_interv(void);
void qk_compute_refine_r_interv(void);
void qk_compute_isole_s(void);
void qk_compute_isole_g(void);
void qk_compute_isole_g_01(void);
void qk_compute_isole_g_01_s(void);
void qk_compute_predict_g(void);
void qk_compute_predict_s(void);
void qk_compute_rur_g(void);
void qk_compute_rur_s(void);
void qk_charpol_g(void);
void qk_test_g(void);
void qk_compute_tci(void);
void qk_ridge_plot(void);
void qk_curve_rurs(void);

/* Runs the installed Groebner engine on qk_grob and prepares its result:
 * 1; 0 with "Zmt as not been activated" when none is installed, and 0
 * with "The Groebner engine returned no reduced Groebner basis" or "The
 * Groebner engine returned a basis of another ideal" (a polynomial of the
 * system does not reduce to 0 modulo it; an empty basis is one) when its
 * result fails the test modulo a prime. */
i32 compute_groebner_drl_int(void);

QK_END_DECLS

#endif

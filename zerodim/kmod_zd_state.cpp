/* The solver state's defaults and roots (zd_state.h). */
#include "zd_state.h"

// Starts with no prediction: dimensions and separating choices at -1, error text "OK", and the
// vector and RUR lists empty.
void qk_zd_state_init(qk_zd_state *s) {
  s->iszdim = 0;
  s->dimquo = -1;
  s->deg_rad = -1;
  s->sepvar = -1;
  s->sepvect = -1;
  s->shape_lemma = 0;
  vect_bz_init(&s->sep_vector);
  s->nb_primes = 0;
  s->error = "OK";
  list_mon_upp_bz_init(&s->rur_ext);
  list_mon_upp_bz_init(&s->rur_den);
  list_sup_bz_init(&s->rur_num_ineqs);
  list_sup_bz_init(&s->rur_num_vars);
}

// Roots the separating vector and the four RUR lists so that they survive a zd_close.
void qk_zd_state_set_root(qk_zd_state *s) {
  vect_bz_set_root(&s->sep_vector);
  list_mon_upp_bz_set_root(&s->rur_ext);
  list_mon_upp_bz_set_root(&s->rur_den);
  list_sup_bz_set_root(&s->rur_num_ineqs);
  list_sup_bz_set_root(&s->rur_num_vars);
}

/* What the zero-dimensional solver hands between its steps: the figures
 * of the modular prediction, the RUR lists and the error text. The host
 * interface owns the global copy; the algorithms take its address.
 *
 * error is "OK" or one of the texts the solver promises ("No complex
 * solution", ...): a static string, never written through. */
#ifndef QK_ZD_STATE_H
#define QK_ZD_STATE_H

#include "../algebra/qk_vect.h"
#include "../polynomials/qk_sp.h"

typedef struct {
  i32 iszdim;        /* 1 zero-dimensional with a solution */
  i32 dimquo;        /* D; 0 no solution, 1 (a marker) not zero-dimensional */
  i32 deg_rad;       /* distinct roots of a random form's minimal polynomial */
  i32 sepvar;        /* separating variable (extended ring index) or -1 */
  i32 sepvect;       /* k of the separating form or -1 */
  i32 shape_lemma;   /* 1 when the separating element generates the algebra */
  vect_bz sep_vector; /* the separating form over the extended ring */
  u32 nb_primes;     /* primes per multi-modular pass, 0 automatic */
  const char *error;
  /* RUR lists: at a root t of ext, value = numerator(t) / den(t) */
  sup_bz rur_ext;
  sup_bz rur_den;
  list_sup_bz rur_num_ineqs;
  list_sup_bz rur_num_vars;
} qk_zd_state;

extern "C" {
/* The defaults of a reset: -1 for the indices and dimensions, empty
 * objects, "OK". Nothing is released. */
void qk_zd_state_init(qk_zd_state *s);
/* Registers every heap object of s for the next collection. */
void qk_zd_state_set_root(qk_zd_state *s);
}

#endif

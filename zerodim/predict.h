/* Modular prediction: on the reduced DRL basis of the extended ring
 * (m constraint variables first), modulo word primes, whether the
 * ideal is zero-dimensional, the dimensions of the quotient and of its
 * radical, a separating variable or form (sep_elt.h) and whether the
 * shape lemma holds. */
#ifndef QK_PREDICT_H
#define QK_PREDICT_H

#include "zd_state.h"

/* Last k tried for a separating form. */
#define QK_SEPVECT_LIMIT 9999

/* The error text for a caller's form that does not separate. */
#define QK_SEP_VECTOR_NOT_SEPARATING "Separating vector does not separate the solutions"

extern "C" {
/* The prediction on the folded basis G with m constraint variables,
 * modulo the first prime and confirmed modulo primes of G's walk
 * (modp_record.h): an unlucky first prime is passed over. */
void qk_internal_predict_g(qk_zd_state *s, list_smp_bz *G, u32 m);
/* The same with the walk seeded with seed in place of G's digest. */
void qk_internal_predict_g_seeded(qk_zd_state *s, list_smp_bz *G, u32 m, u64 seed);
/* Zero-dimension test, radical dimension and shape lemma only, the
 * separating form being the caller's (sep fields untouched). */
void qk_internal_predict_g_forced(qk_zd_state *s, list_smp_bz *G, u32 m);
}

#endif

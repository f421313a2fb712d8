/* Binary rationals from doubles. */
#include "binrat_d.h"

#include <math.h>

#include "../runtime/qkgc.h"

void qk_tci_binrat::simplify_binrat(binrat_t *q) {
  while (q->k > 0 && mpz_even_p(&q->m)) {
    mpz_fdiv_q_2exp(&q->m, &q->m, 1);
    q->k--;
  }
}

binrat_t *binrat_create_d(f64 d) {
  int e = 0;
  f64 m = frexp(d, &e);
  binrat_t *q = (binrat_t *)qk_alloc(sizeof(binrat_t), qk_default_heap);
  binrat_init(q);
  /* |m| < 1, so m * 2^30 fits a long and the truncation is exact */
  long N = (long)ldexp(m, 30);
  if (N > 0) N++;
  if (N < 0) N--;
  mpz_set_si(&q->m, N);
  if (N == 0) {
    q->k = 0;
  } else if (e - 30 >= 1) {
    mpz_mul_2exp(&q->m, &q->m, (mp_bitcnt_t)(e - 30));
    q->k = 0;
  } else {
    q->k = (u32)(30 - e);
  }
  qk_tci_binrat::simplify_binrat(q);
  return q;
}

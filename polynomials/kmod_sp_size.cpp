/*
 * Measures integer polynomials by their terms: the highest degree (-1 when there are none), the
 * largest coefficient size in bits, and whether a high-degree polynomial has few terms.
 */
#include "sp_size.h"

#include <gmp.h>

namespace {

template <class Poly>
u64 max_bits(const Poly *P) {
  u64 b = 0;
  for (auto *t = P->head; t != nullptr; t = t->next) {
    u64 n = mpz_sizeinbase(&t->elt->coef, 2);
    if (n > b) b = n;
  }
  return b;
}

}  // namespace

i64 sup_bz_degree(const sup_bz *S) {
  i64 d = -1;
  for (list_mon_upp_bz_node *t = S->head; t != nullptr; t = t->next)
    if ((i64)t->elt->deg > d) d = (i64)t->elt->deg;
  return d;
}

u64 sup_bz_max_bits(const sup_bz *S) { return max_bits(S); }
u64 maxcoeff_in_smp_bz(const smp_bz *P) { return max_bits(P); }

int sup_bz_sparse_high(const sup_bz *S) {
  if (S->head == nullptr) return 0;
  const u64 d = S->head->elt->deg;
  // The head is read as the degree: degree 2047 with 512 terms qualifies, and degree 1023 never
  // does.
  return d >= 1024 && 4 * (u64)S->count <= d + 1;
}

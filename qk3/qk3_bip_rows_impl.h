/* Row-wise operations written once for the bivariate records modulo p and
 * over Z. Bip has coeffs (rows indexed by the power of X), degree and
 * alloc; Ops gives the row type's set, add, sub, neg and print, and the
 * source name of the assertions. */
#ifndef QK3_BIP_ROWS_IMPL_H
#define QK3_BIP_ROWS_IMPL_H

#include "qk3_runtime.h"

template <class Ops, class Bip, class Row>
void qk3_bip_rows_set_coeff(Bip *P, i32 i, const Row *q) {
  QK3_ASSERT(Ops::source, i < P->alloc);
  Ops::set(&P->coeffs[i], q);
  if (i > P->degree && q->degree >= 0) P->degree = i;
}

template <class Ops, class Bip>
void qk3_bip_rows_set(Bip *P, const Bip *Q) {
  QK3_ASSERT(Ops::source, P->alloc > Q->degree);
  for (i32 i = 0; i <= Q->degree; i++) Ops::set(&P->coeffs[i], &Q->coeffs[i]);
  P->degree = Q->degree;
}

/* Copied from the top down, so that P may be Q. */
template <class Ops, class Bip>
void qk3_bip_rows_left_shift(Bip *P, const Bip *Q, i32 k) {
  QK3_ASSERT(Ops::source, P->alloc > Q->degree + k);
  for (i32 i = Q->degree; i >= 0; i--) Ops::set(&P->coeffs[i + k], &Q->coeffs[i]);
  for (i32 i = 0; i < k; i++) P->coeffs[i].degree = -1;
  P->degree = Q->degree < 0 ? -1 : Q->degree + k;
}

/* P = A + B or A - B; the degree is the highest nonzero row. */
template <class Ops, class Bip>
void qk3_bip_rows_add_sub(Bip *P, const Bip *A, const Bip *B, int sub) {
  i32 dmax = A->degree > B->degree ? A->degree : B->degree;
  QK3_ASSERT(Ops::source, P->alloc > dmax);
  P->degree = -1;
  for (i32 i = 0; i <= dmax; i++) {
    auto *r = &P->coeffs[i];
    if (i <= A->degree && i <= B->degree) {
      if (sub)
        Ops::sub(r, &A->coeffs[i], &B->coeffs[i]);
      else
        Ops::add(r, &A->coeffs[i], &B->coeffs[i]);
    } else if (i <= A->degree) {
      Ops::set(r, &A->coeffs[i]);
    } else if (sub) {
      Ops::neg(r, &B->coeffs[i]);
    } else {
      Ops::set(r, &B->coeffs[i]);
    }
    if (r->degree >= 0) P->degree = i;
  }
}

/* Each nonzero row i, from 0 upward: "+" for i > 0, the row in
 * parentheses, then "*x" or "*x^i". */
template <class Ops, class Bip>
void qk3_bip_rows_out(const Bip *P, const char *x, const char *y) {
  for (i32 i = 0; i <= P->degree; i++) {
    if (P->coeffs[i].degree < 0) continue;
    if (i > 0) QK3_OUT("+");
    QK3_OUT("(");
    Ops::out(&P->coeffs[i], y);
    QK3_OUT(")");
    if (i == 1)
      QK3_OUT("*%s", x);
    else if (i > 1)
      QK3_OUT("*%s^%d", x, i);
  }
}

#endif

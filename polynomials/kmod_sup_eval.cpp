/* Evaluation, derivative and monic form of sparse univariate
 * polynomials. */
#include "sup_eval.h"

#include <gmp.h>
#include <mpfi.h>
#include <mpfi_io.h>
#include <stdio.h>

#include "../runtime/qkfail.h"
#include "conv.h"

// Horner over the terms in decreasing degree, multiplying by x once per degree step: for 2x^3 + 1
// it forms ((2x)x)x and then adds 1, with no product after the constant.
void eval_sup_ibfr(ibfr_t *v, const sup_ibfr *S, const ibfr_t *x) {
  mpfi_init(v);
  const list_mon_upp_ibfr_node *t = S->head;
  if (t == nullptr) {
    mpfi_set_ui(v, 0);
    return;
  }
  u32 d = t->elt->deg;
  mpfi_set(v, &t->elt->coef);
  if (d > 0) mpfi_mul(v, v, x);
  t = t->next;
  for (u32 k = d; k >= 1; k--) {
    if (t != nullptr && t->elt->deg == k - 1) {
      mpfi_add(v, v, &t->elt->coef);
      t = t->next;
    }
    if (k != 1) mpfi_mul(v, v, x);
  }
}

void diff_sup_ibfr(sup_ibfr *D, sup_ibfr *S) {
  list_mon_upp_ibfr_init(D);
  for (list_mon_upp_ibfr_node *t = S->head; t != nullptr; t = t->next) {
    // Constants drop out; every other term becomes deg·c at degree deg - 1.
    if (t->elt->deg == 0) continue;
    mon_upp_ibfr *m = (mon_upp_ibfr *)qk_alloc(sizeof(mon_upp_ibfr), qk_default_heap);
    mon_upp_ibfr_init(m);
    mpfi_mul_ui(&m->coef, &t->elt->coef, t->elt->deg);
    m->deg = t->elt->deg - 1;
    list_mon_upp_ibfr_append(D, m);
  }
}

void normalize_sup_ibfr(sup_ibfr *S) { sp_upp_ibfr_normalize(S); }

void eval_sup_binrat(ibfr_t *v, const sup_bz *S, const binrat_t *b) {
  binrat_t r;
  binrat_init(&r);
  const list_mon_upp_bz_node *t = S->head;
  if (t != nullptr) {
    /* 2^(k d) S(m/2^k) = sum c_i m^i 2^(k (d - i)), by Horner over the
     * terms; a gap of g degrees multiplies by m^g */
    const u64 d = t->elt->deg, k = b->k;
    // The result's exponent k·d must fit the u32 field r.k.
    if (k * d > 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
    bz_t mg, c;
    mpz_init(&mg);
    mpz_init(&c);
    mpz_set(&r.m, &t->elt->coef);
    // For x^2 + 3 at 1/2 (m = 1, k = 1): r.m = 1, then 1 + 3·2^2 = 13 and r.k = 2, giving 13/4.
    u64 g = d;
    for (t = t->next; t != nullptr; t = t->next) {
      u64 e = t->elt->deg;
      mpz_pow_ui(&mg, &b->m, g - e);
      mpz_mul(&r.m, &r.m, &mg);
      mpz_mul_2exp(&c, &t->elt->coef, k * (d - e));
      mpz_add(&r.m, &r.m, &c);
      g = e;
    }
    mpz_pow_ui(&mg, &b->m, g);
    mpz_mul(&r.m, &r.m, &mg);
    r.k = (u32)(k * d);
  }
  binrat_2_ibfr(v, &r);
}

void eval_exact(void *unused1, void *unused2, const sup_bz *S, const rn_bz *r) {
  (void)unused1;
  (void)unused2;
  ibfr_t v;
  // Prints the enclosures of S at both ends of r to stderr.
  fprintf(stderr, "\n eval left \n");
  eval_sup_binrat(&v, S, &r->left);
  ibfr_out(&v, stderr);
  fprintf(stderr, "\n eval right \n");
  eval_sup_binrat(&v, S, &r->right);
  ibfr_out(&v, stderr);
}

/* Square-free part of a dense integer polynomial. */
#include "dup_sfp.h"

#include "mmgcd.h"
#include "sp_conv.h"

void dup_bz_dsfp(dup_bz *P) {
  if (P->dim == 0) return;
  // The content goes first, so the gcd with the derivative holds only repeated factors.
  dup_bz_dsimpcontent(P);
  sup_bz S, dS, G;
  dup_bz_2_sup_bz(&S, P);
  diff_sup_bz(&dS, &S);
  list_mon_upp_bz_init(&G);
  gcdu_bz_mm(&G, &S, &dS);
  // A missing or constant gcd leaves P already square-free.
  if (G.head == nullptr || G.head->elt->deg == 0) return;
  sp_upp_bz_remove_content(&G);
  sup_bz Q;
  list_mon_upp_bz_init(&Q);
  exactquo_bz_mm(&Q, &S, &G);
  sup_bz_2_dup_bz(P, &Q);
}

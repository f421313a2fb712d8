/* A digest of an integer basis (sp_digest.h). */
#include "sp_digest.h"

#include "../runtime/qkprime.h"

/* The digest's start: any fixed word. */
static const u64 DIGEST_SEED = 0x6469676573742d67ull;

u64 list_smp_bz_digest(const list_smp_bz *G) {
  u64 h = DIGEST_SEED;
  const u32 n = default_pp_ring.nvars;
  qk_digest_u64(&h, n);
  for (const list_smp_bz_node *g = G->head; g != nullptr; g = g->next) {
    qk_digest_u64(&h, g->elt->count);
    for (const list_mon_pp_bz_node *t = g->elt->head; t != nullptr; t = t->next) {
      qk_digest_mpz(&h, &t->elt->coef);
      for (u32 k = 0; k < n; k++) qk_digest_u64(&h, pp_getdeg(&t->elt->deg, k));
    }
  }
  return h;
}

/* Quotient records of an integer basis modulo word primes (modp_record.h). */
#include "modp_record.h"

#include "../polynomials/sp_conv.h"
#include "../runtime/qkprime.h"
#include "mm_lift.h"

/* Appends to L the monic images of G's polynomials, each converted by
 * conv into a new polynomial on the default heap. */
template <class LW, class W>
static void monic_images_into(LW *L, const list_smp_bz *G, void (*conv)(W *, const smp_bz *),
                              void (*normalize)(W *), void (*append)(LW *, W *)) {
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next) {
    W *q = (W *)qk_alloc(sizeof(W), qk_default_heap);
    conv(q, n->elt);
    normalize(q);
    append(L, q);
  }
}

/* The monic images of G modulo _lzp_prime, or null when the prime
 * divides a leading coefficient (the image would lose its leading term). */
static list_smp_lzp *monic_images(list_smp_bz *G) {
  const u32 p = _lzp_prime;
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next)
    if (n->elt->head != nullptr && bz_mod(&n->elt->head->elt->coef, p) == 0) return nullptr;
  list_smp_lzp *g = (list_smp_lzp *)qk_alloc(sizeof(list_smp_lzp), qk_default_heap);
  list_smp_lzp_init(g);
  monic_images_into(g, G, smp_bz2smp_lzp, sp_pp_lzp_normalize, list_smp_lzp_append);
  return g;
}

i32 modp_st_initcompute_gr_bz(list_smp_bz *G, st_lzp *st) {
  list_smp_lzp *g = monic_images(G);
  if (g == nullptr) return 0;
  st_pp_lzp_init_gr(st, g);
  return 1;
}

i32 modp_st_init_gr_bz(list_smp_bz *G, st_lzp *st) {
  list_smp_lzp *g = monic_images(G);
  if (g == nullptr) return 0;
  st_pp_lzp_linkborder(st, g);
  st_pp_lzp_prepare_border(st);
  return 1;
}

void modp_st_record_bz(list_smp_bz *G, st_lzp *st) {
  if (modp_st_initcompute_gr_bz(G, st)) return;
  for (u32 i = 0; i < QK_PRIMES32_NB; i++) {
    if (tab_primes32[i] == _lzp_prime) continue;
    _lzp_prime = tab_primes32[i];
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Bad prime, prediction modulo %u\n", _lzp_prime);
    if (modp_st_initcompute_gr_bz(G, st)) return;
  }
  qk_st_fail(QK_FAIL_FATAL, "prediction: no prime divides none of the leading coefficients");
}

void modp_st_initcompute_gr_mlzp(list_smp_bz *G, st_mlzp *st) {
  list_smp_mlzp *g = (list_smp_mlzp *)qk_alloc(sizeof(list_smp_mlzp), qk_default_heap);
  list_smp_mlzp_init(g);
  monic_images_into(g, G, smp_bz2smp_mlzp, sp_pp_mlzp_normalize, list_smp_mlzp_append);
  st_pp_mlzp_linkborder(st, g);
  st_pp_mlzp_prepare_border(st);
}

void modp_walk_init(modp_walk *w, u64 seed) {
  w->draw = seed;
  w->taken[0] = _lzp_prime;
  w->count = 1;
}

u32 modp_walk_record_bz(modp_walk *w, list_smp_bz *G, st_lzp *st) {
  if (w->count == QK_WALK_PRIMES) qk_st_fail(QK_FAIL_FATAL, "prediction: no two primes agree on the figures");
  const qk_verbosity verb = qk_verbosity_mute(0);
  for (;;) {
    _lzp_prime = qk_draw_prime31_unaimed(&w->draw, QK_DRAWN_PRIMES_END, w->taken, w->count);
    /* a prime dividing a leading coefficient is passed over untaken:
     * the draws are independent, it may come again */
    if (modp_st_initcompute_gr_bz(G, st)) break;
  }
  qk_verbosity_set(verb);
  w->taken[w->count++] = _lzp_prime;
  return _lzp_prime;
}

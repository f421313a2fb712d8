/* Modular prediction (predict.h). */
#include "predict.h"

#include "../polynomials/sp_digest.h"
#include "gb_check.h"
#include "modp_record.h"
#include "sep_elt.h"

/* The primes a prediction reads G modulo: the first prime, and the walk
 * of primes drawn from a seed (the input's digest), which the input
 * cannot aim at. */
struct predict_primes {
  st_lzp first;      /* G's record modulo the first prime */
  modp_walk walk;    /* the walk, its first prime taken */
  st_lzp walk_first; /* G's record modulo the walk's first prime */
};

/* Steps shared by both predictions: the record modulo the first prime,
 * the basis test modulo the first prime of G's walk, the dimensions and
 * the error texts. The staircase, and so the status and the dimension,
 * is that of every prime dividing no leading coefficient. Returns the
 * first record's status. */
static i32 predict_dims(qk_zd_state *s, list_smp_bz *G, u64 seed, predict_primes *pr) {
  const st_lzp *st = &pr->first;
  modp_st_record_bz(G, &pr->first);
  const u32 first_prime = _lzp_prime;
  modp_walk_init(&pr->walk, seed);
  modp_walk_record_bz(&pr->walk, G, &pr->walk_first);
  const int groebner = modp_st_is_groebner(&pr->walk_first);
  _lzp_prime = first_prime;
  if (!groebner) {
    /* the staircase and the dimensions would be those of another ideal */
    s->iszdim = 0;
    s->dimquo = -1;
    s->error = QK_NOT_GROEBNER;
    return st->status;
  }
  s->iszdim = st->status >= 0 ? 1 : 0;
  s->dimquo = (i32)st->dim;
  if (st->dim == 0) {
    s->iszdim = 0;
    s->error = "No complex solution";
  } else if (s->iszdim == 0) {
    s->error = "Infinite number of complex solutions";
  }
  return st->status;
}

/* What one prime shows of the solutions: the distinct roots of a random
 * form's minimal polynomial, its degree, and the distinct roots of the
 * caller's form (-1 without one). Modulo an unlucky prime, or for an
 * unlucky form, roots merge and the minimal polynomial divides the image
 * of the true one: a figure can only fall. The true figures are thus the
 * greatest any prime shows, lexicographically too, and a prime showing
 * them is lucky: an element with as many distinct roots modulo it
 * separates the solutions. */
struct prime_view {
  u32 prime;
  st_lzp *st;
  i32 dist;        /* distinct roots of the random form's minimal polynomial */
  i32 deg;         /* that polynomial's degree */
  i32 forced_dist; /* distinct roots of the caller's form, or -1 */
};

/* The caller's form's distinct roots modulo the prime; -1 for a form of
 * another length, which is left to the RUR step. */
static i32 forced_form_dist(qk_zd_state *s, st_lzp *st) {
  const u32 nvars = default_pp_ring.nvars;
  if (s->sep_vector.dim != nvars) return -1;
  vect_lzp form;
  vect_lzp_init_d(&form, nvars);
  for (u32 i = 0; i < nvars; i++) form.elts[i] = bz_mod(&s->sep_vector.elts[i], _lzp_prime);
  i32 deg = -1, dist = -1;
  modp_sysinfos_bz(st, &deg, &dist, &form);
  return dist;
}

/* The view of st's prime, _lzp_prime, on the random form in *form (its
 * entries drawn by the caller). */
static prime_view view_on(qk_zd_state *s, st_lzp *st, vect_lzp *form, int forced) {
  prime_view v;
  v.prime = _lzp_prime;
  v.st = st;
  v.deg = v.dist = -1;
  modp_sysinfos_bz(st, &v.deg, &v.dist, form);
  v.forced_dist = forced ? forced_form_dist(s, st) : -1;
  return v;
}

/* The view of st's prime, _lzp_prime: the random form from the solver's
 * generator (draw null), so that the first prime's is the one it always
 * was, or, silently, from the draws *draw of a walk. */
static prime_view view_of(qk_zd_state *s, st_lzp *st, u32 m, int forced, u64 *draw) {
  vect_lzp form;
  vect_lzp_init_d(&form, default_pp_ring.nvars);
  if (draw == nullptr) {
    choose_rand_vsep_lzp(&form, m);
    return view_on(s, st, &form, forced);
  }
  return qk_quiet(0, [&] {
    choose_rand_vsep_lzp_from(&form, m, draw);
    return view_on(s, st, &form, forced);
  });
}

/* Views ordered by their figures, lexicographically: distinct roots,
 * then the minimal polynomial's degree, then the caller's form's
 * distinct roots. */
static int view_figures_cmp(const prime_view *a, const prime_view *b) {
  if (a->dist != b->dist) return a->dist < b->dist ? -1 : 1;
  if (a->deg != b->deg) return a->deg < b->deg ? -1 : 1;
  if (a->forced_dist != b->forced_dist) return a->forced_dist < b->forced_dist ? -1 : 1;
  return 0;
}

static void view_unlucky(const prime_view *v) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Unlucky prime %u : %d/%d", v->prime, v->deg, v->dist);
}

/* The view of the first prime, confirmed modulo the walk's primes:
 * primes are taken until two show the greatest view; the first of the
 * two is returned and left in _lzp_prime. The input can aim at the first
 * prime, not at the walk's: a fallen view stands only when the walk's
 * first prime shows the same fall, with a chance of about U / QK_DRAWN_PRIMES, U the number of
 * primes of [2^30, 2^31) at which the figures fall (they divide the
 * discriminant of the square-free part of the form's characteristic
 * polynomial or a minor fixing its minimal polynomial's degree: at most
 * their bit size / 30), plus about n^2 / 2p for the walk's random form
 * to merge two of n solutions. */
static prime_view confirmed_view(qk_zd_state *s, list_smp_bz *G, u32 m, int forced, predict_primes *pr) {
  modp_walk *w = &pr->walk;
  prime_view best = view_of(s, &pr->first, m, forced, nullptr);
  u32 showing = 1; /* primes showing best */
  _lzp_prime = w->taken[1];
  st_lzp *next = &pr->walk_first;
  for (;;) {
    prime_view v = view_of(s, next, m, forced, &w->draw);
    const int c = view_figures_cmp(&v, &best);
    if (c == 0) {
      if (++showing == 2) break;
    } else if (c < 0) {
      view_unlucky(&v);
    } else {
      view_unlucky(&best);
      best = v;
      showing = 1;
    }
    next = (st_lzp *)qk_alloc(sizeof(st_lzp), qk_default_heap);
    modp_walk_record_bz(w, G, next);
  }
  _lzp_prime = best.prime;
  return best;
}

void qk_internal_predict_g(qk_zd_state *s, list_smp_bz *G, u32 m) {
  qk_internal_predict_g_seeded(s, G, m, list_smp_bz_digest(G));
}

void qk_internal_predict_g_seeded(qk_zd_state *s, list_smp_bz *G, u32 m, u64 seed) {
  const u32 saved_prime = _lzp_prime;
  const u32 nvars = default_pp_ring.nvars;
  mark_heap(qk_default_heap);
  predict_primes pr;
  predict_dims(s, G, seed, &pr);
  if (s->iszdim == 1) {
    vect_bz_init_d(&s->sep_vector, nvars);
    /* the search runs modulo a prime that shows the true figures: the
     * first one unless it is unlucky */
    const prime_view view = confirmed_view(s, G, m, 0, &pr);
    st_lzp &st = *view.st;
    s->deg_rad = view.dist;
    const i32 deg_r = view.deg;
    i32 deg = -1, dist = -1;
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nQuotient/radical : %d/%d", deg_r, s->deg_rad);
    vect_lzp form;
    vect_lzp_init_d(&form, nvars);
    for (i64 b = (i64)nvars - 1; b >= (i64)m && dist != s->deg_rad; b--) {
      choose_vxi_lzp(&form, (u32)b);
      modp_sysinfos_bz(&st, &deg, &dist, &form);
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Variable %d : %d %d %d", (int)b, deg, dist, s->deg_rad);
      if (dist == s->deg_rad) {
        s->sepvar = (i32)b;
        s->sepvect = -1;
        if (alg_verb > 0)
          QK_OUTFILE(QK_STDERR, "\n Choose variable %d : %d %d %d", (int)b, deg, dist, s->deg_rad);
        s->shape_lemma = dist == deg_r;
        bz_set_i(&s->sep_vector.elts[b], 1);
      }
    }
    for (u32 k = 1; k <= QK_SEPVECT_LIMIT && dist != s->deg_rad; k++) {
      choose_vsep_lzp(s, &form, k, m);
      modp_sysinfos_bz(&st, &deg, &dist, &form);
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Vector %d %d %d %d :", (int)k, deg, dist, s->deg_rad);
      if (dist == s->deg_rad) {
        s->sepvar = -1;
        s->sepvect = (i32)k;
        if (alg_verb > 0)
          QK_OUTFILE(QK_STDERR, "\n Choose vector %d : %d %d %d", (int)k, deg, dist, s->deg_rad);
        s->shape_lemma = dist == deg_r;
      }
    }
    if (dist != s->deg_rad) {
      /* a RUR on a form that does not separate would not represent the
       * solutions */
      s->sepvar = s->sepvect = -1;
      s->error = "No separating element found";
    }
    if (alg_verb > 0) {
      comment_infos("Predict");
      comment_ui("Zero-Dimensional test \t :", (u32)st.status);
      comment_ui("Dimension Quotient \t\t :", st.dim);
      comment_ui("Dimension Radical \t\t :", (u32)s->deg_rad);
      comment_ui("Shape Lemma test \t\t :", (u32)s->shape_lemma);
      if (s->sepvar != -1) QK_OUTFILE(QK_STDERR, "\n Variable %d is separating", s->sepvar);
      if (s->sepvect != -1) QK_OUTFILE(QK_STDERR, "\n Vector %d is separating", s->sepvect);
    }
  }
  if (alg_verb > 0) {
    QK_OUTFILE(QK_STDERR, "\nsep vector : ");
    vect_bz_out(&s->sep_vector, stderr);
  }
  vect_bz_set_root(&s->sep_vector);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
}

void qk_internal_predict_g_forced(qk_zd_state *s, list_smp_bz *G, u32 m) {
  const u32 saved_prime = _lzp_prime;
  mark_heap(qk_default_heap);
  predict_primes pr;
  predict_dims(s, G, list_smp_bz_digest(G), &pr);
  if (s->iszdim == 1) {
    const prime_view view = confirmed_view(s, G, m, 1, &pr);
    s->deg_rad = view.dist;
    s->shape_lemma = view.dist == view.deg;
    /* a RUR on a form that takes fewer values than a random form cannot
     * be reconstructed */
    if (view.forced_dist >= 0 && view.forced_dist < view.dist) s->error = QK_SEP_VECTOR_NOT_SEPARATING;
  }
  vect_bz_set_root(&s->sep_vector);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
}

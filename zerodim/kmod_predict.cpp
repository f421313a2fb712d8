/* Modular prediction (predict.h) and the solver's generator. */
#include "predict.h"

#include <string.h>

#include "charpoly.h"
#include "hermite_lzp.h"

/* ---------------------------------------------------------------- state */

void qk_zd_state_init(qk_zd_state *s) {
  s->iszdim = 0;
  s->dimquo = -1;
  s->deg_rad = -1;
  s->sepvar = -1;
  s->sepvect = -1;
  s->shape_lemma = 0;
  vect_bz_init(&s->sep_vector);
  s->nb_primes = 0;
  s->error = "OK";
  list_mon_upp_bz_init(&s->rur_ext);
  list_mon_upp_bz_init(&s->rur_den);
  list_sup_bz_init(&s->rur_num_ineqs);
  list_sup_bz_init(&s->rur_num_vars);
}

void qk_zd_state_set_root(qk_zd_state *s) {
  vect_bz_set_root(&s->sep_vector);
  list_mon_upp_bz_set_root(&s->rur_ext);
  list_mon_upp_bz_set_root(&s->rur_den);
  list_sup_bz_set_root(&s->rur_num_ineqs);
  list_sup_bz_set_root(&s->rur_num_vars);
}

static u64 zd_rand_state = QK_ZD_RAND_SEED;

void qk_zd_rand_seed(u64 seed) { zd_rand_state = seed; }

u32 qk_zd_rand_nonzero(u32 n) {
  zd_rand_state += 0x9e3779b97f4a7c15ull;
  u64 z = zd_rand_state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return 1 + (u32)(z % (n - 1));
}

/* ---------------------------------------------------------------- forms */

u32 qk_zd_nb_constraint_vars(void) {
  return default_pp_ring.order == PP_ORDER_DRLDRL ? default_pp_ring.block : 0;
}

void choose_rand_vsep_lzp(vect_lzp *form, u32 m) {
  for (u64 i = 0; i < form->dim; i++) form->elts[i] = i < m ? 0 : qk_zd_rand_nonzero(_lzp_prime);
}

void choose_vxi_lzp(vect_lzp *form, u32 b) {
  for (u64 i = 0; i < form->dim; i++) form->elts[i] = i == b ? 1 : 0;
}

/* v := (1, k, k^2, ...) mod p from entry m on, entries before m 0. */
static void vsep_fill(vect_lzp *v, u32 k, u32 m) {
  const u32 p = _lzp_prime;
  u32 pw = 1 % p;
  for (u64 i = 0; i < v->dim; i++) {
    if (i < m) {
      v->elts[i] = 0;
      continue;
    }
    v->elts[i] = pw;
    pw = lzp_mul_p(pw, k % p, p);
  }
}

void set_vsep_lzp(vect_lzp *v, u32 k) { vsep_fill(v, k, qk_zd_nb_constraint_vars()); }

void choose_vsep_lzp(qk_zd_state *s, vect_lzp *form, u32 k, u32 m) {
  vsep_fill(form, k, m);
  for (u64 i = 0; i < form->dim && i < s->sep_vector.dim; i++)
    bz_set_i(&s->sep_vector.elts[i], (long)form->elts[i]);
  if (alg_verb > 0) {
    QK_OUTFILE(QK_STDERR, "\n separating vector : ");
    for (u64 i = 0; i < form->dim; i++) QK_OUTFILE(QK_STDERR, " %d ", (int)form->elts[i]);
  }
}

/* ------------------------------------------------------ minimal polynomials */

static void sup_lzp_append_term(sup_lzp *S, u32 c, u32 d) {
  mon_upp_lzp *t = (mon_upp_lzp *)qk_alloc(sizeof(mon_upp_lzp), qk_default_heap);
  mon_upp_lzp_init(t);
  t->coef = c;
  t->deg = d;
  list_mon_upp_lzp_append(S, t);
}

void vect_lzp_2_sup_lzp(sup_lzp *S, const vect_lzp *v) {
  list_mon_upp_lzp_init(S);
  for (u64 i = v->dim; i-- > 0;)
    if (v->elts[i] != 0) sup_lzp_append_term(S, v->elts[i], (u32)i);
}

void vect_lzp_2_diffsup_lzp(sup_lzp *S, const vect_lzp *v) {
  const u32 p = _lzp_prime;
  list_mon_upp_lzp_init(S);
  for (u64 i = v->dim; i-- > 1;)
    if (v->elts[i] != 0) {
      u32 c = lzp_mul_p((u32)(i % p), v->elts[i], p);
      if (c != 0) sup_lzp_append_term(S, c, (u32)(i - 1));
    }
}

/* Degree of the minimal polynomial of M and its number of distinct roots. */
static void minpoly_counts(const mat_lzp *M, i32 *deg, i32 *dist) {
  mark_heap(qk_default_heap);
  vect_lzp mu;
  minpoly_lzp(&mu, M);
  i32 dg = (i32)mu.dim - 1;
  while (dg > 0 && mu.elts[dg] == 0) dg--;
  sup_lzp P, dP, g;
  vect_lzp_2_sup_lzp(&P, &mu);
  vect_lzp_2_diffsup_lzp(&dP, &mu);
  list_mon_upp_lzp_init(&g);
  i32 gd = 0;
  if (dP.head != nullptr) {
    sp_upp_lzp_gcd(&g, &P, &dP);
    gd = g.head != nullptr ? (i32)g.head->elt->deg : 0;
  } else if (dg > 0) {
    gd = dg; /* mu' = 0 mod p: cannot happen for p above the degree */
  }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  *deg = dg;
  *dist = dg - gd;
}

void modp_sysinfos_bz(st_lzp *st, i32 *deg, i32 *dist, vect_lzp *form) {
  if (st->status == -1) {
    *deg = -1;
    QK_WARNING("Ideal not zero-dimensional");
    return;
  }
  if (st->status == 0) {
    *deg = 0;
    return;
  }
  mark_heap(qk_default_heap);
  mat_lzp M;
  u32 d;
  mat_lzp_init_d(&M, st->dim, st->dim);
  st_pp_lzp_compute_mv(&M, &d, st, form);
  minpoly_counts(&M, deg, dist);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* ---------------------------------------------------------------- record */

void mon_pp_bz2mon_pp_lzp(mon_pp_lzp *d, const mon_pp_bz *s) {
  d->coef = bz_mod(&s->coef, _lzp_prime);
  pp_init_c(&d->deg, (pp *)&s->deg);
}

void smp_bz2smp_lzp(smp_lzp *d, const smp_bz *s) {
  list_mon_pp_lzp_init(d);
  for (list_mon_pp_bz_node *t = s->head; t != nullptr; t = t->next) {
    if (bz_mod(&t->elt->coef, _lzp_prime) == 0) continue; /* no zero term in a polynomial */
    mon_pp_lzp *m = (mon_pp_lzp *)qk_alloc(sizeof(mon_pp_lzp), qk_default_heap);
    mon_pp_bz2mon_pp_lzp(m, t->elt);
    list_mon_pp_lzp_append(d, m);
  }
}

/* The monic images of G, or null when the prime divides a leading
 * coefficient (the image would lose its leading term). */
static list_smp_lzp *monic_images(list_smp_bz *G) {
  const u32 p = _lzp_prime;
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next)
    if (n->elt->head != nullptr && bz_mod(&n->elt->head->elt->coef, p) == 0) return nullptr;
  list_smp_lzp *g = (list_smp_lzp *)qk_alloc(sizeof(list_smp_lzp), qk_default_heap);
  list_smp_lzp_init(g);
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next) {
    smp_lzp *q = (smp_lzp *)qk_alloc(sizeof(smp_lzp), qk_default_heap);
    smp_bz2smp_lzp(q, n->elt);
    sp_pp_lzp_normalize(q);
    list_smp_lzp_append(g, q);
  }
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

/* Builds the record modulo a prime that divides no leading coefficient
 * of G: the current one when it can, else the first such table prime.
 * The caller restores _lzp_prime. */
static void predict_record(list_smp_bz *G, st_lzp *st) {
  if (modp_st_initcompute_gr_bz(G, st)) return;
  for (u32 i = 0; i < QK_PRIMES32_NB; i++) {
    if (tab_primes32[i] == _lzp_prime) continue;
    _lzp_prime = tab_primes32[i];
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Bad prime, prediction modulo %u\n", _lzp_prime);
    if (modp_st_initcompute_gr_bz(G, st)) return;
  }
  qk_st_fail(QK_FAIL_FATAL, "prediction: no prime divides none of the leading coefficients");
}

/* ------------------------------------------------- Groebner basis test */

/* Own generator (splitmix64, fixed seed): the test leaves the solver's
 * sequence, and so the prediction's random form, as it was. */
static u32 gb_rand(u64 *state, u32 p) {
  *state += 0x9e3779b97f4a7c15ull;
  u64 z = *state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  z ^= z >> 31;
  return (u32)(z % p);
}

/* out := M_k v, M_k the matrix of x_k read from the table and the border
 * normal forms; acc: D scratch words. */
static void gb_apply(st_lzp *st, u32 k, const u32 *v, u32 *out, u64 *acc) {
  const u32 D = st->dim, p = _lzp_prime;
  const u64 high = (u64)1 << 63; /* acc + p^2 stays below 2^64 */
  const u32 *row = st->mult_table + (u64)k * D;
  memset(acc, 0, (u64)D * sizeof(u64));
  for (u32 j = 0; j < D; j++) {
    const u64 a = v[j];
    if (a == 0) continue;
    const u32 b = row[j];
    if (b < D) {
      acc[b] += a;
      continue;
    }
    const u32 *nf = st->nf[b].elts;
    for (u32 r = 0; r < D; r++) {
      acc[r] += a * nf[r];
      if (acc[r] >= high) acc[r] %= p;
    }
  }
  for (u32 r = 0; r < D; r++) out[r] = (u32)(acc[r] % p);
}

/* Whether the multiplication matrices commute on a random vector r:
 * M_i M_j r = M_j M_i r for every pair. They commute exactly when the
 * border normal forms are those of a Groebner basis with this staircase;
 * a non-commuting pair is missed with probability at most 1/p. */
static int gb_commute(st_lzp *st) {
  const u32 D = st->dim, n = default_pp_ring.nvars, p = _lzp_prime;
  if (D == 0 || n < 2) return 1;
  mark_heap(qk_default_heap);
  u32 *r = (u32 *)qk_st_alloc_array((u64)(n + 3) * D, sizeof(u32));
  u32 *y = r + D, *a = y + (u64)n * D, *b = a + D;
  u64 *acc = (u64 *)qk_st_alloc_array(D, sizeof(u64));
  u64 seed = QK_ZD_RAND_SEED ^ 0x67622d636865636bull;
  for (u32 i = 0; i < D; i++) r[i] = gb_rand(&seed, p);
  for (u32 j = 0; j < n; j++) gb_apply(st, j, r, y + (u64)j * D, acc);
  int ok = 1;
  for (u32 i = 0; i < n && ok; i++)
    for (u32 j = i + 1; j < n && ok; j++) {
      qk_check_interrupt();
      gb_apply(st, i, y + (u64)j * D, a, acc);
      gb_apply(st, j, y + (u64)i * D, b, acc);
      ok = memcmp(a, b, (u64)D * sizeof(u32)) == 0;
    }
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return ok;
}

/* Top-reduces h by the monic g until it vanishes (1) or its leading
 * monomial is divisible by none of g's (0). */
static int gb_top_reduces(smp_lzp *h, list_smp_lzp *g) {
  const u32 p = _lzp_prime;
  pp s;
  pp_init(&s);
  while (h->head != nullptr) {
    qk_check_interrupt();
    pp *lh = &h->head->elt->deg;
    list_smp_lzp_node *q = g->head;
    while (q != nullptr && !pp_isdiv(lh, &q->elt->head->elt->deg)) q = q->next;
    if (q == nullptr) return 0;
    pp_div(&s, lh, &q->elt->head->elt->deg);
    sp_pp_lzp_drem_1(h, q->elt, 1, p - h->head->elt->coef, &s, 1);
  }
  return 1;
}

/* Buchberger's criterion on the monic images: every S-polynomial of two
 * polynomials whose leading monomials share a variable top-reduces to 0.
 * Exact: for a prime dividing no leading coefficient the images of a
 * Groebner basis form a Groebner basis. */
static int gb_spolys(list_smp_lzp *g) {
  const u32 p = _lzp_prime;
  int ok = 1;
  for (list_smp_lzp_node *a = g->head; a != nullptr && ok; a = a->next)
    for (list_smp_lzp_node *b = a->next; b != nullptr && ok; b = b->next) {
      pp *la = &a->elt->head->elt->deg, *lb = &b->elt->head->elt->deg;
      if (pp_etrangers(la, lb)) continue;
      mark_heap(qk_default_heap);
      pp l, sa, sb;
      pp_init(&l);
      pp_init(&sa);
      pp_init(&sb);
      pp_lcm(&l, la, lb);
      pp_div(&sa, &l, la);
      pp_div(&sb, &l, lb);
      smp_lzp h;
      sp_pp_lzp_mul_co_shift(&h, a->elt, 1, &sa);
      sp_pp_lzp_drem_1(&h, b->elt, 1, p - 1, &sb, 1);
      ok = gb_top_reduces(&h, g);
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
    }
  return ok;
}

i32 modp_st_is_groebner(st_lzp *st) {
  if (st->status == 1) return gb_commute(st);
  if (st->status == -1) return gb_spolys(&st->groebner);
  return 1; /* {1} */
}

i32 modp_is_groebner_bz(list_smp_bz *G) {
  const u32 saved_prime = _lzp_prime;
  mark_heap(qk_default_heap);
  st_lzp st;
  predict_record(G, &st);
  i32 ok = modp_st_is_groebner(&st);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
  return ok;
}

/* Steps shared by both predictions: the record, the dimensions and the
 * error texts. Returns the record's status. */
static i32 predict_dims(qk_zd_state *s, list_smp_bz *G, st_lzp *st) {
  predict_record(G, st);
  if (!modp_st_is_groebner(st)) {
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

static i32 random_form_info(qk_zd_state *s, st_lzp *st, u32 m) {
  vect_lzp form;
  vect_lzp_init_d(&form, default_pp_ring.nvars);
  choose_rand_vsep_lzp(&form, m);
  i32 deg_r = -1;
  modp_sysinfos_bz(st, &deg_r, &s->deg_rad, &form);
  return deg_r;
}

void qk_internal_predict_g(qk_zd_state *s, list_smp_bz *G, u32 m) {
  const u32 saved_prime = _lzp_prime;
  const u32 nvars = default_pp_ring.nvars;
  mark_heap(qk_default_heap);
  st_lzp st;
  predict_dims(s, G, &st);
  if (s->iszdim == 1) {
    vect_bz_init_d(&s->sep_vector, nvars);
    i32 deg = -1, dist = -1;
    i32 deg_r = random_form_info(s, &st, m);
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
  st_lzp st;
  predict_dims(s, G, &st);
  if (s->iszdim == 1) {
    i32 deg_r = random_form_info(s, &st, m);
    s->shape_lemma = s->deg_rad == deg_r;
  }
  vect_bz_set_root(&s->sep_vector);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
}

/* ------------------------------------------- older prediction (Hermite) */

/* Whether an element separates the points: it generates the algebra
 * (degree D), or its minimal polynomial has `target` distinct roots. A
 * degree equal to a smaller target proves nothing: x^2 in {x^2, y^2-1}
 * has degree 2 = radical dimension and one root. */
static int separates(const st_lzp *st, i32 deg, i32 dist, i32 target) {
  return deg == (i32)st->dim || dist == target;
}

i32 modp_stinfos_vars_bz(st_lzp *st, i32 target, i32 *dist) {
  const u32 D = st->dim, p = _lzp_prime;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Check variables for separation\n");
  for (i64 c = (i64)default_pp_ring.nvars - 1; c >= 0; c--) {
    mark_heap(qk_default_heap);
    mat_lzp M;
    u32 d;
    mat_lzp_init_d(&M, D, D);
    st_pp_lzp_compute_mxi_wob(&M, &d, st, (u32)c);
    i32 deg, cnt;
    minpoly_counts(&M, &deg, &cnt);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Min Variable %d : %d ", (int)c, deg);
    if (separates(st, deg, cnt, target)) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Separates modulus %d \n", (int)p);
      *dist = cnt;
      return (i32)c;
    }
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Variable %d : Do not Separate modulus %d (%d) \n", (int)c, (int)p, cnt);
  }
  return -1;
}

i32 modp_stinfos_vect_bz(st_lzp *st, i32 limit, i32 target) {
  const u32 D = st->dim, p = _lzp_prime;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Check vectors for separation");
  for (i32 k = 1; k < limit; k++) {
    mark_heap(qk_default_heap);
    vect_lzp form;
    vect_lzp_init_d(&form, default_pp_ring.nvars);
    set_vsep_lzp(&form, (u32)k);
    mat_lzp M;
    u32 d;
    mat_lzp_init_d(&M, D, D);
    st_pp_lzp_compute_mv(&M, &d, st, &form);
    i32 deg, cnt;
    minpoly_counts(&M, &deg, &cnt);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nVector %d : ", (int)k);
    if (separates(st, deg, cnt, target)) {
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Separates modulus %d \n", (int)p);
      return k;
    }
    if (alg_verb > 0)
      QK_OUTFILE(QK_STDERR, "Do not Separate modulus %d (%d) (%d) \n", (int)p, cnt, target);
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n ! no sep elt set !\n");
  return -1;
}

void modp_stinfos_bz(st_lzp *st, i32 *sepvar, i32 *sepvect, i32 *rad) {
  *sepvar = -1;
  *sepvect = -1;
  if (st->status == -1) {
    QK_WARNING("Ideal not zero-dimensional");
    return;
  }
  if (st->status == 0) {
    *rad = 0;
    return;
  }
  const i32 D = (i32)st->dim;
  *rad = D;
  i32 dist = -1;
  *sepvar = modp_stinfos_vars_bz(st, D, &dist);
  if (*sepvar < 0 || dist != D) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Reduce Traces %d\n", D);
    /* the traces rework the record's tables: computed in the caller's scope */
    st_pp_lzp_compute_traces(st);
    vect_lzp d;
    reduced_hermite_lzp(&d, st);
    *rad = (i32)ncr_lzp(&d);
    if (*rad != dist) *sepvar = -1;
  }
  if (*sepvar < 0) {
    *sepvar = modp_stinfos_vars_bz(st, *rad, &dist);
    if (*sepvar < 0) *sepvect = modp_stinfos_vect_bz(st, 1000, *rad);
  }
  if (alg_verb > 0) {
    if (*sepvect >= 0) QK_OUTFILE(QK_STDERR, "Vector %d is separating\n", *sepvect);
    if (*sepvar >= 0) QK_OUTFILE(QK_STDERR, "Variable %d is separating\n", *sepvar);
    QK_OUTFILE(QK_STDERR, "Dimension of the radical : %d \n", *rad);
    QK_OUTFILE(QK_STDERR, "Dimension of the quotient : %d \n", D);
  }
}

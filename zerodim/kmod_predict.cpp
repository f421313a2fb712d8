/* Modular prediction (predict.h). */
#include "predict.h"

#include "gb_check.h"
#include "modp_record.h"
#include "sep_elt.h"

/* Steps shared by both predictions: the record, the dimensions and the
 * error texts. Returns the record's status. */
static i32 predict_dims(qk_zd_state *s, list_smp_bz *G, st_lzp *st) {
  modp_st_record_bz(G, st);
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

/* Whether the caller's form takes as many distinct values modulo the
 * prime as a random form does; a RUR on a form that takes fewer cannot
 * be reconstructed. A form of another length is left to the RUR step. */
static int forced_form_separates(qk_zd_state *s, st_lzp *st) {
  const u32 nvars = default_pp_ring.nvars;
  if (s->sep_vector.dim != nvars) return 1;
  vect_lzp form;
  vect_lzp_init_d(&form, nvars);
  for (u32 i = 0; i < nvars; i++) form.elts[i] = bz_mod(&s->sep_vector.elts[i], _lzp_prime);
  i32 deg = -1, dist = -1;
  modp_sysinfos_bz(st, &deg, &dist, &form);
  return dist >= s->deg_rad;
}

void qk_internal_predict_g_forced(qk_zd_state *s, list_smp_bz *G, u32 m) {
  const u32 saved_prime = _lzp_prime;
  mark_heap(qk_default_heap);
  st_lzp st;
  predict_dims(s, G, &st);
  if (s->iszdim == 1) {
    i32 deg_r = random_form_info(s, &st, m);
    s->shape_lemma = s->deg_rad == deg_r;
    if (!forced_form_separates(s, &st)) s->error = QK_SEP_VECTOR_NOT_SEPARATING;
  }
  vect_bz_set_root(&s->sep_vector);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  _lzp_prime = saved_prime;
}

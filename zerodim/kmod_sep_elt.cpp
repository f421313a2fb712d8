/* Candidate separating elements and the figures of their minimal
 * polynomials modulo p (sep_elt.h). */
#include "sep_elt.h"

#include "../polynomials/sp_conv.h"
#include "../runtime/qkrand.h"
#include "charpoly.h"

u32 qk_zd_nb_constraint_vars(void) {
  return default_pp_ring.order == PP_ORDER_DRLDRL ? default_pp_ring.block : 0;
}

template <class Draw>
static void rand_form(vect_lzp *form, u32 m, Draw draw) {
  // Entries before index m are set to 0 and every later entry gets its own call to draw, so a draw
  // function that returns only nonzero values gives a form with zeros exactly in its first m
  // slots.
  for (u64 i = 0; i < form->dim; i++) form->elts[i] = i < m ? 0 : draw();
}

void choose_rand_vsep_lzp(vect_lzp *form, u32 m) {
  rand_form(form, m, [] { return qk_zd_rand_nonzero(_lzp_prime); });
}

void choose_rand_vsep_lzp_from(vect_lzp *form, u32 m, u64 *state) {
  // Same as choose_rand_vsep_lzp, but the values come from the caller-held state.
  rand_form(form, m, [state] { return qk_rand_nonzero(state, _lzp_prime); });
}

void choose_vxi_lzp(vect_lzp *form, u32 b) {
  // Gives the unit vector e_b; when b is at least dim, every entry is 0.
  for (u64 i = 0; i < form->dim; i++) form->elts[i] = i == b ? 1 : 0;
}

/* v := (1, k, k^2, ...) mod p from entry m on, entries before m 0. */
static void vsep_fill(vect_lzp *v, u32 k, u32 m) {
  const u32 p = _lzp_prime;
  // Taking 1 % p keeps the starting power reduced even when p is 1.
  u32 pw = 1 % p;
  for (u64 i = 0; i < v->dim; i++) {
    if (i < m) {
      v->elts[i] = 0;
      continue;
    }
    v->elts[i] = pw;
    // Example: k=3, m=1, dim=4, p=7 gives (0, 1, 3, 2), because 3^2 = 9 reduces to 2.
    pw = lzp_mul_p(pw, k % p, p);
  }
}

void set_vsep_lzp(vect_lzp *v, u32 k) { vsep_fill(v, k, qk_zd_nb_constraint_vars()); }

void choose_vsep_lzp(qk_zd_state *s, vect_lzp *form, u32 k, u32 m) {
  vsep_fill(form, k, m);
  // Only the entries that fit in both vectors are copied.
  for (u64 i = 0; i < form->dim && i < s->sep_vector.dim; i++)
    bz_set_i(&s->sep_vector.elts[i], (long)form->elts[i]);
  if (alg_verb > 0) {
    QK_OUTFILE(QK_STDERR, "\n separating vector : ");
    for (u64 i = 0; i < form->dim; i++) QK_OUTFILE(QK_STDERR, " %d ", (int)form->elts[i]);
  }
}

void mat_lzp_minpoly_counts(const mat_lzp *M, i32 *deg, i32 *dist) {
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
    // gd is the degree of gcd(mu, mu'), so dg - gd counts the distinct roots; for mu =
    // (x-1)^2(x-2), dg = 3, the gcd is x-1 and dist = 2.
    sp_upp_lzp_gcd(&g, &P, &dP);
    gd = g.head != nullptr ? (i32)g.head->elt->deg : 0;
  } else if (dg > 0) {
    gd = dg; /* mu' = 0 mod p: cannot happen for p above the degree */
  }
  // The counts are kept in locals, so the heap can be rolled back to the mark before they are
  // stored.
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  *deg = dg;
  *dist = dg - gd;
}

void modp_sysinfos_bz(st_lzp *st, i32 *deg, i32 *dist, vect_lzp *form) {
  // When status is -1 or 0, only deg is set and dist is left unchanged.
  if (st->status == -1) {
    *deg = -1;
    QK_WARNING("Ideal not zero-dimensional");
    return;
  }
  if (st->status == 0) {
    *deg = 0;
    return;
  }
  modp_form_minpoly_counts(st, form, deg, dist);
}

void modp_form_minpoly_counts(st_lzp *st, const vect_lzp *form, i32 *deg, i32 *dist) {
  mark_heap(qk_default_heap);
  mat_lzp M;
  u32 d;
  mat_lzp_init_d(&M, st->dim, st->dim);
  // M is a square matrix of size st->dim that is filled with multiplication by form.
  st_pp_lzp_compute_mv(&M, &d, st, (vect_lzp *)form);
  mat_lzp_minpoly_counts(&M, deg, dist);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* Regular triangular decomposition of a bivariate system modulo p and
 * the splits of its RUR components. */
#include "qk3_bitri_zp.h"

#include <string.h>

#include "qk3_up_zp_impl.h"

#define SRC "qk3_bitri_zp"

using namespace qk3_up_zp_impl;

namespace {

// For each of the n components, hands the collector of the session heap the slot of the univariate
// pointer, its coefficient array (4 bytes per allocated word, at least one word), and the slot of
// the bivariate pointer, which then registers its own rows.
void lists_register(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, qk3_session *s) {
  i32 h = (i32)s->heap;
  for (i32 i = 0; i < n; i++) {
    qkgc_set_object(h, &univs[i], sizeof(qk3_up_zp), 0);
    qkgc_set_object(h, &univs[i]->coeffs, (u32)(4 * (univs[i]->alloc > 0 ? univs[i]->alloc : 1)), 0);
    qkgc_set_object(h, &bivs[i], sizeof(qk3_bip_zp), 0);
    qk3_bip_zp_set_root(bivs[i], h);
  }
}

// The lists are registered with the final count n before the scope closes, so components appended
// during the call are covered as well.
void scope_end(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, qk3_session *s) {
  lists_register(univs, bivs, n, s);
  scope_close(s);
}

/* The roots of U where row 0 of a substituted constraint vanishes. */
void monic_gcd(qk3_up_zp *G, const qk3_up_zp *a, const qk3_up_zp *b, qk3_session *s) {
  // Callers test only G's degree. Degree 0 means the inputs share no root, and the degree of the
  // first input means it divides the second.
  qk3_up_zp_gcd(G, a, b, s);
  qk3_up_zp_dnormalize(G);
}

// Starts from the constant one and overwrites it with c; c = 0 becomes the zero polynomial of
// degree -1, so degree tests see it as empty.
void set_const(qk3_up_zp *p, u32 c) {
  qk3_up_zp_set_to_one(p);
  p->coeffs[0] = c;
  if (c == 0) p->degree = -1;
}

/* kind of the separating form in row 2: 1 for X, 0 for Y, 2 for both */
i32 form_kind(const qk3_bip_zp *B) {
  // Coefficient 0 of row 2 is read as the Y weight and coefficient 1 as the X weight, as the
  // driver stores them in seps. Example: row (5) gives kind 0, (0, 3) gives 1, and (5, 3) gives 2.
  const qk3_up_zp *r = &B->coeffs[2];
  u32 sepy = r->degree >= 0 ? r->coeffs[0] : 0, sepx = r->degree >= 1 ? r->coeffs[1] : 0;
  if (sepy == 0) return 1;
  return sepx != 0 ? 2 : 0;
}

// Row 4 holds one flag per split constraint. Coefficient k gets v, any gap above the old degree is
// zero-filled, and the degree grows to k. Example: row (1) with k = 2 and v = 1 becomes (1, 0, 1).
void set_flag(qk3_bip_zp *B, i32 k, u32 v) {
  qk3_up_zp *r = &B->coeffs[4];
  QK3_ASSERT(SRC, B->alloc>=5 && r->alloc>k);
  for (i32 i = r->degree + 1; i < k; i++) r->coeffs[i] = 0;
  r->coeffs[k] = v;
  if (r->degree < k) r->degree = k;
  if (B->degree < 4) {
    // Row 3 is cleared only when it was not yet in use, so a multiplicity already stored there
    // survives the raise to degree 4.
    if (B->degree < 3) set_zero(&B->coeffs[3]);
    B->degree = 4;
  }
}

/* Component n := a copy of (G, B) with the room of (U, B). */
void append_component(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_up_zp *G, const qk3_up_zp *U,
                      const qk3_bip_zp *B, qk3_session *s) {
  // The copy of G keeps U's allocation. The bivariate takes the smallest row allocation of B,
  // which compact_realloc raises to B's Y-room when that is larger.
  univs[n] = qk3_up_zp_compact_realloc(G, U->alloc, s);
  i32 room = B->coeffs[0].alloc;
  for (i32 i = 1; i < B->alloc; i++)
    if (B->coeffs[i].alloc < room) room = B->coeffs[i].alloc;
  bivs[n] = qk3_bip_zp_compact_realloc(B, B->alloc, room, s);
}

/* Room for the square-free factors of positive degree of a polynomial of
 * degree d: m distinct multiplicities take at least m (m + 1) / 2 of d. */
i32 sf_factor_room(i32 d) {
  // Stops at the first m with m(m+1)/2 > d. Factors with c distinct multiplicities need degree at
  // least c(c+1)/2, so m exceeds any possible factor count. Example: d = 6 stops at m = 4 while at
  // most 3 factors fit, and d = 0 gives 1.
  i32 m = 1;
  while ((i64)m * (m + 1) / 2 <= (i64)d) m++;
  return m;
}

/* B with room n in rows 0 to 4, which the RUR overwrites with
 * polynomials in T; the rows above keep their own length. */
qk3_bip_zp *rur_room_realloc(const qk3_bip_zp *B, i32 n, qk3_session *s) {
  qk3_bip_zp *r = heap_array<qk3_bip_zp>(1, s);
  // Rows 0 to 4 always exist, even when B has fewer; those above B's degree get room but no copy.
  i32 rows = max_i32(5, B->degree + 1);
  r->coeffs = heap_array<qk3_up_zp>(rows, s);
  for (i32 i = 0; i < rows; i++) {
    i32 own = i <= B->degree ? B->coeffs[i].degree + 1 : 0;
    qk3_up_zp_init2(&r->coeffs[i], &B->zp_s, i < 5 ? max_i32(n, own) : max_i32(own, 1), s);
    if (i <= B->degree) qk3_up_zp_set(&r->coeffs[i], &B->coeffs[i]);
  }
  r->degree = B->degree;
  // Example: n = 7 and a longest row of 4 coefficients give ydeg 6.
  r->ydeg = max_i32(n, maxdegy(B) + 1) - 1;
  r->alloc = rows;
  r->zp_s = B->zp_s;
  return r;
}

}  // namespace

/* ---------------------------------------------------------- records */

qk3_up_zp *qk3_up_zp_compact_realloc(const qk3_up_zp *U, i32 n, qk3_session *s) {
  // An n below U's length is raised to it, so the copy always fits; n = 0 gives the tightest copy.
  qk3_up_zp *r = new_up(&U->zp_s, max_i32(n, U->degree + 1), s);
  qk3_up_zp_set(r, U);
  return r;
}

// Rows never fall below deg_X B + 1 and room never below ydeg + 1 or the longest row, so n = 0
// gives the tightest copy.
qk3_bip_zp *qk3_bip_zp_compact_realloc(const qk3_bip_zp *B, i32 rows, i32 n, qk3_session *s) {
  qk3_bip_zp *r = heap_array<qk3_bip_zp>(1, s);
  i32 room = max_i32(n, max_i32(B->ydeg + 1, maxdegy(B) + 1));
  qk3_bip_zp_init2(r, &B->zp_s, max_i32(rows, B->degree + 1), room, s);
  for (i32 i = 0; i <= B->degree; i++) qk3_up_zp_set(&r->coeffs[i], &B->coeffs[i]);
  r->degree = B->degree;
  return r;
}

// Runs after U is replaced by a factor, so that rows 0 and 1 drop below the new degree; rows 2 and
// up are left as they are.
void qk3_bitri_zp_reduce_rurlex(qk3_up_zp *U, qk3_bip_zp *B, qk3_session *s) {
  for (i32 i = 0; i < 2; i++)
    if (B->coeffs[i].degree >= U->degree) qk3_up_zp_dmod(&B->coeffs[i], U, s);
}

// Zero rows are skipped. The driver applies this to every final component after all splits,
// whether or not the RUR was built.
void qk3_bitri_zp_recover_rur(qk3_up_zp *U, qk3_bip_zp *B, qk3_session *s) {
  scope_open(s);
  qk3_up_zp *d = new_up(&U->zp_s, U->degree + 1, s);
  qk3_up_zp_diff(d, U);
  for (i32 i = 0; i < 2; i++)
    if (B->coeffs[i].degree >= 0) qk3_up_zp_dmul_modp(&B->coeffs[i], d, U, s);
  scope_close(s);
}

/* ------------------------------------------------ regular decomposition */

i32 qk3_up_zp_isdiv_lc(const qk3_bip_zp *S, const qk3_up_zp *F, qk3_session *s) {
  // The monic gcd has F's degree exactly when the leading X-row of S vanishes at every root of F.
  // Example: deg F = 2 with a gcd of degree 2 gives 1, and a gcd of degree 1 gives 0.
  const qk3_up_zp *lc = &S->coeffs[S->degree];
  QK3_OUT_INFO(3, "[isdiv beg]");
  QK3_OUT_INFO(3, "\n Is Div LC GCD (%d %d) ", lc->degree, F->degree);
  scope_open(s);
  qk3_up_zp *g = new_up(&F->zp_s, max_i32(lc->degree, F->degree) + 1, s);
  monic_gcd(g, F, lc, s);
  i32 d = g->degree;
  scope_close(s);
  QK3_OUT_INFO(3, "[isdiv end %d]", d);
  return d == F->degree ? 1 : 0;
}

// The square-free gcd g of u with b's leading X-row is written into F and divided out of u.
// Returns 1 to go on walking, -1 when S has no rows, and 0 when g is constant.
i32 qk3_bitri_zp_main_component(qk3_up_zp *u, qk3_bip_zp *b, qk3_up_zp *F, const qk3_bip_zp *S, i32 flag,
                                qk3_session *s) {
  (void)flag;
  const qk3_up_zp *lc = &b->coeffs[b->degree];
  scope_open(s);
  qk3_up_zp *g = new_up(&F->zp_s, max_i32(lc->degree, u->degree) + 1, s);
  monic_gcd(g, u, lc, s);
  qk3_up_zp_dsfp(g, s);
  qk3_up_zp_dnormalize(g);
  QK3_OUT_INFO(3, "Deg Inf Univ : %d", g->degree);
  i32 r = 0;
  qk3_up_zp_set(F, g);
  if (g->degree >= 1) {
    qk3_up_zp_ddivexact(u, g, s);
    r = S->degree < 0 ? -1 : 1;
  } else {
    QK3_OUT_INFO(2, "[No Infinite part]");
  }
  scope_close(s);
  return r;
}

// Inverts the leading row modulo U and scales each lower row by it, reducing first, so B becomes
// monic in X. The inverse needs the leading row to share no root with U, which main_component
// arranges by dividing those roots out.
void qk3_bitri_zp_regular_tri_2_lex(qk3_up_zp *U, qk3_bip_zp *B, qk3_session *s) {
  qk3_up_zp_dnormalize(U);
  scope_open(s);
  qk3_up_zp *lc = &B->coeffs[B->degree];
  qk3_up_zp *inv = new_up(&U->zp_s, max_i32(lc->degree, U->degree) + 1, s);
  qk3_up_zp_invert_modp(inv, lc, U, s);
  QK3_OUT_INFO(3, "\n Degree inverse %d %d (%d) %d\n", inv->degree, lc->degree, B->degree, U->degree);
  for (i32 i = 0; i < B->degree; i++) {
    qk3_up_zp *r = &B->coeffs[i];
    if (r->degree < 0) continue;
    /* the row may be longer than U: reduce first so the product fits */
    if (r->degree >= U->degree) qk3_up_zp_dmod(r, U, s);
    qk3_up_zp_dmul_modp(r, inv, U, s);
  }
  QK3_OUT_INFO(3, "\n Degree inverse done\n");
  qk3_up_zp_set_to_one(lc);
  scope_close(s);
}

// A zero resultant yields no component. Each square-free factor F walks up the subresultants,
// skipping those whose leading row vanishes on all of F. The first one that does not gives the
// component (F, subres[j]), and F keeps the remaining roots for the next ones.
i32 qk3_bitri_zp_regular_decompose_subres(qk3_up_zp **univs, qk3_bip_zp **bivs, const qk3_up_zp *R,
                                          qk3_bip_zp **subres, i32 n_subres, i32 n_split, i32 keep_raw,
                                          qk3_session *s) {
  if (R->degree < 0) return 0;
  scope_open(s);
  // One slot beyond the largest possible number of square-free factors of R.
  i32 room = sf_factor_room(R->degree);
  qk3_up_zp **factors = heap_array<qk3_up_zp *>(room, s);
  i32 *mults = heap_array<i32>(room, s);
  QK3_OUT_INFO(3, "\nUniv initial degree : %d %d", R->degree, R->alloc);
  i32 nf = qk3_up_zp_sf_factors(factors, mults, R, s);
  QK3_OUT_INFO(3, "\nSQFR Factorization done");
  i32 k = 0;
  for (i32 i = 0; i < nf; i++) {
    qk3_up_zp *F = factors[i];
    QK3_OUT_INFO(3, "\n Factor %d/%d of degree %d", k, mults[nf - 1], F->degree);
    i32 j = 0, more = 1;
    while (more != 0 && j < n_subres) {
      while (j < n_subres && qk3_up_zp_isdiv_lc(subres[j], F, s)) {
        QK3_OUT_INFO(2, "[Change bip]");
        j++;
      }
      // Roots on which every subresultant's leading row vanishes are dropped and give no
      // component.
      if (j == n_subres) {
        QK3_OUT_INFO(2, "\n *********************************************************");
        QK3_OUT_INFO(2, "\n ******************** Points at infinity *****************");
        QK3_OUT_INFO(2, "\n *********************************************************\n");
        break;
      }
      univs[k] = qk3_up_zp_compact_realloc(F, F->alloc, s);
      /* its rows are reduced and multiplied modulo U, of degree up to
       * deg F: P keeps its own short rows in the sequence */
      bivs[k] = qk3_bip_zp_compact_realloc(subres[j], subres[j]->alloc, F->degree + 1, s);
      more = qk3_bitri_zp_main_component(univs[k], bivs[k], F, subres[j], 0, s);
      k++;
    }
  }
  // With keep_raw set, components stay as the walk left them: neither monic nor resized.
  if (keep_raw == 0) {
    QK3_OUT_INFO(3, "\n Compact Tri \n");
    for (i32 c = 0; c < k; c++) {
      QK3_OUT_INFO(3, "\nComponent %d : univ(%d),biv(%d)", c, univs[c]->degree, bivs[c]->degree);
      qk3_bitri_zp_regular_tri_2_lex(univs[c], bivs[c], s);
      // Example: deg U = 3 and deg_X B = 2 give 7; with n_split = 8 the room becomes 9, above the
      // flag indices that set_flag writes into row 4.
      i32 room = univs[c]->degree * bivs[c]->degree + 1;
      if (room <= n_split) room = n_split + 1;
      bivs[c] = rur_room_realloc(bivs[c], room, s);
      univs[c] = qk3_up_zp_compact_realloc(univs[c], room, s);
    }
  }
  QK3_OUT_INFO(3, "\n Collect Memory \n");
  scope_end(univs, bivs, k, s);
  return k;
}

/* ------------------------------------------------------ RUR splits */

i32 qk3_lex_zp_to_rurs_by_mult(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_sep_form *seps,
                               i32 force_sep, qk3_session *s) {
  (void)seps;
  (void)force_sep;
  // The factor arrays are sized once, for the largest univariate.
  if (n == 0) return 0;
  scope_open(s);
  i32 dmax = 0;
  for (i32 c = 0; c < n; c++) dmax = max_i32(dmax, univs[c]->degree);
  i32 room = sf_factor_room(dmax);
  qk3_up_zp **factors = heap_array<qk3_up_zp *>(room, s);
  i32 *mults = heap_array<i32>(room, s);
  QK3_OUT_INFO(2, "[FACTMULT]");
  for (i32 c = 0; c < n; c++) {
    qk3_up_zp *U = univs[c];
    qk3_bip_zp *B = bivs[c];
    // Components already carrying row 3 are skipped, including those appended below. The bound n
    // grows inside the loop, so new entries are reached but not split again.
    if (B->degree > 2) {
      QK3_OUT_INFO(3, "\n Points of multiplicity %d ", B->coeffs[3].degree >= 0 ? (i32)B->coeffs[3].coeffs[0] : 0);
      continue;
    }
    // B0 keeps the rows before they are reduced modulo the first factor, so each later factor
    // reduces its own unreduced copy.
    qk3_bip_zp *B0 = qk3_bip_zp_compact_realloc(B, B->alloc, B->coeffs[0].alloc, s);
    i32 nf = qk3_up_zp_sf_factors(factors, mults, U, s);
    QK3_ASSERT(SRC, nf>0);
    QK3_OUT_INFO(3, "\n Minimal multiplicity : %d %d", mults[0], factors[0]->degree);
    // The first factor stays in place, and each further factor is appended with its own
    // multiplicity in row 3.
    qk3_up_zp_set(U, factors[0]);
    qk3_bitri_zp_reduce_rurlex(U, B, s);
    set_const(&B->coeffs[3], (u32)mults[0]);
    B->degree = 3;
    for (i32 r = 1; r < nf; r++) {
      append_component(univs, bivs, n, factors[r], U, B0, s);
      qk3_bitri_zp_reduce_rurlex(univs[n], bivs[n], s);
      set_const(&bivs[n]->coeffs[3], (u32)mults[r]);
      bivs[n]->degree = 3;
      n++;
    }
  }
  QK3_OUT_INFO(3, "\n Collect Memory \n");
  scope_end(univs, bivs, n, s);
  return n;
}

namespace {

/* Splits every component present by the gcd of U with row `row`. */
i32 split_by_row(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, i32 row, qk3_session *s) {
  // Freezing the count keeps components appended in this pass from being tested again.
  i32 n0 = n;
  for (i32 c = 0; c < n0; c++) {
    qk3_up_zp *U = univs[c];
    qk3_bip_zp *B = bivs[c];
    qk3_up_zp *G = new_up(&U->zp_s, U->degree + 1, s), *H = new_up(&U->zp_s, U->degree + 1, s);
    monic_gcd(G, U, &B->coeffs[row], s);
    // A gcd of degree 0 or deg U means the row vanishes at none or all of the roots, so there is
    // nothing to split.
    if (G->degree <= 0 || G->degree >= U->degree) continue;
    QK3_OUT_INFO(2, row == 0 ? "[y-coord]" : "[x-coord]");
    // Example: deg U = 5 and deg G = 2 leave degree 3 in place and append degree 2 on G, each
    // reduced modulo its new univariate.
    qk3_up_zp_divexact(H, U, G, s);
    qk3_up_zp_dnormalize(H);
    append_component(univs, bivs, n, G, U, B, s);
    qk3_up_zp_set(U, H);
    qk3_bitri_zp_reduce_rurlex(U, B, s);
    qk3_bitri_zp_reduce_rurlex(univs[n], bivs[n], s);
    n++;
  }
  return n;
}

}  // namespace

// Components made by the row-0 pass are tested again by row 1. The collection in between frees the
// temporaries of the first pass.
i32 decompose_list_zp_rurs_coords(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, qk3_session *s) {
  scope_open(s);
  QK3_OUT_INFO(2, "[Y]");
  n = split_by_row(univs, bivs, n, 0, s);
  lists_register(univs, bivs, n, s);
  qkgc_collecte_heap((i32)s->heap);
  QK3_OUT_INFO(2, "[X]");
  n = split_by_row(univs, bivs, n, 1, s);
  QK3_OUT_INFO(2, "[gc]");
  scope_end(univs, bivs, n, s);
  return n;
}

void qk3_bitri_zp_split_bip_rur(qk3_up_zp *G, qk3_up_zp *H, const qk3_up_zp *U, const qk3_up_zp *x,
                                const qk3_up_zp *y, const qk3_bip_zp *C, i32 kind, qk3_session *s) {
  scope_open(s);
  const zp_session *zs = &U->zp_s;
  // The room covers both C's Y-width and U's length, since the substituted rows are polynomials
  // modulo U.
  i32 room = max_i32(max_i32(C->ydeg + 1, maxdegy(C) + 1), max_i32(U->alloc, U->degree + 1));
  qk3_bip_zp *S = heap_array<qk3_bip_zp>(1, s);
  qk3_bip_zp_init2(S, zs, max_i32(C->degree + 1, 1), room, s);
  for (i32 i = 0; i <= C->degree; i++) qk3_up_zp_set(&S->coeffs[i], &C->coeffs[i]);
  S->degree = C->degree;
  qk3_up_zp *w = new_up(zs, max_i32(U->degree + 1, 2), s);
  // Kind 0 substitutes only the main variable, by x, after reducing C modulo U and trimming zero
  // leading rows. Kinds 1 and 2 first substitute y, then put the degree-1 polynomial (0, 1) or x
  // in place of the main variable.
  if (kind == 0) {
    for (i32 i = 0; i <= S->degree; i++)
      if (S->coeffs[i].degree >= U->degree) qk3_up_zp_dmod(&S->coeffs[i], U, s);
    while (S->degree >= 0 && S->coeffs[S->degree].degree < 0) S->degree--;
    qk3_up_zp_set(w, x);
    qk3_bip_zp_dsubs_mainvar_by_pol_modp(S, w, U, s);
  } else {
    qk3_up_zp_set(w, y);
    qk3_up_zp_dsubs_var2_by_pol_modp(S, w, U, s);
    if (kind == 1) {
      set_zero(w);
      w->coeffs[0] = 0;
      w->coeffs[1] = 1;
      w->degree = 1;
    } else {
      qk3_up_zp_set(w, x);
    }
    qk3_bip_zp_dsubs_mainvar_by_pol_modp(S, w, U, s);
  }
  QK3_ASSERT(SRC, S->degree<1);
  // If C vanishes everywhere, G = U and H = 0. If it vanishes nowhere, G = 0 (degree -1) and H =
  // U. Otherwise H = U / G.
  if (S->degree < 0) {
    qk3_up_zp_set(G, U);
    set_zero(H);
  } else {
    monic_gcd(G, U, &S->coeffs[0], s);
    if (G->degree <= 0) {
      qk3_up_zp_set(H, U);
      set_zero(G);
    } else {
      qk3_up_zp_divexact(H, U, G, s);
      qk3_up_zp_dnormalize(H);
    }
  }
  scope_close(s);
}

i32 decompose_list_zp_rurs_bip(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_bip_zp *C, i32 k,
                               qk3_session *s) {
  scope_open(s);
  QK3_OUT_INFO(2, "[S/C]");
  // Only the components present at entry are tested. A mixed component keeps in U the roots where
  // C does not vanish, with flag 0, and appends those where it does, with flag 1.
  i32 n0 = n;
  for (i32 c = 0; c < n0; c++) {
    qk3_up_zp *U = univs[c];
    qk3_bip_zp *B = bivs[c];
    qk3_up_zp *G = new_up(&U->zp_s, U->degree + 1, s), *H = new_up(&U->zp_s, U->degree + 1, s);
    qk3_bitri_zp_split_bip_rur(G, H, U, &B->coeffs[1], &B->coeffs[0], C, form_kind(B), s);
    if (G->degree >= 0 && G->degree < U->degree) {
      QK3_OUT_INFO(2, "\n *********************** [SINGULAR/CRITICAL (%d %d %d)]", G->degree, H->degree,
                   U->degree);
      append_component(univs, bivs, n, G, U, B, s);
      qk3_up_zp_set(U, H);
      qk3_bitri_zp_reduce_rurlex(U, B, s);
      qk3_bitri_zp_reduce_rurlex(univs[n], bivs[n], s);
      set_flag(B, k, 0);
      set_flag(bivs[n], k, 1);
      n++;
    } else if (G->degree == U->degree) {
      set_flag(B, k, 1);
    } else {
      set_flag(B, k, 0);
    }
  }
  scope_end(univs, bivs, n, s);
  return n;
}

i32 restrict_list_zp_rurs_bip(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_bip_zp *C, i32 vanish,
                              qk3_session *s) {
  scope_open(s);
  QK3_OUT_INFO(2, "[Restrict]");
  // A component left without roots is emptied (U = 1, rows 0 and 1 zero), and the compaction below
  // drops it while keeping the order of the rest.
  for (i32 c = 0; c < n; c++) {
    qk3_up_zp *U = univs[c];
    qk3_bip_zp *B = bivs[c];
    qk3_up_zp *G = new_up(&U->zp_s, U->degree + 1, s), *H = new_up(&U->zp_s, U->degree + 1, s);
    qk3_bitri_zp_split_bip_rur(G, H, U, &B->coeffs[1], &B->coeffs[0], C, form_kind(B), s);
    QK3_OUT_INFO(3, "\nSING/NOSING EXT [%d] (%d,%d,%d)", vanish, G->degree, H->degree, U->degree);
    const qk3_up_zp *keep = vanish ? G : H;
    if (keep->degree > 0) {
      qk3_up_zp_set(U, keep);
      qk3_bitri_zp_reduce_rurlex(U, B, s);
    } else {
      qk3_up_zp_set_to_one(U);
      set_zero(&B->coeffs[0]);
      set_zero(&B->coeffs[1]);
    }
  }
  i32 m = 0;
  for (i32 c = 0; c < n; c++) {
    if (univs[c]->degree <= 0) continue;
    univs[m] = univs[c];
    bivs[m] = bivs[c];
    m++;
  }
  scope_end(univs, bivs, m, s);
  return m;
}

/* ---------------------------------------------------------- the driver */

i32 qk3_bitri_zp_regular_decompose_sys(qk3_up_zp **univs, qk3_bip_zp **bivs, const qk3_bip_zp *sys, i32 with_rur,
                                       const qk3_bip_zp *split, i32 n_split, const qk3_bip_zp *null, i32 n_null,
                                       const qk3_bip_zp *nonnull, i32 n_nonnull, qk3_sep_form *seps, i32 force_sep,
                                       i32 keep_raw, qk3_session *s) {
  const qk3_bip_zp *P = &sys[0], *Q = &sys[1];
  /* the subresultant sequence wants the larger X-degree first; the
   * common zeros do not depend on the order */
  if (Q->degree > P->degree) {
    const qk3_bip_zp *t = P;
    P = Q;
    Q = t;
  }
  i32 dP = maxdegy(P), dQ = maxdegy(Q);
  // Example: P with deg_X 2 and deg_Y 3, and Q with deg_X 1 and deg_Y 4, give D = 1·3 + 2·4 = 11.
  i32 D = max_i32(Q->degree, 0) * max_i32(dP, 0) + max_i32(P->degree, 0) * max_i32(dQ, 0);
  scope_open(s);
  qk3_up_zp *R = new_up(&P->zp_s, D + 1, s);
  // There is one slot per subresultant plus one for the copy of P appended below.
  qk3_bip_zp **subres = heap_array<qk3_bip_zp *>(max_i32(P->degree, 0) + 2, s);
  for (i32 i = 0; i <= P->degree + 1; i++) subres[i] = NULL;
  QK3_OUT_INFO(3, "\n Call qk3_bip_zp_subresultants");
  i32 n_subres = P->degree >= 0 ? qk3_bip_zp_subresultants(subres, R, P, Q, s) : 0;
  /* With equal X-degrees the sequence ends with Q, not P. Over a root y0
   * where lc_X Q vanishes and lc_X P does not, every subresultant below
   * Q vanishes only when Q(X, y0) is zero: the common zeros there are
   * those of P(X, y0), so P closes the walk after Q. */
  if (n_subres > 0 && P->degree > 0 && Q->degree == P->degree)
    subres[n_subres++] = qk3_bip_zp_compact_realloc(P, P->alloc, 0, s);
  QK3_OUT_INFO(3, "\n Call qk3_bitri_zp_regular_decompose_subres");
  i32 n = qk3_bitri_zp_regular_decompose_subres(univs, bivs, R, subres, n_subres, n_split, keep_raw, s);
  // force_sep imposes the forms in seps. Otherwise the chosen form is read back from row 2 into
  // seps when seps is given.
  if (with_rur > 0) {
    QK3_OUT_INFO(2, "[LEX2RUR %d]", n);
    for (i32 i = 0; i < n; i++) {
      if (force_sep) {
        qk3_bitri_2_zp_rurlex_force_sep(bivs[i], univs[i], seps[i].sepx, seps[i].sepy, s);
      } else {
        qk3_bitri_2_zp_rurlex(bivs[i], univs[i], s);
        if (seps != NULL) {
          const qk3_up_zp *r2 = &bivs[i]->coeffs[2];
          seps[i].sepx = r2->degree >= 1 ? r2->coeffs[1] : 0;
          seps[i].sepy = r2->degree >= 0 ? r2->coeffs[0] : 0;
        }
      }
      /* the RUR lives in rows 0 to 4: the rows of B above them go with
       * the scope, and so copies of the component stay small */
      bivs[i] = qk3_bip_zp_compact_realloc(bivs[i], 5, 0, s);
    }
    // The order is multiplicity, coordinate rows, null restrictions, nonnull restrictions, and
    // last the splits, where split k writes flag k.
    n = qk3_lex_zp_to_rurs_by_mult(univs, bivs, n, seps, force_sep, s);
    n = decompose_list_zp_rurs_coords(univs, bivs, n, s);
    for (i32 i = 0; i < n_null; i++) n = restrict_list_zp_rurs_bip(univs, bivs, n, &null[i], 1, s);
    for (i32 i = 0; i < n_nonnull; i++) n = restrict_list_zp_rurs_bip(univs, bivs, n, &nonnull[i], 0, s);
    for (i32 k = 0; k < n_split; k++) n = decompose_list_zp_rurs_bip(univs, bivs, n, &split[k], k, s);
  }
  // This runs even when with_rur is 0.
  for (i32 i = 0; i < n; i++) qk3_bitri_zp_recover_rur(univs[i], bivs[i], s);
  scope_end(univs, bivs, n, s);
  QK3_OUT_INFO(3, "\n decompose done (%d)", n);
  return n;
}

/* The RUR from the traces of the quotient algebra, over the integers.
 * Every intermediate row is kept primitive with its rational scale beside
 * it, and made in a heap scope that keeps only the row. */
#include "rur.h"

#include "sep_elt.h"

#include <string.h>

static void keep_bz(bz_t *x) { bz_set_root(x); }

// The record is empty: nothing attached and no separating element. rur_bz_alloc must run before
// polys, nums or dens are written.
void rur_bz_init(rur_bz *U) {
  U->kind = 0;
  U->flag = 0;
  U->st = nullptr;
  U->polys = nullptr;
  vect_bz_init(&U->nums);
  vect_bz_init(&U->dens);
  U->sepvar = -1;
  U->sepvect = -1;
  vect_bz_init(&U->form);
}

void rur_bz_init2(rur_bz *U) {
  rur_bz_init(U);
  U->kind = 1;
  U->flag = 1;
  U->sepvect = 0;
}

void rur_bz_set_root(rur_bz *U) {
  const u32 n = default_pp_ring.nvars + 2;
  if (U->polys != nullptr) {
    qk_dom_register(&U->polys, n, sizeof(vect_bz), 0);
    for (u32 j = 0; j < n; j++) vect_bz_set_root(&U->polys[j]);
  }
  vect_bz_set_root(&U->nums);
  vect_bz_set_root(&U->dens);
  vect_bz_set_root(&U->form);
}

// There are nvars + 2 polynomials of D + 1 coefficients each: f, the one at slot 1, and one per
// variable. nums[j] / dens[j] is the rational scale of polys[j].
void rur_bz_alloc(rur_bz *U, u32 D) {
  const u32 n = default_pp_ring.nvars + 2;
  U->polys = (vect_bz *)qk_alloc((u64)n * sizeof(vect_bz), qk_default_heap);
  for (u32 j = 0; j < n; j++) vect_bz_init_d(&U->polys[j], D + 1);
  vect_bz_init_d(&U->nums, n);
  vect_bz_init_d(&U->dens, n);
}

// Keeps v * num / den unchanged. The content c of v is divided out of v and into num, then num and
// den are reduced by their gcd. Example: v = (4,6), num = 1, den = 4 gives c = 2, v = (2,3), num =
// 2, then gcd 2 gives 1/2. A zero vector gives 0/1.
void vect_bz_simplify(bz_t *num, bz_t *den, vect_bz *v) {
  bz_t c;
  bz_init_i(&c, 0);
  // The gcd loop stops early once c is a unit.
  for (u64 i = 0; i < v->dim && !bz_isUnit(&c); i++) bz_dgcd(&c, &v->elts[i]);
  if (bz_isNull(&c)) {
    bz_set_i(num, 0);
    bz_set_i(den, 1);
    return;
  }
  if (!bz_isUnit(&c)) {
    for (u64 i = 0; i < v->dim; i++) bz_dexactdiv(&v->elts[i], &c);
    bz_dmul(num, &c);
  }
  bz_gcd(&c, num, den);
  if (!bz_isUnit(&c) && !bz_isNull(&c)) {
    bz_dexactdiv(num, &c);
    bz_dexactdiv(den, &c);
  }
}

// Keeps v / d unchanged, dividing both by gcd(d, entries). Example: d = 6, v = (4,10) gives c = 2,
// d = 3, v = (2,5). A zero d with a zero v becomes d = 1.
void vect_bz_simplify_1(bz_t *d, vect_bz *v) {
  bz_t c;
  bz_init_c(&c, d);
  for (u64 i = 0; i < v->dim && !bz_isUnit(&c); i++) bz_dgcd(&c, &v->elts[i]);
  if (bz_isNull(&c)) {
    bz_set_i(d, 1);
    return;
  }
  if (bz_isUnit(&c)) return;
  for (u64 i = 0; i < v->dim; i++) bz_dexactdiv(&v->elts[i], &c);
  bz_dexactdiv(d, &c);
}

// Only the positions with nonzero mask[i] are written; the others keep their old values.
void vect_bz_partmul_bz(vect_bz *Y, const vect_bz *w, const bz_t *s, u32 from, u32 to, const i32 *mask) {
  for (u32 i = from; i < to; i++)
    if (mask[i]) bz_mul(&Y->elts[i], &w->elts[i], s);
}

void vect_bz_partscalarprod(bz_t *r, const vect_bz *v, const vect_bz *w, u32 from, u32 to,
                            const i32 *mask) {
  bz_set_i(r, 0);
  for (u32 i = from; i < to; i++)
    if (mask[i]) bz_daddmul(r, &v->elts[i], &w->elts[i]);
}

// Zero entries of w are skipped. A zero Y[i] is set to s * w[i] directly instead of accumulated.
void vect_bz_dpartscalarmuladd(vect_bz *Y, const bz_t *s, const vect_bz *w, u32 from, u32 to,
                               const i32 *mask) {
  for (u32 i = from; i < to; i++)
    if (mask[i] && !bz_isNull(&w->elts[i])) {
      if (bz_isNull(&Y->elts[i]))
        bz_mul(&Y->elts[i], s, &w->elts[i]);
      else
        bz_daddmul(&Y->elts[i], s, &w->elts[i]);
    }
}

// Entry i is k^(i-m) for i >= m, and the first m (constraint) entries stay 0. Example: m = 0,
// nvars = 3, k = 2 gives (1, 2, 4).
void compute_vsep(vect_bz *v, i32 k) {
  const u32 nvars = default_pp_ring.nvars, m = qk_zd_nb_constraint_vars();
  vect_bz_init_d(v, nvars);
  bz_t pw;
  bz_init_i(&pw, 1);
  for (u32 i = m; i < nvars; i++) {
    bz_set_c(&v->elts[i], &pw);
    bz_t kk;
    bz_init_i(&kk, k);
    bz_dmul(&pw, &kk);
  }
}

// Newton's identities with P[0] the leading coefficient and S[i] / E the power sums. For each i, r
// = sum P[j] S[i-j], and the new coefficient is -r / (i E) relative to the earlier ones. That
// fraction is reduced by g, the earlier coefficients are multiplied by the reduced denominator c
// so P stays integral, and P[i] = -r. Example: S = (1,3), E = 1 gives P = (1,-3).
void newton_to_coefs(vect_bz *P, const vect_bz *S, const bz_t *E) {
  const u32 n = (u32)S->dim;
  mark_heap(qk_default_heap);
  bz_t r, c, g, t;
  bz_init(&r);
  bz_init(&c);
  bz_init(&g);
  bz_init(&t);
  bz_set_i(&P->elts[0], 1);
  for (u32 i = 1; i < n; i++) {
    bz_set_i(&r, 0);
    for (u32 j = 0; j < i; j++) bz_daddmul(&r, &P->elts[j], &S->elts[i - j]);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[%u]", i);
    mpz_mul_ui(&c, E, i);
    bz_gcd(&g, &r, &c);
    bz_dexactdiv(&c, &g);
    bz_dexactdiv(&r, &g);
    if (!bz_isUnit(&c))
      for (u32 j = 0; j < i; j++) bz_dmul(&P->elts[j], &c);
    bz_neg(&P->elts[i], &r);
  }
  // P is rooted before the collect, so only it survives the scope.
  vect_bz_set_root(P);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* mask[j] = 1 for the basis components the numerators read. */
static i32 *rur_mask(st_bz *st) {
  const u32 D = st->dim, nvars = default_pp_ring.nvars;
  i32 *mask = (i32 *)qk_st_alloc_array(D ? D : 1, sizeof(i32));
  for (u32 h = 0; h < nvars; h++) {
    u32 idx = st->mult_table[(u64)h * D];
    if (idx < D) {
      mask[idx] = 1;
      continue;
    }
    const vect_bz *nf = &st->nf[idx];
    for (u32 j = 0; j < D && j < nf->dim; j++)
      if (!bz_isNull(&nf->elts[j])) mask[j] = 1;
  }
  return mask;
}

/* form := x_var's unit vector, the form of index k, or v's first nvars
 * entries. */
static void sep_form(vect_bz *form, i32 var, i32 k, vect_bz *v) {
  // A form index applies only when var < 0. Otherwise the form is x_var's unit vector, or v
  // truncated or padded to nvars entries.
  const u32 nvars = default_pp_ring.nvars;
  if (var < 0 && k >= 0) {
    compute_vsep(form, k);
    return;
  }
  vect_bz_init_d(form, nvars);
  if (var >= 0)
    bz_set_i(&form->elts[var], 1);
  else
    for (u32 i = 0; i < nvars && i < v->dim; i++) bz_set_c(&form->elts[i], &v->elts[i]);
}

// q is the denominator of M, used below as the scale divided out at each power step.
static void mv_of_form(mat_bz *M, bz_t *q, st_bz *st, i32 var, vect_bz *form) {
  bz_init(q);
  if (var >= 0) {
    st_pp_bz_compute_mxi(M, q, st, (u32)var);
  } else {
    mat_bz_init_d(M, st->dim, st->dim);
    st_pp_bz_compute_mv(M, q, st, form);
  }
}

void calcule_mv_bz(mat_bz *M, bz_t *q, st_bz *st, i32 var, i32 k, vect_bz *v) {
  vect_bz form;
  sep_form(&form, var, k, v);
  mv_of_form(M, q, st, var, &form);
}

/* Row 0 of the power rows: the traces over their denominator, primitive. */
static void vtr_first_row(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, const vect_bz *traces,
                          const bz_t *tracesden) {
  // nums_W and dens_W hold one scale per row o = 0..D; row 0 is the traces at scale 1 / tracesden,
  // made primitive.
  const u32 D = (u32)traces->dim;
  vect_bz_init_d(nums_W, D + 1);
  vect_bz_init_d(dens_W, D + 1);
  vect_bz_init_c(&W[0], traces);
  bz_set_i(&nums_W->elts[0], 1);
  bz_set_c(&dens_W->elts[0], tracesden);
  vect_bz_simplify(&nums_W->elts[0], &dens_W->elts[0], &W[0]);
}

/* Row o made, its scale the last one times scale: made primitive, kept,
 * and the step's scope (opened by the caller) closed. */
static void vtr_close_row(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, u32 o, const bz_t *scale) {
  // Row o was computed from the primitive row o - 1, so its scale is the previous one divided by
  // scale. Rooting the row and its scale lets them outlive the collect.
  bz_mul(&dens_W->elts[o], &dens_W->elts[o - 1], scale);
  bz_set_c(&nums_W->elts[o], &nums_W->elts[o - 1]);
  vect_bz_simplify(&nums_W->elts[o], &dens_W->elts[o], &W[o]);
  vect_bz_set_root(&W[o]);
  keep_bz(&nums_W->elts[o]);
  keep_bz(&dens_W->elts[o]);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

// Row o is M's transpose times row o - 1. W needs D + 1 slots, and each step runs in its own heap
// scope.
void calcule_vtr_ti2_bz(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, mat_bz *M, bz_t *q, vect_bz *traces,
                        bz_t *tracesden) {
  const u32 D = (u32)traces->dim;
  vtr_first_row(W, nums_W, dens_W, traces, tracesden);
  for (u32 o = 1; o <= D; o++) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[%u]", o);
    mark_heap(qk_default_heap);
    vect_bz_init_d(&W[o], D);
    mat_bz_tmul_vect(&W[o], M, &W[o - 1], 0, D, 0, D);
    vtr_close_row(W, nums_W, dens_W, o, q);
  }
}

/* The rows of calcule_vtr_ti2_bz through the table: t w_j = sum_h f_h x_h
 * w_j, each x_h w_j a basis element or a border normal form, so a step
 * makes one dot product per normal form met. Row o is then L times the
 * matrix road's row over q, L the lcm of those forms' denominators: the
 * same rows once made primitive, the same reduced scales. */
static void vtr_rows_table(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, st_bz *st, const vect_bz *form) {
  const u32 D = st->dim, nv = default_pp_ring.nvars;
  const u32 *mt = st->mult_table;
  const u64 N = (u64)D + st->nb_border;
  /* slot[b] + 1 for the border indices met, 0 elsewhere */
  u32 *slot = (u32 *)qk_alloc((N ? N : 1) * sizeof(u32), qk_default_heap);
  // slot holds position + 1, so 0 marks a border index not yet met.
  memset(slot, 0, (N ? N : 1) * sizeof(u32));
  u32 *need = (u32 *)qk_alloc(((u64)nv * D + 1) * sizeof(u32), qk_default_heap);
  u32 nneed = 0;
  bz_t L;
  bz_init_i(&L, 1);
  for (u32 h = 0; h < nv; h++) {
    if (bz_isNull(&form->elts[h])) continue;
    for (u32 j = 0; j < D; j++) {
      const u32 b = mt[(u64)h * D + j];
      // Each needed normal form is computed once, however many (h, j) reach it; L becomes the lcm
      // of their denominators.
      if (b < D || slot[b] != 0) continue;
      st_pp_bz_compute_elem(st, b);
      slot[b] = ++nneed;
      need[nneed - 1] = b;
      bz_dlcm(&L, &st->nf_dens.elts[b]);
    }
  }
  bz_t *cf = (bz_t *)qk_alloc(((u64)nneed + 1) * sizeof(bz_t), qk_default_heap);
  for (u32 s = 0; s < nneed; s++) {
    bz_init(&cf[s]);
    // cf[s] = L / den makes the normal form in slot s integral over the common L.
    bz_exactdiv(&cf[s], &L, &st->nf_dens.elts[need[s]]);
  }
  const bool unitL = bz_isUnit(&L);
  vtr_first_row(W, nums_W, dens_W, &st->traces, &st->traces_den);
  for (u32 o = 1; o <= D; o++) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[%u]", o);
    mark_heap(qk_default_heap);
    const vect_bz *y = &W[o - 1];
    vect_bz Ly;
    // When L is a unit, the previous row is read directly and the scaled copy is skipped.
    if (!unitL) {
      vect_bz_init_d(&Ly, D);
      for (u32 i = 0; i < D; i++) bz_mul(&Ly.elts[i], &y->elts[i], &L);
      y = &Ly;
    }
    const vect_bz *prev = &W[o - 1];
    bz_t *dot = (bz_t *)qk_alloc(((u64)nneed + 1) * sizeof(bz_t), qk_default_heap);
    for (u32 s = 0; s < nneed; s++) {
      const vect_bz *nf = &st->nf[need[s]];
      bz_init_i(&dot[s], 0);
      for (u32 i = 0; i < D && i < nf->dim; i++)
        if (!bz_isNull(&nf->elts[i]) && !bz_isNull(&prev->elts[i])) bz_daddmul(&dot[s], &nf->elts[i], &prev->elts[i]);
      // dot[s] is L times the value of the previous trace row at the border monomial of slot s.
      bz_dmul(&dot[s], &cf[s]);
    }
    vect_bz_init_d(&W[o], D);
    for (u32 h = 0; h < nv; h++) {
      const bz_t *fh = &form->elts[h];
      if (bz_isNull(fh)) continue;
      const u32 *row = mt + (u64)h * D;
      for (u32 j = 0; j < D; j++) {
        // Basis products read L times the previous coordinate, and border products read the scaled
        // dot product, so row o carries the extra factor L removed by vtr_close_row.
        const bz_t *val = row[j] < D ? &y->elts[row[j]] : &dot[slot[row[j]] - 1];
        if (!bz_isNull(val)) bz_daddmul(&W[o].elts[j], fh, val);
      }
    }
    vtr_close_row(W, nums_W, dens_W, o, &L);
  }
}

void calcule_vtr_ti_bz(vect_bz *W, vect_bz *nums_W, vect_bz *dens_W, st_bz *st, i32 var, i32 k, vect_bz *v) {
  mat_bz M;
  bz_t q;
  calcule_mv_bz(&M, &q, st, var, k, v);
  calcule_vtr_ti2_bz(W, nums_W, dens_W, &M, &q, &st->traces, &st->traces_den);
}

/* L := lcm of dens; c(i) then gives (L / dens[i]) nums[i]. */
static void lcm_of_dens(bz_t *L, const vect_bz *dens) {
  bz_set_i(L, 1);
  for (u64 i = 0; i < dens->dim; i++) bz_dlcm(L, &dens->elts[i]);
}

// c = (L / dens[i]) * nums[i], so entry i times c is over the common denominator L. Example: dens
// = (2,3) and nums = (1,1) give L = 6 and c = 3 then 2.
static void lcm_factor(bz_t *c, const bz_t *L, const vect_bz *dens, const vect_bz *nums, u64 i) {
  bz_exactdiv(c, L, &dens->elts[i]);
  bz_dmul(c, &nums->elts[i]);
}

/* L := lcm of dens, then scale(i, c(i)) for each i < n. */
template <class F>
static void lcm_scale(bz_t *L, const vect_bz *dens, const vect_bz *nums, u64 n, F scale) {
  bz_t c;
  bz_init(&c);
  lcm_of_dens(L, dens);
  for (u64 i = 0; i < n && i < dens->dim; i++) {
    lcm_factor(&c, L, dens, nums, i);
    scale(i, &c);
  }
}

void cal_vect_lcm2(bz_t *L, vect_bz *dens, vect_bz *nums, vect_bz *V) {
  lcm_scale(L, dens, nums, V->dim, [V](u64 i, const bz_t *c) { bz_dmul(&V->elts[i], c); });
}

void cal_vect_lcm(bz_t *L, vect_bz *dens, vect_bz *nums, mat_bz *M) {
  lcm_scale(L, dens, nums, M->nrows, [M](u64 i, const bz_t *c) {
    vect_bz_dmul_bz(&M->rows[i], c, 0, (u32)M->rows[i].dim);
  });
}

// S[o] is coordinate 0 of trace row o. After cal_vect_lcm2, S[o] / E is the power sum of order o,
// turned into f by newton_to_coefs.
void calcule_first_pol_bz(vect_bz *f, bz_t *E, vect_bz *W, vect_bz *dens_W, vect_bz *nums_W) {
  const u32 n = (u32)dens_W->dim; /* D + 1 */
  vect_bz S;
  vect_bz_init_d(&S, n);
  for (u32 o = 0; o < n; o++) bz_set_c(&S.elts[o], &W[o].elts[0]);
  cal_vect_lcm2(E, dens_W, nums_W, &S);
  if (f->dim != n) vect_bz_init_d(f, n);
  newton_to_coefs(f, &S, E);
}

void calcule_trHi_bz(vect_bz *R, bz_t *num, bz_t *den, vect_bz *W, vect_bz *nums_W, vect_bz *dens_W,
                     vect_bz *f, vect_bz *x, bz_t *xden) {
  const u32 n = (u32)dens_W->dim, D = n - 1;
  vect_bz tmp;
  vect_bz_init_d(&tmp, n);
  // tmp[o] = row o · x, then all tmp are brought over L. R is the product of f and tmp truncated
  // to D terms, with scale 1 / (L * xden) before simplification.
  for (u32 o = 0; o < n; o++) vect_bz_scalarprod(&tmp.elts[o], &W[o], x, 0, D);
  bz_t L;
  bz_init(&L);
  cal_vect_lcm2(&L, dens_W, nums_W, &tmp);
  vect_bz_init_d(R, D);
  for (u32 i = 0; i < D; i++)
    for (u32 j = 0; j <= i; j++) bz_daddmul(&R->elts[i], &f->elts[j], &tmp.elts[i - j]);
  bz_set_i(num, 1);
  bz_mul(den, &L, xden);
  vect_bz_simplify(num, den, R);
}

void rur_bz_compute_var_t3(rur_bz *U, st_bz *st, i32 var, i32 k, vect_bz *v) {
  const u32 D = st->dim, nvars = default_pp_ring.nvars;
  i32 *mask = rur_mask(st);
  sep_form(&U->form, var, k, v);
  /* trace rows: W[o][j] * nW[o] / dW[o] = Tr(t^o w_j) */
  vect_bz *W = (vect_bz *)qk_alloc((u64)(D + 1) * sizeof(vect_bz), qk_default_heap);
  vect_bz nW, dW;
  // Both roads give the same primitive rows and reduced scales; the tuning flag picks the table
  // road.
  if (qk_tune.rur_table_steps) {
    vtr_rows_table(W, &nW, &dW, st, &U->form);
  } else {
    mat_bz M;
    bz_t q;
    mv_of_form(&M, &q, st, var, &U->form);
    calcule_vtr_ti2_bz(W, &nW, &dW, &M, &q, &st->traces, &st->traces_den);
  }
  /* power sums to the common denominator E */
  bz_t E, t;
  bz_init(&E);
  bz_init(&t);
  vect_bz *f = &U->polys[0];
  calcule_first_pol_bz(f, &E, W, &dW, &nW);
  /* sc[o] := (E / dW[o]) * nW[o], the factor that brings row o to E */
  vect_bz sc;
  vect_bz_init_d(&sc, D + 1);
  for (u32 o = 0; o <= D; o++) lcm_factor(&sc.elts[o], &E, &dW, &nW, o);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Calcul des Vtr(Hi)\n");
  vect_bz Y;
  // Y is the sum over r <= s of f[r] times row s - r, each row brought to E by sc, computed only
  // on the masked coordinates.
  for (u32 s = 0; s < D; s++) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[%u]", s);
    mark_heap(qk_default_heap);
    vect_bz_init_d(&Y, D);
    bz_mul(&t, &sc.elts[s], &f->elts[0]);
    vect_bz_partmul_bz(&Y, &W[s], &t, 0, D, mask);
    for (u32 r = 1; r <= s; r++) {
      bz_mul(&t, &sc.elts[s - r], &f->elts[r]);
      vect_bz_dpartscalarmuladd(&Y, &t, &W[s - r], 0, D, mask);
    }
    for (u32 h = 0; h < nvars; h++) {
      if ((i32)h == var) continue;
      bz_t *dst = &U->polys[2 + h].elts[s + 1];
      u32 idx = st->mult_table[(u64)h * D];
      if (idx < D)
        bz_set_c(dst, &Y.elts[idx]);
      else
        vect_bz_partscalarprod(dst, &st->nf[idx], &Y, 0, D, mask);
      // Written values and t are rooted so the collect below does not reclaim them.
      keep_bz(dst);
    }
    keep_bz(&t);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  for (u32 s = 0; s < D; s++) {
    // Each coefficient of f times its degree, stored one slot later. Example: D = 2 and f = (1, a,
    // b) give polys[1] = (0, 2, a), and for the separating variable polys[2+var] = (2, a, 0).
    mpz_mul_ui(&U->polys[1].elts[s + 1], &f->elts[s], D - s);
    if (var >= 0) mpz_mul_ui(&U->polys[2 + var].elts[s], &f->elts[s], D - s);
  }
  bz_set_i(&U->nums.elts[0], 1);
  bz_set_i(&U->dens.elts[0], 1);
  vect_bz_simplify(&U->nums.elts[0], &U->dens.elts[0], f);
  bz_set_i(&U->nums.elts[1], 1);
  bz_set_i(&U->dens.elts[1], 1);
  for (u32 h = 0; h < nvars; h++) {
    bz_t *dn = &U->dens.elts[2 + h];
    u32 idx = st->mult_table[(u64)h * D];
    // Denominators: the separating variable gets 1, a basis monomial gets E, and a border monomial
    // gets its normal form's denominator times E, since the dot product read the numerator.
    if ((i32)h == var)
      bz_set_i(dn, 1);
    else if (idx < D)
      bz_set_c(dn, &E);
    else
      bz_mul(dn, &st->nf_dens.elts[idx], &E);
    bz_set_i(&U->nums.elts[2 + h], 1);
    vect_bz_simplify(&U->nums.elts[2 + h], dn, &U->polys[2 + h]);
  }
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n");
}

// Everything made during the computation is discarded except what rur_bz_set_root roots; U->st
// keeps pointing at the caller's table.
void rur_bz_compute(rur_bz *U, st_bz *st, i32 var, i32 k, vect_bz *v) {
  rur_bz_init(U);
  U->sepvar = var;
  U->sepvect = k;
  U->st = st;
  rur_bz_alloc(U, st->dim);
  mark_heap(qk_default_heap);
  rur_bz_compute_var_t3(U, st, var, k, v);
  rur_bz_set_root(U);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

// Slots 1 to nvars + 1 are brought to the lcm L of their denominators by multiplying each by (L /
// dens[j]) * nums[j], then their scales are reset to 1/1. This drops the common factor L and keeps
// their ratios, while f's scale at slot 0 is untouched.
void rur_bz_de_normalize(rur_bz *U) {
  const u32 n = default_pp_ring.nvars + 2;
  bz_t L, c;
  bz_init_i(&L, 1);
  bz_init(&c);
  for (u32 j = 1; j < n; j++) bz_dlcm(&L, &U->dens.elts[j]);
  for (u32 j = 1; j < n; j++) {
    bz_exactdiv(&c, &L, &U->dens.elts[j]);
    bz_dmul(&c, &U->nums.elts[j]);
    vect_bz_dmul_bz(&U->polys[j], &c, 0, (u32)U->polys[j].dim);
    bz_set_i(&U->nums.elts[j], 1);
    bz_set_i(&U->dens.elts[j], 1);
  }
}

/* The multi-modular RUR (rur_mm.h). Residue work is done on the residue
 * arrays of the mlzp values, prime by prime. */
#include "rur_mm.h"

#include <string.h>

#include "../algebra/qk_vect_impl.h"
#include "../polynomials/sp_conv.h"
#include "../polynomials/sp_digest.h"
#include "../runtime/qkprime.h"
#include "charpoly.h"
#include "gred.h"
#include "mm_lift.h"
#include "gb_check.h"

qk_mm_pass_fn compute = compute_1;

static void zd_scope_close() {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* Time marks of the multi-modular road, at time_verb > 2. */
static void mm_mark(const char *label) {
  if (time_verb > 2) print_infos(label);
}

static int mlzp_any_bad() {
  for (u32 i = 0; i < _mlzpnb; i++)
    if (_mlzpbad[i]) return 1;
  return 0;
}

void border_st_bz_2_mlzp(st_mlzp *stm, st_bz *st) {
  st_mlzp_init(stm);
  stm->status = st->status;
  stm->linked = st->linked;
  stm->border_done = st->border_done;
  stm->dim = st->dim;
  stm->nb_border = st->nb_border;
  stm->basis = st->basis;
  stm->border = st->border;
  stm->mult_table = st->mult_table;
  stm->traces_done = st->traces_done;
  const u64 n = (u64)st->dim + st->nb_border;
  stm->computed = (i32 *)qk_st_alloc_array(n ? n : 1, sizeof(i32));
  memcpy(stm->computed, st->computed, n * sizeof(i32));
  stm->nf = (vect_mlzp *)qk_st_alloc_array(n ? n : 1, sizeof(vect_mlzp));
  for (u64 i = st->dim; i < n; i++)
    if (st->computed[i]) {
      vect_mlzp_init_d(&stm->nf[i], (u32)st->nf[i].dim);
      vect_bz_2_mlzp(&stm->nf[i], &st->nf[i], &st->nf_dens.elts[i]);
    }
  if (alg_verb > 1)
    QK_OUTFILE(QK_STDERR, "Dims : %u %u %u\n", stm->dim, stm->nb_border, (u32)stm->border.count);
}

/* dst += x_h * src for every variable h with its weight in the form, or
 * for x_var alone, through the multiplication table. Sums of products
 * are held unreduced in acc (D x nb words, prime index fastest) and
 * reduced once at the end. */
static void mlzp_mul_add(vect_mlzp *dst, const vect_mlzp *src, st_mlzp *stm, i32 var, const vect_mlzp *form,
                         u64 *acc, const u64 *K) {
  const u32 D = stm->dim, nb = _mlzpnb, nv = default_pp_ring.nvars;
  u32 *c = (u32 *)qk_alloc((u64)nb * sizeof(u32), qk_default_heap);
  for (u32 h = 0; h < nv; h++) {
    if (var >= 0 && (i32)h != var) continue;
    const u32 *row = stm->mult_table + (u64)h * D;
    for (u32 j = 0; j < D; j++) {
      const u32 *a = src->elts[j];
      u32 any = 0;
      for (u32 t = 0; t < nb; t++) {
        c[t] = var < 0 ? lzp_mul_p(a[t], form->elts[h][t], _mlzpt[t]) : a[t];
        any |= c[t];
      }
      if (any == 0) continue;
      const u32 idx = row[j];
      if (idx < D) {
        u64 *r = acc + (u64)idx * nb;
        for (u32 t = 0; t < nb; t++) r[t] = qk_lzp_lazy_add(r[t], c[t], K[t]);
        continue;
      }
      const vect_mlzp *nf = &stm->nf[idx];
      for (u32 i = 0; i < D; i++) {
        const u32 *e = nf->elts[i];
        u64 *r = acc + (u64)i * nb;
        for (u32 t = 0; t < nb; t++) r[t] = qk_lzp_lazy_add(r[t], (u64)c[t] * e[t], K[t]);
      }
    }
  }
  /* read and cleared for the next call in one sweep */
  for (u32 i = 0; i < D; i++)
    for (u32 t = 0; t < nb; t++) {
      u64 *r = acc + (u64)i * nb + t;
      dst->elts[i][t] = (u32)(*r % _mlzpt[t]);
      *r = 0;
    }
}

static void powers(vect_mlzp *last, mat_mlzp *P, st_mlzp *stm, i32 var, const vect_mlzp *form) {
  const u32 D = stm->dim;
  mat_mlzp_init_d(P, D, D);
  vect_mlzp_init_d(last, D);
  const u32 nb = _mlzpnb;
  u64 *acc = (u64 *)qk_st_alloc_array((u64)(D ? D : 1) * nb, sizeof(u64)); /* zeroed */
  u64 *K = (u64 *)qk_alloc((u64)nb * sizeof(u64), qk_default_heap);
  for (u32 t = 0; t < nb; t++) {
    K[t] = qk_lzp_lazy_k(_mlzpt[t]);
    P->rows[0].elts[0][t] = 1;
  }
  for (u32 c = 1; c <= D; c++) {
    vect_mlzp *dst = c < D ? &P->rows[c] : last;
    mlzp_mul_add(dst, &P->rows[c - 1], stm, var, form, acc, K);
  }
}

void cons_mat_puiss_mlzp_2(vect_mlzp *last, mat_mlzp *P, st_mlzp *stm, i32 var) {
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n Cons mat puiss %d\n", (int)stm->dim);
  powers(last, P, stm, var, nullptr);
}

void cons_mat_puiss_mlzp(vect_mlzp *last, mat_mlzp *P, mat_mlzp *Mt) {
  const u32 D = Mt->nrows;
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n Cons mat puiss \n");
  mat_mlzp_init_d(P, D, D);
  vect_mlzp_init_d(last, D);
  if (D == 0) return;
  for (u32 t = 0; t < _mlzpnb; t++) P->rows[0].elts[0][t] = 1;
  for (u32 c = 1; c <= D; c++) {
    vect_mlzp *dst = c < D ? &P->rows[c] : last;
    mat_mlzp_mul_vect(dst, Mt, &P->rows[c - 1], 0, D, 0, D);
    if (alg_verb > 1) QK_OUTFILE(QK_STDERR, " %u ", c);
  }
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\n");
}

void cons_sec_membre_mlzp(mat_mlzp *B, vect_mlzp *last, st_mlzp *stm) {
  const u32 D = stm->dim, nv = default_pp_ring.nvars;
  mat_mlzp_init_d(B, D, nv + 1);
  for (u32 r = 0; r < D; r++) memcpy(B->rows[r].elts[0], last->elts[r], _mlzpnb * sizeof(u32));
  for (u32 h = 0; h < nv; h++) {
    u32 idx = stm->mult_table[(u64)h * D];
    for (u32 r = 0; r < D; r++) {
      if (idx < D) {
        if (r == idx)
          for (u32 t = 0; t < _mlzpnb; t++) B->rows[r].elts[1 + h][t] = 1;
      } else {
        memcpy(B->rows[r].elts[1 + h], stm->nf[idx].elts[r], _mlzpnb * sizeof(u32));
      }
    }
  }
}

void _transpose_mat_mlzp(mat_mlzp *T, const mat_mlzp *A) {
  mat_mlzp_init_d(T, A->ncols, A->nrows);
  for (u32 r = 0; r < A->nrows; r++)
    for (u32 c = 0; c < A->ncols; c++) memcpy(T->rows[c].elts[r], A->rows[r].elts[c], _mlzpnb * sizeof(u32));
}

void solve_mlzp(mat_mlzp *X, mat_mlzp *A, mat_mlzp *B) {
  gred_mlzp g;
  gred_mlzp_init_dmb(&g, A, B);
  gred_mlzp_fullReduction(&g);
  mat_mlzp_init_d(X, A->ncols, B->ncols);
  if (!gred_mlzp_hasFullRank(&g)) {
    /* dependent powers modulo every prime: a void pass */
    for (u32 i = 0; i < _mlzpnb; i++) _mlzpbad[i] = 1;
    return;
  }
  gred_mlzp_triangSolve(X, &g);
}

void set_vsep_mlzp(vect_mlzp *v, i32 k) {
  vect_bz z;
  compute_vsep(&z, k);
  bz_t one;
  bz_init_i(&one, 1);
  vect_mlzp_init_d(v, (u32)z.dim);
  vect_bz_2_mlzp(v, &z, &one);
}

/* Column t of Out from the solution x(j, i) modulo p = _mlzpt[t]: column 0
 * the c_j, column 1+i f'.h_i mod f, built on one word matrix W (row c:
 * T^c f' mod f, ascending). */
template <class Xf>
static void finish_prime(mat_mlzp *Out, u32 t, u32 D, u32 C, u32 *W, Xf x) {
  const u32 p = _mlzpt[t];
  memset(W, 0, (size_t)D * sizeof(u32));
  W[D - 1] = D % p;
  for (u32 c = 0; c + 1 < D; c++) W[c] = lzp_neg_p(lzp_mul_p((c + 1) % p, x(c + 1, 0), p), p);
  for (u32 c = 1; c < D; c++) {
    const u32 *prev = W + (u64)(c - 1) * D;
    u32 *cur = W + (u64)c * D;
    const qk_lzp_mulc top = qk_lzp_mulc_make(prev[D - 1], p);
    for (u32 j = 0; j < D; j++) cur[j] = lzp_add_p(j ? prev[j - 1] : 0, qk_lzp_mulc_apply(top, x(j, 0)), p);
  }
  for (u32 r = 0; r < D; r++) Out->rows[r].elts[0][t] = x(r, 0);
  if (C < 2) return;
  /* column i := sum over j of x(j, i) W[j]: W read once, by rows, two
   * rows a step */
  const qk_lzp_red mod = qk_lzp_red_make(p);
  u64 *acc = (u64 *)qk_alloc((u64)(C - 1) * D * sizeof(u64), qk_default_heap);
  memset(acc, 0, (size_t)(C - 1) * D * sizeof(u64));
  for (u32 j = 0; j < D; j += 2) {
    const u32 *W0 = W + (u64)j * D, *W1 = j + 1 < D ? W0 + D : nullptr;
    for (u32 i = 1; i < C; i++) {
      const u32 a0 = x(j, i), a1 = W1 != nullptr ? x(j + 1, i) : 0;
      if ((a0 | a1) == 0) continue;
      qk_lzp_axpy2_lazy(acc + (u64)(i - 1) * D, a0, W0, a1, W1, D, &mod);
    }
  }
  for (u32 i = 1; i < C; i++)
    for (u32 r = 0; r < D; r++) Out->rows[r].elts[i][t] = qk_lzp_red64(acc[(u64)(i - 1) * D + r], &mod);
}

/* The border indices a pass reads: x_h w_j for the h of the element
 * (x_var alone, or the variables the form uses) and every variable x_h.
 * slot[idx] is the index's place in the list, or ~0 when unused. */
static u32 pass_needs(st_bz *st, i32 var, const vect_bz *form, u32 **slot_out, u32 **list_out, u32 *nstep) {
  const u32 D = st->dim, nv = default_pp_ring.nvars;
  const u64 n = (u64)D + st->nb_border;
  u32 *slot = (u32 *)qk_alloc((n ? n : 1) * sizeof(u32), qk_default_heap);
  u32 *list = (u32 *)qk_alloc((n ? n : 1) * sizeof(u32), qk_default_heap);
  memset(slot, 0xff, n * sizeof(u32));
  u32 count = 0;
  auto want = [&](u32 idx) {
    if (idx < D || idx >= n || slot[idx] != ~0u) return;
    if (!st->computed[idx]) qk_st_fail(QK_FAIL_FATAL, "RUR: border normal form missing");
    slot[idx] = count;
    list[count++] = idx;
  };
  for (u32 h = 0; h < nv; h++) {
    const bool used = var >= 0 ? (i32)h == var : !bz_isNull(&form->elts[h]);
    if (used)
      for (u32 j = 0; j < D; j++) want(st->mult_table[(u64)h * D + j]);
  }
  *nstep = count; /* the slots a power step reads come first */
  for (u32 h = 0; h < nv; h++) want(st->mult_table[(u64)h * D]);
  *slot_out = slot;
  *list_out = list;
  return count;
}

/* The separating form over the ring's variables: (1, k, k^2, ...) for
 * k >= 0, else v's entries. */
static void pass_form(vect_bz *form, i32 k, const vect_bz *v) {
  const u32 nv = default_pp_ring.nvars;
  if (k >= 0) {
    compute_vsep(form, k);
    return;
  }
  vect_bz_init_d(form, nv);
  for (u32 i = 0; i < nv && i < v->dim; i++) bz_set_c(&form->elts[i], &v->elts[i]);
}

/* The quotient algebra over the integers with the border normal forms
 * the passes read (pass_needs) and those they are made from; the rest of
 * the border is never read by the multi-modular road. */
static void rur_quotient(st_bz *st, list_smp_bz *G, i32 var, i32 k, vect_bz *v) {
  st_pp_bz_linkborder(st, G);
  if (!st->linked) {
    st_pp_bz_computeborder(st); /* says why, computes nothing */
    return;
  }
  const u32 n = st_pp_bz_prepare_border(st), D = st->dim, nv = default_pp_ring.nvars;
  /* left to the caller's scope: a few words */
  vect_bz form;
  if (var < 0) pass_form(&form, k, v);
  i32 *wanted = (i32 *)qk_alloc(((u64)n + 1) * sizeof(i32), qk_default_heap);
  memset(wanted, 0, ((size_t)n + 1) * sizeof(i32));
  for (u32 h = 0; h < nv; h++) {
    wanted[st->mult_table[(u64)h * D]] = 1;
    if (var >= 0 ? (i32)h == var : !bz_isNull(&form.elts[h]))
      for (u32 j = 0; j < D; j++) wanted[st->mult_table[(u64)h * D + j]] = 1;
  }
  st_pp_bz_computeborder_2(st, wanted);
}

/* When a power step would read more normal forms than D, the matrix of t
 * modulo p (row i, column j: coordinate i of t w_j), built once, makes
 * each step one D x D product; else nullptr. Same residues either way. */
static u32 *step_matrix(bool want, u32 D, u32 nv, i32 var, const u32 *fw, const u32 *mt, const u32 *nft,
                        u32 nneed, const u32 *slot, u32 p) {
  if (!want) return nullptr;
  u32 *T = (u32 *)qk_alloc((u64)D * D * sizeof(u32) + 1, qk_default_heap);
  memset(T, 0, (size_t)D * D * sizeof(u32));
  for (u32 h = 0; h < nv; h++) {
    if (var >= 0 ? (i32)h != var : fw[h] == 0) continue;
    const u32 fh = var >= 0 ? 1 % p : fw[h];
    const qk_lzp_mulc fm = qk_lzp_mulc_make(fh, p);
    const u32 *mrow = mt + (u64)h * D;
    for (u32 j = 0; j < D; j++) {
      const u32 idx = mrow[j];
      if (idx < D) {
        T[(u64)idx * D + j] = lzp_add_p(T[(u64)idx * D + j], fh, p);
        continue;
      }
      const u32 *e = nft + slot[idx];
      for (u32 i = 0; i < D; i++)
        if (e[(u64)i * nneed] != 0)
          T[(u64)i * D + j] = lzp_add_p(T[(u64)i * D + j], qk_lzp_mulc_apply(fm, e[(u64)i * nneed]), p);
    }
  }
  return T;
}

/* What the power steps of a pass read modulo one prime p. */
struct pass_prime {
  u32 D, nv, nneed, nstep, p;
  i32 var;            /* the separating variable, or -1 for the form fw */
  qk_lzp_red mod;     /* p, its lazy sums' bound, its reduction */
  const u32 *mt;      /* the multiplication table */
  const u32 *slot;    /* border monomial -> slot of its normal form */
  const u32 *nft;     /* nft[i * nneed + s]: entry i of the normal form in slot s */
  const u32 *fw;      /* the form's coefficients modulo p */
  u32 *w, *wv, *ws;   /* scratch: the slots' weights, the nonzero ones and their slots */
};

/* The needed normal forms modulo p, transposed into nft; 0 when p
 * divides a denominator. */
static int pass_normal_forms(u32 *nft, const st_bz *st, const u32 *need, u32 nneed, u32 D, u32 p) {
  for (u32 s2 = 0; s2 < nneed; s2++) {
    const u32 idx = need[s2];
    const u32 dm = bz_mod(&st->nf_dens.elts[idx], p);
    if (dm == 0) return 0;
    const u32 di = _i_inv_lzp(dm, p);
    const vect_bz *nf = &st->nf[idx];
    for (u32 i = 0; i < D; i++)
      nft[(u64)i * nneed + s2] =
          i < nf->dim && !bz_isNull(&nf->elts[i]) ? lzp_mul_p(bz_mod(&nf->elts[i], p), di, p) : 0;
  }
  return 1;
}

/* cur := T prev, T the step matrix. */
static void power_step_matrix(u32 *cur, const u32 *prev, const u32 *T, const pass_prime *P) {
  memset(cur, 0, (size_t)P->D * sizeof(u32));
  qk_lzp_matvec_add(cur, T, P->D, P->D, prev, P->D, &P->mod);
}

/* From this share of nonzero weights on (3/4) the weights' dot products
 * take the dense product over all of them, whose rows are contiguous;
 * below it, the nonzero ones alone. */
static const u64 DENSE_WEIGHTS_NUM = 3, DENSE_WEIGHTS_DEN = 4;

/* cur := x prev through the table: a product landing on a basis monomial
 * adds to its coordinate, one landing on the border adds to the weight
 * w[slot] of that normal form; then every coordinate gets the dot
 * product of its row of nft with w, summed unreduced. */
static void power_step_table(u32 *cur, const u32 *prev, const pass_prime *P) {
  const u32 D = P->D, nstep = P->nstep, nneed = P->nneed, p = P->p;
  const i32 var = P->var;
  const u64 Kp = P->mod.K;
  u32 *w = P->w, *wv = P->wv, *ws = P->ws;
  memset(cur, 0, (size_t)D * sizeof(u32));
  memset(w, 0, ((size_t)nstep + 2) * sizeof(u32));
  for (u32 h = 0; h < P->nv; h++) {
    if (var >= 0 ? (i32)h != var : P->fw[h] == 0) continue;
    const u32 *mrow = P->mt + (u64)h * D;
    const qk_lzp_mulc fm = qk_lzp_mulc_make(var >= 0 ? 1 : P->fw[h], p);
    for (u32 j = 0; j < D; j++) {
      if (prev[j] == 0) continue;
      const u32 cj = var >= 0 ? prev[j] : qk_lzp_mulc_apply(fm, prev[j]);
      const u32 idx = mrow[j];
      if (idx < D)
        cur[idx] = lzp_add_p(cur[idx], cj, p);
      else
        w[P->slot[idx]] = lzp_add_p(w[P->slot[idx]], cj, p);
    }
  }
  /* the nonzero weights alone when few: the form road touches a few
   * slots of each variable's many */
  u32 nz = 0;
  for (u32 k2 = 0; k2 < nstep; k2++)
    if (w[k2] != 0) {
      wv[nz] = w[k2];
      ws[nz++] = k2;
    }
  if (DENSE_WEIGHTS_DEN * (u64)nz >= DENSE_WEIGHTS_NUM * (u64)nstep) {
    qk_lzp_matvec_add(cur, P->nft, nneed, D, w, nstep, &P->mod);
    return;
  }
  for (u32 i = 0; i < D; i++) {
    const u32 *e = P->nft + (u64)i * nneed;
    u64 s2 = cur[i];
    u32 k2 = 0;
    for (; k2 + 2 <= nz; k2 += 2)
      s2 = qk_lzp_lazy_add(s2, (u64)e[ws[k2]] * wv[k2] + (u64)e[ws[k2 + 1]] * wv[k2 + 1], Kp);
    if (k2 < nz) s2 = qk_lzp_lazy_add(s2, (u64)e[ws[k2]] * wv[k2], Kp);
    cur[i] = qk_lzp_red64(s2, &P->mod);
  }
}

/* The powers of t: A[r][c] = coordinate r of t^c for c < D, and B's
 * first column t^D; W holds two rows of scratch. */
static void pass_powers(mat_lzp *A, mat_lzp *B, u32 *W, const u32 *T, const pass_prime *P) {
  const u32 D = P->D;
  u32 *prev = W, *cur = W + D; /* t^(c-1) and t^c */
  memset(prev, 0, (size_t)D * sizeof(u32));
  prev[0] = 1 % P->p;
  A->rows[0].elts[0] = prev[0];
  for (u32 c = 1; c <= D; c++) {
    if (T != nullptr)
      power_step_matrix(cur, prev, T, P);
    else
      power_step_table(cur, prev, P);
    if (c < D)
      for (u32 i = 0; i < D; i++) A->rows[i].elts[c] = cur[i];
    else
      for (u32 i = 0; i < D; i++) B->rows[i].elts[0] = cur[i];
    u32 *sw = prev;
    prev = cur;
    cur = sw;
  }
}

/* B's column 1 + h: the coordinates of the variable x_h. */
static void pass_variables(mat_lzp *B, const pass_prime *P) {
  for (u32 h = 0; h < P->nv; h++) {
    const u32 idx = P->mt[(u64)h * P->D];
    if (idx < P->D) {
      B->rows[idx].elts[1 + h] = 1 % P->p;
      continue;
    }
    for (u32 r = 0; r < P->D; r++) B->rows[r].elts[1 + h] = P->nft[(u64)r * P->nneed + P->slot[idx]];
  }
}

/* One pass of the multi-modular RUR, prime by prime on word matrices: the
 * powers of t through the multiplication table, the system A X = B solved
 * by the word reducer, then Out's column of the prime. The solution of a
 * regular system does not depend on the pivots, so the values are those of
 * the residue-vector road (cons_mat_puiss_mlzp_2, cons_sec_membre_mlzp,
 * solve_mlzp); a prime that divides a normal-form denominator or makes
 * the powers dependent voids the pass (0). */
static i32 pass_common(mat_mlzp *Out, st_bz *st, i32 var, i32 k, vect_bz *v) {
  const bool marks = var >= 0;
  const u32 D = st->dim, nv = default_pp_ring.nvars, C = nv + 1, nb = _mlzpnb;
  memset(_mlzpbad, 0, nb * sizeof(u32));
  vect_bz form;
  if (var < 0) pass_form(&form, k, v);
  u32 *slot, *need, nstep;
  const u32 nneed = pass_needs(st, var, &form, &slot, &need, &nstep);
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "Image  border (mxi)\n");
  if (marks) mm_mark("Image  border");
  const u32 saved_prime = _lzp_prime;
  const u32 *mt = st->mult_table;
  u32 *W = (u32 *)qk_alloc((u64)D * D * sizeof(u32), qk_default_heap);
  u32 *fw = (u32 *)qk_alloc((u64)(nv ? nv : 1) * sizeof(u32), qk_default_heap);
  i32 ok = 1;
  for (u32 t = 0; t < nb && ok; t++) {
    const u32 p = _mlzpt[t];
    mark_heap(qk_default_heap);
    u32 *nft = (u32 *)qk_alloc(((u64)nneed * D + 1) * sizeof(u32), qk_default_heap);
    if (!pass_normal_forms(nft, st, need, nneed, D, p)) {
      ok = 0;
      _mlzpbad[t] = 1;
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
      break;
    }
    if (var < 0)
      for (u32 h = 0; h < nv; h++) fw[h] = bz_mod(&form.elts[h], p);
    if (marks && t == 0) mm_mark("Mxi");
    mat_lzp A, B, X;
    mat_lzp_init_d(&A, D, D);
    mat_lzp_init_d(&B, D, C);
    const u32 *T = step_matrix(qk_tune.rur_mm_step_matrix && nstep > D, D, nv, var, fw, mt, nft, nneed, slot, p);
    pass_prime P = {D, nv, nneed, nstep, p, var, qk_lzp_red_make(p), mt, slot, nft, fw,
                    (u32 *)qk_alloc(((u64)nstep + 2) * sizeof(u32), qk_default_heap),
                    (u32 *)qk_alloc(((u64)nstep + 2) * sizeof(u32), qk_default_heap),
                    (u32 *)qk_alloc(((u64)nstep + 2) * sizeof(u32), qk_default_heap)};
    pass_powers(&A, &B, W, T, &P);
    if (marks && t == 0) mm_mark("MATPUISS");
    pass_variables(&B, &P);
    if (marks && t == 0) mm_mark("VARIOUS");
    _lzp_prime = p;
    gred_lzp g;
    gred_lzp_init_dmb(&g, &A, &B);
    gred_lzp_fullReduction(&g);
    if (!gred_lzp_hasFullRank(&g)) {
      _lzp_prime = saved_prime;
      _mlzpbad[t] = 1;
      ok = 0;
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
      break;
    }
    mat_lzp_init_d(&X, D, C);
    gred_lzp_triangSolve(&X, &g);
    _lzp_prime = saved_prime;
    if (marks && t == 0) mm_mark("SOLVE");
    finish_prime(Out, t, D, C, W, [&](u32 j, u32 i) { return X.rows[j].elts[i]; });
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  if (!ok) return 0;
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "MATPUISS\nVARIOUS\nSOLVE\nF'\nF'T^i\nF'Xi\n");
  if (marks) {
    /* the steps run prime by prime: the marks above time the first prime,
     * the last ones the rest of the pass */
    mm_mark("F'");
    mm_mark("F'T^i");
    mm_mark("F'Xi");
  }
  return 1;
}

i32 compute_1(mat_mlzp *Out, st_bz *st, i32 var, vect_bz *v) { return pass_common(Out, st, var, -1, v); }
i32 compute_2(mat_mlzp *Out, st_bz *st, i32 k, vect_bz *v) { return pass_common(Out, st, -1, k, v); }

void vect_rur_simplify(bz_t *num, bz_t *den, vect_bz *v) { vect_bz_simplify(num, den, v); }

void rur_conv_from_mat_br(rur_bz *U, mat_br *Q) {
  const u32 D = Q->nrows, C = Q->ncols;
  bz_t L;
  bz_init(&L);
  vect_bz *f = &U->polys[0];
  bz_set_i(&L, 1);
  for (u32 r = 0; r < D; r++) bz_dlcm(&L, mpq_denref(&Q->rows[r].elts[0]));
  bz_set_c(&f->elts[0], &L);
  for (u32 r = 0; r < D; r++) {
    bz_t *e = &f->elts[D - r];
    mpz_divexact(e, &L, mpq_denref(&Q->rows[r].elts[0]));
    mpz_mul(e, e, mpq_numref(&Q->rows[r].elts[0]));
    mpz_neg(e, e);
  }
  bz_set_i(&U->nums.elts[0], 1);
  bz_set_c(&U->dens.elts[0], &L);
  vect_rur_simplify(&U->nums.elts[0], &U->dens.elts[0], f);
  bz_set_c(&U->nums.elts[1], &U->nums.elts[0]);
  bz_set_c(&U->dens.elts[1], &U->dens.elts[0]);
  for (u32 i = 1; i <= D; i++) mpz_mul_ui(&U->polys[1].elts[i], &f->elts[i - 1], D - i + 1);
  vect_rur_simplify(&U->nums.elts[1], &U->dens.elts[1], &U->polys[1]);
  for (u32 c = 1; c < C; c++) {
    bz_t *dc = &U->dens.elts[c + 1];
    bz_set_i(dc, 1);
    for (u32 r = 0; r < D; r++) bz_dlcm(dc, mpq_denref(&Q->rows[r].elts[c]));
    bz_set_i(&U->nums.elts[c + 1], 1);
    for (u32 r = 0; r < D; r++) {
      bz_t *e = &U->polys[c + 1].elts[D - r];
      mpz_divexact(e, dc, mpq_denref(&Q->rows[r].elts[c]));
      mpz_mul(e, e, mpq_numref(&Q->rows[r].elts[c]));
    }
    vect_rur_simplify(&U->nums.elts[c + 1], dc, &U->polys[c + 1]);
  }
  bz_t G1, G2;
  bz_init_i(&G1, 0);
  bz_init_i(&G2, 0);
  for (u32 j = 1; j <= C; j++) {
    bz_dgcd(&G1, &U->nums.elts[j]);
    bz_dgcd(&G2, &U->dens.elts[j]);
  }
  if (!bz_isNull(&G1))
    for (u32 j = 1; j <= C; j++) {
      bz_dexactdiv(&U->nums.elts[j], &G1);
      bz_dexactdiv(&U->dens.elts[j], &G2);
    }
}

void mat_br_2_rur_bz(rur_bz *U, mat_br *Q, i32 var, i32 k, st_bz *st) {
  rur_bz_init(U);
  U->kind = 1;
  U->sepvar = var;
  U->sepvect = k;
  U->st = st;
  rur_bz_alloc(U, Q->nrows);
  rur_conv_from_mat_br(U, Q);
}

/* The residue of the rational q modulo p into *r; 0 when p divides its
 * denominator. */
static int br_residue(u32 *r, mpq_srcptr q, u32 p) {
  const u32 d = (u32)mpz_fdiv_ui(mpq_denref(q), p);
  if (d == 0) return 0;
  *r = lzp_mul_p((u32)mpz_fdiv_ui(mpq_numref(q), p), _i_inv_lzp(d, p), p);
  return 1;
}

/* Check primes drawn before the command fails: a prime the pass cannot
 * use (its images degenerate modulo it) is as rare as an unlucky one. */
static const u32 CHECK_PRIME_TRIES = 16;

/* Whether the rationals of Q are the values of a pass modulo a prime of
 * the input's walk (*walk), which no pass took. Stability says only that
 * two reconstructions agreed: by chance, or on table primes that the
 * input was built against (they are the same for every input). A wrong Q
 * agrees with the check prime with a chance of about U / QK_DRAWN_PRIMES,
 * U the number of primes of [2^30, 2^31) dividing a numerator of its
 * difference with the true values. */
template <class Pass>
static bool lift_confirmed(mat_br *Q, u32 rows, u32 cols, u64 *walk, Pass pass) {
  for (u32 tries = 0; tries < CHECK_PRIME_TRIES; tries++) {
    /* below the table, which the passes take from */
    const u32 p = qk_draw_prime31_unaimed(walk, tab_primes32[QK_PRIMES32_NB - 1], nullptr, 0);
    lmzp_init_ring_prime(p);
    mark_heap(qk_default_heap);
    mat_mlzp Out;
    mat_mlzp_init_d(&Out, rows, cols);
    /* silent: the lines and time marks stay those of the passes; a
     * prime the pass cannot use says nothing: another one */
    const bool usable = qk_quiet(1, [&] { return pass(&Out); });
    bool same = usable;
    for (u32 r = 0; r < rows && same; r++)
      for (u32 c = 0; c < cols && same; c++) {
        u32 q;
        same = br_residue(&q, &Q->rows[r].elts[c], p) && q == Out.rows[r].elts[c][0];
      }
    zd_scope_close();
    if (usable) return same;
  }
  qk_st_fail(QK_FAIL_FATAL, "RUR: no check prime the passes can use");
}

/* A lifting's state: the images combined so far and the count of the
 * passes; a refuted result is lifted anew from the same start. */
struct lift_state {
  mat_bz *Z;    /* the integer images, modulo M */
  mat_br *Q;    /* their rational reconstructions */
  u32 *flags;   /* entries not yet final, rows x cols */
  u32 rows, cols;
  bz_t M;       /* the product of the primes combined */
  u32 nb;       /* primes of the next pass */
  u32 checks;   /* passes of 2 primes in a row that changed nothing */
  u32 changed;  /* whether the last pass changed an entry */
  u32 failed;   /* whether a reconstruction of the last pass failed */
  u32 first;    /* the next pass is the first */
};

static void lift_start(lift_state *L, u32 nb) {
  for (u32 r = 0; r < L->rows; r++)
    for (u32 c = 0; c < L->cols; c++) {
      bz_set_i(&L->Z->rows[r].elts[c], 0);
      mpq_set_ui(&L->Q->rows[r].elts[c], 0, 1);
      L->flags[(u64)r * L->cols + c] = 1;
    }
  bz_set_i(&L->M, 1);
  L->nb = nb;
  L->checks = 0;
  L->changed = 1;
  L->failed = 1;
  L->first = 1;
}

/* One pass of the lifting on the L->nb primes from *pos: their images
 * combined into L->Z and reconstructed into L->Q where an entry is not
 * final. false when the primes are bad: the pass is redone on the next
 * ones. */
template <class Pass>
static bool lift_pass(lift_state *L, u32 *pos, bool marks, Pass pass) {
  auto mark = [marks](const char *first_label, const char *later_label, bool first_pass) {
    if (marks) mm_mark(first_pass ? first_label : later_label);
  };
  if (!L->first) mark("", "LOOP", false);
  lmzp_init_ring(L->nb, *pos);
  mark_heap(qk_default_heap);
  compute_tables_mlzp();
  mark("Tables", "TABLES", L->first);
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "\nMulti-modular pass (%d) \n", (int)L->nb);
  mat_mlzp Out;
  mat_mlzp_init_d(&Out, L->rows, L->cols);
  *pos += L->nb;
  /* once every entry is final a pass would lift nothing: its images are
   * not computed, the pass only counts */
  bool pending = L->first;
  for (u64 e = 0; e < (u64)L->rows * L->cols && !pending; e++) pending = L->flags[e] != 0;
  if (pending && !pass(&Out)) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nBad Prime Number: pass redone\n");
    zd_scope_close();
    return false;
  }
  mark("MM PASS", "CALCUL MM", L->first);
  u32 ch = 0, failed = 0;
  if (L->first)
    mat_lmzp_chineese_2(L->Z, &Out, &L->M, L->flags);
  else if (pending)
    mat_bz_chineese_2(L->Z, &Out, &L->M, L->flags);
  mark("LIFT BZ1", "LIFT BZ", L->first);
  if (pending) mat_br_chineese_2_failed(L->Q, L->Z, &L->M, &ch, &failed, L->flags);
  mark("LIFT BR1", "LIFT BR", L->first);
  mat_bz_set_root(L->Z);
  mat_br_set_root(L->Q);
  bz_set_root(&L->M);
  zd_scope_close();
  if (!L->first) mark("", "GC", false);
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "PosPrime : %u \n", *pos);
  L->changed = ch;
  L->failed = failed;
  return true;
}

/* The passes of the lifting: blocks of nb primes until a pass changes
 * nothing, then passes of 2 primes until `rounds` of them in a row
 * changed nothing (a change after the second resets the count only when
 * reset_on_change). A pass whose reconstructions all succeeded but
 * changed values is checked by a pass of 2 primes, and while such
 * passes follow each other their size doubles back to nb: the modulus
 * was about large enough, a full block would overshoot it. A pass whose
 * primes are bad is redone on the next ones. The stable result is checked modulo a prime of the walk seeded
 * with seed; a refuted one is lifted anew on the next primes. The prime
 * table's end before a confirmed result fails the command. */
template <class Pass>
static void lift_passes(mat_bz *Z, mat_br *Q, u32 *flags, u32 nb, u32 rows, u32 cols, u32 rounds,
                        bool reset_on_change, bool marks, u64 seed, Pass pass) {
  lift_state L;
  L.Z = Z;
  L.Q = Q;
  L.flags = flags;
  L.rows = rows;
  L.cols = cols;
  bz_init(&L.M);
  lift_start(&L, nb);
  u32 pos = 0, ring_nb = nb, ring_pos = 0, refuted = 0;
  u64 walk = seed;
  for (;;) {
    if (!L.first && L.checks >= rounds) {
      const bool confirmed = lift_confirmed(L.Q, L.rows, L.cols, &walk, pass);
      lmzp_init_ring(ring_nb, ring_pos); /* the ring of the last pass stays */
      if (confirmed) break;
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nReconstruction refuted by a check prime: lifted anew\n");
      refuted++;
      lift_start(&L, nb);
    }
    if (!L.first && !L.changed) {
      L.nb = 2;
      L.checks++;
      L.changed = 1;
    } else if (!L.first && L.checks == 0) {
      L.nb = L.failed ? nb : L.nb < nb ? (2 * L.nb < nb ? 2 * L.nb : nb) : 2;
    }
    if (pos + L.nb >= QK_MM_PRIME_LIMIT)
      qk_st_fail(QK_FAIL_FATAL, refuted > 0 ? "RUR: prime table exhausted after a stable reconstruction was "
                                              "refuted by a check prime"
                                            : "RUR: prime table exhausted before the reconstruction was stable");
    ring_nb = L.nb;
    ring_pos = pos;
    if (!lift_pass(&L, &pos, marks, pass)) continue;
    if (reset_on_change && !L.first && L.checks > 1 && L.changed) L.checks = 0;
    L.first = 0;
  }
}

static u32 *all_pending(u64 n) {
  u32 *flags = (u32 *)qk_st_alloc_array(n + 1, sizeof(u32));
  for (u64 i = 0; i < n; i++) flags[i] = 1;
  return flags;
}

i32 rur_bz_compute_mm(rur_bz *U, u32 nbprimes, list_smp_bz *G, st_bz *st, i32 var, i32 k, vect_bz *v) {
  u32 nb = nbprimes == 0 ? pow2near(maxcoeff_in_list_smp_bz(G)) : pow2near_2(nbprimes);
  if (nb > 64) nb = 64;
  if (nb == 0) nb = 1;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "NBPRIMES : %d\n", (int)nb);
  mm_mark("Depart");
  const i32 sel = var < 0 ? k : var;
  if (alg_verb > 1) {
    QK_OUTFILE(QK_STDERR, "Strategy Sep Elt : %d %d \n", var, k);
    if (var < 0)
      QK_OUTFILE(QK_STDERR, "Compute for a vector %d\n", k);
    else
      QK_OUTFILE(QK_STDERR, "Compute for a variable %d\n", var);
  }
  compute = var < 0 ? compute_2 : compute_1;
  rur_quotient(st, G, var, k, v);
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "Table (linkborder)\n");
  mm_mark("Table Xi");
  const u32 D = st->dim, C = default_pp_ring.nvars + 1;
  mat_bz Z;
  mat_br Q;
  mat_bz_init_d(&Z, D, C);
  mat_br_init_d(&Q, D, C);
  u32 *flags = all_pending((u64)D * C);
  mm_mark("Init Mat");
  lift_passes(&Z, &Q, flags, nb, D, C, 3, true, true, list_smp_bz_digest(G),
              [&](mat_mlzp *Out) { return compute(Out, st, sel, v); });
  if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "Lift (br)\n");
  mat_br_2_rur_bz(U, &Q, var, k, st);
  mm_mark("CONVERT");
  return 0;
}

i32 compute_cp(mat_mlzp *Out, mat_bz *Mx, bz_t *d) {
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n RDIM = %d ,CDIM = %d\n", (int)Mx->nrows, (int)Mx->ncols);
  memset(_mlzpbad, 0, _mlzpnb * sizeof(u32));
  mat_mlzp A;
  mat_mlzp_init_d(&A, Mx->nrows, Mx->ncols);
  mat_bz_2_mlzp(&A, Mx, d);
  if (mlzp_any_bad()) return 0;
  vect_mlzp r;
  charpoly_mlzp(&r, &A);
  for (u32 i = 0; i < Out->nrows && i < r.dim; i++)
    memcpy(Out->rows[i].elts[0], r.elts[i], _mlzpnb * sizeof(u32));
  return 1;
}

void mat_br_2_uni_bz(dup_bz *P, mat_br *Q) {
  bz_t L;
  bz_init_i(&L, 1);
  for (u32 i = 0; i < Q->nrows; i++) bz_dlcm(&L, mpq_denref(&Q->rows[i].elts[0]));
  dup_bz_init_d(P, Q->nrows);
  for (u32 i = 0; i < Q->nrows; i++) {
    mpz_divexact(&P->coeffs[i], &L, mpq_denref(&Q->rows[i].elts[0]));
    mpz_mul(&P->coeffs[i], &P->coeffs[i], mpq_numref(&Q->rows[i].elts[0]));
  }
}

void main_test_charpol3(list_smp_bz *G, st_bz *st, u32 nbprimes, i32 var, dup_bz *P) {
  u32 nb = nbprimes == 0 ? pow2near(maxcoeff_in_list_smp_bz(G)) : pow2near_2(nbprimes);
  if (nb == 0) nb = 1;
  if (nb > QK_MM_PRIME_LIMIT / 2) nb = QK_MM_PRIME_LIMIT / 2;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "NBPRIMES : %d\n", (int)nb);
  st_pp_bz_init_gr(st, G);
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nCalcule Mv\n");
  if (st->status != 1) qk_st_fail(QK_FAIL_FATAL, "characteristic polynomial: ideal not zero-dimensional");
  mat_bz Mx;
  bz_t d;
  bz_init(&d);
  st_pp_bz_compute_mxi(&Mx, &d, st, (u32)var);
  const u32 R = st->dim + 1;
  mat_bz Z;
  mat_br Q;
  mat_bz_init_d(&Z, R, 1);
  mat_br_init_d(&Q, R, 1);
  u32 *flags = all_pending(R);
  lift_passes(&Z, &Q, flags, nb, R, 1, 2, false, false, list_smp_bz_digest(G),
              [&](mat_mlzp *Out) { return compute_cp(Out, &Mx, &d); });
  mat_br_2_uni_bz(P, &Q);
  dup_bz_dsimpcontent(P);
}

void qk_charpol_var(sup_bz *S, list_smp_bz *G) {
  const u32 var = default_pp_ring.nvars - 1;
  if (!modp_is_groebner_bz(G)) qk_st_fail(QK_FAIL_NOT_GROEBNER, "characteristic polynomial: " QK_NOT_GROEBNER);
  st_bz st;
  dup_bz P;
  main_test_charpol3(G, &st, 4, (i32)var, &P);
  upp_ring_init_set(&default_pp_ring.vars[var]);
  list_mon_upp_bz_init(S);
  dup_bz_2_sup_bz(S, &P);
}

void vect_simp(vect_bz *v, bz_t *d) { vect_bz_simplify_1(d, v); }

i32 check_pol(dup_bz *P, mat_bz *Mx, bz_t *d) {
  const u32 D = Mx->nrows;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Enter verif \n");
  if (D == 0 || P->dim == 0) return 1;
  mark_heap(qk_default_heap);
  /* d^deg P(Mx/d) e_0 by Horner: r := Mx r + d^(deg-i) P[i] e_0, from the top */
  const u32 dep = 0;
  if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n Indice dep %d \n", (int)dep);
  const u64 deg = P->dim - 1;
  vect_bz r, t;
  vect_bz_init_d(&r, D);
  bz_t dp, c;
  bz_init_i(&dp, 1);
  bz_init(&c);
  for (u64 i = deg + 1; i-- > 0;) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "{%d}", (int)i);
    if (i < deg) {
      vect_bz_init_d(&t, D);
      mat_bz_mul_vect(&t, Mx, &r, 0, D, 0, D);
      r = t;
    }
    bz_mul(&c, &P->coeffs[i], &dp);
    bz_dadd(&r.elts[dep], &c);
    bz_dmul(&dp, d);
  }
  i32 ok = 1;
  for (u32 i = 0; i < D; i++)
    if (!bz_isNull(&r.elts[i])) ok = 0;
  QK_OUTFILE(stderr, "\nVECTEUR DE VERIF \n");
  vect_bz_out(&r, stderr);
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return ok;
}

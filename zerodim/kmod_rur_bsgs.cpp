/* The characteristic polynomial of a separating element from the traces
 * by baby steps and giant steps: with b^2 >= D, the power sums
 * Tr(t^(b i + j)) are scalar products of the traced row of t^(b i) with
 * the baby steps t^j, and the traced row moves on by the giant step t^b.
 * An older road to the first RUR polynomial, kept with its entry. */
#include <string.h>

#include "rur.h"
#include "zd_driver.h"

static void bsgs_close() {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

u32 compute_k1(u32 D) {
  u32 b = 0;
  while ((u64)b * b < D) b++;
  return b;
}

void int_mult_bz_xk(st_bz *st, vect_bz *R, bz_t *Rden, vect_bz *V, bz_t *Vden, u32 k) {
  const u32 D = st->dim;
  const u32 *row = st->mult_table + (u64)k * D;
  bz_t L, c;
  bz_init_i(&L, 1);
  bz_init(&c);
  for (u32 i = 0; i < D; i++)
    if (!bz_isNull(&V->elts[i]) && row[i] >= D) bz_dlcm(&L, &st->nf_dens.elts[row[i]]);
  vect_bz_init_d(R, D);
  for (u32 i = 0; i < D; i++) {
    if (bz_isNull(&V->elts[i])) continue;
    const u32 idx = row[i];
    bz_mul(&c, &L, &V->elts[i]);
    if (idx < D) {
      bz_dadd(&R->elts[idx], &c);
      continue;
    }
    bz_dexactdiv(&c, &st->nf_dens.elts[idx]);
    vect_bz_dscalarmuladd(R, &c, &st->nf[idx], 0, D);
  }
  bz_mul(Rden, &L, Vden);
  vect_bz_simplify_1(Rden, R);
}

void int_rur_bz_compute(vect_bz *f, st_bz *st, i32 var, i32 k, vect_bz *v) {
  const u32 D = st->dim;
  if (D == 0) qk_st_fail(QK_FAIL_FATAL, "characteristic polynomial: empty quotient");
  if (!st->traces_done) st_pp_bz_compute_traces(st);
  mark_heap(qk_default_heap);
  const u32 b = compute_k1(D);
  QK_OUTFILE(QK_STDERR, "\n Go !!! \n");
  mat_bz M;
  bz_t q;
  calcule_mv_bz(&M, &q, st, var, k, v);
  /* baby steps t^j, j = 0..b, each over its own denominator */
  QK_OUTFILE(QK_STDERR, "\nCompute the powers of t\n");
  vect_bz *B = (vect_bz *)qk_alloc((u64)(b + 1) * sizeof(vect_bz), qk_default_heap);
  vect_bz Bd;
  vect_bz_init_d(&Bd, b + 1);
  vect_bz_init_d(&B[0], D);
  bz_set_i(&B[0].elts[0], 1);
  bz_set_i(&Bd.elts[0], 1);
  for (u32 j = 1; j <= b; j++) {
    QK_OUTFILE(QK_STDERR, "(%d)", (int)j);
    vect_bz_init_d(&B[j], D);
    mat_bz_mul_vect(&B[j], &M, &B[j - 1], 0, D, 0, D);
    bz_mul(&Bd.elts[j], &Bd.elts[j - 1], &q);
    vect_bz_simplify_1(&Bd.elts[j], &B[j]);
  }
  /* giant step on the basis: t^b w_i = x_var(i) (t^b w_pred(i)) */
  QK_OUTFILE(QK_STDERR, "\nCompute t^kwi \n");
  mat_bz Gm;
  Gm.nrows = D;
  Gm.ncols = D;
  Gm.rows = (vect_bz *)qk_alloc((u64)D * sizeof(vect_bz), qk_default_heap);
  vect_bz Gd, ones;
  vect_bz_init_d(&Gd, D);
  vect_bz_init_d(&ones, D);
  for (list_t_pp_node *n = st->basis.head; n != nullptr; n = n->next) {
    const t_pp *w = n->elt;
    const u64 i = w->index;
    bz_set_i(&ones.elts[i], 1);
    if (i == 0) {
      vect_bz_init_c(&Gm.rows[0], &B[b]);
      bz_set_c(&Gd.elts[0], &Bd.elts[b]);
      continue;
    }
    QK_OUTFILE(QK_STDERR, "(%d,%d)", (int)i, (int)w->variable);
    int_mult_bz_xk(st, &Gm.rows[i], &Gd.elts[i], &Gm.rows[w->predecessor], &Gd.elts[w->predecessor],
                   (u32)w->variable);
  }
  /* rows of Gm to one denominator L: row i of Gm / L = t^b w_i */
  bz_t L;
  bz_init(&L);
  cal_vect_lcm(&L, &Gd, &ones, &Gm);
  /* power sums Tr(t^n), n = 0..D, numerators S over denominators Sd */
  QK_OUTFILE(QK_STDERR, "\n Enter in bs/gs");
  vect_bz S, Sd, r, rn;
  vect_bz_init_d(&S, D + 1);
  vect_bz_init_d(&Sd, D + 1);
  vect_bz_init_c(&r, &st->traces);
  bz_t rd;
  bz_init_c(&rd, &st->traces_den);
  for (u32 i = 0; (u64)b * i <= D; i++) {
    QK_OUTFILE(QK_STDERR, "{%d}", (int)i);
    for (u32 j = 0; j < b && (u64)b * i + j <= D; j++) {
      const u32 n = b * i + j;
      vect_bz_scalarprod(&S.elts[n], &r, &B[j], 0, D);
      bz_mul(&Sd.elts[n], &rd, &Bd.elts[j]);
    }
    if ((u64)b * (i + 1) > D) break;
    /* r := the traced row of t^(b(i+1)): r'[c] = r . (t^b w_c) */
    vect_bz_init_d(&rn, D);
    mat_bz_mul_vect(&rn, &Gm, &r, 0, D, 0, D);
    r = rn;
    bz_dmul(&rd, &L);
    vect_bz_simplify_1(&rd, &r);
  }
  QK_OUTFILE(QK_STDERR, "\n Unique denom for traces");
  bz_t E;
  vect_bz_init_d(&ones, D + 1);
  for (u32 n = 0; n <= D; n++) bz_set_i(&ones.elts[n], 1);
  bz_init(&E);
  cal_vect_lcm2(&E, &Sd, &ones, &S);
  QK_OUTFILE(QK_STDERR, "\n NEWTON TO COEFFS \n");
  vect_bz_init_d(f, D + 1);
  newton_to_coefs(f, &S, &E);
  QK_OUTFILE(QK_STDERR, "\n End \n");
  vect_bz_set_root(f);
  bsgs_close();
}

void qk_newrur(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D) {
  QK_OUTFILE(QK_STDERR, "\n Predict\n");
  qk_predict_g(s, G, C, D);
  if (s->iszdim != 1 || strcmp(s->error, "OK") != 0) return;
  mark_heap(qk_default_heap);
  vect_bz_init_d(&s->sep_vector, default_pp_ring.nvars);
  QK_OUTFILE(QK_STDERR, "\n init table\n");
  st_bz st;
  st_pp_bz_init_gr(&st, G);
  QK_OUTFILE(QK_STDERR, "\n Internal RUR\n");
  QK_OUTFILE(QK_STDERR, "\n Chosen value for k is %d %d\n", s->sepvar, s->sepvect);
  QK_OUTFILE(QK_STDERR, s->sepvar < 0 ? "\n With a vector \n" : "\n With a variable \n");
  st_pp_bz_compute_traces(&st);
  QK_OUTFILE(QK_STDERR, "\nCompute Vtr(1) \n");
  vect_bz f;
  int_rur_bz_compute(&f, &st, s->sepvar, s->sepvar < 0 ? s->sepvect : -1, &s->sep_vector);
  vect_bz_out(&f, stdout);
  vect_bz_set_root(&s->sep_vector);
  bsgs_close();
}

/* The solver driver (zd_driver.h). */
#include "zd_driver.h"

#include <stdio.h>
#include <string.h>

#include "../polynomials/mmgcd.h"
#include "../runtime/qkerror.h"
#include "../polynomials/sp_conv.h"
#include "predict.h"
#include "rur_mm.h"

// Closes a scope opened by mark_heap: the heap is collected first, so only what was registered by
// a set_root call since the mark survives, and then the mark is dropped. Every caller roots its
// results before calling it.
static void zd_close() {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

/* ------------------------------------------------------- univariate inputs */

/* Every prepare step puts its inputs in normal form with dmerge: an
 * imported polynomial may hold like terms in any order. */
void qk_internal_prepare_pol_u(qk_zd_state *s, sup_bz *S, sup_bz *P) {
  // The scope holds the intermediates dP and G, which are not rooted and are released at the
  // close.
  mark_heap(qk_default_heap);
  sp_upp_bz_dmerge(P);
  // An empty list after merging is the zero polynomial, which vanishes everywhere. P is rooted so
  // that it survives the close, and S is left untouched.
  if (P->head == nullptr) {
    s->error = "Infinite number of complex solutions";
    list_mon_upp_bz_set_root(P);
    zd_close();
    return;
  }
  sp_upp_bz_remove_content(P);
  sup_bz dP, G;
  list_mon_upp_bz_init(&dP);
  list_mon_upp_bz_init(&G);
  // S = P / gcd(P, P') is the squarefree part. For example, with P = (x-1)^2 (x+2), G = x-1 and S
  // = (x-1)(x+2).
  diff_sup_bz(&dP, P);
  gcdu_bz_mm(&G, P, &dP);
  sp_upp_bz_remove_content(&G);
  list_mon_upp_bz_init(S);
  exactquo_bz_mm(S, P, &G);
  list_mon_upp_bz_set_root(S);
  list_mon_upp_bz_set_root(P);
  zd_close();
}

// Merges each constraint in place. Nothing is allocated, so no scope is opened.
void qk_internal_prepare_ineqs_u(list_sup_bz *C) {
  for (list_sup_bz_node *n = C->head; n != nullptr; n = n->next) sp_upp_bz_dmerge(n->elt);
}

void qk_internal_prepare_r(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI) {
  sp_upp_bz_dmerge(E);
  sp_upp_bz_dmerge(D);
  qk_internal_prepare_ineqs_u(NV);
  qk_internal_prepare_ineqs_u(NI);
}

// Each polynomial is merged, checked for zero, normalized and then sorted. rr_2_rur takes the
// sorted list's tail as f, and rr_shape_error reads the list by position.
void sort_rr(list_smp_bz *RR) {
  for (list_smp_bz_node *n = RR->head; n != nullptr; n = n->next) {
    sp_pp_bz_dmerge(n->elt);
    /* the reading below takes every polynomial's leading term */
    if (n->elt->head == nullptr) qk_st_fail(QK_FAIL_FATAL, "RR input: zero polynomial");
    sp_pp_bz_normalize(n->elt);
  }
  list_smp_bz_dsort(RR);
}

// Starts L at start and folds in the leading coefficient of each nonzero polynomial with bz_dlcm.
// An empty list leaves L at start.
void compute_ppcm_lc(bz_t *L, list_smp_bz *RR, long start) {
  bz_set_i(L, start);
  for (list_smp_bz_node *n = RR->head; n != nullptr; n = n->next)
    if (n->elt->head != nullptr) bz_dlcm(L, &n->elt->head->elt->coef);
}

void sup_bz_dmul_bz(sup_bz *P, const bz_t *c) {
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) bz_dmul(&t->elt->coef, c);
}

// Raises every degree by k in place. A sum past UINT32_MAX fails with QK_GC_TOO_LARGE instead of
// wrapping.
void sup_bz_shift_deg(sup_bz *P, u32 k) {
  for (list_mon_upp_bz_node *t = P->head; t != nullptr; t = t->next) {
    u64 d = (u64)t->elt->deg + k;
    if (d > UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
    t->elt->deg = (u32)d;
  }
}

// After sorting, the tail f becomes E, read in the last variable, and D becomes c·E'. Each earlier
// g_i becomes a numerator scaled by -(L/lc(g_i))·deg E, and T·D is appended last. NI stays empty.
void rr_2_rur(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, list_smp_bz *RR) {
  const u32 nv = default_pp_ring.nvars;
  // Checked before RR->tail and vars[nv - 1] are read.
  if (RR->head == nullptr || nv == 0) qk_st_fail(QK_FAIL_FATAL, "RR input: empty");
  sort_rr(RR);
  smp_bz *f = RR->tail->elt;
  upp_ring_init_set(&default_pp_ring.vars[nv - 1]);
  list_mon_upp_bz_init(E);
  smp_bz_2_sup_bz(E, f, nv - 1, 0);
  // E's head gives the degree and the coefficient used below, so E must be nonzero.
  if (E->head == nullptr) qk_st_fail(QK_FAIL_FATAL, "RR input: zero extension polynomial");
  bz_t L, c;
  bz_init(&L);
  bz_init(&c);
  compute_ppcm_lc(&L, RR, 1);
  const u32 degf = E->head->elt->deg;
  list_mon_upp_bz_init(D);
  diff_sup_bz(D, E);
  // c = L / lc(E). For example, with L = 12 and lc(E) = 4, c = 3 and D = 3·E'.
  bz_exactdiv(&c, &L, &E->head->elt->coef);
  sup_bz_dmul_bz(D, &c);
  list_sup_bz_init(NV);
  u64 i = 0;
  // The condition i + 1 < count stops before the tail f, so NV gets one numerator per g_i, in list
  // order.
  for (list_smp_bz_node *n = RR->head; n != nullptr && i + 1 < RR->count; n = n->next, i++) {
    sup_bz *g = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    list_mon_upp_bz_init(g);
    smp_bz_2_sup_bz(g, n->elt, nv - 1, 1);
    bz_exactdiv(&c, &L, &n->elt->head->elt->coef);
    // With L = 12, lc(g_i) = 6 and degf = 3, c ends as -(2·3) = -6.
    mpz_mul_ui(&c, &c, degf);
    bz_dneg(&c);
    sup_bz_dmul_bz(g, &c);
    list_sup_bz_append(NV, g);
  }
  // A copy of D with every degree raised by one, i.e. T·D, is the last numerator. Over D it gives
  // T itself.
  sup_bz *tT = list_mon_upp_bz_copy_rep(D);
  sup_bz_shift_deg(tT, 1);
  list_sup_bz_append(NV, tT);
  list_sup_bz_init(NI);
}

void qk_internal_prepare_rr(sup_bz *E, sup_bz *D, list_sup_bz *NV, list_sup_bz *NI, list_smp_bz *RR) {
  rr_2_rur(E, D, NV, NI, RR);
  qk_internal_prepare_r(E, D, NV, NI);
}

/* ---------------------------------------------------------- systems */

void qk_internal_prepare_sys(list_smp_bz *G) {
  // Each polynomial is merged and normalized, and the list is then put in the order given by
  // list_smp_bz_dinvsort.
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next) {
    sp_pp_bz_dmerge(n->elt);
    sp_pp_bz_normalize(n->elt);
  }
  list_smp_bz_dinvsort(G);
}

/* Every term, not only the leading one: a folded constraint's terms must
 * all lie under the staircase. */
i32 qk_top_reduce_1(bz_t *den, smp_bz *Q, list_smp_bz *G) {
  (void)den;
  // Every term of Q is tested against the leading monomial of every nonzero polynomial of G. A
  // divisible term aborts the command with QK_FAIL_CONSTRAINTS. The term and monomial are printed
  // only above verbosity 0. den is not read.
  for (list_smp_bz_node *n = G->head; n != nullptr; n = n->next) {
    if (n->elt->head == nullptr) continue;
    for (list_mon_pp_bz_node *t = Q->head; t != nullptr; t = t->next)
      if (pp_isdiv(&t->elt->deg, &n->elt->head->elt->deg)) {
        /* an input's fault, which the caller can mend: named */
        if (alg_verb > 0) {
          QK_OUTFILE(QK_STDERR, "\nConstraint not reduced: its term ");
          pp_out(&t->elt->deg, QK_STDERR);
          QK_OUTFILE(QK_STDERR, " is divisible by the leading monomial ");
          pp_out(&n->elt->head->elt->deg, QK_STDERR);
          QK_OUTFILE(QK_STDERR, " of the basis\n");
        }
        qk_abort(QK_FAIL_CONSTRAINTS);
      }
  }
  return 0;
}

// Repeats the check until it reports 0. Each nonzero report prints a dash at verbosity above 0.
i32 qk_top_reduce(bz_t *den, smp_bz *Q, list_smp_bz *G) {
  while (qk_top_reduce_1(den, Q, G) != 0)
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "-");
  return 0;
}

// A denominator vector already of length m is kept as it is, and only the merge runs. Any other
// length is rebuilt with every entry 1, and each constraint is checked against G. With no
// constraints, dens is untouched.
void qk_internal_prepare_ineqs(vect_bz *dens, list_smp_bz *C, list_smp_bz *G) {
  const u64 m = C->count;
  if (m == 0) return;
  const bool rebuilt = dens->dim != m;
  if (rebuilt) vect_bz_init_d(dens, (u32)m);
  u64 i = 0;
  for (list_smp_bz_node *n = C->head; n != nullptr; n = n->next, i++) {
    sp_pp_bz_dmerge(n->elt);
    if (rebuilt) {
      bz_set_i(&dens->elts[i], 1);
      qk_top_reduce(&dens->elts[i], n->elt, G);
    }
  }
}

// Always rebuilds dens to one entry of 1 per constraint and merges each constraint, without any
// check against a basis.
void qk_internal_prepare_ineqs_nored(vect_bz *dens, list_smp_bz *C) {
  vect_bz_init_d(dens, (u32)C->count);
  u64 i = 0;
  for (list_smp_bz_node *n = C->head; n != nullptr; n = n->next, i++) {
    bz_set_i(&dens->elts[i], 1);
    sp_pp_bz_dmerge(n->elt);
  }
}

/* "QKI" and the index in decimal: 13 bytes hold every u32. */
static void constraint_name(char *buf, size_t size, u32 i) { snprintf(buf, size, "QKI%u", i); }

// Holds only on a DRLDRL ring whose first block has exactly m variables named QKI0 … QKI(m-1). For
// example, with m = 2 the ring is QKI0, QKI1, x, y. m = 0 gives 0.
i32 qk_constraints_folded(u32 m) {
  const pp_ring *r = &default_pp_ring;
  if (m == 0 || r->order != PP_ORDER_DRLDRL || r->block != m || r->nvars < m) return 0;
  char name[16];
  for (u32 i = 0; i < m; i++) {
    constraint_name(name, sizeof name, i);
    if (r->vars[i] == nullptr || strcmp(r->vars[i], name) != 0) return 0;
  }
  return 1;
}

// Folding is possible with no constraints, on a DRL ring, or when the ring is already folded for
// m. A count above UINT32_MAX is foldable only when m is 0.
i32 qk_constraints_foldable(u64 m) {
  return m == 0 || default_pp_ring.order == PP_ORDER_DRL || (m <= UINT32_MAX && qk_constraints_folded((u32)m));
}

/* The old n_old exponents land at the end of the current ring, behind
 * the constraint variables. */
void qk_convert_pp(pp *q, u32 n_old) {
  // With nvars = 5 and n_old = 3, old exponents 0..2 move to places 2..4, and places 0..1 keep
  // what pp_init leaves.
  const u32 shift = default_pp_ring.nvars - n_old;
  pp r;
  pp_init(&r);
  for (u32 j = 0; j < n_old; j++) r[shift + j] = (*q)[j];
  // Degrees are recomputed because the exponents moved.
  pp_recomp_degs(&r);
  *q = r;
}

void convert_pp(pp *q, u32 n_old) { qk_convert_pp(q, n_old); }

void qk_convert_smp_bz(smp_bz *P, u32 n_old) {
  for (list_mon_pp_bz_node *t = P->head; t != nullptr; t = t->next) qk_convert_pp(&t->elt->deg, n_old);
}

void qk_convert_list_smp_bz(list_smp_bz *G, u32 n_old) {
  for (list_smp_bz_node *g = G->head; g != nullptr; g = g->next) qk_convert_smp_bz(g->elt, n_old);
}

// Each term is moved to the extended ring and its coefficient negated, ready for the leading term
// that qk_internal_prepare_g pushes.
void qk_convert_smp_bz_ineq(smp_bz *P, u32 n_old) {
  for (list_mon_pp_bz_node *t = P->head; t != nullptr; t = t->next) {
    convert_pp(&t->elt->deg, n_old);
    bz_dneg(&t->elt->coef);
  }
}

void qk_convert_list_smp_bz_ineq(list_smp_bz *C, u32 n_old) {
  for (list_smp_bz_node *c = C->head; c != nullptr; c = c->next) qk_convert_smp_bz_ineq(c->elt, n_old);
}

void qk_internal_prepare_g(list_smp_bz *G, list_smp_bz *C, vect_bz *D) {
  // The count is narrowed to u32 here and everywhere the constraint count is passed below.
  const u32 m = (u32)C->count;
  if (m > 0 && qk_constraints_folded(m)) {
    /* a second G* command on the same state: the basis already holds
     * the constraints, folding again would link them twice */
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\nConstraints already folded in\n");
    return;
  }
  /* on another order the constraints would stand on the ring's own first
   * variables: refused before the basis is checked */
  if (!qk_constraints_foldable(m)) qk_fail_run(QK_FAIL_CONSTRAINTS_ORDER);
  if (m > 0) {
    // Constraint i reads D->elts[i], so D needs at least m entries.
    if (D->dim < m) qk_st_fail(QK_FAIL_FATAL, "constraints: fewer denominators than constraints");
    mark_heap(qk_default_heap);
    const u32 n = default_pp_ring.nvars;
    // The new name array holds the m constraint names first, followed by the n existing names,
    // which are shared as pointers.
    char **names = (char **)qk_alloc((u64)(n + m) * sizeof(char *), qk_default_heap);
    char buf[16];
    for (u32 i = 0; i < m; i++) {
      constraint_name(buf, sizeof buf, i);
      names[i] = (char *)qk_alloc(strlen(buf) + 1, qk_default_heap);
      memcpy(names[i], buf, strlen(buf) + 1);
    }
    for (u32 j = 0; j < n; j++) names[m + j] = default_pp_ring.vars[j];
    // With m > 0 and no earlier fold, foldability leaves DRL as the only possible order here.
    if (default_pp_ring.order == PP_ORDER_DRL) pp_ring_init_set(names, n + m, PP_ORDER_DRLDRL);
    pp_ring_set_block(m);
    // The old n variables of G and C move behind the m constraint variables.
    qk_convert_list_smp_bz(G, n);
    qk_convert_list_smp_bz_ineq(C, n);
    u32 i = 0;
    // Constraint i gains the head term D_i·QKI_i. With the negation above, c_i becomes D_i·QKI_i −
    // c_i; for example, x − 1 with denominator 1 becomes QKI0 − x + 1.
    for (list_smp_bz_node *c = C->head; c != nullptr; c = c->next, i++) {
      mon_pp_bz *lead = (mon_pp_bz *)qk_alloc(sizeof(mon_pp_bz), qk_default_heap);
      mon_pp_bz_init(lead);
      bz_set_c(&lead->coef, &D->elts[i]);
      lead->deg[i] = 1;
      pp_recomp_degs(&lead->deg);
      list_mon_pp_bz_push(c->elt, lead);
    }
    // C's nodes are spliced onto G's tail. C still points at them and keeps its count, which later
    // calls read as m.
    if (C->head != nullptr) {
      if (G->tail != nullptr)
        G->tail->next = C->head;
      else
        G->head = C->head;
      G->tail = C->tail;
      G->count += C->count;
    }
    // G is re-sorted because the new polynomials are appended unsorted.
    list_smp_bz_dinvsort(G);
    /* C's nodes are G's now: registered once, through G */
    pp_ring_set_root(&default_pp_ring);
    list_smp_bz_set_root(G);
    zd_close();
  }
  if (alg_verb > 0) comment_infos("Variables/Inequations processing");
}

/* Folding and one of the predictions in a scope that keeps the ring, the
 * basis (with the constraints, now among its polynomials) and the form. */
static void fold_and_predict(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D, int forced) {
  // The fold opens and closes its own inner scope. This outer one keeps G, D, the ring and the
  // separating vector for the prediction.
  mark_heap(qk_default_heap);
  qk_internal_prepare_g(G, C, D);
  if (forced)
    qk_internal_predict_g_forced(s, G, (u32)C->count);
  else
    qk_internal_predict_g(s, G, (u32)C->count);
  pp_ring_set_root(&default_pp_ring);
  list_smp_bz_set_root(G);
  vect_bz_set_root(D);
  vect_bz_set_root(&s->sep_vector);
  zd_close();
  if (alg_verb > 0) comment_infos(forced ? "Predict with sep elt set by user" : "Predict");
}

void qk_predict_g(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D) { fold_and_predict(s, G, C, D, 0); }

void qk_predict_g_force_sep(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D) {
  fold_and_predict(s, G, C, D, 1);
}

// De-normalizes U, then copies nvars + 2 vectors into univariate polynomials: the extension
// polynomial, the denominator, and one numerator per ring variable.
void rur_to_list_sup(list_sup_bz *L, rur_bz *U) {
  rur_bz_de_normalize(U);
  list_sup_bz_init(L);
  const u32 n = default_pp_ring.nvars + 2;
  for (u32 i = 0; i < n; i++) {
    sup_bz *p = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    list_mon_upp_bz_init(p);
    vect_bz_2_sup_bz(p, &U->polys[i]);
    list_sup_bz_append(L, p);
  }
}

// Makes f primitive and takes H = gcd(f, den). When H has positive degree, every entry after f is
// replaced by its exact quotient by H. A zero or constant H leaves the list as it is.
void qk_internal_convert_rur(list_sup_bz *L, rur_bz *U) {
  rur_to_list_sup(L, U);
  sup_bz *f = L->head->elt;
  list_mon_upp_bz_dsort(f);
  sp_upp_bz_remove_content(f);
  sup_bz *den = L->head->next->elt;
  list_mon_upp_bz_dsort(den);
  sup_bz H;
  list_mon_upp_bz_init(&H);
  gcdu_bz_mm(&H, f, den);
  sp_upp_bz_remove_content(&H);
  if (H.head == nullptr || H.head->elt->deg == 0) return;
  for (list_sup_bz_node *n = L->head->next; n != nullptr; n = n->next) {
    sup_bz *q = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    list_mon_upp_bz_init(q);
    list_mon_upp_bz_dsort(n->elt);
    exactquo_bz_mm(q, n->elt, &H);
    n->elt = q;
  }
}

void qk_rur_g(qk_zd_state *s, list_smp_bz *G, list_smp_bz *C, vect_bz *D) {
  // A separating vector given by the caller selects the forced prediction.
  const bool forced = s->sep_vector.dim != 0;
  if (forced)
    qk_predict_g_force_sep(s, G, C, D);
  else
    qk_predict_g(s, G, C, D);
  const u32 nvars = default_pp_ring.nvars, m = (u32)C->count;
  // The prediction's error text is compared with "OK", the initial value set by qk_zd_state_init.
  if (s->iszdim != 1 || strcmp(s->error, "OK") != 0) {
    /* no solution, infinitely many, or no separating element: the
     * prediction's error text stands and no RUR is made */
    if (alg_verb > 0) comment_infos("RUR");
    return;
  }
  // The caller's form needs one coefficient per variable of the ring as it stands after folding.
  if (forced && s->sep_vector.dim != nvars) {
    s->error = "Separating vector of wrong length";
    return;
  }
  /* the host sets the variable, the ring may change after it */
  if (s->sepvar >= 0 && (u32)s->sepvar >= nvars) {
    s->error = "Separating variable not in the ring";
    return;
  }
  mark_heap(qk_default_heap);
  char T[] = "T";
  /* a variable not named yet gives T too */
  char *uname = s->sepvar >= 0 && default_pp_ring.vars[s->sepvar] != NULL ? default_pp_ring.vars[s->sepvar] : T;
  upp_ring_init_set(&uname);
  const i32 var = s->sepvar >= 0 ? s->sepvar : -1;
  const i32 k = s->sepvar >= 0 ? s->sepvect : -1;
  rur_bz U;
  st_bz st;
  // Under the shape lemma the RUR is computed multi-modularly with nb_primes. Otherwise a quotient
  // record of G is built, its traces are computed, and the RUR is computed from it.
  if (s->shape_lemma == 1) {
    rur_bz_compute_mm(&U, s->nb_primes, G, &st, var, k, &s->sep_vector);
  } else {
    st_pp_bz_init_gr(&st, G);
    st_pp_bz_compute_traces(&st);
    rur_bz_compute(&U, &st, var, k, &s->sep_vector);
  }
  list_sup_bz rur;
  qk_internal_convert_rur(&rur, &U);
  list_sup_bz_node *n = rur.head;
  // The list is read in order: extension, denominator, m numerators for the constraint variables
  // (ring places 0..m-1), then the rest for the original variables. Both loops stop early if the
  // list runs out.
  list_mon_upp_bz_init_c(&s->rur_ext, n->elt);
  n = n->next;
  list_mon_upp_bz_init_c(&s->rur_den, n->elt);
  n = n->next;
  list_sup_bz_init(&s->rur_num_ineqs);
  list_sup_bz_init(&s->rur_num_vars);
  for (u32 i = 0; i < m && n != nullptr; i++, n = n->next) list_sup_bz_append(&s->rur_num_ineqs, n->elt);
  for (u32 i = m; i < nvars && n != nullptr; i++, n = n->next) list_sup_bz_append(&s->rur_num_vars, n->elt);
  if (alg_verb > 0) comment_infos("RUR");
  // Only the univariate ring and the state's fields are rooted before the close.
  upp_ring_set_root(&default_upp_ring);
  qk_zd_state_set_root(s);
  zd_close();
}

/* ------------------------------------------------------- result split */

vect_ibfr *vect_ibfr_copy_rep_p(const vect_ibfr *w) { return vect_ibfr_copy_p(w); }

void list_vect_ibfr_init_c_p(list_vect_ibfr *L, const list_vect_ibfr *M) {
  list_vect_ibfr_init(L);
  for (list_vect_ibfr_node *n = M->head; n != nullptr; n = n->next) list_vect_ibfr_append(L, vect_ibfr_copy_rep_p(n->elt));
}

list_vect_ibfr *list_vect_ibfr_copy_rep_p(const list_vect_ibfr *M) {
  list_vect_ibfr *L = (list_vect_ibfr *)qk_alloc(sizeof(list_vect_ibfr), qk_default_heap);
  list_vect_ibfr_init_c_p(L, M);
  return L;
}

/* Entries [from, from + count) of w, each end keeping its precision. */
static vect_ibfr *vect_ibfr_part_p(const vect_ibfr *w, u32 from, u32 count) {
  // A view over w's entries, without its own storage, is handed to vect_ibfr_copy_p.
  vect_ibfr part;
  part.dim = count;
  part.elts = w->elts + from;
  return vect_ibfr_copy_p(&part);
}

// Each full vector is laid out as [entry 0, m constraint coordinates, n variable coordinates].
// With m = 1 and n = 2, [v0, u, x, y] gives [x, y] to eqs and [u] to ineqs. eqs_u receives a copy
// of the incoming eqs. Always returns 1.
i32 isole_u_2_isole_g(list_vect_ibfr *eqs, list_vect_ibfr *ineqs, list_vect_ibfr *eqs_u, i32 precisol, u32 n,
                      u32 m) {
  mark_heap(qk_default_heap);
  const mpfr_prec_t p = bfr_prec_save();
  if (alg_verb > 2) QK_OUTFILE(QK_STDERR, "\nconvert result %d %d : ", precisol, (int)p);
  // Copies are made at a precision of at least precisol, and the old precision is restored
  // afterwards.
  bfr_prec_at_least(precisol);
  list_vect_ibfr W;
  list_vect_ibfr_init_c_p(&W, ineqs);
  list_vect_ibfr_init_c_p(eqs_u, eqs);
  bfr_prec_restore(p);
  list_vect_ibfr_init(eqs);
  list_vect_ibfr_init(ineqs);
  for (list_vect_ibfr_node *v = W.head; v != nullptr; v = v->next) {
    // Each vector must hold 1 + m + n entries. Anything shorter stops the command.
    if (v->elt->dim < (u64)1 + m + n) qk_st_fail(QK_FAIL_FATAL, "result split: a solution vector is too short");
    list_vect_ibfr_append(eqs, vect_ibfr_part_p(v->elt, 1 + m, n));
    if (m > 0) list_vect_ibfr_append(ineqs, vect_ibfr_part_p(v->elt, 1, m));
  }
  list_vect_ibfr_set_root(eqs);
  list_vect_ibfr_set_root(ineqs);
  list_vect_ibfr_set_root(eqs_u);
  zd_close();
  return 1;
}

/* --------------------------------------------------------- RR shape */

/* Whether f, read in the variable v, has a repeated root: f' vanishes
 * there, and so does every coordinate's denominator. */
static bool rr_repeated_root(smp_bz *f, u32 v) {
  // For F = (x-1)^2, F' = 2(x-1) and the gcd is x-1, so the root is repeated. A constant F has a
  // zero derivative, and that case gives false.
  mark_heap(qk_default_heap);
  sup_bz F, dF, G;
  list_mon_upp_bz_init(&F);
  list_mon_upp_bz_init(&dF);
  list_mon_upp_bz_init(&G);
  smp_bz_2_sup_bz(&F, f, v, 0);
  diff_sup_bz(&dF, &F);
  bool repeated = false;
  if (dF.head != nullptr) {
    gcdu_bz_mm(&G, &F, &dF);
    repeated = G.head != nullptr && G.head->elt->deg > 0;
  }
  zd_close();
  return repeated;
}

// Returns nullptr when the shape holds. An empty list or a ring without variables also returns
// nullptr here.
const char *rr_shape_error(list_smp_bz *RR) {
  const u32 nv = default_pp_ring.nvars;
  if (RR->head == nullptr || nv == 0) return nullptr;
  /* before sort_rr, which fails on a zero polynomial */
  for (list_smp_bz_node *n = RR->head; n != nullptr; n = n->next) {
    sp_pp_bz_dmerge(n->elt);
    if (n->elt->head == nullptr) return "RR input: a polynomial is zero";
  }
  sort_rr(RR);
  // One polynomial per variable is required: the n-1 coordinate polynomials and f.
  if (RR->count != nv) return "RR input: one polynomial per variable expected";
  u32 i = 0;
  for (list_smp_bz_node *n = RR->head; n != nullptr; n = n->next, i++) {
    list_mon_pp_bz_node *t = n->elt->head;
    // The first nv-1 polynomials need a leading monomial that pp_isunivunit reports as variable i.
    // After that lead, and throughout f, every term may use the last variable only.
    if (i + 1 < nv) {
      /* the coordinate polynomial of X_i, read by its place in the list */
      if (pp_isunivunit(&t->elt->deg) != i) return "RR input: leading terms are not c_i*X_i in ring order";
      t = t->next;
    }
    for (; t != nullptr; t = t->next)
      for (u32 v = 0; v + 1 < nv; v++)
        if (pp_getdeg(&t->elt->deg, v) != 0) return "RR input: g_i and f must be polynomials in the last variable";
  }
  return rr_repeated_root(RR->tail->elt, nv - 1) ? QK_RR_REPEATED_ROOT : nullptr;
}

/* Template bodies of the quotient-algebra records (qk_st.h).
 *
 * Domains with a gcd (bz) keep every normal form as a reduced fraction
 * nf[i] / nf_dens[i]; residue domains (lzp, mlzp) keep the coordinates
 * themselves and every denominator is 1. A normal form is made in a heap
 * scope of its own that keeps only the result. */
#ifndef QK_ST_IMPL_H
#define QK_ST_IMPL_H

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#include "../algebra/qk_mat_impl.h"
#include "qk_st.h"

/* SP: the sparse-polynomial operations of the instance (dmerge). */
template <class D, class SP>
struct qk_st_ops {
  QK_MAT_TYPES(D)
  typedef qk_st<D> S;
  typedef qk_mon<D, qk_mon_fam_pp> Mon;
  typedef qk_list<Mon> P;
  typedef qk_list<P> G;
  typedef list_t_pp_node N;
  /* With GCD set (the bz instance) every normal form is a numerator vector over a positive entry
     of nf_dens, and sums are brought to a common denominator; without it the coordinates are used
     as they are and every denominator stays 1. */
  static constexpr bool GCD = D::HAS_GCD;
  /* Values owning heap blocks: scratch values are kept in scopes. */
  static constexpr bool SCRATCH = !std::is_same<D, qk_dom_lzp>::value;
  /* Sentinel of missing_dep meaning nothing is missing; no index reaches it, since indices stay
     below dim plus the border count. */
  static constexpr u64 NONE = ~(u64)0;

  static void msg(const char *s) {
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "%s", s);
  }

  /* Registers a value or a vector for the next collection. Domains
   * without NEED_GC leave the entries to whoever keeps them. */
  static void keep_val(T *x) {
    /* Under mlzp only a non-null value lying in the current scope of the default heap is
       registered; a null value or one made before the scope is left alone. The other domains
       register every value they are given. */
    if constexpr (std::is_same<D, qk_dom_mlzp>::value) {
      if (*x != nullptr && qk_in_scope(qk_default_heap, *x)) D::set_root(x);
    } else {
      D::set_root(x);
    }
  }
  static void keep_vect(V *v) {
    VO::set_root(v);
    /* For a domain without NEED_GC whose values own heap blocks, registering the vector alone
       would not reach its elements' blocks, so each element is registered as well. */
    if constexpr (!D::NEED_GC && SCRATCH)
      for (u64 i = 0; i < v->dim; i++) keep_val(&v->elts[i]);
  }

  static void fail_input(const char *what) {
    char text[200];
    /* snprintf truncates at 200 bytes, so a long message is cut rather than overrunning the
       buffer; the failure is reported as a non-reduced input. */
    snprintf(text, sizeof text, "st_pp_%s_linkborder: %s", D::name(), what);
    qk_st_fail(QK_FAIL_NOT_REDUCED, text);
  }

  /* The head term is the leading one because check_input keeps terms in strictly decreasing order,
     merging any polynomial that breaks it. */
  static pp *lm(P *p) { return &p->head->elt->deg; }

  /* ---------------------------------------------------------- record */

  static S *init(S *st) {
    /* Nothing held before is released: the pointers are only set to null, so calling init on a
       built record just forgets the arrays it held. */
    st->status = st->linked = st->border_done = 0;
    st->dim = st->nb_border = 0;
    list_t_pp_init(&st->basis);
    list_t_pp_init(&st->border);
    st->groebner.head = st->groebner.tail = nullptr;
    st->groebner.count = 0;
    st->nf = nullptr;
    VO::init(&st->nf_dens);
    st->mult_table = nullptr;
    VO::init(&st->traces);
    /* traces_den starts at 0; traces_run sets it to 1 before summing. */
    D::init_i(&st->traces_den, 0);
    st->computed = nullptr;
    st->traces_done = 0;
    return st;
  }

  /* Equal monomials given twice are merged first; a polynomial that
   * vanishes, or leading monomials out of strictly increasing order,
   * break the staircase construction and are refused. */
  static void check_input(G *g) {
    for (auto *n = g->head; n != nullptr; n = n->next) {
      P *p = n->elt;
      /* One adjacent pair not strictly decreasing is enough to merge the whole polynomial once and
         go on to the next; e.g. with terms x^2, y, y the pair (y, y) triggers one dmerge. */
      for (auto *m = p->head; m != nullptr && m->next != nullptr; m = m->next)
        if (pp_cmp(&m->elt->deg, &m->next->elt->deg) <= 0) {
          SP::dmerge(p);
          break;
        }
      /* Checked after the merge, since merging can cancel every term. */
      if (p->head == nullptr) fail_input("a polynomial of the Groebner basis is zero");
    }
    /* Neighbours must compare strictly increasing; e.g. two polynomials with the same leading
       monomial, which pp_cmp gives as 0, are refused. */
    for (auto *n = g->head; n != nullptr && n->next != nullptr; n = n->next)
      if (pp_cmp(lm(n->elt), lm(n->next->elt)) >= 0)
        fail_input("leading monomials not strictly increasing: not a sorted reduced Groebner basis");
  }

  static S *linkborder(S *st, G *g) {
    init(st);
    /* The record shares the caller's list nodes and polynomials; check_input runs afterwards, and
       any merge it makes on a polynomial is seen through both. */
    st->groebner = *g;
    check_input(g);
    list_t_pp leads;
    list_t_pp_init(&leads);
    /* leads holds the leading monomials of G; the zero-dimension test, the basis and the border
       are all derived from it. */
    consLeadGroebner(&leads, g);
    msg("Test if the ideal is zero-dimensional\n");
    /* The constant test below can still overrule this status with 0. */
    st->status = pp_isZeroDim(&leads);
    /* a nonzero constant, first in the sorted list, generates the unit
     * ideal whatever follows it (and would divide every candidate) */
    if (g->head != nullptr && pp_isscalar(lm(g->head->elt))) {
      /* Status 0 with linked 0 makes computeborder report that the system has no solution instead
         of building anything. */
      st->status = 0;
      st->dim = 0;
      QK_WARNING("st_pp_%s_linkborder:NO Complex Solutions", D::name());
      st->linked = 0;
      return st;
    }
    if (st->status == -1) {
      /* Not zero-dimensional: dim is set to 1 and linked stays 0, so the border steps refuse the
         record. */
      st->dim = 1;
      QK_WARNING("st_pp_%s_linkborder:ideal non zero-dimensional", D::name());
      st->linked = 0;
      return st;
    }
    pp_quotientBasis(&st->basis, &leads);
    u64 Dm = st->basis.count;
    /* dim is the number of basis monomials, the length of every coordinate vector and the size of
       every matrix built later. */
    st->dim = (u32)Dm;
    st->status = 1;
    u64 cells = (u64)default_pp_ring.nvars * Dm;
    /* Row k of the table starts at k*dim; one cell is still allocated when nvars*dim is 0. */
    st->mult_table = (u32 *)qk_st_alloc_array(cells ? cells : 1, sizeof(u32));
    pp_borderBasis(&st->border, &st->basis, &leads, st->mult_table);
    st->nb_border = (u32)st->border.count;
    /* If any two neighbours of the border are not in strictly increasing pp_cmp order of power,
       the list is passed once to list_t_pp_dinvsort. */
    for (N *n = st->border.head; n != nullptr && n->next != nullptr; n = n->next)
      if (pp_cmp(n->elt->power, n->next->elt->power) >= 0) {
        list_t_pp_dinvsort(&st->border);
        break;
      }
    st->linked = 1;
    return st;
  }

  /* Writes the terms of g, the leading one skipped when skip_lead is set, into a fresh vector of
     dim coordinates at their basis positions, copied if keep is set and negated otherwise. E.g.
     with position 0 for 1 and 1 for y, the tail -3y + 2 with keep 0 gives (-2, 3), the normal form
     of the leading monomial when its coefficient is 1. */
  static void smp_put(V *v, P *g, list_t_pp *basis, i32 keep, int skip_lead) {
    u64 Dm = basis->count;
    VO::init_d(v, (u32)Dm);
    auto *m = g->head;
    if (skip_lead && m != nullptr) m = m->next;
    for (; m != nullptr; m = m->next) {
      /* pp_posInBasis answers dim or more for a monomial not in the basis. */
      u64 pos = pp_posInBasis(basis, &m->elt->deg, basis->head);
      /* A tail term outside the quotient basis has no coordinate. */
      if (pos >= Dm) fail_input("a term after the leading one is not in the quotient basis: the basis is not reduced");
      if (keep)
        D::set_c(&v->elts[pos], D::val(&m->elt->coef));
      else
        D::neg(&v->elts[pos], D::val(&m->elt->coef));
    }
  }
  static void smp_tail_to_vect(V *v, P *g, list_t_pp *basis, i32 keep) { smp_put(v, g, basis, keep, 1); }
  static void smp_to_vect(V *v, P *g, list_t_pp *basis, i32 keep) { smp_put(v, g, basis, keep, 0); }

  static u32 prepare_border(S *st) {
    /* nf gets one slot per index, basis and whole border; the G slots are filled here and the rest
       by the border walk. */
    u64 Dm = st->dim, Nn = Dm + st->border.count;
    st->nf = (V *)qk_st_alloc_array(Nn, sizeof(V));
    msg("Compute the border of the table");
    if constexpr (GCD) {
      /* nf_dens has a u32 dimension, so more than UINT32_MAX indices fail before it is made. */
      if (Nn > UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
      VO::init_d(&st->nf_dens, (u32)Nn);
    } else {
      VO::init(&st->nf_dens);
    }
    u64 i = Dm;
    /* i follows the list order of G from dim on, matching the index layout of leading monomials. */
    for (auto *n = st->groebner.head; n != nullptr; n = n->next, i++) {
      P *g = n->elt;
      ref c = D::val(&g->head->elt->coef);
      /* For lead coefficient c the leading monomial equals -tail/c, kept over a positive
         denominator: c = -2 in -2x^2 + y keeps numerator +y over 2, while c = 2 in 2x^2 + y keeps
         -y over 2. */
      if constexpr (GCD) {
        if (D::isNeg(c)) {
          D::neg(&st->nf_dens.elts[i], c);
          smp_tail_to_vect(&st->nf[i], g, &st->basis, 1);
        } else {
          D::set_c(&st->nf_dens.elts[i], c);
          smp_tail_to_vect(&st->nf[i], g, &st->basis, 0);
        }
      } else {
        /* Residue instances store the negated tail with no division by the leading coefficient. */
        smp_tail_to_vect(&st->nf[i], g, &st->basis, 0);
      }
    }
    msg("\n");
    st->computed = (i32 *)qk_st_alloc_array(Nn, sizeof(i32));
    /* Basis indices and leading monomials of G count as done: a basis monomial needs no normal
       form and G gives the others directly; the flags after them decide what the walk computes. */
    for (u64 j = 0; j < Dm + st->groebner.count; j++) st->computed[j] = 1;
    /* The count of indices is returned truncated to u32. */
    return (u32)Nn;
  }

  /* ---------------------------------------------------- normal forms */

  /* Divides v and its denominator d by gcd(d, v[0], v[1], ...). */
  static void reduct(T *d, V *v) {
    /* Residue domains have no gcd and leave the vector as it is. Example: d = 6, v = (4, 10) gives
       gcd 2, so v becomes (2, 5) and d 3; the scan stops as soon as the gcd reaches a unit. */
    if constexpr (GCD) {
      if (D::isUnit(D::val(d))) return;
      T g;
      D::init_c(&g, D::val(d));
      for (u64 i = 0; i < v->dim && !D::isUnit(D::val(&g)); i++) D::dgcd(&g, D::val(&v->elts[i]));
      if (D::isUnit(D::val(&g))) return;
      for (u64 i = 0; i < v->dim; i++) D::dexactdiv(&v->elts[i], D::val(&g));
      D::dexactdiv(d, D::val(&g));
    }
  }

  static t_pp *search(u64 index, S *st) {
    /* Linear scan of the border list, so each call costs up to the border length; an index absent
       from the list is a fatal failure. */
    for (N *n = st->border.head; n != nullptr; n = n->next)
      if (n->elt->index == index) return n->elt;
    qk_st_fail(QK_FAIL_FATAL, "quotient algebra: border index not found");
  }

  /* q := lcm(q, d); most denominators already divide q. */
  static void lcm_in(T *q, const T *d) {
    /* For bz the lcm is skipped when d is 1 or already divides q, which saves a computation in the
       common case. */
    if constexpr (std::is_same<D, qk_dom_bz>::value)
      if (mpz_cmp_ui(d, 1) == 0 || mpz_divisible_p(q, d)) return;
    D::dlcm(q, D::val(d));
  }

  /* Room for the largest sum at once: an entry growing limb by limb is
   * copied at every growth, the heap never freeing. */
  static void presize(V *r, S *st, const V *a, const u32 *row, const T *q) {
    /* Limb bound per sum: q's limbs plus the coefficient's limbs plus the widest coordinate of the
       border normal form it scales (1 for a basis target) plus 1 for carries, e.g. 1 + 2 + 3 + 1 =
       7 limbs. Every result entry is grown to the largest such bound. */
    const u32 Dm = st->dim;
    u64 ql = mpz_size(q), most = 0;
    for (u32 j = 0; j < Dm; j++) {
      u64 al = mpz_size(&a->elts[j]);
      if (al == 0) continue;
      u64 bl = 1;
      if (row[j] >= Dm) {
        const V *x = &st->nf[row[j]];
        for (u32 i = 0; i < Dm; i++) bl = std::max<u64>(bl, mpz_size(&x->elts[i]));
      }
      most = std::max(most, ql + al + bl + 1);
    }
    if (most == 0) return;
    for (u32 i = 0; i < Dm; i++) mpz_realloc2(&r->elts[i], most * GMP_NUMB_BITS);
  }
  /* The room left after the sums is not kept: a smaller size is granted in
   * place, and a collection copies only what is registered. */
  static void shrink(V *r) {
    for (u64 i = 0; i < r->dim; i++) {
      /* A zero entry is reinitialized and a larger block is cut to exactly its limb count, so the
         kept result carries no spare room into the collection. */
      u64 n = mpz_size(&r->elts[i]);
      if (n == 0)
        mpz_init(&r->elts[i]);
      else if ((u64)r->elts[i]._mp_alloc > n)
        mpz_realloc2(&r->elts[i], n * GMP_NUMB_BITS);
    }
  }

  /* NF(x_k * monomial p) into index ti, every normal form it reads
   * being computed: x_k * w_j is a basis or a border monomial. */
  static void nf_compute(S *st, u64 ti, u64 p, u32 k) {
    /* Uses NF(x_k w) = sum_j a_j NF(x_k w_j) with a = NF(w_p): a basis target adds a_j at
       coordinate row[j], a border target adds a_j times its normal form. With gcd, q is the lcm of
       the border denominators used, every term is scaled by q, and the denominator is q*d_p before
       reduction. E.g. d_p = 2, a = (1, 3), targets basis 1 and border b with d_b = 3: q = 3, r[1]
       += 3, r += 3*nf[b], denominator 6. */
    const u32 Dm = st->dim;
    /* Everything made between the mark and the collection is scratch; only what keep_vect and
       keep_val register survives, so those calls must come before collecte_heap. */
    mark_heap(qk_default_heap);
    msg("*");
    const V *a = &st->nf[p];
    const u32 *row = st->mult_table + (u64)k * Dm;
    V r;
    VO::init_d(&r, Dm);
    if constexpr (GCD) {
      T q, c, e;
      D::init_i(&q, 1);
      for (u32 j = 0; j < Dm; j++)
        if (!D::isNull(D::val(&a->elts[j])) && row[j] >= Dm) lcm_in(&q, &st->nf_dens.elts[row[j]]);
      D::init(&c);
      if constexpr (std::is_same<D, qk_dom_bz>::value) presize(&r, st, a, row, &q);
      for (u32 j = 0; j < Dm; j++) {
        ref aj = D::val(&a->elts[j]);
        if (D::isNull(aj)) continue;
        u32 b = row[j];
        if (b < Dm) {
          D::daddmul(&r.elts[b], D::val(&q), aj);
        } else {
          D::mul(&c, D::val(&q), aj);
          D::dexactdiv(&c, D::val(&st->nf_dens.elts[b]));
          VO::dscalarmuladd(&r, D::val(&c), &st->nf[b], 0, Dm);
        }
      }
      D::init(&e);
      D::mul(&e, D::val(&q), D::val(&st->nf_dens.elts[p]));
      reduct(&e, &r);
      if constexpr (std::is_same<D, qk_dom_bz>::value) shrink(&r);
      D::set_c(&st->nf_dens.elts[ti], D::val(&e));
      keep_val(&st->nf_dens.elts[ti]);
    } else {
      for (u32 j = 0; j < Dm; j++) {
        ref aj = D::val(&a->elts[j]);
        if (D::isNull(aj)) continue;
        u32 b = row[j];
        if (b < Dm)
          D::dadd(&r.elts[b], aj);
        else
          VO::dscalarmuladd(&r, aj, &st->nf[b], 0, Dm);
      }
    }
    /* The record takes the struct r over; registration follows so the collection keeps its blocks. */
    st->nf[ti] = r;
    keep_vect(&st->nf[ti]);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }

  /* The first normal form that NF(t) needs and that is missing, or NONE. */
  static u64 missing_dep(S *st, t_pp *t) {
    /* The predecessor is checked first, since its normal form gives the coefficients a_j; then
       each border target of a nonzero a_j not yet flagged. Basis targets never need anything. */
    u64 p = t->predecessor;
    if (!st->computed[p]) return p;
    const u32 Dm = st->dim;
    const V *a = &st->nf[p];
    const u32 *row = st->mult_table + t->variable * Dm;
    for (u32 j = 0; j < Dm; j++)
      if (!D::isNull(D::val(&a->elts[j])) && row[j] >= Dm && !st->computed[row[j]]) return row[j];
    return NONE;
  }

  /* NF(t) with whatever it needs first, smaller monomials only: an
   * explicit stack, each index on it at most once, so no depth limit. */
  static void ensure(S *st, t_pp *t) {
    /* Without missing dependencies the form is made at once; otherwise a depth-first walk pushes
       the first missing dependency of the top index and computes an index only when none is
       missing, so each form is made after everything it reads. */
    if (st->computed[t->index]) return;
    if (missing_dep(st, t) == NONE) {
      nf_compute(st, t->index, t->predecessor, (u32)t->variable);
      st->computed[t->index] = 1;
      return;
    }
    /* The stack lives in a scope of its own; the normal forms made on
     * the way are registered again to leave it. */
    mark_heap(qk_default_heap);
    /* The stack has one slot per index; filling it is taken as a cycle in the dependencies and the
       run fails. */
    u64 cap = st->dim + st->border.count;
    u64 *stack = (u64 *)qk_st_alloc_array(2 * cap, sizeof(u64));
    u64 *made = stack + cap;
    u64 top = 0, nmade = 0;
    stack[top++] = t->index;
    while (top > 0) {
      u64 u = stack[top - 1];
      if (st->computed[u]) {
        top--;
        continue;
      }
      /* The starting index already has its t_pp; the others are found by a border search. */
      t_pp *tu = u == t->index ? t : search(u, st);
      u64 need = missing_dep(st, tu);
      if (need != NONE) {
        msg("!");
        if (top >= cap) qk_st_fail(QK_FAIL_FATAL, "quotient algebra: cyclic normal-form dependency");
        stack[top++] = need;
        continue;
      }
      nf_compute(st, u, tu->predecessor, (u32)tu->variable);
      st->computed[u] = 1;
      made[nmade++] = u;
      top--;
    }
    /* Each nf_compute kept its result only within this scope; registering the results again lets
       them outlive the collection that removes the stack. */
    for (u64 k = 0; k < nmade; k++) {
      keep_vect(&st->nf[made[k]]);
      if constexpr (GCD) keep_val(&st->nf_dens.elts[made[k]]);
    }
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }

  static void fast_nf(S *st, t_pp *t, u32 limit) {
    /* Indices below limit are taken as done without looking at their flags. */
    if (t->index < limit) return;
    ensure(st, t);
  }

  static void walk_border(S *st, const i32 *wanted) {
    /* Indices from dim+nb_border on are table monomials added by the traces and are skipped, as
       are computed ones and, with a wanted array indexed by index, the unwanted ones. border_done
       is set even when wanted left some forms out. */
    u64 top = (u64)st->dim + st->nb_border;
    for (N *n = st->border.head; n != nullptr; n = n->next) {
      u64 i = n->elt->index;
      if (i >= top || st->computed[i] || (wanted && !wanted[i])) continue;
      ensure(st, n->elt);
    }
    st->border_done = 1;
  }

  static void computeborder(S *st) {
    /* A record not linked has no table: status -1 warns about the dimension, status 0 about the
       missing solutions. */
    if (!st->linked) {
      st->border_done = 0;
      QK_WARNING(st->status != 0 ? "Ideal non zero-dimensional !" : "System has no solution !");
      msg("\n");
      return;
    }
    /* prepare_border must come before the walk, which reads nf and computed. */
    prepare_border(st);
    if (alg_verb > 0)
      QK_OUTFILE(QK_STDERR, "Nb to compute : %d (%d,%d)\n", (int)st->border.count, (int)st->nb_border,
                 (int)st->groebner.count);
    walk_border(st, nullptr);
    msg("\n");
  }

  static S *compute_preparedborder(S *st) {
    /* No check of linked: prepare_border must already have run on this record. */
    walk_border(st, nullptr);
    return st;
  }

  static void computeborder_2(S *st, i32 *wanted) {
    /* prepare_border is not called here, so it must have run first; one warning covers both status
       values. */
    if (!st->linked) {
      st->border_done = 0;
      QK_WARNING("Ideal non zero-dimensional !");
      msg("\n");
      return;
    }
    if (alg_verb > 0)
      QK_OUTFILE(QK_STDERR, "\n Nb to compute : %d (%d,%d)\n", (int)st->border.count, (int)st->nb_border,
                 (int)st->groebner.count);
    walk_border(st, wanted);
  }

  static void init_gr(S *st, G *g) {
    /* linkborder then computeborder: the whole border in one call. */
    linkborder(st, g);
    computeborder(st);
  }

  static void copy_vect(V *v, const V *w) {
    /* An empty vector is reinitialized rather than copied. */
    if (w->dim == 0)
      VO::init(v);
    else
      VO::init_c(v, w);
  }

  static S *copy2(S *dst, S *src) {
    /* Lists and arrays are copied into new blocks; of the normal forms only the border ones
       flagged computed below dim+nb_border are copied, the other slots of dst->nf being left as
       allocated. */
    dst->status = src->status;
    dst->linked = src->linked;
    dst->border_done = src->border_done;
    dst->dim = src->dim;
    dst->nb_border = src->nb_border;
    msg("\n Listes");
    list_t_pp_init_c(&dst->basis, &src->basis);
    list_t_pp_init_c(&dst->border, &src->border);
    SP::list_init_c(&dst->groebner, &src->groebner);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "\n tcalc %d ", (int)src->nb_border);
    u64 Dm = src->dim, Nn = Dm + src->border.count;
    dst->nf = nullptr;
    dst->computed = nullptr;
    dst->mult_table = nullptr;
    if (src->nf != nullptr) {
      dst->nf = (V *)qk_st_alloc_array(Nn, sizeof(V));
      msg("\n init tcalc");
      for (u64 i = Dm; i < Dm + src->nb_border; i++)
        if (src->computed != nullptr && src->computed[i]) VO::init_c(&dst->nf[i], &src->nf[i]);
    }
    msg("\n dens");
    copy_vect(&dst->nf_dens, &src->nf_dens);
    if (src->mult_table != nullptr) {
      u64 cells = (u64)default_pp_ring.nvars * Dm;
      dst->mult_table = (u32 *)qk_st_alloc_array(cells ? cells : 1, sizeof(u32));
      /* The table copy is bytewise, nvars*dim cells. */
      memcpy(dst->mult_table, src->mult_table, cells * sizeof(u32));
    }
    copy_vect(&dst->traces, &src->traces);
    D::init_c(&dst->traces_den, D::val(&src->traces_den));
    if (src->computed != nullptr) {
      dst->computed = (i32 *)qk_st_alloc_array(Nn, sizeof(i32));
      memcpy(dst->computed, src->computed, Nn * sizeof(i32));
    }
    dst->traces_done = src->traces_done;
    return dst;
  }

  /* ---------------------------------------------------------- traces */

  /* Pair (i, j), i <= j, adds to Tr(w_i) the coefficient of w_j in
   * NF(w_i w_j) and, for j != i, to Tr(w_j) that of w_i. s scales the
   * normal form to the traces' denominator (null: 1). */
  static void add_pair(V *tr, const V *nfa, u64 i, u64 j, const T *s) {
    /* Tr(w_i) sums the coefficient of w_j in NF(w_i w_j) over j, so one product serves both
       orders. E.g. pair (0, 2) with NF (5, 0, 7): Tr(w_0) += 7 and Tr(w_2) += 5. */
    add_scaled(&tr->elts[i], D::val(&nfa->elts[j]), s);
    if (j != i) add_scaled(&tr->elts[j], D::val(&nfa->elts[i]), s);
  }
  /* t += s x (null s: 1). */
  static void add_scaled(T *t, ref x, const T *s) {
    if (D::isNull(x)) return;
    if (s)
      D::daddmul(t, D::val(s), x);
    else
      D::dadd(t, x);
  }

  /* Contributions of the basis and border products. */
  static void traces_border(S *w, const u32 *prod) {
    /* A pair whose product is a basis monomial w_a contributes the common denominator, coefficient
       1 over it, to the index equal to a; border products contribute their normal form scaled by s
       = traces_den/d_a. Products after the border, the table monomials, are left to traces_tables. */
    const u64 Dm = w->dim, hi = Dm + w->nb_border;
    T *s = nullptr;
    if constexpr (GCD) {
      /* traces_den, set to 1 by traces_run, becomes the lcm of all border denominators, e.g. 2, 3
         and 4 give 12, and s for d_a = 4 is 3. */
      for (u64 i = Dm; i < hi; i++) D::dlcm(&w->traces_den, D::val(&w->nf_dens.elts[i]));
      s = (T *)qk_st_alloc_array(w->nb_border, sizeof(T));
      for (u64 i = Dm; i < hi; i++) {
        D::init(&s[i - Dm]);
        D::exactdiv(&s[i - Dm], D::val(&w->traces_den), D::val(&w->nf_dens.elts[i]));
      }
    }
    ref one = D::val(&w->traces_den);
    for (u64 i = 0; i < Dm; i++)
      for (u64 j = i; j < Dm; j++) {
        u64 a = prod[i * Dm + j];
        if (a < Dm) {
          if (a == j) D::dadd(&w->traces.elts[i], one);
          if (a == i && j != i) D::dadd(&w->traces.elts[j], one);
        } else if (a < hi) {
          const T *sa = nullptr;
          if constexpr (GCD)
            if (!D::isUnit(D::val(&s[a - Dm]))) sa = &s[a - Dm];
          /* sa stays null when s is a unit, saving a multiplication per coordinate. */
          add_pair(&w->traces, &w->nf[a], i, j, sa);
        }
      }
    reduct(&w->traces_den, &w->traces);
  }

  /* Contributions of table monomial a, over the pairs that give it. */
  static void traces_table(S *w, u64 a, const u32 *pairs, u64 from, u64 to) {
    /* First raises the common denominator to L = lcm(traces_den, d_a), multiplying all traces by
       L/traces_den, then adds the pairs scaled by traces_den/d_a. E.g. traces_den 6, d_a 4: L is
       12, the traces are doubled, the scale is 3. */
    const u64 Dm = w->dim;
    T s;
    const T *sp = nullptr;
    if constexpr (GCD) {
      T L;
      ref da = D::val(&w->nf_dens.elts[a]);
      D::init(&L);
      D::lcm(&L, D::val(&w->traces_den), da);
      D::init(&s);
      D::exactdiv(&s, D::val(&L), D::val(&w->traces_den));
      if (!D::isUnit(D::val(&s))) {
        for (u64 i = 0; i < Dm; i++) D::dmul(&w->traces.elts[i], D::val(&s));
        D::set_c(&w->traces_den, D::val(&L));
      }
      D::exactdiv(&s, D::val(&w->traces_den), da);
      if (!D::isUnit(D::val(&s))) sp = &s;
    }
    /* pairs[q] holds i*dim + j, so the quotient and remainder recover the pair. */
    for (u64 q = from; q < to; q++) add_pair(&w->traces, &w->nf[a], pairs[q] / Dm, pairs[q] % Dm, sp);
    reduct(&w->traces_den, &w->traces);
  }

  /* A table monomial without successors: its normal form is read only at
   * the coordinates its pairs ask for, each a sum over the support of its
   * predecessor's normal form, so it is never formed whole. The
   * denominator q*d_p is not reduced: the traces are, after the update. */
  static void traces_leaf(S *w, t_pp *t, const u32 *pairs, u64 from, u64 to) {
    /* Coordinate m of NF(t) is the sum over nonzero a_j of c_j times 1 if the target is w_m, or
       times coordinate m of the target's border normal form; c_j is q*a_j, divided by the target's
       denominator for border targets, as in nf_compute. For pair (1, 3), coord(3) goes to Tr(w_1)
       and coord(1) to Tr(w_3). */
    const u32 Dm = w->dim;
    const u64 p = t->predecessor;
    const V *a = &w->nf[p];
    const u32 *row = w->mult_table + t->variable * Dm;
    u32 nz = 0;
    for (u32 j = 0; j < Dm; j++) nz += !D::isNull(D::val(&a->elts[j]));
    /* js and c list the support of a; they are made in the scope opened by traces_tables. */
    u32 *js = (u32 *)qk_st_alloc_array(nz, sizeof(u32));
    T *c = (T *)qk_st_alloc_array(nz, sizeof(T));
    T q, s, v;
    const T *sp = nullptr;
    if constexpr (GCD) {
      D::init_i(&q, 1);
      for (u32 j = 0; j < Dm; j++)
        if (!D::isNull(D::val(&a->elts[j])) && row[j] >= Dm) lcm_in(&q, &w->nf_dens.elts[row[j]]);
    }
    nz = 0;
    for (u32 j = 0; j < Dm; j++) {
      ref aj = D::val(&a->elts[j]);
      if (D::isNull(aj)) continue;
      js[nz] = j;
      D::init(&c[nz]);
      if constexpr (GCD) {
        D::mul(&c[nz], D::val(&q), aj);
        if (row[j] >= Dm) D::dexactdiv(&c[nz], D::val(&w->nf_dens.elts[row[j]]));
      } else {
        D::set_c(&c[nz], aj);
      }
      nz++;
    }
    /* The leaf's denominator e = q*d_p joins the traces' denominator as in traces_table. */
    if constexpr (GCD) {
      T e, L;
      D::init(&e);
      D::mul(&e, D::val(&q), D::val(&w->nf_dens.elts[p]));
      D::init(&L);
      D::lcm(&L, D::val(&w->traces_den), D::val(&e));
      D::init(&s);
      D::exactdiv(&s, D::val(&L), D::val(&w->traces_den));
      if (!D::isUnit(D::val(&s))) {
        for (u32 i = 0; i < Dm; i++) D::dmul(&w->traces.elts[i], D::val(&s));
        D::set_c(&w->traces_den, D::val(&L));
      }
      D::exactdiv(&s, D::val(&w->traces_den), D::val(&e));
      if (!D::isUnit(D::val(&s))) sp = &s;
    }
    D::init(&v);
    auto coord = [&](u64 m) {
      D::set_i(&v, 0);
      for (u32 n = 0; n < nz; n++) {
        u32 b = row[js[n]];
        if (b < Dm) {
          if (b == m) D::dadd(&v, D::val(&c[n]));
        } else {
          ref x = D::val(&w->nf[b].elts[m]);
          if (!D::isNull(x)) D::daddmul(&v, D::val(&c[n]), x);
        }
      }
    };
    auto add = [&](u64 i) {
      if (D::isNull(D::val(&v))) return;
      if (sp)
        D::daddmul(&w->traces.elts[i], D::val(sp), D::val(&v));
      else
        D::dadd(&w->traces.elts[i], D::val(&v));
    };
    for (u64 k = from; k < to; k++) {
      u64 i = pairs[k] / Dm, j = pairs[k] % Dm;
      coord(j);
      add(i);
      if (j == i) continue;
      coord(i);
      add(j);
    }
    reduct(&w->traces_den, &w->traces);
  }

  static void keep_traces(S *w) {
    keep_vect(&w->traces);
    keep_val(&w->traces_den);
  }

  /* The table monomials in increasing order: each one's predecessor
   * is a border monomial or an earlier table monomial, so its normal
   * form is one pass from there. A table normal form lives until its
   * last successor is made; the dead ones are dropped by collections of
   * one scope, made when as many normal forms were computed as are
   * alive, so that each survivor is copied a bounded number of times. */
  static void traces_tables(S *w, const u32 *prod) {
    /* succ[t] counts the table monomials with t as predecessor; pairs groups the pair codes by the
       table monomial they give, start holding the prefix sums. E.g. counts 2, 0, 1 give start 0,
       2, 2, 3, so table monomial 1 has no pairs. */
    const u64 Dm = w->dim, base = Dm + w->nb_border, Nn = Dm + w->border.count;
    const u64 nt = Nn - base;
    if (nt == 0) return;
    u32 *succ = (u32 *)qk_st_alloc_array(nt, sizeof(u32));
    for (N *n = w->border.head; n != nullptr; n = n->next)
      if (n->elt->index >= base && n->elt->predecessor >= base) succ[n->elt->predecessor - base]++;
    /* the pairs (i, j), i <= j, of each table monomial, as i*D + j */
    u64 *start = (u64 *)qk_st_alloc_array(nt + 1, sizeof(u64));
    for (u64 i = 0; i < Dm; i++)
      for (u64 j = i; j < Dm; j++)
        if (prod[i * Dm + j] >= base) start[prod[i * Dm + j] - base + 1]++;
    for (u64 t = 0; t < nt; t++) start[t + 1] += start[t];
    u32 *pairs = (u32 *)qk_st_alloc_array(start[nt] ? start[nt] : 1, sizeof(u32));
    u64 *fill = (u64 *)qk_st_alloc_array(nt, sizeof(u64));
    for (u64 i = 0; i < Dm; i++)
      for (u64 j = i; j < Dm; j++) {
        u64 a = prod[i * Dm + j];
        if (a >= base) pairs[start[a - base] + fill[a - base]++] = (u32)(i * Dm + j);
      }
    u64 *live = (u64 *)qk_st_alloc_array(nt, sizeof(u64));
    u64 *where = (u64 *)qk_st_alloc_array(nt, sizeof(u64));
    u64 nlive = 0, since = 0;
    mark_heap(qk_default_heap);
    for (N *n = w->border.head; n != nullptr; n = n->next) {
      t_pp *t = n->elt;
      u64 ti = t->index;
      if (ti < base || w->computed[ti]) continue;
      /* A monomial with successors is formed whole and kept live; a leaf is only evaluated at the
         coordinates its pairs need. */
      if (succ[ti - base] > 0) {
        nf_compute(w, ti, t->predecessor, (u32)t->variable);
        traces_table(w, ti, pairs, start[ti - base], start[ti - base + 1]);
        where[ti - base] = nlive;
        live[nlive++] = ti;
      } else {
        traces_leaf(w, t, pairs, start[ti - base], start[ti - base + 1]);
      }
      w->computed[ti] = 1;
      u64 p = t->predecessor;
      /* When the predecessor's last successor is done, it leaves the live set by moving the last
         live entry into its slot and updating where, and its normal form is dropped. */
      if (p >= base && --succ[p - base] == 0) {
        u64 k = where[p - base];
        live[k] = live[--nlive];
        where[live[k] - base] = k;
        drop_nf(w, p);
      }
      /* A collection follows once as many forms were made since the last one as are alive, at
         least 64; the live forms and the traces are registered just before, the only data kept. */
      if (++since >= (nlive > 64 ? nlive : 64)) {
        for (u64 k = 0; k < nlive; k++) {
          keep_vect(&w->nf[live[k]]);
          if constexpr (GCD) keep_val(&w->nf_dens.elts[live[k]]);
        }
        keep_traces(w);
        collecte_heap(qk_default_heap);
        since = 0;
      }
    }
    keep_traces(w);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }

  /* A dead normal form: its blocks go with the next collection. */
  static void drop_nf(S *w, u64 i) {
    /* The slot becomes an empty vector, with its denominator reset as well, so nf keeps no pointer
       into the old blocks. */
    VO::init(&w->nf[i]);
    if constexpr (GCD) D::init(&w->nf_dens.elts[i]);
  }

  /* Works on a copy w of the record. Without in_place a scope is opened and the border list
     copied, so table monomials extend only the copy and only the traces come back; with in_place,
     w replaces the record, border extended and table normal forms cleared. */
  static void traces_run(S *st, int in_place) {
    if (!st->border_done) {
      st->traces_done = 0;
      msg("\nCompute the border first !!!!!! ");
      return;
    }
    S w = *st;
    const u64 Dm = st->dim;
    if (!in_place) {
      mark_heap(qk_default_heap);
      list_t_pp_init_c(&w.border, &st->border);
    }
    u64 old = Dm + w.border.count;
    /* prod[i*dim + j] is the index of w_i w_j, filled by pp_tableBasis together with the new table
       monomials. */
    u32 *prod = (u32 *)qk_st_alloc_array(Dm * Dm, sizeof(u32));
    msg("Compute the monomials in table\n");
    pp_tableBasis(&w.border, &w.basis, w.mult_table, prod);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "Compute the table : %d \n", (int)w.border.count);
    u64 Nn = Dm + w.border.count;
    /* new arrays holding the old entries: the record's stay untouched */
    w.computed = (i32 *)qk_st_alloc_array(Nn, sizeof(i32));
    /* Flags from dim+nb_border on are zeroed, so table monomials left by an earlier in-place run
       are computed again. */
    memcpy(w.computed, st->computed, old * sizeof(i32));
    for (u64 i = Dm + st->nb_border; i < Nn; i++) w.computed[i] = 0;
    w.nf = (V *)qk_st_alloc_array(Nn, sizeof(V));
    /* Bytewise copy: the old vectors share their blocks with the record's. */
    memcpy((void *)w.nf, (const void *)st->nf, old * sizeof(V));
    if constexpr (GCD) {
      if (Nn > UINT32_MAX) qkgc_fail(QK_GC_TOO_LARGE);
      w.nf_dens.elts = (T *)qk_st_alloc_array(Nn, sizeof(T));
      w.nf_dens.dim = Nn;
      memcpy((void *)w.nf_dens.elts, (const void *)st->nf_dens.elts, old * sizeof(T));
      /* New denominators start empty; nf_compute and the table steps set them. */
      for (u64 i = old; i < Nn; i++) D::init(&w.nf_dens.elts[i]);
    }
    VO::init_d(&w.traces, (u32)Dm);
    /* every instance keeps its traces over one denominator, 1 for residues */
    D::init_i(&w.traces_den, 1);
    traces_border(&w, prod);
    traces_tables(&w, prod);
    if (in_place) {
      /* the table normal forms are gone: their flags say so */
      for (u64 i = Dm + st->nb_border; i < Nn; i++) {
        w.computed[i] = 0;
        VO::init(&w.nf[i]);
      }
      *st = w;
      st->traces_done = 1;
    } else {
      /* Only the traces leave the scope; w's arrays and the copied border go with the collection. */
      st->traces = w.traces;
      st->traces_den = w.traces_den;
      keep_traces(st);
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
      st->traces_done = 1;
    }
    msg("\n");
  }

  static void compute_traces(S *st) { traces_run(st, 0); }
  static void compute_traces_ori(S *st) { traces_run(st, 1); }

  /* ---------------------------------------------------------- matrices */

  static void denomsxi(T *d, S *st, u32 k) {
    /* The lcm of the denominators of NF(x_k w_c) over every c with a border target; 1 for residue
       domains. */
    D::init_i(d, 1);
    if constexpr (GCD) {
      const u32 Dm = st->dim;
      const u32 *row = st->mult_table + (u64)k * Dm;
      for (u32 c = 0; c < Dm; c++)
        if (row[c] >= Dm) D::dlcm(d, D::val(&st->nf_dens.elts[row[c]]));
    }
  }

  /* The normal forms a matrix reads are made when missing. */
  static void ensure_index(S *st, u64 b) {
    /* Flagged indices return at once; others are located with search and made with their
       dependencies. */
    if (st->computed[b]) return;
    msg("x");
    ensure(st, search(b, st));
  }

  /* Entry (i, c) is Tr(w_i w_c). Row 0, the head of the basis, is the traces, which is Tr(w_0 w_c)
     when w_0 is the monomial 1. With w_i = x_k w_p, Tr(w_i w_c) = Tr(w_p NF(x_k w_c)): the entry
     of row p at a basis target, or the scalar product of row p with the target's normal form. Row
     p must therefore be built earlier in the basis list. */
  static void hermite_run(T *d, M *H, S *st, int scoped) {
    msg("\nentree");
    if (!st->traces_done) {
      msg("\nCompute the traces first !!!!!! ");
      return;
    }
    const u32 Dm = st->dim, nv = default_pp_ring.nvars;
    VO::init_c(&H->rows[0], &st->traces);
    T *rd = nullptr, *xd = nullptr;
    if constexpr (GCD) {
      rd = (T *)qk_st_alloc_array(Dm, sizeof(T));
      xd = (T *)qk_st_alloc_array(nv ? nv : 1, sizeof(T));
      D::init_c(&rd[0], D::val(&st->traces_den));
      for (u32 k = 0; k < nv; k++) denomsxi(&xd[k], st, k);
    }
    for (N *n = st->basis.head ? st->basis.head->next : nullptr; n != nullptr; n = n->next) {
      const u64 i = n->elt->index, p = n->elt->predecessor;
      const u32 k = (u32)n->elt->variable;
      if (alg_verb > 0) QK_OUTFILE(QK_STDERR, "[%d,%d]", (int)i, (int)p);
      VO::init_d(&H->rows[i], Dm);
      const u32 *row = st->mult_table + (u64)k * Dm;
      for (u32 c = 0; c < Dm; c++) {
        /* With scoped set, each entry is made in a scope of its own on domains whose values own
           heap blocks, only the entry kept. */
        if (scoped && SCRATCH) mark_heap(qk_default_heap);
        T *h = &H->rows[i].elts[c];
        u32 b = row[c];
        if (b < Dm) {
          D::set_c(h, D::val(&H->rows[p].elts[b]));
          /* Entries are scaled by xd[k] so that the division by the target's denominator below is
             exact; row i then has denominator xd[k]*rd[p] before reduction. */
          if constexpr (GCD) D::dmul(h, D::val(&xd[k]));
        } else {
          T s;
          VO::scalarprod(&s, &H->rows[p], &st->nf[b], 0, Dm);
          if constexpr (GCD) {
            D::dmul(&s, D::val(&xd[k]));
            D::dexactdiv(&s, D::val(&st->nf_dens.elts[b]));
          }
          D::set_c(h, D::val(&s));
        }
        if (scoped && SCRATCH) {
          keep_val(h);
          collecte_heap(qk_default_heap);
          unmark_heap(qk_default_heap);
        }
      }
      if constexpr (GCD) {
        D::init(&rd[i]);
        D::mul(&rd[i], D::val(&xd[k]), D::val(&rd[p]));
        reduct(&rd[i], &H->rows[i]);
      }
    }
    msg("\nConstruction finished !!!!!!!\n");
    /* Rows end over their own denominators; d becomes their lcm and each row is multiplied by
       d/rd[i]. E.g. rd = (2, 3): d = 6, row 0 times 3, row 1 times 2. */
    if constexpr (GCD) {
      T f;
      D::init_i(d, 1);
      for (u32 i = 0; i < Dm; i++) D::dlcm(d, D::val(&rd[i]));
      D::init(&f);
      for (u32 i = 0; i < Dm; i++) {
        D::exactdiv(&f, D::val(d), D::val(&rd[i]));
        if (!D::isUnit(D::val(&f)))
          for (u32 c = 0; c < Dm; c++) D::dmul(&H->rows[i].elts[c], D::val(&f));
      }
    } else {
      /* Residue domains: the coordinates are used as they are and d is 1. */
      D::init_i(d, 1);
    }
  }

  static void compute_hermite(T *d, M *H, S *st) { hermite_run(d, H, st, 1); }
  static void compute_hermite_ori(T *d, M *H, S *st) { hermite_run(d, H, st, 0); }

  static void zero_matrix(M *m) {
    for (u32 r = 0; r < m->nrows; r++)
      for (u32 c = 0; c < m->ncols; c++) D::set_i(&m->rows[r].elts[c], 0);
  }

  /* Column c := d * NF(x_k * w_c); f scratch. */
  static void fill_column(M *m, const T *d, S *st, u32 k, u32 c, T *f) {
    /* Only the nonzero entries of column c are written, so the matrix must be zero before. A basis
       target puts d at row b; a border target gives (d/d_b)*nf[b], e.g. d = 6, d_b = 3, nf[b] =
       (1, 0, 2) gives (2, 0, 4). */
    const u32 Dm = st->dim;
    u32 b = st->mult_table[(u64)k * Dm + c];
    if (b < Dm) {
      D::set_c(&m->rows[b].elts[c], D::val(d));
      return;
    }
    const V *x = &st->nf[b];
    if constexpr (GCD) D::exactdiv(f, D::val(d), D::val(&st->nf_dens.elts[b]));
    for (u32 r = 0; r < Dm; r++) {
      ref v = D::val(&x->elts[r]);
      if (D::isNull(v)) continue;
      if constexpr (GCD)
        D::mul(&m->rows[r].elts[c], v, D::val(f));
      else
        D::set_c(&m->rows[r].elts[c], v);
    }
  }

  static void keep_column(M *m, u32 c) {
    for (u32 r = 0; r < m->nrows; r++) keep_val(&m->rows[r].elts[c]);
  }

  /* Makes every border normal form that x_k w_c needs, then d as the lcm of their denominators;
     with gcd each column is built in a scope of its own that keeps only that column. */
  static void compute_mxi(M *m, T *d, S *st, u32 k) {
    const u32 Dm = st->dim;
    const u32 *row = st->mult_table + (u64)k * Dm;
    for (u32 c = 0; c < Dm; c++)
      if (row[c] >= Dm) ensure_index(st, row[c]);
    MO::init_d(m, Dm, Dm);
    D::init_i(d, 1);
    if constexpr (GCD)
      for (u32 c = 0; c < Dm; c++)
        if (row[c] >= Dm) D::dlcm(d, D::val(&st->nf_dens.elts[row[c]]));
    T f;
    if constexpr (!GCD) D::init(&f);
    for (u32 c = 0; c < Dm; c++) {
      if constexpr (GCD) {
        mark_heap(qk_default_heap);
        D::init(&f);
      }
      fill_column(m, d, st, k, c, &f);
      if constexpr (GCD) {
        keep_column(m, c);
        collecte_heap(qk_default_heap);
        unmark_heap(qk_default_heap);
      }
    }
  }

  /* The matrix must already have its size, since it is only zeroed here; targets after the border
     are neither made nor counted in d. Returns dim. */
  static u32 compute_mxi_wob(M *m, T *d, S *st, u32 k) {
    const u32 Dm = st->dim;
    const u32 *row = st->mult_table + (u64)k * Dm;
    zero_matrix(m);
    D::init_i(d, 1);
    for (u32 c = 0; c < Dm; c++) {
      u32 b = row[c];
      if (b < Dm || b >= Dm + st->nb_border) continue;
      ensure_index(st, b);
      if constexpr (GCD) D::dlcm(d, D::val(&st->nf_dens.elts[b]));
    }
    T f;
    D::init(&f);
    for (u32 c = 0; c < Dm; c++) fill_column(m, d, st, k, c, &f);
    return Dm;
  }

  /* Column c is d * sum_i v_i NF(x_i w_c), v being indexed by variable. d is the lcm of the
     denominators of every computed border form, not only of those used here. */
  static void compute_mv(M *m, T *d, S *st, V *v) {
    const u32 Dm = st->dim, nv = default_pp_ring.nvars;
    for (u32 i = 0; i < nv; i++)
      if (!D::isNull(D::val(&v->elts[i])))
        for (u32 c = 0; c < Dm; c++)
          if (st->mult_table[(u64)i * Dm + c] >= Dm) ensure_index(st, st->mult_table[(u64)i * Dm + c]);
    zero_matrix(m);
    D::init_i(d, 1);
    if constexpr (GCD)
      for (N *n = st->border.head; n != nullptr; n = n->next) {
        u64 b = n->elt->index;
        if (b >= Dm && b < (u64)Dm + st->nb_border && st->computed[b])
          D::dlcm(d, D::val(&st->nf_dens.elts[b]));
      }
    T s;
    if constexpr (!GCD) D::init(&s);
    for (u32 c = 0; c < Dm; c++) {
      if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "*");
      for (u32 i = 0; i < nv; i++) {
        ref vi = D::val(&v->elts[i]);
        if (D::isNull(vi)) continue;
        if constexpr (GCD) {
          mark_heap(qk_default_heap);
          D::init(&s);
        }
        /* Each nonzero v_i adds its product in a scope of its own, the whole column c being kept. */
        u32 b = st->mult_table[(u64)i * Dm + c];
        if (b < Dm) {
          D::daddmul(&m->rows[b].elts[c], D::val(d), vi);
        } else {
          const V *x = &st->nf[b];
          if constexpr (GCD) {
            D::exactdiv(&s, D::val(d), D::val(&st->nf_dens.elts[b]));
            D::dmul(&s, vi);
          } else {
            D::set_c(&s, vi);
          }
          for (u32 r = 0; r < Dm; r++) {
            ref xr = D::val(&x->elts[r]);
            if (!D::isNull(xr)) D::daddmul(&m->rows[r].elts[c], xr, D::val(&s));
          }
        }
        if constexpr (GCD) {
          keep_column(m, c);
          collecte_heap(qk_default_heap);
          unmark_heap(qk_default_heap);
        }
      }
    }
  }

  static void compute_elem(S *st, u32 i) {
    /* Only border indices are made; basis and table indices are ignored. */
    if (i < st->dim || i >= (u64)st->dim + st->nb_border) return;
    ensure_index(st, i);
  }

  static u32 computexiborder(S *st) {
    const u32 Dm = st->dim, nv = default_pp_ring.nvars;
    for (u32 k = 0; k < nv; k++) {
      /* Only the first column of each variable's table row is looked at, the product x_k w_0; the
         return is the number of variables. */
      u32 b = st->mult_table[(u64)k * Dm];
      if (b >= Dm && b < Dm + st->nb_border) ensure_index(st, b);
    }
    return nv;
  }
};

/* Each extern "C" name forwards its arguments to the static member of qk_st_ops for domain
   qk_dom_W and the instance's qk_st_sp_W. */
#define QK_ST_X_DEF(W, R, name, member, params, args) \
  R name params { return qk_st_ops<qk_dom_##W, qk_st_sp_##W>::member args; }

/* In kmod_st_W.cpp. */
#define QK_ST_DEFINE(W)                                                              \
  struct qk_st_sp_##W {                                                              \
    static void dmerge(smp_##W *p) { sp_pp_##W##_dmerge(p); }                        \
    static void list_init_c(list_smp_##W *l, list_smp_##W *m) { list_smp_##W##_init_c(l, m); } \
  };                                                                                 \
  extern "C" {                                                                       \
  QK_ST_OPS(QK_ST_X_DEF, W)                                                          \
  }

#endif

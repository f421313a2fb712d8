/* The Descartes bisection family: the template behind the exact and the
 * interval walk. Included only by kmod_descartes_W.cpp. */
#ifndef QK_DESCARTES_IMPL_H
#define QK_DESCARTES_IMPL_H

#include <string.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "../polynomials/qk_rn_impl.h"
#include "descartes.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkscope.h"
#include "bounds_impl.h"

/* What differs between the instances: the error indicator, the list
 * element of the stack and the strategy slots. */
template <class D>
struct qk_descartes_dom;

template <>
struct qk_descartes_dom<qk_dom_bz> {
  typedef qk_elt_rn_bz Elt;
  static constexpr bool INTERVAL = false;
  static int erreur() { return bz_erreurArith(); }
  static void reset_erreur() { bz_reset_erreurArith(); }
  static initializeTodo_bz_fn initializeTodo() { return initializeTodo_bz; }
  static getCurrent_bz_fn getCurrent() { return getCurrent_bz; }
  static DescartesSign_bz_fn DescartesSign() { return DescartesSign_bz; }
  static optimizeUsp_bz_fn optimizeUsp() { return optimizeUsp_bz; }
  static addSuccessors_bz_fn addSuccessors() { return addSuccessors_bz; }
  /* The slots hold the Rel strategy, which the compact walk follows. */
  static bool rel() {
    return initializeTodo_bz == initializeTodo_bzRel && getCurrent_bz == getCurrent_bzRel &&
           addSuccessors_bz == addSuccessors_bzConstBack;
  }
  static void addToError(list_rn_bz *, const rn_bz *) {}
};

template <>
struct qk_descartes_dom<qk_dom_ibfr> {
  typedef qk_elt_rn_ibfr Elt;
  static constexpr bool INTERVAL = true;
  static int erreur() { return ibfr_erreurArith(); }
  static void reset_erreur() { ibfr_reset_erreurArith(); }
  static initializeTodo_ibfr_fn initializeTodo() { return initializeTodo_ibfr; }
  static getCurrent_ibfr_fn getCurrent() { return getCurrent_ibfr; }
  static DescartesSign_ibfr_fn DescartesSign() { return DescartesSign_ibfr; }
  static optimizeUsp_ibfr_fn optimizeUsp() { return optimizeUsp_ibfr; }
  static addSuccessors_ibfr_fn addSuccessors() { return addSuccessors_ibfr; }
  static bool rel() {
    return initializeTodo_ibfr == initializeTodo_ibfrRel && getCurrent_ibfr == getCurrent_ibfrRel &&
           addSuccessors_ibfr == addSuccessors_ibfrConstBack;
  }
  static void addToError(list_rn_bz *e, const rn_ibfr *r) { ::addToError(e, r); }
};

template <class D>
struct qk_descartes {
  typedef typename D::T T;
  typedef qk_dup<T> Pol;
  typedef qk_rn<T> R;
  typedef qk_list<R> L;
  typedef qk_descartes_dom<D> Dom;
  typedef qk_dup_ops<D> dup;
  typedef qk_rn_ops<D> rn;
  typedef qk_list_ops<typename Dom::Elt> stack_ops;
  typedef qk_list_ops<qk_elt_rn_bz> res_ops;

  /* The Taylor shifts by Horner's scheme: at most this many coefficients,
   * the largest this many times the shift's bits or more. */
  static constexpr u64 HORNER_SHIFT_DIM = 9;
  static constexpr u64 HORNER_SHIFT_RATIO = 16;

  /* -1, 0, 1; 2 when undecided (intervals only, flag raised). */
  static i32 sgn(const T *x) { return D::sign(D::val(x)); }

  /* A record with no polynomial, ends 0, side 0, both signs 0. */
  static void rinit(R *r) {
    rn::init(r);
    r->sign_left = r->sign_right = 0;
  }
  static R *new_record() {
    R *r = (R *)qk_alloc(sizeof(R), qk_default_heap);
    rinit(r);
    return r;
  }

  /* ---------------------------------------------------------------- signs */

  static i32 signsum(const Pol *P) {
    T s;
    D::init_i(&s, 0);
    for (u64 i = 0; i < P->dim; i++) D::dadd(&s, D::val(&P->coeffs[i]));
    return sgn(&s);
  }

  /* For k > 0 the sign of 2^(dk) P(1/2^k), else of P(1). */
  static i32 signsum_DX2XD2EXPK(const Pol *P, i64 k) {
    if (k <= 0) return signsum(P);
    Pol Q;
    dup::init_c(&Q, P);
    dup::scale_high(&Q, &Q, (u64)k);
    return signsum(&Q);
  }

  static i32 sign_const(const Pol *P) { return P->dim > 0 ? sgn(&P->coeffs[0]) : 0; }

  static u32 VARUSP(const Pol *P) { return qk_sign_variations(P->coeffs, P->dim, sgn); }

  /* 1 when q_from .. q_d show no sign variation and no undecided sign. */
  static int sameSignes(const Pol *Q, u64 from) {
    return same_signs(dom_work{}, Q->coeffs, from, Q->dim);
  }

  /* ---------------------------------------------------- left-end roots */

  static u32 nettoyage_pol(Pol *P) {
    u32 n = 0;
    while (P->dim > 0 && sgn(&P->coeffs[0]) == 0) {
      dup::dshift(P, 1);
      n++;
    }
    return n;
  }

  static u32 nettoyage_rn(R *r) {
    u32 n = nettoyage_pol(&r->pol);
    r->sign_left = sign_const(&r->pol);
    return n;
  }

  /* ------------------------------------------------- the variation count */

  /* The arithmetic of the variation count: the domain's own, or word
   * intervals (one limb or several) with the same ends. */
  struct dom_work {
    typedef T E;
    i32 sgn(const E *x) const { return qk_descartes::sgn(x); }
    void dadd(E *a, const E *b) const { D::dadd(a, D::val(b)); }
  };
  struct fast_work {
    typedef qk_fi E;
    qk_fi_ctx c;
    i32 sgn(const E *x) const { return qk_fi_sign(x); }
    void dadd(E *a, const E *b) const { qk_fi_dadd(a, b, &c); }
  };
  struct limbs_work {
    typedef qk_fin E;
    qk_fin_ctx c;
    i32 sgn(const E *x) const { return qk_fin_sign(x); }
    void dadd(E *a, const E *b) const { qk_fin_dadd(a, b, &c); }
  };

  template <class W>
  static int same_signs(const W &w, const typename W::E *q, u64 from, u64 dim) {
    i32 last = 0;
    for (u64 i = from; i < dim; i++) {
      i32 s = w.sgn(&q[i]);
      if (s == 0) continue;
      if (s == 2 || (s != last && i > from)) return 0;
      last = s;
    }
    return 1;
  }

  /* The count on q = the reversed polynomial, of degree d, in place. */
  template <class W>
  static i64 count_a2(const W &w, typename W::E *q, u64 d) {
    i32 s_top = w.sgn(&q[d]);
    i64 V = 0, pending = 0, total = 0, bound = 0;
    i32 last = 0;
    bool stop = false;
    u64 pos = 0;
    while (pos < d && bound <= 2 && !stop) {
      if (same_signs(w, q, pos, d + 1)) {
        stop = true;
      } else {
        for (u64 i = d; i-- > pos;) w.dadd(&q[i], &q[i + 1]);
        i32 c = w.sgn(&q[pos]);
        if (c != 0) {
          if (c == 2) {
            pending++;
          } else {
            if (c != last && pos != 0) V++;
            last = c;
          }
        }
        V += pending;
        total += pending;
        pending = 0;
        bound = (last != s_top && s_top != 2) ? V + 1 : V;
      }
      pos++;
    }
    i32 c = w.sgn(&q[d]);
    if (c != 0) {
      if (c == 2) {
        V++;
        total++;
      } else if (c != last && pos != 0) {
        V++;
      }
    }
    if constexpr (Dom::INTERVAL) {
      if (Dom::erreur()) {
        QK_TRACE(1, "@(%d,%d)", (int)total, (int)pos);
        if ((V <= 2 && total == 0) || (V > total && V - total > 2)) Dom::reset_erreur();
      }
    }
    return V;
  }

  /* The variations of the tiled count from the top bits only: with
   * a_i = 2^s b_i + r_i, 0 <= r_i < 2^s, the shift of the b's and that of
   * the exact coefficients differ at j by sum_{i>=j} C(i,j) r_i, in
   * [0, 2^s C(d+1,j+1)), the shift adding with positive weights. A
   * coefficient whose sign that leaves open gives -1; the ends, P(1) and
   * P(0), are taken exactly. */
  static i64 trunc_count_at(const Pol *P, u64 d, u64 s) {
    qk_scope_open();
    Pol Q;
    dup::init_d(&Q, (u32)(d + 1));
    for (u64 i = 0; i <= d; i++) mpz_fdiv_q_2exp(&Q.coeffs[d - i], &P->coeffs[i], s);
    dup::taylor1(Q.coeffs, d + 1);
    i64 V = 0;
    i32 last = signsum(P);
    /* lg = log2 C(d+1, j+1), C(d+1, j+1) = C(d+1, j) (d+1-j)/(j+1) */
    double ln2 = std::log(2.0), lg = std::log((double)(d + 1)) / ln2;
    for (u64 j = 1; j <= d && V >= 0; j++) {
      lg += std::log((double)(d + 1 - j) / (double)(j + 1)) / ln2;
      i32 c;
      if (j == d)
        c = sgn(&P->coeffs[0]);
      else if (mpz_sgn(&Q.coeffs[j]) > 0)
        c = 1;
      /* |b_j| >= 2^(size-1) >= 2 C(d+1, j+1), with room for rounding */
      else if (mpz_sgn(&Q.coeffs[j]) < 0 &&
               (double)mpz_sizeinbase(&Q.coeffs[j], 2) >= lg + 2 + 1e-6 * (double)d)
        c = -1;
      else
        V = -1;
      if (V < 0 || c == 0) continue;
      /* as VARUSP: a zero P(1) counts with the first nonzero sign */
      if (c != last) V++;
      last = c;
    }
    qk_scope_close();
    return V;
  }

  /* The same count with d + 64 bits kept, then twice as many, while that
   * stays well below the coefficients' size; -1 when none decides. */
  static i64 trunc_count(const Pol *P, u64 d) {
    /* tiny shifts cost less than the look at the sizes */
    if (d < 4) return -1;
    size_t bits = qk_mpz_max_bits(P->coeffs, d + 1);
    /* below about 1.5 times the kept size the exact shift costs little more */
    for (u64 keep = d + 64; 2 * bits >= 3 * keep + 2 * d; keep *= 2) {
      i64 V = trunc_count_at(P, d, bits - keep);
      if (V >= 0) return V;
    }
    return -1;
  }

  /* Variations of (x+1)^d P(1/(x+1)), exact while at most 2; a value >= 3
   * once the rows computed prove more. */
  static i64 DescartesSign_opt_a2(R *current, i32) {
    const Pol *P = &current->pol;
    if (P->dim == 0) return 0;
    u64 d = P->dim - 1;
    if constexpr (Dom::INTERVAL) {
      qk_fi *w = qk_tune.ibfr_fast ? qk_fi_scratch(d + 1) : nullptr;
      if (w != nullptr) {
        qk_fi_reader r;
        qk_fi_reader_start(&r, &P->coeffs[0]);
        for (u64 i = 0; i <= d && qk_fi_read(&r, &w[d - i], &P->coeffs[i]); i++) {
        }
        if (qk_fi_room(&r, d + 1)) return count_a2(fast_work{r.ctx}, w, d);
      }
      qk_fin_ctx c;
      qk_fin *m = qk_tune.ibfr_fast ? qk_fin_load(P->coeffs, d + 1, 1, &c) : nullptr;
      if (m != nullptr) return count_a2(limbs_work{c}, m, d);
    }
    if constexpr (!Dom::INTERVAL) {
      if (qk_tune.descartes_tiled_count && qk_tune.descartes_trunc_count) {
        i64 V = trunc_count(P, d);
        if (V >= 0) return V;
      }
      if (qk_tune.descartes_tiled_count) {
        /* The whole shift at once: the count row by row gives the same
         * answer while at most 2, and a value of at least 3 when the
         * variations are 3 or more. */
        qk_scope_open();
        Pol Q;
        dup::init_d(&Q, (u32)(d + 1));
        for (u64 i = 0; i <= d; i++) mpz_set(&Q.coeffs[d - i], &P->coeffs[i]);
        dup::DX2XP1(&Q);
        i64 V = VARUSP(&Q);
        qk_scope_close();
        return V;
      }
    }
    qk_scope_open();
    Pol Q;
    if constexpr (!Dom::INTERVAL) {
      /* Reversed, each coefficient with room for the whole shift, so
       * that no sum of the rows reallocates. */
      dup::init_d(&Q, (u32)(d + 1));
      qk_dup_bz_room_taylor1(Q.coeffs, d + 1, qk_mpz_max_bits(P->coeffs, d + 1));
      for (u64 i = 0; i <= d; i++) mpz_set(&Q.coeffs[d - i], &P->coeffs[i]);
    } else {
      dup::init_c(&Q, P);
      /* reversed in place: the records swap, their limbs stay put */
      for (u64 i = 0, j = d; i < j; i++, j--) std::swap(Q.coeffs[i], Q.coeffs[j]);
    }
    i64 V = count_a2(dom_work{}, Q.coeffs, d);
    qk_scope_close();
    return V;
  }

  /* ------------------------------------------------------------ results */

  static void addToResult(list_rn_bz *results, const R *r) {
    rn_bz *x = (rn_bz *)qk_alloc(sizeof(rn_bz), qk_default_heap);
    rn_bz_init(x);
    binrat_init_c(&x->left, r->sign_right != 0 ? &r->left : &r->right);
    binrat_init_c(&x->right, &r->right);
    x->sign_right = r->sign_right;
    x->sign_left = r->sign_left;
    if (x->sign_right == 2) x->sign_right = -x->sign_left;
    if (x->sign_left == 2) x->sign_left = -x->sign_right;
    x->side = 0;
    res_ops::append(results, x);
    QK_TRACE(1, "!");
  }

  /* The halves of c/2^k .. (c+1)/2^k; the child's polynomial is left alone. */
  static void successorLeft(R *child, const R *parent, i32 s_mid) {
    qk_scope_open();
    binrat_t *l = &child->left, *r = &child->right;
    mpz_mul_2exp(&l->m, &parent->left.m, 1);
    l->k = parent->left.k + 1;
    mpz_add_ui(&r->m, &l->m, 1);
    r->k = l->k;
    child->sign_left = parent->sign_left;
    child->sign_right = s_mid;
    rn::set_root(child);
    qk_scope_close();
  }

  static void successorRight(R *child, const R *parent, i32 s_mid) {
    qk_scope_open();
    binrat_t *l = &child->left, *r = &child->right;
    mpz_mul_2exp(&l->m, &parent->left.m, 1);
    mpz_add_ui(&l->m, &l->m, 1);
    l->k = parent->left.k + 1;
    mpz_add_ui(&r->m, &l->m, 1);
    r->k = l->k;
    child->sign_left = s_mid;
    child->sign_right = parent->sign_right;
    rn::set_root(child);
    qk_scope_close();
  }

  static void addSuccessors_toResult(list_rn_bz *results, R *r, list_rn_bz *, i32 s_mid) {
    R left, right;
    rinit(&left);
    rinit(&right);
    successorLeft(&left, r, s_mid);
    successorRight(&right, r, s_mid);
    addToResult(results, &left);
    addToResult(results, &right);
  }

  /* ------------------------------------------------------ settling V = 2 */

  static i64 optimizeUsp_3(R *current, list_rn_bz *results, i64 V, i32 *s_mid) {
    if (V == 0) return 0;
    const Pol *P = &current->pol;
    qk_scope_open();
    *s_mid = signsum_DX2XD2EXPK(P, 1);
    i32 s1 = signsum(P);
    i32 s0 = sign_const(P);
    qk_scope_close();
    if (V != 2) return 0;
    QK_TRACE(2, "[2]");
    i32 sm = *s_mid;
    bool settle = false;
    if (s1 == 0 && sm == 0) {
      QK_TRACE(2, "[?,0,0]");
      settle = true;
    } else if (s1 == 0 && s0 * sm == -1) {
      QK_TRACE(2, "[+,-,0]");
      settle = true;
    } else if (sm != 2 && s1 != 2 && s0 != 0 && s1 * sm < 0) {
      QK_TRACE(2, "[?,+,-]");
      settle = true;
    }
    if (!settle) return 0;
    addSuccessors_toResult(results, current, results, sm);
    return 2;
  }

  /* ------------------------------------------------------ the Rel strategy */

  static void addSuccessorsConstBack(L *stack, R *current, list_rn_bz *, i32 s_mid) {
    R *right = new_record();
    successorRight(right, current, s_mid);
    stack_ops::push(stack, right);
    R *left = new_record();
    successorLeft(left, current, s_mid);
    stack_ops::push(stack, left);
  }

  static void initializeTodoRel(R *current, L *stack, R *root) {
    stack_ops::init(stack);
    R *r = new_record();
    binrat_init_c(&r->left, &root->left);
    binrat_init_c(&r->right, &root->right);
    r->sign_left = sign_const(&root->pol);
    r->sign_right = signsum(&root->pol);
    dup::init_c(&r->pol, &root->pol);
    rn::init_c(current, r);
    stack_ops::push(stack, r);
  }

  /* Upward move: t holds the current left mantissa c1 on entry; P is
   * shifted by c2*2^n - c1, then P := P(2^n x), n = -dk. */
  static void jump_naif(Pol *P, bz_t *t, const R *target, i64 dk) {
    u64 n = (u64)0 - (u64)dk;
    mpz_t c2;
    mpz_init(c2);
    mpz_mul_2exp(c2, &target->left.m, n);
    mpz_sub(t, c2, t);
    QK_TRACE(3, "GC(T)");
    dT_c(P, t);
    QK_TRACE(3, "GC(H,+)");
    dup::dH_2expk(P, (i64)n);
  }

  /* P(x + t) up to a positive factor, t > 0 as the walk moves right. A
   * few coefficients far larger than t: Horner's scheme, d(d+1)/2
   * products by t, where dT_c's scalings make 2d by powers of t up to d
   * times its size and leave coefficients larger by t^d. */
  static void dT_c(Pol *P, const bz_t *t) {
    if constexpr (!Dom::INTERVAL) {
      const u64 n = P->dim;
      if (mpz_sgn(t) > 0 && n >= 2 && n <= HORNER_SHIFT_DIM &&
          qk_mpz_max_bits(P->coeffs, n) >= HORNER_SHIFT_RATIO * mpz_sizeinbase(t, 2)) {
        for (u64 i = 0; i + 1 < n; i++)
          for (u64 j = n - 1; j > i; j--) mpz_addmul(&P->coeffs[j - 1], &P->coeffs[j], t);
        dup::dsimpcontent(P);
        return;
      }
    }
    dup::dT_c(P, t);
  }

  /* Moves P from current's interval c1/2^k1 .. to to's interval c2/2^k2 ..;
   * the exponent difference is taken in 64 bits. */
  static void move_pol(Pol *P, const binrat_t *from, const binrat_t *to, const R *target) {
    i64 dk = (i64)to->k - (i64)from->k;
    bz_t t;
    mpz_init(&t);
    if (dk == 0) {
      mpz_sub(&t, &to->m, &from->m);
      QK_TRACE(3, "GC(T0)");
      dT_c(P, &t);
      QK_TRACE(3, "GC(T1)");
    } else if (dk > 0) {
      QK_TRACE(3, "GC(H,-)");
      dup::dH_2expk(P, -dk);
      mpz_mul_2exp(&t, &from->m, (u64)dk);
      mpz_sub(&t, &to->m, &t);
      QK_TRACE(3, "GC(T)");
      dT_c(P, &t);
    } else {
      mpz_set(&t, &from->m);
      jump_naif(P, &t, target, dk);
    }
  }

  static void take_ends(R *current, const R *r) {
    binrat_set_c(&current->left, &r->left);
    binrat_set_c(&current->right, &r->right);
    current->sign_left = r->sign_left;
    current->sign_right = r->sign_right;
    current->side = r->side;
  }

  /* current's polynomial onto target's interval, with target's ends. */
  static void move_to(R *current, const R *target) {
    move_pol(&current->pol, &current->left, &target->left, target);
    take_ends(current, target);
  }

  static void getCurrentRel(R *current, L *stack, R *) {
    R r;
    stack_ops::pop(&r, stack);
    move_to(current, &r);
  }

  /* -------------------------------------------------------------- the walk */

  static void register_state(list_rn_bz *results, L *stack, R *current, R *saved,
                             list_rn_bz *errors) {
    res_ops::set_root(results);
    if (stack != nullptr) stack_ops::set_root(stack);
    rn::set_root(current);
    if constexpr (Dom::INTERVAL) {
      rn::set_root(saved);
      res_ops::set_root(errors);
    }
  }

  /* A visit up to its count: the left-end root divided out, then V; in
   * the interval walk an undecided count sets the interval aside as an
   * error interval and current restarts from the saved record. */
  static i64 visit_count(R *current, const R *saved, list_rn_bz *errors, bool *failed) {
    nettoyage_rn(current);
    i64 V = 0;
    if (!Dom::erreur()) {
      if (VARUSP(&current->pol) > 0)
        V = Dom::DescartesSign()(current, 0);
      else
        QK_TRACE(1, "v");
    } else {
      QK_TRACE(1, "E");
    }
    *failed = false;
    if constexpr (Dom::INTERVAL) {
      if (Dom::erreur()) {
        QK_TRACE(1, "x");
        Dom::addToError(errors, current);
        Dom::reset_erreur();
        rn::init_c(current, saved);
        *failed = true;
      }
    }
    return V;
  }

  static void walk(R *root, list_rn_bz *results, list_rn_bz *errors, i32 maxroots) {
    if (qk_tune.descartes_compact_stack && Dom::rel()) {
      walk_compact(root, results, errors, maxroots);
      return;
    }
    Dom::reset_erreur();
    L stack;
    stack_ops::init(&stack);
    R current, saved;
    rinit(&current);
    rinit(&saved);
    root->sign_left = sign_const(&root->pol);
    root->sign_right = signsum(&root->pol);
    Dom::initializeTodo()(&current, &stack, root);
    if constexpr (Dom::INTERVAL) rn::init_c(&saved, &current);
    /* A negative maxroots, sign-extended, is beyond any count. */
    u64 limit = (u64)(i64)maxroots;
    qk_scope_open();
    while (stack.count != 0 && results->count < limit) {
      Dom::reset_erreur();
      i64 settled = 0;
      i32 s_mid = 0;
      QK_TRACE(1, "-");
      Dom::getCurrent()(&current, &stack, root);
      bool failed = false;
      i64 V = visit_count(&current, &saved, errors, &failed);
      if (!failed) {
        if (V >= 2) {
          settled = Dom::optimizeUsp()(&current, results, V, &s_mid);
          if (V - settled >= 2) Dom::addSuccessors()(&stack, &current, results, s_mid);
        } else if (V == 1) {
          addToResult(results, &current);
        }
      }
      register_state(results, &stack, &current, &saved, errors);
      qk_scope_collect();
    }
    QK_TRACE(1, "\n");
    res_ops::set_root(results);
    res_ops::set_root(errors);
    qk_scope_close();
  }

  /* ---------------------------------------- the walk with a compact stack */

  /* A pending interval: its exponent and end signs. Its left mantissa
   * follows from the interval visited last: the left child starts where
   * its parent starts, every other interval where the last one ended. */
  struct pending {
    u32 k;
    i32 sign_left, sign_right;
    /* levels a cluster jump from this interval may go down */
    u32 jump;
    /* 1: the part of an interval that a jump left behind, right of where
     * it went; it holds no root, nothing is visited */
    u32 rest;
  };

  /* ------------------------------------------------- the cluster jump */

  /* floor(2^s l) for the Newton step l = a - m f/g from the end a (0 or 1)
   * of ]0,1], f and g the values of P and P' there. */
  static void newton_index(bz_t *r, const bz_t *f, const bz_t *g, i64 m, int a, u64 s) {
    mpz_mul_si(r, f, -m);
    mpz_mul_2exp(r, r, s);
    mpz_fdiv_q(r, r, g);
    if (a) {
      mpz_t t;
      mpz_init_set_ui(t, 1);
      mpz_mul_2exp(t, t, s);
      mpz_add(r, r, t);
    }
  }

  /* The walk's count on u/2^j .. (u+w)/2^j in P's coordinates, and the
   * signs of P at both ends; -1 when P vanishes at the left end. */
  static i64 count_on(const Pol *P, u64 j, const bz_t *u, const bz_t *w, i32 *s0, i32 *s1,
                      Pol *keep = nullptr) {
    R r;
    rinit(&r);
    dup::init_c(&r.pol, P);
    dup::dH_2expk(&r.pol, -(i64)j);
    dT_c(&r.pol, u);
    dup::dH_c_mul(&r.pol, w);
    /* the interval's polynomial, up to a positive factor */
    if (keep != nullptr) dup::init_c(keep, &r.pol);
    *s0 = sign_const(&r.pol);
    *s1 = signsum(&r.pol);
    if (*s0 == 0) return -1;
    if (VARUSP(&r.pol) == 0) return 0;
    return Dom::DescartesSign()(&r, 0);
  }

  /* Whether 2^(jd) P(u/2^j) is nonzero and, unless s is 0, of sign s. */
  static bool sign_kept(const Pol *P, const bz_t *u, u64 j, i32 s) {
    u64 d = P->dim - 1;
    mpz_t v, a;
    mpz_init_set(v, &P->coeffs[d]);
    mpz_init(a);
    for (u64 i = d; i-- > 0;) {
      mpz_mul(v, v, u);
      mpz_mul_2exp(a, &P->coeffs[i], j * (d - i));
      mpz_add(v, v, a);
    }
    i32 r = mpz_sgn(v);
    return r != 0 && (s == 0 || r == s);
  }

  /* Whether P, on the points u/2^j outside J = idx/2^j .. (idx+1)/2^j
   * (J's ends included, 0 and 1 not), is nonzero with the sign s0 of P(0)
   * left of J and s1 of P(1) right of it: so it is when the rest of ]0,1]
   * holds no root. A sign 0 asks for nonzero only. */
  static bool rests_keep_signs(const Pol *P, const bz_t *idx, u64 j, i32 s0, i32 s1) {
    mpz_t u, e;
    mpz_inits(u, e, NULL);
    mpz_set_ui(e, 1);
    mpz_mul_2exp(e, e, j);
    bool ok = true;
    for (mpz_set(u, idx); ok && mpz_sgn(u) > 0; mpz_sub_ui(u, u, 1)) ok = sign_kept(P, (bz_t *)u, j, s0);
    for (mpz_add_ui(u, idx, 1); ok && mpz_cmp(u, e) < 0; mpz_add_ui(u, u, 1)) ok = sign_kept(P, (bz_t *)u, j, s1);
    return ok;
  }

  /* When the roots of X (V by the count) crowd near one point, the Newton
   * steps for a root of multiplicity V from both ends land together, and
   * the smallest interval of the bisection around both, at most `levels`
   * down, is the candidate J. The walk would go straight down to J when J
   * counts two or more and the rest of X counts none with no root at J's
   * ends: every interval on the way then counts two or more, is not
   * settled (a settled pair has a root in each half), and its other half
   * is dropped without a root at its left end. Then *last is set to the
   * interval just left of J, *J gets J's exponent and end signs, and
   * *rest tells whether X goes on right of J. */
  static bool cluster_jump(const R *X, i64 V, u32 levels, binrat_t *last, pending *J,
                           bool *rest, bool *counted, Pol *Jpol, bool *have_pol) {
    *counted = false;
    *have_pol = false;
    const Pol *P = &X->pol;
    if (P->dim < 3 || levels < 2 || (u64)X->left.k + levels + 2 > 0xffffffffu) return false;
    u64 d = P->dim - 1;
    i64 m = std::min<i64>(V, (i64)d);
    bool ok = false;
    qk_scope_open();
    do {
      if (mpz_sgn(&P->coeffs[1]) == 0) break;
      mpz_t f1, g1, a0, a1, t, lo, hi, full;
      mpz_inits(f1, g1, a0, a1, t, lo, hi, full, NULL);
      for (u64 i = 0; i <= d; i++) {
        mpz_add(f1, f1, &P->coeffs[i]);
        mpz_addmul_ui(g1, &P->coeffs[i], (unsigned long)i);
      }
      if (mpz_sgn(g1) == 0) break;
      i32 f1_sign = mpz_sgn(f1);
      u64 s = (u64)levels + 2;
      newton_index(a0, &P->coeffs[0], &P->coeffs[1], m, 0, s);
      newton_index(a1, f1, g1, m, 1, s);
      mpz_set_ui(full, 1);
      mpz_mul_2exp(full, full, s);
      /* a step a little outside ]0,1] points at roots near that end */
      bool far = false;
      for (mpz_ptr a : {a0, a1}) {
        /* within -1 .. 2 */
        mpz_add(t, a, full);
        if (mpz_sgn(t) < 0) far = true;
        mpz_sub(t, a, full);
        if (mpz_cmp(t, full) >= 0) far = true;
        if (mpz_sgn(a) < 0) mpz_set_ui(a, 0);
        if (mpz_cmp(a, full) >= 0) mpz_sub_ui(a, full, 1);
      }
      if (far) break;
      /* both steps with a margin of 2^-s on either side */
      if (mpz_cmp(a0, a1) <= 0) {
        mpz_set(lo, a0);
        mpz_set(hi, a1);
      } else {
        mpz_set(lo, a1);
        mpz_set(hi, a0);
      }
      if (mpz_sgn(lo) > 0) mpz_sub_ui(lo, lo, 1);
      mpz_add_ui(hi, hi, 1);
      if (mpz_cmp(hi, full) >= 0) mpz_sub_ui(hi, full, 1);
      mpz_xor(t, lo, hi);
      u64 common = s - (mpz_sgn(t) == 0 ? 0 : mpz_sizeinbase(t, 2));
      if (common < 2) {
        /* A step from one end that stays there: the roots crowd at that
         * end, some of them maybe beyond it, and the step from the other
         * end counts with too few of them. Try the interval at that end. */
        mpz_sub_ui(t, full, 1);
        if (mpz_cmp(a1, t) == 0)
          mpz_set(lo, t);
        else if (mpz_sgn(a0) == 0)
          mpz_set_ui(lo, 0);
        else
          break;
        common = s;
      }
      u64 j = std::min<u64>(common, levels);
      if (j < 2) break;
      /* J = idx/2^j .. (idx+1)/2^j in X's coordinates */
      bz_t idx, one, w;
      mpz_init(&idx);
      mpz_init_set_ui(&one, 1);
      mpz_init(&w);
      mpz_fdiv_q_2exp(&idx, lo, s - j);
      i32 sl, sr, e0, e1;
      *counted = true;
      /* A pair (V = 2): the variations of the pieces of X and the roots at
       * their cuts add up to at most X's, so a J that counts two leaves
       * none to the rest of X and no root at its ends. */
      const bool pair = V == 2;
      if (pair) {
        if (count_on(P, j, &idx, &one, &sl, &sr, Jpol) < 2) break;
      } else {
        /* Signs at the few points of the rest first: far cheaper than a
         * count on a long shift. After a jump that paid (levels > 2) the
         * next one mostly pays too, and a short shift costs little. */
        if (levels <= 2 && d >= 32 && !rests_keep_signs(P, &idx, j, sign_const(P), f1_sign)) break;
        if (count_on(P, j, &idx, &one, &sl, &sr, Jpol) < 2) break;
        if (mpz_sgn(&idx) > 0) {
          mpz_set_ui(&w, 0);
          if (count_on(P, j, &w, &idx, &e0, &e1) != 0) break;
        }
      }
      mpz_set_ui(full, 1);
      mpz_mul_2exp(full, full, j);
      mpz_add_ui(&w, &idx, 1);
      *rest = mpz_cmp(&w, full) < 0;
      if (*rest && !pair) {
        mpz_sub(t, full, &w);
        if (count_on(P, j, &w, (bz_t *)t, &e0, &e1) != 0) break;
      }
      J->k = X->left.k + (u32)j;
      J->sign_left = mpz_sgn(&idx) > 0 ? sl : X->sign_left;
      J->sign_right = *rest ? sr : X->sign_right;
      J->jump = levels >= 0x40000000u ? levels : 2 * (u32)j;
      J->rest = 0;
      mpz_mul_2exp(&last->m, &X->left.m, j);
      mpz_add(&last->m, &last->m, &idx);
      mpz_sub_ui(&last->m, &last->m, 1);
      last->k = J->k;
      ok = true;
    } while (false);
    binrat_set_root(last);
    /* J's polynomial, which the count made: the walk's move to J */
    *have_pol = ok;
    if (ok) dup::set_root(Jpol);
    qk_scope_close();
    return ok;
  }

  /* Grows the stack of pending intervals outside the loop's scope, so
   * that the collection of each step never moves or registers it. */
  static pending *grow_pending(pending *st, u64 n, u64 *cap, list_rn_bz *results, R *current,
                               R *saved, list_rn_bz *errors, binrat_t *last, Pol *kept) {
    register_state(results, nullptr, current, saved, errors);
    binrat_set_root(last);
    if (kept != nullptr) dup::set_root(kept);
    qk_scope_close();
    pending *b = (pending *)qk_alloc(2 * *cap * sizeof(pending), qk_default_heap);
    if (n > 0) memcpy(b, st, n * sizeof(pending));
    *cap *= 2;
    qk_scope_open();
    return b;
  }

  /* A broken invariant of the walk ends the run. Outside a run qk_abort
   * returns over reset heaps: nothing on them, scopes included, may be
   * touched again, and the lists are left empty. */
  static void walk_broken(list_rn_bz *results, list_rn_bz *errors) {
    qk_abort(QK_FAIL_FATAL);
    res_ops::init(results);
    res_ops::init(errors);
  }

  /* The walk of `walk`, record for record, with the stack held as
   * exponents and signs: each step registers a fixed number of roots
   * whatever the depth of the bisection. */
  static void walk_compact(R *root, list_rn_bz *results, list_rn_bz *errors, i32 maxroots) {
    Dom::reset_erreur();
    R current, saved, target;
    rinit(&current);
    rinit(&saved);
    rinit(&target);
    root->sign_left = sign_const(&root->pol);
    root->sign_right = signsum(&root->pol);
    binrat_set_c(&current.left, &root->left);
    binrat_set_c(&current.right, &root->right);
    current.sign_left = root->sign_left;
    current.sign_right = root->sign_right;
    dup::init_c(&current.pol, &root->pol);
    if constexpr (Dom::INTERVAL) rn::init_c(&saved, &current);
    binrat_t last;
    binrat_init_c(&last, &root->left);
    u64 cap = 64, n = 0;
    pending *st = (pending *)qk_alloc(cap * sizeof(pending), qk_default_heap);
    /* What comes next: 0 the root interval, 1 the left child of the
     * interval visited last, 2 the head of the stack. */
    int next = 0;
    pending nx = {root->left.k, root->sign_left, root->sign_right, 2, 0};
    /* at_target: jpol holds the polynomial of the interval visited next */
    Pol jpol;
    dup::init(&jpol);
    bool at_target = false;
    u64 limit = (u64)(i64)maxroots;
    qk_scope_open();
    while (results->count < limit) {
      if (next == 2) {
        if (n == 0) break;
        nx = st[--n];
        if (nx.rest) {
          /* last lies in the interval the jump came from: take that one */
          if (last.k < nx.k) {
            walk_broken(results, errors);
            return;
          }
          mpz_fdiv_q_2exp(&last.m, &last.m, last.k - nx.k);
          last.k = nx.k;
          continue;
        }
      }
      if (n == cap)
        st = grow_pending(st, n, &cap, results, &current, &saved, errors, &last, at_target ? &jpol : nullptr);
      /* fresh ends: the last step's limbs went with its collection */
      binrat_init(&target.left);
      binrat_init(&target.right);
      if (next == 0) {
        binrat_set_c(&target.left, &root->left);
      } else if (next == 1) {
        mpz_mul_2exp(&target.left.m, &last.m, 1);
      } else {
        /* next 2 or 3: last ends at (c+1)/2^last.k, which nx's exponent
         * divides */
        u32 sh = last.k - nx.k;
        mpz_add_ui(&target.left.m, &last.m, 1);
        if (last.k < nx.k || mpz_scan1(&target.left.m, 0) < sh) {
          walk_broken(results, errors);
          return;
        }
        mpz_fdiv_q_2exp(&target.left.m, &target.left.m, sh);
      }
      target.left.k = target.right.k = nx.k;
      if (next != 0) mpz_add_ui(&target.right.m, &target.left.m, 1);
      else binrat_set_c(&target.right, &root->right);
      target.sign_left = nx.sign_left;
      target.sign_right = nx.sign_right;

      Dom::reset_erreur();
      i64 settled = 0;
      i32 s_mid = 0;
      QK_TRACE(1, "-");
      if (at_target) {
        /* the jump's count made the target's polynomial */
        std::swap(current.pol, jpol);
        take_ends(&current, &target);
        at_target = false;
      } else {
        move_to(&current, &target);
      }
      binrat_set_c(&last, &target.left);
      bool failed = false;
      i64 V = visit_count(&current, &saved, errors, &failed);
      next = 2;
      if (!failed) {
        if (V >= 2) {
          settled = Dom::optimizeUsp()(&current, results, V, &s_mid);
          pending J = pending{0, 0, 0, 0, 0};
          bool rest = false, jumped = false, counted = false;
          if constexpr (!Dom::INTERVAL) {
            jumped = V - settled >= 2 && qk_tune.descartes_cluster_jump &&
                     cluster_jump(&current, V, nx.jump, &last, &J, &rest, &counted, &jpol, &at_target);
          }
          if (V - settled < 2) {
          } else if (jumped) {
            if (rest) st[n++] = pending{current.left.k, 0, 0, 0, 1};
            nx = J;
            next = 3;
          } else {
            /* the right half waits; the left half comes next */
            /* after counts that did not pay, the children do not try */
            u32 jump = counted ? 1 : std::max<u32>(2, nx.jump / 2);
            st[n++] = pending{current.left.k + 1, s_mid, current.sign_right, jump, 0};
            nx = pending{current.left.k + 1, current.sign_left, s_mid, jump, 0};
            next = 1;
          }
        } else if (V == 1) {
          addToResult(results, &current);
        }
      }
      register_state(results, nullptr, &current, &saved, errors);
      binrat_set_root(&last);
      if (at_target) dup::set_root(&jpol);
      qk_scope_collect();
    }
    QK_TRACE(1, "\n");
    res_ops::set_root(results);
    res_ops::set_root(errors);
    qk_scope_close();
  }

  /* ------------------------------------- strategies that are never selected */

  static void first_record(R *r, const R *root) {
    binrat_init_i(&r->left, 0);
    binrat_init_i(&r->right, 1);
    r->sign_left = sign_const(&root->pol);
    r->sign_right = signsum(&root->pol);
  }

  /* Every stack record carries its own polynomial. */
  static void initializeTodoClassic(R *, L *stack, R *root) {
    stack_ops::init(stack);
    R *r = new_record();
    first_record(r, root);
    dup::init_c(&r->pol, &root->pol);
    stack_ops::push(stack, r);
  }

  static void getCurrentClassic(R *current, L *stack, R *) { stack_ops::pop(current, stack); }

  static void classic_children(R **left, R **right, const R *current, i32 s_mid) {
    *left = new_record();
    successorLeft(*left, current, s_mid);
    dup::init_c(&(*left)->pol, &current->pol);
    dup::X2XD2(&(*left)->pol, &current->pol);
    *right = new_record();
    successorRight(*right, current, s_mid);
    dup::init_c(&(*right)->pol, &(*left)->pol);
    dup::X2XP1(&(*right)->pol, &(*left)->pol);
  }

  static void addSuccessorsClassicBack(L *stack, R *current, list_rn_bz *, i32 s_mid) {
    R *l, *r;
    classic_children(&l, &r, current, s_mid);
    stack_ops::push(stack, r);
    stack_ops::push(stack, l);
  }

  static void addSuccessorsClassicLarg(L *stack, R *current, list_rn_bz *, i32 s_mid) {
    R *l, *r;
    classic_children(&l, &r, current, s_mid);
    stack_ops::append(stack, l);
    stack_ops::append(stack, r);
  }

  /* A stub: the first record holds (x+1)^d P(1/(x+1)). */
  static void initializeTodoCasteljau(R *, L *stack, R *root) {
    stack_ops::init(stack);
    R *r = new_record();
    first_record(r, root);
    dup::init_c(&r->pol, &root->pol);
    dup::revert(&r->pol, &root->pol);
    dup::DX2XP1(&r->pol);
    stack_ops::push(stack, r);
  }

  static void getCurrentCasteljau(R *current, L *stack, R *) { stack_ops::pop(current, stack); }

  static void casteljau(R *) {}

  static R *zero_pol_record(u64 dim) {
    R *r = new_record();
    dup::init_d(&r->pol, (u32)dim);
    for (u64 i = 0; i < dim; i++) D::set_i(&r->pol.coeffs[i], 0);
    return r;
  }

  static void addSuccessorsCasteljau(L *stack, R *current, list_rn_bz *, i32) {
    stack_ops::push(stack, zero_pol_record(current->pol.dim));
    stack_ops::push(stack, zero_pol_record(current->pol.dim));
  }

  /* Stack records carry no polynomial; each is recomputed from the root's. */
  static void initializeTodoConst(R *, L *stack, R *root) {
    stack_ops::init(stack);
    R *r = new_record();
    first_record(r, root);
    r->side = 1;
    stack_ops::push(stack, r);
  }

  static void getCurrentConst(R *current, L *stack, R *root) {
    stack_ops::pop(current, stack);
    dup::init_c(&current->pol, &root->pol);
    dup::dH_2expk_Tc(&current->pol, -(i64)current->left.k, &current->left.m);
  }

  static void addSuccessorsConstBack_R(L *stack, R *current, list_rn_bz *, i32 s_mid) {
    R *left = new_record();
    successorLeft(left, current, s_mid);
    stack_ops::push(stack, left);
    R *right = new_record();
    successorRight(right, current, s_mid);
    stack_ops::push(stack, right);
  }

  static void addSuccessorsConstLarg(L *stack, R *current, list_rn_bz *, i32 s_mid) {
    R *left = new_record();
    successorLeft(left, current, s_mid);
    stack_ops::append(stack, left);
    R *right = new_record();
    successorRight(right, current, s_mid);
    stack_ops::append(stack, right);
  }
};

#define QK_DESCARTES_X_DEF(W, R, name, member, params, args) \
  R name params { return qk_descartes<qk_dom_##W>::member args; }

/* In kmod_descartes_W.cpp: the fixed names and the slots, each slot
 * holding the Rel strategy. */
#define QK_DESCARTES_DEFINE(W)                                             \
  extern "C" {                                                             \
  QK_DESCARTES_OPS(QK_DESCARTES_X_DEF, W)                                  \
  initializeTodo_##W##_fn initializeTodo_##W = initializeTodo_##W##Rel;    \
  getCurrent_##W##_fn getCurrent_##W = getCurrent_##W##Rel;                \
  DescartesSign_##W##_fn DescartesSign_##W = DescartesSign_##W##_opt_a2;   \
  optimizeUsp_##W##_fn optimizeUsp_##W = optimizeUsp_##W##_3;              \
  addSuccessors_##W##_fn addSuccessors_##W = addSuccessors_##W##ConstBack; \
  }

#endif

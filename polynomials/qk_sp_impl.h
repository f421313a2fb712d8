/* The sparse polynomial family: the template behind every sp_F_W
 * instance. Included only by the instances' kmod_sp_F_W.cpp.
 *
 * Everything is one in-place merge of two term lists (walk): p's nodes
 * are reused, nodes are made only for terms p lacks, cancelled terms are
 * unlinked and left to the next collection. Allocation is on the default
 * heap in the caller's scope; only read_buff opens a scope of its own.
 *
 * Aliasing: an operand that is also the destination is copied first, and
 * coefficient and shift arguments are copied before p is changed, since
 * they may point into p's own terms (lc(p), lm(p)). */
#ifndef QK_SP_IMPL_H
#define QK_SP_IMPL_H

#include <algorithm>
#include <type_traits>

#include "../algebra/qk_mon_impl.h"
#include "qk_list_impl.h"
#include "qk_sp.h"

template <class D, class F, class EP, class PL>
struct qk_sp_ops {
  typedef typename D::T T;
  typedef typename D::ref ref;
  typedef typename F::mon_fam MF;
  typedef typename F::shift_arg S;
  typedef typename F::shift_var SV;
  typedef qk_mon<D, MF> M;
  typedef qk_mon_ops<D, MF> MO;
  typedef qk_list_ops<EP> LO;
  typedef qk_list<M> L;
  typedef qk_list_node<M> N;

  /* ---- small helpers */

  static ref cf(M *m) { return D::val(&m->coef); }
  static M *lead(L *p) { return p->head->elt; }

  static M *new_term() {
    M *m = (M *)qk_alloc(sizeof(M), qk_default_heap);
    MO::init(m);
    return m;
  }

  /* A copy of q when it is also the list about to change. */
  static L *unalias(L *q, L *p) { return q == p ? LO::copy_rep(q) : q; }

  static void unlink(L *p, N *prev, N *n) {
    if (prev)
      prev->next = n->next;
    else
      p->head = n->next;
    if (p->tail == n) p->tail = prev;
    p->count--;
  }

  static void scale(L *p, ref c) {
    for (N *n = p->head; n; n = n->next) D::dmul(&n->elt->coef, c);
  }

  /* ---- the merge: p := c1*p + c2*s*q over q's terms from u on.
   * Compares t with s*u, scales the terms of p that stay alone by c1
   * (unless c1 is one), inserts c2*s*u before t, and combines equal
   * terms, unlinking a sum that counts as zero. c1 zero and c2 zero are
   * handled by the callers. */
  struct kernel {
    ref c1, c2;
    S s;
    int c1one, c2one;
    i16 cmp(M *t, M *u) const { return F::cmp_shift(&t->deg, &u->deg, s); }
    void keep(M *t) const {
      if (!c1one) D::dmul(&t->coef, c1);
    }
    M *make(M *u) const {
      M *m = new_term();
      if (c2one)
        D::set_c(&m->coef, cf(u));
      else
        D::mul(&m->coef, c2, cf(u));
      F::shifted(&m->deg, &u->deg, s);
      return m;
    }
    void combine(M *t, M *u) const {
      if (c1one)
        D::daddmul(&t->coef, c2, cf(u));
      else
        D::dcomb(&t->coef, c1, c2, cf(u));
    }
  };

  /* p := p + q (p := p - q with NEG): copies of q's terms, negated for a
   * difference, and equal terms added or subtracted. */
  template <bool NEG>
  struct adder {
    i16 cmp(M *t, M *u) const { return F::cmp(&t->deg, &u->deg); }
    void keep(M *) const {}
    M *make(M *u) const {
      M *m = MO::copy_rep(u);
      if (NEG) D::dneg(&m->coef);
      return m;
    }
    void combine(M *t, M *u) const {
      if (NEG)
        D::dsub(&t->coef, cf(u));
      else
        D::dadd(&t->coef, cf(u));
    }
  };

  template <class K>
  static void walk(L *p, N *u, const K &k) {
    N *prev = nullptr, *t = p->head;
    while (t && u) {
      i16 c = k.cmp(t->elt, u->elt);
      if (c > 0) {
        k.keep(t->elt);
        prev = t;
        t = t->next;
      } else if (c < 0) {
        N *n = LO::new_node(k.make(u->elt));
        n->next = t;
        if (prev)
          prev->next = n;
        else
          p->head = n;
        p->count++;
        prev = n;
        u = u->next;
      } else {
        k.combine(t->elt, u->elt);
        N *next = t->next;
        if (D::isNull(cf(t->elt)))
          unlink(p, prev, t);
        else
          prev = t;
        t = next;
        u = u->next;
      }
    }
    for (; t; t = t->next) k.keep(t->elt);
    for (; u; u = u->next) LO::append(p, k.make(u->elt));
  }

  /* The kernel on arguments that cannot alias p's terms. With skip the
   * leading terms are known to cancel (the reductions choose c1, c2 so)
   * and are dropped unseen, so that an interval around 0 never stays. */
  static void rem1(L *p, L *q, ref c1, ref c2, S s, i32 skip) {
    N *u = q->head;
    if (skip) {
      if (!p->head || !q->head) return;
      /* The callers step only while lm(q) divides lm(p): past that the
       * result would be wrong, so the run stops. */
      if (F::cmp(&lead(p)->deg, &lead(q)->deg) < 0)
        QK_FATAL_ERROR("Atempt to compute rem(p1,p2) with deg(p1)<deg(p2)");
      p->head = p->head->next;
      if (--p->count == 0) p->tail = nullptr;
      u = u->next;
    } else {
      /* a plain combination: the true c1*p + c2*s*q, whichever leads */
      if (D::isNull(c2)) {
        if (D::isNull(c1))
          LO::init(p);
        else if (!D::isUnit(c1))
          scale(p, c1);
        return;
      }
      if (D::isNull(c1)) LO::init(p);
    }
    kernel k = {c1, c2, s, D::isUnit(c1), D::isUnit(c2)};
    walk(p, u, k);
  }

  static void one(T *x) { D::init_i(x, 1); }

  /* ---- the operations */

  static void normalize(L *p) {
    if (!p->head) return;
    if constexpr (D::HAS_FIELD) {
      T c;
      D::init_c(&c, cf(lead(p)));
      D::dinv(&c);
      scale(p, D::val(&c));
    } else {
      if (D::isNeg(cf(lead(p))))
        for (N *n = p->head; n; n = n->next) D::dneg(&n->elt->coef);
    }
  }

  static void drem_1(L *p, L *q, ref c1, ref c2, S s, i32 skip) {
    q = unalias(q, p);
    T a, b;
    D::init_c(&a, c1);
    D::init_c(&b, c2);
    SV sv;
    F::init_copy(&sv, s);
    rem1(p, q, D::val(&a), D::val(&b), F::arg(&sv), skip);
  }

  static void remove_content(L *p) {
    if constexpr (D::HAS_GCD) {
      T g;
      D::init_i(&g, 0);
      for (N *n = p->head; n && !D::isUnit(D::val(&g)); n = n->next) D::dgcd(&g, cf(n->elt));
      if (D::isUnit(D::val(&g)) || D::isNull(D::val(&g))) return;
      for (N *n = p->head; n; n = n->next) D::dexactdiv(&n->elt->coef, D::val(&g));
    }
  }

  /* Over a field the remainder; over bz the primitive part of the
   * fraction-free pseudo-remainder, made primitive after every step. */
  static void drem(L *p, L *q) {
    if (!p->head) {
      LO::init(p);
      return;
    }
    if (!q->head) return;
    q = unalias(q, p);
    SV s;
    F::init_unit(&s);
    T c1, c2;
    one(&c1);
    D::init(&c2);
    if constexpr (D::HAS_FIELD) {
      T inv;
      D::init(&inv);
      D::inv(&inv, cf(lead(q)));
      while (p->head && F::divides(&lead(q)->deg, &lead(p)->deg)) {
        F::quot(&s, &lead(p)->deg, &lead(q)->deg);
        D::mul(&c2, cf(lead(p)), D::val(&inv));
        D::dneg(&c2);
        rem1(p, q, D::val(&c1), D::val(&c2), F::arg(&s), 1);
      }
    } else {
      T g;
      D::init(&g);
      while (p->head && F::divides(&lead(q)->deg, &lead(p)->deg)) {
        F::quot(&s, &lead(p)->deg, &lead(q)->deg);
        D::gcd(&g, cf(lead(p)), cf(lead(q)));
        D::exactdiv(&c1, cf(lead(q)), D::val(&g));
        D::exactdiv(&c2, cf(lead(p)), D::val(&g));
        D::dneg(&c2);
        rem1(p, q, D::val(&c1), D::val(&c2), F::arg(&s), 1);
        remove_content(p);
      }
    }
  }

  /* Over bz a step is taken only while lc(q) divides lc(p) exactly, so
   * that quo*q + p stays the dividend. */
  static void dremquo(L *quo, L *p, L *q) {
    if (!p->head) return;
    if (!q->head) {
      LO::init(p);
      return;
    }
    if (q == p || q == quo) q = LO::copy_rep(q);
    LO::init(quo);
    SV s;
    F::init_unit(&s);
    T c, minus, one_;
    D::init(&c);
    D::init(&minus);
    one(&one_);
    T inv;
    D::init(&inv);
    if constexpr (D::HAS_FIELD) D::inv(&inv, cf(lead(q)));
    while (p->head && F::divides(&lead(q)->deg, &lead(p)->deg)) {
      if constexpr (D::HAS_FIELD) {
        D::mul(&c, cf(lead(p)), D::val(&inv));
      } else {
        D::rem(&inv, cf(lead(p)), cf(lead(q)));
        if (!D::isNull(D::val(&inv))) break;
        D::exactdiv(&c, cf(lead(p)), cf(lead(q)));
      }
      F::quot(&s, &lead(p)->deg, &lead(q)->deg);
      M *m = new_term();
      D::set_c(&m->coef, D::val(&c));
      F::set_shift(&m->deg, &s);
      LO::append(quo, m);
      D::neg(&minus, D::val(&c));
      rem1(p, q, D::val(&one_), D::val(&minus), F::arg(&s), 1);
    }
  }

  static void rem(L *r, L *a, L *b) {
    b = unalias(b, r);
    LO::init_c(r, a);
    drem(r, b);
  }

  static void remquo(L *quo, L *r, L *a, L *b) {
    if (b == quo || b == r) b = LO::copy_rep(b);
    if (a == quo) a = LO::copy_rep(a);
    LO::init(quo);
    LO::init_c(r, a);
    dremquo(quo, r, b);
  }

  static void divexact(L *quo, L *a, L *b) {
    L t;
    LO::init_c(&t, a);
    b = unalias(b, quo);
    dremquo(quo, &t, b);
  }

  /* Euclid on copies; gcd(0, b) is b made primitive (bz), gcd(0, 0) zero.
   * With several variables a step can be impossible (neither leading
   * monomial divides the other): the command fails rather than loop. */
  static void gcd(L *g, L *a, L *b) {
    L *A = LO::copy_rep(a), *B = LO::copy_rep(b);
    remove_content(A);
    remove_content(B);
    drem(A, B);
    while (A->head) {
      if (B->head && !F::divides(&lead(A)->deg, &lead(B)->deg))
        QK_FATAL_ERROR("gcd : no Euclidean step between these leading monomials");
      L *t = A;
      A = B;
      B = t;
      drem(A, B);
    }
    *g = *B;
  }

  static void dadd(L *p, L *q) {
    q = unalias(q, p);
    walk(p, q->head, adder<false>());
  }

  static void add(L *r, L *a, L *b) {
    b = unalias(b, r);
    LO::init_c(r, a);
    dadd(r, b);
  }

  static void neg(L *r, L *a) {
    a = unalias(a, r);
    for (N *n = a->head; n; n = n->next) {
      M *m = MO::copy_rep(n->elt);
      D::dneg(&m->coef);
      LO::append(r, m);
    }
  }

  static void dsub(L *p, L *q) {
    q = unalias(q, p);
    walk(p, q->head, adder<true>());
  }

  static void sub(L *r, L *a, L *b) {
    b = unalias(b, r);
    LO::init_c(r, a);
    dsub(r, b);
  }

  static void daddmul_co(L *p, L *q, ref c) {
    T u;
    one(&u);
    SV s;
    F::init_unit(&s);
    drem_1(p, q, D::val(&u), c, F::arg(&s), 0);
  }

  static void addmul_co(L *r, L *a, L *q, ref c) {
    q = unalias(q, r);
    LO::init_c(r, a);
    daddmul_co(r, q, c);
  }

  static void dsubmul_co(L *p, L *q, ref c) {
    T m;
    D::init(&m);
    D::neg(&m, c);
    daddmul_co(p, q, D::val(&m));
  }

  static void submul_co(L *r, L *a, L *q, ref c) {
    q = unalias(q, r);
    LO::init_c(r, a);
    dsubmul_co(r, q, c);
  }

  static void dlincomb(L *p, ref c1, L *q, ref c2) {
    SV s;
    F::init_unit(&s);
    drem_1(p, q, c1, c2, F::arg(&s), 0);
  }

  static void lincomb(L *r, L *a, ref c1, L *q, ref c2) {
    q = unalias(q, r);
    T a1, a2; /* c1, c2 may live in r's old terms */
    D::init_c(&a1, c1);
    D::init_c(&a2, c2);
    LO::init_c(r, a);
    dlincomb(r, D::val(&a1), q, D::val(&a2));
  }

  static void daddmul_co_shift(L *p, L *q, ref c, S s) {
    T u;
    one(&u);
    drem_1(p, q, D::val(&u), c, s, 0);
  }

  static void mul_co_shift(L *r, L *a, ref c, S s) {
    a = unalias(a, r);
    T cc;
    D::init_c(&cc, c);
    SV sv;
    F::init_copy(&sv, s);
    LO::init(r);
    if (D::isNull(D::val(&cc))) return;
    kernel k = {D::val(&cc), D::val(&cc), F::arg(&sv), 1, D::isUnit(D::val(&cc))};
    for (N *n = a->head; n; n = n->next) LO::append(r, k.make(n->elt));
  }

  static void dmul_co_shift(L *p, ref c, S s) {
    T cc;
    D::init_c(&cc, c);
    SV sv;
    F::init_copy(&sv, s);
    if (D::isNull(D::val(&cc))) {
      LO::init(p);
      return;
    }
    int cone = D::isUnit(D::val(&cc));
    for (N *n = p->head; n; n = n->next) {
      if (!cone) D::dmul(&n->elt->coef, D::val(&cc));
      F::dshift(&n->elt->deg, F::arg(&sv));
    }
  }

  static void dshift(L *p, S s) {
    SV sv;
    F::init_copy(&sv, s);
    for (N *n = p->head; n; n = n->next) F::dshift(&n->elt->deg, F::arg(&sv));
  }

  /* Built in a header of its own, so r may be a or b. */
  static void mul(L *r, L *a, L *b) {
    L t;
    LO::init(&t);
    if (b->head) {
      N *n = b->head;
      mul_co_shift(&t, a, cf(n->elt), shift_of(n->elt));
      for (n = n->next; n; n = n->next) daddmul_co_shift(&t, a, cf(n->elt), shift_of(n->elt));
    }
    *r = t;
  }

  /* p := p*q through mul, which merges each c*s*p straight into the
   * product instead of building it apart and copying it in. */
  static void dmul(L *p, L *q) { mul(p, p, q); }

  static S shift_of(M *m) {
    if constexpr (std::is_pointer<S>::value)
      return &m->deg;
    else
      return m->deg;
  }

  /* Terms in the order of the text, zero terms dropped; everything read
   * lives in a scope of its own, which keeps only p. A sign that nothing
   * readable follows fails p; the reader keeps it, for the caller to name. */
  static int read_buff(qk_buff_in *buf, L *p) {
    mark_heap(qk_default_heap);
    LO::init(p);
    char sign = read_sep_in_buff(buf, '-') ? '-' : 0;
    for (;;) {
      M *m = (M *)qk_alloc(sizeof(M), qk_default_heap);
      MO::init(m);
      if ((sign != 0 && !sign_followed_in_buff(buf, sign, 1)) || !MO::read_buff(buf, m)) {
        LO::init(p);
        collecte_heap(qk_default_heap);
        unmark_heap(qk_default_heap);
        return 0;
      }
      if (sign == '-') D::dneg(&m->coef);
      if (!D::isNull(cf(m))) LO::append(p, m);
      if (read_sep_in_buff(buf, '+'))
        sign = '+';
      else if (read_sep_in_buff(buf, '-'))
        sign = '-';
      else
        break;
    }
    LO::set_root(p);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    return 1;
  }

  static void pretty_out(L *p, FILE *stream) {
    if (!p->head) {
      QK_OUTFILE(stream, "0");
      return;
    }
    for (N *n = p->head; n; n = n->next) {
      if (n != p->head && PL::template test<D>(cf(n->elt))) QK_OUTFILE(stream, "+");
      D::out(cf(n->elt), stream);
      F::out(&n->elt->deg, stream);
    }
  }

  /* Normal form of a list in any order: terms sorted greatest first,
   * equal monomials merged by adding their coefficients, zero terms
   * dropped. p's first nodes are reused. */
  static void dmerge(L *p) {
    u64 n = 0;
    for (N *x = p->head; x; x = x->next) n++;
    if (n == 0) {
      LO::init(p);
      return;
    }
    if (n > QK_MAX_ALLOC / sizeof(M *)) qkgc_fail(QK_GC_TOO_LARGE);
    M **v = (M **)qk_alloc(n * sizeof(M *), qk_default_heap);
    u64 i = 0;
    for (N *x = p->head; x; x = x->next) v[i++] = x->elt;
    std::sort(v, v + n, [](M *a, M *b) { return F::cmp(&a->deg, &b->deg) > 0; });
    N *x = p->head, *last = nullptr;
    u64 k = 0;
    for (i = 0; i < n;) {
      M *m = v[i++];
      for (; i < n && F::cmp(&m->deg, &v[i]->deg) == 0; i++) D::dadd(&m->coef, cf(v[i]));
      if (D::isNull(cf(m))) continue;
      x->elt = m;
      last = x;
      x = x->next;
      k++;
    }
    if (k == 0) {
      LO::init(p);
      return;
    }
    last->next = nullptr;
    p->tail = last;
    p->count = k;
  }
};

#define QK_SP_X_DEF(F, W, R, name, params, args)                                              \
  R sp_##F##_##W##_##name params {                                                            \
    return qk_sp_ops<qk_dom_##W, qk_sp_fam_##F, qk_elt_mon_##F##_##W, qk_sp_plus>::name args; \
  }

/* In kmod_sp_F_W.cpp: plus is the policy of the "+" in front of a later
 * term (qk_sp_plus_always, qk_sp_plus_if_pos). */
#define QK_SP_DEFINE(F, W, plus) \
  typedef plus qk_sp_plus;       \
  extern "C" {                   \
  QK_SP_OPS(QK_SP_X_DEF, F, W)   \
  }

#endif

/* Randomised identities over every instance of the families, in the
 * FLINT habit: many random operands, checks against the algebra itself.
 *
 * Aliasing is driven by each family's operation list: every operation
 * shaped op(r, a, b, ...) or op(p, q, ...) on records of the family is run
 * with r = a, r = b, a = b (p = q) and must give what distinct operands
 * give, except where the family's order of evaluation forbids the alias.
 * The identities ((a*b)/b = a, a+b-b = a, gcd divides both, shift then
 * unshift) are written per family.
 *
 * The seed is fixed and printed on failure; QK_TEST_SEED overrides it. */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>

#include "algebra_test_util.h"
#include "domain_test_util.h"
#include "domains/bfr.h"
#include "extras/mon_upp_br.h"
#include "extras/sp_upp_br.h"
#include "extras/sp_upp_mlzp.h"
#include "polynomials/dup_br.h"
#include "polynomials/dup_bz.h"
#include "polynomials/dup_ibfr.h"
#include "polynomials/qk_sp.h"
#include "qk_test_util.h"

namespace {

typedef std::mt19937_64 Rng;

u64 test_seed() {
  const char *s = getenv("QK_TEST_SEED");
  return s && *s ? strtoull(s, nullptr, 0) : 20261213u;
}

/* Each case in a heap scope of its own: nothing is registered, so the
 * collection at its end releases all the case made. */
struct Scope {
  Scope() { mark_heap(qk_default_heap); }
  ~Scope() {
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
};

/* The seed in every failure's trace; the count of aliasing checks made
 * shows the operation lists were walked. */
class Identities : public ::testing::Test {
 protected:
  u64 seed = test_seed();
  Rng g{seed};
  ::testing::ScopedTrace trace{__FILE__, __LINE__,
                               "seed " + std::to_string(seed) + " (set QK_TEST_SEED to repeat)"};
  int checked = 0;
  void SetUp() override { lmzp_init_ring(3, 0); }
  void TearDown() override { EXPECT_GT(checked, 0); }
  /* n random cases, each in a scope of its own, up to the first failure */
  template <class F>
  void cases(int n, F body) {
    for (int it = 0; it < n && !HasFailure(); it++) {
      SCOPED_TRACE("case " + std::to_string(it));
      Scope scope;
      body();
    }
  }
};

/* ---- random values */

/* A random integer of up to bits bits, either sign, zero now and then. */
void rand_bz(bz_t *z, Rng &g, unsigned bits = 160) {
  mpz_init(z);
  unsigned n = (unsigned)(g() % (bits + 1));
  for (unsigned i = 0; i < n; i += 64) {
    mpz_mul_2exp(z, z, 64);
    mpz_add_ui(z, z, (unsigned long)g());
  }
  if (n) mpz_fdiv_r_2exp(z, z, n);
  if (g() & 1) mpz_neg(z, z);
}

/* Exact text of a value (the printers round intervals and floats). */
template <class D>
std::string key(const typename D::T *x);
template <>
std::string key<qk_dom_bz>(const bz_t *x) {
  return qk_str(x);
}
template <>
std::string key<qk_dom_br>(const br_t *x) {
  return qk_str(mpq_numref(x)) + "/" + qk_str(mpq_denref(x));
}
template <>
std::string key<qk_dom_lzp>(const u32 *x) {
  return std::to_string(*x);
}
template <>
std::string key<qk_dom_mlzp>(const mlzp *x) {
  std::string s;
  for (u32 j = 0; j < _mlzpnb; j++) s += std::to_string((*x)[j]) + ",";
  return s;
}
/* A float by its fields: printing it would allocate on the heap the
 * checks fill. */
std::string fr_key(const __mpfr_struct *x) {
  std::string s = std::to_string(mpfr_get_prec(x)) + ":" + std::to_string(mpfr_signbit(x));
  if (!mpfr_regular_p(x)) return s + (mpfr_nan_p(x) ? "nan" : mpfr_inf_p(x) ? "inf" : "0");
  s += "e" + std::to_string(mpfr_get_exp(x)) + ":";
  for (mpfr_prec_t i = 0; i < (mpfr_get_prec(x) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS; i++)
    s += std::to_string(x->_mpfr_d[i]) + ".";
  return s;
}
template <>
std::string key<qk_dom_ibfr>(const ibfr_t *x) {
  return "[" + fr_key(&x->left) + "," + fr_key(&x->right) + "]";
}
template <>
std::string key<qk_dom_bfr>(const bfr_t *x) {
  return fr_key(x);
}

/* Nonzero, and for the multi-modular values nonzero under every prime. */
template <class D>
bool usable_divisor(const typename D::T *x) {
  if constexpr (std::is_same<D, qk_dom_mlzp>::value) {
    for (u32 j = 0; j < _mlzpnb; j++)
      if ((*x)[j] == 0) return false;
    return true;
  } else {
    return !D::isNull(D::val(x));
  }
}

/* A random value of domain D: the image of a random integer, divided by
 * another for the rationals; nonzero when asked. */
template <class D>
void rand_elt(typename D::T *x, Rng &g, bool nonzero = false) {
  for (;;) {
    bz_t z;
    rand_bz(&z, g);
    if constexpr (std::is_same<D, qk_dom_bfr>::value) {
      bfr_init(x);
      mpfr_set_z(x, &z, MPFR_RNDN);
    } else {
      Image<D>::make(x, &z);
    }
    if constexpr (std::is_same<D, qk_dom_br>::value) {
      bz_t d;
      rand_bz(&d, g, 80);
      if (mpz_sgn(&d) != 0) {
        mpz_mul(mpq_denref(x), mpq_denref(x), &d);
        mpq_canonicalize(x);
      }
    }
    if (!nonzero || usable_divisor<D>(x)) return;
  }
}

/* ---- aliasing, driven by an operation list */

template <class F>
struct fsig;
template <class R, class... A>
struct fsig<R (*)(A...)> {
  typedef R ret;
  typedef std::tuple<A...> args;
};

template <class O, class T>
constexpr bool is_rec = std::is_same<T, O *>::value || std::is_same<T, const O *>::value;

template <size_t N, class Tup, class = std::make_index_sequence<std::tuple_size<Tup>::value - N>>
struct tail;
template <size_t N, class Tup, size_t... I>
struct tail<N, Tup, std::index_sequence<I...>> {
  typedef std::tuple<typename std::tuple_element<N + I, Tup>::type...> type;
};

/* Whether family Fm can supply the trailing arguments Tup (ranges, blocks,
 * exponents). */
template <class Fm, class Tup, class = void>
struct has_extras : std::false_type {};
template <class Fm, class Tup>
struct has_extras<Fm, Tup, std::void_t<decltype(Fm::extras((Tup *)nullptr, std::declval<Rng &>()))>>
    : std::true_type {};

enum Alias { R_IS_A, R_IS_B, A_IS_B, P_IS_Q };
const char *const ALIAS_NAMES[] = {"r = a", "r = b", "a = b", "p = q"};

bool starts(const char *s, const char *p) { return strncmp(s, p, strlen(p)) == 0; }
bool has(const char *s, const char *p) { return strstr(s, p) != nullptr; }

/* Operations that read their second operand as a divisor. */
bool divides(const char *op) { return has(op, "div") || has(op, "rem") || has(op, "gcd"); }

/* Runs op on distinct and on shared operands and compares the results.
 * Operations outside the two shapes, and those that make a record rather
 * than compute into one (init*, copy*), are passed over. */
template <class Fm, class F>
void check_aliasing(const char *op, F f, Rng &g, int *checked) {
  typedef typename Fm::Obj O;
  typedef typename fsig<F>::args Args;
  constexpr size_t n = std::tuple_size<Args>::value;
  if constexpr (std::is_void<typename fsig<F>::ret>::value && n >= 2) {
    typedef typename std::tuple_element<0, Args>::type A0;
    typedef typename std::tuple_element<1, Args>::type A1;
    if constexpr (std::is_same<A0, O *>::value && is_rec<O, A1>) {
      if (starts(op, "init") || starts(op, "copy")) return;
      constexpr bool three =
          n >= 3 && is_rec<O, typename std::tuple_element<n >= 3 ? 2 : 1, Args>::type>;
      typedef typename tail<three ? 3 : 2, Args>::type Extra;
      if constexpr (has_extras<Fm, Extra>::value) {
        Extra ex = Fm::extras((Extra *)nullptr, g);
        O a, b, c;
        Fm::make(&b, g, divides(op));
        Fm::make(&a, g, false);
        Fm::make(&c, g, false);
        if (has(op, "div")) Fm::mul(&a, &a, &b); /* exact quotients */
        auto call = [&](O *r, O *x, O *y) {
          std::apply(
              [&](auto... e) {
                if constexpr (three)
                  f(r, x, y, e...);
                else
                  f(r, x, e...);
              },
              ex);
        };
        /* shared operands against fresh copies of the same values: each
         * call gets its own, as an operation may write its operands */
        auto run = [&](Alias al) {
          if (!Fm::may_alias(op, al)) return;
          /* the values of r, a and b, and what the shared call passes for
           * a and b: its own copy, r itself, or its a */
          enum { OWN, R, A };
          struct {
            O *r, *a, *b;
            int a_is, b_is;
          } const sh[] = {{&a, &a, &b, R, OWN},
                          {&b, &a, &b, OWN, R},
                          {&c, &b, &b, OWN, A},
                          {&b, &b, &b, R, OWN}};
          auto &w = sh[al];
          O r1, a1, b1, r2, a2, b2;
          Fm::copy(&r1, w.r), Fm::copy(&a1, w.a), Fm::copy(&b1, w.b);
          Fm::copy(&r2, w.r), Fm::copy(&a2, w.a), Fm::copy(&b2, w.b);
          call(&r1, &a1, &b1);
          O *x = w.a_is == R ? &r2 : &a2;
          call(&r2, x, w.b_is == R ? &r2 : w.b_is == A ? x : &b2);
          ASSERT_EQ(Fm::text(&r1), Fm::text(&r2))
              << Fm::name() << "_" << op << " with " << ALIAS_NAMES[al];
          /* an operand written in place, too */
          if (x != &r2) {
            ASSERT_EQ(Fm::text(&a1), Fm::text(x)) << Fm::name() << "_" << op << " operand a";
          }
          ++*checked;
        };
        if (three) {
          run(R_IS_A);
          run(R_IS_B);
          run(A_IS_B);
        } else {
          run(P_IS_Q);
        }
      }
    }
  }
}

/* ---- the families as the checks see them */

template <class D>
struct DomFam {
  typedef typename D::T Obj;
  static std::string name() { return D::name(); }
  static void make(Obj *x, Rng &g, bool nonzero) { rand_elt<D>(x, g, nonzero); }
  static void copy(Obj *x, const Obj *y) { D::init_c(x, D::val(y)); }
  static void mul(Obj *r, const Obj *a, const Obj *b) { D::mul(r, D::val(a), D::val(b)); }
  static std::string text(const Obj *x) { return key<D>(x); }
  static std::tuple<> extras(std::tuple<> *, Rng &) { return {}; }
  static bool may_alias(const char *, Alias) { return true; }
};

template <class D>
struct VectFam {
  typedef qk_vect<D> Obj;
  static constexpr u32 DIM = 9;
  static std::string name() { return std::string("vect_") + D::name(); }
  static void make(Obj *v, Rng &g, bool nonzero) {
    qk_vect_ops<D>::init_d(v, DIM);
    for (u32 i = 0; i < DIM; i++) rand_elt<D>(&v->elts[i], g, nonzero);
  }
  static void copy(Obj *x, const Obj *y) { qk_vect_ops<D>::init_c(x, y); }
  static void mul(Obj *r, const Obj *a, const Obj *b) { qk_vect_ops<D>::mul(r, a, b, 0, DIM); }
  static std::string text(const Obj *v) {
    std::string s;
    for (u32 i = 0; i < v->dim; i++) s += key<D>(&v->elts[i]) + " ";
    return s;
  }
  static std::tuple<> extras(std::tuple<> *, Rng &) { return {}; }
  /* a range [from, to) */
  static std::tuple<u32, u32> extras(std::tuple<u32, u32> *, Rng &g) {
    u32 a = (u32)(g() % (DIM + 1)), b = (u32)(g() % (DIM + 1));
    return {std::min(a, b), std::max(a, b)};
  }
  static bool may_alias(const char *, Alias) { return true; }
};

template <class D>
struct MatFam {
  typedef qk_mat<D> Obj;
  static constexpr u32 N = 6; /* square: the product's block is square */
  static std::string name() { return std::string("mat_") + D::name(); }
  static void make(Obj *m, Rng &g, bool nonzero) {
    qk_mat_ops<D>::init_d(m, N, N);
    for (u32 i = 0; i < N; i++)
      for (u32 j = 0; j < N; j++) rand_elt<D>(&m->rows[i].elts[j], g, nonzero);
  }
  static void copy(Obj *x, const Obj *y) { qk_mat_ops<D>::init_c(x, y); }
  /* entrywise, as exactdiv undoes it */
  static void mul(Obj *r, const Obj *a, const Obj *b) {
    for (u32 i = 0; i < N; i++) qk_vect_ops<D>::mul(&r->rows[i], &a->rows[i], &b->rows[i], 0, N);
  }
  static std::string text(const Obj *m) {
    std::string s;
    for (u32 i = 0; i < m->nrows; i++) s += VectFam<D>::text(&m->rows[i]) + "; ";
    return s;
  }
  /* a block [r0, r1) x [c0, c1) */
  static std::tuple<u32, u32, u32, u32> extras(std::tuple<u32, u32, u32, u32> *, Rng &g) {
    u32 r0 = (u32)(g() % N), r1 = r0 + 1 + (u32)(g() % (N - r0));
    u32 c0 = (u32)(g() % N), c1 = c0 + 1 + (u32)(g() % (N - c0));
    return {r0, r1, c0, c1};
  }
  /* the product writes r while it reads a and b */
  static bool may_alias(const char *op, Alias al) {
    return !(strcmp(op, "mul") == 0 && (al == R_IS_A || al == R_IS_B));
  }
};

/* got = want, exactly, or for intervals got encloses want. */
template <class D>
bool same(const typename D::T *got, const typename D::T *want) {
  if constexpr (std::is_same<D, qk_dom_ibfr>::value)
    return mpfi_is_inside(want, got) != 0;
  else
    return key<D>(got) == key<D>(want);
}

template <class D>
void check_domain_identities(Rng &g) {
  typedef typename D::T T;
  T a, b, c, d, s, t, u;
  rand_elt<D>(&a, g);
  rand_elt<D>(&b, g, true);
  rand_elt<D>(&c, g);
  rand_elt<D>(&d, g);
  D::init(&s), D::init(&t), D::init(&u);
  D::add(&s, D::val(&a), D::val(&b));
  D::sub(&t, D::val(&s), D::val(&b));
  EXPECT_TRUE(same<D>(&t, &a)) << D::name() << ": a+b-b, a = " << key<D>(&a);
  D::mul(&s, D::val(&a), D::val(&b));
  D::exactdiv(&t, D::val(&s), D::val(&b));
  EXPECT_TRUE(same<D>(&t, &a)) << D::name() << ": (a*b)/b, a = " << key<D>(&a);
  /* the composites against their definitions */
  D::mul(&s, D::val(&b), D::val(&c));
  D::add(&u, D::val(&a), D::val(&s));
  D::addmul(&t, D::val(&a), D::val(&b), D::val(&c));
  EXPECT_TRUE(same<D>(&t, &u)) << D::name() << ": addmul";
  D::mul(&s, D::val(&a), D::val(&b));
  D::mul(&u, D::val(&c), D::val(&d));
  D::dadd(&u, D::val(&s));
  D::comb(&t, D::val(&a), D::val(&b), D::val(&c), D::val(&d));
  EXPECT_TRUE(same<D>(&t, &u)) << D::name() << ": comb";
  if constexpr (D::HAS_GCD && D::HAS_EUCLI) {
    if (D::isNull(D::val(&c))) return;
    /* gcd(a*c, b*c) divides both and is a multiple of c */
    D::mul(&s, D::val(&a), D::val(&c));
    D::mul(&u, D::val(&b), D::val(&c));
    D::gcd(&t, D::val(&s), D::val(&u));
    ASSERT_FALSE(D::isNull(D::val(&t))) << D::name() << ": gcd with b, c != 0";
    T q;
    D::init(&q);
    for (const T *x : {&s, &u}) {
      D::rem(&q, D::val(x), D::val(&t));
      EXPECT_TRUE(D::isNull(D::val(&q))) << D::name() << ": gcd divides " << key<D>(x);
    }
    D::rem(&q, D::val(&t), D::val(&c));
    EXPECT_TRUE(D::isNull(D::val(&q))) << D::name() << ": c divides gcd(a*c, b*c)";
  }
}

/* The policy operations of the two shapes. */
#define DOM_OPS(D)                                                                                 \
  for (auto &e : std::initializer_list<std::pair<const char *, void (*)(D::T *, D::ref, D::ref)>>{ \
           {"add", D::add},                                                                        \
           {"sub", D::sub},                                                                        \
           {"mul", D::mul},                                                                        \
           {"exactdiv", D::exactdiv},                                                              \
           {"daddmul", D::daddmul},                                                                \
           {"dsubmul", D::dsubmul}})                                                               \
    check_aliasing<DomFam<D>>(e.first, e.second, g, &checked);                                     \
  for (auto &e : std::initializer_list<std::pair<const char *, void (*)(D::T *, D::ref)>>{         \
           {"dadd", D::dadd},                                                                      \
           {"dsub", D::dsub},                                                                      \
           {"dmul", D::dmul},                                                                      \
           {"dexactdiv", D::dexactdiv},                                                            \
           {"neg", D::neg},                                                                        \
           {"set_c", D::set_c}})                                                                   \
    check_aliasing<DomFam<D>>(e.first, e.second, g, &checked);

TEST_F(Identities, DomainsAliasAndInvert) {
  cases(300, [&] {
    DOM_OPS(qk_dom_bz)
    DOM_OPS(qk_dom_br)
    DOM_OPS(qk_dom_ibfr)
    DOM_OPS(qk_dom_bfr)
    DOM_OPS(qk_dom_mlzp)
    check_domain_identities<qk_dom_bz>(g);
    check_domain_identities<qk_dom_br>(g);
    check_domain_identities<qk_dom_ibfr>(g);
    check_domain_identities<qk_dom_lzp>(g);
    check_domain_identities<qk_dom_mlzp>(g);
  });
}

/* r := a op b on [from, to) then undone, over a copy of a: the result is
 * a everywhere. */
template <class D>
void check_vect_identities(Rng &g) {
  typedef qk_vect_ops<D> VO;
  typedef VectFam<D> Fm;
  qk_vect<D> a, b, r;
  Fm::make(&a, g, false);
  Fm::make(&b, g, true);
  auto [f, t] = Fm::extras((std::tuple<u32, u32> *)nullptr, g);
  Fm::copy(&r, &a);
  VO::add(&r, &a, &b, f, t);
  VO::dsub(&r, &b, f, t);
  EXPECT_EQ(Fm::text(&r), Fm::text(&a)) << Fm::name() << ": a+b-b on [" << f << "," << t << ")";
  Fm::copy(&r, &a);
  VO::mul(&r, &a, &b, f, t);
  VO::dexactdiv(&r, &b, f, t);
  EXPECT_EQ(Fm::text(&r), Fm::text(&a)) << Fm::name() << ": (a*b)/b on [" << f << "," << t << ")";
}

template <class D>
void check_mat_identities(Rng &g) {
  typedef qk_mat_ops<D> MO;
  typedef MatFam<D> Fm;
  qk_mat<D> a, b, r;
  Fm::make(&a, g, false);
  Fm::make(&b, g, true);
  auto [r0, r1, c0, c1] = Fm::extras((std::tuple<u32, u32, u32, u32> *)nullptr, g);
  Fm::copy(&r, &a);
  MO::sub(&r, &a, &b, r0, r1, c0, c1);
  MO::dadd(&r, &b, r0, r1, c0, c1);
  EXPECT_EQ(Fm::text(&r), Fm::text(&a)) << Fm::name() << ": a-b+b";
  Fm::copy(&r, &a);
  MO::dmul(&r, &b, r0, r1, c0, c1);
  MO::exactdiv(&r, &r, &b, r0, r1, c0, c1);
  EXPECT_EQ(Fm::text(&r), Fm::text(&a)) << Fm::name() << ": (a*b)/b";
}

#define VECT_ALIAS_X(W, R, name, member, params, args) \
  check_aliasing<VectFam<qk_dom_##W>>(#member, &vect_##W##_##name, g, &checked);
#define MAT_ALIAS_X(W, R, name, member, params, args) \
  check_aliasing<MatFam<qk_dom_##W>>(#member, &mat_##W##_##name, g, &checked);

/* The domains of the vectors and matrices; intervals alias only. */
#define ALGEBRA_DOMAINS(X) X(bz) X(br) X(ibfr) X(lzp) X(mlzp)
#define ALGEBRA_CHECK(W)                  \
  QK_VECT_OPS(VECT_ALIAS_X, W)            \
  QK_MAT_OPS(MAT_ALIAS_X, W)              \
  if (!qk_dom_##W::HAS_FLOAT) {           \
    check_vect_identities<qk_dom_##W>(g); \
    check_mat_identities<qk_dom_##W>(g);  \
  }

TEST_F(Identities, VectorsAndMatricesAliasAndInvert) {
  cases(60, [&] { ALGEBRA_DOMAINS(ALGEBRA_CHECK) });
}

/* ---- sparse polynomials, read from random texts */

/* The instances of the polynomial and monomial families. */
#define SP_INSTANCES(X) \
  X(pp, bz)             \
  X(pp, br)             \
  X(pp, ibfr) X(pp, lzp) X(pp, mlzp) X(upp, bz) X(upp, br) X(upp, ibfr) X(upp, lzp) X(upp, mlzp)

/* A coefficient text the domain's reader takes: an integer, a fraction,
 * an interval. */
template <class D>
std::string coeff_text(Rng &g) {
  long n = (long)(g() % 2001) - 1000;
  if (n == 0) n = 1;
  if constexpr (std::is_same<D, qk_dom_br>::value) {
    /* canonical: the reader keeps a fraction as written */
    long d = (long)(g() % 9 + 1), c = std::gcd(n, d);
    return std::to_string(n / c) + "/" + std::to_string(d / c);
  }
  if constexpr (std::is_same<D, qk_dom_ibfr>::value)
    return "[" + std::to_string(n) + "," + std::to_string(n + (long)(g() % 3)) + "]";
  return std::to_string(n);
}

/* Residues get random nonzero values in place of the 1 they were read
 * with; the other coefficients keep what was read. */
template <class D>
void rand_coeff(typename D::T *c, Rng &g) {
  if constexpr (std::is_same<D, qk_dom_mlzp>::value)
    for (u32 j = 0; j < _mlzpnb; j++) (*c)[j] = (u32)(g() % 1000 + 1);
}

/* The polynomial family F over W: its term list, reader, printer. */
#define SP_FAM(F, W)                                                                      \
  struct SpFam_##F##_##W {                                                                \
    typedef list_mon_##F##_##W Obj;                                                       \
    typedef qk_dom_##W D;                                                                 \
    static constexpr bool UNI = std::is_same<qk_sp_fam_##F, qk_sp_fam_upp>::value;        \
    static std::string name() { return "sp_" #F "_" #W; }                                 \
    static void read(Obj *p, const std::string &t) {                                      \
      QkTextIn in(t);                                                                     \
      ASSERT_EQ(sp_##F##_##W##_read_buff(&in.buf, p), 1) << t;                            \
      sp_##F##_##W##_dmerge(p);                                                           \
    }                                                                                     \
    static void make(Obj *p, Rng &g, bool nonzero) {                                      \
      std::string t = sp_text<D, UNI>(g, nonzero);                                        \
      if (t.empty()) return list_mon_##F##_##W##_init(p);                                 \
      read(p, t);                                                                         \
      for (auto *n = p->head; n; n = n->next) rand_coeff<D>(&n->elt->coef, g);            \
    }                                                                                     \
    static void copy(Obj *p, const Obj *q) { list_mon_##F##_##W##_init_c(p, (Obj *)q); }  \
    static void mul(Obj *r, Obj *a, Obj *b) { sp_##F##_##W##_mul(r, a, b); }              \
    static std::string text(const Obj *p) {                                               \
      return written_by([&](FILE *f) { list_mon_##F##_##W##_out((Obj *)p, f); });         \
    }                                                                                     \
    static std::tuple<> extras(std::tuple<> *, Rng &) { return {}; }                      \
    static bool may_alias(const char *op, Alias al) { return sp_may_alias(op, al, UNI); } \
  };

/* neg appends to a destination that must be zero; dremquo's first two
 * records are both results; Euclid on several variables fails when a
 * leading monomial divides neither way. */
bool sp_may_alias(const char *op, Alias al, bool uni) {
  if (strcmp(op, "neg") == 0) return false;
  if (strcmp(op, "dremquo") == 0 && al == R_IS_A) return false;
  return uni || strcmp(op, "gcd") != 0;
}

/* Up to six terms in x, y (or T) of degree up to 5 each. */
template <class D, bool UNI>
std::string sp_text(Rng &g, bool nonzero) {
  int n = (int)(g() % 7);
  if (nonzero && n == 0) n = 1;
  std::string t;
  for (int i = 0; i < n; i++) {
    if (i) t += "+";
    /* residues have no reader: their terms are read with coefficient 1 */
    if constexpr (!std::is_same<D, qk_dom_mlzp>::value) t += coeff_text<D>(g) + "*";
    if (UNI) {
      t += "T^" + std::to_string(g() % 6);
    } else {
      t += "x^" + std::to_string(g() % 4) + "*y^" + std::to_string(g() % 4);
    }
  }
  return t; /* "" for zero */
}

SP_INSTANCES(SP_FAM)

/* Exact division undoes the product, a+b-b = a, and over one variable the
 * gcd of a*c and b*c divides both and is a multiple of c; over a field
 * a = q*b + r with the quotient and remainder. */
template <class Fm, class Ops>
void check_sp_identities(Rng &g, bool field) {
  typename Fm::Obj a, b, c, s, t, q, r;
  Fm::make(&a, g, false);
  Fm::make(&b, g, true);
  Fm::make(&c, g, true);
  if (::testing::Test::HasFatalFailure()) return;
  Ops::add(&s, &a, &b);
  Ops::sub(&t, &s, &b);
  EXPECT_EQ(Fm::text(&t), Fm::text(&a)) << Fm::name() << ": a+b-b, b = " << Fm::text(&b);
  Ops::mul(&s, &a, &b);
  Ops::divexact(&t, &s, &b);
  EXPECT_EQ(Fm::text(&t), Fm::text(&a)) << Fm::name() << ": (a*b)/b, b = " << Fm::text(&b);
  if (field) {
    Ops::remquo(&q, &r, &a, &b);
    Ops::mul(&s, &q, &b);
    Ops::add(&t, &s, &r);
    EXPECT_EQ(Fm::text(&t), Fm::text(&a)) << Fm::name() << ": q*b+r, b = " << Fm::text(&b);
  }
  if (Fm::UNI) {
    Ops::mul(&s, &a, &c);
    Ops::mul(&t, &b, &c);
    Ops::gcd(&q, &s, &t);
    for (auto *x : {&s, &t, &q}) {
      Ops::rem(&r, x, x == &q ? &c : &q);
      EXPECT_EQ(r.head, nullptr) << Fm::name() << ": gcd(a*c, b*c) = " << Fm::text(&q) << " and "
                                 << Fm::text(x == &q ? &c : x);
    }
  }
}

/* sp_F_W_<op> as Ops::op, from the operation list. */
#define SP_OPS_X(F, W, R, name, params, args) \
  static R name params { return sp_##F##_##W##_##name args; }
#define SP_ALIAS_X(F, W, R, name, params, args) \
  check_aliasing<SpFam_##F##_##W>(#name, &sp_##F##_##W##_##name, g, &checked);
/* intervals: aliasing only, their arithmetic widens; the quotients of
 * the integers are fraction-free, so a = q*b + r is a field's */
#define SP_CHECK(F, W)                                                          \
  {                                                                             \
    struct Ops {                                                                \
      QK_SP_OPS(SP_OPS_X, F, W)                                                 \
    };                                                                          \
    QK_SP_OPS(SP_ALIAS_X, F, W)                                                 \
    if (!qk_dom_##W::HAS_FLOAT)                                                 \
      check_sp_identities<SpFam_##F##_##W, Ops>(g, qk_dom_##W::HAS_FIELD != 0); \
  }

/* Rings (x, y) under lex and (T), made outside the cases' scopes. */
class IdentitiesSp : public Identities {
 protected:
  void SetUp() override {
    Identities::SetUp();
    static char x[] = "x", y[] = "y", t[] = "T";
    char *names[] = {x, y};
    pp_ring_init_set(names, 2, PP_ORDER_LEX);
    char *un[] = {t};
    upp_ring_init_set(un);
  }
};

TEST_F(IdentitiesSp, EveryInstanceAliasesAndInverts) {
  cases(60, [&] { SP_INSTANCES(SP_CHECK) });
}

/* ---- monomials: set_c is their one operation between records */

#define MON_FAM(F, W)                                                               \
  struct MonFam_##F##_##W {                                                         \
    typedef mon_##F##_##W Obj;                                                      \
    typedef qk_dom_##W D;                                                           \
    static constexpr bool UNI = std::is_same<qk_sp_fam_##F, qk_sp_fam_upp>::value;  \
    static std::string name() { return "mon_" #F "_" #W; }                          \
    static void make(Obj *m, Rng &g, bool) {                                        \
      std::string t = sp_text<D, UNI>(g, true);                                     \
      QkTextIn in(t.substr(0, t.find('+')));                                        \
      mon_##F##_##W##_init(m); /* the reader wants a zero exponent vector */        \
      ASSERT_EQ(mon_##F##_##W##_read_buff(&in.buf, m), 1) << t;                     \
      rand_coeff<D>(&m->coef, g);                                                   \
    }                                                                               \
    static void copy(Obj *m, const Obj *n) { mon_##F##_##W##_init_c(m, (Obj *)n); } \
    static void mul(Obj *, const Obj *, const Obj *) {}                             \
    static std::string text(const Obj *m) {                                         \
      return written_by([&](FILE *f) { mon_##F##_##W##_out((Obj *)m, f); });        \
    }                                                                               \
    static std::tuple<> extras(std::tuple<> *, Rng &) { return {}; }                \
    static bool may_alias(const char *, Alias) { return true; }                     \
  };
SP_INSTANCES(MON_FAM)

#define MON_ALIAS_X(F, W, R, name, params, args) \
  check_aliasing<MonFam_##F##_##W>(#name, &mon_##F##_##W##_##name, g, &checked);
#define MON_ALIAS(F, W) QK_MON_OPS(MON_ALIAS_X, F, W)

TEST_F(IdentitiesSp, MonomialCopiesAlias) {
  cases(100, [&] { SP_INSTANCES(MON_ALIAS) });
}

/* ---- dense univariate polynomials */

/* The operations the identities use, by their fixed names. */
#define DUP_OPS(W)                                                                   \
  struct DupOps_##W {                                                                \
    typedef dup_##W P;                                                               \
    static void init_d(P *p, u32 n) { dup_##W##_init_d(p, n); }                      \
    static void init_c(P *p, const P *q) { dup_##W##_init_c(p, q); }                 \
    static void revert(P *p, const P *q) { dup_##W##_revert(p, q); }                 \
    static void X2MX(P *p, const P *q) { dup_##W##_X2MX(p, q); }                     \
    static void X2XP1(P *p, const P *q) { dup_##W##_X2XP1(p, q); }                   \
    static void DX2XM1(P *p) { dup_##W##_DX2XM1(p); }                                \
    static void X2XD2EXPK(P *p, const P *q, i32 k) { dup_##W##_X2XD2EXPK(p, q, k); } \
    static void DX2XM2EXPK(P *p, i32 k) { dup_##W##_DX2XM2EXPK(p, k); }              \
  };                                                                                 \
  template <>                                                                        \
  struct DupOpsOf<qk_dom_##W> {                                                      \
    typedef DupOps_##W type;                                                         \
  };
template <class D>
struct DupOpsOf;
DUP_OPS(bz)
DUP_OPS(br)
DUP_OPS(ibfr)

template <class D>
struct DupFam {
  typedef qk_dup<typename D::T> Obj;
  typedef typename DupOpsOf<D>::type DO;
  static std::string name() { return std::string("dup_") + D::name(); }
  /* degree below 12, an odd leading coefficient over the integers (the
   * 2-adic content the transforms remove is then 1) */
  static void make(Obj *p, Rng &g, bool) {
    DO::init_d(p, (u32)(g() % 12 + 1));
    for (u64 i = 0; i < p->dim; i++) rand_elt<D>(&p->coeffs[i], g, i + 1 == p->dim);
    if constexpr (std::is_same<D, qk_dom_bz>::value) mpz_setbit(&p->coeffs[p->dim - 1], 0);
  }
  static void copy(Obj *p, const Obj *q) { DO::init_c(p, q); }
  static void mul(Obj *, const Obj *, const Obj *) {} /* no division between records */
  static std::string text(const Obj *p) {
    std::string s;
    for (u64 i = 0; i < p->dim; i++) s += key<D>(&p->coeffs[i]) + " ";
    return s;
  }
  static std::tuple<> extras(std::tuple<> *, Rng &) { return {}; }
  static std::tuple<i32> extras(std::tuple<i32> *, Rng &g) { return {(i32)(g() % 7) - 1}; }
  /* revert reads Q while it writes P */
  static bool may_alias(const char *op, Alias) { return strstr(op, "revert") == nullptr; }
};

/* Involutions and transforms with their inverses. */
template <class D>
void check_dup_identities(Rng &g) {
  typedef DupFam<D> Fm;
  typedef typename Fm::DO DO;
  typename Fm::Obj p, q, r;
  Fm::make(&p, g, true);
  Fm::copy(&q, &p);
  Fm::copy(&r, &p);
  DO::revert(&q, &p);
  DO::revert(&r, &q);
  EXPECT_EQ(Fm::text(&r), Fm::text(&p)) << Fm::name() << ": reversed twice";
  DO::X2MX(&q, &p);
  DO::X2MX(&r, &q);
  EXPECT_EQ(Fm::text(&r), Fm::text(&p)) << Fm::name() << ": x -> -x twice";
  if constexpr (!std::is_same<D, qk_dom_ibfr>::value) {
    DO::X2XP1(&q, &p);
    DO::DX2XM1(&q);
    EXPECT_EQ(Fm::text(&q), Fm::text(&p)) << Fm::name() << ": x -> x+1 -> x";
  }
  if constexpr (std::is_same<D, qk_dom_bz>::value) {
    i32 k = (i32)(g() % 5 + 1);
    DO::X2XD2EXPK(&q, &p, k);
    DO::DX2XM2EXPK(&q, k);
    EXPECT_EQ(Fm::text(&q), Fm::text(&p)) << Fm::name() << ": x -> x/2^" << k << " -> x";
  }
}

#define DUP_ALIAS_X(W, R, name, member, params, args) \
  check_aliasing<DupFam<qk_dom_##W>>(#member, &name, g, &checked);

TEST_F(Identities, DenseTransformsAliasAndInvert) {
  cases(100, [&] {
    QK_DUP_OPS(DUP_ALIAS_X, bz)
    QK_DUP_OPS(DUP_ALIAS_X, br)
    QK_DUP_OPS(DUP_ALIAS_X, ibfr)
    check_dup_identities<qk_dom_bz>(g);
    check_dup_identities<qk_dom_br>(g);
    check_dup_identities<qk_dom_ibfr>(g);
  });
}

}  // namespace

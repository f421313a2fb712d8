/* Domain policies: what the generic families (monomials, vectors,
 * matrices, lists, polynomials, reducers) know of a coefficient domain.
 *
 * Each domain header (bz.h, br.h, bfr.h, ibfr.h, lzp.h, mlzp.h) ends with
 * one policy struct, qk_dom_<word>, of this shape:
 *
 *   typedef ... T;      record of one value: __mpz_struct, __mpq_struct,
 *                       __mpfr_struct, __mpfi_struct, u32 (lzp), or the
 *                       mlzp handle (u32 *).
 *   typedef ... ref;    how an operand is passed: const T * for the
 *                       domains passed by address, u32 for lzp.
 *   static ref val(const T *x);      operand form of a stored value
 *   static const char *name();       the domain word, "bz"
 *
 *   traits (static constexpr int): HAS_RING, HAS_FIELD, HAS_EUCLI,
 *   HAS_ORDER, HAS_FLOAT, HAS_EXACT_DIV, HAS_GCD, HAS_MODP, HAS_CHINEESE,
 *   COERCIBLE_TO_LONG, COERCIBLE_TO_DOUBLE, NEED_GC -- the same values as
 *   the domain's trait functions (HAS_FIELD_bz() ...), which are generated
 *   from the policy with QK_DOMAIN_TRAIT_FUNCTIONS.
 *
 *   static members forwarding to the domain's own operations, destination
 *   first, operands as ref (the whole uniform operation set):
 *     init(T *), init_i(T *, long), init_str(T *, const char *),
 *     init_c(T *, ref), set_c(T *, ref), set_i(T *, long),
 *     isNull/isPos/isNeg/isUnit(ref), isEq(ref, ref),
 *     cmp(ref, ref), cmp_i(ref, long) and sign(ref): i16,
 *     add/sub/mul/div/exactdiv(T *, ref, ref), addmul/submul(T *, ref,
 *     ref, ref), comb(T *, ref, ref, ref, ref), neg/inv(T *, ref),
 *     pow(T *, ref, unsigned long), gcd/rem/lcm(T *, ref, ref),
 *     mod(ref, u32): u32,
 *     dadd/dsub/dmul/ddiv/dexactdiv(T *, ref), daddmul/dsubmul(T *, ref,
 *     ref), dcomb(T *, ref, ref, ref), dneg/dinv(T *),
 *     dpow(T *, unsigned long), dgcd/drem/dlcm(T *, ref),
 *     in(T *, FILE *), out(ref, FILE *), copy/copy_rep(ref): T *,
 *     read_buff(qk_buff_in *, T *), set_root(T *).
 *   A member the domain lacks forwards to the domain's stub, which reports
 *   as the domain says and leaves the destination alone. isNull is the
 *   zero test of the containers (for ibfr: the interval holds 0); ibfr's
 *   sign answers 2 when undecided. The domains passed by address get
 *   these members from QK_DOMAIN_BY_ADDRESS(word).
 *
 * Generic code consults only HAS_FIELD, HAS_GCD, HAS_EUCLI and NEED_GC;
 * the traits are constexpr so that `if constexpr` keeps the branches a
 * domain cannot take out of its instance.
 * A family is one template over D; its fixed per-type names are made by
 * expanding the family's X-macro list once per domain, in the family's
 * kmod_<family>_<word>.cpp. */
#ifndef QK_DOMAIN_H
#define QK_DOMAIN_H

#include "../runtime/qk_types.h"
#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"
#include "../runtime/qkutils.h"

/* Comparisons answer the sign only: a raw GMP difference narrowed to 16
 * bits can change sign. */
static inline i16 qk_sign_i16(long c) { return (i16)((c > 0) - (c < 0)); }

/* Registers a heap block behind a record's pointer field with the default
 * heap: count units of unit bytes from the pointer to the end of the
 * block, offset bytes of the block before it. Sizes are computed in 64
 * bits: a block in scope larger than the heap can make is refused as an
 * oversized request. Null pointers, empty blocks and blocks outside the
 * scope (GMP's static limb, older blocks, C memory) are left alone. */
static inline void qk_dom_register(void *slot, u64 count, u32 unit, u32 offset) {
  char *p = *(char **)slot;
  if (p == NULL || count == 0) return;
  if (!qk_in_scope(qk_default_heap, p - offset)) return;
  if (count > (QK_MAX_ALLOC - offset) / unit) qkgc_fail(QK_GC_TOO_LARGE);
  set_object(qk_default_heap, slot, (u32)(count * unit), offset);
}

/* extern "C" declarations and definitions of the twelve trait functions
 * of domain word W, answering the constants of its policy D. */
#define QK_DOMAIN_TRAIT_DECL_1(W, t) int t##_##W(void);
#define QK_DOMAIN_TRAIT_DECLS(W)                                                                   \
  QK_BEGIN_DECLS                                                                                   \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_RING)                                                              \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_FIELD)                                                             \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_EUCLI)                                                             \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_ORDER)                                                             \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_FLOAT)                                                             \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_EXACT_DIV)                                                         \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_GCD)                                                               \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_MODP)                                                              \
  QK_DOMAIN_TRAIT_DECL_1(W, HAS_CHINEESE)                                                          \
  QK_DOMAIN_TRAIT_DECL_1(W, COERCIBLE_TO_LONG)                                                     \
  QK_DOMAIN_TRAIT_DECL_1(W, COERCIBLE_TO_DOUBLE)                                                   \
  QK_DOMAIN_TRAIT_DECL_1(W, NEED_GC)                                                               \
  QK_END_DECLS

#define QK_DOMAIN_TRAIT_DEF_1(W, D, t)                                                             \
  int t##_##W(void) { return D::t; }
#define QK_DOMAIN_TRAIT_FUNCTIONS(W, D)                                                            \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_RING)                                                            \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_FIELD)                                                           \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_EUCLI)                                                           \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_ORDER)                                                           \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_FLOAT)                                                           \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_EXACT_DIV)                                                       \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_GCD)                                                             \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_MODP)                                                            \
  QK_DOMAIN_TRAIT_DEF_1(W, D, HAS_CHINEESE)                                                        \
  QK_DOMAIN_TRAIT_DEF_1(W, D, COERCIBLE_TO_LONG)                                                   \
  QK_DOMAIN_TRAIT_DEF_1(W, D, COERCIBLE_TO_DOUBLE)                                                 \
  QK_DOMAIN_TRAIT_DEF_1(W, D, NEED_GC)

/* The traits of the residue fields Z/p (lzp, mlzp): no order, no gcd, and
 * no heap blocks for the containers to register. */
#define QK_DOMAIN_RESIDUE_TRAITS(to_long)                                                           \
  static constexpr int HAS_RING = 1, HAS_FIELD = 1, HAS_EUCLI = 0, HAS_ORDER = 0, HAS_FLOAT = 0,    \
                       HAS_EXACT_DIV = 1, HAS_GCD = 0, HAS_MODP = 0, HAS_CHINEESE = 0,               \
                       COERCIBLE_TO_LONG = to_long, COERCIBLE_TO_DOUBLE = 0, NEED_GC = 0;

/* The forwarding members every domain has, W_<op> with operands passed
 * as the policy's ref. */
#define QK_DOMAIN_FORWARD_CORE(W)                                                                   \
  static void init(T *x) { W##_init(x); }                                                           \
  static void init_i(T *x, long i) { W##_init_i(x, i); }                                            \
  static void init_c(T *x, ref y) { W##_init_c(x, y); }                                             \
  static void set_i(T *x, long i) { W##_set_i(x, i); }                                              \
  static void set_c(T *x, ref y) { W##_set_c(x, y); }                                               \
  static int isNull(ref x) { return W##_isNull(x); }                                                \
  static int isUnit(ref x) { return W##_isUnit(x); }                                                \
  static int isEq(ref a, ref b) { return W##_isEq(a, b); }                                          \
  static i16 cmp(ref a, ref b) { return W##_cmp(a, b); }                                            \
  static i16 sign(ref a) { return W##_sign(a); }                                                    \
  static void add(T *r, ref a, ref b) { W##_add(r, a, b); }                                         \
  static void sub(T *r, ref a, ref b) { W##_sub(r, a, b); }                                         \
  static void mul(T *r, ref a, ref b) { W##_mul(r, a, b); }                                         \
  static void div(T *r, ref a, ref b) { W##_div(r, a, b); }                                         \
  static void exactdiv(T *r, ref a, ref b) { W##_exactdiv(r, a, b); }                               \
  static void addmul(T *r, ref a, ref b, ref c) { W##_addmul(r, a, b, c); }                         \
  static void submul(T *r, ref a, ref b, ref c) { W##_submul(r, a, b, c); }                         \
  static void comb(T *r, ref a, ref b, ref c, ref d) { W##_comb(r, a, b, c, d); }                   \
  static void neg(T *r, ref a) { W##_neg(r, a); }                                                   \
  static void inv(T *r, ref a) { W##_inv(r, a); }                                                   \
  static void dadd(T *a, ref b) { W##_dadd(a, b); }                                                 \
  static void dsub(T *a, ref b) { W##_dsub(a, b); }                                                 \
  static void dmul(T *a, ref b) { W##_dmul(a, b); }                                                 \
  static void ddiv(T *a, ref b) { W##_ddiv(a, b); }                                                 \
  static void dexactdiv(T *a, ref b) { W##_dexactdiv(a, b); }                                       \
  static void daddmul(T *r, ref a, ref b) { W##_daddmul(r, a, b); }                                 \
  static void dsubmul(T *r, ref a, ref b) { W##_dsubmul(r, a, b); }                                 \
  static void dcomb(T *r, ref a, ref b, ref c) { W##_dcomb(r, a, b, c); }                           \
  static void dneg(T *a) { W##_dneg(a); }                                                           \
  static void dinv(T *a) { W##_dinv(a); }                                                           \
  static void out(ref x, FILE *f) { W##_out(x, f); }                                                \
  static int read_buff(qk_buff_in *b, T *x) { return W##_read_buff(b, x); }

/* The policy members of a domain passed by address whose operations all
 * exist as W_<op> (bz, br, bfr, ibfr). */
#define QK_DOMAIN_BY_ADDRESS(W)                                                                     \
  static ref val(const T *x) { return x; }                                                          \
  static const char *name() { return #W; }                                                          \
  QK_DOMAIN_FORWARD_CORE(W)                                                                         \
  static void init_str(T *x, const char *s) { W##_init_str(x, s); }                                 \
  static int isPos(ref x) { return W##_isPos(x); }                                                  \
  static int isNeg(ref x) { return W##_isNeg(x); }                                                  \
  static i16 cmp_i(ref a, long i) { return W##_cmp_i(a, i); }                                       \
  static void pow(T *r, ref a, unsigned long n) { W##_pow(r, a, n); }                               \
  static void gcd(T *r, ref a, ref b) { W##_gcd(r, a, b); }                                         \
  static void rem(T *r, ref a, ref b) { W##_rem(r, a, b); }                                         \
  static void lcm(T *r, ref a, ref b) { W##_lcm(r, a, b); }                                         \
  static u32 mod(ref a, u32 p) { return W##_mod(a, p); }                                            \
  static void dpow(T *a, unsigned long n) { W##_dpow(a, n); }                                       \
  static void dgcd(T *a, ref b) { W##_dgcd(a, b); }                                                 \
  static void drem(T *a, ref b) { W##_drem(a, b); }                                                 \
  static void dlcm(T *a, ref b) { W##_dlcm(a, b); }                                                 \
  static void in(T *x, FILE *f) { W##_in(x, f); }                                                   \
  static T *copy(ref x) { return W##_copy(x); }                                                     \
  static T *copy_rep(ref x) { return W##_copy_rep(x); }                                             \
  static void set_root(T *x) { W##_set_root(x); }

#endif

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
 *   the domain's trait functions.
 *
 *   static members forwarding to the domain's own operations, destination
 *   first, operands as ref:
 *     init(T *), init_i(T *, long), init_c(T *, ref), set_c(T *, ref),
 *     set_i(T *, long), isNull(ref), isUnit(ref), isEq(ref, ref),
 *     add/sub/mul(T *, ref, ref), neg(T *, ref),
 *     dadd/dsub/dmul(T *, ref), dneg(T *), daddmul/dsubmul(T *, ref, ref),
 *     div/ddiv, inv/dinv, exactdiv/dexactdiv, gcd/dgcd, rem/drem, cmp,
 *     sign (where the domain has them; a missing one is the domain's stub),
 *     out(ref, FILE *), read_buff(qk_buff_in *, T *), set_root(T *).
 *
 * Generic code consults only HAS_FIELD, HAS_GCD, HAS_EUCLI and NEED_GC.
 * A family is one template over D; its fixed per-type names are made by
 * expanding the family's X-macro list once per domain, in the family's
 * kmod_<family>_<word>.cpp. */
#ifndef QK_DOMAIN_H
#define QK_DOMAIN_H

#include "../runtime/qk_types.h"
#include "../runtime/qkgc.h"
#include "../runtime/qkout.h"
#include "../runtime/qkutils.h"

#endif

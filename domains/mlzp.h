/* mlzp: one residue per prime of the mlzp ring, a window of consecutive
 * primes of tab_primes32, so that one pass computes modulo all of them.
 *
 * A value is a handle, the address of _mlzpnb u32 residues on the default
 * heap; operations take the address of each handle. A value belongs to the
 * ring it was made under. NEED_GC answers 0: containers never register
 * the residue arrays, whoever keeps a value across a collection registers
 * its array with mlzp_set_root. */
#ifndef QK_MLZP_H
#define QK_MLZP_H

#include <stdio.h>

#include "../runtime/qk_types.h"
#include "../runtime/qkutils.h"
#include "lzp.h"
#include "primes32.h"

QK_BEGIN_DECLS

typedef u32 *mlzp;

extern u32 _mlzpnb;
extern u32 _mlzppos;
extern const u32 *_mlzpt;
/* One flag per prime of the ring, in C memory so that it outlives heap
 * collections and resets; cleared at every set-up. */
extern u32 *_mlzpbad;

void mlzp_set_nbprimes(u32 nb);
void mlzp_set_firstprime(u32 first);
void lmzp_init_ring(u32 nb, u32 first);
/* The ring of the one word prime p, taken outside the table (_mlzppos
 * QK_PRIMES32_NB): a check modulo a prime that no pass took. */
void lmzp_init_ring_prime(u32 p);

void mlzp_add(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_sub(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_mul(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_div(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_exactdiv(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_submul(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c);
void mlzp_comb(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c, const mlzp *d);
void mlzp_neg(mlzp *r, const mlzp *a);
void mlzp_inv(mlzp *r, const mlzp *a);
void mlzp_dadd(mlzp *a, const mlzp *b);
void mlzp_dsub(mlzp *a, const mlzp *b);
void mlzp_dmul(mlzp *a, const mlzp *b);
void mlzp_ddiv(mlzp *a, const mlzp *b);
void mlzp_dexactdiv(mlzp *a, const mlzp *b);
void mlzp_dsubmul(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_dcomb(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c);
void mlzp_dneg(mlzp *a);
void mlzp_dinv(mlzp *a);
void mlzp_init(mlzp *x);
void mlzp_init_i(mlzp *x, long i);
void mlzp_init_c(mlzp *x, const mlzp *y);
void mlzp_set_c(mlzp *x, const mlzp *y);
void mlzp_init_str(mlzp *x, const char *s);
void mlzp_set_i(mlzp *x, long i);
int mlzp_isNull(const mlzp *x);
i16 mlzp_cmp(const mlzp *a, const mlzp *b);
int mlzp_isUnit(const mlzp *x);
int mlzp_isEq(const mlzp *a, const mlzp *b);
i16 mlzp_cmp_i(const mlzp *x, u64 i);
i16 mlzp_sign(const mlzp *x);
int mlzp_isPos(const mlzp *x);
int mlzp_isNeg(const mlzp *x);
mlzp *mlzp_copy_rep(const mlzp *x);
mlzp *mlzp_copy(const mlzp *x);
void mlzp_in(mlzp *x, FILE *stream);
void mlzp_out(const mlzp *x, FILE *stream);


void mlzp_set_root(mlzp *x);
void mlzp_gcd(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_rem(mlzp *r, const mlzp *a, const mlzp *b);
void mlzp_lcm(mlzp *r, const mlzp *a, const mlzp *b);
unsigned long mlzp_mod(const mlzp *a, unsigned long p);
void mlzp_dgcd(mlzp *a, const mlzp *b);
void mlzp_drem(mlzp *a, const mlzp *b);
void mlzp_dlcm(mlzp *a, const mlzp *b);
void mlzp_mul_ui(mlzp *r, const mlzp *a, u32 u);
void mlzp_addmul(mlzp *r, const mlzp *a, const mlzp *b, const mlzp *c);
void mlzp_daddmul(mlzp *r, const mlzp *a, const mlzp *b);
int mlzp_read_buff(qk_buff_in *buf, mlzp *x);

QK_END_DECLS

#ifdef __cplusplus
#include "qk_domain.h"

QK_DOMAIN_TRAIT_DECLS(mlzp)

struct qk_dom_mlzp {
  typedef mlzp T;
  typedef const mlzp *ref;
  static ref val(const T *x) { return x; }
  static const char *name() { return "mlzp"; }

  QK_DOMAIN_RESIDUE_TRAITS(0)

  QK_DOMAIN_FORWARD_CORE(mlzp)

  static void gcd(T *r, ref a, ref b) { mlzp_gcd(r, a, b); }
  static void dgcd(T *a, ref b) { mlzp_dgcd(a, b); }
  static void rem(T *r, ref a, ref b) { mlzp_rem(r, a, b); }
  static void drem(T *a, ref b) { mlzp_drem(a, b); }

  static void set_root(T *x) { mlzp_set_root(x); }
};
#endif

#endif

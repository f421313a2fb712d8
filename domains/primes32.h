/* The table of word-size primes behind all modular arithmetic. */
#ifndef QK_PRIMES32_H
#define QK_PRIMES32_H

#include "../runtime/qk_types.h"

QK_BEGIN_DECLS

/* Primes in the table; the zero words after them are no entries. */
#define QK_PRIMES32_NB 10001
#define QK_PRIMES32_PAD 7

/* The 10,001 largest primes below 2^31, decreasing and consecutive:
 * every prime fits 31 bits, so a sum of two residues fits 32 bits and a
 * product 64. */
extern const u32 tab_primes32[QK_PRIMES32_NB + QK_PRIMES32_PAD];

QK_END_DECLS

#endif

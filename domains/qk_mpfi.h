/* The interval operations that the kernel defines itself under MPFI's
 * names: the MPFI release the kernel builds on (1.5.3) has neither. */
#ifndef QK_MPFI_H
#define QK_MPFI_H

#include <stdio.h>

#include <mpfi.h>

#include "../runtime/qk_types.h"

QK_BEGIN_DECLS

/* MPFR's default precision := p bits; intervals take it at their init. */
void mpfi_set_default_prec(u32 p);
/* r := an enclosure of a^n: the ends raised separately and rounded
 * outward when a >= 0 or n is odd; the images of the ends exchanged when
 * a <= 0 and n is even; [0, max(|left|, |right|)^n] when a holds 0 inside
 * and n is even. a^0 is [1, 1]. r may be a. */
void mpfi_pow_ui(mpfi_ptr r, mpfi_srcptr a, unsigned long n);

QK_END_DECLS

#endif

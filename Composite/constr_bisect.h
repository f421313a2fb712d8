/* Separating the root of P isolated by I from the root of Sd isolated by
 * J: clipping J to I, then shrinking I by exact signs at J's ends and by
 * bisection. */
#ifndef QK_CONSTR_BISECT_H
#define QK_CONSTR_BISECT_H

#include "../polynomials/rn_bz.h"
#include "root_pol.h"

extern "C" {

/* Clips J to I; 1 when the root of Sd isolated by J lies in I. */
i32 iso_cut(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
/* Shrinks I until it no longer holds the root of Sd isolated by J, J in
 * I. */
void iso_dscriminate(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
/* Bisects I until the root of P and the root of Sd (signs sl and sr on
 * its two sides) are apart. */
void iso_bi_rafine(rn_bz *I, const dup_bz *Pd, const dup_bz *Sd, i32 sl, i32 sr);
/* Earlier variants, not called. */
i32 iso_cut_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
void iso_dscriminate_ori(const dup_bz *Pd, rn_bz *I, const dup_bz *Sd, rn_bz *J);
}

/* iso_dscriminate and iso_bi_rafine with P read through V. */
void iso_dscriminate_by(const qk_root_pol *V, rn_bz *I, const dup_bz *Sd, rn_bz *J);
void iso_bi_rafine_by(rn_bz *I, const qk_root_pol *V, const dup_bz *Sd, i32 sl, i32 sr);

#endif

/* The zero-dimensional solver's state record laid over the host's
 * prediction globals and default RUR lists (C++ only). */
#ifndef QK_ZD_HOST_H
#define QK_ZD_HOST_H

#include "../zerodim/zd_state.h"

/* s := the host's prediction fields, separating vector, prime count and
 * RUR lists; the error text "OK". */
void qk_zd_from_host(qk_zd_state *s);
/* The host globals := the fields of s; its error text, when not "OK",
 * into qk_error. */
void qk_zd_to_host(const qk_zd_state *s);

#endif

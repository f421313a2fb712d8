/* The coefficient domains the generic families are instantiated over:
 * a family header includes this one header, and its instance list names
 * the domains it takes. */
#ifndef QK_DOMAIN_LIST_H
#define QK_DOMAIN_LIST_H

#include "br.h"
#include "bz.h"
#include "ibfr.h"
#include "lzp.h"
#include "mlzp.h"
#include "qk_domain.h"

#endif

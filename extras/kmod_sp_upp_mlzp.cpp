/* Sparse univariate polynomials sup_mlzp over multi-modular residues. */
#include "../polynomials/qk_sp_impl.h"
#include "sp_upp_mlzp.h"

/* Residues have no sign: the printer asks the domain, which reports the
 * test as not defined and answers 0, so no "+" is written. */
struct qk_sp_plus_mlzp {
  template <class D>
  static int test(typename D::ref c) {
    return mlzp_isPos(c);
  }
};

QK_SP_DEFINE(upp, mlzp, qk_sp_plus_mlzp)

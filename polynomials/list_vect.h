/* Lists of dense vectors: rational solutions, isolating boxes and
 * constraint values. Vectors have no reader without a dimension, so
 * these lists read only as "[]". */
#ifndef LIST_VECT_H
#define LIST_VECT_H

#include "../algebra/qk_vect.h"
#include "qk_list.h"

QK_LIST_REGULAR_ELT(vect_br)
QK_LIST_REGULAR_ELT(vect_ibfr)
template <>
struct qk_list_cmp_is_order<qk_elt_vect_ibfr> {
  static const bool value = false;
};
QK_LIST_DECLARE(vect_br, vect_br)
QK_LIST_DECLARE(vect_ibfr, vect_ibfr)

#endif

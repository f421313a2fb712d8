/* Lists of dense vectors: rational solutions, isolating boxes and
 * constraint values. Vectors have no reader without a dimension, so
 * these lists read only as "[]". */
#ifndef LIST_VECT_H
#define LIST_VECT_H

#include "../algebra/qk_vect.h"
#include "qk_list.h"

#define QK_LIST_VECT_DECLARE(W) \
  QK_LIST_REGULAR_ELT(vect_##W) \
  QK_LIST_DECLARE(vect_##W, vect_##W)

/* The instances, each one translation unit kmod_list_vect_W.cpp. */
#define QK_LIST_VECT_INSTANCES(X) X(br) X(ibfr)

QK_LIST_VECT_INSTANCES(QK_LIST_VECT_DECLARE)

/* Boxes compare entry by entry, and overlap is not transitive. */
template <>
struct qk_list_cmp_is_order<qk_elt_vect_ibfr> {
  static const bool value = false;
};

#endif

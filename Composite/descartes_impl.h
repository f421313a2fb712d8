/* The Descartes bisection family: the template behind the exact and the
 * interval walk. Included only by kmod_descartes_W.cpp. */
#ifndef QK_DESCARTES_IMPL_H
#define QK_DESCARTES_IMPL_H

#include "descartes.h"

template <class D>
struct qk_descartes {
  typedef typename D::T T;
  typedef qk_dup<T> Pol;
  typedef qk_rn<T> R;
  typedef qk_list<R> L;

  static void walk(R *, list_rn_bz *, list_rn_bz *, i32) {}
  static u32 nettoyage_pol(Pol *) { return 0; }
  static u32 nettoyage_rn(R *) { return 0; }
  static void addSuccessors_toResult(list_rn_bz *, R *, list_rn_bz *, i32) {}
  static void jump_naif(Pol *, bz_t *, const R *, i64) {}
  static void initializeTodoRel(R *, L *, R *) {}
  static void getCurrentRel(R *, L *, R *) {}
  static i64 DescartesSign_opt_a2(R *, i32) { return 0; }
  static i64 optimizeUsp_3(R *, list_rn_bz *, i64, i32 *) { return 0; }
  static void addSuccessorsConstBack(L *, R *, list_rn_bz *, i32) {}
  static void initializeTodoClassic(R *, L *, R *) {}
  static void getCurrentClassic(R *, L *, R *) {}
  static void addSuccessorsClassicBack(L *, R *, list_rn_bz *, i32) {}
  static void addSuccessorsClassicLarg(L *, R *, list_rn_bz *, i32) {}
  static void initializeTodoCasteljau(R *, L *, R *) {}
  static void getCurrentCasteljau(R *, L *, R *) {}
  static void casteljau(R *) {}
  static void addSuccessorsCasteljau(L *, R *, list_rn_bz *, i32) {}
  static void initializeTodoConst(R *, L *, R *) {}
  static void getCurrentConst(R *, L *, R *) {}
  static void addSuccessorsConstBack_R(L *, R *, list_rn_bz *, i32) {}
  static void addSuccessorsConstLarg(L *, R *, list_rn_bz *, i32) {}
};

#define QK_DESCARTES_X_DEF(W, R, name, member, params, args) \
  R name params { return qk_descartes<qk_dom_##W>::member args; }

/* In kmod_descartes_W.cpp: the fixed names and the slots, each slot
 * holding the Rel strategy. */
#define QK_DESCARTES_DEFINE(W)                                                     \
  extern "C" {                                                                     \
  QK_DESCARTES_OPS(QK_DESCARTES_X_DEF, W)                                          \
  initializeTodo_##W##_fn initializeTodo_##W = initializeTodo_##W##Rel;            \
  getCurrent_##W##_fn getCurrent_##W = getCurrent_##W##Rel;                        \
  DescartesSign_##W##_fn DescartesSign_##W = DescartesSign_##W##_opt_a2;          \
  optimizeUsp_##W##_fn optimizeUsp_##W = optimizeUsp_##W##_3;                      \
  addSuccessors_##W##_fn addSuccessors_##W = addSuccessors_##W##ConstBack;         \
  }

#endif

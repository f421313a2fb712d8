/* Descartes' rule of signs with bisection on ]0,1]: the exact walk over
 * dup_bz / rn_bz and the interval walk over dup_ibfr / rn_ibfr, written
 * once (descartes_impl.h) and instantiated in kmod_descartes_bz.cpp and
 * kmod_descartes_ibfr.cpp.
 *
 * The walk moves one current polynomial from interval to interval; the
 * records on the stack hold c/2^k .. (c+1)/2^k and the end signs only.
 * Results and error intervals are rn_bz records with an empty polynomial,
 * side 0, appended to lists the caller owns. */
#ifndef QK_DESCARTES_H
#define QK_DESCARTES_H

#include "../polynomials/rn_bz.h"
#include "../polynomials/rn_ibfr.h"
#include "../runtime/qktuning.h"

/* The fixed names of one instance W (bz or ibfr), in the family's order:
 * X(W, result, name, member, parameters, arguments). */
#define QK_DESCARTES_OPS(X, W)                                                                  \
  X(W, void, genericDescartes_01_##W, walk,                                                     \
    (rn_##W * root, list_rn_bz * results, list_rn_bz * errors, i32 maxroots),                   \
    (root, results, errors, maxroots))                                                          \
  X(W, u32, nettoyage_pol_##W, nettoyage_pol, (dup_##W * P), (P))                               \
  X(W, u32, nettoyage_rn_##W, nettoyage_rn, (rn_##W * r), (r))                                  \
  X(W, void, addSuccessors_toResult_##W, addSuccessors_toResult,                                \
    (list_rn_bz * results, rn_##W * r, list_rn_bz * results2, i32 s_mid),                       \
    (results, r, results2, s_mid))                                                              \
  X(W, void, jump_naif_##W, jump_naif, (dup_##W * P, bz_t * t, const rn_##W *target, i64 dk),   \
    (P, t, target, dk))                                                                         \
  X(W, void, initializeTodo_##W##Rel, initializeTodoRel,                                        \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, getCurrent_##W##Rel, getCurrentRel,                                                \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, i64, DescartesSign_##W##_opt_a2, DescartesSign_opt_a2, (rn_##W * current, i32 unused),   \
    (current, unused))                                                                          \
  X(W, i64, optimizeUsp_##W##_3, optimizeUsp_3,                                                 \
    (rn_##W * current, list_rn_bz * results, i64 V, i32 * s_mid), (current, results, V, s_mid)) \
  X(W, void, addSuccessors_##W##ConstBack, addSuccessorsConstBack,                              \
    (list_rn_##W * stack, rn_##W * current, list_rn_bz * results, i32 s_mid),                   \
    (stack, current, results, s_mid))                                                           \
  X(W, void, initializeTodo_##W##Classic, initializeTodoClassic,                                \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, getCurrent_##W##Classic, getCurrentClassic,                                        \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, addSuccessors_##W##ClassicBack, addSuccessorsClassicBack,                          \
    (list_rn_##W * stack, rn_##W * current, list_rn_bz * results, i32 s_mid),                   \
    (stack, current, results, s_mid))                                                           \
  X(W, void, addSuccessors_##W##ClassicLarg, addSuccessorsClassicLarg,                          \
    (list_rn_##W * stack, rn_##W * current, list_rn_bz * results, i32 s_mid),                   \
    (stack, current, results, s_mid))                                                           \
  X(W, void, initializeTodo_##W##Castejau, initializeTodoCasteljau,                             \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, getCurrent_##W##Casteljau, getCurrentCasteljau,                                    \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, casteljau_##W, casteljau, (rn_##W * r), (r))                                       \
  X(W, void, addSuccessors_##W##Casteljau, addSuccessorsCasteljau,                              \
    (list_rn_##W * stack, rn_##W * current, list_rn_bz * results, i32 s_mid),                   \
    (stack, current, results, s_mid))                                                           \
  X(W, void, initializeTodo_##W##Const, initializeTodoConst,                                    \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, getCurrent_##W##Const, getCurrentConst,                                            \
    (rn_##W * current, list_rn_##W * stack, rn_##W * root), (current, stack, root))             \
  X(W, void, addSuccessors_##W##ConstBack_R, addSuccessorsConstBack_R,                          \
    (list_rn_##W * stack, rn_##W * current, list_rn_bz * results, i32 s_mid),                   \
    (stack, current, results, s_mid))                                                           \
  X(W, void, addSuccessors_##W##ConstLarg, addSuccessorsConstLarg,                              \
    (list_rn_##W * stack, rn_##W * current, list_rn_bz * results, i32 s_mid),                   \
    (stack, current, results, s_mid))

#define QK_DESCARTES_X_DECL(W, R, name, member, params, args) R name params;

/* The strategy slots of instance W: one value each, set statically. */
#define QK_DESCARTES_SLOTS_DECL(W)                                                    \
  typedef void (*initializeTodo_##W##_fn)(rn_##W *, list_rn_##W *, rn_##W *);         \
  typedef void (*getCurrent_##W##_fn)(rn_##W *, list_rn_##W *, rn_##W *);             \
  typedef i64 (*DescartesSign_##W##_fn)(rn_##W *, i32);                               \
  typedef i64 (*optimizeUsp_##W##_fn)(rn_##W *, list_rn_bz *, i64, i32 *);            \
  typedef void (*addSuccessors_##W##_fn)(list_rn_##W *, rn_##W *, list_rn_bz *, i32); \
  extern initializeTodo_##W##_fn initializeTodo_##W;                                  \
  extern getCurrent_##W##_fn getCurrent_##W;                                          \
  extern DescartesSign_##W##_fn DescartesSign_##W;                                    \
  extern optimizeUsp_##W##_fn optimizeUsp_##W;                                        \
  extern addSuccessors_##W##_fn addSuccessors_##W;

extern "C" {
QK_DESCARTES_OPS(QK_DESCARTES_X_DECL, bz)
QK_DESCARTES_OPS(QK_DESCARTES_X_DECL, ibfr)
QK_DESCARTES_SLOTS_DECL(bz)
QK_DESCARTES_SLOTS_DECL(ibfr)

/* Interval instance: appends the current interval as an error record. */
void addToError(list_rn_bz *errors, const rn_ibfr *r);
}

/* Exact instance: moves current's polynomial, P(x) on current's interval,
 * onto target's interval and gives current target's ends, signs and side.
 * Leaves its temporaries on the default heap. */
void descartes_bz_move_to(rn_bz *current, const rn_bz *target);

#endif

/* Incremental Gaussian reducers gred_W: M X = B solved in place on the
 * caller's matrices, all at once or one column of M at a time.
 *
 * After elimination, pivot i stands at M[i][i]; below the diagonal M[j][i]
 * keeps the value row j had in column i when pivot i eliminated it, so a
 * column added later is reduced by replaying the steps on it alone.
 *
 * The fixed names gred_W_<op> come from QK_GRED_OPS, declared below for
 * every instance of QK_GRED_INSTANCES (the residues lzp, mlzp) and in
 * extras/gred_extras.h for bz and ibfr, defined with QK_GRED_DEFINE(W) in
 * kmod_gred_W.cpp (see gred_impl.h).
 *
 * Misuse (a matrix already full, a reducer not ready, a system that is
 * not solvable) prints the fatal message and fails the running command.
 * gred_mlzp: a pivot nonzero modulo some primes but zero modulo prime i
 * cannot be inverted there; the reducer sets _mlzpbad[i] and goes on, the
 * results modulo that prime are void and the caller changes primes. */
#ifndef QK_GRED_H
#define QK_GRED_H

#include "../algebra/qk_mat.h"

template <class D>
struct qk_gred {
  u32 nbElemM;   /* columns of M in use */
  u32 rank;      /* pivots found; pivot i at row i, column i */
  u32 nbElemB;   /* columns of B in use */
  qk_mat<D> *M;  /* the caller's, reduced in place */
  qk_mat<D> *B;  /* the caller's, same rows as M */
  u32 *perm;     /* perm[i]: index in a handed-in column of the entry held in row i */
  u32 readyToGo; /* 1 once a full reduction has run */
};

QK_BEGIN_DECLS
/* Prints "Fatal Error (QK) : <text>" and fails the running command with
 * QK_FAIL_FATAL; outside a command run there is nothing to go back to. */
void qk_zd_fatal(const char *format, ...) QK_PRINTF(1, 2) QK_NORETURN;
/* r := a^-1 residue by residue; a zero residue modulo prime i gives 0 and
 * sets _mlzpbad[i]. r may be a. */
void mlzp_inv_flagbad(mlzp *r, const mlzp *a);
QK_END_DECLS

/* The 30 operations of every instance, in the family's order:
 * X(W, result, name, parameters, arguments). */
#define QK_GRED_OPS(X, W)                                                          \
  X(W, void, infos, (gred_##W * g), (g))                                           \
  X(W, void, init, (gred_##W * g), (g))                                            \
  X(W, void, init_dmb, (gred_##W * g, mat_##W * M, mat_##W * B), (g, M, B))         \
  X(W, void, set_dM, (gred_##W * g, mat_##W * M), (g, M))                          \
  X(W, void, set_dB, (gred_##W * g, mat_##W * B), (g, B))                          \
  X(W, void, set_NbElemM, (gred_##W * g, u32 k), (g, k))                           \
  X(W, void, set_NbElemB, (gred_##W * g, u32 k), (g, k))                           \
  X(W, void, getM, (mat_##W * dst, const gred_##W *g), (dst, g))                   \
  X(W, void, getB, (mat_##W * dst, const gred_##W *g), (dst, g))                   \
  X(W, u32, allNullB, (const gred_##W *g), (g))                                    \
  X(W, u32, isSolvable, (const gred_##W *g), (g))                                  \
  X(W, u32, isFullM, (const gred_##W *g), (g))                                     \
  X(W, u32, isFullB, (const gred_##W *g), (g))                                     \
  X(W, u32, hasFullRank, (const gred_##W *g), (g))                                 \
  X(W, u32, isReadyToGo, (const gred_##W *g), (g))                                 \
  X(W, u32, actualRank, (const gred_##W *g), (g))                                  \
  X(W, u32, nbElemM, (const gred_##W *g), (g))                                     \
  X(W, u32, nbElemB, (const gred_##W *g), (g))                                     \
  X(W, u32, nonNullPivot, (gred_##W * g, u32 k), (g, k))                           \
  X(W, u32, dgaussElim, (gred_##W * g), (g))                                       \
  X(W, void, recoverGaussElimB, (gred_##W * g), (g))                               \
  X(W, void, recoverGaussElimB2, (gred_##W * g), (g))                              \
  X(W, u32, recoverGaussElimM, (gred_##W * g), (g))                                \
  X(W, void, fullReduction, (gred_##W * g), (g))                                   \
  X(W, void, setLastColM, (gred_##W * g, const vect_##W *v), (g, v))               \
  X(W, u32, addColToM, (gred_##W * g, const vect_##W *v), (g, v))                  \
  X(W, void, setLastColB, (gred_##W * g, const vect_##W *v), (g, v))               \
  X(W, void, addColToB, (gred_##W * g, const vect_##W *v), (g, v))                 \
  X(W, void, putLastColMToB, (gred_##W * g), (g))                                  \
  X(W, void, triangSolve, (mat_##W * X, gred_##W * g), (X, g))

#define QK_GRED_X_DECL(W, R, name, params, args) R gred_##W##_##name params;

#define QK_GRED_DECLARE(W)              \
  typedef qk_gred<qk_dom_##W> gred_##W; \
  extern "C" {                          \
  QK_GRED_OPS(QK_GRED_X_DECL, W)        \
  }

/* The instances, each one translation unit kmod_gred_W.cpp (bz and ibfr
 * in extras/). */
#define QK_GRED_INSTANCES(X) X(lzp) X(mlzp)

QK_GRED_INSTANCES(QK_GRED_DECLARE)

#endif

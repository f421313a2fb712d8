/* The quotient algebra of a zero-dimensional ideal, written once over a
 * domain policy D: from a reduced Groebner basis G (list of smp, sorted by
 * increasing leading monomial) the monomial basis, the border, the
 * multiplication table and the border normal forms; then the traces, the
 * Hermite matrix and the matrices of a variable and of a linear form.
 *
 * Indices: 0..D-1 basis monomials (discovery order), D..D+N_G-1 the
 * leading monomials of G in list order, up to D+nb_border-1 the other
 * border monomials, then the table monomials of the traces. Coordinate
 * vectors are indexed by basis index.
 *
 * The fixed names (st_pp_W_*, st_W_*, ...) come from QK_ST_OPS, declared
 * here for every instance of QK_ST_INSTANCES and defined in
 * kmod_st_W.cpp. */
#ifndef QK_ST_H
#define QK_ST_H

#include "../algebra/qk_mat.h"
#include "staircase.h"

template <class D>
struct qk_st {
  i32 status;      /* 1 zero-dimensional, -1 not, 0 no complex solution */
  i32 linked;      /* basis, border and mult_table built */
  i32 border_done; /* every border normal form computed */
  u32 dim;
  u32 nb_border; /* border monomials, leading ones included */
  list_t_pp basis;
  list_t_pp border;
  qk_list<qk_list<qk_mon<D, qk_mon_fam_pp>>> groebner; /* shared with the caller */
  qk_vect<D> *nf;       /* one numerator vector per index */
  qk_vect<D> nf_dens;   /* their positive denominators (domains with a gcd) */
  u32 *mult_table;      /* [k*D + j] = index of x_k * w_j */
  qk_vect<D> traces;    /* numerators of Tr(w_i) */
  typename D::T traces_den;
  i32 *computed; /* one flag per index of nf */
  i32 traces_done;
};

#define QK_ST_R(W) st_##W
#define QK_ST_T(W) qk_dom_##W::T

/* X(W, result, name, member, parameters, arguments) */
#define QK_ST_OPS(X, W)                                                                            \
  X(W, void, st_pp_##W##_init_gr, init_gr, (QK_ST_R(W) * st, list_smp_##W * G), (st, G))          \
  X(W, QK_ST_R(W) *, st_pp_##W##_linkborder, linkborder, (QK_ST_R(W) * st, list_smp_##W * G),      \
    (st, G))                                                                                       \
  X(W, u32, st_pp_##W##_prepare_border, prepare_border, (QK_ST_R(W) * st), (st))                   \
  X(W, void, st_pp_##W##_computeborder, computeborder, (QK_ST_R(W) * st), (st))                    \
  X(W, QK_ST_R(W) *, st_pp_##W##_compute_preparedborder, compute_preparedborder,                   \
    (QK_ST_R(W) * st), (st))                                                                       \
  X(W, void, st_pp_##W##_computeborder_2, computeborder_2, (QK_ST_R(W) * st, i32 * wanted),        \
    (st, wanted))                                                                                  \
  X(W, QK_ST_R(W) *, st_##W##_init, init, (QK_ST_R(W) * st), (st))                                 \
  X(W, QK_ST_R(W) *, st_##W##_copy2, copy2, (QK_ST_R(W) * dst, QK_ST_R(W) * src), (dst, src))      \
  X(W, void, st_pp_##W##_fast_nf, fast_nf, (QK_ST_R(W) * st, t_pp * t, u32 limit), (st, t, limit)) \
  X(W, t_pp *, pp_##W##_search, search, (u64 index, QK_ST_R(W) * st), (index, st))                 \
  X(W, void, _smp_##W##_to_vect_##W, smp_tail_to_vect,                                             \
    (vect_##W * v, smp_##W * g, list_t_pp * basis, i32 keep), (v, g, basis, keep))                 \
  X(W, void, smp_##W##_to_vect_##W, smp_to_vect,                                                   \
    (vect_##W * v, smp_##W * g, list_t_pp * basis, i32 keep), (v, g, basis, keep))                 \
  X(W, void, st_pp_##W##_compute_traces, compute_traces, (QK_ST_R(W) * st), (st))                  \
  X(W, void, st_pp_##W##_compute_traces_ori, compute_traces_ori, (QK_ST_R(W) * st), (st))          \
  X(W, void, st_pp_##W##_compute_hermite, compute_hermite,                                         \
    (QK_ST_T(W) * d, mat_##W * H, QK_ST_R(W) * st), (d, H, st))                                    \
  X(W, void, st_pp_##W##_compute_hermite_ori, compute_hermite_ori,                                 \
    (QK_ST_T(W) * d, mat_##W * H, QK_ST_R(W) * st), (d, H, st))                                    \
  X(W, void, st_pp_##W##_compute_mxi, compute_mxi,                                                 \
    (mat_##W * M, QK_ST_T(W) * d, QK_ST_R(W) * st, u32 k), (M, d, st, k))                          \
  X(W, void, st_pp_##W##_compute_mv, compute_mv,                                                   \
    (mat_##W * M, QK_ST_T(W) * d, QK_ST_R(W) * st, vect_##W * v), (M, d, st, v))                   \
  X(W, u32, st_pp_##W##_compute_mxi_wob, compute_mxi_wob,                                          \
    (mat_##W * M, QK_ST_T(W) * d, QK_ST_R(W) * st, u32 k), (M, d, st, k))                          \
  X(W, void, st_pp_##W##_compute_elem, compute_elem, (QK_ST_R(W) * st, u32 i), (st, i))            \
  X(W, u32, st_pp_##W##_computexiborder, computexiborder, (QK_ST_R(W) * st), (st))                 \
  X(W, void, st_pp_##W##_denomsxi, denomsxi, (QK_ST_T(W) * d, QK_ST_R(W) * st, u32 k), (d, st, k)) \
  X(W, void, vect_##W##_reduct, reduct, (QK_ST_T(W) * d, vect_##W * v), (d, v))

#define QK_ST_X_DECL(W, R, name, member, params, args) R name params;

#define QK_ST_DECLARE(W)              \
  typedef qk_st<qk_dom_##W> st_##W; \
  extern "C" {                      \
  QK_ST_OPS(QK_ST_X_DECL, W)        \
  }

/* The instances, each one translation unit kmod_st_W.cpp. */
#define QK_ST_INSTANCES(X) X(bz) X(lzp) X(mlzp)

QK_ST_INSTANCES(QK_ST_DECLARE)

#endif

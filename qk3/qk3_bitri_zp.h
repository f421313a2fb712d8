/* Arithmetic modulo a lexicographic triangular set {U(Y), B(X, Y)} modulo
 * p, and the RUR of such a component from traces. */
#ifndef QK3_BITRI_ZP_H
#define QK3_BITRI_ZP_H

#include "qk3_bip_zp.h"

QK_BEGIN_DECLS

/* ------------------------------------------- reduction, multiplication */
void reduce_y_y(qk3_up_zp *v, const qk3_up_zp *U);
void reduce_y_simple(qk3_bip_zp *A, const qk3_up_zp *U);
/* table: entry k holds the reduced Y^k in its row 0; n: its first power */
void reduce_x(qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_bip_zp *table, i32 n, qk3_session *s);
void reduce_x_simple(qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_up_zp *U, const qk3_bip_zp *table,
                     qk3_session *s);
void qk3_up_zp_daddmul_table(qk3_up_zp *t, const qk3_up_zp *a, const qk3_up_zp *b, const qk3_bip_zp *table, i32 n,
                             qk3_session *s);
u32 qk3_bip_zp_get_bicoeff(const qk3_bip_zp *A, i32 i, i32 j);
void shift_y_only(qk3_up_zp *r, const qk3_up_zp *a);
void shift_x_2(qk3_bip_zp *R, const qk3_bip_zp *A);
void shift_y_2(qk3_bip_zp *R, const qk3_bip_zp *A);
void dshift_x_reduce(qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_up_zp *U, const qk3_bip_zp *t, qk3_session *s);
void dshift_y_reduce(qk3_bip_zp *A, const qk3_up_zp *U, qk3_session *s);
qk3_bip_zp *shift_x(const qk3_bip_zp *A, qk3_session *s);
qk3_bip_zp *shift_y(const qk3_bip_zp *A, qk3_session *s);
qk3_bip_zp *shift_x_reduce(const qk3_bip_zp *A, const qk3_bip_zp *B, const qk3_up_zp *U, const qk3_bip_zp *table,
                           qk3_session *s);
qk3_bip_zp *shift_y_reduce(const qk3_bip_zp *A, const qk3_up_zp *U, qk3_session *s);

/* --------------------------------------------------------- substitution */
void qk3_up_zp_dsubs_var_by_pol_modp(qk3_up_zp *a, const qk3_up_zp *b, const qk3_up_zp *U, qk3_session *s);
void qk3_up_zp_dsubs_var2_by_pol_modp(qk3_bip_zp *A, const qk3_up_zp *b, const qk3_up_zp *U, qk3_session *s);
void qk3_bip_zp_dsubs_mainvar_by_pol_modp(qk3_bip_zp *A, const qk3_up_zp *a, const qk3_up_zp *U, qk3_session *s);

i32 maxdegy(const qk3_bip_zp *A);
void qk3_up_zp_out2(const qk3_up_zp *a, const char *y);
void qk3_bip_zp_out2(const qk3_bip_zp *A, const char *x, const char *y);

/* ------------------------------------------------- RUR of a component */
/* Trace table: 2 dx rows of 2 dy residues; [i][j] = Tr(X^i Y^j). */
typedef u32 **qk3_trace_table;
/* Candidate record: Tr(t^k), Tr(X t^k), Tr(Y t^k) for k = 0..D. */
typedef u32 **qk3_rur_candidate;

i32 qk3_bitri_2_zp_rurlex(qk3_bip_zp *B, qk3_up_zp *U, qk3_session *s);
i32 qk3_bitri_2_zp_rurlex_force_sep(qk3_bip_zp *B, qk3_up_zp *U, u32 sepx, u32 sepy, qk3_session *s);
qk3_trace_table compute_traces_direct_zp(i32 dx, i32 dy, const qk3_up_zp *U, const qk3_bip_zp *B, qk3_session *s);
u32 subs_traces(const qk3_bip_zp *P, qk3_trace_table table);
qk3_rur_candidate compute_traces_rur_zp(u32 a, u32 b, i32 ignored, qk3_trace_table table, const qk3_bip_zp *B,
                                        const qk3_up_zp *U, const zp_session *zp, qk3_session *s);
void newton_2_coeffs_zp(u32 *c, const u32 *sums, i32 D, const zp_session *zp);
void traces_2_pol_zp(qk3_up_zp *out, const u32 *sums, const qk3_up_zp *f);
qk3_rur_candidate traces_rur_candidate(qk3_up_zp *chi, qk3_up_zp *f, u32 a, u32 b, i32 D, qk3_trace_table table,
                                       const qk3_bip_zp *B, const qk3_up_zp *U, qk3_session *s);
void make_coords_rur_zp(qk3_up_zp *U, qk3_bip_zp *B, const qk3_up_zp *chi, const qk3_up_zp *f,
                        qk3_rur_candidate cand, u32 sepx, u32 sepy, i32 n, i32 D, qk3_session *s);
void qk3_up_zp_daddmul_groundfield(qk3_up_zp *r, const qk3_up_zp *a, u32 c);
void qk3_up_zp_mul_groundfield(qk3_up_zp *r, const qk3_up_zp *a, u32 c);
void qk3_bip_zp_daddmul_groundfield(qk3_bip_zp *R, const qk3_bip_zp *A, u32 c);
/* Reduced X^i Y^j at [i][j], i <= 2 dx - 2, j <= 2 dy - 2. */
qk3_bip_zp **compute_table_zp(const qk3_up_zp *U, const qk3_bip_zp *B, qk3_session *s);
qk3_trace_table compute_traces_zp(i32 dx, i32 dy, qk3_bip_zp **table, const zp_session *zp, qk3_session *s);
qk3_bip_zp *reduce_pol_table_zp(const qk3_bip_zp *P, qk3_bip_zp **table, i32 a, i32 b, qk3_session *s);
/* Adds c_ij table[i][j] into P for its monomials with i >= a or j >= b,
 * which stay in P. */
void reduce_pol_table_zp_bug(qk3_bip_zp *P, qk3_bip_zp **table, i32 a, i32 b);

/* ------------------------------------- regular triangular decomposition */
/* The separating form t = sepx X + sepy Y chosen for a component. */
typedef struct {
  u32 sepx;
  u32 sepy;
} qk3_sep_form;

/* Component lists: univs[i], bivs[i] form component i. The caller gives
 * room for every component of the run: each holds at least one root of a
 * distinct part of the resultant, so deg_X Q maxdegy(P) + deg_X P
 * maxdegy(Q) slots always suffice. */
i32 qk3_bitri_zp_regular_decompose_sys(qk3_up_zp **univs, qk3_bip_zp **bivs, const qk3_bip_zp *sys, i32 with_rur,
                                       const qk3_bip_zp *split, i32 n_split, const qk3_bip_zp *null, i32 n_null,
                                       const qk3_bip_zp *nonnull, i32 n_nonnull, qk3_sep_form *seps, i32 force_sep,
                                       i32 keep_raw, qk3_session *s);
i32 qk3_bitri_zp_regular_decompose_subres(qk3_up_zp **univs, qk3_bip_zp **bivs, const qk3_up_zp *R,
                                          qk3_bip_zp **subres, i32 n_subres, i32 n_split, i32 keep_raw,
                                          qk3_session *s);
i32 qk3_bitri_zp_main_component(qk3_up_zp *u, qk3_bip_zp *b, qk3_up_zp *F, const qk3_bip_zp *S, i32 flag,
                                qk3_session *s);
i32 qk3_up_zp_isdiv_lc(const qk3_bip_zp *S, const qk3_up_zp *F, qk3_session *s);
void qk3_bitri_zp_regular_tri_2_lex(qk3_up_zp *U, qk3_bip_zp *B, qk3_session *s);
qk3_up_zp *qk3_up_zp_compact_realloc(const qk3_up_zp *U, i32 n, qk3_session *s);
qk3_bip_zp *qk3_bip_zp_compact_realloc(const qk3_bip_zp *B, i32 rows, i32 n, qk3_session *s);
i32 qk3_lex_zp_to_rurs_by_mult(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_sep_form *seps,
                               i32 force_sep, qk3_session *s);
i32 decompose_list_zp_rurs_coords(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, qk3_session *s);
void qk3_bitri_zp_split_bip_rur(qk3_up_zp *G, qk3_up_zp *H, const qk3_up_zp *U, const qk3_up_zp *x,
                                const qk3_up_zp *y, const qk3_bip_zp *C, i32 kind, qk3_session *s);
i32 decompose_list_zp_rurs_bip(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_bip_zp *C, i32 k,
                               qk3_session *s);
i32 restrict_list_zp_rurs_bip(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, const qk3_bip_zp *C, i32 vanish,
                              qk3_session *s);
void qk3_bitri_zp_reduce_rurlex(qk3_up_zp *U, qk3_bip_zp *B, qk3_session *s);
void qk3_bitri_zp_recover_rur(qk3_up_zp *U, qk3_bip_zp *B, qk3_session *s);

QK_END_DECLS

#endif

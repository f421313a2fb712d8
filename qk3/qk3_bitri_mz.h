/* Multi-modular solving of a bivariate system {P = 0, Q = 0} over the
 * rationals: one regular triangular decomposition with RURs per prime,
 * one prime per worker thread, every run serialised into a flat table of
 * residues and lifted word by word until stable. */
#ifndef QK3_BITRI_MZ_H
#define QK3_BITRI_MZ_H

#include "qk3_bip_mz.h"
#include "qk3_bitri_zp.h"

QK_BEGIN_DECLS

/* What one modular run hands back. The table and the headers live in the
 * run's heap, sized from its output; they are read after the run ends and
 * before the next round reuses the heap. Header c: word 0 = 0, 1 = deg U,
 * 2 = deg_X B, 3 + r = the degree of row r (-1 for a zero row). */
typedef struct {
  u32 *serial_table;
  i32 nb_zp;    /* words written */
  i32 **headers;
  i32 nb_tri;   /* components */
  i32 failure;  /* 0, or the run code of a failure inside the run */
  i32 raise;    /* with failure: the call that raised it and its argument */
  i32 raise_arg;
} qk3_res_zpmt;

/* The arguments of one run, read by the thread's start routine. */
typedef struct {
  qk3_res_zpmt *res;
  const qk3_bip_mz *P;
  const qk3_bip_mz *Q;
  zp_session zp;
  i32 with_rur;
  const qk3_bip_mz *split;
  i32 n_split;
  const qk3_bip_mz *null;
  i32 n_null;
  const qk3_bip_mz *nonnull;
  i32 n_nonnull;
  qk3_sep_form *seps;
  i32 force_sep;
  i32 keep_raw;
  qk3_session session;
  mpfr_prec_t prec; /* MPFR's default precision is per thread */
} qk3_zpmt_block;

/* The bound on the degree of the resultant in Y plus one, from the
 * degrees of P and Q: a bound on the number of components (distinct
 * common zeros) and on the dimension of each. */
i64 qk3_bitri_dec_mz_bound(const qk3_bip_mz *P, const qk3_bip_mz *Q);
/* The largest bound the decomposition takes: its sizes (the trace table
 * of a component, 4 words a point; the serialised words, at most 12 a
 * point) then stay below 2^31. */
#define QK3_DEC_MAX_BOUND ((i64)1 << 27)
/* 0 with the error text in `text` (size n) when the bound of {P, Q}
 * passes QK3_DEC_MAX_BOUND, else 1. */
i32 qk3_bitri_dec_mz_fits(const qk3_bip_mz *P, const qk3_bip_mz *Q, char *text, u64 n);
/* Entries the caller gives dens, fs and rurs: the bound above, for a
 * system that fits. deg_X P + 1 is not enough once components split. */
i32 qk3_bitri_dec_mz_room(const qk3_bip_mz *P, const qk3_bip_mz *Q);

/* The driver. dens: room mpz entries, initialised by the caller; fs, rurs:
 * room pointers, set to records made on the caller's heap. Component i is
 * x = Nx(T)/f'(T), y = Ny(T)/f'(T) at the roots T of f = fs[i] / dens[i],
 * rows of rurs[i]: 0 L Ny, 1 L Nx, 2 [sepy, sepx], 3 [m], 4 split flags.
 * Returns the number of components, 0 when there is none. */
i32 qk3_bitri_dec_mz(__mpz_struct *dens, qk3_up_mz **fs, qk3_bip_mz **rurs, const qk3_bip_mz *P,
                     const qk3_bip_mz *Q, i32 with_rur, const qk3_bip_mz *split, i32 n_split,
                     const qk3_bip_mz *null, i32 n_null, const qk3_bip_mz *nonnull, i32 n_nonnull, i32 keep_raw,
                     qk3_session *s);

/* 1 when P and Q share a factor of positive degree over the rationals
 * (their common zeros are then not finite in number), 0 when they are
 * coprime. Exact: the content in X is an integer gcd, and Res_X(P, Q) is
 * zero exactly when its values at more points than its degree are. */
i32 qk3_bip_mz_common_factor(const qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s);
/* 1 when P and dP/dX have a common zero (x0, y0) with lc_X P (y0) = 0:
 * the decomposition files these y0 under the points at infinity. Exact;
 * 0 otherwise. P must be square-free in X (no factor free of X). */
i32 qk3_bip_mz_affine_at_lc_roots(const qk3_bip_mz *P, qk3_session *s);
/* 1 when P and Q have a common zero (x0, y0) where both leading
 * coefficients in X vanish: the decomposition files these y0 under the
 * points at infinity. Exact; 0 otherwise. P and Q must be coprime. */
i32 qk3_bip_mz_common_zero_at_lc_roots(const qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s);
/* One modular run in the heap of s; its results stay registered there. */
void qk3_sbitri_dec_zp(qk3_res_zpmt *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                       i32 with_rur, const qk3_bip_mz *split, i32 n_split, const qk3_bip_mz *null, i32 n_null,
                       const qk3_bip_mz *nonnull, i32 n_nonnull, qk3_sep_form *seps, i32 force_sep, i32 keep_raw,
                       qk3_session *s);
void *myfunction(void *block);
i32 qk3_sbitri_dec_zp_mt(qk3_res_zpmt *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                         i32 with_rur, const qk3_bip_mz *split, i32 n_split, const qk3_bip_mz *null, i32 n_null,
                         const qk3_bip_mz *nonnull, i32 n_nonnull, qk3_session *s, void *spare,
                         qk3_zpmt_block *block);

/* GMP's memory functions while workers run. */
void *my_malloc(size_t n);
void *my_realloc(void *p, size_t old_size, size_t new_size);
void my_free(void *p, size_t n);

/* ----------------------------------------------- the flat tables */
/* table and headers may be null: then only the size is returned */
i32 serialize_coeffs_list_bitri_zp(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, u32 *serial_table,
                                   i32 **headers);
i32 serialize_coeffs_bitri_zp(const qk3_up_zp *U, const qk3_bip_zp *B, i32 offset, u32 *serial_table,
                              i32 *header);
void qk3_deserialize(__mpz_struct *dens, qk3_up_mz **fs, qk3_bip_mz **rurs, const chinese_mq *mqs, i32 nb,
                     i32 count, i32 *const *headers, qk3_session *s);
i32 qk3_deserialize_triset_zp(mpz_ptr den, qk3_up_mz **f, qk3_bip_mz **rur, const chinese_mq *mqs,
                              const i32 *header, i32 offset, qk3_session *s);
i32 qk3_deserialize_up_mz(mpz_ptr r, qk3_up_mz *f, const chinese_mq *mqs, i32 d);
i32 qk3_deserialize_cof_up_mz(qk3_up_mz *row, const chinese_mq *mqs, i32 d, mpz_srcptr L);
void qk3_array_zp_dnormalize(array_zp a, i32 n, const zp_session *zp);

QK_END_DECLS

#endif

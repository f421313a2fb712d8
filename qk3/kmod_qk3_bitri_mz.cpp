/* Multi-modular driver of the bivariate solver: rounds of worker threads,
 * one prime each, flat tables of residues lifted word by word. */
#include "qk3_bitri_mz.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "../runtime/qkerror.h"
#include "../runtime/qkfail.h"
#include "../runtime/qkhost.h"
#include "../runtime/qkprime.h"
#include "qk3_up_zp_impl.h"

#define SRC "qk3_bitri_mz"

using namespace qk3_up_zp_impl;

namespace {

i32 ydeg_of(const qk3_bip_mz *P) {
  i32 d = qk3_bip_mz_maxdeg_coeffs(P);
  return max_i32(max_i32(P->ydeg, d), 0);
}

/* P modulo p with the rows and room of P. */
void reduce_mz(qk3_bip_zp *R, const qk3_bip_mz *P, const zp_session *zp, qk3_session *s) {
  qk3_bip_zp_init2(R, zp, max_i32(P->degree + 1, 1), ydeg_of(P) + 1, s);
  bip_mz_2_bip_zp(R, P, zp, s);
}

qk3_bip_zp *reduce_list(const qk3_bip_mz *L, i32 n, const zp_session *zp, qk3_session *s) {
  qk3_bip_zp *r = heap_array<qk3_bip_zp>(n, s);
  for (i32 i = 0; i < n; i++) reduce_mz(&r[i], &L[i], zp, s);
  return r;
}

i32 worker_count(void) {
  u32 n = qk3_get_nbthreads();
  if (n < 1) return 1;
  return (i32)qk3_workers_cap(n);
}

/* The run in the calling thread: a failure comes back as its code. */
void run_block(qk3_zpmt_block *b) {
  qk_thread_trap trap;
  qk_thread_trap *outer = qk_thread_trap_get(); /* the driver's, in the calling thread */
  qk3_res_zpmt *res = b->res;
  /* MPFR's default precision is per thread: the worker takes its caller's */
  mpfr_set_default_prec(b->prec);
  qk_thread_trap_set(&trap);
  int code = sigsetjmp(trap.env, 0);
  if (code == 0)
    qk3_sbitri_dec_zp(res, b->P, b->Q, &b->zp, b->with_rur, b->split, b->n_split, b->null, b->n_null, b->nonnull,
                      b->n_nonnull, b->seps, b->force_sep, b->keep_raw, &b->session);
  else {
    res->failure = code;
    res->raise = trap.raise;
    res->raise_arg = trap.arg;
  }
  qk_thread_trap_set(outer);
  /* the thread's MPFR caches were made with this phase's allocator */
  mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
}

/* Shape of a table: component count, words, and every header. */
struct shape {
  i32 nb_zp, nb_tri, nwords, cap;
  i32 *words; /* the headers one after the other, deg_X B + 4 words each;
               * cap of them, made for the first table kept */
};

i32 header_len(const i32 *h) { return h[2] + 4; }

bool same_shape(const shape *a, const qk3_res_zpmt *r) {
  if (a->nb_zp != r->nb_zp || a->nb_tri != r->nb_tri) return false;
  i32 k = 0;
  for (i32 c = 0; c < r->nb_tri; c++) {
    i32 n = header_len(r->headers[c]);
    if (k + n > a->nwords || memcmp(a->words + k, r->headers[c], (size_t)n * sizeof(i32)) != 0) return false;
    k += n;
  }
  return k == a->nwords;
}

/* The headers of r, in words sized by them (the bound on the components
 * times the longest header would grow as the square of the degree). */
void keep_shape(shape *a, const qk3_res_zpmt *r, qk3_session *s) {
  i64 need = 0;
  for (i32 c = 0; c < r->nb_tri; c++) need += header_len(r->headers[c]);
  QK3_ASSERT(SRC, need <= INT32_MAX / (i64)sizeof(i32));
  if (need > a->cap) {
    a->words = heap_array<i32>(need, s);
    a->cap = (i32)need;
  }
  a->nb_zp = r->nb_zp;
  a->nb_tri = r->nb_tri;
  i32 k = 0;
  for (i32 c = 0; c < r->nb_tri; c++) {
    i32 n = header_len(r->headers[c]);
    memcpy(a->words + k, r->headers[c], (size_t)n * sizeof(i32));
    k += n;
  }
  a->nwords = k;
}

bool same_forms(const qk3_sep_form *a, const qk3_sep_form *b, i32 n) {
  for (i32 i = 0; i < n; i++)
    if (a[i].sepx != b[i].sepx || a[i].sepy != b[i].sepy) return false;
  return true;
}

/* Absorbs the n bivariate polynomials of L into the digest *h. */
void digest_bips(u64 *h, const qk3_bip_mz *L, i32 n) {
  qk_digest_u64(h, (u64)(i64)n);
  for (i32 k = 0; k < n; k++) {
    qk_digest_u64(h, (u64)(i64)L[k].degree);
    for (i32 i = 0; i <= L[k].degree; i++) {
      const qk3_up_mz *row = &L[k].coeffs[i];
      qk_digest_u64(h, (u64)(i64)row->degree);
      for (i32 j = 0; j <= row->degree; j++) qk_digest_mpz(h, &row->coeffs[j]);
    }
  }
}

/* The lifting state, restarted when the first prime turns out unlucky. */
struct lifting {
  chinese_session *crt;
  chinese_mq *mq;
  i32 nb_res; /* words per prime; -1 before the first prime */
  i32 j;      /* first word not known to be stable */
  i32 agreed; /* primes combined */
  i32 dropped; /* primes dropped since the last one combined */
};

void lifting_start(lifting *L, qk3_session *s) {
  L->crt = heap_array<chinese_session>(1, s);
  chinese_session_init_nozp(L->crt);
  L->mq = NULL;
  L->nb_res = -1;
  L->j = 0;
  L->agreed = 0;
  L->dropped = 0;
}

void lifting_register(lifting *L, i32 h) {
  qkgc_set_object(h, &L->crt, sizeof(chinese_session), 0);
  chinese_session_set_root(L->crt, h);
  if (L->mq == NULL) return;
  qkgc_set_object(h, &L->mq, (u32)(L->nb_res * sizeof(chinese_mq)), 0);
  for (i32 i = 0; i < L->nb_res; i++) chinese_mq_set_root(&L->mq[i], h);
}

/* Adds one prime's table; returns the number of words not yet stable. */
i32 lifting_add(lifting *L, const u32 *t, const zp_session *zp, qk3_session *s) {
  chinese_session_update(L->crt, &zp->QK3_PRIME);
  chinese_mq *mq = L->mq;
  i32 n = L->nb_res, j = L->j;
  QK3_OUT_INFO(3, "(Test : %d)", j);
  i32 cont = 2 - mq_chinese_lift(&mq[j], t[j], L->crt, 1, s);
  if (cont != 0) {
    /* behind an unstable word only the residues move on */
    for (i32 i = j + 1; i < n; i++) cont += 2 - mq_chinese_lift(&mq[i], t[i], L->crt, 0, s);
  } else {
    j++;
    i32 flag = 1;
    for (i32 i = j; i < n; i++) {
      flag = mq_chinese_lift(&mq[i], t[i], L->crt, flag > 0 ? 1 : 0, s);
      cont += 2 - flag;
      if (cont == 0) j = i + 1;
    }
  }
  L->j = j;
  return cont;
}

void free_worker_heaps(i32 n) {
  for (i32 w = 0; w < n; w++)
    if (tab_heaps[w + 2]->roots != NULL) free_heap(tab_heaps[w + 2]);
}

/* The caller's rows 2 to 4 hold plain integers; f, rows 0 and 1 keep L. */
void plain_small_rows(mpz_srcptr L, qk3_bip_mz *B) {
  for (i32 r = 2; r <= B->degree && r <= 4; r++) {
    qk3_up_mz *row = &B->coeffs[r];
    for (i32 k = 0; k <= row->degree; k++) mpz_divexact(&row->coeffs[k], &row->coeffs[k], L);
  }
}

}  // namespace

/* ------------------------------------------------------------ memory */

/* GMP's functions while the workers run: the C allocator's, shared by
 * every worker; in a host's function (a hook on a worker) the host's, so
 * that what the hook makes, grows or frees of its own is the host's. */
void *my_malloc(size_t n) {
  if (qk_host_gmp_serves()) return qk_host_gmp().alloc(n);
  return malloc(n);
}
void *my_realloc(void *p, size_t old_size, size_t new_size) {
  if (qk_host_gmp_serves()) return qk_host_gmp().realloc(p, old_size, new_size);
  return realloc(p, new_size);
}
void my_free(void *p, size_t n) {
  if (qk_host_gmp_serves()) {
    qk_host_gmp().free(p, n);
    return;
  }
  free(p);
}

void qk3_array_zp_dnormalize(array_zp a, i32 n, const zp_session *zp) {
  if (n <= 0) return;
  u32 inv = _i_inv_zp(a[n - 1], zp);
  for (i32 i = 0; i < n - 1; i++) a[i] = zp_mul(a[i], inv, zp);
  a[n - 1] = 1;
}

/* ------------------------------------------------------ serialization */

i32 serialize_coeffs_bitri_zp(const qk3_up_zp *U, const qk3_bip_zp *B, i32 offset, u32 *serial_table,
                              i32 *header) {
  i32 du = U->degree, dx = B->degree;
  if (serial_table != NULL) memcpy(serial_table + offset, U->coeffs, (size_t)(du + 1) * sizeof(u32));
  QK3_OUT_INFO(3, "\n **** Degree univ : %d ", du);
  offset += du + 1;
  if (header != NULL) {
    header[0] = 0;
    header[1] = du;
    header[2] = dx;
  }
  for (i32 r = 0; r <= dx; r++) {
    const qk3_up_zp *row = &B->coeffs[r];
    QK3_OUT_INFO(3, "\n **** Coeff univ (%d): %d (%d)->", r, row->degree, offset);
    if (serial_table != NULL && row->degree >= 0)
      memcpy(serial_table + offset, row->coeffs, (size_t)(row->degree + 1) * sizeof(u32));
    offset += row->degree + 1;
    QK3_OUT_INFO(3, " (%d)\n", offset);
    if (header != NULL) header[3 + r] = row->degree;
  }
  return offset;
}

i32 serialize_coeffs_list_bitri_zp(qk3_up_zp **univs, qk3_bip_zp **bivs, i32 n, u32 *serial_table,
                                   i32 **headers) {
  i32 offset = 0;
  for (i32 i = 0; i < n; i++) {
    QK3_OUT_INFO(3, "[nb tri : %d]", n);
    i32 *h = headers != NULL ? headers[i] : NULL;
    if (h != NULL) memset(h, 0, (size_t)(bivs[i]->degree + 5) * sizeof(i32));
    QK3_OUT_INFO(3, "\n ***** Serialize a bitri (%d) %d %d ****** \n", i, univs[i]->degree, bivs[i]->degree);
    offset = serialize_coeffs_bitri_zp(univs[i], bivs[i], offset, serial_table, h);
  }
  QK3_OUT_INFO(3, "[%d serialized]", offset);
  return offset;
}

i32 qk3_deserialize_cof_up_mz(qk3_up_mz *row, const chinese_mq *mqs, i32 d, mpz_srcptr L) {
  mpz_t t;
  mpz_init(t);
  for (i32 k = 0; k <= d; k++) {
    mpz_divexact(t, L, mpq_denref(&mqs[k].q));
    mpz_mul(&row->coeffs[k], mpq_numref(&mqs[k].q), t);
  }
  mpz_clear(t);
  return d + 1;
}

i32 qk3_deserialize_up_mz(mpz_ptr r, qk3_up_mz *f, const chinese_mq *mqs, i32 d) {
  mpz_set_ui(r, 1);
  for (i32 k = 0; k <= d; k++) mpz_lcm(r, r, mpq_denref(&mqs[k].q));
  return qk3_deserialize_cof_up_mz(f, mqs, d, r);
}

i32 qk3_deserialize_triset_zp(mpz_ptr den, qk3_up_mz **f, qk3_bip_mz **rur, const chinese_mq *mqs,
                              const i32 *header, i32 offset, qk3_session *s) {
  mpz_t r;
  mpz_init(r);
  i32 du = header[1], dx = header[2];
  qk3_up_mz *F = heap_array<qk3_up_mz>(1, s);
  qk3_up_mz_init2(F, du + 1, s);
  offset += qk3_deserialize_up_mz(r, F, mqs + offset, du);
  F->degree = du;
  qk3_bip_mz *B = heap_array<qk3_bip_mz>(1, s);
  B->coeffs = heap_array<qk3_up_mz>(dx + 1, s);
  B->alloc = dx + 1;
  B->degree = dx;
  B->ydeg = 0;
  /* L: the lcm of every denominator of the component */
  mpz_set(den, r);
  i32 o = offset;
  for (i32 row = 0; row <= dx; row++)
    for (i32 k = 0; k <= header[3 + row]; k++, o++) mpz_lcm(den, den, mpq_denref(&mqs[o].q));
  for (i32 row = 0; row <= dx; row++) {
    i32 d = header[3 + row];
    qk3_up_mz_init2(&B->coeffs[row], max_i32(d + 1, 1), s);
    offset += qk3_deserialize_cof_up_mz(&B->coeffs[row], mqs + offset, d, den);
    B->coeffs[row].degree = d;
    B->ydeg = max_i32(B->ydeg, d);
  }
  mpz_divexact(r, den, r);
  qk3_up_mz_dscalar_mul(F, r);
  mpz_clear(r);
  *f = F;
  *rur = B;
  return offset;
}

void qk3_deserialize(__mpz_struct *dens, qk3_up_mz **fs, qk3_bip_mz **rurs, const chinese_mq *mqs, i32 nb,
                     i32 count, i32 *const *headers, qk3_session *s) {
  (void)nb;
  i32 offset = 0;
  for (i32 i = 0; i < count; i++)
    offset = qk3_deserialize_triset_zp(&dens[i], &fs[i], &rurs[i], mqs, headers[i], offset, s);
}

/* -------------------------------------------------------- modular run */

void qk3_sbitri_dec_zp(qk3_res_zpmt *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                       i32 with_rur, const qk3_bip_mz *split, i32 n_split, const qk3_bip_mz *null, i32 n_null,
                       const qk3_bip_mz *nonnull, i32 n_nonnull, qk3_sep_form *seps, i32 force_sep, i32 keep_raw,
                       qk3_session *s) {
  i32 h = (i32)s->heap;
  res->serial_table = NULL;
  res->headers = NULL;
  res->nb_zp = 0;
  res->nb_tri = 0;
  scope_open(s);
  qk3_bip_zp *sys = heap_array<qk3_bip_zp>(2, s);
  reduce_mz(&sys[0], P, zp, s);
  reduce_mz(&sys[1], Q, zp, s);
  QK3_OUT_INFO(3, "\nConvert constraints");
  qk3_bip_zp *sp = reduce_list(split, n_split, zp, s);
  QK3_OUT_INFO(3, "\nConvert null");
  qk3_bip_zp *nu = reduce_list(null, n_null, zp, s);
  QK3_OUT_INFO(3, "\nConvert non null");
  qk3_bip_zp *nn = reduce_list(nonnull, n_nonnull, zp, s);
  /* every component holds a distinct common zero: room for all of them */
  i32 room = qk3_bitri_dec_mz_room(P, Q);
  qk3_up_zp **univs = heap_array<qk3_up_zp *>(room, s);
  qk3_bip_zp **bivs = heap_array<qk3_bip_zp *>(room, s);
  QK3_OUT_INFO(3, "\nCall qk3_bitri_zp_regular_decompose_sys");
  i32 n = qk3_bitri_zp_regular_decompose_sys(univs, bivs, sys, with_rur, sp, n_split, nu, n_null, nn, n_nonnull,
                                             seps, force_sep, keep_raw, s);
  QK3_ASSERT(SRC, n <= room);
  if (n < 1) {
    QK3_OUT_INFO(3, "\n Empty result");
  } else {
    /* sized from the output: a first pass counts the words */
    i32 words = serialize_coeffs_list_bitri_zp(univs, bivs, n, NULL, NULL);
    res->serial_table = heap_array<u32>(words, s);
    res->headers = heap_array<i32 *>(n, s);
    for (i32 i = 0; i < n; i++) res->headers[i] = heap_array<i32>(bivs[i]->degree + 5, s);
    res->nb_zp = serialize_coeffs_list_bitri_zp(univs, bivs, n, res->serial_table, res->headers);
    res->nb_tri = n;
    qkgc_set_object(h, &res->serial_table, (u32)(words > 0 ? words : 1) * 4u, 0);
    qkgc_set_object(h, &res->headers, (u32)(n * sizeof(i32 *)), 0);
    for (i32 i = 0; i < n; i++)
      qkgc_set_object(h, &res->headers[i], (u32)((res->headers[i][2] + 5) * sizeof(i32)), 0);
  }
  scope_close(s);
  QK3_OUT_INFO(3, "\n End ZP dcomposition");
}

void *myfunction(void *block) {
  run_block((qk3_zpmt_block *)block);
#ifdef QK_WITH_THREADS
  pthread_exit(NULL);
#endif
  return NULL;
}

i32 qk3_sbitri_dec_zp_mt(qk3_res_zpmt *res, const qk3_bip_mz *P, const qk3_bip_mz *Q, const zp_session *zp,
                         i32 with_rur, const qk3_bip_mz *split, i32 n_split, const qk3_bip_mz *null, i32 n_null,
                         const qk3_bip_mz *nonnull, i32 n_nonnull, qk3_session *s, void *spare,
                         qk3_zpmt_block *block) {
  (void)spare;
  block->res = res;
  block->P = P;
  block->Q = Q;
  block->zp = *zp;
  block->with_rur = with_rur;
  block->split = split;
  block->n_split = n_split;
  block->null = null;
  block->n_null = n_null;
  block->nonnull = nonnull;
  block->n_nonnull = n_nonnull;
  block->session = *s;
  block->prec = mpfr_get_default_prec();
  res->failure = 0;
#ifdef QK_WITH_THREADS
  pthread_t t;
  if (pthread_create(&t, NULL, myfunction, block) != 0) {
    run_block(block);
    return 0;
  }
  return pthread_join(t, NULL);
#else
  run_block(block);
  return 0;
#endif
}

/* ------------------------------------------------------------ driver */

/* --------------------------------------------- common factor test */

namespace {

bool bip_mz_is_zero(const qk3_bip_mz *P) {
  for (i32 i = 0; i <= P->degree; i++)
    if (P->coeffs[i].degree >= 0) return false;
  return true;
}

bool bip_mz_is_constant(const qk3_bip_mz *P) { return P->degree <= 0 && P->coeffs[0].degree <= 0; }

/* r := U(y). */
void up_mz_eval_si(mpz_ptr r, const qk3_up_mz *U, long y) {
  mpz_set_ui(r, 0);
  for (i32 j = U->degree; j >= 0; j--) {
    mpz_mul_si(r, r, y);
    mpz_add(r, r, &U->coeffs[j]);
  }
}

/* a[0..deg_X P] := P(X, y), a its caller's deg_X P + 1 integers. */
void bip_mz_specialize_si(array_mz a, const qk3_bip_mz *P, long y) {
  for (i32 i = 0; i <= P->degree; i++) up_mz_eval_si(&a[i], &P->coeffs[i], y);
}

/* The degree of gcd(g, U) over Z[Y], written into g (room for both);
 * t is scratch of the same room. dg = -1 stands for g = 0. */
i32 up_mz_gcd_into(array_mz g, i32 dg, const qk3_up_mz *U, array_mz t) {
  if (U->degree < 0) return dg;
  if (dg < 0) {
    for (i32 j = 0; j <= U->degree; j++) mpz_set(&g[j], &U->coeffs[j]);
    return U->degree;
  }
  if (dg == 0 || U->degree == 0) return 0;
  i32 d = _i_qk3_up_mz_gcd(t, g, dg, U->coeffs, U->degree);
  for (i32 j = 0; j <= d; j++) mpz_set(&g[j], &t[j]);
  return d;
}

/* The next point of 0, 1, -1, 2, -2, ... */
long next_point(long y) { return y > 0 ? -y : 1 - y; }

}  // namespace

i32 qk3_bip_mz_common_factor(const qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s) {
  bool zp = bip_mz_is_zero(P), zq = bip_mz_is_zero(Q);
  /* every point is a zero of 0: the other polynomial alone decides */
  if (zp || zq) return (zp && zq) || !bip_mz_is_constant(zp ? Q : P) ? 1 : 0;
  scope_open(s);
  i32 dy = max_i32(ydeg_of(P), ydeg_of(Q));
  array_mz g = array_mz_zeros(dy + 1, (i32)s->heap), t = array_mz_zeros(dy + 1, (i32)s->heap);
  /* a factor free of X divides every row of both */
  i32 dg = -1;
  for (i32 k = 0; k < 2 && dg != 0; k++) {
    const qk3_bip_mz *A = k == 0 ? P : Q;
    for (i32 i = 0; i <= A->degree && dg != 0; i++) dg = up_mz_gcd_into(g, dg, &A->coeffs[i], t);
  }
  i32 common = dg > 0 ? 1 : 0;
  if (!common && P->degree > 0 && Q->degree > 0) {
    /* a factor with X: Res_X(P, Q) = 0. At y where both leading rows are
     * nonzero the resultant's value is that of P(X, y) and Q(X, y), zero
     * exactly when they have a common root; a nonzero resultant has at
     * most D roots. */
    i64 D = (i64)P->degree * ydeg_of(Q) + (i64)Q->degree * ydeg_of(P);
    array_mz a = array_mz_zeros(P->degree + 1, (i32)s->heap), b = array_mz_zeros(Q->degree + 1, (i32)s->heap);
    array_mz h = array_mz_zeros(max_i32(P->degree, Q->degree) + 1, (i32)s->heap);
    mpz_t lp, lq;
    mpz_init(lp);
    mpz_init(lq);
    common = 1;
    i64 zeros = 0;
    for (long y = 0; zeros <= D; y = next_point(y)) {
      up_mz_eval_si(lp, &P->coeffs[P->degree], y);
      up_mz_eval_si(lq, &Q->coeffs[Q->degree], y);
      if (mpz_sgn(lp) == 0 || mpz_sgn(lq) == 0) continue;
      bip_mz_specialize_si(a, P, y);
      bip_mz_specialize_si(b, Q, y);
      if (_i_qk3_up_mz_gcd(h, a, P->degree, b, Q->degree) == 0) {
        common = 0;
        break;
      }
      zeros++;
    }
  }
  scope_close(s);
  QK3_OUT_INFO(2, "%s", common ? "[common factor]" : "[coprime]");
  return common;
}

namespace {

/* Sorts the roots of G (primitive, square-free, dg > 0; destroyed) by the
 * degree k of A(X, y0): visit(H, dh, k) for each stratum H of positive
 * degree, k = -1 where every row of A vanishes. Returns 1 as soon as a
 * visit does, else 0. room: coefficients of the longest of G and A's
 * rows. */
template <class Visit>
i32 lc_strata(array_mz G, i32 dg, const qk3_bip_mz *A, i32 room, Visit visit, qk3_session *s) {
  array_mz G2 = array_mz_zeros(room, (i32)s->heap), H = array_mz_zeros(room, (i32)s->heap);
  for (i32 k = A->degree; k >= 0 && dg > 0; k--) {
    const qk3_up_mz *c = &A->coeffs[k];
    if (c->degree < 0) continue;
    /* G2: the roots where row k vanishes too */
    i32 d2 = c->degree == 0 ? 0 : _i_qk3_up_mz_gcd(G2, G, dg, c->coeffs, c->degree);
    if (d2 == 0) mpz_set_ui(&G2[0], 1);
    _i_qk3_up_mz_remove_content(G2, d2);
    if (d2 == dg) continue;
    i32 dh = _i_qk3_up_mz_drem(H, G, dg, G2, d2);
    _i_qk3_up_mz_remove_content(H, dh);
    if (visit(H, dh, k)) return 1;
    for (i32 j = 0; j <= d2; j++) mpz_set(&G[j], &G2[j]);
    dg = d2;
  }
  return dg > 0 ? visit(G, dg, (i32)-1) : 0;
}

}  // namespace

/* The roots y0 of lc_X P are sorted by the degree k of P(X, y0): at the
 * roots of H_k, where rows k+1.. vanish and row k does not, P(X, y0) and
 * its derivative are the rows 0..k specialised with nonzero leading
 * coefficients, so Res_X of those rows vanishes at y0 exactly when they
 * have a common root. */
i32 qk3_bip_mz_affine_at_lc_roots(const qk3_bip_mz *P, qk3_session *s) {
  if (P->degree < 2 || P->coeffs[P->degree].degree <= 0) return 0;
  scope_open(s);
  const qk3_up_mz *lc = &P->coeffs[P->degree];
  /* the gcd writes as many integers as its longer input has */
  i32 room = max_i32(lc->degree, qk3_bip_mz_maxdeg_coeffs(P)) + 1;
  array_mz G = array_mz_zeros(room, (i32)s->heap);
  for (i32 j = 0; j <= lc->degree; j++) mpz_set(&G[j], &lc->coeffs[j]);
  i32 dg = _i_qk3_up_mz_sfp(G, lc->degree);
  _i_qk3_up_mz_remove_content(G, dg);
  i32 found = dg > 0 && lc_strata(
                            G, dg, P, room,
                            [&](array_mz H, i32 dh, i32 k) -> i32 {
                              /* a fibre of degree below 1 has no double root */
                              if (k < 1) return 0;
                              qk3_bip_mz Pk = *P;
                              Pk.degree = k;
                              qk3_up_mz *R = qk3_bip_mz_resultant(&Pk, qk3_bip_mz_diff_main(&Pk, s), 0, s);
                              if (R->degree <= 0) return R->degree < 0 ? 1 : 0;
                              array_mz t = array_mz_zeros(max_i32(dh, R->degree) + 1, (i32)s->heap);
                              return _i_qk3_up_mz_gcd(t, H, dh, R->coeffs, R->degree) > 0 ? 1 : 0;
                            },
                            s);
  scope_close(s);
  QK3_OUT_INFO(2, "%s", found ? "[affine points over lc roots]" : "[at infinity only]");
  return found;
}


/* Over a stratum where P(X, y0) and Q(X, y0) have the degrees k and l,
 * rows 0..k of P and 0..l of Q keep nonzero leading coefficients, so
 * their resultant vanishes at y0 exactly when the fibres share a root. */
i32 qk3_bip_mz_common_zero_at_lc_roots(const qk3_bip_mz *P, const qk3_bip_mz *Q, qk3_session *s) {
  if (P->degree < 0 || Q->degree < 0) return 0;
  const qk3_up_mz *lp = &P->coeffs[P->degree], *lq = &Q->coeffs[Q->degree];
  if (lp->degree <= 0 || lq->degree <= 0) return 0;
  scope_open(s);
  i32 room = max_i32(max_i32(lp->degree, lq->degree), max_i32(ydeg_of(P), ydeg_of(Q))) + 1;
  array_mz G = array_mz_zeros(room, (i32)s->heap);
  i32 dg = _i_qk3_up_mz_gcd(G, lp->coeffs, lp->degree, lq->coeffs, lq->degree);
  i32 found = 0;
  if (dg > 0) {
    dg = _i_qk3_up_mz_sfp(G, dg);
    _i_qk3_up_mz_remove_content(G, dg);
    found = lc_strata(
        G, dg, P, room,
        [&](array_mz H, i32 dh, i32 k) -> i32 {
          return lc_strata(
              H, dh, Q, room,
              [&](array_mz H2, i32 dh2, i32 l) -> i32 {
                /* a nonzero constant fibre has no root; a zero one
                 * meets every root of the other */
                if (k == 0 || l == 0) return 0;
                if (k < 0 || l < 0) return 1;
                qk3_bip_mz Pk = *P, Ql = *Q;
                Pk.degree = k;
                Ql.degree = l;
                qk3_up_mz *R = qk3_bip_mz_resultant(&Pk, &Ql, 0, s);
                if (R->degree <= 0) return R->degree < 0 ? 1 : 0;
                array_mz t = array_mz_zeros(max_i32(dh2, R->degree) + 1, (i32)s->heap);
                return _i_qk3_up_mz_gcd(t, H2, dh2, R->coeffs, R->degree) > 0 ? 1 : 0;
              },
              s);
        },
        s);
  }
  scope_close(s);
  QK3_OUT_INFO(2, "%s", found ? "[common zeros over lc roots]" : "[no common zero over lc roots]");
  return found;
}

i64 qk3_bitri_dec_mz_bound(const qk3_bip_mz *P, const qk3_bip_mz *Q) {
  return (i64)max_i32(P->degree, 0) * ydeg_of(Q) + (i64)max_i32(Q->degree, 0) * ydeg_of(P) + 1;
}

i32 qk3_bitri_dec_mz_fits(const qk3_bip_mz *P, const qk3_bip_mz *Q, char *text, u64 n) {
  const i64 b = qk3_bitri_dec_mz_bound(P, Q);
  if (b <= QK3_DEC_MAX_BOUND) return 1;
  snprintf(text, (size_t)n,
           "The system is too large: its resultant may have degree %lld in Y, the decomposition takes at most %lld",
           (long long)(b - 1), (long long)(QK3_DEC_MAX_BOUND - 1));
  return 0;
}

i32 qk3_bitri_dec_mz_room(const qk3_bip_mz *P, const qk3_bip_mz *Q) {
  const i64 b = qk3_bitri_dec_mz_bound(P, Q);
  QK3_ASSERT(SRC, b <= QK3_DEC_MAX_BOUND);
  return (i32)b;
}

namespace {

/* Restarts of the lifting before the command fails: each follows an
 * unlucky first prime or a refuted result, both rare. */
const i32 MAX_RESTARTS = 8;

/* The walk's seed before the input's digest: any fixed word. */
const u64 WALK_SEED = 0x71b3b17269646563ull;

#ifdef QK_WITH_THREADS
/* Worker w's stack, made at its first round in a call and reused by the
 * rounds after: a stack the thread library makes is advised away at each
 * thread's end, a TLB flush on every CPU, and the next worker faults
 * its pages in again. The default size, under a guard page. */
struct worker_stack {
  void *base; /* the mapping, guard page first; null when not made */
  size_t size;
};
worker_stack stacks[QK3_MAX_WORKERS];

void *stack_of(i32 w, size_t *size) {
  worker_stack *k = &stacks[w];
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  if (k->base == NULL) {
    pthread_attr_t a;
    size_t n = 0;
    if (pthread_attr_init(&a) != 0) return NULL;
    int r = pthread_attr_getstacksize(&a, &n);
    pthread_attr_destroy(&a);
    if (r != 0 || n < (size_t)PTHREAD_STACK_MIN) n = (size_t)PTHREAD_STACK_MIN;
    n = (n + page - 1) / page * page;
    void *m = mmap(NULL, n + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (m == MAP_FAILED) return NULL;
    if (mprotect(m, page, PROT_NONE) != 0) {
      munmap(m, n + page);
      return NULL;
    }
    k->base = m;
    k->size = n + page;
  }
  *size = k->size - page;
  return (char *)k->base + page;
}

/* Worker w's thread on its own stack, or on one of the library's when
 * none can be made. */
int start_worker(pthread_t *t, i32 w, qk3_zpmt_block *b) {
  size_t n = 0;
  void *stack = stack_of(w, &n);
  pthread_attr_t a;
  if (stack == NULL || pthread_attr_init(&a) != 0) return pthread_create(t, NULL, myfunction, b);
  int r = pthread_attr_setstack(&a, stack, n) == 0 ? pthread_create(t, &a, myfunction, b) : -1;
  pthread_attr_destroy(&a);
  return r == -1 ? pthread_create(t, NULL, myfunction, b) : r;
}

#endif

/* No worker runs: the stacks go back. */
void free_worker_stacks(void) {
#ifdef QK_WITH_THREADS
  for (i32 w = 0; w < QK3_MAX_WORKERS; w++)
    if (stacks[w].base != NULL) {
      munmap(stacks[w].base, stacks[w].size);
      stacks[w].base = NULL;
    }
#endif
}

/* Runs one round: worker w on its prime, in heap w + 2. */
void run_round(qk3_zpmt_block *blocks, pthread_t *handles, i32 N) {
#ifdef QK_WITH_THREADS
  void *(*sa)(size_t);
  void *(*sr)(void *, size_t, size_t);
  void (*sf)(void *, size_t);
  mp_get_memory_functions(&sa, &sr, &sf);
  mp_set_memory_functions(my_malloc, my_realloc, my_free);
  qk_gmp_shared(1);
  /* SIGINT goes to the calling thread; workers see its flag at their
   * interrupt points */
  sigset_t block_int, old;
  sigemptyset(&block_int);
  sigaddset(&block_int, SIGINT);
  pthread_sigmask(SIG_BLOCK, &block_int, &old);
  bool started[QK3_MAX_WORKERS];
  for (i32 w = 0; w < N; w++) started[w] = start_worker(&handles[w], w, &blocks[w]) == 0;
  pthread_sigmask(SIG_SETMASK, &old, NULL);
  for (i32 w = 0; w < N; w++) {
    if (!started[w]) {
      /* no thread: the run goes on here */
      run_block(&blocks[w]);
      continue;
    }
    int r = pthread_join(handles[w], NULL);
    QK3_OUT_INFO(3, "\nThread %d : %d", w, r);
  }
  qk_gmp_shared(0);
  mp_set_memory_functions(sa, sr, sf);
#else
  (void)handles;
  for (i32 w = 0; w < N; w++) run_block(&blocks[w]);
#endif
}

/* A worker's failure, reported after the join, goes on in this thread. */
void rethrow_failures(const qk3_res_zpmt *res, i32 n) {
  for (i32 w = 0; w < n; w++)
    if (res[w].failure != 0) {
      i32 code = res[w].failure;
      QK3_OUT_ERROR("\nqk3_bitri_dec_mz : worker %d failed (%d)\n", w, code);
      qk_thread_trap_rethrow(code, res[w].raise, res[w].raise_arg);
    }
}

/* ------------------------------------------------------------ the run
 *
 * bitri_dec_mz in steps over one record: the tables, the input's walk,
 * then rounds of N primes (prepared, run, combined into the lifting,
 * advanced) until the lifting is stable, a run modulo a walk prime to
 * confirm it, and the result read back from the lifting.
 *
 * The primes follow one another from a fixed start, which an input can
 * be built on. A result stands once a prime of the input's walk, which
 * it cannot aim at, confirms it: its own run chooses the same forms and
 * has the result's shape and the residues of its rationals. A refuted
 * result is lifted anew on the primes that follow a start drawn from
 * the walk. */

/* What a step of the run reads and leaves. The tables live in scope A of
 * the caller's heap, the lifting in scope B, collected every round. */
struct dec_run {
  const qk3_bip_mz *P, *Q; /* P of the larger X-degree */
  const qk3_bip_mz *split, *null, *nonnull;
  i32 n_split, n_null, n_nonnull, with_rur, keep_raw;
  qk3_session *s;
  i32 h;    /* the caller's heap */
  i32 N;    /* workers: primes per round */
  i32 room; /* components at most */
  qk3_zpmt_block *blocks;
  pthread_t *handles;
  qk3_res_zpmt *res;
  qk3_sep_form **own;  /* each worker's forms, chosen apart */
  qk3_sep_form *forms; /* the forms a first round chose, shared after */
  shape ref;           /* the shape of the result lifted */
  zp_session gen;      /* the sequence the rounds' primes follow */
  u64 walk;            /* the input's walk: check primes, restarts */
  lifting L;
  i32 cont;      /* words not yet stable: 0 once the lifting is */
  i32 force_sep; /* the next round shares the chosen forms */
  i32 used;      /* primes run in rounds */
  i32 restarts;
  /* the confirming run, apart from the rounds' records */
  qk3_zpmt_block check;
  qk3_res_zpmt check_res;
  qk3_sep_form *check_seps;
};

void next_prime(dec_run *R, zp_session *zp) {
  zp_next_prime(&R->gen);
  zp_set_prime(R->gen.QK3_PRIME, zp);
}

/* The tables, and the worker heaps each with its first prime. */
void dec_setup(dec_run *R) {
  qk3_session *s = R->s;
  R->h = (i32)s->heap;
  R->N = worker_count();
  R->room = qk3_bitri_dec_mz_room(R->P, R->Q);
  QK3_OUT_INFO(2, "\n[DEC]");
  R->blocks = heap_array<qk3_zpmt_block>(R->N, s);
  R->handles = heap_array<pthread_t>(R->N, s);
  qkgc_mark_heap(R->h); /* scope A */
  R->forms = heap_array<qk3_sep_form>(R->room, s);
  memset(R->forms, 0, (size_t)R->room * sizeof(qk3_sep_form));
  R->ref.cap = 0;
  R->ref.words = NULL;
  R->ref.nwords = R->ref.nb_zp = R->ref.nb_tri = 0;
  zp_session_init(&R->gen);
  R->res = heap_array<qk3_res_zpmt>(R->N, s);
  R->own = heap_array<qk3_sep_form *>(R->N, s);
  free_worker_heaps(QK3_MAX_WORKERS);
  for (i32 w = 0; w < R->N; w++) {
    qkgc_init_heap(w + 2);
    /* emptied after every prime: its pages serve the next one */
    qk_heap_keep_pages(tab_heaps[w + 2], 1);
    qkgc_mark_heap(w + 2);
    R->own[w] = heap_array<qk3_sep_form>(R->room, s);
    next_prime(R, &R->blocks[w].zp);
  }
  R->check_seps = heap_array<qk3_sep_form>(R->room, s);
}

/* The walk seeded with a digest of the whole input. */
void dec_seed_walk(dec_run *R) {
  R->walk = WALK_SEED;
  digest_bips(&R->walk, R->P, 1);
  digest_bips(&R->walk, R->Q, 1);
  digest_bips(&R->walk, R->split, R->n_split);
  digest_bips(&R->walk, R->null, R->n_null);
  digest_bips(&R->walk, R->nonnull, R->n_nonnull);
}

/* b's run on its prime b->zp in worker heap w + 2, emptied first: the
 * last table it held was read. seps is zeroed unless force_sep shares
 * it read-only. */
void block_fill(const dec_run *R, qk3_zpmt_block *b, qk3_res_zpmt *res, i32 w, qk3_sep_form *seps,
                i32 force_sep) {
  remove_marked_objects(tab_heaps[w + 2]);
  qkgc_collecte_heap(w + 2);
  memset(res, 0, sizeof *res);
  if (!force_sep) memset(seps, 0, (size_t)R->room * sizeof(qk3_sep_form));
  b->res = res;
  b->P = R->P;
  b->Q = R->Q;
  b->with_rur = R->with_rur;
  b->split = R->split;
  b->n_split = R->n_split;
  b->null = R->null;
  b->n_null = R->n_null;
  b->nonnull = R->nonnull;
  b->n_nonnull = R->n_nonnull;
  b->seps = seps;
  b->force_sep = force_sep;
  b->keep_raw = R->keep_raw;
  b->session.heap = (u32)(w + 2);
  b->prec = mpfr_get_default_prec();
}

/* The first round of a lifting chooses the forms worker by worker; later
 * ones share the chosen forms read-only. */
void round_prepare(dec_run *R) {
  for (i32 w = 0; w < R->N; w++) {
    R->used++;
    QK3_OUT_INFO(2, "\n[%ld : %d]", (long)R->blocks[w].zp.QK3_PRIME, R->used);
    qk3_sep_form *seps = R->force_sep ? R->forms : R->own[w];
    block_fill(R, &R->blocks[w], &R->res[w], w, seps, R->force_sep);
  }
}

/* The lifting anew: after an unlucky first prime or a refuted result. */
void lifting_restart(dec_run *R) {
  if (++R->restarts > MAX_RESTARTS) qk3_lift_fail("Multi-modular decomposition");
  lifting_start(&R->L, R->s);
  R->force_sep = 0;
  R->cont = 1;
}

/* The first table of a lifting sets its shape, its forms when its round
 * chose them, and its words; no word: the empty result is stable. */
void lifting_open(dec_run *R, const qk3_res_zpmt *r, i32 w, i32 chose) {
  R->L.nb_res = r->nb_zp;
  keep_shape(&R->ref, r, R->s);
  if (chose) memcpy(R->forms, R->own[w], (size_t)R->room * sizeof(qk3_sep_form));
  if (R->L.nb_res < 1) {
    R->cont = 0;
    return;
  }
  R->L.mq = heap_array<chinese_mq>(R->L.nb_res, R->s);
  for (i32 i = 0; i < R->L.nb_res; i++) chinese_mq_init(&R->L.mq[i]);
}

/* The round's tables in worker order into the lifting, until it is
 * stable. A table of another shape, or of other forms in the round that
 * chose them, comes from an unlucky prime, or the first one was: once
 * more primes disagree with it than agree, the lifting starts over. */
void round_combine(dec_run *R) {
  const i32 chose = !R->force_sep;
  R->force_sep = 1;
  for (i32 w = 0; w < R->N && R->cont != 0; w++) {
    const qk3_res_zpmt *r = &R->res[w];
    if (R->L.nb_res == -1) {
      lifting_open(R, r, w, chose);
      if (R->cont == 0) return;
    } else if (!same_shape(&R->ref, r) || (chose && !same_forms(R->forms, R->own[w], R->room))) {
      QK3_OUT_INFO(2, "[unlucky %u]", (unsigned)R->blocks[w].zp.QK3_PRIME);
      if (++R->L.dropped > R->L.agreed) {
        lifting_restart(R);
        return;
      }
      continue;
    }
    R->L.dropped = 0;
    R->L.agreed++;
    R->cont = lifting_add(&R->L, r->serial_table, &R->blocks[w].zp, R->s);
  }
}

/* The next round takes the next primes, worker 0 the smallest; a lifting
 * that goes on keeps its words and its shape (made in scope B) through
 * the collection. */
void round_advance(dec_run *R) {
  for (i32 w = 0; w < R->N; w++) next_prime(R, &R->blocks[w].zp);
  if (R->cont != 0) {
    lifting_register(&R->L, R->h);
    if (R->ref.words != NULL) qkgc_set_object(R->h, &R->ref.words, (u32)R->ref.cap * (u32)sizeof(i32), 0);
    qkgc_collecte_heap(R->h);
  }
}

/* The stable result modulo a walk prime against that prime's run, in
 * worker heap 2; a wrong result passes with a chance of about
 * U / QK_DRAWN_PRIMES, U the primes of [2^30, 2^31) dividing its
 * difference with the true one (or at which the true shape falls as the
 * wrong one did). The run repeats the rounds' messages: they are held,
 * but for its failure's. */
bool result_confirmed(dec_run *R) {
  /* below the fixed start, so that no prime of its sequence comes again */
  const u32 q = qk_draw_prime31_unaimed(&R->walk, QK3_FIRST_PRIME, nullptr, 0);
  qk3_zpmt_block *b = &R->check;
  zp_set_prime(q, &b->zp);
  /* the forms its own: an imposed form that merges points would hide them */
  block_fill(R, b, &R->check_res, 0, R->check_seps, 0);
  qk3_hold_messages();
  run_round(b, R->handles, 1);
  qk3_release_messages(R->check_res.failure != 0);
  rethrow_failures(&R->check_res, 1);
  const qk3_res_zpmt *r = &R->check_res;
  if (R->L.nb_res < 1) return r->nb_zp < 1;
  if (!same_shape(&R->ref, r) || !same_forms(R->forms, R->check_seps, R->room)) return false;
  for (i32 i = 0; i < R->L.nb_res; i++) {
    const __mpq_struct *v = &R->L.mq[i].q;
    const u32 d = (u32)mpz_fdiv_ui(&v->_mp_den, q);
    if (d == 0) return false;
    const u32 n = (u32)mpz_fdiv_ui(&v->_mp_num, q);
    if ((u64)n * _i_inv_zp(d, &b->zp) % q != r->serial_table[i]) return false;
  }
  return true;
}

/* A refuted result: lifted anew on the primes after a start drawn from
 * the walk. */
void restart_on_walk(dec_run *R) {
  QK3_OUT_INFO(2, "[refuted]");
  lifting_restart(R);
  zp_set_prime(qk_draw_prime31_unaimed(&R->walk, QK3_FIRST_PRIME, nullptr, 0), &R->gen);
  for (i32 w = 0; w < R->N; w++) next_prime(R, &R->blocks[w].zp);
}

/* The components from the lifted words, registered in the caller's
 * scope A with the worker heaps freed: their number. */
i32 dec_result(dec_run *R, __mpz_struct *dens, qk3_up_mz **fs, qk3_bip_mz **rurs) {
  const i32 h = R->h;
  QK3_OUT_INFO(3, "\nLift");
  i32 n = 0;
  if (R->L.nb_res > 0) {
    QK3_OUT_INFO(3, "\nDeserialize mz");
    i32 **hd = heap_array<i32 *>(R->ref.nb_tri, R->s);
    for (i32 c = 0, k = 0; c < R->ref.nb_tri; k += header_len(R->ref.words + k), c++) hd[c] = R->ref.words + k;
    n = R->ref.nb_tri;
    qk3_deserialize(dens, fs, rurs, R->L.mq, R->L.nb_res, n, hd, R->s);
    QK3_OUT_INFO(3, "\nRest %d", n);
    for (i32 i = 0; i < n; i++) {
      if (R->keep_raw == 0) {
        QK3_OUT_INFO(3, "(%d/%d)", i, rurs[i]->degree);
        plain_small_rows(&dens[i], rurs[i]);
      }
    }
  }
  qkgc_unmark_heap(h); /* scope B: its survivors join scope A */
  QK3_OUT_INFO(3, "\nCollecte mz");
  for (i32 i = 0; i < n; i++) {
    qkgc_set_object(h, &fs[i], sizeof(qk3_up_mz), 0);
    qk3_up_mz_set_root(fs[i], h);
    qkgc_set_object(h, &rurs[i], sizeof(qk3_bip_mz), 0);
    qk3_bip_mz_set_root(rurs[i], h);
    array_mz_set_root(&dens[i], 1, h);
  }
  qkgc_collecte_heap(h);
  qkgc_unmark_heap(h);
  free_worker_heaps(R->N);
  free_worker_stacks();
  QK3_OUT_INFO(2, "[END DEC]\n");
  return n;
}

i32 bitri_dec_mz(__mpz_struct *dens, qk3_up_mz **fs, qk3_bip_mz **rurs, const qk3_bip_mz *P, const qk3_bip_mz *Q,
                 i32 with_rur, const qk3_bip_mz *split, i32 n_split, const qk3_bip_mz *null, i32 n_null,
                 const qk3_bip_mz *nonnull, i32 n_nonnull, i32 keep_raw, qk3_session *s) {
  dec_run R;
  /* the run's subresultants want the larger X-degree first */
  R.P = Q->degree > P->degree ? Q : P;
  R.Q = Q->degree > P->degree ? P : Q;
  R.split = split;
  R.n_split = n_split;
  R.null = null;
  R.n_null = n_null;
  R.nonnull = nonnull;
  R.n_nonnull = n_nonnull;
  R.with_rur = with_rur;
  R.keep_raw = keep_raw;
  R.s = s;
  dec_setup(&R);
  dec_seed_walk(&R);
  lifting_start(&R.L, s);
  qkgc_mark_heap(R.h); /* scope B */
  R.cont = 1;
  R.force_sep = 0;
  R.used = 0;
  R.restarts = 0;
  for (;;) {
    round_prepare(&R);
    run_round(R.blocks, R.handles, R.N);
    rethrow_failures(R.res, R.N);
    round_combine(&R);
    round_advance(&R);
    if (R.cont != 0) continue;
    if (result_confirmed(&R)) break;
    restart_on_walk(&R);
  }
  return dec_result(&R, dens, fs, rurs);
}

}  // namespace

i32 qk3_bitri_dec_mz(__mpz_struct *dens, qk3_up_mz **fs, qk3_bip_mz **rurs, const qk3_bip_mz *P,
                     const qk3_bip_mz *Q, i32 with_rur, const qk3_bip_mz *split, i32 n_split,
                     const qk3_bip_mz *null, i32 n_null, const qk3_bip_mz *nonnull, i32 n_nonnull, i32 keep_raw,
                     qk3_session *s) {
  char text[160];
  if (!qk3_bitri_dec_mz_fits(P, Q, text, sizeof text)) {
    QK3_OUT_ERROR("\nqk3_bitri_dec_mz : %s\n", text);
    qk3_fail();
  }
  /* Every failure of the call, in a worker (reported after the join) or
   * in this thread (a signal taken after the join, a host stop, a heap
   * failure between rounds), passes here: no worker runs any more, and
   * the worker heaps go back to the C allocator before the failure goes
   * on to the command's recovery point. */
  qk_thread_trap trap;
  qk_thread_trap *outer = qk_thread_trap_get();
  qk_thread_trap_set(&trap);
  int code = sigsetjmp(trap.env, 0);
  if (code != 0) {
    qk_thread_trap_set(outer);
    qk3_release_messages(1);
    free_worker_heaps(QK3_MAX_WORKERS);
    free_worker_stacks();
    /* the failure's own messages, now that no worker writes */
    qk_thread_trap_rethrow(code, trap.raise, trap.arg);
  }
  i32 n = bitri_dec_mz(dens, fs, rurs, P, Q, with_rur, split, n_split, null, n_null, nonnull, n_nonnull, keep_raw, s);
  qk_thread_trap_set(outer);
  return n;
}

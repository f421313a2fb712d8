/* Chinese remaindering over a product tree of the pass's primes, rational
 * reconstruction with stability flags, reductions modulo the pass's
 * primes, and the number of primes per pass. */
#include "mm_lift.h"

#include <gmp.h>

#include "../runtime/qk_ratrecon.h"

// Row 0 holds the primes and row j+1 the products of adjacent pairs of row j, so each level's
// moduli are products of disjoint groups of primes; compute_tables_mlzp fills both tables and
// lift_mlzp reads them.
mat_bz table_coprimes = {0, 0, nullptr};
// Entry (j, c) is the inverse of table_coprimes[j][c] modulo table_coprimes[j][c+1], the inv that
// bz_chineese_2 needs to merge that pair.
mat_bz table_A1 = {0, 0, nullptr};

namespace {

bz_t *entry(mat_bz *m, u32 r, u32 c) { return &m->rows[r].elts[c]; }

/* Every scope below keeps only the values registered before it closes. */
void scope_open() { mark_heap(qk_default_heap); }
// The collection runs while the mark is still set, so only what was allocated since scope_open can
// be reclaimed.
void scope_close() {
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
}

// Leaves P at 1 when the ring has no primes.
void product_of_primes(bz_t *P) {
  mpz_set_ui(P, 1);
  for (u32 t = 0; t < _mlzpnb; t++) mpz_mul_ui(P, P, _mlzpt[t]);
}

/* H = floor(M/2) and N = floor(sqrt(H)), the reconstruction bound. */
void bound_of(bz_t *N, const bz_t *M) {
  // For M = 35: H = 17, N = 4.
  mpz_fdiv_q_2exp(N, M, 1);
  mpz_sqrt(N, N);
}

}  // namespace

/* A level with an odd count carries its last entry up unpaired, so that
 * a ring of any size keeps every prime; with a power of two every level
 * pairs off. */
void compute_tables_mlzp(void) {
  const u32 nb = _mlzpnb;
  mat_bz_init_d(&table_coprimes, nb, nb);
  mat_bz_init_d(&table_A1, nb, nb);
  for (u32 c = 0; c < nb; c++) mpz_set_ui(entry(&table_coprimes, 0, c), _mlzpt[c]);
  // Counts shrink as n = (n+1)/2, e.g. 5 → 3 → 2 → 1, so level j writes row j+1; with nb ≥ 1 there
  // are never more than nb rows.
  for (u32 j = 0, n = nb; n > 1; j++, n = (n + 1) / 2) {
    if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "[%d]", (int)n);
    for (u32 c = 0; c + 1 < n; c += 2) {
      mpz_mul(entry(&table_coprimes, j + 1, c / 2), entry(&table_coprimes, j, c),
              entry(&table_coprimes, j, c + 1));
      mpz_invert(entry(&table_A1, j, c), entry(&table_coprimes, j, c), entry(&table_coprimes, j, c + 1));
    }
    if (n % 2) mpz_set(entry(&table_coprimes, j + 1, n / 2), entry(&table_coprimes, j, n - 1));
  }
}

// Climbs the same tree as compute_tables_mlzp: each level merges pairs, so after the last level
// V[0] holds the one value in [0, product of the primes) with every given residue.
void lift_mlzp(bz_t *x, const mlzp *a) {
  const u32 nb = _mlzpnb;
  scope_open();
  bz_t *V = (bz_t *)qk_alloc((u64)nb * sizeof(bz_t), qk_default_heap);
  for (u32 t = 0; t < nb; t++) mpz_init_set_ui(&V[t], (*a)[t]);
  for (u32 i = 0, n = nb; n > 1; i++, n = (n + 1) / 2) {
    for (u32 c = 0; c + 1 < n; c += 2) {
      bz_chineese_2(&V[c], &V[c + 1], entry(&table_A1, i, c), entry(&table_coprimes, i, c + 1),
                    entry(&table_coprimes, i, c), entry(&table_coprimes, i + 1, c / 2));
      // Slot c/2 was already read at this level (c/2 < c once c > 0), so storing the merged value
      // there loses nothing.
      mpz_swap(&V[c / 2], &V[c]);
    }
    if (n % 2) mpz_swap(&V[n / 2], &V[n - 1]);
  }
  mpz_set(x, &V[0]);
  // Registered before scope_close so that x outlives the collection that reclaims V.
  bz_set_root(x);
  scope_close();
}

// Given x mod m1 and y mod m2, sets x to the value mod m12 that matches both: t = (y − x)·inv mod
// m2, then x + m1·t. Example m1 = 3, m2 = 5, x = 2, y = 4, inv = 2: t = 4, x = 14, and 14 mod 3 =
// 2, 14 mod 5 = 4.
void bz_chineese_2(bz_t *x, const bz_t *y, const bz_t *inv, const bz_t *m2, const bz_t *m1,
                   const bz_t *m12) {
  mpz_t t;
  mpz_init(t);
  mpz_sub(t, y, x);
  mpz_fdiv_r(t, t, m2);
  mpz_mul(t, t, inv);
  mpz_fdiv_r(t, t, m2);
  mpz_addmul(x, m1, t);
  mpz_fdiv_r(x, x, m12);
}

// Flags are read row-major as r·C + c; flagged entries of Z are overwritten by this pass's lift
// alone, and M is multiplied by the pass's primes whatever the flags.
void mat_lmzp_chineese_2(mat_bz *Z, const mat_mlzp *R, bz_t *M, const u32 *flags) {
  const u32 C = R->ncols;
  for (u32 r = 0; r < R->nrows; r++)
    for (u32 c = 0; c < C; c++)
      if (flags[(u64)r * C + c]) lift_mlzp(entry(Z, r, c), &R->rows[r].elts[c]);
  for (u32 t = 0; t < _mlzpnb; t++) mpz_mul_ui(M, M, _mlzpt[t]);
}

/* No matrix of this pass's lifts is made: each pending entry is lifted
 * and combined at once, in a scope of its own. */
void mat_bz_chineese_2(mat_bz *Z, const mat_mlzp *R, bz_t *M, const u32 *flags) {
  // s = M⁻¹ mod P lets each flagged entry, known mod M, be merged with its lift mod P into a value
  // mod M·P. M is replaced only after the loop, so every entry is merged against the same old M;
  // unflagged entries stay modulo the old M.
  const u32 C = R->ncols;
  mpz_t P, s, MP;
  mpz_inits(P, s, MP, NULL);
  product_of_primes(P);
  mpz_invert(s, M, P);
  mpz_mul(MP, M, P);
  for (u32 r = 0; r < R->nrows; r++)
    for (u32 c = 0; c < C; c++) {
      if (!flags[(u64)r * C + c]) continue;
      scope_open();
      mpz_t t;
      mpz_init(t);
      lift_mlzp(t, &R->rows[r].elts[c]);
      bz_chineese_2(entry(Z, r, c), t, s, P, M, MP);
      bz_set_root(entry(Z, r, c));
      scope_close();
    }
  mpz_set(M, MP);
}

/* Half of the extended Euclid on (M, u): r_i = s_i u mod M throughout.
 * A remainder that reaches 0 with u nonzero means u shares a factor of at
 * least N with M: no fraction with an invertible denominator, a failure. */
int br_chineese_2(br_t *q, const bz_t *u, const bz_t *M, u32 *fail, const bz_t *N) {
  // A zero u gives 0/1 and counts as a success.
  scope_open();
  mpq_set_ui(q, 0, 1);
  int ok = 1;
  if (mpz_sgn(u) != 0) {
    mpz_t r0, r1, s0, s1;
    mpz_init_set(r0, M);
    mpz_init_set(r1, u);
    mpz_init_set_ui(s0, 0);
    mpz_init_set_ui(s1, 1);
    qk_half_gcdext(r0, r1, s0, s1, N, 1);
    // Accepted only when the cofactor is below N and the remainder is nonzero.
    ok = mpz_cmpabs(s1, N) < 0 && mpz_sgn(r1) != 0;
    if (ok) {
      // Negating both r1 and s1 leaves r1/s1 unchanged and makes the denominator positive.
      if (mpz_sgn(s1) <= 0) {
        mpz_neg(s1, s1);
        mpz_neg(r1, r1);
      }
      mpz_set(mpq_numref(q), r1);
      mpz_set(mpq_denref(q), s1);
      mpq_canonicalize(q);
    } else if (alg_verb > 1) {
      QK_OUTFILE(QK_STDERR, "NoLift");
    }
  }
  *fail = ok ? 0 : 1;
  br_set_root(q);
  scope_close();
  return ok;
}

// Same as the _failed variant, with the failure flag dropped.
void mat_br_chineese_2(mat_br *Q, const mat_bz *Z, const bz_t *M, u32 *changed, u32 *flags) {
  u32 failed;
  mat_br_chineese_2_failed(Q, Z, M, changed, &failed, flags);
}

void mat_br_chineese_2_failed(mat_br *Q, const mat_bz *Z, const bz_t *M, u32 *changed, u32 *failed_out,
                              u32 *flags) {
  // Works column by column; den is the lcm of the denominators of the column's values so far. A
  // flagged entry is first multiplied by den, so only the remaining factor of its denominator must
  // be found; e.g. with den = 6 a reconstruction of 5/1 becomes 5/6.
  const u32 C = Z->ncols;
  const bool trace = alg_verb > 1;
  mpz_t N, den;
  mpz_inits(N, den, NULL);
  bound_of(N, M);
  u32 ch = 0, failed = 0;
  // The first failure ends both loops with changed set; the failing entry keeps its previous
  // value.
  for (u32 c = 0; c < C && !failed; c++) {
    mpz_set_ui(den, 1);
    for (u32 r = 0; r < Z->nrows && !failed; r++) {
      br_t *cur = &Q->rows[r].elts[c];
      u32 *flag = &flags[(u64)r * C + c];
      if (*flag) {
        scope_open();
        mpq_t q;
        mpq_init(q);
        u32 f = 0;
        if (mpz_cmp_ui(den, 1) == 0) {
          if (trace) QK_OUTFILE(QK_STDERR, "!");
          br_chineese_2(q, &Z->rows[r].elts[c], M, &f, N);
        } else {
          if (trace) QK_OUTFILE(QK_STDERR, "&");
          mpz_t u;
          mpz_init(u);
          mpz_mul(u, den, &Z->rows[r].elts[c]);
          mpz_fdiv_r(u, u, M);
          br_chineese_2(q, u, M, &f, N);
          mpz_mul(mpq_denref(q), mpq_denref(q), den);
          mpq_canonicalize(q);
        }
        if (f) {
          ch = 1;
          failed = 1;
          if (trace) QK_OUTFILE(QK_STDERR, "%%%u", r);
        } else if (mpq_equal(q, cur)) {
          *flag = 0;
          if (trace) QK_OUTFILE(QK_STDERR, "[%u]", r);
        } else {
          mpq_set(cur, q);
          ch = 1;
          if (trace) QK_OUTFILE(QK_STDERR, "{%u}", r);
        }
        br_set_root(cur);
        scope_close();
      }
      // Unflagged entries feed den too, through their stored values.
      if (!failed) mpz_lcm(den, den, mpq_denref(cur));
    }
    if (trace) QK_OUTFILE(QK_STDERR, "\n");
  }
  *changed = ch;
  *failed_out = failed;
}

// Returns 1 whenever b is negative; otherwise the sign of |a| − |b|, as −1, 0 or 1.
int bz_abs_cmp(const bz_t *a, const bz_t *b) {
  if (mpz_sgn(b) < 0) return 1;
  int c = mpz_cmpabs(a, b);
  return (c > 0) - (c < 0);
}

void bz_swap(bz_t *a, bz_t *b) { mpz_swap(a, b); }

void bz_2_mlzp(mlzp *x, const bz_t *c) {
  // fdiv gives nonnegative residues, so a negative c maps correctly, e.g. −1 mod 7 = 6.
  for (u32 t = 0; t < _mlzpnb; t++) (*x)[t] = (u32)mpz_fdiv_ui(c, _mlzpt[t]);
}

// Divides each entry by d modulo each prime; a prime dividing d is flagged bad in _mlzpbad and its
// residue set to 0. Entries that are 0 in W are skipped, leaving V's entries there as they were.
void vect_bz_2_mlzp(vect_mlzp *V, const vect_bz *W, const bz_t *d) {
  const u32 nb = _mlzpnb;
  u32 *dinv = (u32 *)qk_alloc((u64)nb * sizeof(u32), qk_default_heap);
  for (u32 t = 0; t < nb; t++) {
    u32 r = (u32)mpz_fdiv_ui(d, _mlzpt[t]);
    if (r == 0) _mlzpbad[t] = 1;
    dinv[t] = r == 0 ? 0 : _i_inv_lzp(r, _mlzpt[t]);
  }
  for (u64 i = 0; i < W->dim; i++) {
    if (mpz_sgn(&W->elts[i]) == 0) continue;
    u32 *x = V->elts[i];
    for (u32 t = 0; t < nb; t++)
      x[t] = lzp_mul_p((u32)mpz_fdiv_ui(&W->elts[i], _mlzpt[t]), dinv[t], _mlzpt[t]);
  }
}

void mat_bz_2_mlzp(mat_mlzp *A, const mat_bz *B, const bz_t *d) {
  for (u32 r = 0; r < B->nrows; r++) vect_bz_2_mlzp(&A->rows[r], &B->rows[r], d);
}

// Returns 0 for an empty list.
u64 maxcoeff_in_list_smp_bz(const list_smp_bz *G) {
  u64 b = 0;
  for (auto *n = G->head; n != nullptr; n = n->next) {
    u64 s = maxcoeff_in_smp_bz(n->elt);
    if (s > b) b = s;
  }
  return b;
}

/* Saturates at 2^31: the caller caps the count anyway. */
u32 pow2near_2(u32 n) {
  u64 r = 2;
  while (r < n && r < ((u64)1 << 31)) r *= 2;
  return (u32)r;
}

// Rounds b/32 + 1 up to a power of two, e.g. b = 100 → 4 → 4, b = 128 → 5 → 8.
u32 pow2near(u64 b) {
  u64 q = b / 32;
  return pow2near_2(q + 1 > 0xffffffffu ? 0xffffffffu : (u32)(q + 1));
}

/* ---- older pieces */

int br_chineese_3(br_t *q, const bz_t *u, const bz_t *M, u32 *fail, const bz_t *N) {
  scope_open();
  mpz_t g, s, d;
  mpz_inits(g, s, d, NULL);
  // g = gcd(u, M) with s·u ≡ g mod M; dividing both by gcd(g, s) keeps that congruence up to the
  // common factor, and g/s is accepted when s is nonzero and both are below N; otherwise q is 0/1.
  mpz_gcdext(g, s, NULL, u, M);
  mpz_gcd(d, g, s);
  if (mpz_sgn(d) != 0) {
    mpz_divexact(g, g, d);
    mpz_divexact(s, s, d);
  }
  int ok = mpz_sgn(s) != 0 && mpz_cmpabs(g, N) < 0 && mpz_cmpabs(s, N) < 0;
  if (ok) {
    mpz_set(mpq_numref(q), g);
    mpz_set(mpq_denref(q), s);
    mpq_canonicalize(q);
    if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "/L/");
  } else {
    mpq_set_ui(q, 0, 1);
    if (alg_verb > 1) QK_OUTFILE(QK_STDERR, "/NoLift/");
  }
  *fail = ok ? 0 : 1;
  br_set_root(q);
  scope_close();
  return ok;
}

/* c modulo the product of two primes (below 2^62), then modulo each. */
void bz_2_mlzp_2(mlzp *x, const bz_t *c) {
  const u32 nb = _mlzpnb;
  u32 t = 0;
  // Primes go in pairs, one fdiv per pair; with an odd count the last prime is reduced alone, e.g.
  // nb = 3 gives the pair (0, 1) and then prime 2.
  for (; t + 1 < nb; t += 2) {
    const u64 p = _mlzpt[t], p1 = _mlzpt[t + 1];
    const u64 r = mpz_fdiv_ui(c, (unsigned long)(p * p1));
    (*x)[t] = (u32)(r % p);
    (*x)[t + 1] = (u32)(r % p1);
  }
  if (t < nb) (*x)[t] = (u32)mpz_fdiv_ui(c, _mlzpt[t]);
}

void mon_pp_bz2mon_pp_mlzp(mon_pp_mlzp *d, const mon_pp_bz *s) {
  mlzp_init(&d->coef);
  bz_2_mlzp(&d->coef, &s->coef);
  pp_init_c(&d->deg, (pp *)&s->deg);
}

// Each monomial is copied into a new node on the default heap, in order.
void smp_bz2smp_mlzp(smp_mlzp *d, const smp_bz *s) {
  list_mon_pp_mlzp_init(d);
  for (auto *n = s->head; n != nullptr; n = n->next) {
    mon_pp_mlzp *m = (mon_pp_mlzp *)qk_alloc(sizeof(mon_pp_mlzp), qk_default_heap);
    mon_pp_bz2mon_pp_mlzp(m, n->elt);
    list_mon_pp_mlzp_append(d, m);
  }
}

namespace {

/* The modulus of the ring's primes and its bound, for the lifts below. */
struct ring_modulus {
  mpz_t M, N;
  // Built once per call, so a whole list is lifted against the same M and N.
  ring_modulus() {
    mpz_inits(M, N, NULL);
    product_of_primes(M);
    bound_of(N, M);
  }
};

void lift_coef(br_t *q, const mlzp *a, const ring_modulus &rm, u32 *fail) {
  mpz_t u;
  mpz_init(u);
  lift_mlzp(u, a);
  br_init(q);
  u32 f = 0;
  br_chineese_2(q, u, rm.M, &f, rm.N);
  // *fail is only ever set, never cleared, so callers must start it at 0; one failing coefficient
  // marks the whole call.
  if (f) *fail = 1;
}

void lift_poly(smp_br *d, const smp_mlzp *s, const ring_modulus &rm, u32 *fail) {
  list_mon_pp_br_init(d);
  for (auto *n = s->head; n != nullptr; n = n->next) {
    mon_pp_br *m = (mon_pp_br *)qk_alloc(sizeof(mon_pp_br), qk_default_heap);
    lift_coef(&m->coef, &n->elt->coef, rm, fail);
    pp_init_c(&m->deg, &n->elt->deg);
    list_mon_pp_br_append(d, m);
  }
  /* sign-normalised: a positive leading coefficient */
  if (d->head != nullptr && mpq_sgn(&d->head->elt->coef) < 0)
    for (auto *n = d->head; n != nullptr; n = n->next) mpq_neg(&n->elt->coef, &n->elt->coef);
}

}  // namespace

// Builds its own ring_modulus on every call.
void mon_pp_mlzp2mon_pp_br(mon_pp_br *d, const mon_pp_mlzp *s, u32 *fail) {
  ring_modulus rm;
  lift_coef(&d->coef, &s->coef, rm, fail);
  pp_init_c(&d->deg, (pp *)&s->deg);
}

void smp_mlzp2smp_br(smp_br *d, const smp_mlzp *s, u32 *fail) {
  ring_modulus rm;
  lift_poly(d, s, rm, fail);
}

// The shared *fail ends up 1 if any coefficient of any polynomial failed.
void list_smp_mlzp_lift(list_smp_br *d, const list_smp_mlzp *s, u32 *fail) {
  ring_modulus rm;
  list_smp_br_init(d);
  for (auto *n = s->head; n != nullptr; n = n->next) {
    smp_br *p = (smp_br *)qk_alloc(sizeof(smp_br), qk_default_heap);
    lift_poly(p, n->elt, rm, fail);
    list_smp_br_append(d, p);
  }
}

void mpoly_out_br(const smp_br *P, FILE *stream) {
  // An empty polynomial prints as 0; "+" is written only before positive coefficients after the
  // first term.
  if (P->head == nullptr) QK_OUTFILE(stream, "0");
  for (auto *n = P->head; n != nullptr; n = n->next) {
    if (n != P->head && mpq_sgn(&n->elt->coef) > 0) QK_OUTFILE(stream, "+");
    br_out(&n->elt->coef, stream);
    pp_out2(&n->elt->deg, stream);
  }
}

// Polynomials are written comma-separated between brackets; an empty list prints "[]".
void list_smp_br_out_2(const list_smp_br *L, FILE *stream) {
  QK_OUTFILE(stream, "[");
  for (auto *n = L->head; n != nullptr; n = n->next) {
    if (n != L->head) QK_OUTFILE(stream, ",");
    mpoly_out_br(n->elt, stream);
  }
  QK_OUTFILE(stream, "]");
}

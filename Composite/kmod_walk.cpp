/* The hybrid interval/exact isolation on ]0,1] and the positive roots by
 * scaling onto ]0,1]. */
#include "walk.h"

#include <errno.h>
#include <gmp.h>
#include <limits.h>
#include <stdlib.h>

#include <mpfr.h>

#include <initializer_list>

#include "../polynomials/conv.h"
#include "../runtime/qk_bits.h"
#include "../runtime/qkscope.h"
#include "bounds.h"
#include "signs.h"

u32 qk_usp_max_prec = 8096;
genericDescartes_01_fn genericDescartes_01 = genericDescartes_01_mpfr;
isole_usp_bz_fn isole_usp_bz_int = isole_usp_bz_test;

static_assert(QK_USP_PREC_CAP <= MPFR_PREC_MAX, "precision cap beyond MPFR's range");
static_assert(QK_USP_PREC_CAP >= MPFR_PREC_MIN, "precision cap below MPFR's range");

/* ------------------------------------------------------------ the limit */

/* As atoi reads it (leading blanks, a sign, digits, the rest ignored),
 * but without overflow: text without digits or a negative value is 0, a
 * value beyond the cap is the cap. */
u32 qk_usp_parse_limit(const char *s) {
  if (s == NULL) return 0;
  errno = 0;
  char *end = NULL;
  long long v = strtoll(s, &end, 10);
  if (end == s) return 0;
  if (errno == ERANGE) return v < 0 ? 0 : QK_USP_PREC_CAP;
  if (v <= 0) return 0;
  if ((unsigned long long)v > QK_USP_PREC_CAP) return QK_USP_PREC_CAP;
  return (u32)v;
}

u32 qk_usp_hybrid_limit(void) {
  const char *env = getenv("USPMAXPREC");
  if (env != NULL) return qk_usp_parse_limit(env);
  return qk_usp_max_prec > QK_USP_PREC_CAP ? QK_USP_PREC_CAP : qk_usp_max_prec;
}

/* 2p+1 in 64 bits, kept inside MPFR's range. */
u32 qk_usp_next_prec(i64 p) {
  if (p >= (i64)QK_USP_PREC_CAP) return QK_USP_PREC_CAP;
  i64 n = p < 0 ? 0 : 2 * p + 1;
  if (n > (i64)QK_USP_PREC_CAP) return QK_USP_PREC_CAP;
  if (n < MPFR_PREC_MIN) return MPFR_PREC_MIN;
  return (u32)n;
}

/* ----------------------------------------------------- the hybrid walk */

void getCurrentRel_ibfr(rn_bz *current, const rn_bz *target) {
  qk_scope_open();
  descartes_bz_move_to(current, target);
  rn_bz_set_root(current);
  qk_scope_close();
}

void genericDescartes_01_exact(rn_bz *root, list_rn_bz *results, i32 maxroots) {
  list_rn_bz errors;
  list_rn_bz_init(&errors);
  QK_TRACE(1, "\n *****   exact algorithm *************\n");
  genericDescartes_01_bz(root, results, &errors, maxroots);
}

/* A pass whose precision ran out a level below its root for every this
 * many bits or fewer went down toward a cluster. */
const i64 DESCENT_BITS_PER_LEVEL = 4;

/* Whether the exact walk beats an interval walk at precision q on P, the
 * polynomial of an error interval `levels` below the root of a pass at
 * precision p: once q nears the size of P's coefficients, the intervals
 * carry as many bits as the integers and decide less; and once a pass
 * ran out of precision that deep, it went down toward a cluster a cell a
 * level, each level costing it about a bit, and at q it would go down q
 * levels more only, where the exact walk's cluster jumps go down such a
 * descent by doubling steps. */
static bool exact_pays(const dup_bz *P, i64 levels, i64 p, u32 q) {
  if (!qk_tune.usp_node_schedule) return false;
  if (qk_tune.descartes_cluster_jump && levels * DESCENT_BITS_PER_LEVEL >= p) return true;
  return (u64)q * qk_tune.usp_schedule_factor >= qk_mpz_max_bits(P->coeffs, P->dim);
}

void genericDescartes_01_mpfr(rn_bz *root, list_rn_bz *results, i32 maxroots) {
  u32 limit = qk_usp_hybrid_limit();
  if (limit == 0) {
    genericDescartes_01_exact(root, results, maxroots);
    return;
  }
  i64 p = (i64)mpfr_get_default_prec();
  qk_scope_open();
  QK_TRACE(1, "\n *****   hybrid algorithm *************\n");
  QK_TRACE(1, "\n Precision set to %d \n", (int)p);

  rn_ibfr R;
  rn_bz_2_rn_ibfr(&R, root);
  list_rn_bz errors;
  list_rn_bz_init(&errors);
  genericDescartes_01_ibfr(&R, results, &errors, maxroots);

  if (alg_verb > 0) {
    comment_ui("HybridUsp mpfr \t\t :", (u32)p);
    comment_ui("HybridUsp nbsol \t\t :", (u32)results->count);
    comment_ui("HybridUsp nberr \t\t :", (u32)errors.count);
  }
  if (alg_verb > 1) {
    QK_OUTFILE(QK_STDERR, "\n List Error : ");
    list_rn_bz_out(&errors, stderr);
    QK_OUTFILE(QK_STDERR, "\n");
    QK_OUTFILE(QK_STDERR, "\n Now I re-compute the Errors \n");
  }

  if (errors.count != 0) {
    /* One exact polynomial walks from error interval to error interval,
     * always to the right. */
    rn_bz current;
    rn_bz_init_c(&current, root);
    qk_scope_open();
    for (list_rn_bz_node *n = errors.head; n != NULL; n = n->next) {
      rn_bz *e = n->elt;
      QK_TRACE(1, "\n re-compute  intervall :");
      if (alg_verb > 0) rn_bz_out(e, stderr);
      const i64 levels = (i64)e->left.k - (i64)root->left.k;
      getCurrentRel_ibfr(&current, e);
      if (p >= (i64)limit || exact_pays(&current.pol, levels, p, qk_usp_next_prec(p))) {
        genericDescartes_01_exact(&current, results, maxroots);
        if (alg_verb > 0) {
          comment_ui("HybridUsp exact \t\t :", 0);
          comment_ui("HybridUsp nbsol \t\t :", (u32)results->count);
        }
      } else {
        ibfr_set_precision(qk_usp_next_prec(p));
        genericDescartes_01_mpfr(&current, results, maxroots);
        ibfr_set_precision((u32)p);
      }
      rn_bz_set_root(&current);
      list_rn_bz_set_root(results);
      qk_scope_collect();
    }
    qk_scope_leave();
  }
  list_rn_bz_set_root(results);
  qk_scope_close();
}

/* ----------------------------------------------------- positive roots */

namespace {

/* Divides out the factors x of T, appending the point [0, 0] to L when
 * there was one: one division only, as the callers make P square-free. */
void take_zero(dup_bz *T, list_rn_bz *L) {
  if (T->dim > 0 && mpz_sgn(&T->coeffs[0]) == 0) {
    dup_bz_dshift(T, 1);
    QK_TRACE(0, "[0]");
    list_rn_bz_append(L, rn_bz_create_zero());
  }
}

/* A narrow interval's cell goes down 2 log2(d + 1) levels and this many
 * more. */
const i64 NARROW_EXTRA_LEVELS = 8;
/* Bits a cell's polynomial may grow past P's: each level adds d bits to
 * each of its d + 1 coefficients, so about CELL_GROWTH_BITS/d^2 levels. */
const u64 CELL_GROWTH_BITS = (u64)1 << 23;
/* Past this degree no level fits in that growth (and d^2 stays far from
 * 64 bits). */
const u64 CELL_GROWTH_DEGREE_MAX = 4096;

/* Levels below 2^B a cell may lie. While the growth allows them, the
 * degree's levels, so that a narrow interval costs its width: deeper, the
 * exact shift onto a cell costs more than the interval walk takes to go
 * down the same levels from it (the line's term below, with a loose
 * bound B, would make Wilkinson's polynomial of degree 400 shift onto
 * cells 43 levels down). Else as deep as the polynomial costing what the
 * whole line does, twice the size of P(2^B x), or the growth's levels. */
i64 deepest_level(const dup_bz *T, u32 B) {
  const u64 d = T->dim - 1;
  const i64 by_degree = 2 * (i64)qk_log2_up(d + 1) + NARROW_EXTRA_LEVELS;
  const i64 by_size = d > CELL_GROWTH_DEGREE_MAX ? 0 : (i64)(CELL_GROWTH_BITS / (d * d));
  if (by_size >= by_degree) return by_degree;
  const i64 line = 2 * (i64)B + (i64)(qk_mpz_max_bits(T->coeffs, T->dim) / d);
  return line > by_size ? line : by_size;
}

}  // namespace

void isole_usp_bz_test(list_rn_bz *L, const dup_bz *P, u32 V, u32 maxroots) {
  qk_scope_open();
  rn_bz root;
  rn_bz_init(&root);
  mpz_set_ui(&root.right.m, 1);
  dup_bz_init_c(&root.pol, P);
  root.sign_left = root.sign_right = 0;
  QK_TRACE(2, "\n************* NEW ****************\n");
  genericDescartes_01(&root, L, (i32)maxroots);
  list_rn_bz_set_root(L);
  qk_scope_close();
}

void isole_usp_bz_pos_bound(list_rn_bz *L, const dup_bz *P, i32 B, u32 maxroots) {
  qk_scope_open();
  dup_bz T;
  if (B >= 1) {
    dup_bz_init_d(&T, (u32)P->dim);
    dup_bz_X2XM2EXPK(&T, P, B);
  } else {
    dup_bz_init_c(&T, P);
  }
  QK_TRACE(0, "Bound : %d \n", B);
  take_zero(&T, L);
  u32 v = VARUSP_bz(&T);
  if (v > 0) isole_usp_bz_int(L, &T, v, maxroots);
  list_rn_bz_set_root(L);
  qk_scope_close();
}

u64 isole_usp_bz_const_recbound(list_rn_bz *L, const dup_bz *P, u32 *B, u32 maxroots) {
  return isole_usp_bz_recbound_in(L, P, B, nullptr, nullptr, maxroots);
}

namespace {

/* From the cell ]c 2^k, (c+1) 2^k] down to the smallest of the walk's
 * grid that holds [lo, hi], no deeper than kmin; false when it stopped
 * above kmin on a midpoint inside [lo, hi]. */
bool descend(bz_t *c, i64 *k, const dup_bz *T, const binrat_t *lo, const binrat_t *hi, i64 kmin) {
  bz_t m;
  mpz_init(&m);
  while (*k > kmin) {
    /* the midpoint (2c + 1) 2^(k-1) */
    mpz_mul_2exp(&m, c, 1);
    mpz_add_ui(&m, &m, 1);
    const i16 at_lo = bz_cmp_2exp(&lo->m, -(i64)lo->k, &m, *k - 1);
    if (bz_cmp_2exp(&hi->m, -(i64)hi->k, &m, *k - 1) <= 0) {
      mpz_mul_2exp(c, c, 1);
    } else if (at_lo > 0 || (at_lo == 0 && sign_eval_horner_binrat_bz(T, lo, 1) != 0)) {
      /* the right half: the midpoint, its left end, is no root asked */
      mpz_set(c, &m);
    } else {
      return false;
    }
    (*k)--;
  }
  return true;
}

/* U := U(2^k (x + c)) up to a positive factor. With c 2^k = c' 2^k', c'
 * odd, the shift by c' is taken at k' and the scaling after it: the
 * shift's cost follows c's bits, not the cell's depth (the cell
 * ]1, 1 + 2^-8] is U(x + 1) scaled). */
void cell_polynomial(dup_bz *U, i64 k, const bz_t *c) {
  if (mpz_sgn(c) == 0) {
    dH_2expk_bz(U, k);
    return;
  }
  const mp_bitcnt_t z = mpz_scan1(c, 0);
  bz_t odd;
  mpz_init(&odd);
  mpz_fdiv_q_2exp(&odd, c, z);
  dH_2expk_Tc_bz(U, k + (i64)z, &odd);
  dH_2expk_bz(U, -(i64)z);
}

/* Whether U(1) = 0; if so U := U/(x - 1), exactly. */
bool divide_root_at_one(dup_bz *U) {
  const u64 d = U->dim - 1;
  bz_t s;
  mpz_init(&s);
  for (u64 i = 0; i <= d; i++) mpz_add(&s, &s, &U->coeffs[i]);
  if (mpz_sgn(&s) != 0) return false;
  /* q[i-1] = u[i] + q[i], from the top; u[0] + q[0] = 0 */
  for (u64 i = d; i-- > 1;) mpz_add(&U->coeffs[i], &U->coeffs[i], &U->coeffs[i + 1]);
  dup_bz_dshift(U, 1);
  return true;
}

/* One bisection of the record r at its midpoint m (scratch), sign(m)
 * against s_right, the sign beside r's right end: 0 when m is a root (r
 * becomes that point, signs 0), 1 when the right end moved to m, -1 when
 * the left one did. */
template <class Sign>
int halve_record(rn_bz *r, Sign sign, i32 s_right, binrat_t *m) {
  const u32 k = r->left.k;
  binrat_midpoint2(m, &r->left, &r->right);
  m->k = k + 1;
  const i32 s = sign(m);
  if (s == 0) {
    binrat_set_c(&r->left, m);
    binrat_set_c(&r->right, m);
    r->sign_left = r->sign_right = 0;
    return 0;
  }
  if (s == s_right) {
    binrat_set_c(&r->right, m);
    mpz_mul_2exp(&r->left.m, &r->left.m, 1);
    r->left.k = k + 1;
    r->sign_right = s;
    return 1;
  }
  binrat_set_c(&r->left, m);
  mpz_mul_2exp(&r->right.m, &r->right.m, 1);
  r->right.k = k + 1;
  r->sign_left = s;
  return -1;
}

/* A record r of Q = U/(x - 1) in ]0, 1], its signs U's, whose right end
 * is 1, where U has a root too: bisected until it no longer reaches 1. */
void pull_off_one(rn_bz *r, const dup_bz *Q) {
  binrat_t one, m;
  binrat_init_i(&one, 1);
  binrat_init(&m);
  if (rn_bz_is_point(r) || binrat_cmp(&r->right, &one) != 0) return;
  rn_bz_normalize(r);
  /* U = (x - 1) Q: U's sign is -Q's on ]0, 1[ */
  auto sign_u = [&](const binrat_t *x) { return -sign_eval_horner_binrat_bz(Q, x, 1); };
  const i32 s1 = sign_u(&one);
  while (binrat_cmp(&r->right, &one) == 0)
    if (halve_record(r, sign_u, s1, &m) == 0) return;
}

/* The point [1, 1] as a record of a walk on ]0, 1]. */
rn_bz *point_at_one(void) {
  rn_bz *x = rn_bz_create_zero();
  mpz_set_ui(&x->left.m, 1);
  mpz_set_ui(&x->right.m, 1);
  return x;
}

/* A record r in ]0, 1] of a polynomial whose sign is f times that of Q
 * on ]0, 1[, whose left end is a root: bisected until its left end is
 * none (its root lies inside, as the walk found it). */
void pull_off_left(rn_bz *r, const dup_bz *Q, i32 f) {
  binrat_t m;
  binrat_init(&m);
  rn_bz_normalize(r);
  auto sign_f = [&](const binrat_t *x) { return f * sign_eval_horner_binrat_bz(Q, x, 1); };
  const i32 sb = sign_f(&r->right);
  while (halve_record(r, sign_f, sb, &m) > 0) {
  }
}

/* Bits of the odd part of a > 0. */
u64 odd_bits(const bz_t *a) { return (u64)mpz_sizeinbase(a, 2) - (u64)mpz_scan1(a, 0); }

/* Appends the records of T's roots in the cell ]c 2^k, (c+1) 2^k] (the
 * whole ]0, 2^B] for k = B), in ]0, 2^B]'s coordinates. The cell is
 * walked from the end whose odd part is shorter, the shift onto it
 * costing that end's bits (the cell ]1 - 2^-8, 1] as U(1 - 2^-8 y)); from
 * its right end only where no limit can keep a different set of roots. */
void walk_cell(list_rn_bz *L, const dup_bz *T, u32 B, const bz_t *c, i64 k, u32 maxroots) {
  const u64 j = (u64)((i64)B - k);
  if (j == 0) {
    isole_usp_bz_pos_bound(L, T, (i32)B, maxroots);
    return;
  }
  /* a negative limit is none, as on the whole line */
  const bool unlimited = (i32)maxroots < 0;
  const i64 room = (i64)(i32)maxroots - (i64)L->count;
  bz_t a;
  mpz_init(&a);
  mpz_add_ui(&a, c, 1);
  const bool from_right =
      mpz_sgn(c) != 0 && odd_bits(&a) < odd_bits(c) && (unlimited || room >= (i64)T->dim);
  /* U(y) = T(2^k (y + c)), or T(2^k (c + 1 - y)) from the right */
  dup_bz U;
  dup_bz_init_c(&U, T);
  cell_polynomial(&U, k, from_right ? &a : c);
  if (from_right) dup_bz_doppose(&U);
  QK_TRACE(0, "Bound : %d, cell %d levels down%s\n", (int)B, (int)j, from_right ? " from its right end" : "");
  /* a root at y = 0: at the cell's left end it lies below lo; at its
   * right end it is the cell's, a point */
  u64 z = 0;
  while (z < U.dim && mpz_sgn(&U.coeffs[z]) == 0) z++;
  if (z > 0 && z < U.dim) dup_bz_dshift(&U, (u32)z);
  /* a root at y = 1, told by U(1) = 0 exactly, is divided out (an
   * interval walk could never decide its sign there): at the cell's
   * right end a point, at its left end none of the cell's */
  const bool at_one = U.dim > 1 && divide_root_at_one(&U);
  list_rn_bz M;
  list_rn_bz_init(&M);
  const u32 v = VARUSP_bz(&U);
  if (v > 0 && (unlimited || room > 0)) isole_usp_bz_int(&M, &U, v, unlimited ? maxroots : (u32)room);
  /* the walked polynomial's signs are U's turned on ]0, 1[ */
  const i32 f = at_one ? -1 : 1;
  for (list_rn_bz_node *n = M.head; n != nullptr; n = n->next) {
    rn_bz *r = n->elt;
    r->sign_left *= f;
    r->sign_right *= f;
    if (rn_bz_is_point(r)) continue;
    if (!from_right) {
      if (at_one) pull_off_one(r, &U);
    } else if (r->sign_left == 0 || (z > 0 && mpz_sgn(&r->left.m) == 0)) {
      /* its left end is the cell's right end or a root: the record's
       * right end once turned */
      pull_off_left(r, &U, f);
    }
  }
  if (!from_right && at_one && (unlimited || (i64)M.count < room)) list_rn_bz_append(&M, point_at_one());
  if (from_right && z > 0) list_rn_bz_append(&M, rn_bz_create_zero());
  bz_t m;
  mpz_init(&m);
  if (!from_right) {
    /* y in ]0, 1] of the cell is (y + c)/2^j in ]0, 2^B]'s coordinates */
    for (list_rn_bz_node *n = M.head; n != nullptr; n = n->next)
      for (binrat_t *e : {&n->elt->left, &n->elt->right}) {
        mpz_mul_2exp(&m, c, e->k);
        mpz_add(&e->m, &e->m, &m);
        if ((u64)e->k + j > 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
        e->k += (u32)j;
      }
    list_rn_bz_dappend_list(L, &M);
    return;
  }
  /* y is (c + 1 - y)/2^j: the ends and their signs trade places */
  list_rn_bz N;
  list_rn_bz_init(&N);
  for (list_rn_bz_node *n = M.head; n != nullptr; n = n->next) {
    rn_bz *r = n->elt;
    for (binrat_t *e : {&r->left, &r->right}) {
      mpz_mul_2exp(&m, &a, e->k);
      mpz_sub(&e->m, &m, &e->m);
      if ((u64)e->k + j > 0xffffffffu) qkgc_fail(QK_GC_TOO_LARGE);
      e->k += (u32)j;
    }
    const binrat_t l = r->left;
    r->left = r->right;
    r->right = l;
    const i32 sl = r->sign_left;
    r->sign_left = r->sign_right;
    r->sign_right = sl;
    list_rn_bz_push(&N, r);
  }
  list_rn_bz_dappend_list(L, &N);
}

}  // namespace

u64 isole_usp_bz_recbound_in(list_rn_bz *L, const dup_bz *P, u32 *B, const binrat_t *lo, const binrat_t *hi,
                             u32 maxroots) {
  qk_scope_open();
  /* A variation of P(x+1) means a root of P at 1 or above. */
  *B = VARUSP_X2XP1_bz(P) ? find_bound_bz(P) : 0;
  dup_bz T = *P;
  take_zero(&T, L);
  /* The cell ]c 2^k, (c+1) 2^k] of the walk's grid: the smallest that
   * holds [lo, hi], no deeper than deepest_level. The walk from it visits
   * the cells the walk from ]0, 2^B] visits inside it, and it itself. */
  bz_t c;
  mpz_init(&c);
  i64 k = (i64)*B;
  if (lo == nullptr || hi == nullptr || T.dim <= 1) {
    walk_cell(L, &T, *B, &c, k, maxroots);
  } else {
    bz_t one;
    mpz_init_set_ui(&one, 1);
    const i64 kmin = (i64)*B - deepest_level(&T, *B);
    /* every positive root lies in ]0, 2^B] */
    if (bz_cmp_2exp(&lo->m, -(i64)lo->k, &one, k) <= 0) {
      if (descend(&c, &k, &T, lo, hi, kmin)) {
        walk_cell(L, &T, *B, &c, k, maxroots);
      } else {
        /* [lo, hi] holds the cell's midpoint: each half from the
         * smallest cell that holds its part */
        binrat_t mid;
        binrat_init(&mid);
        mpz_mul_2exp(&mid.m, &c, 1);
        mpz_add_ui(&mid.m, &mid.m, 1);
        if (k - 1 >= 0)
          mpz_mul_2exp(&mid.m, &mid.m, (mp_bitcnt_t)(k - 1));
        else
          mid.k = (u32)(1 - k);
        bz_t d;
        mpz_init(&d);
        mpz_mul_2exp(&d, &c, 1);
        i64 kd = k - 1;
        descend(&d, &kd, &T, lo, &mid, kmin);
        walk_cell(L, &T, *B, &d, kd, maxroots);
        mpz_mul_2exp(&d, &c, 1);
        mpz_add_ui(&d, &d, 1);
        kd = k - 1;
        descend(&d, &kd, &T, &mid, hi, kmin);
        walk_cell(L, &T, *B, &d, kd, maxroots);
      }
    }
  }
  list_rn_bz_set_root(L);
  qk_scope_close();
  return L->count;
}

i32 isole_usp_bz_const_fixbound(list_rn_bz *L, const dup_bz *P, const bz_t *c, i32 k,
                                u32 maxroots) {
  qk_scope_open();
  dup_bz T;
  dup_bz_init_c(&T, P);
  dH_2expk_Tc_bz(&T, k, c);
  isole_usp_bz_int(L, &T, 50, maxroots);
  list_rn_bz_set_root(L);
  qk_scope_close();
  return 0;
}

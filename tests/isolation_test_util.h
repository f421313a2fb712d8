/* Helpers of the real-root isolation tests: polynomials and counts from
 * PARI/GP, root records read back as exact values, the checks that every
 * record isolates exactly one root. */
#ifndef QK_ISOLATION_TEST_UTIL_H
#define QK_ISOLATION_TEST_UTIL_H

#include <gmp.h>
#include <mpfi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Composite/isole_drivers.h"
#include "polynomials/conv.h"
#include "polynomials/sp_conv.h"
#include "polynomials/sup_eval.h"
#include "domain_test_util.h"
#include "qk_test_util.h"

/* One end m/2^k reduced, so that equal values have one text. */
struct IsoEnd {
  std::string m;
  u32 k;
  std::string gp() const { return "(" + m + ")/2^" + std::to_string(k); }
  bool operator==(const IsoEnd &o) const { return m == o.m && k == o.k; }
};

struct IsoRec {
  IsoEnd l, r;
  int sl, sr;
  i64 side;
  bool point() const { return l == r; }
  bool operator==(const IsoRec &o) const {
    return l == o.l && r == o.r && sl == o.sl && sr == o.sr && side == o.side;
  }
};

inline IsoEnd iso_end(const binrat_t *b) {
  mpz_t m;
  mpz_init_set(m, &b->m);
  u32 k = b->k;
  while (k > 0 && mpz_sgn(m) != 0 && mpz_even_p(m)) {
    mpz_fdiv_q_2exp(m, m, 1);
    k--;
  }
  if (mpz_sgn(m) == 0) k = 0;
  char *s = mpz_get_str(NULL, 10, m);
  return IsoEnd{std::string(s), k};
}

/* The value as an exact rational, for ordering. */
inline int iso_cmp(const IsoEnd &a, const IsoEnd &b) {
  mpz_t x, y;
  mpz_init_set_str(x, a.m.c_str(), 10);
  mpz_init_set_str(y, b.m.c_str(), 10);
  if (a.k < b.k)
    mpz_mul_2exp(x, x, b.k - a.k);
  else
    mpz_mul_2exp(y, y, a.k - b.k);
  return mpz_cmp(x, y);
}

inline std::vector<IsoRec> iso_records(const list_rn_bz *L) {
  std::vector<IsoRec> v;
  for (list_rn_bz_node *n = L->head; n != NULL; n = n->next)
    v.push_back(IsoRec{iso_end(&n->elt->left), iso_end(&n->elt->right), n->elt->sign_left,
                       n->elt->sign_right, n->elt->side});
  return v;
}

inline std::vector<IsoRec> iso_sorted(std::vector<IsoRec> v) {
  std::stable_sort(v.begin(), v.end(), [](const IsoRec &a, const IsoRec &b) {
    int c = iso_cmp(a.l, b.l);
    if (c == 0) c = iso_cmp(a.r, b.r);
    return c < 0;
  });
  return v;
}

/* Coefficients (ascending) of the square-free primitive part of a GP
 * expression in x. */
inline std::vector<std::string> iso_gp_coeffs(const std::string &expr) {
  std::string out = qk_gp("P=" + expr + "; P=P/gcd(P,P'); P=P/content(P); V=Vecrev(P); " +
                          "for(i=1,#V,print(V[i]))\n");
  return qk_lines(out);
}

inline dup_bz iso_dup(const std::vector<std::string> &c) {
  dup_bz P;
  dup_bz_init_d(&P, (u32)c.size());
  for (size_t i = 0; i < c.size(); i++) mpz_set_str(&P.coeffs[i], c[i].c_str(), 10);
  return P;
}

inline std::string iso_gp_pol(const std::vector<std::string> &c) {
  std::string s = "Pol([";
  for (size_t i = c.size(); i-- > 0;) s += c[i] + (i ? "," : "");
  return s + "])";
}

/* P for GP, from its coefficients. */
inline std::string iso_gp_poly(const dup_bz *P) {
  std::string s = "Polrev([";
  for (u64 i = 0; i < P->dim; i++) s += (i ? "," : "") + qk_str(&P->coeffs[i]);
  return s + "])";
}

/* m/2^k for GP, negated when neg. */
inline std::string iso_gp_binrat(const binrat_t *b, bool neg) {
  return std::string(neg ? "-(" : "(") + qk_str(&b->m) + ")/2^" + std::to_string(b->k);
}

/* q := m/2^k, negated when neg. */
inline void iso_q(mpq_t q, const binrat_t *b, bool neg) {
  mpq_set_z(q, &b->m);
  mpq_div_2exp(q, q, b->k);
  if (neg) mpq_neg(q, q);
}

/* r := P(x), exactly. */
inline void iso_eval_q(mpq_t r, const dup_bz *P, const mpq_t x) {
  mpq_t c;
  mpq_init(c);
  mpq_set_ui(r, 0, 1);
  for (u64 i = P->dim; i-- > 0;) {
    mpq_mul(r, r, x);
    mpq_set_z(c, &P->coeffs[i]);
    mpq_add(r, r, c);
  }
  mpq_clear(c);
}

/* The sign of P at q by interval Horner at w bits: -1 or 1 when the
 * enclosure decides it, else 0 (undecided). */
inline int iso_sign_q_mpfi(const dup_bz *P, const mpq_t q, mpfr_prec_t w) {
  mpfi_t x, v;
  mpfi_init2(x, w);
  mpfi_init2(v, w);
  mpfi_set_q(x, q);
  mpfi_set_z(v, &P->coeffs[P->dim - 1]);
  for (u64 i = P->dim - 1; i-- > 0;) {
    mpfi_mul(v, v, x);
    mpfi_add_z(v, v, &P->coeffs[i]);
  }
  const int s = mpfi_is_strictly_pos(v) > 0 ? 1 : mpfi_is_strictly_neg(v) > 0 ? -1 : 0;
  mpfi_clear(x);
  mpfi_clear(v);
  return s;
}

/* The sign of P at q = n/e, exactly: first by interval Horner at a few
 * precisions from q's size up (MPFI's enclosures), then that of the integer
 * sum a_i n^i e^(d-i) (e > 0), by Horner's rule without the rationals'
 * reductions, which cost most at long points. */
inline int iso_sign_q(const dup_bz *P, const mpq_t q) {
  if (P->dim == 0) return 0;
  {
    const size_t w0 = mpz_sizeinbase(mpq_numref(q), 2) + mpz_sizeinbase(mpq_denref(q), 2) + 128;
    for (size_t w = w0; w <= 4 * w0; w *= 2) {
      const int s = iso_sign_q_mpfi(P, q, (mpfr_prec_t)w);
      if (s != 0) return s;
    }
  }
  /* sized once: growing them step by step copies them at each step on
   * the kernel's heap */
  const u64 d = P->dim - 1;
  size_t c = 0, nb = mpz_sizeinbase(mpq_numref(q), 2), eb = mpz_sizeinbase(mpq_denref(q), 2);
  for (u64 i = 0; i <= d; i++) c = std::max(c, mpz_sizeinbase(&P->coeffs[i], 2));
  const mp_bitcnt_t room = (mp_bitcnt_t)(c + d * std::max(nb, eb) + 128);
  mpz_t acc, pw, t;
  mpz_init2(acc, room);
  mpz_init2(pw, room);
  mpz_init2(t, room);
  mpz_set(acc, &P->coeffs[P->dim - 1]);
  mpz_set_ui(pw, 1);
  /* e = 2^k: its powers are shifts */
  const mp_bitcnt_t k = mpz_scan1(mpq_denref(q), 0);
  const bool dyadic = k + 1 == eb;
  for (u64 i = P->dim - 1; i-- > 0;) {
    mpz_mul(acc, acc, mpq_numref(q));
    if (dyadic) {
      mpz_mul_2exp(t, &P->coeffs[i], k * (d - i));
    } else {
      mpz_mul(pw, pw, mpq_denref(q));
      mpz_mul(t, &P->coeffs[i], pw);
    }
    mpz_add(acc, acc, t);
  }
  const int s = mpz_sgn(acc);
  mpz_clears(acc, pw, t, (mpz_ptr)0);
  return s;
}

/* The polynomials GP prints, one coefficient vector (ascending) a line. */
inline std::vector<dup_bz> iso_dups_of_gp(const std::string &script) {
  std::vector<dup_bz> v;
  for (const std::string &l : qk_lines(qk_gp(script))) v.push_back(iso_dup(qk_gp_vector(l)));
  return v;
}

/* The polynomials of the GP expressions in x, one each, in order. */
inline std::vector<dup_bz> iso_dups_of_exprs(const std::vector<std::string> &exprs) {
  std::string script;
  for (const std::string &e : exprs) script += "print(Vecrev(if(1," + e + ")));\n";
  return iso_dups_of_gp(script);
}

/* The same for a table whose rows hold their expression in `gp`. */
template <class Row, size_t N>
std::vector<dup_bz> iso_dups_of_rows(const Row (&table)[N]) {
  std::vector<std::string> exprs;
  for (const Row &r : table) exprs.push_back(r.gp);
  return iso_dups_of_exprs(exprs);
}

/* The binary rational m/2^k. */
inline binrat_t iso_binrat(long m, u32 k) {
  binrat_t b;
  mpz_init_set_si(&b.m, m);
  b.k = k;
  return b;
}

/* A record with ends lm/2^lk and rm/2^rk, read as side says, with the
 * given end signs and no polynomial. */
inline rn_bz iso_interval(i64 side, long lm, u32 lk, long rm, u32 rk, int sign_left,
                          int sign_right) {
  rn_bz r;
  rn_bz_init(&r);
  r.left = iso_binrat(lm, lk);
  r.right = iso_binrat(rm, rk);
  r.side = side;
  r.sign_left = sign_left;
  r.sign_right = sign_right;
  return r;
}

/* The root record ]0,1] carrying a copy of P. */
inline rn_bz iso_root(const dup_bz *P) {
  rn_bz r;
  rn_bz_init(&r);
  mpz_set_ui(&r.right.m, 1);
  r.sign_left = r.sign_right = 0;
  dup_bz_init_c(&r.pol, P);
  return r;
}

/* The sign of P(m/2^k), exactly. */
inline int iso_sign_at(const std::vector<std::string> &c, const IsoEnd &x) {
  mpz_t acc, m, t;
  mpz_init(acc);
  mpz_init_set_str(m, x.m.c_str(), 10);
  mpz_init(t);
  /* sum a_i m^i 2^(k(d-i)) by Horner on numerators */
  size_t d = c.size() - 1;
  mpz_set_str(acc, c[d].c_str(), 10);
  for (size_t i = d; i-- > 0;) {
    mpz_mul(acc, acc, m);
    mpz_set_str(t, c[i].c_str(), 10);
    mpz_mul_2exp(t, t, (mp_bitcnt_t)x.k * (d - i));
    mpz_add(acc, acc, t);
  }
  return mpz_sgn(acc);
}

/* Roots of P in ]0,1] by PARI's Sturm count, the root 0 left out, then
 * the roots in each record: ]l,r] for an interval, the value for a point. */
inline std::vector<long> iso_gp_counts(const std::vector<std::string> &c,
                                       const std::vector<IsoRec> &recs) {
  std::string s = "P=" + iso_gp_pol(c) + ";\n";
  s += "print(polsturm(P,[0,1]) - (subst(P,x,0)==0));\n";
  for (const IsoRec &r : recs) {
    if (r.point())
      s += "print(subst(P,x," + r.l.gp() + ")==0);\n";
    else
      s += "print(polsturm(P,[" + r.l.gp() + "," + r.r.gp() + "]) - (subst(P,x," + r.l.gp() +
           ")==0));\n";
  }
  std::vector<long> v;
  std::istringstream in(qk_gp(s));
  long n;
  while (in >> n) v.push_back(n);
  return v;
}

/* Every record isolates exactly one root of P in ]l,r] (or is a root),
 * the records are pairwise disjoint and lie in [0,1], and together they
 * hold all roots of P in ]0,1] (when complete). Interval records carry
 * the exact sign of P at their right end. */
inline void iso_check(const std::vector<std::string> &c, const std::vector<IsoRec> &recs,
                      bool complete = true) {
  std::vector<long> counts = iso_gp_counts(c, recs);
  ASSERT_EQ(counts.size(), recs.size() + 1) << "gp failed";
  if (complete) {
    EXPECT_EQ((long)recs.size(), counts[0]) << iso_gp_pol(c);
  }
  IsoEnd zero{"0", 0}, one{"1", 0};
  for (size_t i = 0; i < recs.size(); i++) {
    const IsoRec &r = recs[i];
    EXPECT_EQ(counts[i + 1], 1) << "record " << i << " [" << r.l.gp() << "," << r.r.gp() << "]";
    EXPECT_GE(iso_cmp(r.l, zero), 0);
    EXPECT_LE(iso_cmp(r.r, one), 0);
    if (r.point()) {
      EXPECT_EQ(r.sr, 0);
      EXPECT_EQ(iso_sign_at(c, r.l), 0);
    } else {
      EXPECT_LT(iso_cmp(r.l, r.r), 0);
      EXPECT_EQ(r.sr, iso_sign_at(c, r.r));
      int sl = iso_sign_at(c, r.l);
      if (sl != 0) {
        EXPECT_EQ(sl, -r.sr) << "ends of an isolating interval";
        EXPECT_EQ(r.sl, sl);
      }
    }
  }
  std::vector<IsoRec> s = iso_sorted(recs);
  for (size_t i = 1; i < s.size(); i++) {
    /* ]a,b] then ]c,d] or [c,c]: disjoint when b <= c, and a point at b
     * would lie in ]a,b]. */
    int c2 = iso_cmp(s[i - 1].r, s[i].l);
    EXPECT_LE(c2, 0) << "overlap";
    if (c2 == 0) {
      EXPECT_FALSE(s[i].point() && !s[i - 1].point()) << "point at a right end";
    }
  }
}

class IsoTest : public QkHeapScopeTest {
 protected:
  void SetUp() override {
    QkHeapScopeTest::SetUp();
    saved_verb = alg_verb;
    alg_verb = 0;
  }
  void TearDown() override {
    QkHeapScopeTest::TearDown();
    alg_verb = saved_verb;
  }
  i32 saved_verb = 0;
};

#endif

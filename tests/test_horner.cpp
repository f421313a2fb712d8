/* Horner's rule over MPFR coefficients (runtime/qk_horner.h), densely,
 * by Paterson and Stockmeyer's blocks and over the nonzero terms, and
 * over the integers, against the exact values: each value within the
 * error bound it returns, the slope within the same kind of bound, the
 * sums of magnitudes above the exact ones and close to them, the interval
 * forms enclosing, on dense and sparse polynomials. */
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfi.h>
#include <mpfr.h>

#include <string>
#include <vector>

#include "qk_test_util.h"
#include "runtime/qk_horner.h"
#include "runtime/qkscope.h"

namespace {

struct Poly {
  std::string name;
  std::vector<mpz_class> q; /* q_0 .. q_d */
  bool sparse;
};

/* An exact value sum s_i x^i at x = m/2^k, s = q or q', as N/2^e. */
struct Exact {
  mpz_class N;
  long e;
};

Exact exact_value(const std::vector<mpz_class> &q, const mpz_class &m, unsigned long k, bool slope) {
  const size_t d = q.size() - 1;
  const size_t e = slope ? d - 1 : d;
  mpz_class acc = 0;
  /* acc = 2^(k e) s(x) */
  for (size_t i = e + 1; i-- > 0;) {
    const mpz_class c = slope ? mpz_class(q[i + 1] * (unsigned long)(i + 1)) : q[i];
    acc = acc * m + (c << (unsigned long)(k * (e - i)));
  }
  return Exact{acc, (long)(k * e)};
}

/* |y - v| <= B, in integers: y = a 2^f, v = N/2^e. */
bool within(mpfr_srcptr y, const Exact &v, mpfr_srcptr B) {
  mpz_class a;
  const long f = mpfr_zero_p(y) ? 0 : (long)mpfr_get_z_2exp(a.get_mpz_t(), y);
  /* D = (y - v) 2^t with t = max(e, -f) */
  const long t = v.e > -f ? v.e : -f;
  mpz_class D = (a << (unsigned long)(f + t)) - (v.N << (unsigned long)(t - v.e));
  D = abs(D);
  mpfr_t b;
  mpfr_init2(b, mpfr_get_prec(B));
  mpfr_mul_2si(b, B, t, MPFR_RNDU);
  const bool ok = mpfr_cmp_z(b, D.get_mpz_t()) >= 0;
  mpfr_clear(b);
  return ok;
}

/* y >= v exactly. */
bool at_least(mpfr_srcptr y, const Exact &v) {
  mpfr_t z;
  mpfr_init2(z, (mpfr_prec_t)mpz_sizeinbase(v.N.get_mpz_t(), 2) + 2);
  mpfr_set_z_2exp(z, v.N.get_mpz_t(), -v.e, MPFR_RNDN);
  const bool ok = mpfr_cmp(y, z) >= 0;
  mpfr_clear(z);
  return ok;
}

std::vector<Poly> table() {
  gmp_randclass r(gmp_randinit_default);
  r.seed(47);
  std::vector<Poly> t;
  auto dense = [&](const char *name, size_t d, unsigned long bits) {
    Poly p{name, {}, false};
    for (size_t i = 0; i <= d; i++) p.q.push_back(r.get_z_bits(bits) - (mpz_class(1) << (bits - 1)));
    if (p.q[d] == 0) p.q[d] = 1;
    return p;
  };
  t.push_back(dense("dense 20, 30 bits", 20, 30));
  t.push_back(dense("dense 120, 200 bits", 120, 200));
  Poly wide = dense("dense 40, one coefficient of 5000 bits", 40, 20);
  wide.q[17] = (mpz_class(1) << 5000) + 3;
  t.push_back(wide);
  Poly cheb{"Chebyshev T_64", {}, false};
  {
    std::vector<mpz_class> a(65, 0), b(65, 0), c(65, 0);
    a[0] = 1;
    b[1] = 1;
    for (int k = 1; k < 64; k++) {
      for (int i = 0; i <= 64; i++) c[i] = -a[i] + (i > 0 ? 2 * b[i - 1] : mpz_class(0));
      a = b;
      b = c;
    }
    cheb.q = b;
  }
  t.push_back(cheb);
  Poly sp{"x^300 - 3x^171 + 7x^2 - 1", std::vector<mpz_class>(301, 0), true};
  sp.q[300] = 1;
  sp.q[171] = -3;
  sp.q[2] = 7;
  sp.q[0] = -1;
  t.push_back(sp);
  Poly sz{"-x^200 + 5x^3", std::vector<mpz_class>(201, 0), true};
  sz.q[200] = -1;
  sz.q[3] = 5;
  t.push_back(sz);
  return t;
}

}  // namespace

/* At 64 bits (Horner's rule) and from 1024 bits (the blocks, where the
 * coefficients are short), at points of a few bits and of more bits than
 * the precision, near the Chebyshev roots' cancellation too. */
TEST(HornerFr, ValuesSlopesAndSumsAgainstTheExactOnes) {
  const std::vector<Poly> polys = table();
  struct Point {
    long m;
    unsigned long k;
  } points[] = {{3, 1}, {-5, 2}, {1L << 40, 41}, {-(1L << 50) + 12345, 50}, {7, 3}};
  for (const Poly &p : polys) {
    const u64 d = p.q.size() - 1;
    std::vector<__mpfr_struct> c(d + 1);
    std::vector<u64> terms;
    for (u64 i = 0; i <= d; i++) {
      const size_t b = mpz_sizeinbase(p.q[i].get_mpz_t(), 2);
      mpfr_init2(&c[i], b < MPFR_PREC_MIN ? MPFR_PREC_MIN : (mpfr_prec_t)b);
      mpfr_set_z(&c[i], p.q[i].get_mpz_t(), MPFR_RNDN);
    }
    for (u64 i = d + 1; i-- > 0;)
      if (p.q[i] != 0) terms.push_back(i);
    const qk_horner_fr_t H{c.data(), d, p.sparse ? terms.data() : nullptr, p.sparse ? terms.size() : 0};
    for (const Point &pt : points)
      for (unsigned long extra : {0UL, 1100UL}) {
        /* every number of the case lives in this scope, dropped at its
         * end (GMP's free does nothing on the heap) */
        qk_scope_open();
        /* x = m/2^k, or that with 1100 more bits: a point wider than w
         * (but the widest) */
        if (extra > 0 && &pt != &points[0] && &pt != &points[3]) continue;
        mpz_class m = pt.m;
        unsigned long k = pt.k;
        if (extra > 0) {
          m = (m << extra) + 1;
          k += extra;
        }
        mpfr_t x;
        mpfr_init2(x, (mpfr_prec_t)mpz_sizeinbase(m.get_mpz_t(), 2) + 2);
        mpfr_set_z_2exp(x, m.get_mpz_t(), -(long)k, MPFR_RNDN);
        const Exact v = exact_value(p.q, m, k, false), sv = exact_value(p.q, m, k, true);
        std::vector<mpz_class> a(p.q.size());
        for (size_t i = 0; i < a.size(); i++) a[i] = abs(p.q[i]);
        const mpz_class am = abs(m);
        const Exact as = exact_value(a, am, k, false), ads = exact_value(a, am, k, true);
        for (mpfr_prec_t w : {64, 1024, 5000}) {
          if (extra > 0 && w > 1024) continue;
          const std::string what = p.name + " at " + m.get_str() + "/2^" + std::to_string(k) + ", " +
                                   std::to_string(w) + " bits";
          mpfr_t y, z, S, B, R;
          mpfr_inits2(w, y, z, (mpfr_ptr)0);
          mpfr_inits2(64, S, B, R, (mpfr_ptr)0);

          const u64 n = qk_horner_fr_value(y, &H, x, qk_default_heap);
          qk_horner_fr_abs_sum(S, &H, x);
          qk_horner_error_bound(B, S, n, w);
          EXPECT_TRUE(within(y, v, B)) << what;

          /* the sum of magnitudes: above the exact one, and by little */
          EXPECT_TRUE(at_least(S, as)) << what;
          mpfr_mul_2si(R, S, -50, MPFR_RNDU);
          EXPECT_TRUE(within(S, as, R)) << what;

          /* value and slope together: the value as exact as alone, the
           * slope within (3(d-1) + 4) 2^-w times its magnitudes */
          mpfr_t y2;
          mpfr_init2(y2, w);
          qk_horner_fr_value_slope(y2, z, &H, x, qk_default_heap);
          qk_horner_error_bound(B, S, d, w);
          EXPECT_TRUE(within(y2, v, B)) << what << " (with the slope)";
          qk_horner_fr_abs_slope(S, &H, x);
          EXPECT_TRUE(at_least(S, ads)) << what << " (slope's magnitudes)";
          mpfr_mul_2si(R, S, -50, MPFR_RNDU);
          EXPECT_TRUE(within(S, ads, R)) << what << " (slope's magnitudes)";
          qk_horner_error_bound(B, S, d, w);
          EXPECT_TRUE(within(z, sv, B)) << what << " (slope)";

          /* over the integers themselves (a run of zeros by one power):
           * the value within its bound, the magnitudes above the exact
           * ones, the slope's enclosure holding the slope */
          std::vector<__mpz_struct> qz(d + 1);
          for (u64 i = 0; i <= d; i++) qz[i] = *p.q[i].get_mpz_t();
          mpfr_t yz;
          mpfr_init2(yz, w);
          qk_horner_nearest(yz, qz.data(), d, x, qk_default_heap);
          qk_horner_abs_sum(S, qz.data(), d, x);
          EXPECT_TRUE(at_least(S, as)) << what << " (integers' magnitudes)";
          qk_horner_error_bound(B, S, d, w);
          EXPECT_TRUE(within(yz, v, B)) << what << " (integers)";
          /* interval Horner, the coefficients points: encloses, and is
           * the one over integers */
          std::vector<__mpfi_struct> ci(d + 1);
          for (u64 i = 0; i <= d; i++) {
            mpfi_init2(&ci[i], w);
            mpfi_set_z(&ci[i], p.q[i].get_mpz_t());
          }
          mpfi_t X, V, Vz;
          mpfi_init2(X, mpfr_get_prec(x));
          mpfi_set_fr(X, x);
          mpfi_init2(V, w);
          mpfi_init2(Vz, w);
          qk_horner_mpfi_i(V, X, ci.data(), d, qk_default_heap);
          qk_horner_mpfi(Vz, X, qz.data(), d, qk_default_heap);
          EXPECT_TRUE(at_least(&V->right, v)) << what << " (interval)";
          mpfr_neg(&V->left, &V->left, MPFR_RNDN);
          EXPECT_TRUE(at_least(&V->left, Exact{-v.N, v.e})) << what << " (interval)";
          mpfr_neg(&V->left, &V->left, MPFR_RNDN);
          mpfi_t D;
          mpfi_init2(D, w);
          qk_slope_mpfi(D, X, qz.data(), d, qk_default_heap);
          EXPECT_TRUE(at_least(&D->right, sv)) << what << " (slope's enclosure)";
          mpfr_neg(&D->left, &D->left, MPFR_RNDN);
          EXPECT_TRUE(at_least(&D->left, Exact{-sv.N, sv.e})) << what << " (slope's enclosure)";
          /* integer coefficients held exactly at w bits give the same
           * enclosure; wider ones are rounded outwards first */
          bool exact_coeffs = true;
          for (u64 i = 0; i <= d; i++) exact_coeffs &= mpz_sizeinbase(p.q[i].get_mpz_t(), 2) <= (size_t)w;
          if (exact_coeffs) {
            EXPECT_TRUE(mpfr_equal_p(&V->left, &Vz->left) && mpfr_equal_p(&V->right, &Vz->right)) << what;
          }
        }
        qk_scope_close();
      }
  }
}

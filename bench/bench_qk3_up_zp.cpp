/* Products, gcds and resultants modulo a 31-bit prime: the engine's
 * polynomials against zn_poly called directly and against FLINT's
 * nmod_poly (when the benchmark was linked with it), timed in the same
 * run. Prints one table per operation with the ratios engine/reference
 * (above 1: the engine is slower). */
#include <gmp.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "QKExport/qk_host.h"
#include "qk3/qk3_up_zp.h"
#ifdef QK_BENCH_FLINT
#include <flint/nmod_poly.h>
#endif

namespace {

qk3_session *S = &qk3_default_session;
zp_session ZS;
std::mt19937_64 rng(2024);

/* Seconds per call: the best of three runs of enough calls to last 0.1 s. */
double seconds_per_call(const std::function<void()> &f) {
  using clk = std::chrono::steady_clock;
  f();
  long n = 1;
  double best = 1e300;
  for (int round = 0; round < 3; round++) {
    for (;;) {
      auto t0 = clk::now();
      for (long i = 0; i < n; i++) f();
      double t = std::chrono::duration<double>(clk::now() - t0).count();
      if (t >= 0.1 || n >= (1L << 30)) {
        if (t / n < best) best = t / n;
        break;
      }
      n *= 2;
    }
  }
  return best;
}

qk3_up_zp random_up(i32 d, i32 cap) {
  qk3_up_zp p;
  qk3_up_zp_init2(&p, &ZS, cap, S);
  for (i32 i = 0; i <= d; i++) qk3_up_zp_set_coeff(&p, i, (u32)(rng() % ZS.QK3_PRIME));
  if (p.degree < d) qk3_up_zp_set_coeff(&p, d, 1);
  return p;
}

#ifdef QK_BENCH_FLINT
void to_flint(nmod_poly_t r, const qk3_up_zp *p) {
  nmod_poly_init(r, ZS.QK3_PRIME);
  for (i32 i = 0; i <= p->degree; i++) nmod_poly_set_coeff_ui(r, i, p->coeffs[i]);
}
#endif

void header(const char *op, bool zn) {
  std::printf("\n%s modulo p = %u\n", op, ZS.QK3_PRIME);
  std::printf("%8s %14s", "degree", "engine (us)");
  if (zn) std::printf(" %14s %10s", "zn_poly (us)", "eng/zn");
#ifdef QK_BENCH_FLINT
  std::printf(" %14s %10s", "FLINT (us)", "eng/FLINT");
#endif
  std::printf("\n");
}

void row(i32 n, double eng, double zn, double fl) {
  std::printf("%8d %14.1f", (int)n, eng * 1e6);
  if (zn > 0) std::printf(" %14.1f %10.2f", zn * 1e6, eng / zn);
#ifdef QK_BENCH_FLINT
  std::printf(" %14.1f %10.2f", fl * 1e6, eng / fl);
#endif
  std::printf("\n");
}

void bench_products() {
#ifdef QK_WITH_ZNPOLY
  header("Products", true);
#else
  header("Products (Kronecker substitution)", false);
#endif
  for (i32 n : {100, 1000, 10000, 100000}) {
    qkgc_mark_heap(0);
    qk3_up_zp a = random_up(n, n + 1), b = random_up(n, n + 1), r;
    qk3_up_zp_init2(&r, &ZS, 2 * n + 1, S);
    double eng = seconds_per_call([&] { qk3_up_zp_mul(&r, &a, &b, S); });
    double zn = 0, fl = 0;
#ifdef QK_WITH_ZNPOLY
    std::vector<ulong> A(a.coeffs, a.coeffs + n + 1), B(b.coeffs, b.coeffs + n + 1), R(2 * n + 1);
    zn = seconds_per_call([&] { zn_array_mul(R.data(), A.data(), n + 1, B.data(), n + 1, &a.zn_mod); });
#endif
#ifdef QK_BENCH_FLINT
    nmod_poly_t fa, fb, fr;
    to_flint(fa, &a);
    to_flint(fb, &b);
    nmod_poly_init(fr, ZS.QK3_PRIME);
    fl = seconds_per_call([&] { nmod_poly_mul(fr, fa, fb); });
    nmod_poly_clear(fa);
    nmod_poly_clear(fb);
    nmod_poly_clear(fr);
#endif
    row(n, eng, zn, fl);
    qkgc_collecte_heap(0);
    qkgc_unmark_heap(0);
  }
}

void bench_gcd_res(bool resultant) {
  header(resultant ? "Resultants" : "Gcds (random operands, gcd 1)", false);
  for (i32 n : {100, 1000, 10000}) {
    qkgc_mark_heap(0);
    qk3_up_zp a = random_up(n, n + 1), b = random_up(n - 1, n + 1), r;
    qk3_up_zp_init2(&r, &ZS, n + 1, S);
    double eng = seconds_per_call([&] {
      if (resultant)
        qk3_up_zp_fast_resultant(&a, &b, S);
      else
        qk3_up_zp_gcd(&r, &a, &b, S);
    });
    double fl = 0;
#ifdef QK_BENCH_FLINT
    nmod_poly_t fa, fb, fr;
    to_flint(fa, &a);
    to_flint(fb, &b);
    nmod_poly_init(fr, ZS.QK3_PRIME);
    if (resultant) {
      if (nmod_poly_resultant(fa, fb) != qk3_up_zp_fast_resultant(&a, &b, S)) std::printf("MISMATCH\n");
    }
    fl = seconds_per_call([&] {
      if (resultant)
        nmod_poly_resultant(fa, fb);
      else
        nmod_poly_gcd(fr, fa, fb);
    });
    nmod_poly_clear(fa);
    nmod_poly_clear(fb);
    nmod_poly_clear(fr);
#endif
    row(n, eng, 0, fl);
    qkgc_collecte_heap(0);
    qkgc_unmark_heap(0);
  }
}

}  // namespace

int main() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  zp_session_init(&ZS);
#ifndef QK_BENCH_FLINT
  std::printf("FLINT not found: the FLINT columns are left out\n");
#endif
  bench_products();
  bench_gcd_res(false);
  bench_gcd_res(true);
  return 0;
}

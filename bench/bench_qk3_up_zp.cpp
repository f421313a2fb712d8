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
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "qk3/qk3_up_zp.h"
#ifdef QK_HAVE_FLINT
#include <flint/nmod_poly.h>
#endif

namespace {

qk3_session *S = &qk3_default_session;
zp_session ZS;
std::mt19937_64 rng(2024);

/* Seconds per call of each function: calls are batched to last 0.05 s,
 * and the functions take turns over five rounds, each keeping its best
 * batch, so that a change of the machine's load hits them alike. */
std::vector<double> seconds_per_call(const std::vector<std::function<void()>> &fs) {
  using clk = std::chrono::steady_clock;
  std::vector<long> n(fs.size(), 1);
  std::vector<double> best(fs.size(), 1e300);
  for (size_t k = 0; k < fs.size(); k++) {
    for (;;) {
      auto t0 = clk::now();
      for (long i = 0; i < n[k]; i++) fs[k]();
      if (std::chrono::duration<double>(clk::now() - t0).count() >= 0.05 || n[k] >= (1L << 30)) break;
      n[k] *= 2;
    }
  }
  for (int round = 0; round < 5; round++) {
    for (size_t k = 0; k < fs.size(); k++) {
      auto t0 = clk::now();
      for (long i = 0; i < n[k]; i++) fs[k]();
      double t = std::chrono::duration<double>(clk::now() - t0).count() / n[k];
      if (t < best[k]) best[k] = t;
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

#ifdef QK_HAVE_FLINT
void to_flint(nmod_poly_t r, const qk3_up_zp *p) {
  nmod_poly_init(r, ZS.QK3_PRIME);
  for (i32 i = 0; i <= p->degree; i++) nmod_poly_set_coeff_ui(r, i, p->coeffs[i]);
}
#endif

void header(const char *op, bool zn) {
  std::printf("\n%s modulo p = %u\n", op, ZS.QK3_PRIME);
  std::printf("%8s %14s", "degree", "engine (us)");
  if (zn) std::printf(" %14s %10s", "zn_poly (us)", "eng/zn");
#ifdef QK_HAVE_FLINT
  std::printf(" %14s %10s", "FLINT (us)", "eng/FLINT");
#endif
  std::printf("\n");
}

void row(i32 n, double eng, double zn, double fl) {
  std::printf("%8d %14.1f", (int)n, eng * 1e6);
  if (zn > 0) std::printf(" %14.1f %10.2f", zn * 1e6, eng / zn);
#ifdef QK_HAVE_FLINT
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
    std::vector<std::function<void()>> fs = {[&] { qk3_up_zp_mul(&r, &a, &b, S); }};
#ifdef QK_WITH_ZNPOLY
    std::vector<ulong> A(a.coeffs, a.coeffs + n + 1), B(b.coeffs, b.coeffs + n + 1), R(2 * n + 1);
    fs.push_back([&] { zn_array_mul(R.data(), A.data(), n + 1, B.data(), n + 1, &a.zn_mod); });
#endif
#ifdef QK_HAVE_FLINT
    nmod_poly_t fa, fb, fr;
    to_flint(fa, &a);
    to_flint(fb, &b);
    nmod_poly_init(fr, ZS.QK3_PRIME);
    fs.push_back([&] { nmod_poly_mul(fr, fa, fb); });
#endif
    std::vector<double> t = seconds_per_call(fs);
    double eng = t[0], zn = 0, fl = 0;
#ifdef QK_WITH_ZNPOLY
    zn = t[1];
#endif
#ifdef QK_HAVE_FLINT
    fl = t.back();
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
    std::vector<std::function<void()>> fs = {[&] {
      if (resultant)
        qk3_up_zp_fast_resultant(&a, &b, S);
      else
        qk3_up_zp_gcd(&r, &a, &b, S);
    }};
    double fl = 0;
#ifdef QK_HAVE_FLINT
    nmod_poly_t fa, fb, fr;
    to_flint(fa, &a);
    to_flint(fb, &b);
    nmod_poly_init(fr, ZS.QK3_PRIME);
    if (resultant && nmod_poly_resultant(fa, fb) != qk3_up_zp_fast_resultant(&a, &b, S)) std::printf("MISMATCH\n");
    fs.push_back([&] {
      if (resultant)
        nmod_poly_resultant(fa, fb);
      else
        nmod_poly_gcd(fr, fa, fb);
    });
#endif
    std::vector<double> t = seconds_per_call(fs);
    double eng = t[0];
#ifdef QK_HAVE_FLINT
    fl = t[1];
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

/* Optional argument: "mul", "gcd" or "res" runs that table only. */
int main(int argc, char **argv) {
  std::string only = argc > 1 ? argv[1] : "";
  /* GMP stays on malloc: FLINT's scratch would otherwise pile up in the
   * engine's heap between collections and slow down whoever comes next. */
  qk_init_qk();
  qk_reset_all();
  zp_session_init(&ZS);
#ifndef QK_HAVE_FLINT
  std::printf("FLINT not found: the FLINT columns are left out\n");
#endif
  if (only.empty() || only == "mul") bench_products();
  if (only.empty() || only == "gcd") bench_gcd_res(false);
  if (only.empty() || only == "res") bench_gcd_res(true);
  return 0;
}

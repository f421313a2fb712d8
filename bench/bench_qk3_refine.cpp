/* Refinement of one real root of a random odd-degree integer polynomial
 * (16-bit coefficients) from a 2^-40-wide isolating interval to a target
 * number of correct bits. Kernel: _i_qk3_refine_u_root (the derivative
 * phase, then Newton's steps inside the bracket that exact signs keep,
 * refine_isol). Reference: a basecase, the same interval bisected one bit
 * a step, each midpoint's sign exact (eval_sign_up_mpfr_dynprec).
 * PARI/GP: polrootsreal at the matching decimal precision (all real
 * roots). */
#include <gmp.h>

#include <string>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "qk3/qk3_refine.h"

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  qk3_set_verbose_level(0);
}

struct Input {
  i32 n;
  array_mz f;
  mpfr_t left, right; /* the isolating interval */
  i32 sL = 0, sR = 0;
  std::string gp;
  explicit Input(int deg) : n(deg) {
    gmp_randstate_t st;
    gmp_randinit_default(st);
    gmp_randseed_ui(st, (unsigned long)deg * 7919u);
    f = (array_mz)qk_alloc((u64)(n + 1) * sizeof(__mpz_struct), qk_default_heap);
    std::vector<std::string> lead_first;
    for (i32 i = 0; i <= n; i++) {
      mpz_init(&f[i]);
      mpz_urandomb(&f[i], st, 15);
      mpz_add_ui(&f[i], &f[i], 1);
      if (gmp_urandomm_ui(st, 2)) mpz_neg(&f[i], &f[i]);
    }
    for (i32 i = n; i >= 0; i--) lead_first.push_back(gp_int(&f[i]));
    gp = "f = " + gp_pol(lead_first);
    gmp_randclear(st);
    std::string out;
    gp_output("default(realprecision, 40); " + gp + "; print(floor(polrootsreal(f)[1] * 2^40))", &out);
    mpfr_init2(left, 128);
    mpfr_init2(right, 128);
    mpfr_set_str(left, out.c_str(), 10, MPFR_RNDN);
    mpfr_div_2ui(left, left, 40, MPFR_RNDN);
    mpfr_set_str(right, out.c_str(), 10, MPFR_RNDN);
    mpfr_add_ui(right, right, 1, MPFR_RNDN);
    mpfr_div_2ui(right, right, 40, MPFR_RNDN);
    i32 p = 64;
    sL = eval_sign_up_mpfr_dynprec(left, f, n, &p);
    sR = eval_sign_up_mpfr_dynprec(right, f, n, &p);
  }
  void box(mpfi_ptr I) const {
    mpfi_init2(I, 128);
    mpfi_interv_fr(I, left, right);
  }
};

static void BM_refine_kernel(benchmark::State &st) {
  Input in((int)st.range(0));
  i32 target = (i32)st.range(1);
  if (in.sL * in.sR >= 0) st.SkipWithError("no isolating interval");
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    mpfi_t I;
    in.box(I);
    _i_qk3_refine_u_root(I, in.f, in.n, target, 0, 0);
    if (true_prec_mpfi(I) < target) st.SkipWithError("target not reached");
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_refine_bisection(benchmark::State &st) {
  Input in((int)st.range(0));
  i32 target = (i32)st.range(1);
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    mpfi_t I;
    in.box(I);
    /* one bit a step: at the ends' precision + 1 the midpoint is exact */
    const mpfr_prec_t wide = (mpfr_prec_t)target + mpfi_get_prec(I) + 2;
    mpfr_t l, r, m, h;
    mpfr_inits2(wide, l, r, m, h, (mpfr_ptr)0);
    mpfr_set(l, &I->left, MPFR_RNDN);
    mpfr_set(r, &I->right, MPFR_RNDN);
    i32 p = 64;
    for (;;) {
      /* the kernel's measure: correct bits relative to the root's size */
      mpfr_sub(h, r, l, MPFR_RNDU);
      mpfr_add(m, l, r, MPFR_RNDN);
      if (mpfr_zero_p(h) || (!mpfr_zero_p(m) && mpfr_sgn(l) * mpfr_sgn(r) > 0 &&
                             mpfr_get_exp(h) - mpfr_get_exp(m) + 1 <= -target))
        break;
      mpfr_div_2ui(m, m, 1, MPFR_RNDN);
      const i32 s = eval_sign_up_mpfr_dynprec(m, in.f, in.n, &p);
      if (s == 0) break;
      mpfr_set(s == in.sL ? l : r, m, MPFR_RNDN);
    }
    mpfr_clears(l, r, m, h, (mpfr_ptr)0);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations());
}

static void BM_refine_pari(benchmark::State &st) {
  Input in((int)st.range(0));
  int digits = (int)(st.range(1) * 0.30103) + 1;
  gp_manual_time(st, "default(realprecision, " + std::to_string(digits) + "); " + in.gp, "polrootsreal(f)");
}

static void refine_args(benchmark::internal::Benchmark *b) {
  for (int n : {11, 21, 41})
    for (int t : {256, 1024, 4096}) b->Args({n, t});
}

BENCHMARK(BM_refine_kernel)->Name("refine/kernel")->Apply(refine_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refine_bisection)
    ->Name("refine/reference")
    ->Apply(refine_args)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_refine_pari)
    ->Name("refine/pari")
    ->Apply(refine_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

/* Multi-modular gcd of univariate integer polynomials, the first step of
 * every univariate solve (square-free part). Inputs A*G and B*G with a
 * known G, A, B, G random of half the degree each. Kernel: gcdu_bz_mm
 * (with its check by exact division). Reference: PARI/GP's gcd timed
 * inside gp on the same polynomials. */
#include <gmp.h>
#include <string.h>

#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "polynomials/mmgcd.h"

static void qk_bench_setup() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
}

/* Random coefficients of exactly `bits` bits and random signs. */
static void random_sup(sup_bz *p, u32 degree, u32 bits, gmp_randstate_t st) {
  list_mon_upp_bz_init(p);
  for (u32 i = degree + 1; i-- > 0;) {
    mon_upp_bz *m = (mon_upp_bz *)qk_alloc(sizeof(mon_upp_bz), qk_default_heap);
    mpz_init(&m->coef);
    mpz_urandomb(&m->coef, st, bits - 1);
    mpz_setbit(&m->coef, bits - 1);
    if (gmp_urandomm_ui(st, 2)) mpz_neg(&m->coef, &m->coef);
    m->deg = i;
    list_mon_upp_bz_append(p, m);
  }
}

struct Input {
  sup_bz a, b;
  Input(u32 degree, u32 bits) {
    gmp_randstate_t st;
    gmp_randinit_default(st);
    gmp_randseed_ui(st, degree * 7919u + bits);
    sup_bz g, a0, b0;
    random_sup(&g, degree / 2, bits, st);
    random_sup(&a0, degree - degree / 2, bits, st);
    random_sup(&b0, degree - degree / 2, bits, st);
    sp_upp_bz_mul(&a, &a0, &g);
    sp_upp_bz_mul(&b, &b0, &g);
    gmp_randclear(st);
    /* the run's outer scope: never collected */
    list_mon_upp_bz_set_root(&a);
    list_mon_upp_bz_set_root(&b);
  }
};

static void BM_gcd_kernel(benchmark::State &st) {
  u32 degree = (u32)st.range(0), bits = (u32)st.range(1);
  Input in(degree, bits);
  for (auto _ : st) {
    mark_heap(qk_default_heap);
    sup_bz g;
    gcdu_bz_mm(&g, &in.a, &in.b);
    if (g.head == nullptr || g.head->elt->deg != degree / 2) st.SkipWithError("wrong degree");
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  st.SetItemsProcessed((int64_t)st.iterations());
}

/* The polynomial as a gp expression (every degree is present). */
static std::string gp_poly(const sup_bz *p) {
  std::vector<std::string> c;
  for (list_mon_upp_bz_node *n = p->head; n != nullptr; n = n->next)
    c.push_back(gp_int(&n->elt->coef));
  return gp_pol(c);
}

static void BM_gcd_pari(benchmark::State &st) {
  u32 degree = (u32)st.range(0), bits = (u32)st.range(1);
  Input in(degree, bits);
  gp_manual_time(st, "A = " + gp_poly(&in.a) + "; B = " + gp_poly(&in.b), "gcd(A, B)");
}

static void gcd_args(benchmark::internal::Benchmark *b) {
  for (int d : {256, 1024, 4096})
    for (int bits : {16, 1024}) b->Args({d, bits});
}

BENCHMARK(BM_gcd_kernel)->Name("gcd/kernel")->Apply(gcd_args)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gcd_pari)
    ->Name("gcd/pari")
    ->Apply(gcd_args)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

QK_BENCH_MAIN()

/* The bivariate solver over the rationals on random dense systems {P, Q}
 * of degree 4 to 24 and on curves with their X-derivative {f, df/dx} of
 * degree 6 to 16 (16-bit coefficients), with 1, 2 and 4 worker threads.
 * Reference: Singular on the same system in the same run (lexicographic
 * basis by stdfglm, then triangMH), timed by Singular, capped at a limit.
 *
 *   bench_qk3_driver [limit_seconds]   (default 120) */
#include <gmp.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "QKExport/qk_host.h"
#include "bench_common.h"
#include "qk3/qk3_bitri_mz.h"

namespace {

// Row i holds the coefficients of X^i, and entry j of that row is the coefficient of Y^j, so a
// table of total degree d has rows of d+1, d, ..., 1 entries.
typedef std::vector<std::vector<long>> Table; /* rows by power of X, ascending in Y */

// rng() % 65535 lies in 0..65534, so each coefficient lies in -32767..32767. Setting a zero X^d
// coefficient to 1 keeps the X-degree exactly d. For example, d = 4 gives rows of 5, 4, 3, 2 and 1
// entries, 15 coefficients in all.
Table random_dense(std::mt19937_64 &rng, int d) {
  Table t(d + 1);
  for (int i = 0; i <= d; i++)
    for (int j = 0; i + j <= d; j++) t[i].push_back((long)(rng() % 65535) - 32767);
  if (t[d][0] == 0) t[d][0] = 1;
  return t;
}

// Row i of f, times i, becomes row i-1 of the result, and row 0 of f is dropped. The result
// therefore has one row fewer; a curve of degree 6 gives a derivative with rows up to X^5.
Table diff_x(const Table &f) {
  Table t;
  for (size_t i = 1; i < f.size(); i++) {
    t.push_back(f[i]);
    for (long &c : t.back()) c *= (long)i;
  }
  return t;
}

// ny is the length of the longest row, and at least 1. Each row's degree becomes the index of its
// last nonzero entry. P.degree becomes the last row whose degree is non-negative.
qk3_bip_mz to_mz(const Table &t, qk3_session *s) {
  size_t ny = 1;
  for (const auto &r : t) ny = r.size() > ny ? r.size() : ny;
  qk3_bip_mz P;
  qk3_bip_mz_init2(&P, (i32)t.size(), (i32)ny, s);
  for (size_t i = 0; i < t.size(); i++) {
    qk3_up_mz *r = &P.coeffs[i];
    for (size_t j = 0; j < t[i].size(); j++) {
      mpz_set_si(&r->coeffs[j], t[i][j]);
      if (t[i][j] != 0) r->degree = (i32)j;
    }
    if (r->degree >= 0) P.degree = (i32)i;
  }
  return P;
}

// The leading "0" keeps the sum well formed even when every coefficient is zero. A coefficient -5
// at i = 2, j = 1 adds "+(-5)*x^2*y^1".
std::string singular_text(const Table &t) {
  std::string s = "0";
  for (size_t i = 0; i < t.size(); i++)
    for (size_t j = 0; j < t[i].size(); j++)
      if (t[i][j] != 0) s += "+(" + std::to_string(t[i][j]) + ")*x^" + std::to_string(i) + "*y^" + std::to_string(j);
  return s;
}

// This uses a monotonic clock, so changes to the wall clock during a run cannot distort a timing.
double now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

/* Seconds of the driver on `threads` workers; *n gets the components. */
double time_driver(const Table &p, const Table &q, u32 threads, int *n) {
  qk3_session *s = &qk3_default_session;
  // The mark opens a heap scope that collecte_heap and unmark_heap close after the timing, so each
  // of the three runs per system works inside its own scope.
  mark_heap(qk_default_heap);
  qk3_bip_mz P = to_mz(p, s), Q = to_mz(q, s);
  // room sizes all three output arrays handed to the decomposition, and every denominator starts
  // at 1.
  i32 room = qk3_bitri_dec_mz_room(&P, &Q);
  __mpz_struct *dens = (__mpz_struct *)qk_alloc(sizeof(__mpz_struct) * room, qk_default_heap);
  for (i32 i = 0; i < room; i++) mpz_init_set_ui(&dens[i], 1);
  qk3_up_mz **fs = (qk3_up_mz **)qk_alloc(sizeof(void *) * room, qk_default_heap);
  qk3_bip_mz **rurs = (qk3_bip_mz **)qk_alloc(sizeof(void *) * room, qk_default_heap);
  // The thread count is a global read by the solver, so it must be set before the timed call.
  qk3_nb_threads = threads;
  // Only the decomposition call is timed; conversion and allocation stay outside.
  double t0 = now();
  *n = qk3_bitri_dec_mz(dens, fs, rurs, &P, &Q, 2, NULL, 0, NULL, 0, NULL, 0, 0, s);
  double t = now() - t0;
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return t;
}

/* Singular's seconds, -1 past the limit or without Singular. */
double time_singular(const Table &p, const Table &q, int limit) {
  // The lp ring gives the lexicographic order. With 1000 ticks per second, rtimer counts
  // milliseconds, and only stdfglm and triangMH fall between the two readings.
  std::string script = "LIB \"triang.lib\";system(\"--ticks-per-sec\",1000);ring r=0,(x,y),lp;ideal i=" +
                       singular_text(p) + "," + singular_text(q) +
                       ";int t=rtimer;ideal j=stdfglm(i);list T=triangMH(j);\"T \"+string(rtimer-t);quit;\n";
  std::string out;
  if (!script_output("timeout " + std::to_string(limit) + " Singular -q", script, &out)) return -1;
  size_t k = out.find("T ");
  // This returns -1 when no "T " appears, for example when the timeout killed Singular before it
  // printed. Otherwise it converts milliseconds, so "T 2500" gives 2.5.
  return k == std::string::npos ? -1 : std::atof(out.c_str() + k + 2) / 1000.0;
}

}  // namespace

int main(int argc, char **argv) {
  int limit = argc > 1 ? std::atoi(argv[1]) : 120;
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  qk3_verbose_level = 0;
  // The fixed seed and the fixed order of draws (dense pairs first, then curves) give every run
  // the same systems.
  std::mt19937_64 rng(1213);
  struct Sys {
    std::string name;
    Table p, q;
  };
  std::vector<Sys> systems;
  for (int d : {4, 8, 12, 16, 20, 24}) systems.push_back({"dense " + std::to_string(d), random_dense(rng, d), random_dense(rng, d)});
  for (int d : {6, 8, 12, 16}) {
    Table f = random_dense(rng, d);
    // The common zeros of f and df/dx are the points of the curve where the X-derivative vanishes.
    systems.push_back({"curve " + std::to_string(d), f, diff_x(f)});
  }
  std::printf("%-10s %6s %10s %10s %10s %10s %10s %10s\n", "system", "comps", "1 thread", "2 threads", "4 threads",
              "Singular", "1->4", "Sing/4thr");
  for (const Sys &s : systems) {
    int n = 0;
    // All three runs write n, so the printed count is the one from the 4-thread run.
    double t1 = time_driver(s.p, s.q, 1, &n), t2 = time_driver(s.p, s.q, 2, &n), t4 = time_driver(s.p, s.q, 4, &n);
    double sg = time_singular(s.p, s.q, limit);
    char sgt[32], ratio[32];
    // When Singular passes the limit, the ratio becomes a lower bound, limit/t4, marked with ">".
    if (sg < 0) {
      std::snprintf(sgt, sizeof sgt, ">%ds", limit);
      std::snprintf(ratio, sizeof ratio, ">%.1f", limit / t4);
    } else {
      std::snprintf(sgt, sizeof sgt, "%.3fs", sg);
      std::snprintf(ratio, sizeof ratio, "%.2f", sg / t4);
    }
    // The 1->4 column is t1/t4; for example, t1 = 2.0 and t4 = 0.8 give 2.50.
    std::printf("%-10s %6d %9.3fs %9.3fs %9.3fs %10s %10.2f %10s\n", s.name.c_str(), n, t1, t2, t4, sgt, t1 / t4,
                ratio);
    // The flush shows each row as soon as it is finished, since one Singular run may take up to
    // the limit.
    std::fflush(stdout);
  }
  return 0;
}

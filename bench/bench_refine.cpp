/* Refinement of roots from the default precision to 10^5 bits on every
 * road, as the program runs them: `qk_ascii ACTION -precisol BITS` on a
 * data file (reading, isolation, refinement, the answer written to a
 * file), in a child process per run, under a time limit. The precisions
 * straddle both edges of the engine's window: 253 and 254, 8189 and 8190
 * (the program adds one bit, the command another). The roads: -isoleuni
 * on clustered roots, a close pair, Chebyshev polynomials (one with a
 * constraint), Laguerre's L_100, sparse inputs, a huge constant, pairs
 * of huge roots 1 apart (two quadratics), a power shape with close
 * roots, 40 roots that are binary rationals (to 4*10^5 bits; mantissas
 * of 60 to 1000 bits at 10^5 and 4*10^5, and the irrational roots
 * k -+ sqrt(3) 2^-100 beside them) and
 * x^30000000-3 with and without the constraint [x] (its peak MB beside
 * the binomial's alone); -isol on RUR blocks (the close pair, the
 * power shape, the shipped example's coordinates to 2^22 bits).
 * Reference: PARI/GP's polrootsreal at the same bits (128 for the
 * default; past the roots' size where the program's answer is as wide in
 * absolute terms), then
 * the constraint or the RUR's N/D at each root, a fresh call timed by gp
 * (CPU, the least of three gp processes; see gp_fresh) under gp's own
 * alarm; where N/D fails at those bits (a denominator that vanished at
 * the roots' precision) gp doubles them and the row says so.
 *
 * Beside the univariate inputs that ask it, the host's commands through
 * the C interface, the engine on: "UISOLE", "UISOLEI" on (-inf, +inf)
 * and on a finite interval, and "UREFINEI" on that interval, each with
 * its ratio to "UISOLE" (the goal: at most 2) and to gp.
 *
 * Each row: the program's CPU seconds (the least of three runs under
 * 0.5 s) and peak resident MB (its address space capped at 4 GB), gp's
 * seconds ("*" where it is the mean of repeated calls, a call being
 * under the timer's resolution), the ratio, the real roots each found (an
 * error block is printed as such); the RUR at 4*10^4 bits says whether it
 * passed 64 MB. After each input, its worst ratio of a precision's time
 * to a higher precision's; at the end, the rows slower than the same
 * input at a higher precision by more than 2x (and by more than 0.05 s,
 * the noise of a loaded machine). A run past the limit prints "timeout";
 * gp runs at every precision still (its time is not monotone in the
 * precision either, on clusters), so that an input takes at most about
 * twice the limit a row.
 *
 *   bench_refine [timeout_seconds [input]]   (default 10; input: the rows
 *                                              whose name holds this text) */
#include <gmp.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_program.h"

namespace {

/* -1: the default precision (no -precisol) */
const std::vector<long> kBits = {-1, 64, 253, 254, 1000, 4000, 8000, 8189, 8190, 8192, 16000, 40000, 100000};

/* Chebyshev's T_n as the program reads it, highest degree first. */
std::string chebyshev(unsigned n) {
  std::vector<__mpz_struct> a(n + 1), b(n + 1), c(n + 1);
  for (unsigned i = 0; i <= n; i++) {
    mpz_init(&a[i]);
    mpz_init(&b[i]);
    mpz_init(&c[i]);
  }
  mpz_set_ui(&a[0], 1); /* T_0 */
  mpz_set_ui(&b[1], 1); /* T_1 */
  for (unsigned k = 1; k < n; k++) { /* c = 2x b - a */
    for (unsigned i = 0; i <= n; i++) mpz_neg(&c[i], &a[i]);
    for (unsigned i = 0; i < n; i++) mpz_addmul_ui(&c[i + 1], &b[i], 2);
    std::swap(a, b);
    std::swap(b, c);
  }
  std::string t;
  for (unsigned i = n + 1; i-- > 0;) {
    if (mpz_sgn(&b[i]) == 0) continue;
    std::string v = gp_int(&b[i]);
    t += (v[0] == '-' || t.empty() ? "" : "+") + v + "*x^" + std::to_string(i);
  }
  for (unsigned i = 0; i <= n; i++) {
    mpz_clear(&a[i]);
    mpz_clear(&b[i]);
    mpz_clear(&c[i]);
  }
  return t;
}

/* n! L_n (Laguerre) as the program reads it, highest degree first: the
 * coefficient of x^k is (-1)^k C(n,k) n!/k!. */
std::string laguerre(unsigned n) {
  mpz_t c, f, g;
  mpz_inits(c, f, g, (mpz_ptr)0);
  std::string t;
  for (unsigned k = n + 1; k-- > 0;) {
    mpz_bin_uiui(c, n, k);
    mpz_fac_ui(f, n);
    mpz_fac_ui(g, k);
    mpz_divexact(f, f, g);
    mpz_mul(c, c, f);
    if (k % 2 == 1) mpz_neg(c, c);
    std::string v = gp_int(c);
    t += (v[0] == '-' || t.empty() ? "" : "+") + v + "*x^" + std::to_string(k);
  }
  mpz_clears(c, f, g, (mpz_ptr)0);
  return t;
}

/* The product over k = 1..20 of (2^e (x - k))^2 - c expanded, highest
 * degree first: for c = 1 its 40 roots k -+ 2^-e are binary rationals,
 * for c = 3 the roots k -+ sqrt(3) 2^-e beside them are irrational. */
std::string dyadic_product(unsigned e = 40, unsigned c = 1) {
  std::vector<__mpz_struct> a(41);
  for (__mpz_struct &v : a) mpz_init(&v);
  mpz_set_ui(&a[0], 1);
  mpz_t u2, v1, v0;
  mpz_inits(u2, v1, v0, (mpz_ptr)0);
  mpz_set_ui(u2, 1);
  mpz_mul_2exp(u2, u2, 2 * e);
  unsigned d = 0;
  for (unsigned long k = 1; k <= 20; k++) {
    /* times 2^2e x^2 - 2^(2e+1) k x + (2^2e k^2 - c) */
    mpz_mul_ui(v1, u2, 2 * k);
    mpz_neg(v1, v1);
    mpz_mul_ui(v0, u2, k * k);
    mpz_sub_ui(v0, v0, c);
    for (unsigned i = d + 2; i >= 2; i--) {
      mpz_mul(&a[i], &a[i], v0);
      mpz_addmul(&a[i], &a[i - 1], v1);
      mpz_addmul(&a[i], &a[i - 2], u2);
    }
    mpz_mul(&a[1], &a[1], v0);
    mpz_addmul(&a[1], &a[0], v1);
    mpz_mul(&a[0], &a[0], v0);
    d += 2;
  }
  std::string t;
  for (unsigned i = 41; i-- > 0;) {
    std::string v = gp_int(&a[i]);
    t += (v[0] == '-' || t.empty() ? "" : "+") + v + "*x^" + std::to_string(i);
  }
  for (__mpz_struct &v : a) mpz_clear(&v);
  mpz_clears(u2, v1, v0, (mpz_ptr)0);
  return t;
}

/* (x^2-2x-(10^n-1))(x^2-(10^n+1)) expanded: x^4 - 2x^3 - 2 10^n x^2 +
 * (2 10^n + 2) x + 10^2n - 1. */
std::string quad_pair(unsigned n) {
  return "x^4-2*x^3-2" + std::string(n, '0') + "*x^2+2" + std::string(n - 1, '0') + "2*x+" + std::string(2 * n, '9');
}

struct Case {
  std::string name, action, body; /* body: the data file */
  std::string gp_setup, gp_work;  /* gp_work leaves the roots in R */
  std::vector<long> bits;         /* empty: kBits */
  /* bits gp runs past the program's: the size of roots the program
   * refines to an absolute width (its first refinement) */
  long gp_extra = 0;
  /* the host's searches on (-inf, +inf) and [lo, hi] beside the program,
   * for a univariate input */
  bool host = false;
  double lo = -2, hi = 2;
};

const char *const kRoots = "R=polrootsreal(P)";
const char *const kPair = "T^30-2097152*T^2+4096*T-2";
/* (x^1024-2)(2^60x^1024-2^61-1): roots 2^-60 apart */
const char *const kPowerShape = "1152921504606846976*x^2048-4611686018427387905*x^1024+4611686018427387906";
/* S6(x^128) expanded, s6 below */
const char *const kS6 =
    "1237940039285380274899124224*x^768-14855280474883327812610031616*x^640+71800522313139701085575839744*x^512-"
    "178263365790833654145637941249*x^384+238922427831109438124698107910*x^256-163408085408184046766000177163*x^128+"
    "44565841490366509239075078150";
/* the RUR's N/D at each root of P */
const char *const kQuotients = "; vector(#R,j,my(d=subst(D,T,R[j])); vector(#N,i,subst(N[i],T,R[j])/d))";

std::string up(const std::string &p) { return "#vars [x]\n#properties [UP]\n#list\n[" + p + "]\n"; }

/* (x^2-2x-(10^n-1))(x^2-(10^n+1)) at the default precision, 10^3 and 10^4
 * bits: roots 1 +- 10^(n/2) and +-sqrt(10^n+1), paired 1 apart at
 * 10^(n/2), the latter just past the integers +-10^(n/2): the program's
 * first refinement to an absolute width asks n/2 log2(10) bits more. */
Case quad_case(unsigned n) {
  const std::string N = std::to_string(n);
  return {"quad pair n=" + N, "-isoleuni", up(quad_pair(n)), "P=(x^2-2*x-(10^" + N + "-1))*(x^2-(10^" + N + "+1))",
          kRoots, {-1, 1000, 10000}, (long)std::ceil(n / 2.0 * std::log2(10.0))};
}

/* prod_{k<=20} ((2^e(x-k))^2 - c) at 10^5 and 4*10^5 bits; the host's
 * searches on [1/2, 7/2], six roots. */
Case dyadic_case(unsigned e, unsigned c) {
  const std::string E = std::to_string(e), C = std::to_string(c);
  return {"(2^" + E + "(x-k))^2-" + C + ", k<=20", "-isoleuni", up(dyadic_product(e, c)),
          "P=prod(k=1,20,(2^" + E + "*(x-k))^2-" + C + ")", kRoots, {100000, 400000}, 0, true, 0.5, 3.5};
}

/* A RUR block without inequations. */
std::string rur(const std::string &f, const std::string &den, const std::string &nums) {
  return "#vars [T]\n#properties [RUR]\n#list\n[" + f + ", " + den + ", [" + nums + "], []]\n";
}

std::string in_T(std::string p) {
  for (char &ch : p)
    if (ch == 'x') ch = 'T';
  return p;
}

std::vector<Case> cases() {
  std::string pair_x = kPair;
  for (char &ch : pair_x)
    if (ch == 'T') ch = 'x';
  const std::string c100 = chebyshev(100);
  const std::string huge = "x^2-2*x-" + std::string(100000, '9');
  const std::string power_T = in_T(kPowerShape);
  std::vector<long> coords_bits = kBits;
  /* the power shapes on to 4*10^5 bits */
  std::vector<long> power_bits = kBits;
  for (long b : {200000L, 400000L}) power_bits.push_back(b);
  const std::string s6 = "subst((y-1)*(y-2)*(y-3)*(2^30*y-2^30-1)*(2^30*y-2^31-1)*(2^30*y-3*2^30-1),y,x^128)";
  for (long b : {200000L, 400000L, 1048576L, 4194304L}) coords_bits.push_back(b);
  return {
      {"x^60-2*(2^20x-1)^2", "-isoleuni", up("x^60-2199023255552*x^2+4194304*x-2"), "P=x^60-2*(2^20*x-1)^2", kRoots, {}},
      {"x^200-2*(2^40x-1)^2", "-isoleuni", up("x^200-2417851639229258349412352*x^2+4398046511104*x-2"),
       "P=x^200-2*(2^40*x-1)^2", kRoots, {}, 0, true},
      {"close pair", "-isoleuni", up(pair_x), "P=" + pair_x, kRoots, {}},
      {"close pair, RUR", "-isol", rur(kPair, "30*T^29-4194304*T+4096", "T"),
       std::string("P=") + kPair + "; D=30*T^29-4194304*T+4096; N=[T]", std::string(kRoots) + kQuotients,
       {-1, 64, 253, 254, 8189, 8190, 100000, 200000, 400000}},
      {"cheb 100", "-isoleuni", up(c100), "P=polchebyshev(100)", kRoots, {}},
      {"cheb 250", "-isoleuni", up(chebyshev(250)), "P=polchebyshev(250)", kRoots, {}},
      {"cheb 400", "-isoleuni", up(chebyshev(400)), "P=polchebyshev(400)", kRoots, {}, 0, true},
      {"100! L_100", "-isoleuni", up(laguerre(100)), "P=pollaguerre(100)*100!", kRoots, {}},
      {"cheb 100 [x^2-1/3]", "-isoleuni",
       "#vars [x]\n#coeffring rational\n#properties [UP, INEQS]\n#list\n[" + c100 + "]\n[x^2-1/3]\n",
       "P=polchebyshev(100); C=x^2-1/3", std::string(kRoots) + "; vector(#R,j,subst(C,x,R[j]))", {}},
      {"x^1000000-2", "-isoleuni", up("x^1000000-2"), "P=x^1000000-2", kRoots, {}},
      {"x^100000-2", "-isoleuni", up("x^100000-2"), "P=x^100000-2", kRoots, {}},
      {"x^100000-3x^50000+1", "-isoleuni", up("x^100000-3*x^50000+1"), "P=x^100000-3*x^50000+1", kRoots, {}},
      /* roots 1 +- 10^50000: an absolute width of 2^-bits is 166,097 bits
       * more of relative width */
      {"x^2-2x-(10^100000-1)", "-isoleuni", up(huge), "P=x^2-2*x-(10^100000-1)", kRoots, {}, 166097},
      quad_case(1000),
      quad_case(10000),
      quad_case(32000),
      quad_case(64000),
      quad_case(100000),
      quad_case(128000),
      quad_case(256000),
      quad_case(400000),
      {"power shape", "-isoleuni", up(kPowerShape), std::string("P=") + kPowerShape, kRoots, power_bits, 0, true, 0, 2},
      /* three close sign changes of S(y), y = x^1024 */
      {"x^3072-10x^2048+31x^1024-29", "-isoleuni", up("x^3072-10*x^2048+31*x^1024-29"),
       "P=x^3072-10*x^2048+31*x^1024-29", kRoots, power_bits, 0, true},
      /* three close pairs, S's roots dyadic */
      {"S6(x^128)", "-isoleuni", up(kS6), "P=" + s6, kRoots, power_bits},
      {"power shape, RUR", "-isol", rur(power_T, "1", "T"), "P=" + power_T + "; D=1; N=[T]",
       std::string(kRoots) + kQuotients, {}},
      /* 40 roots, each a binary rational found exact: no more work at a
       * higher precision */
      {"(2^40(x-k))^2-1, k<=20", "-isoleuni", up(dyadic_product()), "P=prod(k=1,20,(2^40*(x-k))^2-1)", kRoots,
       {-1, 1000, 4000, 10000, 40000, 100000, 200000, 400000}},
      /* the same past the short roots' mantissas: each found exact at once,
       * the irrational sibling at its neighbours' cost */
      dyadic_case(60, 1),
      dyadic_case(100, 1),
      dyadic_case(200, 1),
      dyadic_case(1000, 1),
      dyadic_case(100, 3),
      /* a constraint on a binomial: its peak MB beside the binomial's alone
       * (gp: the roots +-3^(1/n) themselves, its dense form being out of
       * reach) */
      {"x^30000000-3", "-isoleuni", up("x^30000000-3"), "N=30000000", "R=[-sqrtn(3,N),sqrtn(3,N)]", {-1, 1000}},
      {"x^30000000-3 [x]", "-isoleuni", "#vars [x]\n#properties [UP, INEQS]\n#list\n[x^30000000-3]\n[x]\n",
       "N=30000000", "R=[-sqrtn(3,N),sqrtn(3,N)]; R", {-1, 1000}},
      /* examples/rur.txt */
      {"rur.txt coordinates", "-isol",
       "#vars [T]\n#coeffring rational\n#properties [RUR]\n#list\n[T^2-2, 2*T, [2*T^2, 2*T^2], [1/2]]\n",
       "P=T^2-2; D=2*T; N=[2*T^2, 2*T^2, 1/2]", std::string(kRoots) + kQuotients, coords_bits},
  };
}

/* A row's precision in the table, and in a sentence. */
std::string bits_text(long bits) { return bits < 0 ? "def" : std::to_string(bits); }
std::string at_bits(long bits) { return bits < 0 ? "the default" : std::to_string(bits) + " bits"; }

}  // namespace

int main(int argc, char **argv) {
  int limit = argc > 1 ? atoi(argv[1]) : 10;
  const std::string only = argc > 2 ? argv[2] : "";
  if (limit <= 0 || argc > 3) {
    std::fprintf(stderr, "usage: %s [timeout_seconds [input]] (default 10, every input)\n", argv[0]);
    return 2;
  }
  char dir[] = "/tmp/qk_bench_refineXXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  const std::string data = std::string(dir) + "/in.txt", out = std::string(dir) + "/out.txt";
  std::printf("the program's CPU s (least of 3 under 0.5 s) and peak MB; gp = polrootsreal at the same bits\n"
              "(128 for the default) and the constraint or N/D at its roots, a fresh call, CPU s by gp's timer\n"
              "(* the mean of repeated calls under 20 ms); limit %d s\n\n",
              limit);
  std::printf("%-22s %-9s %7s %9s %8s %10s %8s %12s\n", "input", "action", "bits", "qk_s", "qk_MB", "gp_s", "qk/gp",
              "roots qk/gp");
  std::vector<std::string> flags, worst;
  for (const Case &c : cases()) {
    if (c.name.find(only) == std::string::npos) continue;
    {
      std::ofstream f(data);
      f << c.body;
    }
    std::vector<TimedBits> rows;
    const std::vector<std::string> coeffs = c.host ? gp_coefficients(c.gp_setup.substr(2)) : std::vector<std::string>();
    for (long bits : c.bits.empty() ? kBits : c.bits) {
      ProgramRun r = run_program_best(c.action, data, out, bits, limit);
      const bool failed = r.why.empty() && !r.timed();
      long groots = 0, gat = 0;
      bool rep = false;
      const long gbits = (bits < 128 ? 128 : bits) + c.gp_extra;
      const double g = gp_fresh(c.gp_setup, c.gp_work, gbits, limit, &groots, &gat, &rep);
      char qs[16], gs[16], ratio[16], cnt[32];
      if (r.why.empty())
        std::snprintf(qs, sizeof qs, "%9.4f", r.sec);
      else
        std::snprintf(qs, sizeof qs, "%9s", r.why.c_str());
      if (g >= 0)
        std::snprintf(gs, sizeof gs, g < 1e-3 ? "%9.1e%s" : "%9.4f%s", g, rep ? "*" : " ");
      else
        std::snprintf(gs, sizeof gs, "%9s ", g == -1 ? "timeout" : "error");
      if (r.timed() && g > 0)
        std::snprintf(ratio, sizeof ratio, "%8.2f", r.sec / g);
      else
        std::snprintf(ratio, sizeof ratio, "%8s", "-");
      std::snprintf(cnt, sizeof cnt, "%s/%s", r.timed() ? r.boxes.c_str() : "-",
                    g >= 0 ? std::to_string(groots).c_str() : "-");
      std::string note = failed ? " " + r.boxes : "";
      if (g >= 0 && gat != gbits) note += " (gp at " + std::to_string(gat) + " bits)";
      if (r.timed() && g >= 0 && r.boxes != std::to_string(groots)) note += " ROOT COUNT DIFFERS";
      if (c.action == "-isol" && bits == 40000 && r.mb >= 64) note += " over 64 MB";
      std::printf("%-22s %-9s %7s %s %8.1f %s %s %12s%s\n", c.name.c_str(), c.action.c_str(), bits_text(bits).c_str(),
                  qs, r.mb, gs, ratio, cnt, note.c_str());
      if (c.host && !coeffs.empty()) {
        /* the host's searches: seconds, the ratio to the whole line's
         * search and to gp */
        const ProgramRun whole = run_host_best("UISOLE", coeffs, -INFINITY, INFINITY, bits, limit);
        std::string line = "  host UISOLE " + (whole.timed() ? std::to_string(whole.sec).substr(0, 7) : whole.why);
        const struct {
          const char *cmd, *at;
          double a, b;
        } searches[] = {{"UISOLEI", "(-oo,oo)", -INFINITY, INFINITY},
                        {"UISOLEI", "[lo,hi]", c.lo, c.hi},
                        {"UREFINEI", "[lo,hi]", c.lo, c.hi}};
        for (const auto &h : searches) {
          const ProgramRun e = run_host_best(h.cmd, coeffs, h.a, h.b, bits, limit);
          char cell[96];
          if (e.timed())
            std::snprintf(cell, sizeof cell, " | %s %s %.4f %.2fx %.2fx-gp", h.cmd, h.at, e.sec,
                          whole.timed() && whole.sec > 0 ? e.sec / whole.sec : 0.0, g > 0 ? e.sec / g : 0.0);
          else
            std::snprintf(cell, sizeof cell, " | %s %s %s", h.cmd, h.at, e.why.empty() ? e.boxes.c_str() : e.why.c_str());
          line += cell;
        }
        std::printf("%s\n", line.c_str());
      }
      std::fflush(stdout);
      /* a failure is no time; a timeout is at least the limit */
      if (!failed && (r.why.empty() || r.why == "timeout")) rows.push_back({bits, r.why.empty() ? r.sec : -1});
    }
    TimedBits slow{0, 0}, fast{0, 0};
    const double w = worst_inversion(rows, limit, &slow, &fast);
    char line[256];
    if (w > 0)
      std::snprintf(line, sizeof line, "%.1fx, %s%.4f s at %s against %.4f s at %s", w,
                    slow.sec < 0 ? "over " : "", slow.sec < 0 ? (double)limit : slow.sec, at_bits(slow.bits).c_str(),
                    fast.sec, at_bits(fast.bits).c_str());
    else
      std::snprintf(line, sizeof line, "fewer than two timed rows");
    std::printf("  worst ratio of a precision's time to a higher one's: %s\n", line);
    worst.push_back(c.name + ": " + line);
    for (size_t i = 0; i < rows.size(); i++) {
      double s = rows[i].sec < 0 ? limit : rows[i].sec;
      const TimedBits *best = nullptr;
      for (size_t j = i + 1; j < rows.size(); j++)
        if (rows[j].sec >= 0 && (best == nullptr || rows[j].sec < best->sec)) best = &rows[j];
      if (best == nullptr || !(s > 2 * best->sec && s - best->sec > 0.05)) continue;
      if (rows[i].sec < 0)
        std::snprintf(line, sizeof line, "%s at %s: timeout, over %.1fx the %.4f s at %s", c.name.c_str(),
                      at_bits(rows[i].bits).c_str(), s / best->sec, best->sec, at_bits(best->bits).c_str());
      else
        std::snprintf(line, sizeof line, "%s at %s: %.4f s, %.1fx the %.4f s at %s", c.name.c_str(),
                      at_bits(rows[i].bits).c_str(), s, s / best->sec, best->sec, at_bits(best->bits).c_str());
      flags.push_back(line);
    }
  }
  std::printf("\nworst ratio of a precision's time to a higher precision's, per input:\n");
  for (const std::string &w : worst) std::printf("  %s\n", w.c_str());
  std::printf("\nslower than a higher precision by more than 2x:%s\n", flags.empty() ? " none" : "");
  for (const std::string &f : flags) std::printf("  %s\n", f.c_str());
  remove_scratch(dir);
  return 0;
}

/* libFuzzer target: the host's C interface (qkkernel.h), driven as a
 * careless host drives it. The bytes choose a sequence of calls of every
 * function the header declares, with small arguments: life cycle,
 * imports and exports of each kind, setters, every command of the table
 * on bounded inputs, hooks that call the interface back, use GMP or
 * stop the work, calls from another thread.
 *
 * The target keeps to the header's contract as a host (it never hands
 * over an address after the call that ended its life, never writes the
 * kernel's texts, keeps its own integers off the kernel's heaps); the
 * library must survive everything else: each call works or is refused
 * with a text. After each call that left a text other than "OK" (mode 0)
 * or at the end of the input (both modes) a known command must answer
 * right: the roots of x^2-2, each box holding exactly one of -sqrt(2)
 * and sqrt(2), after qk_init_qk and qk_reset_all only when the text says
 * the kernel needs them. The host's own "check" runs it with the hooks
 * in force: right, or ended by a stop the hooks asked for. Beside that the
 * target holds the library to what the header promises: a refusal says
 * why, a hook's writes and life-cycle calls are refused (the Groebner
 * engine's writes served), a call from another thread is refused, an
 * interval import takes ends in order or leaves the interval as it was,
 * the error hooks' pushes and pops pair.
 *
 * Encoding (stable: ids are fixed, new calls take new ids):
 *   byte 0          mode: even, the check after each call that left a
 *                   text; odd, only at the end
 *   then per call   one byte, the call's id (modulo the largest id + 1),
 *                   then its arguments, each read by one decoder:
 *   u8              one byte (0 past the end)
 *   small int       b < 0xF0: b - 48; else kSpecialInts[b - 0xF0]
 *   size            b < 0xF0: b % 16; else kSpecialInts[b - 0xF0]
 *   text            L: 0xFF null, 0xF0..0xFE kTexts[L - 0xF0], else the
 *                   next L bytes
 *   double, precision, exponent: one byte into kDoubles, kPrecs, kExps
 *   double beside   b < 0x80: kBeside[b % 16] moved by (u8 % 9) - 4 units
 *                   of its last place; else from the next 7 bytes, one of
 *                   [-4, 4] with a full mantissa
 *   object          one byte: 0xFF null, 0xF0..0xFE a default object or a
 *                   host value of the kind, else the (b % n)-th live one
 *                   the kernel handed out (null when there is none)
 *   hook setter     one byte, even for null (the default hook), then the
 *                   host hook's script: four bytes, what it does (the DO_
 *                   bits), the call at which it first acts, then every how
 *                   many calls (0: once), and a choice among the calls of
 *                   each kind
 * tests/fuzz/make_host_seeds.py writes the seeds in this encoding;
 * QK_HOST_FUZZ_TRACE=1 prints each call as it is made. */
#include <float.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "QKExport/qkkernel.h"
#include "fuzz_clock.h"

namespace {

/* ------------------------------------------------------------- faults */

/* A breach of the header's contract: said on standard error and in the
 * sanitizers' summary line, which libFuzzer keeps when it closes the
 * standard streams. */
[[noreturn]] void fault(const char *format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  fprintf(stderr, "\n==HOST FUZZ== %s\n", text);
  __sanitizer_report_error_summary(text);
  abort();
}

bool trace = false;

/* ------------------------------------------------------- the host's GMP */

/* The host's own GMP functions: the kernel must put them back after its
 * own work and never hand the host's integers to its heaps. */
void *host_alloc(size_t n) {
  void *p = malloc(n);
  if (p == NULL) fault("host allocation of %zu bytes failed", n);
  return p;
}
void *host_realloc(void *p, size_t, size_t n) {
  void *q = realloc(p, n);
  if (q == NULL) fault("host reallocation of %zu bytes failed", n);
  return q;
}
void host_free(void *p, size_t) { free(p); }

bool host_gmp_in_force() {
  void *(*a)(size_t);
  mp_get_memory_functions(&a, NULL, NULL);
  return a == host_alloc;
}

/* -------------------------------------------------------------- values */

const int32_t kSpecialInts[16] = {INT32_MIN,     INT32_MIN + 1, -1073741824, -100000000, -10000000, -65536,
                                  -1000,         256,           1000,        4096,       65536,     1 << 22,
                                  (1 << 22) + 1, 1 << 28,       INT32_MAX - 1, INT32_MAX};
const double kDoubles[] = {0.0,      1.0,      -1.0,     0.5,       -0.5,    2.0,       -2.0,     3.0,
                           -3.0,     1.5,      1e-300,   4.9e-324,  DBL_MAX, -DBL_MAX,  INFINITY, -INFINITY,
                           NAN,      1e10,     -1e10,    1.4142135623730951, 0.25, -0.125, 7.0, 100.0};
/* Isolation precisions: small ones, and ones the commands refuse at once
 * (2^22 itself would be taken, and cost minutes). */
const int32_t kPrecs[] = {0, 1, 2, 3, 10, 20, 30, 53, 62, 63, 64, 100, 255, 256, 300, 1000,
                          4194305, INT32_MAX, -5, INT32_MIN};
/* Exponents of search interval ends. */
const int32_t kExps[] = {0,         1,          2,          8,         -1,          -3,        -8,
                         -30,       -1000,      30,         -10000000, -100000000,  INT32_MIN, INT32_MAX,
                         -1073741824, 1073741823, -1073741823, 100};
const char *const kTexts[15] = {
    "",
    "DRL",
    "LEX",
    "drl",
    "UISOLE",
    "-12",
    "12abc",
    "123456789012345678901234567890123456789",
    "0",
    "x",
    "QKI0",
    /* names and texts far longer than the kernel's 128-byte texts */
    ("a_name_of_two_hundred_characters_a_name_of_two_hundred_characters_a_name_of_two_hundred_characters_a_"
     "name_of_two_hundred_characters_a_name_of_two_hundred_characters_a_name_of_two_hundred_characters_xx"),
    "-0",
    "+5",
    " 7"};
/* Every command of the table, then names it does not hold. */
const char *const kCommands[] = {
    "UISOLE",   "UISOLEI",   "UREFINEI",   "UISOLE01", "UISOLE01S", "UISOLES",  "RISOLEU",    "RISOLE01",
    "RISOLE01S", "RISOLES",  "RISOLE",     "RISOLEI",  "RREFINEI",  "SISOLE",   "GISOLE",     "GISOLE01",
    "GISOLE01S", "RRISOLE",  "RRISOLE01",  "RRISOLE01S", "GPREDICT", "SPREDICT", "GRUR",       "SRUR",
    "GCHARPOL", "GTEST",     "TCI",        "RIDGESPLOT", "RURBIV",
    /* not in the table */
    "uisole",   "",          "UISOLE ",    "GISOLEX",
    ("a_command_name_of_more_than_one_hundred_characters_a_command_name_of_more_than_one_hundred_characters_"
     "a_command_name")};
const int kNbCommands = (int)(sizeof kCommands / sizeof kCommands[0]);
const int32_t kStopCodes[] = {1000, 1, 10, 0, -1, 150, 5, 103, 999, 1001, INT32_MIN, INT32_MAX};

/* The host's own integers and intervals, made once with its own GMP
 * functions and only read afterwards. */
mpz_t host_z[8];
mpfi_t host_i[8];
/* sqrt(2) lies strictly between these. */
mpfr_t sqrt2_lo, sqrt2_hi, msqrt2_lo, msqrt2_hi;
int marker;
/* What the host's arithmetic in a hook must give, worked out at load. */
unsigned long expect_r = 0;
size_t expect_bits = 0;

void host_values_init() {
  const char *zs[8] = {"0", "1", "-1", "2", "-3", "12345678901234567890", "-1361129467683753853853498429727072845824",
                       "1606938044258990275541962092341162602522202993782792835301377"};
  for (int i = 0; i < 8; i++) mpz_init_set_str(host_z[i], zs[i], 10);
  for (int i = 0; i < 8; i++) mpfi_init2(host_i[i], 64);
  mpfi_interv_d(host_i[0], 1, 2);
  mpfi_interv_d(host_i[1], -2, -1);
  mpfi_set_d(host_i[2], 0);
  mpfr_set_d(&host_i[3]->left, 3, MPFR_RNDD); /* reversed */
  mpfr_set_d(&host_i[3]->right, 1, MPFR_RNDU);
  mpfr_set_nan(&host_i[4]->left);
  mpfr_set_d(&host_i[4]->right, 1, MPFR_RNDU);
  mpfi_interv_d(host_i[5], -INFINITY, INFINITY);
  mpfi_interv_d(host_i[6], -3, 3);
  mpfi_interv_d(host_i[7], 1e-300, 1e300);
  for (mpfr_ptr x : {sqrt2_lo, sqrt2_hi, msqrt2_lo, msqrt2_hi}) mpfr_init2(x, 256);
  mpfr_sqrt_ui(sqrt2_lo, 2, MPFR_RNDD);
  mpfr_sqrt_ui(sqrt2_hi, 2, MPFR_RNDU);
  mpfr_neg(msqrt2_lo, sqrt2_hi, MPFR_RNDN);
  mpfr_neg(msqrt2_hi, sqrt2_lo, MPFR_RNDN);
  mpz_t e;
  mpz_init_set_ui(e, 12345);
  mpz_pow_ui(e, e, 40);
  mpz_add_ui(e, e, 7);
  expect_r = mpz_fdiv_ui(e, 1000003);
  expect_bits = mpz_sizeinbase(e, 2);
  mpz_clear(e);
}

/* ------------------------------------------------------------ the input */

struct Input {
  const uint8_t *p = nullptr;
  size_t n = 0, i = 0;
  bool more() const { return i < n; }
  uint8_t u8() { return i < n ? p[i++] : 0; }
};
Input in;

int32_t small_of(uint8_t b) { return b < 0xF0 ? (int32_t)b - 48 : kSpecialInts[b - 0xF0]; }
int32_t small_int() { return small_of(in.u8()); }
/* A size past 2^16 that the kernel takes costs seconds under the
 * sanitizer (the pages its entries touch), linear in the size: 2^16
 * stands for it; the sizes it refuses stay. */
int32_t size_arg() {
  uint8_t b = in.u8();
  if (b < 0xF0) return (int32_t)(b % 16);
  const int32_t n = kSpecialInts[b - 0xF0];
  return n > 65536 && n <= (1 << 22) + 1 ? 65536 : n;
}
template <class T, size_t N>
T from(const T (&table)[N]) {
  return table[in.u8() % N];
}
double dbl() { return from(kDoubles); }
/* Doubles where the fixtures' roots lie, and beside them: the search
 * intervals' ends that once never ended. */
const double kBeside[] = {1.0, -1.0, 2.0, -2.0, 1.4142135623730951, -1.4142135623730951, 1.7320508075688772,
                          -1.7320508075688772, 0.5, -0.5, 1.41, -1.41, 3.0, -3.0, 0.0, 0.3333333333333333};
/* b < 0x80: kBeside[b % 16] moved by (next byte % 9) - 4 units of its
 * last place; else a double of [-4, 4] with a full mantissa from the next
 * 7 bytes. */
double beside_dbl() {
  const uint8_t b = in.u8();
  if (b < 0x80) {
    double x = kBeside[b % (sizeof kBeside / sizeof kBeside[0])];
    const int steps = (int)(in.u8() % 9) - 4;
    for (int k = 0; k < (steps < 0 ? -steps : steps); k++) x = nextafter(x, steps < 0 ? -INFINITY : INFINITY);
    return x;
  }
  uint64_t m = 0;
  for (int k = 0; k < 7; k++) m = m << 8 | in.u8();
  return ldexp((double)(m & ((1ull << 53) - 1)), -50) - 4.0;
}
int32_t prec() { return from(kPrecs); }
int32_t exp_arg() { return from(kExps); }
/* Univariate degrees: small, or ones no dense polynomial can hold. */
uint32_t udeg() {
  uint8_t b = in.u8();
  const uint32_t big[4] = {0x80000000u, 0xffffffffu, 0xfffffffeu, 0x7fffffffu};
  return b < 0xF0 ? (uint32_t)(b % 32) : big[b % 4];
}
/* Exponents in power products: small, or ones a degree slot cannot add. */
uint32_t pdeg() {
  uint8_t b = in.u8();
  const uint32_t big[4] = {0xffffffffu, 0x80000000u, 0xfffffffeu, 0x40000000u};
  return b < 0xF0 ? (uint32_t)(b % 4) : big[b % 4];
}

/* Texts read from the input live until the next input. */
std::vector<std::vector<char>> texts;
const char *text() {
  uint8_t l = in.u8();
  if (l == 0xFF) return NULL;
  if (l >= 0xF0) return kTexts[l - 0xF0];
  std::vector<char> t;
  for (uint8_t k = 0; k < l && in.more(); k++) t.push_back((char)in.u8());
  t.push_back('\0');
  texts.push_back(std::move(t));
  return texts.back().data();
}

/* -------------------------------------------------------- the model */

/* What the host holds: the addresses the kernel handed out, each with
 * the depth of the host's scope it was taken in. A scope closed or
 * collected ends those taken in it; a reset, a failure, qk_free_memory
 * or an init end them all. */
int depth = 0;
/* The deepest open scope in which the host's own objects were written
 * (an integer, an interval, a list, a vector or a monomial it holds, any
 * of which may lie in an outer scope and be made to point into this
 * one): collecting it may leave those pointing into released memory, so
 * the host resets the kernel. The kernel's own objects (the rings, the
 * default objects, the search interval, the setting vectors, what a
 * command leaves) survive the host's collection whole: writing them
 * marks nothing. */
int written = 0;

template <class T>
struct Pool {
  struct Held {
    T *p;
    int life;
    int32_t len;
  };
  std::vector<Held> v;
  void add(T *p, int32_t len = 0) {
    if (p == NULL) return;
    if (v.size() >= 32) v.erase(v.begin());
    v.push_back({p, depth, len});
  }
  const Held *held(uint8_t b) const { return v.empty() ? nullptr : &v[b % v.size()]; }
  T *pick(uint8_t b) const { return b == 0xFF || v.empty() ? nullptr : v[b % v.size()].p; }
  void end_from(int d) {
    v.erase(std::remove_if(v.begin(), v.end(), [d](const Held &h) { return h.life >= d; }), v.end());
  }
  void clear() { v.clear(); }
};

Pool<__mpz_struct> Z;
Pool<__mpfi_struct> I;
Pool<qk_pp_cell> P;
Pool<qk_mon_pp_bz> MP;
Pool<qk_mon_upp_bz> MU;
Pool<qk_vect_ibfr> VI;
Pool<qk_vect_bz> VB;
Pool<qk_list_mon_pp_bz> L_mon_pp_bz;
Pool<qk_list_smp_bz> L_smp_bz;
Pool<qk_list_mon_upp_bz> L_mon_upp_bz;
Pool<qk_list_sup_bz> L_sup_bz;
Pool<qk_list_vect_ibfr> L_vect_ibfr;
Pool<qk_list_node> N_mon_pp_bz, N_smp_bz, N_mon_upp_bz, N_sup_bz, N_vect_ibfr;
/* Arrays of up_from_qk3, with their number of entries. */
Pool<__mpz_struct> A;

template <class F>
void each_pool(F f) {
  f(Z), f(I), f(P), f(MP), f(MU), f(VI), f(VB), f(L_mon_pp_bz), f(L_smp_bz), f(L_mon_upp_bz), f(L_sup_bz),
      f(L_vect_ibfr), f(N_mon_pp_bz), f(N_smp_bz), f(N_mon_upp_bz), f(N_sup_bz), f(N_vect_ibfr), f(A);
}

void forget_all() {
  each_pool([](auto &p) { p.clear(); });
  depth = 0;
  written = 0;
}

void wrote() { written = std::max(written, depth); }

/* Pushes of GMP's functions the host made outside brackets, popped at
 * the end of the input. */
int gmp_pushes = 0;

/* ------------------------------------------------------------ texts */

bool text_is(const char *t) {
  const char *e = qk_get_error();
  return e != NULL && strcmp(e, t) == 0;
}
bool text_ok() { return text_is("OK"); }

const char *const kNotInitialised = "QK not initialised: call qk_init_qk";
/* Texts of a failure that reset the heaps: the kernel waits for
 * qk_reset_all. */
bool failure_text(const char *e) {
  static const char *const failures[] = {"Fatal Error in QK",
                                         "QK RECIEVED a KILL SIGNAL",
                                         "Unable to allocate memory",
                                         "Too many scopes: the limit of open scopes was met",
                                         "USER STOP by Maple",
                                         "Constraints not reduced",
                                         "Groebner basis not reduced",
                                         "Not a Groebner basis"};
  for (const char *f : failures)
    if (strcmp(e, f) == 0) return true;
  return false;
}

/* A call returned its refusal value: its text must say why. */
void refused_with_text(bool refused, const char *call) {
  if (refused && text_ok()) fault("%s refused with the text \"OK\"", call);
}

/* -------------------------------------------------------------- hooks */

/* What a hook does when it acts (bits, in this order; a failure inside
 * a call jumps over the hook's frame, so nothing it holds needs
 * freeing). */
enum : uint8_t {
  DO_GMP = 1,       /* compute with GMP, MPFR and MPFI, results checked */
  DO_READS = 2,     /* read the default objects and the rings */
  DO_WRITES = 4,    /* a call that writes: refused to a hook */
  DO_LIFE = 8,      /* free, reset, init, run, replace a bracket hook */
  DO_THREAD = 16,   /* a call from another thread */
  DO_STOP = 32,     /* qk_interrupt */
  DO_BASIS = 64     /* the Groebner engine: replace the system */
};

struct Script {
  uint8_t does = 0, at = 0, every = 0, arg = 0;
  std::atomic<uint32_t> calls{0};
  void set(const uint8_t b[4]) {
    does = b[0];
    at = b[1];
    every = b[2];
    arg = b[3];
    calls = 0;
  }
  void clear() { does = 0, calls = 0; }
  bool acts() {
    const uint32_t n = ++calls;
    if (does == 0) return false;
    const uint32_t first = (uint32_t)at + 1;
    if (n == first) return true;
    return every != 0 && n > first && (n - first) % every == 0;
  }
};
enum { H_PUSH_GMP, H_POP_GMP, H_PUSH_ERROR, H_POP_ERROR, H_OUTPUT, H_CHECK, H_ENGINE, H_COUNT };
const char *const kHookNames[H_COUNT] = {"the GMP push", "the GMP pop", "the error push", "the error pop",
                                         "the output function", "the interrupt check", "the Groebner engine"};
Script scripts[H_COUNT];

/* While the host checks the library or gets it ready, hooks only do what
 * a hook must. */
int quiet = 0;
pthread_t main_thread;
thread_local int hook_depth = 0;
/* Set while the Groebner engine itself runs (not the hooks of its calls):
 * its writes are served. */
thread_local bool in_engine = false;
std::atomic<int> error_depth{0};

bool on_main() { return pthread_equal(pthread_self(), main_thread); }

/* The host's own arithmetic, checked: what a hook of a real host does. */
void hook_gmp(int which) {
  mpz_t z;
  mpz_init_set_ui(z, 12345);
  mpz_pow_ui(z, z, 40);
  mpz_add_ui(z, z, 7);
  const unsigned long r = mpz_fdiv_ui(z, 1000003);
  const size_t bits = mpz_sizeinbase(z, 2);
  mpz_clear(z);
  if (r != expect_r || bits != expect_bits) fault("%s: the host's integer came out wrong", kHookNames[which]);
  mpfi_t J;
  mpfi_init2(J, 53);
  mpfi_set_d(J, 1.5);
  mpfi_sqr(J, J);
  const bool inside = mpfi_is_inside_d(2.25, J) > 0;
  mpfi_clear(J);
  mpfr_t f;
  mpfr_init2(f, 300);
  mpfr_sqrt_ui(f, 2, MPFR_RNDN);
  const bool root = mpfr_cmp(f, sqrt2_lo) >= 0 && mpfr_cmp(f, sqrt2_hi) <= 0;
  mpfr_clear(f);
  if (!inside || !root) fault("%s: the host's interval came out wrong", kHookNames[which]);
}

size_t touch(const char *s) { return s == NULL ? 0 : strlen(s); }

/* Walks a list of intervals vectors as the header serves it. */
void read_vect_list(qk_list_vect_ibfr *L) {
  if (L == NULL) return;
  const uint64_t nb = qk_export_list_vect_ibfr_nb(L);
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_vect_ibfr_firstnode(L); n != NULL && k <= nb && k < 64;
       n = qk_export_list_vect_ibfr_nextnode(n), k++) {
    qk_vect_ibfr *v = qk_export_list_vect_ibfr_monnode(n);
    if (v == NULL) continue;
    const int32_t dim = qk_export_dim_vect_ibfr(v);
    for (int32_t i = 0; i < dim && i < 8; i++) {
      mpfi_ptr x = qk_export_elt_vect_ibfr(v, i);
      if (x != NULL) (void)mpfr_nan_p(&x->left), (void)mpfr_get_prec(&x->right);
    }
  }
}

void read_up(qk_sup_bz *S) {
  if (S == NULL) return;
  const uint64_t nb = qk_export_list_mon_upp_bz_nb(S);
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_mon_upp_bz_firstnode(S); n != NULL && k <= nb && k < 64;
       n = qk_export_list_mon_upp_bz_nextnode(n), k++) {
    qk_mon_upp_bz *m = qk_export_list_mon_upp_bz_monnode(n);
    if (m == NULL) continue;
    mpz_ptr c = qk_export_mon_upp_bz_coeff(m);
    if (c != NULL) (void)mpz_sgn(c), (void)mpz_sizeinbase(c, 2);
    (void)qk_export_mon_upp_bz_deg(m);
  }
}

void read_mp(qk_list_smp_bz *G) {
  if (G == NULL) return;
  const uint64_t nb = qk_export_list_smp_bz_nb(G);
  const int32_t nv = qk_export_ppring_nb();
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_smp_bz_firstnode(G); n != NULL && k <= nb && k < 16;
       n = qk_export_list_smp_bz_nextnode(n), k++) {
    qk_smp_bz *p = qk_export_list_smp_bz_monnode(n);
    if (p == NULL) continue;
    const uint64_t nt = qk_export_list_mon_pp_bz_nb(p);
    uint64_t j = 0;
    for (qk_list_node *t = qk_export_list_mon_pp_bz_firstnode(p); t != NULL && j <= nt && j < 32;
         t = qk_export_list_mon_pp_bz_nextnode(t), j++) {
      qk_mon_pp_bz *m = qk_export_list_mon_pp_bz_monnode(t);
      if (m == NULL) continue;
      mpz_ptr c = qk_export_mon_pp_bz_coeff(m);
      if (c != NULL) (void)mpz_sgn(c);
      qk_pp_cell *pp = qk_export_mon_pp_bz_pp(m);
      for (int32_t v = 0; pp != NULL && v < nv && v < 8; v++) (void)qk_export_pp_deg(pp, v);
    }
  }
}

/* Reads a hook may make on the kernel's thread: the rings' names (but
 * with bit 2 of the choice), then default objects (its two low bits). */
void hook_reads(uint8_t arg) {
  (void)qk_get_error();
  (void)get_qk_precisol();
  (void)get_qk_max_nb_roots();
  (void)qk_get_time();
  (void)qk_find_fnct("UISOLE");
  if ((arg & 4) == 0) {
    const int32_t nv = qk_export_ppring_nb();
    for (int32_t v = 0; v < nv && v < 4; v++) touch(qk_export_ppring_var(v));
    char **vars = qk_export_ppring_vars();
    for (int32_t v = 0; vars != NULL && v < nv && v < 4; v++) touch(vars[v]);
    touch(qk_export_uppring_var());
  }
  switch (arg % 4) {
    case 0:
      read_vect_list(qk_get_default_sols_eqs());
      read_up(qk_get_default_up());
      break;
    case 1:
      read_vect_list(qk_get_default_sols_eqs_u());
      read_vect_list(qk_get_default_sols_ineqs());
      break;
    case 2:
      read_mp(qk_get_default_grob());
      read_mp(qk_get_default_ineqs_m());
      break;
    case 3: {
      touch(qk_get_import_buff());
      qk_vect_bz *s = qk_get_sep_vector();
      const int32_t dim = qk_export_dim_vect_bz(s);
      for (int32_t i = 0; s != NULL && i < dim && i < 8; i++) {
        mpz_ptr e = qk_export_elt_vect_bz(s, i);
        if (e != NULL) (void)mpz_sgn(e);
      }
      read_up(qk_get_default_rur_ext());
      break;
    }
  }
}

/* A refused call of a hook: its text says so. */
void expect_refused(bool refused, int which, const char *call) {
  const char *e = qk_get_error();
  if (!refused || e == NULL || strstr(e, " refused while a ") == NULL)
    fault("%s: %s was served (text \"%s\")", kHookNames[which], call, e ? e : "(null)");
}

void hook_writes(int which, uint8_t arg) {
  /* the engine's own writes are served */
  const bool served = in_engine && hook_depth == 1;
  bool refused = true;
  const char *call = "";
  switch (arg % 10) {
    case 0:
      call = "qk_export_new_gmp";
      refused = qk_export_new_gmp() == NULL;
      break;
    case 1:
      /* refused to the engine too: the command reads the vector */
      call = "qk_set_dim_sep_vector";
      refused = qk_set_dim_sep_vector(1) == 0;
      if (served) expect_refused(refused, which, call);
      break;
    case 2:
      call = "qk_init_ppring_nb";
      refused = qk_init_ppring_nb(qk_export_ppring_nb(), "DRL") == 0;
      break;
    case 3:
      call = "qk_import_uppring";
      qk_import_uppring("w");
      break;
    case 4:
      call = "set_qk_precisol";
      set_qk_precisol(7);
      break;
    case 5:
      call = "qk_export_mark";
      refused = qk_export_mark() == 0;
      if (!refused) qk_export_unmark();
      break;
    case 6:
      call = "qk_reinit_list_smp_bz";
      qk_reinit_list_smp_bz(qk_get_default_ineqs_m());
      break;
    case 7:
      call = "qk_import_todo_interv_u_doubles";
      qk_import_todo_interv_u_doubles(-1, 1);
      break;
    case 8:
      call = "qk_export_new_vect_bz";
      refused = qk_export_new_vect_bz(2) == NULL;
      break;
    case 9:
      call = "up_from_qk3";
      refused = up_from_qk3(2) == NULL;
      break;
  }
  if (!served) expect_refused(refused, which, call);
}

/* The bracket hooks in force, handed back to their setters by a hook
 * (a served call then changes nothing). */
void (*installed_push_error)(void *) = NULL;
void (*installed_pop_error)(void) = NULL;

void hook_life(int which, uint8_t arg) {
  const char *call = "";
  bool refused = true;
  switch (arg % 11) {
    case 0:
      call = "qk_reset_all";
      qk_reset_all();
      break;
    case 1:
      call = "qk_free_memory";
      qk_free_memory();
      break;
    case 2:
      call = "qk_init_qk";
      qk_init_qk();
      break;
    case 3:
      call = "internal_init_qk";
      internal_init_qk(0);
      break;
    case 4:
      call = "qk_init_internal_vars";
      qk_init_internal_vars();
      break;
    case 5:
      call = "qk_run_algo";
      qk_run_algo("UISOLE");
      break;
    case 6:
      call = "compute_groebner_drl_int";
      refused = compute_groebner_drl_int() == 0;
      break;
    case 7:
      call = "qk_set_gmp_alloc";
      qk_set_gmp_alloc();
      break;
    case 8:
      call = "qk_restore_gmp_alloc";
      qk_restore_gmp_alloc();
      break;
    case 9:
      call = "set_push_error_fnct";
      set_push_error_fnct(installed_push_error);
      break;
    case 10:
      call = "qk_set_dim_constraints_dens";
      refused = qk_set_dim_constraints_dens(1) == 0;
      break;
  }
  expect_refused(refused, which, call);
}

struct ThreadCall {
  uint8_t what;
  bool refused;
};
void *thread_call(void *p) {
  ThreadCall *t = (ThreadCall *)p;
  switch (t->what % 4) {
    case 0:
      qk_interrupt(1000, NULL);
      t->refused = true;
      break;
    case 1:
      t->refused = qk_export_new_gmp() == NULL;
      break;
    case 2:
      t->refused = qk_get_default_up() == NULL;
      break;
    case 3:
      (void)qk_get_error();
      t->refused = true;
      break;
  }
  return NULL;
}

/* A call from another thread, waited for: only qk_interrupt and
 * qk_get_error are open to it. A thread costs milliseconds under the
 * sanitizer: a hook met at every interrupt point makes a few per input. */
const int kMaxThreadCalls = 64;
int thread_calls = 0;
void call_from_thread(uint8_t what, const char *who) {
  if (thread_calls >= kMaxThreadCalls) return;
  thread_calls++;
  ThreadCall t = {what, false};
  pthread_t th;
  if (pthread_create(&th, NULL, thread_call, &t) != 0) return;
  pthread_join(th, NULL);
  if (!t.refused) fault("%s: a call from another thread was served", who);
}

/* The basis the engine leaves: the system as it is, none, the basis of
 * <x^2-y, y^2-2>, or 1. */
void engine_basis(uint8_t arg);

void hook_act(int which) {
  if (quiet > 0 || hook_depth > 2) return;
  Script &s = scripts[which];
  if (!s.acts()) return;
  /* a hook met inside another hook's call only reads, computes or
   * stops: the texts of the outer hook's writes stay its own */
  const uint8_t does = hook_depth > 0 ? (uint8_t)(s.does & ~(DO_WRITES | DO_LIFE)) : s.does, arg = s.arg;
  hook_depth++;
  if (does & DO_GMP) hook_gmp(which);
  if (!on_main()) {
    /* a worker of the bivariate solver: only the stop is open */
    if (does & DO_STOP) qk_interrupt(kStopCodes[arg % 12], NULL);
    hook_depth--;
    return;
  }
  if (does & DO_READS) hook_reads(arg);
  if (does & DO_WRITES) hook_writes(which, arg);
  if (does & DO_LIFE) hook_life(which, arg);
  if (does & DO_THREAD) call_from_thread(arg, kHookNames[which]);
  if ((does & DO_BASIS) && which == H_ENGINE) engine_basis(arg);
  if (does & DO_STOP) qk_interrupt(kStopCodes[arg % 12], (arg & 0x80) ? &marker : NULL);
  hook_depth--;
}

void fz_push_gmp(qk_alloc_fn a, qk_realloc_fn r, qk_free_fn f) {
  /* the host's arithmetic before the kernel's functions are in force */
  hook_act(H_PUSH_GMP);
  default_push_gmp_alloc_fnct(a, r, f);
}
void fz_pop_gmp(void) {
  default_pop_gmp_alloc_fnct();
  hook_act(H_POP_GMP);
}
void fz_push_error(void *ctx) {
  (void)ctx;
  error_depth++;
  hook_act(H_PUSH_ERROR);
}
void fz_pop_error(void) {
  error_depth--;
  hook_act(H_POP_ERROR);
}
int fz_output(FILE *stream, const char *format, ...) {
  (void)stream;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  const int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  hook_act(H_OUTPUT);
  return n;
}
void fz_check(void) { hook_act(H_CHECK); }
void fz_engine(void) {
  const bool was = in_engine;
  in_engine = true;
  const int d = hook_depth;
  hook_depth = 0;
  hook_act(H_ENGINE);
  hook_depth = d;
  in_engine = was;
}

/* A polynomial of terms c * x0^e0 * x1^e1 appended to G (the engine's
 * writes, or the host's own inputs). */
void append_mp(qk_list_smp_bz *G, const long (*t)[3], int nt) {
  qk_list_mon_pp_bz *p = qk_export_new_list_mon_pp_bz();
  if (p == NULL) return;
  for (int i = 0; i < nt; i++) {
    qk_pp_cell *c = qk_export_new_pp();
    mpz_ptr z = qk_export_new_gmp();
    qk_mon_pp_bz *m = qk_export_new_mon_pp_bz();
    if (c == NULL || z == NULL || m == NULL) return;
    for (int v = 0; v < 2; v++)
      if (t[i][v + 1] != 0) qk_set_pp_deg(c, v, (uint32_t)t[i][v + 1]);
    qk_import_bz_i(z, t[i][0]);
    qk_dset_mon_pp_bz(m, z, c);
    qk_dappend_list_mon_pp_bz(p, m);
  }
  qk_dappend_list_smp_bz(G, p);
}

const long kBasis1[2][3] = {{1, 2, 0}, {-1, 0, 1}}; /* x^2 - y */
const long kBasis2[2][3] = {{1, 0, 2}, {-2, 0, 0}}; /* y^2 - 2 */
const long kOne[1][3] = {{1, 0, 0}};

void engine_basis(uint8_t arg) {
  qk_list_smp_bz *G = qk_get_default_grob();
  if (G == NULL) return;
  switch ((arg >> 4) % 4) {
    case 0:
      break;
    case 1:
      qk_reinit_list_smp_bz(G);
      break;
    case 2:
      qk_reinit_list_smp_bz(G);
      append_mp(G, kBasis1, 2);
      append_mp(G, kBasis2, 2);
      break;
    case 3:
      qk_reinit_list_smp_bz(G);
      append_mp(G, kOne, 1);
      break;
  }
}

/* ------------------------------------------------- the known command */

/* Whether the box I holds the root between lo and hi: 1 yes, 0 no, -1
 * neither can be told (the box ends between lo and hi). */
int holds(mpfi_srcptr x, mpfr_srcptr lo, mpfr_srcptr hi) {
  if (mpfr_lessequal_p(&x->left, lo) && mpfr_lessequal_p(hi, &x->right)) return 1;
  if (mpfr_less_p(&x->right, lo) || mpfr_greater_p(&x->left, hi)) return 0;
  return -1;
}

/* "UISOLE" on x^2-2 at 30 bits, in the state the library is in; a
 * reason when it does not answer right. */
const char *known_command() {
  set_qk_precisol(30);
  unset_qk_max_nb_roots();
  qk_sup_bz *S = qk_get_default_up();
  qk_list_sup_bz *C = qk_get_default_ineqs_u();
  if (S == NULL || C == NULL) return "no default polynomial";
  qk_reinit_list_mon_upp_bz(S);
  qk_reinit_list_sup_bz(C);
  const long terms[2][2] = {{1, 2}, {-2, 0}};
  for (const auto &t : terms) {
    mpz_ptr z = qk_export_new_gmp();
    qk_mon_upp_bz *m = qk_export_new_mon_upp_bz();
    if (z == NULL || m == NULL) return "no integer or monomial";
    qk_import_bz_i(z, t[0]);
    qk_dset_mon_upp_bz(m, z, (uint32_t)t[1]);
    qk_dappend_list_mon_upp_bz(S, m);
  }
  if (qk_export_list_mon_upp_bz_nb(S) != 2) return "the polynomial was not built";
  qk_run_algo("UISOLE");
  if (!text_ok()) return "the command did not end with \"OK\"";
  qk_list_vect_ibfr *B = qk_get_default_sols_eqs();
  if (B == NULL) return "no solution list";
  if (qk_export_list_vect_ibfr_nb(B) != 2) return "not two boxes";
  int found[2] = {0, 0};
  int k = 0;
  for (qk_list_node *n = qk_export_list_vect_ibfr_firstnode(B); n != NULL && k < 3;
       n = qk_export_list_vect_ibfr_nextnode(n), k++) {
    qk_vect_ibfr *v = qk_export_list_vect_ibfr_monnode(n);
    if (v == NULL || qk_export_dim_vect_ibfr(v) != 1) return "a box of another dimension";
    mpfi_ptr x = qk_export_elt_vect_ibfr(v, 0);
    if (x == NULL || mpfr_nan_p(&x->left) || mpfr_nan_p(&x->right) || mpfr_greater_p(&x->left, &x->right))
      return "a box without ends in order";
    const int a = holds(x, msqrt2_lo, msqrt2_hi), b = holds(x, sqrt2_lo, sqrt2_hi);
    if (a < 0 || b < 0 || a + b != 1) return "a box that does not hold exactly one root";
    found[b]++;
  }
  if (k != 2 || found[0] != 1 || found[1] != 1) return "the boxes do not hold both roots";
  return NULL;
}

/* The library brought back as the header says: qk_init_qk when it is not
 * initialised, qk_reset_all after a failure. */
void recover() {
  quiet++;
  if (text_is(kNotInitialised)) qk_init_qk();
  qk_reset_all();
  if (text_is(kNotInitialised)) {
    qk_init_qk();
    qk_reset_all();
  }
  set_qk_verbose(0);
  quiet--;
  forget_all();
}

char last_call[64] = "";

/* The known command answers right, at once when the text is a refusal
 * that leaves the kernel usable, else after the recovery the text
 * calls for. */
void check_library() {
  quiet++;
  char before[160];
  snprintf(before, sizeof before, "%s", qk_get_error());
  const char *why = known_command();
  if (why != NULL) {
    char now[160];
    snprintf(now, sizeof now, "%s", qk_get_error());
    if (!failure_text(before) && strcmp(before, kNotInitialised) != 0 && !failure_text(now) &&
        strcmp(now, kNotInitialised) != 0)
      fault("after %s (\"%s\") the known command fails: %s (\"%s\")", last_call, before, why, now);
    recover();
    why = known_command();
    if (why != NULL)
      fault("after %s (\"%s\") and the recovery the known command fails: %s (\"%s\")", last_call, before, why,
            qk_get_error());
  }
  quiet--;
}

/* ---------------------------------------------------- bounded inputs */

const uint64_t kMaxTerms = 40, kMaxPolys = 6;

bool sup_bounded(qk_sup_bz *S) {
  if (S == NULL) return true;
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_mon_upp_bz_firstnode(S); n != NULL; n = qk_export_list_mon_upp_bz_nextnode(n)) {
    if (++k > kMaxTerms) return false;
    qk_mon_upp_bz *m = qk_export_list_mon_upp_bz_monnode(n);
    if (m == NULL) continue;
    const uint32_t d = qk_export_mon_upp_bz_deg(m);
    mpz_ptr c = qk_export_mon_upp_bz_coeff(m);
    if ((d > 40 && d < 0x80000000u) || (c != NULL && mpz_sizeinbase(c, 2) > 512)) return false;
  }
  return true;
}

bool smp_bounded(qk_smp_bz *P, int32_t nv) {
  if (P == NULL) return true;
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_mon_pp_bz_firstnode(P); n != NULL; n = qk_export_list_mon_pp_bz_nextnode(n)) {
    if (++k > kMaxTerms) return false;
    qk_mon_pp_bz *m = qk_export_list_mon_pp_bz_monnode(n);
    if (m == NULL) continue;
    mpz_ptr c = qk_export_mon_pp_bz_coeff(m);
    if (c != NULL && mpz_sizeinbase(c, 2) > 128) return false;
    qk_pp_cell *p = qk_export_mon_pp_bz_pp(m);
    uint64_t total = 0;
    for (int32_t v = 0; p != NULL && v < nv; v++) total += qk_export_pp_deg(p, v);
    if (total > 6) return false;
  }
  return true;
}

bool list_sup_bounded(qk_list_sup_bz *L) {
  if (L == NULL) return true;
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_sup_bz_firstnode(L); n != NULL; n = qk_export_list_sup_bz_nextnode(n)) {
    if (++k > kMaxPolys || !sup_bounded(qk_export_list_sup_bz_monnode(n))) return false;
  }
  return true;
}

bool list_smp_bounded(qk_list_smp_bz *L, int32_t nv) {
  if (L == NULL) return true;
  uint64_t k = 0;
  for (qk_list_node *n = qk_export_list_smp_bz_firstnode(L); n != NULL; n = qk_export_list_smp_bz_nextnode(n)) {
    if (++k > kMaxPolys || !smp_bounded(qk_export_list_smp_bz_monnode(n), nv)) return false;
  }
  return true;
}

/* The commands run on inputs of a few small terms in a few variables:
 * what costs more is skipped, not run. */
bool inputs_bounded() {
  quiet++;
  const int32_t nv = qk_export_ppring_nb();
  const bool ok = nv <= 6 && sup_bounded(qk_get_default_up()) && list_sup_bounded(qk_get_default_ineqs_u()) &&
                  sup_bounded(qk_get_default_rur_ext()) && sup_bounded(qk_get_default_rur_den()) &&
                  list_sup_bounded(qk_get_default_rur_num_vars()) &&
                  list_sup_bounded(qk_get_default_rur_num_ineqs()) && list_smp_bounded(qk_get_default_grob(), nv) &&
                  list_smp_bounded(qk_get_default_rr(), nv) && list_smp_bounded(qk_get_default_ineqs_m(), nv) &&
                  list_smp_bounded(qk_get_default_restrict_m(), nv) &&
                  list_smp_bounded(qk_get_default_saturate_m(), nv) && smp_bounded(qk_get_default_tci_pol(), nv);
  quiet--;
  return ok;
}

/* ------------------------------------------------------------ objects */

/* The object arguments: 0xFF null, 0xF0..0xFE a default object of the
 * kind (or a host value), else one the kernel handed out. */
mpz_ptr dst_z() { return Z.pick(in.u8()); }
mpz_srcptr src_z() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return host_z[b % 8];
  return Z.pick(b);
}
mpfi_ptr dst_i() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return qk_get_todo_interv_u_mpfi();
  return I.pick(b);
}
mpfi_srcptr src_i() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return host_i[b % 8];
  return I.pick(b);
}
qk_vect_ibfr *pick_vi() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return b % 2 ? qk_get_default_tci_abs() : qk_get_default_tci_abs_r();
  return VI.pick(b);
}
qk_vect_bz *pick_vb() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return b % 2 ? qk_get_sep_vector() : qk_get_constraints_dens();
  return VB.pick(b);
}
qk_list_mon_pp_bz *pick_l_mon_pp_bz() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return qk_get_default_tci_pol();
  return L_mon_pp_bz.pick(b);
}
qk_list_smp_bz *pick_l_smp_bz() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) {
    switch (b % 5) {
      case 0: return qk_get_default_grob();
      case 1: return qk_get_default_rr();
      case 2: return qk_get_default_ineqs_m();
      case 3: return qk_get_default_restrict_m();
      default: return qk_get_default_saturate_m();
    }
  }
  return L_smp_bz.pick(b);
}
qk_list_mon_upp_bz *pick_l_mon_upp_bz() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) {
    switch (b % 3) {
      case 0: return qk_get_default_up();
      case 1: return qk_get_default_rur_ext();
      default: return qk_get_default_rur_den();
    }
  }
  return L_mon_upp_bz.pick(b);
}
qk_list_sup_bz *pick_l_sup_bz() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) {
    switch (b % 3) {
      case 0: return qk_get_default_ineqs_u();
      case 1: return qk_get_default_rur_num_vars();
      default: return qk_get_default_rur_num_ineqs();
    }
  }
  return L_sup_bz.pick(b);
}
qk_list_vect_ibfr *pick_l_vect_ibfr() {
  uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) {
    switch (b % 5) {
      case 0: return qk_get_default_sols_eqs();
      case 1: return qk_get_default_sols_eqs_u();
      case 2: return qk_get_default_sols_ineqs();
      case 3: return qk_get_default_tci_ords();
      default: return qk_get_default_tci_ords_r();
    }
  }
  return L_vect_ibfr.pick(b);
}

/* The host's checks of an interval the kernel took. */
struct Ends {
  /* a copy of an interval's ends, on the host's own memory */
  std::vector<mp_limb_t> limbs;
  mpfr_t left, right;
  bool nan_left = false, nan_right = false;
  void take(mpfi_srcptr x) {
    const mpfr_prec_t pl = mpfr_get_prec(&x->left), pr = mpfr_get_prec(&x->right);
    limbs.assign(mpfr_custom_get_size(pl) / sizeof(mp_limb_t) + mpfr_custom_get_size(pr) / sizeof(mp_limb_t) + 2, 0);
    mpfr_custom_init_set(left, MPFR_ZERO_KIND, 0, pl, limbs.data());
    mpfr_custom_init_set(right, MPFR_ZERO_KIND, 0, pr, limbs.data() + mpfr_custom_get_size(pl) / sizeof(mp_limb_t) + 1);
    mpfr_set(left, &x->left, MPFR_RNDN);
    mpfr_set(right, &x->right, MPFR_RNDN);
  }
  bool same(mpfi_srcptr x) const {
    auto eq = [](mpfr_srcptr a, mpfr_srcptr b) {
      return (mpfr_nan_p(a) && mpfr_nan_p(b)) || (mpfr_equal_p(a, b) && mpfr_signbit(a) == mpfr_signbit(b)) ||
             (mpfr_zero_p(a) && mpfr_zero_p(b));
    };
    return eq(left, &x->left) && eq(right, &x->right);
  }
};

/* An interval import: taken, the interval holds numbers in order;
 * refused, it is left as it was; failed, nothing of it is left to see. */
template <class F>
void interval_import(const char *call, mpfi_ptr dst, F import) {
  const bool was_ok = text_ok();
  Ends before;
  if (dst != NULL && was_ok) before.take(dst);
  const bool refused = import();
  /* a failure (a hook's stop in the call's bracket) released the heaps:
   * the interval went with them, or was cleared with the kernel's own */
  if (dst == NULL || !was_ok || failure_text(qk_get_error())) return;
  if (!refused && text_ok()) {
    if (mpfr_nan_p(&dst->left) || mpfr_nan_p(&dst->right) || mpfr_greater_p(&dst->left, &dst->right))
      fault("%s took an interval without ends in order", call);
  } else if (!before.same(dst)) {
    fault("%s was refused (\"%s\") and changed the interval", call, qk_get_error());
  }
}

/* ---------------------------------------------------------- the calls */

/* Hooks: a setter's byte 0 the default (null), else the host's hook with
 * the script of the next four bytes. */
template <class H>
H hook_arg(int which, H fz) {
  uint8_t b[5];
  for (uint8_t &x : b) x = in.u8();
  if (b[0] % 2 == 0) return NULL;
  scripts[which].set(b + 1);
  if (trace)
    fprintf(stderr, "     %s: does 0x%02x, at %u, every %u, choice %u\n", kHookNames[which], b[1], b[2], b[3], b[4]);
  return fz;
}

#define OPF(name) void op_##name()

OPF(set_push_gmp_alloc_fnct) { set_push_gmp_alloc_fnct(hook_arg(H_PUSH_GMP, fz_push_gmp)); }
OPF(set_pop_gmp_alloc_fnct) { set_pop_gmp_alloc_fnct(hook_arg(H_POP_GMP, fz_pop_gmp)); }
OPF(set_push_error_fnct) {
  void (*f)(void *) = hook_arg(H_PUSH_ERROR, fz_push_error);
  set_push_error_fnct(f);
  installed_push_error = f;
}
OPF(set_pop_error_fnct) {
  void (*f)(void) = hook_arg(H_POP_ERROR, fz_pop_error);
  set_pop_error_fnct(f);
  installed_pop_error = f;
}
OPF(default_push_gmp_alloc_fnct) {
  gmp_pushes++;
  if (in.u8() % 2)
    default_push_gmp_alloc_fnct(host_alloc, host_realloc, host_free);
  else
    default_push_gmp_alloc_fnct(NULL, NULL, NULL);
}
OPF(default_pop_gmp_alloc_fnct) { default_pop_gmp_alloc_fnct(); }
OPF(default_push_error_fnct) { default_push_error_fnct(in.u8() % 2 ? (void *)&marker : NULL); }
OPF(default_pop_error_fnct) { default_pop_error_fnct(); }
OPF(set_qk_output) {
  qk_outfile_fn f = hook_arg(H_OUTPUT, fz_output);
  /* null is the kernel's own output, which writes to standard error */
  set_qk_output(f);
}
OPF(set_qk_default_output) { set_qk_default_output(); }
OPF(set_qk_check_interrupt) { set_qk_check_interrupt(hook_arg(H_CHECK, fz_check)); }
OPF(set_qk_dont_use_signal) { set_qk_dont_use_signal(); }
OPF(set_qk_groebner) { set_qk_groebner(hook_arg(H_ENGINE, fz_engine)); }
OPF(qk_stable) { qk_stable(); }
OPF(qk_unstable) { qk_unstable(); }
OPF(qk3_enable) { qk3_enable(); }
OPF(qk3_disable) { qk3_disable(); }
OPF(qk_infos) { qk_infos(); }

OPF(qk_init_qk) {
  qk_init_qk();
  forget_all();
}
OPF(internal_init_qk) {
  internal_init_qk(in.u8() % 3);
  forget_all();
}
OPF(qk_reset_all) {
  qk_reset_all();
  forget_all();
}
OPF(qk_init_internal_vars) {
  qk_init_internal_vars();
}
OPF(qk_free_memory) {
  qk_free_memory();
  forget_all();
}
OPF(qk_set_gmp_alloc) {
  gmp_pushes++;
  qk_set_gmp_alloc();
}
OPF(qk_restore_gmp_alloc) { qk_restore_gmp_alloc(); }
OPF(qk_export_mark) {
  const int32_t r = qk_export_mark();
  refused_with_text(r == 0, "qk_export_mark");
  if (r) depth++;
}
/* Closing or collecting the host's scope ends what was taken in it; when
 * the kernel's objects were written in it, the host resets the kernel. */
template <class F>
void close_scope(const char *call, F close) {
  const bool ends_written = depth > 0 && written >= depth;
  if (ends_written) quiet++;
  const int32_t r = close();
  if (ends_written) quiet--;
  refused_with_text(r == 0, call);
  if (r && depth == 0) fault("%s closed a scope the host did not open", call);
  if (!r) return;
  each_pool([](auto &p) { p.end_from(depth); });
  if (ends_written)
    recover();
  else if (strcmp(call, "qk_export_unmark") == 0)
    depth--;
}
OPF(qk_export_unmark) { close_scope("qk_export_unmark", qk_export_unmark); }
OPF(qk_export_collect) { close_scope("qk_export_collect", qk_export_collect); }
OPF(qk_export_preserve_grob) {
  refused_with_text(qk_export_preserve_grob() == 0, "qk_export_preserve_grob");
}

OPF(set_qk_precisol) { set_qk_precisol(prec()); }
OPF(get_qk_precisol) { refused_with_text(get_qk_precisol() == 0, "get_qk_precisol"); }
OPF(set_qk_nbprimes) {
  const int32_t primes[] = {0, 1, 2, 3, 5, -1, INT32_MIN, 8};
  set_qk_nbprimes(from(primes));
}
OPF(set_qk_max_nb_roots) { set_qk_max_nb_roots(small_int()); }
OPF(unset_qk_max_nb_roots) { unset_qk_max_nb_roots(); }
OPF(get_qk_max_nb_roots) { (void)get_qk_max_nb_roots(); }
OPF(set_qk_verbose) {
  const int32_t levels[] = {0, 1, 2, 3, -1, 0, 0, 0};
  set_qk_verbose(from(levels));
}
OPF(set_qk_hybrid_limit) {
  const uint32_t limits[] = {0, 1, 2, 31, 53, 100, 8096, 1u << 16, 0xffffffffu, 64};
  set_qk_hybrid_limit(from(limits));
}
OPF(get_qk_hybrid_limit) { (void)get_qk_hybrid_limit(); }
OPF(set_qk_precision_level) { set_qk_precision_level(small_int()); }
OPF(get_qk_precision_level) { (void)get_qk_precision_level(); }
OPF(qk_set_sepvar) { qk_set_sepvar(small_int()); }
OPF(qk_set_sepvect) { qk_set_sepvect(small_int()); }
OPF(qk_get_sepvar) { (void)qk_get_sepvar(); }
OPF(qk_get_sepvect) { (void)qk_get_sepvect(); }
OPF(qk_set_dim_sep_vector) {
  const int32_t r = qk_set_dim_sep_vector(size_arg());
  refused_with_text(r == 0, "qk_set_dim_sep_vector");
}
OPF(qk_get_sep_vector) {
  qk_vect_bz *v = qk_get_sep_vector();
  refused_with_text(v == NULL, "qk_get_sep_vector");
  VB.add(v);
}
OPF(qk_get_sep_vector_elt) {
  mpz_ptr e = qk_get_sep_vector_elt(small_int());
  refused_with_text(e == NULL, "qk_get_sep_vector_elt");
  Z.add(e);
}
OPF(qk_set_dim_constraints_dens) {
  const int32_t r = qk_set_dim_constraints_dens(size_arg());
  refused_with_text(r == 0, "qk_set_dim_constraints_dens");
}
OPF(qk_get_constraints_dens) {
  qk_vect_bz *v = qk_get_constraints_dens();
  refused_with_text(v == NULL, "qk_get_constraints_dens");
  VB.add(v);
}
OPF(qk_get_constraints_dens_elt) {
  mpz_ptr e = qk_get_constraints_dens_elt(small_int());
  refused_with_text(e == NULL, "qk_get_constraints_dens_elt");
  Z.add(e);
}
OPF(set_tci_params) {
  const int32_t p = prec();
  const double x0 = dbl(), x1 = dbl(), y0 = dbl(), y1 = dbl();
  const int32_t pts[] = {-1, 0, 1, 2, 3, 4, 2, 3, INT32_MIN};
  const int32_t n = from(pts);
  set_tci_params(p, x0, x1, y0, y1, n, prec());
}

/* Getters of default objects: each a live object or a refusal. */
#define GETTER(name, pool)                         \
  OPF(name) {                                      \
    auto *x = name();                              \
    refused_with_text(x == NULL, #name);           \
    pool.add(x);                                   \
  }
GETTER(qk_get_default_up, L_mon_upp_bz)
GETTER(qk_get_default_ineqs_u, L_sup_bz)
GETTER(qk_get_default_grob, L_smp_bz)
GETTER(qk_get_default_rr, L_smp_bz)
GETTER(qk_get_default_ineqs_m, L_smp_bz)
GETTER(qk_get_default_restrict_m, L_smp_bz)
GETTER(qk_get_default_saturate_m, L_smp_bz)
GETTER(qk_get_default_rur_ext, L_mon_upp_bz)
GETTER(qk_get_default_rur_den, L_mon_upp_bz)
GETTER(qk_get_default_rur_num_vars, L_sup_bz)
GETTER(qk_get_default_rur_num_ineqs, L_sup_bz)
GETTER(qk_get_default_sols_eqs, L_vect_ibfr)
GETTER(qk_get_default_sols_eqs_u, L_vect_ibfr)
GETTER(qk_get_default_sols_ineqs, L_vect_ibfr)
GETTER(qk_get_default_tci_pol, L_mon_pp_bz)
GETTER(qk_get_default_tci_abs, VI)
GETTER(qk_get_default_tci_ords, L_vect_ibfr)
GETTER(qk_get_default_tci_abs_r, VI)
GETTER(qk_get_default_tci_ords_r, L_vect_ibfr)
GETTER(qk_get_todo_interv_u_mpfi, I)

OPF(qk_get_error) { touch(qk_get_error()); }
OPF(qk_get_time) { (void)qk_get_time(); }
OPF(qk_get_degrad) { (void)qk_get_degrad(); }
OPF(qk_get_dimquo) { (void)qk_get_dimquo(); }
OPF(qk_get_iszdim) { (void)qk_get_iszdim(); }
OPF(qk_get_shape_lemma) { (void)qk_get_shape_lemma(); }
OPF(qk_get_import_buff) {
  char *b = qk_get_import_buff();
  refused_with_text(b == NULL, "qk_get_import_buff");
  touch(b);
}

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}
double elapsed_ms(const timespec &from) {
  const timespec t = now();
  return (double)(t.tv_sec - from.tv_sec) * 1e3 + (double)(t.tv_nsec - from.tv_nsec) / 1e6;
}

/* A command's limit of CPU time: a command past it is a fault (a cost
 * that follows what it should not, as an interval's ends). A hang costs
 * none: libFuzzer's -timeout ends it. */
const double kCommandLimitMs = 10000;

/* Commands an input may run, so that one input stays within seconds;
 * "GTEST" plots on 2^10 lines whatever the input: once per input. */
const int kMaxRuns = 16;
int runs = 0;
bool plotted = false;

/* A command on the inputs as they stand, when they are small. */
void run(const char *name) {
  if (name != NULL && strcmp(name, "GTEST") == 0) {
    if (plotted) return;
    plotted = true;
  }
  if (runs >= kMaxRuns || !inputs_bounded()) return;
  runs++;
  const double started = fuzz_cpu_ms();
  qk_run_algo(name);
  /* on inputs this small every command ends within a fraction of it */
  const double ms = fuzz_cpu_ms() - started;
  if (ms > kCommandLimitMs)
    fault("%s took %.0f ms of CPU time, past the limit of %.0f ms", name, ms, kCommandLimitMs);
}
OPF(qk_run_algo) { run(kCommands[in.u8() % kNbCommands]); }
OPF(qk_run_algo_text) {
  const char *name = text();
  run(name);
}
OPF(qk_find_fnct) {
  const uint8_t b = in.u8();
  (void)qk_find_fnct(b % 2 ? kCommands[(b / 2) % kNbCommands] : NULL);
}
OPF(compute_groebner_drl_int) {
  if (runs >= kMaxRuns || !inputs_bounded()) return;
  runs++;
  refused_with_text(compute_groebner_drl_int() == 0, "compute_groebner_drl_int");
}
OPF(qk_interrupt) {
  const int32_t code = from(kStopCodes);
  qk_interrupt(code, in.u8() % 2 ? &marker : NULL);
  forget_all();
}

OPF(qk_export_new_gmp) {
  mpz_ptr z = qk_export_new_gmp();
  refused_with_text(z == NULL, "qk_export_new_gmp");
  Z.add(z);
}
OPF(qk_import_bz_gmp) {
  mpz_ptr z = dst_z();
  mpz_srcptr x = src_z();
  wrote();
  qk_import_bz_gmp(z, x);
}
OPF(qk_import_bz_i) {
  mpz_ptr z = dst_z();
  const uint8_t b = in.u8();
  const long v = b == 0xFE ? LONG_MIN : b == 0xFD ? LONG_MAX : (long)small_of(b);
  wrote();
  qk_import_bz_i(z, v);
}
OPF(qk_import_bz_str) {
  mpz_ptr z = dst_z();
  const char *s = text();
  wrote();
  refused_with_text(qk_import_bz_str(z, s) == 0, "qk_import_bz_str");
}
OPF(qk_export_bz_gmp) {
  mpz_ptr z = dst_z();
  mpz_ptr r = qk_export_bz_gmp(z);
  refused_with_text(z != NULL && r == NULL, "qk_export_bz_gmp");
  if (r != NULL) (void)mpz_sgn(r);
}
OPF(qk_export_bz_str) {
  mpz_srcptr z = src_z();
  char *s = qk_export_bz_str(z);
  refused_with_text(s == NULL, "qk_export_bz_str");
  touch(s);
}

OPF(qk_export_new_mpfi) {
  mpfi_ptr x = qk_export_new_mpfi();
  refused_with_text(x == NULL, "qk_export_new_mpfi");
  I.add(x);
}
OPF(qk_import_mpfi_d) {
  mpfi_ptr x = dst_i();
  const double d = dbl();
  wrote();
  interval_import("qk_import_mpfi_d", x, [&] {
    qk_import_mpfi_d(x, d);
    return !text_ok();
  });
}
OPF(qk_import_ibfr_mpfr) {
  mpfi_ptr x = dst_i();
  mpfi_srcptr y = src_i();
  wrote();
  interval_import("qk_import_ibfr_mpfr", x, [&] {
    qk_import_ibfr_mpfr(x, y);
    return !text_ok();
  });
}
OPF(qk_import_mpfi_r) {
  mpfi_ptr x = dst_i();
  mpz_srcptr n = src_z(), d = src_z();
  const int32_t p = prec();
  wrote();
  interval_import("qk_import_mpfi_r", x, [&] {
    const int32_t r = qk_import_mpfi_r(x, n, d, p);
    refused_with_text(r == 0, "qk_import_mpfi_r");
    return r == 0;
  });
}
OPF(qk_import_mpfi_r_r) {
  mpfi_ptr x = dst_i();
  mpz_srcptr a = src_z(), b = src_z(), c = src_z(), e = src_z();
  const int32_t p = prec();
  wrote();
  interval_import("qk_import_mpfi_r_r", x, [&] {
    const int32_t r = qk_import_mpfi_r_r(x, a, b, c, e, p);
    refused_with_text(r == 0, "qk_import_mpfi_r_r");
    return r == 0;
  });
}
OPF(qk_export_ibfr_mpfi) {
  mpfi_ptr x = dst_i();
  mpfi_ptr r = qk_export_ibfr_mpfi(x);
  refused_with_text(x != NULL && r == NULL, "qk_export_ibfr_mpfi");
}
OPF(qk_export_ibfr_mpfr) {
  mpfi_ptr x = dst_i();
  mpfi_ptr r = qk_export_ibfr_mpfr(x);
  refused_with_text(x != NULL && r == NULL, "qk_export_ibfr_mpfr");
}
OPF(qk_export_mpfi_left_mantissa) {
  mpz_ptr m = qk_export_mpfi_left_mantissa(src_i());
  refused_with_text(m == NULL, "qk_export_mpfi_left_mantissa");
  Z.add(m);
}
OPF(qk_export_mpfi_right_mantissa) {
  mpz_ptr m = qk_export_mpfi_right_mantissa(src_i());
  refused_with_text(m == NULL, "qk_export_mpfi_right_mantissa");
  Z.add(m);
}
OPF(qk_export_mpfi_left_exp) { (void)qk_export_mpfi_left_exp(src_i()); }
OPF(qk_export_mpfi_right_exp) { (void)qk_export_mpfi_right_exp(src_i()); }
OPF(qk_export_mpfi_str) {
  char *s = qk_export_mpfi_str(src_i());
  refused_with_text(s == NULL, "qk_export_mpfi_str");
  touch(s);
}
OPF(qk_rat_2_mpfi_str) {
  const char *n = text();
  const char *d = text();
  char *s = qk_rat_2_mpfi_str(n, d);
  refused_with_text(s == NULL, "qk_rat_2_mpfi_str");
  touch(s);
}

OPF(qk_import_todo_interv_u_mpfi) {
  mpfi_ptr x = dst_i();
  mpfi_srcptr y = src_i();
  wrote();
  interval_import("qk_import_todo_interv_u_mpfi", x, [&] {
    qk_import_todo_interv_u_mpfi(x, y);
    return !text_ok();
  });
}
OPF(qk_get_todo_interv_u_rn_bz) {
  qk_rn_bz *r = qk_get_todo_interv_u_rn_bz();
  refused_with_text(r == NULL, "qk_get_todo_interv_u_rn_bz");
}
OPF(qk_import_todo_interv_u_rn_bz) {
  mpz_srcptr a = src_z();
  const int32_t ea = exp_arg();
  mpz_srcptr b = src_z();
  const int32_t eb = exp_arg();
  qk_import_todo_interv_u_rn_bz(a, ea, b, eb);
}
OPF(qk_import_todo_interv_u_doubles) {
  const double x = dbl(), y = dbl();
  qk_import_todo_interv_u_doubles(x, y);
}
/* ends beside the fixtures' roots, or anywhere with full mantissas */
OPF(qk_import_todo_interv_u_doubles_beside) {
  const double x = beside_dbl(), y = beside_dbl();
  qk_import_todo_interv_u_doubles(x, y);
}

OPF(qk_get_default_ppring_ref) { refused_with_text(qk_get_default_ppring_ref() == NULL, "qk_get_default_ppring_ref"); }
OPF(qk_init_ppring_nb) {
  const int32_t ns[] = {0, 1, 2, 3, 4, 5, -1, INT32_MAX, 64, 2, 2, 3};
  const int32_t n = from(ns);
  const char *order = text();
  refused_with_text(qk_init_ppring_nb(n, order) == 0, "qk_init_ppring_nb");
}
OPF(qk_import_ppring_var) {
  const int32_t i = small_int();
  const char *name = text();
  refused_with_text(qk_import_ppring_var(i, name) == 0, "qk_import_ppring_var");
}
OPF(qk_export_ppring_nb) { (void)qk_export_ppring_nb(); }
OPF(qk_export_ppring_var) {
  char *s = qk_export_ppring_var(small_int());
  refused_with_text(s == NULL, "qk_export_ppring_var");
  touch(s);
}
OPF(qk_export_ppring_vars) {
  char **v = qk_export_ppring_vars();
  const int32_t n = qk_export_ppring_nb();
  for (int32_t i = 0; v != NULL && i < n && i < 8; i++) touch(v[i]);
}
OPF(qk_get_default_uppring_ref) {
  refused_with_text(qk_get_default_uppring_ref() == NULL, "qk_get_default_uppring_ref");
}
OPF(qk_import_uppring) {
  const char *name = text();
  qk_import_uppring(name);
}
OPF(qk_export_uppring_var) {
  char *s = qk_export_uppring_var();
  refused_with_text(s == NULL, "qk_export_uppring_var");
  touch(s);
}

OPF(qk_export_new_pp) {
  qk_pp_cell *c = qk_export_new_pp();
  refused_with_text(c == NULL, "qk_export_new_pp");
  P.add(c);
}
OPF(qk_set_pp_deg) {
  qk_pp_cell *c = P.pick(in.u8());
  const int32_t v = small_int();
  const uint32_t e = pdeg();
  wrote();
  refused_with_text(qk_set_pp_deg(c, v, e) == 0, "qk_set_pp_deg");
}
OPF(qk_export_pp_deg) {
  qk_pp_cell *c = P.pick(in.u8());
  (void)qk_export_pp_deg(c, small_int());
}
OPF(qk_export_new_mon_pp_bz) {
  qk_mon_pp_bz *m = qk_export_new_mon_pp_bz();
  refused_with_text(m == NULL, "qk_export_new_mon_pp_bz");
  MP.add(m);
}
OPF(qk_dset_mon_pp_bz) {
  qk_mon_pp_bz *m = MP.pick(in.u8());
  /* the coefficient's storage is shared: the kernel's integers only */
  mpz_srcptr c = Z.pick(in.u8());
  qk_pp_cell *p = P.pick(in.u8());
  wrote();
  qk_dset_mon_pp_bz(m, c, p);
}
OPF(qk_export_mon_pp_bz_coeff) {
  qk_mon_pp_bz *m = MP.pick(in.u8());
  mpz_ptr c = qk_export_mon_pp_bz_coeff(m);
  refused_with_text(m != NULL && c == NULL, "qk_export_mon_pp_bz_coeff");
  Z.add(c);
}
OPF(qk_export_mon_pp_bz_pp) {
  qk_mon_pp_bz *m = MP.pick(in.u8());
  qk_pp_cell *c = qk_export_mon_pp_bz_pp(m);
  refused_with_text(m != NULL && c == NULL, "qk_export_mon_pp_bz_pp");
  P.add(c);
}
OPF(qk_export_new_mon_upp_bz) {
  qk_mon_upp_bz *m = qk_export_new_mon_upp_bz();
  refused_with_text(m == NULL, "qk_export_new_mon_upp_bz");
  MU.add(m);
}
OPF(qk_dset_mon_upp_bz) {
  qk_mon_upp_bz *m = MU.pick(in.u8());
  mpz_srcptr c = Z.pick(in.u8());
  const uint32_t e = udeg();
  wrote();
  qk_dset_mon_upp_bz(m, c, e);
}
OPF(qk_export_mon_upp_bz_coeff) {
  qk_mon_upp_bz *m = MU.pick(in.u8());
  mpz_ptr c = qk_export_mon_upp_bz_coeff(m);
  refused_with_text(m != NULL && c == NULL, "qk_export_mon_upp_bz_coeff");
  Z.add(c);
}
OPF(qk_export_mon_upp_bz_deg) { (void)qk_export_mon_upp_bz_deg(MU.pick(in.u8())); }

OPF(qk_export_new_vect_ibfr) {
  const int32_t n = size_arg();
  qk_vect_ibfr *v = qk_export_new_vect_ibfr(n);
  refused_with_text(v == NULL, "qk_export_new_vect_ibfr");
  VI.add(v);
}
OPF(qk_export_dim_vect_ibfr) { (void)qk_export_dim_vect_ibfr(pick_vi()); }
OPF(qk_export_elt_vect_ibfr) {
  qk_vect_ibfr *v = pick_vi();
  mpfi_ptr x = qk_export_elt_vect_ibfr(v, small_int());
  refused_with_text(x == NULL, "qk_export_elt_vect_ibfr");
  I.add(x);
}
OPF(qk_import_elt_vect_ibfr) {
  qk_vect_ibfr *v = pick_vi();
  mpfi_srcptr x = src_i();
  const int32_t i = small_int();
  wrote();
  refused_with_text(qk_import_elt_vect_ibfr(v, x, i) == 0, "qk_import_elt_vect_ibfr");
}
OPF(qk_export_new_vect_bz) {
  const int32_t n = size_arg();
  qk_vect_bz *v = qk_export_new_vect_bz(n);
  refused_with_text(v == NULL, "qk_export_new_vect_bz");
  VB.add(v);
}
OPF(qk_export_dim_vect_bz) { (void)qk_export_dim_vect_bz(pick_vb()); }
OPF(qk_export_elt_vect_bz) {
  qk_vect_bz *v = pick_vb();
  mpz_ptr x = qk_export_elt_vect_bz(v, small_int());
  refused_with_text(x == NULL, "qk_export_elt_vect_bz");
  Z.add(x);
}
OPF(qk_import_elt_vect_bz) {
  qk_vect_bz *v = pick_vb();
  mpz_srcptr x = src_z();
  const int32_t i = small_int();
  wrote();
  refused_with_text(qk_import_elt_vect_bz(v, x, i) == 0, "qk_import_elt_vect_bz");
}

/* The seven calls of a list kind; elem picks an element to append,
 * elems is where the monnode's elements go. */
#define LIST_OPS(W, L, N, elem, elems)                                                  \
  OPF(qk_export_new_list_##W) {                                                         \
    auto *l = qk_export_new_list_##W();                                                 \
    refused_with_text(l == NULL, "qk_export_new_list_" #W);                             \
    L.add(l);                                                                           \
  }                                                                                     \
  OPF(qk_reinit_list_##W) {                                                             \
    auto *l = pick_l_##W();                                                             \
    wrote();                                                                            \
    qk_reinit_list_##W(l);                                                              \
  }                                                                                     \
  OPF(qk_dappend_list_##W) {                                                            \
    auto *l = pick_l_##W();                                                             \
    auto *e = elem;                                                                     \
    wrote();                                                                            \
    qk_dappend_list_##W(l, e);                                                          \
  }                                                                                     \
  OPF(qk_export_list_##W##_nb) { (void)qk_export_list_##W##_nb(pick_l_##W()); }        \
  OPF(qk_export_list_##W##_firstnode) { N.add(qk_export_list_##W##_firstnode(pick_l_##W())); } \
  OPF(qk_export_list_##W##_nextnode) {                                                  \
    qk_list_node *n = N.pick(in.u8());                                                  \
    N.add(qk_export_list_##W##_nextnode(n));                                            \
  }                                                                                     \
  OPF(qk_export_list_##W##_monnode) {                                                   \
    qk_list_node *n = N.pick(in.u8());                                                  \
    auto *e = qk_export_list_##W##_monnode(n);                                          \
    refused_with_text(n != NULL && e == NULL, "qk_export_list_" #W "_monnode");         \
    elems.add(e);                                                                       \
  }
LIST_OPS(mon_pp_bz, L_mon_pp_bz, N_mon_pp_bz, MP.pick(in.u8()), MP)
LIST_OPS(smp_bz, L_smp_bz, N_smp_bz, pick_l_mon_pp_bz(), L_mon_pp_bz)
LIST_OPS(mon_upp_bz, L_mon_upp_bz, N_mon_upp_bz, MU.pick(in.u8()), MU)
LIST_OPS(sup_bz, L_sup_bz, N_sup_bz, pick_l_mon_upp_bz(), L_mon_upp_bz)
LIST_OPS(vect_ibfr, L_vect_ibfr, N_vect_ibfr, pick_vi(), VI)

OPF(qk_num_solve_u) {
  double a[16];
  const uint8_t b = in.u8();
  /* n never above the host's array */
  const int32_t n = b >= 0xF0 ? (b % 2 ? -1 : INT32_MIN) : (int32_t)(b % 17);
  for (int i = 0; i < 16; i++) a[i] = i < n ? dbl() : 0.0;
  double roots[16];
  int32_t count = 0;
  qk_num_solve_u(a, n, roots, &count);
  refused_with_text(count == -1, "qk_num_solve_u");
  if (count > 15) fault("qk_num_solve_u: %d roots of a polynomial of degree below 16", (int)count);
}

OPF(up_from_qk3) {
  const int32_t ds[] = {-2, -1, 0, 1, 2, 3, 4, 5, 8, INT32_MAX, INT32_MIN, 6};
  const int32_t d = from(ds);
  mpz_ptr a = up_from_qk3(d);
  refused_with_text(a == NULL, "up_from_qk3");
  if (a != NULL) A.add(a, d + 1);
}
/* An array argument: one up_from_qk3 made, or another address. */
mpz_ptr pick_array() {
  const uint8_t b = in.u8();
  if (b != 0xFF && b >= 0xF0) return b % 2 ? (mpz_ptr)host_z[b % 8] : Z.pick(b);
  return A.pick(b);
}
OPF(set_coeff_up_in_qk3) {
  mpz_ptr a = pick_array();
  const int32_t i = small_int();
  mpz_srcptr z = src_z();
  wrote();
  set_coeff_up_in_qk3(a, i, z);
}
OPF(get_coeff_up_from_qk3) {
  mpz_ptr a = pick_array();
  mpz_ptr e = get_coeff_up_from_qk3(a, small_int());
  refused_with_text(e == NULL, "get_coeff_up_from_qk3");
  Z.add(e);
}
OPF(internal_qk3_up_d_sfp) {
  mpz_ptr a = pick_array();
  const int32_t d = small_int();
  wrote();
  (void)internal_qk3_up_d_sfp(a, d);
}

/* --------------------------------------------------- the host's own */

/* Inputs of each kind of command through the imports, a coefficient
 * moved by the next byte. */
void fixture_up(qk_sup_bz *S, const long *c, int n, long shift, int at) {
  for (int i = 0; i < n; i++) {
    if (c[i] == 0 && i != at) continue;
    mpz_ptr z = qk_export_new_gmp();
    qk_mon_upp_bz *m = qk_export_new_mon_upp_bz();
    if (z == NULL || m == NULL) return;
    qk_import_bz_i(z, c[i] + (i == at ? shift : 0));
    qk_dset_mon_upp_bz(m, z, (uint32_t)i);
    qk_dappend_list_mon_upp_bz(S, m);
  }
}

void fixture_ring(int n, const char *order, const char *const *names) {
  qk_init_ppring_nb(n, order);
  for (int i = 0; i < n; i++) qk_import_ppring_var(i, names[i]);
}

OPF(fixture) {
  const uint8_t k = in.u8();
  const long shift = (long)(int8_t)in.u8() / 16;
  const int at = in.u8() % 4;
  static const char *const xy[] = {"x", "y"}, *const XT[] = {"X", "T"};
  switch (k % 8) {
    case 0: { /* x^2 - 2, the constraint x */
      const long p[] = {-2, 0, 1}, c[] = {0, 1};
      fixture_up(qk_get_default_up(), p, 3, shift, at);
      qk_list_mon_upp_bz *C = qk_export_new_list_mon_upp_bz();
      fixture_up(C, c, 2, 0, -1);
      qk_dappend_list_sup_bz(qk_get_default_ineqs_u(), C);
      break;
    }
    case 1: { /* (x-1)(x-2)(x-3) */
      const long p[] = {-6, 11, -6, 1};
      fixture_up(qk_get_default_up(), p, 4, shift, at);
      break;
    }
    case 2: { /* the RUR x^3-3x+1, 3x^2-3, [x^2, x+1], [x-1] */
      const long f[] = {1, -3, 0, 1}, d[] = {-3, 0, 3}, n1[] = {0, 0, 1}, n2[] = {1, 1}, c[] = {-1, 1};
      fixture_up(qk_get_default_rur_ext(), f, 4, shift, at);
      fixture_up(qk_get_default_rur_den(), d, 3, 0, -1);
      const long *nums[] = {n1, n2};
      const int lens[] = {3, 2};
      for (int i = 0; i < 2; i++) {
        qk_list_mon_upp_bz *N = qk_export_new_list_mon_upp_bz();
        fixture_up(N, nums[i], lens[i], 0, -1);
        qk_dappend_list_sup_bz(qk_get_default_rur_num_vars(), N);
      }
      qk_list_mon_upp_bz *C = qk_export_new_list_mon_upp_bz();
      fixture_up(C, c, 2, 0, -1);
      qk_dappend_list_sup_bz(qk_get_default_rur_num_ineqs(), C);
      break;
    }
    case 3: { /* the RR [X - T^2, T^2 - 2], LEX */
      fixture_ring(2, "LEX", XT);
      const long r1[2][3] = {{1, 1, 0}, {-1, 0, 2}}, r2[2][3] = {{1, 0, 2}, {-2 + shift, 0, 0}};
      append_mp(qk_get_default_rr(), r1, 2);
      append_mp(qk_get_default_rr(), r2, 2);
      break;
    }
    case 4: { /* the basis x^2 - y, y^2 - 2, constraints x + y, xy - 1 */
      fixture_ring(2, "DRL", xy);
      append_mp(qk_get_default_grob(), kBasis1, 2);
      append_mp(qk_get_default_grob(), kBasis2, 2);
      const long c1[2][3] = {{1, 1, 0}, {1, 0, 1}}, c2[2][3] = {{1, 1, 1}, {-1 + shift, 0, 0}};
      append_mp(qk_get_default_ineqs_m(), c1, 2);
      if (at % 2) append_mp(qk_get_default_ineqs_m(), c2, 2);
      break;
    }
    case 5: { /* the circle x^2 + y^2 - 4 and the line y - 1 */
      fixture_ring(2, "DRL", xy);
      const long c[3][3] = {{1, 2, 0}, {1, 0, 2}, {-4 + shift, 0, 0}}, l[2][3] = {{1, 0, 1}, {-1, 0, 0}};
      append_mp(qk_get_default_grob(), c, 3);
      append_mp(qk_get_default_grob(), l, 2);
      if (at % 2) append_mp(qk_get_default_ineqs_m(), l, 2);
      break;
    }
    case 6: { /* a curve to trace, its window and points */
      fixture_ring(2, "DRL", xy);
      qk_list_smp_bz *T = qk_export_new_list_smp_bz();
      const long c[3][3] = {{1, 2, 0}, {1, 0, 2}, {-4 + shift, 0, 0}};
      if (T != NULL) {
        append_mp(T, c, 3);
        qk_list_node *n = qk_export_list_smp_bz_firstnode(T);
        qk_smp_bz *p = n == NULL ? NULL : qk_export_list_smp_bz_monnode(n);
        qk_smp_bz *tci = qk_get_default_tci_pol();
        for (qk_list_node *t = p == NULL ? NULL : qk_export_list_mon_pp_bz_firstnode(p); t != NULL;
             t = qk_export_list_mon_pp_bz_nextnode(t))
          qk_dappend_list_mon_pp_bz(tci, qk_export_list_mon_pp_bz_monnode(t));
      }
      set_tci_params(20, -3, 3, -3, 3, 2 + at % 3, 40);
      break;
    }
    case 7: { /* the search interval [-3, 3] */
      mpz_ptr a = qk_export_new_gmp(), b = qk_export_new_gmp();
      if (a == NULL || b == NULL) break;
      qk_import_bz_i(a, -3 + shift);
      qk_import_bz_i(b, 3);
      qk_import_todo_interv_u_rn_bz(a, 0, b, 0);
      break;
    }
  }
}

/* The known command with the host's hooks in force: right with "OK", or
 * ended by a text that a stop the hooks ask for explains (or the host's
 * scopes, which can leave a command none). Judged only from a state in
 * which the library serves commands. */
OPF(check) {
  char before[160];
  snprintf(before, sizeof before, "%s", qk_get_error());
  const bool usable = !failure_text(before) && strcmp(before, kNotInitialised) != 0;
  bool stops = false;
  for (const Script &h : scripts) stops = stops || (h.does & (DO_STOP | DO_THREAD)) != 0;
  const char *why = known_command();
  if (why == NULL || !usable) return;
  const char *e = qk_get_error();
  if (text_ok()) fault("the known command answered wrong with \"OK\": %s", why);
  if (failure_text(e) && !stops && strcmp(e, "Too many scopes: the limit of open scopes was met") != 0)
    fault("the known command ended with \"%s\", which no stop of the hooks explains (%s)", e, why);
}

/* A call from another thread, waited for. */
OPF(thread_call) {
  const uint8_t what = in.u8();
  call_from_thread(what, "the host");
}

/* ------------------------------------------------------------- table */

struct Op {
  int id;
  const char *name;
  void (*run)();
};

/* OP(id, f): the call of the header's function f; VARIANT(id, f, v) a
 * second way of calling f; HOST(id, name) the host's own steps. */
#define OP(id, f) {id, #f, op_##f}
#define VARIANT(id, f, v) {id, #f, op_##v}
#define HOST(id, name) {id, #name, op_##name}

const Op kOps[] = {
    OP(0, set_push_gmp_alloc_fnct),
    OP(1, set_pop_gmp_alloc_fnct),
    OP(2, set_push_error_fnct),
    OP(3, set_pop_error_fnct),
    OP(4, default_push_gmp_alloc_fnct),
    OP(5, default_pop_gmp_alloc_fnct),
    OP(6, default_push_error_fnct),
    OP(7, default_pop_error_fnct),
    OP(8, set_qk_output),
    OP(9, set_qk_default_output),
    OP(10, set_qk_check_interrupt),
    OP(11, set_qk_dont_use_signal),
    OP(12, set_qk_groebner),
    OP(13, qk_stable),
    OP(14, qk_unstable),
    OP(15, qk3_enable),
    OP(16, qk3_disable),
    OP(17, qk_infos),
    OP(18, qk_init_qk),
    OP(19, internal_init_qk),
    OP(20, qk_reset_all),
    OP(21, qk_init_internal_vars),
    OP(22, qk_free_memory),
    OP(23, qk_set_gmp_alloc),
    OP(24, qk_restore_gmp_alloc),
    OP(25, qk_export_mark),
    OP(26, qk_export_unmark),
    OP(27, qk_export_collect),
    OP(28, qk_export_preserve_grob),
    OP(29, set_qk_precisol),
    OP(30, get_qk_precisol),
    OP(31, set_qk_nbprimes),
    OP(32, set_qk_max_nb_roots),
    OP(33, unset_qk_max_nb_roots),
    OP(34, get_qk_max_nb_roots),
    OP(35, set_qk_verbose),
    OP(36, set_qk_hybrid_limit),
    OP(37, get_qk_hybrid_limit),
    OP(38, set_qk_precision_level),
    OP(39, get_qk_precision_level),
    OP(40, qk_set_sepvar),
    OP(41, qk_set_sepvect),
    OP(42, qk_get_sepvar),
    OP(43, qk_get_sepvect),
    OP(44, qk_set_dim_sep_vector),
    OP(45, qk_get_sep_vector),
    OP(46, qk_get_sep_vector_elt),
    OP(47, qk_set_dim_constraints_dens),
    OP(48, qk_get_constraints_dens),
    OP(49, qk_get_constraints_dens_elt),
    OP(50, set_tci_params),
    OP(51, qk_get_default_up),
    OP(52, qk_get_default_ineqs_u),
    OP(53, qk_get_default_grob),
    OP(54, qk_get_default_rr),
    OP(55, qk_get_default_ineqs_m),
    OP(56, qk_get_default_restrict_m),
    OP(57, qk_get_default_saturate_m),
    OP(58, qk_get_default_rur_ext),
    OP(59, qk_get_default_rur_den),
    OP(60, qk_get_default_rur_num_vars),
    OP(61, qk_get_default_rur_num_ineqs),
    OP(62, qk_get_default_sols_eqs),
    OP(63, qk_get_default_sols_eqs_u),
    OP(64, qk_get_default_sols_ineqs),
    OP(65, qk_get_default_tci_pol),
    OP(66, qk_get_default_tci_abs),
    OP(67, qk_get_default_tci_ords),
    OP(68, qk_get_default_tci_abs_r),
    OP(69, qk_get_default_tci_ords_r),
    OP(70, qk_get_error),
    OP(71, qk_get_time),
    OP(72, qk_get_degrad),
    OP(73, qk_get_dimquo),
    OP(74, qk_get_iszdim),
    OP(75, qk_get_shape_lemma),
    OP(76, qk_get_import_buff),
    OP(77, qk_run_algo),
    OP(78, qk_find_fnct),
    OP(79, compute_groebner_drl_int),
    OP(80, qk_interrupt),
    OP(81, qk_export_new_gmp),
    OP(82, qk_import_bz_gmp),
    OP(83, qk_import_bz_i),
    OP(84, qk_import_bz_str),
    OP(85, qk_export_bz_gmp),
    OP(86, qk_export_bz_str),
    OP(87, qk_export_new_mpfi),
    OP(88, qk_import_mpfi_d),
    OP(89, qk_import_ibfr_mpfr),
    OP(90, qk_import_mpfi_r),
    OP(91, qk_import_mpfi_r_r),
    OP(92, qk_export_ibfr_mpfi),
    OP(93, qk_export_ibfr_mpfr),
    OP(94, qk_export_mpfi_left_mantissa),
    OP(95, qk_export_mpfi_right_mantissa),
    OP(96, qk_export_mpfi_left_exp),
    OP(97, qk_export_mpfi_right_exp),
    OP(98, qk_export_mpfi_str),
    OP(99, qk_rat_2_mpfi_str),
    OP(100, qk_get_todo_interv_u_mpfi),
    OP(101, qk_import_todo_interv_u_mpfi),
    OP(102, qk_get_todo_interv_u_rn_bz),
    OP(103, qk_import_todo_interv_u_rn_bz),
    OP(104, qk_import_todo_interv_u_doubles),
    OP(105, qk_get_default_ppring_ref),
    OP(106, qk_init_ppring_nb),
    OP(107, qk_import_ppring_var),
    OP(108, qk_export_ppring_nb),
    OP(109, qk_export_ppring_var),
    OP(110, qk_export_ppring_vars),
    OP(111, qk_get_default_uppring_ref),
    OP(112, qk_import_uppring),
    OP(113, qk_export_uppring_var),
    OP(114, qk_export_new_pp),
    OP(115, qk_set_pp_deg),
    OP(116, qk_export_pp_deg),
    OP(117, qk_export_new_mon_pp_bz),
    OP(118, qk_dset_mon_pp_bz),
    OP(119, qk_export_mon_pp_bz_coeff),
    OP(120, qk_export_mon_pp_bz_pp),
    OP(121, qk_export_new_mon_upp_bz),
    OP(122, qk_dset_mon_upp_bz),
    OP(123, qk_export_mon_upp_bz_coeff),
    OP(124, qk_export_mon_upp_bz_deg),
    OP(125, qk_export_new_vect_ibfr),
    OP(126, qk_export_dim_vect_ibfr),
    OP(127, qk_export_elt_vect_ibfr),
    OP(128, qk_import_elt_vect_ibfr),
    OP(129, qk_export_new_vect_bz),
    OP(130, qk_export_dim_vect_bz),
    OP(131, qk_export_elt_vect_bz),
    OP(132, qk_import_elt_vect_bz),
    OP(133, qk_export_new_list_mon_pp_bz),
    OP(134, qk_reinit_list_mon_pp_bz),
    OP(135, qk_dappend_list_mon_pp_bz),
    OP(136, qk_export_list_mon_pp_bz_nb),
    OP(137, qk_export_list_mon_pp_bz_firstnode),
    OP(138, qk_export_list_mon_pp_bz_nextnode),
    OP(139, qk_export_list_mon_pp_bz_monnode),
    OP(140, qk_export_new_list_smp_bz),
    OP(141, qk_reinit_list_smp_bz),
    OP(142, qk_dappend_list_smp_bz),
    OP(143, qk_export_list_smp_bz_nb),
    OP(144, qk_export_list_smp_bz_firstnode),
    OP(145, qk_export_list_smp_bz_nextnode),
    OP(146, qk_export_list_smp_bz_monnode),
    OP(147, qk_export_new_list_mon_upp_bz),
    OP(148, qk_reinit_list_mon_upp_bz),
    OP(149, qk_dappend_list_mon_upp_bz),
    OP(150, qk_export_list_mon_upp_bz_nb),
    OP(151, qk_export_list_mon_upp_bz_firstnode),
    OP(152, qk_export_list_mon_upp_bz_nextnode),
    OP(153, qk_export_list_mon_upp_bz_monnode),
    OP(154, qk_export_new_list_sup_bz),
    OP(155, qk_reinit_list_sup_bz),
    OP(156, qk_dappend_list_sup_bz),
    OP(157, qk_export_list_sup_bz_nb),
    OP(158, qk_export_list_sup_bz_firstnode),
    OP(159, qk_export_list_sup_bz_nextnode),
    OP(160, qk_export_list_sup_bz_monnode),
    OP(161, qk_export_new_list_vect_ibfr),
    OP(162, qk_reinit_list_vect_ibfr),
    OP(163, qk_dappend_list_vect_ibfr),
    OP(164, qk_export_list_vect_ibfr_nb),
    OP(165, qk_export_list_vect_ibfr_firstnode),
    OP(166, qk_export_list_vect_ibfr_nextnode),
    OP(167, qk_export_list_vect_ibfr_monnode),
    OP(168, qk_num_solve_u),
    OP(169, up_from_qk3),
    OP(170, set_coeff_up_in_qk3),
    OP(171, get_coeff_up_from_qk3),
    OP(172, internal_qk3_up_d_sfp),
    VARIANT(173, qk_run_algo, qk_run_algo_text),
    HOST(174, fixture),
    HOST(175, check),
    HOST(176, thread_call),
    VARIANT(177, qk_import_todo_interv_u_doubles, qk_import_todo_interv_u_doubles_beside),
};
const int kNbOps = (int)(sizeof kOps / sizeof kOps[0]);
const Op *op_by_id[256];
int id_range = 0;

/* ------------------------------------------------------- an input's life */

uint32_t hybrid_limit_at_load = 0;

void hooks_to_defaults() {
  set_push_gmp_alloc_fnct(NULL);
  set_pop_gmp_alloc_fnct(NULL);
  set_push_error_fnct(NULL);
  set_pop_error_fnct(NULL);
  installed_push_error = NULL;
  installed_pop_error = NULL;
  for (Script &s : scripts) s.clear();
}

/* Every input starts from a reset kernel (initialised again when the
 * last input freed it), in the settings a reset leaves, with the host's
 * GMP functions in force. */
void begin_input() {
  quiet++;
  hooks_to_defaults();
  if (!host_gmp_in_force()) mp_set_memory_functions(host_alloc, host_realloc, host_free);
  qk_reset_all();
  if (text_is(kNotInitialised)) qk_init_qk();
  set_qk_output(fz_output);
  set_qk_check_interrupt(NULL);
  set_qk_groebner(NULL);
  qk3_disable();
  qk_stable();
  set_qk_precision_level(4);
  set_qk_hybrid_limit(hybrid_limit_at_load);
  set_tci_params(0, 0, 0, 0, 0, 0, 0);
  qk_reset_all();
  set_qk_verbose(0);
  if (!text_ok()) fault("the kernel did not start: \"%s\"", qk_get_error());
  quiet--;
  forget_all();
  gmp_pushes = 0;
  error_depth = 0;
  runs = 0;
  plotted = false;
  thread_calls = 0;
  texts.clear();
}

/* The pushes the host made are popped (a pop without its push is none),
 * the host's own GMP functions back in force. */
void end_input() {
  quiet++;
  hooks_to_defaults();
  for (int i = 0; i < gmp_pushes; i++) qk_restore_gmp_alloc();
  if (!host_gmp_in_force()) mp_set_memory_functions(host_alloc, host_realloc, host_free);
  quiet--;
}

const size_t kMaxCalls = 400;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  main_thread = pthread_self();
  trace = getenv("QK_HOST_FUZZ_TRACE") != NULL;
  mp_set_memory_functions(host_alloc, host_realloc, host_free);
  host_values_init();
  for (int i = 0; i < kNbOps; i++) {
    const Op &op = kOps[i];
    if (op.id < 0 || op.id > 255 || op_by_id[op.id] != NULL) fault("call id %d given twice", op.id);
    op_by_id[op.id] = &op;
    id_range = std::max(id_range, op.id + 1);
  }
  qk_init_qk();
  hybrid_limit_at_load = get_qk_hybrid_limit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  begin_input();
  in.p = data;
  in.n = size;
  in.i = 0;
  const bool check_each = in.u8() % 2 == 0;
  for (size_t k = 0; in.more() && k < kMaxCalls; k++) {
    const Op *op = op_by_id[in.u8() % id_range];
    if (op == NULL) continue;
    snprintf(last_call, sizeof last_call, "%s", op->name);
    if (trace) fprintf(stderr, "[%zu] %s\n", k, op->name);
    /* a failure may have jumped over the hooks' frames */
    hook_depth = 0;
    in_engine = false;
    /* the host's error hooks count the brackets: each push has its pop */
    const bool counted = installed_push_error == fz_push_error && installed_pop_error == fz_pop_error;
    const int errors = error_depth;
    const timespec started = now();
    op->run();
    if (counted && installed_push_error == fz_push_error && installed_pop_error == fz_pop_error &&
        error_depth != errors)
      fault("%s: the error hooks' pushes and pops do not pair", op->name);
    const char *e = qk_get_error();
    if (trace) fprintf(stderr, "     -> \"%s\" (%.0f ms)\n", e, elapsed_ms(started));
    /* a failure reset the heaps: what the host held is gone */
    if (failure_text(e)) forget_all();
    if (check_each && !text_ok()) check_library();
  }
  snprintf(last_call, sizeof last_call, "the end of the input");
  const timespec started = now();
  check_library();
  if (trace) fprintf(stderr, "[end] the known command (%.0f ms)\n", elapsed_ms(started));
  end_input();
  return 0;
}

/* Import and export of values for the host. */
#include "qk_import.h"

#include <ctype.h>
#include <gmp.h>
#include <math.h>
#include <mpfr.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <type_traits>

#include "../polynomials/mmgcd.h"
#include "../polynomials/sp_conv.h"
#include "qk_door.h"
#include "qk_host.h"

/* The doors below let an entry in when the kernel holds its objects
 * (after a failed run every default object lies in released memory until
 * qk_reset_all, and so may whatever the host made before it) and none of
 * the addresses it takes is null; its work then runs in the allocating
 * bracket under qk_protect. */
#define IMPORT_ADMIT(...) QK_DOOR(QK_DOOR_OBJECTS, __VA_ARGS__)

/* The work of an entry without a value. */
template <class F>
static void import_work(F work) {
  qk_door_protect(QK_BRACKET_ALLOC, work);
}

/* A new T on the default heap, made by init; null when the door is shut
 * or a failure ended the entry. */
template <class T, class Init>
static T *export_new(const char *door, Init init) {
  if (!qk_door_admit(door, QK_DOOR_OBJECTS)) return NULL;
  return qk_door_protect(QK_BRACKET_ALLOC, (T *)NULL, [&] {
    T *x = (T *)qk_alloc(sizeof(T), qk_default_heap);
    init(x);
    return x;
  });
}

/* Whether the n bytes at p are an object of the host's own: on none of
 * the kernel's heaps, and not the one number object of the kernel's
 * state that a getter hands out (the search interval's view). */
static bool host_object(const void *p, size_t n) {
  return p != (const void *)&qk_todo_interv_mpfi && !qk_heap_holds(qk_default_heap, p, n) &&
         !qk_heap_holds(qk_temp_heap, p, n);
}

/* work() writing into dst, n bytes: with the host's GMP functions in
 * force when dst is the host's, so that the limbs it grows there are the
 * host's, which its own clear frees. A failure's jump puts back the
 * kernel's functions (the recovery point's). */
template <class F>
static auto write_into(const void *dst, size_t n, F work) -> decltype(work()) {
  const bool host = host_object(dst, n);
  const qk_gmp_functions kernel = qk_gmp_now();
  if (host) qk_gmp_switch(qk_host_gmp());
  if constexpr (std::is_void<decltype(work())>::value) {
    work();
    if (host) qk_gmp_switch(kernel);
  } else {
    auto r = work();
    if (host) qk_gmp_switch(kernel);
    return r;
  }
}

/* Whether s is a decimal integer: an optional "-", then digits and
 * nothing else (no "+", no blank, which GMP's reader would skip). */
static bool decimal_text(const char *s) {
  const char *d = s[0] == '-' ? s + 1 : s;
  if (*d == '\0') return false;
  for (; *d != '\0'; d++)
    if (!isdigit((unsigned char)*d)) return false;
  return true;
}

/* z := the decimal text s, or 0 (the call refused) when s is not one:
 * the one reading of every import of a decimal text. */
static int read_integer(mpz_ptr z, const char *s) {
  if (decimal_text(s) && mpz_set_str(z, s, 10) == 0) return 1;
  mpz_set_ui(z, 0);
  return qk_door_refuse("Not a decimal integer : %s", s);
}

/* ---------------------------------------------------------------- numbers */

static bz_t *new_bz(void) {
  bz_t *z = (bz_t *)qk_alloc(sizeof(bz_t), qk_default_heap);
  mpz_init(z);
  return z;
}

bz_t *qk_export_new_gmp(void) {
  return export_new<bz_t>(__func__, [](bz_t *z) { mpz_init(z); });
}

void qk_import_bz_gmp(bz_t *z, const bz_t *x) {
  if (IMPORT_ADMIT(z, x)) import_work([&] { write_into(z, sizeof *z, [&] { mpz_set(z, x); }); });
}

void qk_import_bz_i(bz_t *z, long n) {
  if (IMPORT_ADMIT(z)) import_work([&] { write_into(z, sizeof *z, [&] { mpz_set_si(z, n); }); });
}

/* Whether a refused call may still write the number z the host passed:
 * a local of the calling thread's, which no object of the kernel's ever
 * is. Elsewhere z could be one that a failure, a reset or a free
 * released, or one the kernel's thread works on. */
static bool refused_may_write(const bz_t *z) { return z != NULL && qk_on_own_stack(z, sizeof *z); }

i32 qk_import_bz_str(bz_t *z, const char *s) {
  const int admitted = IMPORT_ADMIT(z);
  /* z need not have been initialised: it is 0 whatever ends the call
   * (GMP's init allocates nothing, whichever functions are in force) */
  if (admitted || refused_may_write(z)) mpz_init(z);
  if (!admitted) return 0;
  /* told before the work: a failure releases the kernel's objects */
  const bool host = host_object(z, sizeof *z);
  const i32 read = qk_door_protect(QK_BRACKET_ALLOC, 0, [&] {
    return write_into(z, sizeof *z, [&] {
      if (s == NULL) return qk_door_refuse("Null argument to qk_import_bz_str");
      return read_integer(z, s);
    });
  });
  /* a failure or a stop that ended the call after its work: the number
   * read goes (its limbs stay: nothing is allocated) */
  if (read == 0 && host && mpz_sgn(z) != 0) mpz_set_ui(z, 0);
  return read;
}

bz_t *qk_export_bz_gmp(bz_t *z) { return QK_DOOR(QK_DOOR_READ_OBJECTS, z) ? z : NULL; }

char *qk_export_bz_str(const bz_t *z) {
  if (!IMPORT_ADMIT(z)) return NULL;
  return qk_door_protect(QK_BRACKET_ALLOC, (char *)NULL, [&] {
    /* Digits, a sign and the terminator. */
    char *buf = qk_import_buff_reserve(mpz_sizeinbase(z, 10) + 2);
    mpz_get_str(buf, 10, z);
    return buf;
  });
}

/* -------------------------------------------------------------- intervals */

ibfr_t *qk_export_new_mpfi(void) {
  return export_new<ibfr_t>(__func__, [](ibfr_t *I) { mpfi_init(I); });
}

int qk_interval_fits(bool nan, bool from_pinf, bool to_minf, int order, bool search) {
  if (nan) return qk_door_refuse("Not a number : NaN");
  if (search && from_pinf) return qk_door_refuse("Search interval from +inf: it holds no real number");
  if (search && to_minf) return qk_door_refuse("Search interval to -inf: it holds no real number");
  if (order > 0) return qk_door_refuse("Empty interval : left end above right end");
  return 1;
}

int qk_interval_fits_mpfr(mpfr_srcptr l, mpfr_srcptr r, bool search) {
  const bool nan = mpfr_nan_p(l) || mpfr_nan_p(r);
  return qk_interval_fits(nan, mpfr_inf_p(l) && mpfr_sgn(l) > 0, mpfr_inf_p(r) && mpfr_sgn(r) < 0,
                          nan ? 0 : mpfr_cmp(l, r), search);
}

/* An infinite end is -inf on the left, +inf on the right: never above
 * the other end. */
int qk_search_interval_fits(const qk_search_end &l, const qk_search_end &r) {
  const int order = l.infinite || r.infinite ? -1 : bz_cmp_2exp(l.m, l.e, r.m, r.e);
  return qk_interval_fits(false, false, false, order, true);
}

/* An infinity is an end MPFI holds; a NaN is no value at all. */
void qk_import_mpfi_d(ibfr_t *I, double x) {
  if (!IMPORT_ADMIT(I) || !qk_interval_fits(isnan(x), false, false, 0, false)) return;
  import_work([&] { write_into(I, sizeof *I, [&] { mpfi_set_d(I, x); }); });
}

void qk_import_ibfr_mpfr(ibfr_t *I, const ibfr_t *J) {
  if (!IMPORT_ADMIT(I, J) || !qk_interval_fits_mpfr(&J->left, &J->right, false)) return;
  import_work([&] { write_into(I, sizeof *I, [&] { mpfi_set(I, J); }); });
}

/* A precision an imported interval can take: from MPFR's smallest up to
 * what the isolation commands work with, above which the quotient's
 * temporaries alone would outgrow the process. */
static int import_prec_fits(i32 p) {
  if (p < MPFR_PREC_MIN) return qk_door_refuse("Invalid precision : %d", (int)p);
  return qk_door_precision_fits(p);
}

/* A quotient of integers whose denominator is 0 is no number. */
static int denominators_fit(const bz_t *b, const bz_t *e) {
  return mpz_sgn(b) != 0 && mpz_sgn(e) != 0 ? 1 : qk_door_refuse("Division by zero");
}

i32 qk_import_mpfi_r(ibfr_t *I, const bz_t *n, const bz_t *d, i32 p) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, I, n, d) || !import_prec_fits(p) || !denominators_fit(d, d)) return 0;
  return qk_door_protect(QK_BRACKET_ALLOC, 0, [&] {
    mark_heap(qk_default_heap);
    ibfr_t N, D;
    mpfi_init2(&N, p);
    mpfi_init2(&D, p);
    mpfi_set_z(&N, n);
    mpfi_set_z(&D, d);
    write_into(I, sizeof *I, [&] {
      /* made anew: I need not have been initialised */
      mpfi_init2(I, p);
      mpfi_div(I, &N, &D);
    });
    ibfr_set_root(I);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    return 1;
  });
}

/* end := a/b rounded in direction rnd, a converted exactly. */
static void quotient_end(mpfr_ptr end, const bz_t *a, const bz_t *b, mpfr_rnd_t rnd) {
  mpfr_t t;
  size_t bits = mpz_sizeinbase(a, 2);
  mpfr_init2(t, (mpfr_prec_t)(bits < 2 ? 2 : bits));
  mpfr_set_z(t, a, MPFR_RNDN);
  mpfr_div_z(end, t, b, rnd);
  mpfr_clear(t);
}

/* The ends are made apart and checked as every imported interval is; I
 * is re-made only for ends that hold a number. */
i32 qk_import_mpfi_r_r(ibfr_t *I, const bz_t *a, const bz_t *b, const bz_t *c, const bz_t *e,
                       i32 p) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, I, a, b, c, e) || !qk_door_precision_fits(p) || !denominators_fit(b, e)) return 0;
  return qk_door_protect(QK_BRACKET_ALLOC, 0, [&] {
    const mpfr_prec_t prec = (mpfr_prec_t)(p < 32 ? 32 : p);
    mark_heap(qk_default_heap);
    ibfr_t T;
    mpfi_init2(&T, prec);
    quotient_end(&T.left, a, b, MPFR_RNDD);
    quotient_end(&T.right, c, e, MPFR_RNDU);
    const int fits = qk_interval_fits_mpfr(&T.left, &T.right, false);
    if (fits) {
      write_into(I, sizeof *I, [&] {
        mpfi_init2(I, prec);
        mpfi_set(I, &T);
      });
      ibfr_set_root(I);
    }
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    return fits;
  });
}

ibfr_t *qk_export_ibfr_mpfi(ibfr_t *I) { return QK_DOOR(QK_DOOR_READ_OBJECTS, I) ? I : NULL; }
ibfr_t *qk_export_ibfr_mpfr(ibfr_t *I) { return QK_DOOR(QK_DOOR_READ_OBJECTS, I) ? I : NULL; }

/* end = m*2^e exactly for a finite end; a zero, infinite or NaN end
 * gives m = 0 and e = 0. */
static i32 end_mantissa(mpz_ptr m, mpfr_srcptr end) {
  /* MPFR's conversion raises its range flag for these ends, so do we */
  if (!mpfr_number_p(end)) mpfr_set_erangeflag();
  if (!mpfr_number_p(end) || mpfr_zero_p(end)) {
    mpz_set_ui(m, 0);
    return 0;
  }
  return (i32)mpfr_get_z_2exp(m, end);
}

/* Whether end is a number m*2^e; otherwise 0 and the reason refused: an
 * infinite or NaN end has no mantissa. */
static int end_finite(mpfr_srcptr end) {
  if (mpfr_number_p(end)) return 1;
  return qk_door_refuse("Interval end not finite : %s", mpfr_nan_p(end) ? "NaN" : mpfr_sgn(end) > 0 ? "+inf" : "-inf");
}

static mpfr_srcptr left_end(const ibfr_t *I) { return &I->left; }
static mpfr_srcptr right_end(const ibfr_t *I) { return &I->right; }

/* The mantissa of the end that end(I) picks, as a new integer. */
static bz_t *export_mantissa(const char *door, const ibfr_t *I, mpfr_srcptr (*end)(const ibfr_t *)) {
  if (!qk_door_admit(door, QK_DOOR_OBJECTS, I) || !end_finite(end(I))) return NULL;
  return qk_door_protect(QK_BRACKET_ALLOC, (bz_t *)NULL, [&] {
    bz_t *m = new_bz();
    end_mantissa(m, end(I));
    return m;
  });
}

bz_t *qk_export_mpfi_left_mantissa(const ibfr_t *I) { return export_mantissa(__func__, I, left_end); }
bz_t *qk_export_mpfi_right_mantissa(const ibfr_t *I) { return export_mantissa(__func__, I, right_end); }

static i32 export_exp(const char *door, const ibfr_t *I, mpfr_srcptr (*pick)(const ibfr_t *)) {
  if (!qk_door_admit(door, QK_DOOR_READ_OBJECTS, I) || !end_finite(pick(I))) return 0;
  mpfr_srcptr end = pick(I);
  return qk_door_protect(QK_BRACKET_LIGHT, 0, [&] {
    return !mpfr_zero_p(end) ? (i32)(mpfr_get_exp(end) - mpfr_get_prec(end)) : 0;
  });
}

i32 qk_export_mpfi_left_exp(const ibfr_t *I) { return export_exp(__func__, I, left_end); }
i32 qk_export_mpfi_right_exp(const ibfr_t *I) { return export_exp(__func__, I, right_end); }

/* "[" m1 "*2^(" e1 ")," m2 "*2^(" e2 ")]" in the import buffer, sized
 * from the mantissas so that no end can overrun it. */
static char *interval_text(const ibfr_t *I) {
  mark_heap(qk_default_heap);
  mpz_t m1, m2;
  mpz_init(m1);
  mpz_init(m2);
  i32 e1 = end_mantissa(m1, &I->left);
  i32 e2 = end_mantissa(m2, &I->right);
  /* Per end: digits, sign, "*2^(", at most 11 characters of exponent,
   * ")"; then "[", ",", "]" and the terminator. */
  u64 size = mpz_sizeinbase(m1, 10) + mpz_sizeinbase(m2, 10) + 2 * (1 + 4 + 11 + 1) + 4;
  char *buf = qk_import_buff_reserve(size);
  char *w = buf;
  *w++ = '[';
  mpz_get_str(w, 10, m1);
  w += strlen(w);
  w += sprintf(w, "*2^(%d)", (int)e1);
  *w++ = ',';
  mpz_get_str(w, 10, m2);
  w += strlen(w);
  w += sprintf(w, "*2^(%d)", (int)e2);
  *w++ = ']';
  *w = '\0';
  collecte_heap(qk_default_heap);
  unmark_heap(qk_default_heap);
  return buf;
}

char *qk_export_mpfi_str(const ibfr_t *I) {
  if (!IMPORT_ADMIT(I) || !end_finite(&I->left) || !end_finite(&I->right)) return NULL;
  return qk_door_protect(QK_BRACKET_ALLOC, (char *)NULL, [&] { return interval_text(I); });
}

/* n/d as the text of an interval, null (refused) when either is no
 * decimal integer or d is 0. */
static char *quotient_text(const char *n, const char *d) {
  mpz_t zn, zd;
  mpz_init(zn);
  mpz_init(zd);
  if (!read_integer(zn, n) || !read_integer(zd, d)) return NULL;
  if (mpz_sgn(zd) == 0) {
    qk_door_refuse("Division by zero");
    return NULL;
  }
  ibfr_t N, D, Q;
  mpfi_init(&N);
  mpfi_init(&D);
  mpfi_init(&Q);
  mpfi_set_z(&N, zn);
  mpfi_set_z(&D, zd);
  mpfi_div(&Q, &N, &D);
  return interval_text(&Q);
}

char *qk_rat_2_mpfi_str(const char *n, const char *d) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, n, d)) return NULL;
  return qk_door_protect(QK_BRACKET_ALLOC, (char *)NULL, [&] {
    mark_heap(qk_default_heap);
    char *buf = quotient_text(n, d);
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
    return buf;
  });
}

/* ------------------------------------------------------- search interval */

/* An MPFI end as a search interval's end: m*2^e exactly, an infinity
 * as an infinite end. */
static qk_search_end mpfr_end(mpz_ptr m, mpfr_srcptr x) {
  if (mpfr_inf_p(x)) {
    mpz_set_si(m, mpfr_sgn(x));
    return qk_search_end{m, 0, true};
  }
  if (mpfr_zero_p(x)) {
    mpz_set_ui(m, 0);
    return qk_search_end{m, 0, false};
  }
  const i64 e = (i64)mpfr_get_z_2exp(m, x);
  return qk_search_end{m, e, false};
}

/* The search interval [S.left, S.right] (side 2 when an end is
 * infinite, as from doubles), also into D. */
void qk_import_todo_interv_u_mpfi(ibfr_t *D, const ibfr_t *S) {
  if (!IMPORT_ADMIT(D, S) || !qk_interval_fits_mpfr(&S->left, &S->right, true)) return;
  import_work([&] {
    mpz_t a, b;
    mpz_init(a);
    mpz_init(b);
    const qk_search_end l = mpfr_end(a, &S->left), r = mpfr_end(b, &S->right);
    if (D != &qk_todo_interv_mpfi) write_into(D, sizeof *D, [&] { mpfi_set(D, S); });
    qk_todo_interv_set(l, r, l.infinite || r.infinite ? 2 : 0);
  });
}

void qk_import_todo_interv_u_doubles(double x, double y) {
  if (!QK_DOOR(QK_DOOR_OBJECTS)) return;
  import_work([&] {
    /* a 64-bit MPFR number holds any double exactly */
    mpfr_t t, u;
    mpfr_init2(t, 64);
    mpfr_init2(u, 64);
    mpfr_set_d(t, x, MPFR_RNDN);
    mpfr_set_d(u, y, MPFR_RNDN);
    if (!qk_interval_fits_mpfr(t, u, true)) return;
    mpz_t a, b;
    mpz_init(a);
    mpz_init(b);
    const qk_search_end l = mpfr_end(a, t), r = mpfr_end(b, u);
    /* only a side-2 interval may have an infinite end; finite ones keep
     * the side 0 they always had */
    qk_todo_interv_set(l, r, l.infinite || r.infinite ? 2 : 0);
  });
}

/* ------------------------------------------------------------------ rings */

pp_ring *qk_get_default_ppring_ref(void) { return QK_DOOR(QK_DOOR_READ_OBJECTS) ? &default_pp_ring : NULL; }

/* The ring's name array and power products (n variables and a degree
 * slot) must fit a heap block. */
i32 qk_init_ppring_nb(i32 n, const char *order) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, order)) return 0;
  if (n < 0 || !qk_door_fits((i64)n + 1, sizeof(char *)))
    return qk_door_refuse("Invalid number of variables : %d", (int)n);
  i32 drl = strcmp(order, "DRL") == 0;
  if (!drl && strcmp(order, "LEX") != 0) return qk_door_refuse("Unknown order : %s", order);
  /* cells and polynomials made under the ring have its layout: its
   * variables, then the order's degree slots */
  const i32 order_now = default_pp_ring.order;
  const bool same = (u32)n == default_pp_ring.nvars && (drl ? PP_ORDER_DRL : PP_ORDER_LEX) == order_now;
  if (qk_ring_in_use && !same)
    return qk_door_refuse("Power products exist under the ring of %u variables (%s): call qk_reset_all before "
                          "another ring",
                          (unsigned)default_pp_ring.nvars, order_now == PP_ORDER_LEX ? "LEX" : "DRL");
  return qk_door_protect(QK_BRACKET_ALLOC, [&] {
    /* the same ring again keeps the names the host gave it */
    if (!same) pp_ring_init_set_novars((u32)n, drl);
    if (alg_verb > 0) QK_OUTFILE(QK_STDERR, drl ? "DRL order" : "Lex order");
  });
}

i32 qk_import_ppring_var(i32 i, const char *name) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, name)) return 0;
  if (i < 0 || (u32)i >= default_pp_ring.nvars)
    return qk_door_refuse("No variable %d in the ring", (int)i);
  return qk_door_protect(QK_BRACKET_ALLOC, [&] { pp_ring_set_var((u32)i, name); });
}

i32 qk_export_ppring_nb(void) { return QK_DOOR(QK_DOOR_READ_OBJECTS) ? (i32)default_pp_ring.nvars : 0; }
char *qk_export_ppring_var(i32 i) {
  if (!QK_DOOR(QK_DOOR_READ_OBJECTS)) return NULL;
  if (i < 0 || (u32)i >= default_pp_ring.nvars) {
    qk_door_refuse("No variable %d in the ring", (int)i);
    return NULL;
  }
  /* a ring of qk_init_ppring_nb has no names until they are imported */
  if (default_pp_ring.vars[i] == NULL) qk_door_refuse("Variable %d of the ring has no name yet", (int)i);
  return default_pp_ring.vars[i];
}
char **qk_export_ppring_vars(void) { return QK_DOOR(QK_DOOR_READ_OBJECTS) ? default_pp_ring.vars : NULL; }
upp_ring *qk_get_default_uppring_ref(void) { return QK_DOOR(QK_DOOR_READ_OBJECTS) ? &default_upp_ring : NULL; }

void qk_import_uppring(const char *name) {
  if (!IMPORT_ADMIT(name)) return;
  import_work([&] {
    u64 n = strlen(name) + 1;
    char *copy = (char *)qk_alloc(n, qk_default_heap);
    memcpy(copy, name, n);
    upp_ring_init_set(&copy);
  });
}

char *qk_export_uppring_var(void) { return QK_DOOR(QK_DOOR_READ_OBJECTS) ? default_upp_ring.names[0] : NULL; }

/* ------------------------------------------ power products and monomials */

pp *qk_export_new_pp(void) {
  pp *c = export_new<pp>(__func__, pp_init);
  if (c != NULL) qk_ring_in_use = 1;
  return c;
}

i32 qk_set_pp_deg(pp *p, i32 v, u32 e) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, p)) return 0;
  if (v < 0 || (u32)v >= default_pp_ring.nvars) return qk_door_refuse("No variable %d in the ring", (int)v);
  /* The exponent replaced, its block's degree slot raised by e. */
  const u32 old = (*p)[v];
  (*p)[v] = 0;
  if (!pp_mulvar_fits(p, (u32)v, e)) {
    (*p)[v] = old;
    return qk_door_refuse("Exponent %u of variable %d makes a degree above %u", (unsigned)e, (int)v, UINT32_MAX);
  }
  return qk_door_protect(QK_BRACKET_LIGHT, [&] { pp_mulvar(p, (u32)v, e); });
}

u32 qk_export_pp_deg(pp *p, i32 v) {
  if (!QK_DOOR(QK_DOOR_READ_OBJECTS, p)) return 0;
  if (v < 0 || (u32)v >= default_pp_ring.nvars) return (u32)qk_door_refuse("No variable %d in the ring", (int)v);
  return (*p)[v];
}

mon_pp_bz *qk_export_new_mon_pp_bz(void) {
  mon_pp_bz *m = export_new<mon_pp_bz>(__func__, mon_pp_bz_init);
  if (m != NULL) qk_ring_in_use = 1;
  return m;
}

void qk_dset_mon_pp_bz(mon_pp_bz *m, const bz_t *c, pp *p) {
  if (!IMPORT_ADMIT(m, c, p)) return;
  import_work([&] {
    mon_pp_bz_setcoef(m, c);
    m->deg = *p;
  });
}

bz_t *qk_export_mon_pp_bz_coeff(mon_pp_bz *m) { return QK_DOOR(QK_DOOR_READ_OBJECTS, m) ? &m->coef : NULL; }
pp *qk_export_mon_pp_bz_pp(mon_pp_bz *m) { return QK_DOOR(QK_DOOR_READ_OBJECTS, m) ? &m->deg : NULL; }

mon_upp_bz *qk_export_new_mon_upp_bz(void) { return export_new<mon_upp_bz>(__func__, mon_upp_bz_init); }

void qk_dset_mon_upp_bz(mon_upp_bz *m, const bz_t *c, u32 e) {
  if (!IMPORT_ADMIT(m, c)) return;
  import_work([&] {
    mon_upp_bz_setcoef(m, c);
    m->deg = e;
  });
}

bz_t *qk_export_mon_upp_bz_coeff(mon_upp_bz *m) { return QK_DOOR(QK_DOOR_READ_OBJECTS, m) ? &m->coef : NULL; }
u32 qk_export_mon_upp_bz_deg(mon_upp_bz *m) { return QK_DOOR(QK_DOOR_READ_OBJECTS, m) ? m->deg : 0; }

/* ---------------------------------------------------------------- vectors */

/* The separating vector and the constraints' denominators, which a
 * command's steps read as the host set them before the run. */
static int setting_vector(const vect_bz *v) { return v == &qk_sep_vector || v == &qk_ineqs_dens; }
static int setting_vector(const vect_ibfr *) { return 0; }

/* An entry takes what an imported interval may be. */
static int entry_fits(const ibfr_t *x) { return qk_interval_fits_mpfr(&x->left, &x->right, false); }
static int entry_fits(const bz_t *) { return 1; }

/* The four functions of a vector kind; set(entry, value) copies a value.
 * A negative dimension, or one whose entries no heap block holds, is
 * refused. */
#define QK_IMPORT_VECT_DEF(W, T, set)                                                        \
  vect_##W *qk_export_new_vect_##W(i32 n) {                                                  \
    if (!QK_DOOR(QK_DOOR_OBJECTS)) return NULL;                                              \
    if (!qk_door_fits(n, sizeof(T))) {                                                       \
      qk_door_refuse("Invalid dimension : %d", (int)n);                                      \
      return NULL;                                                                           \
    }                                                                                        \
    return export_new<vect_##W>(__func__, [n](vect_##W *v) { vect_##W##_init_d(v, (u32)n); }); \
  }                                                                                          \
  i32 qk_export_dim_vect_##W(const vect_##W *v) { return QK_DOOR(QK_DOOR_READ_OBJECTS, v) ? (i32)v->dim : 0; } \
  T *qk_export_elt_vect_##W(vect_##W *v, i32 i) {                                            \
    if (!QK_DOOR(QK_DOOR_READ_OBJECTS, v)) return NULL;                                      \
    if (i < 0 || (u32)i >= v->dim) {                                                         \
      qk_door_refuse("No entry %d in the vector", (int)i);                                   \
      return NULL;                                                                           \
    }                                                                                        \
    return &v->elts[i];                                                                      \
  }                                                                                          \
  i32 qk_import_elt_vect_##W(vect_##W *v, const T *x, i32 i) {                               \
    if (!QK_DOOR(QK_DOOR_OBJECTS, v, x)) return 0;                                           \
    if (qk_run_now().kind != QK_RUN_NONE && setting_vector(v))                               \
      return qk_door_refuse("%s refused while a command runs: it reads the vector", __func__); \
    if (i < 0 || (u32)i >= v->dim) return qk_door_refuse("No entry %d in the vector", (int)i); \
    if (!entry_fits(x)) return 0;                                                            \
    return qk_door_protect(QK_BRACKET_ALLOC, [&] { set(&v->elts[i], x); });                 \
  }
QK_IMPORT_VECT_DEF(ibfr, ibfr_t, mpfi_set)
QK_IMPORT_VECT_DEF(bz, bz_t, mpz_set)

/* ------------------------------------------------------------------ lists */

#define QK_IMPORT_LIST_DEF(W, E)                                                     \
  list_##W *qk_export_new_list_##W(void) { return export_new<list_##W>(__func__, list_##W##_init); } \
  void qk_reinit_list_##W(list_##W *L) {                                             \
    if (IMPORT_ADMIT(L)) import_work([&] { list_##W##_init(L); });                  \
  }                                                                                  \
  void qk_dappend_list_##W(list_##W *L, E *e) {                                      \
    if (IMPORT_ADMIT(L, e)) import_work([&] { list_##W##_append(L, e); });           \
  }                                                                                  \
  u64 qk_export_list_##W##_nb(const list_##W *L) { return QK_DOOR(QK_DOOR_READ_OBJECTS, L) ? L->count : 0; } \
  list_##W##_node *qk_export_list_##W##_firstnode(const list_##W *L) {               \
    return QK_DOOR(QK_DOOR_READ_OBJECTS, L) ? L->head : NULL;                             \
  }                                                                                  \
  list_##W##_node *qk_export_list_##W##_nextnode(const list_##W##_node *n) {         \
    return QK_DOOR(QK_DOOR_READ_OBJECTS, n) ? n->next : NULL;                             \
  }                                                                                  \
  E *qk_export_list_##W##_monnode(const list_##W##_node *n) {                        \
    return QK_DOOR(QK_DOOR_READ_OBJECTS, n) ? n->elt : NULL;                              \
  }
QK_IMPORT_LIST_KINDS(QK_IMPORT_LIST_DEF)

/* ------------------------------------------------- engine integer arrays */

/* What lies just before the first integer of an array up_from_qk3 made,
 * in the same heap block: its number of integers, and a tag tied to the
 * address the host holds, so that a door can tell such an array from
 * any other address and keep to its entries. */
typedef struct {
  i64 len;
  u64 tag;
} engine_array_head;

static u64 engine_array_tag(const bz_t *a) { return (u64)(uintptr_t)a ^ 0x9e3779b97f4a7c15u; }

/* The number of integers of a, or -1 (refused) when a is no live array
 * of up_from_qk3. The head is read only in memory the default heap has
 * handed out, so that an address of the host's own, or one from before a
 * reset, is never read at. */
static i64 engine_array_len(const bz_t *a) {
  const uintptr_t at = (uintptr_t)a;
  const engine_array_head *h = (const engine_array_head *)(at - sizeof(engine_array_head));
  if (at % alignof(engine_array_head) != 0 || at < sizeof(engine_array_head) ||
      !qk_heap_holds(qk_default_heap, h, sizeof *h) || h->tag != engine_array_tag(a)) {
    qk_door_refuse("Not an array made by up_from_qk3");
    return -1;
  }
  return h->len;
}

/* Entry i of a, or null (refused) when a has none. */
static bz_t *engine_array_entry(bz_t *a, i32 i) {
  const i64 len = engine_array_len(a);
  if (len < 0) return NULL;
  if (i < 0 || i >= len) {
    qk_door_refuse("No entry %d in the array", (int)i);
    return NULL;
  }
  return &a[i];
}

bz_t *up_from_qk3(i32 d) {
  if (!QK_DOOR(QK_DOOR_OBJECTS)) return NULL;
  /* degree -1, the zero polynomial, has no entries */
  const i64 n = (i64)d + 1;
  if (n < 0 || !qk_door_fits(1, (u64)n * sizeof(bz_t) + sizeof(engine_array_head))) {
    qk_door_refuse("Invalid degree : %d", (int)d);
    return NULL;
  }
  return qk_door_protect(QK_BRACKET_GMP, (bz_t *)NULL, [&] {
    engine_array_head *h =
        (engine_array_head *)qk_alloc(sizeof(engine_array_head) + (u64)n * sizeof(bz_t), qk_default_heap);
    bz_t *a = (bz_t *)(h + 1);
    h->len = n;
    h->tag = engine_array_tag(a);
    for (i64 i = 0; i < n; i++) mpz_init(&a[i]);
    return a;
  });
}

void set_coeff_up_in_qk3(bz_t *a, i32 i, const bz_t *z) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, a, z)) return;
  bz_t *e = engine_array_entry(a, i);
  if (e != NULL) qk_door_protect(QK_BRACKET_GMP, [&] { mpz_set(e, z); });
}

bz_t *get_coeff_up_from_qk3(bz_t *a, i32 i) { return QK_DOOR(QK_DOOR_READ_OBJECTS, a) ? engine_array_entry(a, i) : NULL; }

i32 internal_qk3_up_d_sfp(bz_t *a, i32 d) {
  if (!QK_DOOR(QK_DOOR_OBJECTS, a)) return -1;
  const i64 len = engine_array_len(a);
  if (len < 0) return -1;
  if (d < -1 || d >= len) {
    qk_door_refuse("Invalid degree : %d", (int)d);
    return -1;
  }
  return qk_door_protect(QK_BRACKET_GMP, -1, [&] {
    i32 deg = d;
    while (deg >= 0 && mpz_sgn(&a[deg]) == 0) deg--;
    if (deg > 0) {
      mark_heap(qk_default_heap);
      dup_bz P;
      dup_bz_init_d(&P, (u32)deg + 1);
      for (i32 i = 0; i <= deg; i++) mpz_set(&P.coeffs[i], &a[i]);
      sup_bz A, S;
      list_mon_upp_bz_init(&A);
      list_mon_upp_bz_init(&S);
      dup_bz_2_sup_bz(&A, &P);
      sp_upp_bz_remove_content(&A);
      sfp_bz_mm(&S, &A);
      for (i32 i = 0; i <= d; i++) mpz_set_ui(&a[i], 0);
      deg = S.count != 0 ? (i32)S.head->elt->deg : -1;
      for (list_mon_upp_bz_node *n = S.head; n != NULL; n = n->next)
        mpz_set(&a[n->elt->deg], &n->elt->coef);
      /* Limbs that grew in this scope must survive it. */
      for (i32 i = 0; i <= d; i++) bz_set_root(&a[i]);
      collecte_heap(qk_default_heap);
      unmark_heap(qk_default_heap);
    } else if (deg == 0) {
      mpz_set_si(&a[0], mpz_sgn(&a[0]));
    }
    return deg;
  });
}

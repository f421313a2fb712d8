/* An embedding host, in C: it installs its hooks, builds the inputs of
 * the univariate commands through the import functions, runs them, reads
 * the results back through the getters and exports, and checks them
 * against PARI/GP: the number of boxes is the number of real roots in
 * the searched range (polsturm), each box holds exactly one root (exact
 * signs at its ends here, polsturm on the exported box in GP), boxes are
 * disjoint, and each constraint value has the sign GP finds at the root.
 * Then every way a command fails, and the recovery by qk_reset_all. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <qkkernel.h>

static int failures = 0;
#define CHECK(cond, ...)                                           \
  do {                                                             \
    if (!(cond)) {                                                 \
      failures++;                                                  \
      fprintf(stderr, "FAILED %s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                                \
      fputc('\n', stderr);                                         \
    }                                                              \
  } while (0)

/* ------------------------------------------------------------ the hooks */

static int gmp_depth = 0, error_depth = 0, gmp_pushes = 0;

/* A call the push makes once, after its default push. */
static void (*push_call)(void) = NULL;
static void host_push_gmp(qk_alloc_fn a, qk_realloc_fn r, qk_free_fn f) {
  gmp_depth++;
  gmp_pushes++;
  default_push_gmp_alloc_fnct(a, r, f);
  if (push_call != NULL) {
    void (*call)(void) = push_call;
    push_call = NULL;
    call();
  }
}
static void host_pop_gmp(void) {
  gmp_depth--;
  default_pop_gmp_alloc_fnct();
}
/* The host's own work with GMP, which its hooks do while gmp_work is
 * set: an integer and an interval of its own, and host_kept, an integer
 * that lives across the command, grown. GMP's functions there must be
 * the host's (GMP's own here, as main found them). */
static int gmp_work = 0, gmp_work_calls = 0, gmp_work_wrong = 0;
static void *(*host_alloc)(size_t);
static mpz_t host_kept;
static void host_gmp_work(void) {
  void *(*a)(size_t);
  mp_get_memory_functions(&a, NULL, NULL);
  if (a != host_alloc) gmp_work_wrong++;
  mpz_t z;
  mpz_init_set_ui(z, 12345);
  mpz_mul(z, z, z);
  if (mpz_cmp_ui(z, 152399025) != 0) gmp_work_wrong++;
  mpz_clear(z);
  mpfi_t J;
  mpfi_init2(J, 53);
  mpfr_set_d(&J->left, 1.25, MPFR_RNDD);
  mpfr_set_d(&J->right, 1.75, MPFR_RNDU);
  mpfi_sqr(J, J);
  if (mpfr_cmp_d(&J->left, 1.5625) != 0 || mpfr_cmp_d(&J->right, 3.0625) != 0) gmp_work_wrong++;
  mpfi_clear(J);
  if (mpz_sizeinbase(host_kept, 2) > 4000) mpz_set_ui(host_kept, 1);
  mpz_mul_2exp(host_kept, host_kept, 64);
  mpz_add_ui(host_kept, host_kept, 1);
  gmp_work_calls++;
}

static void host_push_error(void *ctx) {
  (void)ctx;
  error_depth++;
  if (gmp_work) host_gmp_work();
}
static void host_pop_error(void) {
  error_depth--;
  if (gmp_work) host_gmp_work();
}

/* The kernel's messages, kept for the checks. */
static char out_text[1 << 16];
static size_t out_len = 0;
static int host_output(FILE *stream, const char *format, ...) {
  (void)stream;
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(out_text + out_len, sizeof out_text - out_len, format, ap);
  va_end(ap);
  if (n > 0) out_len += (size_t)n < sizeof out_text - out_len ? (size_t)n : sizeof out_text - out_len - 1;
  return n;
}

/* What the interrupt check does while a command runs. */
static enum { RUN_ON, STOP_BY_HOST, SEND_SIGINT } check_mode = RUN_ON;
/* A call the check makes once, and the error text it left. */
static void (*check_call)(void) = NULL;
static char check_text[160];
static void host_check(void) {
  if (check_call != NULL) {
    void (*call)(void) = check_call;
    check_call = NULL;
    call();
    snprintf(check_text, sizeof check_text, "%s", qk_get_error());
  }
  if (gmp_work) host_gmp_work();
  if (check_mode == STOP_BY_HOST) qk_interrupt(1000, NULL);
  if (check_mode == SEND_SIGINT) {
    check_mode = RUN_ON;
    raise(SIGINT);
  }
}

/* ------------------------------------------------------------ PARI/GP */

static int have_gp = 0;

/* Runs a GP script; the printed integers go to v (at most n); returns
 * how many were read, -1 when GP could not be run. */
static int gp_ints(const char *script, long *v, int n) {
  char path[] = "/tmp/qk_host_gp_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  size_t len = strlen(script);
  int ok = write(fd, script, len) == (ssize_t)len;
  close(fd);
  int k = -1;
  if (ok) {
    char cmd[128];
    snprintf(cmd, sizeof cmd, "gp -q -f < %s", path);
    FILE *p = popen(cmd, "r");
    if (p != NULL) {
      k = 0;
      while (k < n && fscanf(p, "%ld", &v[k]) == 1) k++;
      pclose(p);
    }
  }
  unlink(path);
  return k;
}

/* A growing text. */
typedef struct {
  char *s;
  size_t len, cap;
} text;
static void text_add(text *t, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(NULL, 0, format, ap);
  va_end(ap);
  if (t->len + (size_t)n + 1 > t->cap) {
    t->cap = 2 * (t->len + (size_t)n + 1);
    t->s = realloc(t->s, t->cap);
  }
  va_start(ap, format);
  vsnprintf(t->s + t->len, t->cap - t->len, format, ap);
  va_end(ap);
  t->len += (size_t)n;
}

/* ----------------------------------------------------------- the inputs */

#define MAXC 12
typedef struct {
  const char *c[MAXC]; /* coefficients of x^0, x^1, ... (NULL ends) */
} poly;

/* P as GP text. */
static void poly_gp(text *t, const poly *p) {
  text_add(t, "(0");
  for (int i = 0; i < MAXC && p->c[i] != NULL; i++) text_add(t, "+(%s)*x^%d", p->c[i], i);
  text_add(t, ")");
}

/* The terms of p appended to the univariate polynomial S through the
 * import functions. */
static void poly_import(qk_sup_bz *S, const poly *p) {
  for (int i = 0; i < MAXC && p->c[i] != NULL; i++) {
    if (strcmp(p->c[i], "0") == 0) continue;
    mpz_ptr z = qk_export_new_gmp();
    qk_import_bz_str(z, p->c[i]);
    qk_mon_upp_bz *m = qk_export_new_mon_upp_bz();
    qk_dset_mon_upp_bz(m, z, (uint32_t)i);
    qk_dappend_list_mon_upp_bz(S, m);
  }
}

/* Exact sign of p at m*2^e. */
static int poly_sign_at(const poly *p, mpz_srcptr m, long e) {
  int d = 0;
  while (d < MAXC && p->c[d] != NULL) d++;
  /* sum c_i m^i 2^(e i), times 2^(-e (d-1)) when e < 0 */
  mpz_t s, t, c;
  mpz_inits(s, t, c, NULL);
  for (int i = 0; i < d; i++) {
    mpz_set_str(c, p->c[i], 10);
    mpz_pow_ui(t, m, (unsigned long)i);
    mpz_mul(t, t, c);
    long shift = e >= 0 ? e * i : -e * (d - 1 - i);
    mpz_mul_2exp(t, t, (mp_bitcnt_t)shift);
    mpz_add(s, s, t);
  }
  int sign = mpz_sgn(s);
  mpz_clears(s, t, c, NULL);
  return sign;
}

/* ----------------------------------------------------------- the cases */

typedef struct {
  const char *command;
  poly P;
  poly C[3];
  int nc;
  int precisol;
  int maxroots;         /* 0: no limit set */
  const char *lo, *hi;  /* search interval for the I commands: lo/2^8, hi/2^8 */
} ucase;

static const ucase cases[] = {
    {"UISOLE", {{"-2", "0", "1"}}, {{{"0", "1"}}, {{"-1", "1"}}}, 2, 30, 0, NULL, NULL},
    {"UISOLE", {{"-6", "11", "-6", "1"}}, {{{"-2", "1"}}, {{"5"}}}, 2, 60, 0, NULL, NULL},
    /* a double root: the square-free part is isolated */
    {"UISOLE", {{"4", "-4", "-3", "4", "-1"}}, {{{0}}}, 0, 10, 0, NULL, NULL},
    {"UISOLES", {{"-1", "0", "0", "0", "0", "1", "3"}}, {{{"0", "0", "1"}}, {{"1", "-3"}}}, 2, 100, 0, NULL, NULL},
    {"UISOLE01", {{"1", "-12", "44", "-48"}}, {{{"-1", "4"}}}, 1, 20, 0, NULL, NULL},
    {"UISOLE01S", {{"1", "-12", "44", "-48"}}, {{{"-1", "4"}}}, 1, 20, 0, NULL, NULL},
    {"UISOLEI", {{"0", "-5", "0", "1"}}, {{{"1"}}}, 1, 40, 0, "-512", "1024"},
    {"UREFINEI", {{"0", "-5", "0", "1"}}, {{{0}}}, 0, 300, 0, "1", "1024"},
    {"UISOLE", {{"120", "-274", "225", "-85", "15", "-1"}}, {{{0}}}, 0, 20, 2, NULL, NULL},
    {"UISOLE", {{"1", "0", "1"}}, {{{0}}}, 0, 20, 0, NULL, NULL},
};

/* Inputs of case k into a freshly reset kernel. */
static void load_case(const ucase *k) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(k->precisol);
  if (k->maxroots > 0) set_qk_max_nb_roots(k->maxroots);
  qk_import_uppring("x");
  poly_import(qk_get_default_up(), &k->P);
  for (int i = 0; i < k->nc; i++) {
    qk_list_mon_upp_bz *C = qk_export_new_list_mon_upp_bz();
    poly_import(C, &k->C[i]);
    qk_dappend_list_sup_bz(qk_get_default_ineqs_u(), C);
  }
  if (k->lo != NULL) {
    mpz_ptr a = qk_export_new_gmp(), b = qk_export_new_gmp();
    qk_import_bz_str(a, k->lo);
    qk_import_bz_str(b, k->hi);
    qk_import_todo_interv_u_rn_bz(a, 8, b, 8);
  }
}

/* Sign of a constraint value: 0 for the point 0, else the sign of an
 * interval without 0; 2 when 0 lies inside. */
static int interval_sign(mpfi_srcptr v) {
  if (mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right)) return 0;
  if (mpfr_sgn(&v->left) > 0) return 1;
  if (mpfr_sgn(&v->right) < 0) return -1;
  return 2;
}

static void check_case(const ucase *k);
static void run_case(const ucase *k) {
  load_case(k);
  qk_run_algo(k->command);
  check_case(k);
}

/* The answer of case k's command, checked. */
static void check_case(const ucase *k) {
  CHECK(strcmp(qk_get_error(), "OK") == 0, "%s: %s", k->command, qk_get_error());
  CHECK(strcmp(qk_export_uppring_var(), "x") == 0, "%s: univariate ring", k->command);
  CHECK(qk_get_time() >= 0, "%s: time", k->command);
  CHECK(gmp_depth == 0 && error_depth == 0, "%s: hooks unbalanced", k->command);
  qk_list_vect_ibfr *B = qk_get_default_sols_eqs();
  qk_list_vect_ibfr *V = qk_get_default_sols_ineqs();
  uint64_t nb = qk_export_list_vect_ibfr_nb(B);
  CHECK(qk_export_list_vect_ibfr_nb(qk_get_default_sols_eqs_u()) == nb, "%s: two box lists", k->command);
  CHECK(qk_export_list_vect_ibfr_nb(V) == (k->nc > 0 ? nb : 0), "%s: value vectors", k->command);

  text gp = {NULL, 0, 0};
  text_add(&gp, "default(realprecision,200);\nP=");
  poly_gp(&gp, &k->P);
  text_add(&gp, ";\ncsign(C,v)={my(g=gcd(P,C));if(poldegree(g)>0&&polsturm(g,v)>0,return(0));"
                "my(r=select(t->t>=v[1]&&t<=v[2],polrootsreal(P)));if(#r!=1,99,sign(subst(C,'x,r[1])))};\n");
  const char *range = "";
  char rbuf[96];
  if (strstr(k->command, "01") != NULL) range = ",[0,1]";
  if (k->lo != NULL) {
    snprintf(rbuf, sizeof rbuf, ",[(%s)/2^8,(%s)/2^8]", k->lo, k->hi);
    range = rbuf;
  }
  if (k->maxroots > 0)
    text_add(&gp, "print(min(%d,polsturm(P%s)))\n", k->maxroots, range);
  else
    text_add(&gp, "print(polsturm(P%s))\n", range);

  long expected[64];
  int nexp = 1;
  expected[0] = (long)nb;
  mpfi_ptr prev[64];
  int j = 0;
  qk_list_node *nv = qk_export_list_vect_ibfr_firstnode(V);
  for (qk_list_node *n = qk_export_list_vect_ibfr_firstnode(B); n != NULL && j < 16;
       n = qk_export_list_vect_ibfr_nextnode(n), j++) {
    qk_vect_ibfr *box = qk_export_list_vect_ibfr_monnode(n);
    CHECK(qk_export_dim_vect_ibfr(box) == 1, "%s: box dimension", k->command);
    mpfi_ptr I = qk_export_elt_vect_ibfr(box, 0);
    /* exact signs of P at both ends */
    mpz_ptr ml = qk_export_mpfi_left_mantissa(I), mr = qk_export_mpfi_right_mantissa(I);
    int sl = poly_sign_at(&k->P, ml, qk_export_mpfi_left_exp(I));
    int sr = poly_sign_at(&k->P, mr, qk_export_mpfi_right_exp(I));
    if (mpfr_equal_p(&I->left, &I->right))
      CHECK(sl == 0, "%s: point box %d is no root", k->command, j);
    else
      CHECK(sl * sr <= 0, "%s: no sign change on box %d", k->command, j);
    for (int i = 0; i < j; i++)
      CHECK(mpfr_less_p(&prev[i]->right, &I->left) || mpfr_less_p(&I->right, &prev[i]->left),
            "%s: boxes %d and %d overlap", k->command, i, j);
    prev[j] = I;
    /* GP counts the roots in the exported box */
    text_add(&gp, "v=%s;print(polsturm(P,v))\n", qk_export_mpfi_str(I));
    expected[nexp++] = 1;
    if (k->nc > 0 && nv != NULL) {
      qk_vect_ibfr *vals = qk_export_list_vect_ibfr_monnode(nv);
      CHECK(qk_export_dim_vect_ibfr(vals) == k->nc, "%s: value dimension", k->command);
      for (int i = 0; i < k->nc; i++) {
        text_add(&gp, "print(csign(");
        poly_gp(&gp, &k->C[i]);
        text_add(&gp, ",v))\n");
        expected[nexp++] = interval_sign(qk_export_elt_vect_ibfr(vals, i));
      }
      nv = qk_export_list_vect_ibfr_nextnode(nv);
    }
  }
  if (have_gp) {
    long got[64];
    int ng = gp_ints(gp.s, got, 64);
    CHECK(ng == nexp, "%s: GP printed %d values, %d expected", k->command, ng, nexp);
    for (int i = 0; i < ng && i < nexp; i++)
      CHECK(got[i] == expected[i], "%s: value %d: GP %ld, kernel %ld", k->command, i, got[i], expected[i]);
  }
  free(gp.s);
}

/* ------------------------------------------- systems, RURs, RR inputs */

/* A term c * x^ex * y^ey. */
typedef struct {
  const char *c;
  uint32_t ex, ey;
} term;
#define MAXT 6
typedef struct {
  term t[MAXT]; /* c NULL ends */
} bipoly;

static void bipoly_import(qk_list_smp_bz *L, const bipoly *p) {
  qk_list_mon_pp_bz *P = qk_export_new_list_mon_pp_bz();
  for (int i = 0; i < MAXT && p->t[i].c != NULL; i++) {
    qk_pp_cell *cell = qk_export_new_pp();
    if (p->t[i].ex != 0) qk_set_pp_deg(cell, 0, p->t[i].ex);
    if (p->t[i].ey != 0) qk_set_pp_deg(cell, 1, p->t[i].ey);
    mpz_ptr z = qk_export_new_gmp();
    qk_import_bz_str(z, p->t[i].c);
    qk_mon_pp_bz *m = qk_export_new_mon_pp_bz();
    qk_dset_mon_pp_bz(m, z, cell);
    qk_dappend_list_mon_pp_bz(P, m);
  }
  qk_dappend_list_smp_bz(L, P);
}

static void bipoly_gp(text *t, const bipoly *p) {
  text_add(t, "(0");
  for (int i = 0; i < MAXT && p->t[i].c != NULL; i++)
    text_add(t, "+(%s)*x^%u*y^%u", p->t[i].c, p->t[i].ex, p->t[i].ey);
  text_add(t, ")");
}

/* Boxes and values read back: per box, GP prints how many of the
 * oracle's real solutions it holds (1), and the sign of each constraint
 * at that solution; last, how many solutions the command should find. */
static void check_boxes(const char *what, text *gp, int nvars, int nc, const char *expected_count) {
  qk_list_vect_ibfr *B = qk_get_default_sols_eqs();
  qk_list_vect_ibfr *V = qk_get_default_sols_ineqs();
  uint64_t nb = qk_export_list_vect_ibfr_nb(B);
  CHECK(qk_export_list_vect_ibfr_nb(V) == (nc > 0 ? nb : 0), "%s: value vectors", what);
  CHECK(qk_export_list_vect_ibfr_nb(qk_get_default_sols_eqs_u()) == nb, "%s: root list", what);
  long expected[64];
  int nexp = 0;
  qk_list_node *nv = qk_export_list_vect_ibfr_firstnode(V);
  for (qk_list_node *n = qk_export_list_vect_ibfr_firstnode(B); n != NULL && nexp < 48;
       n = qk_export_list_vect_ibfr_nextnode(n)) {
    qk_vect_ibfr *box = qk_export_list_vect_ibfr_monnode(n);
    CHECK(qk_export_dim_vect_ibfr(box) == nvars, "%s: box dimension", what);
    text_add(gp, "B=[");
    for (int i = 0; i < nvars; i++) text_add(gp, "%s%s", i ? "," : "", qk_export_mpfi_str(qk_export_elt_vect_ibfr(box, i)));
    text_add(gp, "]; k=inbox(B); print(#k);\n");
    expected[nexp++] = 1;
    if (nc > 0 && nv != NULL) {
      qk_vect_ibfr *vals = qk_export_list_vect_ibfr_monnode(nv);
      for (int l = 0; l < nc; l++) {
        text_add(gp, "print(if(#k==1,csign(%d,k[1]),99));\n", l + 1);
        expected[nexp++] = interval_sign(qk_export_elt_vect_ibfr(vals, l));
      }
      nv = qk_export_list_vect_ibfr_nextnode(nv);
    }
  }
  text_add(gp, "print(%s);\n", expected_count);
  expected[nexp++] = (long)nb;
  if (!have_gp) return;
  long got[64];
  int ng = gp_ints(gp->s, got, 64);
  CHECK(ng == nexp, "%s: GP printed %d values, %d expected", what, ng, nexp);
  for (int i = 0; i < ng && i < nexp; i++)
    CHECK(got[i] == expected[i], "%s: value %d: GP %ld, kernel %ld", what, i, got[i], expected[i]);
}

/* x^2 - y, y^2 - 2 with the constraints x + y and x*y - 1, DRL. */
static const bipoly gsys[2] = {{{{"1", 2, 0}, {"-1", 0, 1}}}, {{{"1", 0, 2}, {"-2", 0, 0}}}};
static const bipoly gcons[2] = {{{{"1", 1, 0}, {"1", 0, 1}}}, {{{"1", 1, 1}, {"-1", 0, 0}}}};

static void run_g_case(const char *command, int precisol) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(precisol);
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  for (int i = 0; i < 2; i++) bipoly_import(qk_get_default_grob(), &gsys[i]);
  for (int i = 0; i < 2; i++) bipoly_import(qk_get_default_ineqs_m(), &gcons[i]);
  qk_run_algo(command);
  CHECK(strcmp(qk_get_error(), "OK") == 0, "%s: %s", command, qk_get_error());
  CHECK(gmp_depth == 0 && error_depth == 0, "%s: hooks unbalanced", command);
  /* GP: the real solutions, from the resultant in y and the real roots
   * in x above each of its real roots; t, the separating form of the
   * extended ring [QKI0, QKI1, x, y], read back from the kernel */
  text gp = {NULL, 0, 0};
  text_add(&gp, "default(realprecision,200);\nF=[");
  for (int i = 0; i < 2; i++) {
    if (i) text_add(&gp, ",");
    bipoly_gp(&gp, &gsys[i]);
  }
  text_add(&gp, "]; C=[");
  for (int i = 0; i < 2; i++) {
    if (i) text_add(&gp, ",");
    bipoly_gp(&gp, &gcons[i]);
  }
  text_add(&gp, "]; S=[");
  qk_vect_bz *S = qk_get_sep_vector();
  for (int i = 0; i < qk_export_dim_vect_bz(S); i++)
    text_add(&gp, "%s%s", i ? "," : "", qk_export_bz_str(qk_export_elt_vect_bz(S, i)));
  text_add(&gp,
           "];\nev(P,s)=subst(subst(P,x,s[1]),y,s[2]);\n"
           "R=polresultant(F[1],F[2],x); R=R/gcd(R,deriv(R)); sols=List();\n"
           "foreach(polrootsreal(R),y0, foreach(polroots(subst(F[1],y,y0)),x0, "
           "if(abs(imag(x0))<1e-100 && abs(ev(F[2],[real(x0),y0]))<1e-100, listput(sols,[real(x0),y0]))));\n"
           "tval(s)=sum(i=1,#C,S[i]*ev(C[i],s))+S[#C+1]*s[1]+S[#C+2]*s[2];\n"
           "inbox(B)=select(s->B[1][1]<=s[1]&&s[1]<=B[1][2]&&B[2][1]<=s[2]&&s[2]<=B[2][2],Vec(sols));\n"
           "csign(l,s)=sign(ev(C[l],s));\n");
  check_boxes(command, &gp, 2, 2,
              strstr(command, "01") != NULL ? "#select(s->tval(s)>0&&tval(s)<=1,Vec(sols))" : "#sols");
  free(gp.s);
}

/* The RUR f = x^3 - 3x + 1, D = 3x^2 - 3, coordinates x^2/D and
 * (x+1)/D, the inequation (x-1)/D. */
static const poly rf = {{"1", "-3", "0", "1"}}, rd = {{"-3", "0", "3"}};
static const poly rn[2] = {{{"0", "0", "1"}}, {{"1", "1"}}}, ri = {{"-1", "1"}};

static void run_r_case(const char *command, int precisol, const char *lo, const char *hi) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(precisol);
  poly_import(qk_get_default_rur_ext(), &rf);
  poly_import(qk_get_default_rur_den(), &rd);
  for (int i = 0; i < 2; i++) {
    qk_list_mon_upp_bz *N = qk_export_new_list_mon_upp_bz();
    poly_import(N, &rn[i]);
    qk_dappend_list_sup_bz(qk_get_default_rur_num_vars(), N);
  }
  qk_list_mon_upp_bz *M = qk_export_new_list_mon_upp_bz();
  poly_import(M, &ri);
  qk_dappend_list_sup_bz(qk_get_default_rur_num_ineqs(), M);
  if (lo != NULL) {
    mpz_ptr a = qk_export_new_gmp(), b = qk_export_new_gmp();
    qk_import_bz_str(a, lo);
    qk_import_bz_str(b, hi);
    qk_import_todo_interv_u_rn_bz(a, 8, b, 8);
  }
  qk_run_algo(command);
  CHECK(strcmp(qk_get_error(), "OK") == 0, "%s: %s", command, qk_get_error());
  text gp = {NULL, 0, 0};
  text_add(&gp, "default(realprecision,200);\nf=");
  poly_gp(&gp, &rf);
  text_add(&gp, "; D=");
  poly_gp(&gp, &rd);
  text_add(&gp, "; N=[");
  poly_gp(&gp, &rn[0]);
  text_add(&gp, ",");
  poly_gp(&gp, &rn[1]);
  text_add(&gp, "]; M=");
  poly_gp(&gp, &ri);
  text_add(&gp, ";\nsols=[[subst(N[1]/D,x,t),subst(N[2]/D,x,t),t] | t<-polrootsreal(f)];\n"
                "inbox(B)=select(s->B[1][1]<=s[1]&&s[1]<=B[1][2]&&B[2][1]<=s[2]&&s[2]<=B[2][2],sols);\n"
                "csign(l,s)=sign(subst(M/D,x,s[3]));\n");
  char count[128];
  if (strstr(command, "01") != NULL)
    snprintf(count, sizeof count, "polsturm(f,[0,1])");
  else if (lo != NULL)
    snprintf(count, sizeof count, "polsturm(f,[(%s)/2^8,(%s)/2^8])", lo, hi);
  else
    snprintf(count, sizeof count, "polsturm(f)");
  check_boxes(command, &gp, 2, 1, count);
  free(gp.s);
}

/* The RR input [X - T^2, T^2 - 2], lex on [X, T]: X = T^2 over the
 * monic derivative f'(T)/2, that is X = T. */
static void run_rr_case(const char *command) {
  static const bipoly rr[2] = {{{{"1", 1, 0}, {"-1", 0, 2}}}, {{{"1", 0, 2}, {"-2", 0, 0}}}};
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_precisol(30);
  qk_init_ppring_nb(2, "LEX");
  qk_import_ppring_var(0, "X");
  qk_import_ppring_var(1, "T");
  for (int i = 0; i < 2; i++) bipoly_import(qk_get_default_rr(), &rr[i]);
  qk_run_algo(command);
  CHECK(strcmp(qk_get_error(), "OK") == 0, "%s: %s", command, qk_get_error());
  text gp = {NULL, 0, 0};
  text_add(&gp, "default(realprecision,200);\nsols=[[t,t] | t<-polrootsreal(x^2-2)];\n"
                "inbox(B)=select(s->B[1][1]<=s[1]&&s[1]<=B[1][2]&&B[2][1]<=s[2]&&s[2]<=B[2][2],sols);\n");
  check_boxes(command, &gp, 2, 0, strstr(command, "01") != NULL ? "polsturm(x^2-2,[0,1])" : "polsturm(x^2-2)");
  free(gp.s);
}

/* ------------------------------------------------------- failing runs */

/* A system in two variables for the S commands. */
static void load_system(void) {
  qk_reset_all();
  set_qk_verbose(0);
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  /* x^2 - y, y^2 - 2 */
  int exps[2][2][2] = {{{2, 0}, {0, 1}}, {{0, 2}, {0, 0}}};
  long coefs[2][2] = {{1, -1}, {1, -2}};
  for (int p = 0; p < 2; p++) {
    qk_list_mon_pp_bz *P = qk_export_new_list_mon_pp_bz();
    for (int t = 0; t < 2; t++) {
      qk_pp_cell *c = qk_export_new_pp();
      for (int v = 0; v < 2; v++)
        if (exps[p][t][v] != 0) qk_set_pp_deg(c, v, (uint32_t)exps[p][t][v]);
      mpz_ptr z = qk_export_new_gmp();
      qk_import_bz_i(z, coefs[p][t]);
      qk_mon_pp_bz *m = qk_export_new_mon_pp_bz();
      qk_dset_mon_pp_bz(m, z, c);
      qk_dappend_list_mon_pp_bz(P, m);
    }
    qk_dappend_list_smp_bz(qk_get_default_grob(), P);
  }
}

/* x^(2^31) - 1 under a limit of one root: far too large to be held
 * densely, and its two roots +-1, read off y - 1, pass the limit, which
 * leaves the polynomial to its dense form. */
static void load_huge(void) {
  qk_reset_all();
  set_qk_verbose(0);
  set_qk_max_nb_roots(1);
  qk_sup_bz *S = qk_get_default_up();
  mpz_ptr one = qk_export_new_gmp(), minus = qk_export_new_gmp();
  qk_import_bz_i(one, 1);
  qk_import_bz_i(minus, -1);
  qk_mon_upp_bz *a = qk_export_new_mon_upp_bz(), *b = qk_export_new_mon_upp_bz();
  qk_dset_mon_upp_bz(a, one, 2147483648u);
  qk_dset_mon_upp_bz(b, minus, 0);
  qk_dappend_list_mon_upp_bz(S, a);
  qk_dappend_list_mon_upp_bz(S, b);
}

/* A RUR whose one coordinate x^2 is 2 at both roots of x^2 - 2. */
static void load_nonsep_rur(void) {
  static const poly f = {{"-2", "0", "1"}}, one = {{"1"}}, x2 = {{"0", "0", "1"}};
  qk_reset_all();
  set_qk_verbose(0);
  poly_import(qk_get_default_rur_ext(), &f);
  poly_import(qk_get_default_rur_den(), &one);
  qk_list_mon_upp_bz *N = qk_export_new_list_mon_upp_bz();
  poly_import(N, &x2);
  qk_dappend_list_sup_bz(qk_get_default_rur_num_vars(), N);
}

static void load_empty(void) {
  qk_reset_all();
  set_qk_verbose(0);
}

typedef struct {
  const char *what;
  void (*load)(void);
  const char *command;
  int mode; /* what the interrupt check does */
  const char *error;
  int recovered; /* 1 when the run ended on the recovery path */
} fcase;

static void load_first(void) { load_case(&cases[0]); }

static const fcase failing[] = {
    {"unknown name", load_first, "uisole", RUN_ON, "Unknown function : uisole", 0},
    {"empty polynomial", load_empty, "UISOLE", RUN_ON, "Infinite number of complex solutions", 0},
    {"host stop", load_first, "UISOLE", STOP_BY_HOST, "USER STOP by Maple", 1},
    {"signal", load_first, "UISOLE", SEND_SIGINT, "QK RECIEVED a KILL SIGNAL", 1},
    {"allocation", load_huge, "UISOLE", RUN_ON, "Unable to allocate memory", 1},
    {"no Groebner engine", load_system, "SRUR", RUN_ON, "Zmt as not been activated", 0},
    {"no separation", load_nonsep_rur, "RISOLE", RUN_ON, "The RUR does not separate the roots", 0},
};

static void run_failing(const fcase *f) {
  f->load();
  check_mode = f->mode;
  qk_run_algo(f->command);
  check_mode = RUN_ON;
  CHECK(strcmp(qk_get_error(), f->error) == 0, "%s: \"%s\"", f->what, qk_get_error());
  CHECK(gmp_depth == 0 && error_depth == 0, "%s: hooks unbalanced", f->what);
  if (f->recovered) {
    /* Nothing runs over the released objects before a reset. */
    qk_run_algo("RISOLEU");
    CHECK(strcmp(qk_get_error(), f->error) == 0, "%s: a second command ran: \"%s\"", f->what,
          qk_get_error());
  }
  /* qk_reset_all brings the kernel back: the next command succeeds */
  run_case(&cases[1]);
}

/* ------------------------------------ calls from a hook while a command runs */

static void call_free(void) { qk_free_memory(); }
static void call_reset(void) { qk_reset_all(); }
static void call_init(void) { qk_init_qk(); }
static void call_run(void) { qk_run_algo("UISOLE"); }

/* The interrupt check frees, resets, re-initialises the kernel or runs a
 * command while "UISOLE" runs: the call is refused with its text, and
 * the command gives its boxes, checked as in run_case. */
static void check_calls_from_the_interrupt_check(void) {
  static const struct {
    void (*call)(void);
    const char *text;
  } calls[] = {
      {call_free, "qk_free_memory refused while a command runs"},
      {call_reset, "qk_reset_all refused while a command runs"},
      {call_init, "qk_init_qk refused while a command runs"},
      {call_run, "qk_run_algo refused while a command runs"},
  };
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; i++) {
    load_case(&cases[0]);
    check_text[0] = '\0';
    check_call = calls[i].call;
    qk_run_algo(cases[0].command);
    CHECK(check_call == NULL, "%s: the check was not called", calls[i].text);
    check_call = NULL;
    CHECK(strcmp(check_text, calls[i].text) == 0, "\"%s\"", check_text);
    check_case(&cases[0]);
  }
}

/* ------------------------------------------------ calls the kernel refuses */

/* Sizes no heap can hold, values that are no numbers, and the imports
 * after a failed run: each call is refused with a text, the host goes
 * on, and the next well-formed call is served. */
static void run_refusals(void) {
  load_empty();
  CHECK(qk_export_new_vect_ibfr(2147483647) == NULL, "huge interval vector");
  CHECK(strcmp(qk_get_error(), "Invalid dimension : 2147483647") == 0, "\"%s\"", qk_get_error());
  CHECK(qk_export_new_vect_bz(2147483647) == NULL, "huge integer vector");
  CHECK(qk_set_dim_sep_vector(2147483647) == 0, "huge separating form");
  CHECK(qk_set_dim_constraints_dens(2147483647) == 0, "huge denominators");
  CHECK(up_from_qk3(2147483647) == NULL, "huge engine array");
  CHECK(qk_init_ppring_nb(-1, "DRL") == 0, "negative ring");
  CHECK(strcmp(qk_get_error(), "Invalid number of variables : -1") == 0, "\"%s\"", qk_get_error());
  CHECK(qk_init_ppring_nb(2147483647, "LEX") == 0, "huge ring");
  CHECK(qk_set_dim_sep_vector(3) == 1 && qk_export_dim_vect_bz(qk_get_sep_vector()) == 3, "sized form");
  CHECK(qk_init_ppring_nb(2, "DRL") == 1 && qk_export_ppring_nb() == 2, "ring");

  CHECK(qk_rat_2_mpfi_str("1", "0") == NULL, "1/0 as text");
  CHECK(strcmp(qk_get_error(), "Division by zero") == 0, "\"%s\"", qk_get_error());
  CHECK(qk_rat_2_mpfi_str("12abc", "3") == NULL, "a text that is no integer");
  mpz_ptr one = qk_export_new_gmp(), zero = qk_export_new_gmp(), z = qk_export_new_gmp();
  qk_import_bz_i(one, 1);
  mpfi_ptr I = qk_export_new_mpfi();
  CHECK(qk_import_mpfi_r(I, one, zero, 53) == 0 && mpfi_nan_p(I), "1/0 as an interval");
  CHECK(qk_import_mpfi_r_r(I, one, one, one, zero, 53) == 0 && mpfi_nan_p(I), "an end 1/0");
  CHECK(qk_import_bz_str(z, "12abc") == 0 && mpz_sgn(z) == 0, "12abc");
  CHECK(strcmp(qk_get_error(), "Not a decimal integer : 12abc") == 0, "\"%s\"", qk_get_error());
  CHECK(qk_import_bz_str(z, "-12") == 1 && mpz_cmp_si(z, -12) == 0, "-12");
  CHECK(strcmp(qk_rat_2_mpfi_str("1", "2"), "[4611686018427387904*2^(-63),4611686018427387904*2^(-63)]") == 0,
        "1/2 as text");

  /* an interval whose left end lies above its right one is refused at
   * its import */
  {
    ucase k = cases[6];
    k.lo = "1024";
    k.hi = "-512";
    load_case(&k);
    CHECK(strcmp(qk_get_error(), "Empty interval : left end above right end") == 0, "reversed: \"%s\"",
          qk_get_error());
  }

  /* no system: a text, not a crash */
  load_empty();
  qk_run_algo("GCHARPOL");
  CHECK(strcmp(qk_get_error(), "The ring has no variables") == 0, "GCHARPOL: \"%s\"", qk_get_error());

  /* after a failed run nothing is written into the released heap */
  load_first();
  check_mode = STOP_BY_HOST;
  qk_run_algo("UISOLE");
  check_mode = RUN_ON;
  CHECK(qk_export_new_mon_upp_bz() == NULL, "a monomial after a failure");
  CHECK(qk_export_new_gmp() == NULL, "an integer after a failure");
  qk_dappend_list_mon_upp_bz(qk_get_default_up(), NULL);
  CHECK(qk_import_bz_str(z, "5") == 0, "an import after a failure");
  CHECK(qk_export_unmark() == 0, "a scope after a failure");
  CHECK(strcmp(qk_get_error(), "USER STOP by Maple") == 0, "\"%s\"", qk_get_error());
  CHECK(gmp_depth == 0 && error_depth == 0, "hooks unbalanced after refusals");
  run_case(&cases[1]);
}

/* call refused: its value satisfies test ("== 0", "== NULL"; a void call
 * is written (call, 0)) and the error text is reason. */
#define REFUSED(call, test, reason)                                                            \
  do {                                                                                       \
    qk_get_error()[0] = '\0';                                                                \
    CHECK((call)test && strcmp(qk_get_error(), reason) == 0, "%s: \"%s\"", #call, qk_get_error()); \
  } while (0)

/* Null texts and cells: refused with a reason, the kernel running on. */
static void check_null_arguments(void) {
  load_empty();
  qk_list_smp_bz *grob = qk_get_default_grob();
  REFUSED((qk_import_uppring(NULL), 0), == 0, "Null argument to qk_import_uppring");
  REFUSED((qk_run_algo(NULL), 0), == 0, "Null argument to qk_run_algo");
  REFUSED(qk_export_pp_deg(NULL, 0), == 0, "Null argument to qk_export_pp_deg");
  REFUSED(qk_set_pp_deg(NULL, 0, 1), == 0, "Null argument to qk_set_pp_deg");
  REFUSED((qk_dappend_list_smp_bz(NULL, NULL), 0), == 0, "Null argument to qk_dappend_list_smp_bz");
  REFUSED((qk_dappend_list_smp_bz(grob, NULL), qk_export_list_smp_bz_nb(grob)), == 0,
          "Null argument to qk_dappend_list_smp_bz");
  REFUSED(qk_import_ppring_var(0, NULL), == 0, "Null argument to qk_import_ppring_var");
  REFUSED(qk_import_bz_str(qk_export_new_gmp(), NULL), == 0, "Null argument to qk_import_bz_str");
  REFUSED(qk_rat_2_mpfi_str(NULL, "1"), == NULL, "Null argument to qk_rat_2_mpfi_str");
  REFUSED(qk_init_ppring_nb(2, NULL), == 0, "Null argument to qk_init_ppring_nb");
  REFUSED(qk_export_collect(), == 0, "No scope of the host to collect");
  CHECK(strcmp(qk_export_uppring_var(), "T") == 0, "the univariate ring kept");
  run_case(&cases[1]);
}

/* The search interval from doubles: infinite ends reach every root (as
 * many boxes as GP counts), a NaN end is refused. */
static void check_double_ends(void) {
  ucase k = cases[6];
  k.nc = 0;
  const double ends[][2] = {{-INFINITY, INFINITY}, {-INFINITY, 1}, {-1, INFINITY}};
  const char *ranges[] = {"[-oo,+oo]", "[-oo,1]", "[-1,+oo]"};
  for (int i = 0; i < 3; i++) {
    load_case(&k);
    qk_import_todo_interv_u_doubles(ends[i][0], ends[i][1]);
    qk_run_algo("UISOLEI");
    CHECK(strcmp(qk_get_error(), "OK") == 0, "%s: %s", ranges[i], qk_get_error());
    long n = -1;
    char script[96];
    snprintf(script, sizeof script, "print(polsturm(x^3-5*x,%s))\n", ranges[i]);
    if (have_gp && gp_ints(script, &n, 1) == 1)
      CHECK(qk_export_list_vect_ibfr_nb(qk_get_default_sols_eqs()) == (uint64_t)n, "%s: %ld roots", ranges[i], n);
  }
  REFUSED((qk_import_todo_interv_u_doubles(NAN, 1), 0), == 0, "Not a number : NaN");
  REFUSED((qk_import_todo_interv_u_doubles(INFINITY, INFINITY), 0), == 0,
          "Search interval from +inf: it holds no real number");
  run_case(&cases[1]);
}

/* Sizes, indexes and precisions the kernel cannot serve, and engine
 * arrays it did not make: refused with a reason, nothing written. */
static void check_out_of_range(void) {
  load_empty();
  mpz_ptr seven = qk_export_new_gmp();
  qk_import_bz_i(seven, 7);
  mpfi_ptr I = qk_export_new_mpfi();
  mpz_ptr arr = up_from_qk3(3);
  mpz_t own[2];
  mpz_init(own[0]);
  mpz_init(own[1]);
  REFUSED((set_coeff_up_in_qk3(arr, -1, seven), 0), == 0, "No entry -1 in the array");
  REFUSED((set_coeff_up_in_qk3(arr, 10, seven), 0), == 0, "No entry 10 in the array");
  REFUSED(get_coeff_up_from_qk3(arr, 4), == NULL, "No entry 4 in the array");
  REFUSED(internal_qk3_up_d_sfp(arr, 5), == -1, "Invalid degree : 5");
  REFUSED(up_from_qk3(-2), == NULL, "Invalid degree : -2");
  REFUSED((set_coeff_up_in_qk3(own[0], 1, seven), mpz_sgn(own[1])), == 0, "Not an array made by up_from_qk3");
  REFUSED(get_coeff_up_from_qk3(own[0], 0), == NULL, "Not an array made by up_from_qk3");
  REFUSED(qk_export_new_vect_ibfr(-1), == NULL, "Invalid dimension : -1");
  REFUSED(qk_export_new_vect_bz(-5), == NULL, "Invalid dimension : -5");
  REFUSED(qk_import_mpfi_r(I, seven, seven, -5), == 0, "Invalid precision : -5");
  REFUSED(qk_import_mpfi_r(I, seven, seven, 2000000000), == 0,
          "Precision 2000000000 above the limit of 4194304 bits");
  double nan_first[3] = {0.0 / 0.0, 0, 1}, roots[2];
  int32_t count = 7;
  REFUSED((qk_num_solve_u(nan_first, 3, roots, &count), count), == -1, "Coefficients must be finite numbers");
  REFUSED((qk_num_solve_u(nan_first, -1, roots, &count), count), == -1, "Invalid number of coefficients : -1");
  /* within range, served */
  set_coeff_up_in_qk3(arr, 3, seven);
  CHECK(mpz_cmp_si(get_coeff_up_from_qk3(arr, 3), 7) == 0, "the last entry");
  mpz_clear(own[0]);
  mpz_clear(own[1]);
  CHECK(gmp_depth == 0 && error_depth == 0, "no bracket left open by a refusal");
  run_case(&cases[1]);
}

/* The interrupt check stops an import made outside a command (a vector
 * whose entries take a new heap page): that import is refused with the
 * stop's text, as a command would be, the hooks balanced, the doors shut
 * until qk_reset_all; the next command runs. */
static void check_stop_inside_an_import(void) {
  load_empty();
  check_mode = STOP_BY_HOST;
  qk_vect_bz *v = qk_export_new_vect_bz(100000);
  check_mode = RUN_ON;
  CHECK(v == NULL, "the stopped import gave a vector");
  CHECK(strcmp(qk_get_error(), "USER STOP by Maple") == 0, "\"%s\"", qk_get_error());
  CHECK(gmp_depth == 0 && error_depth == 0, "hooks unbalanced after a stopped import");
  CHECK(qk_export_new_gmp() == NULL && strcmp(qk_get_error(), "USER STOP by Maple") == 0,
        "a door served after the stop: \"%s\"", qk_get_error());
  run_case(&cases[1]);
}

/* After qk_free_memory nothing of the released heaps is read or
 * written: every door refuses with the text of a kernel not
 * initialised, the ring's calls too. */
static void check_after_free(void) {
  load_empty();
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  qk_pp_cell *cell = qk_export_new_pp();
  qk_list_smp_bz *grob = qk_get_default_grob();
  qk_free_memory();
  const char *text = "QK not initialised: call qk_init_qk";
  REFUSED(qk_export_ppring_nb(), == 0, text);
  REFUSED(qk_export_ppring_vars(), == NULL, text);
  REFUSED(qk_export_ppring_var(0), == NULL, text);
  REFUSED(qk_init_ppring_nb(3, "LEX"), == 0, text);
  REFUSED(qk_import_ppring_var(0, "z"), == 0, text);
  REFUSED(qk_export_pp_deg(cell, 0), == 0, text);
  REFUSED(qk_export_list_smp_bz_nb(grob), == 0, text);
  REFUSED(qk_get_default_grob(), == NULL, text);
  REFUSED(qk_export_new_gmp(), == NULL, text);
  REFUSED((qk_set_gmp_alloc(), 0), == 0, text);
  REFUSED((set_qk_precisol(20), get_qk_precisol()), == 0, text);
  REFUSED((qk_free_memory(), 0), == 0, text);
  CHECK(gmp_depth == 0 && error_depth == 0, "no bracket opened by a refusal");
}

/* qk_init_qk called again, with or without qk_free_memory before it,
 * makes the rings anew: no variable of the ring before it is served, the
 * univariate variable is "T" again, and "GISOLE" runs on the new ring.
 * A stop outside a command keeps its text through qk_init_internal_vars
 * until qk_reset_all. */
static void check_init_again(void) {
  for (int with_free = 0; with_free < 2; with_free++) {
    load_empty();
    qk_init_ppring_nb(2, "DRL");
    qk_import_ppring_var(0, "x");
    qk_import_ppring_var(1, "y");
    qk_import_uppring("zz");
    if (with_free) qk_free_memory();
    qk_init_qk();
    set_qk_output(host_output);
    set_qk_verbose(0);
    CHECK(qk_export_ppring_nb() == 0 && strcmp(qk_get_error(), "OK") == 0, "the old ring served (%d)",
          (int)qk_export_ppring_nb());
    REFUSED(qk_export_ppring_var(1), == NULL, "No variable 1 in the ring");
    const char *u = qk_export_uppring_var();
    CHECK(u != NULL && strcmp(u, "T") == 0, "univariate variable %s", u != NULL ? u : "(null)");
    /* on the ring without variables, then on a ring set again */
    qk_run_algo("GISOLE");
    CHECK(qk_export_new_gmp() != NULL, "GISOLE on the new ring: \"%s\"", qk_get_error());
    run_g_case("GISOLE", 40);
  }
  load_empty();
  qk_interrupt(1000, NULL);
  qk_init_internal_vars();
  REFUSED(qk_export_new_gmp(), == NULL, "USER STOP by Maple");
  REFUSED(qk_get_default_up(), == NULL, "USER STOP by Maple");
  run_case(&cases[1]);
}

static char push_text[160];
static void push_resizes(void) {
  qk_set_dim_sep_vector(1);
  snprintf(push_text, sizeof push_text, "%s", qk_get_error());
}
static void push_stops(void) { qk_interrupt(1000, NULL); }

/* The push of an import's bracket: a resize of the vector the import
 * writes is refused, the entry written where the import checked it; a
 * stop ends the import with its text and refusal value, the kernel
 * waiting for qk_reset_all. */
static void check_calls_from_the_push(void) {
  load_empty();
  mpz_t big;
  mpz_init_set_str(big, "-123456789012345678901234567890123456789", 10);
  qk_set_dim_sep_vector(8);
  push_call = push_resizes;
  int32_t done = qk_import_elt_vect_bz(qk_get_sep_vector(), big, 7);
  CHECK(done == 1 && strcmp(push_text, "qk_set_dim_sep_vector refused while a kernel call runs") == 0,
        "import %d, the push's resize: \"%s\"", (int)done, push_text);
  CHECK(qk_export_dim_vect_bz(qk_get_sep_vector()) == 8 && mpz_cmp(qk_get_sep_vector_elt(7), big) == 0,
        "the vector resized under the import");
  qk_vect_bz *v = qk_export_new_vect_bz(3);
  push_call = push_stops;
  done = qk_import_elt_vect_bz(v, big, 1);
  CHECK(done == 0 && strcmp(qk_get_error(), "USER STOP by Maple") == 0, "import %d after a stop: \"%s\"", (int)done,
        qk_get_error());
  CHECK(gmp_depth == 0 && error_depth == 0, "hooks unbalanced after a stop from the push");
  mpz_clear(big);
  run_case(&cases[1]);
}

/* qk_free_memory while the kernel's GMP functions are in force (pushed
 * by qk_set_gmp_alloc): the host's own integers then run on GMP's own
 * functions, never on the freed heaps; the pop still balances. */
static void check_gmp_after_free(void) {
  qk_init_qk();
  qk_reset_all();
  qk_set_gmp_alloc();
  qk_free_memory();
  mpz_t a, b;
  mpz_init_set_str(a, "123456789012345678901234567890123456789", 10);
  mpz_init_set_str(b, "-987654321098765432109876543210987654321", 10);
  mpz_mul(a, a, b);
  mpz_mul(a, a, a);
  char *text = mpz_get_str(NULL, 10, a);
  CHECK(strncmp(text, "1486756653599701701131893463512958409950", 40) == 0, "the host's product %.40s", text);
  void (*gmp_free)(void *, size_t);
  mp_get_memory_functions(NULL, NULL, &gmp_free);
  gmp_free(text, strlen(text) + 1);
  mpz_clear(a);
  mpz_clear(b);
  qk_restore_gmp_alloc();
  CHECK(gmp_depth == 0, "the push of qk_set_gmp_alloc left open");
}

/* The hooks compute with GMP for the host while "UISOLE" isolates
 * x^2 - 2 at 30, 62 and 300 bits, and at 300 bits on the engine: they
 * compute with the host's functions, right, the host's integer that
 * lives across the command holds its value, and the boxes are right. */
static void check_gmp_in_hooks(void) {
  static const int bits[] = {30, 62, 300, 300};
  for (int i = 0; i < 4; i++) {
    ucase k = cases[0];
    k.precisol = bits[i];
    mpz_init_set_ui(host_kept, 1);
    load_case(&k);
    if (i == 3) qk3_enable();
    gmp_work = 1;
    gmp_work_calls = gmp_work_wrong = 0;
    qk_run_algo(k.command);
    gmp_work = 0;
    qk3_disable();
    check_case(&k);
    CHECK(gmp_work_calls > 0 && gmp_work_wrong == 0, "%d bits%s: %d of the hooks' %d works wrong", bits[i],
          i == 3 ? " on the engine" : "", gmp_work_wrong, gmp_work_calls);
    mpz_t low;
    mpz_init(low);
    mpz_fdiv_r_2exp(low, host_kept, 64);
    CHECK(mpz_cmp_ui(low, 1) == 0, "%d bits: the host's integer across the command", bits[i]);
    mpz_clear(low);
    mpz_clear(host_kept);
  }
}

/* Before qk_init_qk there are no heaps: the doors refuse. */
static void check_before_init(void) {
  const char *text = "QK not initialised: call qk_init_qk";
  qk_run_algo("UISOLE");
  CHECK(strcmp(qk_get_error(), text) == 0, "command before init: \"%s\"", qk_get_error());
  qk_get_error()[0] = '\0';
  qk_reset_all();
  CHECK(strcmp(qk_get_error(), text) == 0, "reset before init: \"%s\"", qk_get_error());
  CHECK(qk_export_new_gmp() == NULL && qk_export_mark() == 0, "imports before init");
  /* refused, the host's own number it need not have initialised is 0 */
  mpz_t z;
  memset(z, 0x5a, sizeof z);
  const int32_t read = qk_import_bz_str(z, "12");
  const int zero = z->_mp_size == 0 && z->_mp_alloc >= 0;
  CHECK(read == 0 && zero, "a refused import left the host's number unwritten");
  if (zero) mpz_clear(z);
}

int main(void) {
  mp_get_memory_functions(&host_alloc, NULL, NULL);
  check_before_init();
  have_gp = system("command -v gp >/dev/null 2>&1") == 0;
  if (!have_gp) fprintf(stderr, "PARI/GP not found: oracle checks skipped\n");
  set_push_gmp_alloc_fnct(host_push_gmp);
  set_pop_gmp_alloc_fnct(host_pop_gmp);
  set_push_error_fnct(host_push_error);
  set_pop_error_fnct(host_pop_error);
  qk_init_qk();
  set_qk_output(host_output);
  set_qk_check_interrupt(host_check);
  qk_reset_all();
  CHECK(strcmp(qk_get_error(), "OK") == 0, "after reset");
  CHECK(get_qk_precisol() == 1 && get_qk_max_nb_roots() == 2147483647, "reset parameters");
  CHECK(strcmp(qk_export_uppring_var(), "T") == 0, "univariate variable");

  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) run_case(&cases[i]);
  const char *g_commands[] = {"GISOLE", "GISOLE01", "GISOLE01S"};
  for (int i = 0; i < 3; i++) {
    run_g_case(g_commands[i], 40);
    qk3_enable();
    run_g_case(g_commands[i], 300);
    qk3_disable();
  }
  const char *r_commands[] = {"RISOLE", "RISOLES", "RISOLE01", "RISOLE01S"};
  for (int i = 0; i < 4; i++) run_r_case(r_commands[i], 30, NULL, NULL);
  run_r_case("RISOLEI", 30, "-128", "384");
  run_r_case("RREFINEI", 30, "320", "400");
  qk3_enable();
  run_r_case("RREFINEI", 300, "320", "400");
  run_r_case("RISOLE", 300, NULL, NULL);
  qk3_disable();
  const char *rr_commands[] = {"RRISOLE", "RRISOLE01", "RRISOLE01S"};
  for (int i = 0; i < 3; i++) run_rr_case(rr_commands[i]);
  for (size_t i = 0; i < sizeof failing / sizeof failing[0]; i++) run_failing(&failing[i]);
  run_refusals();
  check_calls_from_the_interrupt_check();
  check_null_arguments();
  check_double_ends();
  check_out_of_range();
  check_stop_inside_an_import();
  check_calls_from_the_push();
  check_init_again();
  check_gmp_in_hooks();

  /* the numeric entry */
  qk_reset_all();
  set_qk_verbose(0);
  double a[3] = {-2, 0, 1}, roots[2];
  int32_t count = 0;
  qk_num_solve_u(a, 3, roots, &count);
  CHECK(count == 2 && roots[0] < -1.414 && roots[0] > -1.415 && roots[1] > 1.414 && roots[1] < 1.415,
        "numeric roots %d", (int)count);
  CHECK(gmp_pushes > 0 && gmp_depth == 0 && error_depth == 0, "hooks");
  check_after_free();
  check_gmp_after_free();
  if (failures == 0) printf("host: all checks passed\n");
  return failures == 0 ? 0 : 1;
}

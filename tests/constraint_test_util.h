/* Helpers of the constraint-value tests: polynomials from coefficient
 * strings, and the roots of P with the values of the constraints there
 * computed by PARI/GP at 200 digits, matched to root records by
 * containment. */
#ifndef QK_CONSTRAINT_TEST_UTIL_H
#define QK_CONSTRAINT_TEST_UTIL_H

#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfi.h>
#include <mpfr.h>

#include <sstream>
#include <string>
#include <vector>

#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"
#include "domain_test_util.h"
#include "polynomials/conv.h"
#include "polynomials/qk_sp.h"
#include "polynomials/rn_bz.h"
#include "polynomials/sp_conv.h"
#include "qk3/qk3_runtime.h"
#include "qk_test_util.h"

/* Working precision of the oracle's numbers in the checks. */
static const mpfr_prec_t kOracleBits = 800;

/* S := the polynomial of the decimal coefficients c (ascending). */
inline void ct_sup_of(sup_bz *S, const std::vector<std::string> &c) {
  dup_bz P;
  dup_bz_init_d(&P, (u32)c.size());
  for (size_t i = 0; i < c.size(); i++) mpz_set_str(&P.coeffs[i], c[i].c_str(), 10);
  dup_bz_2_sup_bz(S, &P);
}

/* S := the polynomial of the GP expression in x, through its coefficients
 * (ascending) printed by GP. */
inline void ct_sup(sup_bz *S, const std::string &gp_expr) {
  std::string out = qk_gp_once("V=Vecrev(if(1," + gp_expr + ")); for(i=1,#V,print(V[i]))\n");
  std::vector<std::string> c = qk_lines(out);
  if (gp_expr == "0") c.clear();
  ct_sup_of(S, c);
}

/* S := x^2 - 2, with no call of the oracle: runs in every forked child. */
inline void ct_x2m2(sup_bz *S) { ct_sup_of(S, {"-2", "0", "1"}); }

/* v^2 + c appended to the default system, through the host's imports. */
inline void ct_append_square_plus(i32 v, long c) {
  smp_bz *P = qk_export_new_list_mon_pp_bz();
  for (long a : {1L, c}) {
    pp *cell = qk_export_new_pp();
    if (a == 1) qk_set_pp_deg(cell, v, 2);
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_i(z, a);
    mon_pp_bz *m = qk_export_new_mon_pp_bz();
    qk_dset_mon_pp_bz(m, z, cell);
    qk_dappend_list_mon_pp_bz(P, m);
  }
  qk_dappend_list_smp_bz(qk_get_default_grob(), P);
}

/* The ring [x, y] (DRL) and the system x^2 - 2, y^2 - 3, through the
 * host's doors: the bivariate solver's inputs ("RURBIV"). */
inline void ct_two_squares() {
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  ct_append_square_plus(0, -2);
  ct_append_square_plus(1, -3);
}

/* The bivariate solver on n workers while it lives, as before after. */
struct CtWorkers {
  u32 saved;
  explicit CtWorkers(u32 n) : saved(qk3_nb_threads) { qk3_nb_threads = n; }
  ~CtWorkers() { qk3_nb_threads = saved; }
};
#ifdef QK_WITH_THREADS
#define CT_SKIP_WITHOUT_WORKERS() (void)0
#else
#define CT_SKIP_WITHOUT_WORKERS() GTEST_SKIP() << "no worker threads"
#endif

/* After a reset, "RURBIV" on x^2 - 2, y^2 - 3: its error text, then the
 * components it left in the default system. */
inline std::string ct_rurbiv_on_two_squares() {
  qk_reset_all();
  set_qk_verbose(0);
  ct_two_squares();
  qk_run_algo("RURBIV");
  return std::string(qk_get_error()) + written_by([](FILE *s) { list_smp_bz_out(qk_get_default_grob(), s); });
}

/* After a reset, x^2 - 2 made of monomials through the host's doors, at
 * precision bits and verbosity verbose. */
inline void ct_host_x2m2(i32 bits, i32 verbose) {
  qk_reset_all();
  set_qk_verbose(verbose);
  set_qk_precisol(bits);
  for (long c : {1L, -2L}) {
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_i(z, c);
    mon_upp_bz *m = qk_export_new_mon_upp_bz();
    qk_dset_mon_upp_bz(m, z, c == 1 ? 2 : 0);
    qk_dappend_list_mon_upp_bz(qk_get_default_up(), m);
  }
}

/* A new interval of the kernel's at precision p, its ends the decimal
 * texts lo and hi rounded outward. */
inline ibfr_t *ct_interval(mpfr_prec_t p, const char *lo, const char *hi) {
  ibfr_t *I = qk_export_new_mpfi();
  mpfi_set_prec(I, p);
  mpfr_set_str(&I->left, lo, 10, MPFR_RNDD);
  mpfr_set_str(&I->right, hi, 10, MPFR_RNDU);
  return I;
}

/* After a reset x^2 - 2 isolates to its two roots: the kernel runs on. */
inline void expect_next_command_runs() {
  qk_reset_all();
  set_qk_verbose(0);
  ct_x2m2(qk_get_default_up());
  qk_run_algo("UISOLE");
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(qk_get_default_sols_eqs()->count, 2u);
}

/* Sign of x^2 - 2 at an end of a box, exactly. */
inline int sign_x2m2(mpfr_srcptr x) {
  mpq_t q;
  mpq_init(q);
  mpfr_get_q(q, x);
  mpq_mul(q, q, q);
  int s = mpq_cmp_si(q, 2, 1);
  mpq_clear(q);
  return s;
}

/* The command's right answer on x^2 - 2: "OK", two boxes, one on each
 * side of 0, each with a sign change of x^2 - 2 across it. */
inline void expect_sqrt2_boxes(const std::string &what) {
  EXPECT_STREQ(qk_get_error(), "OK") << what;
  list_vect_ibfr *B = qk_get_default_sols_eqs();
  ASSERT_NE(B, nullptr) << what;
  ASSERT_EQ(B->count, 2u) << what;
  int side = 0;
  for (list_vect_ibfr_node *n = B->head; n != nullptr; n = n->next) {
    ibfr_t *I = &n->elt->elts[0];
    EXPECT_LT(sign_x2m2(&I->left) * sign_x2m2(&I->right), 0) << what << ": no root of x^2-2 in a box";
    side += mpfr_sgn(&I->left) > 0 ? 1 : -1;
    EXPECT_EQ(mpfr_sgn(&I->left), mpfr_sgn(&I->right)) << what;
  }
  EXPECT_EQ(side, 0) << what << ": sqrt(2) and -sqrt(2)";
}

inline void ct_list(list_sup_bz *L, const std::vector<std::string> &C) {
  list_sup_bz_init(L);
  for (const std::string &c : C) {
    sup_bz *s = (sup_bz *)qk_alloc(sizeof(sup_bz), qk_default_heap);
    ct_sup(s, c);
    list_sup_bz_append(L, s);
  }
}

/* A GP real printed by printf("%.190e"): "d.ddd e-5" or "0.e-38". */
inline void ct_parse(mpfr_t v, std::string s, mpfr_prec_t bits = kOracleBits) {
  std::string t;
  for (char ch : s)
    if (ch != ' ') t.push_back(ch);
  mpfr_init2(v, bits);
  mpfr_set_str(v, t.c_str(), 10, MPFR_RNDN);
}

struct CtRoot {
  mpfr_t x;
  std::vector<bool> zero;         /* per constraint: vanishes at the root */
  std::vector<std::string> value; /* per constraint, GP's text */
  mpfr_prec_t bits = kOracleBits; /* the numbers' working precision */
};

/* The real roots of P and the values of C there, at digits decimal
 * digits (200 unless more are asked); with den >= 0 the values of
 * constraints other than den are divided by C[den]. */
inline std::vector<CtRoot> ct_oracle(const std::string &P, const std::vector<std::string> &C,
                                     int den = -1, long digits = 200) {
  std::string cs;
  for (size_t i = 0; i < C.size(); i++) cs += (i ? "," : "") + std::string("if(1,") + C[i] + ")";
  const std::string D = std::to_string(digits), shown = std::to_string(digits - 10);
  std::string s = "default(realprecision," + D + "); P=if(1," + P + "); C=[" + cs +
                  "]; R=polrootsreal(P); print(#R); for(j=1,#R, printf(\"%." + shown + "e\\n\", R[j]); "
                  "for(i=1,#C, G=gcd(P,C[i]); z=(poldegree(G)>0 && "
                  "abs(subst(G,x,R[j]))<10^-" + std::to_string(digits * 3 / 4) + "); print(z); v=subst(C[i],x,R[j]); ";
  if (den >= 0)
    s += "if(i!=" + std::to_string(den + 1) + ", v=v/subst(C[" + std::to_string(den + 1) +
         "],x,R[j])); ";
  s += "printf(\"%." + shown + "e\\n\", v)))\n";
  std::istringstream in(qk_gp_once(s));
  std::vector<CtRoot> roots;
  std::string line;
  int n = 0;
  if (!std::getline(in, line)) return roots;
  n = atoi(line.c_str());
  roots.resize(n);
  /* 200 digits keep the 800 bits the checks always had */
  const mpfr_prec_t bits = digits <= 200 ? kOracleBits : (mpfr_prec_t)(digits * 10 / 3) + 200;
  for (int j = 0; j < n; j++) {
    roots[j].bits = bits;
    std::getline(in, line);
    ct_parse(roots[j].x, line, bits);
    for (size_t i = 0; i < C.size(); i++) {
      std::getline(in, line);
      roots[j].zero.push_back(line == "1");
      std::getline(in, line);
      roots[j].value.push_back(line);
    }
  }
  return roots;
}

/* The oracle's root inside the record r (its real interval, exactly);
 * -1 when none or several. */
inline int ct_match(const std::vector<CtRoot> &roots, const rn_bz *r) {
  mpfr_prec_t p0 = bfr_prec_save();
  mpfr_set_default_prec(kOracleBits);
  ibfr_t I;
  rn_bz_2_ibfr(&I, r);
  bfr_prec_restore(p0);
  /* GP's roots are good to 200 digits: a little room around a point */
  mpfr_t lo, hi, eps;
  mpfr_init2(lo, kOracleBits);
  mpfr_init2(hi, kOracleBits);
  mpfr_init2(eps, kOracleBits);
  int found = -1;
  for (size_t j = 0; j < roots.size(); j++) {
    mpfr_abs(eps, roots[j].x, MPFR_RNDU);
    mpfr_add_ui(eps, eps, 1, MPFR_RNDU);
    mpfr_mul_2si(eps, eps, -600, MPFR_RNDU);
    mpfr_sub(lo, &I.left, eps, MPFR_RNDD);
    mpfr_add(hi, &I.right, eps, MPFR_RNDU);
    bool in = mpfr_cmp(roots[j].x, lo) >= 0 && mpfr_cmp(roots[j].x, hi) <= 0;
    /* ]left, right]: the open end (the real right end of a mirrored
     * record) holds the root of another record */
    if (in && binrat_cmp(&r->left, &r->right) != 0) {
      mpfr_t open_end;
      mpfr_init2(open_end, kOracleBits);
      mpfr_set(open_end, r->side < 0 ? &I.right : &I.left, MPFR_RNDN);
      mpfr_sub(open_end, open_end, roots[j].x, MPFR_RNDN);
      mpfr_abs(open_end, open_end, MPFR_RNDN);
      if (mpfr_cmp(open_end, eps) <= 0) in = false;
    }
    if (in) {
      if (found >= 0) return -1;
      found = (int)j;
    }
  }
  return found;
}

/* What is wrong with the entry v for constraint i at root j, "" when
 * nothing: exactly [0, 0] where C_i vanishes, else an interval with 0
 * neither inside nor at an end that holds GP's value (up to GP's own
 * digits, 200 bits below the oracle's precision). */
inline std::string ct_entry_fault(const ibfr_t *v, const CtRoot &root, size_t i) {
  bool exact_zero = mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right);
  if (root.zero[i]) return exact_zero ? "" : "the constraint vanishes, the entry is not [0, 0]";
  if (exact_zero) return "[0, 0] where the constraint does not vanish";
  if (mpfi_has_zero(v)) return "the sign is not certain";
  mpfr_t val, lo, hi, eps;
  ct_parse(val, root.value[i], root.bits);
  mpfr_prec_t b = root.bits + mpfi_get_prec(v);
  mpfr_init2(lo, b);
  mpfr_init2(hi, b);
  mpfr_init2(eps, root.bits);
  mpfr_abs(eps, val, MPFR_RNDU);
  mpfr_mul_2si(eps, eps, -(long)(root.bits - 200), MPFR_RNDU);
  mpfr_sub(lo, &v->left, eps, MPFR_RNDD);
  mpfr_add(hi, &v->right, eps, MPFR_RNDU);
  std::string fault;
  if (!(mpfr_cmp(lo, val) <= 0 && mpfr_cmp(val, hi) <= 0))
    fault = "the entry does not hold the value " + root.value[i].substr(0, 40);
  else if (mpfr_sgn(val) != (mpfr_sgn(&v->left) > 0 ? 1 : -1))
    fault = "wrong sign";
  mpfr_clears(val, lo, hi, eps, (mpfr_ptr)0);
  return fault;
}

inline void ct_check_entry(const ibfr_t *v, const CtRoot &root, size_t i, const std::string &what) {
  std::string fault = ct_entry_fault(v, root, i);
  EXPECT_TRUE(fault.empty()) << what << ": " << fault;
}

/* (right - left)/|right + left| <= 2^-prec, computed exactly enough. */
inline bool ct_rel_diam_le(const ibfr_t *v, u32 prec) {
  if (mpfr_zero_p(&v->left) && mpfr_zero_p(&v->right)) return true;
  mpfr_t d, s;
  mpfr_init2(d, 4 * kOracleBits);
  mpfr_init2(s, 4 * kOracleBits);
  mpfr_sub(d, &v->right, &v->left, MPFR_RNDU);
  mpfr_add(s, &v->right, &v->left, MPFR_RNDZ);
  mpfr_abs(s, s, MPFR_RNDZ);
  mpfr_div(d, d, s, MPFR_RNDU);
  return mpfr_cmp_ui_2exp(d, 1, -(mpfr_exp_t)prec) <= 0;
}

/* The search interval [lo/16, hi/16] imported into the solver state;
 * returns it as GP text. */
inline std::string ct_search_interval(long lo, long hi) {
  mpz_t a, b;
  mpz_init_set_si(a, lo);
  mpz_init_set_si(b, hi);
  qk_import_todo_interv_u_rn_bz(a, 4, b, 4);
  return "[" + std::to_string(lo) + "/16," + std::to_string(hi) + "/16]";
}

#endif

/* The doors of the host header: after qk_free_memory each one refuses
 * (a table that the header's own declarations must match), a null
 * address is refused with a reason, and an init called again gives back
 * what the last one made. */
#include <gtest/gtest.h>
#include <gmp.h>
#include <malloc.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "QKExport/qk_commands.h"
#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_isole.h"
#include "QKExport/qk_run.h"
#include "constraint_test_util.h"
#include "qk_test_util.h"
#include "runtime/qk_asan.h"
#include "runtime/qkerror.h"

namespace {

struct HostDoors : ::testing::Test {
  void SetUp() override {
    qk_reset_all();
    set_qk_verbose(0);
  }
  void TearDown() override { qk_reset_all(); }
};

/* The functions qkkernel.h declares, the seven of each list kind
 * included. */
std::set<std::string> header_doors() {
  std::ifstream in(QK_SOURCE_DIR "/QKExport/qkkernel.h");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string h = std::regex_replace(ss.str(), std::regex(R"(/\*[\s\S]*?\*/)"), "");
  std::set<std::string> names;
  std::istringstream lines(h);
  const std::regex decl(R"(^[A-Za-z_][\w\s\*]*?\b(\w+)\s*\()");
  const std::regex list(R"(^QK_HOST_LIST\((\w+),)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, list)) {
      const std::string W = m[1];
      for (const char *f : {"qk_export_new_list_", "qk_reinit_list_", "qk_dappend_list_"}) names.insert(f + W);
      for (const char *f : {"_nb", "_firstnode", "_nextnode", "_monnode"}) names.insert("qk_export_list_" + W + f);
    } else if (line.rfind("typedef", 0) != 0 && line.rfind("#", 0) != 0 && std::regex_search(line, m, decl)) {
      names.insert(m[1]);
    }
  }
  return names;
}

/* What the host made before qk_free_memory: after it, every address
 * below points into released memory. */
struct Stale {
  bz_t *z, *arr;
  ibfr_t *I;
  pp *cell;
  mon_pp_bz *mp;
  mon_upp_bz *mu;
  vect_bz *vb;
  vect_ibfr *vi;
  list_mon_pp_bz *l_mon_pp_bz;
  list_smp_bz *l_smp_bz;
  list_mon_upp_bz *l_mon_upp_bz;
  list_sup_bz *l_sup_bz;
  list_vect_ibfr *l_vect_ibfr;
  list_mon_pp_bz_node *n_mon_pp_bz;
  list_smp_bz_node *n_smp_bz;
  list_mon_upp_bz_node *n_mon_upp_bz;
  list_sup_bz_node *n_sup_bz;
  list_vect_ibfr_node *n_vect_ibfr;
};

Stale make_objects() {
  Stale s;
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  s.z = qk_export_new_gmp();
  /* 1: the quotients' imports take it as a denominator and do their work */
  qk_import_bz_i(s.z, 1);
  s.arr = up_from_qk3(2);
  s.I = qk_export_new_mpfi();
  /* finite ends, which the exports take */
  qk_import_mpfi_d(s.I, 0.5);
  s.cell = qk_export_new_pp();
  s.mp = qk_export_new_mon_pp_bz();
  s.mu = qk_export_new_mon_upp_bz();
  s.vb = qk_export_new_vect_bz(2);
  s.vi = qk_export_new_vect_ibfr(2);
  s.l_mon_pp_bz = qk_export_new_list_mon_pp_bz();
  qk_dappend_list_mon_pp_bz(s.l_mon_pp_bz, s.mp);
  s.l_smp_bz = qk_export_new_list_smp_bz();
  qk_dappend_list_smp_bz(s.l_smp_bz, s.l_mon_pp_bz);
  s.l_mon_upp_bz = qk_export_new_list_mon_upp_bz();
  qk_dappend_list_mon_upp_bz(s.l_mon_upp_bz, s.mu);
  s.l_sup_bz = qk_export_new_list_sup_bz();
  qk_dappend_list_sup_bz(s.l_sup_bz, s.l_mon_upp_bz);
  s.l_vect_ibfr = qk_export_new_list_vect_ibfr();
  qk_dappend_list_vect_ibfr(s.l_vect_ibfr, s.vi);
  s.n_mon_pp_bz = s.l_mon_pp_bz->head;
  s.n_smp_bz = s.l_smp_bz->head;
  s.n_mon_upp_bz = s.l_mon_upp_bz->head;
  s.n_sup_bz = s.l_sup_bz->head;
  s.n_vect_ibfr = s.l_vect_ibfr->head;
  /* a scope of the host's own, for the scope doors to work in */
  qk_export_mark();
  return s;
}

struct Door {
  const char *name;
  /* calls the door; true when it returned its failure value */
  std::function<bool()> refused;
  /* doors that serve without heaps: why */
  const char *open_because;
};

#define DOOR(f, ...) Door{#f, [&] { return __VA_ARGS__; }, nullptr}
#define VOID_DOOR(f, ...) Door{#f, [&] { return (f(__VA_ARGS__), true); }, nullptr}
#define OPEN_DOOR(f, why) Door{#f, nullptr, why}
#define LIST_DOORS(W, elt)                                                                  \
  DOOR(qk_export_new_list_##W, qk_export_new_list_##W() == nullptr), VOID_DOOR(qk_reinit_list_##W, s.l_##W), \
      VOID_DOOR(qk_dappend_list_##W, s.l_##W, elt), DOOR(qk_export_list_##W##_nb, qk_export_list_##W##_nb(s.l_##W) == 0), \
      DOOR(qk_export_list_##W##_firstnode, qk_export_list_##W##_firstnode(s.l_##W) == nullptr),     \
      DOOR(qk_export_list_##W##_nextnode, qk_export_list_##W##_nextnode(s.n_##W) == nullptr),         \
      DOOR(qk_export_list_##W##_monnode, qk_export_list_##W##_monnode(s.n_##W) == nullptr)

std::vector<Door> every_door(Stale &s) {
  // clang-format off
  const char *hook = "a hook or its setter: installed before qk_init_qk";
  /* the rows are called after this returns */
  static double coeffs[3] = {-2, 0, 1}, roots[2];
  static i32 count = 7;
  return {
    OPEN_DOOR(set_push_gmp_alloc_fnct, hook), OPEN_DOOR(set_pop_gmp_alloc_fnct, hook),
    OPEN_DOOR(set_push_error_fnct, hook), OPEN_DOOR(set_pop_error_fnct, hook),
    OPEN_DOOR(default_pop_gmp_alloc_fnct, "a pop puts back what its push saved"),
    OPEN_DOOR(default_push_error_fnct, hook), OPEN_DOOR(default_pop_error_fnct, hook),
    OPEN_DOOR(qk_restore_gmp_alloc, "a pop puts back what its push saved"),
    OPEN_DOOR(qk_init_qk, "the initialisation"), OPEN_DOOR(internal_init_qk, "the initialisation"),
    OPEN_DOOR(qk_get_error, "the text of every refusal"),
    /* refused, the push keeps GMP's functions as they are */
    Door{"default_push_gmp_alloc_fnct", [] {
      void *(*a)(size_t), *(*a1)(size_t);
      void *(*r)(void *, size_t, size_t), *(*r1)(void *, size_t, size_t);
      void (*f)(void *, size_t), (*f1)(void *, size_t);
      mp_get_memory_functions(&a, &r, &f);
      default_push_gmp_alloc_fnct(QK_gmpalloc_std, QK_gmprealloc_std, QK_gmpfree_std);
      mp_get_memory_functions(&a1, &r1, &f1);
      default_pop_gmp_alloc_fnct();
      return a1 == a && r1 == r && f1 == f;
    }, nullptr},
    VOID_DOOR(set_qk_output, nullptr), VOID_DOOR(set_qk_default_output), VOID_DOOR(set_qk_check_interrupt, nullptr),
    VOID_DOOR(set_qk_dont_use_signal), VOID_DOOR(set_qk_groebner, nullptr), VOID_DOOR(qk_stable),
    VOID_DOOR(qk_unstable), VOID_DOOR(qk3_enable), VOID_DOOR(qk3_disable), VOID_DOOR(qk_infos),
    VOID_DOOR(qk_reset_all), VOID_DOOR(qk_init_internal_vars), VOID_DOOR(qk_free_memory),
    VOID_DOOR(qk_set_gmp_alloc),
    DOOR(qk_export_mark, qk_export_mark() == 0), DOOR(qk_export_unmark, qk_export_unmark() == 0),
    DOOR(qk_export_collect, qk_export_collect() == 0), DOOR(qk_export_preserve_grob, qk_export_preserve_grob() == 0),
    VOID_DOOR(set_qk_precisol, 50), DOOR(get_qk_precisol, get_qk_precisol() == 0), VOID_DOOR(set_qk_nbprimes, 3),
    VOID_DOOR(set_qk_max_nb_roots, 3), VOID_DOOR(unset_qk_max_nb_roots),
    DOOR(get_qk_max_nb_roots, get_qk_max_nb_roots() == 0), VOID_DOOR(set_qk_verbose, 0),
    VOID_DOOR(set_qk_hybrid_limit, 5), DOOR(get_qk_hybrid_limit, get_qk_hybrid_limit() == 0),
    VOID_DOOR(set_qk_precision_level, 2), DOOR(get_qk_precision_level, get_qk_precision_level() == 0),
    VOID_DOOR(qk_set_sepvar, 1), VOID_DOOR(qk_set_sepvect, 1), DOOR(qk_get_sepvar, qk_get_sepvar() == 0),
    DOOR(qk_get_sepvect, qk_get_sepvect() == 0), DOOR(qk_set_dim_sep_vector, qk_set_dim_sep_vector(2) == 0),
    DOOR(qk_get_sep_vector, qk_get_sep_vector() == nullptr),
    DOOR(qk_get_sep_vector_elt, qk_get_sep_vector_elt(0) == nullptr),
    DOOR(qk_set_dim_constraints_dens, qk_set_dim_constraints_dens(2) == 0),
    DOOR(qk_get_constraints_dens, qk_get_constraints_dens() == nullptr),
    DOOR(qk_get_constraints_dens_elt, qk_get_constraints_dens_elt(0) == nullptr),
    VOID_DOOR(set_tci_params, 10, 0, 1, 0, 1, 4, 40),
    DOOR(qk_get_default_up, qk_get_default_up() == nullptr),
    DOOR(qk_get_default_ineqs_u, qk_get_default_ineqs_u() == nullptr),
    DOOR(qk_get_default_grob, qk_get_default_grob() == nullptr),
    DOOR(qk_get_default_rr, qk_get_default_rr() == nullptr),
    DOOR(qk_get_default_ineqs_m, qk_get_default_ineqs_m() == nullptr),
    DOOR(qk_get_default_restrict_m, qk_get_default_restrict_m() == nullptr),
    DOOR(qk_get_default_saturate_m, qk_get_default_saturate_m() == nullptr),
    DOOR(qk_get_default_rur_ext, qk_get_default_rur_ext() == nullptr),
    DOOR(qk_get_default_rur_den, qk_get_default_rur_den() == nullptr),
    DOOR(qk_get_default_rur_num_vars, qk_get_default_rur_num_vars() == nullptr),
    DOOR(qk_get_default_rur_num_ineqs, qk_get_default_rur_num_ineqs() == nullptr),
    DOOR(qk_get_default_sols_eqs, qk_get_default_sols_eqs() == nullptr),
    DOOR(qk_get_default_sols_eqs_u, qk_get_default_sols_eqs_u() == nullptr),
    DOOR(qk_get_default_sols_ineqs, qk_get_default_sols_ineqs() == nullptr),
    DOOR(qk_get_default_tci_pol, qk_get_default_tci_pol() == nullptr),
    DOOR(qk_get_default_tci_abs, qk_get_default_tci_abs() == nullptr),
    DOOR(qk_get_default_tci_ords, qk_get_default_tci_ords() == nullptr),
    DOOR(qk_get_default_tci_abs_r, qk_get_default_tci_abs_r() == nullptr),
    DOOR(qk_get_default_tci_ords_r, qk_get_default_tci_ords_r() == nullptr),
    DOOR(qk_get_time, qk_get_time() == 0), DOOR(qk_get_degrad, qk_get_degrad() == 0),
    DOOR(qk_get_dimquo, qk_get_dimquo() == 0), DOOR(qk_get_iszdim, qk_get_iszdim() == 0),
    DOOR(qk_get_shape_lemma, qk_get_shape_lemma() == 0),
    DOOR(qk_get_import_buff, qk_get_import_buff() == nullptr),
    VOID_DOOR(qk_run_algo, "UISOLE"), DOOR(qk_find_fnct, qk_find_fnct("UISOLE") == -1),
    DOOR(compute_groebner_drl_int, compute_groebner_drl_int() == 0), VOID_DOOR(qk_interrupt, 1000, nullptr),
    DOOR(qk_export_new_gmp, qk_export_new_gmp() == nullptr), VOID_DOOR(qk_import_bz_gmp, s.z, s.z),
    VOID_DOOR(qk_import_bz_i, s.z, 5), DOOR(qk_import_bz_str, qk_import_bz_str(s.z, "5") == 0),
    DOOR(qk_export_bz_gmp, qk_export_bz_gmp(s.z) == nullptr), DOOR(qk_export_bz_str, qk_export_bz_str(s.z) == nullptr),
    DOOR(qk_export_new_mpfi, qk_export_new_mpfi() == nullptr), VOID_DOOR(qk_import_mpfi_d, s.I, 0.5),
    VOID_DOOR(qk_import_ibfr_mpfr, s.I, s.I), DOOR(qk_import_mpfi_r, qk_import_mpfi_r(s.I, s.z, s.z, 10) == 0),
    DOOR(qk_import_mpfi_r_r, qk_import_mpfi_r_r(s.I, s.z, s.z, s.z, s.z, 10) == 0),
    DOOR(qk_export_ibfr_mpfi, qk_export_ibfr_mpfi(s.I) == nullptr),
    DOOR(qk_export_ibfr_mpfr, qk_export_ibfr_mpfr(s.I) == nullptr),
    DOOR(qk_export_mpfi_left_mantissa, qk_export_mpfi_left_mantissa(s.I) == nullptr),
    DOOR(qk_export_mpfi_right_mantissa, qk_export_mpfi_right_mantissa(s.I) == nullptr),
    DOOR(qk_export_mpfi_left_exp, qk_export_mpfi_left_exp(s.I) == 0),
    DOOR(qk_export_mpfi_right_exp, qk_export_mpfi_right_exp(s.I) == 0),
    DOOR(qk_export_mpfi_str, qk_export_mpfi_str(s.I) == nullptr),
    DOOR(qk_rat_2_mpfi_str, qk_rat_2_mpfi_str("1", "3") == nullptr),
    DOOR(qk_get_todo_interv_u_mpfi, qk_get_todo_interv_u_mpfi() == nullptr),
    VOID_DOOR(qk_import_todo_interv_u_mpfi, s.I, s.I),
    DOOR(qk_get_todo_interv_u_rn_bz, qk_get_todo_interv_u_rn_bz() == nullptr),
    VOID_DOOR(qk_import_todo_interv_u_rn_bz, s.z, 0, s.z, 0), VOID_DOOR(qk_import_todo_interv_u_doubles, -1, 1),
    DOOR(qk_get_default_ppring_ref, qk_get_default_ppring_ref() == nullptr),
    DOOR(qk_init_ppring_nb, qk_init_ppring_nb(3, "LEX") == 0),
    DOOR(qk_import_ppring_var, qk_import_ppring_var(0, "z") == 0),
    DOOR(qk_export_ppring_nb, qk_export_ppring_nb() == 0),
    DOOR(qk_export_ppring_var, qk_export_ppring_var(0) == nullptr),
    DOOR(qk_export_ppring_vars, qk_export_ppring_vars() == nullptr),
    DOOR(qk_get_default_uppring_ref, qk_get_default_uppring_ref() == nullptr),
    VOID_DOOR(qk_import_uppring, "U"), DOOR(qk_export_uppring_var, qk_export_uppring_var() == nullptr),
    DOOR(qk_export_new_pp, qk_export_new_pp() == nullptr), DOOR(qk_set_pp_deg, qk_set_pp_deg(s.cell, 0, 1) == 0),
    DOOR(qk_export_pp_deg, qk_export_pp_deg(s.cell, 0) == 0),
    DOOR(qk_export_new_mon_pp_bz, qk_export_new_mon_pp_bz() == nullptr),
    VOID_DOOR(qk_dset_mon_pp_bz, s.mp, s.z, s.cell),
    DOOR(qk_export_mon_pp_bz_coeff, qk_export_mon_pp_bz_coeff(s.mp) == nullptr),
    DOOR(qk_export_mon_pp_bz_pp, qk_export_mon_pp_bz_pp(s.mp) == nullptr),
    DOOR(qk_export_new_mon_upp_bz, qk_export_new_mon_upp_bz() == nullptr), VOID_DOOR(qk_dset_mon_upp_bz, s.mu, s.z, 2),
    DOOR(qk_export_mon_upp_bz_coeff, qk_export_mon_upp_bz_coeff(s.mu) == nullptr),
    DOOR(qk_export_mon_upp_bz_deg, qk_export_mon_upp_bz_deg(s.mu) == 0),
    DOOR(qk_export_new_vect_ibfr, qk_export_new_vect_ibfr(2) == nullptr),
    DOOR(qk_export_dim_vect_ibfr, qk_export_dim_vect_ibfr(s.vi) == 0),
    DOOR(qk_export_elt_vect_ibfr, qk_export_elt_vect_ibfr(s.vi, 0) == nullptr),
    DOOR(qk_import_elt_vect_ibfr, qk_import_elt_vect_ibfr(s.vi, s.I, 0) == 0),
    DOOR(qk_export_new_vect_bz, qk_export_new_vect_bz(2) == nullptr),
    DOOR(qk_export_dim_vect_bz, qk_export_dim_vect_bz(s.vb) == 0),
    DOOR(qk_export_elt_vect_bz, qk_export_elt_vect_bz(s.vb, 0) == nullptr),
    DOOR(qk_import_elt_vect_bz, qk_import_elt_vect_bz(s.vb, s.z, 0) == 0),
    LIST_DOORS(mon_pp_bz, s.mp), LIST_DOORS(smp_bz, s.l_mon_pp_bz), LIST_DOORS(mon_upp_bz, s.mu),
    LIST_DOORS(sup_bz, s.l_mon_upp_bz), LIST_DOORS(vect_ibfr, s.vi),
    DOOR(qk_num_solve_u, (qk_num_solve_u(coeffs, 3, roots, &count), count == -1)),
    DOOR(up_from_qk3, up_from_qk3(2) == nullptr), VOID_DOOR(set_coeff_up_in_qk3, s.arr, 0, s.z),
    DOOR(get_coeff_up_from_qk3, get_coeff_up_from_qk3(s.arr, 0) == nullptr),
    DOOR(internal_qk3_up_d_sfp, internal_qk3_up_d_sfp(s.arr, 2) == -1),
  };
  // clang-format on
}

/* After qk_free_memory every door of the header but the hooks, the
 * initialisation and the error text refuses with its failure value and
 * says why, without touching what the host made before (ASan sees every
 * read of released memory); qk_init_qk brings the kernel back. */
TEST_F(HostDoors, EveryDoorRefusesAfterFree) {
  Stale s = make_objects();
  qk_free_memory();
  /* GMP's own functions, so that a push that installed the kernel's shows */
  mp_set_memory_functions(nullptr, nullptr, nullptr);
  std::vector<Door> doors = every_door(s);
  std::set<std::string> in_table;
  for (Door &d : doors) {
    in_table.insert(d.name);
    if (d.refused == nullptr) continue;
    strcpy(qk_get_error(), "");
    EXPECT_TRUE(d.refused()) << d.name << " answered";
    EXPECT_STREQ(qk_get_error(), QK_NOT_INITIALISED) << d.name;
  }
  EXPECT_EQ(in_table, header_doors()) << "every door of qkkernel.h has its row";
  qk_init_qk();
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  expect_next_command_runs();
}

/* Every door of the header called from another thread than the one
 * that initialised the kernel, while no command runs: refused with its
 * failure value and "<door> refused from another thread" in that
 * thread's own error text, nothing of the kernel touched (ASan and TSan
 * see any access); the hooks and the kernel stay as they were, the
 * kernel's thread keeps its text and runs on. Only qk_interrupt (an ask,
 * tested apart) and qk_get_error (the thread's own text) serve it; the
 * default error push and pop do nothing at all. */
TEST_F(HostDoors, EveryDoorRefusesAnotherThread) {
  Stale s = make_objects();
  qk_import_bz_i(s.z, 12345);
  strcpy(qk_get_error(), "OK");
  std::vector<Door> doors = every_door(s);
  std::vector<std::string> faults;
  std::set<std::string> called;
  std::thread([&] {
    auto expect = [&](const std::string &name, bool refused, const std::string &door) {
      called.insert(name);
      const std::string text = qk_get_error();
      if (!refused || text != door + " refused from another thread") faults.push_back(name + ": " + text);
    };
    for (Door &d : doors) {
      const std::string name = d.name;
      if (d.refused == nullptr || name == "qk_interrupt") continue;
      strcpy(qk_get_error(), "");
      const bool refused = d.refused();
      expect(name, refused, name == "default_push_gmp_alloc_fnct" ? "default_pop_gmp_alloc_fnct" : name);
    }
    /* the doors open before qk_init_qk: the kernel's hooks and GMP's
     * functions stay */
    void *(*gmp)(size_t);
    mp_get_memory_functions(&gmp, nullptr, nullptr);
    auto gmp_kept = [&] {
      void *(*now)(size_t);
      mp_get_memory_functions(&now, nullptr, nullptr);
      return now == gmp;
    };
    const struct {
      const char *name;
      std::function<bool()> refused;
    } open[] = {
        {"set_push_gmp_alloc_fnct",
         [] { return (set_push_gmp_alloc_fnct(BracketDepth::push_gmp), push_gmp_alloc_fnct != BracketDepth::push_gmp); }},
        {"set_pop_gmp_alloc_fnct",
         [] { return (set_pop_gmp_alloc_fnct(BracketDepth::pop_gmp), pop_gmp_alloc_fnct != BracketDepth::pop_gmp); }},
        {"set_push_error_fnct",
         [] { return (set_push_error_fnct(BracketDepth::push_error), push_error_fnct != BracketDepth::push_error); }},
        {"set_pop_error_fnct",
         [] { return (set_pop_error_fnct(BracketDepth::pop_error), pop_error_fnct != BracketDepth::pop_error); }},
        {"default_pop_gmp_alloc_fnct", [&] { return (default_pop_gmp_alloc_fnct(), gmp_kept()); }},
        {"qk_restore_gmp_alloc", [&] { return (qk_restore_gmp_alloc(), gmp_kept()); }},
        {"qk_init_qk", [] { return (qk_init_qk(), true); }},
        {"internal_init_qk", [] { return (internal_init_qk(1), true); }},
    };
    for (const auto &o : open) {
      strcpy(qk_get_error(), "");
      expect(o.name, o.refused(), o.name);
    }
  }).join();
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  const std::set<std::string> apart = {"qk_interrupt", "qk_get_error", "default_push_error_fnct",
                                        "default_pop_error_fnct"};
  for (const Door &d : doors) {
    if (apart.count(d.name) == 0) {
      EXPECT_EQ(called.count(d.name), 1u) << d.name << " not called from the other thread";
    }
  }
  /* the kernel's thread: its text, its objects, its heaps */
  EXPECT_STREQ(qk_get_error(), "OK");
  EXPECT_EQ(mpz_cmp_ui(s.z, 12345), 0);
  EXPECT_EQ(qk_export_list_smp_bz_nb(s.l_smp_bz), 1u);
  EXPECT_EQ(qk_export_ppring_nb(), 2);
  expect_next_command_runs();
}

/* The fuzz target of the host interface calls every door of the header
 * (a door added without its call in the target's table fails here) and
 * every command of the table, each call under an id of its own. */
TEST(HostFuzzTable, CallsEveryDoorAndEveryCommand) {
  std::ifstream in(QK_SOURCE_DIR "/tests/fuzz/fuzz_host.cpp");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string src = std::regex_replace(ss.str(), std::regex(R"(/\*[\s\S]*?\*/)"), "");
  std::set<std::string> called;
  std::set<int> ids;
  int rows = 0;
  const std::regex row(R"(\b(OP|VARIANT|HOST)\((\d+),\s*(\w+)[,)])");
  for (auto it = std::sregex_iterator(src.begin(), src.end(), row); it != std::sregex_iterator(); ++it) {
    rows++;
    ids.insert(std::stoi((*it)[2]));
    if ((*it)[1] != "HOST") called.insert((*it)[3]);
  }
  const std::set<std::string> doors = header_doors();
  for (const std::string &d : doors) EXPECT_TRUE(called.count(d)) << d << " has no call in the target's table";
  for (const std::string &c : called) EXPECT_TRUE(doors.count(c)) << c << " is no door of the header";
  EXPECT_EQ((int)ids.size(), rows) << "an id given twice";
  std::smatch m;
  ASSERT_TRUE(std::regex_search(src, m, std::regex(R"(kCommands\[\] = \{([\s\S]*?)\};)")));
  const std::string names = m[1];
  for (int i = 0; i < QK_FNCTS_NB; i++)
    EXPECT_NE(names.find(std::string("\"") + QK_FNCTS_TAB[i].name + "\""), std::string::npos)
        << QK_FNCTS_TAB[i].name << " is not among the target's commands";
}

/* The doors that only read: a hook of a running command may call them. */
bool door_reads(const std::string &n) {
  static const std::set<std::string> reads = {
      "qk_find_fnct", "qk_infos", "qk_export_bz_gmp", "qk_export_ibfr_mpfi", "qk_export_ibfr_mpfr",
      "qk_export_mpfi_left_exp", "qk_export_mpfi_right_exp", "qk_export_ppring_nb", "qk_export_ppring_var",
      "qk_export_ppring_vars", "qk_export_uppring_var", "qk_export_pp_deg", "qk_export_mon_pp_bz_coeff",
      "qk_export_mon_pp_bz_pp", "qk_export_mon_upp_bz_coeff", "qk_export_mon_upp_bz_deg", "get_coeff_up_from_qk3"};
  for (const char *p : {"qk_get_", "get_qk_", "qk_export_list_", "qk_export_dim_vect_", "qk_export_elt_vect_"})
    if (n.rfind(p, 0) == 0) return true;
  return reads.count(n) > 0;
}

std::vector<Door> *hook_doors;
bool hook_armed;
std::vector<std::string> hook_faults;

/* Every door of the header but the stop (qk_interrupt, which ends the
 * command), called from the interrupt check while "UISOLE" runs on
 * x^2-2: a read is served and leaves the text "OK"; any other door
 * returns its refusal value with "<door> refused while a command runs"
 * (the default push of the table's row refuses, then its pop). The
 * command gives its two boxes; the kernel runs on. */
TEST_F(HostDoors, AHookOfACommandIsRefusedAllButTheReads) {
  Stale s = make_objects();
  std::vector<Door> doors = every_door(s);
  hook_doors = &doors;
  hook_faults.clear();
  ct_x2m2(qk_get_default_up());
  qk_set_dim_sep_vector(2);
  qk_set_dim_constraints_dens(2);
  set_qk_check_interrupt([] {
    if (!hook_armed) return;
    hook_armed = false;
    for (Door &d : *hook_doors) {
      const std::string name = d.name;
      if (d.refused == nullptr || name == "qk_interrupt") continue;
      strcpy(qk_get_error(), "OK");
      const bool refused = d.refused();
      const std::string text = qk_get_error();
      const std::string refusal =
          (name == "default_push_gmp_alloc_fnct" ? "default_pop_gmp_alloc_fnct" : name) + " refused while a command runs";
      if (door_reads(name) ? text != "OK" : !refused || text != refusal) hook_faults.push_back(name + ": " + text);
    }
  });
  hook_armed = true;
  qk_run_algo("UISOLE");
  const bool called = !hook_armed;
  hook_armed = false;
  set_qk_check_interrupt(nullptr);
  EXPECT_TRUE(called);
  EXPECT_TRUE(hook_faults.empty()) << ::testing::PrintToString(hook_faults);
  ASSERT_TRUE(qk_initialised);
  expect_sqrt2_boxes("every door from the interrupt check");
  expect_next_command_runs();
}

/* A null address where a door needs an object, or a null text, is
 * refused with its reason; the kernel runs on. */
TEST_F(HostDoors, NullArgumentsAreRefused) {
  qk_init_ppring_nb(2, "DRL");
  pp *cell = qk_export_new_pp();
  bz_t *z = qk_export_new_gmp();
  const struct {
    const char *door;
    std::function<bool()> refused;
  } cases[] = {
      {"qk_import_uppring", [] { return (qk_import_uppring(nullptr), strcmp(qk_export_uppring_var(), "T") == 0); }},
      {"qk_run_algo", [] { return (qk_run_algo(nullptr), true); }},
      {"qk_find_fnct", [] { return qk_find_fnct(nullptr) == -1; }},
      {"qk_export_pp_deg", [] { return qk_export_pp_deg(nullptr, 0) == 0; }},
      {"qk_set_pp_deg", [] { return qk_set_pp_deg(nullptr, 0, 1) == 0; }},
      {"qk_dappend_list_smp_bz", [] { return (qk_dappend_list_smp_bz(nullptr, nullptr), true); }},
      {"qk_dappend_list_smp_bz",
       [] { return (qk_dappend_list_smp_bz(qk_get_default_grob(), nullptr), qk_get_default_grob()->count == 0); }},
      {"qk_import_ppring_var", [] { return qk_import_ppring_var(0, nullptr) == 0; }},
      {"qk_dset_mon_pp_bz", [&] { return (qk_dset_mon_pp_bz(qk_export_new_mon_pp_bz(), z, nullptr), true); }},
      {"qk_dset_mon_pp_bz", [&] { return (qk_dset_mon_pp_bz(qk_export_new_mon_pp_bz(), nullptr, cell), true); }},
      {"qk_import_bz_str", [] { return qk_import_bz_str(nullptr, "5") == 0; }},
      /* the integer need not have been initialised: it is 0 */
      {"qk_import_bz_str",
       [&] { return (qk_import_bz_i(z, 5), qk_import_bz_str(z, nullptr) == 0 && mpz_sgn(z) == 0); }},
      {"qk_rat_2_mpfi_str", [] { return qk_rat_2_mpfi_str(nullptr, "1") == nullptr; }},
      {"qk_rat_2_mpfi_str", [] { return qk_rat_2_mpfi_str("1", nullptr) == nullptr; }},
      {"qk_init_ppring_nb", [] { return qk_init_ppring_nb(2, nullptr) == 0 && qk_export_ppring_nb() == 2; }},
      {"qk_export_bz_str", [] { return qk_export_bz_str(nullptr) == nullptr; }},
      {"qk_export_mpfi_str", [] { return qk_export_mpfi_str(nullptr) == nullptr; }},
      {"qk_export_list_vect_ibfr_nb", [] { return qk_export_list_vect_ibfr_nb(nullptr) == 0; }},
      {"qk_import_elt_vect_bz", [] { return qk_import_elt_vect_bz(qk_export_new_vect_bz(1), nullptr, 0) == 0; }},
      {"qk_num_solve_u", [] {
         i32 count = 7;
         qk_num_solve_u(nullptr, 3, nullptr, &count);
         return count == -1;
       }},
      {"internal_qk3_up_d_sfp", [] { return internal_qk3_up_d_sfp(nullptr, 2) == -1; }},
  };
  for (const auto &c : cases) {
    strcpy(qk_get_error(), "OK");
    EXPECT_TRUE(c.refused()) << c.door;
    EXPECT_EQ(std::string(qk_get_error()), std::string("Null argument to ") + c.door);
  }
  expect_next_command_runs();
}

/* Entries past a vector's end are refused, as the imports refuse them. */
TEST_F(HostDoors, EntriesPastTheEndAreRefused) {
  vect_bz *v = qk_export_new_vect_bz(2);
  vect_ibfr *w = qk_export_new_vect_ibfr(2);
  qk_set_dim_sep_vector(2);
  qk_set_dim_constraints_dens(2);
  for (i32 i : {-1, 2, INT32_MAX}) {
    for (const auto &got : {(void *)qk_export_elt_vect_bz(v, i), (void *)qk_export_elt_vect_ibfr(w, i),
                            (void *)qk_get_sep_vector_elt(i), (void *)qk_get_constraints_dens_elt(i)})
      EXPECT_EQ(got, nullptr) << i;
    char text[64];
    snprintf(text, sizeof text, "No entry %d in the vector", (int)i);
    EXPECT_STREQ(qk_get_error(), text);
  }
  EXPECT_TRUE(qk_export_elt_vect_bz(v, 1) == &v->elts[1]);
  EXPECT_TRUE(qk_get_sep_vector_elt(1) == &qk_get_sep_vector()->elts[1]);
}

/* Sizes, counts, degrees, indexes and precisions the kernel cannot
 * serve are refused with their reason, the bounds themselves served; an
 * engine array is known by what up_from_qk3 wrote before it, so that an
 * index past its end, or an array of the host's own, is refused (ASan
 * sees any read outside the array). */
TEST_F(HostDoors, ValuesOutsideWhatTheKernelServesAreRefused) {
  qk_init_ppring_nb(2, "DRL");
  bz_t *z = qk_export_new_gmp();
  qk_import_bz_i(z, 7);
  ibfr_t *I = qk_export_new_mpfi();
  qk_set_dim_sep_vector(2);
  bz_t *a3 = up_from_qk3(3), *a2 = up_from_qk3(2), *none = up_from_qk3(-1);
  mpz_t own[3];
  for (mpz_t &x : own) mpz_init(x);
  bz_t *mine = (bz_t *)malloc(3 * sizeof(bz_t));
  for (int i = 0; i < 3; i++) mpz_init(&mine[i]);
  pp *cell = qk_export_new_pp();
  qk_set_pp_deg(cell, 0, 3000000000u);
  const double finite[3] = {-2, 0, 1}, not_finite[3] = {NAN, 0, 1}, zeros[3] = {0, 0, 0};
  double roots[2];
  i32 count = 7;
  auto solve = [&](const double *a, i32 n) { return (count = 7, qk_num_solve_u(a, n, roots, &count), count == -1); };
  const char *above = "Precision 4194305 above the limit of 4194304 bits";
  const char *not_ours = "Not an array made by up_from_qk3";
  const struct {
    const char *call;
    /* true when the door answered as it must */
    std::function<bool()> answered;
    const char *text;
  } cases[] = {
      {"qk_export_new_vect_ibfr(-1)", [] { return qk_export_new_vect_ibfr(-1) == nullptr; }, "Invalid dimension : -1"},
      {"qk_export_new_vect_bz(-5)", [] { return qk_export_new_vect_bz(-5) == nullptr; }, "Invalid dimension : -5"},
      {"qk_export_new_vect_bz(0)", [] { return qk_export_dim_vect_bz(qk_export_new_vect_bz(0)) == 0; }, "OK"},
      {"qk_set_dim_sep_vector(-1)", [] { return qk_set_dim_sep_vector(-1) == 0 && qk_get_sep_vector()->dim == 2; },
       "Invalid dimension : -1"},
      {"qk_set_dim_constraints_dens(-2)", [] { return qk_set_dim_constraints_dens(-2) == 0; },
       "Invalid dimension : -2"},
      {"qk_import_mpfi_r(p = -5)", [&] { return qk_import_mpfi_r(I, z, z, -5) == 0; }, "Invalid precision : -5"},
      {"qk_import_mpfi_r(p = 0)", [&] { return qk_import_mpfi_r(I, z, z, 0) == 0; }, "Invalid precision : 0"},
      {"qk_import_mpfi_r(p = 1)", [&] { return qk_import_mpfi_r(I, z, z, 1) == 1 && mpfi_get_prec(I) == 1; }, "OK"},
      {"qk_import_mpfi_r(p = 2^22 + 1)", [&] { return qk_import_mpfi_r(I, z, z, QK_PRECISOL_LIMIT + 1) == 0; }, above},
      {"qk_import_mpfi_r_r(p = 2^22 + 1)",
       [&] { return qk_import_mpfi_r_r(I, z, z, z, z, QK_PRECISOL_LIMIT + 1) == 0 && mpfi_get_prec(I) == 1; }, above},
      {"qk_import_mpfi_r_r(p = -5)", [&] { return qk_import_mpfi_r_r(I, z, z, z, z, -5) == 1 && mpfi_get_prec(I) == 32; },
       "OK"},
      {"qk_export_collect(no scope)", [] { return qk_export_collect() == 0; }, "No scope of the host to collect"},
      {"qk_export_unmark(no scope)", [] { return qk_export_unmark() == 0; }, "No scope of the host to close"},
      {"qk_export_collect(a scope)",
       [] { return qk_export_mark() == 1 && qk_export_collect() == 1 && qk_export_unmark() == 1; }, "OK"},
      {"qk_import_mpfi_d(NaN)",
       [&] {
         qk_import_mpfi_d(I, 2);
         qk_import_mpfi_d(I, NAN);
         return mpfr_get_d(&I->left, MPFR_RNDN) == 2 && mpfr_get_d(&I->right, MPFR_RNDN) == 2;
       },
       "Not a number : NaN"},
      {"qk_import_mpfi_d(-inf)",
       [&] { return (qk_import_mpfi_d(I, -INFINITY), mpfr_inf_p(&I->left) && mpfr_inf_p(&I->right)); }, "OK"},
      {"qk_set_pp_deg(second exponent 3e9)",
       [&] { return qk_set_pp_deg(cell, 1, 3000000000u) == 0 && qk_export_pp_deg(cell, 1) == 0; },
       "Exponent 3000000000 of variable 1 makes a degree above 4294967295"},
      {"qk_num_solve_u(n = -1)", [&] { return solve(finite, -1); }, "Invalid number of coefficients : -1"},
      {"qk_num_solve_u(n = 2^31 - 1)", [&] { return solve(finite, INT32_MAX); },
       "Invalid number of coefficients : 2147483647"},
      {"qk_num_solve_u(NaN)", [&] { return solve(not_finite, 3); }, "Coefficients must be finite numbers"},
      {"qk_num_solve_u(0)", [&] { return solve(zeros, 3); }, "Infinite number of complex solutions"},
      {"qk_num_solve_u(n = 0)", [&] { return solve(zeros, 0); }, "Infinite number of complex solutions"},
      {"up_from_qk3(-2)", [] { return up_from_qk3(-2) == nullptr; }, "Invalid degree : -2"},
      {"set_coeff_up_in_qk3(i = -1)", [&] { return (set_coeff_up_in_qk3(a3, -1, z), true); }, "No entry -1 in the array"},
      {"set_coeff_up_in_qk3(i = 4)", [&] { return (set_coeff_up_in_qk3(a3, 4, z), true); }, "No entry 4 in the array"},
      {"set_coeff_up_in_qk3(i = 10)", [&] { return (set_coeff_up_in_qk3(a3, 10, z), true); }, "No entry 10 in the array"},
      {"set_coeff_up_in_qk3(i = 3)", [&] { return (set_coeff_up_in_qk3(a3, 3, z), mpz_cmp_si(&a3[3], 7) == 0); }, "OK"},
      {"get_coeff_up_from_qk3(i = 4)", [&] { return get_coeff_up_from_qk3(a3, 4) == nullptr; }, "No entry 4 in the array"},
      {"get_coeff_up_from_qk3(i = INT32_MIN)", [&] { return get_coeff_up_from_qk3(a3, INT32_MIN) == nullptr; },
       "No entry -2147483648 in the array"},
      {"get_coeff_up_from_qk3(degree -1)", [&] { return get_coeff_up_from_qk3(none, 0) == nullptr; },
       "No entry 0 in the array"},
      {"internal_qk3_up_d_sfp(d = 5 of 2)", [&] { return internal_qk3_up_d_sfp(a2, 5) == -1; }, "Invalid degree : 5"},
      {"internal_qk3_up_d_sfp(d = -2)", [&] { return internal_qk3_up_d_sfp(a2, -2) == -1; }, "Invalid degree : -2"},
      {"internal_qk3_up_d_sfp(d = -1)", [&] { return internal_qk3_up_d_sfp(none, -1) == -1; }, "OK"},
      {"set_coeff_up_in_qk3(own array)", [&] { return (set_coeff_up_in_qk3(own[0], 0, z), mpz_sgn(own[0]) == 0); },
       not_ours},
      {"get_coeff_up_from_qk3(malloc'd array)", [&] { return get_coeff_up_from_qk3(mine, 0) == nullptr; }, not_ours},
      {"internal_qk3_up_d_sfp(inside an array)", [&] { return internal_qk3_up_d_sfp(a3 + 1, 1) == -1; }, not_ours},
      {"get_coeff_up_from_qk3(an integer)", [&] { return get_coeff_up_from_qk3(z, 0) == nullptr; }, not_ours},
  };
  for (const auto &c : cases) {
    strcpy(qk_get_error(), "OK");
    EXPECT_TRUE(c.answered()) << c.call;
    EXPECT_STREQ(qk_get_error(), c.text) << c.call;
  }
  /* an array of the last reset's heaps is refused by the next one's */
  qk_reset_all();
  set_qk_verbose(0);
  EXPECT_TRUE(get_coeff_up_from_qk3(a3, 0) == nullptr);
  EXPECT_STREQ(qk_get_error(), not_ours);
  for (mpz_t &x : own) mpz_clear(x);
  for (int i = 0; i < 3; i++) mpz_clear(&mine[i]);
  free(mine);
  expect_next_command_runs();
}

/* Every door of the header, called as every_door calls it, and the
 * initialisations; the last row's Groebner engine imports a vector, the
 * failure meeting that import (it arms it itself). */
std::vector<std::pair<std::string, std::function<bool()>>> door_calls(Stale &s) {
  std::vector<std::pair<std::string, std::function<bool()>>> calls;
  for (Door &d : every_door(s))
    if (d.refused != nullptr) calls.emplace_back(d.name, d.refused);
  calls.emplace_back("qk_init_qk", [] { return (qk_init_qk(), !qk_initialised); });
  calls.emplace_back("internal_init_qk", [] { return (internal_init_qk(0), !qk_initialised); });
  calls.emplace_back("compute_groebner_drl_int, its engine's import", [] {
    NextHeapOperationFails::armed = false;
    set_qk_groebner([] {
      NextHeapOperationFails::arm();
      qk_export_new_vect_bz(1000);
    });
    return compute_groebner_drl_int() == 0;
  });
  return calls;
}

/* What a child tells of one door called into a failure. */
enum { kFired, kRefused, kText, kBalanced, kDisarmed, kShut, kRecovered, kReport };

/* In the child, once the door returned: its text, the hooks and the
 * recovery point, a door after it (shut as after a failed command, or as
 * before qk_init_qk when the call was an initialisation or a reset), and
 * a command after the reset. */
void report_after_failure(long *r) {
  r[kText] = strcmp(qk_get_error(), "Unable to allocate memory") == 0;
  r[kBalanced] = BracketDepth::balanced();
  r[kDisarmed] = qkgc_abort == default_qkgc_abort && !qk_env_jmp_armed;
  const char *shut = qk_initialised ? "Unable to allocate memory" : QK_NOT_INITIALISED;
  r[kShut] = qk_export_new_gmp() == nullptr && strcmp(qk_get_error(), shut) == 0;
  if (!qk_initialised) qk_init_qk();
  qk_reset_all();
  set_qk_verbose(0);
  ct_x2m2(qk_get_default_up());
  qk_run_algo("UISOLE");
  r[kRecovered] = strcmp(qk_get_error(), "OK") == 0 && qk_get_default_sols_eqs()->count == 2;
}

/* Runs call(r) in a child process from a reset kernel whose bracket
 * hooks count, then report_after_failure; false (a failure added) when
 * the child ended without a report. */
template <class Call>
bool door_child(const std::string &name, Call call, long *r) {
  pid_t pid = -1;
  int fd = qk_fork_reporter(
      [&](int w) {
        BracketDepth::install();
        qk_reset_all();
        set_qk_verbose(0);
        set_qk_output(OutputCapture::capture);
        if (!call(r)) return false;
        report_after_failure(r);
        return write(w, r, kReport * sizeof *r) == (ssize_t)(kReport * sizeof *r);
      },
      &pid);
  if (fd < 0) return false;
  const bool reported = read(fd, r, kReport * sizeof *r) == (ssize_t)(kReport * sizeof *r);
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!reported) ADD_FAILURE() << name << ": the host process ended (status " << status << ")";
  return reported;
}

void expect_refused_and_recovered(const std::string &name, const long *r) {
  EXPECT_TRUE(r[kRefused]) << name << " answered";
  EXPECT_TRUE(r[kText]) << name;
  EXPECT_TRUE(r[kBalanced]) << name << ": a bracket left open";
  EXPECT_TRUE(r[kDisarmed]) << name << ": a recovery point or hook left armed";
  EXPECT_TRUE(r[kShut]) << name << ": a door served after the failure";
  EXPECT_TRUE(r[kRecovered]) << name << ": no command after the reset";
}

/* A heap failure inside a door called outside a command ends that call,
 * not the host: the door returns its failure value with "Unable to
 * allocate memory", the bracket hooks it pushed are popped, no recovery
 * point or heap-failure hook stays armed, the doors refuse until
 * qk_reset_all, and the next command answers. Each door in a child
 * process, the failure meeting its first heap operation; the doors that
 * make objects all meet it. */
TEST_F(HostDoors, HeapFailureInADoorIsThatCallsRefusal) {
  Stale parent = make_objects();
  const auto calls = door_calls(parent);
  std::set<std::string> fired;
  for (size_t i = 0; i < calls.size(); i++) {
    long r[kReport] = {0};
    auto call = [i](long *r) {
      Stale s = make_objects();
      const auto own = door_calls(s);
      NextHeapOperationFails::arm();
      r[kRefused] = own[i].second();
      r[kFired] = !NextHeapOperationFails::armed;
      NextHeapOperationFails::armed = false;
      return true;
    };
    if (!door_child(calls[i].first, call, r) || !r[kFired]) continue; /* no heap operation: nothing to fail */
    fired.insert(calls[i].first);
    expect_refused_and_recovered(calls[i].first, r);
  }
  for (const char *maker :
       {"qk_reset_all", "qk_init_qk", "internal_init_qk", "qk_init_internal_vars", "qk_export_new_gmp",
        "qk_import_bz_str", "qk_export_new_mpfi", "qk_import_mpfi_r", "qk_export_mpfi_str",
        "qk_rat_2_mpfi_str", "qk_export_mpfi_left_mantissa", "qk_import_todo_interv_u_doubles",
        "qk_import_uppring", "qk_export_new_pp", "qk_export_new_mon_pp_bz",
        "qk_export_new_vect_bz", "qk_export_new_vect_ibfr", "qk_set_dim_sep_vector", "qk_export_new_list_smp_bz",
        "qk_dappend_list_smp_bz", "qk_export_mark", "qk_export_collect", "qk_num_solve_u", "up_from_qk3",
        "qk_run_algo", "compute_groebner_drl_int, its engine's import"})
    EXPECT_TRUE(fired.count(maker)) << maker << " met no heap operation";
}

/* The process's address space in kB (VmSize), -1 when unknown. */
long address_space_kb() { return qk_status_kb("VmSize"); }

/* Memory that runs out inside a door, under a cap on the address space
 * a little above what the process holds: the door asks for much more (a
 * number of 40 million digits, the text of one, a vector of 4 million
 * integers, the same vector asked for by the Groebner engine inside
 * compute_groebner_drl_int). The call is refused with "Unable to
 * allocate memory", the hooks balanced, the doors shut until
 * qk_reset_all, after which a command answers under the same cap. */
TEST_F(HostDoors, MemoryExhaustedInADoorIsThatCallsRefusal) {
#if defined(QK_ASAN)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  static const std::string digits(40000000, '7');
  static bz_t *big;
  const struct {
    const char *call;
    std::function<bool()> refused;
  } cases[] = {
      {"qk_import_bz_str", [] { return qk_import_bz_str(qk_export_new_gmp(), digits.c_str()) == 0; }},
      {"qk_export_bz_str", [] { return qk_export_bz_str(big) == nullptr; }},
      {"qk_export_new_vect_bz", [] { return qk_export_new_vect_bz(4000000) == nullptr; }},
      {"compute_groebner_drl_int", [] {
         set_qk_groebner([] { qk_export_new_vect_bz(4000000); });
         return compute_groebner_drl_int() == 0;
       }},
  };
  for (const auto &c : cases) {
    long r[kReport] = {0};
    auto call = [&c](long *r) {
      /* the text's number made before the cap: 40 million digits */
      big = qk_export_new_gmp();
      mpz_ui_pow_ui(big, 10, 40000000);
      const long room = address_space_kb() + 16 * 1024;
      struct rlimit lim = {(rlim_t)room << 10, (rlim_t)room << 10};
      if (room < 0 || setrlimit(RLIMIT_AS, &lim) != 0) return false;
      r[kRefused] = c.refused();
      return true;
    };
    if (door_child(c.call, call, r)) expect_refused_and_recovered(c.call, r);
  }
}

/* The ring in force set again keeps its names; another ring starts
 * unnamed. */
TEST_F(HostDoors, SameRingKeepsItsNames) {
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  qk_import_ppring_var(1, "y");
  qk_export_new_pp();
  EXPECT_EQ(qk_init_ppring_nb(2, "DRL"), 1);
  EXPECT_STREQ(qk_export_ppring_var(0), "x");
  EXPECT_STREQ(qk_export_ppring_var(1), "y");
  qk_reset_all();
  set_qk_verbose(0);
  qk_init_ppring_nb(2, "DRL");
  qk_import_ppring_var(0, "x");
  EXPECT_EQ(qk_init_ppring_nb(2, "LEX"), 1);
  EXPECT_EQ(qk_export_ppring_vars()[0], nullptr) << "another order, another ring";
}

#ifdef QK_ASAN
const bool kQuarantine = true;
#else
const bool kQuarantine = false;
#endif

/* The resident size of the process, in kB. */
long resident_kb() {
  long pages = 0, resident = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(f);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/* internal_init_qk called again gives back what the last one made, with
 * GMP's own functions in force as in a C host: the resident size stays
 * flat over 1,000 of them (a leak of a page per heap and call would add
 * 200 MB), and so do the bytes the C allocator holds (the solver state's
 * numbers made with GMP's functions would add 32 per call). ASan keeps
 * what is freed in its quarantine: there its leak check at exit tells. */
TEST_F(HostDoors, InitAgainKeepsTheMemoryFlat) {
  qkgc_release_gmp_caches();
  mp_set_memory_functions(nullptr, nullptr, nullptr);
  for (int i = 0; i < 20; i++) internal_init_qk(0);
  const long before = resident_kb();
  const size_t held = mallinfo2().uordblks;
  for (int i = 0; i < 1000; i++) internal_init_qk(0);
  const long after = resident_kb();
  const size_t held_after = mallinfo2().uordblks;
  qkgc_release_gmp_caches();
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  if (!kQuarantine) {
    EXPECT_LT(after - before, 4 * 1024) << before << " kB, then " << after << " kB";
    EXPECT_LT(held_after, held + 4096) << held << " bytes, then " << held_after;
  }
  expect_next_command_runs();
}

}  // namespace

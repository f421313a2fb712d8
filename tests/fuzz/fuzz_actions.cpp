/* libFuzzer target: the program's actions on what the reader read, as
 * qk_ascii runs them (reader, action, result writer). Inputs are bounded
 * in degree, size and precision so that every run stays short. */
#include <gmp.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "cli/qk_ascii.h"

namespace {

/* Bounds of a run; an input beyond them is skipped, not run. */
const u32 kMaxVars = 3;
const u32 kMaxPolys = 5;
const u32 kMaxTerms = 24;
const u32 kMaxUnivDegree = 40;
const u32 kMaxTotalDegree = 6;
const size_t kMaxCoeffBits = 128;
const mpfr_prec_t kMaxPrec = 512;

int io_quiet(FILE *, const char *, ...) { return 0; }

bool sup_fits(const sup_bz *P) {
  u32 n = 0;
  for (list_mon_upp_bz_node *t = P->head; t != NULL; t = t->next, n++)
    if (n >= kMaxTerms || t->elt->deg > kMaxUnivDegree || mpz_sizeinbase(&t->elt->coef, 2) > kMaxCoeffBits)
      return false;
  return true;
}

bool list_sup_fits(const list_sup_bz *L) {
  if (L->count > kMaxPolys) return false;
  for (list_sup_bz_node *n = L->head; n != NULL; n = n->next)
    if (!sup_fits(n->elt)) return false;
  return true;
}

/* The engine's curve studies read a dense bivariate array: the degree
 * bound holds per variable as well as in total. */
bool smp_fits(const smp_bz *P) {
  u32 n = 0;
  for (list_mon_pp_bz_node *t = P->head; t != NULL; t = t->next, n++) {
    if (n >= kMaxTerms || mpz_sizeinbase(&t->elt->coef, 2) > kMaxCoeffBits) return false;
    u32 d = 0;
    for (u32 v = 0; v < default_pp_ring.nvars; v++) d += pp_getdeg((pp *)&t->elt->deg, v);
    if (d > kMaxTotalDegree) return false;
  }
  return true;
}

bool list_smp_fits(const list_smp_bz *L) {
  if (L->count > kMaxPolys) return false;
  for (list_smp_bz_node *n = L->head; n != NULL; n = n->next)
    if (!smp_fits(n->elt)) return false;
  return true;
}

bool input_fits(void) {
  return default_pp_ring.nvars <= kMaxVars && mpfr_get_default_prec() <= kMaxPrec &&
         sup_fits(qk_get_default_up()) && list_sup_fits(qk_get_default_ineqs_u()) &&
         list_smp_fits(qk_get_default_grob()) && list_smp_fits(qk_get_default_ineqs_m()) &&
         list_smp_fits(qk_get_default_rr()) && sup_fits(qk_get_default_rur_ext()) &&
         sup_fits(qk_get_default_rur_den()) && list_sup_fits(qk_get_default_rur_num_vars()) &&
         list_sup_fits(qk_get_default_rur_num_ineqs());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  qk3_enable();
  set_qk_precision_level(4);
  QK_OUTFILE = io_quiet;
  io_token_size = 64;
  return 0;
}

/* Byte 0 picks the action, byte 1 a fixed header (or none), the rest is
 * the data text. */
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const u32 actions[] = {17, 16, 18, 19, 31, 20};
  static const char *const heads[] = {
      "",
      "#vars [x]\n#properties [UP, INEQS]\n#list\n",
      "#vars [x,y]\n#properties [DRL, INEQS]\n#list\n",
      "#vars [x,y]\n#properties [CURVE]\n#list\n",
      "#vars [x,y,T]\n#properties [RR]\n#list\n",
      "#vars [T]\n#properties [RUR]\n#list\n",
  };
  if (size < 2) return 0;
  u32 action = actions[data[0] % (sizeof actions / sizeof actions[0])];
  std::string text = heads[data[1] % (sizeof heads / sizeof heads[0])];
  text.append((const char *)data + 2, size - 2);

  /* What main does, from a fresh state each run: a command may leave the
   * solver state changed (extended ring, sorted inputs). */
  qk_reset_all();
  io_reader_reset();
  bfr_set_run_precision(QK_RUN_PREC);
  set_qk_verbose(0);
  set_qk_precisol(16);
  qk_action = action;
  sortie = 1;
  if (text.empty()) return 0; /* fmemopen refuses an empty buffer */
  FILE *f = fmemopen((void *)text.data(), text.size(), "r");
  if (f == NULL) return 0;
  u32 read = io_read_blocks(f);
  fclose(f);
  if (!read || qk_needs_reset || !input_fits()) return 0;
  file_write = fopen("/dev/null", "w");
  if (file_write == NULL) return 0;
  if (io_run_algo(action)) io_output(action);
  if (file_write != NULL) fclose(file_write);
  file_write = NULL;
  return 0;
}

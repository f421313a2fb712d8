/* libFuzzer target: the data-file reader and, behind fixed headers, the
 * polynomial and number readers of each coefficient ring. */
#include <gmp.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "cli/qk_ascii.h"

static int io_quiet(FILE *, const char *, ...) { return 0; }

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  QK_OUTFILE = io_quiet;
  /* Inputs are short: a small token text that grows keeps runs fast. */
  io_token_size = 64;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const heads[] = {
      "",
      "#vars [x,y]\n#coeffring integer\n#properties [GB, INEQS]\n#list\n",
      "#vars [x,y]\n#properties [SYSTEM]\n#list\n",
      "#vars [x,y]\n#coeffring interval(53)\n#properties [CURVE]\n#list\n",
      "#vars [T]\n#properties [RUR]\n#list\n",
      "#vars [x]\n#properties [UP, INEQS]\n#list\n",
  };
  std::string text;
  if (size > 0) {
    text = heads[data[0] % (sizeof heads / sizeof heads[0])];
    text.append((const char *)data + 1, size - 1);
  }
  /* A scope per input is far cheaper than a reset; a reading that failed
   * over reset heaps needs the reset. */
  if (qk_needs_reset) qk_reset_all();
  mark_heap(qk_default_heap);
  io_reader_reset();
  bfr_set_run_precision(QK_RUN_PREC);
  /* fmemopen refuses an empty buffer: /dev/null is the empty stream. A
   * NUL read past the text would fail every reading at its end. */
  FILE *f = text.empty() ? fopen("/dev/null", "r") : fmemopen((void *)text.data(), text.size(), "r");
  if (f == NULL) return 0;
  io_read_blocks(f);
  fclose(f);
  if (!qk_needs_reset) {
    collecte_heap(qk_default_heap);
    unmark_heap(qk_default_heap);
  }
  return 0;
}

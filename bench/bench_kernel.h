/* The kernel as the benchmarks drive it: started as the program starts
 * it (GMP's functions on its heaps, initialised, reset, quiet). */
#ifndef BENCH_KERNEL_H
#define BENCH_KERNEL_H

#include <gmp.h>

#include "QKExport/qk_host.h"
#include "QKExport/qk_import.h"
#include "QKExport/qk_run.h"
#include "QKExport/qk_state.h"

static inline void bench_kernel_start() {
  mp_set_memory_functions(QK_gmpalloc, QK_gmprealloc, QK_gmpfree);
  qk_init_qk();
  qk_reset_all();
  set_qk_verbose(0);
}

#endif

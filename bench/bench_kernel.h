/* The kernel as the benchmarks drive it: started as the program starts
 * it (GMP's functions on its heaps, initialised, reset, quiet), and a
 * univariate polynomial imported through the host's doors. */
#ifndef BENCH_KERNEL_H
#define BENCH_KERNEL_H

#include <gmp.h>

#include <string>
#include <vector>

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

/* The default univariate polynomial := sum c[i] x^i (decimal texts), made
 * of monomials as a host makes it. */
static inline void bench_host_up(const std::vector<std::string> &c) {
  for (size_t i = 0; i < c.size(); i++) {
    if (c[i] == "0") continue;
    bz_t *z = qk_export_new_gmp();
    qk_import_bz_str(z, c[i].c_str());
    mon_upp_bz *m = qk_export_new_mon_upp_bz();
    qk_dset_mon_upp_bz(m, z, (u32)i);
    qk_dappend_list_mon_upp_bz(qk_get_default_up(), m);
  }
}

#endif
